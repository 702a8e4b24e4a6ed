#include "BaseClasses/Audio/SF2Synth.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BaseClasses/Audio/SoundFontPresetList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "support/TempFolder.h"
#include "tools/sf2gen/SoundFontBuilder.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> gWritten;
std::vector<std::string> gLoaded;
std::vector<std::string> gWithFiles;

// True only for a path spelled exactly as a test put it in gWithFiles; the disk is not consulted.
bool Exists(const char* path) {
    for (const std::string& with : gWithFiles)
        if (with == path)
            return true;
    return false;
}

bool Write(const char* path, const std::vector<SoundFontPresetInfo>& presets) {
    gWritten.push_back(std::string(path) + " " + std::to_string(presets.size()));
    return true;
}

// Records the path before looking at the disk, so failed attempts show up in gLoaded too. A
// missing file gives 0.
int32 Load(const char* path, uint8) {
    gLoaded.emplace_back(path);
    return fs::exists(path) ? 1 : 0;
}

// The cookie must point to a vector of strings; a report of 2 files and 3 presets is stored as
// "2/3".
void Progress(int32 files, int32 presets, void* cookie) {
    static_cast<std::vector<std::string>*>(cookie)->push_back(std::to_string(files) + "/" +
                                                              std::to_string(presets));
}

