// Phrase gestures of the song editor's track lanes: the move drag in time, in pitch and onto other tracks
// (Ctrl drags copies, Ctrl+Shift linked copies) and the length drag. They run on the window's mouse
// worker as polling loops; the model changes under the window's view lock, so a paint never sees a
// phrase list half changed.
#include "App/SongEditor/SongEditor.h"

#include "App/SongEditor/DragOutline.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The longest wait of a hold is the number of polls times kHoldPoll: 50 * 4000 = 200000 for the
// start of a drag, and 150 * 4000 = 600000, three times as long, for a long press.
constexpr int64 kHoldPoll = 4000;
constexpr int32 kHoldPolls = 50;
constexpr int32 kLongPressPolls = 150;
constexpr int64 kDragRound = 40000;
// A morphing phrase fills the gap after the phrase before it: its start stays put while phrases are
// dragged.
constexpr uint32 kFixedStart = PhraseDefinition::kForceRegenerate;
constexpr int32 kDrumTrack = 1;
constexpr int32 kAudioTrack = 3;

// A proxy is never moved or resized itself by the drags: a press on one goes to its source, and
// the lists of dragged phrases leave proxies out.
bool IsProxy(const Phrase* phrase) {
    return phrase->source != nullptr && phrase->sourcedetached;
}

bool IsLinkedCopy(const Phrase* phrase) {
    return phrase->source != nullptr && !phrase->sourcedetached;
}

// Accepts null, so that LinkTarget can take its second step on the result of the first without a
// test in between.
Phrase* LinkedSource(const Phrase* phrase) {
    return phrase != nullptr && IsLinkedCopy(phrase) ? phrase->source : nullptr;
}

// The source a new linked copy of the phrase links to: the phrase itself, then two steps up its chain
// of linked-copy sources at a time while both steps exist.
Phrase* LinkTarget(Phrase* phrase) {
    // With D linked to C, C to B and B to A, a start at D goes to B and stops, as only one step is
    // left above B; a start at C ends at A, and a start at B stays at B. The guard ends the walk
    // after 1024 rounds should the sources form a ring.
    Phrase* target = phrase;
    for (int32 guard = 0; guard < 1024; ++guard) {
        Phrase* up = LinkedSource(target);
        Phrase* upper = LinkedSource(up);
        if (up == nullptr || upper == nullptr)
            break;
        target = upper;
    }
    return target;
}

// Null when the phrase has no owner or the owner is not a Track, so callers test the result before
// they use it.
Track* OwnerOf(const Phrase* phrase) {
    return dynamic_cast<Track*>(phrase->track);
}

bool IsAudioPhrase(const Phrase* phrase) {
    return (phrase->definition.flags & PhraseDefinition::kAudio) != 0;
}

} // namespace

// At least 1, so a stored setting of zero or less never reaches SnapTimeRound.
int32 SongEditor::SnapSetting() {
    return std::max(1, PianoRollSettings::Get().songEditorSnap);
}

// Turns a window x into a tick by undoing the scroll, the header, the 6 pixel margin and the
// timeline offset. A beat of 256 ticks is pixelsPerBeat wide: at 32 pixels, x = 80 past the origin
// gives 80 * 256 / 32 = 640. Multiplying before dividing keeps the part of a beat in integer
// arithmetic. Snapping comes before startTick is added, so the grid counts from the row's start,
// and an x left of the origin yields startTick.
int32 SongEditor::TickAtX(const SongEditorRow& row, float windowX, bool snap) const {
    const float dataX = windowX + std::floor(ScrollOffset().x + 0.499f) - Frame().left;
    int32 tick = int32(std::trunc(dataX - float(headerWidth) - 6.0f - timelineOffsetX)) * 256 /
                 std::max(1, pixelsPerBeat);
    if (snap)
        tick = SnapTimeRound(tick, SnapSetting());
    return std::max(row.startTick, row.startTick + tick);
}

// Converts a distance, not a position, so nothing is clamped and a drag to the left gives a
// negative result: -16 pixels at 32 per beat are -128 ticks before snapping. Only the difference
// is snapped, so a length that lies off the grid keeps its remainder.
int32 SongEditor::SnappedTickDelta(float dx) const {
    return SnapTimeRound(int32(float(int32(dx * 256.0f)) / float(std::max(1, pixelsPerBeat))), SnapSetting());
}

