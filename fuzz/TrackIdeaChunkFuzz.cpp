// The track idea chunk, as idea files and the idea clipboard hold it. An accepted chunk moves the read
// position forward within the input, its phrase count is one the generator can arrange, and the settings
// written again read back to the same bytes.
#include "fuzz/TrackChunkFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return trackfuzz::ReadAndRoundTrip(
        data, size, &Track::ReadIdeaChunk, &Track::WriteIdeaChunk, [](Track& track) {
            FUZZ_CHECK(track.idea.phrasesToUse >= 0 &&
                       track.idea.phrasesToUse <= TrackIdeaSettings::kMaxPhrasesToUse);
        });
}
