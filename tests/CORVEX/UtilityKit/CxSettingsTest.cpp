/*
 * Checks that a settings store loads, answers typed lookups and saves itself to a file, also when
 * the file is damaged or the save fails. A store loads in its constructor and saves in its
 * destructor, so tests use scopes or reset() to force a save before they read the file or open a
 * second store. The fixture gives each test its own temporary folder. Failure tests first write a
 * good file with SaveEveryKind and then compare its bytes or damage a copy of them.
 */
#include "CORVEX/UtilityKit/CxSettings.h"

#include "CORVEX/UtilityKit/CxFile.h"
#include "CORVEX/UtilityKit/FileHelpers.h"

#include "support/ProcessState.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// FlattenedSize must match what Flatten writes, since the buffer is exactly that long. EXPECT is
// used because gtest's ASSERT macros need a function returning void.
std::string FlattenedImage(const CxMessage& message) {
    std::string image(message.FlattenedSize(), '\0');
    EXPECT_EQ(message.Flatten(image.data(), uint32(image.size())), 0);
    return image;
}

struct FieldShape {
    std::string name;
    uint32 type;
};

// Lists names and types in field order, so comparing two shapes also catches reordered fields.
// Values are left to separate checks.
std::vector<FieldShape> Shape(const CxMessage& message) {
    std::vector<FieldShape> shape;
    for (uint32 i = 0; i < message.CountFields(); ++i)
        shape.push_back({message.FieldAt(i)->name, message.FieldAt(i)->type});
    return shape;
}

// Comparing vectors of FieldShape needs this operator in the same namespace as the type, where
// argument-dependent lookup finds it.
bool operator==(const FieldShape& a, const FieldShape& b) {
    return a.name == b.name && a.type == b.type;
}

class CxSettingsTest : public ::testing::Test {
protected:
    std::string Folder() const { return fTemp / "Settings"; }

    // A store holding one value of every kind, saved to the file of Folder().
    std::string SaveEveryKind() {
        auto store = std::make_unique<CxSettings>("settings", Folder().c_str(), true);
        store->SetInt32("snap", 4);
        store->SetString("ui_font", "Roboto");
        store->SetFloat("zoom", 1.5f);
        CxMessage nested(FourCC("ui  "));
        nested.AddInt32("width", 800);
        nested.AddString("name", "main");
        store->SetMessage("uisettings", nested);
        store->SetRaw("chordpreviewstate", "\x01\x02\x03", 3);
        // Destroying the store writes the file, so this must come before the read.
        store.reset();
        return TempFolder::Read(Folder() + "/settings");
    }

    TempFolder fTemp;
};

TEST_F(CxSettingsTest, CreatesMissingLevelsAndWritesItsImage) {
    std::string folder = fTemp / "one/two/three";
    auto store = std::make_unique<CxSettings>("settings", folder.c_str(), true);
    EXPECT_TRUE(TempFolder::Exists(folder));
    // The status tells whether a file was loaded, not whether the store can be used: the calls
    // below work on it all the same.
    EXPECT_EQ(store->InitCheck(), -1); // nothing to load yet
    EXPECT_EQ(std::string(store->Path()), folder + "/settings");
    EXPECT_EQ(store->what, kCxSettingsCode);

    EXPECT_EQ(store->GetInt32("showtutorial", 1), 1);
    EXPECT_EQ(store->GetInt32("showtutorial", 7), 1); // the default was stored
    store->SetString("lastsession", "song");
    store->SetFloat("volume", 0.25f);
    store->SetRaw("state", "abc", 3);
    // Taken after the last change and before reset(), because the file must equal this image byte
    // for byte.
    const std::string expected = FlattenedImage(*store);
    const std::vector<FieldShape> shape = Shape(*store);
    store.reset();

    EXPECT_EQ(TempFolder::Read(folder + "/settings"), expected);
    CxSettings reread("settings", folder.c_str(), false);
    EXPECT_EQ(reread.InitCheck(), 0);
    EXPECT_EQ(reread.what, kCxSettingsCode);
    EXPECT_EQ(Shape(reread), shape);
    EXPECT_EQ(reread.GetInt32("showtutorial", 0), 1);
    EXPECT_STREQ(reread.GetString("lastsession", nullptr), "song");
    EXPECT_EQ(reread.GetFloat("volume", 0), 0.25f);
    const void* raw = nullptr;
    int32 size = 0;
    ASSERT_EQ(reread.GetRaw("state", &raw, &size), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(raw), size_t(size)), "abc");
}

