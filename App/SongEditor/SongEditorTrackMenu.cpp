// Presses with another button than the primary one on the header column: a track (or one of its lanes)
// takes the MIDI input and opens in the track inspector, the master track opens the composition in the
// master-track inspector, the ruler and the structure row open the structure inspector, a member's line of
// the group track opens that track's inspector, and below the rows a menu adds a track. On the keys beside
// a track's header or the group track's the press first fits the keys to the notes again.

#include "App/SongEditor/SongEditor.h"

#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32 kOpen = FourCC("open");
constexpr uint32 kAddTrack = FourCC("AdTr");
constexpr uint32 kAddAudioTrack = FourCC("AdPc");
constexpr uint32 kSecondaryPress = 2;

} // namespace

void SongEditor::TrackMenu(CxPoint point, int32 clicks) {
    UIWindow* window = Window();
    if (song == nullptr || window == nullptr)
        return;
    const CxRect frame = Frame();
    const CxPoint scroll = ScrollOffset();
    const float sx = std::floor(scroll.x + 0.499f);
    const float sy = std::floor(scroll.y + 0.499f);
    const float viewY = point.y - frame.top;
    // Painting places the header items and a layout rebuilds the rows: what the press needs of them is
    // read under the views.
    int32 kind = -1;
    Track* track = nullptr;
    CxPoint corner;
    Track* groupLine = nullptr;
    bool onGroupLine = false;
    float groupLineY = 0.0f;
    {
        UIViewLock views(window);
        if (!views.Held())
            return;
        if (const SongEditorRow* row = RowAtY(viewY, viewY + sy)) {
            kind = row->kind;
            track = row->track;
            corner = CxPoint(float(row->x) + frame.left - sx, float(row->y));
        }
        for (const auto& item : groupHeader) {
            if (kind == kGroupTrackRow && item->code == FourCC("trnm") && item->visible != 0 &&
                point.y >= item->y && point.y < item->y + item->height) {
                onGroupLine = true;
                groupLine = item->object;
                groupLineY = item->y;
                break;
            }
        }
    }
    if (kind < 0) {
        UIMenu menu;
        CxMessage add(kAddTrack);
        CxMessage audio(kAddAudioTrack);
        menu.AddItem(new UIMenuItem("Add Track", &add, '+', 0));
        menu.AddItem(new UIMenuItem("Add Audio Track", &audio, 'U', 0));
        UIMenuItem* chosen = menu.Go(window->ConvertToScreen(point), window);
        if (chosen != nullptr && chosen->Message() != nullptr) {
            CxMessage post(chosen->Message()->what);
            PostToTrackInspector(post);
        }
        return;
    }
    auto* context = EditorContext();
    switch (kind) {
    case kTrackRow:
    case kEnvelopeLaneRow:
    case kControllerLaneRow: {
        if (track == nullptr)
            return;
        // On the keys beside a track's header the press refits them as on the phrase editor's pitch
        // column, and goes on to select the track.
        if (kind == kTrackRow)
            RowPitchStripPress(point, kSecondaryPress, clicks);
        SelectInputTrack(track, true);
        Invalidate(0);
        const CxPoint at(frame.left + float(headerWidth), std::max(frame.top, frame.top + corner.y - sy));
        if (context != nullptr)
            context->RaiseEvent("TrackSelectionChanged", nullptr, track, 0, nullptr, false);
        CxMessage open(kOpen);
        open.AddPoint("pos", at);
        open.AddPointer("track", track);
        open.AddPointer("window", window);
        open.AddInt32("open_controller", kind == kEnvelopeLaneRow ? 1 : kind == kControllerLaneRow ? 2 : 0);
        PostToTrackInspector(open);
        return;
    }
    case kGroupTrackRow: {
        // The member track on the pressed line of the group track's list opens beside that line; a line
        // without a track asks for none.
        RowPitchStripPress(point, kSecondaryPress, clicks);
        if (!onGroupLine)
            return;
        CxMessage open(kOpen);
        open.AddPoint("pos", CxPoint(frame.left + float(headerWidth), groupLineY));
        open.AddPointer("track", groupLine);
        open.AddPointer("window", window);
        PostToTrackInspector(open);
        return;
    }
    case kMasterTrackRow: {
        // The whole composition becomes the selection and opens at the row's corner.
        SongFragment* root = nullptr;
        {
            SongEditHold hold(window, song);
            if (!hold.Held() || song->GetRoot() == nullptr)
                return;
            root = song->GetRoot();
            root->ClearSelection();
            root->selected = 1;
        }
        Invalidate(0);
        Context* app = context != nullptr ? context->Parent() : nullptr;
        Context* inspector = app != nullptr ? app->FindByName("MasterTrack") : Context::Find("MasterTrack");
        if (inspector != nullptr)
            inspector->RaiseEvent("FragmentSelectionChanged", nullptr, root, 0, nullptr, true);
        OpenInMasterTrackInspector(root, CxPoint(corner.x, corner.y + frame.top), 0, kHeaderOpenKind);
        return;
    }
    case kRulerRow:
    case kStructureRow: {
        Context* app = context != nullptr ? context->Parent() : nullptr;
        Context* structure = app != nullptr ? app->FindByName("Structure") : Context::Find("Structure");
        if (structure == nullptr)
            return;
        CxMessage open(kOpen);
        open.AddPoint("pos", CxPoint(corner.x, corner.y + frame.top));
        open.AddPointer("window", window);
        structure->PostMessage(&open, true, 0);
        return;
    }
    default:
        return;
    }
}
