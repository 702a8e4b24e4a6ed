// The song editor's presses: the row under the pointer takes each one, and the keyboard focus follows
// the area pressed. A press on a track's header selects the track that takes the keyboard's notes.
#include "App/SongEditor/SongEditor.h"

#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32 kPrimary = 1;

constexpr float kEdgeGrip = 4.0f;
constexpr float kCornerGrip = 6.0f;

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
        // The column's right edge sizes it; a header's bottom edge sizes its row.
        if (point.x >= frame.left + float(headerWidth) - kEdgeGrip) {
            DragHeaderWidth();
            return;
        }
        const SongEditorRow* header = RowAtY(viewY, dataY);
        if (header != nullptr && header->kind != kRulerRow && header->kind != kStructureRow &&
            (header->IsFixed() ? viewY : dataY) >= float(header->y + header->height) - kEdgeGrip) {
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
        dataX >= float(row->x + row->width) - kCornerGrip &&
        rowY >= float(row->y + row->height) - kCornerGrip) {
        SetFocusGroup(FourCC("mast"));
        DragRowSize(*row, true, true);
        return;
    }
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
            MasterTrackPress(*row, point, clicks);
        else
            MasterTrackContextClick(*row, point, modifiers);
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

bool SongEditor::HeaderPress(CxPoint point, int32 clicks, uint32 modifiers) {
    auto* context = EditorContext();
    const CxRect frame = Frame();
    const float viewY = point.y - frame.top;
    const float dataY = viewY + std::floor(ScrollOffset().y + 0.499f);
    const SongEditorRow* pressed = RowAtY(viewY, dataY);
    if (pressed == nullptr) {
        // Below every header: no track takes the keyboard's notes any more.
        if (song->MidiInputTrackAt(0) != nullptr) {
            song->ClearMidiInputTrack();
            if (context != nullptr)
                context->RaiseEvent("TrackSelectionChanged", nullptr, nullptr, 0, nullptr, false);
            if (liveViewRequest)
                liveViewRequest(false);
        }
        Invalidate(0);
        return false;
    }
    if (pressed->kind == kMasterTrackRow) {
        const uint32 code = HeaderItemAt(masterHeader, point.x, point.y);
        if (code == FourCC("voic")) {
            SetShowVoicingRow(showVoicingRow == 0);
        } else if (code == FourCC("magn")) {
            ChordMagnetMenu(point);
        } else if (code == FourCC("keyb")) {
            ToggleChordOverride();
        } else if (code == FourCC("idea")) {
            // Whether generation writes the master track's chords too.
            song->masterTrackIncluded = song->masterTrackIncluded != 0 ? 0 : 1;
            Refresh();
        } else if (code == FourCC("gene")) {
            GenerateForActivePart(nullptr);
        }
        return false;
    }
    if (pressed->kind == kChordVoicingRow) {
        VoicingHeaderPress(*pressed, point, clicks);
        return false;
    }
    if (pressed->kind == kRulerRow) {
        if (HeaderItemAt(timelineHeader, point.x, point.y) == FourCC("stru")) {
            SongEditorSettings& settings = SongEditorSettings::Get();
            settings.structureRow = settings.structureRow != 0 ? 0 : 1;
            if (context != nullptr)
                context->RaiseEvent("SongStructureChanged", nullptr, nullptr, 0, nullptr, false);
            Refresh();
        }
        return false;
    }
    if (RowPitchStripPress(*pressed, point, 1, clicks))
        return false;
    if (pressed->kind == kGroupTrackRow) {
        GroupTrackHeaderClick(point);
        return false;
    }
    if (pressed->kind == kTrackRow && pressed->header && (modifiers & kCtrl) != 0) {
        if (HeaderItemAt(*pressed->header, point.x, point.y) == FourCC("name"))
            DragTrackOut(pressed->track);
        else
            ScaleAllRowHeights();
        return false;
    }
    for (const SongEditorRow& row : rows) {
        if (row.kind != kTrackRow || !row.header || row.track == nullptr)
            continue;
        const uint32 code = HeaderItemAt(*row.header, point.x, point.y);
        if (code == FourCC("name") && clicks == 2) {
            // The rename opens and the press goes on to select the track.
            if (const SongEditorHeaderItem* item = FindHeaderItem(*row.header, code))
                StartTrackRename(row.track, *item);
            break;
        }
        if ((code == FourCC("mute") || code == FourCC("solo")) && (modifiers & kShift) != 0) {
            ClearAllMuteAndSolo();
            return true;
        }
        if (code == FourCC("mute")) {
            ToggleMute(row.track);
            return true;
        }
        if (code == FourCC("solo")) {
            ToggleSolo(row.track);
            return true;
        }
        if (code == FourCC("enve")) {
            // The track's lanes come and go together.
            row.track->SetLanesShown(row.track->lanesShown == 0);
            if (context != nullptr)
                context->RaiseEvent("SongStructureChanged", nullptr, row.track, 0, nullptr, false);
            Refresh();
            return false;
        }
        if (code == FourCC("view") || code == FourCC("vst ") || code == FourCC("gene")) {
            const SongEditorHeaderItem* item = FindHeaderItem(*row.header, code);
            if (code == FourCC("view") && item != nullptr && row.track->GetKind() != Track::kAudioTrack)
                DisplayOptionsMenu(CxPoint(item->x, item->y + item->height), row.track);
            else if (code == FourCC("vst "))
                OpenPluginEditor(row.track);
            else if (code == FourCC("gene"))
                GenerateForActivePart(row.track);
            return false;
        }
        if (code == FourCC("idea")) {
            // Whether generation fills the track.
            TrackIdeaSettings& idea = row.track->idea;
            idea.generationEnabled = idea.generationEnabled != 0 ? 0 : 1;
            if (context != nullptr)
                context->RaiseEvent("TrackPropertiesChanged", nullptr, row.track, 0, nullptr, false);
            Refresh();
            return false;
        }
        if (code != 0 && code != FourCC("name"))
            return true;
    }
    // Anywhere else on a track's header: the track takes the keyboard's notes.
    if (pressed->kind != kTrackRow || pressed->track == nullptr)
        return false;
    Track* track = pressed->track;
    if (!track->IsMidiInputEnabled()) {
        song->ClearMidiInputTrack();
        track->SetMidiInputEnabled(true);
        LiveInputSwitched();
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

void SongEditor::StartTrackRename(Track* track, const SongEditorHeaderItem& item) {
    UIWindow* window = Window();
    if (window == nullptr || track == nullptr)
        return;
    CxFontEngine* fonts = CxFontEngine::Instance();
    const float top = item.y - 2.0f;
    const CxRect field(item.x, top, item.x + item.width,
                       top + 4.0f + fonts->FontHeight(fonts->DefaultFont()));
    mTrackRenameEdit = window->StartTextEdit(
        window->ConvertRectToScreen(field), track->GetName().Text(),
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
    track->SetMuted(!track->IsMuted());
    if (track->IsMuted())
        if (RTAudioEngine* engine = RTAudioEngine::Get())
            engine->TrackAllNotesOff(track);
    Invalidate(0);
    RecordTrackStep(track->IsMuted() ? "Track '%s' muted" : "Track '%s' unmuted", track);
    RaiseMuteSoloChanged(track);
}

void SongEditor::ToggleSolo(Track* track) {
    CxList silenced;
    track->SetSolo(!track->IsSolo(), &silenced);
    if (RTAudioEngine* engine = RTAudioEngine::Get()) {
        for (int32 i = 0; i < silenced.CountItems(); ++i)
            engine->TrackAllNotesOff(static_cast<Track*>(silenced.ItemAt(i)));
    }
    Invalidate(0);
    RecordTrackStep(track->IsSolo() ? "Track '%s' solo set" : "Track '%s' solo unset", track);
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
