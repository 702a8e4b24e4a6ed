/*
 * Checks how a chord progression is laid over the sections of a song: over one line by
 * AssignProgression, over the lines of a part by AssignProgressionToLines, and at a position by
 * Song::InsertChordsAt. A test builds a small tree of part, lines and sections, runs one of these
 * and reads back the lengths and chords of the sections. Failures arrive through a notifier that
 * SetUp installs and TearDown removes, and which is not tied to one song. Lengths are in ticks,
 * 256 to a beat, and chord roots are compared as semitones above C.
 */
#include "BaseClasses/ChordProgression/ChordProgression.h"

#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Song/SongTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace songtest;

struct Message {
    std::string title;
    std::string text;
};

// The cookie is the fixture's message list; the strings are copied into it, so the caller's
// buffers need not outlive the call.
void Record(const char* title, const char* text, void* cookie) {
    static_cast<std::vector<Message>*>(cookie)->push_back({title, text});
}

class ChordProgressionAssignTest : public SongTest {
protected:
    void SetUp() override {
        SongTest::SetUp();
        ResetGlobalRandomState();
        SetProgressionNotifier(Record, &messages);
    }
    void TearDown() override {
        // The notifier holds a pointer to this fixture's messages, so it must be cleared before
        // the fixture is destroyed.
        SetProgressionNotifier(nullptr, nullptr);
        SongTest::TearDown();
    }

    // With the default length of 0 the chords carry no duration and the assignment shares out the
    // beats; a length such as 512 asks for two beats per chord.
    static void Fill(ChordProgression& progression, std::initializer_list<const char*> chords,
                     int32 length = 0) {
        for (const char* text : chords) {
            Chord chord = Chord::ChordFromText(text);
            chord.length = length;
            progression.AddChord(chord);
        }
    }

    // The division rounds down, so a section of 502 ticks counts as one beat.
    static std::vector<int32> BeatsOf(const SongFragment* line) {
        std::vector<int32> beats;
        for (int32 i = 0; i < line->CountChildren(); ++i)
            beats.push_back(line->ChildAt(i)->length / 256);
        return beats;
    }

    static int32 Sum(const std::vector<int32>& values) {
        int32 sum = 0;
        for (int32 v : values)
            sum += v;
        return sum;
    }

    // A song of one part whose lines hold one section of the given beats each, in the signature.
    SongFragment* MakePart(std::initializer_list<int32> lineBeats, int32 beatsPerBar = 4) {
        SongFragment* part = Node("Part 1", {});
        for (int32 beats : lineBeats)
            part->AddChild(LineOf("", {"C"}, beats * 256));
        song.GetRoot()->AddChild(part);
        song.GetRoot()->beatsPerBar = beatsPerBar;
        song.GetRoot()->PrepareTree(nullptr, &song, 0);
        song.InvalidateAll();
        song.UpdateStructure();
        return song.GetRoot()->ChildAt(0);
    }

    Song song;
    std::vector<Message> messages;
};

} // namespace

TEST_F(ChordProgressionAssignTest, BeatsFollowTheSignatureAndTheConsonance) {
    // Twenty chords on 16 beats give only 16 sections, since none may be shorter than one beat.
    // Four chords on ten beats with three to the bar give three full bars and a last section
    // holding the one beat left over.
    const struct {
        int32 beatsPerBar;
        int32 chords;
        int32 beats;
        int32 sections;
        // Left empty where only the number of sections, their sum and the one-beat minimum are
        // checked.
        std::vector<int32> exact;
    } kCases[] = {
        {4, 4, 16, 4, {4, 4, 4, 4}}, {4, 3, 16, 3, {}},   {4, 5, 16, 5, {}},
        {4, 9, 16, 9, {}},           {4, 20, 16, 16, {}}, {3, 4, 12, 4, {3, 3, 3, 3}},
        {3, 4, 10, 4, {3, 3, 3, 1}},
    };
    const char* const kChords[] = {"C", "Dm", "Em", "F", "G", "Am", "Bdim", "C7", "Dm7", "E7"};
    for (const auto& c : kCases) {
        Song local;
        SongFragment* line = LineOf("Line 1", {"C"}, c.beats * 256);
        local.GetRoot()->AddChild(Node("Part 1", {line}));
        local.GetRoot()->beatsPerBar = c.beatsPerBar;
        local.InvalidateAll();
        local.UpdateStructure();
        ChordProgression progression;
        for (int32 i = 0; i < c.chords; ++i)
            progression.AddChord(Chord::ChordFromText(kChords[i % 10]));
        AssignProgression(&progression, line, 0, true);
        const std::vector<int32> beats = BeatsOf(line);
        EXPECT_EQ(int32(beats.size()), c.sections) << c.chords << "/" << c.beats;
        EXPECT_EQ(Sum(beats), c.beats) << c.chords << "/" << c.beats;
        if (!c.exact.empty()) {
            EXPECT_EQ(beats, c.exact);
        }
        for (int32 b : beats)
            EXPECT_GE(b, 1);
        EXPECT_STREQ(line->ChildAt(0)->name, "M0");
    }
    // Messages about the local songs above would land here too.
    EXPECT_TRUE(messages.empty());

    // Nine chords over 16 beats in 4/4: seven of two beats and a pair of one beat each.
    SongFragment* line = LineOf("Line 1", {"C"}, 16 * 256);
    song.GetRoot()->AddChild(Node("Part 1", {line}));
    ChordProgression nine;
    Fill(nine, {"C", "Dm", "Em", "F", "G", "Am", "Bdim", "C", "F"});
    AssignProgression(&nine, line, 16, true);
    const std::vector<int32> beats = BeatsOf(line);
    ASSERT_EQ(beats.size(), 9u);
    EXPECT_EQ(Sum(beats), 16);
    EXPECT_EQ(std::count(beats.begin(), beats.end(), 1), 2);
    // The one-beat pair is the least consonant chord (B diminished) and its left neighbour.
    EXPECT_EQ(beats[6], 1);
    EXPECT_EQ(beats[5], 1);
    EXPECT_STREQ(line->ChildAt(6)->chord.name, "Diminished");
}

