// The transport page's commands against a recording host: jumps, stops while stopped, the stop report
// and the loop and region switches.
#include "App/Inspectors/TransportPanel.h"

#include "App/MusicControls/UIUniversalController.h"
#include "App/Shell/Playback/MetronomePanel.h"
#include "App/Shell/Services/InspectorOptions.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct RecordingHost : TransportHost {
    void StartPlayback() override {
        playing = true;
        calls.push_back("start");
    }
    void TogglePlayback(bool start) override {
        // As the main window does: a stop while stopped moves the playhead back.
        if (playing) {
            playing = false;
            calls.push_back("stop");
        } else if (start) {
            StartPlayback();
        } else if (regionOn && playhead > regionStart) {
            MovePlayhead(regionStart, false);
        } else {
            MovePlayhead(0, true);
        }
    }
    bool IsPlaying() override { return playing; }
    int32 Playhead() override { return playhead; }
    void MovePlayhead(int32 tick, bool edge) override {
        playhead = tick;
        edges += edge ? 1 : 0;
    }
    bool Region(int32* start, int32* end) override {
        *start = regionStart;
        *end = regionEnd;
        return regionOn && regionStart < regionEnd;
    }
    int32 CompositionEnd() override { return 16 * 256; }
    void SetPlayerRange(int32 start, int32 end) override { range = {start, end}; }
    void SetPlayerLoop(bool on) override { loop = on ? 1 : 0; }
    void SetPhrasePlayMode(int32 mode) override { phraseMode = mode; }
    void Panic() override { calls.push_back("panic"); }
    void RaiseEvent(const char* name) override { events.push_back(name); }
    bool IsHosted() override { return false; }
    void SetSpeed(int32 code) override { speeds.push_back(code); }
    bool AnyReaperTrack() override { return IsReaperTrackName(trackName.c_str()); }
    void ShowNotice(const char* text) override { notices.push_back(text); }
    void StartRecording() override {
        playing = true;
        recording = true;
        calls.push_back("record");
    }
    bool IsRecording() override { return recording; }
    void FinishRecording() override { calls.push_back("finish"); }
    RecordOptions StoredRecordOptions() override { return stored; }
    void RecordOptionsChanged(const RecordOptions& options) override { stored = options; }
    int32 CountInBars() override { return countIn.load(); }
    void ChangeCountIn(int32 bars) override { countIn.store(bars); }

    RecordOptions stored;
    std::atomic<int32> countIn{0};

    std::string trackName = "Bass";
    std::vector<std::string> notices;

    bool playing = false;
    bool recording = false;
    std::vector<int32> speeds;
    int32 playhead = 0;
    int32 edges = 0;
    bool regionOn = true;
    int32 regionStart = 4 * 1024;
    int32 regionEnd = 8 * 1024;
    std::vector<int32> range;
    int32 loop = -1;
    int32 phraseMode = -1;
    std::vector<std::string> calls;
    std::vector<std::string> events;
};

int32 Send(TransportPanel& panel, uint32 code, int32 buttons = 0, int32 state = -1) {
    CxMessage message(code);
    if (buttons != 0)
        message.AddInt32("buttons", buttons);
    if (state >= 0)
        message.AddInt32("state", state);
    return panel.MessageReceived(&message);
}

// The windows the tests drive are headless ones also when a test runs alone, outside ctest's setting.
struct HeadlessPlatform {
    HeadlessPlatform() { ::setenv("VELLATONE_PLATFORM", "headless", 1); }
};

struct Fixture : HeadlessPlatform {
    Fixture() : panel(&app, &host, false) { panel.BuildTransportBar(0); }
    ~Fixture() { delete panel.TransportBar(); }
    Context app{"app"};
    RecordingHost host;
    TransportPanel panel;
};

} // namespace

