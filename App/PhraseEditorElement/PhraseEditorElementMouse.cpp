// Press routing by mode, the two note hit tests, pointer-to-time and pointer-to-pitch, the selection
// rules of a click, the messages that tell the owner what was clicked, and the rubber band.
#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include "App/PhraseEditorElement/LaneNoteHold.h"
#include "App/PhraseEditorElement/NoteAudition.h"

#include "BaseClasses/Phrases/NoteResolution.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PitchToRelativeNote.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Turns a mouse press into selection, editing, sound and messages. MouseDown picks a handler by
// mode; the note handlers hit-test the point, update the selected flags in the flattened notes and
// then run a drag, a creation or a rubber band in a loop that lasts until the button is released.
// The drags are not handed a note, so the selection has to be right before they start. Painting
// shares the geometry, flags and band corners, which is why they are mostly touched between
// LockViews and UnlockViews, while sounds and messages follow after the unlock.
constexpr uint32 kShiftMask = 0x181;
constexpr int64 kFirstMovePoll = 4000;
// Pixels at the right end of a note that count as its length edge; NoteAtPoint further limits the
// zone to the right half of the note.
constexpr float kRightEdgeZone = 10.0f;
constexpr float kBandMinimum = 8.0f;
constexpr uint64 kPitchColumnPresses = 0x10000000ull;
constexpr uint64 kRhythmDragSource = 0x40000000ull;
constexpr uint64 kRhythmEditable = 0x80000000ull;
constexpr uint64 kRhythmDragEnabled = 0x200000000ull;

// Set by presses in the track lane and lane note modes. The pointer does not own the element, so
// ForgetLastPressed has to run before an element goes away.
std::atomic<PhraseEditorElement*> gLastPressed{nullptr};
// Presses on lane notes under way, and whether a rebuild waited for them.
std::atomic<int32> gLaneNotePresses{0};
std::atomic<bool> gLaneRebuildDeferred{false};
std::atomic<PhraseEditorElement::EditRecorder> gRecorder{nullptr};

// Both ends are inclusive: a phrase at 0 with length 768 still overlaps a range that begins at
// 768. The sum is taken in 64 bits so that a late start plus a long length cannot overflow.
bool Overlaps(const Phrase* phrase, int32 from, int32 to) {
    return phrase->start <= to && int64(phrase->start) + phrase->SourceLength() >= from;
}

} // namespace

// The kind is the index into the table, so the order of the texts has to follow the edit kinds,
// and a new kind needs its text at the same position. A negative or too large kind gets the
// general text.
const char* PhraseEditorElement::EditStepName(int32 kind) {
    static const char* const names[] = {"Notes created",
                                        "Notes moved",
                                        "Notes resized",
                                        "Notes deleted",
                                        "Notes changed",
                                        "Chord edited",
                                        "Phrase drawn (line)",
                                        "Phrase drawn (line)",
                                        "Line phrase endpoint moved",
                                        "Freehand phrase endpoint moved",
                                        "Phrase magnet changed",
                                        "Note divided",
                                        "Notes joined",
                                        "Phrase replaced",
                                        "Phrase muted/unmuted",
                                        "Envelope point removed",
                                        "Envelope point moved",
                                        "MIDI file dropped"};
    if (kind < 0 || kind >= int32(std::size(names)))
        return "Note editing";
    return names[kind];
}

void PhraseEditorElement::SetEditRecorder(EditRecorder recorder) {
    gRecorder.store(recorder);
}

void PhraseEditorElement::RecordEdit(int32 kind, bool withoutContext) const {
    // Loaded once, so the null test and the call use the same function even if another thread
    // replaces the recorder in between. Without a user context the edit is reported only when the
    // caller asks for it, and the recorder then receives a null context.
    const EditRecorder recorder = gRecorder.load();
    if ((userContext != nullptr || withoutContext) && recorder != nullptr)
        recorder(userContext, kind);
}

PhraseEditorElement* PhraseEditorElement::LastPressed() {
    return gLastPressed.load();
}

// True while at least one press in lane note mode is inside MouseDown, where the count is raised
// and lowered. It pairs with DeferLaneRebuild: the request left there is picked up when the last
// such press ends.
bool LaneNotesHeld() {
    return gLaneNotePresses.load() > 0;
}

void DeferLaneRebuild() {
    gLaneRebuildDeferred.store(true);
}

// The exchange clears the pointer only if it still names this element, so a press on another
// element that happened meanwhile is kept.
void PhraseEditorElement::ForgetLastPressed(PhraseEditorElement* element) {
    PhraseEditorElement* expected = element;
    gLastPressed.compare_exchange_strong(expected, nullptr);
}

// A host's window takes precedence over the element's own, and the result can be null when the
// element is not attached, so callers test it.
UIWindow* PhraseEditorElement::TargetWindow() const {
    if (hostWindow != nullptr)
        return hostWindow;
    if (hostView != nullptr && hostView->Window() != nullptr)
        return hostView->Window();
    return Window();
}

void PhraseEditorElement::Redraw(bool now) {
    UIWindow* window = TargetWindow();
    if (window == nullptr)
        return;
    // Layout moves the frames under the view lock. Asked from a thread that may hold the composition, the
    // lock is only tried: refused, the whole window is painted at the next pass instead.
    if (!window->TryLockViews()) {
        window->InvalidateAll();
        return;
    }
    // A hosted element invalidates the whole host view, not just its own frame. The frame is
    // copied under the lock and the lock released before the window is asked to paint.
    const CxRect area = hostView != nullptr ? hostView->Frame() : Frame();
    window->UnlockViews();
    window->Invalidate(area, now ? 3 : 0);
}

// Gives null for a standalone element, for a null phrase and for a phrase whose track is not of
// the class Track.
Track* PhraseEditorElement::LaneTrackOf(const Phrase* phrase) const {
    if (tracks.empty() || phrase == nullptr)
        return nullptr;
    return dynamic_cast<Track*>(phrase->track);
}

