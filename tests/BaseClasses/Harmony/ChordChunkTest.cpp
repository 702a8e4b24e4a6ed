/*
 * Checks how a chord is written to and read from its binary 'chrd' chunk, across versions 1 to 7.
 * Build lays out a chunk by hand for a chosen version, ReadInto reads it into a chord, and Written
 * gives the bytes the chord saves. Many tests go round this loop and compare bytes, because equal
 * images cover all stored fields at once. A refused chunk must leave the chord as it was, so the
 * failure tests start from a filled chord and compare it afterwards.
 */
#include "HarmonyTestSupport.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/VoicingString.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8>;

using harmonytest::PutText;
using harmonytest::PutWord;

// Marks a count that Build should work out itself. It lies far from the small negative counts such
// as -5 and -4, which tests pass on purpose and which must reach the chunk unchanged.
constexpr int32 kAutomatic = -1000000;

// The stored fields of a 'chrd' chunk, laid out by version.
struct Fields {
    std::string name = "Major";
    std::string shortname = ",M,Maj";
    int32 kind = 0;
    // The meaning depends on the version: from 3 on it is the degree, in version 2 it says whether
    // the pitches carry an octave, and version 1 reads no degree from it.
    int32 degreeOrLegacy = 0;
    int32 bass = -1;
    // Packs three fields: the base in the low 16 bits, then one signed byte each for basealter and
    // bassalter.
    int32 rootWord = 0;
    int32 octave = -1;
    int32 count = kAutomatic;
    std::vector<int32> notes = {0, 4, 7};
    int32 voicingLength = kAutomatic;
    Bytes voicing = {0};
    int32 savedoctave = -10;
    Bytes saved = {0};
    int32 length = 0;
    // Stored the other way round from the chord's enabled flag, so 0 means enabled.
    int32 disabled = 0;
    int32 relative = 0;
    std::string text;
};

// size 0 means "the real size"; fieldsEnd receives the length before the final padding.
Bytes Build(int32 version, const Fields& f, int32 size = 0, size_t* fieldsEnd = nullptr) {
    Bytes bytes;
    // The size comes first but is known only at the end, so FinishChunk is given the bytes again
    // once all fields are in place.
    PutWord(bytes, size);
    bytes.insert(bytes.end(), {'c', 'h', 'r', 'd'});
    PutWord(bytes, version);
    PutText(bytes, f.name);
    PutText(bytes, f.shortname);
    PutWord(bytes, f.kind);
    PutWord(bytes, f.degreeOrLegacy);
    PutWord(bytes, f.bass);
    // Each version keeps the earlier fields in their order and adds its own, so the version checks
    // must stay in file order for the offsets to fit.
    if (version >= 3) {
        PutWord(bytes, f.rootWord);
        PutWord(bytes, f.octave);
    }
    // The count may differ from the notes that follow, which lets tests build chunks that
    // contradict themselves.
    PutWord(bytes, f.count != kAutomatic ? f.count : int32(f.notes.size()));
    for (int32 note : f.notes)
        PutWord(bytes, note);
    if (version >= 2) {
        PutWord(bytes, 0);
        PutWord(bytes, f.voicingLength != kAutomatic ? f.voicingLength : int32(f.voicing.size()));
        bytes.insert(bytes.end(), f.voicing.begin(), f.voicing.end());
    }
    if (version >= 4) {
        PutWord(bytes, f.savedoctave);
        PutWord(bytes, int32(f.saved.size()));
        bytes.insert(bytes.end(), f.saved.begin(), f.saved.end());
    }
    if (version >= 6) {
        PutWord(bytes, f.length);
        PutWord(bytes, f.disabled);
        PutWord(bytes, f.relative);
        PutWord(bytes, 0);
        PutWord(bytes, 0);
    }
    if (version >= 7)
        PutText(bytes, f.text);
    // Taken before FinishChunk so that padding is not counted; the truncation test needs this
    // border to tell a lost field from lost padding.
    if (fieldsEnd != nullptr)
        *fieldsEnd = bytes.size();
    harmonytest::FinishChunk(bytes, size);
    return bytes;
}

