#include "BaseClasses/Song/HarmonySearch.h"

#include "CORVEX/UtilityKit/CxClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace {

// A clock that moves only when the test moves it; it is handed to the search, not installed.
class StepClock : public CxClock {
public:
    int64 SystemTime() override { return now; }
    int64 MonotonicTime() override { return now; }
    void SleepUntil(int64) override {}
    int64 RealWaitUntil(int64) override { return 0; }
    int64 now = 1000;
};

// Candidates are boxed integers. The tree maps (level, previous value) to the candidates of the level;
// previous is 0 at level 0.
struct Tree {
    std::map<std::pair<int32, int32>, std::vector<int32>> children;
    // Run when a level's candidates are generated, with the level and the previous value.
    std::function<void(int32, int32)> onGenerate;
    int32 live = 0;
};

void Generate(void* data, int32 level, void* previous, CxList* out) {
    Tree* tree = static_cast<Tree*>(data);
    const int32 from = previous != nullptr ? *static_cast<int32*>(previous) : 0;
    if (tree->onGenerate)
        tree->onGenerate(level, from);
    auto found = tree->children.find({level, from});
    if (found == tree->children.end())
        return;
    for (int32 value : found->second) {
        out->AddItem(new int32(value));
        ++tree->live;
    }
}

void Release(void* data, CxList* list) {
    Tree* tree = static_cast<Tree*>(data);
    for (int32 i = 0; i < list->CountItems(); ++i) {
        delete static_cast<int32*>(list->ItemAt(i));
        --tree->live;
    }
    list->MakeEmpty();
}

void* Copy(void* data, void* candidate) {
    ++static_cast<Tree*>(data)->live;
    return new int32(*static_cast<int32*>(candidate));
}

std::vector<int32> Values(const CxList& list) {
    std::vector<int32> values;
    for (int32 i = 0; i < list.CountItems(); ++i) {
        const int32* item = static_cast<const int32*>(list.ItemAt(i));
        values.push_back(item != nullptr ? *item : -1);
    }
    return values;
}

// Five levels. The branch through 1 dies at level 3 (111 has no followers); the branch through 2 goes on
// to the end.
Tree BranchingTree() {
    Tree tree;
    tree.children[{0, 0}] = {1, 2};
    tree.children[{1, 1}] = {11};
    tree.children[{2, 11}] = {111};
    tree.children[{1, 2}] = {21};
    tree.children[{2, 21}] = {211};
    tree.children[{3, 211}] = {2111};
    tree.children[{4, 2111}] = {21111};
    return tree;
}

TEST(HarmonySearchTest, BackTracksOutOfADeadEndToACompleteChain) {
    Tree tree = BranchingTree();
    {
        HarmonySearch search(5, Generate, Release, Copy, &tree);
        CxList out;
        EXPECT_EQ(search.Find(true, out), 1);
        EXPECT_EQ(Values(out), (std::vector<int32>{2, 21, 211, 2111, 21111}));
        EXPECT_FALSE(search.timedOut);
        EXPECT_EQ(search.limit, HarmonySearch::kDefaultLimit);
    }
    EXPECT_EQ(tree.live, 0);
}

TEST(HarmonySearchTest, WithoutACompleteChainGivesTheDeepestPartialChain) {
    Tree tree = BranchingTree();
    tree.children.erase({3, 211});
    {
        HarmonySearch search(5, Generate, Release, Copy, &tree);
        CxList out;
        EXPECT_EQ(search.Find(true, out), 0);
        // Both branches reach level 3; the first one to get there is kept.
        EXPECT_EQ(Values(out), (std::vector<int32>{1, 11, 111}));
        EXPECT_EQ(search.bestDepth, 3);
        EXPECT_FALSE(search.timedOut);
    }
    EXPECT_EQ(tree.live, 0);
}

