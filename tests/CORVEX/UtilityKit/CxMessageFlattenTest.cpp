// The flattened image of messages: exact bytes, the other byte order, round trips and damaged images.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CORVEX/UtilityKit/CxMessage.h"
#include "CxMessageTestSupport.h"

namespace {

using Bytes = std::vector<uint8>;

// The buffer is sized by FlattenedSize() and passed with exactly that capacity, so a size that is
// too small fails here. EXPECT is used because a fatal assertion cannot sit in a function that
// returns a value; after a failure the caller still gets the buffer back.
Bytes FlattenToBytes(const CxMessage& message) {
    Bytes bytes(message.FlattenedSize());
    EXPECT_EQ(message.Flatten(bytes.data(), uint32(bytes.size())), kCxOk);
    return bytes;
}

// Adding 3 and clearing the two low bits lifts 5 to 8 and leaves 4 at 4. Values above 0xFFFFFFFC
// wrap round to 0, so callers pass real lengths only.
uint32 RoundUp4(uint32 value) {
    return (value + 3) & ~3u;
}

// Builds little-endian images word by word, for images the writer would never produce.
struct ImageBuilder {
    Bytes bytes;

    // Lays down the 12-byte header: magic, total size, what. The size word stays 0 and is never
    // patched, which works because the reader accepts 0 there; the damage cases below rely on
    // that.
    explicit ImageBuilder(uint32 what = FourCC("Test"), uint32 magic = CxMessage::kImageMagic) {
        Word(magic).Word(0).Word(what);
    }
    // Shifting fixes the byte order whatever the host's own is: 0x11223344 is appended as 44 33 22
    // 11. Returning the builder lets an image be written as one chain.
    ImageBuilder& Word(uint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8(value >> (8 * i)));
        return *this;
    }
    ImageBuilder& Raw(const void* data, size_t size) {
        const auto* p = static_cast<const uint8*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return *this;
    }
    ImageBuilder& Pad(size_t count) {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
    // A record whose name bytes fill nameRoom (zero-padded) and whose value is padded to 4.
    ImageBuilder& Record(uint32 type, const std::string& name, uint32 nameRoom, const Bytes& value) {
        return RecordWithSize(uint32(value.size()), type, name, nameRoom, value);
    }
    // The declared size is separate from the value, so a record can claim 400 bytes and carry 4.
    // Nothing is cut to fit: a name as long as its room gets no terminator, and the value follows
    // it directly.
    ImageBuilder& RecordWithSize(uint32 size, uint32 type, const std::string& name, uint32 nameRoom,
                                 const Bytes& value) {
        Word(size).Word(type).Word(nameRoom);
        const size_t room = nameRoom & ~3u; // the reader rounds the room down
        // The test keeps the unsigned subtraction from wrapping when the name is longer than its
        // room. With room 8, "snap" gets four zeros; with room 4, "abcd" gets none.
        Raw(name.data(), name.size()).Pad(room > name.size() ? room - name.size() : 0);
        Raw(value.data(), value.size()).Pad(RoundUp4(uint32(value.size())) - value.size());
        return *this;
    }
    // A size word of 0 ends the list of records. This is also why a record with an empty value
    // cannot be expressed in an image.
    ImageBuilder& End() { return Word(0); }
};

// Copies the value in the host's byte order, which agrees with the builder's words on a
// little-endian machine.
Bytes Int32Bytes(int32 value) {
    Bytes bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// The other byte order, written independently of the message's own writer.
uint32 WordWidthOf(uint32 type, uint32* count) {
    *count = 1;
    // The result is the width of one word and count is how many words the value has, so a
    // rectangle is four words of 4 bytes, not one of 16.
    switch (type) {
    case kCxTypeDouble:
    case kCxTypeInt64:
    case kCxTypeUInt64:
    case kCxTypeOffset:
        return 8;
    case kCxTypeFloat:
    case kCxTypeInt32:
    case kCxTypeUInt32:
        return 4;
    case kCxTypeInt16:
    case kCxTypeUInt16:
        return 2;
    case kCxTypePoint:
        *count = 2;
        return 4;
    case kCxTypeRect:
        *count = 4;
        return 4;
    default:
        // Width 0 marks values without a byte order to turn, such as text, raw data, colours and
        // single bytes. Pointers land here too and keep their bytes.
        return 0;
    }
}

// Taking the top byte first makes the output independent of the host: 0x28 is appended as 00 00 00
// 28.
void PutBigEndian(Bytes& out, uint32 value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8(value >> shift));
}

// Walks the fields in table order and writes a whole image, calling itself for nested messages.
// Names and padding keep their bytes; header words, record words and numeric values are turned, so
// the result has the same length as the native image.
Bytes SwappedImage(const CxMessage& message) {
    Bytes body;
    for (uint32 i = 0; i < message.CountFields(); ++i) {
        const CxMessageField& field = *message.FieldAt(i);
        Bytes value;
        if (field.type == kCxTypeMessage) {
            // A nested value is a complete image with its own header and terminator, so its words
            // have to be turned one by one at each level rather than as one block.
            value = SwappedImage(*field.Nested());
        } else {
            const auto* p = static_cast<const uint8*>(field.Bytes());
            value.assign(p, p + field.size);
            uint32 count = 0;
            const uint32 width = WordWidthOf(field.type, &count);
            // Each word is reversed in place and keeps its position. For a point, bytes 0 to 3 and
            // bytes 4 to 7 are reversed separately, so x stays before y. With width 0 the loop
            // reverses empty ranges.
            for (uint32 w = 0; w < count; ++w)
                std::reverse(value.begin() + w * width, value.begin() + (w + 1) * width);
        }
        // The room counts the terminating zero before rounding: "abc" takes 4 bytes, "abcd" takes
        // 8 and the empty name still takes 4.
        const uint32 nameRoom = RoundUp4(uint32(std::strlen(field.name)) + 1);
        PutBigEndian(body, uint32(value.size()));
        PutBigEndian(body, field.type);
        PutBigEndian(body, nameRoom);
        body.insert(body.end(), field.name, field.name + std::strlen(field.name));
        body.insert(body.end(), nameRoom - std::strlen(field.name), 0);
        body.insert(body.end(), value.begin(), value.end());
        // The record's size word holds the unpadded length, while the next record starts on a
        // multiple of 4. A 5-byte value is therefore followed by three zeros.
        body.insert(body.end(), RoundUp4(uint32(value.size())) - value.size(), 0);
    }
    Bytes image;
    PutBigEndian(image, CxMessage::kImageMagic);
    // The total counts the 12-byte header, the records and the 4-byte terminator, so an image
    // without fields says 16.
    PutBigEndian(image, uint32(12 + body.size() + 4));
    PutBigEndian(image, message.what);
    image.insert(image.end(), body.begin(), body.end());
    PutBigEndian(image, 0);
    return image;
}

// Random messages of every type, several values per name, nested `depth` levels below the top.
constexpr uint32 kEveryType[] = {kCxTypeInt8,   kCxTypeBool,    kCxTypeInt16,  kCxTypeUInt16, kCxTypeInt32,
                                 kCxTypeUInt32, kCxTypeInt64,   kCxTypeUInt64, kCxTypeOffset, kCxTypeFloat,
                                 kCxTypeDouble, kCxTypePointer, kCxTypePoint,  kCxTypeRect,   kCxTypeString,
                                 kCxTypeColor,  kCxTypeRaw,     kCxTypeMessage};

// Text, raw data and nested messages never reach this function, as FillRandom sizes them itself.
// The default covers the 8-byte types: 64-bit integers, offset, double, pointer and point.
uint32 FixedSize(uint32 type) {
    switch (type) {
    case kCxTypeInt8:
    case kCxTypeBool:
        return 1;
    case kCxTypeInt16:
    case kCxTypeUInt16:
        return 2;
    case kCxTypeInt32:
    case kCxTypeUInt32:
    case kCxTypeFloat:
        return 4;
    case kCxTypeColor:
        return 3;
    case kCxTypeRect:
        return 16;
    default:
        return 8;
    }
}

// Draws straight from the generator with the modulo operator, so a seed alone decides the message.
// Only seven names are on offer, which makes repeated names, often with different types, common.
void FillRandom(CxMessage& message, std::mt19937& random, int depth) {
    static const char* const kNames[] = {
        "", "a", "bb", "ccc", "dddd", "value", "a_name_of_exactly_31_characters"};
    message.what = uint32(random());
    // Between 1 and 30 fields are attempted. At depth 0 a nested message that comes up is skipped,
    // so the message may end up with fewer fields, even with none.
    const int fields = 1 + int(random() % 30);
    for (int f = 0; f < fields; ++f) {
        const char* name = kNames[random() % std::size(kNames)];
        const uint32 type = kEveryType[random() % std::size(kEveryType)];
        // At least one chain reaches the full depth.
        if (type == kCxTypeMessage || (f == 0 && depth > 0)) {
            if (depth == 0)
                continue;
            CxMessage child;
            FillRandom(child, random, depth - 1);
            // One add in four names an index from 0 to 2, which puts values between earlier ones
            // of the same name and type; the rest pass -1.
            message.AddMessage(name, child, (random() % 4 == 0) ? int32(random() % 3) : -1);
            continue;
        }
        Bytes value;
        if (type == kCxTypeString) {
            value.resize(random() % 150);
            // Bytes run from 1 to 255, so the text holds no zero before the one appended below,
            // and its size including that zero is 1 to 150.
            for (uint8& b : value)
                b = uint8(1 + random() % 255);
            value.push_back(0);
        } else if (type == kCxTypeRaw) {
            // At least one byte, because values of size 0 are left out of the image and the
            // message read back would then differ. Lengths up to 300 are enough to reach every
            // place a value can be stored.
            value.resize(1 + random() % 300);
            for (uint8& b : value)
                b = uint8(random());
        } else {
            value.resize(FixedSize(type));
            for (uint8& b : value)
                b = uint8(random());
            // Only the lowest bit is kept, so the stored byte is a valid bool, 0 or 1.
            if (type == kCxTypeBool)
                value[0] &= 1;
        }
        message.AddData(name, type, value.data(), uint32(value.size()),
                        (random() % 4 == 0) ? int32(random() % 3) : -1);
    }
}

// A message with some nesting and every kind of value, for the damage tests.
CxMessage SampleMessage() {
    // The fixed seed makes separate calls return equal messages. The random corruption test
    // depends on this when it builds its native and its swapped image from two calls.
    std::mt19937 random(1234);
    CxMessage message;
    FillRandom(message, random, 2);
    // These two fields close the image whatever was drawn before, so its tail is a text record
    // followed by an integer record.
    message.AddString("text", "the last text").AddInt32("last", 42);
    return message;
}

} // namespace

