// Feeds arbitrary bytes to the appcast parser, as a feed whose signature verified would reach it.
// Whatever it accepts must hold only items with a usable version and enclosures with an absolute
// address, a length and a signature; the update picked from them must be newer than ours and
// carry the kind of archive asked for.
#include "updates/Appcast.h"
#include "updates/Version.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tovali;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const auto items = Appcast::parse(bytes, &error);
    if (!items) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    for (const AppcastItem& item : *items) {
        if (!isVersion(item.version) || item.displayVersion.isEmpty())
            std::abort();
        for (const Enclosure& e : item.enclosures) {
            if (!e.url.isValid() || e.url.isRelative() || e.length <= 0 || e.signature.isEmpty())
                std::abort();
        }
    }
    const QString ours = QStringLiteral("0.1.0b1");
    for (const QString& type : {ArchiveType::appImage, QString()}) {
        const auto best = Appcast::bestUpdate(*items, ours, type);
        if (!best)
            continue;
        if (compareVersions(best->item.version, ours) <= 0)
            std::abort();
        if (type.isEmpty() != !best->archive || (best->archive && best->archive->type != type))
            std::abort();
        // Nothing offered is older than another item that would do as well.
        for (const AppcastItem& item : *items) {
            if ((type.isEmpty() || item.enclosure(type)) &&
                compareVersions(item.version, best->item.version) > 0)
                std::abort();
        }
    }
    return 0;
}
