// The generator panels' slider and menu messages: the value lands in the parameter's first point, and a
// gating choice enables the next parameter's control when the chosen choice ends with ':'.
#include "App/Shell/Commands/GeneratorMenus.h"

#include "App/Inspectors/VariationParameterList.h"
#include "App/Shell/Hosting/VariationParameterEditor.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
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
    CxMessage other(FourCC("MOX!"));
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

// The variation editor's other controls: a check box's state, a bit menu's item (choosing it switches its
// bit), a three-value slider's two values and a second slider's value land in the parameter's points.
TEST_F(GeneratorMenusWindowTest, CheckBoxBitMenuAndSplitSlidersStoreTheirValues) {
    ParameterDefinition split;
    split.label = "Split";
    split.kind = kParameterThreeValue;
    descriptor.AddParameter(split, 30);
    descriptor.AppendPoint(2, 1, 20, 0);
    const auto second = [&](int32 index) {
        int32 tick = 0, length = 0;
        float value = -1;
        descriptor.GetPoint(index, 1, &tick, &value, &length);
        return value;
    };
    const auto send = [&](uint32 code, int32 index, const std::function<void(CxMessage&)>& fields) {
        CxMessage message(code);
        message.AddPointer("mod", &descriptor);
        message.AddInt32("cont", index);
        fields(message);
        return GeneratorMenus::Handle(shown.window, &message, {});
    };
    struct Case {
        uint32 code;
        std::function<void(CxMessage&)> fields;
        int32 index;
        float first, second;
    };
    const Case cases[] = {
        {FourCC("MOC!"), [](CxMessage& m) { m.AddInt32("state", 1); }, 1, 1, -1},
        {FourCC("MOC!"), [](CxMessage& m) { m.AddInt32("state", 0); }, 1, 0, -1},
        {FourCC("MOMM"), [](CxMessage& m) { m.AddFloat("val", 4); }, 1, 4, -1},
        {FourCC("MOMM"), [](CxMessage& m) { m.AddFloat("val", 1); }, 1, 5, -1},
        {FourCC("MOMM"), [](CxMessage& m) { m.AddFloat("val", 4); }, 1, 1, -1},
        {FourCC("MO2!"), [](CxMessage& m) { m.AddFloat("value", 12); }, 1, 12, -1},
        {FourCC("MO3!"),
         [](CxMessage& m) {
             m.AddFloat("value1", 10);
             m.AddFloat("value2", 60);
             m.AddFloat("value3", 30);
         },
         2, 10, 60},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(send(c.code, c.index, c.fields));
        EXPECT_FLOAT_EQ(FirstValue(c.index), c.first) << c.code;
        if (c.second >= 0) {
            EXPECT_FLOAT_EQ(second(c.index), c.second) << c.code;
        }
    }
}

bool HandToGeneratorMenus(void* cookie, CxMessage* message) {
    return GeneratorMenus::Handle(static_cast<UIWindow*>(cookie), message, {});
}

// A variation's switch, as the variation browser and the idea panel show it: clicked in the window, whose
// handler takes the parameter messages as the main window's does, it switches the parameter on and off.
TEST(GeneratorMenusEditorTest, ClickingAVariationsCheckBoxSwitchesItsParameter) {
    TestWindow shown(320, 200);
    shown.window->AddHandler(kCxAnyMessage, &HandToGeneratorMenus, shown.window);
    GeneratorDescriptor descriptor;
    ParameterDefinition truncate;
    truncate.label = "Truncate Phrase";
    truncate.kind = ParameterDefinition::kKindOnOff;
    truncate.maximum = 1;
    descriptor.AddParameter(truncate, 0);
    auto* list = new UIListView(CxRect(0, 0, 320, 200), "list", 0, nullptr);
    shown.Add(list);
    UICheckBox* box = nullptr;
    ASSERT_TRUE(shown.window->LockViews());
    UIListItem* item = list->AddTextItem("Chord Mirror", -1, nullptr, nullptr);
    BuildVariationParameterEditor(item, &descriptor, nullptr);
    if (UIListItem* controls = list->CountItems() == 2 ? list->ItemAt(1) : nullptr)
        box = controls->ContentView() != nullptr
                  ? dynamic_cast<UICheckBox*>(controls->ContentView()->ChildAt(0))
                  : nullptr;
    shown.window->UnlockViews();
    ASSERT_NE(box, nullptr);
    shown.window->UpdateNow();
    const auto value = [&] {
        int32 tick = 0, length = 0;
        float now = -1;
        descriptor.GetPoint(0, 0, &tick, &now, &length);
        return now;
    };
    for (const float expected : {1.0f, 0.0f}) {
        ASSERT_TRUE(shown.window->LockViews());
        const CxRect frame = box->Frame();
        shown.window->UnlockViews();
        ASSERT_TRUE(UIDriver::Click(shown.window, CxPoint(frame.left + 6, frame.top + frame.Height() / 2)));
        EXPECT_TRUE(WaitUntil([&] { return value() == expected; })) << expected << " " << value();
    }
}

} // namespace