Bytes Written(const Chord& chord) {
    CxBuffer buffer;
    chord.WriteChunk(buffer);
    // The offset marks how much was written.
    return Bytes(buffer.buffer, buffer.buffer + buffer.offset);
}

// Reads from a block of exactly the given bytes, so that a read past them is caught.
int32 ReadInto(Chord& chord, const Bytes& bytes, int32* offsetAfter = nullptr) {
    std::vector<uint8> block(bytes);
    // An empty input becomes a null pointer with size 0, so that case is covered too.
    CxBuffer buffer(block.empty() ? nullptr : block.data(), int32(block.size()));
    const int32 result = chord.ReadChunk(buffer);
    if (offsetAfter != nullptr)
        *offsetAfter = buffer.offset;
    EXPECT_EQ(block, bytes) << "the reader wrote into its input";
    return result;
}

// The byte comparison covers the stored fields; name and note count are compared separately to
// give a readable failure.
void ExpectUnchanged(const Chord& after, const Chord& before) {
    EXPECT_EQ(Written(after), Written(before));
    EXPECT_STREQ(after.name, before.name);
    EXPECT_EQ(after.notecount, before.notecount);
}

// Gives fields values that differ from a default chord, such as octave 4, length 1920 and enabled
// false, so that a field lost on the way shows up.
Chord Sample() {
    Chord chord = Chord::ChordFromNotes("Dominant 7th", 4, std::vector<int16>{0, 4, 7, 10}.data(),
                                        Chord::kKeyboardChord, 2, false);
    std::strcpy(chord.shortname, "7,dom7");
    chord.degree = 1;
    chord.base = 6;
    chord.basealter = -1;
    chord.bassalter = 1;
    chord.octave = 4;
    chord.kind = 0;
    chord.SetVoicing(CxString(BuiltInVoicing(kVoicingSecondInversion)));
    chord.savedoctave = 3;
    SelectVoicingOffsets("0;-1;0", chord.savedvoicingdata);
    chord.length = 1920;
    chord.enabled = false;
    return chord;
}

} // namespace

TEST(ChordChunkTest, DefaultChordImage) {
    Bytes image;
    PutWord(image, 80);
    image.insert(image.end(), {'c', 'h', 'r', 'd'});
    PutWord(image, 7);
    image.insert(image.end(), {0, 0});
    // In order: kind, degree, bass, root word, octave, note count, a zero word and the voicing
    // length of 1, whose single byte follows.
    for (int32 word : {0, 0, -1, 0, -1, 0, 0, 1})
        PutWord(image, word);
    image.push_back(0);
    PutWord(image, -10);
    PutWord(image, 1);
    image.push_back(0);
    // Length, disabled, relative and two zero words.
    for (int32 i = 0; i < 5; ++i)
        PutWord(image, 0);
    // One byte ends the empty text and three pad the chunk from 77 to 80 bytes.
    image.insert(image.end(), {0, 0, 0, 0});
    ASSERT_EQ(image.size(), 80u);
    EXPECT_EQ(Written(Chord()), image);
}