TEST(CxMessageFlatten, PrefImageIsExact) {
    CxMessage message(FourCC("Pref"));
    message.AddInt32("snap", 1);
    // 40 is 12 for the header, 12 for the record's three words, 8 for "snap" with its zero rounded
    // up, 4 for the value and 4 for the terminator.
    ASSERT_EQ(message.FlattenedSize(), 40u);
    // The buffer is four bytes longer than the image and prefilled, so a write past the stated
    // capacity shows up in byte 40.
    uint8 buffer[44];
    std::memset(buffer, 0xAA, sizeof buffer);
    ASSERT_EQ(message.Flatten(buffer, 40), kCxOk);
    // Words are little-endian, so the four-character codes read backwards: 'Pref' appears as 66 65
    // 72 50, and the type 'LONG' as 47 4E 4F 4C. The second word, 0x28, is the total size of 40.
    const uint8 expected[40] = {0x47, 0x53, 0x4D, 0x58, 0x28, 0x00, 0x00, 0x00, 0x66, 0x65,
                                0x72, 0x50, 0x04, 0x00, 0x00, 0x00, 0x47, 0x4E, 0x4F, 0x4C,
                                0x08, 0x00, 0x00, 0x00, 0x73, 0x6E, 0x61, 0x70, 0x00, 0x00,
                                0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(buffer, buffer + 40), Bytes(expected, expected + 40));
    EXPECT_EQ(buffer[40], 0xAA);
}

