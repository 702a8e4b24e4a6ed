// The song editor's tooltips over its headers and chord sections, and the mouse and keyboard help panel.
#include "SongEditorFixture.h"

#include "App/SongEditor/KeyboardHelpPanel.h"
#include "App/SongEditor/SongEditorHeaderItem.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/HelpTimer.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/HelpPopup.h"
#include "Duolith/Windows/UIViewLock.h"
#include "support/Screenshots.h"
#include "support/UIDriver.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

class SongEditorHelpTextsTest : public SongEditorFixture {
protected:
    // Painting lays the header items out on the window thread: they are read under the view lock.
    CxPoint CentreOf(const HeaderItemList& list, uint32 code) {
        UIViewLock views(window->window);
        const SongEditorHeaderItem* item = FindHeaderItem(list, code);
        EXPECT_NE(item, nullptr) << "no item";
        if (item == nullptr)
            return CxPoint(-1, -1);
        return CxPoint(std::floor(item->x + item->width / 2), std::floor(item->y + item->height / 2));
    }
    // A clock a test installs outlives the window: its animation thread reads the time until the window
    // has quit in TearDown.
    std::unique_ptr<CxManualClock> clock;
    std::string TrackText(int32 n, uint32 code) {
        Paint();
        return editor->ToolTipTextAt(CentreOf(*TrackRow(n).header, code));
    }
};

TEST_F(SongEditorHelpTextsTest, HeaderButtonsExplainThemselvesByTheirState) {
    EXPECT_EQ(TrackText(0, FourCC("mute")), "Track is not muted.\nClick to mute.");
    EXPECT_EQ(TrackText(0, FourCC("solo")), "Track is not solo.\nClick to make it solo.");
    // Another track's solo mutes this one, whose own mute is off.
    song.TrackAt(1)->SetSolo(true, nullptr);
    EXPECT_EQ(TrackText(0, FourCC("mute")), "Track is muted.\nClick to unmute.");
    EXPECT_EQ(TrackText(1, FourCC("solo")), "Track is solo.\nClick to give up solo status.");
    EXPECT_EQ(TrackText(1, FourCC("mute")), "Track is not muted.\nClick to mute.");
    EXPECT_EQ(TrackText(0, FourCC("view")), "Track display options");
    EXPECT_EQ(editor->ToolTipTextAt(CentreOf(editor->MasterHeader(), FourCC("voic"))),
              "Open chord voicing editor below the master track.");

    // The keyboard strip's hint wins in the header's last 32 pixels; the lanes have no text.
    const CxRect row = editor->RowWindowRect(TrackRow(0));
    const float strip = editor->Frame().left + float(editor->headerWidth) - 10;
    EXPECT_EQ(editor->ToolTipTextAt(CxPoint(strip, row.top + 4)).rfind("Drag the piano keyboard", 0), 0u);
    EXPECT_EQ(editor->ToolTipTextAt(CxPoint(row.left + 40, row.top + 4)), "");

    // Asked by the window, the view holds the text as its help, and none where there is none.
    editor->HelpRequested(CentreOf(*TrackRow(0).header, FourCC("view")));
    ASSERT_NE(editor->HelpText(), nullptr);
    EXPECT_STREQ(editor->HelpText(), "Track display options");
    editor->HelpRequested(CxPoint(row.left + 40, row.top + 4));
    EXPECT_EQ(editor->HelpText(), nullptr);
}

