// The idea tool's generate bar: its controls write the composition's generation settings, and the song
// editor shows it in the ruler's idea column while the idea tool is on.
#include "App/SongEditor/IdeaGenerateBar.h"
#include "App/Generation/ValueSlider.h"
#include "App/MusicControls/UIUniversalController.h"
#include "SongEditorFixture.h"
#include "support/Screenshots.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace {

using IdeaGenerateBarTest = SongEditorFixture;

TEST_F(IdeaGenerateBarTest, TheControlsWriteTheGenerationSettings) {
    song.generateBars = 0;
    song.generateBeatsPerBar = 3;
    song.repeatLineCount = 250;
    std::unique_ptr<UIView> bar(BuildGenerateBar(&song));
    auto* bars = dynamic_cast<ValueSlider*>(bar->FindChild("genbars"));
    auto* beats = dynamic_cast<ValueSlider*>(bar->FindChild("genbeats"));
    auto* repeat = dynamic_cast<ValueSlider*>(bar->FindChild("genrepeat"));
    auto* mode = dynamic_cast<UIUniversalController*>(bar->FindChild("genmode"));
    ASSERT_TRUE(bars != nullptr && beats != nullptr && repeat != nullptr && mode != nullptr);
    // A hit on the bar ends the search of its siblings, the panels of the rows below.
    EXPECT_NE(bar->Flags() & UIView::kFlagEndsHitSearch, 0u);
    // A stored 0 shows as 1 and stays 0 until the slider moves; the linked repeat count is clamped at once.
    EXPECT_EQ(bars->value, 1);
    EXPECT_EQ(song.generateBars, 0);
    EXPECT_EQ(beats->value, 3);
    EXPECT_EQ(song.repeatLineCount, 100);
    struct Case {
        ValueSlider* slider;
        const char* text;
        int32* field;
        int32 stored;
    };
    for (const Case& c :
         {Case{bars, "12", &song.generateBars, 12}, Case{bars, "5000", &song.generateBars, 1000},
          Case{beats, "20", &song.generateBeatsPerBar, 16}, Case{repeat, "0", &song.repeatLineCount, 0}}) {
        ASSERT_TRUE(c.slider->SetValueFromText(c.text));
        EXPECT_EQ(*c.field, c.stored) << c.text;
    }
    EXPECT_EQ(mode->GetValue(), 0);
    ASSERT_TRUE(mode->SelectChoice(1));
    EXPECT_EQ(song.addNewPart, 1);
}

// The controls run on the mouse worker while the window paints the bar and a generation reads the
// settings: each change waits for the song editor's views and the composition, and is a history step.
TEST_F(IdeaGenerateBarTest, EveryChangeWaitsForTheViewsAndTheCompositionAndIsAStep) {
    Edit([&] {
        song.generateBars = 8;
        song.generateBeatsPerBar = 4;
        song.repeatLineCount = 0;
        song.addNewPart = 0;
    });
    std::unique_ptr<UIView> bar(BuildGenerateBar(&song));
    const auto slider = [&](const char* name) { return dynamic_cast<ValueSlider*>(bar->FindChild(name)); };
    auto* mode = dynamic_cast<UIUniversalController*>(bar->FindChild("genmode"));
    ASSERT_TRUE(slider("genbars") != nullptr && slider("genbeats") != nullptr &&
                slider("genrepeat") != nullptr && mode != nullptr);
    struct Case {
        const char* name;
        std::function<void()> change;
        int32* field;
        int32 before, after;
    };
    const Case cases[] = {
        {"bars", [&] { slider("genbars")->SetValueFromText("12"); }, &song.generateBars, 8, 12},
        {"beats", [&] { slider("genbeats")->SetValueFromText("3"); }, &song.generateBeatsPerBar, 4, 3},
        {"repeat", [&] { slider("genrepeat")->SetValueFromText("7"); }, &song.repeatLineCount, 0, 7},
        {"mode", [&] { mode->SelectChoice(1); }, &song.addNewPart, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = StepCount();
        std::future<void> changed;
        {
            UIViewLock views(window->window);
            ASSERT_TRUE(views.Held());
            changed = std::async(std::launch::async, c.change);
            // Seen waiting for the views, it has changed nothing yet.
            EXPECT_TRUE(WaitFor([&] { return window->window->ViewLockWaiters() > 0; }, 5));
            // A change that ignored the views would be made at once.
            EXPECT_EQ(changed.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
            EXPECT_EQ(*c.field, c.before);
        }
        changed.get();
        EXPECT_EQ(*c.field, c.after);
        EXPECT_EQ(StepCount(), before + 1);
    }
}

TEST_F(IdeaGenerateBarTest, TheIdeaToolShowsTheBarInTheRulersIdeaColumn) {
    const int32 children = editor->CountChildren();
    editor->SetEditMode(4);
    Paint();
    // The window lays the rows and the panel out under the views.
    CxRect frame;
    Held([&] {
        const SongEditorRow& ruler = Row(kRulerRow);
        ASSERT_NE(ruler.ideaPanel, nullptr);
        EXPECT_EQ(ruler.ideaPanel->Parent(), editor);
        EXPECT_GE(ruler.minHeight, int32(ruler.ideaPanel->minHeight + 12.0f) - 1);
        frame = ruler.ideaPanel->Frame();
    });
    EXPECT_EQ(frame.left, editor->Frame().left + float(editor->HeaderWidth()) + 8);
    EXPECT_EQ(frame.Width(), editor->TimelineOffsetX());
    // The window draws the bar's controls over the idea cell.
    Screenshot shot;
    const std::vector<uint32_t> image = window->native->PresentedImage(&shot.width, &shot.height);
    shot.pixels = image;
    ASSERT_TRUE(SaveScreenshot("idea-generate-bar", shot));
    const auto inside = [&](int32_t x, int32_t y) { return shot.At(x, y) & 0xFFFFFF; };
    const int32_t cx = int32_t(frame.left) + 20, cy = int32_t(frame.top) + 8;
    bool varied = false;
    for (int32_t x = cx; x < cx + 60 && !varied; ++x)
        varied = inside(x, cy) != inside(cx, cy);
    EXPECT_TRUE(varied) << "nothing drawn where the bar lies";
    // Each rebuild makes a new one in its place (beside the master track's panel and each track's);
    // leaving the tool takes them away.
    editor->Refresh();
    Paint();
    EXPECT_EQ(Held([&] { return editor->CountChildren(); }), children + 2 + song.CountTracks());
    editor->SetEditMode(0);
    Paint();
    Held([&] {
        EXPECT_EQ(Row(kRulerRow).ideaPanel, nullptr);
        EXPECT_EQ(editor->CountChildren(), children);
    });
}

} // namespace
