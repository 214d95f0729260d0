// Feeds arbitrary text to the version order, as a feed's items would: three versions separated
// by NUL bytes, read as UTF-8. Every comparison must end, and the order must be one: a version
// equal to itself, each comparison the reverse of its mirror, and a ≤ b ≤ c giving a ≤ c (and
// the same the other way round).
#include "updates/Version.h"

#include <QList>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tovali;
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
    const QString a = QString::fromUtf8(parts.value(0)), b = QString::fromUtf8(parts.value(1)),
                  c = QString::fromUtf8(parts.value(2));
    isVersion(a);
    const int ab = compareVersions(a, b), bc = compareVersions(b, c), ac = compareVersions(a, c);
    for (const int order : {ab, bc, ac}) {
        if (order < -1 || order > 1)
            std::abort();
    }
    if (compareVersions(a, a) != 0 || compareVersions(b, a) != -ab ||
        compareVersions(c, b) != -bc || compareVersions(c, a) != -ac)
        std::abort();
    if ((ab <= 0 && bc <= 0 && ac > 0) || (ab >= 0 && bc >= 0 && ac < 0))
        std::abort();
    return 0;
}