TEST(ChordChunkTest, WriteReadWriteKeepsEveryStoredField) {
    Chord sample = Sample();
    // Fills the name to its longest length; the final byte stays zero because the earlier name was
    // short.
    std::memset(sample.name, 'n', Chord::kNameSize - 1);
    const Bytes first = Written(sample);
    // Root word: base 6, basealter -1, bassalter +1.
    const size_t rootAt = 12 + 128 + 7 + 12;
    EXPECT_EQ(Bytes(first.begin() + rootAt, first.begin() + rootAt + 4), (Bytes{0x06, 0x00, 0xFF, 0x01}));

    Chord read;
    int32 offset = 0;
    ASSERT_EQ(ReadInto(read, first, &offset), kCxOk);
    // The reader must stop behind the padding, where a following chunk would begin.
    EXPECT_EQ(offset, int32(first.size()));
    EXPECT_EQ(strnlen(read.name, Chord::kNameSize), size_t(Chord::kNameSize - 1));
    EXPECT_STREQ(read.shortname, "7,dom7");
    EXPECT_EQ(read.degree, 1);
    EXPECT_EQ(read.base, 6);
    EXPECT_EQ(read.basealter, -1);
    EXPECT_EQ(read.bass, 2);
    EXPECT_EQ(read.bassalter, 1);
    EXPECT_EQ(read.octave, 4);
    EXPECT_EQ(read.notecount, 4);
    EXPECT_EQ(read.notes[3], 10);
    EXPECT_FLOAT_EQ(read.harmony, sample.harmony);
    EXPECT_EQ(read.voicing, BuiltInVoicing(kVoicingSecondInversion));
    EXPECT_EQ(std::memcmp(read.voicingdata, sample.voicingdata, sizeof(read.voicingdata)), 0);
    EXPECT_EQ(read.savedoctave, 3);
    EXPECT_EQ(std::memcmp(read.savedvoicingdata, sample.savedvoicingdata, sizeof(read.savedvoicingdata)), 0);
    EXPECT_EQ(read.length, 1920);
    EXPECT_FALSE(read.enabled);
    // Writing the chord that was read must give the same bytes, which also covers fields not
    // compared above.
    EXPECT_EQ(Written(read), first);
}

TEST(ChordChunkTest, PaddingIsZeroAndChunksFollowEachOther) {
    CxBuffer buffer;
    // The old contents are not zero, so a padding byte that the writer skips instead of clearing
    // is seen.
    for (int32 i = 0; i < 200; ++i)
        buffer.WriteByte(0xAB);
    // An odd start makes the writer move to the next word boundary: the chunk begins at 4, and
    // bytes 1 to 3 are cleared.
    buffer.offset = 1;
    Chord a = Chord::ChordFromNotes("tmp", 0, nullptr, 0, -1, false);
    a.voicing.SetTo("V@0;0;0"); // 7 characters: the text ends off a word boundary
    a.WriteChunk(buffer);
    const int32 second = buffer.offset;
    Sample().WriteChunk(buffer);
    const int32 end = buffer.offset;
    EXPECT_EQ(std::vector<uint8>(buffer.buffer + 1, buffer.buffer + 4), (std::vector<uint8>{0, 0, 0}));
    int32 size = 0;
    std::memcpy(&size, buffer.buffer + 4, 4);
    // The size counts from the chunk's own first byte, including the size word and the padding.
    EXPECT_EQ(4 + size, second);
    EXPECT_EQ(second % 4, 0);
    const std::string written(reinterpret_cast<const char*>(buffer.buffer), size_t(second));
    // Seven characters and the terminator; whatever follows up to the next chunk is padding.
    const size_t textEnd = written.find("V@0;0;0") + 8;
    ASSERT_LT(textEnd, size_t(second));
    for (size_t i = textEnd; i < size_t(second); ++i)
        EXPECT_EQ(buffer.buffer[i], 0) << i;

    Bytes bytes(buffer.buffer, buffer.buffer + end);
    std::vector<uint8> block(bytes);
    CxBuffer reader(block.data(), int32(block.size()));
    // The reader starts at the same odd offset and has to align itself as the writer did.
    reader.offset = 1;
    Chord first;
    Chord next;
    ASSERT_EQ(first.ReadChunk(reader), kCxOk);
    EXPECT_EQ(reader.offset, second);
    ASSERT_EQ(next.ReadChunk(reader), kCxOk);
    EXPECT_EQ(reader.offset, end);
    EXPECT_STREQ(first.name, "Major");
    EXPECT_STREQ(next.name, "Dominant 7th");
    // No data is left, and reading on must report an error.
    EXPECT_EQ(next.ReadChunk(reader), kCxError);
}

