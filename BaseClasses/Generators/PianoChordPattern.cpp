/*
 * Turns the rhythm already present in a phrase into a two-handed piano part made of chord-relative
 * notes. The process function gathers the settings into one Hands value, extracts the rhythm from
 * the phrase, clears the notes, and then lets the right hand write chords or an arpeggio. The bass
 * follows, and this order matters because some bass codes double notes the right hand has just
 * written. Other codes pick every nth onset or write fixed bar patterns that ignore the rhythm.
 * Notes are appended voice by voice, so a final sort puts them in order.
 */
#include "BaseClasses/Generators/PianoChordPattern.h"

#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32 kHandFlags = 0x901;
constexpr uint32 kBassFlags = 0x880;
constexpr uint32 kLowChordFlags = 0x801;
constexpr int32 kExtensions = 4;
// Negative, so it cannot be mistaken for a slot number.
constexpr int8 kPatternEnd = -1;

// A pitch relative to the chord: a chord note counted from 0 and an octave offset, with the flags
// that go into the note.
struct Voice {
    uint32 flags;
    int8 index;
    int8 octave;
};

// Right-hand slots as (chord note above the rootless shift, octave), by slot row and position.
struct SlotRow {
    // Entry s of both arrays together describes slot s.
    int8 index[4];
    int8 octave[4];
};

// Rows are chosen by position. Row 1 puts chord notes 1 and 2 an octave down and note 0 above
// them, an inversion in rising order. The fourth slot is not reached from this table, since chords
// use slots 0 to 2 and the patterns of modes 1 to 13 name only 1, 3 and 5.
constexpr SlotRow kBelow14[4] = {{{0, 1, 2, 3}, {-1, -1, -1, -1}},
                                 {{1, 2, 0, 3}, {-1, -1, 0, -1}},
                                 {{2, 0, 1, 3}, {-1, 0, 0, -1}},
                                 {{0, 1, 2, 3}, {0, 0, 0, 0}}};
// These modes play all four slots, so the inversions turn over four notes: row 1 has notes 1, 2
// and 3 below and note 0 on top.
constexpr SlotRow kModes14To17[4] = {{{0, 1, 2, 3}, {-1, -1, -1, -1}},
                                     {{1, 2, 3, 0}, {-1, -1, -1, 0}},
                                     {{2, 3, 0, 1}, {-1, -1, 0, 0}},
                                     {{0, 1, 2, 3}, {0, 0, 0, 0}}};
// Not shifted by the rootless setting.
constexpr SlotRow kFrom18[4] = {{{0, 1, 2, 3}, {-1, -1, -1, -1}},
                                {{0, 2, 3, 1}, {-1, -1, -1, 0}},
                                {{0, 3, 1, 2}, {-1, -1, 0, 0}},
                                {{0, 1, 2, 3}, {0, 0, 0, 0}}};

// The arpeggio patterns of modes 1..29 as slot numbers (1, 3, 5, 7 = slots 0 to 3).
constexpr const char* kArpeggios[29] = {"135",  "153",  "315",  "351",  "513",   "531",  "1353", "1535",
                                        "3151", "3515", "5131", "5313", "31531", "1357", "1537", "7531",
                                        "7351", "357",  "375",  "537",  "573",   "735",  "753",  "3575",
                                        "3757", "5373", "5737", "7353", "7535"};

// Mode 4, "351", becomes 1, 2, 0 and the end mark, as '5' - '1' is 4 and half of that is slot 2.
// Modes outside the table play the first pattern.
std::vector<int8> ArpeggioOf(int32 mode) {
    if (mode < 1 || mode > 29)
        mode = 1;
    std::vector<int8> pattern;
    for (const char* digit = kArpeggios[mode - 1]; *digit != '\0'; ++digit)
        pattern.push_back(int8((*digit - '1') / 2));
    pattern.push_back(kPatternEnd);
    return pattern;
}

