// Chord text as typed, pasted or dropped: any text gives a chord the formatters can name and render, and
// a letter chord's own symbol (root, type and bass) reads back to the same chord.
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "fuzz/FuzzSupport.h"

#include <string>

namespace {

void Exercise(Chord chord, const Scale* scale) {
    FUZZ_CHECK(chord.notecount >= 0 && chord.notecount <= Chord::kMaxNotes);
    for (ChordNotation notation :
         {kNotationLetters, kNotationUniversal, kNotationTraditional, kNotationFunctions}) {
        char* suffix = nullptr;
        char* voicing = nullptr;
        const char* text = chord.FormatName(notation, scale, true, true, &suffix, true, true, &voicing);
        FUZZ_CHECK(text == chord.symbol);
        FUZZ_CHECK(std::char_traits<char>::length(text) < size_t(Chord::kSymbolSize));
        chord.NameText(notation | kNotationWithOctave, scale);
    }
    CxString names;
    chord.IntervalNamesText(names, true);
    chord.NoteNamesText(names, scale, false);
    chord.Render(scale);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    // Chord types are copies of library entries: the standard ones are in force.
    static StandardHarmonyLibraries libraries;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Chord chord = Chord::ChordFromText(text.c_str());
    const Scale major;
    Exercise(chord, nullptr);
    Exercise(chord, &major);

    if (chord.notecount == 0 || chord.degree != 0 || chord.relative != 0)
        return 0;
    Chord named(chord);
    // Without its octave: "D5" is the D power chord, whatever octave the writer meant.
    const std::string symbol =
        named.FormatName(kNotationLetters, nullptr, true, false, nullptr, false, false, nullptr);
    const Chord again = Chord::ChordFromText(symbol.c_str());
    FUZZ_CHECK(again.IsSameChordAndBass(&chord, nullptr));
    return 0;
}
