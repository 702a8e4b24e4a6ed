// The rhythm editors' tools: onsets drawn, moved and lengthened with the primary button, their accents
// stepped down with the secondary one (Ctrl opens the note accent pop-up instead).
#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include "App/PhraseEditorElement/NoteAudition.h"
#include "App/PhraseEditorElement/PhrasePreview.h"

#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/CursorShape.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <atomic>

namespace {

// Accents are negative levels that count down from strong: -1, -2, -3. One step below weak, -4, is
// what the presses below take as the sign to remove the onset. Levels of zero and up are explicit
// velocities, so keep both constants negative.
constexpr int8 kStrong = -1;
constexpr int8 kWeak = -3;
constexpr int32 kShortestOnset = 32;
// With Shift and Ctrl an onset may reach this far past the next one.
constexpr int32 kOverlapAllowance = 16;

// Null until an opener is set. The accent press with Ctrl then ends without a pop-up, so an
// application that wants one must register it first.
std::atomic<PhraseEditorElement::AccentPopupOpener> gAccentOpener{nullptr};

constexpr uint32 kPhraseDrag = FourCC("DRph");
// Marks the dragged definition as a rhythm for the drop.
constexpr uint32 kDraggedRhythm = 0x1;

// A pixel is worth 256 / zoom ticks, so a larger zoom gives finer movement: 10 pixels at zoom 64
// are 2560 / 64 = 40 ticks, at zoom 512 they are 5. Both conversions cut towards zero, and zoom
// must not be zero. The result is not yet on the grid; callers snap it after adding it to a
// position.
int32 DragTicks(float from, float to, int32 zoom) {
    return int32(float(int32((to - from) * 256.0f)) / float(zoom));
}

} // namespace

// A purely vertical movement never reaches the step, so a click with a slightly unsteady hand
// leaves the note's time and length alone.
void PhraseEditorElement::FollowPointerInTime(CxPoint press, const std::function<void(CxPoint now)>& step) {
    // Only a pointer away from the press moves anything.
    FollowPointer(press, [&](CxPoint now) {
        if (now.x == press.x)
            return false;
        step(now);
        return true;
    });
}

void PhraseEditorElement::SetAccentPopupOpener(AccentPopupOpener opener) {
    gAccentOpener.store(opener);
}

// Called with the views locked, before the hit test. It changes the definition first and then
// copies it over the other two lists, so that all three hold the same onsets in the same order and
// an index found under the pointer can be used on the definition.
void PhraseEditorElement::PrepareRhythmPress(Phrase* phrase) {
    phrase->definition.ToMonophonicRhythm();
    // Onsets sound at the rhythm pitch: one never rendered would otherwise have no row to be hit in.
    for (int32 i = 0; i < phrase->definition.CountNotes(); ++i)
        phrase->definition.NoteAt(i).pitch = 60;
    phrase->flattened.Copy(phrase->definition);
    phrase->processed.Copy(phrase->definition);
}

// The definition is the master of a rhythm: edits go there, and this overwrites the processed and
// flattened notes from it before rendering. A change made only in those two lists is lost here.
void PhraseEditorElement::RenderRhythmChange(Phrase* phrase) {
    phrase->processed.Copy(phrase->definition);
    phrase->flattened.Copy(phrase->definition);
    RenderEdited(phrase);
    SetDirty();
}

