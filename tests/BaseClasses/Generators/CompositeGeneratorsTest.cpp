/*
 * Tests generators that build a phrase out of other phrases or generators. A container lays its
 * definitions end to end along the phrase and keeps the placements in a cache, a percussion
 * generator merges the onsets of its rows into one note list, and a morpher hands its phrases and
 * an option mask to an installed function. The container helpers fix the seed, so that a second
 * run can be compared with the first. The morph function and the record it fills are global, so
 * the morpher test sets and clears them around its calls.
 */
#include "BaseClasses/Generators/OstinatoGenerator.h"
#include "BaseClasses/Generators/PhraseContainer.h"
#include "BaseClasses/Generators/RodaveVariruv.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"

#include "BaseClasses/Phrases/Phrase.h"
#include "tests/BaseClasses/Generators/GeneratorTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A plain definition of the length whose notes all sound the pitch.
std::unique_ptr<PhraseDefinition> Material(int32 length, int32 pitch) {
    auto definition = std::make_unique<PhraseDefinition>();
    definition->length = length;
    // Notes come every 512 ticks from 0: a length of 1024 or 768 gives two, a length of 0 gives
    // none.
    for (int32 t = 0; t < length; t += 512)
        definition->AddNote(PhraseNote(t, 256, pitch, 100));
    return definition;
}

GeneratorDescriptor Container(int32 phrases, int32 arrangement,
                              std::vector<std::pair<int32, int32>> material) {
    GeneratorDescriptor container = Defined(DefinePhraseContainer);
    // Parameter 0 holds the number of phrases less one, so two phrases are stored as 1.0.
    container.InitValue(0, float(phrases - 1));
    container.InitValue(1, float(arrangement));
    container.definitions[1].random.seed = 0x4D2C1B0Au;
    container.phraseDefinitions = std::make_unique<CxOwningList<PhraseDefinition>>();
    // The list takes over the definitions that release() gives up below.
    container.phraseDefinitions->ownsItems = true;
    for (const auto& [length, pitch] : material)
        container.phraseDefinitions->AddItem(Material(length, pitch).release());
    return container;
}

// The pitch sounding at each placement start.
std::string Placements(GeneratorDescriptor& container, int32 length, int32 step) {
    auto phrase = PhraseOfLength(length);
    // A start other than 0 shows up in the cached placements: the fourth one, 3072 ticks in, must
    // start at 4096 + 3072.
    phrase->SetStart(4096);
    container.Process(phrase.get(), nullptr, nullptr);
    std::string placed;
    for (const PhraseNote& note : phrase->definition.notes) {
        // Of the two notes in a 1024-tick definition, the one at 512 is dropped here and the one
        // at the placement's start stays, so each placement gives one letter.
        if (note.startbeat % step == 0)
            placed += note.noteindex == 40 ? 'x' : (note.noteindex == 50 ? 'y' : '?');
    }
    return placed;
}

TEST(CompositeGeneratorsTest, ContainerPatterns) {
    EXPECT_EQ(PhraseContainerPattern(1, 7), "A");
    EXPECT_EQ(PhraseContainerPattern(2, 1), "AAAB");
    EXPECT_EQ(PhraseContainerPattern(2, 10), "random");
    // An arrangement number depends on the phrase count: 11 gives "A" for two phrases but "ABCBAB"
    // for three. A count of 0 or an arrangement of -1 still gives a pattern.
    EXPECT_EQ(PhraseContainerPattern(2, 11), "A");
    EXPECT_EQ(PhraseContainerPattern(3, 11), "ABCBAB");
    EXPECT_EQ(PhraseContainerPattern(4, 9), "ABCDDCBA");
    EXPECT_EQ(PhraseContainerPattern(0, 0), "ABCD");
    EXPECT_EQ(PhraseContainerPattern(4, -1), "A");
}

