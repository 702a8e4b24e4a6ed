/*
 * Covers the descriptor in memory: reading values between points, keeping slots sorted as they
 * grow, deep copies, when Process calls its function, and how seeds are handed out. Tests build
 * parameters with Number and add them with AddParameter, which stores the default as a point at
 * tick 0; later SetValueAt calls build on that point. CountCalls takes the place of a real
 * generator function, so a test can see whether it ran. The context table at the end is a pair of
 * parallel arrays, the same form in which Process hands context to that function.
 */
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "CORVEX/UtilityKit/CxClock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Key and label get the same text and the remaining fields keep their defaults, so each test
// spells out just the settings it is about.
ParameterDefinition Number(const char* key, uint32 flags = 0, uint32 capabilities = 0) {
    ParameterDefinition definition;
    definition.key = key;
    definition.label = key;
    definition.flags = flags;
    definition.capabilities = capabilities;
    return definition;
}

TEST(GeneratorDescriptorTest, Defaults) {
    GeneratorDescriptor descriptor;
    EXPECT_EQ(descriptor.parameterCount, 0);
    EXPECT_EQ(descriptor.length, 0);
    EXPECT_EQ(descriptor.GetColor(), 0xFFDDDDDDu);
    EXPECT_EQ(descriptor.cacheKey, (std::array<int32, 6>{1, 1, -1, -1, -1, -1}));
    // Index 39 is the last valid one: SetValueAt is expected to refuse index 40 in a later test.
    EXPECT_EQ(descriptor.definitions[39].rowHeight, 100);
    EXPECT_EQ(descriptor.definitions[0].maximum, 1.0f);
    // A slot has no room for points until a parameter is added, and reading it then gives 0.
    EXPECT_EQ(descriptor.slots[0].capacity, 0);
    EXPECT_EQ(descriptor.GetValueAt(0, 0), 0.0f);
}

TEST(GeneratorDescriptorTest, EnvelopeValues) {
    GeneratorDescriptor descriptor;
    descriptor.AddParameter(Number("env"), 10.0f);
    descriptor.SetValueAt(0, 256, 20.0f);
    // Tick 128 lies halfway between 10 at 0 and 20 at 256. Outside the points nothing is
    // extrapolated; the nearest end value holds.
    EXPECT_EQ(descriptor.GetValueAt(0, 128), 15.0f);
    EXPECT_EQ(descriptor.GetValueAt(0, 300), 20.0f);
    EXPECT_EQ(descriptor.GetValueAt(0, -5), 10.0f);
    // With kHold a point's value stays until the next point, so tick 128 now reads 10 instead of
    // 15.
    descriptor.definitions[0].capabilities = ParameterDefinition::kHold;
    EXPECT_EQ(descriptor.GetValueAt(0, 128), 10.0f);

    descriptor.AddParameter(Number("one", ParameterDefinition::kOneValue), 3.0f);
    // Moves the point off tick 0. A tick before it and one after it must both still read its
    // value.
    descriptor.slots[1].Points()[0].tick = 500;
    EXPECT_EQ(descriptor.GetValueAt(1, 0), 3.0f);
    EXPECT_EQ(descriptor.GetValueAt(1, 9999), 3.0f);

    descriptor.AddParameter(Number("late"), 0.0f);
    // Without this the default point at tick 0 would remain, and tick 0 would read 0 instead of 7.
    descriptor.ClearPoints(2);
    descriptor.SetValueAt(2, 512, 7.0f);
    EXPECT_EQ(descriptor.GetValueAt(2, 0), 7.0f);
    EXPECT_EQ(descriptor.GetValueAt(2, 2000), 7.0f);

    descriptor.AddParameter(Number("negative"), 0.0f);
    descriptor.ClearPoints(3);
    descriptor.SetValueAt(3, -64, 4.0f);
    descriptor.SetValueAt(3, 256, 8.0f);
    // A point before tick 0 does not start a ramp. A straight line from 4 at -64 to 8 at 256 would
    // give 6.05 at tick 100, but the 4 is held.
    EXPECT_EQ(descriptor.GetValueAt(3, 100), 4.0f);

    // Four parameters have been added, so -1 and 4 are the nearest indices outside the valid
    // range.
    EXPECT_EQ(descriptor.GetValueAt(-1, 0), 0.0f);
    EXPECT_EQ(descriptor.GetValueAt(4, 0), 0.0f);
    descriptor.ClearPoints(0);
    EXPECT_EQ(descriptor.GetValueAt(0, 0), 0.0f) << "an emptied slot reads 0, not a stale value";
}

