// The row headers: each row kind's frame in the header column, the placement of its items in the height
// the row has (two lines when they fit, else one), the draw pass over the visible items, and the
// keyboard strips of the piano rolls beside the headers.

#include "App/SongEditor/SongEditor.h"

#include "App/PhraseEditorElement/ChordVoicingEditorElement.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorElement/PianoRollColors.h"
#include "App/SongEditor/HeaderItemPainters.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Colors/ColorArithmetic.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstdio>

using namespace PianoRollColors;

namespace {

// Lays out and paints the row headers anew at each paint. A row's method fills its frame, has the
// items measured by calling their painters without a target, gives them positions and then draws
// those that are visible and enabled. The positions stay in the items, where presses are later
// tested against them, so painting and hit testing share them under the view lock. Fixed rows take
// their vertical origin from oyf and scrolling rows from oys; vl is the view's left edge. Two
// further methods serve presses: one tells whether a point is on the keys, the other follows a
// slider drag.
constexpr uint32 kTrackFocus = FourCC("trak");
constexpr uint32 kThinSeparator = 0x80000000;
constexpr uint32 kHighlightLine = 0x50FFFFFF;
constexpr uint32 kMarkerGrey = 0xFF808080;
// A piano roll with this bit set gets no keys drawn, and OnTrackKeyStrip finds no strip for it.
// The two tests have to agree.
constexpr uint64 kNoKeyboardFlag = 0x100000;
constexpr float kKeyStripWidth = 32.0f;
constexpr float kKeyStripMinWidth = 8.0f;
// How often a dragged header slider reads the pointer.

template <size_t N> SongEditorHeaderItem* Item(const HeaderItemList& list, const char (&code)[N]) {
    // Takes a four-character literal, so a shorter code is padded with a space, as "vst " is. The
    // result is null when the list has no such item, which callers must expect.
    return FindHeaderItem(list, FourCC(code));
}

// The enabled flag is refreshed by MeasureItems, so this answers for the current paint only after
// that call.
bool Usable(const SongEditorHeaderItem* item) {
    return item != nullptr && item->enabled != 0;
}

// Both forms end at the row's lower edge. With y 100, h 40 and a thickness of 2 the line covers
// 138 to 140 in the theme's colour; at thickness 1 it covers 139 to 140 as half-transparent black,
// blended over what is there.
void BottomSeparator(CxBufferWindow& target, float left, float right, float y, float h) {
    const float t = float(SeparatorThickness());
    if (t > 1)
        FillRect(target, CxRect(left, y + h - t, right, y + h), kFillCopy, Role(kTrackSeparatorLine));
    else
        FillRect(target, CxRect(left, y + h - 1, right, y + h), kFillBlend, kThinSeparator);
}

} // namespace

// Tests the horizontal position alone; the caller has already found the row by height. The point
// is in the same coordinates as Frame.
bool SongEditor::OnTrackKeyStrip(const SongEditorRow& row, CxPoint point) const {
    // Where the row's painter drew the keys: as wide as the element reports (drum names take more than
    // piano keys), left of the header column's edge. Keys too low to read count as none.
    if (row.pianoRoll == nullptr || editMode == 4 || (row.pianoRoll->Flags64() & kNoKeyboardFlag) != 0)
        return false;
    const float width = row.pianoRoll->KeyStripWidth();
    if (width <= kKeyStripMinWidth)
        return false;
    // Audio tracks show no keys, and DrawTrackRow leaves them out by the same test.
    if (row.kind == kTrackRow && (row.track == nullptr || row.track->GetKind() == Track::kAudioTrack))
        return false;
    if (row.kind != kTrackRow && row.kind != kGroupTrackRow)
        return false;
    // The last pixel column of the header belongs to the separator line, hence the 1 taken off, as
    // where DrawTrackRow draws the keys. With the frame at 0, a header of 200 and keys of 32, the
    // strip runs from 167 up to but not including 199.
    const float right = Frame().left + float(headerWidth) - 1.0f;
    return point.x >= right - width && point.x < right;
}

