// The real program: the track page's instrument picker names the track's instrument as it is after the
// main window refreshes its pickers.
#include "App/Inspectors/TrackInspector.h"
#include "App/Inspectors/UIInspector.h"
#include "App/Shell/TrackInspectorLink.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/ProgramHarness.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string PickerLabel(UIWindow* window, TrackInspector* page) {
    if (!window->LockViews())
        return "(locked)";
    auto* picker = static_cast<UIPopupField*>(viewsearch::FindIn(
        window, page->PropertiesView(), [](UIView* view) { return std::string(view->Name()) == "TRinst"; }));
    const std::string label = picker != nullptr ? picker->Label() : "(none)";
    window->UnlockViews();
    return label;
}

} // namespace

TEST(InstrumentPickersProgram, TheTrackPagesPickerFollowsTheInstrumentAfterARefresh) {
    ProgramHarness program([](CxSettings& store) {
        store.SetInt32("panelinanimation", 0);
        store.SetInt32("paneloutanimation", 0);
    });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(TrackInspectorLink::Get(), nullptr);
    TrackInspector* page = TrackInspectorLink::Get()->Page();
    Song* song = editor->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    Track* track = song->TrackAt(0);
    VARNEditor::UnlockSong(song);
    ASSERT_NE(track, nullptr);

    CxMessage open(TrackInspector::kOpen);
    open.AddPointer("track", track);
    open.AddPointer("window", window);
    open.AddPoint("pos", CxPoint(300, 120));
    page->PostMessage(&open, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(page->Link()); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const std::string before = PickerLabel(window, page);
    ASSERT_NE(before, "(none)");

    song = editor->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    track->GetInstrument().name = "Renamed Piano";
    VARNEditor::UnlockSong(song);
    // The picker was built for the old name and keeps it until the refresh.
    EXPECT_EQ(PickerLabel(window, page), before);
    editor->RefreshInstrumentPickers();
    EXPECT_EQ(PickerLabel(window, page), "Renamed Piano");
    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
}
