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
    void ChooseDisplayEntry(const HeaderItemSeen& view, const Track* track, const char* entry) {
        ASSERT_TRUE(view.Pressable());
        NativeWindowHeadless* menuWindow = PressForMenu(view.centre);
        ASSERT_NE(menuWindow, nullptr);
        // The pointer's rest before the press asks for no tooltip once the menu is open: it would come
        // up under the menu, beside the entries.
        EXPECT_EQ(HelpTimerShared().lastMouseMovement.load(), 0u);
        UIMenu same;
        Edit([&] { SongEditor::BuildDisplayOptionsMenu(same, track, song); });
        int32 row = -1;
        for (int32 i = 0; i < same.CountItems() && row < 0; ++i)
            if (const UIMenuItem* item = same.ItemAt(i);
                item != nullptr && std::string(item->Label()) == entry)
                row = i;
        ASSERT_GE(row, 0) << entry;
        menu_driving::Click(menuWindow, menu_driving::RowCentre(same, row));
        ASSERT_TRUE(window->Settle());
    }
    HeaderItemSeen TimelineItem(uint32 code) {
        return SeeHeaderItem([&]() -> const HeaderItemList& { return editor->TimelineHeader(); }, code);
    }
    HeaderItemSeen GroupItem(uint32 code) {
        return SeeHeaderItem([&]() -> const HeaderItemList& { return editor->GroupHeader(); }, code);
    }
};