TEST(TransportPanel, StopWhileStoppedGoesToTheRegionThenTheComposition) {
    Fixture f;
    f.host.playhead = 6 * 1024;
    Send(f.panel, TransportPanel::kStop, 1);
    EXPECT_EQ(f.host.playhead, 4 * 1024);
    EXPECT_EQ(f.host.edges, 0);
    Send(f.panel, TransportPanel::kStop, 1);
    EXPECT_EQ(f.host.playhead, 0);
    EXPECT_EQ(f.host.edges, 1);
    // Before the region the first STOP already goes to the start.
    f.host.playhead = 3 * 1024;
    Send(f.panel, TransportPanel::kStop, 1);
    EXPECT_EQ(f.host.playhead, 0);
    EXPECT_EQ(f.host.events.back(), "PlaybackStopped");
}

TEST(TransportPanel, JumpsGoToTheRegionEdgesThenTheCompositionEdges) {
    Fixture f;
    f.host.playhead = 6 * 1024;
    Send(f.panel, TransportPanel::kBackward);
    EXPECT_EQ(f.host.playhead, 4 * 1024);
    Send(f.panel, TransportPanel::kBackward);
    EXPECT_EQ(f.host.playhead, 0);
    f.host.playhead = 6 * 1024;
    Send(f.panel, TransportPanel::kForward);
    EXPECT_EQ(f.host.playhead, 8 * 1024);
    Send(f.panel, TransportPanel::kForward);
    EXPECT_EQ(f.host.playhead, 16 * 256);
    EXPECT_EQ(f.host.edges, 2);
}

TEST(TransportPanel, PlayStartsAndTheStopReportSettlesThePlayhead) {
    Fixture f;
    // A shortcut's PLAY has no "buttons": a left click.
    Send(f.panel, TransportPanel::kPlay);
    EXPECT_TRUE(f.host.playing);
    EXPECT_EQ(f.host.events.back(), "PlaybackStarted");
    f.panel.ShowPlaying(true);
    f.panel.ShowRecording(true);
    // Without "newpos" the playhead stays, PLAY and REC go off (the report follows the player's stop).
    f.host.playhead = 777;
    f.host.playing = false;
    Send(f.panel, TransportPanel::kStopped);
    EXPECT_EQ(f.host.playhead, 777);
    EXPECT_EQ(f.panel.PlayButton()->Value(), 0);
    EXPECT_EQ(f.panel.RecordButton()->Value(), 0);
    EXPECT_EQ(f.host.events.back(), "PlaybackStopped");
    // A pending stop position wins over where playback stopped, once.
    f.panel.SetPendingStopPosition(256);
    CxMessage stopped(TransportPanel::kStopped);
    stopped.AddInt32("newpos", 5000);
    f.panel.MessageReceived(&stopped);
    EXPECT_EQ(f.host.playhead, 256);
    EXPECT_EQ(f.panel.PendingStopPosition(), -1);
    f.panel.MessageReceived(&stopped);
    EXPECT_EQ(f.host.playhead, 5000);
}

TEST(TransportPanel, RightClicksOpenThePageInsteadOfActing) {
    Fixture f;
    Send(f.panel, TransportPanel::kPlay, 2);
    Send(f.panel, TransportPanel::kLoop, 2, 1);
    EXPECT_FALSE(f.host.playing);
    EXPECT_FALSE(f.panel.Loop());
    // STOP's right click stops (or jumps) and then panics.
    f.host.playing = true;
    Send(f.panel, TransportPanel::kStop, 2);
    EXPECT_EQ(f.host.calls.back(), "panic");
    EXPECT_FALSE(f.host.playing);
}