// Which note of a bar pattern: the bass (+7: a fifth above), a low chord note, or chord note 0 at the bass
// octave.
enum class BarPitch : uint8 { kBass, kBassLow, kBassLowFifth, kChord0, kChord1, kChord2, kChordAtBass };
// Lengths taken from the bar's room M.
constexpr int32 kRoom = -1;
// The negative values are markers and never lengths. In a bar with 1024 ticks of room this one
// yields 768.
constexpr int32 kRoomLess256 = -2;
constexpr int32 kRoomLess128 = -3;

// Offset and length are in ticks, 256 to a beat, and the offset counts from the start of the bar.
struct BarNote {
    BarPitch pitch;
    int32 offset;
    int32 length;
    bool quiet = false;
};

using B = BarPitch;
// Bar patterns by code -10 (index 0) to -27; "8-1-8-1..." (-13) and "Alberti" (-19) are written by rule.
const std::vector<BarNote> kBarPatterns[18] = {
    {{B::kBass, 0, kRoom}},
    {{B::kBass, 0, kRoom}, {B::kBassLow, 0, kRoom}},
    {{B::kBass, 0, 640},
     {B::kBassLow, 0, 640},
     {B::kBass, 680, 204},
     {B::kBassLow, 680, 204},
     {B::kBass, 936, 87}},
    {},
    {{B::kBassLow, 0, kRoomLess256}, {B::kBassLowFifth, 128, kRoomLess256}, {B::kBass, 256, kRoomLess256}},
    {{B::kBassLow, 0, kRoom}, {B::kBass, 512, 512}, {B::kBassLowFifth, 768, 256}},
    {{B::kBassLow, 0, kRoom},
     {B::kBass, 128, 256},
     {B::kBass, 384, 256},
     {B::kBass, 640, 256},
     {B::kBass, 896, 128}},
    {{B::kBass, 0, kRoom},
     {B::kBassLowFifth, 128, kRoomLess128},
     {B::kBassLow, 256, 256},
     {B::kBassLow, 512, 512}},
    {{B::kBassLow, 0, kRoom}, {B::kBass, 128, 256}, {B::kBass, 384, 384}, {B::kBassLowFifth, 768, 256}},
    {},
    {{B::kBassLow, 0, kRoom}, {B::kBass, 128, 256}, {B::kBass, 512, 256}, {B::kBass, 768, 256}},
    {{B::kBassLow, 0, 128},
     {B::kBassLow, 128, kRoomLess128},
     {B::kBass, 0, 64},
     {B::kBass, 256, 128},
     {B::kBass, 512, 512}},
    {{B::kBassLow, 0, kRoom}, {B::kBass, 128, 768}, {B::kBass, 896, 128}},
    {{B::kChord0, 0, 640},
     {B::kChord0, 768, 256},
     {B::kChord2, 256, 128},
     {B::kChord2, 512, 512},
     {B::kChordAtBass, 384, 640}},
    {{B::kChord0, 0, 128},
     {B::kChord0, 128, 256},
     {B::kChord0, 512, 256},
     {B::kChord2, 256, 256},
     {B::kChord2, 640, 256},
     {B::kChordAtBass, 384, 256},
     {B::kChordAtBass, 768, 256}},
    {{B::kChord0, 0, 384},
     {B::kChord0, 512, 256},
     {B::kChord2, 128, 384},
     {B::kChord2, 640, 256},
     {B::kChordAtBass, 256, 384},
     {B::kChordAtBass, 768, 256}},
    {{B::kChord0, 0, 384},
     {B::kChord0, 512, 384},
     {B::kChord2, 256, 256},
     {B::kChord2, 512, 384},
     {B::kChordAtBass, 0, 128},
     {B::kChordAtBass, 256, 128, true},
     {B::kChordAtBass, 512, 128},
     {B::kChordAtBass, 768, 128, true}},
    {{B::kChord0, 0, 64},
     {B::kChord0, 128, 192},
     {B::kChord0, 512, 384},
     {B::kChord2, 0, 64},
     {B::kChord2, 128, 192},
     {B::kChord2, 512, 384},
     {B::kChordAtBass, 0, 128},
     {B::kChordAtBass, 512, 64},
     {B::kChordAtBass, 640, 192, true}},
};

