/*
 * Gives the notes of an existing rhythm new chord-note indexes by walking through a pattern built
 * from a shape. The definition step registers five parameters; the process step reads them by
 * position at the phrase start, builds the pattern and hands out one entry per note, turning round
 * or starting over at the pattern's ends and at retrigger points. An optional second pass appends
 * notes that fill the gaps of each index, and the phrase is then sorted again because those notes
 * land at the end of the array.
 */
#include "BaseClasses/Generators/Arpeggiator.h"

#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <algorithm>

namespace {

// The parameter value is used directly as the shape, so this order has to match the options in the
// "shape" label: 0 is Up, 14 is Random Neighbor. A new shape also touches the parameter's maximum
// and the range test in BuildArpeggioPattern.
enum Shape {
    kUp,
    kDown,
    kUpDown,
    kUpAndDown,
    kDownUp,
    kDownAndUp,
    kConverge,
    kDiverge,
    kConAndDiverge,
    kPinkyUp,
    kPinkyUpDown,
    kThumbUp,
    kThumbUpDown,
    kRandom,
    kRandomNeighbor
};

// Assigned whole to each note, so whatever flags the rhythm notes carried are replaced.
constexpr uint32 kArpeggioFlags = 0x801;

// Takes indexes from both ends towards the middle: 4 notes give 0 3 1 2.
void Converge(TArray<int8>& out, int32 n) {
    int32 low = 0;
    int32 high = n - 1;
    while (low < high) {
        out.Add(int8(low++));
        out.Add(int8(high--));
    }
    // An odd count leaves one middle index, added once: 5 notes give 0 4 1 3 2.
    if (low == high)
        out.Add(int8(low));
}

} // namespace

// The clamp of n to at least 1 means the pattern always has an entry, which lets the process step
// read index 0 unchecked.
ArpeggioPattern BuildArpeggioPattern(int32 shape, int32 n, RandomState* random) {
    ArpeggioPattern pattern;
    TArray<int8>& p = pattern.indexes;
    n = std::clamp(n, 1, kMaxArpeggioKeyRange);
    const int32 top = n - 1;
    // Unknown shapes fall back to Up. One chord note does too, so the branches for the other
    // shapes can rely on top being at least 1.
    if (shape < 1 || shape > 14 || n == 1)
        shape = kUp;
    switch (shape) {
    case kUp:
    case kUpDown:
    case kUpAndDown:
        // Bouncing shapes store just their first leg; the way back comes from the walk in
        // ArpeggiatorProcess.
        for (int32 i = 0; i <= top; ++i)
            p.Add(int8(i));
        break;
    case kDown:
    case kDownUp:
    case kDownAndUp:
        for (int32 i = top; i >= 0; --i)
            p.Add(int8(i));
        break;
    case kConverge:
        Converge(p, n);
        break;
    case kDiverge:
        Converge(p, n);
        std::reverse(p.begin(), p.end());
        break;
    case kConAndDiverge: {
        Converge(p, n);
        // The return leg leaves out the last and the first entry, so neither sounds twice in a row
        // when the pattern loops: 4 notes give 0 3 1 2 1 3.
        for (int32 i = n - 2; i >= 1; --i)
            p.Add(p[i]);
        break;
    }
    case kPinkyUp:
    case kPinkyUpDown:
        // The top note follows each lower one: 4 notes give 0 3 1 3 2 3, and the up-down variant
        // appends 2 3 1 3.
        for (int32 i = 0; i < top; ++i) {
            p.Add(int8(i));
            p.Add(int8(top));
        }
        if (shape == kPinkyUpDown) {
            for (int32 j = top - 1; j >= 1; --j) {
                p.Add(int8(j));
                p.Add(int8(top));
            }
        }
        break;
    case kThumbUp:
    case kThumbUpDown:
        // The bottom note precedes each higher one: 4 notes give 0 1 0 2 0 3, and the up-down
        // variant appends 0 2 0 1.
        for (int32 i = 1; i <= top; ++i) {
            p.Add(0);
            p.Add(int8(i));
        }
        if (shape == kThumbUpDown) {
            for (int32 j = top - 1; j >= 1; --j) {
                p.Add(0);
                p.Add(int8(j));
            }
        }
        break;
    case kRandom:
        for (int32 i = 0; i <= top; ++i)
            p.Add(int8(i));
        // Swapping keeps each index in the pattern exactly once. A draw of the position itself
        // moves on to the next one, wrapping to 0, so each step really swaps.
        for (int32 i = 0; i <= top; ++i) {
            int32 j = RandomIndex(n, RandomUnit(random));
            if (j == i)
                j = i + 1 < n ? i + 1 : 0;
            std::swap(p[i], p[j]);
        }
        break;
    default: { // kRandomNeighbor
        int32 previous = RandomIndex(n, RandomUnit(random));
        p.Add(int8(previous));
        // A random walk in steps of one that is forced inwards at 0 and at top, so neighbouring
        // entries always differ.
        for (int32 i = 1; i < kMaxArpeggioPattern; ++i) {
            if (previous == 0)
                previous = 1;
            else if (previous == top)
                previous = std::max(top - 1, 0);
            else
                previous += RandomUnit(random) < 0.5f ? -1 : 1;
            p.Add(int8(previous));
        }
        break;
    }
    }
    // Both flags come from the final shape, after the fallback to Up, so a one-note pattern never
    // bounces.
    pattern.bounce = shape == kUpDown || shape == kUpAndDown || shape == kDownUp || shape == kDownAndUp;
    pattern.repeatEnds = shape == kUpAndDown || shape == kDownAndUp;
    return pattern;
}

