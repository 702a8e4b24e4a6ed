/*
 * Picks notes by a rule and then removes or splits them. SelectNotes is the core: it appends the
 * indexes of the matching notes to a list and returns how many it added. The three Apply methods
 * first call StartSelectionRun for the random state, then reuse one list for every phrase, emptied
 * by ScratchList before each selection. The indexes hold only until the note list changes, so a
 * second removal selects again and splitting works from the back. Positions and lengths are in
 * ticks, 256 to a beat.
 */
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Variations/VariationSetups.h"

namespace {

void Append(IndexList& list, int32& added, int32 index) {
    list.Add(index);
    ++added;
}

// Indexes are appended in rising order, which ApplyDoubleNote needs for its walk from the back.
template <typename Test> int32 AppendWhere(const PhraseNoteArray& notes, IndexList& list, Test test) {
    int32 added = 0;
    for (int32 i = 0; i < notes.count; ++i) {
        if (test(notes[i]))
            Append(list, added, i);
    }
    return added;
}

// Remove Note and Double Note share these rows, and SelectFromParameters reads them by position: 0
// is the kind, 1 its parameter. The menu order gives kinds 0 to 14 of SelectNotes, so a new entry
// must match its switch.
void AddSelectionParameters(GeneratorDescriptor& descriptor) {
    AddParameters(
        descriptor,
        {ChoiceRow("selection",
                   "Selection|All|Note At Index:|Event At Index:|Before Time:|After Time:|Even "
                   "Beats|Odd Beats|Random Note|Random Time|Shortest Note|Longest Note|All Shortest "
                   "Notes|All Longest Notes|Notes On Whole Beats|Notes Between Beats",
                   "Note selection\nThere are several ways\nnotes can be selected.", 14.0f, 1.0f, 0x1000081),
         {.key = "parameter",
          .label = "Parameter",
          .help = "Index or time depending on the\nnote selection condition.",
          .format = "%.0f",
          .flags = kOneValueRow,
          .options = 0x1,
          .minimum = 0.0f,
          .maximum = 32.0f,
          .value = 0.0f,
          .minLabel = "0",
          .maxLabel = "32"}});
    KeepDefaultRowHeights(descriptor);
}

IndexList& ScratchList(IndexList& list) {
    // SelectNotes appends without clearing, so indexes left from the previous phrase would
    // otherwise be applied to this one.
    list.count = 0;
    return list;
}

void SelectFromParameters(const GeneratorDescriptor& descriptor, const Phrase& phrase, IndexList& list,
                          bool trackMode, RandomState* random) {
    const int32 kind = ParameterInt(descriptor, 0, phrase.Start());
    const int32 parameter = ParameterInt(descriptor, 1, phrase.Start());
    SelectNotes(phrase, kind, parameter, ScratchList(list), trackMode, random);
}

// The note keeps the first half; a copy takes the second (an odd length loses one tick).
void SplitInHalves(PhraseDefinition& container, int32 index) {
    PhraseNote& note = container.notes[index];
    // Halves of a one-tick note would have no length.
    if (note.notelength < 2)
        return;
    const int32 half = note.notelength >> 1;
    PhraseNote copy = note;
    copy.startbeat = note.startbeat + half;
    copy.notelength = half;
    note.notelength = half;
    // The insert comes last because it can move the notes in memory and leave the reference
    // dangling. The copy starts later than its source: a note at 256 of length 100 becomes 50
    // ticks at 256 and 50 at 306.
    container.InsertNote(copy, false);
}

void RemoveShortNotesIn(const GeneratorDescriptor& descriptor, Phrase& phrase, IndexList& list,
                        bool trackMode, RandomState* random) {
    const int32 minimum = ParameterInt(descriptor, 0, phrase.Start());
    const bool shortestAtOnset = ParameterInt(descriptor, 1, phrase.Start()) != 0;
    // Kind 15 takes notes strictly shorter than the minimum, so a note of exactly that length
    // stays.
    if (SelectNotes(phrase, 15, minimum, ScratchList(list), trackMode, random) > 0)
        phrase.processed.RemoveNotesByIndexes(list);
    // This selection must run on what the first removal left. With minimum 64 and lengths 40, 100
    // and 200 at one start, the first pass drops 40 and this one drops 100; in the other order,
    // 100 would survive.
    if (shortestAtOnset && SelectNotes(phrase, 16, 0, ScratchList(list), trackMode, random) > 0)
        phrase.processed.RemoveNotesByIndexes(list);
}

// The selection variations draw from the first parameter's random state, restarted on every run so that a
// random selection repeats until the variation is reseeded. Null when the descriptor lacks the selection and
// its parameter.
RandomState* StartSelectionRun(GeneratorDescriptor* descriptor) {
    if (descriptor == nullptr || descriptor->parameterCount < 2)
        return nullptr;
    // The restart happens once per run, not per phrase, so the phrases of a range draw successive
    // values from one sequence.
    descriptor->ResetRandomState(0);
    return &descriptor->definitions[0].random;
}

} // namespace

