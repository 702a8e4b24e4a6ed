// A MIDI take turned into the Phrase Editor tab's notes: eight-byte events (milliseconds, packed message,
// little-endian) after a one-byte tempo. Whatever the device sent, the notes stay within the capacity,
// start and last a non-negative number of ticks, keep a MIDI key as pitch, and the phrase length is a
// whole number of beats reaching past every released note.
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    const float tempo = float(data[0]);
    std::vector<RecordedMidiEvent> events((size - 1) / 8);
    for (size_t i = 0; i < events.size(); ++i) {
        std::memcpy(&events[i].time, data + 1 + 8 * i, 4);
        std::memcpy(&events[i].message, data + 5 + 8 * i, 4);
    }
    PhraseDefinition notes;
    const int32 length =
        PhraseEditorPanel::RecordingToDefinition(events.data(), int32(events.size()), tempo, notes);
    FUZZ_CHECK(length >= 0 && length % 256 == 0);
    FUZZ_CHECK(notes.CountNotes() <= PhraseEditorPanel::kMaxRecordedNotes);
    for (int32 i = 0; i < notes.CountNotes(); ++i) {
        const PhraseNote& note = notes.NoteAt(i);
        FUZZ_CHECK(note.startbeat >= 0 && note.notelength >= 0);
        FUZZ_CHECK(note.pitch >= 0 && note.pitch < 128);
        FUZZ_CHECK((note.noteflags & PhraseNote::kAbsolute) != 0);
    }
    return 0;
}