// A track looks selected when it takes MIDI input, and the active shade needs the focus to be on
// the tracks as well. A null track gets the plain colours. Both pointers are written
// unconditionally, so neither may be null.
void SongEditor::TrackHeaderColors(const Track* track, uint32* background, uint32* title) const {
    if (track != nullptr && track->IsMidiInputEnabled()) {
        const bool focused = SongEditorSettings::Get().FocusGroup() == kTrackFocus;
        *background = Role(focused ? kTrackHeaderSelectedActive : kTrackHeaderSelectedInactive);
        *title = Role(focused ? kTrackTitleSelectedActive : kTrackTitleSelectedInactive);
    } else {
        *background = Role(kTrackHeader);
        *title = Role(kTrackTitle);
    }
}

uint32 SongEditor::TrackTint(const SongEditorRow& row) const {
    const bool input = row.track != nullptr && row.track->IsMidiInputEnabled();
    // The alpha byte is forced to opaque whatever the row's colour holds. A track taking input is
    // brightened by 80 instead of 40, so it stands out in the tint too.
    return HeaderItemPainters::BrightenTrackColor(row.color | 0xFF000000u, input ? 0x50 : 0x28);
}

// Without a target a painter paints nothing: it says whether its item applies, and that answer
// becomes the enabled flag. With all false, disabled items are not asked again and stay off; with
// all true they can come back, as the buttons of a track row must.
void SongEditor::MeasureItems(HeaderItemList& list, bool all) {
    for (auto& item : list) {
        // The width is settled before the painter is asked, since a text item stores its own size
        // in that call. A header of 200 with a rule of -50 gives 150, unless maxWidth is smaller.
        if (item->widthRule < 0)
            item->width = std::min(float(headerWidth) + item->widthRule, item->maxWidth);
        if (item->painter == nullptr || (!all && item->enabled == 0))
            continue;
        item->enabled = item->painter(*item, nullptr) ? 1 : 0;
    }
}

void SongEditor::DrawSlider(CxBufferWindow& target, SongEditorHeaderItem& item) {
    InlineSlider::Paint(*item.slider, CxRect(item.x, item.y, item.x + item.width, item.y + item.height),
                        target);
}

// Runs the whole drag and returns when it ends. Values reach the track through the slider's own
// change function, and the drag as a whole leaves one undo step, or none if nothing was written.
void SongEditor::TrackHeaderSlider(const HeaderSlider& slider, CxRect bar, Track* track, CxPoint press) {
    UIWindow* window = Window();
    if (window == nullptr || song == nullptr || track == nullptr || !slider.changed || bar.Width() <= 0)
        return;
    // The id is kept so that the track can be looked up again during the drag without reading
    // through a pointer that may have gone stale.
    const int32 trackId = track->GetId();
    bool applied = false;
    float last = 0;
    // The press's copy of the slider: its value follows the pointer, each new one written into the track.
    HeaderSlider tracked = slider;
    // The copy must show the value under the pointer, so it is cut off from the live source the
    // header's slider reads.
    tracked.liveValue = nullptr;
    // Captures this method's locals by reference, which holds because Track returns before they go
    // out of scope.
    tracked.changed = [&](InlineSlider* each, int32 event, float value) {
        // A repeated value is dropped before any lock is taken. The first one passes whatever it
        // is, because last means nothing until applied is set.
        if (applied && value == last)
            return;
        // Painting reads the value under the views and playback under the composition; an undo may
        // have taken the track meanwhile.
        if (!LockForEdit(window))
            return;
        // Both the id and the address have to match: another object found under the same id does
        // not count as this track.
        const bool present = song->FindTrackById(trackId) == track;
        if (present)
            slider.changed(each, event, value);
        // Unlocked before the test below, so the path that gives up releases the locks as well.
        UnlockForEdit(window);
        if (!present)
            return;
        applied = true;
        last = value;
        Invalidate(0);
    };
    window->SetCursor(NativeCursor::kResizeHorizontal);
    InlineSlider::Track(tracked, bar, window, press, 1, 1);
    window->SetCursor(NativeCursor::kArrow);
    // Set after a value was really written, so a press that changed nothing, or whose track had
    // gone, records no step.
    if (applied) {
        if (auto* context = EditorContext())
            context->RecordStep("Controller edited");
    }
}

