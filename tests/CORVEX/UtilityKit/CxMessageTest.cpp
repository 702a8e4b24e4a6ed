// The message itself: storage, placement of values, lookups, order, copies, enumeration.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CxMessageTestSupport.h"

namespace {

// A nested message that counts its own destruction.
struct CountingMessage : CxMessage {
    // The counter belongs to the test and must outlive the message, because the destructor writes
    // through the pointer.
    explicit CountingMessage(int* deaths) : deaths(deaths) {}
    // The destructor overrides a virtual one, so the count also rises when the message is deleted
    // through a CxMessage pointer, which is how an owning field holds it.
    ~CountingMessage() override { ++*deaths; }
    int* deaths;
};

// Asks for index 0, 1, 2 and so on until a lookup fails, so it returns the values in index order
// and passes over fields of the same name with another type.
std::vector<int32> Int32Values(const CxMessage& message, const char* name) {
    std::vector<int32> values;
    int32 value = 0;
    for (int32 i = 0; message.FindInt32(name, &value, i) == kCxOk; ++i)
        values.push_back(value);
    return values;
}

// Gives one entry per field in table order, repeated names included, which makes it suitable for
// checking where a field was inserted or removed.
std::vector<std::string> FieldNames(const CxMessage& message) {
    std::vector<std::string> names;
    for (uint32 i = 0; i < message.CountFields(); ++i)
        names.push_back(message.FieldAt(i)->name);
    return names;
}

// Where a field's value lives.
enum class Place { kRecord, kDataArea, kHeap };

// A null data pointer means the value sits inside the field's record. Otherwise the address
// decides between area and heap, so the field must belong to the message passed with it.
Place PlaceOf(const CxMessage& message, const CxMessageField* field) {
    if (field->data == nullptr)
        return Place::kRecord;
    return message.IsInDataArea(field->data) ? Place::kDataArea : Place::kHeap;
}

} // namespace

TEST(NameHash, SumsLittleEndianGroupsAndTail) {
    struct Case {
        const char* name;
        uint32 hash;
    };
    // Groups of four bytes are read as little-endian words and added up, and a shorter tail is
    // added as a smaller word: "abcde" is 0x64636261 + 0x65 = 0x646362C6. In the last case the sum
    // wraps to 0xFE.
    const Case cases[] = {
        {"", 0},
        {"a", 0x61},
        {"abcd", 0x64636261},
        {"abcde", 0x646362C6},
        {"abcdefgh", 0x64636261u + 0x68676665u},
        {"abcdefg", 0x64636261u + 0x676665u},
        // The sum wraps modulo 2^32 and bytes are unsigned.
        {"\xff\xff\xff\xff\xff", 0xFFFFFFFFu + 0xFFu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameHash(c.name), c.hash) << '"' << c.name << '"';
        EXPECT_EQ(NameHash(CxString(c.name)), c.hash) << '"' << c.name << '"';
    }
    // A null name hashes like the empty one. The cast is needed to select the pointer overload.
    EXPECT_EQ(NameHash(static_cast<const char*>(nullptr)), 0u);
}

