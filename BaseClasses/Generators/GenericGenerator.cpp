/*
 * Turns the note starts already in a phrase into repeats, chords and single notes. The process
 * collapses the notes into events, marks some as repeats, shares out the polyphony, fills the
 * groups, then the hinted and the plain single notes, and finally rewrites the phrase. Later
 * stages recognise open work by an event's mark, polyphony, weight and empty note list, so the
 * stages cannot be reordered. The draws share one random state, so adding or dropping one changes
 * those that follow.
 */
#include "BaseClasses/Generators/GenericGenerator.h"

#include "BaseClasses/Generators/GenerationHarmony.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <algorithm>
#include <vector>

namespace {

// The marks double as index distances: the final loop adds them to an event's index to reach the
// event it repeats.
constexpr int8 kRepeatLast = -1;
constexpr int8 kRepeatSecondLast = -2;
constexpr int32 kMono = 1;
// Shares the polyphony field with real note counts, which are 4 at most for partial groups. A 0 in
// that field means not yet assigned.
constexpr int32 kFull = 100;
// The weight of an event or chord note that is out of the draw; PickGreatest and Threshold pass it
// over.
constexpr float kOut = -1.0f;
constexpr uint32 kChordNoteOrSilent = 0x941;
constexpr uint32 kChordNoteStep = 0x841;
constexpr uint32 kFromTopStep = 0xA41;
constexpr uint32 kBassNote = 0x890;
// A redraw that keeps meeting the event before gives up: with a one-note chord it never could differ.
constexpr int32 kMaxRedraws = 64;

// Equality covers all three fields, so the same index with another offset counts as a different
// note in AvoidRepeat.
struct EventNote {
    int8 index;
    int8 offset;
    uint32 flags;

    bool operator==(const EventNote&) const = default;
};

// One start tick with its length and level, and the notes to sound there. The weight is redrawn
// and reused by successive stages. A marked event keeps its note list empty and borrows another
// event's notes at the end.
struct Event {
    int32 start = 0;
    int32 length = 0;
    int8 level = 0;
    int8 mark = 0;
    int32 polyphony = 0;
    float weight = 0.0f;
    std::vector<EventNote> notes;
};

// Borrows the random state, which must outlive it; each draw advances the state held in the
// descriptor.
class Run {
public:
    explicit Run(RandomState* random) : mRandom(random) {}
    float Draw() { return RandomUnit(mRandom); }
    int32 Index(int32 m) { return RandomIndex(m, Draw()); }

private:
    RandomState* mRandom;
};

float Share(const GeneratorDescriptor& descriptor, int32 parameter, int32 point) {
    int32 tick = 0;
    float value = 0.0f;
    int32 length = 0;
    descriptor.GetPoint(parameter, point, &tick, &value, &length);
    // A stored share outside 0..100 would ask for more events than there are.
    return std::clamp(value / 100.0f, 0.0f, 1.0f);
}

// The first event with the greatest weight above -1, or -1.
int32 PickGreatest(const std::vector<Event>& events) {
    int32 best = -1;
    for (int32 i = 0; i < int32(events.size()); ++i) {
        if (events[size_t(i)].weight > kOut &&
            (best < 0 || events[size_t(i)].weight > events[size_t(best)].weight))
            best = i;
    }
    return best;
}

// Marks one more event if it can: e itself, else the next one after it, else the last one found
// going down to index 2. With 5 events, e = 3 and both 3 and 4 taken, it marks 2. Events 0 and 1
// have no second-last event before them and are left alone.
void MarkSecondLast(std::vector<Event>& events, int32 e) {
    const int32 n = int32(events.size());
    if (events[size_t(e)].mark != kRepeatSecondLast) {
        events[size_t(e)].mark = kRepeatSecondLast;
        return;
    }
    for (int32 i = e + 1; i < n; ++i) {
        if (events[size_t(i)].mark != kRepeatSecondLast) {
            events[size_t(i)].mark = kRepeatSecondLast;
            return;
        }
    }
    for (int32 i = n - 1; i >= 2; --i) {
        if (events[size_t(i)].mark != kRepeatSecondLast) {
            events[size_t(i)].mark = kRepeatSecondLast;
            return;
        }
    }
}

// Runs after the second-last marks and takes only events with no mark, so it never overwrites one.
// Index 0 is left out, as nothing comes before it; when all the others are taken, the call changes
// nothing.
void MarkLast(std::vector<Event>& events, int32 e) {
    const int32 n = int32(events.size());
    for (int32 i = e; i < n; ++i) {
        if (events[size_t(i)].mark == 0) {
            events[size_t(i)].mark = kRepeatLast;
            return;
        }
    }
    for (int32 i = n - 1; i >= 1; --i) {
        if (events[size_t(i)].mark == 0) {
            events[size_t(i)].mark = kRepeatLast;
            return;
        }
    }
}

// NF picks of the greatest weight that is not a repeat, each given the polyphony.
void AssignPolyphony(std::vector<Event>& events, int32 count, int32 polyphony) {
    // Marked events are retired without being counted, so the search goes on until enough unmarked
    // ones are found. Every round takes one event out of the draw, which guarantees an end.
    for (int32 made = 0; made < count;) {
        const int32 e = PickGreatest(events);
        if (e < 0)
            return;
        events[size_t(e)].weight = kOut;
        if (events[size_t(e)].mark != 0)
            continue;
        events[size_t(e)].polyphony = polyphony;
        ++made;
    }
}

// The mask has one bit each for sizes 2, 3 and 4; with several set, a draw picks among them. Mask
// 5 with a draw of 0.6 gives 2 + 2 x trunc(1.194) = 4. The factors just under 2 and 3 keep a draw
// of 1.0 in range. Mask 0 gives 1, which makes the event a single note.
int32 PartialSize(int32 mask, Run& run) {
    switch (mask) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 3;
    case 3:
        return 2 + TruncateToInt32(run.Draw() * 1.99f);
    case 4:
        return 4;
    case 5:
        return 2 + 2 * TruncateToInt32(run.Draw() * 1.99f);
    case 6:
        return 3 + TruncateToInt32(run.Draw() * 1.99f);
    default:
        return 2 + TruncateToInt32(run.Draw() * 2.99f);
    }
}

