#include "CORVEX/ApplicationKit/Object.h"

#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/ApplicationKit/DataItem.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint8> Bytes(const CxBuffer& buffer) {
    return std::vector<uint8>(buffer.buffer, buffer.buffer + buffer.offset);
}

std::vector<uint8> FlattenToBytes(const Object& object) {
    CxBuffer buffer;
    object.Flatten(buffer);
    return buffer.buffer != nullptr ? Bytes(buffer) : std::vector<uint8>();
}

int32 UnflattenFrom(Object& object, const std::vector<uint8>& bytes) {
    CxBuffer source(bytes.data(), int32(bytes.size()));
    return object.Unflatten(source);
}

struct Leaf : Object {
    Leaf() { AddMemberInt32(&value, 4, "leaf", 0); }
    int32 value = 0;
};

// Every archived member type, data items included (one of them a pointer item, which has no value).
struct Rich : Object {
    explicit Rich(bool reversed) {
        auto registerValues = [this] {
            AddMemberInt32(&count, 4, "count", 0);
            AddMemberFloat(&ratio, 4, "ratio", 0.0f);
            AddMemberCharArray(group, sizeof group, "group", "");
            AddMemberString(&title, sizeof title, "title", "");
            AddMemberObject(&embedded, sizeof embedded, "embedded");
            AddMemberObjectPointer(reinterpret_cast<Object**>(&pointed), "pointed");
            AddMemberBuffer(&bytes, sizeof bytes, "bytes");
            AddMemberInt16(&skipped, 2, "skipped", 0);
        };
        if (!reversed) {
            registerValues();
            return;
        }
        // The same members, registered from last to first.
        AddMemberInt16(&skipped, 2, "skipped", 0);
        AddMemberBuffer(&bytes, sizeof bytes, "bytes");
        AddMemberObjectPointer(reinterpret_cast<Object**>(&pointed), "pointed");
        AddMemberObject(&embedded, sizeof embedded, "embedded");
        AddMemberString(&title, sizeof title, "title", "");
        AddMemberCharArray(group, sizeof group, "group", "");
        AddMemberFloat(&ratio, 4, "ratio", 0.0f);
        AddMemberInt32(&count, 4, "count", 0);
    }
    ~Rich() override { delete pointed; }

    int32 count = 0;
    float ratio = 0.0f;
    char group[16] = {};
    CxString title;
    Leaf embedded;
    Leaf* pointed = new Leaf();
    CxBuffer bytes;
    int16 skipped = 0;
};

Rich* FilledRich() {
    auto* rich = new Rich(false);
    rich->count = -12;
    rich->ratio = 2.5f;
    std::strcpy(rich->group, "Pads");
    rich->title.SetTo("A longer title than thirty-one characters");
    rich->embedded.value = 41;
    rich->pointed->value = 42;
    rich->bytes.WriteString("raw");
    rich->skipped = 9;
    rich->AddCollection(new DataItem(int32(5), "five"));
    rich->AddCollection(new DataItem(static_cast<void*>(rich), "PreferenceCollection"));
    rich->AddCollection(new DataItem(CxString("text"), "label"));
    return rich;
}

TEST(ObjectTest, NameHashIsThePositionalSumOfTheStoredName) {
    EXPECT_EQ(MemberNameHash("ab"), 0x006261u);
    EXPECT_EQ(MemberNameHash(""), 0u);
    EXPECT_EQ(MemberNameHash("abcd"), 0x636261u + 'd');
    EXPECT_EQ(MemberNameHash("abcd"), MemberNameHash("dbca"));

    const std::string longName(40, 'x');
    const std::string longDefault(200, 'd');
    Object object;
    EXPECT_EQ(object.MemberList(), nullptr);
    CxString text;
    object.AddMemberString(&text, sizeof text, longName.c_str(), longDefault.c_str());
    const ObjectMember* member = object.MemberAt(0);
    EXPECT_EQ(std::string(member->name), longName.substr(0, 31));
    EXPECT_EQ(member->nameHash, MemberNameHash(longName.substr(0, 31).c_str()));
    EXPECT_EQ(std::string(member->DefaultText()), longDefault.substr(0, 127));
}

