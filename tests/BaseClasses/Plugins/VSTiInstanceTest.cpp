#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Plugins/VSTiHostCallback.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "tests/BaseClasses/Plugins/TestPlugins.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct LoadCase {
    const char* plugin;
    uint32 flags;
    int32 status;
    const char* text; // the alert of InstanceFor, or null for a loaded plug-in
};

TEST(VSTiInstanceTest, LoadVariantsGiveTheirStatusAndTheUsersMessage) {
    const LoadCase cases[] = {
        {"vt_testsynth", VSTiInstance::kAcceptInstrument, 0, nullptr},
        {"vt_testmain", VSTiInstance::kAcceptInstrument, 0, nullptr},
        {"vt_testnoentry", VSTiInstance::kAcceptInstrument, -6,
         "Plug-in \"libvt_testnoentry.so\" entry point not found.\nNo VST instrument or wrong architecture."},
        {"bad", VSTiInstance::kAcceptInstrument, -5,
         "Error when loading plug-in \"bad.so\".\nWrong architecture?"},
        {"vt_testnulleffect", VSTiInstance::kAcceptInstrument, -1,
         "Error when instantiating plug-in \"libvt_testnulleffect.so\".\nPlease contact support."},
        {"vt_testbadmagic", VSTiInstance::kAcceptInstrument, -1,
         "Error when instantiating plug-in \"libvt_testbadmagic.so\".\nPlease contact support."},
        {"vt_testcrash", VSTiInstance::kAcceptInstrument, -2,
         "Plug-in \"libvt_testcrash.so\" crashed during instantiation.\nPlease contact support."},
        {"vt_testeffect", VSTiInstance::kAcceptInstrument, -4,
         "Plug-in \"libvt_testeffect.so\" is a VST effect.\nPlease select a VST instrument."},
        {"vt_testsynth", VSTiInstance::kAcceptEffect, -3,
         "Error when instantiating plug-in \"libvt_testsynth.so\".\nPlease contact support."},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.plugin);
        std::string path = std::string(c.plugin) == "bad" ? std::string(VELLATONE_TEST_PLUGINS) + "/bad.so"
                                                          : TestPluginPath(c.plugin);
        TestPluginLog log(c.plugin);
        auto instance = std::make_unique<VSTiInstance>(path.c_str(), c.flags);
        EXPECT_EQ(instance->GetStatus(), c.status);
        EXPECT_EQ(instance->effect == nullptr, c.status != 0);
        EXPECT_EQ(instance->library.IsLoaded(), c.status == 0);
        EXPECT_EQ(LoadingInstance(), nullptr);
        if (c.text) {
            EXPECT_STREQ(VSTiRoster::LoadFailureText(c.status, instance->fileName.Text(), true).Text(),
                         c.text);
        }
        if (c.status == -4 || c.status == -3) {
            EXPECT_EQ(log.Count(effOpen), 1);
            EXPECT_EQ(log.Count(effClose), 1);
            EXPECT_EQ(log.Opcodes().size(), 2u);
        }
        instance.reset();
        if (c.status != 0) {
            EXPECT_EQ(log.Count(effClose), c.status == -4 || c.status == -3 ? 1 : 0);
        }
    }
    EXPECT_STREQ(VSTiRoster::LoadFailureText(-1, "Synth.so", false).Text(),
                 "Error when instantiating plug-in \"Synth.so\".\nPlease select another instrument.");
}

TEST(VSTiInstanceTest, ConstructionOpensReadsNamesAndDestructionCloses) {
    TestPluginLog log("vt_testsynth");
    auto instance = std::make_unique<VSTiInstance>(TestPluginPath("vt_testsynth").c_str(),
                                                   VSTiInstance::kAcceptInstrument);
    ASSERT_EQ(instance->GetStatus(), 0);
    EXPECT_EQ(log.Opcodes(), (std::vector<int>{effOpen, effMainsChanged, effGetVstVersion, effGetEffectName,
                                               effGetVendorString, effGetProductString}));
    EXPECT_STREQ(instance->effectName.Text(), "Test Synth");
    EXPECT_STREQ(instance->vendorString.Text(), "Acme");
    EXPECT_STREQ(instance->fileName.Text(), "libvt_testsynth.so");
    EXPECT_EQ(instance->vstVersion, 2400);
    EXPECT_TRUE(instance->isSynth);
    EXPECT_EQ(instance->numParams, 3);
    EXPECT_EQ(instance->numPrograms, 2);
    // The plug-in asked for the host version from inside its entry point, before it had handed over its
    // effect: the instance being loaded answered.
    auto answer = reinterpret_cast<long long (*)()>(log.Symbol("vt_test_entry_callback_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), kHostVersion);

    log.Clear();
    instance->Start(0, 0);
    auto calls = log.Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].opcode, effSetSampleRate);
    EXPECT_EQ(calls[1].opcode, effSetBlockSize);
    EXPECT_EQ(calls[1].value, 512);
    EXPECT_EQ(calls[2].opcode, effSetProgram);
    EXPECT_EQ(calls[3].opcode, effMainsChanged);
    EXPECT_EQ(calls[3].value, 1);
    EXPECT_TRUE(instance->running);

    log.Clear();
    instance.reset();
    EXPECT_EQ(log.Opcodes(), (std::vector<int>{effMainsChanged, effClose}));
}

