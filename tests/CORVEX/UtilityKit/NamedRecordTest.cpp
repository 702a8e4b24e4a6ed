/*
 * Tests copying of single records and of whole record arrays. Records are built with known bytes,
 * copied, and compared field by field or as raw memory, while a copier subclass that fails on
 * purpose shows the state left by an interrupted copy. Arrays come from the copier's own
 * allocation and are released with FreeNamedRecordArray by the test that holds them.
 */
#include "CORVEX/UtilityKit/NamedRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

NamedRecord MakeRecord(const char* name, int32 type, uint32 seed) {
    NamedRecord r;
    // Clears any padding and the name's tail too; without that, comparing whole records with
    // memcmp could fail on bytes nobody set. It also supplies the terminator, as strncpy stops one
    // short of the end.
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.type = type;
    for (uint32 i = 0; i < 4; ++i)
        r.values[i] = seed + i;
    // The sum is cut to a byte, so larger seeds wrap: 300 + 10 gives 310 - 256 = 54.
    for (int i = 0; i < 28; ++i)
        r.extra[i] = uint8(seed + 10 + i);
    return r;
}

TEST(NamedRecord, CopyCutsLongNameAndCopiesEveryField) {
    NamedRecord source;
    std::memset(&source, 'a', sizeof source); // a name of 64 characters with no terminator
    source.type = 9;
    NamedRecord target;
    // Filled with a different byte from the source, so a field the copy skipped would show.
    std::memset(&target, 0x55, sizeof target);
    ASSERT_TRUE(CopyNamedRecord(&target, &source));
    EXPECT_EQ(std::string(63, 'a'), target.name);
    EXPECT_EQ(0, target.name[63]);
    EXPECT_EQ(9, target.type);
    EXPECT_EQ(0, std::memcmp(source.values, target.values, sizeof source.values));
    EXPECT_EQ(0, std::memcmp(source.extra, target.extra, sizeof source.extra));

    EXPECT_FALSE(CopyNamedRecord(nullptr, &source));
    EXPECT_FALSE(CopyNamedRecord(&target, nullptr));
}

// Returns an array the caller must free. The seeds lie 100 apart, so the values of neighbouring
// records differ.
NamedRecordArray* MakeArray(int32 kind, int32 count) {
    NamedRecordArrayCopier allocator;
    NamedRecordArray* array = nullptr;
    EXPECT_TRUE(allocator.ReserveRecords(&array, count));
    array->kind = kind;
    for (int32 i = 0; i < count; ++i)
        array->records[i] = MakeRecord(("rec" + std::to_string(i)).c_str(), i, uint32(i * 100));
    return array;
}

TEST(NamedRecord, ArrayCopyReplacesTarget) {
    NamedRecordArray* source = MakeArray(7, 3);
    NamedRecordArray* target = MakeArray(1, 1); // replaced, not leaked (the sanitizer checks)
    ASSERT_TRUE(CopyNamedRecordArray(&target, source));
    ASSERT_NE(nullptr, target);
    EXPECT_EQ(7, target->kind);
    ASSERT_EQ(3, target->count);
    for (int32 i = 0; i < 3; ++i) {
        EXPECT_STREQ(source->records[i].name, target->records[i].name);
        EXPECT_EQ(0, std::memcmp(&source->records[i], &target->records[i], sizeof(NamedRecord)));
    }
    EXPECT_FALSE(CopyNamedRecordArray(&target, nullptr));
    FreeNamedRecordArray(target);
    FreeNamedRecordArray(source);
}

// Fails on the record of one index, to show where the copy stops.
class FailingCopier : public NamedRecordArrayCopier {
public:
    explicit FailingCopier(int32 failAt) : failAt(failAt) {}
    bool CopyRecord(NamedRecord* target, const NamedRecord* source) override {
        // The failing call is counted as well: with failAt 2, records 0 and 1 are copied, the
        // third call fails and calls ends at 3.
        if (calls++ == failAt)
            return false;
        return NamedRecordArrayCopier::CopyRecord(target, source);
    }
    int32 failAt;
    int32 calls = 0;
};

TEST(NamedRecord, ArrayCopyStopsAtFirstFailedRecord) {
    NamedRecordArray* source = MakeArray(2, 4);
    NamedRecordArray* target = nullptr;
    FailingCopier copier(2);
    EXPECT_FALSE(copier.CopyNamedRecordArray(&target, source));
    EXPECT_EQ(3, copier.calls);
    // The target stays allocated after a failure, and the caller still has to free it. The records
    // not copied have empty names, not leftover memory.
    ASSERT_NE(nullptr, target);
    EXPECT_STREQ("rec0", target->records[0].name);
    EXPECT_STREQ("rec1", target->records[1].name);
    EXPECT_STREQ("", target->records[2].name);
    EXPECT_STREQ("", target->records[3].name);
    FreeNamedRecordArray(target);
    FreeNamedRecordArray(source);
}

TEST(NamedRecord, ArrayCopyRefusesNegativeCount) {
    NamedRecordArray source{};
    source.count = -1;
    NamedRecordArray* target = nullptr;
    // Refused before anything is allocated, so the pointer stays null and there is nothing to
    // free.
    EXPECT_FALSE(CopyNamedRecordArray(&target, &source));
    EXPECT_EQ(nullptr, target);
}

} // namespace
