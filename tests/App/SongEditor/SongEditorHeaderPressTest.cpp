// Presses on the header column: a track's header selects the track that takes the keyboard's notes,
// the timeline's structure switch and the master track's voicing-row switch toggle what they show, and
// the chord magnet's menu applies the voice leading chosen.
#include "App/SongEditor/SongEditorHeaderItem.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/HelpTimer.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Windows/KeyState.h"
#include "SongEditorFixture.h"
#include "support/MenuDriving.h"
#include "support/UIDriver.h"
#include "support/WaitFor.h"

#include <atomic>

namespace {

class SongEditorHeaderPressTest : public SongEditorFixture {
protected:
    void Press(CxPoint at) {
        window->native->InjectClicks(int32(at.x), int32(at.y), 1, 1, 0);
        ASSERT_TRUE(window->Settle());
        Paint();
    }
    // Presses the 'view' item and chooses the entry of the display menu it opens for the track (null:
    // the group track).
    void ChooseDisplayEntry(const SongEditorHeaderItem* view, const Track* track, const char* entry) {
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->visible != 0 && view->enabled != 0);
        NativeWindowHeadless* menuWindow = PressForMenu(CentreOf(*view));
        ASSERT_NE(menuWindow, nullptr);
        // The pointer's rest before the press asks for no tooltip once the menu is open: it would come
        // up under the menu, beside the entries.
        EXPECT_EQ(HelpTimerShared().lastMouseMovement.load(), 0u);
        UIMenu same;
        SongEditor::BuildDisplayOptionsMenu(same, track, song);
        int32 row = -1;
        for (int32 i = 0; i < same.CountItems() && row < 0; ++i)
            if (const UIMenuItem* item = same.ItemAt(i);
                item != nullptr && std::string(item->Label()) == entry)
                row = i;
        ASSERT_GE(row, 0) << entry;
        menu_driving::Click(menuWindow, menu_driving::RowCentre(same, row));
        ASSERT_TRUE(window->Settle());
    }
    // Painting lays the header items out on the window thread: they are read under the view lock.
    CxPoint CentreOf(const SongEditorHeaderItem& item) {
        UIViewLock views(window->window);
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

// Only a press that selects the track makes the track list the keyboard's focus: mute and solo leave the
// focus where it was, so the next key still acts where the musician was working.
TEST_F(SongEditorHeaderPressTest, MuteAndSoloLeaveTheKeyboardFocusWhereItWas) {
    static std::atomic<int32> trackFocus;
    trackFocus = 0;
    SongEditorSettings::Get().setFocusGroup = [](uint32 group) {
        if (group == FourCC("trak"))
            ++trackFocus;
        return true;
    };
    auto centre = [&](uint32 code) {
        UIViewLock views(window->window);
        const SongEditorHeaderItem* item = FindHeaderItem(*TrackRow(1).header, code);
        EXPECT_TRUE(item != nullptr && item->visible != 0 && item->enabled != 0);
        return item != nullptr ? CentreOf(*item) : CxPoint(0, 0);
    };
    const struct {
        uint32 code;
        uint32 modifiers;
    } presses[] = {{FourCC("mute"), 0}, {FourCC("solo"), 0}, {FourCC("mute"), kModifierShift}};
    for (const auto& press : presses) {
        const CxPoint at = centre(press.code);
        window->native->InjectClicks(int32(at.x), int32(at.y), 1, 1, press.modifiers);
        ASSERT_TRUE(window->Settle());
        Paint();
    }
    EXPECT_EQ(trackFocus.load(), 0);
    EXPECT_EQ(StepCount(), 3u);
    Press(centre(FourCC("name")));
    EXPECT_EQ(trackFocus.load(), 1);
    SongEditorSettings::Get().setFocusGroup = nullptr;
}

// Ctrl and Shift count only alone, as everywhere in the song editor: with both held a press on mute is
// a plain mute, neither the sizing of every row nor the clearing of every mute and solo.
TEST_F(SongEditorHeaderPressTest, CtrlWithShiftOnMuteIsAPlainMute) {
    CxPoint at;
    {
        UIViewLock views(window->window);
        const SongEditorHeaderItem* mute = FindHeaderItem(*TrackRow(1).header, FourCC("mute"));
        ASSERT_TRUE(mute != nullptr && mute->visible != 0 && mute->enabled != 0);
        at = CentreOf(*mute);
    }
    window->native->InjectClicks(int32(at.x), int32(at.y), 1, 1, kModifierControl | kModifierShift);
    ASSERT_TRUE(window->Settle());
    CxLockGuard hold(song.GetLock());
    EXPECT_TRUE(song.TrackAt(1)->IsMuted());
    EXPECT_EQ(steps, std::vector<std::string>{
                         "Track '" + std::string(song.TrackAt(1)->GetDisplayName().Text()) + "' muted"});
}

// The presses run on the mouse worker while the window thread places the header items as it paints:
// each press finds a mute button under the views and toggles its track once.
TEST_F(SongEditorHeaderPressTest, PressesFindTheHeaderItemsWhileTheWindowPaintsThem) {
    std::vector<CxPoint> mutes;
    {
        UIViewLock views(window->window);
        for (int32 n : {1, 2}) {
            const SongEditorHeaderItem* mute = FindHeaderItem(*TrackRow(n).header, FourCC("mute"));
            ASSERT_NE(mute, nullptr);
            ASSERT_TRUE(mute->visible != 0 && mute->enabled != 0);
            mutes.push_back(CentreOf(*mute));
        }
    }
    ClickWhilePainting(mutes, 6);
    EXPECT_EQ(StepCount(), 6u);
    CxLockGuard hold(song.GetLock());
    EXPECT_FALSE(song.TrackAt(0)->IsMuted());
    EXPECT_TRUE(song.TrackAt(1)->IsMuted());
    EXPECT_TRUE(song.TrackAt(2)->IsMuted());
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
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 1; }));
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
    // The switch is saved with the track: each press is a step, so quitting asks and undo finds it.
    const std::string name = track->GetDisplayName().Text();
    EXPECT_EQ(steps, (std::vector<std::string>{"Envelopes hidden in track '" + name + "'",
                                               "Envelopes shown in track '" + name + "'"}));
}

