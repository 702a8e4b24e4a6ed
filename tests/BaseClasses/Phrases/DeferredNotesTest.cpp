#include "BaseClasses/Phrases/DeferredNotes.h"

#include "fuzz/PhraseChunkFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using phrasechunks::BytesOf;

class DeferredNotesTest : public ::testing::Test {
protected:
    phrasechunks::Prototypes prototypes;
};

// Three bytes first, so that every chunk after them starts on a padded offset as inside a composition.
void WritePrefixed(CxBuffer& buffer, const Phrase& phrase) {
    buffer.WriteBytes("abc", 3);
    phrase.WriteChunk(buffer);
    buffer.WriteInt32(0x7E57);
}

TEST_F(DeferredNotesTest, AHeldBackWriteAssemblesToThePlainImage) {
    struct Case {
        const char* name;
        std::function<void(Phrase&)> fill;
        bool holdsNotes;
    };
    const Case cases[] = {
        {"notes and flattened notes", [](Phrase& p) { phrasechunks::FillPhrase(p); }, true},
        {"generated with its history", [](Phrase& p) { phrasechunks::FillGeneratedPhrase(p); }, false},
        // Definitions and a phrase with notes inside a descriptor inside a definition: holes in nested
        // chunks.
        {"notes nested in a generator",
         [](Phrase& p) {
             phrasechunks::FillPhrase(p);
             p.definition.flags = PhraseDefinition::kGenerated;
             p.definition.generator = std::make_unique<GeneratorDescriptor>();
             phrasechunks::FillPercussionDescriptor(*p.definition.generator);
         },
         true},
        {"no notes at all", [](Phrase&) {}, false},
        {"a ghost of another phrase",
         [](Phrase& p) {
             static Phrase source(nullptr);
             source.id = 3;
             p.source = &source;
             p.definition.AddNote(PhraseNote(0, 64, 60, 100));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Phrase phrase(nullptr);
        c.fill(phrase);
        CxBuffer plain;
        WritePrefixed(plain, phrase);

        CxBuffer written;
        DeferredNotes held;
        held.Begin(written);
        WritePrefixed(written, phrase);
        held.End();
        EXPECT_EQ(held.HeldBytes() > 0, c.holdsNotes);
        EXPECT_EQ(int64(written.offset) + held.HeldBytes(), int64(plain.offset));
        std::vector<uint8> assembled;
        ASSERT_TRUE(held.Assemble(written.buffer, written.offset, assembled));
        EXPECT_EQ(assembled, BytesOf(plain));
    }
}

TEST_F(DeferredNotesTest, OnlyTheHeldBufferOnThisThreadIsHeldBack) {
    Phrase phrase(nullptr);
    phrasechunks::FillPhrase(phrase);
    const std::vector<uint8> plain = phrasechunks::Written(phrase);

    CxBuffer target;
    DeferredNotes held;
    held.Begin(target);
    // Another buffer written meanwhile (a plug-in's payload, a clipboard) is written whole.
    CxBuffer other;
    phrase.WriteChunk(other);
    EXPECT_EQ(BytesOf(other), plain);
    EXPECT_EQ(held.HeldBytes(), 0);
    held.End();
    // After End nothing is held back, even in the buffer that was.
    phrase.WriteChunk(target);
    EXPECT_EQ(BytesOf(target), plain);
    EXPECT_EQ(held.HeldBytes(), 0);

    // One begun inside another's write holds back its own buffer; the outer one then goes on.
    CxBuffer outer, inner;
    DeferredNotes outerHeld, innerHeld;
    outerHeld.Begin(outer);
    phrase.WriteChunk(outer);
    innerHeld.Begin(inner);
    phrase.WriteChunk(inner);
    innerHeld.End();
    phrase.WriteChunk(outer);
    outerHeld.End();
    std::vector<uint8> twice = plain;
    twice.insert(twice.end(), plain.begin(), plain.end());
    std::vector<uint8> assembled;
    ASSERT_TRUE(innerHeld.Assemble(inner.buffer, inner.offset, assembled));
    EXPECT_EQ(assembled, plain);
    ASSERT_TRUE(outerHeld.Assemble(outer.buffer, outer.offset, assembled));
    EXPECT_EQ(assembled, twice);

    // Places beyond the bytes given are refused rather than read past them.
    CxBuffer cut;
    DeferredNotes again;
    again.Begin(cut);
    phrase.WriteChunk(cut);
    again.End();
    ASSERT_GT(again.HeldBytes(), 0);
    std::vector<uint8> out;
    EXPECT_FALSE(again.Assemble(cut.buffer, 4, out));
    EXPECT_TRUE(out.empty());
}

// Copies are shared only with the last image taken with the same reuse: a stamp another reuse set proves
// nothing to this one, and a list written twice into one image shares its copy there.
TEST_F(DeferredNotesTest, AReusedCopyIsOnlyTheLastImageOfTheSameReuse) {
    Phrase phrase(nullptr);
    phrasechunks::FillPhrase(phrase);
    const std::vector<uint8> plain = phrasechunks::Written(phrase);
    const int64 notes = phrase.definition.CountNotes() + phrase.flattened.CountNotes();
    ASSERT_GT(phrase.definition.CountNotes(), 0);
    ASSERT_GT(phrase.flattened.CountNotes(), 0);

    DeferredNotes::NoteReuse first, second;
    // Each image: the notes it copied, and whether it assembles to the phrase written `times` times.
    auto take = [&](DeferredNotes::NoteReuse& reuse, int32 times) {
        CxBuffer written;
        DeferredNotes held;
        held.Begin(written, &reuse);
        for (int32 i = 0; i < times; ++i)
            phrase.WriteChunk(written);
        held.End();
        std::vector<uint8> expected;
        for (int32 i = 0; i < times; ++i)
            expected.insert(expected.end(), plain.begin(), plain.end());
        std::vector<uint8> assembled;
        EXPECT_TRUE(held.Assemble(written.buffer, written.offset, assembled));
        EXPECT_TRUE(assembled == expected) << "the image differs from the plain write";
        return reuse.CopiedNotes();
    };
    EXPECT_EQ(take(first, 2), notes);
    EXPECT_EQ(take(first, 1), 0);
    EXPECT_EQ(take(second, 1), notes);
    EXPECT_EQ(take(first, 1), notes);
    EXPECT_EQ(take(first, 1), 0);
    phrase.definition.NoteAt(0).notelength += 1;
    const std::vector<uint8> changed = phrasechunks::Written(phrase);
    EXPECT_NE(changed, plain);
    CxBuffer written;
    DeferredNotes held;
    held.Begin(written, &first);
    phrase.WriteChunk(written);
    held.End();
    EXPECT_EQ(first.CopiedNotes(), phrase.definition.CountNotes());
    std::vector<uint8> assembled;
    ASSERT_TRUE(held.Assemble(written.buffer, written.offset, assembled));
    EXPECT_EQ(assembled, changed);
}

// The copies an image makes stay alive while a later image shares one of them. Once the copies kept alive
// hold far more notes than the image uses, the next image copies every list afresh, letting the old ones
// go; the image after that shares again.
TEST_F(DeferredNotesTest, CopiesKeptAliveByOneSharedListAreDroppedByTheNextImage) {
    Phrase large(nullptr), small(nullptr);
    for (int32 i = 0; i < 70000; ++i)
        large.definition.AddNote(PhraseNote(i * 4, 2, 60, 90));
    small.definition.AddNote(PhraseNote(0, 100, 62, 80));
    const int64 smallNotes = small.definition.CountNotes();

    DeferredNotes::NoteReuse reuse;
    auto take = [&] {
        CxBuffer written;
        DeferredNotes held;
        held.Begin(written, &reuse);
        large.WriteChunk(written);
        small.WriteChunk(written);
        held.End();
        std::vector<uint8> assembled, plain = phrasechunks::Written(large),
                                      tail = phrasechunks::Written(small);
        plain.insert(plain.end(), tail.begin(), tail.end());
        EXPECT_TRUE(held.Assemble(written.buffer, written.offset, assembled));
        EXPECT_TRUE(assembled == plain) << "the image differs from the plain write";
        return reuse.CopiedNotes();
    };
    EXPECT_EQ(take(), 70000 + smallNotes);
    EXPECT_EQ(take(), 0);
    // The large list shrinks: its old copy lives on only in the generation the small list still shares.
    large.definition.notes.count = 1;
    EXPECT_EQ(take(), 1);
    EXPECT_EQ(take(), 1 + smallNotes) << "the unchanged list is copied again, so the old copies can go";
    EXPECT_EQ(take(), 0);
}

} // namespace