// The table entries for these two codes are empty; they only keep the later codes at their index.
constexpr int32 kEightOneCode = -13;
constexpr int32 kAlbertiCode = -19;

struct Hands {
    Voice slots[4];
    Voice extensions[kExtensions];
    // For arpeggios, -1 to -3 add the extension wherever chord note 0 to 2 sounds, and n from 1 up
    // adds it on every nth onset. Other values add nothing, and block chords do not look at the
    // placement.
    int32 placement[kExtensions];
    int8 bassOctave;
    int8 bassLevel;
    bool rootless;
};

// Timing and level come from the onset and pitch from the voice; whatever else the onset carried
// is left behind.
PhraseNote NoteOn(const PhraseNote& onset, const Voice& voice) {
    PhraseNote note;
    note.startbeat = onset.startbeat;
    note.startoffset = onset.startoffset;
    note.notelength = onset.notelength;
    note.level = onset.level;
    note.noteflags = voice.flags;
    note.noteindex = voice.index;
    note.octaveoffset = voice.octave;
    return note;
}

// A slot as it sounds: rootless hands play the 7th where a slot falls on chord note 3.
const Voice& Sounding(const Hands& hands, int32 slot) {
    const Voice& voice = hands.slots[slot];
    // Extension 0 is also chord note 3, but its octave comes from the drop setting, which thereby
    // replaces the octave of the slot.
    return hands.rootless && voice.index == 3 ? hands.extensions[0] : voice;
}

void RightHand(PhraseDefinition& out, const PhraseNoteArray& rhythm, int32 mode, const Hands& hands) {
    if (mode == 0) {
        for (const PhraseNote& onset : rhythm) {
            for (int32 slot = 0; slot < 3; ++slot)
                out.AddNote(NoteOn(onset, Sounding(hands, slot)));
            // In a rootless chord the three slots are chord notes 1 to 3, so one of them already
            // sounds extension 0; starting at 1 avoids doubling it.
            for (int32 e = hands.rootless ? 1 : 0; e < kExtensions; ++e)
                out.AddNote(NoteOn(onset, hands.extensions[e]));
        }
        return;
    }
    const std::vector<int8> pattern = ArpeggioOf(mode);
    size_t position = 0;
    for (const PhraseNote& onset : rhythm) {
        const int8 element = pattern[position];
        // Looking one element ahead is always valid because of the end mark. The position runs on
        // across bar lines and restarts only when the pattern is used up.
        position = pattern[position + 1] == kPatternEnd ? 0 : position + 1;
        const Voice& voice = element < 4 ? Sounding(hands, element) : hands.extensions[element - 4];
        out.AddNote(NoteOn(onset, voice));
        int32 lastIndex = voice.index;
        for (int32 e = hands.rootless ? 1 : 0; e < kExtensions; ++e) {
            const int32 code = hands.placement[e];
            // Code -2 matches chord note 1. After an addition lastIndex is 3 or more, which no
            // accepted code matches, so each onset gains at most one extension here: with the 9th,
            // 11th and 13th all at -1, chord note 0 brings only the 9th.
            if (code >= -3 && code <= -1 && lastIndex == -code - 1) {
                out.AddNote(NoteOn(onset, hands.extensions[e]));
                lastIndex = hands.extensions[e].index;
            }
        }
    }
    for (int32 e = 0; e < kExtensions; ++e) {
        const int32 every = hands.placement[e];
        if (every < 1)
            continue;
        for (int32 k = 0; k < rhythm.count; ++k) {
            // Counting starts with the first onset, so a placement of 2 sounds on onsets 0, 2, 4
            // and so on, whatever the arpeggio plays there.
            if (k % every == 0)
                out.AddNote(NoteOn(rhythm[k], hands.extensions[e]));
        }
    }
}