TEST(TransportPanel, LoopRegionAndPhraseModesReachARunningPlayer) {
    Fixture f;
    f.host.playing = true;
    Send(f.panel, TransportPanel::kLoop, 1, 1);
    EXPECT_TRUE(f.panel.Loop());
    EXPECT_EQ(f.host.loop, 1);
    Send(f.panel, TransportPanel::kRegionPlay, 1, 1);
    EXPECT_EQ(f.host.range, (std::vector<int32>{4 * 1024, 8 * 1024}));
    Send(f.panel, TransportPanel::kRegionPlay, 1, 0);
    EXPECT_EQ(f.host.range, (std::vector<int32>{0, -1}));
    // Without "buttons" the flag changes but a running player keeps its range.
    f.host.range.clear();
    Send(f.panel, TransportPanel::kRegionPlay, 0, 1);
    EXPECT_TRUE(f.panel.RegionPlay());
    EXPECT_TRUE(f.host.range.empty());
    for (int32 expected : {1, 2, 0}) {
        Send(f.panel, TransportPanel::kPhrasePlay, 1);
        EXPECT_EQ(f.host.phraseMode, expected);
    }
    // PLAYSEL follows the region's validity; a region that goes takes region play with it, so a new
    // region finds PLAYSEL off and playback over the whole composition, as the button shows.
    EXPECT_TRUE(f.panel.RegionButton()->IsEnabled());
    EXPECT_TRUE(f.panel.RegionPlay());
    f.host.regionOn = false;
    f.panel.RegionChanged();
    EXPECT_FALSE(f.panel.RegionButton()->IsEnabled());
    EXPECT_EQ(f.panel.RegionButton()->Value(), 0);
    EXPECT_FALSE(f.panel.RegionPlay());
    f.host.regionOn = true;
    f.panel.RegionChanged();
    EXPECT_TRUE(f.panel.RegionButton()->IsEnabled());
    EXPECT_EQ(f.panel.RegionButton()->Value(), 0);
    EXPECT_FALSE(f.panel.RegionPlay());
}

// PLSP's two on states play different phrases: each has a picture of its own, and off has the plain one.
TEST(TransportPanel, ThePhrasePlayButtonShowsWhichOfItsModesIsOn) {
    Fixture f;
    UIControl* button = f.panel.PhraseButton();
    CxBufferWindow target(CxRect(0, 0, 32, 32), 4);
    target.clip = target.Bounds();
    button->MoveTo(CxPoint(0, 0), false);
    button->ResizeTo(32, 32, false);
    const auto pixels = [&] {
        FillRect(target, target.Bounds(), 0, 0xFF000000);
        button->Draw(target, target.Bounds());
        std::vector<uint32> seen;
        for (int32 y = 0; y < 32; ++y)
            for (int32 x = 0; x < 32; ++x)
                seen.push_back(target.PixelAt(CxPoint(float(x), float(y))));
        return seen;
    };
    const std::vector<uint32> off = pixels();
    Send(f.panel, TransportPanel::kPhrasePlay, 1);
    ASSERT_EQ(button->Value(), 1);
    const std::vector<uint32> selectedOnly = pixels();
    Send(f.panel, TransportPanel::kPhrasePlay, 1);
    ASSERT_EQ(button->Value(), 2);
    const std::vector<uint32> selectedMuted = pixels();
    EXPECT_NE(selectedOnly, off);
    EXPECT_NE(selectedMuted, selectedOnly);
    Send(f.panel, TransportPanel::kPhrasePlay, 1);
    EXPECT_EQ(button->Value(), 0);
    EXPECT_EQ(pixels(), off);
    // Round again: the first on state has its own picture back.
    Send(f.panel, TransportPanel::kPhrasePlay, 1);
    EXPECT_EQ(pixels(), selectedOnly);
}

TEST(TransportPanel, TheBarHoldsItsButtonsSideBySide) {
    Fixture f;
    UIView* bar = f.panel.TransportBar();
    bar->CalcSizes();
    float width = 0, height = 0;
    bar->GetPreferredSize(&width, &height);
    bar->LayoutTo(width, height);
    // Neighbours share their edge; the last button ends where the bar does.
    EXPECT_EQ(height, TransportPanel::kButtonSide);
    EXPECT_EQ(f.panel.PlayButton()->Frame().left, f.panel.StopButton()->Frame().right - 1);
    EXPECT_EQ(f.panel.PhraseButton()->Frame().right, width);
    EXPECT_TRUE(f.panel.RecordButton()->IsEnabled());
}