// The editor is one view with many painted buttons: resting on one button after another shows each one's
// own help, through the window's help timer, as the pointer moves along a header.
TEST_F(SongEditorHelpTextsTest, RestingOnOneHeaderButtonAfterAnotherShowsEachOnesHelp) {
    StopHelpTimer();
    ResetHelpTimer();
    SetHelpDelay(0);
    clock = std::make_unique<CxManualClock>();
    struct Restore {
        ~Restore() {
            StopHelpTimer();
            ResetHelpTimer();
            SetHelpDelay(2);
        }
    } restore;
    UIWindow* w = window->window;
    w->SetHelpMode(2, nullptr, nullptr);
    w->Hide();
    w->Show(); // starts the help timer
    w->Activate();
    ASSERT_TRUE(WaitUntil([&] { return UIWindow::ActiveWindow() == w; }));
    ASSERT_TRUE(WaitUntil([] { return HelpTimerShared().passes.load() >= 1; }));
    Paint();
    int64 now = 0;
    const auto restAt = [&](CxPoint at) -> std::string {
        window->native->InjectMotion(int32(at.x), int32(at.y), 0);
        EXPECT_TRUE(WaitUntil([&] {
            return window->native->PendingEvents() == 0 && HelpTimerShared().lastMouseMovement != 0;
        }));
        const int64 before = HelpTimerShared().passes.load();
        now += 1000000;
        clock->Set(CxManualClock::kDefaultStart + now);
        EXPECT_TRUE(WaitUntil([&] { return HelpTimerShared().passes.load() > before; }));
        EXPECT_TRUE(window->Settle());
        w->UpdateNow();
        if (!w->IsHelpShowing())
            return {};
        w->LockViews();
        const char* text = editor->HelpText();
        std::string shown = text != nullptr ? text : "";
        w->UnlockViews();
        return shown;
    };
    const HeaderItemList& header = *TrackRow(0).header;
    EXPECT_EQ(restAt(CentreOf(header, FourCC("mute"))), "Track is not muted.\nClick to mute.");
    EXPECT_EQ(restAt(CentreOf(header, FourCC("view"))), "Track display options");
    EXPECT_EQ(restAt(CentreOf(editor->TimelineHeader(), FourCC("stru"))),
              "Click to display parts and lines at the top of the timeline.");
    EXPECT_EQ(restAt(CentreOf(header, FourCC("mute"))), "Track is not muted.\nClick to mute.");
}

TEST_F(SongEditorHelpTextsTest, EveryHeaderButtonReadsItsOwnText) {
    struct Case {
        const HeaderItemList* list;
        uint32 code;
        const char* text;
    };
    const auto check = [&](std::initializer_list<Case> cases) {
        Paint();
        for (const Case& c : cases)
            EXPECT_EQ(editor->ToolTipTextAt(CentreOf(*c.list, c.code)), c.text)
                << std::string(reinterpret_cast<const char*>(&c.code), 4);
    };
    // The idea tool shows the generation buttons; the scrolled view still finds the fixed rows' buttons.
    for (int32 i = 0; i < song.CountTracks(); ++i)
        song.TrackAt(i)->SetHeight(300);
    editor->SetEditMode(4);
    editor->Refresh();
    Paint();
    editor->ScrollTo(CxPoint(0, 60));
    Paint();
    ASSERT_GT(editor->ScrollOffset().y, 0.0f);
    check({{&editor->TimelineHeader(), FourCC("stru"),
            "Click to display parts and lines at the top of the timeline."},
           {&editor->MasterHeader(), FourCC("keyb"),
            "Click to override master track chords from your MIDI keyboard.\nWhen no keys are held down, "
            "the master track chords are used."},
           {&editor->MasterHeader(), FourCC("magn"),
            "Enable to automatically transpose and invert chords for better voice leading.\nAll chords will "
            "follow the first chord. You can freely change the first chord."},
           {&editor->MasterHeader(), FourCC("idea"),
            "When enabled the master track will be regenerated, otherwise it remains unchanged."},
           {&editor->MasterHeader(), FourCC("gene"), "Generate master track only."}});
    editor->ScrollTo(CxPoint(0, 0));
    Paint();
    const HeaderItemList& track = *TrackRow(0).header;
    // A track without a plug-in has no editor to open: its button is disabled and says nothing.
    EXPECT_EQ(Held([&] { return FindHeaderItem(track, FourCC("vst "))->enabled; }), 0);
    EXPECT_EQ(editor->ToolTipTextAt(CentreOf(track, FourCC("vst "))), "");
    check({{&track, FourCC("idea"), "Enable/disable inclusion in idea generation."},
           {&track, FourCC("gene"), "Generate track!"},
           {&track, FourCC("enve"),
            "Envelopes are hidden.\nClick to show them.\n(First you need to add MIDI controllers\nor "
            "variations to a track and turn a\nparameter into an envelope)"}});
    song.TrackAt(0)->lanesShown = 1;
    check({{TrackRow(0).header.get(), FourCC("enve"),
            "Envelopes are displayed for editing.\nClick to hide envelopes."}});

    // The group track's buttons ask the member they act on.
    editor->SetEditMode(0);
    editor->ScrollTo(CxPoint(0, 0));
    Edit([&] {
        for (int32 i = 0; i < song.CountTracks(); ++i)
            song.TrackAt(i)->SetHeight(40);
        song.groupTrackState = 1;
        song.TrackAt(1)->SetSolo(true, nullptr);
    });
    editor->Refresh();
    const auto member = [&](uint32 code, const Track* owner) {
        Paint();
        for (const auto& item : editor->GroupHeader())
            if (item->code == code && item->object == owner && item->visible != 0)
                return editor->ToolTipTextAt(CxPoint(std::floor(item->x + std::min(4.0f, item->width / 2)),
                                                     std::floor(item->y + item->height / 2)));
        ADD_FAILURE() << "no member item";
        return std::string();
    };
    EXPECT_EQ(member(FourCC("trmu"), song.TrackAt(0)), "Track is muted.\nClick to unmute.");
    EXPECT_EQ(member(FourCC("trso"), song.TrackAt(1)), "Track is solo.\nClick to give up solo status.");
    EXPECT_EQ(member(FourCC("trso"), song.TrackAt(0)), "Track is not solo.\nClick to make it solo.");
    EXPECT_EQ(member(FourCC("tred"), song.TrackAt(0)),
              "Enabling or disabling editing, or hiding the track in the group track.");
    check({{&editor->GroupHeader(), FourCC("view"), "Group track display options"},
           {&editor->GroupHeader(), FourCC("over"),
            "Group track overwrite mode disabled. Enable it\nto select tracks automatically based on "
            "phrase\nselection and move phrases to the track that you select."}});
    song.groupOverwrite = 1;
    check({{&editor->GroupHeader(), FourCC("over"),
            "Group track overwrite mode enabled:\n- tracks are automatically selected based on phrase "
            "selection\n- clicking on a track will move all selected phrases to that track"}});
}

