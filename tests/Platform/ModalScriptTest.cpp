// The modal script: answers taken in order, a modal without one answered at once and marked, and
// addresses recorded rather than opened.
#include "Platform/ModalScript.h"
#include "Platform/OpenUrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The script is static state shared by all tests in the process, so it is emptied on both sides of
// each one. Answers left over would otherwise be taken by the next test's modals.
struct ModalScriptTest : ::testing::Test {
    void SetUp() override { ModalScript::Reset(); }
    void TearDown() override { ModalScript::Reset(); }
};

TEST_F(ModalScriptTest, AnswersInOrderAndMarksAModalWithoutOne) {
    ASSERT_TRUE(ModalScript::InUse()) << "the tests run with VELLATONE_PLATFORM=headless";
    ModalScript::PushButton(2);
    ModalScript::PushPath("/tmp/a.qvCOMP");
    ModalScript::PushWindow();
    EXPECT_EQ(3u, ModalScript::PendingAnswers());
    // Starts at a value no record here has, so the check for 0 proves that Take wrote the index.
    size_t record = 99;
    ModalAnswer a = ModalScript::Take(ModalKind::kAlert, "First", {"text", "Yes", "No", "Cancel"}, &record);
    EXPECT_EQ(ModalAnswer::kButton, a.kind);
    EXPECT_EQ(2, a.button);
    EXPECT_EQ(0u, record);
    // Take hands out the index and Finish writes the outcome into that record, which is how
    // records[0].answer becomes 2 further down.
    ModalScript::Finish(record, 2);
    a = ModalScript::Take(ModalKind::kFilePanel, "Second", {"/tmp", "", ""}, &record);
    EXPECT_EQ(ModalAnswer::kPath, a.kind);
    EXPECT_EQ("/tmp/a.qvCOMP", a.path);
    ModalScript::Finish(record, 0, a.path);
    // No Finish follows this one, yet its record has windowShown set, so Take itself marks it.
    EXPECT_EQ(ModalAnswer::kWindow, ModalScript::Take(ModalKind::kAlert, "Third", {}, &record).kind);
    EXPECT_FALSE(ModalScript::Failed());
    // Nothing left: answered as cancelled, and the script has failed, naming the modal.
    EXPECT_EQ(ModalAnswer::kCancel, ModalScript::Take(ModalKind::kAlert, "Fourth", {"Lost?"}, &record).kind);
    EXPECT_TRUE(ModalScript::Failed());
    EXPECT_NE(std::string::npos, ModalScript::FailureText().find("Fourth"));
    const std::vector<ModalRecord> records = ModalScript::Records();
    ASSERT_EQ(4u, records.size());
    EXPECT_EQ("First", records[0].title);
    EXPECT_EQ(2, records[0].answer);
    EXPECT_EQ("/tmp/a.qvCOMP", records[1].path);
    EXPECT_TRUE(records[2].windowShown);
    EXPECT_FALSE(records[3].scripted);
    // A reset between a modal's start and its end leaves nothing to write into.
    ModalScript::Reset();
    // Index 3 was the record of "Fourth" before the reset. Finish has to ignore it now, neither
    // growing the list nor marking the script as failed.
    ModalScript::Finish(3, 1);
    EXPECT_TRUE(ModalScript::Records().empty());
    EXPECT_FALSE(ModalScript::Failed());
}

TEST_F(ModalScriptTest, AddressesAreCheckedAndOnlyRecorded) {
    struct Case {
        const char* url;
        bool opened;
    };
    for (const Case c : {Case{"https://example.org/help", true}, Case{"HTTP://example.org", true},
                         Case{"mailto:someone@example.org", true}, Case{"file:///etc/passwd", false},
                         Case{"-x https://a", false}, Case{"https://a\nb", false}, Case{"", false},
                         Case{"javascript:alert(1)", false}}) {
        EXPECT_EQ(c.opened, IsOpenableUrl(c.url)) << c.url;
        EXPECT_EQ(c.opened, OpenUrl(c.url)) << c.url;
    }
    const std::vector<ModalRecord> records = ModalScript::Records();
    // Eight addresses went in and three were accepted. A refused one leaves no record and doesn't
    // fail the script, so records[2] is the mailto address, the third one accepted.
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ(ModalKind::kUrl, records[0].kind);
    EXPECT_EQ("https://example.org/help", records[0].texts.at(0));
    EXPECT_EQ("mailto:someone@example.org", records[2].texts.at(0));
    EXPECT_FALSE(ModalScript::Failed());
}

} // namespace