// The first kind an item has wins: image, slider, child view, then painter. An item with an image
// may thus have a painter that serves for measuring alone.
void SongEditor::DrawItems(CxBufferWindow& target, HeaderItemList& list) {
    for (auto& holder : list) {
        SongEditorHeaderItem& item = *holder;
        if (item.visible == 0 || item.enabled == 0)
            continue;
        if (item.image0 != nullptr) {
            // The second image stands for a nonzero state; an item without one shows its first
            // image in both states.
            DrawBitmap(target, item.state != 0 && item.image1 != nullptr ? *item.image1 : *item.image0,
                       CxRect(item.x, item.y, item.x + item.width, item.y + item.height), 1);
        } else if (item.slider) {
            DrawSlider(target, item);
        } else if (item.childView != nullptr) {
            // The child view is moved to its item's place at each paint, because the layout before
            // this may have shifted the item.
            item.childView->MoveTo(CxPoint(item.x, item.y), false);
            item.childView->Draw(target, target.clip);
        } else if (item.painter != nullptr) {
            item.painter(item, &target);
        }
    }
}

// The frame of a fixed row: header background, lines, and beyond the header's right edge a white
// strip 6 pixels wide with a grey top line. In edit mode 4 the vertical line at the header's edge
// is left out.
void SongEditor::DrawFixedRowFrame(CxBufferWindow& target, float vl, float y, float h) {
    const float o = vl + float(headerWidth);
    FillRect(target, CxRect(vl, y, o, y + h), kFillCopy, Role(kTrackHeader));
    if (editMode != 4)
        FillRect(target, CxRect(o - 1, y, o, y + h), kFillCopy, Role(kTrackSeparatorLine));
    BottomSeparator(target, vl, o, y, h);
    FillRect(target, CxRect(vl, y, o, y + 1), kFillBlend, kHighlightLine);
    FillRect(target, CxRect(o, y, o + 6, y + h), kFillCopy, 0xFFFFFFFF);
    FillRect(target, CxRect(o, y, o + 6, y + 1), kFillCopy, kMarkerGrey);
}

void SongEditor::DrawChordVoicingHeader(CxBufferWindow& target, SongEditorRow& row, float vl, float oyf,
                                        float ox, float) {
    const float y = oyf + float(row.y);
    const float h = float(row.height);
    const float o = vl + float(headerWidth);
    FillRect(target, CxRect(vl, y, o, y + h), kFillCopy, Role(kTrackHeader));
    if (editMode != 4)
        FillRect(target, CxRect(o - 1, y, o, y + h), kFillCopy, Role(kTrackSeparatorLine));
    // Keeps the keys inside the row: a keyboard taller than the row would otherwise run into its
    // neighbours.
    target.clip.top = std::max(target.clip.top, y);
    target.clip.bottom = std::min(target.clip.bottom, y + h);
    if (ChordVoicingEditorElement* element = row.voicingEditor) {
        // The element is placed and sized before its keys are drawn, so that the keys match its
        // current rows. One pixel of the height is left for the separator, which is drawn
        // afterwards and so ends up on top.
        element->MoveTo(CxPoint(float(headerWidth) + ox, y), false);
        element->ResizeTo(float(row.width), float(row.height - 1), false);
        element->DrawKeyboard(target, o - 1, y, 32, Role(kTrackTitle));
    }
    BottomSeparator(target, vl, o, y, h);
    FillRect(target, CxRect(vl, y, o, y + 1), kFillBlend, kHighlightLine);
    FillRect(target, CxRect(o, y, o + 6, y + h), kFillCopy, 0xFFFFFFFF);
    FillRect(target, CxRect(o, y, o + 6, y + 1), kFillCopy, kMarkerGrey);
    MeasureItems(voicingHeader, false);
    // The layout goes by position in the list, so without three items none is placed or drawn; the
    // frame and keys are already done.
    if (voicingHeader.size() < 3)
        return;
    SongEditorHeaderItem* first = voicingHeader[0].get();
    SongEditorHeaderItem* second = voicingHeader[1].get();
    SongEditorHeaderItem* third = voicingHeader[2].get();
    const float x0 = vl + 9;
    const float y0 = y + 1;
    // Two lines are used when both heights and a gap of 2 fit: heights of 16 and 14 need a row of
    // 32. The first item then has the upper line to itself. On a single line the second item comes
    // first, followed by the first and the third.
    if (first->height + 2 + second->height <= h) {
        first->x = x0;
        first->y = y0;
        second->x = x0;
        second->y = y0 + 2 + first->height;
        third->x = x0 + second->width + 2;
        third->y = second->y;
    } else {
        second->x = x0;
        second->y = y0;
        first->x = x0 + second->width + 2;
        first->y = y0;
        third->x = first->x + first->width + 2;
        third->y = y0;
    }
    DrawItems(target, voicingHeader);
}

