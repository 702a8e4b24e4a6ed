// The real program: the track page's instrument picker names the track's instrument as it is after the
// main window refreshes its pickers.
#include "App/Inspectors/TrackInspector.h"
#include "App/MusicControls/InstrumentController.h"
#include "App/Shell/TrackInspectorLink.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/ProgramHarness.h"
#include "support/TrackPageDriving.h"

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

} // namespace

TEST(InstrumentPickersProgram, TheTrackPagesPickerFollowsTheInstrumentAfterARefresh) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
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

    ASSERT_TRUE(OpenTrackPage(window, page, track));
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
