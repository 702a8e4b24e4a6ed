// The file panel: its kinds and filter, the folder list, answers from the script, the asynchronous run's
// reply, and its real window driven by typing, clicking rows, choosing a filter and pressing its buttons.
#include "Duolith/Widgets/UIFilePanel.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextListItem.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/BuiltinFaces.h"
#include "support/ModalScriptScope.h"
#include "support/OnXDisplay.h"
#include "support/Screenshots.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"
#include "support/TextInput.h"
#include "support/UIDriver.h"
#include "support/Unprivileged.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using textinput::kEscape;
using textinput::kReturn;

TEST(UIFilePanel, KindFilterAndPatterns) {
    struct KindCase {
        uint32 flags;
        UIFilePanel::Kind kind;
    };
    // Bit 0x01 makes a save panel whatever else is set, as 0x07 and 0x09 show. Bit 0x04 alone
    // picks folders, but together with 0x02 it does not: 0x06 opens one file, and 0x0E, which adds
    // 0x08, opens several.
    for (const KindCase c :
         {KindCase{0, UIFilePanel::Kind::kOpenFile}, KindCase{0x04, UIFilePanel::Kind::kFolder},
          KindCase{0x06, UIFilePanel::Kind::kOpenFile}, KindCase{0x07, UIFilePanel::Kind::kSave},
          KindCase{0x0E, UIFilePanel::Kind::kOpenSeveral}, KindCase{0x09, UIFilePanel::Kind::kSave}}) {
        UIFilePanel panel(c.flags, "/tmp", nullptr, "T", nullptr);
        EXPECT_EQ(c.kind, panel.PanelKind()) << c.flags;
    }

    struct FilterCase {
        const char* filter;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    // The text is cut at its colons into name and pattern by turns. A last name without a pattern
    // is dropped, so a text with no colon gives no entry at all, and the list ends after eight
    // pairs: 9:i is left out.
    const FilterCase filters[] = {
        {"Track Idea Files (*.qvIDEA):*.qvIDEA:All Files:*.*",
         {{"Track Idea Files (*.qvIDEA)", "*.qvIDEA"}, {"All Files", "*.*"}}},
        {"no colon", {}},
        {"", {}},
        {"A:*.a:Trailing", {{"A", "*.a"}}},
        {"1:a:2:b:3:c:4:d:5:e:6:f:7:g:8:h:9:i",
         {{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"5", "e"}, {"6", "f"}, {"7", "g"}, {"8", "h"}}},
    };
    for (const FilterCase& c : filters) {
        UIFilePanel panel(0, nullptr, nullptr, nullptr, nullptr);
        panel.SetFilter(c.filter);
        // Copied into standard strings so that whole lists can be compared and printed on failure.
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& [name, pattern] : panel.FilterEntries())
            got.emplace_back(name.Text(), pattern.Text());
        EXPECT_EQ(c.entries, got) << c.filter;
    }

    // Case is ignored, a semicolon parts the patterns and a space after it does not count. A
    // pattern has to cover the whole name, so *.mid refuses a.midi, and the dot in *.* is a real
    // one: a name without a dot does not match.
    EXPECT_TRUE(UIFilePanel::MatchesPatterns("Song.QVcomp", "*.qvCOMP"));
    EXPECT_TRUE(UIFilePanel::MatchesPatterns("a.mid", "*.qvCOMP; *.mid"));
    EXPECT_FALSE(UIFilePanel::MatchesPatterns("a.midi", "*.mid"));
    EXPECT_TRUE(UIFilePanel::MatchesPatterns("x", "*.*") == false);
    EXPECT_TRUE(UIFilePanel::MatchesPatterns("a.b", "?.*"));
}

TEST(UIFilePanel, ScriptedAnswersAndTheirRecords) {
    ModalScriptScope script;
    UIFilePanel panel(UIFilePanel::kFlagSave, "/home/u/Documents", "Untitled.qvCOMP", "Save Composition",
                      nullptr);
    panel.SetFilter("Compositions:*.qvCOMP");
    int calls = 0;
    panel.SetFunction([&](UIFilePanel* p) {
        EXPECT_EQ(&panel, p);
        ++calls;
    });
    // The answers are queued before the runs, and the two RunModal calls below take them in this
    // order.
    script.Path("/tmp/a/Song.qvCOMP").Cancel();
    EXPECT_EQ(UIFilePanel::kChosen, panel.RunModal(nullptr));
    EXPECT_STREQ("/tmp/a/Song.qvCOMP", panel.ResultPath());
    EXPECT_TRUE(panel.CallFunction());
    // Cancelled: the earlier path stays, and the function is not for this run.
    EXPECT_EQ(UIFilePanel::kCancelled, panel.RunModal(nullptr));
    EXPECT_STREQ("/tmp/a/Song.qvCOMP", panel.ResultPath());
    EXPECT_FALSE(panel.CallFunction());
    EXPECT_EQ(1, calls);
    const std::vector<ModalRecord> records = script.Records();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(ModalKind::kFilePanel, records[0].kind);
    EXPECT_EQ("Save Composition", records[0].title);
    // The record holds the starting folder, the proposed name and the raw filter text, in that
    // order.
    EXPECT_EQ((std::vector<std::string>{"/home/u/Documents", "Untitled.qvCOMP", "Compositions:*.qvCOMP"}),
              records[0].texts);
    // In a record 0 stands for a chosen path and -1 for a cancelled run, the same values the
    // asynchronous reply carries.
    EXPECT_EQ(0, records[0].answer);
    EXPECT_EQ("/tmp/a/Song.qvCOMP", records[0].path);
    EXPECT_EQ(-1, records[1].answer);
}

