/*
 * Exercises drum maps from three sides: files read from a folder into a DrumMapDB, the pitch
 * tables a DrumMap derives from its note list, and the byte block it writes and reads back.
 * FillThree gives the DrumMap tests the same starting notes, so their expected indexes are
 * positions in its insertion order. The tables are derived data: adding notes leaves them unmade,
 * a look-up or RebuildShownNotes makes them, and a later edit of a note calls for another rebuild.
 */
#include "BaseClasses/Libraries/DrumMapDB.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// The note is heap allocated, so the list it is added to has to own it. snprintf cuts a name that
// does not fit the field and still ends it with a zero.
DrumNote* Note(const char* name, int16 number, int16 show) {
    auto* note = new DrumNote();
    std::snprintf(note->name, sizeof(note->name), "%s", name);
    note->note = number;
    note->show = show;
    return note;
}

// Kick 36 shown, Snare 38 hidden, Hat 42 shown.
void FillThree(DrumMap& map) {
    // Note allocates with new and nothing here deletes, so the list is made the owner before the
    // first note goes in.
    map.notes.owns_notes = 1;
    map.notes.AddItem(Note("Kick", 36, 1));
    map.notes.AddItem(Note("Snare", 38, 0));
    map.notes.AddItem(Note("Hat", 42, 1));
    std::snprintf(map.name, sizeof(map.name), "Standard");
}

TEST(DrumMapDBTest, FilesGiveOneDrumMapEachInFileOrder) {
    const fs::path folder = ProcessTempBase() / "vt-drummaps";
    // Files left by an aborted run would add records and upset the counts below, so the folder
    // starts empty.
    fs::remove_all(folder);
    fs::create_directories(folder / "Kits");
    // 80 characters are more than the name field holds; the first 63 survive. The line with
    // note=40 has no name and gives no note, so four note lines make three notes.
    const std::string longName(80, 'n');
    std::ofstream(folder / "Standard.qvDRUM") << "# my kit\r\n"
                                              << "name=\"Kick\"; note=36; show=1; \r\n"
                                              << "# between\r\n"
                                              << "name=\"" << longName << "\"; note=38; show=0; \r\n"
                                              << "note=40; show=1; \r\n"
                                              << "name=\"Hat\"; note=42; show=1; \r\n";
    // A file without a note line makes no record, which is why three files give a count of 2.
    std::ofstream(folder / "Kits" / "Comments.qvDRUM") << "# only comments\r\n#\r\n";
    std::ofstream(folder / "Kits" / "Brushes.qvDRUM") << "name=\"Swish\"; note=40; show=1; \r\n";
    DrumMapDB library(folder.c_str());
    ASSERT_EQ(library.CountRecords(), 2);
    DrumMap* standard = library.FindDrumMap("STANDARD");
    ASSERT_NE(standard, nullptr);
    EXPECT_STREQ(standard->name, "Standard");
    ASSERT_EQ(standard->notes.CountItems(), 3);
    EXPECT_STREQ(standard->notes.NoteAt(0)->name, "Kick");
    EXPECT_EQ(std::string(standard->notes.NoteAt(1)->name), longName.substr(0, 63));
    EXPECT_EQ(standard->notes.NoteAt(2)->note, 42);
    // The index counts hidden notes: 42 is the second shown pitch but stands at position 2 of the
    // note list.
    EXPECT_EQ(standard->ShownNoteIndex(42), 2);
    EXPECT_EQ(library.FindDrumMap("Comments"), nullptr);
    EXPECT_STREQ(library.GroupOfRecord(library.RecordAt(1)), "Kits");

    // The entries keep record order, not alphabetical order, so Standard comes before Brushes.
    const std::vector<DrumMenuEntry> chooser = library.DrumMapMenuEntries("Standard");
    ASSERT_EQ(chooser.size(), 2u);
    EXPECT_EQ(chooser[1].label, "Brushes");
    EXPECT_FALSE(chooser[1].marked);
    EXPECT_TRUE(chooser[0].marked);
    EXPECT_EQ(chooser[0].map, standard);
    fs::remove_all(folder);

    // Without a folder the library is empty, and the menu still gets one entry, marked but
    // disabled, instead of being blank.
    DrumMapDB empty(nullptr);
    const std::vector<DrumMenuEntry> none = empty.DrumMapMenuEntries("Standard");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].label, "None found");
    EXPECT_TRUE(none[0].marked);
    EXPECT_FALSE(none[0].enabled);
}