TEST_F(ChordProgressionAssignTest, FailuresAreReportedAndTheAssignmentStillCompletes) {
    SongFragment* line = LineOf("Line 1", {"C"}, 12 * 256);
    song.GetRoot()->AddChild(Node("Part 1", {line}));
    ChordProgression one;
    Fill(one, {"G"});
    one.SetName("Solo");
    song.InvalidateAll();
    song.UpdateStructure();
    // One chord cannot be fitted to three bars of four beats without a report, but the report does
    // not end the work: the line still comes out as one section of 12 beats.
    AssignProgression(&one, line, 0, true);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Progression Error");
    EXPECT_EQ(
        messages[0].text,
        "Progression 'Solo' could not be assigned!\nSignature:4  Chords:1  Beats:12  LFI:0  Remained:4");
    EXPECT_EQ(BeatsOf(line), (std::vector<int32>{12}));

    ChordProgression empty;
    empty.SetName("Nothing");
    // With no chords to lay, the line keeps the section it had.
    AssignProgression(&empty, line, 0, true);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].title, "Fatal Error");
    EXPECT_EQ(messages[1].text, "No chords found in progression 'Nothing'");
    EXPECT_EQ(line->CountChildren(), 1);

    // A fragment of no length loses its children and gets none.
    SongFragment* zero = LineOf("Line 2", {}, 0);
    zero->AddChild(Section(0, "C"));
    song.GetRoot()->ChildAt(0)->AddChild(zero);
    AssignProgression(&one, zero, 0, false);
    EXPECT_EQ(zero->CountChildren(), 0);
}

TEST_F(ChordProgressionAssignTest, ChordSectionModeGroupsSurplusSectionsIntoRuns) {
    SongFragment* line = Node("Line 1", {});
    for (int32 beats : {4, 4, 2, 2, 4})
        line->AddChild(Section(beats * 256, "C"));
    song.GetRoot()->AddChild(Node("Part 1", {line}));
    ChordProgression three;
    Fill(three, {"Dm", "G", "Am"});
    // With -1 the existing sections keep their lengths and only their chords change. Three chords
    // on five sections leave two surplus sections, which join the first chord's run: Dm, Dm, Dm,
    // G, Am.
    AssignProgression(&three, line, -1, true);
    const char* const kNames[] = {"Minor", "Minor", "Minor", "Major", "Minor"};
    for (int32 i = 0; i < 5; ++i)
        EXPECT_STREQ(line->ChildAt(i)->chord.name, kNames[i]) << i;
    // The names cannot tell Dm from Am, so the roots are compared as well: 7 is G and 9 is A.
    EXPECT_EQ(line->ChildAt(3)->chord.base, 7);
    EXPECT_EQ(line->ChildAt(4)->chord.base, 9);
    EXPECT_EQ(BeatsOf(line), (std::vector<int32>{4, 4, 2, 2, 4}));

    ChordProgression five;
    Fill(five, {"D", "E", "F", "G", "A"});
    // As many chords as sections: each section takes one, so index 2 has F (5) and index 4 has A
    // (9).
    AssignProgression(&five, line, -1, true);
    EXPECT_EQ(line->ChildAt(2)->chord.base, 5);
    EXPECT_EQ(line->ChildAt(4)->chord.base, 9);
}

