// Which addresses are handed to the user's opener: web and mail addresses, and files only when they are
// regular files inside the given folder, under whatever name they are reached.
#include "Platform/OpenUrl.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

TEST(OpenUrl, FileAddressesOnlyForRegularFilesInsideTheFolder) {
    TempFolder temp;
    const std::string data = temp.MakeFolder("Data");
    temp.MakeFolder("Data/Settings");
    const std::string written = temp.Write("Data/Settings/Table.html", "<table>");
    const std::string outside = temp.Write("Outside.html", "x");
    ASSERT_EQ(0, ::symlink(outside.c_str(), (data + "/Link.html").c_str()));
    ASSERT_EQ(0, ::symlink((temp.Path() + "/Data/Settings").c_str(), (temp.Path() + "/Alias").c_str()));
    struct Case {
        std::string url;
        bool open;
    };
    const Case cases[] = {
        {"file://" + written, true},
        {"FILE://" + written, true},
        // Reached through a link from outside: it is still the folder's file.
        {"file://" + temp.Path() + "/Alias/Table.html", true},
        {"file://" + data + "/Settings", false},
        {"file://" + outside, false},
        {"file://" + data + "/../Outside.html", false},
        {"file://" + data + "/Link.html", false},
        {"file://" + data + "/Missing.html", false},
        {"file://relative/Table.html", false},
        {"file://" + written + "\n", false},
        {"https://example.org/" + written, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.open, IsOpenableFileUrl(c.url, data)) << c.url;
    EXPECT_FALSE(IsOpenableFileUrl("file://" + written, ""));
    // A folder that is a prefix of another's name does not hold the other's files.
    temp.MakeFolder("DataMore");
    const std::string neighbour = temp.Write("DataMore/File.html", "x");
    EXPECT_FALSE(IsOpenableFileUrl("file://" + neighbour, data));
}
