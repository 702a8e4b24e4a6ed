#include "BaseClasses/Plugins/ParameterSet.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "tests/BaseClasses/Plugins/TestPlugins.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::unique_ptr<VSTiInstance> Load(const char* name) {
    return std::make_unique<VSTiInstance>(TestPluginPath(name).c_str(), VSTiInstance::kAcceptInstrument);
}

void PutRecord(std::vector<uint8>& state, int32 index, const char* name, float value) {
    uint8* record = state.data() + size_t(index) * 40;
    std::memcpy(record, &value, 4);
    std::strncpy(reinterpret_cast<char*>(record + 4), name, 31);
}

TEST(VSTiInstanceStateTest, ChunkStateIsCopiedAndAnUnchangedChunkIsNotGivenAgain) {
    TestPluginLog log("vt_testchunk");
    auto instance = Load("vt_testchunk");
    ASSERT_EQ(instance->GetStatus(), 0);
    ASSERT_TRUE(instance->programChunks);
    std::vector<uint8> state;
    EXPECT_EQ(instance->GetState(state), 5);
    EXPECT_EQ(state, (std::vector<uint8>{1, 2, 3, 4, 5}));
    log.Clear();
    instance->SetState(state.data(), int32(state.size()));
    EXPECT_EQ(log.Count(effSetChunk), 0);
    // The additive sum of these two blocks is the same; the fingerprint tells them apart.
    const uint8 permuted[5] = {5, 2, 3, 4, 1};
    std::vector<uint8> swapped = {0, 0, 0, 1, 1, 0, 0, 0};
    std::vector<uint8> other = {1, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_NE(VSTiInstance::StateFingerprint(swapped.data(), 8),
              VSTiInstance::StateFingerprint(other.data(), 8));
    instance->SetState(permuted, 5);
    EXPECT_EQ(log.Count(effSetChunk), 1);
    instance->SetState(permuted, 5);
    EXPECT_EQ(log.Count(effSetChunk), 1);
}

TEST(VSTiInstanceStateTest, ParameterSetRestoresByNameAndSkipsWhatItCannotFind) {
    auto instance = Load("vt_testsynth");
    ASSERT_EQ(instance->GetStatus(), 0);
    AEffect* effect = instance->effect;
    for (int32 i = 0; i < 3; ++i)
        effect->setParameter(effect, i, 0.0f);
    // Five records: parameters in another order, one the plug-in no longer has, and the final record.
    std::vector<uint8> state(5 * 40, 0);
    PutRecord(state, 0, "Resonance", 0.75f);
    PutRecord(state, 1, "Volume", 0.5f);
    PutRecord(state, 2, "Gone", 0.9f);
    PutRecord(state, 3, "Cutoff", 0.25f);
    PutRecord(state, 4, "Bright", 0.0f);
    instance->SetState(state.data(), int32(state.size()));
    EXPECT_EQ(effect->getParameter(effect, 0), 0.5f);
    EXPECT_EQ(effect->getParameter(effect, 1), 0.25f);
    EXPECT_EQ(effect->getParameter(effect, 2), 0.75f);
    char name[64];
    instance->GetProgramName(name, sizeof name);
    EXPECT_STREQ(name, "Bright");
    // Restore the test plug-in's defaults for the tests after this one.
    effect->setParameter(effect, 0, 0.5f);
    char init[] = "Init";
    instance->Dispatch(effSetProgramName, 0, 0, init);

    // A block without a whole final record and a block of no bytes do nothing.
    effect->setParameter(effect, 1, 0.0f);
    instance->SetState(state.data(), 39);
    instance->SetState(state.data(), 0);
    EXPECT_EQ(effect->getParameter(effect, 1), 0.0f);
}

TEST(VSTiInstanceStateTest, ProgramsNamesAndProgramChanges) {
    auto instance = Load("vt_testsynth");
    ASSERT_EQ(instance->GetStatus(), 0);
    char name[64];
    instance->GetProgramNameIndexed(1, name, sizeof name);
    EXPECT_STREQ(name, "Bright");
    instance->SetProgram(1);
    EXPECT_EQ(instance->currentProgram.load(), 1);
    EXPECT_EQ(instance->GetProgramName(nullptr, 0), 1);
    instance->SetProgram(0);

    ASSERT_TRUE(instance->SendProgramChange(7, -1, 5, 3));
    ASSERT_TRUE(instance->timedEvents.TryLock());
    ASSERT_EQ(instance->timedEvents.CountEvents(), 2);
    EXPECT_EQ(instance->timedEvents.EventAt(0).kind, 0xB3);
    EXPECT_EQ(instance->timedEvents.EventAt(0).number, 32);
    EXPECT_EQ(instance->timedEvents.EventAt(0).value, 5);
    EXPECT_EQ(instance->timedEvents.EventAt(1).kind, 0xC3);
    EXPECT_EQ(instance->timedEvents.EventAt(1).number, 7);
    instance->timedEvents.Unlock();
}

TEST(VSTiInstanceStateTest, MidiProgramNamesWithTheirCategoryPath) {
    auto instance = Load("vt_testmidinames");
    ASSERT_EQ(instance->GetStatus(), 0);
    EXPECT_TRUE(instance->hasMidiProgramNames);
    MidiProgramName program;
    char path[2048];
    ASSERT_TRUE(instance->GetMidiProgramName(0, 0, &program, path, sizeof path));
    EXPECT_STREQ(program.name, "Lead One");
    EXPECT_STREQ(path, "Synth/Leads/");
    EXPECT_EQ(program.midiBankMsb, -1);
    ASSERT_TRUE(instance->GetMidiProgramName(2, 0, &program, path, sizeof path));
    EXPECT_STREQ(path, "");
    EXPECT_EQ(program.midiProgram, 12);
    EXPECT_FALSE(instance->GetMidiProgramName(3, 0, &program, path, sizeof path));
}

TEST(VSTiInstanceStateTest, NoParametersAndNoChunkGiveAnEmptyState) {
    auto instance = Load("vt_testsynth");
    ASSERT_EQ(instance->GetStatus(), 0);
    instance->numParams = 0;
    std::vector<uint8> state{9};
    EXPECT_EQ(instance->GetState(state), 0);
    EXPECT_TRUE(state.empty());
    instance->numPrograms = 0;
    char name[16];
    instance->GetProgramNameIndexed(0, name, sizeof name);
    EXPECT_STREQ(name, "Default");
}

} // namespace

namespace {

TEST(ParameterSetTest, RecordLayoutAndBoundedReading) {
    std::vector<uint8> block = ParameterSet::Write({{0.5f, "Volume"}, {1.0f, std::string(40, 'n')}}, "Init");
    ASSERT_EQ(block.size(), 120u);
    float value;
    std::memcpy(&value, block.data(), 4);
    EXPECT_EQ(value, 0.5f);
    EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 4), "Volume");
    EXPECT_EQ(block[40 + 35], 0); // a cut name keeps its terminating zero
    EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 84), "Init");

    // A name field without a zero is read to its end and no further; trailing bytes are ignored.
    std::vector<uint8> filled(2 * 40 + 7, 'a');
    std::vector<ParameterRecord> records;
    std::string program;
    ASSERT_TRUE(ParameterSet::Read(filled.data(), int32(filled.size()), records, program));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, std::string(31, 'a'));
    EXPECT_EQ(program, std::string(35, 'a'));
    EXPECT_FALSE(ParameterSet::Read(filled.data(), 39, records, program));
    EXPECT_TRUE(records.empty());
}

} // namespace