// Zoom is the width of a tick in 1/256 pixel: at zoom 64, a point 100 pixels into the note area
// lies 100 * 256 / 64 = 400 ticks after visibleStart. Points left of the note area give
// visibleStart itself, without snapping. A zoom below 1 is taken as 1 to avoid dividing by zero.
int32 PhraseEditorElement::TickAtX(float x, int32 snap, bool floor) const {
    const float edge = NoteAreaLeft();
    if (x < edge + margin)
        return visibleStart;
    int32 tick = visibleStart + int32(float(int32((x - edge - margin) * 256.0f)) / float(std::max(1, zoom)));
    if (snap > 0) {
        tick = floor ? SnapTimeFloor(tick, snap) : SnapTimeRound(tick, snap);
        // Leaves room for one grid step before the end: with visibleEnd 3072 and a snap of 192 the
        // last tick returned is 2880. Without a snap the end itself can be returned.
        tick = std::min(tick, visibleEnd - snap);
    } else {
        tick = std::min(tick, visibleEnd);
    }
    return tick;
}

// Rows count upward from the bottom edge. With no margin or scroll, a bottom at 200, rows 10 high
// and y at 155, the quotient is 4.5, so the result is bottomPitch + 4. With checkBounds a point
// outside the rows gives -1, which callers must test before using it as a pitch.
int32 PhraseEditorElement::RowPitchAtY(float y, bool checkBounds) const {
    const CxRect frame = Frame();
    if (checkBounds && (y < frame.top + margin || y > frame.bottom - margin))
        return -1;
    return bottomPitch + int32((frame.bottom - margin - float(verticalScroll) - y) / rowHeight);
}

// Returns the first shown phrase that has a note under the point, leaving the outputs untouched on
// a miss. Inside that phrase a standalone element prefers the note with the highest lane index,
// while on tracks the first match wins. Disabled notes are skipped in a standalone element unless
// kHitDisabledNotes is set.
bool PhraseEditorElement::NoteAtPoint(CxPoint point, Phrase** phrase, int32* index, bool* onRightEdge) const {
    const bool own = tracks.empty();
    const bool edited = mode == kModePhraseEditor || mode == kModeLaneNotes;
    const float viewTop = Frame().top;
    for (Phrase* candidate : ShownPhrases()) {
        if (!Overlaps(candidate, visibleStart, visibleEnd))
            continue;
        // The index returned refers to the definition chosen here: flattened in the two modes that
        // edit notes, processed elsewhere. Using it on the other one could reach a different note.
        const PhraseDefinition& notes = edited ? candidate->flattened : candidate->processed;
        int32 found = -1;
        int32 foundLane = -1;
        float foundLeft = 0;
        float foundRight = 0;
        for (int32 i = 0; i < notes.CountNotes(); ++i) {
            const PhraseNote& note = notes.NoteAt(i);
            if (note.IsDeleted() || note.pitch < 0)
                continue;
            if (own && (note.noteflags & kNoteDisabled) != 0 && (flags & kHitDisabledNotes) == 0)
                continue;
            float l, t, r, b;
            NoteRect(candidate, note, &l, &t, &r, &b);
            if (t < viewTop)
                continue;
            // Drum notes are hit over double width, extended to the left by their own width: a
            // note from 100 to 110 reacts from 90 to 110.
            if ((flags & kDrumStyle) != 0)
                l = 2.0f * l - r;
            if (!(l <= point.x && point.x < r && t <= point.y && point.y < b))
                continue;
            const int32 lane = (LaneLayer() == 1 ? note.editmark2 : note.editmark1) & 0x0F;
            if (found < 0 || (own && lane > foundLane)) {
                found = i;
                foundLane = lane;
                foundLeft = l;
                foundRight = r;
                if (!own)
                    break;
            }
        }
        if (found >= 0) {
            *phrase = candidate;
            *index = found;
            // On a short note the midpoint test keeps the left half free for moving. A note from
            // 100 to 112 has its edge zone right of 106, not right of 102. Drum style and rhythm
            // rows have no length edge.
            if (onRightEdge != nullptr)
                *onRightEdge = (flags & (kDrumStyle | kRhythmRow)) == 0 &&
                               point.x > foundRight - kRightEdgeZone &&
                               point.x > (foundLeft + foundRight) / 2.0f;
            return true;
        }
    }
    return false;
}

// Finds the note whose start is horizontally closest to the point, within a reach of a quarter of
// its height, so 5 pixels to either side for a note 20 high. If the caller passes a tick, it
// receives the snapped time even on a miss, and a note starting exactly there serves as a second
// choice.
bool PhraseEditorElement::RhythmNoteAtPoint(CxPoint point, Phrase** phrase, int32* index, int32* tick) const {
    int32 snapped = 0;
    if (tick != nullptr) {
        snapped = TickAtX(point.x, EffectiveSnap(GetModifierKeys()), false);
        *tick = snapped;
    }
    const bool own = tracks.empty();
    const float viewTop = Frame().top;
    int32 best = 10000000;
    Phrase* bestPhrase = nullptr;
    int32 bestIndex = -1;
    for (Phrase* candidate : ShownPhrases()) {
        if (!Overlaps(candidate, visibleStart, visibleEnd))
            continue;
        const PhraseDefinition& notes = candidate->flattened;
        for (int32 i = 0; i < notes.CountNotes(); ++i) {
            float l, t, r, b;
            NoteRect(candidate, notes.NoteAt(i), &l, &t, &r, &b);
            if (t < viewTop)
                continue;
            const float reach = std::round((b - t) * 0.25f);
            const bool inside = own ? (l - reach <= point.x && point.x < l + reach)
                                    : (l - reach <= point.x && point.x <= l + reach);
            if (!inside)
                continue;
            const float distance = std::fabs(point.x - l);
            if (distance < float(best)) {
                // The distance is stored in whole pixels, so with 2 stored from 2.7 a later note
                // at 2.3 does not replace the earlier one. On such near ties the first note found
                // stays.
                best = int32(distance);
                bestPhrase = candidate;
                bestIndex = i;
            }
        }
    }
    if (bestPhrase == nullptr && tick != nullptr && phrase != nullptr && index != nullptr) {
        for (Phrase* candidate : ShownPhrases()) {
            const PhraseDefinition& notes = candidate->flattened;
            for (int32 i = 0; i < notes.CountNotes(); ++i) {
                if (candidate->start + notes.NoteAt(i).startbeat == snapped) {
                    *phrase = candidate;
                    *index = i;
                    return true;
                }
            }
        }
    }
    if (bestPhrase == nullptr)
        return false;
    if (phrase != nullptr)
        *phrase = bestPhrase;
    if (index != nullptr)
        *index = bestIndex;
    return true;
}