// Returns true once the pointer has left the press column, even if the length ends up as it was.
// The caller uses that to decide whether there is an edit to record.
bool PhraseEditorElement::DragRhythmNoteLength(CxPoint point, Phrase* phrase, int32 index) {
    UIWindow* window = TargetWindow();
    if (window == nullptr)
        return false;
    PhraseDefinition& notes = phrase->definition;
    const int32 count = notes.CountNotes();
    // RhythmEditMouseDown passes -1 when it could not lock the views to insert its onset, so this
    // check is needed and not just a precaution.
    if (index < 0 || index >= count)
        return false;
    // The end may go as far as the next onset, or the end of the phrase for the last one. This
    // limit and the end below are taken once at the press: each step adds the whole distance from
    // the press to the original end, so rounding does not build up during the drag.
    const int32 limit = index + 1 < count ? notes.NoteAt(index + 1).startbeat : phrase->Length();
    const int32 pressEnd = notes.NoteAt(index).startbeat + notes.NoteAt(index).notelength;
    bool left = false;
    FollowPointerInTime(point, [&](CxPoint now) {
        left = true;
        const uint32 keys = GetModifierKeys();
        const int32 snap = EffectiveSnap(keys);
        PhraseNote& onset = notes.NoteAt(index);
        const int32 end = SnapTimeRound(pressEnd + DragTicks(point.x, now.x, zoom), snap);
        // The shortest length is one grid step or 32 ticks, whichever is larger. The cut to the
        // reach comes afterwards and wins, so an onset squeezed against its neighbour can be
        // shorter than that, down to 1 tick.
        int32 length = std::max({end - onset.startbeat, snap, kShortestOnset});
        const bool overlap = (keys & kModifierShift) != 0 && (keys & kModifierControl) != 0;
        const int32 reach = overlap ? limit + kOverlapAllowance : limit;
        // With an onset at 480 and the next at 720, an end snapped to 780 asks for 300 ticks. That
        // is cut to 720 - 480 = 240, or with Shift and Ctrl to 736 - 480 = 256.
        if (onset.startbeat + length >= reach)
            length = reach - onset.startbeat;
        onset.notelength = std::max(1, length);
        RenderRhythmChange(phrase);
    });
    return left;
}

// The hit decides first. On empty space a plain click clears the selection, while a double click
// or Ctrl makes an onset. On an onset, Ctrl removes it, a single press on its right edge resizes
// it, a double click divides or joins, and anything else drags its start between its neighbours.
void PhraseEditorElement::RhythmEditMouseDown(CxPoint point, uint32 /*buttons*/, int32 clicks,
                                              uint32 modifiers) {
    Phrase* first = PhraseAt(0);
    UIWindow* window = TargetWindow();
    if (first == nullptr || window == nullptr || !window->LockViews())
        return;
    for (Phrase* shown : ShownPhrases())
        PrepareRhythmPress(shown);
    Phrase* phrase = nullptr;
    int32 index = -1;
    bool onRightEdge = false;
    const bool hit = NoteAtPoint(point, &phrase, &index, &onRightEdge);
    // Released before the branches, so that no drag loop is entered with this lock held. Code
    // below that changes or refreshes notes directly locks again for that moment.
    window->UnlockViews();
    const bool ctrl = (modifiers & kModifierControl) != 0;
    if (!hit) {
        if (clicks < 2 && !ctrl) {
            if (window->LockViews()) {
                ClearSelection();
                window->UnlockViews();
            }
            if (noteSelectionMessage != 0 && userContext != nullptr)
                PostSelection(nullptr, -1);
            Redraw(false);
            return;
        }
        // A new strong onset at the pointer, its length then dragged out.
        focusPhrase = savedFocusPhrase;
        const int32 snap = EffectiveSnap(modifiers);
        // Stays -1 if the lock below fails, which makes the length drag return at once.
        int32 created = -1;
        if (window->LockViews()) {
            PhraseNote onset;
            onset.startbeat = TickAtX(point.x, snap, (flags & kRhythmRow) == 0);
            onset.notelength = snap;
            onset.level = kStrong;
            onset.pitch = 60;
            // One onset per start: a new one at another's start takes its place.
            created = first->definition.InsertNote(onset, true);
            RenderRhythmChange(first);
            window->UnlockViews();
        }
        // Raised here and lowered by the same amount after the drag. A return added between the
        // two would leave the window tracking.
        window->AddTracking(1);
        // Outside compact rows the pencil shows the onset made; its length then follows the pointer.
        if ((flags & kRhythmRow) == 0)
            SetCursorShape(kCursorPencil);
        SetCursorShape(kCursorWestEast);
        Redraw(false);
        DragRhythmNoteLength(point, first, created);
        SetCursorShape(kCursorArrow);
        if (window->LockViews()) {
            RefreshRhythm(first);
            window->UnlockViews();
        }
        window->AddTracking(-1);
        Redraw(false);
        return;
    }
    if (ctrl) {
        if (window->LockViews()) {
            phrase->definition.RemoveNote(index);
            RefreshRhythm(phrase);
            window->UnlockViews();
        }
        RecordEdit(kEditNotesChanged);
        Redraw(false);
        return;
    }
    hostRedrawRequested = 1;
    // Set for all three gestures below and cleared after them, so none of these branches may
    // return early.
    dragLoopActive = 1;
    // A double click on the edge falls through to dividing or joining. A third click in a row
    // matches neither case and is handled as a move.
    if (onRightEdge && clicks < 2) {
        window->AddTracking(1);
        SetCursorShape(kCursorPencil);
        if (DragRhythmNoteLength(point, phrase, index))
            RecordEdit(kEditNotesResized);
        SetCursorShape(kCursorArrow);
        window->AddTracking(-1);
    } else if (clicks == 2) {
        // Divided or joined in the edited notes, which then become the onsets.
        const int32 kind = DivideOrJoin(phrase, index, point, modifiers);
        // The flattened notes began as a copy of the definition at the press. The result has to be
        // copied back, because the next press or rhythm change overwrites them from the definition
        // and the division would be gone.
        if (window->LockViews()) {
            phrase->definition.Copy(phrase->flattened);
            window->UnlockViews();
        }
        // A negative kind means there is no edit to record.
        if (kind >= 0)
            RecordEdit(kind, true);
    } else if (DragNoteBetweenNeighbours(point, phrase, index)) {
        RecordEdit(kEditNotesMoved);
    }
    dragLoopActive = 0;
    if (window->LockViews()) {
        RefreshRhythm(phrase);
        window->UnlockViews();
    }
    hostRedrawRequested = 1;
    Redraw(false);
}

