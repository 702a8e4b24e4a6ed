/*
 * Exercises the calls that edit, search, convert and randomize a descriptor's points. WithPoints
 * puts exact points into slot 0 and PointsOf reads them back as stored, so many expectations are
 * plain lists of tick and value. Point positions are in ticks, 256 to a beat, while the
 * descriptor's own length is in beats. The test of random values resets the global generator at
 * both ends, since its results depend on the words drawn.
 */
#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Gives the tick first, then the value, in stored order without sorting, so that a wrong order
// shows too. It indexes the slots directly, so the parameter must be a valid index.
std::vector<std::pair<int32, float>> PointsOf(const GeneratorDescriptor& descriptor, int32 parameter) {
    std::vector<std::pair<int32, float>> out;
    for (int32 i = 0; i < descriptor.slots[parameter].count; ++i)
        out.emplace_back(descriptor.slots[parameter].Points()[i].tick,
                         descriptor.slots[parameter].Points()[i].value);
    return out;
}

// ClearPoints is needed because AddParameter gives the new parameter a point with its default
// value. AppendPoint adds at the end without sorting, which lets a test build a list that is out
// of order, such as 250 followed by 200.
GeneratorDescriptor WithPoints(const std::vector<std::pair<int32, float>>& points) {
    GeneratorDescriptor descriptor;
    ParameterDefinition definition;
    definition.key = "p";
    descriptor.AddParameter(definition, 0.0f);
    descriptor.ClearPoints(0);
    for (const auto& [tick, value] : points)
        descriptor.AppendPoint(0, tick, value, 0);
    return descriptor;
}

TEST(GeneratorDescriptorPointsTest, TimeEdits) {
    GeneratorDescriptor deleted = WithPoints({{0, 1}, {256, 2}, {384, 3}, {512, 4}, {768, 5}});
    // The point at the start of the span survives. Those at 384 and 512 go, and 768 moves 256
    // ticks back to 512.
    deleted.DeleteTime(0, 256, 256);
    EXPECT_EQ(PointsOf(deleted, 0), (std::vector<std::pair<int32, float>>{{0, 1}, {256, 2}, {512, 5}}));

    GeneratorDescriptor inserted = WithPoints({{0, 1}, {256, 2}, {300, 3}});
    // A point exactly at the insertion tick stays where it is; the later one moves from 300 to
    // 400.
    inserted.InsertTime(0, 256, 100);
    EXPECT_EQ(PointsOf(inserted, 0), (std::vector<std::pair<int32, float>>{{0, 1}, {256, 2}, {400, 3}}));

    GeneratorDescriptor duplicated = WithPoints({{0, 1}, {128, 2}, {640, 3}});
    // The point after the span moves by the span's length, from 640 to 1152, and the copy of 128
    // lands at 640. The point at the very start gets no copy, so nothing appears at 512.
    duplicated.DuplicateTime(0, 0, 512);
    EXPECT_EQ(PointsOf(duplicated, 0),
              (std::vector<std::pair<int32, float>>{{0, 1}, {128, 2}, {640, 2}, {1152, 3}}));

    GeneratorDescriptor copied = WithPoints({{0, 1}, {100, 2}, {300, 3}});
    // The points at 0 and 100 are copied to 300 and 400. The copy replaces the point already at
    // 300, so its value goes from 3 to 1 and no tick occurs twice.
    copied.CopyPoints(0, 0, 200, 300);
    EXPECT_EQ(PointsOf(copied, 0),
              (std::vector<std::pair<int32, float>>{{0, 1}, {100, 2}, {300, 1}, {400, 2}}));
}

TEST(GeneratorDescriptorPointsTest, RemovalAndSearch) {
    GeneratorDescriptor between = WithPoints({{0, 1}, {128, 2}, {200, 3}, {512, 4}, {600, 5}});
    // The bounds come here with the later one first, and the points on them are kept: only the one
    // at 200 goes.
    between.RemovePointsBetween(0, 512, 128);
    EXPECT_EQ(PointsOf(between, 0),
              (std::vector<std::pair<int32, float>>{{0, 1}, {128, 2}, {512, 4}, {600, 5}}));
    float value = 0;
    EXPECT_EQ(between.LatestPoint(0, &value), 600);
    EXPECT_EQ(value, 5.0f);
    EXPECT_EQ(between.EarliestPoint(0, &value), 0);
    EXPECT_EQ(value, 1.0f);
    // Index -1 takes away all points but one, so four become one, whereas ClearPoints below leaves
    // none.
    between.RemovePoint(0, -1);
    EXPECT_EQ(between.slots[0].count, 1);
    between.ClearPoints(0);
    // With no points left the search gives tick 0 and also writes 0 to the value, so the 1.0 of
    // the earlier call doesn't linger.
    EXPECT_EQ(between.LatestPoint(0, &value), 0);
    EXPECT_EQ(value, 0.0f);

    // Point 1 stands at 250, past its neighbour at 200. The neighbour it has passed is removed,
    // and the result is the index the point ends up at: 1 here, but 0 in the backward case, where
    // the point in front of it goes.
    GeneratorDescriptor forward = WithPoints({{0, 0}, {250, 1}, {200, 2}, {300, 3}});
    EXPECT_EQ(forward.RemoveOvertakenPoints(0, 1), 1);
    EXPECT_EQ(PointsOf(forward, 0), (std::vector<std::pair<int32, float>>{{0, 0}, {250, 1}, {300, 3}}));
    GeneratorDescriptor backward = WithPoints({{0, 0}, {-10, 1}, {200, 2}, {300, 3}});
    EXPECT_EQ(backward.RemoveOvertakenPoints(0, 1), 0);
    EXPECT_EQ(PointsOf(backward, 0), (std::vector<std::pair<int32, float>>{{-10, 1}, {200, 2}, {300, 3}}));
}

