// The note actions of the note inspector, run on an element: selecting, removing, moving, quantizing,
// aligning, re-timing, mirroring, joining, splitting, legato, the note clipboard and pasting. Most act on
// the selected notes when there are any, else on all notes of the element's first phrase.
#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Tracks/Track.h"
#include "BaseClasses/Variations/VariationSetups.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <climits>
#include <mutex>

namespace {

// Edits the flattened notes of phrases in place, then passes the result on by rendering, redrawing
// or posting a change message, as the command needs. Commands built on a variation go through
// RunVariation, which uses OnSelectionOrAll to show the process just the selected notes; splitting
// and scaling instead hand the note list a flag telling whether a selection exists. The clipboard
// is one list shared by all elements, used only under its mutex and handed out as copies.
std::mutex gClipboardMutex;
std::vector<std::unique_ptr<Phrase>> gClipboard;

bool IsTriplet(int32 grid) {
    return grid == kQuarterTriplet || grid == kEighthTriplet || grid == kSixteenthTriplet;
}

// Sets the selected notes apart while the work runs on them alone, shifted to start at 0; restores the
// shift, the length and the other notes afterwards. Without selected notes the work runs on all notes.
template <typename Work> void OnSelectionOrAll(Phrase& phrase, bool alignToBeats, Work work) {
    PhraseDefinition& notes = phrase.flattened;
    // Without a selection nothing is shifted or restored, so a length changed by the work stays
    // changed.
    if (notes.CountSelected() == 0) {
        work();
        return;
    }
    CxOwningList<PhraseNote> aside;
    notes.ExtractUnselected(aside);
    const int32 length = notes.length;
    int32 shift = 0;
    if (alignToBeats) {
        // Moving the first note to 0 would lose how the notes lie against the beat, so this case
        // uses the shift that AlignToBeats returns and adds it back below.
        shift = notes.AlignToBeats();
    } else {
        // At least one note is selected here, so both limits are replaced before they are
        // subtracted. Notes at 300 (length 100) and 500 (length 60) give 300 and 560: they move to
        // 0 and 200, the length becomes 260, and 300 is added back after the work.
        int32 first = INT32_MAX;
        int32 last = INT32_MIN;
        for (const PhraseNote& note : notes.notes) {
            first = std::min(first, note.startbeat);
            last = std::max(last, note.startbeat + note.notelength);
        }
        shift = first;
        for (PhraseNote& note : notes.notes)
            note.startbeat -= first;
        notes.length = last - first;
    }
    work();
    for (PhraseNote& note : notes.notes)
        note.startbeat += shift;
    // Both definitions get the flattened length saved above, not each its own earlier one; a
    // caller that needs the phrase's own length must save it itself.
    notes.length = length;
    phrase.definition.length = length;
    // The unselected notes were never shifted, so they may return only after the shift has been
    // added back.
    notes.TakeNotesFromList(aside);
}

void RunVariation(Phrase& phrase, void (*setup)(GeneratorDescriptor&),
                  std::initializer_list<std::pair<const char*, float>> values, bool alignToBeats) {
    GeneratorDescriptor variation;
    setup(variation);
    // The values overwrite what the setup has put in, so they must follow it.
    for (const auto& [key, value] : values)
        variation.SetValueByKey(key, value);
    OnSelectionOrAll(phrase, alignToBeats, [&] {
        // The order matters: the edit base becomes the processed notes, the variation runs on
        // those, and the result goes back to the edit base.
        phrase.EditBaseToProcessed();
        variation.Process(&phrase, nullptr, nullptr);
        phrase.ProcessedToEditBase();
    });
}

} // namespace

std::vector<std::unique_ptr<Phrase>> PhraseEditorElement::TakeClipboardCopy() {
    // The lock is held while copying, so that a concurrent copy command cannot clear the list
    // under the loop. The caller owns the phrases it gets; an empty clipboard gives an empty
    // vector.
    std::lock_guard guard(gClipboardMutex);
    std::vector<std::unique_ptr<Phrase>> copy;
    for (const auto& phrase : gClipboard)
        copy.push_back(Phrase::PhraseCopy(*phrase, false));
    return copy;
}

void PhraseEditorElement::ShortSelectionNotice() {
    if (noteSelectionMessage == 0)
        return;
    if (UIWindow* window = TargetWindow()) {
        CxMessage message(noteSelectionMessage);
        message.AddInt32("note_ix", -1);
        window->PostMessage(&message);
    }
}

// The mirror commands call this without checking for a phrase, so it has to accept that there is
// none.
void PhraseEditorElement::RealignFirstPhrase() {
    Phrase* phrase = PhraseAt(0);
    if (phrase == nullptr)
        return;
    // The phrase keeps its place: an edited phrase starts where its editor shows it.
    phrase->ConvertToEdited(true);
    RenderEdited(phrase);
}

