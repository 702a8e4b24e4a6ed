/*
 * Gives a phrase a new rhythm, or keeps its rhythm and sets all of its notes to one chosen tone.
 * Both variations handle a single phrase only and return without change when the target has a
 * range. Each builds a separate rhythm definition first, one from the pattern points stored in the
 * descriptor, the other from the phrase itself, and then changes phrase.processed. Marked notes
 * are removed and the rest sorted before anything relies on their order.
 */
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Variations/VariationSetups.h"

#include <algorithm>
#include <utility>

namespace {

// In beats; it sets both the descriptor's length and the number of default points.
constexpr int32 kPatternBeats = 4;
// Half a beat in ticks, at 256 ticks to the beat.
constexpr int32 kEighth = 128;

// Every note lasts until the first later note that starts at or after its end, the last ones until the
// container's end. A note at or past that end keeps its length.
void SustainToNextNote(PhraseDefinition& container) {
    // Relies on notes sorted by start, since the first match is taken as the nearest. In a
    // container of 1024 ticks, a note at 0 with length 100 and a next onset at 256 grows to 256,
    // and a last note at 768 gets 256 as well.
    PhraseNoteArray& notes = container.notes;
    for (int32 i = 0; i < notes.count; ++i) {
        PhraseNote& note = notes[i];
        int64 until = container.length;
        for (int32 j = i + 1; j < notes.count; ++j) {
            if (notes[j].startbeat >= note.End()) {
                until = notes[j].startbeat;
                break;
            }
        }
        if (until > note.startbeat)
            note.notelength = SongTick(until - note.startbeat);
    }
}

} // namespace

void SetupApplyRhythm(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Apply Rhythm", GeneratorDescriptor::kRecomputePitchRange);
    descriptor.explanation =
        "Slice notes according to the selected rhythm. It is possible to join notes first.";
    descriptor.length = kPatternBeats;
    // ApplyRhythmVariation reads the three switches as rows 1 to 3, after the pattern in row 0.
    AddParameters(
        descriptor,
        {{.key = "rhythm",
          .label = "Rhythm Pattern:",
          .help = "Drop a rhythm pattern here.",
          .flags = kOneValueRow,
          .options = 0x39,
          .kind = ParameterDefinition::kKindText,
          .minimum = 0.0f,
          .maximum = 0.0f,
          .value = -1.0f,
          .minLabel = "EighthNotes"},
         HeldSwitchRow("joinnotes", "Join Notes Before Applying Rhythm",
                       "Before slicing notes you may join neighboring notes.", 1.0f),
         HeldSwitchRow("removebadnotes", "Remove Out-Of-Rhythm Notes",
                       "Notes are sliced with the new rhythm when you disable this setting.\nOtherwise bad "
                       "notes are removed from the phrase.",
                       1.0f),
         HeldSwitchRow("sustainnotes", "Sustain Notes",
                       "Sustain notes until the next note for a legato effect.", 0.0f)});
    // Straight eighth notes, all strong.
    descriptor.ClearPoints(0);
    // 1024 ticks in steps of 128 give eight points, each as long as the step, so they join without
    // gaps.
    for (int32 tick = 0; tick < kPatternBeats * 256; tick += kEighth)
        descriptor.SetPoint(0, tick, -1.0f, kEighth);
    KeepDefaultRowHeights(descriptor);
    descriptor.process = ApplyRhythmVariation;
}

void SetupExtractRhythm(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Extract Rhythm", GeneratorDescriptor::kRecomputePitchRange);
    descriptor.explanation = "Set all notes of a phrase to a certain value.\nOverlapped notes are shortened.";
    // The choices count from 0, "Bass Note", to 5, "Absolute Note:"; the default of 1 is the
    // lowest chord note. The second row matters for choice 5 only.
    AddParameters(descriptor,
                  {HeldChoiceRow("setnote",
                                 "Set All Notes To|Bass Note|Lowest Chord Note|Second Chord Note|Third "
                                 "Chord Note|Highest Chord Note|Absolute Note:",
                                 "Set all notes of a phrase to this value.", 5.0f, 1.0f, 0x1000081),
                   {.key = "notenum",
                    .label = "MIDI Note",
                    .help = "Set to absolute note from C-1 (=0) to G9 (=127).",
                    .format = "%.0f",
                    .flags = kOneValueRow,
                    .options = 0x3,
                    .minimum = 0.0f,
                    .maximum = 127.0f,
                    .value = 60.0f,
                    .minLabel = "C-1",
                    .maxLabel = "G9"}});
    KeepDefaultRowHeights(descriptor);
    descriptor.process = ApplyExtractRhythm;
}

