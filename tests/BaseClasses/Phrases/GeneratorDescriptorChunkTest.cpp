/*
 * Checks that a GeneratorDescriptor survives the trip through its binary chunk form and that
 * ReadChunk turns down input it can't use. The bytes come from three places: Written for the
 * current layout, fixture files for fixed reference images, and PutParameter with Finish for older
 * versions built word by word. Most tests copy a prototype, read a chunk into it through a
 * CxBuffer, then check fields or write it again and compare bytes. Chunk data is laid over the
 * prototype, so a value that an older image doesn't carry stays as the prototype had it.
 */
#include "fuzz/PhraseChunkFixtures.h"
#include "support/ChunkBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using phrasechunks::Written;

using chunkbytes::PutText;
using chunkbytes::PutWord;
using chunkbytes::ReadFixture;

// Copies the four bytes instead of casting the pointer, because words in a chunk need not be
// aligned: names take as many bytes as they need, which puts one word read below at offset 35. The
// caller must keep offset + 4 within the vector.
int32 WordAt(const std::vector<uint8_t>& bytes, size_t offset) {
    int32 value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// A 'cont' sub-chunk for a parameter: its size leaves the padding out.
void PutParameter(std::vector<uint8_t>& bytes, const char* key, uint32 state,
                  std::vector<std::pair<float, int32>> points, bool withLengths) {
    // A sub-chunk starts on a four-byte boundary, so the padding goes in ahead of the new one.
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    // The body is built apart from the output because its size is written ahead of it and depends
    // on the key and the number of points.
    std::vector<uint8_t> content;
    PutWord(content, 1);
    PutText(content, key);
    PutWord(content, int32(state));
    PutWord(content, 77);
    for (int32 k = 0; k < 4; ++k)
        PutWord(content, 0);
    PutWord(content, 48);
    PutWord(content, int32(points.size()));
    for (const auto& [value, tick] : points) {
        uint32 bits;
        // Stores the exact bit pattern of the float; a plain conversion to an integer would turn
        // 0.5 into 0.
        std::memcpy(&bits, &value, 4);
        PutWord(content, int32(bits));
        PutWord(content, tick);
        if (withLengths)
            PutWord(content, 0);
    }
    // The size also counts its own word and the tag, hence the 8.
    PutWord(bytes, int32(content.size() + 8));
    bytes.insert(bytes.end(), {'c', 'o', 'n', 't'});
    bytes.insert(bytes.end(), content.begin(), content.end());
}

// Completes an image whose first word was reserved as a placeholder: pads to a multiple of four,
// then writes the total size over that word. It has to come last, since bytes appended later would
// not be counted. Unlike a sub-chunk's size, this one includes the padding.
void Finish(std::vector<uint8_t>& bytes) {
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    const int32 size = int32(bytes.size());
    std::memcpy(bytes.data(), &size, 4);
}

// GoogleTest makes a new fixture object for each test, so prototypes is constructed before a test
// body runs and destroyed after it.
class GeneratorDescriptorChunkTest : public ::testing::Test {
protected:
    phrasechunks::Prototypes prototypes;
};

// Pins the byte layout of a descriptor without parameters. The parts add up to 12 + 2 + 20 + 1 +
// 40 + 4 = 79 bytes, which the padding rounds up to 80.
TEST_F(GeneratorDescriptorChunkTest, EmptyDescriptorLayout) {
    GeneratorDescriptor bare;
    bare.name = "X";
    const std::vector<uint8_t> bytes = Written(bare);
    // Header, version, "X", count, flags, length, two ids, "", six cache-key words, transposition, three
    // zeros and the missing voice block, padded.
    ASSERT_EQ(bytes.size(), size_t(((12 + 2 + 4 * 5 + 1 + 4 * 10 + 4) + 3) / 4 * 4));
    EXPECT_EQ(WordAt(bytes, 0), int32(bytes.size()));
    EXPECT_EQ(std::memcmp(bytes.data() + 4, "ctrl", 4), 0);
    EXPECT_EQ(WordAt(bytes, 8), 6);
    // The header and name end at 14, five words reach 34 and the empty string's one byte leads to
    // offset 35.
    EXPECT_EQ(WordAt(bytes, 14 + 4 * 5 + 1), 1) << "the first cache-key word";
}

// Holds both directions against a stored image. A write compared only with its own read would miss
// a change made alike on both sides.
TEST_F(GeneratorDescriptorChunkTest, GoldenImageRoundTrips) {
    const std::vector<uint8_t> golden = ReadFixture("arpeggiator.ctrl");
    ASSERT_FALSE(golden.empty());
    GeneratorDescriptor filled;
    phrasechunks::FillDescriptor(filled);
    EXPECT_EQ(Written(filled), golden);

    GeneratorDescriptor read(phrasechunks::MakeArpeggiatorPrototype());
    // Set before the read, so that finding 5 afterwards shows ReadChunk left it alone.
    read.definitions[1].random.current = 5;
    CxBuffer in(golden.data(), int32(golden.size()));
    ASSERT_EQ(read.ReadChunk(in), 0);
    // The read has to stop exactly at the end of the image, or a caller reading further data from
    // the same buffer would start in the wrong place.
    EXPECT_EQ(in.offset, int32(golden.size()));
    EXPECT_EQ(Written(read), golden);
    EXPECT_EQ(read.GetValueAt(1, 256), 0.5f);
    EXPECT_EQ(read.slots[1].Points()[1].length, 128);
    EXPECT_EQ(read.definitions[1].random.seed, 12345u);
    EXPECT_EQ(read.definitions[1].random.current, 5u) << "the current random word does not travel";
    EXPECT_NE(read.definitions[1].flags & ParameterDefinition::kLaneShown, 0u);
    EXPECT_TRUE(read.definitions[3].scaleTexts[0] == "up and down");
    EXPECT_EQ(read.flags & GeneratorDescriptor::kStoredFlagsMask,
              GeneratorDescriptor::kBypassed | GeneratorDescriptor::kInspectorMark);
    EXPECT_NE(read.flags & GeneratorDescriptor::kDependsOnChords, 0u)
        << "unstored flags come from the set-up";
    EXPECT_EQ(read.transpositionTotal, -2);
    EXPECT_EQ(read.cacheKey[5], 8);
}

// Covers the lists a descriptor can own: percussion voices, which can hold rhythm descriptors of
// their own, phrase definitions and phrases. The pointer checks use ASSERT because the lines after
// them dereference those pointers.
TEST_F(GeneratorDescriptorChunkTest, PercussionVoicesAndNestedMaterial) {
    const std::vector<uint8_t> golden = ReadFixture("percussion.ctrl");
    GeneratorDescriptor read(phrasechunks::MakePercussionPrototype());
    CxBuffer in(golden.data(), int32(golden.size()));
    ASSERT_EQ(read.ReadChunk(in), 0);
    ASSERT_NE(read.percussionVoices, nullptr);
    ASSERT_EQ(read.percussionVoices->CountItems(), 2);
    const PercussionVoice* snare = read.percussionVoices->ItemAt(1);
    EXPECT_EQ(snare->note, 38);
    EXPECT_EQ(snare->offset, 128);
    EXPECT_TRUE(snare->muted);
    ASSERT_NE(snare->rhythm, nullptr);
    EXPECT_TRUE(snare->rhythm->name == "Euclidean Rhythm");
    ASSERT_NE(read.phraseDefinitions, nullptr);
    EXPECT_EQ(read.phraseDefinitions->CountItems(), 1);
    ASSERT_NE(read.phrases, nullptr);
    EXPECT_EQ(read.phrases->CountItems(), 1);
    EXPECT_EQ(Written(read), golden);
}

TEST_F(GeneratorDescriptorChunkTest, OlderVersionsAndStoredQuirks) {
    // Version 1: no saved flags and no length word, so the prototype's length stays.
    std::vector<uint8_t> v1;
    PutWord(v1, 0);
    v1.insert(v1.end(), {'c', 't', 'r', 'l'});
    PutWord(v1, 1);
    PutText(v1, "Probabilistic Rhythm");
    PutWord(v1, 2);
    PutParameter(v1, "", 2, {{3.0f, 0}, {4.0f, 512}}, false);
    // The reader has to step over a key that matches no parameter. The 9.0 must not land in
    // parameter 1, which is expected to read 0.5 at the end.
    PutParameter(v1, "unknown", 0, {{9.0f, 0}}, false);
    Finish(v1);
    GeneratorDescriptor rhythm(phrasechunks::MakeRhythmPrototype("Probabilistic Rhythm"));
    // Set by hand, so it can only survive if the reader takes no length from a version 1 image.
    rhythm.length = 3;
    CxBuffer in(v1.data(), int32(v1.size()));
    ASSERT_EQ(rhythm.ReadChunk(in), 0);
    EXPECT_EQ(rhythm.length, 3);
    // Tick 256 lies halfway between the stored points, 3.0 at 0 and 4.0 at 512, which gives 3.5.
    EXPECT_EQ(rhythm.GetValueAt(0, 256), 3.5f) << "an empty key fills the stress levels";
    EXPECT_EQ(rhythm.slots[0].Points()[1].length, 0);
    EXPECT_EQ(rhythm.cacheKey[0], 1);
    EXPECT_EQ(rhythm.GetValueAt(1, 0), 0.5f) << "a parameter the file lacks keeps its set-up value";

    // Version 3 Euclidean chunk: pulses below 1 are a share of the steps.
    for (const auto& [stored, expected] : {std::pair<float, float>{0.5f, 4.0f}, {3.0f, 3.0f}}) {
        std::vector<uint8_t> v3;
        PutWord(v3, 0);
        // The tag here is 'ctrp' where the other images have 'ctrl'; the reader has to accept
        // both.
        v3.insert(v3.end(), {'c', 't', 'r', 'p'});
        PutWord(v3, 3);
        PutText(v3, "Euclidean Rhythm");
        PutWord(v3, 2);
        PutWord(v3, 0);
        PutWord(v3, 4);
        // The 8.0 is the number of steps. A stored density of 0.5 therefore becomes 0.5 x 8 = 4
        // pulses, while 3.0 is already a count and stays 3.
        PutParameter(v3, "stresslevels", 2, {{8.0f, 0}}, false);
        PutParameter(v3, "density", 0, {{stored, 0}}, false);
        // Five cache-key words end this image, where the current layout has six and a
        // transposition. That is why cacheKey[5] is expected at -1 and transpositionTotal keeps
        // the 4 set before the read.
        for (int32 k = 0; k < 5; ++k)
            PutWord(v3, 9);
        Finish(v3);
        GeneratorDescriptor euclid(phrasechunks::MakeRhythmPrototype("Euclidean Rhythm"));
        euclid.transpositionTotal = 4;
        CxBuffer v3In(v3.data(), int32(v3.size()));
        ASSERT_EQ(euclid.ReadChunk(v3In), 0);
        EXPECT_EQ(euclid.GetValueAt(1, 0), expected);
        EXPECT_EQ(euclid.cacheKey[4], 9);
        EXPECT_EQ(euclid.cacheKey[5], -1);
        EXPECT_EQ(euclid.transpositionTotal, 4);
    }
}

// Reading a reference into an arpeggiator has to drop the prototype's parameters and switch its
// process function. The second half covers a refusal, which must leave both the buffer and the
// descriptor as they were.
TEST_F(GeneratorDescriptorChunkTest, SharedRhythmReferenceAndRefusals) {
    GeneratorDescriptor reference;
    reference.name = "Shared Rhythm 2";
    reference.referencedRhythmId = 2;
    const std::vector<uint8_t> bytes = Written(reference);
    GeneratorDescriptor read(phrasechunks::MakeArpeggiatorPrototype());
    CxBuffer in(bytes.data(), int32(bytes.size()));
    ASSERT_EQ(read.ReadChunk(in), 0);
    EXPECT_EQ(read.parameterCount, 0);
    EXPECT_TRUE(read.name == "Shared Rhythm 2");
    EXPECT_EQ(read.process, &SharedRhythmProcess);

    std::vector<uint8_t> badVersion = bytes;
    // Byte 8 is the low byte of the version word. The current version is 6, so 7 is the first one
    // the reader doesn't know.
    badVersion[8] = 7;
    GeneratorDescriptor untouched(phrasechunks::MakeArpeggiatorPrototype());
    // The written form serves as a snapshot, so one comparison covers all the stored fields.
    const std::vector<uint8_t> before = Written(untouched);
    CxBuffer badIn(badVersion.data(), int32(badVersion.size()));
    EXPECT_EQ(untouched.ReadChunk(badIn), -1);
    EXPECT_EQ(badIn.offset, 0);
    EXPECT_EQ(Written(untouched), before);
}

// The caller supplies no prototype here; the name in the chunk decides whether a variation can be
// made. On success the buffer moves past the chunk, and for an unknown name the result is null
// with the offset still at 0.
TEST_F(GeneratorDescriptorChunkTest, VariationsComeFromTheLibrary) {
    GeneratorDescriptor transpose(phrasechunks::MakeTransposePrototype());
    transpose.SetValueAt(0, 0, 7.0f);
    std::vector<uint8_t> bytes = Written(transpose);
    CxBuffer in(bytes.data(), int32(bytes.size()));
    const std::unique_ptr<GeneratorDescriptor> variation = CreateVariationFromChunk(nullptr, in);
    ASSERT_NE(variation, nullptr);
    EXPECT_EQ(variation->GetValueAt(0, 0), 7.0f);
    EXPECT_EQ(in.offset, int32(bytes.size()));

    GeneratorDescriptor unknown;
    unknown.name = "Nonesuch";
    const std::vector<uint8_t> unknownBytes = Written(unknown);
    CxBuffer unknownIn(unknownBytes.data(), int32(unknownBytes.size()));
    EXPECT_EQ(CreateVariationFromChunk(nullptr, unknownIn), nullptr);
    EXPECT_EQ(unknownIn.offset, 0);
}

// Runs CheckChunkReader on damaged copies of two reference images: first each prefix, from no
// bytes up to the whole image, then 400 rounds with overwritten bytes.
TEST_F(GeneratorDescriptorChunkTest, DamagedImagesAreRefusedOrReadSafely) {
    for (const char* name : {"arpeggiator.ctrl", "percussion.ctrl"}) {
        const std::vector<uint8_t> golden = ReadFixture(name);
        const bool percussion = std::string(name) == "percussion.ctrl";
        // Hands out a new descriptor on each call, so what one damaged image left behind can't
        // affect the next check.
        const auto make = [percussion] {
            return std::make_unique<GeneratorDescriptor>(percussion
                                                             ? phrasechunks::MakePercussionPrototype()
                                                             : phrasechunks::MakeArpeggiatorPrototype());
        };
        const auto read = [](GeneratorDescriptor& d, CxBuffer& b) { return d.ReadChunk(b); };
        const auto write = [](const GeneratorDescriptor& d, CxBuffer& b) { d.WriteChunk(b); };
        for (size_t length = 0; length <= golden.size(); ++length)
            ASSERT_TRUE(
                phrasechunks::CheckChunkReader<GeneratorDescriptor>(golden.data(), length, make, read, write))
                << name << " cut at " << length;
        // The fixed seed makes the image name and round number in a failure message enough to get
        // the same bytes again.
        std::mt19937 random(99);
        for (int32 round = 0; round < 400; ++round) {
            std::vector<uint8_t> bytes = golden;
            // Round 6 writes 0xFF three times (1 + 6 % 4) and round 7 writes four random bytes.
            // Positions can repeat, so fewer bytes may change.
            for (int32 k = 0; k < 1 + round % 4; ++k)
                bytes[random() % bytes.size()] = round % 2 == 0 ? uint8(0xFF) : uint8(random());
            ASSERT_TRUE(phrasechunks::CheckChunkReader<GeneratorDescriptor>(bytes.data(), bytes.size(), make,
                                                                            read, write))
                << name << " round " << round;
        }
    }
}

} // namespace

// A parameter stored as one value reads back one value, and the image writes again byte for byte, even
// where the parameter (a Markov table's, say) could not be switched to one value.
TEST_F(GeneratorDescriptorChunkTest, OneValueParametersReadBackAsWritten) {
    GeneratorDescriptor prototype;
    prototype.name = "Markov Melody";
    prototype.AddParameter(phrasechunks::Parameter("table", 0, 0), 1.0f);
    prototype.AddParameter(phrasechunks::Parameter("steps", 0, 1), 2.0f);
    // The flag is set on this copy alone. The prototype stays without it, so finding it in the
    // descriptor read below shows that it came from the image.
    GeneratorDescriptor stored(prototype);
    for (int32 i = 0; i < 2; ++i)
        stored.definitions[i].flags |= ParameterDefinition::kOneValue;
    const std::vector<uint8_t> image = Written(stored);

    GeneratorDescriptor read(prototype);
    CxBuffer in(image.data(), int32(image.size()));
    ASSERT_EQ(read.ReadChunk(in), 0);
    for (int32 i = 0; i < 2; ++i)
        EXPECT_NE(read.definitions[i].flags & ParameterDefinition::kOneValue, 0u) << i;
    EXPECT_EQ(Written(read), image);
}