TEST(GeneratorDescriptorPointsTest, RhythmPointsAndLengths) {
    GeneratorDescriptor rhythm = WithPoints({{0, 2.0f}, {256, 200.0f}, {512, -1.0f}});
    rhythm.slots[0].Points()[0].length = 128;
    rhythm.slots[0].Points()[2].length = 300;
    PhraseDefinition notes;
    // This note has to be gone afterwards. The count of 3 covers the three points alone, so
    // PointsToNotes replaces the contents instead of adding to them.
    notes.AddNote(PhraseNote(0, 1, 2, 3));
    rhythm.PointsToNotes(0, notes);
    ASSERT_EQ(notes.CountNotes(), 3);
    // The value 2.0 becomes the negative level code -2, -1.0 already is such a code and stays, and
    // 200.0 is limited to 127.
    EXPECT_EQ(notes.NoteAt(0).level, -2);
    EXPECT_EQ(notes.NoteAt(1).level, 127);
    EXPECT_EQ(notes.NoteAt(2).level, -1);
    EXPECT_EQ(notes.NoteAt(0).noteflags, 0x4010u);
    EXPECT_EQ(notes.flags, 1u);
    EXPECT_EQ(notes.length, 1024) << "the end 812 rounded up to a beat";

    GeneratorDescriptor lengths = WithPoints({{0, 1}, {256, 1}, {1024, 1}});
    // Each point reaches to the next one: 256 - 0 = 256 and 1024 - 256 = 768. The last point lies
    // on the end itself, which would leave it nothing, and gets 64.
    lengths.FillPointLengths(0, 1024);
    EXPECT_EQ(lengths.slots[0].Points()[0].length, 256);
    EXPECT_EQ(lengths.slots[0].Points()[1].length, 768);
    EXPECT_EQ(lengths.slots[0].Points()[2].length, 64);
}

TEST(GeneratorDescriptorPointsTest, RandomValues) {
    // The expected values depend on which words are drawn, so the generator has to start from its
    // initial state.
    ResetGlobalRandomState();
    GeneratorDescriptor descriptor;
    ParameterDefinition whole;
    whole.key = "count";
    whole.format = "%.0f";
    whole.randomLow = 1.0f;
    whole.randomHigh = 4.0f;
    descriptor.AddParameter(whole, 0.0f);
    ParameterDefinition split;
    split.key = "split";
    split.kind = 5;
    split.maximum = 10.0f;
    // Equal bounds fix the result whatever word is drawn: the first point gets 2 and the second
    // what the maximum leaves, 10 - 2 = 8.
    split.randomLow = 2.0f;
    split.randomHigh = 2.0f;
    descriptor.AddParameter(split, 0.0f);
    // AddParameter has made the first point; this adds the second at the same tick.
    descriptor.AppendPoint(1, 0, 0.0f, 0);
    ParameterDefinition choice;
    choice.key = "choice";
    choice.kind = ParameterDefinition::kKindChoice;
    descriptor.AddParameter(choice, 3.0f);
    // Three values (kind 4): the first two from their ranges, the third what the maximum leaves.
    ParameterDefinition three;
    three.key = "three";
    three.kind = 4;
    three.maximum = 10.0f;
    three.randomLow = three.randomHigh = 3.0f;
    three.randomLow2 = three.randomHigh2 = 4.0f;
    descriptor.AddParameter(three, 0.0f);
    descriptor.AppendPoint(3, 0, 0.0f, 0);
    descriptor.AppendPoint(3, 0, 0.0f, 0);
    descriptor.Randomize();
    // The ranges fix the first two values at 3 and 4, which leaves 10 - 3 - 4 = 3 for the third.
    EXPECT_EQ(descriptor.slots[3].Points()[0].value, 3.0f);
    EXPECT_EQ(descriptor.slots[3].Points()[1].value, 4.0f);
    EXPECT_EQ(descriptor.slots[3].Points()[2].value, 3.0f);
    // Changed by hand so that FreezeRandomRanges has to take 6 from the point; the old range would
    // still say 4.
    descriptor.slots[3].Points()[1].value = 6.0f;
    // 0x53BD8462 & 0x7FFF = 1122: 1 + 1122/32768 x 3.99 rounded down.
    EXPECT_EQ(descriptor.GetValueAt(0, 0), 1.0f);
    EXPECT_EQ(descriptor.slots[1].Points()[0].value, 2.0f);
    EXPECT_EQ(descriptor.slots[1].Points()[1].value, 8.0f);
    EXPECT_EQ(descriptor.GetValueAt(2, 0), 3.0f) << "choices are left alone";
    descriptor.FreezeRandomRanges();
    EXPECT_EQ(descriptor.definitions[2].randomLow, 3.0f);
    EXPECT_EQ(descriptor.definitions[2].randomHigh, 3.0f);
    EXPECT_EQ(descriptor.definitions[3].randomLow2, 6.0f);
    EXPECT_EQ(descriptor.definitions[3].randomHigh2, 6.0f);
    descriptor.ReseedParameter(0);
    EXPECT_EQ(descriptor.definitions[0].random.seed, descriptor.definitions[0].random.current);
    // Puts the generator back, so that tests run later don't depend on the words drawn here.
    ResetGlobalRandomState();
}

} // namespace

