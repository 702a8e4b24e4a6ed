#include "CORVEX/ApplicationKit/DataItem.h"

#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint32 kChanged = FourCC("chng");

TEST(DataItemTest, SettersNotifyOnlyOnChangeInOrder) {
    DataItem item(int32(3), "count");
    std::vector<std::string> calls;
    item.AddWatcher([&](DataItem* changed) { calls.push_back("first " + std::to_string(changed->Int32())); });
    item.AddWatcher([&](DataItem*) { calls.push_back("second"); });
    item.SetInt32(3);
    EXPECT_TRUE(calls.empty());
    item.SetInt32(4);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 4", "second"}));
}

TEST(DataItemTest, FloatsCompareAsFloats) {
    struct Case {
        float from;
        float to;
        bool notifies;
    };
    const Case cases[] = {
        {0.0f, -0.0f, false}, {1.5f, 1.5f, false}, {1.5f, 2.0f, true}, {NAN, NAN, true}, {1.0f, NAN, true},
    };
    for (const Case& c : cases) {
        DataItem item(c.from, "f");
        int notified = 0;
        item.AddWatcher([&](DataItem*) { ++notified; });
        item.SetFloat(c.to);
        EXPECT_EQ(notified, c.notifies ? 1 : 0) << c.from << " -> " << c.to;
    }
}

TEST(DataItemTest, ReferenceItemsReadAndWriteTheOwnersVariable) {
    int32 variable = 1;
    DataItem item(&variable, "linked");
    variable = 9;
    EXPECT_EQ(item.Int32(), 9);
    item.SetInt32(11);
    EXPECT_EQ(variable, 11);

    void* target = nullptr;
    DataItem pointer(&target, "active_view");
    int notified = 0;
    pointer.AddWatcher([&](DataItem*) { ++notified; });
    pointer.SetPointer(&variable);
    EXPECT_EQ(target, &variable);
    EXPECT_EQ(pointer.Pointer(), &variable);
    pointer.SetPointer(&variable);
    EXPECT_EQ(notified, 1);
}

TEST(DataItemTest, StringsAndTypeChecks) {
    DataItem text(CxString("one"), "t");
    int notified = 0;
    text.AddWatcher([&](DataItem*) { ++notified; });
    text.SetString("one");
    EXPECT_EQ(notified, 1); // the same text still notifies

    DataItem copy(text);
    copy.SetString("two");
    EXPECT_EQ(*text.String(), "one");
    EXPECT_EQ(*copy.String(), "two");
    EXPECT_EQ(copy.CountWatchers(), 0);

    DataItem number(int32(1), "n");
    int numberNotified = 0;
    number.AddWatcher([&](DataItem*) { ++numberNotified; });
    number.SetString("x");
    number.SetPointer(&numberNotified);
    EXPECT_EQ(numberNotified, 0);
    EXPECT_EQ(*number.String(), "");

    const std::string longName(40, 'n');
    DataItem named(int32(0), longName.c_str());
    EXPECT_EQ(std::string(named.Name()), longName.substr(0, 31));
}

void CountingCallback(DataItem*, void* cookie) {
    ++*static_cast<int*>(cookie);
}

TEST(DataItemTest, CallbackAndContextWatchers) {
    Context context("watcher");
    std::vector<std::string> received;
    static std::vector<std::string>* sink = nullptr;
    sink = &received;
    context.handler = [](Context*, CxMessage* message) -> int32 {
        void* item = nullptr;
        message->FindPointer("dataitem", &item);
        sink->push_back(std::string(message->GetString("dataname")) + " " +
                        std::to_string(static_cast<DataItem*>(item)->Int32()) +
                        (message->what == kChanged ? " chng" : ""));
        return 1;
    };

    DataItem item(int32(0), "level");
    int count = 0;
    item.AddWatcher(&CountingCallback, &count);
    item.AddWatcher(&context, kChanged);
    item.SetInt32(2);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(received, std::vector<std::string>{"level 2 chng"});

    item.RemoveWatcher(&context, kChanged);
    item.RemoveWatcher(&CountingCallback, &count);
    item.RemoveWatcher(&CountingCallback, &count); // absent: nothing
    item.SetInt32(3);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(received.size(), 1u);
}

TEST(DataItemTest, FlattenedRecordsRoundTrip) {
    // A bool record holding 7 reads as true and is written back as 1.
    CxBuffer form;
    form.WriteInt32(int32(kDataItemBool)).WriteString("b").WriteInt32(7);
    form.allocated = form.offset;
    form.offset = 0;
    DataItem readBool;
    ASSERT_EQ(readBool.Unflatten(form), kCxOk);
    EXPECT_TRUE(readBool.Bool());
    CxBuffer written;
    readBool.Flatten(written);
    const std::vector<uint8> boolRecord = {uint8(kDataItemBool),
                                           uint8(kDataItemBool >> 8),
                                           uint8(kDataItemBool >> 16),
                                           uint8(kDataItemBool >> 24),
                                           'b',
                                           0,
                                           1,
                                           0,
                                           0,
                                           0};
    EXPECT_EQ(std::vector<uint8>(written.buffer, written.buffer + written.offset), boolRecord);

    DataItem items[] = {DataItem(int32(-5), "long"), DataItem(2.25f, "float"),
                        DataItem(CxString("words"), "text")};
    for (DataItem& item : items) {
        CxBuffer buffer;
        item.Flatten(buffer);
        buffer.allocated = buffer.offset;
        buffer.offset = 0;
        DataItem back;
        ASSERT_EQ(back.Unflatten(buffer), kCxOk) << item.Name();
        EXPECT_STREQ(back.Name(), item.Name());
        EXPECT_EQ(back.Type(), item.Type());
        if (item.BaseType() != kDataItemString) {
            EXPECT_EQ(back.Int32(), item.Int32());
        }
        EXPECT_EQ(*back.String(), *item.String());
        // Every cut of the record is refused, and leaves the read position at the record.
        for (int32 length = 0; length < buffer.allocated; ++length) {
            CxBuffer cut(buffer.buffer, length);
            DataItem partial;
            EXPECT_EQ(partial.Unflatten(cut), kCxError) << item.Name() << " " << length;
            EXPECT_EQ(cut.offset, 0);
        }
    }

    // A pointer item is written as type and name and cannot be read back.
    DataItem pointer(static_cast<void*>(nullptr), "p");
    EXPECT_FALSE(pointer.IsArchivable());
    CxBuffer pointerForm;
    pointer.Flatten(pointerForm);
    EXPECT_EQ(pointerForm.offset, 4 + 2);
    pointerForm.allocated = pointerForm.offset;
    pointerForm.offset = 0;
    DataItem readPointer;
    EXPECT_EQ(readPointer.Unflatten(pointerForm), kCxError);
    EXPECT_STREQ(readPointer.Name(), "p");
    EXPECT_EQ(pointerForm.offset, 6);
}

} // namespace