TEST(UIFilePanel, UnscriptedOrWrongAnswersCancelAtOnceAndFailTheScript) {
    ModalScriptScope script;
    // Announced beforehand, because a failed script is what this test wants to see.
    script.ExpectFailure();
    UIFilePanel panel(0, "/tmp", nullptr, "Open Composition", nullptr);
    EXPECT_EQ(UIFilePanel::kCancelled, panel.RunModal(nullptr));
    EXPECT_TRUE(script.Failed());
    // Starts the script afresh, so that the second failure is not just the first one still
    // standing.
    ModalScript::Reset();
    // A button press answers an alert; a file panel needs a path, so this answer does not fit and
    // counts as cancelled.
    script.Button(0);
    EXPECT_EQ(UIFilePanel::kCancelled, panel.RunModal(nullptr));
    EXPECT_TRUE(script.Failed());
    EXPECT_STREQ("", panel.ResultPath());
}

// Creates the file, or cuts an existing one down to the single byte x. The stream is a temporary,
// so the file is written and closed when the statement ends. The folder has to exist already: a
// failure to open is not reported here.
void Touch(const std::string& path) {
    std::ofstream(path) << "x";
}

// Marks folders with a trailing slash, so that one comparison of string lists checks names, order
// and kind together.
std::vector<std::string> Names(const std::vector<UIFilePanel::FolderEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(std::string(entry.name.Text()) + (entry.folder ? "/" : ""));
    return names;
}

// The scratch folder mixes upper and lower case, a type the first filter refuses, and names with a
// leading dot. The latter appear in none of the lists, neither as a file nor as a folder, while
// sub-folders are listed whatever the pattern says.
TEST(UIFilePanel, FolderListIsSortedFoldersFirstAndFiltered) {
    TempFolder folder;
    const std::string root = folder.Path();
    for (const char* name : {"b.qvCOMP", "A.QVCOMP", "c.mid", ".hidden.qvCOMP"})
        Touch(root + "/" + name);
    for (const char* name : {"zeta", "Alpha", ".git"})
        mkdir((root + "/" + name).c_str(), 0700);
    EXPECT_EQ((std::vector<std::string>{"../", "Alpha/", "zeta/", "A.QVCOMP", "b.qvCOMP"}),
              Names(UIFilePanel::ListFolder(root.c_str(), "*.qvCOMP", false)));
    EXPECT_EQ((std::vector<std::string>{"../", "Alpha/", "zeta/", "A.QVCOMP", "b.qvCOMP", "c.mid"}),
              Names(UIFilePanel::ListFolder(root.c_str(), "*.qvCOMP;*.mid", false)));
    // With the last switch set only folders are listed, and a null pattern is accepted.
    EXPECT_EQ((std::vector<std::string>{"../", "Alpha/", "zeta/"}),
              Names(UIFilePanel::ListFolder(root.c_str(), nullptr, true)));
    // A folder that cannot be read still offers the way up; the root has none.
    EXPECT_EQ((std::vector<std::string>{"../"}),
              Names(UIFilePanel::ListFolder((root + "/missing").c_str(), nullptr, false)));
    const auto top = UIFilePanel::ListFolder("/", nullptr, true);
    // The test for an empty list comes first, since top[0] may be read only when there is an
    // entry.
    EXPECT_TRUE(top.empty() || std::string(top[0].name.Text()) != "..");
}

