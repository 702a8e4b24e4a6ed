// The real program: the "Timeline" page opened from the ruler, its display section (formats, typed
// positions and region bounds, playing, the count-in) and its region section (the progression generated
// into the region, the rows a region shows), on the composition a new start opens (4/4).
#include "App/Inspectors/Timecode.h"
#include "App/Inspectors/UITimecodeView.h"
#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/UIButtonList2.h"
#include "App/MusicControls/UIUniversalController.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Playback/TimelinePanel.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorHeaderItem.h"
#include "App/SongEditor/SongEditorRow.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/ApplicationKit/DataItem.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "support/HistorySteps.h"
#include "support/LooperState.h"
#include "support/ModalScriptScope.h"
#include "support/ProgramHarness.h"
#include "support/Screenshots.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

class TimelinePanelProgram : public ::testing::Test {
protected:
    explicit TimelinePanelProgram(
        std::function<void(CxSettings&)> prepare = ProgramHarness::WithoutPanelAnimation)
        : program(std::move(prepare)) {}
    void SetUp() override {
        window = program.Start();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(program.WaitStarted());
        editor = VARNEditor::Instance();
        panel = dynamic_cast<TimelinePanel*>(Context::Find("Timeline"));
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override { EXPECT_TRUE(program.Quit()); }

    // Opened as the ruler's other button opens it.
    void OpenFromRuler() {
        SongEditor* songEditor = editor->SongEditorView();
        ASSERT_NE(songEditor, nullptr);
        CxPoint at(-1, -1);
        ASSERT_TRUE(UIDriver::WaitUntil([&] {
            if (!window->LockViews())
                return false;
            for (int32 i = 0; i < songEditor->CountRows(); ++i)
                if (const SongEditorRow& row = songEditor->RowAt(i); row.kind == kRulerRow) {
                    const CxRect rect = songEditor->RowWindowRect(row);
                    at = CxPoint(rect.left + 40, rect.top + rect.Height() / 4);
                }
            window->UnlockViews();
            return at.x >= 0;
        }));
        NativeWindowHeadless* native = UIDriver::Headless(window);
        ASSERT_NE(native, nullptr);
        native->InjectClicks(int32(at.x), int32(at.y), UIDriver::kSecondary, 1, 0);
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(panel->Link()); }));
        ASSERT_TRUE(UIDriver::WaitIdle(window));
    }
    // The count-in choice of that label, clicked as the page shows it: a button of its row, or an item of
    // its popup. The point is found under one hold of the view lock: the answer to the last choice rebuilds
    // the page on another thread, and its controls with it.
    bool ChooseCountIn(const char* label) {
        if (!UIDriver::WaitIdle(window) || !window->LockViews())
            return false;
        UIUniversalController* control = panel->CountInControl();
        const bool row = control != nullptr && control->Mode() == UIUniversalController::kButtonRow;
        UIView* face = control == nullptr ? nullptr
                       : row              ? static_cast<UIView*>(control->ButtonRow())
                                          : control->Popup();
        UIControl* button = row ? viewsearch::Labelled(window, face, label) : nullptr;
        const CxPoint at = button != nullptr ? viewsearch::Centre(button)
                           : face != nullptr ? CxPoint(face->Frame().left + 15,
                                                       (face->Frame().top + face->Frame().bottom) / 2)
                                             : CxPoint(-1, -1);
        window->UnlockViews();
        if (face == nullptr || (row && button == nullptr))
            return false;
        if (row)
            return UIDriver::Click(window, at);
        NativeWindowHeadless* native = UIDriver::Headless(window);
        native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, true, 0);
        const bool opened = UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() > 0; });
        const bool chosen = opened && UIDriver::ChooseMenuItem(label);
        native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, false, 0);
        return chosen;
    }
    void Send(CxMessage& message) {
        window->PostMessageTo(&message, panel);
        ASSERT_TRUE(UIDriver::WaitIdle(window));
    }
    // The field's text committed as Enter commits it.
    void Type(UITextControlWin32* field, uint32 code, const char* text) {
        ASSERT_NE(field, nullptr);
        field->SetText(text);
        CxMessage enter(code);
        enter.AddBool("enterpressed", true);
        Send(enter);
    }
    void SetRegion(int32 start, int32 end, bool enabled) {
        editor->viewState.rangeStart = start;
        editor->viewState.rangeEnd = end;
        editor->viewState.rangeEnabled = enabled;
        editor->ApplicationContext()->RaiseEvent("TimelineRangeChanged", nullptr, nullptr, 0, nullptr, false);
    }
    // The labels of the region section's action buttons, once the page has rebuilt for the region.
    std::vector<std::string> RegionButtons() {
        std::vector<std::string> labels;
        if (!window->LockViews())
            return labels;
        for (int32 i = 0; i < panel->RegionSection()->CountChildren(); ++i)
            if (auto* button = dynamic_cast<UIControl*>(panel->RegionSection()->ChildAt(i)))
                labels.emplace_back(button->Label());
        window->UnlockViews();
        return labels;
    }
    // Read under the views: the page builds its fields again after a change, deleting the old ones.
    std::string FieldText(const std::function<UITextControlWin32*()>& field) {
        std::string text;
        if (!window->LockViews())
            return text;
        if (UITextControlWin32* shown = field())
            text = shown->TextString().Text();
        window->UnlockViews();
        return text;
    }
    bool FieldEnabled(bool primary) {
        return viewsearch::UnderViewLock(window, [&] {
            UITextControlWin32* shown = panel->TimeField(primary);
            return shown != nullptr && shown->IsEnabled();
        });
    }
    static int32 Playhead() { return PlaybackControl::Get()->Playhead(); }

    ProgramHarness program;
    UIWindow* window = nullptr;
    VARNEditor* editor = nullptr;
    TimelinePanel* panel = nullptr;
};