// Without arrays it counts the selected notes and ignores max, which lets a caller size its
// buffers first. With arrays it fills both in step, one index and one phrase per note, and stops
// at max. Deleted notes are left out.
int32 PhraseEditorElement::CollectSelectedNoteRefs(int32* indexes, Phrase** refPhrases, int32 max) const {
    int32 count = 0;
    for (Phrase* phrase : ShownPhrases()) {
        // On tracks, a phrase that has a source and is not detached from it contributes nothing.
        if (!tracks.empty() && phrase->source != nullptr && !phrase->sourcedetached)
            continue;
        const PhraseDefinition& notes = SelectionDefinition(phrase);
        for (int32 i = 0; i < notes.CountNotes(); ++i) {
            if ((notes.NoteAt(i).noteflags & PhraseNote::kSelected) == 0 || notes.NoteAt(i).IsDeleted())
                continue;
            if (indexes != nullptr && refPhrases != nullptr) {
                if (count >= max)
                    return count;
                indexes[count] = i;
                refPhrases[count] = phrase;
            }
            ++count;
        }
    }
    return count;
}

// The focus is the one phrase that holds selected notes. With selections in two phrases, or in
// none, it becomes null. The result tells whether the focus changed, so that callers can redraw
// just then.
bool PhraseEditorElement::UpdateFocusPhrase() {
    Phrase* holder = nullptr;
    int32 holders = 0;
    for (Phrase* phrase : ShownPhrases()) {
        if (phrase->flattened.CountSelected() > 0) {
            holder = phrase;
            ++holders;
        }
    }
    Phrase* focus = holders == 1 ? holder : nullptr;
    const bool changed = focus != focusPhrase;
    focusPhrase = focus;
    return changed;
}

bool PhraseEditorElement::UpdateFocusPhraseUnderViews() {
    // Painting reads the focus; a press on the mouse worker changes it.
    UIWindow* window = TargetWindow();
    // The focus is updated even if there is no window or the lock is refused; the flag makes sure
    // that a lock is released only if it was obtained.
    const bool locked = window != nullptr && window->LockViews();
    const bool changed = UpdateFocusPhrase();
    if (locked)
        window->UnlockViews();
    return changed;
}

// A null phrase with index -1 reports that nothing is selected. The user context is preferred as
// receiver over the window, and a message code of 0 turns the reports off.
void PhraseEditorElement::PostSelection(Phrase* phrase, int32 index) {
    if (noteSelectionMessage == 0)
        return;
    CxMessage message(noteSelectionMessage);
    message.AddPointer("phrase", phrase);
    message.AddInt32("note_ix", index);
    message.AddPointer("editor", this);
    if (userContext != nullptr) {
        userContext->PostMessage(&message, true, 0);
    } else if (UIWindow* window = TargetWindow()) {
        window->PostMessage(&message);
    }
}

// One selected note is reported with its own index. With several, the index is 0 and the phrase is
// the one holding the second selected note, so a receiver cannot take the index as the full
// selection.
void PhraseEditorElement::NotifyNoteSelection() {
    Phrase* phrase = nullptr;
    int32 index = -1;
    int32 count = 0;
    for (Phrase* candidate : ShownPhrases()) {
        const PhraseDefinition& notes = candidate->flattened;
        for (int32 i = 0; i < notes.CountNotes(); ++i) {
            if ((notes.NoteAt(i).noteflags & PhraseNote::kSelected) == 0)
                continue;
            ++count;
            if (count == 1) {
                phrase = candidate;
                index = i;
            } else if (count == 2) {
                phrase = candidate;
                index = 0;
            }
        }
    }
    PostSelection(count > 0 ? phrase : nullptr, count > 0 ? index : -1);
}

// The first span containing the tick decides, with its end exclusive; outside the spans the answer
// is false. The double modulo keeps negative pitches in the table: -1 gives (-1 + 12) % 12 = 11.
bool PhraseEditorElement::PitchInScaleSpan(int32 tick, int32 pitch) const {
    for (const auto& span : scaleSpans) {
        if (span->start <= tick && tick < span->start + span->length)
            return span->marks[((pitch % 12) + 12) % 12] != 0;
    }
    return false;
}

// The x values count from the left of the frame, as RubberBand stores them, and y values are plain
// view coordinates. The corners may come in either order, since a band can be pulled left or up.
// Times are not snapped, so the band follows the pointer exactly.
void PhraseEditorElement::BandRange(float x0, float y0, float x1, float y1, int32* lo, int32* hi, int32* from,
                                    int32* to) const {
    const int32 p0 = RowPitchAtY(y0, true);
    const int32 p1 = RowPitchAtY(y1, true);
    const float left = Frame().left;
    const int32 t0 = TickAtX(left + x0, 0, false);
    const int32 t1 = TickAtX(left + x1, 0, false);
    *lo = std::min(p0, p1);
    *hi = std::max(p0, p1);
    *from = std::min(t0, t1);
    *to = std::max(t0, t1);
}

bool PhraseEditorElement::BandNoteInside(int32 pitch, int32 start, int32 length, int32 lo, int32 hi,
                                         int32 from, int32 to) const {
    // Drum notes are tested with a fixed length of 16 ticks in place of their own. The comparison
    // includes both ends: a note from 96 to 192 is still inside a band beginning at 192.
    const int32 shown = (flags & kDrumStyle) != 0 ? 16 : length;
    return lo <= pitch && pitch <= hi && from <= start + shown && start <= to;
}