void SongEditor::DrawMasterHeader(CxBufferWindow& target, SongEditorRow& row, float vl, float oyf, float,
                                  float) {
    const float y = oyf + float(row.y);
    const float h = float(row.height);
    DrawFixedRowFrame(target, vl, y, h);
    MeasureItems(masterHeader, false);
    SongEditorHeaderItem* name = Item(masterHeader, "name");
    SongEditorHeaderItem* keyb = Item(masterHeader, "keyb");
    SongEditorHeaderItem* magn = Item(masterHeader, "magn");
    SongEditorHeaderItem* voic = Item(masterHeader, "voic");
    SongEditorHeaderItem* idea = Item(masterHeader, "idea");
    SongEditorHeaderItem* gene = Item(masterHeader, "gene");
    // These four are needed for the layout, and without them no item is drawn. The other two are
    // optional and are tested with Usable where they are placed.
    if (name == nullptr || keyb == nullptr || magn == nullptr || voic == nullptr)
        return;
    const float x0 = vl + 9;
    const float y0 = y + 1;
    // Returns where the next item starts, 2 pixels past this one. An item 20 wide at vl + 9 puts
    // its neighbour at vl + 31.
    auto place = [](SongEditorHeaderItem* item, float x, float yy) {
        item->x = x;
        item->y = yy;
        return x + item->width + 2;
    };
    // A name of 16 over buttons of 18 needs 36, so a row of 40 gets two lines and one of 30 gets
    // one. On one line the name goes last, where its length cannot push the buttons aside.
    if (name->height + 2 + std::max(keyb->height, magn->height) <= h) {
        place(name, x0, y0);
        const float y2 = y0 + 2 + name->height;
        float x = place(keyb, x0, y2);
        x = place(magn, x, y2);
        x = place(voic, x, y2);
        if (Usable(idea))
            x = place(idea, x, y2);
        if (Usable(gene))
            place(gene, x, y2);
    } else {
        float x = place(keyb, x0, y0);
        x = place(magn, x, y0);
        x = place(voic, x, y0);
        if (Usable(idea))
            x = place(idea, x, y0);
        if (Usable(gene))
            x = place(gene, x, y0);
        place(name, x, y0);
    }
    DrawItems(target, masterHeader);
}

// Here the header is filled up to row.x, while the bottom line runs to headerWidth.
void SongEditor::DrawTimelineHeader(CxBufferWindow& target, SongEditorRow& row, float vl, float oyf, float,
                                    float) {
    const CxRect saved = target.clip;
    const float y = oyf + float(row.y);
    const float h = float(row.height);
    FillRect(target, CxRect(vl, y, vl + float(row.x), y + h), kFillCopy, Role(kTrackHeader));
    BottomSeparator(target, vl, vl + float(headerWidth), y, h);
    FillRect(target, CxRect(vl + float(row.x) - 1, y, vl + float(row.x), y + h), kFillCopy,
             Role(kTrackSeparatorLine));
    MeasureItems(timelineHeader, false);
    SongEditorHeaderItem* name = Item(timelineHeader, "name");
    SongEditorHeaderItem* stru = Item(timelineHeader, "stru");
    if (name != nullptr && stru != nullptr) {
        const float x0 = vl + 9;
        // With the setting at 0 both items share this row, 10 pixels apart. Otherwise the name
        // moves up by its own height, so it sits directly above the row's top edge.
        if (SongEditorSettings::Get().structureRow == 0) {
            name->x = x0;
            name->y = y;
            stru->x = x0 + name->width + 10;
            stru->y = y;
        } else {
            stru->x = x0;
            stru->y = y;
            name->x = x0;
            name->y = y - name->height;
        }
    }
    DrawItems(target, timelineHeader);
    target.clip = saved;
}