TEST_F(TimelinePanelProgram, TypedPositionsMoveThePlayheadAndABoundPastTheOtherDisablesTheRegion) {
    OpenFromRuler();
    EXPECT_EQ(FieldText([&] { return panel->TimeField(true); }), "1.1.00");
    Type(panel->TimeField(true), TimelinePanel::kPrimaryTime, "2.3.50");
    EXPECT_TRUE(UIDriver::WaitUntil([] { return Playhead() == 1024 + 512 + 128; }, 20)) << Playhead();
    Type(panel->TimeField(false), TimelinePanel::kSecondaryTime, "00:00:01.000");
    EXPECT_TRUE(UIDriver::WaitUntil([] { return Playhead() == 512; }, 20)) << "one second at 120 BPM";

    SetRegion(0, 1024, true);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return FieldText([&] { return panel->RegionField(false); }) == "2.1.00"; }));
    Type(panel->RegionField(true), TimelinePanel::kRegionStart, "3.1.00");
    EXPECT_EQ(editor->viewState.rangeStart, 2048) << "the typed bound is kept";
    EXPECT_FALSE(editor->viewState.rangeEnabled);
    Type(panel->RegionField(false), TimelinePanel::kRegionEnd, "4.1.00");
    EXPECT_EQ(editor->viewState.rangeEnd, 3072);
    EXPECT_FALSE(editor->viewState.rangeEnabled) << "typing a bound turns no region on";
    CxMessage on(TimelinePanel::kRegionEnabled);
    on.AddInt32("state", 1);
    Send(on);
    EXPECT_TRUE(editor->viewState.rangeEnabled);
    // What the page set is what the "Timeline" context's members give to those who read them by name,
    // and what its flattened form keeps.
    {
        ASSERT_TRUE(window->Lock());
        const DataItem* enabled = panel->FindMemberCollection("enable_range");
        const DataItem* start = panel->FindMemberCollection("range_start");
        const DataItem* stop = panel->FindMemberCollection("range_stop");
        const bool all = enabled != nullptr && start != nullptr && stop != nullptr;
        const std::tuple<bool, int32, int32> read =
            all ? std::tuple(enabled->Bool(), start->Int32(), stop->Int32()) : std::tuple(false, 0, 0);
        const bool archivable =
            all && enabled->IsArchivable() && start->IsArchivable() && stop->IsArchivable();
        window->Unlock();
        ASSERT_TRUE(all);
        EXPECT_EQ(read, std::tuple(true, 2048, 3072));
        EXPECT_TRUE(archivable);
    }

    // A field left without Enter changes nothing.
    panel->TimeField(true)->SetText("9.1.00");
    CxMessage typing(TimelinePanel::kPrimaryTime);
    typing.AddBool("enterpressed", false);
    Send(typing);
    EXPECT_EQ(Playhead(), 512);
}