// The free form: the start may pass other onsets and is held only inside the phrase.
bool PhraseEditorElement::DragNoteStart(CxPoint point, Phrase* phrase, int32 index) {
    return DragOneNoteStart(point, phrase, index, false);
}

// The bounded form used by the rhythm press: the onset keeps its length and cannot be pushed into
// its neighbours.
bool PhraseEditorElement::DragNoteBetweenNeighbours(CxPoint point, Phrase* phrase, int32 index) {
    return DragOneNoteStart(point, phrase, index, true);
}

// Both start drags run through here and differ only in how the new start is limited. An index out
// of range is clamped to the first or last note, unlike in the length drag, which refuses it. The
// result is true if the start changed at any moment, even if it was dragged back.
bool PhraseEditorElement::DragOneNoteStart(CxPoint point, Phrase* phrase, int32 index,
                                           bool betweenNeighbours) {
    UIWindow* window = TargetWindow();
    PhraseDefinition& notes = phrase->definition;
    const int32 count = notes.CountNotes();
    if (window == nullptr || count == 0)
        return false;
    index = std::clamp(index, 0, count - 1);
    const PhraseNote& pressed = notes.NoteAt(index);
    const int32 pressStart = pressed.startbeat;
    // Between the end of the onset before and the start of the one after.
    const int32 lower =
        index > 0 ? notes.NoteAt(index - 1).startbeat + notes.NoteAt(index - 1).notelength : 0;
    // The onset's own length is taken off, so the bound is for its start: with the one before
    // ending at 240, the next at 720 and a length of 120, the start may lie from 240 to 600.
    const int32 upper =
        (index + 1 < count ? notes.NoteAt(index + 1).startbeat : phrase->Length()) - pressed.notelength;
    window->AddTracking(1);
    SetCursorShape(kCursorWestEast);
    bool moved = false;
    FollowPointerInTime(point, [&](CxPoint now) {
        const int32 snap = EffectiveSnap(GetModifierKeys());
        int32 at = SnapTimeRound(pressStart + DragTicks(point.x, now.x, zoom), snap);
        if (betweenNeighbours) {
            // Where the onset is longer than its gap, upper falls below lower; the inner maximum
            // then pins the start to lower. Limiting comes after snapping, so a start stopped by a
            // neighbour can sit off the grid.
            at = std::min(std::max(at, lower), std::max(lower, upper));
        } else {
            if (at < 0)
                at = 0;
            // A start at or past the end goes one grid step before it: in a phrase of 1920 with a
            // snap of 240, to 1680. Only the start is limited, so the note's tail may run over the
            // end.
            if (at >= phrase->Length())
                at = phrase->Length() - snap;
        }
        // Rendering is skipped while the snapped start stays the same, as it does for most small
        // pointer movements.
        if (at != notes.NoteAt(index).startbeat) {
            moved = true;
            notes.NoteAt(index).startbeat = at;
            RenderRhythmChange(phrase);
        }
    });
    SetCursorShape(kCursorArrow);
    window->AddTracking(-1);
    Redraw(false);
    return moved;
}

