// Track template files: the marker, the track chunk and the plug-in chunk. Short files and files with
// another marker give no track; every other input gives a track that writes its chunk, without a crash,
// hang or unbounded allocation.
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    static const StandardHarmonyLibraries libraries;
    Song song;
    std::unique_ptr<Track> track(Track::FromTemplateBytes(data, int32(size), &song));
    const bool marked =
        size >= 12 && (std::memcmp(data, "QVBN", 4) == 0 || std::memcmp(data, "NBVQ", 4) == 0);
    FUZZ_CHECK((track != nullptr) == marked);
    if (track == nullptr)
        return 0;
    FUZZ_CHECK(track->GetId() == -1);
    CxBuffer out;
    FUZZ_CHECK(track->WriteTemplateChunks(out) == 0);
    return 0;
}