TEST(GeneratorDescriptorTest, PointsStayOrderedAndGrow) {
    GeneratorDescriptor descriptor;
    descriptor.AddParameter(Number("p"), 1.0f);
    // Tick 0 already has the default point, so this replaces its value and the count stays 1.
    EXPECT_EQ(descriptor.SetValueAt(0, 0, 2.0f), 0);
    EXPECT_EQ(descriptor.slots[0].count, 1);
    EXPECT_EQ(descriptor.SetPoint(0, 512, 5.0f, 64), 1);
    // The result is the point's index in tick order. This one goes in ahead of 512, which moves
    // from index 1 to 2.
    EXPECT_EQ(descriptor.SetValueAt(0, 256, 3.0f), 1);
    int32 tick = 0;
    float value = 0.0f;
    int32 pointLength = 0;
    EXPECT_EQ(descriptor.GetPoint(0, 2, &tick, &value, &pointLength), 0);
    EXPECT_EQ(tick, 512);
    EXPECT_EQ(value, 5.0f);
    EXPECT_EQ(pointLength, 64);
    // A failed lookup also sets the outputs to 0, so values from the call before don't linger. The
    // length pointer may be null.
    EXPECT_EQ(descriptor.GetPoint(0, 3, &tick, &value, nullptr), -1);
    EXPECT_EQ(tick, 0);
    EXPECT_EQ(value, 0.0f);
    // Three points and these 17 make 20, which fills the inline storage exactly.
    for (int32 i = 3; i < 20; ++i)
        descriptor.SetValueAt(0, 1000 + i, float(i));
    EXPECT_EQ(descriptor.slots[0].capacity, 20);
    EXPECT_TRUE(descriptor.slots[0].isInline);
    // The 21st point moves the slot out of its inline storage and raises the capacity by 50. A
    // pointer taken from Points() before such a call must not be used after it.
    descriptor.SetValueAt(0, 5000, 1.0f);
    EXPECT_EQ(descriptor.slots[0].count, 21);
    EXPECT_EQ(descriptor.slots[0].capacity, 70);
    EXPECT_FALSE(descriptor.slots[0].isInline);
    EXPECT_EQ(descriptor.GetValueAt(0, 256), 3.0f);
    // Setting by key writes to the point at tick 0, so the count stays 21.
    descriptor.SetValueByKey("p", 9.0f);
    EXPECT_EQ(descriptor.GetValueAt(0, 0), 9.0f);
    EXPECT_EQ(descriptor.slots[0].count, 21);
    descriptor.SetValueByKey("missing", 1.0f);
    EXPECT_EQ(descriptor.SetValueAt(40, 0, 1.0f), -1);
}

// A plain function has no state of its own, so the calls are counted in a field of the descriptor.
// It never touches the target, which is why the tests can pass a null phrase.
void CountCalls(GeneratorDescriptor* descriptor, const ProcessTarget&, const uint32*, const int64*) {
    ++descriptor->transpositionTotal;
}