TEST_F(SongEditorHeaderPressTest, TheDisplayMenuMarksTheStoredValuesAndStoresTheChoice) {
    Track* track = song.TrackAt(0);
    auto marked = [](const UIMenu& menu) {
        std::vector<std::string> out;
        for (int32 i = 0; i < menu.CountItems(); ++i)
            if (const UIMenuItem* item = menu.ItemAt(i); item != nullptr && item->IsMarked())
                out.emplace_back(item->Label());
        return out;
    };
    // An older colouring number marks its current entry; the second chord-notes flag marks neither
    // chord-notes entry.
    track->noteColoring = 2;
    track->chordNotesShown = 1;
    track->chordNotesEditable = 1;
    track->phraseNameDisplay = 2;
    track->phraseShading = 0;
    track->noteShading = 3;
    track->allNoteNamesShown = 0;
    track->noteParametersShown = 1;
    track->cpeShown = 0;
    UIMenu menu;
    SongEditor::BuildDisplayOptionsMenu(menu, track, song);
    EXPECT_EQ(marked(menu),
              (std::vector<std::string>{"Color Notes By Track Color + Velocity", "Show Articulations",
                                        "Hide Shading Under Phrases", "Shade Out-Of-Scale Notes",
                                        "Show Note Parameters (Original, Not Transposed)"}));
    // The group track's menu has no phrase envelope entry.
    UIMenu group;
    SongEditor::BuildDisplayOptionsMenu(group, nullptr, song);
    EXPECT_EQ(group.CountItems() + 1, menu.CountItems());
    EXPECT_EQ(std::string(group.ItemAt(group.CountItems() - 1)->Label()),
              "Show Note Parameters (Original, Not Transposed)");

    struct Case {
        uint32 code;
        int32 coloring;
        uint8 shown, editable, envelope;
    };
    for (const Case c : {Case{FourCC("Col2"), 139, 1, 1, 0}, Case{FourCC("Cho1"), 139, 1, 0, 0},
                         Case{FourCC("Cho0"), 139, 0, 0, 0}, Case{FourCC("Col6"), 141, 0, 0, 0},
                         Case{FourCC("CPE!"), 141, 0, 0, 1}}) {
        EXPECT_TRUE(SongEditor::StoreDisplayOption(c.code, track, song)) << c.code;
        EXPECT_EQ(track->noteColoring, c.coloring) << c.code;
        EXPECT_EQ(track->chordNotesShown, c.shown) << c.code;
        EXPECT_EQ(track->chordNotesEditable, c.editable) << c.code;
        EXPECT_EQ(track->cpeShown, c.envelope) << c.code;
    }
    // Song-wide for the group track; the envelope and foreign codes are not its entries.
    EXPECT_TRUE(SongEditor::StoreDisplayOption(FourCC("Sha1"), nullptr, song));
    EXPECT_EQ(song.noteShading, 1);
    EXPECT_FALSE(SongEditor::StoreDisplayOption(FourCC("CPE!"), nullptr, song));
    EXPECT_FALSE(SongEditor::StoreDisplayOption(FourCC("Sha9"), track, song));
}