TEST(HarmonySearchTest, PastItsLimitGivesTheDeepestChainSeenNotTheCurrentPath) {
    Tree tree = BranchingTree();
    StepClock clock;
    // Once the search has turned to the second branch, the time runs out.
    tree.onGenerate = [&clock](int32 level, int32 from) {
        if (level == 1 && from == 2)
            clock.now += 61000000;
    };
    {
        HarmonySearch search(5, Generate, Release, Copy, &tree);
        search.clock = &clock;
        CxList out;
        EXPECT_EQ(search.Find(true, out), 0);
        EXPECT_TRUE(search.timedOut);
        EXPECT_EQ(Values(out), (std::vector<int32>{1, 11, 111}));
    }
    EXPECT_EQ(tree.live, 0);
}

TEST(HarmonySearchTest, ARunStartsWithoutTheChainOfTheRunBefore) {
    Tree tree = BranchingTree();
    tree.children.erase({3, 211});
    StepClock clock;
    HarmonySearch search(5, Generate, Release, Copy, &tree);
    search.clock = &clock;
    CxList first;
    EXPECT_EQ(search.Find(true, first), 0);
    ASSERT_EQ(first.CountItems(), 3);
    // A limit already passed ends the second run at its first step, before anything is chosen.
    CxList second;
    EXPECT_EQ(search.Find(true, second, -1), 0);
    EXPECT_TRUE(search.timedOut);
    EXPECT_EQ(second.CountItems(), 0);
}

TEST(HarmonySearchTest, ContinuingEnumeratesTheChainsInDepthFirstOrder) {
    Tree tree;
    tree.children[{0, 0}] = {1, 2};
    tree.children[{1, 1}] = {11, 12};
    tree.children[{1, 2}] = {21, 22};
    {
        HarmonySearch search(2, Generate, Release, Copy, &tree);
        std::vector<std::vector<int32>> chains;
        CxList out;
        for (bool restart = true; search.Find(restart, out) == 1; restart = false) {
            chains.push_back(Values(out));
            out.MakeEmpty();
        }
        EXPECT_EQ(chains, (std::vector<std::vector<int32>>{{1, 11}, {1, 12}, {2, 21}, {2, 22}}));
    }
    EXPECT_EQ(tree.live, 0);
}

TEST(HarmonySearchTest, ContinuingOnASingleLevelMovesToTheNextCandidate) {
    struct Case {
        int32 stepCount;
    };
    // Without levels to complete, as with one, every continuation takes the next candidate of the first.
    for (const Case& c : {Case{0}, Case{1}}) {
        SCOPED_TRACE(c.stepCount);
        Tree tree;
        tree.children[{0, 0}] = {7, 8, 9};
        HarmonySearch search(c.stepCount, Generate, Release, Copy, &tree);
        CxList out;
        EXPECT_EQ(search.Find(true, out), 1);
        std::vector<int32> results;
        std::vector<int32> chosen;
        for (int32 call = 0; call < 3; ++call) {
            out.MakeEmpty();
            results.push_back(search.Find(false, out));
            if (!out.IsEmpty())
                chosen.push_back(Values(out)[0]);
        }
        EXPECT_EQ(results, (std::vector<int32>{1, 1, 0}));
        EXPECT_EQ(chosen, (std::vector<int32>{8, 9}));
        EXPECT_EQ(search.steps.ItemAt(0)->index, 3);
    }
}

TEST(HarmonySearchTest, ALastStepWithoutCandidatesStillEndsTheChain) {
    Tree tree;
    tree.children[{0, 0}] = {1};
    HarmonySearch search(2, Generate, Release, Copy, &tree);
    CxList out;
    EXPECT_EQ(search.Find(true, out), 1);
    ASSERT_EQ(out.CountItems(), 2);
    EXPECT_EQ(*static_cast<int32*>(out.ItemAt(0)), 1);
    EXPECT_EQ(out.ItemAt(1), nullptr);
}

} // namespace