TEST(DrumMapTest, ShownNoteTables) {
    DrumMap map;
    FillThree(map);
    map.notes.AddItem(Note("Kick again", 36, 1));
    // -1 means the tables are not made yet. The ShownNoteIndex call below makes them: of four
    // notes the hidden Snare is left out, so slot 1 holds pitch 42 and shown_index[1] leads back
    // to list position 2.
    EXPECT_EQ(map.shown_count, -1);
    EXPECT_EQ(map.ShownNoteIndex(42), 2);
    EXPECT_EQ(map.shown_count, 3);
    EXPECT_EQ(map.shown_notes[0], 36);
    EXPECT_EQ(map.shown_notes[1], 42);
    EXPECT_EQ(map.shown_index[1], 2);
    EXPECT_EQ(map.ShownNoteIndex(38), -1);
    EXPECT_EQ(map.ShownNoteIndex(36), 0) << "the first of two equal notes";

    // More shown notes than the tables hold stop at the tables' size.
    DrumMap many;
    many.notes.owns_notes = 1;
    for (int32 i = 0; i < 200; ++i)
        many.notes.AddItem(Note("n", int16(i % 128), 1));
    many.RebuildShownNotes();
    EXPECT_EQ(many.shown_count, kMaxShownNotes);

    DrumMap copy;
    // Sharing hands over the same DrumNote pointers, while the copy still answers look-ups itself.
    // It is declared after map and so is destroyed before the notes' owner.
    copy.ShareNotesOf(map);
    EXPECT_EQ(copy.notes.NoteAt(0), map.notes.NoteAt(0));
    EXPECT_EQ(copy.ShownNoteIndex(42), 2);
}

// A pitch's drum is the first note on it, shown or hidden, whether the map's tables are made yet (a shared
// copy, a map being filled) or not; pitches outside 0 to 127 have none.
TEST(DrumMapTest, IndexOfPitchFindsTheFirstNoteOnThePitch) {
    DrumMap map;
    FillThree(map);
    map.notes.AddItem(Note("Kick again", 36, 1));
    // This note is in the list at index 4, yet looking up 200 must still give -1.
    map.notes.AddItem(Note("Out of range", 200, 1));
    DrumMap shared;
    shared.ShareNotesOf(map);
    const struct {
        int32 pitch;
        int32 index;
    } cases[] = {{36, 0}, {38, 1}, {42, 2}, {37, -1}, {0, -1}, {127, -1}, {-1, -1}, {128, -1}, {200, -1}};
    // The order matters: shared goes first, while neither map has tables, and the rebuild at the
    // end of that pass readies map for its own turn. Pitch 38 gives 1 in both passes, although
    // ShownNoteIndex gives -1 for a hidden note.
    for (const DrumMap* m : {static_cast<const DrumMap*>(&shared), static_cast<const DrumMap*>(&map)}) {
        for (const auto& c : cases)
            EXPECT_EQ(m->IndexOfPitch(c.pitch), c.index) << c.pitch << (m == &map ? " made" : " unmade");
        map.RebuildShownNotes();
    }
    // The tables follow the notes once they are made again.
    map.notes.NoteAt(1)->note = 40;
    map.RebuildShownNotes();
    EXPECT_EQ(map.IndexOfPitch(38), -1);
    EXPECT_EQ(map.IndexOfPitch(40), 1);
}