TEST(GeneratorDescriptorTest, AssignIsDeep) {
    // Declared first and so destroyed last, after the phrases and descriptors made below.
    StandardHarmonyLibraries libraries;
    // Held by pointer so that it can be destroyed before the checks. A copy that still shared
    // storage with it would then read freed memory.
    auto source = std::make_unique<GeneratorDescriptor>();
    source->name = "Percussion Generator";
    source->flags = GeneratorDescriptor::kNestedMaterial;
    source->process = CountCalls;
    source->AddParameter(Number("p"), 1.0f);
    // Thirty points are more than the 20 that fit inline, so Assign has to copy storage held
    // outside the slot.
    for (int32 i = 0; i < 30; ++i)
        source->SetValueAt(0, i * 10, float(i));
    source->phraseDefinitions = std::make_unique<CxOwningList<PhraseDefinition>>();
    // With ownsItems set, the list takes over the object made with new.
    source->phraseDefinitions->ownsItems = true;
    source->phraseDefinitions->AddItem(new PhraseDefinition());
    source->phrases = std::make_unique<CxOwningList<Phrase>>();
    source->phrases->ownsItems = true;
    source->phrases->AddItem(new Phrase(nullptr));
    source->percussionVoices = std::make_unique<CxOwningList<PercussionVoice>>();
    source->percussionVoices->ownsItems = true;
    auto* voice = new PercussionVoice();
    voice->note = 42;
    voice->rhythm = std::make_unique<GeneratorDescriptor>();
    voice->rhythm->name = "Probabilistic Rhythm";
    source->percussionVoices->AddItem(voice);

    GeneratorDescriptor copy;
    // Gives the target a parameter of its own, which Assign has to replace: slot 0 must end up
    // with the source's 30 points.
    copy.AddParameter(Number("old"), 0.0f);
    copy.Assign(*source);
    // Renames the nested rhythm after the copy was made. The copy must keep the old name, which it
    // does only if its voice has its own rhythm.
    source->percussionVoices->ItemAt(0)->rhythm->name = "Changed";
    source.reset();
    EXPECT_TRUE(copy.name == "Percussion Generator");
    EXPECT_EQ(copy.slots[0].count, 30);
    EXPECT_EQ(copy.GetValueAt(0, 290), 29.0f);
    ASSERT_NE(copy.phraseDefinitions, nullptr);
    EXPECT_EQ(copy.phraseDefinitions->CountItems(), 1);
    EXPECT_EQ(copy.phrases->CountItems(), 1);
    ASSERT_EQ(copy.percussionVoices->CountItems(), 1);
    EXPECT_EQ(copy.percussionVoices->ItemAt(0)->note, 42);
    EXPECT_TRUE(copy.percussionVoices->ItemAt(0)->rhythm->name == "Probabilistic Rhythm");

    GeneratorDescriptor inlineCopy;
    GeneratorDescriptor small;
    small.AddParameter(Number("s"), 4.0f);
    // Here the points lie inline, so the copy must refer to its own storage and not to that of
    // small. The later change to 8 would otherwise show through.
    inlineCopy.Assign(small);
    small.SetValueAt(0, 0, 8.0f);
    EXPECT_EQ(inlineCopy.GetValueAt(0, 0), 4.0f);
    // Assigning a descriptor to itself must keep its contents; clearing the target first would
    // wipe the source as well.
    inlineCopy.Assign(inlineCopy);
    EXPECT_EQ(inlineCopy.GetValueAt(0, 0), 4.0f);
}

TEST(GeneratorDescriptorTest, ProcessSkipsBypassedAndEmptyDescriptors) {
    GeneratorDescriptor descriptor;
    // No function is set yet, so this call has to return without calling anything.
    descriptor.Process(static_cast<Phrase*>(nullptr), nullptr, nullptr);
    descriptor.process = CountCalls;
    descriptor.Process(static_cast<Phrase*>(nullptr), nullptr, nullptr);
    EXPECT_EQ(descriptor.transpositionTotal, 1);
    descriptor.flags |= GeneratorDescriptor::kBypassed;
    // The bypass flag is checked before the function is called, so the count stays at 1.
    descriptor.Process(static_cast<Phrase*>(nullptr), nullptr, nullptr);
    EXPECT_EQ(descriptor.transpositionTotal, 1);
}

