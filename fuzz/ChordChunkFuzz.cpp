// The chord chunk, read as a stream of chunks the way a file holds them. A refused chunk leaves the chord
// as it was; an accepted one moves the read position forward, and the chord written again reads back to
// the same chord and the same bytes: an older chunk's packed voicing is saved as a text together with the
// section a reader packs from that text, so already the first save reads back unchanged. Each chord read
// is then rendered as phrases render it, with and without a scale, voiced and by note index.
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

namespace {

std::vector<uint8> Written(const Chord& chord) {
    CxBuffer buffer;
    FUZZ_CHECK(chord.WriteChunk(buffer) == 0);
    return std::vector<uint8>(buffer.buffer, buffer.buffer + buffer.offset);
}

// What a chunk stores of a chord, voicing aside.
std::vector<int32> StoredFields(const Chord& chord) {
    std::vector<int32> fields = {chord.kind,   chord.degree,          chord.bass,
                                 chord.base,   chord.basealter,       chord.bassalter,
                                 chord.octave, chord.notecount,       chord.savedoctave,
                                 chord.length, chord.enabled ? 1 : 0, chord.relative};
    fields.insert(fields.end(), chord.notes, chord.notes + chord.UsedNoteCount());
    for (const char* text : {chord.name, chord.shortname})
        for (const char* c = text; *c != 0; ++c)
            fields.push_back(*c);
    return fields;
}

Chord ReadBack(const std::vector<uint8>& image) {
    CxBuffer reading(image.data(), int32(image.size()));
    Chord chord;
    FUZZ_CHECK(chord.ReadChunk(reading) == 0);
    FUZZ_CHECK(reading.Remaining() == 0);
    return chord;
}

// What rendering leaves stays inside the record.
void Use(const Chord& read) {
    const Scale major("Major", 7, nullptr);
    for (const Scale* scale : {static_cast<const Scale*>(nullptr), &major}) {
        Chord chord(read);
        chord.Render(scale);
        FUZZ_CHECK(chord.pitchcount >= 0 && chord.pitchcount <= Chord::kMaxNotes);
        FUZZ_CHECK(chord.renderedcount >= 0 && chord.renderedcount <= Chord::kRenderedSize);
        chord.NotePitch(-3, scale);
        chord.NotePitchFromTop(-1, scale);
        Chord voiced;
        chord.RenderVoiced(scale, &voiced);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    static const StandardHarmonyLibraries libraries;
    CxBuffer source(data, int32(size));
    const int16 notes[] = {0, 3, 7, 10};
    Chord chord = Chord::ChordFromNotes("Before", 4, notes, Chord::kKeyboardChord, Chord::kNoBass, false);
    for (int32 count = 0; count < 64; ++count) {
        const std::vector<uint8> before = Written(chord);
        const int32 at = source.offset;
        if (chord.ReadChunk(source) != 0) {
            FUZZ_CHECK(Written(chord) == before);
            break;
        }
        FUZZ_CHECK(source.offset > at && source.offset <= int32(size));
        const std::vector<uint8> image = Written(chord);
        const Chord again = ReadBack(image);
        FUZZ_CHECK(StoredFields(again) == StoredFields(chord));
        FUZZ_CHECK(Written(again) == image);
        Use(chord);
    }
    return 0;
}