TEST(GeneratorDescriptorPointsTest, PointsFromNotesRepeatTheRhythmOverTheLength) {
    // The containerLength is the rhythm's own length and so the period at which it repeats. The
    // lengthTicks is the span to fill, where 0 stands for a single pass over that own length. The
    // expected ticks are onsets, and beats is the resulting length at 256 ticks each.
    struct Case {
        int32 containerLength;
        int32 lengthTicks;
        std::vector<int32> ticks;
        int32 beats;
    };
    const Case cases[] = {
        {512, 1024, {0, 256, 512, 768}, 4}, // a two-beat rhythm repeated over four beats
        {512, 0, {0, 256}, 2},              // once, with the rhythm's own length
        {0, 1024, {0, 256}, 4},             // no period: each onset once, never a loop
    };
    for (const Case& c : cases) {
        PhraseDefinition notes;
        notes.length = c.containerLength;
        // Two notes start at 256, yet the expected lists hold a single point there.
        for (int32 start : {0, 256, 256}) {
            PhraseNote note;
            note.startbeat = start;
            note.notelength = 100;
            note.level = 3;
            notes.AddNote(note);
        }
        // The point at tick 5 must not show up in the result: the onsets replace what the slot
        // held.
        GeneratorDescriptor rhythm = WithPoints({{5, 1.0f}});
        rhythm.SetPointsFromNotes(0, notes, c.lengthTicks);
        std::vector<int32> ticks;
        for (const auto& point : PointsOf(rhythm, 0)) {
            ticks.push_back(point.first);
            EXPECT_EQ(point.second, 3.0f);
        }
        EXPECT_EQ(ticks, c.ticks) << c.containerLength << " " << c.lengthTicks;
        EXPECT_EQ(rhythm.length, c.beats);
    }
}

TEST(GeneratorDescriptorPointsTest, AOneTickRhythmOverTheLongestLengthStopsAtThePointLimit) {
    // An idea file's rhythm of one tick repeated over a phrase of 2^31 - 1 ticks took over half a minute.
    PhraseDefinition notes;
    // With a period of one tick, the onset at 0 repeats on every tick and the one at 3 on every
    // tick from 3 on. Their levels, 1 and 4, tell which onset a point came from.
    notes.length = 1;
    for (int32 start : {0, 3}) {
        PhraseNote note;
        note.startbeat = start;
        note.notelength = 1;
        note.level = start + 1;
        notes.AddNote(note);
    }
    GeneratorDescriptor rhythm = WithPoints({});
    rhythm.SetPointsFromNotes(0, notes, INT32_MAX);
    const std::vector<std::pair<int32, float>> points = PointsOf(rhythm, 0);
    ASSERT_FALSE(points.empty());
    EXPECT_LE(points.size(), size_t(GeneratorDescriptor::kMaxRhythmPoints));
    // Rising ticks, one point a tick; where the second onset's repeats meet the first's the later wins.
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].first, int32(i));
        EXPECT_EQ(points[i].second, i >= 3 ? 4.0f : 1.0f) << i;
        // Stops at the first mismatch, so that one error doesn't print a message for each
        // remaining point.
        if (HasFailure())
            break;
    }
    // The limit cuts the points but not the length, which still covers the whole span: 2147483647
    // / 256 = 8388607 full beats.
    EXPECT_EQ(rhythm.length, INT32_MAX / 256);
}