void DefineArpeggiator(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Arpeggiator", 0x40);
    AddParameters(
        descriptor,
        {{.key = "shape",
          .label = "Shape|Up|Down|Up-Down|Up&Down|Down-Up|Down&Up|Converge|Diverge|Con&Diverge|Pinky "
                   "Up|Pinky Up-Down|Thumb Up|Thumb Up-Down|Random|Random Neighbor",
          .help = "Specify ARP shape. 'Up&Down' and 'Down&Up' shapes repeat the top and bottom note.",
          .kind = 16,
          .maximum = 14.0f},
         {.key = "keyrange",
          .label = "Key Range",
          .help = "Specify the number of chord notes to use.",
          .format = "%.0f",
          .flags = 0x4000001,
          .options = 1,
          .minimum = 1.0f,
          .maximum = 16.0f,
          .value = 3.0f,
          .minLabel = "1",
          .maxLabel = "16"},
         {.key = "retrigger",
          .label = "Retrigger",
          .help = "Specify if/when the pattern is restarted in quarter note offset.\n0 means the pattern is "
                  "continuous, and never restarts.",
          .format = "%.0f",
          .flags = 0x4000001,
          .options = 1,
          .maximum = 32.0f,
          .value = 4.0f,
          .minLabel = "OFF",
          .maxLabel = "32"},
         {.key = "fill", .label = "Fill Between Notes", .format = "%.0f", .kind = 2, .maximum = 1.0f},
         {.key = "fillvelo",
          .label = "Velocity For Filled Notes",
          .help = "Specify the 'Note On' velocity used when the previous option is enabled. When 0, the "
                  "default velocity is used.",
          .format = "%.0f",
          .flags = 0x4000001,
          .options = 1,
          .maximum = 127.0f,
          .value = 100.0f,
          .minLabel = "0",
          .maxLabel = "127"}});
    descriptor.process = ArpeggiatorProcess;
}

void ArpeggiatorProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                        const int64*) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    const int32 at = phrase.Start();
    // The numbers 0 to 4 are positions in the AddParameters list, so reordering that list changes
    // what is read here.
    const int32 shape = ParameterInt(*descriptor, 0, at);
    const int32 keys = std::max(ParameterInt(*descriptor, 1, at), 1);
    const int64 retrigger = std::clamp(ParameterInt(*descriptor, 2, at), 0, 1 << 20);
    const bool fill = ParameterInt(*descriptor, 3, at) != 0;
    const int32 fillVelocity = std::min(ParameterInt(*descriptor, 4, at), 127);

    // The random shapes draw from the state of parameter 1, reset first so that the pattern does
    // not depend on draws made earlier.
    descriptor->ResetRandomState(1);
    const ArpeggioPattern pattern = BuildArpeggioPattern(shape, keys, &descriptor->definitions[1].random);
    const int32 length = pattern.indexes.count;

    PhraseDefinition& definition = phrase.definition;
    int32 q = 0;
    int32 direction = 1;
    // Retrigger counts quarter notes of 256 ticks, so the default 4 restarts the pattern at the
    // first note on or after tick 1024.
    int64 nextRestart = retrigger * 256;
    for (PhraseNote& note : definition.notes) {
        if (retrigger >= 1 && note.startbeat >= nextRestart) {
            q = 0;
            direction = 1;
            nextRestart += retrigger * 256;
        }
        note.noteindex = pattern.indexes[q];
        note.noteflags = kArpeggioFlags;
        q += direction;
        // Turning round at the low end. With a stored leg of 0 1 2 3, Up-Down plays 0 1 2 3 2 1 0
        // 1, while Up&Down repeats the ends as 0 1 2 3 3 2 1 0 0 1.
        if (direction < 0 && q < 0) {
            q = std::min(length - 1, pattern.repeatEnds ? 0 : 1);
            direction = 1;
        } else if (direction > 0 && q >= length) {
            if (pattern.bounce) {
                q = std::max(length - (pattern.repeatEnds ? 1 : 2), 0);
                direction = -1;
            } else {
                q = 0;
            }
        }
    }
    if (!fill || definition.notes.count == 0)
        return;

    TArray<int8> distinct;
    // The indexes are collected before any note is added, so the fill handles each chord note
    // once.
    for (const PhraseNote& note : definition.notes) {
        if (std::find(distinct.begin(), distinct.end(), note.noteindex) == distinct.end())
            distinct.Add(note.noteindex);
    }
    const auto withFillLevel = [fillVelocity](PhraseNote note) {
        // Velocity 0 keeps the level of the note being copied.
        if (fillVelocity > 0)
            note.level = int8(fillVelocity);
        return note;
    };
    for (const int8 index : distinct) {
        PhraseNote templateNote;
        int64 end = 0;
        // The walk meets the notes it appends; the first of them stops it.
        for (int32 i = 0; i < definition.notes.count; ++i) {
            // A copy, because AddNote below changes the array this element lives in.
            const PhraseNote note = definition.notes[i];
            if (note.noteindex != index)
                continue;
            if (end > note.startbeat)
                break;
            templateNote = note;
            // Notes of one index at 0 and 1024, each 256 long, get a filler from 256 to 1024. A
            // first note that starts late gets one from 0.
            if (end < note.startbeat) {
                PhraseNote filler = withFillLevel(note);
                filler.startbeat = int32(end);
                filler.notelength = int32(note.startbeat - end);
                definition.AddNote(filler);
            }
            end = int64(note.startbeat) + note.notelength;
        }
        // The last matched note also serves as the model for the stretch up to the phrase end.
        if (end < definition.length) {
            PhraseNote tail = withFillLevel(templateNote);
            tail.startbeat = int32(end);
            tail.notelength = int32(definition.length - end);
            definition.AddNote(tail);
        }
    }
    definition.SortNotes();
}
