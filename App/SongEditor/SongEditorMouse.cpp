// The song editor's presses: the row under the pointer takes each one, and the keyboard focus follows
// the area pressed. A press on a track's header selects the track that takes the keyboard's notes.
#include "App/SongEditor/SongEditor.h"

#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorHeaderItem.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32 kPrimary = 1;

// How near an edge or a corner a press sizes what lies there.
constexpr float kGrip = 6.0f;

bool IsPinned(int32 kind) {
    return kind == kRulerRow || kind == kMasterTrackRow || kind == kStructureRow || kind == kChordVoicingRow;
}

} // namespace

void SongEditor::SetFocusGroup(uint32 group) {
    const SongEditorSettings& settings = SongEditorSettings::Get();
    if (settings.setFocusGroup != nullptr && settings.setFocusGroup(group))
        Invalidate(0);
}

void SongEditor::MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) {
    if (song == nullptr)
        return;
    const CxRect frame = Frame();
    const CxPoint scroll = ScrollOffset();
    const float dataX = point.x + std::floor(scroll.x + 0.499f) - frame.left;
    const float dataY = point.y + std::floor(scroll.y + 0.499f) - frame.top;
    const float viewY = point.y - frame.top;
    const SongEditorRow* row = RowAtPoint(dataX, viewY);
    if (row == nullptr || !IsPinned(row->kind))
        row = RowAtPoint(dataX, dataY);

    if (point.x < frame.left + float(headerWidth)) {
        if ((buttons & kPrimary) == 0) {
            TrackMenu(point, clicks);
            return;
        }
        // The column's right edge sizes it beside the ruler, the master track and the chord-voicing row
        // (a track's keyboard strip lies there in the others); a header's bottom edge sizes its row.
        const SongEditorRow* header = RowAtY(viewY, dataY);
        if (header != nullptr &&
            (header->kind == kRulerRow || header->kind == kMasterTrackRow ||
             header->kind == kChordVoicingRow) &&
            point.x >= frame.left + float(headerWidth) - kGrip) {
            DragHeaderWidth();
            return;
        }
        // The group track's keys reach down to its bottom edge and take the press there.
        if (header != nullptr && header->kind != kRulerRow && header->kind != kStructureRow &&
            !(header->kind == kGroupTrackRow && OnTrackKeyStrip(*header, point)) &&
            (header->IsFixed() ? viewY : dataY) >= float(header->y + header->height) - kGrip) {
            DragRowSize(*header, false, true);
            return;
        }
        if (HeaderPress(point, clicks, modifiers))
            SetFocusGroup(FourCC("trak"));
        return;
    }
    if (row == nullptr || point.x < frame.left + float(headerWidth) + timelineOffsetX)
        return;
    const bool primary = (buttons & ~kPrimary) == 0 && (buttons & kPrimary) != 0;
    // A row's bottom-right corner sizes its height and the zoom together.
    const float rowY = row->IsFixed() ? viewY : dataY;
    if (primary && row->kind != kRulerRow && row->kind != kStructureRow &&
        dataX >= float(row->x + row->width) - kGrip && rowY >= float(row->y + row->height) - kGrip) {
        SetFocusGroup(FourCC("mast"));
        DragRowSize(*row, true, true);
        return;
    }
    // A press given to a row ends with Quick Suggestions as the chord pop-up again, unless it left a
    // chord pop-up open: the circle and the keyboard entry are chosen for one section at a time.
    struct ChordModeReset {
        SongEditor* editor;
        ~ChordModeReset() {
            UIWindow* window = editor->Window();
            const UIViewLock views(window);
            if (!views.Held())
                return;
            SongEditorContext* context = editor->EditorContext();
            const bool open = context != nullptr && window != nullptr &&
                              context->chordPopupLayer != nullptr &&
                              window->HasLayer(context->chordPopupLayer);
            if (!open)
                editor->chordEntryMode = 0;
        }
    } const reset{this};
    if (primary && row->kind == kRulerRow && (modifiers & kCtrl) != 0) {
        SetFocusGroup(FourCC("time"));
        DragRowSize(*row, true, false);
        return;
    }
    switch (row->kind) {
    case kRulerRow:
        SetFocusGroup(FourCC("time"));
        if (primary)
            RulerPress(*row, point, modifiers);
        else
            OpenTimelinePage(point);
        return;
    case kMasterTrackRow:
        SetFocusGroup(FourCC("mast"));
        if (primary)
            MasterTrackPress(*row, point, clicks, modifiers);
        else
            MasterTrackContextClick(*row, point, modifiers);
        return;
    case kStructureRow:
        SetFocusGroup(FourCC("time"));
        StructurePress(*row, point, buttons, clicks, modifiers);
        return;
    case kChordVoicingRow:
        SetFocusGroup(FourCC("mast"));
        VoicingLanePress(point, buttons, clicks, modifiers);
        return;
    case kTrackRow:
    case kGroupTrackRow:
        break;
    case kControllerLaneRow:
    case kEnvelopeLaneRow:
        SetFocusGroup(FourCC("work"));
        if (primary)
            ControllerLaneMouseDown(*row, point, clicks, modifiers);
        else
            ControllerLaneMenu(*row, point);
        return;
    default:
        return;
    }
    SetFocusGroup(FourCC("work"));
    LanePress(*row, point, buttons, clicks, modifiers);
}