// Reads the corners from rubberBand, which RubberBand fills just before the call; the float
// parameters are there because the selection functions share one signature. It runs at each band
// step and also clears the flag of live pitched notes outside, so notes the band withdraws from
// are deselected again.
void PhraseEditorElement::SelectNotesInBand(int32 phase, float, float, float, float) {
    int32 lo, hi, from, to;
    BandRange(rubberBand[0], rubberBand[1], rubberBand[2], rubberBand[3], &lo, &hi, &from, &to);
    std::vector<std::pair<Phrase*, int32>> marked;
    for (Track* track : tracks) {
        for (int32 p = 0; p < track->TrackPhraseCount(); ++p) {
            Phrase* phrase = track->TrackPhraseAt(p);
            for (int32 i = 0; i < phrase->flattened.notes.count; ++i) {
                PhraseNote& note = phrase->flattened.notes[i];
                if (note.pitch < 0 || note.IsDeleted())
                    continue;
                if (BandNoteInside(note.pitch, phrase->start + note.startbeat, note.notelength, lo, hi, from,
                                   to)) {
                    // Tested before the flag is set, so that the list holds just the notes that
                    // entered the band in this step. Notes already selected are not sounded again
                    // while the band grows.
                    if ((note.noteflags & PhraseNote::kSelected) == 0)
                        marked.emplace_back(phrase, i);
                    note.noteflags |= PhraseNote::kSelected;
                } else {
                    note.noteflags &= ~PhraseNote::kSelected;
                }
            }
        }
    }
    SoundBandNotes(phase, marked);
}

void PhraseEditorElement::SelectEditedNotesInBand(int32 phase, float, float, float, float) {
    Phrase* phrase = PhraseAt(0);
    if (phrase == nullptr)
        return;
    int32 lo, hi, from, to;
    BandRange(rubberBand[0], rubberBand[1], rubberBand[2], rubberBand[3], &lo, &hi, &from, &to);
    std::vector<std::pair<Phrase*, int32>> marked;
    for (int32 i = 0; i < phrase->flattened.notes.count; ++i) {
        PhraseNote& note = phrase->flattened.notes[i];
        if (note.IsDeleted())
            continue;
        // The pitch is resolved on copies of the note and the chord, which keeps the stored note
        // and the element's chord as they are while the band is pulled.
        PhraseNote resolved = note;
        Chord own = chord;
        const int32 pitch = ResolveNotePitch(resolved, &own, &scale, false, false, 0, 0, true);
        if (pitch < 0)
            continue;
        if (BandNoteInside(pitch, note.startbeat + phrase->start, note.notelength, lo, hi, from, to)) {
            if ((note.noteflags & PhraseNote::kSelected) == 0)
                marked.emplace_back(phrase, i);
            note.noteflags |= PhraseNote::kSelected;
        } else {
            note.noteflags &= ~PhraseNote::kSelected;
        }
    }
    SoundBandNotes(phase, marked);
}

// Phase 0 marks the first step of a band and rearms the silencing. It stays armed until SoundNotes
// reports success, so a step that sounds nothing does not use it up.
void PhraseEditorElement::SoundBandNotes(int32 phase, const std::vector<std::pair<Phrase*, int32>>& notes) {
    if (phase == 0)
        bandSilenced = false;
    // Notes already sounding from this band keep sounding; only the band's first notes silence.
    if (SoundNotes(NoteAudition::kBandSelection, notes, false, !bandSilenced))
        bandSilenced = true;
}

// Selects whole phrases: one processed note touching the band is enough. The selection is reset
// first, so a phrase the band has left drops out, while tracks with a group edit state other than
// 0 keep theirs.
void PhraseEditorElement::SelectPhrasesInBand(int32 /*phase*/, float x0, float y0, float x1, float y1) {
    int32 lo, hi, from, to;
    BandRange(x0, y0, x1, y1, &lo, &hi, &from, &to);
    for (Track* track : tracks) {
        if (track->GetGroupEditState() != 0)
            continue;
        for (int32 p = 0; p < track->TrackPhraseCount(); ++p) {
            Phrase* phrase = track->TrackPhraseAt(p);
            phrase->selected = false;
            for (const PhraseNote& note : phrase->processed.notes) {
                if (note.pitch >= 0 && lo <= note.pitch && note.pitch <= hi &&
                    phrase->start + note.startbeat + note.notelength >= from &&
                    phrase->start + note.startbeat <= to) {
                    phrase->selected = true;
                    break;
                }
            }
        }
    }
}

// Scrolls by half the distance the pointer lies beyond the limit, so it speeds up further out: 20
// pixels left of the visible lanes gives a step of -10. On the right the zone begins 32 pixels
// before the edge. The result is true only if the offset really moved, so at the end of the data
// it is false.
bool PhraseEditorElement::ScrollForBand(float x) {
    // A standalone element scrolls its parent; a hosted one its host, whose lanes start after the
    // header column.
    UIView* scroller = hostView != nullptr ? hostView : Parent();
    if (scroller == nullptr || !scroller->DataRect().IsValid())
        return false;
    const CxRect seen = scroller->Frame();
    const float inset = hostView != nullptr ? 6.0f + hostLeftColumns : scroller->insetLeft;
    const CxPoint offset = scroller->ScrollOffset();
    float step = 0.0f;
    if (x < seen.left + inset)
        step = -std::round((seen.left + inset - x) / 2.0f);
    else if (x > seen.right - 32.0f)
        step = std::round((x + 32.0f - seen.right) / 2.0f);
    if (step == 0.0f)
        return false;
    // ScrollTo keeps the offset inside the data.
    scroller->ScrollTo(CxPoint(std::max(0.0f, offset.x + step), offset.y));
    return scroller->ScrollOffset().x != offset.x;
}