void ApplyRhythmVariation(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                          const int64*) {
    // Rows up to index 3 are read below, hence the count of four.
    if (descriptor == nullptr || descriptor->parameterCount < 4 || target.phrase == nullptr ||
        target.range != nullptr)
        return;
    Phrase& phrase = *target.phrase;
    // The switches are read once, at the phrase start, and hold for the whole phrase.
    const int32 tick = phrase.Start();
    const bool join = ParameterInt(*descriptor, 1, tick) != 0;
    const bool removeBad = ParameterInt(*descriptor, 2, tick) != 0;
    const bool sustain = ParameterInt(*descriptor, 3, tick) != 0;
    PhraseDefinition rhythm;
    descriptor->PointsToNotes(0, rhythm);
    // A pattern point without length would slice notes of no length.
    for (int32 i = 0; i < rhythm.CountNotes(); ++i) {
        // Marking keeps the indexes steady during the loop; the removal follows in one go.
        if (rhythm.notes[i].notelength < 1)
            rhythm.MarkNoteRemoved(i);
    }
    rhythm.RemoveMarkedNotes();
    PhraseDefinition& container = phrase.processed;
    container.ApplyRhythm(rhythm, join, removeBad);
    container.RemoveMarkedNotes();
    container.SortNotes();
    // Has to come after the sort, because SustainToNextNote looks for the next onset in array
    // order.
    if (sustain)
        SustainToNextNote(container);
}

void ApplyExtractRhythm(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                        const int64*) {
    if (descriptor == nullptr || target.phrase == nullptr || target.range != nullptr)
        return;
    Phrase& phrase = *target.phrase;
    const int32 choice = ParameterInt(*descriptor, 0, phrase.Start());
    const float absolute = descriptor->GetValueAt(1, phrase.Start());
    // The rhythm is collected apart from the container, so the phrase's notes stay in place until
    // the finished ones replace them.
    PhraseDefinition rhythm;
    PhraseDefinition& container = phrase.processed;
    container.ExtractRhythm(rhythm);
    for (PhraseNote& note : rhythm.notes) {
        switch (choice) {
        case 0:
            // The flags are assigned, not added, so whatever kind the note had before is gone.
            note.noteflags = PhraseNote::kBassNote;
            note.noteindex = 0;
            break;
        case 1:
        case 2:
        // Choices 1 to 3 become chord note indexes 0 to 2.
        case 3:
            note.noteflags = PhraseNote::kChordNote;
            note.noteindex = int8(choice - 1);
            break;
        case 4:
            // Counted from the top, -1 is the highest chord note, however many notes the chord
            // has.
            note.noteflags = PhraseNote::kChordNote | PhraseNote::kCountFromTop;
            note.noteindex = -1;
            break;
        case 5:
            note.noteflags = PhraseNote::kAbsolute;
            // The clamp keeps the number in MIDI range and within int8.
            note.noteindex = int8(std::clamp(TruncateToInt32(absolute), 0, 127));
            break;
        // An unknown choice keeps the note's kind and index, but its offsets are still cleared
        // below.
        default:
            break;
        }
        // Any offset left over would move single notes away from the chosen tone.
        note.noteoffsetsteps = 0;
        note.noteoffsetsemi = 0;
        note.octaveoffset = 0;
    }
    // Only the notes change hands: the container keeps its own length, flags and generators.
    container.notes = std::move(rhythm.notes);
    container.RemoveMarkedNotes();
    container.SortNotes();
}