const SongEditorRow* SongEditor::RowAtY(float viewY, float dataY) const {
    // The rows' places are rewritten under this lock by a layout (BuildTrackViews) on another thread;
    // taking it changes nothing the caller sees.
    CxAutoLock guard(const_cast<CxLock&>(viewLock));
    if (!guard.IsLocked())
        return nullptr;
    for (const SongEditorRow& row : rows) {
        // The structure row is found with the scrolled y, the other fixed rows with the view's.
        const bool pinned =
            row.kind == kRulerRow || row.kind == kMasterTrackRow || row.kind == kChordVoicingRow;
        const float y = pinned ? viewY : dataY;
        if (y >= float(row.y) && y < float(row.y + row.height))
            return &row;
    }
    return nullptr;
}

namespace {

// What a header press hit, read under the view lock: painting places the header items and a layout
// rebuilds the rows, so after the lock only these copies are used.
struct HeaderHit {
    int32 kind = -1;                     // the pressed row's kind; -1 below every header
    Track* track = nullptr;              // the pressed row's track
    PhraseEditorElement* keys = nullptr; // the row's piano roll when the point is on its keys
    uint32 code = 0;                     // the header item under the point
    Track* itemTrack = nullptr;          // the track whose header item that is
    CxRect item;                         // where the item lies
    CxString name;                       // the track's name, for a rename
    HeaderSlider slider;                 // the pressed slider's range and change function
};

CxRect ItemRect(const SongEditorHeaderItem* item) {
    return item != nullptr ? CxRect(item->x, item->y, item->x + item->width, item->y + item->height)
                           : CxRect(0, 0, -1, -1);
}

} // namespace

