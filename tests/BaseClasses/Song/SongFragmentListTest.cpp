#include "BaseClasses/Song/SongFragmentList.h"
#include "BaseClasses/Song/Song.h"

#include <gtest/gtest.h>

namespace {

// Counts the fragments alive, so that a double delete or a leak shows as a wrong count (and the
// sanitizer build catches a second delete outright).
struct CountedFragment : SongFragment {
    explicit CountedFragment(int32& alive) : alive(alive) { ++alive; }
    ~CountedFragment() override { --alive; }
    int32& alive;
};

TEST(SongFragmentListTest, AViewLeavesItsFragmentsAndAnOwningListDeletesEachOnce) {
    int32 alive = 0;
    Song song;
    auto* part = new CountedFragment(alive);
    song.GetRoot()->AddChild(part);
    auto* line = new CountedFragment(alive);
    part->AddChild(line);
    {
        SongFragmentList view;
        song.GetRoot()->CollectByLevel(view, 1, 3, true);
        EXPECT_EQ(view.CountItems(), 2);
    }
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(part->CountChildren(), 1);

    // Both flags: the items go as fragments, never freed a second time as blocks.
    SongFragmentList owning(true);
    owning.ownsBlocks = true;
    owning.AddItem(new CountedFragment(alive));
    owning.AddItem(nullptr);
    owning.AddItem(new CountedFragment(alive));
    EXPECT_EQ(alive, 4);
    owning.MakeEmpty();
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(owning.CountItems(), 0);
    // Emptied, it takes items again and still owns them.
    owning.AddItem(new CountedFragment(alive));
    EXPECT_EQ(alive, 3);
    owning.MakeEmpty();
    EXPECT_EQ(alive, 2);
}

} // namespace