void SongEditor::DrawTrackRow(CxBufferWindow& target, SongEditorRow& row, float vl, float, float ox,
                              float oys) {
    const CxRect saved = target.clip;
    const float y = oys + float(row.y);
    const float h = float(row.height);
    const float o = vl + float(headerWidth);
    // The 6 extra pixels reach past the header's edge. A row wholly outside the area being painted
    // is left by the test below before anything is measured, so its items keep their former
    // positions.
    target.clip = target.clip & CxRect(vl, y, o + 6, y + h);
    if (!target.clip.IsValid() || !row.header) {
        target.clip = saved;
        return;
    }
    uint32 background = 0, title = 0;
    TrackHeaderColors(row.track, &background, &title);
    const bool tinted = SongEditorSettings::Get().trackHeaderTheme == 1;
    FillRect(target, CxRect(vl, y, o, y + h), kFillCopy, background);
    if (tinted)
        FillRect(target, CxRect(vl, y, vl + 7, y + h), kFillCopy, TrackTint(row));
    // The roll is moved and sized here even when its keys are hidden; only the drawing of the keys
    // depends on the flag and the edit mode.
    if (row.track != nullptr && row.track->GetKind() != Track::kAudioTrack && row.pianoRoll != nullptr) {
        target.clip.top = std::max(target.clip.top, y);
        target.clip.bottom = std::min(target.clip.bottom, y + h);
        row.pianoRoll->MoveTo(CxPoint(float(headerWidth) + ox, y), false);
        row.pianoRoll->ResizeTo(float(row.width), h - 1, false);
        if ((row.pianoRoll->Flags64() & kNoKeyboardFlag) == 0 && editMode != 4)
            row.pianoRoll->DrawKeyboard(target, o - 1, y, kKeyStripWidth, title);
    }
    HeaderItemList& list = *row.header;
    // All items are asked again, including disabled ones, because a button may start to apply
    // between two paints.
    MeasureItems(list, true);
    SongEditorHeaderItem* name = Item(list, "name");
    SongEditorHeaderItem* mute = Item(list, "mute");
    SongEditorHeaderItem* solo = Item(list, "solo");
    SongEditorHeaderItem* view = Item(list, "view");
    SongEditorHeaderItem* vst = Item(list, "vst ");
    SongEditorHeaderItem* enve = Item(list, "enve");
    SongEditorHeaderItem* idea = Item(list, "idea");
    SongEditorHeaderItem* gene = Item(list, "gene");
    if (name != nullptr && mute != nullptr && solo != nullptr) {
        const float x0 = vl + 9;
        const float y0 = y + 1;
        // Tall enough for the name above the buttons. A name of 16 and buttons of 18 need a height
        // of 36.
        if (name->height + 2 + std::max(mute->height, solo->height) <= h) {
            name->x = x0;
            name->y = y0;
            name->visible = 1;
            const float y2 = y0 + 2 + name->height;
            mute->x = x0;
            mute->y = y2;
            solo->x = x0 + mute->width + 2;
            solo->y = y2;
            mute->visible = solo->visible = 1;
            SongEditorHeaderItem* last = solo;
            // Each usable button goes 2 pixels right of the last one placed, so one that does not
            // apply leaves no gap. The order on screen is the one written here, not that of the
            // list.
            for (SongEditorHeaderItem* item : {view, enve, vst, idea, gene}) {
                if (!Usable(item))
                    continue;
                item->x = last->x + last->width + 2;
                item->y = y2;
                item->visible = 1;
                last = item;
            }
            // The sliders follow the last button in the list; they stack below the button line while
            // they all fit.
            size_t first = 0;
            for (size_t i = 0; i < list.size(); ++i) {
                if (list[i].get() == last)
                    first = i + 1;
            }
            // The button placed last need not be the one furthest back in the list. With the last
            // one at index 5 and another button at 6, the loop above gives 6, and that button
            // would be stacked like a slider; this raises the start to 7.
            for (size_t i = 0; i < list.size(); ++i) {
                if (list[i].get() == solo || list[i].get() == view || list[i].get() == enve ||
                    list[i].get() == vst || list[i].get() == idea || list[i].get() == gene)
                    first = std::max(first, i + 1);
            }
            float yy = y2 + mute->height + 10;
            bool fits = true;
            for (size_t i = first; i < list.size(); ++i) {
                SongEditorHeaderItem& item = *list[i];
                // A disabled slider takes no room, so those after it move up.
                if (item.enabled == 0)
                    continue;
                item.x = x0;
                item.y = yy;
                // Once one slider does not fit, fits stays false and the later ones are hidden
                // too, even smaller ones. From 40 with heights of 14 and a limit of 65, the first
                // ends at 54 and shows; the second starts at 56, would end at 70 and is hidden.
                // Hidden items also take no presses, as Contains checks the flag.
                fits = fits && yy + item.height <= y0 + h;
                item.visible = fits ? 1 : 0;
                yy += item.height + 2;
            }
        } else {
            mute->x = x0;
            mute->y = y0;
            solo->x = x0 + mute->width + 2;
            solo->y = y0;
            mute->visible = solo->visible = 1;
            float x = solo->x + solo->width + 2;
            if (idea != nullptr) {
                idea->x = x;
                idea->y = y0;
                idea->visible = 1;
                x += idea->width + 2;
            }
            name->x = x;
            name->y = y0;
            name->visible = 1;
            // The visible flag outlasts a paint, so buttons shown while the row was taller have to
            // be hidden explicitly. The two-line layout sets the flag again.
            for (SongEditorHeaderItem* item : {view, vst, enve, gene}) {
                if (item != nullptr)
                    item->visible = 0;
            }
        }
    }
    DrawItems(target, list);
    // The lines come after the items, so an item reaching the row's edge does not cover them.
    BottomSeparator(target, vl, o, y, h);
    FillRect(target, CxRect(vl, y, o, y + 1), kFillBlend, kHighlightLine);
    if (editMode != 4)
        FillRect(target, CxRect(o - 1, y, o, y + h), kFillCopy, Role(kTrackSeparatorLine));
    target.clip = saved;
}