// The jump buttons are plain push buttons, fixed squares that grow by twice a positive font size delta.
TEST(TransportPanel, TheJumpButtonsAreSquaresOfTheBarsSide) {
    struct Case {
        int32 delta;
        float side;
    };
    for (const Case c : {Case{0, 32}, Case{-2, 32}, Case{4, 40}}) {
        Context app{"app"};
        RecordingHost host;
        TransportPanel panel(&app, &host, false);
        std::unique_ptr<UIView> bar(panel.BuildTransportBar(c.delta));
        bar->CalcSizes();
        for (UIControl* button : {panel.BackwardButton(), panel.ForwardButton()}) {
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->Style(), 0u) << c.delta;
            EXPECT_EQ(button->Value(), 0);
            float width = 0, height = 0;
            button->GetPreferredSize(&width, &height);
            EXPECT_EQ(width, c.side) << c.delta;
            EXPECT_EQ(height, c.side) << c.delta;
        }
    }
}

// Every button of the bar is drawn in the colour manager's transport roles, so the appearance settings
// reach it; only STOP, PLAY, REC and the jumps light in the selected transport face, the switches in the
// controls' own selected face.
TEST(TransportPanel, TheButtonsAreDrawnInTheTransportRoles) {
    constexpr uint32 kFace = 0xFF803010, kLit = 0xFF108030, kEdge = 0xFF2040C0;
    ColorManager manager;
    manager.BuildScheme();
    manager.ApplyScheme("Windy 10", true);
    const std::pair<uint32, uint32> roles[] = {
        {0x500000, kFace}, {0x580000, kLit}, {0x540000, kEdge}, {0x5C0000, kEdge}, {0x550000, 3},
        {0x5D0000, 3},     {0x530000, 0},    {0x5B0000, 0},     {0x560000, 0},     {0x5E0000, 0}};
    for (const auto& [role, value] : roles)
        manager.SetRole(role, value, "transport");
    ColorManager::Install(&manager);
    {
        Fixture f;
        CxBufferWindow target(CxRect(0, 0, 32, 32), 4);
        target.clip = target.Bounds();
        const auto drawn = [&](UIControl* button, int32 value, CxPoint at) {
            FillRect(target, target.Bounds(), 0, 0xFF000000);
            button->MoveTo(CxPoint(0, 0), false);
            button->ResizeTo(32, 32, false);
            button->SetValue(value);
            button->Draw(target, target.Bounds());
            button->SetValue(0);
            return target.PixelAt(at);
        };
        struct Case {
            UIControl* button;
            bool litInRole;
        };
        for (const Case& c : {Case{f.panel.StopButton(), true}, Case{f.panel.PlayButton(), true},
                              Case{f.panel.BackwardButton(), true}, Case{f.panel.ForwardButton(), true},
                              Case{f.panel.RecordButton(), true}, Case{f.panel.LoopButton(), false},
                              Case{f.panel.RegionButton(), false}, Case{f.panel.PhraseButton(), false}}) {
            const std::string name = c.button->Name();
            EXPECT_EQ(drawn(c.button, 0, CxPoint(1, 16)), kEdge) << name << ": three pixels of edge";
            EXPECT_EQ(drawn(c.button, 0, CxPoint(2, 16)), kEdge) << name;
            EXPECT_EQ(drawn(c.button, 0, CxPoint(3, 3)), kFace) << name;
            EXPECT_EQ(drawn(c.button, 1, CxPoint(3, 3)) == kLit, c.litInRole) << name;
        }
        // A changed role shows at the next draw.
        manager.SetRoleValue(0x500000, 0xFF405060);
        EXPECT_EQ(drawn(f.panel.StopButton(), 0, CxPoint(3, 3)), 0xFF405060u);
    }
    ColorManager::Install(nullptr);
}

