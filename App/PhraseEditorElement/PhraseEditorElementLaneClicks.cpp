// Presses on a song-editor lane in track form: the magnet and mute boxes above a phrase block, phrase
// selection with the modifier keys, the grips the song editor drags, and the empty lane.
#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "Duolith/Widgets/CursorShape.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Answers mouse presses on a lane of phrase blocks. LaneMouseDown finds the block through
// PhraseAtPoint, then offers the press in a fixed order to a curve's end handle, the magnet box,
// the mute box, the history strip, the modifier keys and the plain selection; the first taker ends
// it. A press that hits no block deselects, may move the playhead, and draws a curve or a
// selection band. Results leave as request fields such as deselectRequest and clickHandled,
// cleared at every press, and as messages to userContext paired with RecordEdit.
constexpr uint32 kUpdateContents = FourCC("Upd2");
constexpr uint32 kPhraseAdded = FourCC("Upda");
constexpr uint64 kBlockWithoutRows = 0x20000;
// This bit and the next equal kCurveLine and kCurveFreehand in the geometry code, which tests the
// same definition flags; the pairs have to stay the same.
constexpr uint64 kLinePhrase = 0x40000;
constexpr uint64 kFreehandPhrase = 0x80000;

// The right and bottom edges are outside, so boxes that share an edge never both match: the magnet
// box ends at left + 18, where the mute box begins.
bool Inside(const CxRect& rect, CxPoint point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

} // namespace

// A source alone doesn't make a linked copy; sourcedetached must be set too. Null is returned for
// everything else, which lets callers use this as a test and as a step to the source.
Phrase* PhraseEditorElement::PhraseLinkedSource(Phrase* phrase) {
    return phrase != nullptr && phrase->source != nullptr && phrase->sourcedetached ? phrase->source
                                                                                    : nullptr;
}

void PhraseEditorElement::SetPhraseMagnet(Phrase* phrase, int32 magnetMode) {
    if (phrase != nullptr)
        phrase->SetMagnet(magnetMode);
}