// Paints the lane's background and grid as well as its header, so lane contents have to be drawn
// after this. A null trackView leaves the grid out.
void SongEditor::DrawLaneRowHeader(CxBufferWindow& target, SongEditorRow& row, float vl, float, float ox,
                                   float oys, PhraseEditorElement* trackView) {
    const CxRect saved = target.clip;
    const float y = oys + float(row.y);
    const float h = float(row.height);
    const float o = vl + float(headerWidth);
    const float t = float(SeparatorThickness());
    const uint32 line = Role(kTrackSeparatorLine);
    FillRect(target, CxRect(vl + float(row.x), y, vl + float(row.x + row.width), y + h), kFillCopy,
             Role(kWorkspace));
    if (trackView != nullptr)
        trackView->DrawTimeGrid(target, CxRect(ox + float(row.x), y, ox + float(row.x + row.width), y + h));
    FillRect(target, CxRect(o, y + h - t, o + float(row.width), y + h), kFillCopy, line);
    uint32 background = 0, title = 0;
    TrackHeaderColors(row.track, &background, &title);
    FillRect(target, CxRect(vl, y, o, y + h - 1), kFillCopy, background);
    if (SongEditorSettings::Get().trackHeaderTheme == 1)
        FillRect(target, CxRect(vl, y, vl + 7, y + h - 1), kFillCopy, TrackTint(row));
    // Stays empty for a row without its lane or controller, and for a parameter index at or past
    // the controller's count, so the row still gets its frame.
    const char* label = "";
    if (row.kind == kControllerLaneRow && row.lane != nullptr)
        label = row.lane->definition.label.Text();
    else if (row.kind == kEnvelopeLaneRow && row.controller != nullptr &&
             row.parameterIndex < row.controller->parameterCount)
        label = row.controller->definitions[size_t(row.parameterIndex)].label.Text();
    textLayout->SetText(label);
    textLayout->SetColor(title);
    const float right = target.clip.right;
    // A long label is cut at the header's edge instead of running into the lane. The old limit is
    // put back before the line below is drawn.
    target.clip.right = std::min(right, o);
    textLayout->Draw(target, CxPoint(vl + 11, y + 1), 1);
    target.clip.right = right;
    FillRect(target, CxRect(vl, y + h - t, o, y + h), kFillCopy, line);
    target.clip = saved;
}