TEST_F(ChordProgressionAssignTest, ChordsWithLengthsArePlacedByTheSong) {
    SongFragment* part = MakePart({8});
    SongFragment* line = part->ChildAt(0);
    ChordProgression timed;
    Fill(timed, {"F", "G"}, 512);
    // Two chords of two beats cover half of the eight-beat line; the remaining four beats keep the
    // C it was built with.
    AssignProgression(&timed, line, 0, false);
    song.UpdateStructure();
    ASSERT_EQ(line->CountChildren(), 3);
    EXPECT_EQ(BeatsOf(line), (std::vector<int32>{2, 2, 4}));
    EXPECT_EQ(line->ChildAt(0)->chord.base, 5);
    EXPECT_EQ(line->ChildAt(1)->chord.base, 7);
    EXPECT_EQ(line->ChildAt(2)->chord.base, 0);
    EXPECT_EQ(line->length, 8 * 256);

    // Laid over the middle of a section: its head and tail stay.
    ChordProgression middle;
    Fill(middle, {"Am"}, 256);
    // The position is ten ticks past beat 5, inside the C section that runs from beat 4 to beat 8.
    // The chord lands on beat 5 itself, leaving one beat before it and two after. Without that
    // snapping the tail would be 502 ticks and count as one beat.
    song.InsertChordsAt(line->position + 5 * 256 + 10, middle.chords);
    EXPECT_EQ(BeatsOf(line), (std::vector<int32>{2, 2, 1, 1, 2}));
    EXPECT_EQ(line->ChildAt(3)->chord.base, 9);
    EXPECT_EQ(line->ChildAt(4)->chord.base, 0);
}

TEST_F(ChordProgressionAssignTest, SpreadingGivesEachLineItsShare) {
    SongFragment* part = MakePart({4, 4, 4, 4});
    // Chord 1 (F) is the most consonant of the three: it covers two lines.
    ChordProgression three;
    Fill(three, {"Bdim", "C", "Caug"});
    // Three chords go to four lines in order, so one has to fill two lines: C, at index 1, takes
    // the second and third.
    AssignProgressionToLines(&three, part, 0, false);
    const int32 kRoots[] = {11, 0, 0, 0};
    for (int32 j = 0; j < 4; ++j) {
        ASSERT_EQ(part->ChildAt(j)->CountChildren(), 1) << j;
        EXPECT_EQ(part->ChildAt(j)->ChildAt(0)->chord.base, kRoots[j]) << j;
        EXPECT_EQ(part->ChildAt(j)->ChildAt(0)->length, 4 * 256);
    }
    // C and C augmented share root 0, so only the name shows that the last line moved on to the
    // third chord.
    EXPECT_STREQ(part->ChildAt(3)->ChildAt(0)->chord.name, "Augmented");

    Song other;
    SongFragment* two = Node("Part 1", {LineOf("", {"C"}, 1024), LineOf("", {"C"}, 1024)});
    other.GetRoot()->AddChild(two);
    other.InvalidateAll();
    other.UpdateStructure();
    ChordProgression five;
    Fill(five, {"C", "D", "E", "F", "G"});
    // Five chords cannot be split evenly over two lines of four beats, so three and two are
    // accepted either way round.
    AssignProgressionToLines(&five, two, 0, false);
    const int32 first = two->ChildAt(0)->CountChildren();
    const int32 second = two->ChildAt(1)->CountChildren();
    EXPECT_EQ(first + second, 5);
    EXPECT_TRUE((first == 3 && second == 2) || (first == 2 && second == 3));
    // The order holds to the end: the last section of the last line has G, the fifth chord.
    EXPECT_EQ(two->ChildAt(1)->ChildAt(second - 1)->chord.base, 7);

    // With true as the last argument the lines no longer divide the five chords between them: both
    // get four sections, as many as their four beats can hold at one beat each.
    AssignProgressionToLines(&five, two, 0, true);
    EXPECT_EQ(two->ChildAt(0)->CountChildren(), 4);
    EXPECT_EQ(two->ChildAt(1)->CountChildren(), 4);

    // Lines that are all references: nothing is assigned and nothing divides by zero.
    Song refs;
    SongFragment* referencing = Node("Part 2", {LineOf("./Line 1", {"C"}), LineOf("/Part 1/Line 1", {"C"})});
    refs.GetRoot()->AddChild(referencing);
    AssignProgressionToLines(&five, referencing, 0, false);
    EXPECT_EQ(referencing->ChildAt(0)->ChildAt(0)->chord.base, 0);
    EXPECT_EQ(referencing->ChildAt(0)->CountChildren(), 1);
    // This part belongs to no song, so the test has to delete it itself.
    std::unique_ptr<SongFragment> childless(Node("Childless", {}));
    AssignProgressionToLines(&five, childless.get(), 0, false);
    EXPECT_EQ(childless->CountChildren(), 0);
}