TEST(TransportPanel, RecordStartsOnceAndTheStopReportFinishesIt) {
    Fixture f;
    Send(f.panel, TransportPanel::kRecord);
    // A second press while it runs, and a right click, start nothing more.
    Send(f.panel, TransportPanel::kRecord);
    Send(f.panel, TransportPanel::kRecord, 2);
    EXPECT_EQ(f.host.calls, std::vector<std::string>({"record"}));
    EXPECT_EQ(f.host.events, std::vector<std::string>({"PlaybackStarted"}));
    f.host.playing = false;
    f.host.recording = false;
    Send(f.panel, TransportPanel::kStopped);
    EXPECT_EQ(f.host.calls, std::vector<std::string>({"record", "finish"}));
    EXPECT_EQ(f.panel.RecordButton()->Value(), 0);

    // A late report of an earlier stop leaves a recording that started since on.
    Send(f.panel, TransportPanel::kRecord);
    f.panel.ShowRecording(true);
    Send(f.panel, TransportPanel::kStopped);
    EXPECT_EQ(f.panel.RecordButton()->Value(), 1);
}

TEST(TransportPanel, RecordPressedWhilePlayingStartsTheTake) {
    Fixture f;
    Send(f.panel, TransportPanel::kPlay, 1);
    Send(f.panel, TransportPanel::kRecord, 1);
    EXPECT_EQ(f.host.calls, std::vector<std::string>({"start", "record"}));
    EXPECT_EQ(f.host.events, std::vector<std::string>({"PlaybackStarted", "PlaybackStarted"}));
}

TEST(TransportPanel, SpeedCodesOutsideTheMenuPlayAtNormalSpeed) {
    struct Case {
        int32 code;
        int32 speed;
    };
    const Case cases[] = {{-4, -4}, {3, 3}, {7, 1}, {-5, 1}, {0, 1}, {-1, 1}, {1, 1}};
    Fixture f;
    for (const Case& c : cases) {
        CxMessage message(TransportPanel::kSpeed);
        message.AddInt32("speed", c.code);
        f.panel.MessageReceived(&message);
        EXPECT_EQ(f.panel.Speed(), c.speed) << c.code;
        ASSERT_FALSE(f.host.speeds.empty());
        EXPECT_EQ(f.host.speeds.back(), c.speed) << "the composition gets the same code";
    }
    // A message without a speed changes nothing.
    const size_t told = f.host.speeds.size();
    EXPECT_EQ(Send(f.panel, TransportPanel::kSpeed), 1);
    EXPECT_EQ(f.host.speeds.size(), told);
    EXPECT_EQ(f.panel.Speed(), 1);
}

namespace {

// Hosted, the local sequencer switch enables the metronome with the transport buttons; a host that
// closes its audio device when stopped is warned about three times over all runs.
TEST(TransportPanel, TheLocalSequencerSwitchesTheMetronomeAndWarnsOfTheHostThreeTimes) {
    Context app{"app"};
    RecordingHost host;
    host.trackName = "Drums (Reaper)";
    TransportPanel panel(&app, &host, true);
    UIView* bar = panel.BuildTransportBar(0);
    OptionsContext<MetronomeOptions> options(&app);
    auto* metronome = new MetronomePanel(&app, &options, true);
    std::unique_ptr<UIControl> button(metronome->BuildMetronomeButton(TransportPanel::kButtonSide));
    EXPECT_FALSE(button->IsEnabled()) << "hosted, it waits for the local sequencer";
    panel.SetMetronomeButton(button.get());
    for (int32 round = 0; round < 4; ++round) {
        Send(panel, TransportPanel::kLocal);
        EXPECT_TRUE(panel.LocalSequencer());
        EXPECT_TRUE(button->IsEnabled()) << round;
        EXPECT_TRUE(panel.PlayButton()->IsEnabled());
        Send(panel, TransportPanel::kLocal);
        EXPECT_FALSE(button->IsEnabled()) << round;
    }
    ASSERT_EQ(host.notices.size(), 3u);
    EXPECT_EQ(host.notices[0], TransportPanel::kHostAudioWarning);
    EXPECT_EQ(app.GetPreferenceInt("ReaperAudioWarn", -1), 0);
    // No such track: no warning, whatever the count.
    host.trackName = "Drums";
    app.SetPreferenceInt("ReaperAudioWarn", 3);
    Send(panel, TransportPanel::kLocal);
    EXPECT_EQ(host.notices.size(), 3u);
    delete bar;
    panel.SetMetronomeButton(nullptr);
}

} // namespace