// Works in two tiers. A hit on the badge, the boxes, the band above a block or an end grip wins at
// once, in list order; hits on a block's body are only collected and settled by distance
// afterwards. The found pointer is written only on success and may be null when the caller just
// wants a yes or no.
bool PhraseEditorElement::PhraseAtPoint(CxPoint point, Phrase** found, int32 /*reserved*/,
                                        Phrase* excluded) const {
    std::vector<Phrase*> candidates;
    const bool trackForm = !tracks.empty();
    auto visible = [&](Phrase* phrase) {
        const int32 end = phrase->start + phrase->SourceLength();
        // In track form a phrase that merely touches the visible range is left out; otherwise
        // touching it is enough.
        return trackForm ? phrase->start < visibleEnd && end > visibleStart
                         : phrase->start <= visibleEnd && end >= visibleStart;
    };
    auto consider = [&](Phrase* phrase) -> bool {
        if (phrase == excluded || !visible(phrase))
            return false;
        const CxRect block = PhraseRect(phrase);
        const bool drum = (flags & kDrumStyle) != 0;
        // The stack tab picks one of the blocks that start together.
        if ((!trackForm || (flags & kStackTabTakesPresses) != 0) && block.Height() >= 16 &&
            Inside(PhraseBadgeRect(phrase), point))
            return true;
        if ((!drum && Inside(MagnetBoxRect(phrase), point)) || Inside(MuteBoxRect(phrase), point))
            return true;
        // The strip beside the boxes belongs to the block as well, which is what lets
        // HistoryStripPress receive its presses. It starts after magnet and mute, 34 pixels in, or
        // after the mute box alone, 18 in, on a drum lane.
        const CxRect band(block.left + (drum ? 18 : 34), block.top - 18, block.right, block.top);
        if (Inside(band, point))
            return true;
        // A block's end grip goes before the blocks it overlaps: the press resizes the block it ends.
        const bool gripTakesPresses =
            trackForm && (flags & kEndGrip) != 0 &&
            ((flags & kGroupPasses) != 0 || ((flags & kSelectedBox) != 0 && phrase->selected));
        // Blocks under 16 pixels tall give their grip no such priority; a press there is judged as
        // a hit on the body.
        if (gripTakesPresses && block.Height() >= 16 && Inside(EndGripRect(phrase), point))
            return true;
        if (Inside(block, point))
            candidates.push_back(phrase);
        return false;
    };
    auto report = [&](Phrase* phrase) {
        if (found != nullptr)
            *found = phrase;
        return true;
    };
    if (!trackForm) {
        for (Phrase* phrase : phrases)
            if (consider(phrase))
                return report(phrase);
    } else {
        for (Track* track : tracks) {
            // Phrases of a track with a group edit state can't be hit at all.
            if (track->GetGroupEditState() != 0)
                continue;
            for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
                if (Phrase* phrase = track->TrackPhraseAt(i); consider(phrase))
                    return report(phrase);
        }
    }
    if (candidates.empty())
        return false;
    if (candidates.size() == 1)
        return report(candidates[0]);
    // Several blocks: the one whose notes lie nearest to the point.
    Phrase* best = candidates[0];
    float bestScore = 1e30f;
    for (Phrase* phrase : candidates) {
        // Stays at this value for a block without usable notes, so any block with a note nearer
        // than that wins.
        float score = 100000.0f;
        if ((phrase->definition.flags & kBlockWithoutRows) != 0) {
            // A block without rows has no notes to measure, so the distance to its left edge
            // stands in.
            score = std::fabs(PhraseRect(phrase).left - point.x);
        } else {
            const PhraseDefinition& notes = ShownDefinition(phrase);
            for (int32 i = 0; i < notes.CountNotes(); ++i) {
                float l = 0, t = 0, r = 0, b = 0;
                NoteRect(phrase, notes.NoteAt(i), &l, &t, &r, &b);
                if (r <= l || b <= t)
                    continue;
                const float dy = point.y < t ? t - point.y : (point.y >= b ? point.y - b : 0.0f);
                float noteScore = dy;
                // Inside a note the score is 0 or less: the low four bits of its mark count
                // against the distance, so of two notes under the point the one with the higher
                // bits wins, down to -15. Outside, the gaps add up: 5 pixels below and 7 to the
                // left make 12.
                if (point.x >= l && point.x < r)
                    noteScore = dy == 0.0f ? -float((LaneLayer() == 1 ? notes.NoteAt(i).editmark2
                                                                      : notes.NoteAt(i).editmark1) &
                                                    0x0F)
                                           : dy;
                else
                    noteScore = dy + (point.x < l ? l - point.x : point.x - r);
                score = std::min(score, noteScore);
            }
        }
        // The strict comparison leaves a tie with the candidate met first.
        if (score < bestScore) {
            bestScore = score;
            best = phrase;
        }
    }
    return report(best);
}

void PhraseEditorElement::ToggleLinkedSelection(Phrase* phrase) {
    if (phrase == nullptr)
        return;
    Track* track = LaneTrackOf(phrase);
    CxList linked;
    if (track != nullptr)
        track->CollectLinkedPhrases(phrase, linked);
    // A phrase with no linked ones, or on no track, is toggled by itself.
    if (linked.CountItems() == 0)
        linked.AddItem(phrase);
    for (int32 i = 0; i < linked.CountItems(); ++i) {
        auto* each = static_cast<Phrase*>(linked.ItemAt(i));
        // Each phrase flips its own state. Linked phrases that differed before still differ
        // afterwards.
        each->selected = !each->selected;
    }
}

