// The generator panels' slider and menu messages: the value lands in the parameter's first point, and a
// gating choice enables the next parameter's control when the chosen choice ends with ':'.
#include "App/Shell/Commands/GeneratorMenus.h"

#include "App/Inspectors/VariationParameterList.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

TEST(GeneratorMenusTest, TheChosenChoiceGatesByItsColon) {
    struct Case {
        int32 choice, state;
    } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, -1}, {-1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(GeneratorMenus::GatedControlState("Mode|Off|Free:|Grid", c.choice), c.state) << c.choice;
    EXPECT_EQ(GeneratorMenus::GatedControlState("Mode", 0), -1);
    EXPECT_EQ(GeneratorMenus::GatedControlState(nullptr, 0), -1);
}

class GeneratorMenusWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ParameterDefinition mode;
        mode.label = "Mode|Off|Free:|Grid";
        mode.kind = ParameterDefinition::kKindChoice;
        mode.flags = kParameterGatesNext;
        descriptor.AddParameter(mode, 0);
        ParameterDefinition amount;
        amount.label = "Amount";
        descriptor.AddParameter(amount, 5);
        gated = shown.Add(new UIControl("Amount", [](UIControl*) {}));
        gated->SetEnabled(false);
        descriptor.definitions[1].extra = uint64(reinterpret_cast<uintptr_t>(gated));
    }
    bool Send(uint32 code, int32 index, float value, const GeneratorMenus::WriteGuard& guard = {}) {
        CxMessage message(code);
        message.AddPointer("mod", &descriptor);
        message.AddInt32("cont", index);
        message.AddFloat(code == FourCC("MOM!") ? "val" : "value", value);
        return GeneratorMenus::Handle(shown.window, &message, guard);
    }
    float FirstValue(int32 index) const {
        int32 tick = 0, length = 0;
        float value = -1;
        descriptor.GetPoint(index, 0, &tick, &value, &length);
        return value;
    }

    TestWindow shown{200, 100};
    GeneratorDescriptor descriptor;
    UIControl* gated = nullptr;
};

TEST_F(GeneratorMenusWindowTest, MenuChoicesStoreTheirValueAndGateTheNextControl) {
    struct Step {
        float value;
        bool enabled;
    } steps[] = {{1, true}, {0, false}, {1, true}, {2, false}, {3, false}};
    for (const Step& step : steps) {
        ASSERT_TRUE(Send(FourCC("MOM!"), 0, step.value));
        EXPECT_FLOAT_EQ(FirstValue(0), step.value);
        EXPECT_EQ(gated->IsEnabled(), step.enabled) << step.value;
    }
    // A choice past the last leaves the control as it was.
    ASSERT_TRUE(Send(FourCC("MOM!"), 0, 1));
    ASSERT_TRUE(Send(FourCC("MOM!"), 0, 7));
    EXPECT_TRUE(gated->IsEnabled());

    ASSERT_TRUE(Send(FourCC("MO!!"), 1, 42));
    EXPECT_FLOAT_EQ(FirstValue(1), 42);
    // An index outside the parameters, and another message, change nothing.
    EXPECT_TRUE(Send(FourCC("MO!!"), 5, 1));
    CxMessage other(FourCC("MOC!"));
    EXPECT_FALSE(GeneratorMenus::Handle(shown.window, &other));
}

TEST_F(GeneratorMenusWindowTest, AControlTheWindowNoLongerShowsIsLeftAlone) {
    shown.window->LockViews();
    shown.root->RemoveChild(gated);
    shown.window->UnlockViews();
    ASSERT_TRUE(Send(FourCC("MOM!"), 0, 1));
    EXPECT_FALSE(gated->IsEnabled());
    delete gated;
}

// The descriptor may be the composition's, which the player renders holding only the song lock (try-locked,
// never waited for): values come in while another thread reads it so, and each lands under the guard
// (ThreadSanitizer reports a write outside it); the gated control in the window follows.
TEST_F(GeneratorMenusWindowTest, ValuesLandUnderTheGuardWhileThePlayerReadsThem) {
    Song song;
    const GeneratorMenus::WriteGuard guard = [&](const std::function<void()>& write) {
        CxLockGuard hold(song.GetLock());
        write();
    };
    std::atomic<bool> done{false};
    std::atomic<float> read{-1};
    std::atomic<int32> reads{0};
    std::thread player([&] {
        while (!done.load()) {
            CxTryLock hold(song.GetLock());
            if (!hold.IsLocked())
                continue;
            int32 tick = 0, length = 0;
            float value = 0;
            descriptor.GetPoint(1, 0, &tick, &value, &length);
            read.store(value);
            reads.fetch_add(1);
        }
    });
    for (int32 i = 1; i <= 40; ++i) {
        ASSERT_TRUE(Send(FourCC("MO!!"), 1, float(i), guard));
        ASSERT_TRUE(Send(FourCC("MOM!"), 0, float(i % 3), guard));
    }
    EXPECT_TRUE(WaitUntil([&] { return read.load() == 40.0f; }));
    done.store(true);
    player.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_FLOAT_EQ(FirstValue(1), 40);
    EXPECT_TRUE(gated->IsEnabled());
}

} // namespace