bool SongEditor::HeaderPress(CxPoint point, int32 clicks, uint32 modifiers) {
    auto* context = EditorContext();
    HeaderHit hit;
    {
        UIViewLock views(Window(), UIViewLock::kWait, true);
        if (!views.Held())
            return false;
        const CxRect frame = Frame();
        const float viewY = point.y - frame.top;
        const float dataY = viewY + std::floor(ScrollOffset().y + 0.499f);
        if (const SongEditorRow* pressed = RowAtY(viewY, dataY)) {
            hit.kind = pressed->kind;
            hit.track = pressed->track;
            if (pressed->kind == kMasterTrackRow)
                hit.code = HeaderItemAt(masterHeader, point.x, point.y);
            else if (pressed->kind == kRulerRow)
                hit.code = HeaderItemAt(timelineHeader, point.x, point.y);
            else if (pressed->kind != kChordVoicingRow && OnTrackKeyStrip(*pressed, point))
                hit.keys = pressed->pianoRoll;
            for (const SongEditorRow& row : rows) {
                if (hit.kind != kTrackRow || row.kind != kTrackRow || !row.header || row.track == nullptr)
                    continue;
                if (const uint32 code = HeaderItemAt(*row.header, point.x, point.y); code != 0) {
                    hit.code = code;
                    hit.itemTrack = row.track;
                    hit.item = ItemRect(FindHeaderItem(*row.header, code));
                    // A header holds many sliders: the one under the point is taken.
                    for (const auto& item : *row.header)
                        if (code == FourCC("slid") && item->code == code && item->slider &&
                            item->Contains(point.x, point.y)) {
                            hit.item = ItemRect(item.get());
                            hit.slider = *item->slider;
                            break;
                        }
                    hit.name = row.track->GetName();
                    break;
                }
            }
        }
    }
    if (hit.kind < 0) {
        // Below every header: no track takes the keyboard's notes any more.
        bool cleared = false;
        {
            SongEditHold hold(Window(), song);
            if (hold.Held() && song->MidiInputTrackAt(0) != nullptr) {
                song->ClearMidiInputTrack();
                cleared = true;
            }
        }
        if (cleared) {
            if (context != nullptr)
                context->RaiseEvent("TrackSelectionChanged", nullptr, nullptr, 0, nullptr, false);
            if (liveViewRequest)
                liveViewRequest(false);
        }
        Invalidate(0);
        return false;
    }
    if (hit.kind == kMasterTrackRow) {
        if (hit.code == FourCC("voic")) {
            SetShowVoicingRow(showVoicingRow == 0);
        } else if (hit.code == FourCC("magn")) {
            ChordMagnetMenu(point);
        } else if (hit.code == FourCC("keyb")) {
            ToggleChordOverride();
        } else if (hit.code == FourCC("idea")) {
            // Whether generation writes the master track's chords too.
            bool switched = false;
            {
                SongEditHold hold(Window(), song);
                if (hold.Held()) {
                    song->masterTrackIncluded = song->masterTrackIncluded != 0 ? 0 : 1;
                    switched = true;
                }
            }
            Refresh();
            // Saved with the composition: undo and the quit question must see it.
            if (switched && context != nullptr)
                context->RecordStep(song->masterTrackIncluded != 0
                                        ? "Master track included in idea generation"
                                        : "Master track left out of idea generation");
        } else if (hit.code == FourCC("gene")) {
            GenerateForActivePart(nullptr);
        }
        return false;
    }
    if (hit.kind == kChordVoicingRow) {
        VoicingHeaderPress(point, clicks);
        return false;
    }
    if (hit.kind == kRulerRow) {
        if (hit.code == FourCC("stru")) {
            {
                // The header's layout reads the switch as the window paints it.
                const UIViewLock views(Window(), UIViewLock::kWait, true);
                if (!views.Held())
                    return false;
                SongEditorSettings& settings = SongEditorSettings::Get();
                settings.structureRow = settings.structureRow != 0 ? 0 : 1;
            }
            if (context != nullptr)
                context->RaiseEvent("SongStructureChanged", nullptr, nullptr, 0, nullptr, false);
            Refresh();
        }
        return false;
    }
    if (hit.keys != nullptr) {
        DragKeyboardStrip(hit.keys, 1, clicks);
        return false;
    }
    if (hit.kind == kGroupTrackRow) {
        GroupTrackHeaderClick(point);
        return false;
    }
    // Ctrl and Shift count alone, as everywhere in the song editor.
    const bool ctrl = (modifiers & (kShift | kCtrl)) == kCtrl;
    const bool shift = (modifiers & (kShift | kCtrl)) == kShift;
    if (hit.kind == kTrackRow && hit.track != nullptr && ctrl) {
        if (hit.code == FourCC("name") && hit.itemTrack == hit.track)
            DragTrackOut(hit.track);
        else
            ScaleAllRowHeights();
        return false;
    }
    if (Track* track = hit.itemTrack) {
        const uint32 code = hit.code;
        if (code == FourCC("name") && clicks == 2) {
            // The rename opens and the press goes on to select the track.
            StartTrackRename(track, hit.item, hit.name);
        } else if ((code == FourCC("mute") || code == FourCC("solo")) && shift) {
            // Mute and solo select nothing: the keyboard's focus stays where the musician was working.
            ClearAllMuteAndSolo();
            return false;
        } else if (code == FourCC("mute")) {
            ToggleMute(track);
            return false;
        } else if (code == FourCC("solo")) {
            ToggleSolo(track);
            return false;
        } else if (code == FourCC("enve")) {
            // The track's lanes come and go together.
            {
                SongEditHold hold(Window(), song);
                if (!hold.Held())
                    return false;
                track->SetLanesShown(track->lanesShown == 0);
            }
            if (context != nullptr)
                context->RaiseEvent("SongStructureChanged", nullptr, track, 0, nullptr, false);
            Refresh();
            // The switch is saved with the track.
            RecordTrackStep(track->lanesShown != 0 ? "Envelopes shown in track '%s'"
                                                   : "Envelopes hidden in track '%s'",
                            track);
            return false;
        } else if (code == FourCC("slid")) {
            TrackHeaderSlider(hit.slider, hit.item, track, point);
            return false;
        } else if (code == FourCC("view") || code == FourCC("vst ") || code == FourCC("gene")) {
            if (code == FourCC("view") && track->GetKind() != Track::kAudioTrack)
                DisplayOptionsMenu(CxPoint(hit.item.left, hit.item.bottom), track);
            else if (code == FourCC("vst "))
                OpenPluginEditor(track);
            else if (code == FourCC("gene"))
                GenerateForActivePart(track);
            return false;
        } else if (code == FourCC("idea")) {
            // Whether generation fills the track.
            {
                SongEditHold hold(Window(), song);
                if (!hold.Held())
                    return false;
                TrackIdeaSettings& idea = track->idea;
                idea.generationEnabled = idea.generationEnabled != 0 ? 0 : 1;
                // A track taking part shows its idea height; leaving, it gets its own height back, unless
                // it was sized anew meanwhile (or never took the idea height).
                if (idea.generationEnabled != 0) {
                    idea.keptRowHeight = track->GetHeight();
                    track->SetHeight(idea.rowHeight);
                } else if (track->GetHeight() == idea.rowHeight) {
                    track->SetHeight(idea.keptRowHeight);
                }
            }
            if (context != nullptr)
                context->RaiseEvent("TrackPropertiesChanged", nullptr, track, 0, nullptr, false);
            Refresh();
            // Whether generation fills the track is saved with it.
            RecordTrackStep(track->idea.generationEnabled != 0 ? "Track '%s' included in idea generation"
                                                               : "Track '%s' left out of idea generation",
                            track);
            return false;
        } else if (code != FourCC("name")) {
            return true;
        }
    }
    // Anywhere else on a track's header: the track takes the keyboard's notes.
    if (hit.kind != kTrackRow || hit.track == nullptr)
        return false;
    Track* track = hit.track;
    if (SelectInputTrack(track)) {
        if (context != nullptr)
            context->RaiseEvent("TrackSelectionChanged", nullptr, track, 0, nullptr, false);
        if (liveViewRequest)
            liveViewRequest(true);
        Invalidate(0);
    }
    // Held still for the long press, the header scales every row.
    if (WaitLongPress(point))
        ScaleAllRowHeights();
    return true;
}

