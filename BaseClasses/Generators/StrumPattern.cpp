/*
 * Turns the phrase's notes into strums on six strings. A strum is stored as a point of parameter 0
 * holding two packed words: an event word for the whole strum and a string word with five bits per
 * string. The process function takes the onsets out of the phrase, composes words for onsets that
 * have none by a random walk over a state table, then plays the words back as plucked notes. A
 * note's length is known only once its string is touched again, so sounding notes are tracked by
 * index and closed later, before the list is cleaned up and sorted.
 */
#include "BaseClasses/Generators/StrumPattern.h"

#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32 kStringFlags = 0xA01;
constexpr uint32 kKeyswitchFlags = 0x8C800;
constexpr int32 kStrings = 6;
constexpr int32 kNominalLength = 512;
// A bit of the event word. Bits 0 and 1 hold the direction, bits 3 and 4 the spread, bits 8 to 15
// the delay between strings.
constexpr uint32 kMuted = 0x4;
// Puts 3 ticks into the delay field. It also keeps a composed event word from being 0, which the
// process function takes for a missing pattern.
constexpr uint32 kComposedDelay = 0x300;

// One state of the walk: the two words it emits and the states that may follow, of which the first
// nextCount are valid.
struct ChainState {
    uint32 event;
    uint32 strings;
    int32 nextCount;
    int8 next[4];
};

// Writes pluck code 3, normal, into the field of each listed string: Normal({0, 1}) is 3 + 96 =
// 99.
constexpr uint32 Normal(std::initializer_list<int32> strings) {
    uint32 word = 0;
    for (const int32 s : strings)
        word |= 3u << (5 * s);
    return word;
}

// No row leads back to state 0, and the walk takes a step before it emits, so state 0 is just the
// starting point and its muted event is never composed.
constexpr ChainState kChain[9] = {
    {4, kAllStringsNormal, 3, {1, 2, 6}},
    {1, Normal({0, 1}), 2, {4, 6}},
    {1, Normal({0, 1, 2}), 2, {3, 4}},
    {1, Normal({0, 1, 2, 3}), 3, {5, 4, 6}},
    {1, Normal({1, 2, 3, 4, 5}), 4, {5, 3, 7, 8}},
    {2, Normal({2, 3, 4, 5}), 3, {3, 1, 7}},
    {3, kAllStringsNormal, 3, {1, 2, 8}},
    {1, Normal({1, 2, 3, 5}), 2, {5, 6}},
    {1, Normal({3, 5}), 1, {5}},
};

int32 NextState(int32 state, RandomState* random) {
    const ChainState& from = kChain[state];
    return from.next[RandomIndex(from.nextCount, RandomUnit(random))];
}

// The spread of a two-bit field: 8 gives +-20 %, 16 +-30 %, 24 +-50 %.
float SpreadOf(uint32 bits) {
    // Event words and string fields keep the spread in the same two bits, so this serves both.
    switch (bits & 0x18) {
    case 8:
        return 0.2f;
    case 16:
        return 0.3f;
    case 24:
        return 0.5f;
    default:
        return 0.0f;
    }
}

// A spread level stays between 10 and 127: 120 at a factor of 1.3 would be 156 and becomes 127,
// and a level of 0 rises to 10.
int32 Spread(int32 level, float factor) {
    return std::clamp(TruncateToInt32(factor * float(level)), 10, 127);
}

PhraseNote Keyswitch(int32 start, int8 key) {
    PhraseNote note;
    note.startbeat = start;
    note.notelength = 64;
    note.level = 100;
    note.noteflags = kKeyswitchFlags;
    note.noteindex = key;
    note.pitch2 = key;
    return note;
}

} // namespace

// The mask is kept in the rowHeight of parameter 0. It has the layout of the string word, and its
// set bits strike out the same bits there: 0x1F << 10 blocks string 2.
uint32 StrumStringMask(const GeneratorDescriptor& descriptor) {
    return descriptor.parameterCount > 0 ? uint32(descriptor.definitions[0].rowHeight) : 0u;
}

