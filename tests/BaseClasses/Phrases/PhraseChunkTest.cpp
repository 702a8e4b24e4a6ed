/*
 * Checks how phrases, their definitions and their history are written to binary chunks and read
 * back. Input comes from Written, from golden fixture files, or from bytes put together with
 * ChunkHead, PutText, PutWord and FinishChunk; a CxBuffer over those bytes is read, and the fields
 * or the rewritten bytes are compared. Reading returns 0 on success and -1 on refusal, and a
 * refused definition keeps its notes and leaves the buffer's offset at 0. Later tests cut and
 * corrupt the golden images through the shared CheckChunkReader.
 */
#include "fuzz/PhraseChunkFixtures.h"
#include "support/ChunkBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using phrasechunks::BytesOf;
using phrasechunks::Written;

using chunkbytes::PutText;
using chunkbytes::PutWord;
using chunkbytes::ReadFixture;

// Pads to a word and stores the real size in the first word.
void FinishChunk(std::vector<uint8_t>& bytes) {
    // The padding has to come before the size is taken, because the stored size counts the padding
    // bytes: 26 bytes of content give a size of 28.
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    const int32 size = int32(bytes.size());
    std::memcpy(bytes.data(), &size, 4);
}

// Builds the 12 bytes that open a chunk: a size of 0 that FinishChunk overwrites at the end, four
// id characters without a terminator, and the version. The first text or word of the body
// therefore starts at offset 12.
std::vector<uint8_t> ChunkHead(const char* id, int32 version) {
    std::vector<uint8_t> bytes;
    PutWord(bytes, 0);
    bytes.insert(bytes.end(), id, id + 4);
    PutWord(bytes, version);
    return bytes;
}