TEST_F(CxSettingsTest, EveryKindRoundTripsInOrder) {
    SaveEveryKind();
    CxSettings store("settings", Folder().c_str(), false);
    ASSERT_EQ(store.InitCheck(), 0);
    EXPECT_EQ(Shape(store), (std::vector<FieldShape>{{"snap", kCxTypeInt32},
                                                     {"ui_font", kCxTypeString},
                                                     {"zoom", kCxTypeFloat},
                                                     {"uisettings", kCxTypeMessage},
                                                     {"chordpreviewstate", kCxTypeRaw}}));
    CxMessage nested;
    ASSERT_EQ(store.GetMessage("uisettings", &nested), 0);
    EXPECT_EQ(nested.what, FourCC("ui  "));
    EXPECT_EQ(nested.GetInt32("width"), 800);
    EXPECT_STREQ(nested.GetString("name"), "main");
    EXPECT_EQ(store.GetMessage("missing", &nested), -1);
    // A missing key is reported before the outputs matter, so null pointers are accepted here.
    EXPECT_EQ(store.GetRaw("missing", nullptr, nullptr), -1);
}

TEST_F(CxSettingsTest, ZeroSizeValueDoesNotEndTheImage) {
    {
        CxSettings store("settings", Folder().c_str(), true);
        store.SetInt32("before", 1);
        // The empty value sits between two others on purpose: a loader that took size 0 for the
        // end would lose "after" and "last".
        store.SetRaw("emptystate", nullptr, 0);
        store.SetInt32("after", 2);
        store.SetString("last", "z");
    }
    CxSettings store("settings", Folder().c_str(), false);
    ASSERT_EQ(store.InitCheck(), 0);
    EXPECT_EQ(store.GetInt32("before", 0), 1);
    EXPECT_EQ(store.GetInt32("after", 0), 2);
    EXPECT_STREQ(store.GetString("last", nullptr), "z");
}

TEST_F(CxSettingsTest, SettersKeepOneValuePerKey) {
    CxSettings store("settings", Folder().c_str(), true);
    store.SetInt32("snap", 4);
    store.SetInt32("snap", 8);
    // Setting a key again replaces its value instead of adding a second field of that name.
    EXPECT_EQ(store.CountFields(), 1u);
    EXPECT_EQ(store.GetInt32("snap", 0), 8);

    // A getter whose type differs replaces the field with its default.
    store.SetInt32("ui_font", 3);
    EXPECT_STREQ(store.GetString("ui_font", "x"), "x");
    EXPECT_EQ(Shape(store), (std::vector<FieldShape>{{"snap", kCxTypeInt32}, {"ui_font", kCxTypeString}}));

    // No default: nothing is stored.
    EXPECT_EQ(store.GetString("custphr", nullptr), nullptr);
    // Still snap and ui_font: a lookup with a null default leaves no empty field behind.
    EXPECT_EQ(store.CountFields(), 2u);
    const char* fallback = "fallback";
    // On char pointers EXPECT_EQ compares addresses, so the getter must return the caller's own
    // pointer, not that of a stored copy.
    EXPECT_EQ(store.GetString("other", fallback), fallback);
}

TEST_F(CxSettingsTest, FileNameAndFolderRules) {
    fTemp.MakeFolder("Settings");
    // Only the part after the last separator, backslash or slash, is kept as the file name. A
    // folder given with a trailing slash must not yield a double one.
    CxSettings sub("sub\\settings", Folder().c_str(), false);
    EXPECT_EQ(std::string(sub.Path()), Folder() + "/settings");
    CxSettings slash("sub/settings", (Folder() + "/").c_str(), false);
    EXPECT_EQ(std::string(slash.Path()), Folder() + "/settings");

    // Without a folder: the data folder's "Settings" folder below the documents folder.
    CxSettings standard("settings", nullptr, true);
    // The expected path lies in the temporary folder, so this check relies on fTemp standing in
    // for the documents folder.
    EXPECT_EQ(std::string(standard.Path()), fTemp / "VellatoneV3/Settings/settings");
}

