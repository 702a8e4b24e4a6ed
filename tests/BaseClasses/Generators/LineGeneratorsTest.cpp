#include "BaseClasses/Generators/LineGenerators.h"

#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"

#include "tests/BaseClasses/Generators/GeneratorTestSupport.h"
#include "tests/BaseClasses/Generators/HarmonyContextSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

std::vector<std::string> Keys(const GeneratorDescriptor& descriptor) {
    std::vector<std::string> keys;
    for (int32 i = 0; i < descriptor.parameterCount; ++i)
        keys.emplace_back(descriptor.definitions[i].key.Text());
    return keys;
}

TEST(LineGeneratorsTest, DefinitionsBecomeCurvePhrases) {
    struct Row {
        void (*define)(PhraseDefinition&);
        const char* name;
        const char* group;
        uint32 flags;
        std::vector<std::string> keys;
    };
    const Row rows[] = {
        {DefineLineGenerator,
         "Line",
         "Generators",
         0x40B00,
         {"line", "hsnap", "vsnap", "nlen", "xpose", "+12"}},
        {DefineFreehandGenerator, "Freehand", "", 0x80B00, {"free", "hsnap", "vsnap", "nlen"}},
    };
    for (const Row& row : rows) {
        PhraseDefinition definition;
        definition.length = 77;
        definition.AddNote(PhraseNote(0, 64, 60, 100));
        definition.AddNote(PhraseNote(64, 64, 62, 100));
        // An earlier generator is replaced (and freed: the sanitizer would report a leak).
        definition.generator = std::make_unique<GeneratorDescriptor>();
        definition.generator->name = "old";
        row.define(definition);
        EXPECT_EQ(definition.length, 1024) << row.name;
        EXPECT_TRUE(definition.name == row.name);
        EXPECT_TRUE(definition.group == row.group) << row.name;
        EXPECT_EQ(definition.flags, row.flags) << row.name;
        EXPECT_EQ(definition.CountNotes(), 0) << row.name;
        EXPECT_EQ(definition.notes.Capacity(), 1) << row.name;
        ASSERT_NE(definition.generator, nullptr);
        const GeneratorDescriptor& generator = *definition.generator;
        EXPECT_TRUE(generator.name == row.name);
        EXPECT_EQ(Keys(generator), row.keys) << row.name;
        // The curve starts as a rise from note 48 to note 60 over half a bar.
        EXPECT_EQ(generator.GetValueAt(0, 0), 48.0f);
        EXPECT_EQ(generator.GetValueAt(0, 512), 60.0f);
        EXPECT_EQ(generator.definitions[0].maximum, 127.0f);
        EXPECT_EQ(generator.GetValueAt(2, 0), 1.0f) << row.name;
        EXPECT_NE(generator.process, nullptr);
    }
}

// start, length, pitch
using CurveNoteRow = std::tuple<int32, int32, int32>;

std::vector<CurveNoteRow> NotesOf(const PhraseDefinition& definition) {
    std::vector<CurveNoteRow> rows;
    for (const PhraseNote& note : definition.notes) {
        EXPECT_EQ(note.noteflags, 0x4810u);
        EXPECT_EQ(note.level, -1);
        rows.emplace_back(note.startbeat, note.notelength, note.noteindex);
    }
    return rows;
}

// A curve generator with the points and the first values of its choices (snap, usage, length).
GeneratorDescriptor Curve(void (*define)(GeneratorDescriptor&), std::vector<std::pair<int32, float>> points,
                          int32 snap, int32 usage, int32 length) {
    GeneratorDescriptor descriptor;
    define(descriptor);
    descriptor.ClearPoints(0);
    for (const auto& [tick, value] : points)
        descriptor.AppendPoint(0, tick, value, 0);
    descriptor.InitValue(1, float(snap));
    descriptor.InitValue(2, float(usage));
    descriptor.InitValue(3, float(length));
    return descriptor;
}