// Copies the bytes instead of casting the pointer, since words behind a text may be unaligned,
// such as the count at offset 22. Nothing checks the range, so a caller has to know that offset +
// 4 lies within the bytes.
int32 WordAt(const std::vector<uint8_t>& bytes, size_t offset) {
    int32 value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

class PhraseChunkTest : public ::testing::Test {
protected:
    // Held by the fixture so that the generator prototypes exist for the whole of each test that
    // reads a generated definition.
    phrasechunks::Prototypes prototypes;
};

TEST_F(PhraseChunkTest, EmptyNotesChunkLayout) {
    PhraseDefinition empty;
    const std::vector<uint8_t> bytes = Written(empty);
    // Size, id and version take 12 bytes, the two empty names one terminator each, and three words
    // follow, the last of them the count. That makes 26, padded with zeros to 28.
    const std::vector<uint8_t> expected = {28, 0, 0, 0, 'p', 'd', 'e', 'f', 7, 0, 0, 0, 0, 0,
                                           0,  0, 0, 0, 0,   0,   0,   0,   0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytes, expected);
    PhraseDefinition one;
    one.AddNote(PhraseNote(512, 128, 67, -3));
    const std::vector<uint8_t> note = Written(one);
    // A note adds 21 words, 84 bytes: 26 + 84 = 110, padded to 112. The assertion also guards the
    // fixed offsets read below.
    ASSERT_EQ(note.size(), 28u + 84u);
    // The record starts right after the count, unaligned behind the two empty names.
    EXPECT_EQ(WordAt(note, 22), 1);
    EXPECT_EQ(WordAt(note, 26), 512);
    EXPECT_EQ(WordAt(note, 26 + 4 * 3), 67);
    EXPECT_EQ(WordAt(note, 26 + 4 * 5), 0x4010);
    EXPECT_EQ(WordAt(note, 26 + 4 * 6), -3);
    // The factors count words from 0 and the message counts them from 1, so 4 * 10 is word 11.
    EXPECT_EQ(WordAt(note, 26 + 4 * 10), -1) << "articulation word 1 sits in word 11";
}

TEST_F(PhraseChunkTest, NotesRoundTripEveryField) {
    PhraseDefinition plain;
    phrasechunks::FillPlainDefinition(plain);
    // A non-zero value is needed here, or the later check that the flags read back as 0 would
    // prove nothing.
    plain.flags = 0x1000;
    CxBuffer buffer;
    plain.WriteChunk(buffer);
    CxBuffer in(buffer.buffer, buffer.offset);
    PhraseDefinition read;
    ASSERT_EQ(read.ReadChunk(in), 0);
    // The reader has to stop exactly where the writer did, padding included, or whatever follows
    // in the same buffer would be read from the wrong place.
    EXPECT_EQ(in.offset, buffer.offset);
    EXPECT_EQ(read.flags, 0u) << "a notes chunk stores no flags";
    ASSERT_EQ(read.CountNotes(), plain.CountNotes());
    // Compares the raw bytes of each note up to harmonyclass; that member and whatever lies behind
    // it are left out of the comparison.
    for (int32 i = 0; i < plain.CountNotes(); ++i)
        EXPECT_EQ(std::memcmp(&read.NoteAt(i), &plain.NoteAt(i), offsetof(PhraseNote, harmonyclass)), 0) << i;
    EXPECT_TRUE(read.name == "Every Kind");
    EXPECT_TRUE(read.group == "Melodies");
    EXPECT_EQ(read.length, 2048);
}

TEST_F(PhraseChunkTest, GeneratedRoundTrip) {
    PhraseDefinition generated;
    phrasechunks::FillGeneratedDefinition(generated);
    // Added only to be lost: a generated definition stores its generator and settings but no
    // notes, so the read one counts 0.
    generated.AddNote(PhraseNote(0, 1, 2, 3));
    const std::vector<uint8_t> bytes = Written(generated);
    CxBuffer in(bytes.data(), int32(bytes.size()));
    PhraseDefinition read;
    ASSERT_EQ(read.ReadChunk(in), 0);
    EXPECT_EQ(read.flags, generated.flags | PhraseDefinition::kNeedsRegeneration);
    EXPECT_EQ(read.CountNotes(), 0) << "the generator makes the notes again";
    ASSERT_NE(read.generator, nullptr);
    EXPECT_TRUE(read.generator->name == "Arpeggiator");
    EXPECT_EQ(read.generator->GetValueAt(1, 512), 0.75f);
    EXPECT_EQ(read.generator->GetValueAt(0, 0), 6.0f);
    ASSERT_NE(read.rgenerator, nullptr);
    EXPECT_EQ(read.rgenerator->GetValueAt(0, 256), 2.0f);
    EXPECT_EQ(read.rotate, 25.0f);
    EXPECT_EQ(read.dottednotes, 2);
    EXPECT_EQ(read.humanizevelocities, 10.0f);
    // Reading sets kNeedsRegeneration, and that mark must not make the rewritten bytes differ from
    // the ones that were read.
    EXPECT_EQ(Written(read), bytes);
}

TEST_F(PhraseChunkTest, GeneratedSpecialCases) {
    // An empty name reads back as the Dummy generator.
    PhraseDefinition unnamed;
    unnamed.flags = PhraseDefinition::kGenerated;
    CxBuffer first;
    unnamed.WriteChunk(first);
    CxBuffer in(first.buffer, first.offset);
    PhraseDefinition dummy;
    ASSERT_EQ(dummy.ReadChunk(in), 0);
    EXPECT_TRUE(dummy.name == "Dummy");
    ASSERT_NE(dummy.generator, nullptr);
    EXPECT_TRUE(dummy.generator->name == "Dummy");
    // Two writes of the same object are compared with each other, so writing must not change what
    // the next write gives. The bytes in first are no match for them, since they hold an empty
    // name.
    EXPECT_EQ(Written(dummy), Written(dummy)) << "stable";

    // A rhythm generator without flag 0x40 is passed over; the settings words are still read.
    PhraseDefinition rhythm;
    phrasechunks::FillGeneratedDefinition(rhythm);
    std::vector<uint8_t> bytes = Written(rhythm);
    PhraseDefinition withoutFlag;
    phrasechunks::FillGeneratedDefinition(withoutFlag);
    withoutFlag.flags &= ~PhraseDefinition::kHasRhythmGenerator;
    // The writer leaves the rhythm chunk out without the flag, so patch the stored flags instead.
    const size_t flagsAt = 8 + 4 + std::strlen("Arpeggiator") + 1 + std::strlen("Generators") + 1 + 8;
    uint32 flags = 0;
    std::memcpy(&flags, bytes.data() + flagsAt, 4);
    ASSERT_EQ(flags, rhythm.flags);
    flags &= ~PhraseDefinition::kHasRhythmGenerator;
    std::memcpy(bytes.data() + flagsAt, &flags, 4);
    CxBuffer patched(bytes.data(), int32(bytes.size()));
    PhraseDefinition skipped;
    ASSERT_EQ(skipped.ReadChunk(patched), 0);
    EXPECT_EQ(skipped.rgenerator, nullptr);
    EXPECT_EQ(skipped.rotate, 25.0f);

    // A generator the library does not know is refused, and the definition stays as it was.
    std::vector<uint8_t> unknown = Written(rhythm);
    // The flags end at 47, which rounds up to 48, where the nested generator chunk starts. Its
    // size, id and version take another 12 bytes, so the generator's name stands at 60.
    const size_t nameAt = (flagsAt + 4 + 3) / 4 * 4 + 12;
    ASSERT_EQ(std::memcmp(unknown.data() + nameAt, "Arpeggiator", 11), 0);
    unknown[nameAt] = 'X';
    CxBuffer unknownIn(unknown.data(), int32(unknown.size()));
    PhraseDefinition kept;
    // The note is there to show a partial read: if the reader changed the definition before
    // refusing the generator, the count would no longer be 1.
    kept.AddNote(PhraseNote(0, 10, 60, 1));
    EXPECT_EQ(kept.ReadChunk(unknownIn), -1);
    EXPECT_EQ(kept.CountNotes(), 1);
    EXPECT_EQ(unknownIn.offset, 0);
}

TEST_F(PhraseChunkTest, LegacyNotesAndAudio) {
    // Version 7 with a legacy offset in word 5: it moves into the step offset and the unit bits go.
    std::vector<uint8_t> legacy = ChunkHead("pdef", 7);
    PutText(legacy, "old");
    PutText(legacy, "");
    PutWord(legacy, 512);
    PutWord(legacy, 0);
    PutWord(legacy, 1);
    // Counted from 0, entry 4 is the legacy offset 5 and entry 5 holds the flags with the unit bit
    // 0x40. Entry 11 is the bit pattern of 1.0f, read as the velocity, and entry 13 is the pitch,
    // 60.
    const int32 record[21] = {
        0,  0, 256, 2, 5, int32(PhraseNote::kChordNote | 0x40), 100, 0, 0, 0, -1, 0x3F800000, 0, 60, 0, 0,
        -1, 0, 0,   0, 0};
    for (int32 word : record)
        PutWord(legacy, word);
    FinishChunk(legacy);
    CxBuffer legacyIn(legacy.data(), int32(legacy.size()));
    PhraseDefinition read;
    ASSERT_EQ(read.ReadChunk(legacyIn), 0);
    ASSERT_EQ(read.CountNotes(), 1);
    EXPECT_EQ(read.NoteAt(0).noteoffsetsteps, 5);
    EXPECT_EQ(read.NoteAt(0).noteoffsetsemi, 0);
    EXPECT_EQ(read.NoteAt(0).noteflags, PhraseNote::kChordNote);

    // Version 1 stores eight words per record; the rest keep their defaults.
    std::vector<uint8_t> v1 = ChunkHead("pdef", 1);
    PutText(v1, "");
    PutText(v1, "");
    PutWord(v1, 0);
    PutWord(v1, 0);
    PutWord(v1, 1);
    // The last of the eight words is the bit pattern of 0.5f: version 1 keeps the velocity in word
    // 8, while the version 7 record above has it in word 12.
    for (int32 word : {10, 0, 20, 3, 0, int32(PhraseNote::kScaleNote), 80, 0x3F000000})
        PutWord(v1, word);
    FinishChunk(v1);
    CxBuffer v1In(v1.data(), int32(v1.size()));
    // The same object is read into again and again, so a count of 1 also shows that a read
    // replaces the earlier notes instead of adding to them.
    ASSERT_EQ(read.ReadChunk(v1In), 0);
    ASSERT_EQ(read.CountNotes(), 1);
    EXPECT_EQ(read.NoteAt(0).velocity, 0.5f);
    EXPECT_EQ(read.NoteAt(0).articulation2, PhraseNote::kNoArticulation);
    EXPECT_EQ(read.NoteAt(0).level, 80);

    // A count far beyond the chunk is held to what it holds.
    std::vector<uint8_t> huge = ChunkHead("pdef", 7);
    PutText(huge, "");
    PutText(huge, "");
    PutWord(huge, 0);
    PutWord(huge, 0);
    // Behind the count lie one word and two padding bytes, 6 bytes in all and far less than a
    // record of 84. They still give one note, with 99 as its start and nothing allocated for the
    // other two thousand million.
    PutWord(huge, 0x7FFFFFFF);
    PutWord(huge, 99);
    FinishChunk(huge);
    CxBuffer hugeIn(huge.data(), int32(huge.size()));
    ASSERT_EQ(read.ReadChunk(hugeIn), 0);
    EXPECT_EQ(read.CountNotes(), 1);
    EXPECT_EQ(read.NoteAt(0).startbeat, 99);

    // Whole records, then one cut short: the whole ones read as written, the cut one's missing words as 0.
    std::vector<uint8_t> cut = ChunkHead("pdef", 7);
    PutText(cut, "");
    PutText(cut, "");
    PutWord(cut, 0);
    PutWord(cut, 0);
    PutWord(cut, 3);
    for (int32 n = 0; n < 2; ++n) {
        int32 whole[21];
        std::copy(std::begin(record), std::end(record), whole);
        whole[0] = 100 * (n + 1);
        // With the legacy offset at 0 no conversion takes place, so the flags keep bit 0x40, which
        // the first chunk of this test loses.
        whole[4] = 0;
        for (int32 word : whole)
            PutWord(cut, word);
    }
    // The third record has just two of its 21 words. Unlike a version 1 record, whose unstored
    // fields keep their defaults, its missing fields read as 0, so the velocity is 0.0 and not the
    // default 1.0.
    PutWord(cut, 700);
    PutWord(cut, 3);
    FinishChunk(cut);
    CxBuffer cutIn(cut.data(), int32(cut.size()));
    ASSERT_EQ(read.ReadChunk(cutIn), 0);
    ASSERT_EQ(read.CountNotes(), 3);
    for (int32 n = 0; n < 2; ++n) {
        EXPECT_EQ(read.NoteAt(n).startbeat, 100 * (n + 1));
        EXPECT_EQ(read.NoteAt(n).notelength, 256);
        EXPECT_EQ(read.NoteAt(n).pitch, 60);
        EXPECT_EQ(read.NoteAt(n).velocity, 1.0f);
        EXPECT_EQ(read.NoteAt(n).noteflags, uint32(PhraseNote::kChordNote | 0x40));
    }
    EXPECT_EQ(read.NoteAt(2).startbeat, 700);
    EXPECT_EQ(read.NoteAt(2).startoffset, 3);
    EXPECT_EQ(read.NoteAt(2).notelength, 0);
    EXPECT_EQ(read.NoteAt(2).velocity, 0.0f);

    // Version 3: integer and float tempo words; the clip's path and kind survive.
    for (int32 tempoWord : {120, 0x42F00000}) {
        std::vector<uint8_t> audio = ChunkHead("pdef", 3);
        PutText(audio, "audio");
        PutText(audio, "");
        PutWord(audio, 1024);
        PutWord(audio, 0);
        PutWord(audio, tempoWord);
        PutText(audio, "Loops/beat.wav");
        FinishChunk(audio);
        CxBuffer audioIn(audio.data(), int32(audio.size()));
        PhraseDefinition clip;
        ASSERT_EQ(clip.ReadChunk(audioIn), 0);
        EXPECT_TRUE(clip.audiofile == "Loops/beat.wav");
        EXPECT_EQ(clip.flags, PhraseDefinition::kAudio);
        const std::vector<uint8_t> again = Written(clip);
        // Offset 8 is the version word: a definition with an audio clip is written as version 3,
        // one with notes as version 7.
        EXPECT_EQ(WordAt(again, 8), 3);
    }
}

TEST_F(PhraseChunkTest, PhraseGoldenImages) {
    for (const char* name : {"every-kind.phrs", "generated.phrs"}) {
        const std::vector<uint8_t> golden = ReadFixture(name);
        ASSERT_FALSE(golden.empty()) << name;
        Phrase phrase(nullptr);
        CxBuffer in(golden.data(), int32(golden.size()));
        ASSERT_EQ(phrase.ReadChunk(in), 0) << name;
        // The whole file has to be consumed. Rewriting it must then give the same bytes, so a
        // reader and writer that changed together would still be caught by the stored image.
        EXPECT_EQ(in.offset, int32(golden.size()));
        EXPECT_EQ(Written(phrase), golden) << name;
    }
    // Starts from code instead of from the file, so a change to FillPhrase or to the written
    // layout shows up here as a mismatch with the fixture.
    Phrase fresh(nullptr);
    phrasechunks::FillPhrase(fresh);
    EXPECT_EQ(Written(fresh), ReadFixture("every-kind.phrs")) << "the writer still writes the golden image";
}

TEST_F(PhraseChunkTest, PhraseFieldsAndLinks) {
    Phrase plain(nullptr);
    phrasechunks::FillPhrase(plain);
    const std::vector<uint8_t> bytes = Written(plain);
    Phrase read(nullptr);
    CxBuffer in(bytes.data(), int32(bytes.size()));
    ASSERT_EQ(read.ReadChunk(in), 0);
    EXPECT_EQ(read.id, 5);
    EXPECT_EQ(read.start, 4096);
    EXPECT_EQ(read.resizedlength, 3072);
    EXPECT_EQ(read.transpose, -3);
    EXPECT_EQ(read.articulation, 0x24640000u);
    EXPECT_TRUE(read.voicingname == "Drop 2");
    EXPECT_EQ(read.usechord, 1);
    EXPECT_STREQ(read.chord.name, "Minor");
    EXPECT_EQ(read.definition.CountNotes(), 7);
    EXPECT_EQ(read.flattened.CountNotes(), 1);
    ASSERT_EQ(read.variations.CountItems(), 1);
    EXPECT_EQ(read.variations.ItemAt(0)->GetValueAt(0, 0), 5.0f);
    // "Drop 2" has six bytes with its terminator: usechord stands unaligned right behind it.
    const size_t nameAt = 8 + 4 * 28;
    EXPECT_EQ(std::memcmp(bytes.data() + nameAt, "Drop 2", 7), 0);
    EXPECT_EQ(WordAt(bytes, nameAt + 7), 1);

    // A ghost stores its source's id and no definitions; reading keeps the definitions it had.
    Phrase ghost(nullptr);
    // The stored id is that of plain, 5. Reading fills in sourceid and leaves the source pointer
    // null, so the link itself is not restored by ReadChunk.
    ghost.source = &plain;
    ghost.resizedlength = ghost.length = 512;
    const std::vector<uint8_t> ghostBytes = Written(ghost);
    Phrase target(nullptr);
    target.definition.AddNote(PhraseNote(0, 1, 50, 1));
    CxBuffer ghostIn(ghostBytes.data(), int32(ghostBytes.size()));
    ASSERT_EQ(target.ReadChunk(ghostIn), 0);
    EXPECT_EQ(target.sourceid, 5);
    EXPECT_EQ(target.source, nullptr);
    EXPECT_EQ(target.definition.CountNotes(), 1);
    EXPECT_EQ(target.resizedlength, 0) << "a resize equal to the length is no resize";
    // The writer stores it so too, so a phrase read back writes the same bytes.
    Phrase resized(nullptr);
    phrasechunks::FillPhrase(resized);
    resized.resizedlength = resized.length;
    const std::vector<uint8_t> resizedBytes = Written(resized);
    Phrase resizedRead(nullptr);
    CxBuffer resizedIn(resizedBytes.data(), int32(resizedBytes.size()));
    ASSERT_EQ(resizedRead.ReadChunk(resizedIn), 0);
    EXPECT_EQ(Written(resizedRead), resizedBytes);

    // Without definitions and without a source the phrase is marked for removal.
    Phrase orphanSource(nullptr);
    Phrase orphan(nullptr);
    // Having a source makes the writer leave the definitions out, but orphanSource has nothing
    // except its default id, so the reader finds no source to refer to and marks the phrase with
    // kOrphanId.
    orphan.source = &orphanSource;
    const std::vector<uint8_t> orphanBytes = Written(orphan);
    Phrase orphanRead(nullptr);
    CxBuffer orphanIn(orphanBytes.data(), int32(orphanBytes.size()));
    ASSERT_EQ(orphanRead.ReadChunk(orphanIn), 0);
    EXPECT_EQ(orphanRead.id, Phrase::kOrphanId);
}

// No composition plays past its last tick, 0x7FFFFF: a longer stored length reads as that, so that what
// the generators make over it stays bounded; lengths within it, and negative ones, read as stored.
TEST_F(PhraseChunkTest, LengthsBeyondACompositionReadAsItsLastTick) {
    constexpr int32 kLast = 0x7FFFFF;
    struct Case {
        int32 stored;
        int32 read;
    };
    // The values stand far above the limit, one past it, on it, well within it, and below zero,
    // which covers both sides of the comparison.
    for (const Case c : {Case{1967000000, kLast}, Case{kLast + 1, kLast}, Case{kLast, kLast},
                         Case{2048, 2048}, Case{-5, -5}}) {
        Phrase plain(nullptr);
        phrasechunks::FillPhrase(plain);
        plain.length = plain.definition.length = plain.flattened.length = c.stored;
        // A resize equal to the length is stored as none, so the 2048 case uses 3072 to keep a
        // real one. The other cases set both to the same value.
        plain.resizedlength = c.stored == 2048 ? 3072 : c.stored;
        Phrase generated(nullptr);
        phrasechunks::FillGeneratedPhrase(generated);
        generated.length = generated.definition.length = c.stored;
        for (Phrase* phrase : {&plain, &generated}) {
            const std::vector<uint8_t> bytes = Written(*phrase);
            Phrase read(nullptr);
            CxBuffer in(bytes.data(), int32(bytes.size()));
            ASSERT_EQ(read.ReadChunk(in), 0) << c.stored;
            EXPECT_EQ(read.length, c.read) << c.stored;
            EXPECT_EQ(read.definition.length, c.read) << c.stored;
            EXPECT_LE(read.resizedlength, kLast) << c.stored;
            // The flattened length was set for the plain phrase alone, so it is compared for that
            // one alone.
            if (phrase == &plain) {
                EXPECT_EQ(read.flattened.length, c.read) << c.stored;
            }
            // What was read writes what it reads back as.
            const std::vector<uint8_t> image = Written(read);
            Phrase again(nullptr);
            CxBuffer reading(image.data(), int32(image.size()));
            ASSERT_EQ(again.ReadChunk(reading), 0);
            EXPECT_EQ(Written(again), image);
        }
    }
}

TEST_F(PhraseChunkTest, HistoryOnlyForGeneratedPhrases) {
    Phrase generated(nullptr);
    phrasechunks::FillGeneratedPhrase(generated);
    CxBuffer buffer;
    generated.WriteHistoryChunk(buffer);
    Phrase read(nullptr);
    // The written history has two entries. Since the count after reading is 2 and not 3, the entry
    // added here was replaced along with the rest of the old list.
    read.history.AddItem(new PhraseDefinition());
    CxBuffer in(buffer.buffer, buffer.offset);
    ASSERT_EQ(read.ReadHistoryChunk(in), 0);
    ASSERT_EQ(read.history.CountItems(), 2);
    EXPECT_EQ(read.history.ItemAt(1)->rotate, 1.0f);
    EXPECT_EQ(read.historyindex, 1);

    Phrase plain(nullptr);
    CxBuffer nothing;
    plain.WriteHistoryChunk(nothing);
    EXPECT_EQ(nothing.offset, 0);

    // A damaged entry is dropped and the entries after it still read.
    std::vector<uint8_t> bytes = BytesOf(buffer);
    // The first entry starts at byte 20 and its version word lies 8 bytes into it. Its size stays
    // intact, and of the two entries one is left.
    bytes[20 + 8] = 42; // the first entry's version word
    CxBuffer damaged(bytes.data(), int32(bytes.size()));
    Phrase partial(nullptr);
    ASSERT_EQ(partial.ReadHistoryChunk(damaged), 0);
    EXPECT_EQ(partial.history.CountItems(), 1);
}

TEST_F(PhraseChunkTest, NestingIsCapped) {
    // A descriptor holding a phrase whose definition holds the descriptor again, far deeper than any file.
    auto innermost = std::make_unique<Phrase>(nullptr);
    std::unique_ptr<Phrase> current = std::move(innermost);
    // Builds from the inside out: each round wraps the phrase made so far in a new one. The list
    // takes over the released pointer and has ownsItems set, so destroying the outermost phrase
    // frees the whole chain.
    for (int32 depth = 0; depth < 40; ++depth) {
        auto outer = std::make_unique<Phrase>(nullptr);
        outer->definition.flags = PhraseDefinition::kGenerated;
        outer->definition.name = "Percussion Generator";
        outer->definition.generator =
            std::make_unique<GeneratorDescriptor>(phrasechunks::MakePercussionPrototype());
        outer->definition.generator->phrases = std::make_unique<CxOwningList<Phrase>>();
        outer->definition.generator->phrases->ownsItems = true;
        outer->definition.generator->phrases->AddItem(current.release());
        current = std::move(outer);
    }
    const std::vector<uint8_t> bytes = Written(*current);
    Phrase read(nullptr);
    CxBuffer in(bytes.data(), int32(bytes.size()));
    EXPECT_EQ(read.ReadChunk(in), 0) << "the outer levels read; the ones past the cap are dropped";
    // Follows the first phrase of each descriptor downwards until one has no generator, no list or
    // an empty list. The bounds only require that some nesting survives and that not all 40 levels
    // do; the exact cap is not fixed here.
    int32 levels = 0;
    for (const Phrase* level = &read;
         level->definition.generator != nullptr && level->definition.generator->phrases != nullptr &&
         level->definition.generator->phrases->CountItems() > 0;
         level = level->definition.generator->phrases->ItemAt(0))
        ++levels;
    EXPECT_GT(levels, 3);
    EXPECT_LT(levels, 40);
}

// Every truncation and a few thousand corruptions of the golden images: each is refused without a change, or
// read and round-tripped, under the sanitizers.
template <typename T, typename Make, typename Read, typename Write>
void Mutate(const std::vector<uint8_t>& golden, Make make, Read read, Write write) {
    // Runs up to and including the full size, so the empty input and the undamaged image are
    // checked as well.
    for (size_t length = 0; length <= golden.size(); ++length)
        ASSERT_TRUE(phrasechunks::CheckChunkReader<T>(golden.data(), length, make, read, write)) << length;
    // The seed is fixed, so the round number printed on a failure leads back to the same damaged
    // bytes on the next run.
    std::mt19937 random(1234);
    for (int32 round = 0; round < 400; ++round) {
        // Each round starts from the intact image, so damage does not add up. One to four bytes
        // change: every third round writes 0xFF, which tends to make sizes and counts huge or
        // negative, and the other rounds write random values.
        std::vector<uint8_t> bytes = golden;
        const int32 changes = 1 + int32(random() % 4);
        for (int32 k = 0; k < changes; ++k) {
            const size_t at = random() % bytes.size();
            bytes[at] = round % 3 == 0 ? uint8(0xFF) : uint8(random());
        }
        ASSERT_TRUE(phrasechunks::CheckChunkReader<T>(bytes.data(), bytes.size(), make, read, write))
            << round;
    }
}

void MutatePhrase(const char* fixture) {
    // The three functions fit Phrase to the generic checker: read passes on the result of
    // ReadChunk, so a refusal is seen. The type has to be named in the call because no parameter
    // of Mutate lets the compiler deduce it.
    const auto make = [] { return std::make_unique<Phrase>(nullptr); };
    const auto read = [](Phrase& phrase, CxBuffer& buffer) { return phrase.ReadChunk(buffer); };
    const auto write = [](const Phrase& phrase, CxBuffer& buffer) { phrase.WriteChunk(buffer); };
    Mutate<Phrase>(ReadFixture(fixture), make, read, write);
}

TEST_F(PhraseChunkTest, DamagedNotesPhraseIsRefusedOrReadSafely) {
    MutatePhrase("every-kind.phrs");
}

TEST_F(PhraseChunkTest, DamagedGeneratedPhraseIsRefusedOrReadSafely) {
    MutatePhrase("generated.phrs");
}

TEST_F(PhraseChunkTest, ReadersNeverWriteTheirInput) {
    const std::vector<uint8_t> golden = ReadFixture("generated.phrs");
    // The copy is taken before reading and compared afterwards, so a reader that patched its input
    // in place would be noticed. The second read needs a new CxBuffer, because the first one's
    // offset now stands at the end.
    const std::vector<uint8_t> copy = golden;
    CxBuffer in(golden.data(), int32(golden.size()));
    Phrase phrase(nullptr);
    ASSERT_EQ(phrase.ReadChunk(in), 0);
    EXPECT_EQ(golden, copy);
    CxBuffer again(golden.data(), int32(golden.size()));
    Phrase second(nullptr);
    EXPECT_EQ(second.ReadChunk(again), 0) << "the same bytes read a second time";
}

} // namespace
