// Envelope following: the magnet modes in which a phrase follows a curve of pitches over the song, and the
// search that brings a phrase's highest note to a target pitch (also used by the editors and the song
// generator).

#include "BaseClasses/Phrases/Phrase.h"

#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/PhraseTrack.h"
#include "BaseClasses/Variations/GeneratorDescriptor.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32 kPitchSearchRange = 60;
// Bits of a note an envelope sets: an absolute pitch, drawn by the program.
constexpr uint32 kEnvelopeNoteFlags = PhraseNote::kAbsolute | PhraseNote::kEditMark;

bool CarriesTransposeInGenerator(const PhraseDefinition& definition) {
    return (definition.flags & PhraseDefinition::kGenerated) != 0 &&
           (definition.flags & (PhraseDefinition::kAbsoluteCurve | PhraseDefinition::kAbsoluteCurve2)) != 0 &&
           definition.generator != nullptr;
}

// A generated phrase whose transposition moved its generator's curve runs its generators again before a
// trial is measured. (The full processing of a phrase belongs to the track update; this is the part of it
// a transposition trial needs.)
void RegenerateIfPending(Phrase& phrase) {
    PhraseDefinition& definition = phrase.definition;
    if ((definition.flags & PhraseDefinition::kGenerated) == 0 ||
        (definition.flags & PhraseDefinition::kNeedsRegeneration) == 0 || definition.generator == nullptr)
        return;
    const uint32* codes = nullptr;
    const int64* values = nullptr;
    const bool ownTable =
        phrase.track != nullptr && phrase.track->CollectChordsForPhrase(phrase, codes, values);
    if (definition.rgenerator != nullptr)
        definition.rgenerator->Process(&phrase, codes, values);
    definition.generator->Process(&phrase, codes, values);
    definition.flags &= ~PhraseDefinition::kNeedsRegeneration;
    phrase.processed.CopyFrom(definition, false);
    if (ownTable)
        phrase.track->ResetScaleCache();
}

int32 HighestSoundingPitch(const PhraseDefinition& notes) {
    int32 highest = 0;
    for (const PhraseNote& note : notes.notes) {
        if (!note.IsDeleted() && note.IsSounding())
            highest = std::max<int32>(highest, note.pitch);
    }
    return highest;
}

} // namespace

int32 Phrase::TransposeToPitch(float target, int32 mode) {
    if (processed.CountNotes() == 0)
        return 0;
    SetTranspose(0, mode);
    Song* song = track != nullptr ? track->GetSong() : nullptr;
    SongFragment* fragment = song != nullptr ? song->FragmentAt(start, -1) : nullptr;
    if (fragment == nullptr)
        return 0;
    const Chord* harmonyChord = fragment->GetChord();
    const Scale* harmonyScale = fragment->GetScale();
    const int32 span = DisplayedLength();
    const auto height = [&] {
        RegenerateIfPending(*this);
        RenderNotes(*this, 0, span, harmonyChord, harmonyScale, true, false, false);
        return HighestSoundingPitch(processed);
    };

    const int32 startHeight = height();
    if (startHeight == 0) {
        return 0;
    }
    const int32 direction = target > float(startHeight) ? 1 : -1;
    int32 previousT = 0;
    int32 previousHeight = startHeight;
    int32 lastT = 0;
    int32 lastHeight = startHeight;
    for (int32 t = direction; std::abs(t) <= kPitchSearchRange; t += direction) {
        SetTranspose(t, mode);
        const int32 h = height();
        if (h == 0) {
            // Nothing sounds any more: the phrase goes back to no transposition, as the result says.
            SetTranspose(0, mode);
            height();
            return 0;
        }
        previousT = lastT;
        previousHeight = lastHeight;
        lastT = t;
        lastHeight = h;
        if (direction > 0 ? float(h) >= target : float(h) <= target)
            break;
    }
    // Of the last two trials the nearer; an equal distance goes to the greater height.
    const float lastDistance = std::fabs(float(lastHeight) - target);
    const float previousDistance = std::fabs(float(previousHeight) - target);
    int32 best = lastT;
    if (previousDistance < lastDistance || (previousDistance == lastDistance && previousHeight > lastHeight))
        best = previousT;
    if (CarriesTransposeInGenerator(definition)) {
        // The generator's curve holds the last trial's transposition: it moves to the one kept.
        SetTranspose(best, mode);
    } else {
        transpose = best;
    }
    RenderNotes(*this, 0, span, harmonyChord, harmonyScale, true, false, false);
    return best;
}

void Phrase::FollowEnvelopeInKey(const GeneratorDescriptor& envelope) {
    PhraseDefinition rhythm;
    rhythm.CopyFrom(processed, true);
    processed.ExtractRhythm(rhythm);
    Song* song = track != nullptr ? track->GetSong() : nullptr;
    for (PhraseNote& note : rhythm.notes) {
        const int32 tick = start + note.startbeat;
        const float value = envelope.GetValueAt(0, tick);
        int32 pitch = std::isfinite(value) ? int32(std::clamp(std::floor(value), 0.0f, 127.0f)) : 0;
        // Without a scale at the tick the envelope's pitch stays as it is.
        if (const Scale* scale = song != nullptr ? song->ScaleAtTick(tick) : nullptr) {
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