TEST(CxMessage, FieldTableGrowsInStepsOf24) {
    struct Step {
        uint32 fields;
        bool inlineTable;
        uint32 capacity;
    };
    // The first 12 fields use the inline table. After that the capacity is the next multiple of
    // 24, so 49 fields need 72 slots and 100 need 120.
    const Step steps[] = {{1, true, 12},   {12, true, 12},  {13, false, 24}, {24, false, 24},
                          {25, false, 48}, {48, false, 48}, {49, false, 72}, {100, false, 120}};
    CxMessage message;
    uint32 added = 0;
    for (const Step& step : steps) {
        while (added < step.fields) {
            // One message grows through all the steps. Names and values both follow from the
            // index, so the loop after the steps can tell whether a field was lost or mixed up
            // when the table moved.
            message.AddInt32(("f" + std::to_string(added)).c_str(), int32(added) * 7);
            ++added;
        }
        EXPECT_EQ(message.UsesInlineTable(), step.inlineTable) << step.fields;
        EXPECT_EQ(message.Capacity(), step.capacity) << step.fields;
    }
    for (uint32 i = 0; i < added; ++i)
        ASSERT_EQ(message.GetInt32(("f" + std::to_string(i)).c_str()), int32(i) * 7);

    // Removing never shrinks; emptying returns to the inline table for the next 12 fields.
    for (uint32 i = 0; i < 90; ++i)
        message.RemoveName(("f" + std::to_string(i)).c_str());
    // Ten fields are left, few enough for the inline table, yet the capacity stays at 120 until
    // the message is emptied.
    EXPECT_EQ(message.Capacity(), 120u);
    message.MakeEmpty();
    EXPECT_TRUE(message.IsEmpty());
    for (int i = 0; i < 12; ++i)
        message.AddInt32("again", i);
    EXPECT_TRUE(message.UsesInlineTable());
    message.AddInt32("again", 12);
    EXPECT_EQ(message.Capacity(), 24u);
}

TEST(CxMessage, ValuePlacementFollowsSizeAndDataAreaUse) {
    CxMessage message;
    message.AddRect("rect", CxRect(1, 2, 3, 4));
    // A rectangle is 16 bytes and still fits in the record itself; the 17-byte values below no
    // longer do.
    EXPECT_EQ(PlaceOf(message, message.FindEntry("rect", kCxTypeRect, 0)), Place::kRecord);

    // Seven 17-byte values fill 119 bytes of the area; the eighth (136) goes to the heap.
    const std::string bytes17(17, 'x');
    for (int i = 0; i < 8; ++i)
        message.AddData("raw", kCxTypeRaw, bytes17.data(), 17);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(PlaceOf(message, message.FindEntry("raw", kCxTypeRaw, i)), Place::kDataArea) << i;
    EXPECT_EQ(PlaceOf(message, message.FindEntry("raw", kCxTypeRaw, 7)), Place::kHeap);
    // The eighth value went to the heap without touching the counter, so the area still reports 7
    // * 17 = 119 bytes.
    EXPECT_EQ(message.DataUsed(), 119u);

    // The last byte of the area is never handed out: 111 + 17 = 128 goes to the heap, 111 + 16 would fit.
    CxMessage exact;
    const std::string bytes111(111, 'y');
    exact.AddData("a", kCxTypeRaw, bytes111.data(), 111);
    exact.AddData("b", kCxTypeRaw, bytes17.data(), 17);
    EXPECT_EQ(PlaceOf(exact, exact.FindEntry("a", kCxTypeRaw, 0)), Place::kDataArea);
    EXPECT_EQ(PlaceOf(exact, exact.FindEntry("b", kCxTypeRaw, 0)), Place::kHeap);
    EXPECT_EQ(exact.DataUsed(), 111u);

    // Bytes of the area are never given back.
    exact.RemoveName("a");
    // The field "a" is gone, but its 111 bytes still count as used, so the new value of "b" finds
    // no more room than the old one did. Emptying the message below does not reset the count
    // either.
    exact.ReplaceData("b", kCxTypeRaw, bytes17.data(), 17, 0);
    EXPECT_EQ(exact.DataUsed(), 111u);
    EXPECT_EQ(PlaceOf(exact, exact.FindEntry("b", kCxTypeRaw, 0)), Place::kHeap);
    exact.MakeEmpty();
    EXPECT_EQ(exact.DataUsed(), 111u);
    exact.AddData("c", kCxTypeRaw, bytes17.data(), 17);
    EXPECT_EQ(PlaceOf(exact, exact.FindEntry("c", kCxTypeRaw, 0)), Place::kHeap);
}

