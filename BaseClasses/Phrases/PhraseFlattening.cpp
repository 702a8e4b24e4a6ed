// Phrase operations around processing: flattening into plain notes, the front cut and content offset, the
// measured extent, and imposing a rhythm.

#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/Phrase.h"

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseTrack.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace {

// A generated main definition with this flag runs its generators before it is flattened.
constexpr uint32 kGenerateBeforeFlatten = 0x1000;
constexpr int32 kOpenLength = -1;
constexpr int32 kNoSoundingEnd = -10000000;

// Generators whose notes a drum track keeps as they are; the others' notes become middle-C hits there.
bool KeepsNotesOnDrumTrack(const PhraseDefinition& definition) {
    return definition.name == "Phrase Container" || definition.name == "Rodave Variruv" ||
           definition.name == "Percussion Generator";
}

// Held to the 32-bit range: offsets and masks come from files, and their sums may not fit.
int32 Clamped(int64 value) {
    return int32(std::clamp<int64>(value, INT32_MIN, INT32_MAX));
}

} // namespace

void Phrase::Flatten(const uint32* codes, const int64* values) {
    highestpitch = -256;
    lowestpitch = 256;

    if (source != nullptr) {
        if (source->start >= start)
            source->processed.CopyFrom(source->definition, true);
        flattened.CopyFrom(source->processed, true);
        return;
    }

    if ((definition.flags & PhraseDefinition::kGenerated) == 0) {
        flattened.CopyFrom(definition, false);
        // A definition that never got a length takes the phrase's, so flattening keeps its notes.
        if (flattened.length < 1)
            flattened.length = Length();
        // An open note lasts to the earliest later start, or to the end: one backward walk keeps the
        // earliest start of the notes after each note.
        PhraseNoteArray& notes = flattened.notes;
        int64 earliestLater = INT64_MAX;
        for (int32 i = notes.count - 1; i >= 0; --i) {
            PhraseNote& note = notes[i];
            const int32 start = note.startbeat;
            if (note.notelength == kOpenLength)
                note.notelength = int32(std::min<int64>(flattened.length, earliestLater) - start);
            earliestLater = std::min<int64>(earliestLater, start);
        }
    } else {
        if ((definition.flags & (PhraseDefinition::kNeedsRegeneration | kGenerateBeforeFlatten)) != 0) {
            bool ownTable = false;
            if ((codes == nullptr || values == nullptr) && track != nullptr)
                ownTable = track->CollectChordsForPhrase(*this, codes, values);
            if (definition.rgenerator != nullptr)
                definition.rgenerator->Process(this, codes, values);
            if (definition.generator != nullptr) {
                if (track != nullptr && track->GetKind() == PhraseTrack::kDrumTrack &&
                    !KeepsNotesOnDrumTrack(definition))
                    definition.SetDrumDummyNotes();
                else
                    definition.generator->Process(this, codes, values);
            }
            if (ownTable)
                track->ResetScaleCache();
            definition.flags &= ~PhraseDefinition::kNeedsRegeneration;
        }
        flattened.CopyFrom(definition, false);
        if (flattened.length < 1)
            flattened.length = Length();
    }

    // Without any length there is no end to cut at.
    const bool cutAtEnd = flattened.length >= 1;
    for (PhraseNote& note : flattened.notes) {
        note.pitch = PhraseNote::kSilentPitch;
        if (cutAtEnd && note.startbeat >= flattened.length)
            note.noteflags = PhraseNote::kDeleted;
    }
    flattened.RemoveMarkedNotes();
    flattened.DetachGenerator();
}

void Phrase::ApplyMaskAndOffset() {
    // One pass that also closes up behind the notes it drops (and those dropped before), in their order: a
    // second pass over a long phrase's notes costs a walk through memory the size of the phrase.
    const int32 phraseLength = Length();
    PhraseNoteArray& notes = processed.notes;
    int32 kept = 0;
    for (int32 i = 0; i < notes.count; ++i) {
        PhraseNote& note = notes[i];
        if (note.IsDeleted())
            continue;
        // In 64 bits: a stored offset moves a note anywhere, past either end of the 32-bit range.
        const int64 start = int64(note.startbeat) + timeoffset;
        const int64 end = start + note.notelength;
        if (end <= maskbeginning || start >= phraseLength)
            continue;
        const int64 from = start < maskbeginning && maskbeginning > 0 ? maskbeginning : start;
        // A note cut at the front may still reach past the end.
        note.startbeat = Clamped(from);
        note.notelength = Clamped(std::min<int64>(end, phraseLength) - note.startbeat);
        if (kept != i)
            notes[kept] = note;
        ++kept;
    }
    notes.count = kept;
}

void Phrase::UpdateExtent() {
    const PhraseNoteArray& notes = processed.notes;
    if (notes.count == 0) {
        renderedend = 0;
        leadin = Clamped(-int64(maskbeginning));
        longestnote = 0;
        longestnotecount = 0;
        return;
    }
    int32 end = kNoSoundingEnd;
    int32 earliest = INT32_MAX;
    int32 longest = 0;
    for (const PhraseNote& note : notes) {
        if (note.IsSounding()) {
            end = std::max(end, note.End());
            if (!note.IsDeleted())
                longest = std::max(longest, note.notelength);
        }
        earliest = std::min(earliest, note.startbeat);
    }
    renderedend = end;
    leadin = Clamped(int64(earliest) - maskbeginning);
    longestnote = longest;
    longestnotecount = notes.count;
}

bool Phrase::ApplyRhythm(const PhraseDefinition& rhythm, bool mergeTied) {
    // A generated phrase takes the rhythm as a new "Manual Editing" rhythm generator, so it regenerates.
    if ((definition.flags & PhraseDefinition::kGenerated) != 0) {
        if (definition.rgenerator == nullptr ||
            (definition.flags & PhraseDefinition::kHasRhythmGenerator) == 0)
            return false;
        auto manual = std::make_unique<GeneratorDescriptor>();
        DefineManualEditingGenerator(*manual);
        manual->SetPointsFromNotes(0, rhythm, Length());
        definition.rgenerator = std::move(manual);
        if (track != nullptr)
            track->InvalidateAll(this, true);
        return true;
    }
    if (rhythm.length <= 0)
        return false;
    definition.ApplyRhythm(rhythm, mergeTied, false);
    if (track != nullptr)
        track->InvalidateAll(this, true);
    return true;
}
