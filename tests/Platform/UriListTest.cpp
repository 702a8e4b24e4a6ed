/*
 * Checks that a dropped or pasted URI list turns into local paths, and that encoding paths and
 * decoding them again gives the same names.
 */
#include "Platform/UriList.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

TEST(UriList, LocalFileUrisBecomeDecodedPathsInOrder) {
    const std::string list = "# copied\r\n"
                             "file:///home/u/My%20Song.qvCOMP\r\n"
                             "file://localhost/tmp/a%25b.mid\n"
                             "file://otherhost/tmp/c.mid\r\n"
                             "http://example.org/d.mid\r\n"
                             "file:///bad%2\r\n"
                             "file:///nul%00name\r\n"
                             "file:///last.sf2";
    // Skipped are the comment, the foreign host, the http address, the cut escape %2 and the
    // encoded zero byte; the last line counts without a line break.
    EXPECT_EQ((std::vector<std::string>{"/home/u/My Song.qvCOMP", "/tmp/a%b.mid", "/last.sf2"}),
              DecodeUriList(list.data(), list.size()));
    // Names arrive whole, however long, up to what a path can be.
    const std::string longName = "/" + std::string(2000, 'x');
    // With its slash this name is PATH_MAX + 1 characters long, so decoding drops it.
    const std::string tooLong = "/" + std::string(PATH_MAX, 'y');
    const std::string both = EncodeUriList({longName, tooLong});
    EXPECT_EQ((std::vector<std::string>{longName}), DecodeUriList(both.data(), both.size()));
    const std::vector<std::string> odd = {"/m/a b#c?.mid", "/m/naïve\r\n.sf2"};
    const std::string encoded = EncodeUriList(odd);
    EXPECT_EQ(odd, DecodeUriList(encoded.data(), encoded.size()));
    EXPECT_TRUE(DecodeUriList(nullptr, 5).empty());
}