bool IsWaiting(const Event& event) {
    return event.mark == 0 && event.polyphony == kMono && event.notes.empty();
}

bool IsUnmarkedMono(const Event& event) {
    return event.mark == 0 && event.polyphony == kMono;
}

// The count-th greatest distinct weight among the waiting events, or the smallest of them when they have
// fewer distinct weights.
float Threshold(const std::vector<Event>& events, int32 count) {
    std::vector<float> weights;
    for (const Event& event : events) {
        if (IsWaiting(event) && event.weight > kOut)
            weights.push_back(event.weight);
    }
    if (weights.empty())
        return 2.0f;
    std::sort(weights.begin(), weights.end(), std::greater<float>());
    // Equal weights count once, so tied events pass together: 0.9, 0.7, 0.7 and 0.4 with a count
    // of 2 give 0.7, which three events reach.
    weights.erase(std::unique(weights.begin(), weights.end()), weights.end());
    return weights[size_t(std::min<int32>(count, int32(weights.size())) - 1)];
}

// A single note that would only repeat the event before draws its chord note again.
void AvoidRepeat(std::vector<Event>& events, int32 i, int32 chordSize, Run& run) {
    if (i == 0)
        return;
    const Event& before = events[size_t(i - 1)];
    Event& event = events[size_t(i)];
    // The new note must already be in the event. If the event before is a repeat, a group or still
    // empty, nothing is redrawn.
    if (!IsUnmarkedMono(before) || before.notes != event.notes)
        return;
    EventNote& note = event.notes.back();
    const int8 set = note.index;
    // The index alone changes; offset and flags stay as makeNote chose them.
    for (int32 tries = 0; tries < kMaxRedraws && note.index == set; ++tries)
        note.index = int8(run.Index(chordSize));
}

// Serves the waiting events of greatest weight, but in list order, so that AvoidRepeat can see a
// note just given to the event before. Served events leave the draw, and a second call with
// another makeNote takes from the rest.
template <typename MakeNote>
void GiveSingleNotes(std::vector<Event>& events, int32 count, int32 chordSize, Run& run, MakeNote makeNote) {
    // Threshold needs a count of at least 1, as it reads the weight at count - 1.
    if (count <= 0)
        return;
    const float threshold = Threshold(events, count);
    for (int32 i = 0; i < int32(events.size()); ++i) {
        Event& event = events[size_t(i)];
        if (!IsWaiting(event) || event.weight < threshold)
            continue;
        event.weight = kOut;
        const int32 k = run.Index(chordSize);
        event.notes.push_back(makeNote(k));
        AvoidRepeat(events, i, chordSize, run);
    }
}

} // namespace