TEST_F(TimelinePanelProgram, FormatsChosenOnThePageReachTheDisplaysAndPlaybackBlanksTheTimeFields) {
    OpenFromRuler();
    UIPopupField* primary = panel->FormatPopup(true);
    ASSERT_NE(primary, nullptr);
    ASSERT_EQ(primary->Menu()->CountItems(), 5);
    ASSERT_EQ(panel->FormatPopup(false)->Menu()->CountItems(), 8);
    EXPECT_EQ(panel->FormatPopup(false)->Menu()->IndexOf(panel->FormatPopup(false)->Menu()->FindMarkedItem()),
              3)
        << "the secondary default is format 8";
    ASSERT_TRUE(window->LockViews());
    primary->selectionFunctionObject(primary, primary->Menu()->ItemAt(1));
    window->UnlockViews();
    // The choice is posted: the view state changes on the window's looper.
    EXPECT_TRUE(looperstate::WaitUntil(window, [&] { return editor->viewState.primaryTime == 1; }));
    EXPECT_TRUE(UIDriver::WaitUntil([&] {
        return FieldText([&] { return panel->TimeField(true); }) == "1.000";
    })) << FieldText([&] { return panel->TimeField(true); });
    EXPECT_TRUE(
        UIDriver::WaitUntil([&] { return PlaybackControl::Get()->Display(true)->Text() == "1.000"; }));

    editor->ApplicationContext()->RaiseEvent("PlaybackStarted", nullptr, nullptr, 0, nullptr, false);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return FieldText([&] { return panel->TimeField(false); }) == "Playback..."; }));
    EXPECT_EQ(FieldText([&] { return panel->TimeField(true); }), "Playback...");
    EXPECT_FALSE(FieldEnabled(true));
    editor->ApplicationContext()->RaiseEvent("PlaybackStopped", nullptr, nullptr, 0, nullptr, false);
    EXPECT_TRUE(
        UIDriver::WaitUntil([&] { return FieldText([&] { return panel->TimeField(true); }) == "1.000"; }));
    EXPECT_TRUE(FieldEnabled(true));
}