// The mode number travels as the menu message's code and is read back from the chosen item. The
// result is true for any choice, including the mode already set, and false when the menu is closed
// without one. The phrase must not be null.
bool PhraseEditorElement::MagnetMenu(Phrase* phrase, CxPoint point) {
    static constexpr std::pair<const char*, int32> kModes[] = {
        {"Deactivate Magnet", 0},
        {"Activate Magnet (Minimize Note Distance)", 1},
        {"Activate Magnet (Approach Average Note Height Of Previous Phrase)", 2},
        {"Activate (Highest Note Follows Envelope)", 128},
        {"Activate (Average Note Height Follows Envelope)", 129},
        {"Activate (Each Note Follows The Envelope Within Key)", 130}};
    UIWindow* owner = TargetWindow();
    if (owner == nullptr)
        return false;
    UIMenu menu;
    for (const auto& [label, mode] : kModes) {
        auto* item = new UIMenuItem(label, uint32(mode), 0, 0);
        item->SetMarked(int64(mode) == int64(phrase->magnet));
        menu.AddItem(item);
    }
    UIMenuItem* chosen = menu.Go(owner->ConvertToScreen(point), owner);
    if (chosen == nullptr || chosen->Message() == nullptr)
        return false;
    SetPhraseMagnet(phrase, int32(chosen->Message()->what));
    return true;
}

// Returns true only when the phrase or its history was changed, so HistoryStripPress can skip
// redrawing and recording for phrases already at the end of their history.
bool PhraseEditorElement::ApplyHistoryAction(Phrase* phrase, Track* track, HistoryAction action) {
    if (phrase == nullptr)
        return false;
    const int32 count = phrase->history.CountItems();
    const int32 index = phrase->historyindex;
    switch (action) {
    case HistoryAction::kFirst:
    case HistoryAction::kPrevious:
        if (index < 1)
            return false;
        phrase->historyindex = action == HistoryAction::kFirst ? 0 : index - 1;
        phrase->RestoreHistoryEntry();
        return true;
    case HistoryAction::kNext:
    case HistoryAction::kLast:
        // With 3 entries index 2 is the last, and 2 >= 2 refuses the step. An empty history
        // compares with -1 and refuses as well.
        if (index >= count - 1)
            return false;
        phrase->historyindex = action == HistoryAction::kLast ? count - 1 : index + 1;
        phrase->RestoreHistoryEntry();
        return true;
    case HistoryAction::kRegenerate: {
        // The version shown so far stays reachable: an empty history takes it first.
        if (count == 0)
            phrase->PushHistoryState();
        if (track != nullptr)
            track->RerenderPhrase(phrase);
        // Pushed after the rendering so that the entry holds the new version. From an empty
        // history this makes two pushes, the old version and the new one.
        phrase->PushHistoryState();
        return true;
    }
    case HistoryAction::kDeleteCurrent:
        if (count == 0)
            return false;
        phrase->RemoveHistoryEntry();
        // The shown phrase still has the content of the removed entry, so the entry now current is
        // loaded in its place.
        phrase->RestoreHistoryEntry();
        return true;
    case HistoryAction::kDeleteAll:
        if (count == 0)
            return false;
        phrase->ClearHistory();
        return true;
    }
    return false;
}