// Returns true if a band was pulled, and false if there is no window or the button was released
// before the pointer moved sideways, which leaves a plain click. The given function is called
// under the view lock at each step, so it must not wait for input itself.
bool PhraseEditorElement::RubberBand(CxPoint point, void (PhraseEditorElement::*selectFn)(int32, float, float,
                                                                                          float, float)) {
    UIWindow* window = TargetWindow();
    if (window == nullptr)
        return false;
    CxPoint now = point;
    uint32 buttons = 0;
    for (;;) {
        window->GetMouse(&now, &buttons);
        if (buttons == 0 || !window->IsValid())
            return false;
        // Only horizontal movement starts the band; a purely vertical one keeps waiting here.
        if (now.x != point.x)
            break;
        UIWindow::SnoozeTracking(kFirstMovePoll);
    }
    float left = Frame().left;
    // The anchor is kept relative to the frame's left edge. Scrolling shifts the frame, and
    // re-reading its left in the loop below keeps the band attached to the same notes.
    const float x0 = point.x - left;
    const float y0 = point.y;
    if (window->LockViews()) {
        rubberBand[0] = x0;
        rubberBand[1] = y0;
        rubberBand[2] = x0 + kBandMinimum;
        rubberBand[3] = y0 + kBandMinimum;
        window->UnlockViews();
    }
    Redraw(false);
    int32 phase = 0;
    // An impossible position makes the first pass count as a movement, so the selection is
    // computed at once.
    CxPoint previous(-100000.0f, -100000.0f);
    while (buttons != 0 && window->IsValid()) {
        // Near the visible edges the view scrolls; the anchor stays on the content it was pressed on.
        if (window->LockViews()) {
            const bool scrolled = ScrollForBand(now.x);
            left = Frame().left;
            window->UnlockViews();
            // After a scroll other notes lie under a resting pointer, so the remembered position
            // is discarded to force a new selection.
            if (scrolled)
                previous = CxPoint(-100000.0f, -100000.0f);
        }
        if (now.x != previous.x || now.y != previous.y) {
            previous = now;
            float x1 = now.x - left;
            float y1 = now.y;
            // The band never collapses: the far corner keeps its distance on the side it lies.
            x1 = x1 >= x0 ? std::max(x1, x0 + kBandMinimum) : std::min(x1, x0 - kBandMinimum);
            y1 = y1 >= y0 ? std::max(y1, y0 + kBandMinimum) : std::min(y1, y0 - kBandMinimum);
            if (window->LockViews()) {
                // The corners have to be stored before the call, because two of the selection
                // functions read them from the array instead of their arguments.
                rubberBand[2] = x1;
                rubberBand[3] = y1;
                (this->*selectFn)(phase, x0, y0, x1, y1);
                SetDirty();
                window->UnlockViews();
            }
            phase = 1;
            Redraw(false);
        }
        window->PumpPendingMessages();
        UIWindow::SnoozeTracking(kFirstMovePoll);
        window->GetMouse(&now, &buttons);
    }
    // Both x values go back to -1 under the lock, so painting cannot see a half-reset band.
    if (window->LockViews()) {
        rubberBand[0] = -1.0f;
        rubberBand[2] = -1.0f;
        window->UnlockViews();
    }
    Redraw(false);
    return true;
}

// Routes by mode and leaves the rest to the handlers. A preview reacts just in its pitch column. A
// rhythm element set up as a drag source does nothing but drag, even if it is editable too;
// otherwise button 2 on an editable one sets accents. The envelope modes ignore button 2 and
// rhythm rows.
void PhraseEditorElement::MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) {
    switch (mode) {
    case kModePreview:
        if ((flags & kPitchColumnPresses) != 0 && (flags & kPitchColumn) != 0 && (flags & kRhythmRow) == 0 &&
            point.x >= Frame().left && point.x < Frame().left + pitchColumnWidth)
            EditorMouseDown(point, buttons, clicks, modifiers);
        return;
    case kModeTrackLane:
        gLastPressed.store(this);
        LaneMouseDown(point, buttons, clicks, modifiers);
        return;
    case kModePhraseEditor:
        EditorMouseDown(point, buttons, clicks, modifiers);
        return;
    case kModeRhythm:
        if ((flags & kRhythmDragSource) != 0) {
            if ((flags & kRhythmDragEnabled) != 0)
                DragRhythmOut();
            return;
        }
        if ((flags & kRhythmEditable) == 0)
            RhythmGridMouseDown(point, buttons, clicks, modifiers);
        else if (buttons == 2)
            AccentMouseDown(point, clicks, modifiers);
        else
            RhythmEditMouseDown(point, buttons, clicks, modifiers);
        return;
    case kModeLaneNotes: {
        gLastPressed.store(this);
        // The notes this press selects and drags live in the edit copies until it commits them.
        struct Hold {
            Context* context;
            explicit Hold(Context* lane) : context(lane) { gLaneNotePresses.fetch_add(1); }
            ~Hold() {
                // The order of the tests matters: only the press that brings the count to zero
                // takes the deferred flag, so overlapping presses ask for the rebuild once, after
                // the last has finished. Being a destructor, it covers the early returns below as
                // well.
                if (gLaneNotePresses.fetch_sub(1) == 1 && gLaneRebuildDeferred.exchange(false) &&
                    context != nullptr)
                    context->PostWhat(FourCC("Upda"), true, 0);
            }
        } hold(userContext);
        const bool compact = (flags & kRhythmRow) != 0;
        // In a compact row, Control or Alt sends the press to the accents instead of the notes.
        // Button 2 does the same there, and elsewhere asks the context to open its menu.
        if (buttons != 2 && (!compact || (modifiers & (kModifierControl | kModifierAlt)) == 0)) {
            NoteEditMouseDown(point, buttons, clicks, modifiers);
            return;
        }
        if (!tracks.empty() && tracks[0]->GetKind() == Track::kAudioTrack)
            return;
        if (compact) {
            RowAccentMouseDown(point, modifiers);
            return;
        }
        if (userContext != nullptr) {
            CxMessage open(FourCC("open"));
            open.AddPoint("pos", point);
            userContext->PostMessage(&open, true, 0);
        }
        return;
    }
    case kModeGlobalEnvelope:
    case kModePhraseEnvelope:
        if ((flags & kRhythmRow) != 0 || buttons == 2)
            return;
        EnvelopeMouseDown(point, buttons, clicks, modifiers);
        return;
    default:
        return;
    }
}