TEST_F(SongEditorHeaderPressTest, ATrackHeaderSelectsItsTrackAlone) {
    for (int32 n : {1, 2}) {
        const HeaderItemSeen name = TrackItem(n, FourCC("name"));
        ASSERT_TRUE(name.found && name.visible);
        Press(name.centre);
        Held([&] {
            for (int32 i = 0; i < song.CountTracks(); ++i)
                EXPECT_EQ(song.TrackAt(i)->IsMidiInputEnabled(), i == n) << "after " << n << ", track " << i;
        });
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
        const HeaderItemSeen item = TrackItem(1, code);
        EXPECT_TRUE(item.Pressable());
        return item.centre;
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
    // Mute and the clearing of every mute and solo are steps; solo, which the file does not keep, is not.
    EXPECT_EQ(StepCount(), 2u);
    Press(centre(FourCC("name")));
    EXPECT_EQ(trackFocus.load(), 1);
    SongEditorSettings::Get().setFocusGroup = nullptr;
}

// Ctrl and Shift count only alone, as everywhere in the song editor: with both held a press on mute is
// a plain mute, neither the sizing of every row nor the clearing of every mute and solo.
TEST_F(SongEditorHeaderPressTest, CtrlWithShiftOnMuteIsAPlainMute) {
    const HeaderItemSeen mute = TrackItem(1, FourCC("mute"));
    ASSERT_TRUE(mute.Pressable());
    const CxPoint at = mute.centre;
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
    for (int32 n : {1, 2}) {
        const HeaderItemSeen mute = TrackItem(n, FourCC("mute"));
        ASSERT_TRUE(mute.Pressable());
        mutes.push_back(mute.centre);
    }
    ClickWhilePainting(mutes, 6);
    EXPECT_EQ(StepCount(), 6u);
    CxLockGuard hold(song.GetLock());
    EXPECT_FALSE(song.TrackAt(0)->IsMuted());
    EXPECT_TRUE(song.TrackAt(1)->IsMuted());
    EXPECT_TRUE(song.TrackAt(2)->IsMuted());
}

TEST_F(SongEditorHeaderPressTest, TheSwitchesOfTheTimelineAndTheMasterTrackToggleTheirRows) {
    const HeaderItemSeen stru = TimelineItem(FourCC("stru"));
    ASSERT_TRUE(stru.Pressable());
    const int32 structure = SongEditorSettings::Get().structureRow;
    Press(stru.centre);
    // The press switches the row and the window thread rebuilds the rows under the views.
    Held([&] {
        EXPECT_NE(SongEditorSettings::Get().structureRow, structure);
        EXPECT_EQ(editor->FindRow(kStructureRow) != nullptr, SongEditorSettings::Get().structureRow != 0);
    });

    const HeaderItemSeen voic = MasterItem(FourCC("voic"));
    ASSERT_TRUE(voic.found);
    if (!voic.Pressable())
        GTEST_SKIP() << "the master track shows no voicing switch at this height";
    const int32 shown = Held([&] { return editor->ShowVoicingRow(); });
    Press(voic.centre);
    EXPECT_NE(Held([&] { return editor->ShowVoicingRow(); }), shown);
}

TEST_F(SongEditorHeaderPressTest, TheChordMagnetMenuAppliesTheChosenVoiceLeading) {
    const HeaderItemSeen magn = MasterItem(FourCC("magn"));
    ASSERT_TRUE(magn.Pressable());
    ASSERT_EQ(song.GetRoot()->voiceLeadingMode, 0);
    // The press runs the menu on the mouse worker; the test answers it in the menu's window.
    NativeWindowHeadless* menuWindow = PressForMenu(magn.centre);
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
    EXPECT_EQ(Held([&] { return song.GetRoot()->voiceLeadingMode; }), SongFragment::kVoiceLeadingPerPart);
}

TEST_F(SongEditorHeaderPressTest, TheEnvelopeButtonHidesAndShowsTheTracksLanesTogether) {
    Track* track = song.TrackAt(0);
    // The window paints the track's lanes: they are added as a command adds them.
    Edit([&] {
        MidiControllerLane* lane = track->CreateControllerLane(7, 64, "Volume", 0xB0, 2);
        ASSERT_NE(lane, nullptr);
        lane->definition.flags = (lane->definition.flags & ~0x3u) | ParameterDefinition::kLaneShown;
        lane->definition.capabilities |= 0x2;
        track->RefreshLanesShown();
    });
    editor->Refresh();
    Paint();
    ASSERT_TRUE(Held([&] { return editor->FindRow(kControllerLaneRow) != nullptr; }));
    for (bool shown : {false, true}) {
        const HeaderItemSeen enve = TrackItem(0, FourCC("enve"));
        ASSERT_TRUE(enve.Pressable());
        Press(enve.centre);
        Held([&] {
            EXPECT_EQ(track->lanesShown != 0, shown);
            EXPECT_EQ(editor->FindRow(kControllerLaneRow) != nullptr, shown);
        });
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
    // The window paints the lanes by these: they are set and stored as the menu's command does it.
    Edit([&] {
        track->noteColoring = 2;
        track->chordNotesShown = 1;
        track->chordNotesEditable = 1;
        track->phraseNameDisplay = 2;
        track->phraseShading = 0;
        track->noteShading = 3;
        track->allNoteNamesShown = 0;
        track->noteParametersShown = 1;
        track->cpeShown = 0;
    });
    UIMenu menu;
    Edit([&] { SongEditor::BuildDisplayOptionsMenu(menu, track, song); });
    EXPECT_EQ(marked(menu),
              (std::vector<std::string>{"Color Notes By Track Color + Velocity", "Show Articulations",
                                        "Hide Shading Under Phrases", "Shade Out-Of-Scale Notes",
                                        "Show Note Parameters (Original, Not Transposed)"}));
    // The group track's menu has no phrase envelope entry.
    UIMenu group;
    Edit([&] { SongEditor::BuildDisplayOptionsMenu(group, nullptr, song); });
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
        EXPECT_TRUE(Edit([&] { return SongEditor::StoreDisplayOption(c.code, track, song); })) << c.code;
        EXPECT_EQ(track->noteColoring, c.coloring) << c.code;
        EXPECT_EQ(track->chordNotesShown, c.shown) << c.code;
        EXPECT_EQ(track->chordNotesEditable, c.editable) << c.code;
        EXPECT_EQ(track->cpeShown, c.envelope) << c.code;
    }
    // Song-wide for the group track; the envelope and foreign codes are not its entries.
    Edit([&] {
        EXPECT_TRUE(SongEditor::StoreDisplayOption(FourCC("Sha1"), nullptr, song));
        EXPECT_EQ(song.noteShading, 1);
        EXPECT_FALSE(SongEditor::StoreDisplayOption(FourCC("CPE!"), nullptr, song));
        EXPECT_FALSE(SongEditor::StoreDisplayOption(FourCC("Sha9"), track, song));
    });
}

TEST_F(SongEditorHeaderPressTest, TheTracksViewButtonOpensTheDisplayMenuAndTheChoiceIsKept) {
    Track* track = song.TrackAt(1);
    Edit([&] { track->noteColoring = 11; });
    ChooseDisplayEntry(TrackItem(1, FourCC("view")), track, "Color Notes By Note Kind + Accent");
    // The menu's command stores the choice on the mouse worker, under the views and the composition.
    ASSERT_TRUE(WaitUntil([&] { return Held([&] { return track->noteColoring == 140; }); }));
    EXPECT_EQ(Held([&] { return song.TrackAt(0)->noteColoring; }), Track::kColorByTrackAndVelocity);
    // The choice is saved with the composition: undo and the quit question must see it.
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 1; }));
    EXPECT_EQ(steps.back(), "Color Notes By Note Kind + Accent in track '" +
                                std::string(track->GetDisplayName().Text()) + "'");
}