// The views stay locked from the hit test to the change, so the index cannot go stale in between.
// Each path out has to unlock them itself.
void PhraseEditorElement::AccentMouseDown(CxPoint point, int32 clicks, uint32 modifiers) {
    UIWindow* window = TargetWindow();
    if (window == nullptr || !window->LockViews())
        return;
    for (Phrase* shown : ShownPhrases())
        PrepareRhythmPress(shown);
    Phrase* phrase = nullptr;
    int32 index = -1;
    const bool hit = NoteAtPoint(point, &phrase, &index, nullptr);
    if (!hit) {
        // A press beside the onsets clears the whole rhythm, in all the phrases shown and not just
        // the one under the pointer.
        for (Phrase* shown : ShownPhrases()) {
            shown->definition.ClearNotes();
            RefreshRhythm(shown);
        }
        window->UnlockViews();
        Redraw(false);
        return;
    }
    if ((modifiers & kModifierControl) != 0) {
        float l, t, r, b;
        // The rectangle is read while the views are still locked; its bottom edge places the
        // pop-up just under the note, at the pointer's x. The lock is given up before the opener
        // runs.
        NoteRect(phrase, phrase->definition.NoteAt(index), &l, &t, &r, &b);
        window->UnlockViews();
        const AccentPopupOpener opener = gAccentOpener.load();
        if (opener == nullptr)
            return;
        // The note is looked up again at each change: the phrase may have left the element, or lost it.
        const int32 noteIndex = index;
        auto lookup = [this, phrase, noteIndex, alive = std::weak_ptr<int>(liveToken)]() -> PhraseNote* {
            // The order matters: the token is tested before anything of this element is touched,
            // and the phrase is looked for by address before it is read.
            if (alive.expired() || std::find(phrases.begin(), phrases.end(), phrase) == phrases.end() ||
                noteIndex >= phrase->definition.CountNotes())
                return nullptr;
            return &phrase->definition.NoteAt(noteIndex);
        };
        opener(window, this, CxPoint(point.x, b), lookup, LevelChangeCallback(phrase));
        return;
    }
    PhraseNote& onset = phrase->definition.NoteAt(index);
    if (onset.level >= 0)
        onset.level = kWeak;
    --onset.level;
    // An accent of -3 has just become -4 and leaves the rhythm; a double click removes the onset
    // at any accent.
    if (clicks == 2 || onset.level < kWeak)
        phrase->definition.RemoveNote(index);
    RefreshRhythm(phrase);
    window->UnlockViews();
    hostRedrawRequested = 1;
    Redraw(false);
}

