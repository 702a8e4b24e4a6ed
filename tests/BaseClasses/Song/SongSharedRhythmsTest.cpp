/*
 * Covers the rhythms a song shares between phrases: the three it starts with, adding, finding and
 * renaming them by id, deriving one from a phrase, and the menu that offers them. Rhythms are
 * compared through the points in their first slot, read as pairs of tick and level. Menus are
 * flattened into plain lines, so a whole menu, including the fields in each item's message, can be
 * compared with a table in one step.
 */
#include "BaseClasses/Libraries/GeneratorMenus.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "SongTestSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace songtest;

class SongSharedRhythmsTest : public SongTest {
protected:
    // Tick and level of every onset of the rhythm.
    static std::vector<std::pair<int32, float>> Onsets(const GeneratorDescriptor& rhythm) {
        std::vector<std::pair<int32, float>> onsets;
        const ValueSlot& slot = rhythm.slots[0];
        for (int32 i = 0; i < slot.count; ++i)
            onsets.emplace_back(slot.Points()[i].tick, slot.Points()[i].value);
        return onsets;
    }
};

TEST_F(SongSharedRhythmsTest, NewSongHasThreeDefaultRhythms) {
    Song song;
    ASSERT_EQ(song.sharedRhythms.CountItems(), 3);
    const GeneratorDescriptor* first = song.FindSharedRhythm(1);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->explanation.Text(), "Shared Rhythm #1");
    EXPECT_STREQ(first->GetName(), "Manual Editing");
    // The rhythm's length counts beats, while its points are placed in ticks, 256 to the beat.
    EXPECT_EQ(first->length, 4);
    // Tick 384 is half a beat after the onset at 256; the others fall on whole beats. Levels are
    // negative codes here, not loudness values from 0 to 1.
    const std::vector<std::pair<int32, float>> expected = {
        {0, -1.0f}, {256, -2.0f}, {384, -2.0f}, {512, -1.0f}, {768, -1.0f}};
    EXPECT_EQ(Onsets(*first), expected);
    EXPECT_EQ(first->slots[0].Points()[0].length, 128);
    EXPECT_EQ(song.FindSharedRhythm(3)->length, 8);
    EXPECT_EQ(Onsets(*song.FindSharedRhythm(3)).size(), 8u);
    // Ids start at 1, and an id without a rhythm gives null.
    EXPECT_EQ(song.FindSharedRhythm(4), nullptr);
}

TEST_F(SongSharedRhythmsTest, AddedRhythmTakesTheNextIdAndOneOnsetPerBeat) {
    Song song;
    EXPECT_EQ(song.AddSharedRhythm(6, "Six", nullptr), 4);
    const GeneratorDescriptor* added = song.FindSharedRhythm(4);
    ASSERT_NE(added, nullptr);
    // The level is -1 on every fourth beat (ticks 0 and 1024) and -2 on the beats between.
    const std::vector<std::pair<int32, float>> expected = {{0, -1.0f},   {256, -2.0f},  {512, -2.0f},
                                                           {768, -2.0f}, {1024, -1.0f}, {1280, -2.0f}};
    EXPECT_EQ(Onsets(*added), expected);
    EXPECT_EQ(added->length, 6);

    // Ids follow the largest one: removing the largest lets it be taken again.
    song.sharedRhythms.RemoveItem(song.sharedRhythms.ItemAt(3));
    // Removing the rhythm from the list leaves it alive, so it is deleted here. It has to leave
    // the list first, or the song would keep a pointer to freed memory.
    delete added;
    // Ids 1 to 3 remain, so the next one is 3 + 1 = 4 again.
    EXPECT_EQ(song.AddSharedRhythm(4, "Again", nullptr), 4);
}

TEST_F(SongSharedRhythmsTest, NamesAndRenaming) {
    Song song;
    EXPECT_TRUE(song.HasSharedRhythmNamed("Shared Rhythm #2"));
    // Names are compared with regard to case.
    EXPECT_FALSE(song.HasSharedRhythmNamed("shared rhythm #2"));
    EXPECT_FALSE(song.HasSharedRhythmNamed(nullptr));
    song.RenameSharedRhythm(2, "Groove");
    EXPECT_TRUE(song.HasSharedRhythmNamed("Groove"));
    // Renaming an id that does not exist changes nothing.
    song.RenameSharedRhythm(9, "Nothing");
    EXPECT_FALSE(song.HasSharedRhythmNamed("Nothing"));
    song.RenameSharedRhythm(1, "");
    // Null is treated as an empty name: it matches nothing while each rhythm has a name, and
    // matches as soon as one is renamed to "".
    EXPECT_TRUE(song.HasSharedRhythmNamed(nullptr));
}

TEST_F(SongSharedRhythmsTest, RhythmFromAPhraseTakesItsOnsetsAndWholeBeats) {
    Song song;
    Phrase phrase(nullptr);
    // 896 ticks, or three and a half beats. The half beat is dropped, which gives a length of 3,
    // and the 8 beats passed to AddSharedRhythm do not count when a phrase is given.
    phrase.definition.length = 3 * 256 + 128;
    for (int32 tick : {0, 256, 640})
        phrase.definition.AddNote(PhraseNote(tick, 100, 60, -1));
    const int32 id = song.AddSharedRhythm(8, "From phrase", &phrase);
    const GeneratorDescriptor* rhythm = song.FindSharedRhythm(id);
    ASSERT_NE(rhythm, nullptr);
    EXPECT_EQ(rhythm->length, 3);
    ASSERT_EQ(Onsets(*rhythm).size(), 3u);
    // The onset at 640, two and a half beats in, keeps its exact tick; only the length is cut to
    // whole beats.
    EXPECT_EQ(Onsets(*rhythm)[2].first, 640);
}