TEST(CxMessageFlatten, RecordLayoutAndPaddingBytes) {
    CxMessage empty(FourCC("Empt"));
    const Bytes emptyImage = FlattenToBytes(empty);
    EXPECT_EQ(emptyImage, (Bytes{0x47, 0x53, 0x4D, 0x58, 16, 0, 0, 0, 't', 'p', 'm', 'E', 0, 0, 0, 0}));

    struct Case {
        const char* what;
        CxMessage message;
        uint32 nameRoom;
        uint32 valueSize; // S
        uint32 imageSize;
    };
    std::vector<Case> cases;
    // In the image sizes, 16 is header plus terminator and 12 is the record's three words; the
    // last two terms are the name room and the padded value. A fourth character pushes the name
    // room from 4 to 8, since the zero needs a place.
    cases.push_back({"3-char name", CxMessage().AddInt32("abc", 1), 4, 4, 16 + 12 + 4 + 4});
    cases.push_back({"4-char name", CxMessage().AddInt32("abcd", 1), 8, 4, 16 + 12 + 8 + 4});
    cases.push_back({"empty name", CxMessage().AddInt32("", 1), 4, 4, 16 + 12 + 4 + 4});
    cases.push_back(
        {"31-char name", CxMessage().AddInt32(std::string(31, 'n').c_str(), 1), 32, 4, 16 + 12 + 32 + 4});
    cases.push_back({"text abc", CxMessage().AddString("t", "abc"), 4, 4, 16 + 12 + 4 + 4});
    // The size word must say 1 although the value takes 4 bytes in the image; a reader given the
    // padded size would return three bytes too many.
    cases.push_back({"byte", CxMessage().AddInt8("b", 7), 4, 1, 16 + 12 + 4 + 4});
    // An empty nested message is still a value of 16 bytes, its own header and terminator, so it
    // is not mistaken for an empty value and dropped.
    cases.push_back({"empty nested", CxMessage().AddMessage("m", CxMessage()), 4, 16, 16 + 12 + 4 + 16});
    cases.push_back(
        {"replaced nested", CxMessage().ReplaceMessage("m", CxMessage()), 4, 16, 16 + 12 + 4 + 16});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.message.FlattenedSize(), c.imageSize);
        // Whatever the buffer held, padding comes out as zeros.
        Bytes image(c.imageSize, 0xEE);
        ASSERT_EQ(c.message.Flatten(image.data(), c.imageSize), kCxOk);
        // The first record starts right after the 12-byte header, and its three words are value
        // size, type and name room, in that order.
        uint32 words[3];
        std::memcpy(words, image.data() + 12, sizeof words);
        EXPECT_EQ(words[0], c.valueSize);
        EXPECT_EQ(words[1], c.message.FieldAt(0)->type);
        EXPECT_EQ(words[2], c.nameRoom);
        // None of the expected contents contains 0xEE, so a single one left over means the writer
        // skipped a byte it should have set.
        EXPECT_EQ(std::count(image.begin(), image.end(), 0xEE), 0);
        const size_t nameLength = std::strlen(c.message.FieldAt(0)->name);
        // Name bytes start at offset 24, after the header and the record's words. The loop covers
        // the terminating zero as well as the padding behind it.
        for (size_t i = 24 + nameLength; i < 24 + c.nameRoom; ++i)
            EXPECT_EQ(image[i], 0) << i;
    }
}