TEST(UIFilePanel, SeveralPathsAreLinesAndTheirFolderIsTheLastOnes) {
    CxString joined("unchanged");
    // Every path ends in a line break, the last one too, and DirectoryOf takes the folder of the
    // last line: /b here, although two of the three files lie in /a.
    EXPECT_TRUE(UIFilePanel::JoinPaths({"/a/x.mid", "/a/y.mid", "/b/z.mid"}, &joined));
    EXPECT_STREQ("/a/x.mid\n/a/y.mid\n/b/z.mid\n", joined.Text());
    EXPECT_STREQ("/b", UIFilePanel::DirectoryOf(joined.Text()).Text());
    // A name holding a line break could not be told from two files: refused whole.
    CxString kept("kept");
    EXPECT_FALSE(UIFilePanel::JoinPaths({"/a/x.mid", "/a/bad\nname.mid"}, &kept));
    // An empty list is refused like a bad name, and a refusal leaves the output string as it was.
    EXPECT_FALSE(UIFilePanel::JoinPaths({}, &kept));
    EXPECT_STREQ("kept", kept.Text());
    // A backslash parts folders as well as a slash does. A bare name has no folder and gives an
    // empty string.
    EXPECT_STREQ("C:\\x", UIFilePanel::DirectoryOf("C:\\x\\y.mid").Text());
    EXPECT_STREQ("", UIFilePanel::DirectoryOf("plain.mid").Text());

    ModalScriptScope script;
    UIFilePanel panel(UIFilePanel::kFlagSeveral, "/a", nullptr, "Open Files", nullptr);
    // The scripted text lacks the final line break and the result has it: a panel for several
    // files brings a scripted answer into the same form that JoinPaths makes.
    script.Path("/a/x.mid\n/a/y.mid\n/a/z.mid");
    EXPECT_EQ(UIFilePanel::kChosen, panel.RunModal(nullptr));
    EXPECT_STREQ("/a/x.mid\n/a/y.mid\n/a/z.mid\n", panel.ResultPath());
}

// The asynchronous run answers its target and its callback from its own looper; a cancelled run still
// answers, with the earlier path.
TEST(UIFilePanel, RunRepliesWithResultPathAndFolder) {
    // Where the looper's handler and the panel's callback leave their traces for the test. The
    // mutex guards both the list and the count, and each change wakes the waiting test.
    struct Inbox {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<CxMessage> replies;
        int callbacks = 0;
    };
    // Static, so that the two lambdas can reach it without a capture. It therefore outlives the
    // test body and has to be emptied at the start, or a repeated run in the same process would
    // begin with old replies.
    static Inbox inbox;
    inbox.replies.clear();
    inbox.callbacks = 0;
    CxLooper target("paneltarget", CxLooperOwner::kCreator);
    target.AddHandler(
        FourCC("rply"),
        [](void*, CxMessage* message) {
            std::lock_guard guard(inbox.mutex);
            // Keeps a copy, since the test reads the reply after the handler has returned.
            inbox.replies.push_back(*message);
            inbox.changed.notify_all();
            return true;
        },
        nullptr);
    target.Run();
    ModalScriptScope script;
    const CxMessage reply(FourCC("rply"));
    UIFilePanel panel(UIFilePanel::kFlagSeveral, "/m", nullptr, "Add", &target, &reply,
                      [](UIFilePanel*, int32) {
                          std::lock_guard guard(inbox.mutex);
                          ++inbox.callbacks;
                          inbox.changed.notify_all();
                      });
    script.Path("/m/a.sf2\n/n/b.sf2").Cancel();
    // Counts from 1, so that the run's number is also the number of replies and callbacks due by
    // then. Both have to be in before the next Run, which keeps the answers of the two runs apart.
    for (size_t run = 1; run <= 2; ++run) {
        panel.Run(nullptr);
        std::unique_lock lock(inbox.mutex);
        ASSERT_TRUE(inbox.changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return inbox.replies.size() == run && inbox.callbacks == int(run);
        }));
    }
    // Read without the mutex: both replies and both callbacks have arrived, so nothing writes to
    // the inbox any more.
    for (size_t run = 0; run < 2; ++run) {
        const CxMessage& m = inbox.replies[run];
        // 7 is neither of the two possible answers, so a value that was not filled in would show.
        int32 result = 7;
        const char* path = nullptr;
        const char* folder = nullptr;
        EXPECT_EQ(kCxOk, m.FindInt32("result", &result));
        EXPECT_EQ(run == 0 ? 0 : -1, result);
        ASSERT_EQ(kCxOk, m.FindString("fullpathandfile", &path));
        // The second run was cancelled and still reports the path chosen in the first, with -1 as
        // its result.
        EXPECT_STREQ("/m/a.sf2\n/n/b.sf2\n", path);
        ASSERT_EQ(kCxOk, m.FindString("paneldirectory", &folder));
        EXPECT_STREQ("/n", folder);
        // Index 1 asks for a second value under the same name. There must be none: a reply that
        // was built by adding to the previous one would carry two results.
        int32 second = 0;
        EXPECT_NE(kCxOk, m.FindInt32("result", &second, 1));
    }
    EXPECT_STREQ("/n", panel.ResultDirectory());
    target.Quit();
}