TEST(ChordChunkTest, OlderVersionsReadTheirFields) {
    // Version 1 keeps what it does not store and drops the packed voicing.
    {
        Chord chord;
        // These values are set beforehand because version 1 has no place for them; they must still
        // be there after reading.
        chord.base = 5;
        chord.octave = 3;
        chord.savedoctave = 2;
        chord.voicing.SetTo("Keep@1;0;0");
        chord.voicingdata[0] = 0x01;
        chord.voicingdata[1] = 0x01;
        Fields f;
        f.degreeOrLegacy = 1;
        ASSERT_EQ(ReadInto(chord, Build(1, f)), kCxOk);
        EXPECT_STREQ(chord.name, "Major");
        EXPECT_EQ(chord.notecount, 3);
        EXPECT_EQ(chord.base, 5);
        EXPECT_EQ(chord.octave, 3);
        EXPECT_EQ(chord.degree, 0);
        EXPECT_EQ(chord.savedoctave, 2);
        EXPECT_EQ(chord.voicing, "Keep@1;0;0");
        // The text above survives, but its packed form is cleared.
        EXPECT_EQ(chord.voicingdata[0], 0);
    }
    // Version 2 stores pitches; the legacy word says whether they carry an octave.
    struct PitchCase {
        int32 legacy;
        std::vector<int32> stored;
        int32 octave;
        int16 base;
    };
    // Pitch 62 is 5 * 12 + 2, so the first case gives octave 5 and base 2. The second has no
    // octave and starts at 2. Taking off the first pitch leaves 0, 4, 7 in both.
    const PitchCase pitchCases[] = {{1, {62, 66, 69}, 5, 2}, {0, {2, 6, 9}, -1, 2}};
    for (const PitchCase& c : pitchCases) {
        Fields f;
        f.degreeOrLegacy = c.legacy;
        f.notes = c.stored;
        // Each group is a count followed by that many offsets, and a count of 0 ends the list: 1;
        // 0; 0.
        f.voicing = {0x01, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00};
        Chord chord;
        ASSERT_EQ(ReadInto(chord, Build(2, f)), kCxOk);
        EXPECT_EQ(chord.octave, c.octave);
        EXPECT_EQ(chord.base, c.base);
        EXPECT_EQ(std::vector<int16>(chord.notes, chord.notes + 3), (std::vector<int16>{0, 4, 7}));
        EXPECT_EQ(chord.voicingdata[1], 1);
    }
    // Versions 3 to 6 add degree data, the saved section, then length, enabled and relative.
    {
        Fields f;
        f.degreeOrLegacy = 1;
        // The low half is base 6, the next byte 0xFF is basealter -1, and the top byte leaves
        // bassalter at 0.
        f.rootWord = int32(0x00FF0006);
        f.octave = 4;
        f.bass = 3;
        f.voicing = {0x01, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00};
        f.savedoctave = 6;
        f.saved = {0xFF, 0x00};
        f.length = 960;
        f.disabled = 1;
        f.relative = 1;
        // The same fields serve all four versions, as Build leaves out what a version does not
        // store. The expectations then fall back to the values of a new chord.
        for (int32 version : {3, 4, 5, 6}) {
            Chord chord;
            ASSERT_EQ(ReadInto(chord, Build(version, f)), kCxOk) << version;
            EXPECT_EQ(chord.degree, 1);
            EXPECT_EQ(chord.base, 6);
            EXPECT_EQ(chord.basealter, -1);
            EXPECT_EQ(chord.bass, 3);
            EXPECT_EQ(chord.octave, 4);
            EXPECT_EQ(chord.voicingdata[3], 1);
            // No text is stored before version 7, so only the packed form is filled.
            EXPECT_EQ(chord.voicing, "");
            EXPECT_EQ(chord.savedoctave, version >= 4 ? 6 : Chord::kNothingSaved);
            EXPECT_EQ(chord.savedvoicingdata[0], version >= 4 ? 0xFF : 0);
            EXPECT_EQ(chord.length, version >= 6 ? 960 : 0);
            EXPECT_EQ(chord.enabled, version < 6);
            EXPECT_EQ(chord.relative, version >= 6 ? 1 : 0);
        }
    }
    // Version 7 takes the voicing from its text, also when the text is empty.
    {
        Fields f;
        // Contradicts the text on purpose: were the packed bytes used, the first voicing byte
        // would be 1.
        f.voicing = {0x01, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00};
        Chord chord;
        ASSERT_EQ(ReadInto(chord, Build(7, f)), kCxOk);
        EXPECT_EQ(chord.voicingdata[0], 0);
        f.text = BuiltInVoicing(kVoicingDropThird);
        ASSERT_EQ(ReadInto(chord, Build(7, f)), kCxOk);
        // The offsets pack to 01 00 01 FF 01 00 00, so index 3 holds the -1.
        EXPECT_EQ(chord.voicingdata[3], 0xFF); // 0;-1;0
    }
}

