// The ruler over a phrase editor, in a headless window: clicks that snap the position, the marker drag
// that sounds the notes it passes, the zoom and scroll drags, the eased wheel, auto-scroll, width
// fitting, and the follower thread on a manual clock.
#include "App/SongEditor/TimelineRulerStrip.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorElement/PianoRollColors.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/TimelineRuler.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/WindowAnimator.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace {

std::vector<int32> gHeard;

void Record(Track*, const PhraseNote& note) {
    gHeard.push_back(note.startbeat);
}

// A silencing of the preview is heard as -1.
void Silence(Track*) {
    gHeard.push_back(-1);
}

class TimelineRulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gHeard.clear();
        PhraseEditorElement::SetAuditionSink(&Record);
        PhraseEditorElement::SetSilenceSink(&Silence);
        window = std::make_unique<TestWindow>(500, 200);
        ruler = new TimelineRuler(0, 0);
        element = new PhraseEditorElement(PhraseEditorElement::kPositionMarker,
                                          PhraseEditorElement::kModePhraseEditor);
        element->SetVisibleRange(0, 8192);
        element->SetZoom(16);
        element->SetHeight(100);
        element->SetPositionCallback([this](int32 tick) {
            ++moves;
            lastMove = tick;
        });
        const Chord c = Chord::ChordFromText("C");
        element->SetChord(&c);
        element->SetScale(Scale(0));
        phrase->SetLength(4096);
        for (const int32 start : {768, 900, 1023, 1024}) {
            PhraseNote note;
            note.noteflags = PhraseNote::kAbsolute;
            note.noteindex = 60;
            note.startbeat = start;
            note.notelength = 64;
            phrase->flattened.AddNote(note);
        }
        element->AddPhrase(phrase.get());
        ruler->AttachElement(element);
        window->window->LockViews();
        ruler->MoveTo(CxPoint(0, 0), false);
        ruler->LayoutTo(500, 150);
        window->window->UnlockViews();
        window->Add(ruler);
    }
    void TearDown() override {
        window.reset();
        PhraseEditorElement::SetAuditionSink(nullptr);
        PhraseEditorElement::SetSilenceSink(nullptr);
    }

    int32 X(int32 tick) const { return int32(ruler->Strip()->TickX(tick)); }
    int32 Y() const { return int32(ruler->Strip()->Frame().top + 6); }
    // A press that the strip's first poll releases, after moving the pointer to `to` when given.
    void Press(int32 x, int32 to) {
        NativeWindowHeadless* native = window->native;
        const int32 y = Y();
        SteppedSnooze snooze([&](int32 count, int64) {
            if (count == 1) {
                native->InjectMotion(to, y, 0);
                WaitUntil([&] { return native->PendingEvents() == 0; });
            } else if (count == 3) {
                native->InjectButton(to, y, 1, false, 0);
                WaitUntil([&] { return native->PendingEvents() == 0; });
            }
        });
        native->InjectButton(x, y, 1, true, 0);
        ASSERT_TRUE(window->Settle());
        if (SteppedSnooze::Sleeps() == 0) {
            native->InjectButton(x, y, 1, false, 0);
            ASSERT_TRUE(window->Settle());
        }
    }
    // A press whose loop the script drives: at each listed sleep the pointer moves to that x (or, for -1,
    // the button is released); the button is released after the last entry.
    void Scripted(int32 x, uint32 modifiers, std::map<int32, int32> script) {
        NativeWindowHeadless* native = window->native;
        const int32 y = Y();
        const int32 last = script.empty() ? 1 : script.rbegin()->first + 1;
        int32 atX = x;
        SteppedSnooze snooze([&](int32 count, int64) {
            auto it = script.find(count);
            if (it != script.end() && it->second >= 0) {
                atX = it->second;
                native->InjectMotion(atX, y, modifiers);
            } else if (it != script.end() || count == last) {
                native->InjectButton(atX, y, 1, false, modifiers);
            } else {
                return;
            }
            WaitUntil([&] { return native->PendingEvents() == 0; });
        });
        native->InjectMotion(x, y, modifiers);
        native->InjectButton(x, y, 1, true, modifiers);
        ASSERT_TRUE(window->Settle());
    }
    float Scroll() const { return ruler->ScrollOffset().x; }
    void SetZoom(int32 zoom) {
        window->window->LockViews();
        element->SetZoom(zoom);
        ruler->Arrange(ruler->Frame().Width());
        window->window->UnlockViews();
    }
    void Place(int32 tick) {
        window->window->LockViews();
        ruler->SetPosition(tick, false);
        window->window->UnlockViews();
    }

    StandardHarmonyLibraries libraries;
    std::unique_ptr<TestWindow> window;
    TimelineRuler* ruler = nullptr;
    PhraseEditorElement* element = nullptr;
    std::unique_ptr<Phrase> phrase = std::make_unique<Phrase>(nullptr);
    std::atomic<int32> moves{0};
    std::atomic<int32> lastMove{-1};
};