TEST(CxMessageFlatten, BufferSizesAtTheEdge) {
    CxMessage message = SampleMessage();
    const uint32 size = message.FlattenedSize();
    Bytes buffer(size + 8, 0xEE);
    // One byte short is refused, and so is 11, which cannot hold even the 12-byte header. A null
    // buffer is refused although the size given with it is right.
    EXPECT_EQ(message.Flatten(buffer.data(), size - 1), kCxError);
    EXPECT_EQ(message.Flatten(buffer.data(), 11), kCxError);
    EXPECT_EQ(message.Flatten(nullptr, size), kCxError);
    ASSERT_EQ(message.Flatten(buffer.data(), size), kCxOk);
    EXPECT_EQ(Bytes(buffer.begin() + size - 4, buffer.begin() + size), Bytes(4, 0));
    EXPECT_EQ(buffer[size], 0xEE);
    uint32 total;
    // The header's second word, at offset 4, must hold the size of the whole image, its own header
    // and terminator included.
    std::memcpy(&total, buffer.data() + 4, 4);
    EXPECT_EQ(total, size);
}

TEST(CxMessageFlatten, ByteReversedImageReadsBackEqual) {
    CxMessage nested(FourCC("Nest"));
    nested.AddInt32("n", -123456).AddRect("r", CxRect(-1.5f, 2.25f, 300, 4e9f)).AddString("s", "inner");
    CxMessage message(FourCC("Revd"));
    // The values have differing bytes, so a word that is turned wrongly, or not at all, reads back
    // as another number. Between them the fields cover widths of 1, 2, 4 and 8 bytes, and the
    // types whose bytes must stay as they are.
    const double d = -1234.5678;
    const int64 i64 = -0x0102030405060708LL;
    const uint64 u64 = 0xF1F2F3F4F5F6F7F8ULL;
    const uint32 u32 = 0xA1B2C3D4;
    const uint16 u16 = 0xC0DE;
    const uint8 rgb[3] = {1, 2, 3};
    const uint8 raw[5] = {9, 8, 7, 6, 5};
    message.AddData("double", kCxTypeDouble, &d, 8)
        .AddInt64("int64", i64)
        .AddData("uint64", kCxTypeUInt64, &u64, 8)
        .AddData("offset", kCxTypeOffset, &u64, 8)
        .AddFloat("float", -0.15625f)
        .AddInt32("int32", 0x11223344)
        .AddData("uint32", kCxTypeUInt32, &u32, 4)
        .AddInt16("int16", -2)
        .AddData("uint16", kCxTypeUInt16, &u16, 2)
        .AddPoint("point", CxPoint(7.5f, -8.25f))
        .AddRect("rect", CxRect(1, 2, 3, 4))
        .AddInt8("int8", -5)
        .AddBool("bool", true)
        .AddString("text", "unchanged text")
        .AddPointer("pointer", &message)
        .AddData("colour", kCxTypeColor, rgb, 3)
        .AddData("raw", kCxTypeRaw, raw, 5)
        .AddMessage("nested", nested)
        .AddInt32("int32", 2);

    const Bytes swapped = SwappedImage(message);
    ASSERT_EQ(swapped.size(), message.FlattenedSize());
    // Guards the test itself: if both images were the same, reading the swapped one would prove
    // nothing about byte order.
    ASSERT_NE(swapped, FlattenToBytes(message));
    CxMessage read;
    ASSERT_EQ(read.Unflatten(swapped.data(), uint32(swapped.size())), kCxOk);
    EXPECT_TRUE(SameMessage(read, message));
    EXPECT_EQ(read.GetInt32("int32", 1), 2);
    // Starts at 1 so that the 0 expected below has to be written by the lookup. A nested message
    // read from a swapped image reports 0 as its nominal size.
    uint32 nominal = 1;
    ASSERT_EQ(read.FindData("nested", kCxTypeMessage, nullptr, &nominal), kCxOk);
    EXPECT_EQ(nominal, 0u);
    // The machine's own order gives the other nominal size.
    const Bytes native = FlattenToBytes(message);
    ASSERT_EQ(read.Unflatten(native.data(), uint32(native.size())), kCxOk);
    ASSERT_EQ(read.FindData("nested", kCxTypeMessage, nullptr, &nominal), kCxOk);
    EXPECT_EQ(nominal, CxMessage::kNominalNestedSize);
}

