// Presses on the header column: a track's header selects the track that takes the keyboard's notes,
// the timeline's structure switch and the master track's voicing-row switch toggle what they show, and
// the chord magnet's menu applies the voice leading chosen.
#include "App/SongEditor/SongEditorHeaderItem.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "SongEditorFixture.h"
#include "support/MenuDriving.h"

namespace {

class SongEditorHeaderPressTest : public SongEditorFixture {
protected:
    void Press(CxPoint at) {
        window->native->InjectMotion(int32(at.x), int32(at.y), 0);
        window->native->InjectButton(int32(at.x), int32(at.y), 1, true, 0);
        window->native->InjectButton(int32(at.x), int32(at.y), 1, false, 0);
        ASSERT_TRUE(window->Settle());
        Paint();
    }
    static CxPoint CentreOf(const SongEditorHeaderItem& item) {
        return CxPoint(std::floor(item.x + item.width / 2), std::floor(item.y + item.height / 2));
    }
};

TEST_F(SongEditorHeaderPressTest, ATrackHeaderSelectsItsTrackAlone) {
    for (int32 n : {1, 2}) {
        const SongEditorRow& row = TrackRow(n);
        const SongEditorHeaderItem* name = FindHeaderItem(*row.header, FourCC("name"));
        ASSERT_NE(name, nullptr);
        ASSERT_TRUE(name->visible != 0);
        Press(CentreOf(*name));
        for (int32 i = 0; i < song.CountTracks(); ++i)
            EXPECT_EQ(song.TrackAt(i)->IsMidiInputEnabled(), i == n) << "after " << n << ", track " << i;
    }
    EXPECT_TRUE(steps.empty());
}

TEST_F(SongEditorHeaderPressTest, TheSwitchesOfTheTimelineAndTheMasterTrackToggleTheirRows) {
    const SongEditorHeaderItem* stru = FindHeaderItem(editor->TimelineHeader(), FourCC("stru"));
    ASSERT_NE(stru, nullptr);
    ASSERT_TRUE(stru->visible != 0 && stru->enabled != 0);
    const int32 structure = SongEditorSettings::Get().structureRow;
    Press(CentreOf(*stru));
    EXPECT_NE(SongEditorSettings::Get().structureRow, structure);
    EXPECT_EQ(editor->FindRow(kStructureRow) != nullptr, SongEditorSettings::Get().structureRow != 0);

    const SongEditorHeaderItem* voic = FindHeaderItem(editor->MasterHeader(), FourCC("voic"));
    ASSERT_NE(voic, nullptr);
    if (voic->visible == 0 || voic->enabled == 0)
        GTEST_SKIP() << "the master track shows no voicing switch at this height";
    const int32 shown = editor->ShowVoicingRow();
    Press(CentreOf(*voic));
    EXPECT_NE(editor->ShowVoicingRow(), shown);
}

TEST_F(SongEditorHeaderPressTest, TheChordMagnetMenuAppliesTheChosenVoiceLeading) {
    const SongEditorHeaderItem* magn = FindHeaderItem(editor->MasterHeader(), FourCC("magn"));
    ASSERT_NE(magn, nullptr);
    ASSERT_TRUE(magn->visible != 0 && magn->enabled != 0);
    ASSERT_EQ(song.GetRoot()->voiceLeadingMode, 0);
    // The press runs the menu on the mouse worker; the test answers it in the menu's window.
    NativeWindowHeadless* menuWindow = PressForMenu(CentreOf(*magn));
    ASSERT_NE(menuWindow, nullptr);
    // The same entries give the same rows.
    UIMenu same;
    for (const char* entry : {"Disable Chord Magnet", "Apply To Composition",
                              "Apply To Parts (Start From First Chord In Each Part)",
                              "Apply To Lines (Start From First Chord In Each Line)"})
        same.AddItem(new UIMenuItem(entry, uint32(0), 0, 0));
    menu_driving::Click(menuWindow, menu_driving::RowCentre(same, 2));
    ASSERT_TRUE(window->Settle());
    ASSERT_TRUE(WaitUntil([&] { return steps.size() == 1; }));
    EXPECT_EQ(steps[0], "Chord magnet applied");
    EXPECT_EQ(song.GetRoot()->voiceLeadingMode, SongFragment::kVoiceLeadingPerPart);
}

TEST_F(SongEditorHeaderPressTest, TheEnvelopeButtonHidesAndShowsTheTracksLanesTogether) {
    Track* track = song.TrackAt(0);
    MidiControllerLane* lane = track->CreateControllerLane(7, 64, "Volume", 0xB0, 2);
    ASSERT_NE(lane, nullptr);
    lane->definition.flags = (lane->definition.flags & ~0x3u) | ParameterDefinition::kLaneShown;
    lane->definition.capabilities |= 0x2;
    track->RefreshLanesShown();
    editor->Refresh();
    Paint();
    ASSERT_NE(editor->FindRow(kControllerLaneRow), nullptr);
    for (bool shown : {false, true}) {
        const SongEditorHeaderItem* enve = FindHeaderItem(*TrackRow(0).header, FourCC("enve"));
        ASSERT_NE(enve, nullptr);
        ASSERT_TRUE(enve->visible != 0 && enve->enabled != 0);
        Press(CentreOf(*enve));
        EXPECT_EQ(track->lanesShown != 0, shown);
        EXPECT_EQ(editor->FindRow(kControllerLaneRow) != nullptr, shown);
    }
    // Showing and hiding lanes is a view of the track, not an edit.
    EXPECT_TRUE(steps.empty());
}

} // namespace