TEST(CxMessage, IndexedAddInsertsAndKeepsOtherFieldsInPlace) {
    CxMessage message;
    message.AddInt32("level", 1).AddFloat("other", 0.5f).AddInt32("level", 2).AddInt32("level", 3);
    message.AddFloat("level", 9.0f); // same name, other type: not counted by 'LONG' indexes
    // Index 1 counts only integers named "level", so it means the 2 at table position 2. The new
    // field goes in there, and the 2, the 3 and the float each move up one place, while "other"
    // stays at position 1.
    message.AddInt32("level", 4, 1);
    EXPECT_EQ(Int32Values(message, "level"), (std::vector<int32>{1, 4, 2, 3}));
    EXPECT_EQ(FieldNames(message),
              (std::vector<std::string>{"level", "other", "level", "level", "level", "level"}));
    EXPECT_EQ(message.FieldAt(1)->type, kCxTypeFloat);
    EXPECT_EQ(message.FieldAt(2)->type, kCxTypeInt32); // the 4 took the place of the 2
    EXPECT_EQ(message.GetFloat("other"), 0.5f);
    EXPECT_EQ(message.GetFloat("level"), 9.0f);

    // An index past the last value appends.
    message.AddInt32("level", 5, 10);
    EXPECT_EQ(Int32Values(message, "level"), (std::vector<int32>{1, 4, 2, 3, 5}));
    // The appended value goes to the end of the whole table, behind the float, and not directly
    // behind the last integer.
    EXPECT_STREQ(message.FieldAt(message.CountFields() - 1)->name, "level");
}

TEST(CxMessage, LookupIndexesAndTypes) {
    CxMessage message;
    message.AddInt32("size", 10).AddFloat("size", 2.5f).AddInt32("size", 20);

    // -1 means the first value for lookups, nothing for removal.
    EXPECT_EQ(message.GetInt32("size", -1), 10);
    EXPECT_EQ(message.GetInt32("size", 1), 20);
    EXPECT_EQ(message.FindEntry("size", kCxTypeInt32, 2), nullptr);
    // With the any type, the index runs over all fields of that name: 10 is number 0, the float
    // number 1 and 20 number 2. With a given type, fields of other types are not counted.
    EXPECT_EQ(message.FindEntry("size", kCxTypeAny, 1)->type, kCxTypeFloat);
    EXPECT_EQ(message.FindEntry("Size", kCxTypeAny, 0), nullptr); // case-sensitive
    EXPECT_EQ(message.RemoveData("size", kCxTypeInt32, -1), kCxError);
    EXPECT_EQ(message.CountFields(), 3u);

    // A 'LONG' lookup never sees the float.
    int32 value = -7;
    CxMessage floats;
    floats.AddFloat("level", 3.0f);
    EXPECT_EQ(floats.FindInt32("level", &value), kCxError);
    // A failed lookup must leave the caller's variable as it was, so a default set beforehand
    // survives.
    EXPECT_EQ(value, -7);

    // Replace: -1 always appends, 0 replaces the first, a missing number appends.
    message.ReplaceField("size", kCxTypeInt32, -1, 4, &value);
    EXPECT_EQ(Int32Values(message, "size"), (std::vector<int32>{10, 20, -7}));
    const int32 thirty = 30;
    // Replacing keeps the field's place in the table, so the returned field is still the first
    // one.
    EXPECT_EQ(message.ReplaceField("size", kCxTypeInt32, 0, 4, &thirty), message.FieldAt(0));
    message.ReplaceField("size", kCxTypeInt32, 9, 4, &thirty);
    EXPECT_EQ(Int32Values(message, "size"), (std::vector<int32>{30, 20, -7, 30}));

    // The table now holds 30, 2.5, 20, -7, 30, so index 1 of any type is the float. Once it is
    // gone, the getter falls back to 0.
    EXPECT_EQ(message.RemoveData("size", kCxTypeAny, 1), kCxOk); // the float
    EXPECT_EQ(message.GetFloat("size"), 0.0f);
    // Integers alone are now 30, 20, -7, 30, and number 1 is the 20. The later values close up and
    // keep their order.
    EXPECT_EQ(message.RemoveData("size", kCxTypeInt32, 1), kCxOk);
    EXPECT_EQ(Int32Values(message, "size"), (std::vector<int32>{30, -7, 30}));
}