TEST_F(SongEditorHeaderPressTest, TheTracksViewButtonOpensTheDisplayMenuAndTheChoiceIsKept) {
    Track* track = song.TrackAt(1);
    track->noteColoring = 11;
    ChooseDisplayEntry(FindHeaderItem(*TrackRow(1).header, FourCC("view")), track,
                       "Color Notes By Note Kind + Accent");
    ASSERT_TRUE(WaitUntil([&] { return track->noteColoring == 140; }));
    EXPECT_EQ(song.TrackAt(0)->noteColoring, Track::kColorByTrackAndVelocity);
    // The choice is saved with the composition: undo and the quit question must see it.
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 1; }));
    EXPECT_EQ(steps.back(), "Color Notes By Note Kind + Accent in track '" +
                                std::string(track->GetDisplayName().Text()) + "'");
}

TEST_F(SongEditorHeaderPressTest, TheKeyboardButtonTogglesTheChordOverrideExceptWhileEditingNotes) {
    SongEditorSettings& settings = SongEditorSettings::Get();
    settings.chordOverride = false;
    const SongEditorHeaderItem* keyb = FindHeaderItem(editor->MasterHeader(), FourCC("keyb"));
    ASSERT_NE(keyb, nullptr);
    ASSERT_TRUE(keyb->visible != 0 && keyb->enabled != 0);
    Press(CentreOf(*keyb));
    EXPECT_TRUE(settings.chordOverride);
    EXPECT_EQ(song.chordOverrideEnabled.load(), 1);
    EXPECT_STREQ(editor->OverrideChordText(), "(Hold Down A Chord)");
    Press(CentreOf(*keyb));
    EXPECT_FALSE(settings.chordOverride);
    EXPECT_EQ(song.chordOverrideEnabled.load(), 0);
    // In note editing the composition's own chords hold.
    editor->SetEditMode(1);
    Paint();
    keyb = FindHeaderItem(editor->MasterHeader(), FourCC("keyb"));
    ASSERT_NE(keyb, nullptr);
    Press(CentreOf(*keyb));
    EXPECT_FALSE(settings.chordOverride);
    EXPECT_EQ(song.chordOverrideEnabled.load(), 0);
    editor->SetEditMode(0);
}

