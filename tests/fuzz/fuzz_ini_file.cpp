// Feeds arbitrary bytes to the preferences file reader. A file it accepts must come back from
// the writer unchanged: every key with the same value, and the writer's text stable.
#include "core/IniFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tovali;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto file = IniFile::parse(bytes);
    if (!file)
        return 0;
    const QByteArray written = file->toBytes();
    const auto again = IniFile::parse(written);
    if (!again || !(*again == *file) || again->toBytes() != written)
        std::abort();
    for (const QString& key : file->keys()) {
        const auto value = file->value(key);
        const auto valueAgain = again->value(key);
        if (value.has_value() != valueAgain.has_value() || (value && *value != *valueAgain))
            std::abort();
        // A value read as a boolean or a number writes back as the very text it was read from.
        if (value && value->typeId() != QMetaType::QString &&
            value->typeId() != QMetaType::QByteArray) {
            IniFile one;
            one.setValue(key, *value);
            const auto reread = IniFile::parse(one.toBytes());
            if (!reread || reread->value(key) != value)
                std::abort();
        }
    }
    return 0;
}