bool SongEditor::SelectInputTrack(Track* track, bool always) {
    {
        // Painting colours the headers by the track taking the notes.
        SongEditHold hold(Window(), song);
        if (!hold.Held() || (!always && track->IsMidiInputEnabled()))
            return false;
        song->ClearMidiInputTrack();
        track->SetMidiInputEnabled(true);
    }
    LiveInputSwitched();
    return true;
}

void SongEditor::StartTrackRename(Track* track, CxRect item, const CxString& name) {
    UIWindow* window = Window();
    if (window == nullptr || track == nullptr)
        return;
    CxFontEngine* fonts = CxFontEngine::Instance();
    const float top = item.top - 2.0f;
    const CxRect field(item.left, top, item.right, top + 4.0f + fonts->FontHeight(fonts->DefaultFont()));
    mTrackRenameEdit = window->StartTextEdit(
        window->ConvertRectToScreen(field), name.Text(),
        [this, track](CxString text, bool accepted) {
            mTrackRenameEdit = 0;
            TrackRenameEnded(track, text, accepted);
        },
        nullptr, true, nullptr, false);
}

void SongEditor::TrackRenameEnded(Track* track, const CxString& text, bool accepted) {
    if (!accepted || song == nullptr)
        return;
    UIWindow* window = Window();
    if (window == nullptr || !window->LockViews())
        return;
    // The track may have gone while the field was open.
    bool present = false;
    for (int32 i = 0; i < song->CountTracks() && !present; ++i)
        present = song->TrackAt(i) == track;
    const bool changed = present && std::strcmp(track->GetName().Text(), text.Text()) != 0;
    if (changed) {
        track->SetName(text.Text());
        Refresh();
    }
    window->UnlockViews();
    if (!present)
        return;
    // A commit tells the others even when the name stayed; only a new name is a step of its own.
    if (auto* context = EditorContext())
        context->RaiseEvent("TrackPropertiesChanged", nullptr, track, 0, nullptr, false);
    if (!changed)
        return;
    RecordTrackStep("Track renamed to '%s'", track);
    Invalidate(0);
}