TEST(CompositeGeneratorsTest, ContainerArrangesItsPhrases) {
    // AAAB over 5120 ticks with two one-bar phrases: A A A B A, whichever phrase is A.
    GeneratorDescriptor container = Container(2, 1, {{1024, 40}, {1024, 50}});
    // 5120 / 1024 makes five slots, so the four-letter pattern starts over for the last one.
    const std::string placed = Placements(container, 5120, 1024);
    ASSERT_EQ(placed.size(), 5u);
    EXPECT_TRUE(placed == "xxxyx" || placed == "yyyxy") << placed;
    ASSERT_NE(container.phrases, nullptr);
    EXPECT_EQ(container.phrases->CountItems(), 5);
    EXPECT_EQ(container.phrases->ItemAt(3)->Start(), 4096 + 3072);
    // The cache replays the same placements; the notes do not accumulate.
    EXPECT_EQ(Placements(container, 5120, 1024), placed);
    EXPECT_EQ(container.phrases->CountItems(), 5);
    // A new length (or seed) rebuilds the cache.
    EXPECT_EQ(Placements(container, 2048, 1024).size(), 2u);
    EXPECT_EQ(container.phrases->CountItems(), 2);
    // Flipping seed bits while the length stays at 2048 changes the key through the seed alone.
    container.definitions[1].random.seed ^= 0x00F0F000u;
    EXPECT_EQ(Placements(container, 2048, 1024).size(), 2u);
    EXPECT_EQ(container.cacheKey[0], int32(container.definitions[1].random.seed));

    // One definition fills every slot; a definition longer than the rest is placed whole.
    GeneratorDescriptor single = Container(4, 0, {{768, 40}});
    auto phrase = PhraseOfLength(2048);
    single.Process(phrase.get(), nullptr, nullptr);
    // Placements start at 0, 768 and 1536, each with notes 0 and 512 ticks in. The third runs on
    // to 2304, so its second note lands on 2048, the end of the phrase, and is kept.
    EXPECT_EQ(StartsOf(phrase->definition), (std::vector<int32>{0, 512, 768, 1280, 1536, 2048}));

    // Generated material is generated in each placement.
    GeneratorDescriptor generated = Container(1, 0, {});
    auto ostinato = std::make_unique<PhraseDefinition>();
    ostinato->length = 1024;
    ostinato->flags = PhraseDefinition::kGenerated | PhraseDefinition::kNeedsRegeneration;
    ostinato->generator = std::make_unique<GeneratorDescriptor>();
    DefineOstinatoGenerator(*ostinato->generator);
    ostinato->generator->InitValue(5, 0.0f);
    generated.phraseDefinitions->AddItem(ostinato.release());
    phrase = PhraseOfLength(2048);
    generated.Process(phrase.get(), nullptr, nullptr);
    // The definition was added without notes, so these come from its generator: 16 for each of the
    // two placements, with notes[16] opening the second.
    EXPECT_EQ(phrase->definition.CountNotes(), 32);
    EXPECT_EQ(phrase->definition.notes[16].startbeat, 1024);
    EXPECT_EQ(phrase->definition.notes[16].noteflags, 0x841u);

    // An empty list gives an empty phrase.
    GeneratorDescriptor empty = Container(2, 0, {});
    phrase = PhraseOfLength(2048);
    // This note shows that the phrase is cleared even when there is nothing to place. Percussion
    // without rows behaves differently and keeps the notes.
    phrase->definition.AddNote(PhraseNote(0, 64, 60, 100));
    empty.Process(phrase.get(), nullptr, nullptr);
    EXPECT_EQ(phrase->definition.CountNotes(), 0);
}

// Definitions without length never advance the fill: they are passed over, and alone they end it.
TEST(CompositeGeneratorsTest, ContainerSkipsEmptyDefinitions) {
    // For two phrases, 10 is the random arrangement, so the zero length is met by drawn slots as
    // well.
    for (const int32 arrangement : {0, 10}) {
        GeneratorDescriptor container = Container(2, arrangement, {{0, 40}, {1024, 50}});
        EXPECT_EQ(Placements(container, 4096, 1024), "yyyy") << arrangement;
        // The replay of the cache is guarded alike.
        EXPECT_EQ(Placements(container, 4096, 1024), "yyyy") << arrangement;
    }
    // With only a zero length to place, the position could never move on; the call returns because
    // the fill gives up.
    GeneratorDescriptor onlyEmpty = Container(1, 0, {{0, 40}});
    auto phrase = PhraseOfLength(4096);
    onlyEmpty.Process(phrase.get(), nullptr, nullptr);
    EXPECT_EQ(phrase->definition.CountNotes(), 0);
}

// Builds a row whose rhythm has hand-set onsets of 64 ticks. The pattern length is in beats of 256
// ticks: 4 repeats the onsets every 1024 ticks, while with 0 they sound once in the 2048-tick
// phrase of the test below.
std::unique_ptr<PercussionVoice> Row(int16 note, int32 offset, std::vector<int32> onsets, int32 patternBeats,
                                     bool muted = false) {
    auto row = std::make_unique<PercussionVoice>();
    row->note = note;
    row->offset = offset;
    row->muted = muted;
    row->rhythm = std::make_unique<GeneratorDescriptor>();
    DefineManualEditingGenerator(*row->rhythm);
    row->rhythm->length = patternBeats;
    for (const int32 tick : onsets)
        row->rhythm->SetPoint(0, tick, 1.0f, 64);
    return row;
}