TEST(ObjectTest, DestructionReleasesWhatWasRegisteredAsOwned) {
    struct Tracked : Object {
        explicit Tracked(bool* flag) : flag(flag) {}
        ~Tracked() override { *flag = true; }
        bool* flag;
    };
    bool ownedObjectDeleted = false;
    {
        struct Owner : Object {
            void* block = std::malloc(10);
            void* noBlock = nullptr;
            Object* child = nullptr;
            Object* noChild = nullptr;
        } owner;
        owner.child = new Tracked(&ownedObjectDeleted);
        owner.AddOwnedBlock(&owner.block);
        owner.AddOwnedBlock(&owner.noBlock);
        owner.AddOwnedObject(&owner.child);
        owner.AddOwnedObject(&owner.noChild);
        owner.AddCollection(new DataItem(CxString("owned text"), "item"));
    }
    // The freed block and the data item are checked by LeakSanitizer.
    EXPECT_TRUE(ownedObjectDeleted);
}

TEST(ObjectTest, CollectionsAreFoundAndRemovedByName) {
    Object object;
    EXPECT_EQ(object.FindMemberCollection(nullptr), nullptr);
    auto* first = new DataItem(int32(1), "twin");
    auto* second = new DataItem(int32(2), "twin");
    auto* other = new DataItem(int32(3), "other");
    int32 plain = 0;
    object.AddMemberInt32(&plain, 4, "twin", 0);
    object.AddCollection(first);
    object.AddCollection(second);
    object.AddCollection(other);

    EXPECT_EQ(object.FindMemberCollection(nullptr), first);
    EXPECT_EQ(object.FindMemberCollection("twin"), first);
    EXPECT_EQ(object.FindMemberCollection("other"), other);
    EXPECT_EQ(object.FindMemberCollection("none"), nullptr);

    object.RemoveCollection("none");
    EXPECT_EQ(object.CountMembers(), 4);
    object.RemoveCollection("twin");
    EXPECT_EQ(object.CountMembers(), 3);
    EXPECT_EQ(object.FindMemberCollection("twin"), second);
}

TEST(ObjectTest, FlattenedFormMatchesTheGoldenBytes) {
    struct AB : Object {
        AB() { AddMemberInt32(&ab, 4, "ab", 0); }
        int32 ab = 7;
    } ab;
    const std::vector<uint8> expected = {0,    0,    0, 0, 1, 0, 0, 0, 0x05, 0x61,
                                         0x62, 0x00, 7, 0, 0, 0, 0, 0, 0,    0};
    EXPECT_EQ(FlattenToBytes(ab), expected);

    Object memberless;
    EXPECT_TRUE(FlattenToBytes(memberless).empty());
    EXPECT_EQ(UnflattenFrom(memberless, {}), kCxOk);

    struct Unarchived : Object {
        Unarchived() {
            AddMemberInt16(&s, 2, "s", 0);
            AddMemberRect(&r, sizeof r, "r", CxRect());
        }
        int16 s = 1;
        CxRect r;
    } unarchived;
    EXPECT_EQ(FlattenToBytes(unarchived), std::vector<uint8>(12, 0));
    EXPECT_EQ(UnflattenFrom(unarchived, std::vector<uint8>(12, 0)), kCxOk);

    struct ShortAndLong : Object {
        ShortAndLong() {
            AddMemberInt16(&s, 2, "s", 0);
            AddMemberInt32(&l, 4, "l", 0);
        }
        int16 s = 1;
        int32 l = 2;
    } shortAndLong;
    const std::vector<uint8> form = FlattenToBytes(shortAndLong);
    ASSERT_EQ(form.size(), 20u);
    EXPECT_EQ(form[4], 1); // one value record
}

