/*
 * Drives HttpClient against canned replies, from building a request line through reading headers
 * and bodies to saving a body in a file. Replies come over a local socket pair that is filled
 * before the client runs, so one thread plays both ends. Table cases each get a fresh
 * ScriptedClient, since a reply can be consumed once. Progress records the callbacks of a download
 * and can end it, and TempFolder holds the files that the download tests inspect.
 */
#include "net/HttpClient.h"

#include "net/SocketPair.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// A client whose connection already holds the whole reply and then ends.
struct ScriptedClient {
    // The whole reply is written before anything reads it, so it must fit in the socket's buffer;
    // a larger one would block here. The client gets its end last, when both the bytes and the end
    // of the stream are already waiting.
    explicit ScriptedClient(const std::string& reply) {
        pair.Write(reply);
        // The reply ends, but the request can still be sent and read back.
        ::shutdown(pair.peer, SHUT_WR);
        client.Adopt(pair.Take());
    }
    SocketPair pair;
    HttpClient client;
};

std::string ReadFile(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

struct Progress {
    std::vector<std::pair<int32, int32>> calls;
    // A negative value lets the download run to its end. Otherwise the call with this number
    // returns false: with 2, the first call gives 1 < 2 and goes on, the second gives 2 < 2 and
    // stops.
    int32 stopAfter = -1;
    static bool Record(void* self, int32 done, int32 total) {
        auto* progress = static_cast<Progress*>(self);
        progress->calls.emplace_back(done, total);
        return progress->stopAfter < 0 || int32(progress->calls.size()) < progress->stopAfter;
    }
};

} // namespace