int32 SelectNotes(const Phrase& phrase, int32 kind, int32 parameter, IndexList& list, bool trackMode,
                  RandomState* random) {
    const PhraseDefinition& container = phrase.processed;
    const PhraseNoteArray& notes = container.notes;
    const int32 n = notes.count;
    // The kinds below that pick a single note need at least one to pick from.
    if (n == 0)
        return 0;
    // Even and odd beats count from the start of the song on a track and from the start of the
    // phrase otherwise. In a phrase starting at tick 256, a note at startbeat 0 is on an odd beat
    // on a track but on an even one in a lone phrase.
    const int64 origin = trackMode ? int64(phrase.Start()) : 0;
    const int64 x = parameter;
    int32 added = 0;
    switch (kind) {
    case 0:
        return AppendWhere(notes, list, [](const PhraseNote&) { return true; });
    case 1:
        if (parameter >= 0 && parameter < n)
            Append(list, added, parameter);
        else if (parameter < 0 && n + parameter >= 0)
            Append(list, added, n + parameter);
        return added;
    case 2: {
        const int32 before = list.count;
        container.CollectNotesAtOnset(list, parameter);
        return list.count - before;
    }
    case 3:
        // The parameter is in beats from the phrase start, on a track too: 2 selects starts below
        // 512. This kind and the next are both strict, so a note at exactly 512 is in neither.
        return AppendWhere(notes, list, [&](const PhraseNote& note) { return note.startbeat < x * 256; });
    case 4:
        return AppendWhere(notes, list, [&](const PhraseNote& note) { return note.startbeat > x * 256; });
    case 5:
        // The actual start: strumming moves a note off its even beat.
        return AppendWhere(notes, list,
                           [&](const PhraseNote& note) { return ((origin + note.startbeat) & 0x1FF) == 0; });
    case 6:
        return AppendWhere(notes, list, [&](const PhraseNote& note) {
            // The mask leaves the position within a pair of beats, 512 ticks. A remainder of 256
            // is an odd beat, so 256 and 768 match while 512 and 300 do not.
            return ((origin + note.NominalStart()) & 0x1FF) == 0x100;
        });
    case 7:
        Append(list, added, RandomIndex(n, RandomUnit(random)));
        return added;
    case 8: {
        // The draw is among distinct onsets, not notes, so a chord is no likelier to be picked
        // than a single note, and its notes are selected together.
        const int32 event = RandomIndex(container.CountOnsets(), RandomUnit(random));
        const int32 before = list.count;
        container.CollectNotesAtOnset(list, event);
        return list.count - before;
    }
    case 9:
        Append(list, added, container.ShortestNote());
        return added;
    case 10:
        Append(list, added, container.LongestNote());
        return added;
    case 11: {
        const int32 before = list.count;
        container.CollectShortestNotes(list);
        return list.count - before;
    }
    case 12: {
        const int32 before = list.count;
        container.CollectLongestNotes(list);
        return list.count - before;
    }
    case 13:
        return AppendWhere(notes, list, [](const PhraseNote& note) {
            // The note's offset is discounted, so a note moved off its beat still counts as on it:
            // startbeat 266 with startoffset 10 leaves 10 on both sides. Kind 14 is the exact
            // complement.
            return (note.startbeat & 0xFF) == (note.startoffset & 0xFF);
        });
    case 14:
        return AppendWhere(notes, list, [](const PhraseNote& note) {
            return (note.startbeat & 0xFF) != (note.startoffset & 0xFF);
        });
    case 15:
        // Kinds 15 and 16 are not in the selection menu; RemoveShortNotesIn asks for them
        // directly.
        return AppendWhere(notes, list, [&](const PhraseNote& note) { return note.notelength < x; });
    case 16:
        // Walks groups of neighbours with an equal startbeat, which relies on the notes being in
        // start order. Each group of two or more gives up one note, its shortest; on a tie the
        // earliest index wins. A note alone at its start is never selected.
        for (int32 first = 0; first < n;) {
            int32 end = first + 1;
            int32 shortest = first;
            for (; end < n && notes[end].startbeat == notes[first].startbeat; ++end) {
                if (notes[end].notelength < notes[shortest].notelength)
                    shortest = end;
            }
            if (end - first >= 2)
                Append(list, added, shortest);
            first = end;
        }
        return added;
    default:
        return 0;
    }
}