TEST(CxMessage, RemoveNameTakesEveryTypeAndKeepsTheRestInOrder) {
    CxMessage message;
    message.AddInt32("a", 1).AddString("x", "one").AddFloat("a", 2).AddInt32("b", 3).AddString("a", "s");
    message.AddInt32("c", 4);
    message.RemoveName("a");
    EXPECT_EQ(FieldNames(message), (std::vector<std::string>{"x", "b", "c"}));
    EXPECT_STREQ(message.GetString("x"), "one");

    // Names of equal hash are told apart by their bytes, also when the name given is a record's own,
    // whose record moves as fields are removed.
    CxMessage colliding;
    colliding.AddInt32("abcdefgh", 1).AddInt32("efghabcd", 2).AddInt32("c", 3);
    // The hash adds four-byte groups, so swapping "abcd" and "efgh" gives the same sum. A lookup
    // that stopped at the hash would return 1 for the second name.
    ASSERT_EQ(NameHash("abcdefgh"), NameHash("efghabcd"));
    EXPECT_EQ(colliding.GetInt32("efghabcd"), 2);
    const char* name = nullptr;
    // The pointer received here refers to the name inside the first record. Removal must not go on
    // comparing with it after that record has been overwritten by the next one.
    ASSERT_EQ(colliding.GetInfo(kCxTypeAny, 0, &name, nullptr, nullptr), kCxOk);
    colliding.RemoveName(name);
    EXPECT_EQ(FieldNames(colliding), (std::vector<std::string>{"efghabcd", "c"}));
}

TEST(CxMessage, LocateFieldReportsOwnerAndName) {
    CxMessage message;
    message.AddInt32("here", 1);
    CxMessage* owner = nullptr;
    const char* name = nullptr;
    // Even when nothing is found, the owner is set to the message searched and the name to the one
    // asked for, so a caller can go on to add the field there.
    EXPECT_EQ(message.LocateField("missing", kCxTypeAny, 0, &owner, &name), nullptr);
    EXPECT_EQ(owner, &message);
    EXPECT_STREQ(name, "missing");
    EXPECT_EQ(message.LocateField("here", kCxTypeInt32, -1, &owner, &name), message.FieldAt(0));
}