// The window opens a panel that the test drives; the run's answer comes back through the future.
struct PanelRun {
    // RunModal blocks until the panel is answered, so it gets a thread of its own while the test
    // drives the window. The window stays null when none is found, and each test has to check that
    // before it calls the helpers below.
    PanelRun(UIFilePanel& panel, UIWindow* owner) : panel(panel) {
        // The parameter hides the member of the same name; this-> picks the member, as the
        // parameter is gone once the constructor returns.
        result = std::async(std::launch::async, [this, owner] { return this->panel.RunModal(owner); });
        window = UIDriver::FindWindow("filepanel");
    }
    // Ends a run that a failed assertion left open. The destructor of a future from std::async
    // waits for its task, so without the close request the test would hang. After Finish has taken
    // the answer the future is no longer valid, and the wait is skipped.
    ~PanelRun() {
        if (UIWindow* open = panel.Window())
            UIDriver::Headless(open)->InjectCloseRequest();
        if (result.valid())
            result.wait_for(std::chrono::seconds(10));
    }
    // The middle of a named child, in window coordinates as the clicks need it. A missing child
    // fails the test but gives a point all the same, so that the caller can go on.
    CxPoint Center(const char* name) const {
        UIView* view = window->RootView()->FindChild(name);
        EXPECT_NE(nullptr, view) << name;
        const CxRect frame = view != nullptr ? view->Frame() : CxRect();
        return CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
    }
    UIListView* List() const { return static_cast<UIListView*>(window->RootView()->FindChild("folderlist")); }
    // The texts of the rows as shown. The views are locked because the window's own thread may
    // refill the list meanwhile. If the lock is refused the answer is an empty list, which a
    // polling caller takes as not there yet.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        if (!window->LockViews())
            return rows;
        for (int32 i = 0; i < List()->CountItems(); ++i)
            rows.push_back(static_cast<UITextListItem*>(List()->ItemAt(i))->Text());
        window->UnlockViews();
        return rows;
    }
    // A point inside the row with this text, 20 from its left edge and halfway down, for use in a
    // click. It is (-1, -1) when no row has the text or the views cannot be locked.
    CxPoint Row(const char* text) const {
        CxPoint at(-1, -1);
        if (!window->LockViews())
            return at;
        for (int32 i = 0; i < List()->CountItems(); ++i) {
            auto* item = static_cast<UITextListItem*>(List()->ItemAt(i));
            if (std::string(item->Text()) == text) {
                const CxRect frame = item->Frame();
                at = CxPoint(frame.left + 20, frame.top + frame.Height() / 2);
            }
        }
        window->UnlockViews();
        return at;
    }
    std::string Field() const {
        return static_cast<UITextControlWin32*>(window->RootView()->FindChild("path"))->TextString().Text();
    }
    // Waits for the run's answer; -99 says that it did not come within ten seconds. Call it once
    // per run: get empties the future, and a second wait on it would be invalid.
    int32 Finish() {
        if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            return -99;
        return result.get();
    }
    // A reference, so the panel has to outlive this object. The tests declare the panel first,
    // which destroys it last.
    UIFilePanel& panel;
    std::future<int32> result;
    UIWindow* window = nullptr;
};

// Several files chosen by Ctrl-clicks come back as three lines; a double click enters a folder; the
// filter popup changes what is listed.
TEST(UIFilePanel, TheWindowListsTheFolderAndTakesSeveralRows) {
    TempFolder folder;
    const std::string root = folder.Path();
    // The files go one level down, so that the first listing has just the folder and the double
    // click has something to reveal.
    mkdir((root + "/sub").c_str(), 0700);
    for (const char* name : {"one.mid", "two.mid", "three.MID", "notes.txt"})
        Touch(root + "/sub/" + name);
    TestWindow owner(200, 100, "owner");
    ModalScriptScope script;
    // Asks for the real window in place of a ready answer.
    script.Window();
    UIFilePanel panel(UIFilePanel::kFlagSeveral, root.c_str(), nullptr, "Import", nullptr);
    panel.SetFilter("MIDI Files:*.mid:Texts:*.txt");
    PanelRun run(panel, owner.window);
    ASSERT_NE(nullptr, run.window);
    ASSERT_TRUE(UIDriver::WaitIdle(run.window));
    EXPECT_EQ((std::vector<std::string>{"../", "sub/"}), run.Rows());
    ASSERT_TRUE(UIDriver::DoubleClick(run.window, run.Row("sub/")));
    // The click is carried out on the window's thread, so the test polls: four rows are the way up
    // and the three MIDI files. The text file is missing because the first filter pair applies
    // when the panel opens.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return run.Rows().size() == 4; }));
    EXPECT_EQ((std::vector<std::string>{"../", "one.mid", "three.MID", "two.mid"}), run.Rows());
    EXPECT_EQ(root + "/sub", panel.CurrentFolder().Text());
    ASSERT_TRUE(UIDriver::Click(run.window, run.Row("one.mid")));
    // A plain click selects one row, and Ctrl adds to it. The field then shows the bare names,
    // parted by semicolons.
    ASSERT_TRUE(UIDriver::Click(run.window, run.Row("three.MID"), UIDriver::kPrimary, kNativeControl));
    ASSERT_TRUE(UIDriver::Click(run.window, run.Row("two.mid"), UIDriver::kPrimary, kNativeControl));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return run.Field() == "one.mid; three.MID; two.mid"; }))
        << run.Field();
    UIDriver::ClickToClose(run.window, run.Center("ok"));
    EXPECT_EQ(UIFilePanel::kChosen, run.Finish());
    const std::string sub = root + "/sub/";
    // The result has full paths, built from the folder entered and not from the one the panel was
    // opened with.
    EXPECT_EQ(sub + "one.mid\n" + sub + "three.MID\n" + sub + "two.mid\n", panel.ResultPath());
}