// Entering note editing or an envelope mode ends the MIDI chord override the keyboard button turned on;
// note editing also closes the phrase page's pop-ups.
TEST_F(SongEditorHeaderPressTest, EnteringNoteOrEnvelopeEditingEndsTheChordOverride) {
    struct PhrasePage : Context {
        PhrasePage() : Context("Phrase", nullptr) {}
        ~PhrasePage() override { StopDeliveries(); }
        int32 MessageReceived(CxMessage* message) override {
            if (message->what == FourCC("clos"))
                ++closes;
            return 1;
        }
        std::atomic<int32> closes{0};
    } page;
    SongEditorSettings& settings = SongEditorSettings::Get();
    settings.chordOverride = false;
    for (const int32 mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        const SongEditorHeaderItem* keyb = FindHeaderItem(editor->MasterHeader(), FourCC("keyb"));
        ASSERT_TRUE(keyb != nullptr && keyb->visible != 0 && keyb->enabled != 0);
        Press(CentreOf(*keyb));
        ASSERT_TRUE(settings.chordOverride);
        CxMessage change(FourCC("EMch"));
        change.AddInt32("mode", mode);
        context.MessageReceived(&change);
        ASSERT_TRUE(window->Settle());
        Paint();
        EXPECT_FALSE(settings.chordOverride);
        EXPECT_EQ(song.chordOverrideEnabled.load(), 0);
        if (mode == 1) {
            EXPECT_TRUE(WaitFor([&] { return page.closes.load() == 1; }));
        }
        CxMessage back(FourCC("EMch"));
        back.AddInt32("mode", 0);
        context.MessageReceived(&back);
        ASSERT_TRUE(window->Settle());
        Paint();
    }
    EXPECT_EQ(page.closes.load(), 1);
}

TEST_F(SongEditorHeaderPressTest, TheVstButtonShowsOnlyForAPluginWithAnEditor) {
    // No track of the fixture plays a plug-in: the button is not offered and a press there selects.
    const SongEditorHeaderItem* vst = FindHeaderItem(*TrackRow(0).header, FourCC("vst "));
    ASSERT_NE(vst, nullptr);
    EXPECT_EQ(vst->enabled, 0);
    EXPECT_FALSE(SongEditor::HasPluginEditor(song.TrackAt(0)));
    EXPECT_FALSE(SongEditor::HasPluginEditor(nullptr));
    editor->OpenPluginEditor(song.TrackAt(0));
}

TEST_F(SongEditorHeaderPressTest, DraggingATracksKeyStripMovesItsKeysAndTwoClicksFitThemAgain) {
    PhraseEditorElement* roll = TallKeysRoll();
    ASSERT_NE(roll, nullptr);
    const CxRect rect = editor->RowWindowRect(TrackRow(0));
    const CxPoint from(float(editor->HeaderWidth()) - 1 - 16, std::floor((rect.top + rect.bottom) / 2));
    ASSERT_TRUE(roll->RowHeight() >= 1.0f);
    const int16 low = roll->BottomPitch();
    const int32 rows = 3;
    // Down by three rows shows keys three rows higher; nothing of the composition changes.
    ASSERT_TRUE(
        UIDriver::Drag(window->window, from, CxPoint(from.x, from.y + float(rows) * roll->RowHeight()), 3));
    Paint();
    EXPECT_EQ(roll->BottomPitch(), low + rows);
    EXPECT_TRUE(steps.empty());
    window->native->InjectClicks(int32(from.x), int32(from.y), 1, 2, 0);
    ASSERT_TRUE(window->Settle());
    Paint();
    EXPECT_EQ(roll->BottomPitch(), low);
}