// Fixed rows ignore the vertical scroll but still follow the horizontal one. The scroll is rounded
// to whole pixels exactly as in TickAtX, with a half going down (10.5 gives 10); the two must
// round alike, or hit tests and ticks would drift apart by a pixel.
CxRect SongEditor::RowWindowRect(const SongEditorRow& row) const {
    const CxRect frame = Frame();
    const CxPoint scroll = ScrollOffset();
    const float x = frame.left - std::floor(scroll.x + 0.499f) + float(row.x);
    const float y = frame.top + (row.IsFixed() ? 0.0f : -std::floor(scroll.y + 0.499f)) + float(row.y);
    return CxRect(x, y, x + float(row.width), y + float(row.height));
}

// DragPhrases calls this while it already has a SongEditHold, so the hold taken here has to nest.
// Null means no lane element, no hold or no phrase under the point.
Phrase* SongEditor::PhraseAtPoint(const SongEditorRow& row, CxPoint point) {
    PhraseEditorElement* element = row.pianoRoll;
    if (element == nullptr)
        return nullptr;
    // Painting places the element and a layout's track updates fill its blocks.
    SongEditHold hold(Window(), song);
    if (!hold.Held())
        return nullptr;
    // The element sits where the last paint put it; place it for the current scroll first.
    const CxRect rect = RowWindowRect(row);
    element->MoveTo(CxPoint(rect.left, rect.top), false);
    const std::vector<Phrase*> shown = element->ShownPhrases();
    // Walked from the back, so where blocks overlap the phrase listed last wins.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        if (*it != nullptr && element->PhraseRect(*it).Contains(point))
            return *it;
    }
    return nullptr;
}

// The first lane under the point decides: if its kind does not suit the pressed phrase, the search
// ends with null instead of trying further rows. Group lanes pass without the audio test, and a
// null pressed phrase switches the test off.
const SongEditorRow* SongEditor::LaneRowAt(CxPoint point, const Phrase* pressed) const {
    for (const SongEditorRow& row : rows) {
        if ((row.kind != kTrackRow && row.kind != kGroupTrackRow) || row.pianoRoll == nullptr)
            continue;
        if (!RowWindowRect(row).Contains(point))
            continue;
        // Audio phrases go only to audio tracks, the others to every other kind.
        const bool audioRow =
            row.kind == kTrackRow && row.track != nullptr && row.track->GetKind() == kAudioTrack;
        if (pressed != nullptr && row.kind == kTrackRow && IsAudioPhrase(pressed) != audioRow)
            return nullptr;
        return &row;
    }
    return nullptr;
}

// True for a full hold and, with moveEnds, for a movement as well. Without moveEnds the button has
// to stay down for the whole wait, however much the pointer moves.
bool SongEditor::WaitHoldOrMove(CxPoint press, bool moveEnds) {
    return WatchHold(press, kHoldPolls, moveEnds) != Hold::kReleased;
}

// Stricter than WaitHoldOrMove: a movement makes it fail, just as a release does.
bool SongEditor::WaitLongPress(CxPoint press) {
    return WatchHold(press, kLongPressPolls, true) == Hold::kHeld;
}

// The buttons are tested before the position, so a pointer that moved and let go between two polls
// counts as released. Any button keeps the hold alive, and a movement of one pixel is enough for
// kMoved. A missing window reads as released.
SongEditor::Hold SongEditor::WatchHold(CxPoint press, int32 polls, bool moveEnds) {
    UIWindow* window = Window();
    if (window == nullptr)
        return Hold::kReleased;
    for (int32 poll = 0; poll < polls; ++poll) {
        CxPoint now;
        uint32 buttons = 0;
        window->GetMouse(&now, &buttons);
        if (buttons == 0)
            return Hold::kReleased;
        if (moveEnds && (now.x != press.x || now.y != press.y))
            return Hold::kMoved;
        UIWindow::SnoozeTracking(kHoldPoll);
    }
    return Hold::kHeld;
}