TEST(VSTiInstanceTest, ExtraOutputsAreNotHeardAndInputsAreSilent) {
    auto instance = std::make_unique<VSTiInstance>(TestPluginPath("vt_testsynth4").c_str(),
                                                   VSTiInstance::kAcceptInstrument);
    ASSERT_EQ(instance->GetStatus(), 0);
    ASSERT_EQ(instance->numOutputs, 4);
    float left[64];
    float right[64];
    float* outputs[128] = {left, right};
    float* inputs[128] = {};
    instance->ProcessReplacing(inputs, outputs, 64);
    // The synth writes 1.0 into outputs 3 and 4 and the level (silence without a note) into 1 and 2.
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(left[i], 0.0f);
        EXPECT_EQ(right[i], 0.0f);
    }
}

TEST(VSTiHostCallbackTest, AnswersByOpcode) {
    EXPECT_EQ(VSTiHostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0), 2400);
    EXPECT_EQ(VSTiHostCallback(nullptr, audioMasterCurrentId, 0, 0, nullptr, 0), -1);
    char text[] = "sendVstEvents";
    EXPECT_EQ(VSTiHostCallback(nullptr, audioMasterCanDo, 0, 0, text, 0), 1);
    char capital[] = "SendVstEvents";
    EXPECT_EQ(VSTiHostCallback(nullptr, audioMasterCanDo, 0, 0, capital, 0), 0);
    char other[] = "receiveVstEvents";
    EXPECT_EQ(VSTiHostCallback(nullptr, audioMasterCanDo, 0, 0, other, 0), 0);
    EXPECT_EQ(VSTiHostCallback(nullptr, 45, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(VSTiHostCallback(nullptr, audioMasterGetSampleRate, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(VSTiHostCallback(nullptr, audioMasterPinConnected, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(VSTiHostCallback(nullptr, audioMasterPinConnected, 0, 1, nullptr, 0), 0);
    char vendor[64] = {};
    EXPECT_EQ(VSTiHostCallback(nullptr, audioMasterGetVendorString, 0, 0, vendor, 0), 1);
    EXPECT_STREQ(vendor, "Ambervale");

    auto instance = std::make_unique<VSTiInstance>(TestPluginPath("vt_testsynth").c_str(),
                                                   VSTiInstance::kAcceptInstrument);
    ASSERT_EQ(instance->GetStatus(), 0);
    auto* info = reinterpret_cast<VstTimeInfo*>(
        VSTiHostCallback(instance->effect, audioMasterGetTime, 0, kVstPpqPosValid, nullptr, 0));
    ASSERT_EQ(info, &instance->timeInfo);
    EXPECT_EQ(info->flags, 0x2600);
    EXPECT_EQ(info->tempo, 120.0);
    EXPECT_EQ(info->sampleRate, 48000.0);
    EXPECT_EQ(info->timeSigNumerator, 4);
    EXPECT_EQ(info->ppqPos, 0.0);
    EXPECT_EQ(VSTiHostCallback(instance->effect, audioMasterCurrentId, 0, 0, nullptr, 0), instance->uniqueID);

    // An end of edit without a program change answers 0 and still marks the state changed.
    instance->stateChanged = 0;
    EXPECT_EQ(VSTiHostCallback(instance->effect, audioMasterEndEdit, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(instance->stateChanged.load(), 1);
    auto setSilently =
        reinterpret_cast<void (*)(int)>(TestPluginLog("vt_testsynth").Symbol("vt_test_set_program_silently"));
    setSilently(1);
    EXPECT_EQ(VSTiHostCallback(instance->effect, audioMasterEndEdit, 0, 0, nullptr, 0), 1);
    setSilently(0);
}

} // namespace