TEST(CxMessageFlatten, RandomMessagesSurviveRoundTrips) {
    for (uint32 seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        CxMessage message;
        FillRandom(message, random, 3);
        const Bytes image = FlattenToBytes(message);
        ASSERT_EQ(image.size(), message.FlattenedSize());
        // The receiver starts with a field and a code of its own, so a reader that added to the
        // old contents instead of replacing them would fail the comparison.
        CxMessage read(FourCC("Prev"));
        read.AddString("previous", "replaced by the image");
        ASSERT_EQ(read.Unflatten(image.data(), uint32(image.size())), kCxOk);
        ASSERT_TRUE(SameMessage(read, message));
        // The same message always gives the same bytes.
        EXPECT_EQ(FlattenToBytes(read), image);
        // The swapped image comes from the helper above, not from Flatten(), so a mistake shared
        // by writer and reader cannot cancel itself out here.
        const Bytes swapped = SwappedImage(message);
        CxMessage readSwapped;
        ASSERT_EQ(readSwapped.Unflatten(swapped.data(), uint32(swapped.size())), kCxOk);
        ASSERT_TRUE(SameMessage(readSwapped, message));
    }
}

TEST(CxMessageFlatten, UnflattenReplacesFieldsAndKeepsDeliveryState) {
    CxMessage source(FourCC("Srce"));
    source.AddInt32("v", 1).AddString("s", "x").AddInt32("v", 2).AddInt32("v", 3);
    const Bytes image = FlattenToBytes(source);

    static int cookie;
    CxMessage message(FourCC("Old "));
    message.AddInt32("gone", 9).AddString("gone too", "a text long enough for the data area");
    // Handler function, callback and cookie are not part of an image. Reading must therefore leave
    // them on the receiver while its code and fields are replaced.
    message.handlerFunction = [](CxMessage*) { return true; };
    message.callback = [](void*, CxMessage*) { return true; };
    message.cookie = &cookie;
    ASSERT_EQ(message.Unflatten(image.data(), uint32(image.size())), kCxOk);
    EXPECT_TRUE(SameMessage(message, source));
    EXPECT_TRUE(message.handlerFunction);
    EXPECT_NE(message.callback, nullptr);
    EXPECT_EQ(message.cookie, &cookie);
}

