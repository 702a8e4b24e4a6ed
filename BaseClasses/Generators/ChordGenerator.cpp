/*
 * Replaces a phrase's rhythm with chord notes. The process function reads its settings at the
 * phrase start, reduces the existing notes to one onset per start, clears the phrase and writes a
 * fixed layout of notes for each onset. An onset supplies start, length and level; the layout
 * supplies the chord note and octave. The onsets are copied out before the clearing, because the
 * same note list is both input and output.
 */
#include "BaseClasses/Generators/ChordGenerator.h"

#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"

namespace {

constexpr uint32 kChordNoteFlags = 0x911;
constexpr uint32 kBassNoteFlags = 0x890;
constexpr int8 kBass = -1;

struct LayoutNote {
    int8 index; // chord note, or kBass
    int8 octave;
};

// Only the first count entries of notes are meant to be read; the rest are zero-filled and would
// otherwise look like chord note 0 at octave 0.
struct Layout {
    int32 count;
    LayoutNote notes[7];
};

// The layouts by extension, in writing order. 5 to 8 are the sections quoted in their labels, each group of
// a section one chord note, each number in it one octave of that note.
constexpr Layout kLayouts[] = {
    {7, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}},
    {7, {{kBass, -1}, {0, 0}, {2, 0}, {1, 1}, {3, 0}, {4, 0}, {5, 0}}},
    {7, {{kBass, -2}, {1, -1}, {0, 0}, {1, 1}, {3, 0}, {4, 0}, {5, 0}}},
    {7, {{kBass, -2}, {2, -1}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
    {7, {{kBass, -1}, {2, -1}, {1, 0}, {0, 1}, {3, 0}, {4, 0}, {5, 0}}},
    {5, {{0, -1}, {0, -2}, {1, 0}, {2, 0}, {2, 1}}},
    {7, {{0, 1}, {0, 0}, {0, -1}, {0, -2}, {1, 0}, {1, -1}, {2, 0}}},
    {6, {{0, 1}, {1, 0}, {1, -1}, {1, -2}, {1, -3}, {2, 0}}},
    {5, {{0, 0}, {1, 0}, {2, -1}, {2, -2}, {2, -3}}},
};

PhraseNote LayoutPhraseNote(const PhraseNote& onset, int8 index, int8 octave) {
    PhraseNote note;
    note.startbeat = onset.startbeat;
    note.notelength = onset.notelength;
    note.level = onset.level;
    note.noteflags = index == kBass ? kBassNoteFlags : kChordNoteFlags;
    // kBass is only a marker in the layouts. A bass note is written with index 0, the same as the
    // lowest chord note, so the flags alone tell the two apart.
    note.noteindex = index == kBass ? 0 : index;
    note.octaveoffset = octave;
    return note;
}

} // namespace

void DefineChordGenerator(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Chord Generator", 0);
    // ChordGeneratorProcess reads these by position, 0 for extension and 2 for addbass, so the
    // order must not change. The maximum of extension is the last index of kLayouts, and 15 for
    // addbass covers its four octave bits.
    AddParameters(
        descriptor,
        {{.key = "extension",
          .label = "Extension|None|Extension 1 [0,-1;1;0]|Extension 2 [0,-2;-1;0]|Extension 3 "
                   "[-2;0;0,-1]|Extension 4 "
                   "[-1,1;0;-1]|Extension 5 [-1,-2;0;0,1]|Extension 6 [1,0,-1,-2;0,-1;0]|Extension 7 "
                   "[1;0,-1,-2,-3;0]|Extension 8 [0;0;-1,-2,-3]",
          .help = "Specify the extension to use.\nB is the bass note, 0, 1, 2, 3 are the chord notes counted "
                  "from the "
                  "lowest,\noctave shifts are given in brackets.\n- None: only chord notes are used\n- "
                  "Extension1: "
                  "B(-1), 0, 2, 1(+1)\n- Extension2: B(-2), 1(-1), 0, 2\n- Extension3: B(-2), 2(-1), 1, 2\n- "
                  "Extension4: B(-1), 2(-1), 1, 0(+1)",
          .flags = 65,
          .kind = 3,
          .maximum = 8.0f},
         {.key = "notelengths",
          .label = "Note Lengths|Note On Until Next Event|Equal Lengths - Shortest Division|Equal Lengths - "
                   "1/4|Equal "
                   "Lengths - 1/8|Equal Lengths - 1/16|Equal Lengths - 1/32|Equal Lengths - 1/64",
          .help = "Specify note lengths to be used.",
          .flags = 65,
          .kind = 3,
          .maximum = 6.0f},
         {.key = "addbass",
          .label = "Add Bass Note|-1 Octave|-2 Octaves|-3 Octaves|-4 Octaves",
          .help = "You can add the bass note if necessary.\nWhen there is no slash note provided, the chord "
                  "root is "
                  "used.",
          .kind = 17,
          .maximum = 15.0f}});
    descriptor.process = ChordGeneratorProcess;
}

void ChordGeneratorProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                           const int64*) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    const int32 at = phrase.Start();
    // The unsigned cast turns a negative choice into a huge number, so the single test against 8
    // below rejects both ends of the range.
    const uint32 extension = uint32(ParameterInt(*descriptor, 0, at));
    const int32 addBass = ParameterInt(*descriptor, 2, at);

    PhraseDefinition& definition = phrase.definition;
    PhraseNoteArray onsets;
    for (const PhraseNote& note : definition.notes) {
        // Only the previous onset is compared, which relies on the notes being in start order.
        // Starts 0, 0, 256 give two onsets, and the first note of a chord decides length and
        // level.
        if (onsets.count > 0 && onsets[onsets.count - 1].startbeat == note.startbeat)
            continue;
        onsets.Add(note);
    }
    // This comes before the early return, so an out-of-range extension leaves the phrase empty.
    definition.ClearNotes();
    if (onsets.count == 0 || extension > 8)
        return;
    const Layout& layout = kLayouts[extension];
    for (const PhraseNote& onset : onsets) {
        for (int32 i = 0; i < layout.count; ++i)
            definition.AddNote(LayoutPhraseNote(onset, layout.notes[i].index, layout.notes[i].octave));
        // Added basses apply only to the plain layout. Each bit is one octave down: addBass 5 has
        // bits 0 and 2 set and adds basses at octaves -1 and -3.
        if (extension == 0 && addBass > 0) {
            for (int32 bit = 0; bit < 4; ++bit) {
                if ((addBass & (1 << bit)) != 0)
                    definition.AddNote(LayoutPhraseNote(onset, kBass, int8(-(bit + 1))));
            }
        }
    }
}
