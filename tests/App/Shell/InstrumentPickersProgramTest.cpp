// The real program: the track page's instrument picker names the track's instrument as it is after the
// main window refreshes its pickers, and takes an instrument dragged from the library.
#include "App/Inspectors/TrackInspector.h"
#include "App/MusicControls/InstrumentController.h"
#include "App/Shell/Hosting/TrackInspectorLink.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/HistorySteps.h"
#include "support/ModalScriptScope.h"
#include "support/ProgramHarness.h"
#include "support/TrackPageDriving.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string PickerLabel(UIWindow* window, TrackInspector* page) {
    if (!window->LockViews())
        return "(locked)";
    InstrumentController* picker = page->InstrumentPicker();
    const std::string label = picker != nullptr ? picker->PresetPopup()->Label() : "(none)";
    window->UnlockViews();
    return label;
}

// The first track of the running program's composition, or null.
Track* FirstTrack(VARNEditor* editor) {
    Song* song = editor->LockCurrentSong();
    Track* track = song != nullptr ? song->TrackAt(0) : nullptr;
    VARNEditor::UnlockSong(song);
    return track;
}

} // namespace

TEST(InstrumentPickersProgram, TheTrackPagesPickerFollowsTheInstrumentAfterARefresh) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(TrackInspectorLink::Get(), nullptr);
    TrackInspector* page = TrackInspectorLink::Get()->Page();
    Track* track = FirstTrack(editor);
    ASSERT_NE(track, nullptr);

    ASSERT_TRUE(OpenTrackPage(window, page, track));
    const std::string before = PickerLabel(window, page);
    ASSERT_NE(before, "(none)");

    Song* song = editor->LockCurrentSong();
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

// A picker named as an idea panel's is refreshed with the window's others.
TEST(InstrumentPickersProgram, AnIdeaPanelsPickerIsRefreshedToo) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    Instrument bound;
    bound.name = "Idea Piano";
    auto* picker =
        new InstrumentController(CxRect(0, 0, 200, 20), "IdeaInst", "Instrument", 0, nullptr, -1, nullptr);
    ASSERT_TRUE(window->LockViews());
    picker->SetInstrument(&bound, nullptr, -1);
    window->RootView()->AddChild(picker);
    window->UnlockViews();
    const auto label = [&] {
        UIViewLock lock(window);
        return std::string(picker->PresetPopup()->Label());
    };
    EXPECT_EQ(label(), "Idea Piano");
    bound.name = "Renamed Idea Piano";
    editor->RefreshInstrumentPickers();
    EXPECT_EQ(label(), "Renamed Idea Piano");
    ASSERT_TRUE(window->LockViews());
    window->RootView()->RemoveChild(picker);
    window->UnlockViews();
    UIWindow::DeleteRemoved(window, picker);
    ASSERT_TRUE(program.Quit());
}

// The picker sits on the track page's panel layer: the drop reaches it there, loads the record into the
// track and the page records one step; a disabled picker takes nothing.
TEST(InstrumentPickersProgram, AnInstrumentDroppedOnTheTrackPagesPickerLoadsIntoTheTrack) {
    ProgramHarness program([](CxSettings& store) {
        ProgramHarness::WithoutPanelAnimation(store);
        store.SetInt32("auto_save", 0);
    });
    ModalScriptScope script;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(TrackInspectorLink::Get(), nullptr);
    TrackInspector* page = TrackInspectorLink::Get()->Page();
    Track* track = FirstTrack(editor);
    ASSERT_NE(track, nullptr);
    ASSERT_NE(gInstrumentDB, nullptr);
    Instrument* record = gInstrumentDB->FindInstrument("GeneralMIDI", "Electric Piano 1");
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(OpenTrackPage(window, page, track));

    const auto dropOnPicker = [&] {
        ASSERT_TRUE(window->LockViews());
        InstrumentController* picker = page->InstrumentPicker();
        const CxPoint at = picker != nullptr ? viewsearch::Centre(picker) : CxPoint(-1, -1);
        window->UnlockViews();
        ASSERT_NE(picker, nullptr);
        CxMessage drop(FourCC("DRin"));
        drop.AddPointer("instrument", record);
        window->DeliverDrop(at, drop);
    };
    const auto trackInstrument = [&] {
        Song* held = editor->LockCurrentSong();
        const std::string name = held != nullptr ? track->GetInstrument().name.Text() : "";
        VARNEditor::UnlockSong(held);
        return name;
    };

    ASSERT_TRUE(window->LockViews());
    page->InstrumentPicker()->SetEnabled(false);
    window->UnlockViews();
    const size_t steps = HistoryDescriptions().size();
    dropOnPicker();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_NE(trackInstrument(), "Electric Piano 1");
    EXPECT_EQ(HistoryDescriptions().size(), steps);

    ASSERT_TRUE(window->LockViews());
    page->InstrumentPicker()->SetEnabled(true);
    window->UnlockViews();
    dropOnPicker();
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return trackInstrument() == "Electric Piano 1"; }));
    EXPECT_TRUE(
        UIDriver::WaitUntil([] { return NewestHistoryStep() == "Instrument 'Electric Piano 1' selected"; }));
    EXPECT_EQ(HistoryDescriptions().size(), steps + 1);
    EXPECT_EQ(PickerLabel(window, page), "Electric Piano 1");
    // The drop changed the composition: quitting asks, and No lets it go.
    script.Button(1);
    ASSERT_TRUE(program.Quit());
}