TEST(ChordChunkTest, VoicingOfAnOlderChunkSurvivesSaveAndReload) {
    Fields f;
    f.voicing = {0x01, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00};
    for (int32 version : {2, 3, 6}) {
        Chord old;
        ASSERT_EQ(ReadInto(old, Build(version, f)), kCxOk);
        const Bytes saved = Written(old);
        Chord reloaded;
        ASSERT_EQ(ReadInto(reloaded, saved), kCxOk);
        // Saving writes the current version, which needs a text, so one is made from the packed
        // offsets.
        EXPECT_EQ(reloaded.voicing, "Custom@1;0;0") << version;
        reloaded.Render(nullptr);
        // The offset 1 lifts the root from 60 to 72, while 64 and 67 stay.
        EXPECT_EQ(std::vector<int16>(reloaded.rendered, reloaded.rendered + reloaded.renderedcount),
                  (std::vector<int16>{64, 67, 72}));
        EXPECT_EQ(Written(reloaded), saved);
    }
}

// An older chunk's packed voicing is saved as a text; the section saved beside it is the one that text
// packs to, so the first save already reads back to the same chord and bytes. A group cut short by the
// section's stored length is dropped, not filled with offsets the chunk never held.
TEST(ChordChunkTest, OlderPackedVoicingSavesAsItReadsBack) {
    struct Case {
        const char* what;
        Bytes voicing;
        int32 voicingLength;
        const char* text;
    };
    // The first case reads as a group of two offsets, 0 and 1, then a group with 0, then the end.
    // In the second, 0x10 announces 16 offsets and none follow, so no group is left. In the third,
    // the group 1 is complete and only the one after it is dropped.
    const Case cases[] = {
        {"group with two offsets", {0x02, 0x00, 0x01, 0x01, 0x00, 0x00}, kAutomatic, "Custom@0,1;0"},
        {"group cut short", {0x10}, kAutomatic, ""},
        {"last group cut short", {0x01, 0x01, 0x02}, kAutomatic, "Custom@1"},
        {"end byte implied", {0x01, 0x01}, kAutomatic, "Custom@1"},
    };
    for (const Case& c : cases) {
        Fields f;
        f.name = "Minor";
        f.shortname = "m,min";
        // Base 9 with no alterations.
        f.rootWord = 9;
        f.notes = {0, 3, 7};
        f.voicing = c.voicing;
        f.voicingLength = c.voicingLength;
        Chord old = Chord::ChordFromText("C");
        ASSERT_EQ(ReadInto(old, Build(4, f)), kCxOk) << c.what;
        const Bytes saved = Written(old);
        Chord reloaded = Chord::ChordFromText("C");
        ASSERT_EQ(ReadInto(reloaded, saved), kCxOk) << c.what;
        EXPECT_EQ(reloaded.voicing, c.text) << c.what;
        EXPECT_EQ(Written(reloaded), saved) << c.what;
    }
}

// Versions before 6 store no `relative`: the chord keeps its own, and a chord in scale steps stays a
// degree chord, so that saving and reloading it gives the same chord.
TEST(ChordChunkTest, OlderChunkIntoAScaleStepChordKeepsItADegreeChord) {
    Fields f;
    // The chunk itself says that the chord is no degree chord, so the degree can only be kept
    // because of the chord's own relative value.
    f.degreeOrLegacy = 0;
    for (int32 version : {1, 2, 3, 5}) {
        Chord chord;
        chord.relative = 1;
        chord.degree = 1;
        ASSERT_EQ(ReadInto(chord, Build(version, f)), kCxOk);
        EXPECT_EQ(chord.relative, 1) << version;
        EXPECT_EQ(chord.degree, 1) << version;
        const Bytes saved = Written(chord);
        Chord reloaded;
        ASSERT_EQ(ReadInto(reloaded, saved), kCxOk);
        EXPECT_EQ(Written(reloaded), saved) << version;
    }
}

