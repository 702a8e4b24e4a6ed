// Chord texts are typed by the user; the seeds are the forms the reader knows, and symbols the
// formatter writes.
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "fuzz/FuzzSeeds.h"

#include <string>

VELLATONE_FUZZ_SEEDS(ChordText) {
    const StandardHarmonyLibraries libraries;
    const char* typed[] = {"C", "F#m7/C#", "Bb3maj7", "IV", "bVII7", "ii7", "5/1", "Dm7[0;1;0;0]"};
    int32 index = 0;
    for (const char* text : typed) {
        seeds.Add(("typed-" + std::to_string(index++)).c_str(), std::string(text));
        Chord chord = Chord::ChordFromText(text);
        const std::string symbol =
            chord.FormatName(kNotationLetters, nullptr, true, true, nullptr, true, true, nullptr);
        seeds.Add(("symbol-" + std::to_string(index)).c_str(), symbol);
    }
}
