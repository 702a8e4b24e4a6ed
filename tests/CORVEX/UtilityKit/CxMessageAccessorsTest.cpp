// The typed add, find, get and replace operations of messages.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CxMessageTestSupport.h"

namespace {

void ExpectRect(const CxRect& rect, float left, float top, float right, float bottom) {
    EXPECT_EQ(rect.left, left);
    EXPECT_EQ(rect.top, top);
    EXPECT_EQ(rect.right, right);
    EXPECT_EQ(rect.bottom, bottom);
}

} // namespace

// Fills one message with one field per type, then checks it twice: by position for the stored
// name, type and size, and by name through the typed calls.
TEST(CxMessageAccessors, EveryTypeComesBackWithItsCodeAndSize) {
    int anchor = 0;
    CxMessage message;
    message.AddRect("rect", CxRect(1, 2, 3, 4))
        .AddPoint("point", CxPoint(5, 6))
        .AddString("text", "hello")
        .AddString("cxtext", CxString("a string of more than thirty-one characters"))
        .AddInt8("i8", -8)
        .AddInt16("i16", -1600)
        .AddInt32("i32", -320000)
        .AddInt64("i64", -6400000000LL)
        .AddBool("bool", true)
        .AddFloat("float", 1.5f)
        .AddPointer("pointer", &anchor);
    const double twoThirds = 2.0 / 3.0;
    // Stored as raw bytes under the type code for doubles; the typed calls below must read it like
    // any other field.
    message.AddData("double", kCxTypeDouble, &twoThirds, sizeof twoThirds);

    struct Expected {
        const char* name;
        uint32 type;
        uint32 size;
    };
    // Text sizes include the terminator: "hello" takes 5 + 1 = 6 bytes and the long text 43 + 1 =
    // 44. The 8 for the pointer assumes a 64-bit build.
    const Expected fields[] = {
        {"rect", kCxTypeRect, 16},     {"point", kCxTypePoint, 8},     {"text", kCxTypeString, 6},
        {"cxtext", kCxTypeString, 44}, {"i8", kCxTypeInt8, 1},         {"i16", kCxTypeInt16, 2},
        {"i32", kCxTypeInt32, 4},      {"i64", kCxTypeInt64, 8},       {"bool", kCxTypeBool, 1},
        {"float", kCxTypeFloat, 4},    {"pointer", kCxTypePointer, 8}, {"double", kCxTypeDouble, 8}};
    // Has to stop the test on a mismatch, because the loop below runs to the message's count and
    // would read past the table if there were more fields.
    ASSERT_EQ(message.CountFields(), std::size(fields));
    for (uint32 i = 0; i < message.CountFields(); ++i) {
        EXPECT_STREQ(message.FieldAt(i)->name, fields[i].name); // chained adds keep their order
        EXPECT_EQ(message.FieldAt(i)->type, fields[i].type) << fields[i].name;
        EXPECT_EQ(message.FieldAt(i)->size, fields[i].size) << fields[i].name;
    }

    CxRect rect;
    CxPoint point;
    const char* text = nullptr;
    // The starting values differ from the stored ones, so a find that reports success without
    // writing is noticed below.
    int8 i8 = 0;
    int16 i16 = 0;
    int32 i32 = 0;
    int64 i64 = 0;
    bool flag = false;
    float f = 0;
    double d = 0;
    void* pointer = nullptr;
    ASSERT_EQ(message.FindRect("rect", &rect), kCxOk);
    ExpectRect(rect, 1, 2, 3, 4);
    ASSERT_EQ(message.FindPoint("point", &point), kCxOk);
    EXPECT_EQ(point, CxPoint(5, 6));
    ASSERT_EQ(message.FindString("text", &text), kCxOk);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(message.FindInt8("i8", &i8), kCxOk);
    EXPECT_EQ(message.FindInt16("i16", &i16), kCxOk);
    EXPECT_EQ(message.FindInt32("i32", &i32), kCxOk);
    EXPECT_EQ(message.FindInt64("i64", &i64), kCxOk);
    EXPECT_EQ(message.FindBool("bool", &flag), kCxOk);
    EXPECT_EQ(message.FindFloat("float", &f), kCxOk);
    EXPECT_EQ(message.FindDouble("double", &d), kCxOk);
    EXPECT_EQ(message.FindPointer("pointer", &pointer), kCxOk);
    EXPECT_EQ(i8, -8);
    EXPECT_EQ(i16, -1600);
    EXPECT_EQ(i32, -320000);
    EXPECT_EQ(i64, -6400000000LL);
    EXPECT_TRUE(flag);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, twoThirds);
    EXPECT_EQ(pointer, &anchor);

    ExpectRect(message.GetRect("rect"), 1, 2, 3, 4);
    EXPECT_EQ(message.GetPoint("point"), CxPoint(5, 6));
    EXPECT_STREQ(message.GetString("cxtext"), "a string of more than thirty-one characters");
    EXPECT_EQ(message.GetInt16("i16"), -1600);
    EXPECT_EQ(message.GetInt32("i32"), -320000);
    EXPECT_TRUE(message.GetBool("bool"));
    EXPECT_EQ(message.GetFloat("float"), 1.5f);
    EXPECT_EQ(message.GetDouble("double"), twoThirds);
    EXPECT_EQ(message.GetPointer("pointer"), &anchor);
}