TEST(GeneratorDescriptorTest, SeedsAndRandomIndex) {
    ResetGlobalRandomState();
    // The clock is not passed to anything, yet its 1000 is part of the seed expected below. It has
    // to exist while ResetRandomState runs.
    CxManualClock clock(1000);
    GeneratorDescriptor descriptor;
    descriptor.AddParameter(Number("a"), 0.0f);
    descriptor.AddParameter(Number("b"), 0.0f);
    descriptor.definitions[1].random.seed = 7;
    // Parameter 0 has no seed yet, so it gets one from the global random word plus the clock.
    // Parameter 1 has the seed 7, and its reset just brings current back to that.
    descriptor.ResetRandomState(0);
    EXPECT_EQ(descriptor.definitions[0].random.seed, 0x53BD8462u + 1000u);
    EXPECT_EQ(descriptor.definitions[0].random.current, descriptor.definitions[0].random.seed);
    descriptor.ResetRandomState(1);
    EXPECT_EQ(descriptor.definitions[1].random.current, 7u);

    descriptor.percussionVoices = std::make_unique<CxOwningList<PercussionVoice>>();
    descriptor.percussionVoices->ownsItems = true;
    auto* voice = new PercussionVoice();
    voice->rhythm = std::make_unique<GeneratorDescriptor>();
    voice->rhythm->AddParameter(Number("r"), 0.0f);
    descriptor.percussionVoices->AddItem(voice);
    // A locked row keeps its rhythm's seeds.
    auto* locked = new PercussionVoice();
    locked->locked = true;
    locked->rhythm = std::make_unique<GeneratorDescriptor>();
    locked->rhythm->AddParameter(Number("r"), 0.0f);
    locked->rhythm->definitions[0].random.seed = 99;
    descriptor.percussionVoices->AddItem(locked);
    // Reseed also replaces seeds that are already set, so the 7 goes. The expected words depend on
    // the order of the draws: parameters 0 and 1, then the unlocked voice's rhythm.
    descriptor.Reseed();
    EXPECT_EQ(descriptor.definitions[0].random.seed, 0xB0F2F677u);
    EXPECT_EQ(descriptor.definitions[1].random.seed, 0x61E5ECEEu);
    EXPECT_EQ(voice->rhythm->definitions[0].random.seed, 0xD442276Fu);
    EXPECT_EQ(locked->rhythm->definitions[0].random.seed, 99u);
    ResetGlobalRandomState();

    // The index is the fraction times the count, rounded down and kept in range: 0.5 x 5 = 2.5
    // gives 2, 0.995 x 5 = 4.975 gives 4, and -0.1 is raised to 0.
    EXPECT_EQ(RandomIndex(5, -0.1f), 0);
    EXPECT_EQ(RandomIndex(5, 0.995f), 4);
    EXPECT_EQ(RandomIndex(5, 0.5f), 2);
    EXPECT_EQ(RandomIndex(5, 0.99f), 4);
}

TEST(GeneratorDescriptorTest, ContextTable) {
    float tempo = 120.5f;
    // A float travels in the integer table as its bit pattern. Converting the number instead would
    // lose the .5 of the tempo.
    uint32 tempoBits;
    std::memcpy(&tempoBits, &tempo, sizeof(tempoBits));
    int32 marker = 0;
    // Codes and values pair up by position, and a code of 0 ends the table. The signature is
    // listed twice, with 3 and 4, and the lookup has to give the first.
    const uint32 codes[] = {kContextSignature, kContextTempo, kContextSignature, kContextChordList, 0};
    const int64 values[] = {3, int64(tempoBits), 4, reinterpret_cast<int64>(&marker), 0};
    EXPECT_EQ(ContextGetInt(codes, values, kContextSignature), 3);
    EXPECT_EQ(ContextGetFloat(codes, values, kContextTempo), 120.5f);
    EXPECT_EQ(ContextGetPointer(codes, values, kContextChordList), &marker);
    EXPECT_TRUE(ContextHasCode(codes, kContextTempo));
    EXPECT_FALSE(ContextHasCode(codes, kContextScaleList));
    // A missing code reads as 0, just like a stored 0; ContextHasCode is what tells the two apart.
    EXPECT_EQ(ContextGetInt(codes, values, kContextScaleList), 0);
    // A null table counts as an empty one.
    EXPECT_EQ(ContextGetInt(nullptr, nullptr, kContextSignature), 0);
    EXPECT_EQ(ContextGetPointer(nullptr, values, kContextChordList), nullptr);
    EXPECT_EQ(CompareInt16(-3, 4), -1);
    EXPECT_EQ(CompareInt16(4, 4), 0);
}

} // namespace