TEST(CxMessage, EnumeratesDistinctNames) {
    CxMessage message;
    EXPECT_EQ(message.CountNames(kCxTypeAny), 0u);
    EXPECT_EQ(message.GetInfo(kCxTypeAny, 0, nullptr, nullptr, nullptr), kCxError);

    // "a" appears three times with two types. It counts once among all names, and once each for
    // integers and floats, which is why the typed counts add up to more than 3.
    message.AddInt32("a", 1).AddFloat("a", 2).AddInt32("b", 3).AddInt32("a", 4).AddFloat("c", 5);
    EXPECT_EQ(message.CountNames(kCxTypeAny), 3u);
    EXPECT_EQ(message.CountNames(kCxTypeInt32), 2u);
    EXPECT_EQ(message.CountNames(kCxTypeFloat), 2u);
    EXPECT_EQ(message.CountNames(kCxTypeString), 0u);

    struct Case {
        uint32 type;
        int32 index;
        const char* name; // null: no such name
        uint32 foundType;
        int32 count;
    };
    // With the any type, the first field of a name decides the type reported, and the count covers
    // that type only: "a" gives integer and 2, although a float of that name exists too. Indexes
    // number distinct names in order of first appearance.
    const Case cases[] = {
        {kCxTypeAny, 0, "a", kCxTypeInt32, 2},   {kCxTypeAny, 1, "b", kCxTypeInt32, 1},
        {kCxTypeAny, 2, "c", kCxTypeFloat, 1},   {kCxTypeAny, 3, nullptr, 0, 0},
        {kCxTypeFloat, 0, "a", kCxTypeFloat, 1}, {kCxTypeFloat, 1, "c", kCxTypeFloat, 1},
        {kCxTypeInt32, 1, "b", kCxTypeInt32, 1}, {kCxTypeAny, -1, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        const char* name = nullptr;
        uint32 type = 0;
        // A starting value no count can have shows whether the call really wrote its result.
        int32 count = -5;
        const int32 result = message.GetInfo(c.type, c.index, &name, &type, &count);
        if (c.name == nullptr) {
            EXPECT_EQ(result, kCxError) << TypeName(c.type) << c.index;
            continue;
        }
        ASSERT_EQ(result, kCxOk) << TypeName(c.type) << c.index;
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(type, c.foundType);
        EXPECT_EQ(count, c.count);
    }

    // The whole listing at once says the same, and tells names of equal NameHash apart.
    message.AddInt32("abcdefgh", 6).AddInt32("efghabcd", 7).AddInt32("abcdefgh", 8);
    std::vector<std::string> listed;
    for (const CxMessageNameInfo& info : message.Names(kCxTypeInt32))
        listed.push_back(std::string(info.name) + ":" + std::to_string(info.count));
    EXPECT_EQ(listed, (std::vector<std::string>{"a:2", "b:1", "abcdefgh:2", "efghabcd:1"}));

    uint32 type = 0;
    int32 count = -5;
    EXPECT_EQ(message.GetInfo("a", &type, &count), kCxOk);
    EXPECT_EQ(type, kCxTypeInt32);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(message.GetInfo("zz", &type, &count), kCxError);
    // When the name is unknown the count is set to 0, not left at the earlier 2.
    EXPECT_EQ(count, 0);
}

TEST(CxMessage, LongNamesAreRefusedWithoutDisturbingOtherFields) {
    const std::string name31(31, 'n');
    // The first 31 characters match the stored name, so a comparison cut off at the limit would
    // wrongly find, replace or remove that field.
    const std::string name32 = name31 + "x";
    CxMessage message;
    message.AddInt32(name31.c_str(), 31);
    const int32 value = 32;
    EXPECT_EQ(message.AddField(name32.c_str(), kCxTypeInt32, -1, 4, &value), nullptr);
    EXPECT_EQ(message.ReplaceField(name32.c_str(), kCxTypeInt32, 0, 4, &value), nullptr);
    // This form's result is not looked at, so the count and the old value below have to show that
    // nothing was added or overwritten.
    message.ReplaceInt32(name32.c_str(), 33);
    EXPECT_EQ(message.CountFields(), 1u);
    EXPECT_EQ(message.GetInt32(name31.c_str()), 31);
    EXPECT_EQ(message.FindEntry(name32.c_str(), kCxTypeAny, 0), nullptr); // no prefix match
    EXPECT_EQ(message.RemoveData(name32.c_str(), kCxTypeAny, 0), kCxError);
    message.RemoveName(name32.c_str());
    EXPECT_EQ(message.CountFields(), 1u);

    // A refused nested message is not leaked, and neither is 'ANYT' ever stored.
    int deaths = 0;
    // AddField takes over the nested message it is given, even when it refuses the name. The
    // caller must not delete it afterwards, and one death right after the call shows that it has
    // been freed.
    EXPECT_EQ(message.AddField(name32.c_str(), kCxTypeMessage, -1, 0, new CountingMessage(&deaths)), nullptr);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(message.AddField("any", kCxTypeAny, -1, 4, &value), nullptr);
    EXPECT_EQ(message.CountFields(), 1u);
}

TEST(CxMessage, ValuesTakenFromTheMessageItselfSurviveItsChanges) {
    CxMessage message;
    // 22 numbers and the two texts fill the 24 slots exactly, so the next add has to move the
    // table.
    for (int i = 0; i < 22; ++i)
        message.AddInt32("pad", i);
    message.AddString("short", "inside the record"); // 18 bytes: data area
    message.AddString("tiny", "in record");          // 10 bytes: its record, freed when the table moves
    ASSERT_EQ(message.Capacity(), 24u);
    // The argument points into a record of the old table. Growing frees that table, so the value
    // must be copied before the old records go; the same order matters for the heap text replaced
    // by itself below.
    message.AddString("copy", message.GetString("tiny"));
    EXPECT_EQ(message.Capacity(), 48u);
    EXPECT_STREQ(message.GetString("copy"), "in record");

    const std::string longText(300, 'L'); // a heap value replaced by itself
    message.AddString("long", longText.c_str());
    message.ReplaceString("long", message.GetString("long"), 0);
    EXPECT_EQ(message.GetString("long"), longText);
    // The new text needs 18 bytes, so "tiny" no longer fits in its record, while the source is
    // another field of the same message and must stay readable throughout.
    message.ReplaceString("tiny", message.GetString("short"), 0);
    EXPECT_STREQ(message.GetString("tiny"), "inside the record");
}

TEST(CxMessage, CopiesAreDeepAndOutliveTheirSource) {
    // With its zero this text takes 201 bytes, more than the whole data area, so it has to live on
    // the heap. Together with the shorter text and the rectangle, the copies meet each kind of
    // storage.
    const std::string heapText(200, 'h');
    // Allocated with new so that it can be destroyed while both copies are still in use.
    auto* source = new CxMessage(FourCC("Srce"));
    CxMessage inner(FourCC("Innr"));
    inner.AddString("area", "a text in the data area").AddString("heap", heapText.c_str());
    CxMessage middle;
    middle.AddMessage("inner", inner).AddInt32("n", 2);
    source->AddString("area", "a text in the data area").AddString("heap", heapText.c_str());
    source->AddMessage("middle", middle).AddRect("rect", CxRect(1, 2, 3, 4));

    CxMessage copy(*source);
    CxMessage assigned;
    assigned.AddInt32("old", 1);
    // Assignment goes to a message that already has a field, so the comparison below also proves
    // that "old" was dropped.
    assigned = *source;
    const CxMessage* copies[] = {&copy, &assigned};
    for (const CxMessage* c : copies) {
        EXPECT_TRUE(SameMessage(*c, *source));
        const CxMessageField* area = c->FindEntry("area", kCxTypeString, 0);
        EXPECT_TRUE(c->IsInDataArea(area->data)); // rebased onto the copy's own area
    }

    // Change, then destroy, the source: the copies keep their values (the sanitizer sees any sharing).
    source->ReplaceString("area", "changed", 0).ReplaceString("heap", "changed", 0).RemoveName("middle");
    delete source;
    for (const CxMessage* c : copies) {
        EXPECT_EQ(c->what, FourCC("Srce"));
        EXPECT_STREQ(c->GetString("area"), "a text in the data area");
        EXPECT_EQ(c->GetString("heap"), heapText);
        // The values are fetched through two levels of nesting, which shows that the copies own
        // the inner messages and their heap texts as well.
        CxMessage gotMiddle, gotInner;
        ASSERT_EQ(c->FindMessage("middle", &gotMiddle), kCxOk);
        ASSERT_EQ(gotMiddle.FindMessage("inner", &gotInner), kCxOk);
        EXPECT_EQ(gotInner.GetString("heap"), heapText);
        EXPECT_EQ(gotInner.what, FourCC("Innr"));
        EXPECT_EQ(c->GetRect("rect").bottom, 4.0f);
        EXPECT_EQ(c->DataUsed(), copy.DataUsed());
    }
}

TEST(CxMessage, CopiesKeepDeliveryPointersButNotHandlerFunctions) {
    static int cookieTarget;
    CxMessage source(FourCC("Mssg"));
    source.handlerFunction = [](CxMessage*) { return true; };
    source.cookieHandlerFunction = [](CxMessage*, void*) { return true; };
    source.callback = [](void*, CxMessage*) { return false; };
    source.cookie = &cookieTarget;
    // The cast only yields a recognisable address. It is compared and never dereferenced, so no
    // real context is needed.
    source.target = reinterpret_cast<Context*>(&cookieTarget);

    CxMessage copy(source);
    // Copy construction carries over callback, cookie and target, but starts with empty handler
    // functions.
    EXPECT_FALSE(copy.handlerFunction);
    EXPECT_FALSE(copy.cookieHandlerFunction);
    EXPECT_EQ(copy.callback, source.callback);
    EXPECT_EQ(copy.cookie, &cookieTarget);
    EXPECT_EQ(copy.target, source.target);

    // Assignment keeps the receiver's own handler functions.
    CxMessage receiver;
    bool ownCalled = false;
    // The lambda records that it ran. Calling it after the assignment tells the receiver's own
    // handler from one taken from the source, which a plain test for non-empty could not.
    receiver.handlerFunction = [&ownCalled](CxMessage*) { return ownCalled = true; };
    receiver = source;
    ASSERT_TRUE(receiver.handlerFunction);
    receiver.handlerFunction(&receiver);
    EXPECT_TRUE(ownCalled);
    // The receiver had no such function, and assignment must not bring in the source's.
    EXPECT_FALSE(receiver.cookieHandlerFunction);
    EXPECT_EQ(receiver.callback, source.callback);
    EXPECT_EQ(receiver.what, FourCC("Mssg"));
}

TEST(CxMessage, CopyOfAShrunkHeapTableUsesTheInlineTable) {
    CxMessage source;
    // The thirteenth field moves the table to the heap with 24 slots. Removing one leaves 12
    // fields on the heap, and a copy sizes its table by the fields, not by the source's capacity.
    for (int i = 0; i < 13; ++i)
        source.AddInt32("v", i);
    source.RemoveData("v", kCxTypeInt32, 0);
    ASSERT_FALSE(source.UsesInlineTable());
    CxMessage copy(source);
    EXPECT_TRUE(copy.UsesInlineTable());
    EXPECT_EQ(Int32Values(copy, "v"), Int32Values(source, "v"));

    // With 14 fields the copy needs a heap table as well and rounds up to 24, the same capacity
    // the source has.
    source.AddInt32("v", 13).AddInt32("v", 14);
    CxMessage big(source);
    EXPECT_FALSE(big.UsesInlineTable());
    EXPECT_EQ(big.Capacity(), source.Capacity());
}

TEST(CxMessage, SelfAssignmentAndAssignmentFromOwnNestedMessage) {
    CxMessage message(FourCC("Outr"));
    message.AddString("s", "a longer text kept in the data area");
    // An assignment that emptied the receiver first would destroy its own source; the text must
    // come through unchanged.
    message = *&message;
    EXPECT_STREQ(message.GetString("s"), "a longer text kept in the data area");

    CxMessage child(FourCC("Chld"));
    child.AddString("c", "child text that needs the data area");
    message.AddMessage("child", child);
    // The nested message dies when the receiver is emptied; the assignment must copy it first.
    ASSERT_EQ(message.FindMessage("child", &message), kCxOk);
    EXPECT_TRUE(SameMessage(message, child));
}

TEST(CxMessage, OwnedNestedMessagesAreDeletedWithTheirOwner) {
    // Declared outside the block so that it is still alive when the parent and what it owns are
    // destroyed at the closing brace.
    int deaths = 0;
    {
        CxMessage parent;
        auto* middle = new CountingMessage(&deaths);
        // The leaf belongs to the middle message and the middle to the parent, so deleting the
        // parent has to reach it through two owners.
        middle->AddField("leaf", kCxTypeMessage, -1, 0, new CountingMessage(&deaths));
        parent.AddField("middle", kCxTypeMessage, -1, 0, middle);
        parent.AddField("gone", kCxTypeMessage, -1, 0, new CountingMessage(&deaths));
        parent.AddField("replaced", kCxTypeMessage, -1, 0, new CountingMessage(&deaths));
        EXPECT_EQ(parent.RemoveData("gone", kCxTypeMessage, 0), kCxOk);
        EXPECT_EQ(deaths, 1);
        // The old nested message is freed at the moment of replacement. The new one is a plain
        // CxMessage and does not count, so the two deaths left for the end of the block are the
        // middle and the leaf.
        parent.ReplaceMessage("replaced", CxMessage());
        EXPECT_EQ(deaths, 2);
    }
    EXPECT_EQ(deaths, 4); // middle and its leaf
}