TEST(UIFilePanel, TheFilterPopupRelistsTheFolder) {
    TempFolder folder;
    const std::string root = folder.Path();
    for (const char* name : {"a.mid", "b.txt"})
        Touch(root + "/" + name);
    TestWindow owner(200, 100, "owner");
    ModalScriptScope script;
    script.Window();
    UIFilePanel panel(0, root.c_str(), nullptr, "Open", nullptr);
    panel.SetFilter("MIDI Files:*.mid:Texts:*.txt");
    PanelRun run(panel, owner.window);
    ASSERT_NE(nullptr, run.window);
    ASSERT_TRUE(UIDriver::WaitIdle(run.window));
    EXPECT_EQ((std::vector<std::string>{"../", "a.mid"}), run.Rows());
    const CxRect face = run.window->RootView()->FindChild("filter")->Frame();
    // Near the right end of the popup, halfway down.
    const CxPoint at(face.right - 10, face.top + face.Height() / 2);
    UIDriver::Headless(run.window)->InjectClicks(int32(at.x), int32(at.y), 1, 1, 0);
    // The menu is a window of its own, so the choice has to wait until one is open.
    ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }));
    ASSERT_TRUE(UIDriver::ChooseMenuItem("Texts"));
    // b.txt alone proves that the folder was listed again: it was filtered out before, and a.mid
    // is now.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return run.Rows() == std::vector<std::string>{"../", "b.txt"}; }));
    // A double click on a file chooses it, which closes the window: its second press does, and the
    // release goes with the window.
    ASSERT_TRUE(UIDriver::DoubleClick(run.window, run.Row("b.txt")));
    EXPECT_EQ(UIFilePanel::kChosen, run.Finish());
    EXPECT_EQ(root + "/b.txt", panel.ResultPath());
}

// Saving over an existing file asks first: No keeps the panel, Yes takes the file. Folder mode lists
// folders only and answers with the folder entered.
TEST(UIFilePanel, OverwriteQuestionAndFolderMode) {
    TempFolder folder;
    const std::string root = folder.Path();
    Touch(root + "/Song.qvCOMP");
    mkdir((root + "/Fonts").c_str(), 0700);
    {
        // A scope of its own, so that this owner, script and panel are gone before the second half
        // makes new ones.
        TestWindow owner(200, 100, "owner");
        ModalScriptScope script;
        // One entry for the panel's window, then the answers to the two questions: button 1 is No,
        // button 0 is Yes.
        script.Window().Button(1).Button(0);
        UIFilePanel panel(UIFilePanel::kFlagSave, root.c_str(), "Song.qvCOMP", "Save As", nullptr);
        PanelRun run(panel, owner.window);
        ASSERT_NE(nullptr, run.window);
        ASSERT_TRUE(UIDriver::WaitIdle(run.window));
        // A plain click, since No is the answer this time and the window stays.
        UIDriver::Click(run.window, run.Center("ok"));
        // Two records are the panel and the first question. Waiting for them makes sure that the
        // No has been used before OK is pressed again.
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return ModalScript::Records().size() == 2; }));
        ASSERT_TRUE(UIDriver::WaitIdle(run.window));
        EXPECT_NE(nullptr, panel.Window());
        UIDriver::ClickToClose(run.window, run.Center("ok"));
        EXPECT_EQ(UIFilePanel::kChosen, run.Finish());
        EXPECT_EQ(root + "/Song.qvCOMP", panel.ResultPath());
        const std::vector<ModalRecord> records = script.Records();
        // The panel and a question for each press of OK.
        ASSERT_EQ(3u, records.size());
        EXPECT_EQ(ModalKind::kAlert, records[1].kind);
        EXPECT_EQ("\"Song.qvCOMP\" already exists.\nDo you want to replace it?", records[1].texts[0]);
    }
    TestWindow owner(200, 100, "owner");
    ModalScriptScope script;
    script.Window();
    UIFilePanel panel(UIFilePanel::kFlagFolder, root.c_str(), nullptr, "Scan Folder", nullptr);
    PanelRun run(panel, owner.window);
    ASSERT_NE(nullptr, run.window);
    ASSERT_TRUE(UIDriver::WaitIdle(run.window));
    // The saved file from the first half is still in the folder, and folder mode leaves it out.
    EXPECT_EQ((std::vector<std::string>{"../", "Fonts/"}), run.Rows());
    EXPECT_EQ(nullptr, run.window->RootView()->FindChild("filter"));
    ASSERT_TRUE(UIDriver::DoubleClick(run.window, run.Row("Fonts/")));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return run.Field() == root + "/Fonts"; })) << run.Field();
    UIDriver::ClickToClose(run.window, run.Center("ok"));
    EXPECT_EQ(UIFilePanel::kChosen, run.Finish());
    EXPECT_EQ(root + "/Fonts", panel.ResultPath());
}