TEST(CxMessageAccessors, AbsentOrOtherTypedFieldsGiveDefaultsAndLeaveVariables) {
    CxMessage message;
    // The last two fields carry the names "rect" and "text" but hold integers, so the lookups
    // below find the name and must still refuse the type.
    message.AddFloat("level", 2.5f).AddInt32("rect", 1).AddInt32("text", 2);

    int32 i32 = 77;
    // The type is part of the lookup: the stored 2.5 is not converted to an integer, and the 77
    // stays.
    EXPECT_EQ(message.FindInt32("level", &i32), kCxError);
    EXPECT_EQ(i32, 77);
    EXPECT_EQ(message.GetInt32("level"), 0);
    CxRect rect(9, 9, 9, 9);
    EXPECT_EQ(message.FindRect("rect", &rect), kCxError);
    ExpectRect(rect, 9, 9, 9, 9);
    ExpectRect(message.GetRect("rect"), 0, 0, 0, 0); // not the empty rectangle (0, 0, -1, -1)
    const char* text = "kept";
    EXPECT_EQ(message.FindString("text", &text), kCxError);
    EXPECT_STREQ(text, "kept");
    EXPECT_EQ(message.GetString("text"), nullptr);
    EXPECT_EQ(message.GetPoint("none"), CxPoint(0, 0));
    EXPECT_EQ(message.GetInt16("none"), 0);
    EXPECT_FALSE(message.GetBool("none"));
    EXPECT_EQ(message.GetFloat("none"), 0.0f);
    EXPECT_EQ(message.GetDouble("none"), 0.0);
    EXPECT_EQ(message.GetPointer("none"), nullptr);
    // The second argument is an index and not a default value, which is why the result is 0 and
    // not 1.
    EXPECT_EQ(message.GetInt32("level", 1), 0);
    // With a null destination a find becomes a pure test for presence; name and type must still
    // match.
    EXPECT_EQ(message.FindInt32("level", nullptr), kCxError);
    EXPECT_EQ(message.FindFloat("level", nullptr), kCxOk);
}

TEST(CxMessageAccessors, TextsStoreTheirTerminatorAndNeedIt) {
    CxMessage message;
    // A null text is stored like an empty one: both end up as a single terminator byte, hence the
    // size of 1 for each.
    message.AddString("empty", "").AddString("null", static_cast<const char*>(nullptr));
    EXPECT_EQ(message.FindEntry("empty", kCxTypeString, 0)->size, 1u);
    EXPECT_EQ(message.FindEntry("null", kCxTypeString, 0)->size, 1u);
    const char* text = nullptr;
    ASSERT_EQ(message.FindString("empty", &text), kCxOk);
    EXPECT_STREQ(text, "");

    // Bytes without a terminator are not a text: reading them would run past the value.
    message.AddData("raw", kCxTypeString, "abc", 3).AddData("zero", kCxTypeString, nullptr, 0);
    EXPECT_EQ(message.FindString("raw", &text), kCxError);
    EXPECT_EQ(message.GetString("raw"), nullptr);
    // Even an empty text needs its one terminator byte, so a value of zero bytes is no text
    // either.
    EXPECT_EQ(message.GetString("zero"), nullptr);
}