namespace {

// The mapping menu's marks, one character per item.
std::string Marks(UIPopupField* popup) {
    std::string marks;
    for (int32 i = 0; i < popup->Menu()->CountItems(); ++i)
        marks += popup->Menu()->ItemAt(i)->IsMarked() ? 'x' : '-';
    return marks;
}

} // namespace

TEST(TransportPanel, TheMappingPopupShowsTheModeAndFollowsTheConversionSwitch) {
    Context app("app");
    RecordingHost host;
    host.stored.mapping = 2;
    TransportPanel panel(&app, &host, false);
    UIPopupField* mapping = panel.MappingPopup();
    ASSERT_NE(mapping, nullptr);
    // Mode 2 has no item of its own: the third item is marked, the face names the mode.
    EXPECT_STREQ(mapping->Label(), "Chord+Scale/semi");
    EXPECT_EQ(Marks(mapping), "--x");
    // Conversion off: the mapping and the chord replacement wait; the nearest-note switch does not.
    EXPECT_FALSE(mapping->IsEnabled());
    EXPECT_FALSE(panel.ReplaceChordsBox()->IsEnabled());
    EXPECT_TRUE(panel.NearestNotesBox()->IsEnabled());
    Send(panel, TransportPanel::kConvert, 0, 1);
    EXPECT_TRUE(mapping->IsEnabled());
    EXPECT_TRUE(panel.ReplaceChordsBox()->IsEnabled());
    EXPECT_EQ(host.stored.convertToRelative, 1);

    struct Case {
        int32 item;
        int32 mode;
        const char* label;
        const char* marks;
    };
    for (const Case c : {Case{2, 3, "Chord+Scale Steps", "--x"}, Case{0, 0, "Scale+semitones", "x--"},
                         Case{1, 1, "Chord+semitones", "-x-"}}) {
        // The item's own message, as choosing it sends it.
        CxMessage chosen(*mapping->Menu()->ItemAt(c.item)->Message());
        panel.MessageReceived(&chosen);
        EXPECT_EQ(host.stored.mapping, c.mode);
        EXPECT_STREQ(mapping->Label(), c.label);
        EXPECT_EQ(Marks(mapping), c.marks);
    }
    Send(panel, TransportPanel::kConvert, 0, 0);
    EXPECT_FALSE(mapping->IsEnabled());
}

TEST(TransportPanel, RecordSwitchesReachTheStoredOptions) {
    Fixture f;
    struct Case {
        const char* option;
        int32 RecordOptions::*field;
    };
    const Case cases[] = {
        {"nearest", &RecordOptions::nearestNotes},       {"controllers", &RecordOptions::recordControllers},
        {"library", &RecordOptions::storeInLibrary},     {"remove", &RecordOptions::removeExisting},
        {"adjust", &RecordOptions::adjustBeatIntervals}, {"align", &RecordOptions::alignToBeats}};
    for (const Case& c : cases)
        for (const int32 state : {1, 0}) {
            CxMessage message(TransportPanel::kRecordFlag);
            message.AddString("option", c.option);
            message.AddInt32("state", state);
            f.panel.MessageReceived(&message);
            EXPECT_EQ(f.host.stored.*c.field, state) << c.option;
        }
    Send(f.panel, TransportPanel::kReplaceChords, 0, 1);
    EXPECT_EQ(f.host.stored.replaceChords, 1);
    CxMessage quantize(TransportPanel::kQuantizeChoice);
    quantize.AddInt32("value", 3);
    f.panel.MessageReceived(&quantize);
    EXPECT_EQ(f.host.stored.quantize, 3);
    Send(f.panel, TransportPanel::kNewTrackPerPass, 0, 1);
    EXPECT_EQ(f.panel.RecordToNewTrack(), 1);
}

