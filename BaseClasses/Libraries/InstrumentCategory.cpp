#include "BaseClasses/Libraries/InstrumentCategory.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
struct CategoryRow {
    const char* keyword;
    const char* category;
    int32 function;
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
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 108);

void Deliver(const char* text, int32 functionValue, int32 chordValue, int32* function, char* category,
             int32* chord) {
    if (function != nullptr)
        *function = functionValue;
    if (chord != nullptr)
        *chord = chordValue;
    if (category != nullptr)
        std::snprintf(category, size_t(kInstrumentCategorySize), "%s", text);
}
} // namespace

void GuessInstrumentCategory(const char* name, int32* function, char* category, int32* chord) {
    std::string lowered = name != nullptr ? name : "";
    if (lowered.size() > 263)
        lowered.resize(263);
    for (char& c : lowered) {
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
    if (ep != std::string::npos && (ep == 0 || lowered[ep - 1] == ' ')) {
        const size_t after = ep + 2;
        if (after == lowered.size() || lowered[after] == ' ' || uint8(lowered[after]) < 32) {
            Deliver("Piano", kKeys, 0, function, category, chord);
            return;
        }
    }
    Deliver("", 0, 0, function, category, chord);
}

void SanitizeInstrumentName(char* text) {
    if (text == nullptr)
        return;
    for (char* p = text; *p != 0; ++p) {
        const uint8 c = uint8(*p);
        if (c == '"')
            *p = '\'';
        else if (c > 127)
            *p = '_';
        else if (c < 32)
            *p = ' ';
    }
}

namespace {

// The plain letter of a Latin-1 byte from 0xC0, or '?'.
char PlainLatin1Letter(uint8 c) {
    const uint8 lower = c >= 0xE0 ? uint8(c - 0x20) : c;
    const bool capital = c < 0xE0;
    char plain = '?';
    if (lower >= 0xC0 && lower <= 0xC6)
        plain = 'A';
    else if (lower >= 0xC8 && lower <= 0xCB)
        plain = 'E';
    else if (lower >= 0xCC && lower <= 0xCF)
        plain = 'I';
    else if (lower >= 0xD2 && lower <= 0xD6)
        plain = 'O';
    else if (lower >= 0xD9 && lower <= 0xDC)
        plain = 'U';
    if (plain == '?' || capital)
        return plain;
    return char(plain - 'A' + 'a');
}

// The length of the UTF-8 character at p and its code point, or 0 when the bytes there are no whole
// character of more than one byte.
int32 Utf8Character(const char* p, uint32* codePoint) {
    const uint8 lead = uint8(p[0]);
    const int32 length = lead >= 0xC2 && lead <= 0xDF   ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    uint32 value = lead & (0x7Fu >> length);
    for (int32 i = 1; i < length; ++i) {
        const uint8 next = uint8(p[i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = value << 6 | (next & 0x3Fu);
    }
    *codePoint = value;
    return length;
}

} // namespace

void SanitizeRecordText(char* text) {
    if (text == nullptr)
        return;
    // Texts are UTF-8, so a letter may take several bytes and the safe text comes out shorter; a byte
    // that begins no whole character is read as a Latin-1 one.
    char* out = text;
    for (const char* p = text; *p != 0;) {
        const uint8 c = uint8(*p);
        uint32 codePoint = 0;
        const int32 length = c > 127 ? Utf8Character(p, &codePoint) : 0;
        if (c == '\\') {
            // The escaped character stays; a backslash at the end escapes nothing.
            *out++ = *p++;
            if (*p == 0)
                break;
            uint32 escaped = 0;
            const int32 whole = std::max(1, Utf8Character(p, &escaped));
            for (int32 i = 0; i < whole; ++i)
                *out++ = *p++;
            continue;
        }
        if (length > 0) {
            *out++ = codePoint == 0xB5                        ? 'u'
                     : codePoint >= 0xC0 && codePoint <= 0xFF ? PlainLatin1Letter(uint8(codePoint))
                                                              : '?';
            p += length;
            continue;
        }
        if (c == '"')
            *out = '\'';
        else if (c == 0xB5)
            *out = 'u';
        else if (c >= 0xC0)
            *out = PlainLatin1Letter(c);
        else if (c > 127)
            *out = '?';
        else
            *out = char(c);
        ++out;
        ++p;
    }
    *out = 0;
}
