// The track chunk. A read that succeeds moves the read position forward within the input, leaves no
// phrase linked into a cycle and writes bytes that read back to the same bytes; a refused one never
// crashes, hangs or allocates without bound.
#include "BaseClasses/Phrases/Phrase.h"
#include "fuzz/TrackChunkFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return trackfuzz::ReadAndRoundTrip(data, size, &Track::ReadChunk, &Track::WriteChunk, [](Track& track) {
        FUZZ_CHECK(track.GetMidiChannel() == Track::kNoChannel ||
                   (track.GetMidiChannel() >= 1 && track.GetMidiChannel() <= 16));
        for (int32 i = 0; i < track.TrackPhraseCount(); ++i) {
            const Phrase* walk = track.TrackPhraseAt(i)->source;
            for (int32 steps = 0; walk != nullptr; ++steps, walk = walk->source)
                FUZZ_CHECK(steps <= track.TrackPhraseCount());
        }
    });
}
