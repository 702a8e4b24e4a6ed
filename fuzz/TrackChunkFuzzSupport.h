#pragma once
// What the two track chunk targets share: a track of a song of its own reads the input; a chunk it accepts
// moves the read position forward within the input, passes the target's own checks and, written again,
// reads back into a fresh track to the same bytes. Then the track is played: put into a song of four
// one-bar chord sections and rendered over them, which must end without fault. The built-in generators
// are installed as the phrase library offers them, so a stored generated phrase is read with its generator
// and generates when the track is played.

#include "BaseClasses/Core/PhraseLibraryLookup.h"
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace trackfuzz {

using ReadFunction = int32 (Track::*)(CxBuffer& buffer);

// The generator entries of the registry, found by name as the phrase library finds them.
class GeneratorLibrary : public PhraseLibraryLookup {
public:
    int32 GetPhrase(const char* name, const char* group, PhraseDefinition* out) const override {
        (void)group;
        if (name == nullptr)
            return -1;
        const PhraseDefinition* entry =
            GeneratorRegistry::Global().FindPhraseGenerator(CxString(name) == "LineGen" ? "Line" : name);
        if (entry == nullptr)
            return -1;
        if (out != nullptr)
            out->Copy(*entry);
        return 0;
    }
};

// The one library of the program, installed again at each use: the seeds and the targets share it.
inline const GeneratorLibrary& InstalledGenerators() {
    static GeneratorLibrary* library = [] {
        BuildGeneratorRegistry(GeneratorRegistry::Global());
        return new GeneratorLibrary();
    }();
    PhraseLibraryLookup::SetCurrent(library);
    return *library;
}

// A song with one part of one line of four one-bar sections, C F G C, and its structure up to date.
inline void BuildFourBars(Song& song) {
    auto* part = new SongFragment();
    part->SetName("Part 1");
    auto* line = new SongFragment();
    line->SetName("Line 1");
    for (const char* text : {"C", "F", "G", "C"}) {
        auto* section = new SongFragment();
        section->length = 1024;
        section->chord = Chord::ChordFromText(text);
        line->AddChild(section);
    }
    part->AddChild(line);
    song.GetRoot()->AddChild(part);
    song.InvalidateAll();
    song.UpdateStructure();
}

// The bytes the track's writer gives; a writer that fails breaks the promise.
template <typename Write> std::vector<uint8> Written(Track& track, Write write) {
    CxBuffer out;
    FUZZ_CHECK((track.*write)(out) == 0);
    return std::vector<uint8>(out.buffer, out.buffer + out.offset);
}

// The body of a target: read and write are the chunk's reader and writer, check(track) the target's
// checks of an accepted chunk. Always 0, as the fuzz engine expects.
template <typename Write, typename Check>
int ReadAndRoundTrip(const uint8_t* data, size_t size, ReadFunction read, Write write, Check check) {
    if (size > 1u << 20)
        return 0;
    static const StandardHarmonyLibraries libraries;
    InstalledGenerators();
    Song song;
    auto track = std::make_unique<Track>(-1, nullptr, &song, false);
    CxBuffer in(data, int32(size));
    if (((*track).*read)(in) != 0)
        return 0;
    FUZZ_CHECK(in.offset > 0 && in.offset <= int32(size) + 3);
    check(*track);
    const std::vector<uint8> image = Written(*track, write);
    auto again = std::make_unique<Track>(-1, nullptr, &song, false);
    CxBuffer reading(image.data(), int32(image.size()));
    FUZZ_CHECK(((*again).*read)(reading) == 0);
    FUZZ_CHECK(Written(*again, write) == image);

    Song stage;
    BuildFourBars(stage);
    auto played = std::make_unique<Track>(-1, nullptr, &stage, false);
    CxBuffer replay(image.data(), int32(image.size()));
    FUZZ_CHECK(((*played).*read)(replay) == 0);
    stage.AddTrack(played.release());
    stage.InvalidateAll();
    stage.RenderRange(0, 4096, 0, false);
    return 0;
}

} // namespace trackfuzz
