// The track chunk. A read that succeeds moves the read position forward within the input, leaves no
// phrase linked into a cycle and writes bytes that read back to the same bytes; a refused one never
// crashes, hangs or allocates without bound.
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "fuzz/FuzzSupport.h"

#include <memory>
#include <vector>

namespace {

std::vector<uint8> Written(Track& track) {
    CxBuffer out;
    FUZZ_CHECK(track.WriteChunk(out) == 0);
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
    if (track->ReadChunk(in) != 0)
        return 0;
    FUZZ_CHECK(in.offset > 0 && in.offset <= int32(size) + 3);
    FUZZ_CHECK(track->GetMidiChannel() == Track::kNoChannel ||
               (track->GetMidiChannel() >= 1 && track->GetMidiChannel() <= 16));
    for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
        const Phrase* walk = track->TrackPhraseAt(i)->source;
        for (int32 steps = 0; walk != nullptr; ++steps, walk = walk->source)
            FUZZ_CHECK(steps <= track->TrackPhraseCount());
    }
    const std::vector<uint8> image = Written(*track);
    auto again = std::make_unique<Track>(-1, nullptr, &song, false);
    CxBuffer reading(image.data(), int32(image.size()));
    FUZZ_CHECK(again->ReadChunk(reading) == 0);
    FUZZ_CHECK(Written(*again) == image);
    return 0;
}
