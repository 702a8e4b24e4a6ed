// The track idea chunk, as idea files and the idea clipboard hold it. An accepted chunk moves the read
// position forward within the input, its phrase count is one the generator can arrange, and the settings
// written again read back to the same bytes.
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "fuzz/FuzzSupport.h"

#include <memory>
#include <vector>

namespace {

std::vector<uint8> Written(const Track& track) {
    CxBuffer out;
    FUZZ_CHECK(track.WriteIdeaChunk(out) == 0);
    return std::vector<uint8>(out.buffer, out.buffer + out.offset);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    static const StandardHarmonyLibraries libraries;
    Song song;
    auto track = std::make_unique<Track>(-1, nullptr, &song, false);
    CxBuffer in(data, int32(size));
    if (track->ReadIdeaChunk(in) != 0)
        return 0;
    FUZZ_CHECK(in.offset > 0 && in.offset <= int32(size) + 3);
    FUZZ_CHECK(track->idea.phrasesToUse >= 0 &&
               track->idea.phrasesToUse <= TrackIdeaSettings::kMaxPhrasesToUse);
    const std::vector<uint8> image = Written(*track);
    auto again = std::make_unique<Track>(-1, nullptr, &song, false);
    CxBuffer reading(image.data(), int32(image.size()));
    FUZZ_CHECK(again->ReadIdeaChunk(reading) == 0);
    FUZZ_CHECK(Written(*again) == image);
    return 0;
}