TEST_F(TimelineRulerTest, AClickNearTheMarkerDragsItAndOneFartherSnaps) {
    struct Case {
        int32 offset;
        int32 expected;
    };
    // Zoom 16: the marker's 12 pixels are 191 ticks. Near it the pointer's tick is taken as it is; farther
    // away the tick snaps to the phrase editor's snap of 64.
    const Case cases[] = {{11 * 16, 1024 + 176}, {13 * 16, 1216}, {-13 * 16, 832}};
    for (const Case& c : cases) {
        Place(1024);
        const int32 x = X(1024 + c.offset);
        Press(x, x);
        EXPECT_EQ(ruler->Position(), c.expected) << c.offset;
        EXPECT_EQ(element->markerTick, c.expected);
        EXPECT_EQ(lastMove, c.expected) << "the element's position callback hears the move";
    }
}

TEST_F(TimelineRulerTest, DraggingTheMarkerBackwardsSoundsTheNotesItPasses) {
    Place(1024);
    Press(X(1024), X(768));
    EXPECT_EQ(ruler->Position(), 768);
    // What still sounds is silenced first, also on a ruler whose owner gave no silencing of its own.
    EXPECT_EQ(gHeard, (std::vector<int32>{-1, 768, 900, 1023})) << "the note at 1024 is where the drag began";
}

// Dragged past the right edge, the marker scrolls the ruler on, and what shows is the scrolled scale and
// notes, not the picture from before the scroll.
TEST_F(TimelineRulerTest, AMarkerDraggedPastTheEdgeScrollsAndTheScrolledRulerShows) {
    SetZoom(32);
    Place(0);
    ruler->Invalidate(0);
    ASSERT_TRUE(window->window->UpdateNow());
    Scripted(X(0), 0, {{1, 495}, {12, -1}});
    ASSERT_GT(Scroll(), 0.0f);
    ASSERT_TRUE(window->Settle());
    auto row = [&](int32 y) {
        std::vector<uint32> pixels;
        for (int32 x = 40; x < 480; ++x)
            pixels.push_back(window->native->PresentedPixel(x, y));
        return pixels;
    };
    const int32 scaleY = int32(ruler->Strip()->Frame().top) + 4;
    const int32 notesY = int32(element->Frame().top) + 40;
    const std::vector<uint32> scale = row(scaleY), notes = row(notesY);
    ruler->Invalidate(0);
    ASSERT_TRUE(window->window->UpdateNow());
    EXPECT_EQ(scale, row(scaleY));
    EXPECT_EQ(notes, row(notesY));
}

TEST_F(TimelineRulerTest, TheMarkerIsDrawnAtThePosition) {
    Place(2048);
    ruler->Invalidate(0);
    ASSERT_TRUE(window->window->UpdateNow());
    const uint32 inside = PianoRollColors::Role(PianoRollColors::kTimelinePlayhead) | 0xFF000000u;
    const int32 bottom = int32(ruler->Strip()->Frame().bottom) - 1;
    EXPECT_EQ(window->native->PresentedPixel(X(2048), bottom - 3), inside);
    EXPECT_NE(window->native->PresentedPixel(X(2048) + 20, bottom - 3), inside);
}

