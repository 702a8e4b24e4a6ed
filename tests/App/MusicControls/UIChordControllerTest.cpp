// The chord controller's root, bass and octave choices: what they make of the chord and what they post;
// the scale controller's name for the scale without notes of its own.
#include "App/MusicControls/UIChordController.h"

#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "support/ReceivedMessages.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

constexpr uint32 kChanged = FourCC("frCh");

using Received = ReceivedMessages;

// The start value is one that no test expects, so a field that is not found is not mistaken for a
// real 0, as long as FindInt32 leaves the variable alone.
int32 Field(const CxMessage& message, const char* name) {
    int32 value = -12345;
    message.FindInt32(name, &value);
    return value;
}

class UIChordControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The receiver is shared by the whole process, so messages left from an earlier test would
        // upset the counts read here.
        Received::Instance().Clear();
        target.handler = &Received::Handle;
        controller = window.Add(new UIChordController("chord", kChanged, 0, &target));
        // Set before ShowChord, so a call made while showing a chord would be counted too; the
        // total of 4 after four root choices shows that there is none.
        controller->onChange = [this](UIChordController*) { ++changes; };
        controller->ShowChord(Chord::ChordFromText("C"));
    }
    // The next message the target receives.
    CxMessage Posted(size_t before) {
        // Delivery is asynchronous: read the count before the action and pass it in. Only the last
        // message is returned, so make one choice per call. On a timeout the test goes on with an
        // empty message whose code is 0.
        EXPECT_TRUE(UIDriver::WaitUntil([&] { return Received::Instance().Count() > before; }));
        return Received::Instance().Count() > before ? Received::Instance().Last() : CxMessage(0);
    }

    // Queued messages must be delivered before their target goes.
    void TearDown() override { EXPECT_TRUE(UIDriver::WaitIdle(window.window)); }

    // Members are destroyed in reverse order: the window goes before the target, and the libraries
    // outlast both.
    StandardHarmonyLibraries libraries;
    Context target{"target"};
    TestWindow window{300, 60};
    UIChordController* controller = nullptr;
    int32 changes = 0;
};

TEST_F(UIChordControllerTest, RootChoicesSetDegreesAndPostTheirValues) {
    const struct {
        // A positive value is a note, kept as it is with degree 0. A negative one is a scale
        // degree whose base is its size less 2, and a further 100 lowers it: -108 posts note -8
        // with relnotemod -1 and gives base 6, alteration -1.
        int32 value, note, relnotemod, degree, base, alteration;
    } cases[] = {
        {-108, -8, -1, 1, 6, -1}, // bVII
        {-8, -8, 0, 1, 6, 0},     // VII
        {-2, -2, 0, 1, 0, 0},     // I
        {2, 2, 0, 0, 2, 0},       // D
    };
    for (const auto& c : cases) {
        const size_t before = Received::Instance().Count();
        controller->OnRootSelected(c.value);
        const CxMessage posted = Posted(before);
        EXPECT_EQ(posted.what, kChanged);
        EXPECT_EQ(Field(posted, "note"), c.note) << c.value;
        EXPECT_EQ(Field(posted, "relnotemod"), c.relnotemod) << c.value;
        void* sender = nullptr;
        posted.FindPointer("chordcontroller", &sender);
        EXPECT_EQ(sender, controller);
        EXPECT_EQ(controller->chord.degree, c.degree) << c.value;
        EXPECT_EQ(controller->chord.base, c.base) << c.value;
        EXPECT_EQ(controller->chord.basealter, c.alteration) << c.value;
    }
    EXPECT_EQ(changes, 4);
    // A header changes nothing and tells no one.
    controller->OnRootSelected(-1000);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(controller->chord.base, 2);
}

TEST_F(UIChordControllerTest, BassAndOctaveChoices) {
    size_t before = Received::Instance().Count();
    controller->OnOctaveSelected(-1);
    EXPECT_EQ(Field(Posted(before), "octave"), -1);
    // The message carries the choice itself, -1, while the chord reads 0 for it; a negative
    // Octave() is left to mean unset.
    EXPECT_EQ(controller->chord.Octave(), 0);
    before = Received::Instance().Count();
    controller->OnOctaveSelected(UIChordController::kOctaveUnsetValue);
    EXPECT_EQ(Field(Posted(before), "octave"), -100);
    EXPECT_FALSE(controller->chord.Octave() >= 0);

    before = Received::Instance().Count();
    controller->OnBassSelected(4);
    EXPECT_EQ(Field(Posted(before), "bass"), 4);
    EXPECT_EQ(controller->chord.bass, 4);
    // Coded like the roots: 104 less 100 is 4, less 2 is index 2, with alteration -1.
    controller->OnBassSelected(-104); // the lowered third degree
    EXPECT_EQ(controller->chord.bass, 2);
    EXPECT_EQ(controller->chord.bassalter, -1);
    controller->OnBassSelected(UIChordController::kNoBassValue);
    EXPECT_EQ(controller->chord.bass, Chord::ChordFromText("C").bass);
}

TEST_F(UIChordControllerTest, WithoutAChangeCodeOnlyTheActionRuns) {
    auto* silent = window.Add(new UIChordController("silent", 0, 0, &target));
    int32 told = 0;
    silent->onChange = [&](UIChordController*) { ++told; };
    silent->OnRootSelected(5);
    // Without this wait a count of zero could just mean that a message was still on its way.
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(Received::Instance().Count(), 0u);
}

TEST(ScaleControllerTest, TheScaleNamedNoneIsShownAsChromatic) {
    StandardHarmonyLibraries libraries;
    ScaleController controller(ScaleController::kCompact | ScaleController::kNoKeyboard, 0, 0, nullptr,
                               nullptr);
    Scale none;
    none.SetByName("Major", 0);
    // Only the name is replaced; the notes are still those of Major, so the name alone decides
    // what is shown.
    std::snprintf(none.name, sizeof(none.name), "%s", "None");
    controller.ShowScale(none);
    EXPECT_STREQ(controller.scale.name, "Chromatic");
    EXPECT_STREQ(controller.Label(), "C Chromatic");
}

} // namespace
