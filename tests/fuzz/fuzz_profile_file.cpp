// Feeds arbitrary bytes to the profile-file decoder. Whatever it accepts must survive a round
// trip through the encoder unchanged.
#include "core/ProfileFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tovali;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto decoded = ProfileFile::decode(bytes);
    if (!decoded)
        return 0;
    const QByteArray encoded = ProfileFile::encode(*decoded);
    const auto again = ProfileFile::decode(encoded);
    if (!again || again->size() != decoded->size())
        std::abort();
    for (qsizetype i = 0; i < again->size(); ++i) {
        const Profile& a = (*decoded)[i];
        const Profile& b = (*again)[i];
        // Names may hold lone surrogates, which UTF-8 cannot carry; compare what it can.
        if (a.id != b.id || a.app != b.app ||
            a.folderName.has_value() != b.folderName.has_value() ||
            a.name.toUtf8() != b.name.toUtf8())
            std::abort();
    }
    if (ProfileFile::encode(*again) != encoded)
        std::abort();
    return 0;
}