TEST_F(TimelineRulerTest, ACtrlDragZoomsAroundThePressedTickAndNeverBelowSixteen) {
    struct Case {
        int32 zoom;
        int32 dx;
        int32 expected;
    };
    // 100 pixels right doubles the zoom; far left stops at 16 pixels a beat.
    const Case cases[] = {{32, 100, 64}, {32, 50, 48}, {32, -50, 16}, {64, -90, 16}};
    for (const Case& c : cases) {
        SetZoom(c.zoom);
        Place(0);
        const int32 start = X(1024);
        const int32 pressed = ruler->Strip()->TickAtX(float(start));
        const float anchor = float(start) - ruler->Frame().left - ruler->Strip()->xOffset;
        Scripted(start, kModifierControl, {{1, start + c.dx / 2}, {3, start + c.dx}});
        EXPECT_EQ(element->Zoom(), c.expected) << c.zoom << " " << c.dx;
        // The tick pressed stays where it was pressed, within a pixel, unless that needs a scroll
        // before the start.
        if (float(pressed * c.expected >> 8) > anchor)
            EXPECT_NEAR(ruler->Strip()->TickAtX(float(start)), pressed, 256 / c.expected + 1) << c.dx;
        else
            EXPECT_EQ(Scroll(), 0.0f) << c.dx;
        EXPECT_EQ(ruler->Position(), 0) << "a zoom drag leaves the position";
        EXPECT_EQ(window->window->TrackingCount(), 0);
    }
}

TEST_F(TimelineRulerTest, AClickHeldStillZoomsAndOneThatMovesFirstDoesNot) {
    SetZoom(32);
    Place(0);
    const int32 x = X(1024);
    // Moved at the tenth poll: an ordinary click that set the snapped position.
    Scripted(x, 0, {{10, x + 100}, {12, -1}});
    EXPECT_EQ(element->Zoom(), 32);
    EXPECT_EQ(ruler->Position(), 1024);
    // Held still through the 150 polls (600 ms), then dragged 100 pixels right: the zoom doubles.
    Place(0);
    const int32 polls = TimelineRulerStrip::kHoldPolls;
    Scripted(x, 0, {{polls + 2, x + 100}, {polls + 4, -1}});
    EXPECT_EQ(element->Zoom(), 64);
}

TEST_F(TimelineRulerTest, AnAltDragScrollsFasterFartherOutAndStaysInTheData) {
    SetZoom(64);
    const int32 x = 250;
    Scripted(x, kModifierAlt, {{1, x + 40}, {11, -1}});
    // Ten polls of a quarter of 40 pixels each, give or take the first.
    const float scrolled = Scroll();
    EXPECT_GE(scrolled, 90.0f);
    EXPECT_LE(scrolled, 110.0f);
    EXPECT_EQ(element->Frame().left, ruler->Frame().left - scrolled) << "the element moves with the scroll";
    EXPECT_EQ(ruler->Strip()->Frame().left, element->Frame().left);
    // Far right for long: it stops at the end of the data.
    Scripted(x, kModifierAlt, {{1, x + 240}, {60, -1}});
    EXPECT_EQ(Scroll(), ruler->ScrollLimit());
    Scripted(x, kModifierAlt, {{1, x - 240}, {60, -1}});
    EXPECT_EQ(Scroll(), 0.0f);
}

TEST_F(TimelineRulerTest, AMarkerOutsideTheViewScrollsItToTheLeftEdge) {
    SetZoom(32);
    struct Case {
        int32 tick;
        float scroll;
    };
    // 8192 ticks at 32 pixels a beat are 1024 pixels in a 500-pixel ruler; inside the view no scroll.
    const Case cases[] = {{1024, 0.0f}, {4096, 512.0f}, {512, 64.0f}, {8192, 0.0f}};
    for (const Case& c : cases) {
        Place(c.tick);
        const float expected = c.tick == 8192 ? ruler->ScrollLimit() : c.scroll;
        EXPECT_EQ(Scroll(), expected) << c.tick;
        EXPECT_EQ(element->Frame().left, ruler->Frame().left - expected);
    }
    // Switched off (as during a marker drag), nothing scrolls.
    ruler->Strip()->autoScroll = false;
    Place(0);
    EXPECT_EQ(Scroll(), ruler->ScrollLimit());
}