void DefineGenericGenerator(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, kGenericGeneratorName, 0x20000);
    // GenericGeneratorProcess addresses these by position, from 0 for "chordscalenotes" to 4 for
    // "noteselectionhints", so their order matters. It does not read 5, "notelengths".
    AddParameters(
        descriptor,
        {{.key = "chordscalenotes",
          .label = "Note Usage",
          .help = "Specify the proportion of chord and scale notes.",
          .format = "%.0f",
          .kind = 5,
          .maximum = 100.0f,
          .value = 88.0f,
          .minLabel = "Chord Notes: %.0f %%",
          .midLabel = "Scale Notes: %.0f %%"},
         {.key = "noterepetition",
          .label = "Note Repetition",
          .help =
              "Specify how notes or polyphonic note groups are repeated.\nIt is possible to repeat the last "
              "or second last note or note group.",
          .format = "%.0f",
          .kind = 4,
          .maximum = 100.0f},
         {.key = "polyphonyprop",
          .label = "Polyphony Proportions",
          .help =
              "Specify polyphony.\nFull polyphony means using all chord notes.\nPartial polyphony is more "
              "than 1 note but less than all chord notes.",
          .format = "%.0f",
          .kind = 4,
          .maximum = 100.0f,
          .value = 30.0f},
         {.key = "allowedpartialpoly",
          .label = "Allowed Partial Polyphony|2|3|4",
          .help = "Specify the partial polyphony to be used.\nThis is an optional setting.",
          .kind = 6,
          .maximum = 7.0f,
          .value = 1.0f},
         {.key = "noteselectionhints",
          .label =
              "Note Selection Hints|Include Bass Note|Include Chord Highest Note|Include Note Below Chord "
              "Highest|Include Note Above Chord Highest",
          .help =
              "Specify special notes to be included in the generated phrase.\nThis is an optional setting.",
          .kind = 6,
          .maximum = 15.0f},
         {.key = "notelengths",
          .label = "Note Lengths|Note On Until Next Event|Equal Lengths - Shortest Division|Equal Lengths - "
                   "1/4|Equal Lengths - 1/8|Equal Lengths - 1/16|Equal Lengths - 1/32|Equal Lengths - 1/64",
          .help =
              "Specify the note lengths in the phrase.\nNotes can last until the next event,\nor can have "
              "equal lengths.",
          .flags = 0x41,
          .kind = 3,
          .maximum = 6.0f}});
    // The three-share sliders keep their shares as points at ticks 0, 1 and 2.
    const auto shares = [&descriptor](int32 parameter, float a, float b, float c) {
        descriptor.InitValue(parameter, a);
        descriptor.SetValueAt(parameter, 1, b);
        descriptor.SetValueAt(parameter, 2, c);
    };
    // The process reads the first two shares of each slider: 0 % last and 20 % second last, then
    // 30 % full and 40 % single notes. The remainder means no repeat on the first and partial
    // polyphony on the second.
    shares(1, 0.0f, 20.0f, 80.0f);
    shares(2, 30.0f, 40.0f, 30.0f);
    const char* const repetitionLabels[] = {"Repeat Last: %.0f %%", "Other", "Second Last: %.0f %%", "Other"};
    const char* const polyphonyLabels[] = {"Full Polyphony: %.0f %%", "Mono+Partial: %.0f %%",
                                           "Monophony: %.0f %%", "Full+Partial: %.0f %%"};
    for (int32 i = 0; i < 4; ++i) {
        descriptor.definitions[1].scaleTexts[size_t(i)] = repetitionLabels[i];
        descriptor.definitions[2].scaleTexts[size_t(i)] = polyphonyLabels[i];
    }
    descriptor.process = GenericGeneratorProcess;
}

void GenericGeneratorProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target,
                             const uint32* codes, const int64* values) {
    // Parameters 0 to 4 are read below; when this test fails, the phrase keeps its notes
    // unchanged.
    if (descriptor == nullptr || target.phrase == nullptr || descriptor->parameterCount < 5)
        return;
    Phrase& phrase = *target.phrase;
    const int32 at = phrase.Start();
    const float chordShare = Share(*descriptor, 0, 0);
    const float repeatLast = Share(*descriptor, 1, 0);
    const float repeatSecondLast = Share(*descriptor, 1, 1);
    const float fullShare = Share(*descriptor, 2, 0);
    const float monoShare = Share(*descriptor, 2, 1);
    // Three bits remain, so the default case of PartialSize stands for 7 alone.
    const int32 partialMask = ParameterInt(*descriptor, 3, at) & 7;
    const int32 hintMask = ParameterInt(*descriptor, 4, at);
    const GenerationHarmony harmony(codes, values, at);
    // A chord without notes still gets index 0 for its single notes.
    const int32 chordSize =
        harmony.FirstContextChord() != nullptr ? std::max(harmony.ChordAt(at).UsedNoteCount(), 1) : 3;

    // Returning to the stored seed makes a run with the same input repeat its result; the draws
    // below continue from that state.
    descriptor->ResetRandomState(1);
    Run run(&descriptor->definitions[1].random);

    PhraseDefinition& definition = phrase.definition;
    std::vector<Event> events;
    events.reserve(size_t(definition.notes.count) + 16);
    for (const PhraseNote& note : definition.notes) {
        // Compares with the latest event alone, so notes that share a start must be adjacent to
        // merge. The first of them supplies length and level.
        if (!events.empty() && events.back().start == note.startbeat)
            continue;
        Event event;
        event.start = note.startbeat;
        event.length = note.notelength;
        event.level = note.level;
        events.push_back(event);
    }
    const int32 n = int32(events.size());

    // Rounds to the nearest count of the n - 2 events that can carry this mark: 10 events at 20 %
    // give trunc(1.6 + 0.5) = 2.
    const int32 secondLastCount = n < 3 ? 0 : TruncateToInt32(repeatSecondLast * float(n - 2) + 0.5f);
    const int32 lastCount = n < 2 ? 0 : TruncateToInt32(repeatLast * float(n - 1) + 0.5f);
    for (int32 i = 0; i < secondLastCount; ++i)
        MarkSecondLast(events, run.Index(n - 2) + 2);
    for (int32 i = 0; i < lastCount; ++i) {
        // The value is dropped, but it moves the random sequence on; without this call all later
        // draws would differ.
        run.Draw();
        MarkLast(events, run.Index(n - 1) + 1);
    }

    const int32 free =
        int32(std::count_if(events.begin(), events.end(), [](const Event& e) { return e.mark == 0; }));
    const int32 fullCount = TruncateToInt32(fullShare * float(free) + 0.5f);
    int32 monoCount = TruncateToInt32(monoShare * float(free) + 0.5f);
    // Both counts round up at a half and can exceed the whole: 5 free events at 50 % and 50 % give
    // 3 and 3, so the single notes yield and become 2.
    if (free < fullCount + monoCount)
        monoCount = free - fullCount;

    // The extra 0.3 makes events of level -1 likelier to be picked early, and full polyphony picks
    // before single notes do.
    for (Event& event : events)
        event.weight = run.Draw() + (event.level == -1 ? 0.3f : 0.0f);
    AssignPolyphony(events, fullCount, kFull);
    AssignPolyphony(events, monoCount, kMono);
    // What neither pass reached becomes partial. The cap at the chord size can bring it down to 1,
    // which equals kMono, and the event is then treated as a single note.
    for (Event& event : events) {
        if (event.mark == 0 && event.polyphony == 0)
            event.polyphony = std::min(PartialSize(partialMask, run), chordSize);
    }

    int32 unmarked = 0;
    int32 groups = 0;
    for (Event& event : events) {
        if (event.mark != 0)
            continue;
        ++unmarked;
        if (event.polyphony == kFull) {
            ++groups;
            // Enters indices 0 to 6 whatever the chord's size, unlike partial groups, which stay
            // within chordSize.
            for (int8 k = 0; k < 7; ++k)
                event.notes.push_back({k, 0, kChordNoteOrSilent});
        } else if (event.polyphony != kMono) {
            ++groups;
            std::vector<float> noteWeights(static_cast<size_t>(chordSize));
            for (float& weight : noteWeights)
                weight = run.Draw();
            // Each round takes the greatest weight left, so a group holds distinct chord notes,
            // ordered by weight and not by index.
            for (int32 p = 0; p < event.polyphony; ++p) {
                int32 best = -1;
                for (int32 k = 0; k < chordSize; ++k) {
                    if (noteWeights[size_t(k)] > kOut &&
                        (best < 0 || noteWeights[size_t(k)] > noteWeights[size_t(best)]))
                        best = k;
                }
                if (best < 0)
                    break;
                event.notes.push_back({int8(best), 0, kChordNoteOrSilent});
                noteWeights[size_t(best)] = kOut;
            }
        }
    }
    const int32 monoEvents = unmarked - groups;

    std::vector<EventNote> hints;
    // The bits follow the order of the choices in the parameter's label, lowest bit first.
    if ((hintMask & 1) != 0)
        hints.push_back({0, 0, kBassNote});
    if ((hintMask & 2) != 0)
        hints.push_back({-1, 0, kFromTopStep});
    if ((hintMask & 4) != 0)
        hints.push_back({-1, -1, kFromTopStep});
    if ((hintMask & 8) != 0)
        hints.push_back({-1, 1, kFromTopStep});
    // Single notes get fresh weights, while groups and repeats are put out of the draw so that
    // PickGreatest cannot return them.
    for (Event& event : events)
        event.weight = IsWaiting(event) ? run.Draw() : kOut;
    int32 remaining = monoEvents;
    if (!hints.empty()) {
        // Half of the single notes, rounded up, but at least one per hint and no more than exist.
        // 5 single notes and 2 hints give 3, using hints 0, 1, 0; 1 single note and 4 hints leave
        // room for the first hint alone.
        const int32 hinted = std::min(std::max((monoEvents + 1) / 2, int32(hints.size())), monoEvents);
        for (int32 i = 0; i < hinted; ++i) {
            const int32 e = PickGreatest(events);
            if (e < 0)
                continue;
            events[size_t(e)].notes.push_back(hints[size_t(i) % hints.size()]);
            events[size_t(e)].weight = kOut;
        }
        remaining = monoEvents - hinted;
    }

    // The scale share is taken of all n events but can be met by single notes alone. 10 events at
    // 88 % chord notes give trunc(1.2 + 0.5) = 1 scale note; with 3 single notes left, the other 2
    // become chord notes.
    const int32 scaleTarget = TruncateToInt32((1.0f - chordShare) * float(n) + 0.5f);
    const int32 scaleCount = std::min(scaleTarget, remaining);
    const int32 chordCount = std::max(remaining - scaleTarget, 0);
    GiveSingleNotes(events, chordCount, chordSize, run, [](int32 k) {
        return EventNote{int8(k), 0, kChordNoteOrSilent};
    });
    GiveSingleNotes(events, scaleCount, chordSize, run, [&run, chordSize](int32 k) {
        const float d = run.Draw();
        int8 offset;
        // The outer chord notes lean outwards: the lowest index steps by -2, -1 or 1, the highest
        // by 2, 1 or -1, each for about a third of the draws. A one-note chord takes the first
        // case.
        if (k == 0)
            offset = d < 0.33f ? -2 : (d < 0.66f ? -1 : 1);
        else if (k == chordSize - 1)
            offset = d < 0.33f ? 2 : (d < 0.66f ? 1 : -1);
        else
            offset = d < 0.5f ? 1 : -1;
        return EventNote{int8(k), offset, kChordNoteStep};
    });

    // The events hold copies of start, length and level, so the old notes are no longer needed
    // from here on.
    definition.ClearNotes();
    for (int32 i = 0; i < n; ++i) {
        int32 source = i;
        // Follows the marks back to an event with notes of its own, for example from 5 by -2 to 3
        // and by -1 to 2. The marks are negative and event 0 never has one, so the walk ends.
        while (source > 0 && events[size_t(source)].mark != 0)
            source = std::max(source + events[size_t(source)].mark, 0);
        // Index, offset and flags come from the source event; start, length and level stay those
        // of event i.
        for (const EventNote& eventNote : events[size_t(source)].notes) {
            PhraseNote note;
            note.startbeat = events[size_t(i)].start;
            note.notelength = events[size_t(i)].length;
            note.level = events[size_t(i)].level;
            note.noteindex = eventNote.index;
            note.noteoffsetsteps = eventNote.offset;
            note.noteflags = eventNote.flags;
            definition.AddNote(note);
        }
    }
}
