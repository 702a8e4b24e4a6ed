// Envelope following: the magnet modes in which a phrase follows a curve of pitches over the song. The
// search that brings a phrase's highest note to a target pitch is the processing's `TransposeToPitch`.

#include "BaseClasses/Phrases/Phrase.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/HarmonySection.h"
#include "BaseClasses/Phrases/PhraseTrack.h"

#include <algorithm>
#include <cmath>

namespace {

// Bits of a note an envelope sets: an absolute pitch, drawn by the program.
constexpr uint32 kEnvelopeNoteFlags = PhraseNote::kAbsolute | PhraseNote::kEditMark;

} // namespace

void Phrase::FollowEnvelopeInKey(const GeneratorDescriptor& envelope) {
    PhraseDefinition rhythm;
    rhythm.CopyFrom(processed, true);
    processed.ExtractRhythm(rhythm);
    for (PhraseNote& note : rhythm.notes) {
        const int32 tick = start + note.startbeat;
        const float value = envelope.GetValueAt(0, tick);
        int32 pitch = std::isfinite(value) ? int32(std::clamp(std::floor(value), 0.0f, 127.0f)) : 0;
        // Without a scale at the tick the envelope's pitch stays as it is.
        const HarmonySection* section = track != nullptr ? track->HarmonyAtClamped(tick, -1) : nullptr;
        if (const Scale* scale = section != nullptr ? section->SectionScale() : nullptr) {
            int8 alteration = 0;
            int8 octave = 0;
            if (scale->NearestDegree(int16(pitch), &alteration, &octave) >= 0)
                pitch = std::clamp(pitch - alteration, 0, 127);
        }
        note.noteindex = int8(pitch);
        note.pitch = int16(pitch);
        note.noteoffsetsteps = 0;
        note.noteoffsetsemi = 0;
        note.octaveoffset = 0;
        note.noteflags = kEnvelopeNoteFlags;
    }
    processed.CopyFrom(rhythm, true);
    transpose = 0;
}