TEST(CxMessageAccessors, ShortStoredValuesFillOnlyTheirOwnBytes) {
    CxMessage message;
    const uint8 two[2] = {0x34, 0x12};
    message.AddData("v", kCxTypeInt32, two, sizeof two);
    // Filled with a pattern so that the bytes the find leaves alone can be recognised afterwards.
    int32 value = 0x7777'7777;
    ASSERT_EQ(message.FindInt32("v", &value), kCxOk);
    // On a little-endian machine the bytes 34 12 replace the two low bytes, and the upper half
    // 0x7777 remains from the variable.
    EXPECT_EQ(uint32(value), 0x7777'1234u);
    // The get call has no caller's variable to preserve, so the missing upper bytes come out as
    // zero.
    EXPECT_EQ(message.GetInt32("v"), 0x1234);

    // A bool read from any byte value is a valid bool.
    const uint8 notOne = 0x02;
    message.AddData("b", kCxTypeBool, &notOne, 1);
    EXPECT_TRUE(message.GetBool("b"));

    // A colour is filled from its second byte on; its blue byte stays.
    const uint8 rgb[3] = {0x11, 0x22, 0x33};
    message.AddData("c", kCxTypeColor, rgb, sizeof rgb);
    CxColor color = 0xAABBCCDD;
    ASSERT_EQ(message.FindColor("c", &color), kCxOk);
    // In little-endian memory 0xAABBCCDD is DD CC BB AA. The three stored bytes cover all but the
    // first, giving DD 11 22 33, which reads back as 0x332211DD.
    EXPECT_EQ(color, 0x332211DDu);
}

TEST(CxMessageAccessors, ReplaceSetsOneValueOrAppends) {
    CxMessage message;
    // No "x" exists yet, so the replacement adds it; the next call then finds index 0 and
    // overwrites it in place.
    message.ReplaceInt32("x", 5, 0);
    message.ReplaceInt32("x", 6, 0);
    EXPECT_EQ(message.CountFields(), 1u);
    EXPECT_EQ(message.GetInt32("x"), 6);
    // Index -1 names no existing value, so a second "x" is appended. Values that share a name are
    // counted as separate fields and told apart by index.
    message.ReplaceInt32("x", 7, -1);
    EXPECT_EQ(message.CountFields(), 2u);
    EXPECT_EQ(message.GetInt32("x", 1), 7);

    message.ReplaceRect("r", CxRect(1, 1, 2, 2)).ReplaceRect("r", CxRect(3, 3, 4, 4));
    // The new value is much longer than the old one, so the replacement cannot rely on the room
    // the first text took.
    message.ReplaceString("s", "first").ReplaceString("s", "a second text, long enough for the data area");
    message.ReplaceBool("b", true).ReplaceBool("b", false);
    message.ReplaceFloat("f", 1).ReplaceFloat("f", 2);
    message.ReplacePointer("p", &message).ReplacePointer("p", nullptr);
    const uint16 u16 = 0xBEEF;
    // The second call gives one byte instead of two; the stored size must shrink with it.
    message.ReplaceData("u", kCxTypeUInt16, &u16, 2).ReplaceData("u", kCxTypeUInt16, &u16, 1);
    // Two fields named "x" plus one each for r, s, b, f, p and u make 8; a replacement that
    // appended instead would raise the count.
    EXPECT_EQ(message.CountFields(), 8u);
    ExpectRect(message.GetRect("r"), 3, 3, 4, 4);
    EXPECT_STREQ(message.GetString("s"), "a second text, long enough for the data area");
    EXPECT_FALSE(message.GetBool("b"));
    // An absent field also reads as false, so only this call shows that the field is there and
    // holds false.
    EXPECT_EQ(message.FindBool("b", nullptr), kCxOk);
    EXPECT_EQ(message.GetFloat("f"), 2.0f);
    EXPECT_EQ(message.GetPointer("p"), nullptr);
    EXPECT_EQ(message.FindEntry("u", kCxTypeUInt16, 0)->size, 1u);
}

TEST(CxMessageAccessors, NestedMessagesAreCopiedBothWays) {
    // Allocated on the heap so that it can be deleted before the stored tree is read: whatever is
    // found afterwards must be the holder's own copy, at every level.
    auto* source = new CxMessage(FourCC("Top "));
    CxMessage grandChild(FourCC("GrCh"));
    grandChild.AddString("leaf", "a leaf text that does not fit a record");
    CxMessage child(FourCC("Chld"));
    child.AddMessage("grand", grandChild).AddInt32("n", 1);
    source->AddMessage("child", child);
    child.AddInt32("later", 2); // the caller keeps its message; the stored copy does not change

    CxMessage holder;
    holder.AddMessage("tree", *source);
    delete source;

    CxMessage tree, gotChild, gotGrand;
    ASSERT_EQ(holder.FindMessage("tree", &tree), kCxOk);
    ASSERT_EQ(tree.FindMessage("child", &gotChild), kCxOk);
    // Zero is the default for a missing field: "later" was added to the caller's message only
    // after the copy had been stored.
    EXPECT_EQ(gotChild.GetInt32("later"), 0);
    ASSERT_EQ(gotChild.FindMessage("grand", &gotGrand), kCxOk);
    // The innermost message has been stored three levels deep and extracted level by level, and it
    // must still equal the untouched original, long text included.
    EXPECT_TRUE(SameMessage(gotGrand, grandChild));

    // Finding into a message with fields replaces them and keeps its handler function.
    CxMessage receiver(FourCC("Recv"));
    receiver.AddInt32("stale", 1);
    // Set before the find to show that the handler belongs to the receiving object and does not
    // travel with the fields.
    receiver.handlerFunction = [](CxMessage*) { return true; };
    ASSERT_EQ(holder.FindMessage("tree", &receiver), kCxOk);
    EXPECT_EQ(receiver.what, FourCC("Top "));
    // The old field is gone, so the found message replaces the content and is not merged into it.
    EXPECT_EQ(receiver.FindEntry("stale", kCxTypeAny, 0), nullptr);
    EXPECT_TRUE(receiver.handlerFunction);
    EXPECT_EQ(holder.FindMessage("none", &receiver), kCxError);

    // FindData reports the nested message itself and its nominal size word.
    holder.ReplaceMessage("other", child);
    const void* data = nullptr;
    uint32 size = 0;
    ASSERT_EQ(holder.FindData("tree", kCxTypeAny, &data, &size), kCxOk);
    EXPECT_EQ(size, CxMessage::kNominalNestedSize);
    EXPECT_EQ(static_cast<const CxMessage*>(data)->what, FourCC("Top "));
    ASSERT_EQ(holder.FindData("other", kCxTypeMessage, &data, &size), kCxOk);
    // The size word depends on how the message was stored: a nominal constant after AddMessage, 0
    // after ReplaceMessage, although this message has fields. It must not be used as a byte count
    // for the data pointer.
    EXPECT_EQ(size, 0u);

    // Raw bytes are never taken for a nested message.
    holder.AddData("fake", kCxTypeMessage, "bytes", 5).ReplaceData("fake", kCxTypeMessage, "bytes", 5);
    // Both calls drop the value, so nothing is found even when any type is accepted. If the bytes
    // were kept under the message type, a later read would treat five characters as a message
    // object.
    EXPECT_EQ(holder.FindEntry("fake", kCxTypeAny, 0), nullptr);
}