// A folder that cannot be read is reported, not shown as empty: by the listing (permission bits bind no
// root, so that check gives up root in a child), and by the window, which stays in the folder it lists
// and says why on its line below the list.
TEST(UIFilePanel, AFolderThatCannotBeReadIsReportedAndThePanelStaysWhereItWas) {
    TempFolder folder;
    const std::string root = folder.Path();
    mkdir((root + "/locked").c_str(), 0700);
    Touch(root + "/locked/song.qvCOMP");
    Touch(root + "/plain.mid");
    // Takes away all permissions, which has to come after the file inside is made.
    chmod((root + "/locked").c_str(), 0);
    ASSERT_TRUE(Unprivileged::HandOver(root));
    // The child hands back a single bool, so both conditions are joined in the return value: an
    // expectation that failed inside the child would not be counted in this process.
    EXPECT_TRUE(Unprivileged::Run([&] {
        std::error_code failed;
        const auto entries = UIFilePanel::ListFolder((root + "/locked").c_str(), nullptr, false, &failed);
        return failed == std::errc::permission_denied && Names(entries) == std::vector<std::string>{"../"};
    }));
    std::error_code failed;
    // A path that exists but is a file gives an error of its own kind.
    UIFilePanel::ListFolder((root + "/plain.mid").c_str(), nullptr, false, &failed);
    EXPECT_EQ(failed, std::errc::not_a_directory);
    // The variable still holds the error from the call before, so this also shows that a good
    // listing resets it.
    UIFilePanel::ListFolder(root.c_str(), nullptr, false, &failed);
    EXPECT_FALSE(failed);

    mkdir((root + "/gone").c_str(), 0700);
    TestWindow owner(200, 100, "owner");
    ModalScriptScope script;
    script.Window();
    UIFilePanel panel(0, root.c_str(), nullptr, "Open", nullptr);
    PanelRun run(panel, owner.window);
    ASSERT_NE(nullptr, run.window);
    ASSERT_TRUE(UIDriver::WaitIdle(run.window));
    // Kept for a second comparison after the failed double click. The locked folder is listed like
    // the others, since its name can be read from the folder above it.
    const std::vector<std::string> rows = {"../", "gone/", "locked/", "plain.mid"};
    ASSERT_EQ(rows, run.Rows());
    EXPECT_STREQ("", panel.StatusText().Text());
    // The folder goes between the listing and the double click that enters it.
    ASSERT_EQ(0, rmdir((root + "/gone").c_str()));
    ASSERT_TRUE(UIDriver::DoubleClick(run.window, run.Row("gone/")));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::string(panel.StatusText().Text()) != ""; }));
    EXPECT_EQ("The folder \"gone\" cannot be opened: No such file or directory.",
              std::string(panel.StatusText().Text()));
    // The rows still include the removed folder: the failed attempt neither moved the panel nor
    // listed the old place again.
    EXPECT_EQ(rows, run.Rows());
    EXPECT_EQ(root, panel.CurrentFolder().Text());
    // A folder that can be read clears the line.
    ASSERT_TRUE(UIDriver::DoubleClick(run.window, run.Row("../")));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::string(panel.StatusText().Text()).empty(); }));
    EXPECT_NE(root, panel.CurrentFolder().Text());
}