// False means the press missed the strip and LaneMouseDown should go on with it; true means it was
// used up, even if nothing came of it. A phrase with no positive width in mHistoryWidth has no
// strip to hit.
bool PhraseEditorElement::HistoryStripPress(Phrase* hit, CxPoint point, uint32 buttons, int32 clicks,
                                            uint32 modifiers) {
    const auto found = mHistoryWidth.find(hit);
    if (found == mHistoryWidth.end() || found->second <= 0)
        return false;
    const CxRect block = PhraseRect(hit);
    // The strip is the 10 pixels above the block, ending at its right edge. With a width of 40 and
    // the edge at 300, the left arrow covers 250 to 260, the number 260 to 290 and the right arrow
    // 290 to 300.
    if (point.y < block.top - 10 || point.y >= block.top || point.x < block.right - found->second - 10 ||
        point.x > block.right)
        return false;
    const float w = found->second;
    const float right = block.right;
    const bool ctrl = (modifiers & kModifierControl) != 0;
    const int32 count = hit->history.CountItems();
    std::optional<HistoryAction> action;
    if (point.x < right - w) {
        // At the first version the arrow does nothing, for a selection too: the page would step every
        // other selected phrase back.
        if (hit->historyindex >= 1)
            action = ctrl ? HistoryAction::kFirst : HistoryAction::kPrevious;
    } else if (point.x >= right - 10) {
        // The right arrow makes a new version once there is nothing further to step to; before
        // that it steps, and Ctrl jumps to the last one.
        if (count == 0 || hit->historyindex == count - 1)
            action = HistoryAction::kRegenerate;
        else if (hit->historyindex < count - 1)
            action = ctrl ? HistoryAction::kLast : HistoryAction::kNext;
    } else if (clicks == 2) {
        // Tested before the button, so a double click on the number deletes with either button and
        // the menu opens on a single press only.
        action = HistoryAction::kDeleteCurrent;
    } else if (buttons == 2) {
        popupShown = 1;
        UIMenu menu;
        const std::pair<const char*, HistoryAction> items[] = {
            {"Jump To First Phrase <Ctrl-click on left arrow>", HistoryAction::kFirst},
            {"Jump To Last Phrase  <Ctrl-click on right arrow>", HistoryAction::kLast},
            {"Regenerate Phrase <click on right arrow at last phrase>", HistoryAction::kRegenerate},
            {"Delete Current Phrase From History <dblclick on sequence number>",
             HistoryAction::kDeleteCurrent},
            {"Delete All Phrases From History", HistoryAction::kDeleteAll}};
        for (const auto& [label, what] : items)
            menu.AddItem(new UIMenuItem(label, uint32(what), 0, 0));
        UIWindow* owner = TargetWindow();
        UIMenuItem* chosen = owner != nullptr ? menu.Go(owner->ConvertToScreen(point), owner) : nullptr;
        if (chosen != nullptr && chosen->Message() != nullptr)
            action = HistoryAction(chosen->Message()->what);
    }
    // Covers a menu closed without a choice and a left arrow at the first version: the strip still
    // keeps the press from changing the selection.
    if (!action)
        return true;
    // A selected phrase's step is the phrase inspector's: it applies it to the whole selection and records
    // it there.
    if (hit->selected) {
        if (Context* inspector = Context::Find("Phrase")) {
            static constexpr uint32 kCodes[] = {FourCC("frst"), FourCC("prev"), FourCC("next"),
                                                FourCC("last"), FourCC("rege"), FourCC("delc"),
                                                FourCC("rest")};
            // The table is indexed by the action's value, so its codes have to stand in the order
            // of HistoryAction.
            inspector->PostWhat(kCodes[int32(*action)], true, 0);
            return true;
        }
    }
    // Reached with a selected phrase only when there is no inspector to take the action. The
    // selection is then handled here, leaving out linked copies, whose content comes from their
    // source.
    std::vector<Phrase*> targets;
    if (hit->selected) {
        for (Phrase* phrase : ShownPhrases())
            if (phrase->selected && PhraseLinkedSource(phrase) == nullptr)
                targets.push_back(phrase);
    } else {
        targets.push_back(hit);
    }
    bool changed = false;
    UIWindow* window = TargetWindow();
    const bool locked = window != nullptr && window->LockViews();
    for (Phrase* phrase : targets) {
        Track* track = LaneTrackOf(phrase);
        // A phrase that can't take the step is passed over while the others go on.
        if (!ApplyHistoryAction(phrase, track, *action))
            continue;
        changed = true;
        if (track != nullptr)
            track->InvalidateAll(true);
    }
    if (locked)
        window->UnlockViews();
    // One message and one recorded edit cover all targets, and neither is sent if no phrase
    // changed.
    if (changed && userContext != nullptr) {
        userContext->PostWhat(kUpdateContents, true, 0);
        RecordEdit(kEditPhraseReplaced);
    }
    return true;
}

