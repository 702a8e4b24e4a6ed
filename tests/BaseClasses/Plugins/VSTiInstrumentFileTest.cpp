#include "BaseClasses/Plugins/VSTiInstrumentFile.h"
#include "BaseClasses/Libraries/InstrumentCategory.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "tests/BaseClasses/Plugins/TestPlugins.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

class VSTiInstrumentFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = ::testing::TempDir() + "vst-instruments-" + std::to_string(::getpid());
        std::string command = "mkdir -p '" + folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        VSTiRoster::Get()->SetInstrumentFolder(folder.c_str());
    }
    void TearDown() override { VSTiRoster::Delete(); }
    std::string folder;
};

TEST_F(VSTiInstrumentFileTest, AddPluginWritesTheInstrumentFileOfItsMidiPrograms) {
    VSTiRoster* roster = VSTiRoster::Get();
    const std::string plugin = TestPluginPath("vt_testmidinames");
    std::vector<std::string> progress;
    auto record = [](void* context, const char* text) {
        static_cast<std::vector<std::string>*>(context)->push_back(text);
    };
    int32 uniqueId = 0;
    ASSERT_EQ(roster->AddPlugin(plugin.c_str(), record, &progress, &uniqueId, 0, 1, false), 1);
    EXPECT_NE(uniqueId, 0);
    const std::string written = folder + "/libvt_testmidinames.so.qvINST";
    std::string golden = ReadBytes(std::string(VELLATONE_TEST_DATA) + "/Plugins/MidiNames.qvINST");
    for (size_t at = golden.find("@PLUGIN@"); at != std::string::npos; at = golden.find("@PLUGIN@"))
        golden.replace(at, 8, plugin);
    EXPECT_EQ(ReadBytes(written), golden);
    ASSERT_EQ(roster->CountPlugins(), 1);
    EXPECT_STREQ(roster->PluginAt(0)->name, "Test Synth");
    EXPECT_STREQ(roster->PluginAt(0)->info, "Acme  (3 presets)");
    EXPECT_EQ(progress, (std::vector<std::string>{"libvt_testmidinames.so (1) Lead One",
                                                  "libvt_testmidinames.so (2) Program #1",
                                                  "libvt_testmidinames.so (3) Pad 'Warm'"}));

    // Known already: nothing changes.
    EXPECT_EQ(roster->AddPlugin(plugin.c_str(), nullptr, nullptr, nullptr, 0, 1, false), 0);
    EXPECT_EQ(roster->CountPlugins(), 1);
    roster->RemovePlugin(plugin.c_str(), true);
    EXPECT_EQ(roster->CountPlugins(), 0);
    EXPECT_EQ(ReadBytes(written), "");
}

TEST_F(VSTiInstrumentFileTest, ProgramLinesNamesAndTheOneInstanceOption) {
    VSTiRoster* roster = VSTiRoster::Get();
    const std::string plugin = TestPluginPath("vt_testsynth");
    ASSERT_EQ(roster->AddPlugin(plugin.c_str(), nullptr, nullptr, nullptr, 1, 1, false), 1);
    std::string text = ReadBytes(folder + "/libvt_testsynth.so.qvINST");
    EXPECT_NE(text.find("create_new_instance=0;"), std::string::npos);
    EXPECT_NE(text.find("name=\"Init\"; _file=\"" + plugin +
                        "\"; kind=VSTI; _program=0; category=\"\"; function=0;\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("name=\"Bright\"; _file=\"" + plugin + "\"; kind=VSTI; _program=1;"),
              std::string::npos);
    EXPECT_STREQ(roster->PluginAt(0)->info, "Acme  (2 presets)");

    // With the create-files option 0 an existing file stays as it is.
    std::FILE* file = std::fopen((folder + "/libvt_testmain.so.qvINST").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("kept", file);
    std::fclose(file);
    ASSERT_EQ(
        roster->AddPlugin(TestPluginPath("vt_testmain").c_str(), nullptr, nullptr, nullptr, 0, 0, false), 1);
    EXPECT_EQ(ReadBytes(folder + "/libvt_testmain.so.qvINST"), "kept");
}

} // namespace