TEST_F(CxSettingsTest, DamagedFilesLoadAsEmptyStores) {
    const std::string image = SaveEveryKind();
    const std::string path = Folder() + "/settings";
    // Writes the given bytes as the settings file, loads them and returns the status. A failed
    // load must leave no partly read fields and keep the usual what code. The file is rewritten on
    // each call, so nothing an earlier store saved affects the next case.
    auto loadsAs = [&](const std::string& bytes) {
        fTemp.Write("Settings/settings", bytes);
        CxSettings store("settings", Folder().c_str(), false);
        int32 status = store.InitCheck();
        if (status != 0) {
            EXPECT_TRUE(store.IsEmpty());
            EXPECT_EQ(store.what, kCxSettingsCode);
        }
        return status;
    };

    EXPECT_EQ(loadsAs(image), 0);
    // Runs through each proper prefix, from the empty file to one byte short, so a cut inside a
    // header, a name or a value is covered.
    for (size_t length = 0; length < image.size(); ++length)
        EXPECT_EQ(loadsAs(image.substr(0, length)), -1) << "truncated to " << length;

    std::string badMagic = image;
    badMagic[0] ^= 0x20;
    EXPECT_EQ(loadsAs(badMagic), -1);
    std::string hugeSize = image;
    // Four bytes of 0x7F read as the same huge positive number in either byte order, far beyond
    // the size of the file.
    std::memset(&hugeSize[12], 0x7F, 4); // the first record's value size
    EXPECT_EQ(loadsAs(hugeSize), -1);
    std::string hugeName = image;
    std::memset(&hugeName[20], 0x7F, 4); // the first record's name room
    EXPECT_EQ(loadsAs(hugeName), -1);

    // Random damage: whatever the outcome, it is reached without touching memory outside the data.
    std::mt19937 random(20240613);
    // The fixed seed repeats the same damage on each run. A round changes up to 4 bytes and may
    // hit a value's content, which still loads, so the returned status is not checked.
    for (int round = 0; round < 400; ++round) {
        std::string damaged = image;
        int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i)
            damaged[random() % damaged.size()] = char(random());
        loadsAs(damaged);
    }
}

// Makes every save fail in its last step, renaming the finished file over the old one.
class FailingReplace {
public:
    // Installing the failing function returns the one in use before, which the destructor puts
    // back, even when a test leaves early.
    FailingReplace() : fPrevious(SetFileReplaceFunction([](const char*, const char*) { return -1; })) {}
    ~FailingReplace() { SetFileReplaceFunction(fPrevious); }

private:
    FileReplaceFunction fPrevious;
};

TEST_F(CxSettingsTest, FailedRenameKeepsThePreviousFile) {
    const std::string before = SaveEveryKind();
    {
        // Must be declared before the store: locals are destroyed in reverse order, so the store's
        // own save still meets the failing rename. The other way round it would write 99 and
        // change the file.
        FailingReplace failing;
        CxSettings store("settings", Folder().c_str(), false);
        store.SetInt32("snap", 99);
        EXPECT_EQ(store.Save(), -1);
    } // the destructor's save fails as well
    EXPECT_EQ(TempFolder::Read(Folder() + "/settings"), before);

    // No temporary file is left behind.
    CxSettings store("settings", Folder().c_str(), false);
    EXPECT_EQ(store.InitCheck(), 0);
    CxFile folder(Folder().c_str(), kCxFileReadOnly);
    char name[kCxFileNameBufferSize];
    // Listing the folder must give the settings file and then end; a leftover temporary file would
    // show up as another entry.
    ASSERT_EQ(folder.GetFirstEntry(name, nullptr, nullptr), 0);
    EXPECT_STREQ(name, "settings");
    EXPECT_EQ(folder.GetNextEntry(name, nullptr), -1);
}

TEST_F(CxSettingsTest, ShortWriteIsReportedAndKeepsThePreviousFile) {
    const std::string before = SaveEveryKind();
    CxSettings store("settings", Folder().c_str(), false);
    // Long enough to push the file past the 1024-byte limit set below.
    std::string big(4096, 'x');
    store.SetString("big", big.c_str());

    // A file-size limit makes the write stop part-way, as a full disk would.
    int32 result = 0;
    {
        ScopedResourceLimit limit(RLIMIT_FSIZE);
        ASSERT_TRUE(limit.IsValid());
        // By default SIGXFSZ ends the process. With the signal ignored, the write reports an error
        // that Save can return.
        ScopedSignalHandling fileSizeSignal(SIGXFSZ);
        fileSizeSignal.Ignore();
        struct rlimit small = limit.Saved();
        // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
        // without privileges.
        small.rlim_cur = 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        result = store.Save();
    }

    EXPECT_EQ(result, -1);
    EXPECT_EQ(TempFolder::Read(Folder() + "/settings"), before);
    // A failed save leaves the values in memory, so the same store can save again once the limit
    // is lifted.
    EXPECT_EQ(store.Save(), 0);
    EXPECT_NE(TempFolder::Read(Folder() + "/settings"), before);
}

TEST_F(CxSettingsTest, EmptyOrMissingFileGivesAnEmptyStoreThatStillSaves) {
    fTemp.MakeFolder("Settings");
    fTemp.Write("Settings/settings", "");
    {
        CxSettings store("settings", Folder().c_str(), false);
        EXPECT_EQ(store.InitCheck(), -1);
        EXPECT_TRUE(store.IsEmpty());
        // The lookup is made for its side effect: it stores the default 1, which the destructor
        // then writes.
        store.GetInt32("showtutorial", 1);
    }
    CxSettings store("settings", Folder().c_str(), false);
    EXPECT_EQ(store.InitCheck(), 0);
    // The default is now 0, so a result of 1 can only come from the file.
    EXPECT_EQ(store.GetInt32("showtutorial", 0), 1);
}

} // namespace