void PhraseEditorElement::SelectAllNotes() {
    SelectAllPhrases();
    ShortSelectionNotice();
    Invalidate(0);
}

void PhraseEditorElement::DeselectAllNotes() {
    ClearSelection();
    // With no focus phrase, the next PasteNote makes a new phrase instead of adding to the old
    // one.
    focusPhrase = nullptr;
    ShortSelectionNotice();
    Invalidate(0);
}

void PhraseEditorElement::RemoveSelectedNotes() {
    DeleteSelectedNotes();
    if (Phrase* phrase = PhraseAt(0))
        RenderEdited(phrase);
    ShortSelectionNotice();
    Invalidate(0);
    PostChangeMessage();
}

void PhraseEditorElement::MoveSelectedNotes(int32 ticks, int32 steps) {
    // Phrases are collected first and converted afterwards, so no conversion or track update runs
    // while the shown phrases are being walked.
    std::vector<Phrase*> moved;
    for (Phrase* phrase : ShownPhrases()) {
        bool any = false;
        for (PhraseNote& note : phrase->flattened.notes) {
            if ((note.noteflags & PhraseNote::kSelected) == 0)
                continue;
            note.startbeat += ticks;
            // The sum wraps at 256, which lets negative steps work: -1 becomes 255, and 60 + 255 =
            // 315 comes out as 59.
            note.noteindex = int8(uint8(note.noteindex) + uint8(steps));
            any = true;
        }
        // An element without tracks passes on every shown phrase, even one where no note moved.
        if (any || tracks.empty())
            moved.push_back(phrase);
    }
    for (Phrase* phrase : moved) {
        phrase->ConvertToEdited(mode == kModePhraseEditor);
        if (Track* track = LaneTrackOf(phrase)) {
            track->InvalidateAll(true);
            track->Update();
        }
        RenderEdited(phrase);
    }
    SetDirty();
    Invalidate(0);
    PostChangeMessage();
}

void PhraseEditorElement::QuantizeNotes(int32 division) {
    if (Phrase* phrase = PhraseAt(0))
        RunVariation(*phrase, &SetupQuantize, {{"selection", float(division)}}, true);
    SetDirty();
    Invalidate(0);
    PostChangeMessage();
}

void PhraseEditorElement::AlignNotesToBeats() {
    Phrase* phrase = PhraseAt(0);
    if (phrase == nullptr)
        return;
    // The branches differ in the last argument, so OnSelectionOrAll cannot serve both with one
    // work function.
    if (phrase->flattened.CountSelected() > 0) {
        OnSelectionOrAll(*phrase, true, [&] { phrase->AlignRenderedToBeats(false, false); });
    } else {
        phrase->AlignRenderedToBeats(false, true);
    }
    if (UIWindow* window = TargetWindow())
        window->PostWhat(FourCC("Xtnd"));
    PostChangeMessage();
}

void PhraseEditorElement::DetectTempo() {
    Phrase* phrase = PhraseAt(0);
    if (phrase == nullptr)
        return;
    // Takes the whole phrase, whatever is selected.
    phrase->DetectTempoRendered();
    if (UIWindow* window = TargetWindow())
        window->PostWhat(FourCC("Xtnd"));
    PostChangeMessage();
}

void PhraseEditorElement::AdjustTiming(int32 startFactor, int32 durationFactor) {
    Phrase* phrase = PhraseAt(0);
    if (phrase == nullptr)
        return;
    phrase->flattened.ScaleTiming(startFactor, durationFactor, phrase->flattened.CountSelected() > 0);
    RealignFirstPhrase();
    Invalidate(0);
    PostChangeMessage();
}

void PhraseEditorElement::MirrorNotesHorizontally(bool preserveStarts) {
    // Passing false makes a selection start at 0 with a length equal to its span, so it is
    // mirrored within itself and then put back in its place.
    if (Phrase* phrase = PhraseAt(0))
        RunVariation(*phrase, &SetupMirrorHorizontally, {{"preserve", preserveStarts ? 1.0f : 0.0f}}, false);
    RealignFirstPhrase();
    Invalidate(0);
    PostChangeMessage();
}

void PhraseEditorElement::MirrorNotesVertically() {
    if (Phrase* phrase = PhraseAt(0))
        RunVariation(*phrase, &SetupMirrorVertically, {}, false);
    RealignFirstPhrase();
    Invalidate(0);
    PostChangeMessage();
}