// The top bar's time displays: a press on the unit under the time opens the display's formats, and the
// choice is the timeline's as on the page (the song editor's and the rulers' numbering, the page's fields);
// a press on the time types a position in the display's format.
TEST_F(TimelinePanelProgram, ATimeDisplaysMenuSetsTheTimelinesFormatAndItsTextMovesThePlayhead) {
    OpenFromRuler();
    auto displayPoint = [&](bool primary, bool onLabel) {
        CxRect frame;
        if (window->LockViews()) {
            frame = PlaybackControl::Get()->Display(primary)->Frame();
            window->UnlockViews();
        }
        return CxPoint(std::floor((frame.left + frame.right) / 2),
                       onLabel ? frame.bottom - 3 : frame.top + 6);
    };
    auto choose = [&](bool primary, const char* item) {
        const CxPoint at = displayPoint(primary, true);
        NativeWindowHeadless* native = UIDriver::Headless(window);
        native->InjectMotion(int32(at.x), int32(at.y), 0);
        native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, true, 0);
        const bool opened = UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() > 0; });
        const bool chosen = opened && UIDriver::ChooseMenuItem(item);
        native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, false, 0);
        return chosen;
    };
    ASSERT_TRUE(choose(true, "Beats.ticks"));
    // The page stores a display's choice on its own looper, under the window's views (not the window's
    // looper), so the formats are read under the views.
    EXPECT_TRUE(viewsearch::WaitUnderViewLock(window, [&] { return editor->viewState.primaryTime == 1; }));
    EXPECT_TRUE(viewsearch::WaitUnderViewLock(window, [] {
        return SongEditorSettings::Get().primaryTime == 1;
    })) << "the song editor's timeline and the phrase editors' rulers count beats";
    EXPECT_TRUE(UIDriver::WaitUntil([&] {
        return FieldText([&] { return panel->TimeField(true); }) == "1.000";
    })) << FieldText([&] { return panel->TimeField(true); });
    EXPECT_TRUE(
        UIDriver::WaitUntil([&] { return PlaybackControl::Get()->Display(true)->Text() == "1.000"; }));

    // The third of the secondary display's formats is format 7.
    ASSERT_TRUE(choose(false, "Hours:Minutes:Seconds.hundredths"));
    EXPECT_TRUE(viewsearch::WaitUnderViewLock(window, [&] { return editor->viewState.secondaryTime == 7; }));
    EXPECT_TRUE(UIDriver::WaitUntil([&] {
        return FieldText([&] { return panel->TimeField(false); }) == "00:00:00.00";
    })) << FieldText([&] { return panel->TimeField(false); });

    // Typed into the primary display, in its beats: beat 9 is tick 2048.
    ASSERT_TRUE(UIDriver::Click(window, displayPoint(true, false)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window->TextEditState() == UIWindow::kTextEditOpen; }));
    ASSERT_TRUE(UIDriver::TypeText(window, "9.000"));
    ASSERT_TRUE(UIDriver::Key(window, 0xFF0D));
    EXPECT_TRUE(UIDriver::WaitUntil([] { return Playhead() == 2048; })) << Playhead();
    EXPECT_TRUE(
        UIDriver::WaitUntil([&] { return PlaybackControl::Get()->Display(true)->Text() == "9.000"; }));
}

TEST_F(TimelinePanelProgram, ARegionIsFilledWithAGeneratedProgressionInOneStep) {
    OpenFromRuler();
    // Less than a beat: only the region's own rows, and nothing to generate.
    SetRegion(0, 200, true);
    const std::vector<std::string> small = {"Remove Region", "Split Phrases At Region Boundaries",
                                            "Split Phrases At Chord Boundaries",
                                            "Split Phrases At Bar Boundaries", "Split Phrases At 1.1.00"};
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return RegionButtons() == small; }));
    const int32 versions = TheHistory().CountVersions();
    CxMessage generate(TimelinePanel::kGenerate);
    Send(generate);
    EXPECT_EQ(TheHistory().CountVersions(), versions);

    // Eight beats in 4/4 propose a chord a bar on a slider up to 8.9.
    SetRegion(0, 2048, true);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return panel->ChordCountSlider() != nullptr; }));
    ASSERT_TRUE(window->LockViews());
    EXPECT_FLOAT_EQ(panel->ChordCountSlider()->Maximum(), 8.9f);
    EXPECT_EQ(int32(panel->ChordCountSlider()->GetValue()), 2);
    EXPECT_EQ(RegionButtons().front(), "Generate Progression From 1.1.00");
    ASSERT_NE(panel->RuleSetPopup()->Menu()->FindMarkedItem(), nullptr) << "a rule set is chosen";
    panel->ChordCountSlider()->SetValue(4, SliderControl::kSilent);
    window->UnlockViews();
    CxMessage count(TimelinePanel::kChordCount);
    Send(count);
    EXPECT_EQ(panel->ChordCount(), 4);

    Send(generate);
    EXPECT_TRUE(UIDriver::WaitUntil([] { return NewestHistoryStep() == "Progression generated to region"; }))
        << NewestHistoryStep();
    Song* song = editor->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    song->UpdateStructure();
    CxList sections;
    song->GetRoot()->CollectByLevel(sections, SongFragment::kSectionLevel, SongFragment::kSectionLevel,
                                    false);
    int32 inRegion = 0, covered = 0;
    for (int32 i = 0; i < sections.CountItems(); ++i) {
        const auto* section = static_cast<const SongFragment*>(sections.ItemAt(i));
        // The new chords are not left selected: a key press on the master track would act on them.
        EXPECT_EQ(section->selected, 0) << section->position;
        if (section->position < 2048) {
            ++inRegion;
            covered += section->length;
            EXPECT_GT(section->chord.notecount, 0);
        }
    }
    VARNEditor::UnlockSong(song);
    EXPECT_EQ(inRegion, 4);
    EXPECT_EQ(covered, 2048);
}