PhraseNote BarPatternNote(const BarNote& bar, int64 start, int32 room, const Hands& hands) {
    PhraseNote note;
    note.startbeat = int32(start);
    int32 length = bar.length;
    if (bar.length == kRoom)
        length = room;
    else if (bar.length == kRoomLess256)
        length = room - 256;
    else if (bar.length == kRoomLess128)
        length = room - 128;
    // A fixed length of 640 in a room of 512 becomes 512. A marker can give zero or less, such as
    // 128 - 256 = -128, and the caller leaves such notes out.
    note.notelength = std::min(length, room);
    // Quiet notes get three quarters of the bass level, rounded down: 90 becomes 67.
    note.level = bar.quiet ? int8(3 * hands.bassLevel / 4) : hands.bassLevel;
    const int8 low = int8(hands.bassOctave - 1);
    switch (bar.pitch) {
    case BarPitch::kBass:
        note.noteflags = kBassFlags;
        note.octaveoffset = hands.bassOctave;
        break;
    case BarPitch::kBassLow:
    case BarPitch::kBassLowFifth:
        note.noteflags = kBassFlags;
        note.octaveoffset = low;
        note.noteoffsetsemi = bar.pitch == BarPitch::kBassLowFifth ? 7 : 0;
        break;
    case BarPitch::kChordAtBass:
        note.noteflags = kLowChordFlags;
        note.octaveoffset = hands.bassOctave;
        break;
    default:
        note.noteflags = kLowChordFlags;
        // Relies on kChord0, kChord1 and kChord2 standing next to each other in the enum.
        note.noteindex = int8(int32(bar.pitch) - int32(BarPitch::kChord0));
        note.octaveoffset = low;
        break;
    }
    return note;
}

// The bar patterns, bar by bar; notes that would get no length are left out.
void BarBass(PhraseDefinition& out, int32 code, int32 phraseLength, int32 beats, const Hands& hands) {
    // Codes -5 to -9 and those below -27 write nothing; the check also keeps the table index in
    // range.
    if (phraseLength < 1 || code > -10 || code < -27)
        return;
    const int32 bar = beats * 256;
    const auto add = [&out](const PhraseNote& note) {
        if (note.notelength > 0)
            out.AddNote(note);
    };
    // The position is 64-bit so that stepping past the end of a very long phrase cannot overflow.
    // The step must be positive, which the caller ensures by passing at least one beat.
    for (int64 s = 0; s < phraseLength; s += bar) {
        // The last bar may be short: a phrase of 2560 with bars of 1024 has rooms of 1024, 1024
        // and 512.
        const int32 room = int32(std::min<int64>(bar, phraseLength - s));
        if (code == kEightOneCode) {
            // Only whole beats are played, and each bar starts again with the higher note, so bars
            // with an odd number of beats have two higher notes in a row across the bar line.
            for (int32 i = 0; i < room / 256; ++i) {
                PhraseNote note =
                    BarPatternNote({i % 2 == 0 ? B::kBass : B::kBassLow, 0, 256}, s + 256 * i, 256, hands);
                add(note);
            }
        } else if (code == kAlbertiCode) {
            constexpr BarPitch kGroup[4] = {B::kChord0, B::kChord2, B::kChord1, B::kChord2};
            // Four beats form a group. A bar of five beats has 1280 ticks, so its second group
            // starts with 256 left and plays one note.
            for (int32 group = 0, left = room; left >= 256; ++group, left -= 1024) {
                for (int32 i = 0; i < 4; ++i) {
                    PhraseNote note =
                        BarPatternNote({kGroup[i], 0, 256}, s + 1024 * group + 256 * i, 256, hands);
                    // Beats beyond the room come out as zero or negative lengths and are dropped
                    // by add: with 512 left, the third gets 0 and the fourth -256.
                    note.notelength = std::min(256, left - 256 * i);
                    add(note);
                }
            }
        } else {
            // Code -10 maps to entry 0 and -27 to entry 17.
            for (const BarNote& barNote : kBarPatterns[-10 - code])
                add(BarPatternNote(barNote, s + barNote.offset, room, hands));
        }
    }
}