// The panel's window: typing a path and OK (a relative one lands in the folder), Enter, Cancel,
// Escape and the close request; the owner drops its input while the panel is up.
TEST(UIFilePanel, TheRealWindowTakesATypedPathOrCancels) {
    struct Case {
        const char* typed; // null: nothing typed
        int32 end;         // 0 OK, 1 Enter, 2 Cancel, 3 Escape, 4 the close request
        int32 result;
        const char* path;
    };
    // A relative name is joined to the panel's folder, so Other.qvCOMP becomes
    // /tmp/docs/Other.qvCOMP. With nothing typed, OK takes the proposed name. The cancelled cases
    // leave the result empty, even when a path was typed first.
    const Case cases[] = {
        {"/tmp/x/Song.qvCOMP", 0, UIFilePanel::kChosen, "/tmp/x/Song.qvCOMP"},
        {"Other.qvCOMP", 1, UIFilePanel::kChosen, "/tmp/docs/Other.qvCOMP"},
        {nullptr, 0, UIFilePanel::kChosen, "/tmp/docs/Untitled.qvCOMP"},
        {"/tmp/y.qvCOMP", 2, UIFilePanel::kCancelled, ""},
        {nullptr, 3, UIFilePanel::kCancelled, ""},
        {nullptr, 4, UIFilePanel::kCancelled, ""},
    };
    for (const Case& c : cases) {
        // Each case has its own owner, script and panel, so no earlier result or record can leak
        // into its checks.
        TestWindow owner(200, 100, "owner");
        ModalScriptScope script;
        script.Window();
        UIFilePanel panel(UIFilePanel::kFlagSave, "/tmp/docs", "Untitled.qvCOMP", "Save As", nullptr);
        std::future<int32> result =
            std::async(std::launch::async, [&] { return panel.RunModal(owner.window); });
        UIWindow* window = UIDriver::FindWindow("filepanel");
        // A failed step below still ends the run, so the test fails instead of hanging.
        struct Ending {
            UIFilePanel& panel;
            // This object is declared after the future and so destroyed before it: the close
            // request goes out first, and the future's destructor then has a run that can end.
            // After a normal run Window() is null and nothing is sent.
            ~Ending() {
                if (UIWindow* open = panel.Window())
                    UIDriver::Headless(open)->InjectCloseRequest();
            }
        } ending{panel};
        ASSERT_NE(nullptr, window);
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        EXPECT_EQ("Save As", window->Title());
        EXPECT_TRUE(owner.window->InputBlocked());
        auto center = [&](const char* name) {
            UIView* view = window->RootView()->FindChild(name);
            EXPECT_NE(nullptr, view) << name;
            const CxRect frame = view != nullptr ? view->Frame() : CxRect(); // in window coordinates
            return CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
        };
        auto* field = static_cast<UITextControlWin32*>(window->RootView()->FindChild("path"));
        ASSERT_NE(nullptr, field);
        EXPECT_STREQ("/tmp/docs/Untitled.qvCOMP", field->TextString().Text());
        if (c.typed != nullptr) {
            // The edit opens with its whole text selected: typing replaces it.
            ASSERT_TRUE(UIDriver::Click(window, center("path")));
            // The keys go to the open edit, so it has to be open before the text is typed.
            ASSERT_EQ(UIWindow::kTextEditOpen, window->TextEditState());
            ASSERT_TRUE(UIDriver::TypeText(window, c.typed));
        }
        switch (c.end) {
        case 0:
            UIDriver::ClickToClose(window, center("ok"));
            break;
        case 1:
            // Enter in the field both commits the edit and answers.
            UIDriver::Headless(window)->InjectKey(kReturn, 0, true, "\r");
            break;
        case 2:
            UIDriver::ClickToClose(window, center("cancel"));
            break;
        case 3:
            UIDriver::Headless(window)->InjectKey(kEscape, 0, true, "\x1B");
            break;
        default:
            UIDriver::Headless(window)->InjectCloseRequest();
            break;
        }
        // Checked before get, which would otherwise wait without limit.
        ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(10))) << c.end;
        EXPECT_EQ(c.result, result.get()) << c.end;
        EXPECT_STREQ(c.path, panel.ResultPath()) << c.end;
        // The block on the owner ends with the run, whichever way it ended.
        EXPECT_FALSE(owner.window->InputBlocked());
        EXPECT_EQ(nullptr, panel.Window());
        const std::vector<ModalRecord> records = script.Records();
        ASSERT_EQ(1u, records.size());
        // Tells a run that opened its window from one that the script answered directly.
        EXPECT_TRUE(records[0].windowShown);
        EXPECT_EQ(c.result, records[0].answer);
    }
}

using FilePanelScreen = BuiltinFacesTest;

// The buttons' labels stand out from their faces under the installed colour scheme: the face is the
// colour most of the button shows, and some pixel of the label differs from it by at least 100 of 255
// in luminance.
TEST_F(FilePanelScreen, TheButtonsLabelsAreReadableOnTheirFaces) {
    ASSERT_GT(faces, 0);
    TestWindow owner(200, 100, "owner");
    ModalScriptScope script;
    script.Window();
    UIFilePanel panel(UIFilePanel::kFlagSave, "/tmp/docs", "Untitled.qvCOMP", "Save As", nullptr);
    PanelRun run(panel, owner.window);
    ASSERT_NE(nullptr, run.window);
    ASSERT_TRUE(UIDriver::WaitIdle(run.window));
    // Draws now, so that the pixels read below are those of the finished window.
    ASSERT_TRUE(run.window->UpdateNow());
    // The weights add up to 76 + 152 + 28 = 256, so the shift by 8 brings the sum back to 0 to
    // 255: white gives 255, pure blue 28 * 255 / 256 = 27.
    const auto luminance = [](uint32 p) {
        return int32((76 * ((p >> 16) & 255) + 152 * ((p >> 8) & 255) + 28 * (p & 255)) >> 8);
    };
    for (const char* name : {"ok", "cancel"}) {
        ASSERT_TRUE(run.window->LockViews());
        UIView* button = run.window->RootView()->FindChild(name);
        const CxRect frame = button != nullptr ? button->Frame() : CxRect();
        // Unlocked before the assertion, which would leave the test with the views still locked.
        run.window->UnlockViews();
        ASSERT_NE(nullptr, button) << name;
        std::map<uint32, int32> counts;
        std::vector<uint32> pixels;
        // Leaves out 3 pixels on each side, so that the button's edge counts neither as face nor
        // as label.
        for (int32 y = int32(frame.top) + 3; y < int32(frame.bottom) - 3; ++y)
            for (int32 x = int32(frame.left) + 3; x < int32(frame.right) - 3; ++x) {
                // Drops the alpha byte, so that equal colours share one count.
                const uint32 p = UIDriver::Headless(run.window)->PresentedPixel(x, y) & 0xFFFFFF;
                pixels.push_back(p);
                ++counts[p];
            }
        // Needed for the next step: with no pixels, max_element would return the end of the map,
        // which must not be dereferenced.
        ASSERT_FALSE(pixels.empty()) << name;
        const uint32 face = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                return a.second < b.second;
                            })->first;
        int32 contrast = 0;
        // The strongest difference decides, because the blended edges of the letters lie in
        // between.
        for (const uint32 p : pixels)
            contrast = std::max(contrast, std::abs(luminance(p) - luminance(face)));
        EXPECT_GE(contrast, 100) << name << " face " << std::hex << face;
    }
}

