// Feeds arbitrary text to the version order, as a feed's items would: up to three versions,
// separated by NUL bytes, read as UTF-8. Every comparison must end, and the order must be one:
// each version equal to itself, a comparison the reverse of its mirror, and a < b < c giving
// a < c.
#include "updates/Version.h"

#include <QList>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tovali;
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
    QList<QString> v;
    for (qsizetype i = 0; i < 3; ++i)
        v.append(QString::fromUtf8(parts.value(i)));
    for (const QString& a : v) {
        isVersion(a);
        if (compareVersions(a, a) != 0)
            std::abort();
        for (const QString& b : v) {
            const int ab = compareVersions(a, b);
            if (ab < -1 || ab > 1 || ab != -compareVersions(b, a))
                std::abort();
            for (const QString& c : v) {
                if (ab <= 0 && compareVersions(b, c) <= 0 && compareVersions(a, c) > 0)
                    std::abort();
            }
        }
    }
    return 0;
}