TEST_F(SongEditorHeaderPressTest, TheKeyboardButtonTogglesTheChordOverrideExceptWhileEditingNotes) {
    SongEditorSettings& settings = SongEditorSettings::Get();
    settings.chordOverride = false;
    HeaderItemSeen keyb = MasterItem(FourCC("keyb"));
    ASSERT_TRUE(keyb.Pressable());
    Press(keyb.centre);
    EXPECT_TRUE(settings.chordOverride);
    EXPECT_EQ(song.chordOverrideEnabled.load(), 1);
    // The master track's header paints the text.
    EXPECT_EQ(Held([&] { return std::string(editor->OverrideChordText()); }), "(Hold Down A Chord)");
    Press(keyb.centre);
    EXPECT_FALSE(settings.chordOverride);
    EXPECT_EQ(song.chordOverrideEnabled.load(), 0);
    // In note editing the composition's own chords hold.
    editor->SetEditMode(1);
    Paint();
    keyb = MasterItem(FourCC("keyb"));
    ASSERT_TRUE(keyb.found);
    Press(keyb.centre);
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
        const HeaderItemSeen keyb = MasterItem(FourCC("keyb"));
        ASSERT_TRUE(keyb.Pressable());
        Press(keyb.centre);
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
    const HeaderItemSeen vst = TrackItem(0, FourCC("vst "));
    ASSERT_TRUE(vst.found);
    EXPECT_FALSE(vst.enabled);
    EXPECT_FALSE(SongEditor::HasPluginEditor(song.TrackAt(0)));
    EXPECT_FALSE(SongEditor::HasPluginEditor(nullptr));
    editor->OpenPluginEditor(song.TrackAt(0));
}

TEST_F(SongEditorHeaderPressTest, DraggingATracksKeyStripMovesItsKeysAndTwoClicksFitThemAgain) {
    PhraseEditorElement* roll = TallKeysRoll();
    ASSERT_NE(roll, nullptr);
    // The roll's rows are fitted as the window lays it out, and the drag scrolls them on the mouse worker.
    const CxRect rect = Held([&] { return editor->RowWindowRect(TrackRow(0)); });
    const CxPoint from(float(editor->HeaderWidth()) - 1 - 16, std::floor((rect.top + rect.bottom) / 2));
    const float rowHeight = Held([&] { return roll->RowHeight(); });
    ASSERT_TRUE(rowHeight >= 1.0f);
    const int16 low = Held([&] { return roll->BottomPitch(); });
    const int32 rows = 3;
    // Down by three rows shows keys three rows higher; nothing of the composition changes.
    ASSERT_TRUE(UIDriver::Drag(window->window, from, CxPoint(from.x, from.y + float(rows) * rowHeight), 3));
    Paint();
    EXPECT_EQ(Held([&] { return roll->BottomPitch(); }), low + rows);
    EXPECT_TRUE(steps.empty());
    window->native->InjectClicks(int32(from.x), int32(from.y), 1, 2, 0);
    ASSERT_TRUE(window->Settle());
    Paint();
    EXPECT_EQ(Held([&] { return roll->BottomPitch(); }), low);
}

