/*
 * Fixes how a URL text is split into scheme, host, port and path, how its path is walked by
 * segments, and how a path is appended. The getters answer with C strings that may be null, which
 * the tests turn into a readable word before comparing.
 */
#include "net/Url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const char* answer) {
    // Building a std::string from a null pointer is undefined, so null becomes a text that no
    // expected part equals.
    return answer != nullptr ? answer : "(null)";
}

} // namespace

TEST(UrlParts, SchemeHostPortAndPath) {
    // An empty port text gives the default of the scheme: 80 for http and https, 21 for ftp, 3888
    // for another scheme or none. A port that is not a number gives 0. The last at sign ends the
    // user information, so a@b:c@h:1 has the host h and the port 1. A missing path reads as a
    // single slash.
    struct Case {
        const char* url;
        const char* scheme;
        bool http;
        const char* host;
        const char* portText;
        int32 port;
        const char* path;
    } cases[] = {
        {"http://h:8080/a/b/c", "http", true, "h", "8080", 8080, "/a/b/c"},
        {"http://h/x", "http", true, "h", "", 80, "/x"},
        {"ftp://h/x", "ftp", false, "h", "", 21, "/x"},
        {"file:///x", "file", false, "", "", 3888, "/x"},
        {"HTTPS://h/x", "HTTPS", true, "h", "", 80, "/x"},
        {"http://h:/x", "http", true, "h", "", 80, "/x"},
        {"http://h:abc/x", "http", true, "h", "abc", 0, "/x"},
        {"http://h/a:b", "http", true, "h", "", 80, "/a:b"},
        {"http://user@h:21/x", "http", true, "h", "21", 21, "/x"},
        // A colon in the user information belongs to it, not to the port.
        {"http://user:pw@h:8080/x", "http", true, "h", "8080", 8080, "/x"},
        {"http://user:pw@h/x", "http", true, "h", "", 80, "/x"},
        {"ftp://user:pw@h", "ftp", false, "h", "", 21, "/"},
        {"http://a@b:c@h:1/x", "http", true, "h", "1", 1, "/x"},
        {"http://h", "http", true, "h", "", 80, "/"},
        {"h:99/x", "", false, "h", "99", 99, "/x"},
        {"h/x", "", false, "h", "", 3888, "/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const Url url(c.url);
        EXPECT_EQ(Text(url.GetScheme()), c.scheme);
        EXPECT_EQ(url.IsHttp(), c.http);
        EXPECT_EQ(Text(url.GetHost()), c.host);
        EXPECT_EQ(Text(url.GetPortText()), c.portText);
        EXPECT_EQ(url.GetPort(), c.port);
        EXPECT_EQ(Text(url.GetPath()), c.path);
    }
}

TEST(UrlParts, SegmentWalks) {
    const Url url("http://h:8080/a/b/c");
    EXPECT_EQ(Text(url.GetPathSegment(0)), "a");
    EXPECT_EQ(Text(url.GetPathSegment(1)), "b");
    EXPECT_EQ(Text(url.GetPathSegment(2)), "c");
    EXPECT_EQ(url.GetPathSegment(3), nullptr);
    EXPECT_EQ(Text(url.GetPathFrom(0)), "a/b/c");
    EXPECT_EQ(Text(url.GetPathFrom(2)), "c");
    // The prefix stops before the segment of that number, without a slash at its end, while
    // GetPathFrom starts at that segment without its leading slash.
    EXPECT_EQ(Text(url.GetPrefix(0)), "http://h:8080");
    EXPECT_EQ(Text(url.GetPrefix(1)), "http://h:8080/a");
    EXPECT_EQ(Text(url.GetPrefix(2)), "http://h:8080/a/b");
    for (int32 n : {-1, -100}) {
        EXPECT_EQ(url.GetPathSegment(n), nullptr);
        EXPECT_EQ(url.GetPathFrom(n), nullptr);
        EXPECT_EQ(url.GetPrefix(n), nullptr);
    }
    // The segment walks give null here, although GetPath would answer with a slash for the same
    // address.
    const Url bare("http://h");
    EXPECT_EQ(bare.GetPathSegment(0), nullptr);
    EXPECT_EQ(bare.GetPathFrom(0), nullptr);
    EXPECT_EQ(bare.GetPrefix(0), nullptr);
}

TEST(UrlParts, AppendingAndCopying) {
    Url url("http://h/a");
    // Leading slashes of the appended text shrink to one separator.
    url.AppendPath("//d");
    EXPECT_STREQ(url.Text(), "http://h/a/d");
    url.AppendPath("");
    url.AppendPath(nullptr);
    EXPECT_STREQ(url.Text(), "http://h/a/d");
    // A slash already at the end of the URL is kept, so this one ends up with two.
    Url slash("http://h/a/");
    slash.AppendPath("d");
    EXPECT_STREQ(slash.Text(), "http://h/a//d");

    // The copy is taken after the appending and must give the extended path.
    const Url copy(url);
    EXPECT_STREQ(copy.GetHost(), "h");
    EXPECT_STREQ(copy.GetPath(), "/a/d");
}
