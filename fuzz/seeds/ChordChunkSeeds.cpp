/*
 * Writes chords as binary chunks, from an empty chord to ones built from notes, from text and with
 * voicing bytes set by hand. AddChords puts the chunks back to back in one buffer, so a seed may
 * hold several.
 */
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "fuzz/FuzzSeeds.h"

#include <cstring>

namespace {

void AddChords(FuzzSeedSink& seeds, const char* name, std::initializer_list<const Chord*> chords) {
    CxBuffer buffer;
    for (const Chord* chord : chords)
        chord->WriteChunk(buffer);
    seeds.Add(name, buffer.buffer, size_t(buffer.offset));
}

} // namespace

VELLATONE_FUZZ_SEEDS(ChordChunk) {
    const StandardHarmonyLibraries libraries;
    const Chord empty;
    AddChords(seeds, "empty", {&empty});

    // Semitones above the root: major third 4, fifth 7, minor seventh 10.
    const int16 seventh[] = {0, 4, 7, 10};
    Chord dominant = Chord::ChordFromNotes("Dominant 7th", 4, seventh, Chord::kKeyboardChord, 7, false);
    dominant.base = 2;
    AddChords(seeds, "dominant", {&dominant});

    Chord text = Chord::ChordFromText("F#m7/C#");
    Chord degree = Chord::ChordFromText("bVII7");
    Chord voiced = Chord::ChordFromText("Dm7[0;1;0;0]");
    AddChords(seeds, "texts", {&text, &degree, &voiced});

    // A voicing whose groups place no note: extension marks without offsets.
    Chord unplaced = Chord::ChordFromText("C");
    const uint8 marksOnly[] = {0x20, 0x40, 0x00};
    // Only the first three bytes of voicingdata change; the rest stay as ChordFromText left them.
    std::memcpy(unplaced.voicingdata, marksOnly, sizeof(marksOnly));
    AddChords(seeds, "voicing-that-places-no-note", {&unplaced});
}