// The floating page opens out for the rows a region adds to its actions: they are shown whole, not in a
// small box to scroll.
TEST_F(TimelinePanelProgram, TheFloatingPageGrowsForTheRegionRowsItAdds) {
    SetRegion(0, 0, false);
    OpenFromRuler();
    UIControl* actions = panel->TabAt(1);
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(window->LockViews());
    const CxPoint tab = viewsearch::Centre(actions);
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(window, tab));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return panel->CurrentPage() == 1; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->LockViews());
    const CxRect before = PanelLinkBounds(panel->Link());
    window->UnlockViews();
    SetRegion(0, 2048, true);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return panel->ChordCountSlider() != nullptr; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->LockViews());
    const CxRect after = PanelLinkBounds(panel->Link());
    auto* scroller = dynamic_cast<UIScrollView*>(panel->RegionSection()->Parent());
    const bool scrolls = scroller == nullptr || !scroller->ScrollBar(1)->IsHidden();
    UIView* last = panel->RegionSection()->ChildAt(panel->RegionSection()->CountChildren() - 1);
    const CxRect lastFrame = last->Frame();
    window->UnlockViews();
    EXPECT_GT(after.Height(), before.Height());
    EXPECT_FALSE(scrolls);
    EXPECT_LE(lastFrame.bottom, after.bottom);
    EXPECT_LE(after.bottom, window->Bounds().Height());
    window->InvalidateAll();
    ASSERT_TRUE(window->UpdateNow());
    NativeWindowHeadless* native = UIDriver::Headless(window);
    ASSERT_NE(native, nullptr);
    EXPECT_TRUE(SaveScreenshot("timeline-region-grown", ScreenshotFromPng(native->Snapshot())));
}