TEST_F(TimelineRulerTest, TheElementSpansTheRangeAndAFitWidthRulerFitsItsZoom) {
    SetZoom(32);
    EXPECT_EQ(element->Frame().Width(), 6 + 1024 + 32);
    EXPECT_EQ(ruler->DataRect().Width(), 6 + 1024 + 32);

    auto* fitting = new TimelineRuler(TimelineRuler::kFitWidth, 0);
    auto* fitted = new PhraseEditorElement(0, PhraseEditorElement::kModePhraseEditor);
    fitted->SetVisibleRange(0, 4096);
    fitted->SetHeight(60);
    fitting->AttachElement(fitted);
    window->window->LockViews();
    fitting->MoveTo(CxPoint(0, 150), false);
    fitting->LayoutTo(420, 50);
    window->window->UnlockViews();
    window->Add(fitting);
    // (420 - 6 - 32) pixels over 16 beats.
    EXPECT_EQ(fitted->Zoom(), 382 / 16);
    const char* help = fitting->Strip()->HelpText();
    EXPECT_TRUE(help == nullptr || *help == 0) << help;
    // Ctrl and Alt drags are off: a Ctrl press is an ordinary click.
    const int32 x = int32(fitting->Strip()->TickX(2048));
    const int32 y = int32(fitting->Strip()->Frame().top + 6);
    {
        SteppedSnooze snooze([&](int32 count, int64) {
            if (count == 1) {
                window->native->InjectButton(x, y, 1, false, kModifierControl);
                WaitUntil([&] { return window->native->PendingEvents() == 0; });
            }
        });
        window->native->InjectButton(x, y, 1, true, kModifierControl);
        ASSERT_TRUE(window->Settle());
    }
    EXPECT_EQ(fitted->Zoom(), 382 / 16);
    EXPECT_EQ(fitting->Position(), 2048);

    // A secondary press shows the ruler's help, and none on the ruler that has none (its drags are off).
    constexpr int32 kSecondary = 3;
    window->native->InjectClicks(x, y, kSecondary, 1, 0);
    ASSERT_TRUE(window->Settle());
    EXPECT_FALSE(window->window->IsHelpShowing());
    window->native->InjectClicks(X(1024), Y(), kSecondary, 1, 0);
    ASSERT_TRUE(window->Settle());
    EXPECT_TRUE(window->window->IsHelpShowing());
}

TEST_F(TimelineRulerTest, AWheelStepEasesOutOver250MillisecondsAndStopsAtTheEnds) {
    CxManualClock clock;
    SetZoom(64);
    TimelineRulerStrip* strip = ruler->Strip();
    UIWindow* w = window->window;
    const int64 start = clock.SystemTime();
    auto wheel = [&](float delta) {
        w->LockViews();
        strip->MouseWheel(CxPoint(100, float(Y())), delta, 0);
        w->UnlockViews();
    };
    // Moves the clock and waits until the "anim" thread has stepped there.
    auto at = [&](int64 offset) {
        const int64 passes = w->Animator().Passes();
        clock.Set(start + offset);
        WindowAnimator& animator = w->Animator();
        return WaitUntil([&] {
            return animator.Passes() > passes &&
                   (animator.IsIdle() || animator.SleepingUntil() > start + offset);
        });
    };
    wheel(50);
    EXPECT_EQ(strip->WheelTarget(), 128.0f);
    ASSERT_TRUE(at(40000));
    const float early = Scroll();
    ASSERT_TRUE(at(100000));
    const float later = Scroll();
    // After 4 and 10 stages of 10 ms, 1 - 0.8^n of the way: eased out.
    EXPECT_NEAR(early, 128.0f * (1 - 0.4096f), 1.0f);
    EXPECT_NEAR(later, 128.0f * (1 - 0.1074f), 1.0f);
    ASSERT_TRUE(at(260000));
    EXPECT_EQ(Scroll(), 128.0f);
    EXPECT_EQ(strip->WheelTarget(), -1.0f) << "ended";
    // Toward the start it stops at 0, however many steps.
    wheel(-50);
    wheel(-50);
    EXPECT_EQ(strip->WheelTarget(), 0.0f);
    ASSERT_TRUE(at(600000));
    EXPECT_EQ(Scroll(), 0.0f);
    // A ruler deleted while its wheel eases takes its animation with it.
    wheel(50);
    w->LockViews();
    window->root->DeleteChild(ruler);
    w->UnlockViews();
    ruler = nullptr;
    // The clock steps on until the thread has nothing left to run (a step on the freed strip would be
    // a use after free).
    int64 now = start + 600000;
    EXPECT_TRUE(WaitUntil([&] {
        if (w->Animator().IsIdle())
            return true;
        clock.Set(now += 20000);
        return false;
    }));
    // The window's threads wait on this test's clock: they end before it goes.
    window.reset();
}