class SF2SynthSoundFontsTest : public ::testing::Test {
protected:
    SF2SynthSoundFontsTest() {
        folder = ProcessTempBase() / (std::string("vt-sflist-") +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted earlier run of the same test may have left.
        fs::remove_all(folder);
        fs::create_directories(folder);
        gWritten.clear();
        gLoaded.clear();
        gWithFiles.clear();
        // Get returns a synth that already exists, so the old one has to go first or its list
        // would carry over into this test.
        delete SF2Synth::Existing();
        synth = SF2Synth::Get();
        SF2Synth::InstrumentFiles files;
        files.folder = (folder / "DB").string();
        files.load = &Load;
        files.exists = &Exists;
        files.write = &Write;
        synth->SetInstrumentFiles(files);
    }
    // Deletes the shared synth, so that later tests in the process do not inherit this fixture's
    // functions.
    ~SF2SynthSoundFontsTest() override {
        delete SF2Synth::Existing();
        fs::remove_all(folder);
    }

    // Writes a SoundFont whose presets take the numbers 0 to presets - 1, and returns its path as
    // text.
    std::string SoundFont(const fs::path& path, int32 presets) {
        SoundFontBuilder builder;
        for (int32 i = 0; i < presets; ++i)
            builder.AddPreset(SoundFontBuilder::MakePreset(TestWaveform::kSine, "Tone", 0, uint16(i)));
        const std::vector<uint8> bytes = builder.Build("Test");
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }

    fs::path folder;
    SF2Synth* synth = nullptr;
};

TEST_F(SF2SynthSoundFontsTest, FilesAreFoundByEndingHeaderAndDepth) {
    const fs::path root = folder / "scan";
    SoundFont(root / "Strings.SF2", 1);
    SoundFont(root / "x.sF2", 1);
    // Three folders below the root is just within the limit of 3; four.sf2, one deeper, is left
    // out.
    SoundFont(root / "a" / "b" / "c" / "three.sf2", 1);
    SoundFont(root / "a" / "b" / "c" / "d" / "four.sf2", 1);
    SoundFont(root / ".hidden" / "h.sf2", 1);
    SoundFont(root / "x.sf2.bak", 1);
    std::ofstream(root / "fake.sf2") << "not a soundfont";
    CxStringList found;
    found.ownsItems = true;
    CollectSoundFontFiles(&found, root.c_str(), 3);
    std::vector<std::string> names;
    for (int32 i = 0; i < found.CountItems(); ++i)
        names.push_back(fs::path(found.ItemAt(i)->Text()).lexically_relative(root).string());
    // The order counts as well: plain byte order would put the capital S of Strings.SF2 before the
    // a.
    EXPECT_EQ(names, (std::vector<std::string>{"a/b/c/three.sf2", "Strings.SF2", "x.sF2"}));
}

TEST_F(SF2SynthSoundFontsTest, ImportListsOnceAndWritesAMissingInstrumentFileOnly) {
    const std::string two = SoundFont(folder / "SF" / "Two.sf2", 2);
    const std::string one = SoundFont(folder / "SF" / "One.sf2", 1);
    EXPECT_EQ(synth->ImportSoundFont(two.c_str()), 2);
    EXPECT_EQ(synth->ImportSoundFont((folder / "SF" / "TWO.SF2").c_str()), 0) << "listed in another case";
    EXPECT_EQ(synth->ImportSoundFont((folder / "absent.sf2").c_str()), 0);
    // From here One.sf2 seems to have an instrument file, so its import lists it but writes
    // nothing.
    gWithFiles.push_back(one);
    EXPECT_EQ(synth->ImportSoundFont(one.c_str()), 1);
    ASSERT_EQ(synth->paths.CountItems(), 2);
    EXPECT_STREQ(synth->names.ItemAt(0)->Text(), "Two.sf2");
    EXPECT_EQ(std::string(synth->infos.ItemAt(0)->Text()), "2 presets in " + two);
    EXPECT_EQ(std::string(synth->infos.ItemAt(1)->Text()), "1 preset in " + one);
    EXPECT_EQ(gWritten, (std::vector<std::string>{two + " 2"})) << "an existing instrument file is kept";

    CxMessage stored;
    synth->StoreSoundFontList(&stored);
    const char* text = nullptr;
    // The same index in path, name and info belongs to one entry; index 1 is One.sf2.
    ASSERT_EQ(stored.FindString("path", &text, 1), 0);
    EXPECT_EQ(std::string(text), one);
    ASSERT_EQ(stored.FindString("name", &text, 0), 0);
    EXPECT_STREQ(text, "Two.sf2");
    ASSERT_EQ(stored.FindString("info", &text, 1), 0);

    synth->RemoveSoundFont((folder / "SF" / "two.sf2").c_str());
    ASSERT_EQ(synth->paths.CountItems(), 1);
    EXPECT_EQ(std::string(synth->paths.ItemAt(0)->Text()), one);
}

TEST_F(SF2SynthSoundFontsTest, FolderImportReportsProgressAndTheNewEntries) {
    const std::string listed = SoundFont(folder / "Lib" / "A.sf2", 1);
    SoundFont(folder / "Lib" / "sub" / "B.sf2", 3);
    ASSERT_EQ(synth->ImportSoundFont(listed.c_str()), 1);
    CxList added;
    std::vector<std::string> progress;
    synth->AddSoundFontFolder((folder / "Lib").c_str(), &added, &Progress, &progress);
    // Both files count towards the total, but A.sf2 is already listed and adds no presets; only
    // B.sf2 raises the sum, from 0 to 3.
    EXPECT_EQ(progress, (std::vector<std::string>{"2/0", "2/0", "2/3"}));
    ASSERT_EQ(added.CountItems(), 1);
    // Compares pointers, not text: the reported item belongs to the synth's list, where the new
    // entry follows A.sf2.
    EXPECT_EQ(added.ItemAt(0), synth->paths.ItemAt(1)) << "the list's own string";
}

TEST_F(SF2SynthSoundFontsTest, StartUpPassImportsTheSoundfontsFolderAndDropsWhatIsGone) {
    const std::string local = SoundFont(folder / "Soundfonts" / "Local.sf2", 1);
    for (const std::string& path :
         {(folder / "gone.sf2").string(), std::string("/old/Vellatone/Soundfonts/QV/x.sf2")}) {
        // The three lists run in parallel, so an entry put in by hand needs an item in each.
        synth->paths.AddItem(new CxString(path.c_str()));
        synth->names.AddItem(new CxString("x"));
        synth->infos.AddItem(new CxString("x"));
    }
    synth->ScanSoundfontsFolder();
    ASSERT_EQ(synth->paths.CountItems(), 1);
    EXPECT_EQ(std::string(synth->paths.ItemAt(0)->Text()), local);
    EXPECT_EQ(synth->names.CountItems(), 1);
    EXPECT_EQ(synth->infos.CountItems(), 1);
    // The listed gone.sf2 is tried first and dropped when its load gives 0, the /old path is
    // dropped without a load, and the folder's own file comes last.
    EXPECT_EQ(gLoaded, (std::vector<std::string>{(folder / "gone.sf2").string(), local}));
    EXPECT_EQ(gWritten.size(), 1u);
}

} // namespace
