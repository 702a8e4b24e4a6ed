// Operations on the selection of the element's phrases and notes that the song editor, the main window's
// commands, the inspectors and the phrase editor panel call from outside.
#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PitchToRelativeNote.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// A linked copy follows its source (the link flag); a ghost only shows its source.
bool IsFollowingCopy(const Phrase* phrase) {
    // The cast is there only because the lookup takes a non-const phrase.
    return PhraseEditorElement::PhraseLinkedSource(const_cast<Phrase*>(phrase)) != nullptr;
}

} // namespace

// Picks the notes whose selection flags count in the current mode. The two functions that count
// and collect selected notes go through it; deleting, relativising and extracting use the
// flattened notes in every mode.
PhraseDefinition& PhraseEditorElement::SelectionDefinition(Phrase* phrase) const {
    if (mode == kModePhraseEditor || mode == kModeLaneNotes)
        return phrase->flattened;
    return phrase->definition;
}

// Adds to the selection and never takes away, so a caller who wants only these phrases must clear
// the rest first. A null name matches every phrase and a null track every lane; without tracks the
// track argument is ignored.
void PhraseEditorElement::SelectPhrasesByName(Track* track, const char* name) {
    for (Phrase* phrase : ShownPhrases()) {
        if (!tracks.empty() && track != nullptr && LaneTrackOf(phrase) != track)
            continue;
        if (name == nullptr || std::strcmp(phrase->definition.name.Text(), name) == 0)
            phrase->selected = true;
    }
}

void PhraseEditorElement::SelectPhrasesStartingIn(Track* track, int32 from, int32 to) {
    for (Phrase* phrase : ShownPhrases()) {
        if (!tracks.empty() && track != nullptr && LaneTrackOf(phrase) != track)
            continue;
        // The range includes from but not to, so neighbouring ranges never select the same start
        // twice: with 0 to 1920, a phrase at 1920 stays out.
        bool inside = from <= phrase->start && phrase->start < to;
        // On tracks a linked copy is also chosen by where its source starts: one at 3840 is
        // selected for 0 to 1920 if its source starts at 480.
        if (!inside && !tracks.empty() && IsFollowingCopy(phrase))
            inside = from <= phrase->source->start && phrase->source->start < to;
        if (inside)
            phrase->selected = true;
    }
}

// A null track spares nothing. The result tells whether any phrase or note mark was actually taken
// away, so a caller can tell a real change from none.
bool PhraseEditorElement::ClearSelectionExcept(Track* track) {
    bool any = false;
    for (Phrase* phrase : ShownPhrases()) {
        if (!tracks.empty() && track != nullptr && LaneTrackOf(phrase) == track)
            continue;
        any |= phrase->selected;
        phrase->selected = false;
        // Joined with |= and not with ||, which would stop at the first true value and leave the
        // marks of the remaining lists in place.
        any |= phrase->definition.TakeMarkFlags();
        any |= phrase->processed.TakeMarkFlags();
        any |= phrase->flattened.TakeMarkFlags();
    }
    return any;
}

// Marks the notes in all three lists, so the selection is there whichever list the mode reads.
void PhraseEditorElement::SelectAllPhrases() {
    for (Phrase* phrase : ShownPhrases()) {
        phrase->selected = true;
        phrase->definition.SelectAll();
        phrase->processed.SelectAll();
        phrase->flattened.SelectAll();
    }
}

void PhraseEditorElement::SelectLinkedCopies(Phrase* phrase) {
    if (phrase == nullptr)
        return;
    // Selected before the track is looked up: a phrase without a track is still selected, just
    // without copies.
    phrase->selected = true;
    Track* track = LaneTrackOf(phrase);
    if (track == nullptr)
        track = dynamic_cast<Track*>(phrase->track);
    CxList linked;
    if (track != nullptr)
        track->CollectLinkedPhrases(phrase, linked);
    for (int32 i = 0; i < linked.CountItems(); ++i)
        static_cast<Phrase*>(linked.ItemAt(i))->selected = true;
}

// Looks through the element's own phrases or, when it shows tracks, through the first track only.
// Returns null when none of them is selected.
Phrase* PhraseEditorElement::NearestSelectedPhrase(Phrase* phrase) const {
    if (phrase == nullptr)
        return nullptr;
    std::vector<Phrase*> candidates;
    if (tracks.empty()) {
        candidates = phrases;
    } else {
        for (int32 i = 0; i < tracks[0]->TrackPhraseCount(); ++i)
            candidates.push_back(tracks[0]->TrackPhraseAt(i));
    }
    Phrase* nearest = nullptr;
    int64 best = INT64_MAX;
    for (Phrase* candidate : candidates) {
        if (!candidate->selected)
            continue;
        const Phrase* later = candidate->start >= phrase->start ? candidate : phrase;
        const Phrase* earlier = later == candidate ? phrase : candidate;
        // The distance from the end of the earlier phrase to the start of the later one. For a
        // phrase at 1920 of length 960, a candidate at 0 of the same length gives 1920 - 0 - 960 =
        // 960, and one at 3840 also gives 960; the strict comparison below keeps the first found.
        // An overlap turns negative and counts by its size. The 64-bit start keeps the subtraction
        // from overflowing.
        const int64 gap = std::llabs(int64(later->start) - earlier->start - earlier->SourceLength());
        if (gap < best) {
            best = gap;
            nearest = candidate;
        }
    }
    return nearest;
}