// A null or empty path becomes "/", and spaces and quotes are percent-encoded, while a path or
// host with a line break is refused because it could add header lines. A null host gives an
// HTTP/1.0 request without a Host line, a named one gives HTTP/1.1, and an empty one is an error
// rather than the same as null.
TEST(HttpRequest, RequestsAreBuiltFromCheckedParts) {
    struct Case {
        const char* path;
        const char* host;
        bool built;
        const char* request;
    } cases[] = {
        {nullptr, nullptr, true, "GET / HTTP/1.0\r\n\r\n"},
        {"", nullptr, true, "GET / HTTP/1.0\r\n\r\n"},
        {"/a b/\"c\"", nullptr, true, "GET /a%20b/%22c%22 HTTP/1.0\r\n\r\n"},
        {"/x HTTP/1.1\r\nHost: evil", nullptr, false, ""},
        {"/x\n", nullptr, false, ""},
        {"/updatewinv3.php?a=0&b=0", "H", true, "GET /updatewinv3.php?a=0&b=0 HTTP/1.1\r\nHost: H\r\n\r\n"},
        {"/", "h\r\nX: y", false, ""},
        {"/", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
        std::string request;
        EXPECT_EQ(HttpClient::BuildRequest(c.path, c.host, &request), c.built);
        if (c.built) {
            EXPECT_EQ(request, c.request);
        }
    }
}

TEST(HttpReply, StatusVersionAndFields) {
    // Field names match in any case and the spaces before a value are skipped. The content type
    // ends at the first space, so its semicolon stays and the charset is dropped. Version 1.1 is
    // reported as 11.
    ScriptedClient reply(
        "HTTP/1.1 404 Not Found\r\ncontent-LENGTH:   42\r\nContent-type: text/html; charset=x\r\n"
        "CONTENT-ENCODING: gzip\r\n\r\n");
    std::string header;
    ASSERT_TRUE(reply.client.ParseHeader(&header));
    EXPECT_EQ(reply.client.Status(), 404);
    EXPECT_EQ(reply.client.Version(), 11);
    EXPECT_EQ(reply.client.ContentLength(), 42);
    EXPECT_STREQ(reply.client.ContentType(), "text/html;");
    EXPECT_STREQ(reply.client.ContentEncoding(), "gzip");
    EXPECT_FALSE(reply.client.IsSuccess());
    EXPECT_EQ(header.substr(0, 24), "HTTP/1.1 404 Not Found\r\n");

    // A first line that isn't HTTP still parses, but as status 400 and version 0; a length of -1
    // means none was announced. Only a connection that ends without a byte makes ParseHeader fail
    // here.
    ScriptedClient other("SPDY 200\r\n\r\nbody");
    ASSERT_TRUE(other.client.ParseHeader());
    EXPECT_EQ(other.client.Status(), 400);
    EXPECT_EQ(other.client.Version(), 0);
    EXPECT_EQ(other.client.ContentLength(), -1);

    ScriptedClient nothing("");
    EXPECT_FALSE(nothing.client.ParseHeader());
}

TEST(HttpReply, OversizedOrBrokenHeadersFail) {
    std::string manyLines = "HTTP/1.0 200 OK\r\n";
    for (int i = 0; i < 400; ++i)
        manyLines += "X-Padding: 0123456789\r\n";
    // The first two cases have a single line that is too long. The third has short lines of 23
    // bytes, but 400 of them make about 9200 bytes of header. The last two lengths are negative or
    // above the int32 maximum of 2147483647.
    const std::string cases[] = {
        "HTTP/1.0 200 OK\r\nX: " + std::string(5000, 'a') + "\r\n\r\n",
        std::string(5000, 'a') + "\r\n\r\n",
        manyLines + "\r\n",
        "HTTP/1.0 200 OK\r\nContent-length: -5\r\n\r\n",
        "HTTP/1.0 200 OK\r\nContent-length: 99999999999\r\n\r\n",
    };
    for (const std::string& bytes : cases) {
        ScriptedClient reply(bytes);
        EXPECT_FALSE(reply.client.ParseHeader()) << bytes.substr(0, 60);
    }
}

TEST(HttpGet, BodiesWithAndWithoutLength) {
    // Get returns 0 for a 404 too, so callers must check the status themselves. An announced
    // length of 0 is treated like a missing one and the body is read until the close, here 11
    // bytes. A body that ends early, 60 of 100 bytes, is a failure.
    struct Case {
        std::string reply;
        int32 result;
        int32 length;
        std::string body;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", 0, 5, "hello"},
        {"HTTP/1.0 200 OK\r\n\r\nabcde", 0, 5, "abcde"},
        {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\nuntil close", 0, 11, "until close"},
        {"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(60, 'x'), -1, -1, ""},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope", 0, 4, "nope"},
    };
    for (const Case& c : cases) {
        ScriptedClient reply(c.reply);
        std::string body;
        // Starts at a value no case expects, so a failed Get must be seen to write -1.
        int32 length = 7;
        EXPECT_EQ(reply.client.Get("/x", &body, &length), c.result) << c.reply;
        EXPECT_EQ(length, c.length);
        if (c.result == 0) {
            EXPECT_EQ(body, c.body);
        }
    }
    ScriptedClient sent("HTTP/1.0 200 OK\r\n\r\n");
    std::string body;
    ASSERT_EQ(sent.client.Get(nullptr, &body), 0);
    EXPECT_EQ(sent.pair.ReadAll(), "GET / HTTP/1.0\r\n\r\n");
}

TEST(HttpGet, BodiesBeyondTheLimitFail) {
    // With a length, the 2000 bytes announced already exceed the limit of 1000; without one, the
    // excess shows only as the body arrives. Both must fail.
    ScriptedClient known("HTTP/1.0 200 OK\r\nContent-Length: 2000\r\n\r\n" + std::string(2000, 'x'));
    known.client.SetMaxBody(1000);
    std::string body;
    EXPECT_EQ(known.client.Get("/", &body), -1);
    ScriptedClient unknown("HTTP/1.0 200 OK\r\n\r\n" + std::string(2000, 'x'));
    unknown.client.SetMaxBody(1000);
    EXPECT_EQ(unknown.client.Get("/", &body), -1);
}

TEST(HttpDownload, ProgressWithAndWithoutLength) {
    TempFolder folder;
    const std::string target = folder.Path() + "/file.bin";
    const std::string data(20000, 'd');

    ScriptedClient known("HTTP/1.0 200 OK\r\nContent-Length: 20000\r\n\r\n" + data);
    Progress progress;
    EXPECT_EQ(known.client.GetToFileWithProgress("/f", target.c_str(), &Progress::Record, &progress), 0);
    // Calls come once before any data and then after each block of at most 8192 bytes; the last
    // block holds the remaining 3616.
    const std::vector<std::pair<int32, int32>> withLength = {
        {0, 20000}, {8192, 20000}, {16384, 20000}, {20000, 20000}};
    EXPECT_EQ(progress.calls, withLength);
    EXPECT_EQ(ReadFile(target), data);
    EXPECT_FALSE(std::filesystem::exists(target + ".part"));

    ScriptedClient unknown("HTTP/1.0 200 OK\r\n\r\n" + data);
    Progress without;
    EXPECT_EQ(unknown.client.GetToFileWithProgress("/f", target.c_str(), &Progress::Record, &without), 0);
    // Without a length, the total is -1 at first and then 16000, which the count may pass, as
    // 16384 does. The closing call reports 100 of 100, so these pairs can't be read as bytes of a
    // known size.
    const std::vector<std::pair<int32, int32>> noLength = {
        {0, -1}, {8192, 16000}, {16384, 16000}, {100, 100}};
    EXPECT_EQ(without.calls, noLength);
    EXPECT_EQ(ReadFile(target).size(), 20000u);
}

TEST(HttpDownload, FailuresLeaveTheTargetAsItWas) {
    TempFolder folder;
    const std::string target = folder.Path() + "/keep.txt";
    std::ofstream(target) << "old";
    struct Case {
        std::string reply;
        bool progress;
        int32 result;
    } cases[] = {
        {"HTTP/1.0 404 Not Found\r\nContent-Length: 3\r\n\r\nnot", false, -1},
        {"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(60, 'x'), false, -1},
        {"HTTP/1.0 200 OK\r\nContent-Length: 30\r\n\r\n<h1>404 Not Found</h1>........", true, -1},
        {"HTTP/1.0 503 Service Unavailable\r\n\r\n", true, -1},
        {"HTTP/1.0 200 OK\r\nContent-Length: 20000\r\n\r\n" + std::string(20000, 'x'), true,
         HttpClient::kStopped},
    };
    for (const Case& c : cases) {
        ScriptedClient reply(c.reply);
        Progress progress;
        progress.stopAfter = 2;
        const int32 result =
            c.progress ? reply.client.GetToFileWithProgress("/", target.c_str(), &Progress::Record, &progress)
                       : reply.client.GetToFile("/", target.c_str());
        EXPECT_EQ(result, c.result) << c.reply.substr(0, 40);
        EXPECT_EQ(ReadFile(target), "old");
        EXPECT_FALSE(std::filesystem::exists(target + ".part"));
    }
    // The reply is good, but the target's directory doesn't exist, so the failure comes from the
    // file side.
    ScriptedClient fine("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nnew");
    EXPECT_EQ(fine.client.GetToFile("/", (folder.Path() + "/missing/dir/file").c_str()), -1);
}

TEST(HttpDownload, UrlDownloadsRefuseOtherSchemesAndEmptyHosts) {
    TempFolder folder;
    HttpClient client;
    const std::string target = folder.Path() + "/x";
    // Neither URL may get as far as creating the target: the first has another scheme, the second
    // nothing between the slashes where the host belongs.
    EXPECT_EQ(client.GetUrlToFile(Url("ftp://127.0.0.1/x"), target.c_str()), -1);
    EXPECT_EQ(client.GetUrlToFile(Url("http:///x"), target.c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(target));
}