TEST(ObjectTest, EveryValueReadsBackWhateverTheRegistrationOrder) {
    std::unique_ptr<Rich> written(FilledRich());
    const std::vector<uint8> form = FlattenToBytes(*written);

    Rich reader(true);
    ASSERT_EQ(UnflattenFrom(reader, form), kCxOk);
    EXPECT_EQ(reader.count, -12);
    EXPECT_EQ(reader.ratio, 2.5f);
    EXPECT_STREQ(reader.group, "Pads");
    EXPECT_EQ(reader.title, "A longer title than thirty-one characters");
    EXPECT_EQ(reader.embedded.value, 41);
    EXPECT_EQ(reader.pointed->value, 42);
    EXPECT_EQ(reader.bytes.offset, 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(reader.bytes.buffer), "raw");
    EXPECT_EQ(reader.skipped, 0); // 'SHRT' is not archived

    // The pointer item was left out; the two others were appended as new members.
    EXPECT_EQ(reader.FindMemberCollection("PreferenceCollection"), nullptr);
    ASSERT_NE(reader.FindMemberCollection("five"), nullptr);
    EXPECT_EQ(reader.FindMemberCollection("five")->Int32(), 5);
    EXPECT_EQ(*reader.FindMemberCollection("label")->String(), "text");

    // Reading the form again adds the data items again.
    const int32 members = reader.CountMembers();
    ASSERT_EQ(UnflattenFrom(reader, form), kCxOk);
    EXPECT_EQ(reader.CountMembers(), members + 2);
}

TEST(ObjectTest, PointerItemRecordsOfOlderFormsArePassedOver) {
    // A form that carries a 'PNTR' item as type and name only, before the values.
    CxBuffer form;
    form.WriteInt32(2);
    form.WriteInt32(int32(kDataItemPointer)).WriteString("PreferenceCollection");
    form.WriteInt32(int32(kDataItemInt32)).WriteString("n").WriteInt32(3);
    form.WriteInt32(1).WriteInt32(int32((MemberNameHash("leaf") << 8) | 5)).WriteInt32(77).WriteInt32(0);
    Leaf leaf;
    ASSERT_EQ(UnflattenFrom(leaf, Bytes(form)), kCxOk);
    EXPECT_EQ(leaf.value, 77);
    EXPECT_EQ(leaf.FindMemberCollection("PreferenceCollection"), nullptr);
    EXPECT_EQ(leaf.FindMemberCollection("n")->Int32(), 3);
}

TEST(ObjectTest, RecordsWithoutAMemberAreSkippedByTheirOwnType) {
    struct Writer : Object {
        Writer() {
            AddMemberInt32(&first, 4, "first", 0);
            AddMemberInt32(&gone, 4, "gone", 0);
            AddMemberString(&changed, sizeof changed, "changed", "");
            AddMemberCharArray(name, sizeof name, "name", "");
            AddMemberInt32(&last, 4, "last", 0);
        }
        int32 first = 1;
        int32 gone = 2;
        CxString changed{"was a text"};
        char name[11] = "abcdefghij";
        int32 last = 5;
    } writer;
    // This version lacks "gone", holds "changed" as a number and keeps only 8 bytes of "name".
    struct Reader : Object {
        Reader() {
            AddMemberInt32(&last, 4, "last", 0);
            AddMemberInt32(&changed, 4, "changed", 0);
            AddMemberCharArray(name, sizeof name, "name", "");
            AddMemberInt32(&first, 4, "first", 0);
        }
        int32 first = 0;
        int32 changed = -1;
        char name[8] = {};
        int32 last = 0;
    } reader;

    const std::vector<uint8> form = FlattenToBytes(writer);
    CxBuffer source(form.data(), int32(form.size()));
    ASSERT_EQ(reader.Unflatten(source), kCxOk);
    EXPECT_EQ(source.offset, int32(form.size()));
    EXPECT_EQ(reader.first, 1);
    EXPECT_EQ(reader.changed, -1);
    EXPECT_STREQ(reader.name, "abcdefg");
    EXPECT_EQ(reader.last, 5);

    // A missing member whose record length cannot be told ends the read.
    struct WithObject : Object {
        WithObject() { AddMemberObject(&leaf, sizeof leaf, "leaf_object"); }
        Leaf leaf;
    } withObject;
    Reader other;
    EXPECT_EQ(UnflattenFrom(other, FlattenToBytes(withObject)), kCxError);
}

TEST(ObjectTest, ARecordNamingAMemberOfAnUnflattenedTypeIsRefused) {
    // Twelve bytes: no items, one value, the tag of the 16-bit member with the index of no flattened type.
    for (const char* name : {"skipped", "count"}) {
        CxBuffer form;
        form.WriteInt32(0).WriteInt32(1).WriteInt32(int32(MemberNameHash(name) << 8));
        ASSERT_EQ(form.offset, 12);
        Rich rich(false);
        EXPECT_EQ(UnflattenFrom(rich, Bytes(form)), kCxError) << name;
        EXPECT_EQ(rich.skipped, 0);
        EXPECT_EQ(rich.count, 0);
    }
}

