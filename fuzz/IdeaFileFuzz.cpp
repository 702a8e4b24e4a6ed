// An idea file as the idea panel's Load reads it. A file taken by a track, saved again, loads into a fresh
// track to the same bytes; a file refused leaves the track exactly as it was. A file taken is then used as
// the panel uses it: a track of a song of four bars generates its part from the ideas and is rendered.
#include "App/SongEditor/IdeaSettingsFile.h"
#include "fuzz/TrackChunkFuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint8> ChunkOf(Track& track) {
    return trackfuzz::Written(track, &Track::WriteIdeaChunk);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    static const StandardHarmonyLibraries libraries;
    const std::string path = FuzzScratchFolder() + "/input.qvIDEA";
    FuzzWriteFile(path, data, size);
    Song song;
    auto track = std::make_unique<Track>(-1, nullptr, &song, false);
    const std::vector<uint8> before = ChunkOf(*track);
    if (!IdeaSettingsFile::Load(*track, path.c_str())) {
        FUZZ_CHECK(ChunkOf(*track) == before);
        return 0;
    }
    const std::string saved = IdeaSettingsFile::Save(*track, (FuzzScratchFolder() + "/again").c_str());
    FUZZ_CHECK(!saved.empty());
    auto again = std::make_unique<Track>(-1, nullptr, &song, false);
    FUZZ_CHECK(IdeaSettingsFile::Load(*again, saved.c_str()));
    FUZZ_CHECK(ChunkOf(*again) == ChunkOf(*track));

    Song stage;
    trackfuzz::BuildFourBars(stage);
    Track* generating = stage.CreateTrack(nullptr, 0);
    FUZZ_CHECK(generating != nullptr && IdeaSettingsFile::Load(*generating, saved.c_str()));
    CxString errors;
    generating->GenerateInPart(stage.GetRoot()->ChildAt(0), errors);
    stage.InvalidateAll();
    stage.RenderRange(0, 4096, 0, false);
    return 0;
}