TEST_F(SongEditorHeaderPressTest, InTheIdeaToolTheGenerateButtonsFillThePartShownInOneStep) {
    // A generation's complaints go to the user, not into the history.
    context.alert = [](const char*) {};
    song.masterTrackIncluded = 1;
    song.workflow = 0;
    editor->SetEditMode(4);
    Paint();
    // Switching the tool on is no edit of its own here.
    steps.clear();
    // The part shown: the composition's first part when the whole composition is shown.
    ASSERT_NE(editor->ActivePart(), nullptr);
    EXPECT_STREQ(editor->ActivePart()->GetName(), "Verse");
    // The master track's bulb leaves its chords out of generation, which takes its generate button away.
    for (int32 included : {0, 1}) {
        const SongEditorHeaderItem* idea = FindHeaderItem(editor->MasterHeader(), FourCC("idea"));
        ASSERT_NE(idea, nullptr);
        ASSERT_TRUE(idea->visible != 0 && idea->enabled != 0);
        Press(CentreOf(*idea));
        EXPECT_EQ(song.masterTrackIncluded, included);
        const SongEditorHeaderItem* gene = FindHeaderItem(editor->MasterHeader(), FourCC("gene"));
        ASSERT_NE(gene, nullptr);
        EXPECT_EQ(gene->enabled != 0, included != 0);
    }
    // The bulb's switch is saved with the composition: each press is a step.
    EXPECT_EQ(steps, (std::vector<std::string>{"Master track left out of idea generation",
                                               "Master track included in idea generation"}));
    const SongEditorHeaderItem* master = FindHeaderItem(editor->MasterHeader(), FourCC("gene"));
    ASSERT_NE(master, nullptr);
    ASSERT_TRUE(master->visible != 0 && master->enabled != 0);
    steps.clear();
    Press(CentreOf(*master));
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 1; }));
    EXPECT_EQ(steps[0], "Master track generated");
    song.TrackAt(0)->idea.generationEnabled = 1;
    Paint();
    const SongEditorHeaderItem* track = FindHeaderItem(*TrackRow(0).header, FourCC("gene"));
    ASSERT_NE(track, nullptr);
    if (track->visible == 0 || track->enabled == 0)
        GTEST_SKIP() << "the track row shows no generate button at this height";
    Press(CentreOf(*track));
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 2; }));
    EXPECT_EQ(steps[1], "Idea generated in track");
    editor->SetEditMode(0);
}

// A track's bulb swaps its height: taking part it gets its idea height, leaving it its own height back.
TEST_F(SongEditorHeaderPressTest, TheTracksIdeaBulbSwapsItsOwnAndItsIdeaHeight) {
    Track* track = song.TrackAt(0);
    Edit([&] {
        track->SetHeight(90);
        track->idea.rowHeight = 70;
        track->idea.generationEnabled = 1;
    });
    editor->SetEditMode(4);
    Paint();
    auto bulb = [&] {
        const SongEditorHeaderItem* idea = FindHeaderItem(*TrackRow(0).header, FourCC("idea"));
        EXPECT_TRUE(idea != nullptr && idea->visible != 0 && idea->enabled != 0);
        if (idea != nullptr)
            Press(CentreOf(*idea));
        Paint();
    };
    // Leaving without ever having taken the idea height keeps the track's own.
    bulb();
    EXPECT_EQ(track->idea.generationEnabled, 0);
    EXPECT_EQ(track->GetHeight(), 90);
    // The idea height is at least the stored one, grown to show the track's panel whole.
    const int32 ideaHeight = track->idea.rowHeight;
    EXPECT_GE(ideaHeight, 70);
    bulb();
    EXPECT_EQ(track->idea.generationEnabled, 1);
    EXPECT_EQ(track->GetHeight(), ideaHeight);
    EXPECT_EQ(track->idea.keptRowHeight, 90);
    bulb();
    EXPECT_EQ(track->idea.generationEnabled, 0);
    EXPECT_EQ(track->GetHeight(), 90);
    // Taking part again, the phrase-editing row shows the idea height.
    bulb();
    editor->SetEditMode(0);
    Paint();
    EXPECT_EQ(TrackRow(0).height, ideaHeight);
    // Whether generation fills the track is saved with it: every press is a step of its own.
    const std::string out =
        "Track '" + std::string(track->GetDisplayName().Text()) + "' left out of idea generation";
    const std::string in =
        "Track '" + std::string(track->GetDisplayName().Text()) + "' included in idea generation";
    std::vector<std::string> bulbs;
    for (const std::string& step : steps)
        if (step.find("idea generation") != std::string::npos)
            bulbs.push_back(step);
    EXPECT_EQ(bulbs, (std::vector<std::string>{out, in, out, in}));
}