// A null track means all shown phrases. The result tells whether anything had been selected, so
// the caller can leave out a needless announcement. It takes no lock itself; that is up to the
// caller.
bool PhraseEditorElement::DeselectPhrases(Track* track) {
    bool any = false;
    for (Phrase* phrase : ShownPhrases()) {
        if (track != nullptr && LaneTrackOf(phrase) != track)
            continue;
        any = any || phrase->selected;
        phrase->selected = false;
    }
    return any;
}

// Returns true when the press landed on a curve handle and is finished with, false to let
// LaneMouseDown try the boxes and the selection. If the views can't be locked, nothing has been
// touched yet and the press goes on.
bool PhraseEditorElement::CurveEndpointPress(Phrase* hit, CxPoint point) {
    UIWindow* window = TargetWindow();
    if (window == nullptr || !window->LockViews())
        return false;
    const int32 index = CurveHandleAt(hit, point);
    // The selection is cleared only once a handle is known to be hit; a miss must leave it for the
    // modifier keys to work on.
    if (index >= 0)
        DeselectPhrases(nullptr);
    // Released before the drag, which lasts as long as the button is held; painting needs the
    // views meanwhile.
    window->UnlockViews();
    if (index < 0)
        return false;
    // The song editor starts no phrase drag of its own after a handle's press.
    clickHandled = 1;
    RequestSelectionBroadcast(nullptr);
    // A linked copy follows its source's curve.
    if (PhraseLinkedSource(hit) != nullptr) {
        Redraw(false);
        return true;
    }
    // The window leaves the moves to the loop while it runs.
    window->AddTracking(1);
    dragLoopActive = 1;
    SetCursorShape(kCursorPencil);
    if ((hit->definition.flags & kFreehandPhrase) != 0)
        DragFreehandEndpoint(point, hit, index);
    else
        DragLinePoint(point, hit, index);
    SetCursorShape(kCursorArrow);
    dragLoopActive = 0;
    window->AddTracking(-1);
    if (userContext != nullptr) {
        userContext->PostWhat(kPhraseAdded, true, 0);
        RecordEdit(kEditCurveEndpointMoved);
    }
    {
        // Painting reads the selection (this runs on the mouse worker).
        UIViewLock views(window);
        hit->selected = true;
    }
    RequestSelectionBroadcast(hit);
    Redraw(false);
    return true;
}

