// Making new phrases out of existing ones: cutting a phrase in two at a tick, and melting the sounding notes
// of several phrases into one (the harmonisation of a track range works on the merged melody).

#include "BaseClasses/Phrases/Phrase.h"

#include "BaseClasses/Phrases/PhraseTrack.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The merge lets every note in until the real end is known.
constexpr int32 kOpenMergeLength = 0x7FFFFF00;

// The sounding end of a phrase's processed notes relative to its start; 0 when nothing sounds (a phrase
// without sounding notes must not pull the merged end far before its start).
int32 SoundingEnd(const Phrase& phrase) {
    int64 end = 0;
    bool found = false;
    for (const PhraseNote& note : phrase.processed.notes) {
        if (note.IsDeleted() || !note.IsSounding())
            continue;
        const int64 noteEnd = int64(note.startbeat) + note.notelength;
        end = found ? std::max(end, noteEnd) : noteEnd;
        found = true;
    }
    return found ? int32(std::clamp<int64>(end, std::numeric_limits<int32>::min(),
                                           std::numeric_limits<int32>::max()))
                 : 0;
}

int32 SaturatingInt(double value) {
    if (!(value == value))
        return 0;
    return int32(std::clamp(value, double(std::numeric_limits<int32>::min()),
                            double(std::numeric_limits<int32>::max())));
}

// Keeps the notes starting in [0, span) and ends them at span at the latest. Both parts of a split cut
// this way, so each note lands in exactly one part.
void KeepSpan(PhraseDefinition& definition, int32 span) {
    for (PhraseNote& note : definition.notes) {
        if (note.IsDeleted())
            continue;
        if (note.startbeat < 0 || note.startbeat >= span)
            note.noteflags = PhraseNote::kDeleted;
        else if (int64(note.startbeat) + note.notelength > span)
            note.notelength = span - note.startbeat;
    }
    definition.RemoveMarkedNotes();
}

} // namespace

std::unique_ptr<Phrase> Phrase::SplitAt(int32 tick) {
    const int32 phraseLength = Length();
    // With the Scale resize the tick lies in the span shown, which the notes fill scaled.
    int32 shown = phraseLength;
    if (resizemode == kResizeScale) {
        shown = source != nullptr ? SourceLength() : (resizedlength > 0 ? resizedlength : phraseLength);
        if (shown <= 0)
            shown = phraseLength;
    }
    if (tick <= start || int64(tick) >= int64(start) + shown)
        return nullptr;

    const bool generated = (definition.flags & PhraseDefinition::kGenerated) != 0;
    // A generated phrase that freezes its processed notes splits those.
    const bool takeProcessed = generated && (definition.flags & PhraseDefinition::kFreezeProcessed) != 0;

    // With the Scale resize the tick on screen is mapped back onto the notes.
    if (shown != phraseLength) {
        tick = start + SaturatingInt(double(float(tick - start) * (float(phraseLength) / float(shown))));
        if (tick <= start || int64(tick) >= int64(start) + phraseLength)
            return nullptr;
    }

    // The cut in note time; the content offset shifts what is shown against the notes.
    const int32 cut = tick - start - timeoffset;
    if (cut <= 0 || cut >= phraseLength)
        return nullptr;
    // An audio clip holds samples, not notes: cut, it would lose everything after the cut.
    if ((definition.flags & PhraseDefinition::kAudio) != 0)
        return nullptr;

    if (generated) {
        if (takeProcessed)
            definition.Copy(processed);
        history.MakeEmpty();
        historyindex = 0;
        definition.DetachGenerator();
    }

    const int32 lengthBefore = phraseLength;
    int32 shownBefore = lengthBefore;
    if (source != nullptr)
        shownBefore = SourceLength();
    else if (resizedlength > 0 && resizemode != kResizeDisable)
        shownBefore = resizedlength;

    std::unique_ptr<Phrase> second = PhraseCopy(*this, false);

    KeepSpan(definition, cut);
    SetLength(cut);
    if (timeoffset == 0) {
        resizedlength = 0;
        if (track != nullptr)
            track->InvalidateAll(this, true);
    } else {
        SetResizedLength(tick - start);
    }
    processed.length = Length();

    second->definition.ShiftNotesFrom(0, -cut);
    const int32 secondLength = lengthBefore - cut;
    KeepSpan(second->definition, secondLength);
    second->SetLength(secondLength);
    second->maskbeginning = 0;
    second->start = start + cut;
    const int32 secondShown = shownBefore - (tick - start);
    if (secondShown == secondLength)
        second->resizedlength = 0;
    else
        second->SetResizedLength(secondShown);
    second->processed.length = second->Length();
    // The first part stays shortened even when nothing is left after the cut.
    if (second->definition.CountNotes() == 0)
        return nullptr;
    return second;
}

std::unique_ptr<Phrase> MergePhrases(const CxList& phrases) {
    const Phrase* first = static_cast<const Phrase*>(phrases.ItemAt(0));
    if (first == nullptr)
        return nullptr;
    std::unique_ptr<Phrase> result = Phrase::PhraseCopy(*first, false);
    result->definition.length = kOpenMergeLength;
    result->processed.length = kOpenMergeLength;

    int64 runningEnd = int64(result->start) + SoundingEnd(*result);
    // Later notes are taken up to the merged end known so far, from the first further phrase on.
    result->definition.length = int32(std::clamp<int64>(runningEnd - result->start, 0, kOpenMergeLength));
    result->processed.length = result->definition.length;
    for (int32 i = 1; i < phrases.CountItems(); ++i) {
        const Phrase* next = static_cast<const Phrase*>(phrases.ItemAt(i));
        if (next == nullptr)
            continue;
        const int64 nextEnd = int64(next->start) + SoundingEnd(*next);
        if (nextEnd > runningEnd) {
            runningEnd = nextEnd;
            const int32 span = int32(std::clamp<int64>(runningEnd - result->start, 0, kOpenMergeLength));
            result->definition.length = span;
            result->processed.length = span;
        }
        for (PhraseNote& note : result->processed.notes)
            note.noteflags &= ~PhraseNote::kSelected;
        const int64 offset = int64(next->start) - result->start;
        for (const PhraseNote& note : next->processed.notes) {
            if (note.IsDeleted())
                continue;
            const int64 shifted = int64(note.startbeat) + offset;
            if (shifted >= result->processed.length)
                break;
            PhraseNote copy = note;
            copy.startbeat = int32(shifted);
            copy.noteflags |= PhraseNote::kSelected;
            result->processed.InsertNote(copy, false);
        }
    }
    const int32 merged = int32(std::clamp<int64>(runningEnd - result->start, 0, kOpenMergeLength));
    result->definition.length = merged;
    result->processed.length = merged;
    result->length = merged;
    result->resizedlength = merged;
    return result;
}
