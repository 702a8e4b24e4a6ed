/*
 * Guesses an instrument's category, function flags and chord value from its name alone. The name
 * is cut to length and lower-cased, then searched for the keywords of one ordered table, and the
 * first row whose keyword occurs anywhere in it supplies the whole answer. If no row fits, a
 * separate test looks for the word "ep", which as a plain keyword would also hit names like
 * "Step". Hits and misses both go through Deliver, so the outputs a caller asked for are set
 * either way.
 */
#include "BaseClasses/Libraries/InstrumentCategory.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
// The keyword has to be in lower case, because it is searched for in a name that has already been
// lower-cased; a capital letter here would never match.
struct CategoryRow {
    const char* keyword;
    const char* category;
    // An OR of the kFunction flags, so one instrument can serve several functions at once.
    int32 function;
    // Non-zero in three rows only: 2 for "overdrive" and "distort", 1 for "guitar".
    int32 chord;
};

constexpr int32 kKeys = kFunctionSolo | kFunctionHarmony | kFunctionArpeggiated; // 19
constexpr int32 kLine = kFunctionSolo | kFunctionArpeggiated;                    // 17

// Tried in this order; the first keyword found decides.
const CategoryRow kRows[] = {
    {"piano", "Piano", kKeys, 0},
    {"rhode", "Piano", kKeys, 0},
    {"clavi", "Piano", kKeys, 0},
    {"celesta", "Chromatic Percussion", kKeys, 0},
    {"glocken", "Chromatic Percussion", kKeys, 0},
    {"box", "Chromatic Percussion", kKeys, 0},
    {"vibraph", "Chromatic Percussion", kKeys, 0},
    {"xyloph", "Chromatic Percussion", kKeys, 0},
    {"marimba", "Chromatic Percussion", kKeys, 0},
    {"tubular", "Chromatic Percussion", kKeys, 0},
    {"dulcimer", "Chromatic Percussion", kKeys, 0},
    {"clave", "Chromatic Percussion", kKeys, 0},
    {"organ", "Organ", kKeys, 0},
    {"hammond", "Organ", kKeys, 0},
    {"accordion", "Organ", kKeys, 0},
    {"harmonica", "Organ", kKeys, 0},
    {"overdrive", "Guitar", kKeys, 2},
    {"distort", "Guitar", kKeys, 2},
    {"guitar", "Guitar", kKeys, 1},
    {"violins", "Strings", kKeys, 0},
    {"violin", "Strings", kLine, 0},
    {"violas", "Strings", kKeys, 0},
    {"viola", "Strings", kLine, 0},
    {"celli", "Strings", kKeys, 0},
    {"cello", "Strings", kLine, 0},
    {"marcato", "Strings", kKeys, 0},
    {"arco", "Strings", kKeys, 0},
    {"contrabass", "Strings", kLine, 0},
    {"harp", "Strings", kKeys, 0},
    {"timpani", "Ensemble", kFunctionPercussion, 0},
    {"ensemble", "Ensemble", kFunctionHarmony, 0},
    {"ooh", "Ensemble", kKeys, 0},
    {"choir", "Ensemble", kFunctionHarmony, 0},
    {"aah", "Ensemble", kKeys, 0},
    {"voice", "Ensemble", kKeys, 0},
    {"hit", "Ensemble", kFunctionSoundFx, 0},
    {"orchestr", "Ensemble", kFunctionHarmony, 0},
    {"pizz", "Ensemble", kFunctionHarmony, 0},
    {"quartet", "Ensemble", kKeys, 0},
    {"brass", "Brass", kKeys, 0},
    {"trombone", "Brass", kKeys, 0},
    {"tuba", "Brass", kLine, 0},
    {"horns", "Brass", kKeys, 0},
    {"horn", "Brass", kKeys, 0},
    {"trumpets", "Brass", kKeys, 0},
    {"trumpet", "Brass", kLine, 0},
    {"sax", "Reed", kFunctionSolo, 0},
    {"oboe", "Reed", kFunctionSolo, 0},
    {"bassoon", "Reed", kFunctionSolo, 0},
    {"clarinet", "Reed", kFunctionSolo, 0},
    {"piccolo", "Pipe", kFunctionSolo, 0},
    {"flute", "Pipe", kFunctionSolo, 0},
    {"recorder", "Pipe", kFunctionSolo, 0},
    {"blow", "Pipe", kFunctionSolo, 0},
    {"ocarina", "Pipe", kFunctionSolo, 0},
    {"shakuh", "Pipe", kFunctionSolo, 0},
    {"whistle", "Pipe", kFunctionSolo, 0},
    {"bell", "Percussive", kFunctionSolo | kFunctionSoundFx, 0},
    {"drum", "Percussive", kFunctionPercussion, 0},
    {"agogo", "Percussive", kFunctionPercussion, 0},
    {"woodbloc", "Percussive", kFunctionPercussion, 0},
    {"cymbal", "Percussive", kFunctionPercussion, 0},
    {"blocks", "Percussive", kFunctionPercussion, 0},
    {"snare", "Percussive", kFunctionPercussion, 0},
    {"rim", "Percussive", kFunctionPercussion, 0},
    {"kick", "Percussive", kFunctionPercussion, 0},
    {"tom", "Percussive", kFunctionPercussion, 0},
    {"cabasa", "Percussive", kFunctionPercussion, 0},
    {"bongo", "Percussive", kFunctionPercussion, 0},
    {"timbale", "Percussive", kFunctionPercussion, 0},
    {"wood bloc", "Percussive", kFunctionPercussion, 0},
    {"guiro", "Percussive", kFunctionPercussion, 0},
    {"conga", "Percussive", kFunctionPercussion, 0},
    {"cuica", "Percussive", kFunctionPercussion, 0},
    {"maracas", "Percussive", kFunctionPercussion, 0},
    {"triangle", "Percussive", kFunctionPercussion, 0},
    {"hi-hat", "Percussive", kFunctionPercussion, 0},
    {"hihat", "Percussive", kFunctionPercussion, 0},
    {"stick", "Percussive", kFunctionPercussion, 0},
    {"tambourin", "Percussive", kFunctionPercussion, 0},
    {"telepho", "Sound Effects", kFunctionSoundFx, 0},
    {"noise", "Sound Effects", kFunctionSoundFx, 0},
    {"breath", "Sound Effects", kFunctionSoundFx, 0},
    {"explosi", "Sound Effects", kFunctionSoundFx, 0},
    {"seashore", "Sound Effects", kFunctionSoundFx, 0},
    {"bird", "Sound Effects", kFunctionSoundFx, 0},
    {"tweet", "Sound Effects", kFunctionSoundFx, 0},
    {"helicopter", "Sound Effects", kFunctionSoundFx, 0},
    {"applaus", "Sound Effects", kFunctionSoundFx, 0},
    {"gunshot", "Sound Effects", kFunctionSoundFx, 0},
    {"horror", "Sound Effects", kFunctionSoundFx, 0},
    {"wah", "Sound Effects", kFunctionSoundFx, 0},
    {"gun", "Sound Effects", kFunctionSoundFx, 0},
    {"atmos", "Sound Effects", kFunctionSoundFx, 0},
    {"clap", "Sound Effects", kFunctionSoundFx, 0},
    {"crash", "Sound Effects", kFunctionSoundFx, 0},
    {"crowd", "Sound Effects", kFunctionSoundFx, 0},
    {"scratch", "Sound Effects", kFunctionSoundFx, 0},
    {"sci-fi", "Sound Effects", kFunctionSoundFx, 0},
    {"scifi", "Sound Effects", kFunctionSoundFx, 0},
    {"bass", "Guitar", kFunctionBass, 0},
    {"fretless", "Guitar", kFunctionBass, 0},
    {"lead", "Synth Lead", kLine, 0},
    {"pad", "Synth Pad", kFunctionHarmony, 0},
    {"crystal", "Synth Pad", kFunctionHarmony, 0},
    {"dream", "Synth Pad", kFunctionSolo | kFunctionHarmony, 0},
    {"fx", "Sound Effects", kFunctionSoundFx, 0},
    {"string", "Ensemble", kFunctionHarmony, 0},
};
// Adding or removing a row means changing this count too, or the build stops. A row's place
// matters as much: "violins" has to stand before "violin", since the name "Violins" contains both
// and would otherwise get 17 instead of 19. In the same way "drum" stands before "bass", so "Bass
// Drum" becomes Percussive and not Guitar.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 108);

