/*
 * Writes songs to memory images and files, reads them back and compares bytes, results and
 * restored values. A typical test builds a song, takes its image, may damage or scramble the
 * bytes, and reads them into a second Song; the fixture song has to come out of a round trip with
 * the same bytes. The clock and the time zone are held fixed, because the image stores the date
 * and two writes could differ otherwise. Read answers 0 for an image it accepts, repaired or not,
 * and -1 for one it refuses.
 */
#include "BaseClasses/Core/StepCounter.h"
#include "BaseClasses/Libraries/ScrambleBuffer.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "Platform/MidiPortsMemory.h"
#include "SongTestSupport.h"
#include "fuzz/SongFileFixtures.h"
#include "support/TempFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace songtest;
using songfixture::Image;

std::vector<uint8> FileBytes(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::vector<uint8>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Copies the bytes because words may lie at offsets that are not multiples of 4, such as the date
// at 38 in a new song. The caller makes sure that at + 4 stays inside the image.
uint32 Word(const std::vector<uint8>& bytes, size_t at) {
    uint32 value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

int32 ReadImage(Song& song, const std::vector<uint8>& bytes) {
    CxBuffer in(bytes.data(), int32(bytes.size()));
    return song.Read(in);
}

class SongFileTest : public SongTest {
protected:
    void SetUp() override {
        SongTest::SetUp();
        // The zone is kept so that TearDown can put it back for later tests in the process; with
        // mZone empty, TearDown removes the variable instead.
        if (const char* zone = std::getenv("TZ"))
            mZone = zone;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override {
        if (mZone.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", mZone.c_str(), 1);
        ::tzset();
        SetFileReplaceFunction(nullptr);
        SongTest::TearDown();
    }

    // A section at the tick, looked up after the structure is up to date.
    static const SongFragment* SectionAt(Song& song, int32 tick) { return song.FragmentAt(tick, -1); }

    CxManualClock clock;
    std::string mZone;
};

TEST_F(SongFileTest, NewSongImageMatchesItsGoldenBytes) {
    Song song;
    const std::vector<uint8> image = Image(song);
    ASSERT_GT(image.size(), 64u);
    EXPECT_EQ(Word(image, 0), image.size());
    EXPECT_EQ(std::memcmp(image.data() + 4, "VelQ", 4), 0);
    EXPECT_EQ(Word(image, 8), 6u);
    const char names[] = "Composition\0Composer Name\0";
    ASSERT_EQ(std::memcmp(image.data() + 12, names, sizeof(names) - 1), 0);
    // The two names take 26 bytes with their terminators, so the date starts at 38. sizeof also
    // counts the literal's own final zero, hence the - 1.
    const size_t time = 12 + sizeof(names) - 1;
    const uint32 expectedTime[] = {2024, 1, 1, 0, 0, 0, 1};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(Word(image, time + 4 * i), expectedTime[i]) << i;

    const std::string golden = std::string(VELLATONE_TEST_DATA) + "/Song/NewSong.qvCOMP";
    // With the variable set, the golden file is first written from the current image, so the
    // comparison below then holds the image against itself.
    if (std::getenv("VELLATONE_WRITE_GOLDEN") != nullptr)
        WriteFileAtomically(golden.c_str(), image.data(), image.size());
    EXPECT_EQ(image, FileBytes(golden));
}

TEST_F(SongFileTest, EveryNestedChunkStartsOnAWord) {
    Song song;
    songfixture::BuildFixtureSong(song);
    const std::vector<uint8> image = Image(song);
    for (const char* id : {"sngi", "scal", "cprg", "chrd", "frag", "ctrl"}) {
        bool found = false;
        // Goes byte by byte, not word by word, or a chunk off its boundary would be passed over
        // instead of reported. A size below 8 cannot be a chunk, as the size counts its own word
        // and the id.
        for (size_t at = 0; at + 8 <= image.size(); ++at) {
            if (std::memcmp(image.data() + at + 4, id, 4) == 0 && Word(image, at) >= 8) {
                found = true;
                EXPECT_EQ(at % 4, 0u) << id << " at " << at;
            }
        }
        EXPECT_TRUE(found) << id;
    }
}

TEST_F(SongFileTest, FixtureWritesReadsAndWritesTheSameBytes) {
    Song song;
    songfixture::BuildFixtureSong(song);
    const std::vector<uint8> first = Image(song);

    Song read;
    ASSERT_EQ(ReadImage(read, first), 0);
    EXPECT_EQ(Image(read), first);
    EXPECT_STREQ(read.GetName(), "Fixture Song");
    EXPECT_STREQ(read.GetComposer(), "Fixture Composer");
    EXPECT_EQ(read.progressionList.CountItems(), 2);
    EXPECT_EQ(read.sharedRhythms.CountItems(), 4);
    EXPECT_NE(read.FindSharedRhythm(4), nullptr);
    EXPECT_STREQ(read.activeViewPath, "/Part 1");
    EXPECT_EQ(read.loopOn, 1);
    EXPECT_EQ(read.rangeEnd, 4096);
    ASSERT_EQ(read.CountTracks(), 2);
    EXPECT_STREQ(read.TrackAt(0)->GetName().Text(), "Chords");
    EXPECT_EQ(read.TrackAt(0)->TrackPhraseCount(), song.TrackAt(0)->TrackPhraseCount());
    EXPECT_GE(read.TrackAt(0)->TrackPhraseCount(), 2);
    const Track* drums = read.TrackAt(1);
    EXPECT_EQ(drums->GetKind(), Track::kDrumTrack);
    EXPECT_EQ(drums->ownEnvelope, 1);
    EXPECT_EQ(drums->phraseEnvelope.GetValueAt(0, 512), 90.0f);
    EXPECT_EQ(drums->TrackPhraseCount(), 1);
    EXPECT_EQ(read.nextTrackId, 3);

    // The repeats keep their length and chords: Part 1 is 4096 ticks, its repeat follows it, and Part 2
    // ends with the repeated Line 2.
    ASSERT_EQ(read.GetRoot()->CountChildren(), 3);
    EXPECT_EQ(read.GetRoot()->ChildAt(1)->length, 4096);
    EXPECT_EQ(read.GetRoot()->length, song.GetRoot()->length);
    struct Case {
        int32 tick;
        int16 base;
    };
    const Case cases[] = {{0, 2},           {1024, 7},        {4096 + 1024, 7},      {4096 + 2048, 0},
                          {4096 + 2560, 9}, {8192 + 2048, 0}, {8192 + 2048 + 512, 9}};
    for (const Case& c : cases) {
        const SongFragment* section = SectionAt(read, c.tick);
        ASSERT_NE(section, nullptr) << c.tick;
        EXPECT_EQ(section->chord.base, c.base) << c.tick;
        EXPECT_EQ(SectionAt(song, c.tick)->chord.base, c.base) << c.tick;
    }
}

TEST_F(SongFileTest, RefusedImages) {
    Song song;
    std::vector<uint8> image = Image(song);
    std::vector<uint8> wrongId = image;
    // Byte 7 is the last letter of the id, byte 8 the low byte of the version. Versions 0 and 7
    // lie outside what is taken, and a total size of 4 is less than the size word and the id need.
    wrongId[7] = 'X';
    std::vector<uint8> version0 = image;
    version0[8] = 0;
    std::vector<uint8> version7 = image;
    version7[8] = 7;
    std::vector<uint8> tinySize = image;
    tinySize[0] = 4;
    tinySize[1] = tinySize[2] = tinySize[3] = 0;
    for (const std::vector<uint8>* bytes : {&wrongId, &version0, &version7, &tinySize}) {
        Song read;
        EXPECT_EQ(ReadImage(read, *bytes), -1);
    }
}

TEST_F(SongFileTest, EmptyTreeIsRepairedWithAPlaceholder) {
    Song song;
    Song read;
    // A new song has no parts, yet its image is not refused: the reader supplies one part, one
    // line and one section of 1024 ticks, so the tree it leaves is not empty.
    ASSERT_EQ(ReadImage(read, Image(song)), 0);
    SongFragment* root = read.GetRoot();
    ASSERT_EQ(root->CountChildren(), 1);
    EXPECT_STREQ(root->ChildAt(0)->GetName(), "Corrupted Part");
    ASSERT_EQ(root->ChildAt(0)->CountChildren(), 1);
    const SongFragment* line = root->ChildAt(0)->ChildAt(0);
    EXPECT_STREQ(line->GetName(), "Corrupted Line");
    ASSERT_EQ(line->CountChildren(), 1);
    EXPECT_STREQ(line->ChildAt(0)->GetName(), "AA");
    EXPECT_EQ(line->ChildAt(0)->length, 1024);
    EXPECT_STREQ(line->ChildAt(0)->chord.name, "Major");
    EXPECT_EQ(root->length, 1024);
}

// The root is never a reference. A composition named like one keeps its part in memory and in its file;
// an image whose root chunk carries such a name (the reader takes a reference as its names only) reads as a
// composition with the placeholder part.
TEST_F(SongFileTest, TheRootNeverStandsForAnotherFragment) {
    for (const char* title : {".Draft", "/Take 2"}) {
        SCOPED_TRACE(title);
        Song song;
        // The part is added straight to the root, so the structure is marked out of date and
        // updated by hand before the song is written.
        song.GetRoot()->AddChild(Node("Part 1", {LineOf("Line 1", {"C", "F"})}));
        song.SetName(title);
        song.InvalidateAll();
        song.UpdateStructure();
        ASSERT_EQ(song.GetRoot()->CountChildren(), 1);
        Song read;
        ASSERT_EQ(ReadImage(read, Image(song)), 0);
        EXPECT_STREQ(read.GetName(), title);
        ASSERT_EQ(read.GetRoot()->CountChildren(), 1);
        EXPECT_STREQ(read.GetRoot()->ChildAt(0)->GetName(), "Part 1");
    }
    Song song;
    std::vector<uint8> bytes = Image(song);
    // The song's name comes first, the root chunk's name after it.
    const std::string root("Composition\0", 12);
    const size_t at = std::string(bytes.begin(), bytes.end()).rfind(root);
    ASSERT_NE(at, std::string::npos);
    // The new name has the same 12 bytes with its terminator, so the sizes and offsets in the
    // image stay right.
    std::memcpy(bytes.data() + at, "./Elsewhere\0", 12);
    Song read;
    ASSERT_EQ(ReadImage(read, bytes), 0);
    EXPECT_FALSE(read.GetRoot()->IsReference());
    ASSERT_EQ(read.GetRoot()->CountChildren(), 1);
    EXPECT_STREQ(read.GetRoot()->ChildAt(0)->GetName(), "Corrupted Part");
}

TEST_F(SongFileTest, HeaderValuesAsTheReaderTakesThem) {
    Song song;
    song.rowHeight = 0;
    const std::vector<uint8> image = Image(song);
    Song read;
    ASSERT_EQ(ReadImage(read, image), 0);
    EXPECT_EQ(read.rowHeight, 160);

    // The note colouring: codes pass, old indexes go through the table (4 is the rendered kind with
    // velocity), anything else is the note kind.
    const size_t coloring = 12 + 26 + 7 * 4 + 4 * 4;
    // The offset is 82: header, names, seven date words and four more words. Should the layout
    // change, this stops the test before it patches some other field.
    ASSERT_EQ(Word(image, coloring), 139u);
    struct Case {
        uint32 stored;
        int32 read;
    };
    const Case cases[] = {{11, 11}, {141, 141}, {0, 11},  {1, 13}, {2, 139},
                          {3, 12},  {4, 141},   {5, 140}, {77, 12}};
    for (const Case& c : cases) {
        std::vector<uint8> patched = image;
        std::memcpy(patched.data() + coloring, &c.stored, 4);
        Song colored;
        ASSERT_EQ(ReadImage(colored, patched), 0);
        EXPECT_EQ(colored.noteColoring, c.read) << c.stored;
    }
}

TEST_F(SongFileTest, ReaderNeverWritesItsInputAndReadsScrambledImages) {
    Song song;
    songfixture::BuildFixtureSong(song);
    const std::vector<uint8> plain = Image(song);
    std::vector<uint8> scrambled = plain;
    ScrambleBuffer(scrambled.data(), uint32(scrambled.size()));
    // The plain id begins with V, whose high bit is clear; finding it set shows that the bytes
    // were really scrambled.
    ASSERT_NE(scrambled[4] & 0x80, 0);
    for (const std::vector<uint8>* bytes : {&plain, static_cast<const std::vector<uint8>*>(&scrambled)}) {
        const std::vector<uint8> before = *bytes;
        Song read;
        CxBuffer in(bytes->data(), int32(bytes->size()));
        ASSERT_EQ(read.Read(in), 0);
        // The whole image has to be consumed, and the input must stay unchanged even where it had
        // to be unscrambled to be read.
        EXPECT_EQ(in.offset, int32(bytes->size()));
        EXPECT_EQ(*bytes, before);
        EXPECT_EQ(Image(read), plain);
    }
}

TEST_F(SongFileTest, TruncationsAndBitFlipsGiveARefusalOrARepairedTree) {
    Song song;
    songfixture::BuildFixtureSong(song);
    const std::vector<uint8> image = Image(song);
    // Damage may lead to a refusal or to a repaired song, but a song that is accepted must have at
    // least one part and must be writable.
    auto check = [](const std::vector<uint8>& bytes, size_t where) {
        Song read;
        const int32 result = ReadImage(read, bytes);
        ASSERT_TRUE(result == 0 || result == -1) << where;
        if (result == 0) {
            EXPECT_GT(read.GetRoot()->CountChildren(), 0) << where;
            // What was read writes again.
            EXPECT_FALSE(Image(read).empty());
        }
    };
    // Every cut in the header and the tree, then every few bytes; a flip in every few bytes, the bit
    // moving along.
    for (size_t length = 0; length < image.size(); length += length < 1024 ? 1 : 5)
        check(std::vector<uint8>(image.begin(), image.begin() + int64(length)), length);
    // Steps of 3 against 8 bits reach each bit in turn: bytes 0, 3, 6, 9 flip bits 0, 3, 6, 1, and
    // after eight steps the order begins again.
    for (size_t at = 0; at < image.size(); at += 3) {
        std::vector<uint8> flipped = image;
        flipped[at] ^= uint8(1u << (at % 8));
        check(flipped, at);
    }
}

TEST_F(SongFileTest, AnImageCutShortReadsAsRepairedAndAnIntactOneDoesNot) {
    Song song;
    songfixture::BuildFixtureSong(song);
    const std::vector<uint8> image = Image(song);
    Song fresh;
    std::vector<uint8> scrambled = image;
    ScrambleBuffer(scrambled.data(), uint32(scrambled.size()));
    // The fresh song gets the placeholder part when read, which does not count as a repair; nor
    // does unscrambling.
    for (const std::vector<uint8>& intact : {image, Image(fresh), scrambled}) {
        Song read;
        ASSERT_EQ(ReadImage(read, intact), 0);
        EXPECT_FALSE(read.ReadRepaired());
    }
    // Cut in the header, the tree, the tracks and the envelopes: read as far as it goes, never as whole.
    int32 repaired = 0;
    // One Song takes all the reads of the loop, so a flag left from a cut image would show in the
    // intact read that follows.
    Song read;
    for (size_t length = 16; length < image.size(); length += 61) {
        // Cuts that are refused say nothing about the flag. The count after the loop makes sure
        // that enough cuts were accepted for the test to mean something.
        if (ReadImage(read, std::vector<uint8>(image.begin(), image.begin() + int64(length))) != 0)
            continue;
        EXPECT_TRUE(read.ReadRepaired()) << length;
        ++repaired;
        ASSERT_EQ(ReadImage(read, image), 0);
        EXPECT_FALSE(read.ReadRepaired()) << "each read says it for itself";
    }
    EXPECT_GT(repaired, 10);

    // Loaded from a file: read, flagged, and the file left as it was.
    TempFolder folder;
    const std::string path = folder / "cut.qvCOMP";
    const std::vector<uint8> cut(image.begin(), image.begin() + int64(image.size() / 2));
    ASSERT_EQ(WriteFileAtomically(path.c_str(), cut.data(), cut.size()), int64(cut.size()));
    Song loaded;
    ASSERT_EQ(loaded.Load(path.c_str()), 0);
    EXPECT_TRUE(loaded.ReadRepaired());
    EXPECT_EQ(FileBytes(path), cut);
}

// The image with one plug-in chunk appended inside it: version, number, bound track, file name, gain and
// a state chunk whose stored size is given.
std::vector<uint8> WithPluginChunk(std::vector<uint8> image, int32 version, uint32 stateSize) {
    CxBuffer payload;
    payload.WriteInt32(version);
    payload.WriteInt32(7);
    payload.WriteInt32(-1);
    payload.WriteString("synth.so");
    payload.WriteFloat(1.0f);
    // The nested state chunk has to start on a word, so the payload is padded up to it.
    while (payload.offset % 4 != 0)
        payload.WriteByte(0);
    // The stored size is the value under test; the state chunk really takes 16 bytes, 8 for size
    // and id and 8 for data.
    payload.WriteInt32(int32(stateSize));
    payload.WriteBytes("stat", 4);
    payload.WriteBytes("abcdefgh", 8);
    const uint32 size = uint32(payload.offset + 8);
    const uint8* sizeBytes = reinterpret_cast<const uint8*>(&size);
    image.insert(image.end(), sizeBytes, sizeBytes + 4);
    image.insert(image.end(), {'v', 's', 't', 'i'});
    image.insert(image.end(), payload.buffer, payload.buffer + payload.offset);
    // The image's first word holds its total size and has to grow with it, or the new chunk would
    // lie past the stated end.
    const uint32 total = uint32(image.size());
    std::memcpy(image.data(), &total, 4);
    return image;
}

TEST_F(SongFileTest, PluginChunksAreCheckedBeforeUse) {
    Song song;
    const std::vector<uint8> image = Image(song);
    struct Case {
        int32 version;
        uint32 stateSize;
        int32 result;
    };
    // A state size of 16 is exact, and 8 is a chunk without data. 4 is less than the chunk's own
    // header, 17 goes one byte past the payload, and 0xFFFFFFF0 would be -16 as a signed number.
    // Version 2 is refused with a size that version 3 passes.
    const Case cases[] = {{3, 16, 0}, {3, 8, 0}, {2, 16, -1}, {3, 4, -1}, {3, 17, -1}, {3, 0xFFFFFFF0u, -1}};
    for (const Case& c : cases) {
        Song read;
        EXPECT_EQ(ReadImage(read, WithPluginChunk(image, c.version, c.stateSize)), c.result)
            << c.version << " " << c.stateSize;
    }
}

TEST_F(SongFileTest, SaveAndLoadThroughTheScrambler) {
    TempFolder folder;
    const std::string path = folder / "Song.qvCOMP";
    Song song;
    songfixture::BuildFixtureSong(song);
    ASSERT_EQ(song.Save(path.c_str()), 0);
    const std::vector<uint8> stored = FileBytes(path);
    ASSERT_FALSE(stored.empty());
    // The file is stored scrambled, unlike the image in memory.
    EXPECT_NE(stored[4] & 0x80, 0);

    Song loaded;
    ASSERT_EQ(loaded.Load(path.c_str()), 0);
    EXPECT_STREQ(loaded.GetFilePath(), path.c_str());
    EXPECT_EQ(Image(loaded), Image(song));
    // The song's own path is used when none is given.
    loaded.SetName("Renamed");
    // Load remembered the path, so a save without one goes back to the same file.
    ASSERT_EQ(loaded.Save(nullptr), 0);
    Song again;
    ASSERT_EQ(again.Load(path.c_str()), 0);
    EXPECT_STREQ(again.GetName(), "Renamed");
}

TEST_F(SongFileTest, FailedSaveLeavesTheOldFileAsItWas) {
    TempFolder folder;
    const std::string path = folder / "Song.qvCOMP";
    Song song;
    ASSERT_EQ(song.Save(path.c_str()), 0);
    const std::vector<uint8> before = FileBytes(path);
    // The song is changed first; otherwise a save that did overwrite the file would leave the same
    // bytes and pass.
    songfixture::BuildFixtureSong(song);
    // Fails the step that puts the new file in the old one's place, after which the old bytes have
    // to be intact.
    SetFileReplaceFunction([](const char*, const char*) { return -1; });
    EXPECT_EQ(song.Save(path.c_str()), -1);
    SetFileReplaceFunction(nullptr);
    EXPECT_EQ(FileBytes(path), before);
    // No temporary file stays behind.
    int32 entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);

    Song unnamed;
    EXPECT_EQ(unnamed.Save(nullptr), -1);
    EXPECT_EQ(unnamed.Save((folder / "no/such/folder.qvCOMP").c_str()), -1);
}

// Names as they come from the file panel and the command line: a backslash is an ordinary byte of a
// name, a leading '-' too, and the longest name the file system takes saves (its temporary file is
// named to fit) and opens again; one past the limit is refused with the system's reason.
TEST_F(SongFileTest, UnusualNamesSaveAndOpenAgain) {
    TempFolder folder;
    // 252 bytes with the extension.
    const std::string longest = std::string(245, 'n') + ".qvCOMP";
    for (const std::string& name : {std::string("Verse\\Chorus.qvCOMP"), std::string("-dash.qvCOMP"),
                                    std::string("a\\b\\c"), longest}) {
        const std::string path = folder / name;
        Song song;
        songfixture::BuildFixtureSong(song);
        song.SetName(name.substr(0, 20).c_str());
        ASSERT_EQ(song.Save(path.c_str()), 0) << name << ": " << std::strerror(errno);
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << name;
        Song loaded;
        ASSERT_EQ(loaded.Load(path.c_str()), 0) << name;
        EXPECT_EQ(Image(loaded), Image(song)) << name;
        // Removed in each round so that the folder can be expected empty after the loop, which
        // shows that no backslash was taken as a folder separator.
        std::filesystem::remove(path);
    }
    // Nothing was written anywhere else (no folder "Verse" or "a").
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
    Song song;
    errno = 0;
    // Four more letters make 256 bytes, one over the 255 a name may have. errno is cleared first
    // because a successful call need not reset it.
    EXPECT_EQ(song.Save((folder / ("nnnn" + longest)).c_str()), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
}

// A save that cannot be made says why, in errno, and leaves nothing behind.
TEST_F(SongFileTest, AFailedSaveGivesTheSystemsReason) {
    TempFolder folder;
    const std::string vanished = folder / "gone";
    std::filesystem::create_directory(vanished);
    std::filesystem::remove(vanished);
    struct Case {
        std::string path;
        int reason;
    };
    std::vector<Case> cases = {{vanished + "/Song.qvCOMP", ENOENT}, {folder.Path(), EISDIR}};
    const std::string locked = folder / "locked";
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0500);
    // Root may write to a folder without write permission, so the case would not fail as expected
    // there.
    if (!TempFolder::RunningAsRoot())
        cases.push_back({locked + "/Song.qvCOMP", EACCES});
    for (const Case& c : cases) {
        Song song;
        errno = 0;
        EXPECT_EQ(song.Save(c.path.c_str()), -1) << c.path;
        EXPECT_EQ(errno, c.reason) << c.path << ": " << std::strerror(errno);
    }
    ::chmod(locked.c_str(), 0700);
}

TEST_F(SongFileTest, LoadRefusals) {
    TempFolder folder;
    Song song;
    // Loading without a path is not an error: it answers 0 and leaves the song without a path.
    EXPECT_EQ(song.Load(nullptr), 0);
    EXPECT_EQ(song.GetFilePath(), nullptr);
    EXPECT_EQ(song.Load((folder / "missing.qvCOMP").c_str()), -1);
    EXPECT_EQ(song.Load(folder.Path().c_str()), -1);
    const std::string garbage = folder / "garbage.qvCOMP";
    const char text[] = "not a composition";
    WriteFileAtomically(garbage.c_str(), text, sizeof(text));
    EXPECT_EQ(song.Load(garbage.c_str()), -1);
}

TEST_F(SongFileTest, PhrasesOfOneTickReadBackInTheOrderTheyWereWritten) {
    Song song;
    Build(song, {Node("Part 1", {LineOf("Line 1", {"C", "F"})})});
    Track* sources = song.CreateTrack(nullptr, 0);
    Track* track = song.CreateTrack(nullptr, 0);
    auto place = [](Track* on, int32 at) {
        auto* phrase = new Phrase(nullptr);
        phrase->SetLength(512);
        phrase->definition.AddNote(PhraseNote(0, 128, 60, 100));
        EXPECT_TRUE(on->AddPhrase(phrase, at));
        return phrase;
    };
    Phrase* source = place(sources, 0);
    // The ghost is numbered before the plain phrases of its tick, and its source lies on another track,
    // so the reader learns it is a ghost only once every track is read.
    Phrase* ghost = place(track, 1024);
    // A braced list is evaluated from left to right, so the two plain phrases are placed in this
    // order. The ghost was added first, yet is expected last: at one tick, plain phrases sort
    // before ghosts.
    const int32 expected[] = {place(track, 1024)->id, place(track, 1024)->id, ghost->id};
    ghost->source = source;
    ghost->sourcedetached = false;
    // source was set directly on the phrase and not through the track, so the track has to be told
    // to sort again.
    track->SetNeedsSort(true, true);
    for (int32 i = 0; i < 3; ++i)
        ASSERT_EQ(track->TrackPhraseAt(i)->id, expected[i]) << i;

    const std::vector<uint8> image = Image(song);
    Song read;
    ASSERT_EQ(ReadImage(read, image), 0);
    const Track* back = read.TrackAt(1);
    ASSERT_EQ(back->TrackPhraseCount(), 3);
    for (int32 i = 0; i < 3; ++i)
        EXPECT_EQ(back->TrackPhraseAt(i)->id, expected[i]) << i;
    EXPECT_EQ(back->TrackPhraseAt(2)->source, read.TrackAt(0)->TrackPhraseAt(0));
    EXPECT_EQ(Image(read), image);
}

// Links to source phrases, on the phrase's own track and on another, resolve in steps that grow with the
// phrases read, not with their square: a song twice as long costs about twice the steps.
TEST_F(SongFileTest, LinksResolveInStepsLinearInThePhrases) {
    auto stepsToRead = [](int32 bars) {
        Song song;
        Build(song, {Node("Part 1", {Node("Line 1", {Section(bars * 1024, "C")})})});
        Track* first = song.CreateTrack(nullptr, 0);
        Track* second = song.CreateTrack(nullptr, 0);
        // With 200 bars, phrases 0 to 99 of the first track are sources and 100 to 199 point to
        // them, 199 to 99.
        std::vector<Phrase*> sources;
        for (int32 bar = 0; bar < bars; ++bar) {
            for (Track* track : {first, second}) {
                auto* phrase = new Phrase(nullptr);
                phrase->SetLength(512);
                phrase->definition.AddNote(PhraseNote(0, 128, 60 + bar % 12, 100));
                EXPECT_TRUE(track->AddPhrase(phrase, bar * 1024));
                // The second half of the first track repeats its first half; the second track follows
                // the first bar by bar.
                if (track == first && bar < bars / 2)
                    sources.push_back(phrase);
                else if (track == first)
                    phrase->source = sources[size_t(bar - bars / 2)];
                else
                    phrase->source = first->TrackPhraseAt(bar);
            }
        }
        first->SetNeedsSort(true, true);
        second->SetNeedsSort(true, true);
        const std::vector<uint8> image = Image(song);
        Song read;
        // Reset right before the read, so building and writing the song are not counted.
        StepCounter::Reset();
        EXPECT_EQ(ReadImage(read, image), 0);
        const int64 steps = StepCounter::Count();
        const Track* back = read.TrackAt(0);
        const Track* other = read.TrackAt(1);
        EXPECT_EQ(back->TrackPhraseAt(bars - 1)->source, back->TrackPhraseAt(bars / 2 - 1));
        EXPECT_EQ(other->TrackPhraseAt(1)->source, back->TrackPhraseAt(1));
        EXPECT_EQ(Image(read), image);
        return steps;
    };
    const int64 small = stepsToRead(200);
    const int64 large = stepsToRead(800);
    // Four times the bars should cost about four times the steps; 5 leaves some room, while
    // quadratic work would give about 16. The second bound is 12800 steps for 1600 phrases, 8 a
    // phrase.
    EXPECT_LE(large, 5 * small) << small << " steps for 200 bars";
    EXPECT_LE(large, 16 * 800);
}

TEST_F(SongFileTest, StoredMidiOutputIsOpenedByNameAndClosedWithItsTrack) {
    Song song;
    Build(song, {Node("Part 1", {LineOf("Line 1", {"C"})})});
    Track* routed = song.CreateTrack(nullptr, 0);
    // Just one output is added below, so number 5 cannot be what finds it; the name has to.
    routed->midiPort = 5;
    routed->SetMidiPortName("Synth Out");
    Track* missing = song.CreateTrack(nullptr, 0);
    missing->midiPort = 6;
    missing->SetMidiPortName("Gone");
    const std::vector<uint8> image = Image(song);

    auto ports = std::make_unique<MidiPortsMemory>();
    // The ports move into the engine, so a plain pointer is kept for counting. It is good until
    // SetMidiEngine(nullptr) drops the engine, and the last count has to come before that.
    MidiPortsMemory* memory = ports.get();
    memory->AddOutput("Synth Out");
    SetMidiEngine(std::make_unique<RTMidiEngine>(std::move(ports), false));
    {
        // The inner block ends the song's life, so the count after it shows whether its tracks
        // closed their output.
        Song read;
        ASSERT_EQ(ReadImage(read, image), 0);
        ASSERT_EQ(read.CountTracks(), 2);
        EXPECT_GE(read.TrackAt(0)->midiPort, 0);
        EXPECT_STREQ(read.TrackAt(0)->GetMidiPortName(), "Synth Out");
        // An output that does not exist leaves the track with -1 and does not make the reader
        // refuse the song.
        EXPECT_EQ(read.TrackAt(1)->midiPort, -1);
        EXPECT_EQ(memory->CountOpenOutputs(), 1);
        // Reading again gives back the outputs of the tracks it replaces.
        ASSERT_EQ(ReadImage(read, image), 0);
        EXPECT_EQ(memory->CountOpenOutputs(), 1);
    }
    EXPECT_EQ(memory->CountOpenOutputs(), 0);
    SetMidiEngine(nullptr);
}

} // namespace