TEST(CompositeGeneratorsTest, PercussionRowsBecomeDrumNotes) {
    GeneratorDescriptor percussion = Defined(DefinePercussionGenerator);
    auto phrase = PhraseOfLength(2048);
    phrase->definition.AddNote(PhraseNote(5, 64, 60, 100));
    // Without rows the phrase keeps its notes.
    percussion.Process(phrase.get(), nullptr, nullptr);
    ASSERT_EQ(phrase->definition.CountNotes(), 1);

    percussion.percussionVoices = std::make_unique<CxOwningList<PercussionVoice>>();
    percussion.percussionVoices->ownsItems = true;
    percussion.percussionVoices->AddItem(Row(36, 0, {0, 512}, 4).release());
    percussion.percussionVoices->AddItem(Row(-3, 32, {256}, 0).release());
    percussion.percussionVoices->AddItem(Row(-10, 0, {768}, 0).release());
    percussion.percussionVoices->AddItem(Row(42, 0, {0, 128}, 0, true).release());
    percussion.Process(phrase.get(), nullptr, nullptr);
    struct Expected {
        int32 start;
        uint32 flags;
        int32 index;
        int32 octave;
    };
    // Row 36 sounds at 0 and 512 and again 1024 ticks later. Row -3 is moved by its offset, 256 +
    // 32 = 288, and becomes index 2. Row -10 becomes octave -1, and the muted row adds nothing.
    // The rows are merged in start order, and the earlier note at 5 is gone.
    const std::vector<Expected> expected = {{0, 0x4800, 36, 0},    {288, 0x801, 2, 0},
                                            {512, 0x4800, 36, 0},  {768, 0x880, 0, -1},
                                            {1024, 0x4800, 36, 0}, {1536, 0x4800, 36, 0}};
    ASSERT_EQ(phrase->definition.CountNotes(), int32(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const PhraseNote& note = phrase->definition.notes[int32(i)];
        EXPECT_EQ(note.startbeat, expected[i].start) << i;
        EXPECT_EQ(note.noteflags, expected[i].flags) << i;
        EXPECT_EQ(note.noteindex, expected[i].index) << i;
        EXPECT_EQ(note.octaveoffset, expected[i].octave) << i;
        EXPECT_EQ(note.notelength, 64);
        EXPECT_EQ(note.level, -1);
    }
    // The bass deeper down.
    EXPECT_EQ(PercussionNote(PhraseNote(), -12).octaveoffset, -3);
}

// A rhythm that writes its onsets whatever its pattern length says.
void OnsetsPastThePattern(GeneratorDescriptor*, const ProcessTarget& target, const uint32*, const int64*) {
    // Put in place of a row's own rhythm function, this ignores the pattern length, so the cutting
    // has to come from the percussion generator.
    PhraseDefinition& onsets = target.phrase->definition;
    onsets.ClearNotes();
    for (const int32 tick : {0, 480, 600})
        onsets.AddNote(PhraseNote(tick, 64, 60, 100));
}

// A row's pattern ends at its length: onsets reaching past it end there, later ones go, and the rest repeats.
TEST(CompositeGeneratorsTest, PercussionPatternIsCutAtItsLength) {
    GeneratorDescriptor percussion = Defined(DefinePercussionGenerator);
    percussion.percussionVoices = std::make_unique<CxOwningList<PercussionVoice>>();
    percussion.percussionVoices->ownsItems = true;
    auto row = Row(36, 0, {}, 2);
    row->rhythm->process = OnsetsPastThePattern;
    percussion.percussionVoices->AddItem(row.release());
    auto phrase = PhraseOfLength(1024);
    percussion.Process(phrase.get(), nullptr, nullptr);
    // Two beats are 512 ticks. The note at 480 would end at 544 and is cut to 32 ticks; the one at
    // 600 is dropped. The repeat adds 512, which gives 512 and 992.
    const std::vector<std::pair<int32, int32>> expected = {{0, 64}, {480, 32}, {512, 64}, {992, 32}};
    ASSERT_EQ(phrase->definition.CountNotes(), int32(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(phrase->definition.notes[int32(i)].startbeat, expected[i].first) << i;
        EXPECT_EQ(phrase->definition.notes[int32(i)].notelength, expected[i].second) << i;
    }
}

// Holds the arguments of the latest morph call. It is kept in a global because the installed
// function gets no data pointer of its own.
struct MorphCall {
    int32 calls = 0;
    Phrase* phrase = nullptr;
    Phrase* source = nullptr;
    Phrase* target = nullptr;
    uint32 options = 0;
    RandomState* state = nullptr;
    uint32 current = 0;
};
MorphCall gMorphCall;

void RecordMorph(Phrase* phrase, Phrase* source, Phrase* target, uint32 options, RandomState* state) {
    ++gMorphCall.calls;
    gMorphCall.phrase = phrase;
    gMorphCall.source = source;
    gMorphCall.target = target;
    gMorphCall.options = options;
    gMorphCall.state = state;
    // The value is copied during the call, since state points into the descriptor and may have
    // moved on by the time it is checked.
    gMorphCall.current = state != nullptr ? state->current : 0;
}

TEST(CompositeGeneratorsTest, MorphOptions) {
    struct Row {
        int32 timeSnap;
        int32 pitchSnap;
        bool pair;
        bool chords;
        bool transpose;
        uint32 options;
    };
    // The options are made of bits. Time snap 0 sets 0x1FF, while 1, 3 and 6 set 0x100, 0x40 and
    // 0x8. Pitch snap 1 sets 0x200 and 2 sets 0x400, and transpose adds 0x10000. 0x8000 is set in
    // every row. Snaps of 9 and 7 end up the same as -1 and -1.
    const Row rows[] = {
        {0, 0, false, false, false, 0x81FF},   {0, 0, false, false, true, 0x181FF},
        {3, 0, false, false, false, 0x8040},   {1, 2, false, false, false, 0x8500},
        {6, 1, true, true, false, 0xD208},     {9, 7, false, false, false, 0x8404},
        {-1, -1, false, false, false, 0x8404},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PhraseMorphOptions(row.timeSnap, row.pitchSnap, row.pair, row.chords, row.transpose),
                  row.options)
            << row.timeSnap << " " << row.pitchSnap;
}

TEST(CompositeGeneratorsTest, MorpherCallsTheMorphWithItsNeighbours) {
    GeneratorDescriptor morpher = Defined(DefinePhraseMorpher);
    ASSERT_EQ(morpher.parameterCount, 6);
    ASSERT_EQ(morpher.slots[0].count, 2);
    EXPECT_EQ(MorphSource(morpher), nullptr);
    // The morpher refers to these two phrases by address, and so does its copy, so both must
    // outlive the Process calls.
    Phrase source(nullptr);
    Phrase target(nullptr);
    SetMorphPhrases(morpher, &source, &target);
    morpher.definitions[0].random.seed = 0x1234ABCDu;
    auto phrase = PhraseOfLength(1024);

    // Without a morph installed the phrase is left alone.
    SetPhraseMorphFunction(nullptr);
    phrase->definition.AddNote(PhraseNote(0, 64, 60, 100));
    morpher.Process(phrase.get(), nullptr, nullptr);
    EXPECT_EQ(phrase->definition.CountNotes(), 1);

    gMorphCall = MorphCall();
    SetPhraseMorphFunction(RecordMorph);
    morpher.Process(phrase.get(), nullptr, nullptr);
    EXPECT_EQ(gMorphCall.calls, 1);
    EXPECT_EQ(gMorphCall.phrase, phrase.get());
    EXPECT_EQ(gMorphCall.source, &source);
    EXPECT_EQ(gMorphCall.target, &target);
    // The defaults add up from 0x1FF for time snap 0, 0x200 for pitch snap 1, 0x10000 for
    // transpose, and 0x1000 and 0x8000.
    EXPECT_EQ(gMorphCall.options, 0x193FFu);
    EXPECT_EQ(gMorphCall.state, &morpher.definitions[0].random);
    // The morph draws from parameter 0's state, restarted at its seed.
    EXPECT_EQ(gMorphCall.current, 0x1234ABCDu);

    // A copy keeps the references; the options follow the parameters.
    GeneratorDescriptor copy(morpher);
    // Parameter 1 is the time snap, where 3 sets 0x40, and parameter 2 the pitch snap, where 2
    // sets 0x400. Setting parameter 5 to 0 takes out 0x10000; 0x1000 stays from the defaults.
    copy.InitValue(1, 3.0f);
    copy.InitValue(2, 2.0f);
    copy.InitValue(5, 0.0f);
    copy.Process(phrase.get(), nullptr, nullptr);
    EXPECT_EQ(gMorphCall.source, &source);
    EXPECT_EQ(gMorphCall.options, 0x40u | 0x400u | 0x1000u | 0x8000u);
    SetPhraseMorphFunction(nullptr);
}

} // namespace