// Saving names the file in a field; opening lists the folder's compositions and sub-folders (a folder of
// its own at a fixed path, so the picture does not depend on where the test's scratch files lie).
TEST_F(FilePanelScreen, ScreenshotUnderXvfbAndTheCloseRequestCancels) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    if (access("/usr/bin/xwd", X_OK) != 0)
        GTEST_SKIP() << "xwd is not installed (x11-apps)";
    ASSERT_GT(faces, 0);
    OnXDisplay x(server);
    TempFolder folder;
    const std::string compositions = "/tmp/vellatone-open-panel/Compositions";
    // The results are not checked, since the folder may remain from an earlier run. Its contents
    // are part of the picture, so a change to them changes the golden image too.
    mkdir("/tmp/vellatone-open-panel", 0755);
    mkdir(compositions.c_str(), 0755);
    mkdir((compositions + "/Sketches").c_str(), 0755);
    for (const char* name : {"Ballad in G.qvCOMP", "Blues Jam.qvCOMP", "Verse Ideas.qvCOMP", "notes.txt"})
        Touch(compositions + "/" + name);
    struct Case {
        uint32 flags;
        const char* folder;
        const char* name;
        const char* title;
        const char* golden;
        int32 rows; // "../", the sub-folder and the three compositions
    };
    // The save case expects 0 rows, so it waits just for the list to exist. The open case has 1 +
    // 1 + 3 = 5; notes.txt does not pass the first filter.
    for (const Case& c : {Case{UIFilePanel::kFlagSave, "/home/user/Documents", "Untitled.qvCOMP",
                               "Save Composition", "file-panel", 0},
                          Case{0, compositions.c_str(), nullptr, "Open Composition", "file-panel-open", 5}}) {
        SCOPED_TRACE(c.golden);
        UIFilePanel panel(c.flags, c.folder, c.name, c.title, nullptr);
        panel.SetFilter("Compositions (*.qvCOMP):*.qvCOMP:All Files:*.*");
        std::future<int32> result = std::async(std::launch::async, [&] { return panel.RunModal(nullptr); });
        // The native window is waited for as well, because its id is needed for the picture and
        // the close request.
        ASSERT_TRUE(
            WaitFor([&] { return panel.Window() != nullptr && panel.Window()->Native() != nullptr; }));
        UIWindow* window = panel.Window();
        ASSERT_TRUE(WaitFor([&] {
            if (!window->LockViews())
                return false;
            auto* list = static_cast<UIListView*>(window->RootView()->FindChild("folderlist"));
            const bool listed = list != nullptr && list->CountItems() >= c.rows;
            window->UnlockViews();
            return listed;
        }));
        ASSERT_TRUE(WaitFor([&] { return !window->IsHidden() && window->UpdateNow(); }));
        // Null if the window runs on another kind of native window, which has no X id to
        // photograph.
        auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
        ASSERT_NE(nullptr, native);
        Screenshot shot;
        const std::string file = folder.Path() + "/panel.xwd";
        // Tried again until a picture is taken; the comparison below then runs once on it.
        EXPECT_TRUE(
            WaitFor([&] { return TakeScreenshot(server.Display(), native->WindowId(), file, shot); }));
        EXPECT_EQ("", CompareWithGolden(c.golden, shot));
        ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
        ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(20)));
        EXPECT_EQ(UIFilePanel::kCancelled, result.get());
        // The window's thread has to be gone before the next case opens its panel and before the X
        // server is shut down.
        EXPECT_TRUE(WaitFor([] { return UIWindow::RunningWindowThreads() == 0; }));
    }
}

} // namespace