TEST_F(SongEditorHeaderPressTest, TheGroupTracksViewButtonSetsTheSongWideDisplay) {
    Edit([&] {
        song.groupTrackState = 1;
        song.noteShading = 2;
    });
    editor->Refresh();
    Paint();
    ChooseDisplayEntry(FindHeaderItem(editor->GroupHeader(), FourCC("view")), nullptr,
                       "Shade Black Piano Keys");
    ASSERT_TRUE(WaitUntil([&] { return song.noteShading == 1; }));
    for (int32 i = 0; i < song.CountTracks(); ++i)
        EXPECT_EQ(song.TrackAt(i)->noteShading, 2) << i;
    // The group track's choices are the composition's view settings, like its zoom: no step.
    EXPECT_TRUE(steps.empty());
    // Note names on every key of the group track's keyboard.
    const auto allNamed = [&] {
        UIViewLock views(window->window);
        const SongEditorRow* group = editor->FindRow(kGroupTrackRow);
        return group != nullptr && group->pianoRoll != nullptr && group->pianoRoll->labelAllRows != 0;
    };
    ASSERT_FALSE(allNamed());
    ChooseDisplayEntry(FindHeaderItem(editor->GroupHeader(), FourCC("view")), nullptr,
                       "Show Notes Names On Keyboard");
    ASSERT_TRUE(WaitUntil([&] { return song.allNoteNamesShown == 1; }));
    // As the notification of the changed display brings.
    editor->Relayout();
    EXPECT_TRUE(allNamed());
    Edit([&] { song.groupTrackState = 0; });
}

// "Show Note Parameters (Original, Not Transposed)" writes each note's parameters on the notes of the
// track's lane, or of the group track's for the song-wide entry.
TEST_F(SongEditorHeaderPressTest, TheNoteParametersEntryWritesTheParametersOnTheLanesNotes) {
    const auto shown = [&](int32 kind, int32 n) {
        UIViewLock views(window->window);
        const SongEditorRow* row = kind == kGroupTrackRow ? editor->FindRow(kGroupTrackRow) : &TrackRow(n);
        return row != nullptr && row->pianoRoll != nullptr && row->pianoRoll->originalParameters != 0;
    };
    Track* track = song.TrackAt(1);
    ASSERT_FALSE(shown(kTrackRow, 1));
    ChooseDisplayEntry(FindHeaderItem(*TrackRow(1).header, FourCC("view")), track,
                       "Show Note Parameters (Original, Not Transposed)");
    ASSERT_TRUE(WaitUntil([&] { return track->noteParametersShown == 1; }));
    // As the notification of the changed display brings.
    editor->Relayout();
    EXPECT_TRUE(shown(kTrackRow, 1));
    EXPECT_FALSE(shown(kTrackRow, 0));

    Edit([&] { song.groupTrackState = 1; });
    editor->Refresh();
    Paint();
    ASSERT_FALSE(shown(kGroupTrackRow, 0));
    ChooseDisplayEntry(FindHeaderItem(editor->GroupHeader(), FourCC("view")), nullptr,
                       "Show Note Parameters (Original, Not Transposed)");
    ASSERT_TRUE(WaitUntil([&] { return song.untransposedParameters == 1; }));
    editor->Relayout();
    EXPECT_TRUE(shown(kGroupTrackRow, 0));
    Edit([&] { song.groupTrackState = 0; });
}

} // namespace