TEST_F(TimelineRulerTest, TheFollowerPollsOnlyWhileFollowingAndMovesOnChanges) {
    CxManualClock clock;
    std::atomic<int32> playing{0};
    ruler->SetPositionCallback([&playing] { return playing.load(); });
    TimelineRulerStrip* strip = ruler->Strip();
    EXPECT_FALSE(strip->FollowerStarted()) << "no thread before the first play";

    // A round that finds the window busy leaves the marker to the next one: the clock steps on until
    // the condition holds.
    auto stepUntil = [&clock](auto condition) {
        return WaitUntil([&] {
            if (condition())
                return true;
            clock.Advance(TimelineRulerStrip::kFollowInterval);
            return false;
        });
    };
    playing.store(512);
    ruler->FollowPlayback(true, 0, -1);
    EXPECT_EQ(ruler->FollowStartTime(), clock.SystemTime());
    ASSERT_TRUE(stepUntil([&] { return lastMove == 512; }));
    EXPECT_EQ(ruler->Position(), 512);
    const int32 movesAfterFirst = moves.load();
    // An unchanged position moves nothing.
    const int64 rounds = strip->FollowRounds();
    ASSERT_TRUE(stepUntil([&] { return strip->FollowRounds() > rounds + 2; }));
    EXPECT_EQ(moves, movesAfterFirst);

    // Paused, the thread stays; resumed, it follows again.
    ruler->FollowPlayback(false);
    EXPECT_TRUE(strip->FollowerStarted());
    EXPECT_FALSE(strip->FollowerActive());
    playing.store(1536);
    ruler->FollowPlayback(true, 512, -1);
    ASSERT_TRUE(stepUntil([&] { return lastMove == 1536; }));
    EXPECT_EQ(element->markerTick, 1536);
    // A player that has stopped answers -1 until the page hears of it: the marker stays where it
    // stopped rather than jumping to the start.
    playing.store(-1);
    const int64 roundsStopped = strip->FollowRounds();
    ASSERT_TRUE(stepUntil([&] { return strip->FollowRounds() > roundsStopped + 2; }));
    EXPECT_EQ(ruler->Position(), 1536);
    // The window goes with the follower running (the strip joins it); its callback must not outlive
    // this test's position.
    ruler->SetPositionCallback(nullptr);
    // The window's threads wait on this test's clock: they end before it goes.
    window.reset();
}

} // namespace

// The scale counts the bars of the composition the edited track belongs to, in the Timeline page's primary
// format and with its bars-only setting.
TEST_F(TimelineRulerTest, TheScaleCountsTheCompositionsBarsInTheTimelinesFormat) {
    Song song;
    song.GetRoot()->AddChild(songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C", "F", "G", "C"})}));
    song.GetRoot()->beatsPerBar = 3;
    song.InvalidateAll();
    song.UpdateStructure();
    Track* track = song.CreateTrack(nullptr, 0);
    window->window->LockViews();
    element->AddTrack(track);
    window->window->UnlockViews();
    SongEditorSettings& settings = SongEditorSettings::Get();
    const SongEditorSettings saved = settings;
    settings.barsOnly = 1;
    settings.primaryTime = 0;
    ruler->Invalidate(0);
    ASSERT_TRUE(window->window->UpdateNow());
    const TimelineScaleSpec spec = ruler->Strip()->ScaleSpec();
    settings.barsOnly = saved.barsOnly;
    settings.primaryTime = saved.primaryTime;
    EXPECT_EQ(spec.beatsPerBar, 3);
    EXPECT_EQ(spec.format, 0);
    EXPECT_TRUE(spec.barsOnly);
    // A bar line reaches the upper rows at every third beat; the fourth beat has only its short tick.
    const int32 y = int32(ruler->Strip()->Frame().top) + 6;
    const uint32 background = window->native->PresentedPixel(X(768) + 1, y);
    EXPECT_NE(window->native->PresentedPixel(X(768), y), background);
    EXPECT_EQ(window->native->PresentedPixel(X(1024), y), background);
    EXPECT_NE(window->native->PresentedPixel(X(1536), y), background);
    window->window->LockViews();
    element->ClearContents();
    window->window->UnlockViews();
}