void SongEditor::DragMovePhrases(const SongEditorRow& row, CxPoint point, uint32 modifiers) {
    if (!WaitHoldOrMove(point, true)) {
        // Let go where it was pressed: a click.
        if ((modifiers & (kShift | kCtrl | kAlt)) == 0)
            OpenPhraseAtClick(row, point);
        return;
    }
    // A step is recorded only if the drag reports a change. Without a SongEditorContext as target
    // the drag still takes effect, but nothing is recorded.
    if (DragPhrases(row, point, modifiers))
        if (auto* context = dynamic_cast<SongEditorContext*>(Target()))
            context->RecordStep("Phrases moved");
}

// Picks the phrases and makes the copies under one hold, then takes a new hold for each pointer
// movement and lets it go before sleeping, and finally validates the tracks under a last one. Each
// step is computed from the values stored in dragged rather than from the step before, so snapping
// errors do not add up. The result tells the caller whether there is a change to record.
bool SongEditor::DragPhrases(const SongEditorRow& pressedRow, CxPoint point, uint32 modifiers) {
    UIWindow* window = Window();
    if (window == nullptr || pressedRow.pianoRoll == nullptr || song == nullptr)
        return false;
    const bool copy = (modifiers & kCtrl) != 0;
    // Shift alone has no effect here; it counts only together with Ctrl.
    const bool linked = copy && (modifiers & kShift) != 0;

    // The base values that each step adds its offset to. The start is read again when the drag
    // enters another lane; the transposition stays the one from the beginning.
    struct Dragged {
        Phrase* phrase;
        int32 start;
        int32 transpose;
    };
    std::vector<Dragged> dragged;
    std::vector<Phrase*> copies;
    Phrase* pressed = nullptr;
    const SongEditorRow* current = &pressedRow;
    PhraseEditorElement* element = pressedRow.pianoRoll;
    int32 tick0 = 0, key0 = 0;
    bool transposes = false;
    const int32 transposeMode = phraseTransposeMode;
    // Rows are rebuilt while dragging: a row is remembered by its element, found again after each rebuild.
    auto rowOf = [this](const PhraseEditorElement* shown) -> const SongEditorRow* {
        for (const SongEditorRow& row : rows) {
            if (row.pianoRoll == shown)
                return &row;
        }
        return nullptr;
    };
    auto keyAt = [](PhraseEditorElement* shown, float y) {
        return int32(std::floor(shown->PitchAtY(y, true)));
    };
    // Only phrases shown in this lane are taken, so phrases selected in other lanes stay where
    // they are.
    auto collect = [&](PhraseEditorElement* shown) {
        dragged.clear();
        for (Phrase* phrase : shown->ShownPhrases()) {
            if (phrase != nullptr && phrase->selected && !IsProxy(phrase))
                dragged.push_back({phrase, phrase->start, phrase->transpose});
        }
    };
    auto touch = [](Phrase* phrase) {
        if (Track* track = OwnerOf(phrase)) {
            track->SetNeedsSort(true, false);
            track->InvalidateAll(false);
        }
    };

    {
        SongEditHold held(window, song);
        if (!held.Held())
            return false;
        pressed = PhraseAtPoint(pressedRow, point);
        if (pressed == nullptr)
            return false;
        // The source is selected and dragged in the proxy's place. If this lane does not show that
        // source, collect may come back empty and the drag ends before it starts.
        if (IsProxy(pressed))
            pressed = pressed->source;
        if (!pressed->selected) {
            // A press on an unselected phrase drags it alone; Ctrl adds it to the selection.
            if (!copy)
                for (int32 i = 0; i < song->CountTracks(); ++i)
                    song->TrackAt(i)->DeselectPhrases();
            pressed->selected = true;
        }
        collect(element);
        if (dragged.empty())
            return false;
        // Snapped like each later tick, so the offset of a move is the difference of two snapped
        // ticks and does not depend on where inside a grid step the press fell.
        tick0 = TickAtX(pressedRow, point.x, true);
        key0 = keyAt(element, point.y);
        const int32 kind = pressedRow.track != nullptr ? pressedRow.track->GetKind() : 0;
        // With rows no higher than 2 the keys are too fine to aim at, so the phrases move in time
        // only. Drum and audio lanes never transpose, while a group lane does whatever its tracks
        // are.
        transposes = element->RowHeight() > 2.0f &&
                     (pressedRow.kind == kGroupTrackRow || (kind != kDrumTrack && kind != kAudioTrack));
        if (copy) {
            for (Dragged& entry : dragged) {
                Phrase* original = entry.phrase;
                Track* track = OwnerOf(original);
                if (track == nullptr)
                    continue;
                // The copy is what gets dragged: it takes over the selection and the entry in
                // dragged, and the original stays behind unselected.
                std::unique_ptr<Phrase> made = Phrase::PhraseCopy(*original, false);
                made->selected = true;
                original->selected = false;
                if (linked) {
                    made->variations.MakeEmpty();
                    Phrase* target = LinkTarget(original);
                    // Tested before the link is set, since a ring of sources would leave
                    // LinkTarget nothing but its guard to stop at.
                    if (!Track::LinkClosesCycle(made.get(), target)) {
                        made->source = target;
                        made->sourcedetached = false;
                    }
                }
                // The raw pointer is taken before the move empties made. AdoptPhrase returns null
                // once the track owns the phrase and hands a refused one back, so only an accepted
                // copy replaces the original in dragged.
                Phrase* kept = made.get();
                if (track->AdoptPhrase(std::move(made), original->start) != nullptr)
                    continue;
                entry.phrase = kept;
                copies.push_back(kept);
                if (original == pressed)
                    pressed = kept;
            }
            Refresh();
        }
        window->SetCursor(transposes ? NativeCursor::kMove : NativeCursor::kResizeHorizontal);
    }
    // The timecode reads where the pressed phrase begins while it moves, the playhead again after; it is
    // told with the composition let go, as the displays read it.
    auto* timecode = dynamic_cast<SongEditorContext*>(Target());
    // Stays -1 if the hold fails, and the timecode is then left alone.
    int32 shownStart = -1;
    {
        SongEditHold held(window, song);
        shownStart = held.Held() ? pressed->start : -1;
    }
    if (timecode != nullptr && shownStart >= 0)
        timecode->UpdateTimecode(shownStart);

    // Over no lane the phrases stay put and a dashed outline follows the pointer, painted straight into
    // the back-buffer; its x snaps to the grid while the pointer is over the pressed lane's time span.
    DragOutline outline;
    {
        SongEditHold held(window, song);
        const CxRect block = element->PhraseRect(pressed);
        outline.Begin(block.left, block.top, block.right, block.bottom, point.x, point.y);
    }
    // The window x of tick zero, the counterpart of the offsets in TickAtX. It is computed once,
    // so the outline's grid is that of the scroll position at the start of the drag.
    const float tickZeroX =
        Frame().left - std::floor(ScrollOffset().x + 0.499f) + float(headerWidth) + 6.0f + timelineOffsetX;
    const SongEditorRow* startRow = rowOf(element);
    const float laneRight = startRow != nullptr ? RowWindowRect(*startRow).right : tickZeroX;
    const int32 beatPixels = std::max(1, pixelsPerBeat);
    auto stepOutline = [&](CxPoint at) {
        const CxBufferWindow* buffer = window->BackBuffer();
        if (buffer == nullptr)
            return;
        // Copied before the outline moves, because the area presented has to cover both the old
        // and the new place; otherwise the erased dashes would stay on screen.
        const float* before = outline.DrawnRect();
        const CxRect old(before[0], before[1], before[2], before[3]);
        outline.Erase(*buffer);
        outline.AdvancePhase();
        float x = at.x;
        // Goes from pixels to ticks, snaps, and goes back. With 32 pixels per beat an offset of 50
        // is tick 400; if that snaps to 512, the outline sits at offset 64. Left of tick zero or
        // right of the lane it follows the pointer freely.
        if (const float offset = at.x - tickZeroX; offset >= 0 && at.x < laneRight) {
            const int32 tick = SnapTimeRound(int32(offset) * 256 / beatPixels, SnapSetting());
            x = tickZeroX + float(tick * beatPixels / 256);
        }
        outline.MoveTo(x, at.y);
        outline.Draw(*buffer);
        const float* after = outline.DrawnRect();
        const CxRect shown = old | CxRect(after[0], after[1], after[2], after[3]);
        window->PresentArea(CxRect(shown.left, shown.top, shown.right + 1, shown.bottom + 1));
    };
    auto hideOutline = [&] {
        if (const CxBufferWindow* buffer = window->BackBuffer(); buffer != nullptr && outline.Drawn()) {
            const float* drawn = outline.DrawnRect();
            outline.Erase(*buffer);
            window->PresentArea(CxRect(drawn[0], drawn[1], drawn[2] + 1, drawn[3] + 1));
        }
        outline.SetVisible(false);
    };

    // "Auto-Zoom During Phrase Dragging": 0 lays the rows out (the keys follow the notes) at every
    // step; 1 and 2 keep the lanes' keys, 2 after showing twice as many of them first.
    const int32* layoutSlot =
        SongEditorSettings::Get().preferenceSlot
            ? SongEditorSettings::Get().preferenceSlot("disable_auto_layout_during_phrase_dragging")
            : nullptr;
    // Without the settings hook or the slot the value is 1, so the lanes keep their keys.
    const int32 autoLayout = layoutSlot != nullptr ? *layoutSlot : 1;
    if (autoLayout == 2) {
        UIViewLock held(window);
        const float height = element->RowHeight();
        // Halves rows higher than 5 and takes 1 off smaller ones: 12 becomes 6, 7 becomes 3, 5
        // becomes 4. A height of 2 or less is left as it is, and no zoom takes place.
        const float smaller =
            height > 5.0f ? std::floor(height / 2.0f) : (height > 2.0f ? height - 1.0f : height);
        if (smaller < height) {
            element->ZoomRows(-int32(height - smaller));
            Invalidate(0);
        }
    }
    // The moved phrases rendered again in every lane that shows their tracks, the keys left as they are.
    auto renderMoved = [&] {
        std::vector<Track*> touched;
        for (const Dragged& entry : dragged)
            if (Track* track = OwnerOf(entry.phrase);
                track != nullptr && std::find(touched.begin(), touched.end(), track) == touched.end())
                touched.push_back(track);
        for (Track* track : touched)
            track->Update();
        for (const auto& shown : pianoRolls)
            for (int32 t = 0; t < shown->CountTracks(); ++t)
                if (std::find(touched.begin(), touched.end(), shown->TrackAt(t)) != touched.end())
                    shown->SetDirty();
    };
    // Paired with AddTracking(-1) after the loop, so the loop has to be left by break and not by
    // return.
    window->AddTracking(1);
    // A copy that was adopted is a change in itself, even if the pointer never reaches another
    // grid step.
    bool changed = copy && !copies.empty();
    bool overNoRow = false;
    // Carries the pressed phrase's new start out of the hold, as the timecode is told only after
    // the hold has ended; -1 means there is nothing to tell.
    int32 movedStart = -1;
    CxPoint last = point;
    int32 lastTick = tick0, lastKey = key0;
    while (true) {
        CxPoint now;
        if (!StillPressed(window, &now))
            break;
        if (now.x == last.x && now.y == last.y && overNoRow) {
            // The dashes march on while the pointer rests.
            UIViewLock held(window);
            if (held.Held())
                stepOutline(now);
        } else if (now.x != last.x || now.y != last.y) {
            last = now;
            SongEditHold held(window, song);
            if (!held.Held())
                break;
            bool outlined = false;
            // Looked up for each movement, because a Relayout or Refresh in the last step may have
            // rebuilt the rows.
            current = element != nullptr ? rowOf(element) : nullptr;
            if (current != nullptr && RowWindowRect(*current).Contains(now)) {
                hideOutline();
                const int32 tick = TickAtX(*current, now.x, true);
                const int32 key = keyAt(element, now.y);
                // Pointer movements inside the same grid step and key leave the phrases alone.
                if (tick != lastTick || key != lastKey) {
                    for (const Dragged& entry : dragged) {
                        // The stored start is snapped first and then shifted: a start of 300 that
                        // snaps to 256, dragged from tick 512 to 768, lands at 512. Each phrase
                        // stops at 0 by itself, so starts of 0 and 256 both become 0 when moved by
                        // -256, but get their distance back when the pointer returns, as the
                        // stored starts are untouched.
                        if ((entry.phrase->definition.flags & kFixedStart) == 0)
                            entry.phrase->start =
                                std::max(0, SnapTimeRound(entry.start, SnapSetting()) + (tick - tick0));
                        if (transposes && key != lastKey)
                            entry.phrase->SetTranspose(entry.transpose + (key - key0), transposeMode);
                        touch(entry.phrase);
                    }
                    changed = changed || tick != tick0 || (transposes && key != key0);
                    movedStart = pressed->start;
                    lastTick = tick;
                    lastKey = key;
                    if (autoLayout == 0)
                        Relayout();
                    else
                        renderMoved();
                }
                overNoRow = false;
            } else {
                // Off its lane: the phrases keep their pitch and look for another lane.
                for (const Dragged& entry : dragged) {
                    if (entry.phrase->transpose != entry.transpose) {
                        entry.phrase->SetTranspose(entry.transpose, transposeMode);
                        touch(entry.phrase);
                    }
                }
                const SongEditorRow* target = LaneRowAt(now, pressed);
                if (target != nullptr && target->pianoRoll != element) {
                    hideOutline();
                    // Never set again, so after the first change of lane the drag moves in time
                    // only, even back in the lane it came from.
                    transposes = false;
                    window->SetCursor(NativeCursor::kResizeHorizontal);
                    // A group lane gives no destination: the phrases stay on their tracks, and the
                    // drag merely goes on in that lane.
                    Track* destination = target->kind == kTrackRow ? target->track : nullptr;
                    if (destination != nullptr) {
                        for (Dragged& entry : dragged) {
                            Track* from = OwnerOf(entry.phrase);
                            if (from == nullptr || from == destination || !from->ContainsPhrase(entry.phrase))
                                continue;
                            Phrase* phrase = from->RemovePhrase(entry.phrase, false, false);
                            if (phrase == nullptr)
                                continue;
                            // RemovePhrase hands over a bare pointer, which gets an owner at once.
                            // The bare pointer is still needed below for the start, as owned is
                            // empty after the move.
                            std::unique_ptr<Phrase> owned(phrase);
                            // A refused phrase comes back as the result and is offered again to
                            // the track it left, at the same start.
                            if (std::unique_ptr<Phrase> refused =
                                    destination->AdoptPhrase(std::move(owned), phrase->start))
                                from->AdoptPhrase(std::move(refused), phrase->start);
                            changed = true;
                        }
                    }
                    Refresh();
                    element = target->pianoRoll;
                    current = rowOf(element);
                    if (current != nullptr) {
                        // The drag goes on from here in the new lane.
                        tick0 = lastTick = TickAtX(*current, now.x, true);
                        key0 = lastKey = keyAt(element, now.y);
                        // Goes with the new tick0: the next step adds only what the pointer moves
                        // from here on, so the distance covered in the old lane is not added
                        // twice.
                        for (Dragged& entry : dragged)
                            entry.start = entry.phrase->start;
                    }
                    overNoRow = false;
                } else if (target == nullptr) {
                    if (!overNoRow) {
                        // Drawn at once first, so the outline goes onto the current picture.
                        Relayout();
                        window->Invalidate(window->Bounds(), 1);
                    }
                    overNoRow = true;
                    outline.SetVisible(true);
                    stepOutline(now);
                    // Keeps the Invalidate below from running, since a repaint would wipe the
                    // outline that was just painted straight into the back-buffer.
                    outlined = true;
                }
            }
            if (!outlined)
                Invalidate(0);
        }
        if (timecode != nullptr && movedStart >= 0)
            timecode->UpdateTimecode(movedStart);
        movedStart = -1;
        // Runs with the hold released, so that messages are handled and a paint can take the view
        // lock between two steps.
        window->PumpPendingMessages();
        UIWindow::SnoozeTracking(kDragRound);
    }

    {
        SongEditHold held(window, song);
        hideOutline();
        if (overNoRow && copy) {
            // Copies let go over no lane are dropped again; the sources stay where they were.
            for (Phrase* made : copies) {
                // Tested first, so a copy that its track no longer lists is not removed a second
                // time.
                if (Track* track = OwnerOf(made); track != nullptr && track->ContainsPhrase(made))
                    track->RemovePhrase(made, true, true);
            }
            changed = false;
            // The entries may still include phrases that are no copies; one of those that has
            // moved remains a change to report.
            for (const Dragged& entry : dragged) {
                if (std::find(copies.begin(), copies.end(), entry.phrase) == copies.end() &&
                    entry.phrase->start != entry.start)
                    changed = true;
            }
        }
        // Runs once for the finished drag and not at each step, and before Refresh, so the lanes
        // show the validated phrases.
        for (int32 i = 0; i < song->CountTracks(); ++i)
            song->TrackAt(i)->ValidatePhrases();
        Refresh();
        window->SetCursor(NativeCursor::kArrow);
    }
    window->AddTracking(-1);
    if (timecode != nullptr) {
        timecode->UpdateTimecode(-1);
        timecode->BroadcastTrackContentsChanged(nullptr, nullptr);
    }
    PreviewMovedPhrase(pressed);
    return changed;
}