// The page's "Count In:" asks the transport's Yes/No question: No sets the bars and leaves the content at
// its ticks, Yes moves it with them behind a "Count In" section; each answer is a step. No must not read
// as a cancel that still applies, so there is no OK or Cancel.
TEST_F(TimelinePanelProgram, TheCountInAsksYesOrNoAndEitherAnswerIsAStep) {
    ModalScriptScope script;
    OpenFromRuler();
    auto countIn = [&] {
        Song* song = editor->LockCurrentSong();
        const int32 ticks = song != nullptr ? song->countIn : -1;
        if (song != nullptr)
            VARNEditor::UnlockSong(song);
        return ticks;
    };
    auto firstSection = [&] {
        Song* song = editor->LockCurrentSong();
        SongFragment* section = song != nullptr ? song->FragmentAt(0, SongFragment::kSectionLevel) : nullptr;
        std::string name = section != nullptr && section->GetName() != nullptr ? section->GetName() : "";
        if (song != nullptr)
            VARNEditor::UnlockSong(song);
        return name;
    };
    // The top bar's displays read the playhead against the count-in: they follow a change at once.
    CxMessage move(PlaybackControl::kSetPlayhead);
    move.AddInt32("tick", 4096);
    window->PostMessage(&move);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Playhead() == 4096; }));
    auto shown = [&] {
        std::string text;
        viewsearch::UnderViewLock(window, [&] {
            text = PlaybackControl::Get()->Display(true)->Text().Text();
            return true;
        });
        return text;
    };
    auto expected = [&] {
        char text[kTimecodeTextSize];
        Song* song = editor->LockCurrentSong();
        FormatTimecode(text, sizeof(text), uint32(Playhead()), uint32(editor->viewState.primaryTime), song,
                       PlaybackControl::Get()->Panel()->Speed());
        if (song != nullptr)
            VARNEditor::UnlockSong(song);
        return std::string(text);
    };
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return shown() == expected(); })) << shown();
    const size_t steps = HistoryDescriptions().size();
    struct Case {
        const char* label;
        int32 answer; // 0 Yes, 1 No
        int32 ticks;
        bool sectionAdded;
    };
    const Case cases[] = {{"1 Bar", 1, 1024, false}, {"2 Bars", 0, 2048, true}};
    size_t done = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        script.Button(c.answer);
        const std::string before = shown();
        ASSERT_TRUE(ChooseCountIn(c.label));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return countIn() == c.ticks; })) << countIn();
        ++done;
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return HistoryDescriptions().size() == steps + done; }));
        EXPECT_EQ(NewestHistoryStep(), "Count in changed");
        EXPECT_EQ(firstSection() == "Count In", c.sectionAdded);
        EXPECT_TRUE(UIDriver::WaitUntil([&] { return panel->CountInBars() == int32(done); }));
        EXPECT_NE(expected(), before);
        EXPECT_TRUE(UIDriver::WaitUntil([&] { return shown() == expected(); }))
            << shown() << " for " << expected();
    }
    EXPECT_EQ(Context::Find("userinput"), nullptr);
    const std::vector<ModalRecord> records = ModalScriptScope::Records();
    ASSERT_EQ(records.size(), 2u);
    for (const ModalRecord& record : records) {
        EXPECT_EQ(record.title, "Count In");
        EXPECT_EQ(record.texts, (std::vector<std::string>{PlaybackControl::kCountInQuestion, "Yes", "No"}));
    }
}

// A count-in set without moving the content and then taken away with it: its time goes from the start,
// though no "Count In" section holds it.
TEST_F(TimelinePanelProgram, ACountInTakenAwayWithTheContentTakesItsTimeWithoutASection) {
    ModalScriptScope script;
    OpenFromRuler();
    auto state = [&] {
        Song* song = editor->LockCurrentSong();
        std::pair<int32, int32> read{-1, -1};
        if (song != nullptr) {
            read = {song->countIn, song->GetRoot()->length};
            VARNEditor::UnlockSong(song);
        }
        return read;
    };
    const int32 length = state().second;
    ASSERT_GT(length, 1024);
    struct Case {
        const char* label;
        int32 answer; // 0 Yes, 1 No
        int32 ticks;
        int32 length;
    };
    for (const Case& c : {Case{"1 Bar", 1, 1024, length}, Case{"None", 0, 0, length - 1024}}) {
        SCOPED_TRACE(c.label);
        script.Button(c.answer);
        ASSERT_TRUE(ChooseCountIn(c.label));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return state().first == c.ticks; })) << state().first;
        EXPECT_EQ(state().second, c.length);
    }
}

class TimelinePanelStoredFormats : public TimelinePanelProgram {
protected:
    TimelinePanelStoredFormats()
        : TimelinePanelProgram([](CxSettings& store) {
              ProgramHarness::WithoutPanelAnimation(store);
              CxMessage timeline;
              timeline.AddInt32("primarytime", 7);
              timeline.AddInt32("secondarytime", 2);
              store.SetMessage("Timeline", timeline);
          }) {}
};