TEST(DrumMapTest, BlocksRoundTripAndShortOrHugeCountsStayInTheBlock) {
    DrumMap map;
    FillThree(map);
    CxBuffer out;
    map.Write(&out);
    const std::vector<uint8> bytes(out.buffer, out.buffer + out.offset);
    ASSERT_GE(bytes.size(), 4u);
    // Compared byte by byte, so the order of the leading tag's bytes is fixed too.
    EXPECT_EQ(std::vector<uint8>(bytes.begin(), bytes.begin() + 4),
              (std::vector<uint8>{0x30, 0x6D, 0x72, 0x64}));

    CxBuffer in(bytes.data(), int32(bytes.size()));
    DrumMap read;
    ASSERT_EQ(read.Read(&in), 0);
    EXPECT_STREQ(read.name, "Standard");
    ASSERT_EQ(read.notes.CountItems(), 3);
    EXPECT_STREQ(read.notes.NoteAt(1)->name, "Snare");
    EXPECT_EQ(read.notes.NoteAt(1)->show, 0);
    // Read makes the tables itself; no look-up has run on this map.
    EXPECT_EQ(read.shown_count, 2);
    EXPECT_EQ(in.Remaining(), 0);

    struct Case {
        const char* what;
        int32 count;
        int32 expectedNotes;
    };
    // Three notes of 13 to 14 bytes each: the count is cut to what the rest of the block can hold.
    for (const Case& c : {Case{"short", 5, 4}, Case{"huge", 0x7FFFFFFF, 4}, Case{"negative", -3, 0}}) {
        std::vector<uint8> changed = bytes;
        // The count follows the 4-byte tag and the name with its closing zero: 4 + 9 = 13. That
        // offset is not aligned for an int32, hence the memcpy.
        const size_t countAt = 4 + sizeof("Standard");
        std::memcpy(&changed[countAt], &c.count, 4);
        CxBuffer block(changed.data(), int32(changed.size()));
        DrumMap cut;
        ASSERT_EQ(cut.Read(&block), 0) << c.what;
        ASSERT_EQ(cut.notes.CountItems(), c.expectedNotes) << c.what;
        // The limit comes from the bytes left, not from the notes present, so a fourth note is
        // made after the block is used up, with no name and pitch 0.
        if (c.expectedNotes == 4) {
            EXPECT_STREQ(cut.notes.NoteAt(2)->name, "Hat");
            EXPECT_EQ(cut.notes.NoteAt(3)->note, 0);
            EXPECT_STREQ(cut.notes.NoteAt(3)->name, "");
        }
    }

    // Another block, or no data, leaves the map as it was.
    const uint8 other[] = {'t', 'r', 'a', 'k', 0, 0, 0, 0};
    CxBuffer wrong(other, int32(sizeof(other)));
    EXPECT_EQ(read.Read(&wrong), -1);
    EXPECT_EQ(read.notes.CountItems(), 3);
    CxBuffer nothing(other, 2);
    EXPECT_EQ(read.Read(&nothing), -1);
}

TEST(DrumMapTest, NoteMenusOfARow) {
    const std::vector<DrumMenuEntry> plain = DrumMapDB::NoteMenuEntries(nullptr, -10, true, true);
    // One heading, 128 pitches, then a separator, a second heading and 11 chord entries. The
    // heading shifts each pitch by one, so pitch 36 is at index 37.
    ASSERT_EQ(plain.size(), 1u + 128u + 13u);
    EXPECT_EQ(plain[0].label, "Please set a drum map in the track!");
    EXPECT_FALSE(plain[0].enabled);
    // rfind with position 0 tests for a prefix; the part after the slash is left unchecked.
    EXPECT_EQ(plain[1 + 36].label.rfind("Note 36/", 0), 0u);
    EXPECT_EQ(plain[1 + 36].label.substr(plain[1 + 36].label.size() - 14), " (Bass Drum 1)");
    EXPECT_EQ(plain[1 + 36].value, 36);
    EXPECT_EQ(plain[1 + 20].label.find('('), std::string::npos);
    EXPECT_TRUE(plain[129].separator);
    EXPECT_EQ(plain[130].label, "Chord Notes (Advanced Use):");
    EXPECT_EQ(plain[131].label, "Chord Root");
    EXPECT_EQ(plain[138].label, "Bass Note -1 Octave");
    EXPECT_TRUE(plain[138].marked);
    EXPECT_EQ(DrumMapDB::NoteMenuEntries(nullptr, 0, false, true).size(), 129u);

    DrumMap map;
    FillThree(map);
    const std::vector<DrumMenuEntry> kit = DrumMapDB::NoteMenuEntries(&map, 38, false, false);
    ASSERT_EQ(kit.size(), 3u) << "hidden notes are offered too";
    EXPECT_EQ(kit[1].label, "Snare");
    EXPECT_TRUE(kit[1].marked);
    const std::vector<DrumMenuEntry> numbered = DrumMapDB::NoteMenuEntries(&map, 38, false, true);
    EXPECT_EQ(numbered[0].label.rfind("Note 36/", 0), 0u);
    EXPECT_EQ(numbered[0].label.substr(numbered[0].label.size() - 7), " (Kick)");
    EXPECT_STREQ(GeneralMidiPercussionName(37), "Side Stick");
    // General MIDI percussion ends at 81. Beyond it the result is null, not an empty string, so
    // test it before printing.
    EXPECT_EQ(GeneralMidiPercussionName(82), nullptr);
}

} // namespace