TEST(ObjectTest, MemberlessEmbeddedObjectKeepsTheEnclosingFormInStep) {
    struct Outer : Object {
        Outer() {
            AddMemberObject(&inner, sizeof inner, "inner");
            AddMemberInt32(&after, 4, "after", 0);
        }
        Object inner;
        int32 after = 6;
    } outer;
    const std::vector<uint8> form = FlattenToBytes(outer);
    EXPECT_EQ(form.size(), 4u + 4u + 4u + 12u + 8u + 4u);
    Outer reader;
    reader.after = 0;
    ASSERT_EQ(UnflattenFrom(reader, form), kCxOk);
    EXPECT_EQ(reader.after, 6);
}

TEST(ObjectTest, EveryTruncationIsRefusedAndCorruptionIsSurvived) {
    std::unique_ptr<Rich> written(FilledRich());
    const std::vector<uint8> form = FlattenToBytes(*written);
    for (size_t length = 1; length < form.size(); ++length) {
        std::vector<uint8> cut(form.begin(), form.begin() + length);
        Rich reader(false);
        CxBuffer source(cut.data(), int32(cut.size()));
        EXPECT_EQ(reader.Unflatten(source), kCxError) << length;
        EXPECT_LE(source.offset, int32(length));
    }

    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8> damaged = form;
        const int flips = 1 + int(random() % 4);
        for (int f = 0; f < flips; ++f)
            damaged[random() % damaged.size()] = uint8(random());
        Rich reader(true);
        CxBuffer source(damaged.data(), int32(damaged.size()));
        reader.Unflatten(source); // any result; the sanitizers watch the reads
        EXPECT_LE(source.offset, int32(damaged.size()));
    }
}

#ifndef NDEBUG
TEST(ObjectDeathTest, CollidingNameHashesAreCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Object object;
            int32 a = 0;
            int32 b = 0;
            object.AddMemberInt32(&a, 4, "abcd", 0);
            object.AddMemberInt32(&b, 4, "dbca", 0);
        },
        "same name hash");
}
#endif

TEST(ObjectTest, DumpPrintsValueMembersByType) {
    struct Dumped : Object {
        Dumped() {
            AddMemberInt32(&number, 4, "number", 0);
            AddMemberRect(&rect, sizeof rect, "rect", CxRect());
            AddMemberString(&text, sizeof text, "text", "");
            AddMemberObject(&leaf, sizeof leaf, "child");
        }
        int32 number = 5;
        CxRect rect;
        CxString text{"hi"};
        Leaf leaf;
    } dumped;
    dumped.leaf.value = 3;
    DebugOutputCapture capture;
    DumpObject(&dumped, 0);
    char header[64];
    std::snprintf(header, sizeof header, "Dump of object 0x%016llX:\n",
                  static_cast<unsigned long long>(uintptr_t(&dumped)));
    char childHeader[64];
    std::snprintf(childHeader, sizeof childHeader, "  Dump of object 0x%016llX:\n",
                  static_cast<unsigned long long>(uintptr_t(&dumped.leaf)));
    EXPECT_EQ(capture.Text(), std::string(header) + "int32 number=5;\nCxString text=\"hi\"\nObject child:\n" +
                                  childHeader + "  int32 leaf=3;\n");

    capture.Clear();
    struct OnlyRects : Object {
        OnlyRects() { AddMemberRect(&rect, sizeof rect, "rect", CxRect()); }
        CxRect rect;
    } onlyRects;
    DumpObject(&onlyRects, 0);
    EXPECT_EQ(capture.Text().find('\n'), capture.Text().size() - 1);
}

TEST(ObjectTest, ValidateMembersReportsEachFailingCheck) {
    Object object;
    object.AddValidatedMember("good", [] { return true; });
    object.AddValidatedMember("bad", [] { return false; });
    DebugOutputCapture capture;
    object.ValidateMembers();
    EXPECT_EQ(capture.Text(), "Bad value for data bad:\n");
}

} // namespace
