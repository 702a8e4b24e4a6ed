// The item selector over text values: steps skip headings and stop at the ends (backwards with its flag),
// a value no item holds shows "<Invalid>", the menu calls back also for the item shown, a typed label or
// value selects its item in any case, and free-text mode appends the step text.
#include "App/MusicControls/UIItemSelector.h"

#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Three {
    explicit Three(uint32 flags) : selector(flags) {
        selector.AddItem("Arpeggiator", "arp");
        selector.AddItem("--Melodic", "heading");
        selector.AddItem("Melody Generator", "melody");
        selector.AddItemCallback([this](UIItemSelector* changed) {
            ++calls;
            last = changed->ItemValue();
        });
    }
    UIItemSelector selector;
    int32 calls = 0;
    std::string last;
};

TEST(UIItemSelector, StepsSkipHeadingsAndStopAtTheEnds) {
    struct Case {
        uint32 flags;
        const char* from;
        const char* to;
        const char* shown;
    };
    const Case cases[] = {
        {0, "arp", "melody", "Melody Generator"},
        {0, "melody", "melody", "Melody Generator"},
        {ValueSelector::kBackwards, "melody", "arp", "Arpeggiator"},
        {0, "heading", "heading", ValueSelector::kInvalid},
        {0, "gone", "gone", ValueSelector::kInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        Three made(c.flags);
        made.selector.SetItemValue(c.from);
        made.selector.Step(true);
        EXPECT_STREQ(made.selector.ItemValue(), c.to);
        EXPECT_STREQ(made.selector.Label(), c.shown);
        EXPECT_EQ(made.calls, 0);
    }
}

TEST(UIItemSelector, TheMenuAndTypingChooseItems) {
    Three made(ValueSelector::kLeftClickMenu);
    made.selector.SetItemValue("melody");
    made.selector.BuildMenu();
    UIMenu* menu = made.selector.Menu();
    ASSERT_EQ(menu->CountItems(), 3);
    EXPECT_FALSE(menu->ItemAt(1)->IsEnabled());
    EXPECT_STREQ(menu->ItemAt(1)->Label(), "Melodic");
    EXPECT_TRUE(menu->ItemAt(2)->IsMarked());
    made.selector.ChooseFromMenu(2);
    EXPECT_EQ(made.calls, 1) << "the item shown, chosen again";

    struct Typed {
        const char* text;
        const char* value;
        int32 calls;
    };
    // A label or a value in any case selects; other text is reported but changes nothing; empty is nothing.
    for (const Typed& t :
         {Typed{"arpeggiator", "arp", 2}, Typed{"MELODY", "melody", 3}, Typed{"Nothing", "melody", 4},
          Typed{"", "melody", 4}, Typed{"melodic", "melody", 5}}) {
        SCOPED_TRACE(t.text);
        made.selector.TypedText(CxString(t.text));
        EXPECT_STREQ(made.selector.ItemValue(), t.value);
        EXPECT_EQ(made.calls, t.calls);
    }
    EXPECT_EQ(made.last, "melody");
}

TEST(UIItemSelector, FreeTextStepsAppendTheStepText) {
    Three made(0);
    made.selector.freeText = true;
    made.selector.stepText = "+";
    made.selector.SetItemValue("arp");
    made.selector.Step(true);
    EXPECT_STREQ(made.selector.ItemValue(), "arp+");
    EXPECT_STREQ(made.selector.Label(), ValueSelector::kInvalid);
    made.selector.freeText = false;
    made.selector.SetItemValue("arp");
    made.selector.Step(true);
    EXPECT_STREQ(made.selector.ItemValue(), "melody");
}

} // namespace