void Deliver(const char* text, int32 functionValue, int32 chordValue, int32* function, char* category,
             int32* chord) {
    if (function != nullptr)
        *function = functionValue;
    if (chord != nullptr)
        *chord = chordValue;
    // snprintf stops at the buffer's size and always adds the terminator: "Chromatic Percussion"
    // has 20 characters and fills the 21 bytes exactly. A longer category in the table would be
    // cut.
    if (category != nullptr)
        std::snprintf(category, size_t(kInstrumentCategorySize), "%s", text);
}
} // namespace

void GuessInstrumentCategory(const char* name, int32* function, char* category, int32* chord) {
    // A null name is treated as an empty one, because a std::string must not be built from a null
    // pointer. An empty name finds no keyword and ends with the empty category.
    std::string lowered = name != nullptr ? name : "";
    if (lowered.size() > 263)
        lowered.resize(263);
    for (char& c : lowered) {
        // Changes A to Z only, whatever the locale; the bytes of UTF-8 letters pass through as
        // they are.
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    for (const CategoryRow& row : kRows) {
        if (lowered.find(row.keyword) != std::string::npos) {
            Deliver(row.category, row.function, row.chord, function, category, chord);
            return;
        }
    }
    const size_t ep = lowered.find("ep");
    // The word must begin the name or follow a space: "EP 1" is accepted at position 0, while in
    // "Step" the letter before is a "t".
    if (ep != std::string::npos && (ep == 0 || lowered[ep - 1] == ' ')) {
        const size_t after = ep + 2;
        // The word must also end here, at the end of the name, a space or a control character;
        // "Epic" fails on its "i". Without the cast, a UTF-8 byte would be negative where char is
        // signed, count as less than 32 and pass for a control character.
        if (after == lowered.size() || lowered[after] == ' ' || uint8(lowered[after]) < 32) {
            Deliver("Piano", kKeys, 0, function, category, chord);
            return;
        }
    }
    Deliver("", 0, 0, function, category, chord);
}