TEST_F(SongEditorHelpTextsTest, AChordSectionShowsItsChordScaleAndTempoInsideItsEdgesOnly) {
    Paint();
    const SongEditorRow& master = Row(kMasterTrackRow);
    ASSERT_TRUE(master.sectionBlocks && !master.sectionBlocks->empty());
    const SectionBlock& block = master.sectionBlocks->front();
    const float y = editor->RowWindowRect(master).top + 4;
    const float left = float(block.x) - editor->ScrollOffset().x + editor->Frame().left;
    const std::string text = editor->ToolTipTextAt(CxPoint(left + 5, y));
    EXPECT_NE(text.find("\nScale: "), std::string::npos) << text;
    EXPECT_NE(text.find("\n120.00 BPM"), std::string::npos) << text;
    EXPECT_EQ(text.find("out of scale"), std::string::npos) << text;
    EXPECT_EQ(editor->ToolTipTextAt(CxPoint(left, y)), "");

    // Status 9 (bits 0 and 8) reads only the out-of-scale warning; the exact errors need the whole word.
    block.section->chord.fitflags = 9;
    const std::string warned = SongEditor::SectionSummary(*block.section);
    EXPECT_NE(warned.find("\nChord has out of scale notes!\nScale: "), std::string::npos) << warned;
    EXPECT_EQ(warned.find("Error"), std::string::npos) << warned;
    block.section->chord.fitflags = 4;
    EXPECT_NE(SongEditor::SectionSummary(*block.section).find("\nError: Not a 7-degree scale!"),
              std::string::npos);
}