void SetStrumStringMask(GeneratorDescriptor& descriptor, uint32 mask) {
    if (descriptor.parameterCount > 0)
        descriptor.definitions[0].rowHeight = int32(mask);
}

// Composes words for onsets first to end - 1. A first of 0 rewrites the pattern; a higher one must
// equal the number of stored points, so that the new ones line up with their onsets. The walk
// starts from state 0 in both cases, not from the last stored strum.
void ComposeStrumEvents(GeneratorDescriptor& descriptor, int32 first, int32 end, RandomState* random,
                        uint32 stringMask) {
    if (first == 0)
        descriptor.ClearPoints(0);
    int32 state = NextState(0, random);
    for (int32 position = first; position < end; ++position) {
        // If the mask leaves nothing of the state's strings, all unmasked strings are plucked
        // instead: with 3 and 5 masked, the state that plucks just those two plays 0, 1, 2 and 4.
        // With all six masked the word stays 0 and the strum is silent.
        uint32 strings = kChain[state].strings & ~stringMask;
        if (strings == 0)
            strings = kAllStringsNormal & ~stringMask;
        descriptor.AppendPoint(0, int32(kChain[state].event | kComposedDelay), 0.0f, int32(strings));
        state = NextState(state, random);
    }
}

void DefineStrumPattern(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, kStrumPatternName, 0x8020000);
    const auto option = [](const char* key, const char* label, const char* help, float maximum, float value) {
        return ParameterSpec{.key = key,
                             .label = label,
                             .help = help,
                             .flags = 65,
                             .kind = 15,
                             .maximum = maximum,
                             .value = value};
    };
    // The process function reads these by index, 0 to 10, so inserting one shifts the meaning of
    // those after it.
    AddParameters(descriptor,
                  {{.key = "strumpattern",
                    .label = "UI",
                    .kind = 25,
                    .minimum = 1.0f,
                    .maximum = 100.0f,
                    .value = 1.0f},
                   option("strongpluckvelo", "Hard Pluck Velocity",
                          "Specify Hard Pluck Velocity from 0 to 127 (max).\nDefault: 120", 127.0f, 120.0f),
                   option("medpluckvelo", "Normal Pluck Velocity",
                          "Specify Normal Pluck Velocity from 0 to 127 (max).\nDefault: 100", 127.0f, 100.0f),
                   option("softpluckvelo", "Soft Pluck Velocity",
                          "Specify Soft Pluck Velocity from 0 to 127 (max).\nDefault: 80", 127.0f, 80.0f),
                   option("muteks", "Mute Keyswitch",
                          "Specify Mute Keyswitch note from 0 to 127.\nDefault: D1 (26)", 127.0f, 26.0f),
                   option("lastusedstrm", "Last Used Strums", "", 127.0f, 0.0f),
                   option("usesoftstrumasmute", "Use soft strum as mute", "", 1.0f, 0.0f),
                   option("usenonmutedks", "Use keyswitch for non-muted notes", "", 1.0f, 0.0f),
                   option("nonmuteks", "Non-mute Keyswitch",
                          "Specify Non-Mute Keyswitch note from 0 to 127.\nDefault: D#1 (27)", 127.0f, 27.0f),
                   option("useautomute", "Use auto-mute for short notes", "", 1.0f, 0.0f),
                   {.key = "automute",
                    .label = "Auto-mute Note Length",
                    .help = "Specify note length for auto-muting short notes",
                    .flags = 65,
                    .kind = 15,
                    .minimum = 1.0f,
                    .maximum = 8.0f,
                    .value = 2.0f}});
    SetStrumStringMask(descriptor, 0);
    descriptor.process = StrumPatternProcess;
}

void StrumPatternProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                         const int64*) {
    if (descriptor == nullptr || target.phrase == nullptr || descriptor->parameterCount < 11)
        return;
    Phrase& phrase = *target.phrase;
    const int32 at = phrase.Start();
    const auto value = [descriptor, at](int32 parameter) { return ParameterInt(*descriptor, parameter, at); };
    // Velocities and key numbers outside MIDI's range would wrap into accent codes or other notes.
    const auto midi = [&value](int32 parameter) { return std::clamp(value(parameter), 0, 127); };
    const int32 hard = midi(1);
    const int32 normal = midi(2);
    const int32 soft = midi(3);
    const int8 muteKey = int8(midi(4));
    const bool softAsMute = value(6) != 0;
    const bool openKeyswitch = value(7) != 0;
    const int8 openKey = int8(midi(8));
    const bool autoMute = value(9) != 0;
    // Counted in units of 32 ticks: the default 2 mutes onsets shorter than 64 ticks, while one of
    // exactly 64 stays open.
    const int32 autoMuteBelow = int32(int8(value(10))) * 32;

    PhraseDefinition& definition = phrase.definition;
    PhraseDefinition rhythm;
    // The phrase's own notes supply the onsets, so they must be copied out before the list is
    // cleared for the strums.
    definition.ExtractRhythm(rhythm);
    definition.ClearNotes();
    const int32 n = rhythm.notes.count;
    // Parameter 5 records the number of onsets, overwriting its first point if it has one.
    ValueSlot& used = descriptor->slots[5];
    if (used.count > 0)
        used.Points()[0].value = float(n);
    else
        descriptor->InitValue(5, float(n));

    descriptor->ResetRandomState(0);
    const uint32 mask = StrumStringMask(*descriptor);
    int32 tick = 0;
    float unused = 0.0f;
    int32 strings = 0;
    // A first event word of 0 counts as no pattern. Otherwise the stored words are kept and only
    // missing ones are composed: 4 stored words and 6 onsets add words 4 and 5. Surplus words stay
    // stored but unread.
    const bool hasPattern = descriptor->GetPoint(0, 0, &tick, &unused, &strings) == 0 && tick != 0;
    if (!hasPattern)
        ComposeStrumEvents(*descriptor, 0, n, &descriptor->definitions[0].random, mask);
    else if (descriptor->slots[0].count < n)
        ComposeStrumEvents(*descriptor, descriptor->slots[0].count, n, &descriptor->definitions[0].random,
                           mask);

    // Level spreads draw from parameter 1's state, so they do not depend on whether strums were
    // composed in this run.
    descriptor->ResetRandomState(1);
    RandomState* spreads = &descriptor->definitions[1].random;
    // Maps a draw between 0 and 1 onto 1 - r to 1 + r: for r = 0.2, a draw of 0.5 gives 0.8 + 0.2
    // = 1.
    const auto factor = [spreads](float r) { return (1.0f - r) + 2.0f * r * RandomUnit(spreads); };

    // Per string, the index of its sounding note in definition.notes, or -1. Indices survive
    // growth of the list but not removal or sorting, so those steps wait until the last lengths
    // are set.
    int32 ringing[kStrings];
    std::fill(std::begin(ringing), std::end(ringing), -1);
    // Starting as muted makes the first open strum send the open key when that keyswitch is on;
    // after that it is sent only when a muted strum came before.
    bool keyswitchMuted = true;
    for (int32 k = 0; k < n; ++k) {
        const PhraseNote& onset = rhythm.notes[k];
        uint32 event = 0;
        uint32 stringWord = 0;
        int32 eventTick = 0;
        int32 stringBits = 0;
        descriptor->GetPoint(0, k, &eventTick, &unused, &stringBits);
        event = uint32(eventTick);
        stringWord = uint32(stringBits);

        const bool muted = (event & kMuted) != 0 || (autoMute && onset.notelength < autoMuteBelow);
        if (muted) {
            // When soft strums stand in for mutes, no key is sent and the level is forced to soft
            // further down.
            if (!softAsMute)
                definition.AddNote(Keyswitch(onset.startbeat, muteKey));
            keyswitchMuted = true;
        } else {
            if (openKeyswitch && keyswitchMuted)
                definition.AddNote(Keyswitch(onset.startbeat, openKey));
            keyswitchMuted = false;
        }
        const float strumSpread = SpreadOf(event);
        // Drawn once per strum and shared by its strings; a string's own spread is multiplied on
        // top.
        const float strumFactor = strumSpread > 0.0f ? factor(strumSpread) : 1.0f;
        const int32 delay = int32((event >> 8) & 0xFF);
        const bool downwards = (event & 3) == 2;
        int64 t = onset.startbeat;
        for (int32 step = 0; step < kStrings; ++step) {
            const int32 s = downwards ? kStrings - 1 - step : step;
            const uint32 field = (stringWord >> (5 * s)) & 0x1F;
            // Code 0 leaves the string ringing, 1 stops it without a new note, and 2, 3 and 4
            // pluck it soft, normal and hard. Codes 5 to 7 pluck at the default note level.
            const uint32 pluck = field & 7;
            if (pluck != 0 && ringing[s] >= 0) {
                PhraseNote& ring = definition.notes[ringing[s]];
                // The old note ends when this string's turn comes, which may be later than the
                // onset.
                ring.notelength = int32(std::clamp<int64>(t - ring.startbeat, INT32_MIN, INT32_MAX));
                ringing[s] = -1;
            }
            int32 level = PhraseNote().level;
            if (pluck == 2)
                level = soft;
            else if (pluck == 3)
                level = normal;
            else if (pluck == 4)
                level = hard;
            if (strumSpread > 0.0f)
                level = Spread(level, strumFactor);
            const float stringSpread = SpreadOf(field);
            // Happens before silent strings are skipped, so a spread on such a string still uses
            // up a draw; skipping earlier would change the levels that follow.
            if (stringSpread > 0.0f)
                level = Spread(level, factor(stringSpread));
            // Comes after the spreads, so a muted strum gets exactly the soft level.
            if (softAsMute && muted)
                level = soft;
            if (pluck < 2)
                continue;
            PhraseNote note;
            note.startbeat = int32(std::min<int64>(t, INT32_MAX));
            // Provisional: the next touch of this string or the closing loop after the strums
            // overwrites it.
            note.notelength = kNominalLength;
            note.level = int8(std::clamp(level, -128, 127));
            note.noteflags = kStringFlags;
            // Strings 0 to 5 become note indices -6 to -1.
            note.noteindex = int8(s - kStrings);
            ringing[s] = definition.notes.count;
            definition.AddNote(note);
            // Reached for plucked strings only, so skipped ones take no time: with a delay of 3,
            // strings 1, 2, 3 and 5 start 0, 3, 6 and 9 ticks after the onset.
            t += delay;
        }
    }
    if (n > 0) {
        // Strings still sounding after the last strum are held to the end of the last onset.
        const int64 end = int64(rhythm.notes[n - 1].startbeat) + rhythm.notes[n - 1].notelength;
        for (const int32 index : ringing) {
            if (index >= 0) {
                PhraseNote& ring = definition.notes[index];
                ring.notelength = int32(std::clamp<int64>(end - ring.startbeat, INT32_MIN, INT32_MAX));
            }
        }
    }
    // A string plucked again before its last note began (long string delays) leaves that note no time.
    for (PhraseNote& note : definition.notes) {
        // The flag test limits this to plucked notes; keyswitches are left alone.
        if (note.noteflags == kStringFlags && note.notelength <= 0)
            note.noteflags = PhraseNote::kDeleted;
    }
    definition.RemoveMarkedNotes();
    // Long delays can carry strings past the next onset, 255 ticks over five gaps being 1275, so
    // the order of adding is not the order in time.
    definition.SortNotes();
}
