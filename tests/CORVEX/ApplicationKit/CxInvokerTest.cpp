/*
 * Checks how an invoker posts messages to a looper and how it owns the message it holds. Invoke
 * needs both a message and a target looper; the looper here is never run, so posts stay countable
 * in its queue. The second test covers copying, archiving, replacing and deleting the held
 * message.
 */
#include "CORVEX/ApplicationKit/CxInvoker.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxMessage.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32 kPressed = FourCC("prsd");

TEST(CxInvokerTest, InvokePostsTheGivenOrHeldMessageToTheTargetLooper) {
    CxLooper looper("controls");
    CxInvoker none;
    EXPECT_EQ(none.Invoke(), -1);
    none.SetTarget(&looper, nullptr);
    EXPECT_EQ(none.Invoke(), -1);

    CxInvoker invoker(kPressed);
    EXPECT_EQ(invoker.Invoke(), -1) << "no target looper";
    invoker.SetTarget(&looper, nullptr);
    EXPECT_EQ(invoker.Target(), &looper);
    invoker.Message()->AddInt32("state", 1);
    EXPECT_EQ(invoker.Invoke(), 0);
    CxMessage other(FourCC("othr"));
    // The given message is posted although the invoker holds one too, so the queue reaches two.
    EXPECT_EQ(invoker.Invoke(&other), 0);
    EXPECT_EQ(looper.CountQueued(), 2);
    // The cast selects the uint32 constructor, as a bare 0 would convert to a message pointer
    // equally well.
    EXPECT_EQ(CxInvoker(uint32(0)).Message(), nullptr);
}

TEST(CxInvokerTest, SetMessageAssignsCopiesOrDeletesAndArchivesRoundTrip) {
    CxMessage source(kPressed);
    source.AddString("label", "OK");
    CxInvoker invoker(&source);
    source.AddInt32("later", 2);
    EXPECT_EQ(invoker.Message()->FindInt32("later", nullptr), -1) << "the invoker holds a copy";

    CxMessage archive;
    EXPECT_EQ(invoker.Archive(&archive), 0);
    CxInvoker restored;
    EXPECT_EQ(restored.Unarchive(&archive), 0);
    ASSERT_NE(restored.Message(), nullptr);
    EXPECT_EQ(restored.Message()->what, kPressed);
    EXPECT_STREQ(restored.Message()->GetString("label"), "OK");

    CxMessage replacement(FourCC("repl"));
    restored.SetMessage(&replacement);
    EXPECT_EQ(restored.Message()->what, FourCC("repl"));
    // The old message is replaced as a whole, so its label does not survive.
    EXPECT_EQ(restored.Message()->FindString("label", nullptr), -1);
    restored.SetMessage(nullptr);
    EXPECT_EQ(restored.Message(), nullptr);
    CxMessage empty;
    // Archiving without a message succeeds and adds no fields.
    EXPECT_EQ(restored.Archive(&empty), 0);
    EXPECT_EQ(empty.CountFields(), 0u);
}

} // namespace