TEST(TransportPanel, TheSpeedSelectorFollowsTheOpenComposition) {
    Fixture f;
    struct Case {
        int32 sent;
        int32 speed;
    };
    for (const Case c : {Case{7, 1}, Case{-4, -4}, Case{3, 3}, Case{-9, 1}}) {
        CxMessage message(TransportPanel::kSpeed);
        message.AddInt32("speed", c.sent);
        f.panel.MessageReceived(&message);
        EXPECT_EQ(f.panel.SpeedSelector()->Value(), c.speed) << c.sent;
        EXPECT_EQ(f.host.speeds.back(), c.speed) << c.sent;
    }
    // A choice on the selector reports the selector; a report without it changes nothing.
    UIMenuSelector2* selector = f.panel.SpeedSelector();
    selector->SetValue(-2);
    CxMessage bare(TransportPanel::kSpeedChosen);
    f.panel.MessageReceived(&bare);
    EXPECT_EQ(f.host.speeds.back(), 1);
    CxMessage chosen(TransportPanel::kSpeedChosen);
    chosen.AddPointer("menuselector", selector);
    f.panel.MessageReceived(&chosen);
    EXPECT_EQ(f.host.speeds.back(), -2);
    EXPECT_EQ(f.panel.Speed(), -2);
}

// The speed selector as a musician meets it: its arrows step the speed and a click on its face opens the
// list, whose choice is the speed; a click never opens a text box that takes nothing.
TEST(TransportPanel, TheSpeedSelectorsArrowsAndListChangeTheSpeed) {
    Fixture f;
    UIMenuSelector2* selector = f.panel.SpeedSelector();
    ASSERT_NE(selector, nullptr);
    selector->Parent()->RemoveChild(selector);
    TestWindow w(300, 80);
    selector->MoveTo(CxPoint(10, 10), false);
    selector->ResizeTo(120, 24, false);
    w.Add(selector);
    auto arrow = [&](bool lower) {
        w.window->LockViews();
        const CxRect frame = selector->Frame();
        float x = 0, y = 0, width = 0, height = 0;
        selector->GetFaceRect(&x, &y, &width, &height);
        w.window->UnlockViews();
        return CxPoint(frame.left + x + width - 6, frame.top + y + height * (lower ? 0.75f : 0.25f));
    };
    // The lower arrow takes the next entry, 2x; the upper one goes back to 1x and on to 1/2.
    ASSERT_TRUE(UIDriver::ClickRow(w.window, arrow(true)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return f.panel.Speed() == 2; }));
    EXPECT_EQ(selector->Value(), 2);
    for (int32 i = 0; i < 2; ++i)
        ASSERT_TRUE(UIDriver::ClickRow(w.window, arrow(false)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return f.panel.Speed() == -2; }));
    EXPECT_EQ(w.window->TextEditState(), UIWindow::kTextEditNone);
    // A click on the face opens the list; its choice becomes the speed.
    w.window->LockViews();
    const CxRect frame = selector->Frame();
    w.window->UnlockViews();
    const int32 x = int32(frame.left + 20), y = int32(frame.top + frame.Height() / 2);
    w.native->InjectMotion(x, y, 0);
    w.native->InjectButton(x, y, UIDriver::kPrimary, true, 0);
    w.native->InjectButton(x, y, UIDriver::kPrimary, false, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }));
    ASSERT_TRUE(UIDriver::ChooseMenuItem("3x"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return f.panel.Speed() == 3; }));
    EXPECT_EQ(selector->Value(), 3);
    EXPECT_EQ(w.window->TextEditState(), UIWindow::kTextEditNone);
    // The press that opened the list ends on the mouse worker after the choice: not before the selector goes.
    ASSERT_TRUE(w.Settle());
    w.window->LockViews();
    w.root->RemoveChild(selector);
    w.window->UnlockViews();
    delete selector;
}