// The counterpart for phrases on a track row. It edits the flattened notes and commits them, where
// AccentMouseDown edits the definition. A press that hits no onset creates one at the tick under
// the pointer.
void PhraseEditorElement::RowAccentMouseDown(CxPoint point, uint32 modifiers) {
    UIWindow* window = TargetWindow();
    if (window == nullptr || tracks.empty() || tracks[0]->GetKind() == Track::kAudioTrack)
        return;
    Phrase* phrase = nullptr;
    int32 index = -1;
    int32 tick = 0;
    if (!RhythmNoteAtPoint(point, &phrase, &index, &tick) || phrase == nullptr || index < 0) {
        CreateNotes(tick, 60, true, focusPhrase == nullptr, false, false, point, modifiers);
        RecordEdit(kEditNotesCreated);
        return;
    }
    NoteAudition::Note sounded;
    bool sound = false;
    // Stays -1 when the onset has an explicit velocity or the lock fails, and then no edit is
    // recorded at the end.
    int32 edit = -1;
    if (window->LockViews()) {
        PhraseNote& onset = phrase->flattened.NoteAt(index);
        // An explicit velocity is left as it is; an accent steps down and past weak the onset goes.
        if (onset.level < 0) {
            --onset.level;
            Track* track = LaneTrackOf(phrase);
            // The composition saves the accent: the change is a step, as every edit is.
            edit = onset.level < kWeak ? kEditNotesDeleted : kEditNotesChanged;
            if (onset.level < kWeak) {
                phrase->flattened.RemoveNote(index);
                bool removed = false;
                if (phrase->flattened.CountNotes() == 0 && track != nullptr && track->TryLock()) {
                    track->Unlock();
                    // Removing the last onset takes the whole phrase off its track and deletes it.
                    // Both focus pointers are cleared first, or they would point to freed memory.
                    if (focusPhrase == phrase)
                        focusPhrase = nullptr;
                    if (savedFocusPhrase == phrase)
                        savedFocusPhrase = nullptr;
                    if (Phrase* out = track->RemovePhrase(phrase, false, false)) {
                        delete out;
                        removed = true;
                    }
                }
                // If the phrase is still there, it is fitted to the notes it has left and
                // committed.
                if (!removed) {
                    phrase->FitToNotes(false);
                    CommitEdited(phrase);
                }
            } else {
                CommitEdited(phrase);
                sound = track != nullptr;
                sounded.track = track;
                sounded.length = onset.notelength;
                sounded.pitch = 60;
                sounded.velocity = NoteLevelToVelocity(onset.level);
            }
            SetDirty();
        }
        window->UnlockViews();
    }
    // Played only after the views are unlocked, and only for an onset that remains and has a
    // track; a removed one makes no sound.
    if (sound)
        NoteAudition::Sound(NoteAudition::kSelection, {sounded});
    NotifyNoteSelection();
    UpdateFocusPhraseUnderViews();
    Redraw(false);
    if (edit >= 0)
        RecordEdit(edit);
}

void PhraseEditorElement::DragRhythmOut() {
    Phrase* phrase = PhraseAt(0);
    UIWindow* window = TargetWindow();
    if (phrase == nullptr || window == nullptr || !window->LockViews())
        return;
    // Each drag carries a copy of its own, freed by the drop (or by the window when nothing takes it): a
    // shared one could change under a drop still reading it.
    auto copy = std::make_unique<PhraseDefinition>();
    copy->Copy(phrase->definition);
    window->UnlockViews();
    StartRhythmDrag(std::move(copy));
}

void PhraseEditorElement::DragPhraseRhythmOut(Phrase* phrase, bool withVariations) {
    UIWindow* window = TargetWindow();
    if (phrase == nullptr || window == nullptr || !window->LockViews())
        return;
    // The processed notes hold what the variations made of the phrase.
    auto rhythm = std::make_unique<PhraseDefinition>();
    (withVariations ? phrase->processed : phrase->definition).ExtractRhythm(*rhythm);
    window->UnlockViews();
    StartRhythmDrag(std::move(rhythm));
}

// Takes ownership of the rhythm and hands it to the drag message. With no window the pointer is
// still owned here, so the rhythm is freed on return.
void PhraseEditorElement::StartRhythmDrag(std::unique_ptr<PhraseDefinition> rhythm) {
    UIWindow* window = TargetWindow();
    if (window == nullptr || rhythm == nullptr)
        return;
    rhythm->flags |= kDraggedRhythm;
    // Drawn before the release below, which empties the pointer. The image may be null, and the
    // drag then starts without a picture and with another offset. It stays owned here and is freed
    // on return.
    const std::unique_ptr<CxBufferWindow> image(RenderRhythmPreview(*rhythm, 128, 64));
    CxMessage drag(kPhraseDrag);
    drag.AddBool("delete_phrase", true);
    // From here the message carries a bare pointer, and the delete_phrase entry tells the receiver
    // that the rhythm is its to free.
    drag.AddPointer("phrase", rhythm.release());
    window->StartDrag(drag, image.get(), image != nullptr ? CxPoint(4, 4) : CxPoint(8, 8));
}