// Label of each item ("-" for a separator) and which of the message fields it carries.
struct MenuLine {
    std::string label;
    int32 groupId;
    std::string flag;
    bool marked;
    // Compares the four fields, which lets whole vectors of lines be checked with one EXPECT_EQ.
    bool operator==(const MenuLine&) const = default;
};

// Turns a menu into comparable lines and checks on the way what each item that is not a separator
// must carry: a message of the right kind that still holds the caller's phrase pointer.
std::vector<MenuLine> Lines(const std::vector<GeneratorMenuItem>& menu, const int* phrase) {
    std::vector<MenuLine> lines;
    for (const GeneratorMenuItem& item : menu) {
        if (item.kind == GeneratorMenuItem::Kind::kSeparator) {
            lines.push_back({"-", 0, "", false});
            continue;
        }
        // The group id starts at -1, so a message without "groupid" shows up as a mismatch with
        // the expected table.
        MenuLine line{item.label.Text(), -1, "", item.marked};
        EXPECT_NE(item.message, nullptr) << line.label;
        // EXPECT_NE records the failure but does not stop, so the item is skipped before its
        // message is used.
        if (item.message == nullptr)
            continue;
        EXPECT_EQ(item.message->what, kSharedRhythmPicked);
        void* pointer = nullptr;
        EXPECT_EQ(item.message->FindPointer("phrase", &pointer), 0);
        EXPECT_EQ(pointer, phrase);
        item.message->FindInt32("groupid", &line.groupId);
        // The flags found are strung together. An item with two of them, such as "deleterename",
        // would therefore match no expected line.
        for (const char* flag : {"new", "delete", "rename"}) {
            bool value = false;
            // FindBool returns 0 when the field is there; a missing flag is normal and leaves the
            // text empty.
            if (item.message->FindBool(flag, &value) == 0) {
                EXPECT_TRUE(value);
                line.flag += flag;
            }
        }
        lines.push_back(line);
    }
    return lines;
}

TEST_F(SongSharedRhythmsTest, MenuListsRhythmsAndOffersActionsForTheCurrentOne) {
    Song song;
    // With a name other than the default "Manual Editing", the label also shows that name in front
    // of the beats.
    song.FindSharedRhythm(3)->name = "Euclidean Rhythm";
    song.FindSharedRhythm(3)->length = 4;
    // Only the address matters: it stands in for a phrase and is compared, never read through.
    const int phrase = 0;
    CxMessage message(kSharedRhythmPicked);
    message.AddPointer("phrase", &phrase);
    // A field left over from an earlier use of the message never reaches the action items.
    message.AddBool("rename", true);
    // Starts with two items to show that building replaces the menu's contents instead of adding
    // to them.
    std::vector<GeneratorMenuItem> menu(2);

    // Id 0 means no current rhythm: nothing is marked, and there is nothing to delete or rename.
    // The left-over "rename" does travel with the rhythm items, which copy the message's fields,
    // but not with "New".
    song.BuildSharedRhythmMenu(menu, 0, message, true, true);
    const std::vector<MenuLine> none = {
        {"Shared Rhythm #1 (4 beats)", 1, "rename", false},
        {"Shared Rhythm #2 (4 beats)", 2, "rename", false},
        {"Shared Rhythm #3 (Euclidean Rhythm, 4 beats)", 3, "rename", false},
        {"-", 0, "", false},
        {"New Shared Rhythm...", 0, "new", false},
    };
    EXPECT_EQ(Lines(menu, &phrase), none);

    // Without this the rhythm items would still carry "rename" and differ from the table below.
    message.RemoveName("rename");
    song.BuildSharedRhythmMenu(menu, 2, message, true, true);
    const std::vector<MenuLine> current = {
        {"Shared Rhythm #1 (4 beats)", 1, "", false},
        {"Shared Rhythm #2 (4 beats)", 2, "", true},
        {"Shared Rhythm #3 (Euclidean Rhythm, 4 beats)", 3, "", false},
        {"-", 0, "", false},
        {"New Shared Rhythm...", 2, "new", false},
        {"Delete Shared Rhythm...", 2, "delete", false},
        {"Rename 'Shared Rhythm #2'...", 2, "rename", false},
    };
    EXPECT_EQ(Lines(menu, &phrase), current);

    // Without the flags, and for an id no shared rhythm has, only the rhythms (and "New") remain.
    song.BuildSharedRhythmMenu(menu, 2, message, false, false);
    // With both flags off even the separator and "New" are gone, leaving the three rhythms.
    EXPECT_EQ(menu.size(), 3u);
    song.BuildSharedRhythmMenu(menu, 9, message, true, true);
    // Id 9 matches no rhythm, so Delete and Rename are left out: three rhythms, a separator and
    // "New" make five.
    ASSERT_EQ(menu.size(), 5u);
    EXPECT_STREQ(menu.back().label.Text(), "New Shared Rhythm...");
}

} // namespace