TEST_F(SongEditorHelpTextsTest, TheHelpPanelHasTwoColumnsOf35LinesAndToggles) {
    const std::vector<KeyboardHelp::Line>& lines = KeyboardHelp::Lines();
    ASSERT_EQ(lines.size(), 35u);
    int32 headings = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].heading)
            continue;
        ++headings;
        EXPECT_STREQ(lines[i].gesture, "");
        // Each group after the first follows a blank line.
        if (i > 0) {
            EXPECT_STREQ(lines[i - 1].action, "");
        }
    }
    EXPECT_EQ(headings, 4);

    UIWindow* shown = window->window;
    EXPECT_TRUE(KeyboardHelp::Toggle(shown, CxPoint(0, 0)));
    UIView* first = KeyboardHelp::OpenPanel(shown);
    ASSERT_NE(first, nullptr);
    UIView* actions = shown->FindViewInLayers("keyhelp-actions");
    UIView* gestures = shown->FindViewInLayers("keyhelp-gestures");
    ASSERT_NE(actions, nullptr);
    ASSERT_NE(gestures, nullptr);
    EXPECT_EQ(actions->CountChildren(), 35);
    EXPECT_EQ(gestures->CountChildren(), 35);
    auto* bracketed = dynamic_cast<UITextView*>(gestures->ChildAt(29));
    ASSERT_NE(bracketed, nullptr);
    EXPECT_STREQ(bracketed->Text(), "[select phrase to add to] doubleclick");
    // The actions keep their own width and the panel never narrows below 120 pixels.
    UIView* action = actions->ChildAt(1);
    EXPECT_EQ(action->weight, UIView::kWeightFixed);
    EXPECT_EQ(action->alignment, 1.0f);
    EXPECT_FLOAT_EQ(action->Frame().Width(), action->preferredWidth);
    EXPECT_EQ(first->baseMinWidth, 120.0f);
    EXPECT_GE(first->Frame().Width(), 120.0f);
    // The panel sits at the anchor.
    EXPECT_EQ(first->Frame().left, 0);
    EXPECT_EQ(first->Frame().top, 0);
    // The window is lower than the panel's lines: the panel keeps to the window, and the lines scroll.
    EXPECT_LE(first->Frame().bottom, shown->Bounds().bottom);
    auto* scroller = dynamic_cast<UIScrollView*>(shown->FindViewInLayers(KeyboardHelp::kScrollerName));
    ASSERT_NE(scroller, nullptr);
    EXPECT_FALSE(scroller->ScrollBar(1)->IsHidden());
    // A wheel step over the bar scrolls the lines, and so does a drag of its knob, which shows the last
    // line; the panel stays open through both.
    UIScrollBar* bar = scroller->ScrollBar(1);
    UIView* lastLine = gestures->ChildAt(34);
    const auto lineBottom = [&] {
        UIViewLock views(shown);
        return lastLine->Frame().bottom;
    };
    CxRect barFrame, seen;
    {
        UIViewLock views(shown);
        barFrame = bar->Frame();
        seen = scroller->ContentRect();
    }
    const float unscrolled = lineBottom();
    ASSERT_GT(unscrolled, seen.bottom);
    ASSERT_TRUE(UIDriver::Wheel(shown,
                                CxPoint(barFrame.left + barFrame.Width() / 2, seen.top + seen.Height() / 2),
                                -kNativeWheelNotch));
    EXPECT_LT(lineBottom(), unscrolled);
    CxRect knob;
    {
        UIViewLock views(shown);
        knob = bar->RecordedKnobRect();
    }
    const CxPoint grab(knob.left + knob.Width() / 2, knob.top + knob.Height() / 2);
    ASSERT_TRUE(UIDriver::Drag(shown, grab, CxPoint(grab.x, barFrame.bottom + 40)));
    EXPECT_LE(lineBottom(), seen.bottom);
    EXPECT_EQ(KeyboardHelp::OpenPanel(shown), first);

    EXPECT_FALSE(KeyboardHelp::Toggle(shown, CxPoint(0, 0)));
    EXPECT_EQ(KeyboardHelp::OpenPanel(shown), nullptr);
    EXPECT_TRUE(KeyboardHelp::Toggle(shown, CxPoint(10, 10)));
    EXPECT_NE(KeyboardHelp::OpenPanel(shown), nullptr);
    EXPECT_TRUE(window->window->UpdateNow());
    Screenshot shot;
    shot.pixels = window->native->PresentedImage(&shot.width, &shot.height);
    EXPECT_TRUE(SaveScreenshot("keyboard-help", shot));
}

} // namespace