// The point is passed on unchanged, in the coordinates of the press. The window receives the
// request when there is no user context.
void PhraseEditorElement::PostMenuRequest(CxPoint point) {
    CxMessage open(FourCC("open"));
    open.AddPoint("pos", point);
    if (userContext != nullptr)
        userContext->PostMessage(&open, true, 0);
    else if (UIWindow* window = TargetWindow())
        window->PostMessage(&open);
}

// Edits notes in track lanes. A press on a note adjusts the selection and then divides, resizes or
// moves; a press on empty space creates a note, or clears the selection and pulls a band. Each
// completed edit is reported once through RecordEdit, after its drag has ended.
void PhraseEditorElement::NoteEditMouseDown(CxPoint point, uint32 /*buttons*/, int32 clicks,
                                            uint32 modifiers) {
    UIWindow* window = TargetWindow();
    const bool compact = (flags & kRhythmRow) != 0;
    const bool ctrl = (modifiers & kModifierControl) != 0;
    const bool alt = (modifiers & kModifierAlt) != 0;
    const bool shift = (modifiers & kShiftMask) != 0;
    const bool drum = (flags & kDrumStyle) != 0;
    auto create = [&] {
        // Pitched rows snap down, so the note starts in the grid cell that was clicked: tick 150
        // with a snap of 96 gives 96. Compact rows and drums snap to the nearest line, here 192,
        // because their notes are aimed at by their start.
        const int32 tick = TickAtX(point.x, EffectiveSnap(modifiers), !(compact || drum));
        // A compact row has no pitch axis, so its notes are created at 60. Elsewhere a point
        // outside the rows gives -1 and nothing is created.
        const int32 pitch = compact ? 60 : RowPitchAtY(point.y, true);
        if (pitch < 0)
            return;
        CreateNotes(tick, pitch, compact || drum, !(compact && focusPhrase != nullptr),
                    ctrl && alt && !compact, !drum, point, modifiers);
        RecordEdit(kEditNotesCreated);
    };
    // Comes before the hit test, so with Control and Shift a note can be created on top of an
    // existing one.
    if (ctrl && shift && !compact) {
        create();
        return;
    }
    if (!tracks.empty() && tracks[0]->GetKind() == Track::kAudioTrack)
        return;
    Phrase* phrase = nullptr;
    int32 index = -1;
    bool onRightEdge = false;
    bool hit = false;
    {
        // The hit test reads the geometry the paint lays out.
        const bool locked = window != nullptr && window->LockViews();
        hit = compact ? RhythmNoteAtPoint(point, &phrase, &index, nullptr)
                      : NoteAtPoint(point, &phrase, &index, &onRightEdge);
        if (locked)
            window->UnlockViews();
    }
    if (hit && index < 0)
        return;
    if (hit) {
        PhraseNote& note = phrase->flattened.NoteAt(index);
        // Remembered before the flag is changed; the steps below depend on the state at the moment
        // of the press.
        const bool wasSelected = (note.noteflags & PhraseNote::kSelected) != 0;
        bool justToggled = false;
        bool changed = false;
        if (ctrl) {
            const bool held = window != nullptr && window->IsHeldOrDragged();
            if (window != nullptr && window->LockViews()) {
                PhraseNote& target = phrase->flattened.NoteAt(index);
                // Control on a selected note removes it from the selection if the button is
                // already up, but keeps it if a hold or drag has begun, as the notes are then to
                // be copied. An unselected note is added in both cases. A toggle without a hold
                // sets justToggled, which skips the editing further down.
                if (wasSelected && !held) {
                    target.noteflags &= ~PhraseNote::kSelected;
                    justToggled = true;
                } else if (!wasSelected) {
                    target.noteflags |= PhraseNote::kSelected;
                    justToggled = !held;
                }
                window->UnlockViews();
            }
            changed = justToggled || !wasSelected;
            if (!wasSelected)
                SoundNotes(NoteAudition::kSelection, {{phrase, index}}, false);
            NotifyNoteSelection();
        } else if (!wasSelected) {
            if (window != nullptr && window->LockViews()) {
                // The old selection is cleared and the note marked under one lock, so painting
                // does not catch the state in between. Pressing a note that is already selected
                // skips this, which lets a whole selection be dragged by one of its notes.
                ClearSelection();
                MarkNoteSelected(phrase, index);
                window->UnlockViews();
            }
            changed = true;
            SoundNotes(NoteAudition::kSelection, {{phrase, index}}, false);
            if (noteSelectionMessage != 0 && userContext != nullptr)
                PostSelection(phrase, index);
        }
        if (changed)
            UpdateFocusPhraseUnderViews();
        SetDirty();
        Redraw(false);
        hostRedrawRequested = 1;
        dragLoopActive = 1;
        if (!justToggled) {
            if (clicks == 2) {
                // A negative kind means that there is no step to record.
                const int32 kind = DivideOrJoin(phrase, index, point, modifiers);
                if (kind >= 0)
                    RecordEdit(kind);
            } else if (onRightEdge) {
                // A tracking loop as the note drag is: the window then keeps rebuilds from freeing the
                // lane under it.
                if (window != nullptr)
                    window->AddTracking(1);
                const int32 resized = DragNoteLengths(point, false, modifiers);
                if (window != nullptr)
                    window->AddTracking(-1);
                if (resized != 0)
                    RecordEdit(kEditNotesResized);
            } else {
                // Reaching this with Control means the press was held, which asks for a copy. The
                // duplicates are made in the phrases with selected notes before the drag starts,
                // since the drag works on what it finds.
                if (ctrl && !compact && window != nullptr && window->LockViews()) {
                    for (Phrase* touched : ShownPhrases()) {
                        if (touched->flattened.CountSelected() > 0)
                            touched->flattened.DuplicateSelected();
                    }
                    window->UnlockViews();
                }
                if (DragSelectedNotes(point, false, modifiers))
                    RecordEdit(kEditNotesMoved);
            }
        }
        // Reset on the common way out of the paths above; a return added between the two
        // assignments would leave the drag marked as running.
        dragLoopActive = 0;
        return;
    }
    if (clicks == 2 || (ctrl && !compact) || (compact && ctrl)) {
        create();
        return;
    }
    // Empty space, single click.
    savedFocusPhrase = focusPhrase;
    // The first track with MIDI input enabled becomes the current one, or null if none has it.
    currentTrack = nullptr;
    for (Track* track : tracks) {
        if (track->IsMidiInputEnabled()) {
            currentTrack = track;
            break;
        }
    }
    if (window != nullptr && window->LockViews()) {
        ClearSelection();
        focusPhrase = nullptr;
        window->UnlockViews();
    }
    // The playhead follows the click only if the user's setting allows it, and goes to the snapped
    // time nearest to the point.
    if (userContext != nullptr && PianoRollSettings::Get().MovesPlayheadOnClick() && positionCallback)
        positionCallback(TickAtX(point.x, EffectiveSnap(modifiers), false));
    if (!ctrl && noteSelectionMessage != 0 && userContext != nullptr)
        PostSelection(nullptr, -1);
    SetDirty();
    Redraw(false);
    // A plain click returns false here and leaves the selection cleared, which has been reported
    // already. After a band the new selection is reported, and a redraw follows if the focus
    // phrase changed.
    if (RubberBand(point, &PhraseEditorElement::SelectNotesInBand)) {
        NotifyNoteSelection();
        if (UpdateFocusPhraseUnderViews())
            Redraw(false);
    }
}

