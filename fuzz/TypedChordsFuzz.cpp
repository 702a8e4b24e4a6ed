// Chords typed over the master track: any text, balanced or not and of any length, is read to its end
// over a small composition; the sections stay where they were and at most one is left selected.
#include "App/SongEditor/TypedChordEntry.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "fuzz/FuzzSupport.h"

#include <string>

namespace {

SongFragment* Fragment(const char* name, int32 length) {
    auto* fragment = new SongFragment();
    fragment->SetName(name);
    fragment->length = length;
    return fragment;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2 * TypedChordEntry::kMaxText)
        return 0;
    static StandardHarmonyLibraries libraries;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const bool advance : {true, false}) {
        Song song;
        SongFragment* part = Fragment("Verse", 0);
        SongFragment* line = Fragment("V1", 0);
        for (int32 i = 0; i < 4; ++i)
            line->AddChild(Fragment("", 1024));
        part->AddChild(line);
        song.GetRoot()->AddChild(part);
        song.InvalidateAll();
        song.UpdateStructure();
        SongFragment* first = song.FragmentAt(0, -1);
        FUZZ_CHECK(first != nullptr);
        first->selected = 1;
        const TypedChordEntry::Outcome outcome = TypedChordEntry::Apply(song, first, text, advance);
        FUZZ_CHECK(outcome.current != nullptr);
        FUZZ_CHECK(outcome.chordsSet >= 0 && outcome.chordsSet <= int32(size));
        FUZZ_CHECK(outcome.unrecognized.size() <= 2 * TypedChordEntry::kMaxText);
        int32 selected = 0;
        for (int32 tick = 0; tick < 4096; tick += 1024) {
            SongFragment* section = song.FragmentAt(tick, -1);
            FUZZ_CHECK(section != nullptr && section->position == tick && section->length == 1024);
            selected += section->selected != 0 ? 1 : 0;
        }
        FUZZ_CHECK(selected <= 1);
    }
    return 0;
}