std::unique_ptr<Phrase> RunCurve(GeneratorDescriptor& descriptor, int32 start = 0,
                                 const uint32* codes = nullptr, const int64* values = nullptr) {
    auto phrase = PhraseOfLength(1024);
    phrase->SetStart(start);
    descriptor.Process(phrase.get(), codes, values);
    return phrase;
}

TEST(LineGeneratorsTest, LineCrossesEverySemitone) {
    GeneratorDescriptor line = Curve(DefineLineDescriptor, {{0, 60.0f}, {512, 72.0f}}, 0, 0, 1);
    auto phrase = RunCurve(line);
    std::vector<CurveNoteRow> expected;
    for (int32 m = 0; m <= 12; ++m)
        expected.emplace_back(m * 512 / 12, 42, 60 + m);
    EXPECT_EQ(NotesOf(phrase->definition), expected);
    EXPECT_EQ(phrase->definition.length, 554);

    // Kept to C major and spread evenly over the line.
    line.InitValue(2, 1.0f);
    phrase = RunCurve(line);
    expected.clear();
    const int32 major[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int32 i = 0; i < 8; ++i)
        expected.emplace_back(i * 512 / 7, 73, major[i]);
    EXPECT_EQ(NotesOf(phrase->definition), expected);

    // Nearest chord note against the context's chord: the A minor triad's pitches only.
    StandardHarmonyLibraries libraries;
    HarmonyContext context;
    context.AddScale("Major", 0, 0);
    context.AddChord("Am", 0);
    line.InitValue(2, 2.0f);
    phrase = RunCurve(line, 0, context.codes, context.values);
    std::vector<int32> pitches;
    for (const CurveNoteRow& row : NotesOf(phrase->definition))
        pitches.push_back(std::get<2>(row));
    EXPECT_EQ(pitches, (std::vector<int32>{60, 64, 69, 72}));

    // A flat line holds one note; a falling line is read from its early end.
    GeneratorDescriptor flat = Curve(DefineLineDescriptor, {{0, 60.4f}, {512, 60.3f}}, 0, 0, 1);
    EXPECT_EQ(NotesOf(RunCurve(flat)->definition), (std::vector<CurveNoteRow>{{0, 512, 60}}));
    GeneratorDescriptor falling = Curve(DefineLineDescriptor, {{256, 62.0f}, {0, 64.0f}}, 0, 0, 0);
    EXPECT_EQ(NotesOf(RunCurve(falling)->definition),
              (std::vector<CurveNoteRow>{{0, 128, 64}, {128, 128, 63}, {256, 128, 62}}));
}

TEST(LineGeneratorsTest, LineTransposesEverySecondNote) {
    GeneratorDescriptor line = Curve(DefineLineDescriptor, {{0, 60.0f}, {512, 64.0f}}, 0, 0, 1);
    line.InitValue(4, 0.0f);
    line.InitValue(5, 12.0f);
    auto phrase = RunCurve(line);
    ASSERT_EQ(phrase->definition.CountNotes(), 5);
    for (int32 i = 0; i < 5; ++i) {
        EXPECT_EQ(phrase->definition.notes[i].noteoffsetsemi, (i % 2) != 0 ? 12 : 0) << i;
        EXPECT_EQ(phrase->definition.notes[i].noteoffsetsteps, 0);
    }
    line.InitValue(4, 1.0f);
    phrase = RunCurve(line);
    EXPECT_EQ(phrase->definition.notes[1].noteoffsetsteps, 12);
    EXPECT_EQ(phrase->definition.notes[1].noteoffsetsemi, 0);
}

TEST(LineGeneratorsTest, PositionSnaps) {
    struct Row {
        int32 position;
        int32 snap;
        int32 expected;
    };
    const Row rows[] = {
        {256, 2, 384}, {250, 2, 128}, {1280, 2, 1408},     {1274, 2, 1152}, {300, 3, 341},
        {100, 3, 170}, {84, 3, 0},    {600, 3, 512 + 170}, {130, 1, 256},   {100, 4, 128},
        {40, 8, 40},   {45, 9, 45},   {45, 0, 45},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SnapCurvePosition(row.position, row.snap), row.expected) << row.position << " " << row.snap;

    // The snap works on song positions: the off-beat eighth is the same at phrase starts 0 and 1024.
    for (const int32 start : {0, 1024}) {
        GeneratorDescriptor line = Curve(DefineLineDescriptor, {{250, 60.0f}, {256, 61.0f}}, 2, 0, 1);
        EXPECT_EQ(StartsOf(RunCurve(line, start)->definition), (std::vector<int32>{128, 384})) << start;
    }
}