TEST(CxMessageFlatten, ReadMessagesHaveTheTableTheirFieldsWouldGrow) {
    // The counts sit on both sides of each growth step: 12 fields still fit the inline table, 13
    // need 24 slots and 25 need 48. Reading must arrive at the same capacity as adding one by one.
    for (uint32 fields : {0u, 12u, 13u, 24u, 25u, 100u}) {
        CxMessage message;
        for (uint32 i = 0; i < fields; ++i)
            message.AddInt32("v", int32(i));
        const Bytes image = FlattenToBytes(message);
        CxMessage read;
        ASSERT_EQ(read.Unflatten(image.data(), uint32(image.size())), kCxOk);
        EXPECT_EQ(read.UsesInlineTable(), message.UsesInlineTable()) << fields;
        EXPECT_EQ(read.Capacity(), message.Capacity()) << fields;
        EXPECT_TRUE(SameMessage(read, message));
    }
}

TEST(CxMessageFlatten, ZeroSizeValuesAreLeftOutAndLaterFieldsSurvive) {
    CxMessage message;
    message.AddInt32("before", 1).AddData("empty", kCxTypeRaw, nullptr, 0).AddInt32("after", 2);
    message.AddData("empty text", kCxTypeString, "", 0).AddString("last", "kept");
    // Three records remain, each with 12 bytes of words, 8 of name room and 4 of value. The extra
    // 4 is for "kept", whose 5 bytes are padded to 8; the total is 92.
    EXPECT_EQ(message.FlattenedSize(), 16u + 3 * (12 + 8 + 4) + 4);
    const Bytes image = FlattenToBytes(message);
    CxMessage read;
    ASSERT_EQ(read.Unflatten(image.data(), uint32(image.size())), kCxOk);
    EXPECT_EQ(read.CountFields(), 3u);
    // An empty value written as a record would start with size word 0, which the reader takes for
    // the terminator, and "after" and "last" would be lost.
    EXPECT_EQ(read.GetInt32("after"), 2);
    EXPECT_STREQ(read.GetString("last"), "kept");
}

