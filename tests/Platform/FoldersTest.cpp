/*
 * Points the environment at folders made for each test and checks which paths Folders derives from
 * it. The variables are changed step by step within a test, and the expected answer changes with
 * them, so Folders has to look at the environment and the disk anew on each call. The order of the
 * steps matters, because each one builds on the folders and files the earlier ones left.
 */
#include "Platform/Folders.h"

#include "support/ProcessState.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

class FoldersTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so fEnvironment goes first, while the folders its
    // variables name are still there.
    TempFolder fTemp;
    ScopedEnvironment fEnvironment;
};

TEST_F(FoldersTest, DocumentsOverrideComesFirst) {
    std::string documents = fTemp.MakeFolder("docs");
    // The trailing slash is there on purpose: the result has to come back without it.
    fEnvironment.Set("VELLATONE_DOCUMENTS", (documents + "/").c_str());
    EXPECT_EQ(Folders::Documents(), documents);
    EXPECT_EQ(Folders::DataFolder(), documents + "/VellatoneV3");
}

TEST_F(FoldersTest, DocumentsFallBackThroughUserDirsDocumentsAndHome) {
    std::string home = fTemp.MakeFolder("home");
    std::string config = fTemp.MakeFolder("config");
    // The override wins over everything else, so it has to be out of the way before the fallbacks
    // can be seen.
    fEnvironment.Set("VELLATONE_DOCUMENTS", nullptr);
    fEnvironment.Set("HOME", home.c_str());
    fEnvironment.Set("XDG_CONFIG_HOME", config.c_str());

    // No user-dirs file and no ~/Documents: the home folder itself.
    EXPECT_EQ(Folders::Documents(), home);

    fTemp.MakeFolder("home/Documents");
    EXPECT_EQ(Folders::Documents(), home + "/Documents");

    // The folder has to exist before the entry can count, and home/Documents stays in place to
    // show that the entry is preferred to it.
    fTemp.MakeFolder("home/Dokumente");
    fTemp.Write("config/user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(Folders::Documents(), home + "/Dokumente");

    // A user-dirs entry naming a missing folder is passed over.
    fTemp.Write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Missing\"\n");
    EXPECT_EQ(Folders::Documents(), home + "/Documents");
}

TEST_F(FoldersTest, ApplicationDataAndProgramFolder) {
    std::string home = fTemp.MakeFolder("home");
    fEnvironment.Set("HOME", home.c_str());
    fEnvironment.Set("XDG_CONFIG_HOME", nullptr);
    // Neither .config nor cfg is created here, so the path is returned whether or not the folder
    // exists.
    EXPECT_EQ(Folders::ApplicationData(), home + "/.config");
    fEnvironment.Set("XDG_CONFIG_HOME", (fTemp / "cfg").c_str());
    EXPECT_EQ(Folders::ApplicationData(), fTemp / "cfg");

    std::string program = Folders::ProgramFolder();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program[0], '/');
    EXPECT_TRUE(TempFolder::Exists(program));
}

} // namespace