TEST_F(TimelinePanelStoredFormats, StoredFormatsOutsideTheirFamiliesAreHeldWithinAndStoredBack) {
    EXPECT_EQ(editor->viewState.primaryTime, 4);
    EXPECT_EQ(editor->viewState.secondaryTime, 5);
    OpenFromRuler();
    EXPECT_EQ(panel->FormatPopup(true)->Menu()->IndexOf(panel->FormatPopup(true)->Menu()->FindMarkedItem()),
              4);
    ASSERT_TRUE(program.Quit());
    CxSettings store("settings", program.SettingsFolder().c_str(), false);
    CxMessage timeline;
    ASSERT_EQ(store.FindMessage("Timeline", &timeline), kCxOk);
    EXPECT_EQ(timeline.GetInt32("primarytime"), 4);
    EXPECT_EQ(timeline.GetInt32("secondarytime"), 5);
    // TearDown quits again: start once more so it has a program to quit.
    window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
}

// The display choices stored by an earlier run are the song editor's from the start, whatever the
// editor showed before, and the ruler's own structure switch is what the next run finds.
class TimelinePanelStoredDisplay : public TimelinePanelProgram,
                                   public ::testing::WithParamInterface<std::pair<int32, int32>> {
protected:
    TimelinePanelStoredDisplay()
        : TimelinePanelProgram([](CxSettings& store) {
              ProgramHarness::WithoutPanelAnimation(store);
              CxMessage timeline;
              timeline.AddInt32("displaybars", GetParam().first);
              timeline.AddInt32("displaystruc", GetParam().second);
              store.SetMessage("Timeline", timeline);
              SongEditorSettings::Get().barsOnly = GetParam().first != 0 ? 0 : 1;
              SongEditorSettings::Get().structureRow = GetParam().second != 0 ? 0 : 1;
          }) {}
    bool StructureRowShown() {
        return viewsearch::UnderViewLock(window, [&] {
            SongEditor* songEditor = editor->SongEditorView();
            return songEditor != nullptr && songEditor->FindRow(kStructureRow) != nullptr;
        });
    }
    int32 BoxValue(const char* label) {
        UIControl* box = viewsearch::Labelled(window, panel->DisplaySection(), label);
        return box != nullptr ? viewsearch::UnderViewLock(window, [&] { return box->Value(); }) : -1;
    }
};

TEST_P(TimelinePanelStoredDisplay, StoredChoicesAreShownFromTheStartAndTheRulersSwitchIsStored) {
    // Plain copies: clang 14 cannot capture a structured binding in the lambdas below.
    const int32 bars = GetParam().first;
    const int32 structure = GetParam().second;
    EXPECT_EQ(SongEditorSettings::Get().barsOnly, bars);
    EXPECT_EQ(StructureRowShown(), structure != 0);
    OpenFromRuler();
    EXPECT_EQ(BoxValue("Display Bars Only"), bars);
    EXPECT_EQ(BoxValue("Display Structure"), structure);

    // The ruler's switch beside the timeline's name.
    CxPoint at(-1, -1);
    ASSERT_TRUE(viewsearch::UnderViewLock(window, [&] {
        SongEditor* songEditor = editor->SongEditorView();
        const SongEditorHeaderItem* stru =
            songEditor != nullptr ? FindHeaderItem(songEditor->TimelineHeader(), FourCC("stru")) : nullptr;
        if (stru == nullptr || stru->visible == 0)
            return false;
        at = CxPoint(std::floor(stru->x + stru->width / 2), std::floor(stru->y + stru->height / 2));
        return true;
    }));
    ASSERT_TRUE(UIDriver::Click(window, at));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return StructureRowShown() == (structure == 0); }));

    ASSERT_TRUE(program.Quit());
    CxSettings store("settings", program.SettingsFolder().c_str(), false);
    CxMessage timeline;
    ASSERT_EQ(store.FindMessage("Timeline", &timeline), kCxOk);
    EXPECT_EQ(timeline.GetInt32("displaybars"), bars);
    EXPECT_EQ(timeline.GetInt32("displaystruc"), structure != 0 ? 0 : 1);
    window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
}

INSTANTIATE_TEST_SUITE_P(BarsOnlyOrStructure, TimelinePanelStoredDisplay,
                         ::testing::Values(std::pair<int32, int32>(1, 0), std::pair<int32, int32>(0, 1)));

} // namespace