TEST_F(SongEditorHeaderPressTest, InTheIdeaToolTheGenerateButtonsFillThePartShownInOneStep) {
    // A generation's complaints go to the user, not into the history.
    context.alert = [](const char*) {};
    Edit([&] {
        song.masterTrackIncluded = 1;
        song.workflow = 0;
    });
    editor->SetEditMode(4);
    Paint();
    // Switching the tool on is no edit of its own here.
    ClearSteps();
    // The part shown: the composition's first part when the whole composition is shown.
    const SongFragment* part = Held([&] { return editor->ActivePart(); });
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part->GetName(), "Verse");
    // The master track's bulb leaves its chords out of generation, which takes its generate button away.
    for (int32 included : {0, 1}) {
        const HeaderItemSeen idea = MasterItem(FourCC("idea"));
        ASSERT_TRUE(idea.Pressable());
        Press(idea.centre);
        EXPECT_EQ(Held([&] { return int32(song.masterTrackIncluded); }), included);
        const HeaderItemSeen gene = MasterItem(FourCC("gene"));
        ASSERT_TRUE(gene.found);
        EXPECT_EQ(gene.enabled, included != 0);
    }
    // The bulb's switch is saved with the composition: each press is a step.
    EXPECT_EQ(steps, (std::vector<std::string>{"Master track left out of idea generation",
                                               "Master track included in idea generation"}));
    const HeaderItemSeen master = MasterItem(FourCC("gene"));
    ASSERT_TRUE(master.Pressable());
    ClearSteps();
    Press(master.centre);
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 1; }));
    EXPECT_EQ(steps[0], "Master track generated");
    Edit([&] { song.TrackAt(0)->idea.generationEnabled = 1; });
    Paint();
    const HeaderItemSeen track = TrackItem(0, FourCC("gene"));
    ASSERT_TRUE(track.found);
    if (!track.Pressable())
        GTEST_SKIP() << "the track row shows no generate button at this height";
    Press(track.centre);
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
        const HeaderItemSeen idea = TrackItem(0, FourCC("idea"));
        EXPECT_TRUE(idea.Pressable());
        if (idea.found)
            Press(idea.centre);
        Paint();
    };
    // The press and the layout change the track's height: it is read under the views and the composition.
    const auto state = [&] {
        return Held([&] { return std::make_pair(int32(track->idea.generationEnabled), track->GetHeight()); });
    };
    // Leaving without ever having taken the idea height keeps the track's own.
    bulb();
    EXPECT_EQ(state(), std::make_pair(0, 90));
    // The idea height is at least the stored one, grown to show the track's panel whole.
    const int32 ideaHeight = Held([&] { return track->idea.rowHeight; });
    EXPECT_GE(ideaHeight, 70);
    bulb();
    EXPECT_EQ(state(), std::make_pair(1, ideaHeight));
    EXPECT_EQ(Held([&] { return track->idea.keptRowHeight; }), 90);
    bulb();
    EXPECT_EQ(state(), std::make_pair(0, 90));
    // Taking part again, the phrase-editing row shows the idea height.
    bulb();
    editor->SetEditMode(0);
    Paint();
    EXPECT_EQ(Held([&] { return TrackRow(0).height; }), ideaHeight);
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
    ChooseDisplayEntry(GroupItem(FourCC("view")), nullptr, "Shade Black Piano Keys");
    ASSERT_TRUE(WaitUntil([&] { return Held([&] { return song.noteShading == 1; }); }));
    Held([&] {
        for (int32 i = 0; i < song.CountTracks(); ++i)
            EXPECT_EQ(song.TrackAt(i)->noteShading, 2) << i;
    });
    // The group track's choices are the composition's view settings, like its zoom: no step.
    EXPECT_TRUE(steps.empty());
    // Note names on every key of the group track's keyboard.
    const auto allNamed = [&] {
        UIViewLock views(window->window);
        const SongEditorRow* group = editor->FindRow(kGroupTrackRow);
        return group != nullptr && group->pianoRoll != nullptr && group->pianoRoll->labelAllRows != 0;
    };
    ASSERT_FALSE(allNamed());
    ChooseDisplayEntry(GroupItem(FourCC("view")), nullptr, "Show Notes Names On Keyboard");
    ASSERT_TRUE(WaitUntil([&] { return Held([&] { return song.allNoteNamesShown == 1; }); }));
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
    ChooseDisplayEntry(TrackItem(1, FourCC("view")), track,
                       "Show Note Parameters (Original, Not Transposed)");
    ASSERT_TRUE(WaitUntil([&] { return Held([&] { return track->noteParametersShown == 1; }); }));
    // As the notification of the changed display brings.
    editor->Relayout();
    EXPECT_TRUE(shown(kTrackRow, 1));
    EXPECT_FALSE(shown(kTrackRow, 0));

    Edit([&] { song.groupTrackState = 1; });
    editor->Refresh();
    Paint();
    ASSERT_FALSE(shown(kGroupTrackRow, 0));
    ChooseDisplayEntry(GroupItem(FourCC("view")), nullptr, "Show Note Parameters (Original, Not Transposed)");
    ASSERT_TRUE(WaitUntil([&] { return Held([&] { return song.untransposedParameters == 1; }); }));
    editor->Relayout();
    EXPECT_TRUE(shown(kGroupTrackRow, 0));
    Edit([&] { song.groupTrackState = 0; });
}

} // namespace
