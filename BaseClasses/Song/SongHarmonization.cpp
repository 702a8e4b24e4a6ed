// Melody harmonisation: the driver that cuts a melody into windows, has an algorithm choose their chords
// and writes the chords into the composition.

#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Song/MelodyHarmonization.h"
#include "BaseClasses/Song/PitchWindows.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"

namespace {

// Notes this close before a beat belong to it.
constexpr int32 kAnticipationTicks = 24;

// A chord section of the length holding a copy of the chord; scale, tempo and signature inherited.
SongFragment* ChordSection(const Chord& chord, int32 length) {
    auto* section = new SongFragment();
    section->chord = chord;
    section->length = length;
    return section;
}

} // namespace

// A null message means the caller wants no text. A line break is added only between texts: "A" and
// then "B" give "A", a break and "B".
void AppendHarmonyMessage(CxString* message, const char* text) {
    if (message == nullptr || text == nullptr)
        return;
    if (message->Length() > 0 && message->LastChar() != '\n')
        *message += '\n';
    *message += text;
}

// Cuts the melody into windows, lets the algorithm put a chord in each, and then writes the chords
// into the song when target is null or as new sections of target otherwise. Sections already in
// target are not cleared.
void Song::Harmonize(int32 algorithm, const Scale* scale, const char* ruleSet, Phrase* melody,
                     uint32 startEnd, int32 chordPositions, int32 inversion, int32 secondaryChords,
                     int32 sevenths, int32 expectedness, SongFragment* target, CxString* message) {
    if (melody == nullptr)
        return;
    // The algorithms draw from a state of their own, seeded with a single value from the shared
    // generator.
    RandomState random;
    SeedRandomState(&random, RandomNext());
    melody->definition.MarkAnticipations(kAnticipationTicks, melody->Start());

    UpdateStructure();
    const SongFragment* atStart = FragmentAtClamped(melody->Start(), -1);
    int32 beatsPerBar = atStart != nullptr ? atStart->GetBeatsPerBar() : root->GetBeatsPerBar();
    if (beatsPerBar <= 0)
        beatsPerBar = 4;
    // The given scale comes first, then the one at the melody's start, then the default, so key is
    // never null below.
    const Scale* key = scale != nullptr ? scale : ScaleAtTick(melody->Start());
    if (key == nullptr)
        key = &SongFragment::DefaultScale();

    PitchWindowList windows;
    // A window spans one beat for chords on beats and a whole bar otherwise.
    BuildPitchWindows(*melody, windows, chordPositions == kChordOnBeats ? 1 : beatsPerBar, melody->Start());
    // Two values share one integer: 4 beats and a position setting of 2 give 4 * 256 + 2 = 1026.
    // Only the low 8 bits of the setting get through.
    PrepareHarmonyWindows(windows, (beatsPerBar << 8) | (chordPositions & 0xFF), key);

    if (algorithm == kHarmonizeBasicFunctional)
        HarmonizeBasicFunctional(key, windows, &random, startEnd, secondaryChords, sevenths, inversion,
                                 message);
    else if (algorithm == kHarmonizeByRules)
        HarmonizeByRules(key, ruleSet, windows, &random, startEnd, secondaryChords, sevenths, inversion,
                         expectedness, message);

    const int64 melodyEnd = int64(melody->Start()) + melody->SourceLength();
    CxList chords;
    bool someEmpty = false;
    for (int32 i = 0; i < windows.CountItems(); ++i) {
        PitchWindow* window = windows.ItemAt(i);
        // The last window may reach past the melody: with the end at 3000, one from 2880 of length
        // 480 is cut to 120.
        if (window->End() > melodyEnd)
            window->length = int32(melodyEnd - window->start);
        // A window cut away entirely would give a section of no length.
        if (window->length <= 0)
            continue;
        window->chord.length = window->length;
        window->chord.start = window->start;
        // The list points at chords inside the windows, so windows must outlive it.
        chords.AddItem(&window->chord);
        someEmpty = someEmpty || window->chord.notecount <= 0;
    }

    if (target == nullptr) {
        WriteHarmonyChords(chords);
    } else {
        // A length of 0 sets no limit. In a target of 1920, chords of 1440 and 960 become sections
        // of 1440 and 480, and further chords are dropped.
        const int32 targetLength = target->length;
        int64 placed = 0;
        for (int32 i = 0; i < chords.CountItems(); ++i) {
            if (targetLength > 0 && placed >= targetLength)
                break;
            const Chord* chord = static_cast<const Chord*>(chords.ItemAt(i));
            int32 length = chord->length;
            if (targetLength > 0 && placed + length > targetLength)
                length = int32(targetLength - placed);
            target->AddChild(ChordSection(*chord, length));
            placed += length;
        }
        if (target->CountChildren() == 0) {
            AppendHarmonyMessage(message, "No chords found during harmonization. Bad rule?");
            // A placeholder of the full length keeps the target from being left without a section.
            target->AddChild(ChordSection(Chord::ChordFromText("tmp"), targetLength));
            InvalidateAll();
            UpdateStructure();
        } else if (placed < targetLength) {
            // Chords that fall short are made up by the last section: with 1440 of 1920 placed, it
            // grows by 480.
            SongFragment* last = target->ChildAt(target->CountChildren() - 1);
            last->length += int32(targetLength - placed);
        }
    }
    if (someEmpty)
        AppendHarmonyMessage(message,
                             "No solution found with the current rule and settings.\nPlease relax the "
                             "restrictions by allowing more 'good' chords.");
}

void Song::WriteHarmonyChords(const CxList& chords) {
    LinkPhrasesToLines();
    for (int32 i = 0; i < chords.CountItems(); ++i) {
        const Chord* chord = static_cast<const Chord*>(chords.ItemAt(i));
        if (chord == nullptr)
            continue;
        // Starts are moved down to a beat while lengths stay as they are: a chord at two and a
        // half beats goes in at beat two.
        InsertFragment(SnapTimeFloor(chord->start, kTicksPerBeat), ChordSection(*chord, chord->length));
    }
    // One update after the loop serves all the insertions.
    InvalidateAll();
    UpdateStructureAndTracks();
}