TEST(LineGeneratorsTest, FreehandFollowsThePolyline) {
    // A falling segment ending on a whole value ends one semitone below it.
    int32 ticks[kMaxSegmentNotes];
    int32 pitches[kMaxSegmentNotes];
    ASSERT_EQ(CurveSegmentToNotes(0, 64.0f, 400, 60.0f, ticks, pitches), 6);
    EXPECT_EQ(std::vector<int32>(pitches, pitches + 6), (std::vector<int32>{64, 63, 62, 61, 60, 59}));
    EXPECT_EQ(std::vector<int32>(ticks, ticks + 6), (std::vector<int32>{0, 0, 100, 200, 300, 400}));
    // "Until Next Note": the note sharing its tick with the next, and the last one, end with length 0.
    GeneratorDescriptor falling = Curve(DefineFreehandDescriptor, {{0, 64.0f}, {400, 60.0f}}, 0, 0, 0);
    EXPECT_EQ(NotesOf(RunCurve(falling)->definition),
              (std::vector<CurveNoteRow>{{0, 100, 63}, {100, 100, 62}, {200, 100, 61}, {300, 100, 60}}));

    // "Snap To 1/4": the first of two notes 40 ticks apart gets length 0 and goes; the later flat segment
    // holds the second.
    GeneratorDescriptor snapped =
        Curve(DefineFreehandDescriptor, {{0, 60.0f}, {60, 61.5f}, {600, 61.5f}}, 0, 0, 3);
    auto phrase = RunCurve(snapped);
    EXPECT_EQ(NotesOf(phrase->definition), (std::vector<CurveNoteRow>{{40, 512, 61}}));
    EXPECT_EQ(phrase->definition.length, 552);
    // The farthest point from the first is kept with the curve.
    EXPECT_EQ(snapped.definitions[0].randomLow2, 2.0f);

    // Turning back in time: the backward stretch is written in time order, its first note lasting until the
    // note written before it and the later ones 16 ticks.
    GeneratorDescriptor turning =
        Curve(DefineFreehandDescriptor, {{0, 60.0f}, {512, 62.5f}, {256, 64.5f}, {300, 64.5f}}, 0, 0, 0);
    EXPECT_EQ(NotesOf(RunCurve(turning)->definition),
              (std::vector<CurveNoteRow>{{0, 204, 60}, {204, 205, 61}, {256, 153, 64}, {320, 16, 63}}));

    // Fewer than two points write nothing and mark no farthest point.
    GeneratorDescriptor single = Curve(DefineFreehandDescriptor, {{0, 60.0f}}, 0, 0, 0);
    EXPECT_EQ(RunCurve(single)->definition.CountNotes(), 0);
    EXPECT_EQ(single.definitions[0].randomLow2, -1.0f);
}

// Stored values far outside the pitch range and damaged choices are held to the tables.
TEST(LineGeneratorsTest, OutOfRangeCurvesStayInRange) {
    for (void (*define)(GeneratorDescriptor&) : {DefineLineDescriptor, DefineFreehandDescriptor}) {
        GeneratorDescriptor curve = Curve(define, {{0, -500.0f}, {2048, 1.0e9f}}, 40, -3, 99);
        auto phrase = RunCurve(curve);
        EXPECT_GE(phrase->definition.CountNotes(), 127);
        EXPECT_LE(phrase->definition.CountNotes(), 128);
        for (const PhraseNote& note : phrase->definition.notes) {
            EXPECT_GE(note.noteindex, 0);
            EXPECT_GT(note.notelength, 0);
        }
    }
}

} // namespace