// Edits the single phrase of the phrase editor, and also serves the pitch column of previews. The
// column is tested first and swallows its presses. Unlike the lane handler it reports edits with
// PostChangeMessage, and a press on a pitched note changes its length wherever it was hit, while
// drum notes are moved.
void PhraseEditorElement::EditorMouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) {
    UIWindow* window = TargetWindow();
    const bool ctrl = (modifiers & kModifierControl) != 0;
    const bool alt = (modifiers & kModifierAlt) != 0;
    const bool drum = (flags & kDrumStyle) != 0;
    const CxRect frame = Frame();
    // A pitch column that stays in place while the notes scroll takes presses from one pixel right of the
    // parent's scroll offset, reaching six pixels further left over a padded element.
    float columnLeft = frame.left;
    if ((flags & kPitchColumnStays) != 0 && Parent() != nullptr)
        columnLeft += Parent()->ScrollOffset().x + 1.0f - ((flags & kPadLeft) != 0 ? 6.0f : 0.0f);
    if ((flags & kPitchColumnPresses) != 0 && (flags & kPitchColumn) != 0 && (flags & kRhythmRow) == 0 &&
        point.x >= columnLeft && point.x < columnLeft + pitchColumnWidth) {
        // A single press with the left button scrolls the rows until release; with Control or Alt
        // held it zooms one step per movement, in when moving up. The keys are read at each
        // movement, so the user can switch during the drag.
        if (clicks < 2 && buttons == 1 && window != nullptr) {
            window->AddTracking(1);
            const NativeCursor before = window->CurrentCursor();
            window->SetCursor(NativeCursor::kResizeVertical);
            CxPoint now = point;
            uint32 held = buttons;
            float previousY = point.y;
            while (held != 0 && window->IsValid()) {
                if (now.y != previousY) {
                    if (window->LockViews()) {
                        const uint32 keys = GetModifierKeys();
                        if ((keys & (kModifierControl | kModifierAlt)) == 0)
                            ScrollRowsByPixels(int32(now.y - previousY));
                        else
                            ZoomRows(now.y < previousY ? 1 : -1);
                        FitPitchRange();
                        window->UnlockViews();
                    }
                    previousY = now.y;
                    Redraw(true);
                }
                window->PumpPendingMessages();
                UIWindow::SnoozeTracking(40000);
                window->GetMouse(&now, &held);
            }
            window->SetCursor(before);
            window->AddTracking(-1);
        } else {
            // The rows are fitted automatically again; the paint reads what the fit writes.
            const bool locked = window != nullptr && window->LockViews();
            RefitPitchRows();
            if (locked)
                window->UnlockViews();
        }
        return;
    }
    Phrase* phrase = nullptr;
    int32 index = -1;
    bool onRightEdge = false;
    const bool locked = window != nullptr && window->LockViews();
    const bool hit = NoteAtPoint(point, &phrase, &index, &onRightEdge);
    if (locked)
        window->UnlockViews();
    if (!hit) {
        if (buttons == 2) {
            PostMenuRequest(point);
            return;
        }
        // A copy is taken under the lock so that the callback runs after the unlock with a value
        // painting cannot be changing. If the lock is refused, the callback gets the previous
        // marker.
        int32 marker = markerTick;
        const bool locked = window != nullptr && window->LockViews();
        if (locked)
            ClearSelection();
        // Painting draws the marker at this tick: it moves under the views.
        if ((flags & kPositionMarker) != 0 && (locked || window == nullptr))
            marker = markerTick = TickAtX(point.x, EffectiveSnap(modifiers), false);
        if (locked)
            window->UnlockViews();
        if ((flags & kPositionMarker) != 0 && positionCallback)
            positionCallback(marker);
        Redraw(true);
        PostSelection(nullptr, -1);
        // A single click without Control or Alt ends as a band or a plain click. A double click,
        // or either key, goes on to create a note.
        if (clicks != 2 && !ctrl && !alt) {
            if (RubberBand(point, &PhraseEditorElement::SelectEditedNotesInBand))
                NotifyNoteSelection();
            return;
        }
        Phrase* edited = PhraseAt(0);
        if (edited == nullptr || window == nullptr)
            return;
        // Notes store their start relative to the phrase: a click at 960 in a phrase starting at
        // 768 gives 192.
        const int32 tick = TickAtX(point.x, EffectiveSnap(modifiers), true) - edited->start;
        const int32 pitch = RowPitchAtY(point.y, true);
        if (pitch < 0)
            return;
        // Raised here and lowered at the end of the branch; the calls have to stay balanced, so
        // there must be no return between them.
        window->AddTracking(1);
        window->SetCursor(NativeCursor::kPencil);
        if (window->LockViews()) {
            ClearSelection();
            const int32 length = EffectiveSnap(modifiers);
            // Control with Alt inserts six notes at the same tick and length, differing in
            // noteindex from 0 to 5. Drum style does not offer this and inserts one.
            const bool stack = ctrl && alt && !drum;
            for (int32 n = 0; n < (stack ? 6 : 1); ++n) {
                PhraseNote note;
                note.startbeat = tick;
                note.notelength = length;
                note.level = -1;
                note.pitch = int16(pitch);
                if (stack) {
                    note.noteflags = 0x111;
                    note.noteindex = int8(n);
                } else if (drum) {
                    // A drum note keeps the clicked row as an absolute value, while the other
                    // branch expresses the pitch relative to scale and chord, following the
                    // phrase's conversion mode.
                    note.noteflags = PhraseNote::kAbsolute | PhraseNote::kSemitoneOffset;
                    note.noteindex = int8(pitch);
                } else {
                    PitchToRelativeNote(edited->conversionmode, pitch, &scale, &chord, &note.noteflags,
                                        &note.noteindex, &note.noteoffsetsteps, &note.noteoffsetsemi,
                                        &note.octaveoffset);
                }
                // The new notes have to be selected, because the sounding and the length drag
                // below take no note index and the final message asks for the selected one.
                note.noteflags |= PhraseNote::kSelected;
                edited->flattened.InsertNote(note, false);
            }
            FitPhrasesToNotes();
            RenderEdited(edited);
            SetDirty();
            window->UnlockViews();
        }
        SoundSelectedNotes(NoteAudition::kCreation, edited);
        Redraw(true);
        // The press that created the note goes straight on to stretch it, so click and drag draw a
        // note of the wanted length.
        DragNoteLengths(point, false, modifiers);
        window->SetCursor(NativeCursor::kArrow);
        PostSelection(edited, edited->flattened.SingleSelectedIndex());
        PostChangeMessage();
        window->AddTracking(-1);
        return;
    }
    PhraseNote& note = phrase->flattened.NoteAt(index);
    bool quickToggle = false;
    // Without Control a selected note leaves the selection as it is, so several notes can be
    // edited together; an unselected one replaces it.
    if (!ctrl) {
        if ((note.noteflags & PhraseNote::kSelected) == 0) {
            if (window != nullptr && window->LockViews()) {
                ClearSelection();
                MarkNoteSelected(phrase, index);
                window->UnlockViews();
            }
            SoundNotes(NoteAudition::kSelection, {{phrase, index}}, false);
            PostSelection(phrase, index);
        }
    } else {
        const bool wasSelected = (note.noteflags & PhraseNote::kSelected) != 0;
        const bool held = window != nullptr && window->IsHeldOrDragged();
        const bool locked = window != nullptr && window->LockViews();
        if (!wasSelected)
            phrase->flattened.NoteAt(index).noteflags |= PhraseNote::kSelected;
        else if (!held)
            phrase->flattened.NoteAt(index).noteflags &= ~PhraseNote::kSelected;
        if (locked)
            window->UnlockViews();
        // True for selecting as well as deselecting when the button is not held. Either way the
        // press was a mere toggle, and no edit follows.
        quickToggle = !held;
        if (!wasSelected)
            SoundNotes(NoteAudition::kSelection, {{phrase, index}}, false);
        NotifyNoteSelection();
        UpdateFocusPhraseUnderViews();
    }
    SetDirty();
    Redraw(true);
    // Handled after the selection, so that the menu opens with the clicked note already marked,
    // and before the drag flag is set.
    if (buttons == 2) {
        PostMenuRequest(point);
        return;
    }
    dragLoopActive = 1;
    // Read again, since the branches above may have changed the flag or failed to get the lock.
    const bool selected = (phrase->flattened.NoteAt(index).noteflags & PhraseNote::kSelected) != 0;
    if (clicks == 2 || drum) {
        if (selected && !quickToggle) {
            if (clicks == 2) {
                DivideOrJoin(phrase, index, point, modifiers);
                if (window != nullptr && window->LockViews()) {
                    // Dividing or joining can leave the notes out of order. They are sorted and
                    // rendered before the selected index is asked for, because sorting can change
                    // it.
                    phrase->flattened.SortNotes();
                    RenderEdited(phrase);
                    window->UnlockViews();
                }
                PostSelection(phrase, phrase->flattened.SingleSelectedIndex());
                PostChangeMessage();
            } else {
                if (ctrl && window != nullptr && window->LockViews()) {
                    phrase->flattened.DuplicateSelected();
                    window->UnlockViews();
                }
                const bool moved = DragSelectedNotes(point, false, modifiers);
                bool reordered = false;
                if (window != nullptr && window->LockViews()) {
                    reordered = phrase->flattened.SortNotes();
                    window->UnlockViews();
                }
                // The owner knows a note by its index, so it is told anew when sorting has moved
                // notes or Control has added copies. The change message depends separately on
                // whether something was moved.
                if (reordered || ctrl)
                    PostSelection(phrase, phrase->flattened.SingleSelectedIndex());
                if (moved)
                    PostChangeMessage();
            }
        }
    } else if (!quickToggle && window != nullptr) {
        window->AddTracking(1);
        window->SetCursor(NativeCursor::kPencil);
        // A result of 0 means that the lengths stayed the same, and then no change is announced.
        const int32 resized = DragNoteLengths(point, false, modifiers);
        // The pointer is still on the note: the hover cursor of its length edge or the arrow.
        window->SetCursor(NativeCursor::kArrow);
        hoverCursor = 0;
        if (resized != 0)
            PostChangeMessage();
        window->AddTracking(-1);
    }
    dragLoopActive = 0;
}