TEST(ChordChunkTest, RefusesChunksItCannotHold) {
    // A filled chord makes a partial read visible, since fields overwritten before the error would
    // differ.
    const Chord before = Sample();
    Fields f;
    f.text = "T@0;0;0";
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    {
        Bytes scal = Build(7, f);
        // The identifier follows the four-byte size word; everything else stays valid.
        std::memcpy(scal.data() + 4, "scal", 4);
        cases.push_back({"identifier", scal});
    }
    cases.push_back({"version 0", Build(0, f)});
    cases.push_back({"version 8", Build(8, f)});
    {
        Fields many = f;
        many.count = 33;
        // All 33 notes are really present, so the refusal comes from the count and not from data
        // running out.
        many.notes.assign(33, 1);
        cases.push_back({"33 notes", Build(7, many)});
        many.count = -5;
        many.notes.clear();
        cases.push_back({"negative note count", Build(7, many)});
    }
    {
        Fields big = f;
        big.voicing.assign(65, 0xFF);
        cases.push_back({"65 voicing bytes", Build(7, big)});
        // Back to a valid byte, so that the length alone is wrong in the next two cases.
        big.voicing = {0};
        big.voicingLength = -4;
        cases.push_back({"negative voicing length", Build(7, big)});
        big.voicingLength = 1000;
        cases.push_back({"voicing past the chunk", Build(7, big)});
    }
    // Size, identifier and version already take 12 bytes.
    cases.push_back({"size below the header", Build(7, f, 8)});
    cases.push_back({"size past the data", Build(7, f, 4096)});
    cases.push_back({"empty", Bytes{}});

    for (const Case& c : cases) {
        // Each case begins with a new copy, so one case cannot hide a change made by another.
        Chord chord = before;
        EXPECT_EQ(ReadInto(chord, c.bytes), kCxError) << c.what;
        ExpectUnchanged(chord, before);
    }
}

TEST(ChordChunkTest, RefusesEveryTruncation) {
    Fields f;
    f.notes = {0, 3, 7, 10};
    f.voicing = {0x01, 0x00, 0x01, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00};
    f.saved = {0x01, 0x01, 0x00};
    f.text = "Spread@0;1;0;0";
    const Chord before = Sample();
    // Running up to kChunkVersion lets the loop follow the current version without an edit here.
    for (int32 version = 1; version <= Chord::kChunkVersion; ++version) {
        size_t fieldsEnd = 0;
        const Bytes full = Build(version, f, 0, &fieldsEnd);
        {
            Chord chord = before;
            // The whole chunk has to be readable first; otherwise the errors below would prove
            // nothing about the cut.
            ASSERT_EQ(ReadInto(chord, full), kCxOk) << version;
        }
        for (size_t cut = 0; cut < full.size(); ++cut) {
            // Cut data that still claims the whole chunk, and a chunk whose size claims only the cut.
            const Bytes data(full.begin(), full.begin() + long(cut));
            Bytes patched = data;
            // Below four bytes there is no complete size word to change, and both forms are then
            // the same.
            if (patched.size() >= 4) {
                const int32 size = int32(cut);
                std::memcpy(patched.data(), &size, 4);
            }
            for (int32 form = 0; form < 2; ++form) {
                Chord chord = before;
                const int32 result = ReadInto(chord, form == 0 ? data : patched);
                // A cut before this border takes away part of a field and must fail in both forms.
                // Behind it only padding is lost: the form that still claims the full size must be
                // accepted, while the patched one is read without a fixed result, though ReadInto
                // still checks that its input stays unchanged.
                if (cut < fieldsEnd) {
                    EXPECT_EQ(result, kCxError)
                        << "version " << version << " cut " << cut << " form " << form;
                    ExpectUnchanged(chord, before);
                } else if (form == 0) {
                    // Only the final padding is missing at the end of the data.
                    EXPECT_EQ(result, kCxOk) << "version " << version << " cut " << cut;
                }
            }
        }
    }
}