TEST(CxMessageFlatten, DamagedImagesAreRefusedAndLeaveTheMessageAlone) {
    const std::string name31(31, 'n');
    const std::string name32(32, 'n');
    const Bytes one = Int32Bytes(1);
    const Bytes abcNoZero = {'a', 'b', 'c'};
    const Bytes shortNested = ImageBuilder(FourCC("Nest")).bytes; // header only, no terminator

    struct Case {
        const char* what;
        Bytes image;
        bool accepted;
    };
    // Sizes near 2^32 probe wrapping arithmetic: 0xFFFFFFFD rounded up to 4 becomes 0 in 32 bits
    // and would look like an empty value. A room of 5 rounds down to 4, just enough for "abc" and
    // its zero. A 32-character name is refused even with enough room, as 31 is the limit.
    const Case cases[] = {
        {"sound record", ImageBuilder().Record(kCxTypeInt32, "snap", 8, one).End().bytes, true},
        {"31-character name", ImageBuilder().Record(kCxTypeInt32, name31, 32, one).End().bytes, true},
        {"name room not a multiple of 4", ImageBuilder().Record(kCxTypeInt32, "abc", 5, one).End().bytes,
         true},
        {"empty image with size word 0", ImageBuilder().End().bytes, true},
        {"bytes after the terminator", ImageBuilder().End().Word(0xDEADBEEF).bytes, true},
        {"32-character name", ImageBuilder().Record(kCxTypeInt32, name32, 36, one).End().bytes, false},
        {"name without terminator", ImageBuilder().Record(kCxTypeInt32, "abcd", 4, one).End().bytes, false},
        {"no name room", ImageBuilder().Record(kCxTypeInt32, "", 0, one).End().bytes, false},
        {"name room past the end", ImageBuilder().Word(4).Word(kCxTypeInt32).Word(64).Raw("ab", 3).bytes,
         false},
        {"value past the end", ImageBuilder().RecordWithSize(400, kCxTypeRaw, "r", 4, one).End().bytes,
         false},
        {"value size near 2^32",
         ImageBuilder().RecordWithSize(0xFFFFFFFD, kCxTypeRaw, "r", 4, one).End().bytes, false},
        {"name room near 2^32", ImageBuilder().Word(4).Word(kCxTypeInt32).Word(0xFFFFFFFC).End().bytes,
         false},
        {"no terminator", ImageBuilder().Record(kCxTypeInt32, "snap", 8, one).bytes, false},
        {"text without terminator", ImageBuilder().Record(kCxTypeString, "t", 4, abcNoZero).End().bytes,
         false},
        {"any-type record", ImageBuilder().Record(kCxTypeAny, "t", 4, one).End().bytes, false},
        {"damaged nested image", ImageBuilder().Record(kCxTypeMessage, "m", 4, shortNested).End().bytes,
         false},
        {"unknown magic", ImageBuilder(0, FourCC("XMSH")).End().bytes, false},
        {"header without terminator", ImageBuilder().bytes, false},
        {"three bytes", Bytes{0x47, 0x53, 0x4D}, false},
        {"nothing", Bytes{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CxMessage message(FourCC("Keep"));
        message.AddString("kept", "still here");
        const CxMessage before(message);
        const int32 result = message.Unflatten(c.image.data(), uint32(c.image.size()));
        if (c.accepted) {
            // An accepted image must replace everything, so the code becomes the builder's default
            // and the old field is gone. This also tells a real read from one that returned
            // success without doing anything.
            EXPECT_EQ(result, kCxOk);
            EXPECT_EQ(message.what, FourCC("Test"));
            EXPECT_EQ(message.GetString("kept"), nullptr);
        } else {
            EXPECT_EQ(result, kCxError);
            EXPECT_TRUE(SameMessage(message, before));
        }
    }
    CxMessage message;
    EXPECT_EQ(message.Unflatten(nullptr, 100), kCxError);
}

TEST(CxMessageFlatten, NestedImageOfUnknownKindIsSkipped) {
    // A complete image apart from its magic. Inside a record such a value is passed over with its
    // neighbours kept, whereas the same magic at the top level, or a damaged nested image of the
    // known kind, fails the whole read.
    const Bytes foreign = ImageBuilder(0, FourCC("Othr")).End().bytes;
    const Bytes image = ImageBuilder()
                            .Record(kCxTypeInt32, "first", 8, Int32Bytes(1))
                            .Record(kCxTypeMessage, "foreign", 8, foreign)
                            .Record(kCxTypeInt32, "after", 8, Int32Bytes(2))
                            .End()
                            .bytes;
    CxMessage message;
    ASSERT_EQ(message.Unflatten(image.data(), uint32(image.size())), kCxOk);
    EXPECT_EQ(message.CountFields(), 2u);
    EXPECT_EQ(message.GetInt32("after"), 2);
}

TEST(CxMessageFlatten, NestingDepthIsCapped) {
    CxMessage deepest;
    deepest.AddInt32("leaf", 1);
    // Each pass wraps the previous result in a new message, so the leaf ends up kMaxNesting levels
    // below the top, the deepest nesting still accepted.
    for (int level = 0; level < CxMessage::kMaxNesting; ++level) {
        CxMessage outer;
        outer.AddMessage("m", deepest);
        deepest = outer;
    }
    const Bytes image = FlattenToBytes(deepest); // kMaxNesting levels below the top
    CxMessage read;
    ASSERT_EQ(read.Unflatten(image.data(), uint32(image.size())), kCxOk);
    EXPECT_TRUE(SameMessage(read, deepest));

    CxMessage tooDeep;
    tooDeep.AddMessage("m", deepest);
    // The buffer has the size the message itself asks for, so a short buffer is not what is being
    // tested; one level above the limit is.
    Bytes buffer(tooDeep.FlattenedSize());
    EXPECT_EQ(tooDeep.Flatten(buffer.data(), uint32(buffer.size())), kCxError);
    // The writer refuses this depth, so the outer level is built by hand around an image that is
    // valid by itself. The reader must enforce the limit too, and keep what it held before.
    const Bytes wrapped = ImageBuilder().Record(kCxTypeMessage, "m", 4, image).End().bytes;
    EXPECT_EQ(read.Unflatten(wrapped.data(), uint32(wrapped.size())), kCxError);
    EXPECT_TRUE(SameMessage(read, deepest));
}

TEST(CxMessageFlatten, EveryTruncationIsRefused) {
    const CxMessage source = SampleMessage();
    const Bytes image = FlattenToBytes(source);
    CxMessage message(FourCC("Keep"));
    message.AddInt32("kept", 5);
    const CxMessage before(message);
    // The same message takes all the refused prefixes in turn, so a change made by any of them
    // would still show in the comparison after the loop. Length 0 is included.
    for (uint32 length = 0; length < image.size(); ++length) {
        // A copy of exactly the prefix, so that the sanitizer sees any read past it.
        const Bytes prefix(image.begin(), image.begin() + length);
        ASSERT_EQ(message.Unflatten(prefix.data(), length), kCxError) << length;
    }
    EXPECT_TRUE(SameMessage(message, before));
    // The complete image must still be accepted by the message that has just refused every shorter
    // one.
    ASSERT_EQ(message.Unflatten(image.data(), uint32(image.size())), kCxOk);
    EXPECT_TRUE(SameMessage(message, source));
}

namespace {

// A damaged image is either refused, leaving the message as it was, or read into a sound message.
void ExpectRefusedOrSound(const Bytes& image, const CxMessage& before) {
    // Works on a fresh copy, so results do not depend on the images tried earlier. The function
    // returns void because the fatal assertions need it; callers wrap it to stop at the first
    // failure.
    CxMessage message(before);
    if (message.Unflatten(image.data(), uint32(image.size())) != kCxOk) {
        ASSERT_TRUE(SameMessage(message, before));
        return;
    }
    // The damaged bytes are not compared with the new image, since fields may have been skipped.
    // It is enough that what was read can be written, read again and found equal.
    const Bytes again = FlattenToBytes(message);
    CxMessage reread;
    ASSERT_EQ(reread.Unflatten(again.data(), uint32(again.size())), kCxOk);
    ASSERT_TRUE(SameMessage(reread, message));
    for (uint32 i = 0; i < message.CountFields(); ++i) {
        const CxMessageField* field = message.FieldAt(i);
        if (field->type == kCxTypeString) {
            // Text is handed out as a C string, so its last byte must be zero. The index is valid
            // because a record of size 0 ends the list and never becomes a field.
            ASSERT_EQ(static_cast<const char*>(field->Bytes())[field->size - 1], '\0');
        }
    }
}

} // namespace

TEST(CxMessageFlatten, CorruptedWordsAreRefusedOrReadSafely) {
    const Bytes image = FlattenToBytes(SampleMessage());
    CxMessage before(FourCC("Keep"));
    before.AddInt32("kept", 5);
    const uint32 length = uint32(image.size());
    // Besides small numbers, the list has values around the sign bit, values that wrap when
    // rounded or added to an offset, the image's own length, and codes that turn a record into
    // another type.
    const uint32 nasty[] = {0,
                            1,
                            3,
                            4,
                            16,
                            0x7FFFFFFF,
                            0x80000000,
                            0xFFFFFFFF,
                            0xFFFFFFFC,
                            length,
                            length - 12,
                            kCxTypeMessage,
                            kCxTypeString,
                            kCxTypeAny,
                            CxMessage::kImageMagic};
    // Records are padded to 4, so stepping by 4 hits every header word, size, type and name room
    // exactly, along with names and values. Each value is put into a fresh copy, so one word is
    // damaged at a time.
    for (uint32 at = 0; at + 4 <= length; at += 4) {
        for (uint32 value : nasty) {
            Bytes damaged = image;
            std::memcpy(damaged.data() + at, &value, 4);
            ASSERT_NO_FATAL_FAILURE(ExpectRefusedOrSound(damaged, before)) << "word " << at << " = " << value;
        }
    }
}

TEST(CxMessageFlatten, RandomCorruptionIsRefusedOrReadSafely) {
    const Bytes image = FlattenToBytes(SampleMessage());
    const Bytes swapped = SwappedImage(SampleMessage());
    CxMessage before(FourCC("Keep"));
    before.AddInt32("kept", 5);
    // With the seed fixed, the round number in a failure message is enough to reproduce it.
    std::mt19937 random(99);
    for (int round = 0; round < 3000; ++round) {
        // Even rounds damage the native image, odd ones the swapped image. Cutting every fifth
        // round reaches both, for instance round 0 and round 5. A changed byte may happen to keep
        // its old value; the check allows for an image that is still good.
        Bytes damaged = (round % 2 == 0) ? image : swapped;
        const int changes = 1 + int(random() % 4);
        for (int c = 0; c < changes; ++c)
            damaged[random() % damaged.size()] = uint8(random());
        if (round % 5 == 0)
            damaged.resize(random() % damaged.size());
        ASSERT_NO_FATAL_FAILURE(ExpectRefusedOrSound(damaged, before)) << "round " << round;
    }
}
