// The ruler over a phrase editor, in a headless window: clicks that snap the position, the marker drag
// that sounds the notes it passes, and the follower thread on a manual clock.
#include "App/SongEditor/TimelineRulerStrip.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorElement/PianoRollColors.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

std::vector<int32> gHeard;

void Record(Track*, const PhraseNote& note) {
    gHeard.push_back(note.startbeat);
}

class TimelineRulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gHeard.clear();
        PhraseEditorElement::SetAuditionSink(&Record);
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
    EXPECT_EQ(gHeard, (std::vector<int32>{768, 900, 1023})) << "the note at 1024 is where the drag began";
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
    // The window goes with the follower running (the strip joins it); its callback must not outlive
    // this test's position.
    ruler->SetPositionCallback(nullptr);
}

} // namespace