// Starts only after the button was held for the full wait, as movement does not shorten it. All
// selected phrases of the lane get the same change added to their own length. Unlike DragPhrases,
// it records its step itself.
void SongEditor::DragPhraseLength(const SongEditorRow& row, CxPoint point) {
    UIWindow* window = Window();
    if (window == nullptr || row.pianoRoll == nullptr || !WaitHoldOrMove(point, false))
        return;
    struct Resized {
        Phrase* phrase;
        int32 length;
    };
    std::vector<Resized> resized;
    {
        SongEditHold held(window, song);
        if (!held.Held())
            return;
        for (Phrase* phrase : row.pianoRoll->ShownPhrases()) {
            if (phrase != nullptr && phrase->selected && !IsProxy(phrase)) {
                // The length at the start of the drag is the base for each later step, and the
                // resize mode is set before the first new length is applied.
                resized.push_back({phrase, phrase->SourceLength()});
                phrase->SetResizeMode(phraseResizeMode);
            }
        }
    }
    if (resized.empty())
        return;
    window->AddTracking(1);
    window->SetCursor(NativeCursor::kResizeHorizontal);
    // Measured with the scroll added, so scrolling under a resting pointer changes the length as
    // well.
    const float x0 = point.x + std::floor(ScrollOffset().x + 0.499f);
    float lastX = x0;
    bool changed = false;
    while (true) {
        CxPoint now;
        if (!StillPressed(window, &now))
            break;
        const float x = now.x + std::floor(ScrollOffset().x + 0.499f);
        if (x != lastX) {
            lastX = x;
            const int32 delta = SnappedTickDelta(x - x0);
            SongEditHold held(window, song);
            if (!held.Held())
                break;
            for (const Resized& entry : resized) {
                // No phrase gets shorter than one tick: with a change of -512, lengths of 1024 and
                // 256 become 512 and 1. As the stored lengths are kept, dragging back brings both
                // lengths back.
                entry.phrase->SetResizedLength(std::max(1, entry.length + delta));
                if (Track* track = OwnerOf(entry.phrase))
                    track->InvalidateAll(false);
            }
            changed = changed || delta != 0;
            Relayout();
            Invalidate(0);
        }
        window->PumpPendingMessages();
        UIWindow::SnoozeTracking(kDragRound);
    }
    window->SetCursor(NativeCursor::kArrow);
    window->AddTracking(-1);
    auto* context = dynamic_cast<SongEditorContext*>(Target());
    // Cursor and tracking are already restored here, so leaving early is harmless to the window's
    // state.
    if (context == nullptr || !changed)
        return;
    // The event names the phrase only if a single one was resized; for several it passes null.
    context->RaiseEvent("PhrasePropertiesChanged", nullptr, resized.size() == 1 ? resized[0].phrase : nullptr,
                        0, nullptr, false);
    if (resized.size() == 1) {
        char text[64];
        // The start is shown in units of 256 ticks, so tick 640 reads as 2.50.
        std::snprintf(text, sizeof(text), "Phrase resized @%.2f", double(resized[0].phrase->start) / 256.0);
        context->RecordStep(text);
    } else {
        context->RecordStep("Phrases resized");
    }
}