// Appends to the list without emptying it. Phrases with no source always pass; the two switches
// only decide about copies, those linked to their source and those that are not.
void PhraseEditorElement::CollectSelectedPhrases(std::vector<Phrase*>& list, bool followingCopies,
                                                 bool detachedCopies) const {
    for (Phrase* phrase : ShownPhrases()) {
        if (!phrase->selected)
            continue;
        if (phrase->source != nullptr) {
            if (IsFollowingCopy(phrase) && !followingCopies)
                continue;
            if (!IsFollowingCopy(phrase) && !detachedCopies)
                continue;
        }
        list.push_back(phrase);
    }
}

// The collected pointers lead into the phrases' own note storage, so use them before notes are
// added or removed. A null list just counts.
int32 PhraseEditorElement::CountSelectedNotes(std::vector<PhraseNote*>* list) const {
    int32 count = 0;
    for (Phrase* phrase : ShownPhrases()) {
        // On tracks a linked copy is passed over, so notes it shares with its source are not
        // counted again through the copy.
        if (!tracks.empty() && IsFollowingCopy(phrase))
            continue;
        PhraseDefinition& notes = SelectionDefinition(phrase);
        for (PhraseNote& note : notes.notes) {
            if ((note.noteflags & PhraseNote::kSelected) == 0 || note.IsDeleted())
                continue;
            ++count;
            if (list != nullptr)
                list->push_back(&note);
        }
    }
    return count;
}

// The same choice of notes as CountSelectedNotes, but given as phrase, list and index. Removing a
// note shifts the indices after it, so a caller that deletes should go from the last reference to
// the first.
int32 PhraseEditorElement::CollectSelectedNotes(std::vector<NoteRef>* list) const {
    int32 count = 0;
    for (Phrase* phrase : ShownPhrases()) {
        if (!tracks.empty() && IsFollowingCopy(phrase))
            continue;
        PhraseDefinition& notes = SelectionDefinition(phrase);
        for (int32 i = 0; i < notes.CountNotes(); ++i) {
            const PhraseNote& note = notes.NoteAt(i);
            if ((note.noteflags & PhraseNote::kSelected) == 0 || note.IsDeleted())
                continue;
            ++count;
            if (list != nullptr)
                list->push_back({phrase, &notes, i});
        }
    }
    return count;
}

void PhraseEditorElement::DeleteSelectedNotes() {
    for (Phrase* phrase : ShownPhrases()) {
        PhraseDefinition& notes = phrase->flattened;
        // Backwards, because each removal moves the later notes down by one; going forwards would
        // skip the note after each removed one.
        for (int32 i = notes.CountNotes() - 1; i >= 0; --i) {
            if ((notes.NoteAt(i).noteflags & PhraseNote::kSelected) != 0)
                notes.RemoveNote(i);
        }
        if (tracks.empty())
            Invalidate(0);
    }
    SetDirty();
}

void PhraseEditorElement::RelativiseSelectedNotes() {
    if (!tracks.empty())
        return;
    for (Phrase* phrase : phrases) {
        for (PhraseNote& note : phrase->flattened.notes) {
            if ((note.noteflags & PhraseNote::kSelected) == 0 ||
                (note.noteflags & PhraseNote::kAbsolute) == 0)
                continue;
            // Read out first: an absolute note keeps its pitch in noteindex, the same field the
            // conversion writes its result to.
            const int32 pitch = note.noteindex;
            // A fresh copy for each note, so nothing the conversion does to the chord reaches the
            // element or the next note.
            Chord own = chord;
            PitchToRelativeNote(phrase->conversionmode, pitch, &scale, &own, &note.noteflags, &note.noteindex,
                                &note.noteoffsetsteps, &note.noteoffsetsemi, &note.octaveoffset);
            // The conversion writes the flags too, so the selection mark is set again afterwards.
            note.noteflags |= PhraseNote::kSelected;
        }
        RenderEdited(phrase);
        Invalidate(0);
    }
}