void SongEditor::ChordMagnetMenu(CxPoint point) {
    SongFragment* root = song->GetRoot();
    UIWindow* window = Window();
    if (root == nullptr || window == nullptr)
        return;
    static constexpr const char* kEntries[] = {"Disable Chord Magnet", "Apply To Composition",
                                               "Apply To Parts (Start From First Chord In Each Part)",
                                               "Apply To Lines (Start From First Chord In Each Line)"};
    const int32 current = std::clamp(root->voiceLeadingMode, 0, 3);
    UIMenu menu;
    for (int32 i = 0; i < 4; ++i)
        menu.AddItem((new UIMenuItem(kEntries[i], uint32(0), 0, 0))->SetMarked(i == current));
    // The menu waits for the user: never with the view lock held.
    UIMenuItem* chosen = menu.Go(window->ConvertToScreen(point), window);
    const int32 mode = chosen != nullptr ? menu.IndexOf(chosen) : -1;
    if (mode < 0)
        return;
    {
        SongEditHold hold(window, song);
        if (!hold.Held() || song->GetRoot() != root)
            return;
        // Voicings left by another magnet go first, so that the new one starts from the chords as written.
        if (current > 0 && mode > 0)
            root->ApplyVoiceLeading(SongFragment::kVoiceLeadingOff);
        root->ApplyVoiceLeading(mode);
        song->InvalidateRange(0, kWholeSong, true);
        harmonyDirty = 1;
        Relayout();
    }
    if (auto* context = EditorContext())
        context->RecordStep(mode == 0 ? "Chord magnet disabled" : "Chord magnet applied");
}

void SongEditor::ToggleMute(Track* track) {
    {
        // Painting and the player read the switch.
        SongEditHold hold(Window(), song);
        if (!hold.Held())
            return;
        track->SetMuted(!track->IsMuted());
    }
    if (track->IsMuted())
        if (RTAudioEngine* engine = RTAudioEngine::Get())
            engine->TrackAllNotesOff(track);
    Invalidate(0);
    RecordTrackStep(track->IsMuted() ? "Track '%s' muted" : "Track '%s' unmuted", track);
    RaiseMuteSoloChanged(track);
}

void SongEditor::ToggleSolo(Track* track) {
    CxList silenced;
    {
        SongEditHold hold(Window(), song);
        if (!hold.Held())
            return;
        track->SetSolo(!track->IsSolo(), &silenced);
    }
    if (RTAudioEngine* engine = RTAudioEngine::Get()) {
        for (int32 i = 0; i < silenced.CountItems(); ++i)
            engine->TrackAllNotesOff(static_cast<Track*>(silenced.ItemAt(i)));
    }
    Invalidate(0);
    // The composition file does not keep solo: no version records it, and it changes nothing to save.
    RaiseMuteSoloChanged(track);
}

// The inspectors' mute and solo buttons follow a header press.
void SongEditor::RaiseMuteSoloChanged(Track* track) {
    if (auto* context = EditorContext())
        context->RaiseEvent("TrackPropertiesChanged", "MuteSoloChanged", track, 0, nullptr, false);
}

void SongEditor::RecordTrackStep(const char* format, Track* track) {
    auto* context = dynamic_cast<SongEditorContext*>(Target());
    if (context == nullptr)
        return;
    // The name is an argument, never part of the format: a name may hold '%'.
    char text[512];
    std::snprintf(text, sizeof(text), format, track->GetDisplayName().Text());
    context->RecordStep(text);
}