TEST(TransportPanel, ACountInChoiceGoesToTheHost) {
    Fixture f;
    UIUniversalController* countIn = f.panel.CountInControl();
    ASSERT_NE(countIn, nullptr);
    EXPECT_EQ(countIn->CountChoices(), 3);
    ASSERT_TRUE(countIn->SelectChoice(2));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return f.host.countIn.load() == 2; }, 10));
    // An opened composition's count-in is shown without asking.
    CxMessage opened(TransportPanel::kSpeed);
    opened.AddInt32("speed", 1);
    opened.AddInt32("countin", 1);
    f.panel.MessageReceived(&opened);
    EXPECT_EQ(countIn->GetValue(), 1);
    EXPECT_EQ(f.host.countIn.load(), 2);
}

// The record options as a musician meets them on the floating page: a click on "Convert Notes To Relative
// Form" lets "Mapping:" and "Replace Master Track Chords" be used, and "Mapping:" opens its menu, whose
// choice is the mapping.
TEST(TransportPanel, ClickingTheConversionBoxEnablesTheMappingWhoseMenuChoosesIt) {
    TestWindow window(700, 600);
    Fixture f;
    // Shown at once: a press meets the page, not a fade.
    UIInspector::SetAnimationOverrides(&f.panel, 0, 0);
    CxMessage open(TransportPanel::kOpen);
    open.AddPoint("pos", CxPoint(10, 10));
    open.AddPointer("window", window.window);
    window.window->PostMessageTo(&open, &f.panel);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(f.panel.Link()); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    UIView* page = f.panel.Link().panelView;
    UIControl* convert = viewsearch::Labelled(window.window, page, "Convert Notes To Relative Form");
    ASSERT_NE(convert, nullptr);
    UIPopupField* mapping = f.panel.MappingPopup();
    const auto enabled = [&] {
        return viewsearch::UnderViewLock(
            window.window, [&] { return mapping->IsEnabled() && f.panel.ReplaceChordsBox()->IsEnabled(); });
    };
    ASSERT_FALSE(enabled());
    const auto frameOf = [&](UIView* view) {
        window.window->LockViews();
        const CxRect frame = view->Frame();
        window.window->UnlockViews();
        return frame;
    };
    const CxRect boxFrame = frameOf(convert);
    const CxPoint box(boxFrame.left + 6, boxFrame.top + boxFrame.Height() / 2);
    ASSERT_TRUE(UIDriver::Click(window.window, box));
    ASSERT_TRUE(UIDriver::WaitUntil(enabled)) << "the click's message reached the page";
    EXPECT_EQ(convert->Value(), 1);

    const CxRect mappingFrame = frameOf(mapping);
    const CxPoint face(mappingFrame.right - 20, mappingFrame.top + mappingFrame.Height() / 2);
    window.native->InjectMotion(int32(face.x), int32(face.y), 0);
    window.native->InjectButton(int32(face.x), int32(face.y), UIDriver::kPrimary, true, 0);
    window.native->InjectButton(int32(face.x), int32(face.y), UIDriver::kPrimary, false, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }));
    ASSERT_TRUE(UIDriver::ChooseMenuItem("Chord Notes [+semitones]"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return viewsearch::UnderViewLock(window.window,
                                         [&] { return std::string(mapping->Label()) == "Chord+semitones"; });
    }));
    EXPECT_EQ(Marks(mapping), "-x-");
    ASSERT_TRUE(window.Settle());
    f.panel.ClosePanel();
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return window.window->CountLayers() == 0; }));
}