// Moves the selected notes of all shown phrases into one new phrase. It goes to the lane of the
// first phrase that gave up a note or, without a lane, to the element's own phrases.
void PhraseEditorElement::ExtractSelectedNotes() {
    auto extracted = std::make_unique<Phrase>(nullptr);
    Track* owner = nullptr;
    for (Phrase* phrase : ShownPhrases()) {
        PhraseDefinition& notes = phrase->flattened;
        // The index advances only past notes that stay; after a removal the next note already sits
        // at the same index.
        for (int32 i = 0; i < notes.CountNotes();) {
            PhraseNote note = notes.NoteAt(i);
            if ((note.noteflags & PhraseNote::kSelected) == 0) {
                ++i;
                continue;
            }
            // From phrase time to song time, so notes from different phrases keep their places: a
            // note at 240 in a phrase starting at 1920 becomes 2160.
            note.startbeat += phrase->start;
            extracted->flattened.AddNote(note);
            notes.RemoveNote(i);
            if (owner == nullptr)
                owner = LaneTrackOf(phrase);
        }
    }
    if (extracted->flattened.CountNotes() == 0) {
        Invalidate(0);
        return;
    }
    // Whole beats around the notes: the phrase starts at the first note's beat.
    extracted->FitToNotes(false);
    PhraseDefinition& notes = extracted->flattened;
    notes.name = "New";
    if (!tracks.empty()) {
        notes.flags |= PhraseDefinition::kNeedsRegeneration;
        // No rendered pitches until the track renders it: a morph between phrases reads them.
        extracted->ResetPitchRange();
    }
    // Comes after the fit, the name and the flag, so that the main notes carry all three as well.
    extracted->definition.Copy(notes);
    Phrase* placed = extracted.get();
    if (owner != nullptr) {
        // The track owns the phrase only if it accepts it, so the pointer is released only then.
        if (owner->AddPhrase(placed, placed->Start()))
            extracted.release();
    } else {
        // The first list owns the phrase and the second only points to it. The bare pointer was
        // taken earlier because this move empties the unique one.
        mCreatedPhrases.push_back(std::move(extracted));
        phrases.push_back(placed);
    }
    if (!tracks.empty()) {
        NotifyNoteSelection();
        UpdateFocusPhrase();
    }
    SetDirty();
    Invalidate(0);
}

void PhraseEditorElement::SetEditedPhraseLength(int32 length, bool fit, bool notify) {
    Phrase* edited = PhraseAt(0);
    if (edited == nullptr)
        return;
    edited->SetLength(length);
    edited->flattened.length = length;
    if (fit) {
        // The setting is off only while the fit runs. The saved value has to be put back, or the
        // element would keep it off for later edits.
        const uint32 grow = growPhraseWithNotes;
        growPhraseWithNotes = 0;
        FitPhrasesToNotes();
        growPhraseWithNotes = grow;
    }
    FitPitchRange();
    visibleStart = 0;
    visibleEnd = length;
    laidOutBounds = CxRect(0, 0, 0, 0);
    if (notify && Window() != nullptr) {
        CxMessage message(FourCC("_PEl"));
        message.AddPointer("phrase", edited);
        // Sends the phrase's own length and not the one asked for, as the fit may have changed it.
        message.AddInt32("length", edited->Length());
        Window()->PostMessage(&message);
    }
    Invalidate(0);
}

bool PhraseEditorElement::FitPhrasesToMainNotes() {
    // The same rules on the main notes: swap them in, fit, and swap back.
    bool changed = false;
    // Only the notes change places, not the rest of the two definitions, which is why the main
    // length is set separately after the swap back. There must be no return between the two loops,
    // or the phrases would be left with their lists exchanged.
    for (Phrase* phrase : ShownPhrases())
        std::swap(phrase->flattened.notes, phrase->definition.notes);
    changed = FitPhrasesToNotes();
    for (Phrase* phrase : ShownPhrases()) {
        std::swap(phrase->flattened.notes, phrase->definition.notes);
        phrase->definition.length = phrase->Length();
    }
    return changed;
}

// The offset counts from the left edge of the visible range. With that edge at 1920 and an offset
// of 240, a phrase at 1440 matches with a note at 720, since both give 2160. The first match in
// display order wins, and the outputs are left untouched when there is none.
bool PhraseEditorElement::FindNoteStartingAt(Phrase** phrase, int32* index, int32 offset) const {
    if (phrase == nullptr || index == nullptr)
        return false;
    const bool own = tracks.empty();
    for (Phrase* candidate : ShownPhrases()) {
        const int64 end = int64(candidate->start) + candidate->SourceLength();
        // The element's own phrases count even if they only touch the visible range; phrases on
        // tracks must overlap it. One ending exactly at the left edge is searched in the first
        // case and skipped in the second.
        const bool inside = own ? (candidate->start <= visibleEnd && end >= visibleStart)
                                : (candidate->start < visibleEnd && end > visibleStart);
        if (!inside)
            continue;
        const PhraseDefinition& notes = candidate->flattened;
        for (int32 i = 0; i < notes.CountNotes(); ++i) {
            if (candidate->start + notes.NoteAt(i).startbeat == visibleStart + offset) {
                *phrase = candidate;
                *index = i;
                return true;
            }
        }
    }
    return false;
}