void PhraseEditorElement::LaneMouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) {
    // The branches below only set these fields, so without this reset an answer to the previous
    // press would still stand.
    deselectRequest = 0;
    clickHandled = 0;
    emptyLaneDoubleClick = 0;
    popupShown = 0;
    UIWindow* window = TargetWindow();
    Phrase* hit = nullptr;
    bool found = false;
    bool inMagnetBox = false;
    bool inMuteBox = false;
    {
        // This runs on the mouse worker: the blocks' places are what painting and a layout set, under the
        // view lock.
        UIViewLock views(window, UIViewLock::kWait, true);
        if (!views.Held())
            return;
        found = PhraseAtPoint(point, &hit, 0, nullptr);
        // Decided under the same lock as the hit itself, so box and block come from one layout.
        // Testing them later could compare the point with a block that has moved.
        inMagnetBox = found && (flags & kDrumStyle) == 0 && Inside(MagnetBoxRect(hit), point);
        inMuteBox = found && Inside(MuteBoxRect(hit), point);
    }
    auto changed = [&](Phrase* phrase, uint32 code, int32 kind) {
        if (userContext == nullptr)
            return;
        if (Track* track = LaneTrackOf(phrase))
            track->InvalidateAll(true);
        userContext->PostWhat(code, true, 0);
        RecordEdit(kind);
    };
    // Comes before the boxes because a handle may lie anywhere in the block, and a drag of it must
    // not turn into a selection.
    if (found && CurveEndpointPress(hit, point))
        return;
    if (found) {
        if (inMagnetBox) {
            // The primary button cycles off, minimize distance, highest note follows the envelope.
            if (buttons == 1) {
                // The modes offered only in the menu are not part of the cycle: from any of them
                // the primary button goes to off.
                SetPhraseMagnet(hit, hit->magnet == Phrase::kMagnetOff ? Phrase::kMagnetMinimizeDistance
                                     : hit->magnet == Phrase::kMagnetMinimizeDistance
                                         ? Phrase::kMagnetHighestFollowsEnvelope
                                         : Phrase::kMagnetOff);
                changed(hit, kUpdateContents, kEditMagnetChanged);
            } else {
                popupShown = 1;
                if (MagnetMenu(hit, point))
                    changed(hit, kPhraseAdded, kEditMagnetChanged);
            }
            Redraw(false);
            return;
        }
        if (inMuteBox) {
            {
                // Painting and the player read the switch and what it invalidates: under the view lock,
                // then the composition's (this runs on the mouse worker).
                UIViewLock views(window, UIViewLock::kWait, true);
                Track* track = LaneTrackOf(hit);
                Song* song = track != nullptr ? track->GetSong() : nullptr;
                CxAutoLock hold(song != nullptr ? &song->GetLock() : nullptr);
                // The song's lock counts only if there is a song; a phrase without one is still
                // switched. On a failed lock the press ends with the mute state unchanged.
                if (!views.Held() || (song != nullptr && !hold.IsLocked()))
                    return;
                hit->SetMuted(hit->muted == 0);
                if (track != nullptr)
                    track->InvalidateAll(true);
            }
            // Sent after both locks are released at the end of the block above.
            if (userContext != nullptr) {
                userContext->PostWhat(kUpdateContents, true, 0);
                RecordEdit(kEditPhraseMuted);
            }
            Redraw(false);
            return;
        }
        // A linked copy takes no history steps of its own, so a press on its strip goes on to the
        // selection.
        if (PhraseLinkedSource(hit) == nullptr && HistoryStripPress(hit, point, buttons, clicks, modifiers)) {
            clickHandled = 1;
            Redraw(false);
            return;
        }
        // Read from the keyboard now, not from the modifiers argument. The mask drops other bits,
        // so the == tests below mean exactly that combination.
        const uint32 keys = GetModifierKeys() & 7u;
        const uint32 shiftCtrlAlt = kModifierShift | kModifierControl | kModifierAlt;
        if (keys == shiftCtrlAlt) {
            {
                UIViewLock views(window);
                // All three keys only ever add the phrase: nothing is toggled, and the rest of the
                // selection stays.
                hit->selected = true;
            }
            RequestSelectionBroadcast(hit);
            Redraw(false);
            return;
        }
        const bool alone = PianoRollSettings::Get().DeselectsOtherLanes() && tracks.size() == 1;
        if (keys == kModifierAlt || keys == (kModifierAlt | kModifierShift)) {
            DragPhraseRhythmOut(hit, keys == kModifierAlt);
            hostRedrawRequested = 1;
            return;
        }
        // Painting reads the phrases' selection: it changes under the view lock (this runs on the mouse
        // worker).
        const bool locked = window != nullptr && window->LockViews();
        // Tested as a bit, so Ctrl with Shift toggles too. A plain press on a phrase already
        // selected matches none of the branches and keeps the whole selection, ready to be
        // dragged.
        if ((keys & kModifierControl) != 0) {
            if (window == nullptr || !window->IsHeldOrDragged())
                ToggleLinkedSelection(hit);
            if (alone)
                deselectRequest = kDeselectOtherLanes;
        } else if (keys == kModifierShift) {
            // The selection grows from the selected phrase nearest the hit one (the hit one aside).
            const bool hitSelected = hit->selected;
            // Cleared for the search, or the hit phrase would be its own nearest one at distance
            // zero, and then put back.
            hit->selected = false;
            Phrase* nearest = NearestSelectedPhrase(hit);
            hit->selected = hitSelected;
            if (nearest != nullptr) {
                const int32 lo = std::min(nearest->start, hit->start);
                const int32 hi = std::max(nearest->start, hit->start);
                // The range runs over start ticks, and the + 1 takes in the later phrase: starts
                // at 512 and 1024 are passed as 512 and 1025.
                SelectPhrasesStartingIn(nullptr, lo, hi + 1);
            } else {
                ToggleLinkedSelection(hit);
                if (alone)
                    deselectRequest = kDeselectOtherLanes;
            }
        } else if (!hit->selected) {
            // The press replaces the selection; with "deselect_other_phrases" the other lanes' phrases and
            // notes go too, so that phrases are selected in one track at a time.
            DeselectPhrases(nullptr);
            if (PianoRollSettings::Get().DeselectsOtherLanes())
                deselectRequest = kDeselectOtherLanes;
            SelectLinkedCopies(hit);
        }
        const uint64 shape = hit->definition.flags & (kBlockWithoutRows | kLinePhrase | kFreehandPhrase);
        // Line, freehand and rowless blocks have no grips to drag. On a block narrower than 16
        // pixels the grips overlap and both requests can be set by one press.
        if (shape == 0) {
            if (Inside(EndGripRect(hit), point))
                phraseMoveRequested = 1;
            if (Inside(StartGripRect(hit), point))
                phraseTruncateRequested = 1;
        }
        if (locked)
            window->UnlockViews();
        // The selection is announced with the phrase its copies follow.
        Phrase* root = hit;
        // Climbs through copies of copies to the phrase that has no linked source of its own.
        while (Phrase* source = PhraseLinkedSource(root))
            root = source;
        // A Ctrl press may just have deselected the phrase; null is then sent in its place.
        RequestSelectionBroadcast(hit->selected ? root : nullptr);
        hostRedrawRequested = 1;
        Redraw(false);
        return;
    }
    // The empty lane.
    bool deselected = false;
    {
        UIViewLock views(window);
        deselected = DeselectPhrases(nullptr);
    }
    // With nothing selected before, there is no change to announce.
    if (deselected)
        RequestSelectionBroadcast(nullptr);
    if (PianoRollSettings::Get().DeselectsOtherLanes() || (modifiers & kModifierAlt) != 0)
        deselectRequest = kDeselectNotes;
    // Runs ahead of the double-click test, so the playhead moves for that press as well.
    if (userContext != nullptr && PianoRollSettings::Get().MovesPlayheadOnClick() && positionCallback)
        positionCallback(TickAtX(point.x, EffectiveSnap(modifiers), false));
    // Only a flag is left for whoever handles the double click; no curve or band is started.
    if (clicks == 2 && (modifiers & (kModifierShift | kModifierControl)) == 0) {
        emptyLaneDoubleClick = 1;
        Redraw(false);
        return;
    }
    const uint32 keys = GetModifierKeys() & 7u;
    // Ctrl draws a line phrase, Alt a freehand one; the other keys (and a lane that takes no curve) band.
    constexpr uint64 kNoLines = 0x1100000;
    // Either of the two bits bars lines. When no curve gets drawn the press goes on, and with Ctrl
    // it ends as a selection band.
    if (keys == kModifierControl && (flags & kNoLines) == 0 && DrawCurvePhrase(point, false, modifiers))
        return;
    // A drum lane draws no freehand curve: Alt draws it a line that becomes a probabilistic rhythm.
    const bool drum = (flags & kDrumStyle) != 0;
    if (keys == kModifierAlt && DrawCurvePhrase(point, !drum, modifiers, drum))
        return;
    // Alt alone never bands, even when no curve came of it.
    if (keys != kModifierAlt)
        RubberBand(point, &PhraseEditorElement::SelectPhrasesInBand);
    hostRedrawRequested = 1;
    Redraw(false);
}