// The group list has a fixed shape: three items for the group itself, then six for each member
// track. Whatever fills it has to keep that order, since the layout goes by index.
void SongEditor::DrawGroupTrackHeader(CxBufferWindow& target, SongEditorRow& row, float vl, float, float ox,
                                      float oys) {
    const float y = oys + float(row.y);
    const float h = float(row.height);
    const float l = vl + float(row.x);
    FillRect(target, CxRect(l, y + h - 1, l + float(row.width), y + h), kFillCopy, kMarkerGrey);
    FillRect(target, CxRect(l, y, l + 6, y + h), kFillCopy, kMarkerGrey);
    FillRect(target, CxRect(l, y, l + 6, y + 1), kFillCopy, kMarkerGrey);
    FillRect(target, CxRect(vl, y, l, y + h - 1), kFillCopy, Role(kTrackHeader));
    FillRect(target, CxRect(vl, y + h - 1, l, y + h), kFillCopy, kMarkerGrey);
    const uint32 keyColor = Role(kTrackTitle);
    const CxRect saved = target.clip;
    // Long member names end one pixel before the header's edge. The full clip returns once the
    // items are drawn.
    target.clip.right = std::min(target.clip.right, vl + float(headerWidth) - 1);
    // The painters are called for the sizes they store. Their answer is not used, so unlike in
    // MeasureItems the enabled flags stay as they were.
    for (auto& item : groupHeader) {
        if (item->painter != nullptr)
            item->painter(*item, nullptr);
    }
    if (groupHeader.size() >= 3) {
        SongEditorHeaderItem& name = *groupHeader[0];
        SongEditorHeaderItem& view = *groupHeader[1];
        SongEditorHeaderItem& over = *groupHeader[2];
        const float x0 = vl + 9;
        const float y0 = y;
        bool fits = true;
        float line = y0;
        if (name.height + 2 + std::max(view.height, over.height) <= h) {
            name.x = x0;
            name.y = y0;
            const float y2 = y0 + 2 + name.height;
            view.x = x0;
            view.y = y2;
            over.x = x0 + view.width + 2;
            over.y = y2;
            line = y2 + view.height + 2;
        } else {
            view.x = x0;
            view.y = y0;
            over.x = x0 + view.width + 2;
            over.y = y0;
            name.x = over.x + over.width + 2;
            name.y = y0;
            // With room for a single line no member is shown: starting from false, the loop below
            // hides all their items.
            fits = false;
        }
        // Steps through whole sets of six; a list of 15 gives sets starting at 3 and 9. An
        // incomplete set at the end is not touched.
        for (size_t g = 3; g + 6 <= groupHeader.size(); g += 6) {
            SongEditorHeaderItem* items[6];
            for (size_t k = 0; k < 6; ++k)
                items[k] = groupHeader[g + k].get();
            items[0]->x = vl;
            items[0]->y = line;
            // The first item is made as tall as the second, so the two fill the member's upper
            // line evenly.
            items[0]->height = items[1]->height;
            items[1]->x = vl + items[0]->width + 2;
            items[1]->y = line;
            // A member's two lines are tested one after the other, so the upper one can show
            // without the lower. With h 60, a name of 16, buttons of 14 and member items of 12,
            // members start at 34: the lines of the first end at 46 and 58 and show, while the
            // next member would start at 60 and is hidden with all that follow.
            fits = fits && line + items[1]->height <= y0 + h;
            items[0]->visible = items[1]->visible = fits ? 1 : 0;
            const float second = line + items[1]->height;
            float x = vl;
            for (size_t k = 2; k < 6; ++k) {
                items[k]->x = x;
                items[k]->y = second;
                x += items[k]->width + 2;
            }
            fits = fits && second + items[3]->height <= y0 + h;
            for (size_t k = 2; k < 6; ++k)
                items[k]->visible = fits ? 1 : 0;
            line = second + items[3]->height + 2;
        }
    }
    DrawItems(target, groupHeader);
    // The clip is restored before being narrowed to the row's height, because the keys must not
    // inherit the right-hand limit set for the items.
    target.clip = saved;
    target.clip.top = std::max(target.clip.top, y);
    target.clip.bottom = std::min(target.clip.bottom, y + h);
    if (row.pianoRoll != nullptr) {
        // Placed from row.x, the edge this row's frame is built on, so the roll begins where the
        // keys end.
        row.pianoRoll->MoveTo(CxPoint(float(row.x) + ox, y), false);
        row.pianoRoll->ResizeTo(float(row.width), h - 1, false);
        if ((row.pianoRoll->Flags64() & kNoKeyboardFlag) == 0)
            row.pianoRoll->DrawKeyboard(target, l - 1, y, 32, keyColor);
    }
}