void Bass(PhraseDefinition& out, const PhraseNoteArray& rhythm, int32 code, int32 phraseLength, int32 beats,
          const Hands& hands) {
    const Voice bass{kBassFlags, 0, hands.bassOctave};
    if (code >= -4 && code <= -1) {
        // The count is fixed before the loop, so the bass notes appended inside it are not scanned
        // themselves.
        const int32 written = out.notes.count;
        for (int32 i = 0; i < written; ++i) {
            // Taken by value, because adding a note may move the array's storage.
            const PhraseNote note = out.notes[i];
            // Code -3 puts a bass under every written chord note 2. With a rootless hand in modes
            // below 18, code -1 finds nothing, as chord note 0 is not played.
            if ((note.noteflags & PhraseNote::kChordNote) != 0 && note.noteindex == -code - 1) {
                PhraseNote copy = NoteOn(note, bass);
                copy.level = hands.bassLevel;
                out.AddNote(copy);
            }
        }
    } else if (code >= 1) {
        for (int32 k = 0; k < rhythm.count; ++k) {
            // Code 2 takes onsets 0, 2, 4 and so on; code 0 matches no branch and leaves the bass
            // out.
            if (k % code == 0) {
                PhraseNote copy = NoteOn(rhythm[k], bass);
                copy.level = hands.bassLevel;
                out.AddNote(copy);
            }
        }
    } else if (code <= -5) {
        BarBass(out, code, phraseLength, beats, hands);
    }
}

} // namespace

void DefinePianoChordPattern(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, kPianoChordPatternName, 0x4020000);
    const auto placement = [](const char* key, const char* label, const char* help, float value) {
        return ParameterSpec{
            .key = key, .label = label, .help = help, .flags = 65, .kind = 15, .value = value};
    };
    const auto drop = [](const char* key, const char* label, const char* help) {
        return ParameterSpec{
            .key = key, .label = label, .help = help, .flags = 65, .kind = 15, .value = 1.0f};
    };
    const auto humanize = [](const char* key, const char* label, const char* help) {
        return ParameterSpec{.key = key, .label = label, .help = help, .flags = 65, .kind = 15};
    };
    // The order is fixed by the numbers the process function uses: position 1, mode 2, placement
    // and drop in pairs from 3 to 10, bass pattern 11, bass velocity 12 and rootless 17. Inserting
    // an entry shifts all those after it.
    AddParameters(
        descriptor,
        {{.key = "pianopattern",
          .label = "UI",
          .kind = 24,
          .minimum = 1.0f,
          .maximum = 100.0f,
          .value = 1.0f},
         {.key = "position",
          .label = "Position",
          .help = "Decide if the root note, the 3rd or 5th should be in the bass.",
          .flags = 65,
          .kind = 15,
          .maximum = 3.0f},
         {.key = "mode",
          .label = "Mode",
          .help =
              "Decide between rhythmic chords or arpeggiated chords.\nThe rhythm generator will be used in "
              "both cases for the left hand.",
          .flags = 65,
          .kind = 15,
          .maximum = 10.0f,
          .value = 8.0f},
         placement("7th", "7th note placement",
                   "7th note placement (if the chord includes the note, otherwise this is ignored).", -2.0f),
         drop("7thdrop", "7th note drop by one octavee", "Drop the 7th note by one octave."),
         placement("9th", "9th note placement",
                   "9th note placement (if the chord includes the note, otherwise this is ignored).", -1.0f),
         drop("9thdrop", "9th note drop by one octavee", "Drop the 9th note by one octave."),
         placement("11th", "11th note placement",
                   "11th note placement (if the chord includes the note, otherwise this is ignored).", -1.0f),
         drop("11thdrop", "11th note drop by one octavee", "Drop the 11th note by one octave."),
         placement("13th", "13th note placement",
                   "13th note placement (if the chord includes the note, otherwise this is ignored).", -1.0f),
         drop("13thdrop", "13th note drop by one octavee", "Drop the 13th note by one octave."),
         {.key = "bass",
          .label = "Bass Pattern",
          .help = "Specify Bass Pattern.",
          .flags = 65,
          .kind = 15,
          .value = -10.0f},
         {.key = "bassvelo",
          .label = "Bass Velocity",
          .help = "Specify Bass Velocity from 0 to 127 (max).",
          .flags = 65,
          .kind = 15,
          .maximum = 127.0f,
          .value = 90.0f},
         humanize("humanstart", "Humanize Note Start Times", "Humanize Note Start Times."),
         humanize("humanstart2", "Humanize Note Start Times For Simultaneous Notes",
                  "Humanize Simultaneous Note Start Times."),
         humanize("humanlength", "Humanize Note Length", "Humanize Note Lengths."),
         humanize("humanvelo", "Humanize Note Velocities", "Humanize Note Velocities."),
         {.key = "rootless",
          .label = "Rootless",
          .help = "Omit the root note.\nIgnored for patterns without the root note, e.g. 3-5-7",
          .flags = 65,
          .kind = 15}});
    descriptor.process = PianoChordPatternProcess;
}

void PianoChordPatternProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target,
                              const uint32* codes, const int64* values) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    const int32 at = phrase.Start();
    // Every setting is read at the phrase start and holds for the whole phrase.
    const auto value = [descriptor, at](int32 parameter) { return ParameterInt(*descriptor, parameter, at); };
    const int32 position = value(1);
    const int32 mode = value(2);
    Hands hands{};
    hands.rootless = value(17) > 0;
    // Out-of-range stored velocities would wrap into accent codes.
    hands.bassLevel = int8(std::clamp(value(12), 0, 127));
    // In the root position the bass lies one octave lower than in the others; the low notes of the
    // bar patterns go a further octave down.
    hands.bassOctave = int8(position > 0 ? -1 : -2);
    const int32 r = hands.rootless ? 1 : 0;
    const SlotRow* rows = mode >= 18 ? kFrom18 : (mode >= 14 ? kModes14To17 : kBelow14);
    // Any position outside 0 to 2, negative ones included, takes the last row, which has all notes
    // at octave 0.
    const SlotRow& row = rows[position >= 0 && position <= 2 ? position : 3];
    const int32 shift = mode >= 18 ? 0 : r;
    for (int32 s = 0; s < 4; ++s)
        hands.slots[s] = {kHandFlags, int8(row.index[s] + shift), row.octave[s]};
    for (int32 e = 0; e < kExtensions; ++e) {
        // Extension e is chord note 3 + e, and any nonzero drop setting lowers it an octave; e = 1
        // reads its placement from parameter 5 and its drop from 6.
        hands.extensions[e] = {kHandFlags, int8(3 + e), int8(value(4 + 2 * e) != 0 ? -1 : 0)};
        hands.placement[e] = value(3 + 2 * e);
    }
    int32 beats = ContextGetInt(codes, values, kContextSignature);
    if (beats <= 0)
        beats = 4;
    // Bars longer than any meter would be are taken as this long.
    beats = std::min(beats, 64);

    PhraseDefinition& definition = phrase.definition;
    PhraseDefinition rhythm;
    // The rhythm is read from the phrase's own notes, so it has to be taken out before they are
    // cleared.
    definition.ExtractRhythm(rhythm);
    definition.ClearNotes();
    RightHand(definition, rhythm.notes, mode, hands);
    Bass(definition, rhythm.notes, value(11), phrase.Length(), beats, hands);
    definition.SortNotes();
}
