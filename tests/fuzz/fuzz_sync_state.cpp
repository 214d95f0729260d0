// Feeds arbitrary bytes to the sync-state decoder; an accepted state must survive a round trip.
#include "core/SyncStateFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tovali;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto state = SyncStateFile::decode(bytes);
    if (!state)
        return 0;
    const QByteArray encoded = SyncStateFile::encode(*state);
    const auto again = SyncStateFile::decode(encoded);
    if (!again || SyncStateFile::encode(*again) != encoded)
        std::abort();
    return 0;
}