void SetupRemoveNote(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Remove Note", GeneratorDescriptor::kTrackRangeMode);
    descriptor.explanation = "Removes note(s) from the phrase. Specify the\nselection criteria and parameter "
                             "(note or time).";
    AddSelectionParameters(descriptor);
    descriptor.process = ApplyRemoveNote;
}

void SetupDoubleNote(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Double Note", GeneratorDescriptor::kTrackRangeMode);
    descriptor.explanation =
        "Makes two notes of one. Specify the\nselection kind and parameter (note or time).";
    AddSelectionParameters(descriptor);
    descriptor.process = ApplyDoubleNote;
}

void SetupRemoveShortNotes(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Remove Short Notes", GeneratorDescriptor::kTrackRangeMode);
    descriptor.explanation = "Removes too short notes from the phrase.\nYou can specify the minimum length "
                             "from zero to 1/8th note.";
    AddParameters(descriptor, {{.key = "length",
                                .label = "Min.Length",
                                .help = "Minimum note length in 1/1024 increments.\n(1/8th = 128/1024)",
                                .format = "%.0f/1024",
                                .flags = kOneValueRow,
                                .options = 0x1,
                                .minimum = 0.0f,
                                .maximum = 128.0f,
                                .value = 0.0f,
                                .minLabel = "0",
                                .midLabel = "1/16",
                                .maxLabel = "1/8"},
                               SwitchRow("removesh", "Remove Shortest Note At Identical Position")});
    KeepDefaultRowHeights(descriptor);
    descriptor.process = ApplyRemoveShortNotes;
}

void ApplyRemoveNote(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                     const int64*) {
    RandomState* random = StartSelectionRun(descriptor);
    if (random == nullptr)
        return;
    IndexList list;
    // A target with a range means a track, which makes SelectNotes count beats from the song
    // start.
    const bool trackMode = target.range != nullptr;
    // Over a range every selected note of a visited phrase goes, inside the range or not.
    ForEachTargetPhrase(target, [&](Phrase& phrase, int32) {
        SelectFromParameters(*descriptor, phrase, list, trackMode, random);
        if (list.count > 0)
            phrase.processed.RemoveNotesByIndexes(list);
    });
}

void ApplyDoubleNote(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                     const int64*) {
    RandomState* random = StartSelectionRun(descriptor);
    if (random == nullptr)
        return;
    IndexList list;
    if (target.range == nullptr) {
        if (target.phrase == nullptr)
            return;
        SelectFromParameters(*descriptor, *target.phrase, list, false, random);
        // From the last index back, so the indexes still to split stay valid.
        for (int32 k = list.count - 1; k >= 0; --k)
            SplitInHalves(target.phrase->processed, list[k]);
        return;
    }
    const TrackRange& range = *target.range;
    ForEachRangePhrase(range, [&](Phrase& phrase, int32) {
        SelectFromParameters(*descriptor, phrase, list, true, random);
        for (int32 k = list.count - 1; k >= 0; --k) {
            const int64 at = int64(phrase.Start()) + phrase.processed.notes[list[k]].startbeat;
            // Unlike removal, splitting is limited to notes that start inside the range; its end
            // tick is excluded. A selected note outside is left whole, and no other is chosen in
            // its place.
            if (at >= range.firstTick && at < range.endTick)
                SplitInHalves(phrase.processed, list[k]);
        }
    });
}

void ApplyRemoveShortNotes(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                           const int64*) {
    // Kinds 15 and 16 draw no random numbers; the call still matters here, as it rejects a
    // descriptor without the two parameters that RemoveShortNotesIn reads.
    RandomState* random = StartSelectionRun(descriptor);
    if (random == nullptr)
        return;
    IndexList list;
    const bool trackMode = target.range != nullptr;
    ForEachTargetPhrase(target, [&](Phrase& phrase, int32) {
        RemoveShortNotesIn(*descriptor, phrase, list, trackMode, random);
    });
}