void PhraseEditorElement::JoinSelectedNotes() {
    if (Phrase* phrase = PhraseAt(0))
        RunVariation(*phrase, &SetupJoinNotes, {{"inhibit", 0.0f}, {"inhchrd", 0.0f}}, false);
    Invalidate(0);
    PostChangeMessage();
}

void PhraseEditorElement::MakeNotesLegato() {
    if (Phrase* phrase = PhraseAt(0))
        RunVariation(*phrase, &SetupStaccatoLegato, {{"staccatolegato", 100.0f}}, false);
    Invalidate(0);
    PostChangeMessage();
}

void PhraseEditorElement::SplitNotesAtMarker() {
    Phrase* phrase = PhraseAt(0);
    if (phrase == nullptr)
        return;
    IndexList ticks;
    ticks.Add(markerTick);
    phrase->flattened.SplitNotesAt(ticks, phrase->flattened.CountSelected() > 0);
    RealignFirstPhrase();
    Invalidate(0);
    PostChangeMessage();
}

IndexList PhraseEditorElement::GridPositions(int32 grid, int32 length) {
    IndexList positions;
    // A grid below one tick would never end: no positions.
    if (grid < 1)
        return positions;
    // The length itself is excluded: a plain grid of 64 over 256 ticks gives 0, 64, 128 and 192.
    // Triplet grids are rounded after each step.
    for (int32 at = 0; at < length;) {
        positions.Add(at);
        at = IsTriplet(grid) ? SnapTimeRound(at + grid, grid) : at + grid;
    }
    return positions;
}

void PhraseEditorElement::SplitNotesOnGrid(int32 editedLength) {
    Phrase* phrase = PhraseAt(0);
    if (phrase == nullptr)
        return;
    const IndexList positions =
        GridPositions(EffectiveGrid(), editedLength > 0 ? editedLength : kTicksPerBeat);
    if (positions.count == 0)
        return;
    phrase->flattened.SplitNotesAt(positions, phrase->flattened.CountSelected() > 0);
    RealignFirstPhrase();
    Invalidate(0);
    PostChangeMessage();
}

void PhraseEditorElement::CopyNotesToClipboard() {
    Phrase* phrase = PhraseAt(0);
    if (phrase == nullptr)
        return;
    // OnSelectionOrAll writes the flattened length into the main definition, so the phrase's own
    // length is saved here and set again at the end.
    const int32 length = phrase->Length();
    OnSelectionOrAll(*phrase, false, [&] {
        // Runs while the unselected notes are set aside, so the copy holds just the selection,
        // starting at 0 and as long as its span.
        std::unique_ptr<Phrase> copy = Phrase::PhraseCopy(*phrase, false);
        copy->definition.Copy(phrase->flattened);
        copy->definition.TakeMarkFlags();
        copy->SetLength(phrase->flattened.length);
        // The clipboard can outlive the track, so the copy must not point to it.
        copy->track = nullptr;
        std::lock_guard guard(gClipboardMutex);
        gClipboard.clear();
        gClipboard.push_back(std::move(copy));
    });
    phrase->SetLength(length);
}

void PhraseEditorElement::PasteNote(int32 position, const PhraseNote& note, bool clearFirst) {
    const int32 at = position + note.startbeat;
    Phrase* phrase = focusPhrase;
    if (phrase == nullptr) {
        phrase = AdoptNewPhrase(at);
        if (phrase == nullptr)
            return;
        // Remembered so that further notes of the same paste land in this phrase.
        focusPhrase = phrase;
    }
    PhraseNote copy = note;
    // Note positions are relative to the phrase: position 1024 with a note at 64 gives 1088,
    // stored as 320 in a phrase that starts at 768.
    copy.startbeat = at - phrase->start;
    copy.noteflags &= ~PhraseNote::kSelected;
    // Must come before the insertion, or the pasted note would lose its selection too. Without
    // clearFirst, notes pasted one after another build up one selection.
    if (clearFirst)
        ClearSelection();
    copy.noteflags |= PhraseNote::kSelected;
    phrase->flattened.InsertNote(copy, false);
    FitPhrasesToNotes();
    CommitEdited(phrase);
    SetDirty();
    Redraw(true);
    NotifyNoteSelection();
    UpdateFocusPhrase();
}

void PhraseEditorElement::MoveSelectedNotesToNewPhrase() {
    ExtractSelectedNotes();
    RecordEdit(kEditNotesCreated);
    // Sends the same message as ShortSelectionNotice, but to Window() instead of TargetWindow().
    if (noteSelectionMessage != 0 && Window() != nullptr) {
        CxMessage message(noteSelectionMessage);
        message.AddInt32("note_ix", -1);
        Window()->PostMessage(&message);
    }
}
