// Text fields in a headless window, driven by injected clicks and keys.
#include "Duolith/Widgets/UITextControlWin32.h"

#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/Utf8Text.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/TextHistory.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/ClipboardHeadless.h"
#include "support/BuiltinFaces.h"
#include "support/TextInput.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace textinput;

constexpr uint32 kFieldMessage = FourCC("fldm");
// Field flags the program passes; 0x40 draws the border.
constexpr uint32 kFlags = 0xC3 | UITextControlWin32::kFlagBorder;

// What the notifications of a field said, in order.
struct Notes {
    std::mutex mutex;
    std::vector<std::string> seen;
    void Add(const std::string& note) {
        std::lock_guard guard(mutex);
        seen.push_back(note);
    }
    std::vector<std::string> Seen() {
        std::lock_guard guard(mutex);
        return seen;
    }
};

// Two fields, one above the other, in a 300 x 100 window at the screen's origin; the first has a message,
// the second its done and changed functions.
struct FieldWindow {
    FieldWindow(uint32 firstFlags = kFlags) {
        window =
            new UIWindow(CxRect(0, 0, 300, 100), "fields", "Fields", 1, UIWindow::kFlagSmallBackBuffer, 0);
        root = new UIPanelView(CxRect(0, 0, 300, 100), "root", 0xFF303030, 0);
        root->SetPreferredSize(300, 100);
        CxMessage message(kFieldMessage);
        message.AddString("kind", "name");
        first = new UITextControlWin32(CxRect(10, 10, 210, 30), "TRname", nullptr, -1, firstFlags, &message);
        second =
            new UITextControlWin32(CxRect(10, 50, 210, 70), "PEgroup", nullptr, -1, kFlags, &Done, &Changed);
        root->AddChildren(first, second);
        window->SetRootView(root);
        window->AddHandler(
            kFieldMessage,
            [](void* cookie, CxMessage* m) {
                static_cast<Notes*>(cookie)->Add(
                    std::string("message ") + (m->GetBool("enterpressed") ? "enter" : "typed") +
                    (m->GetPointer("element") != nullptr ? "" : " without element"));
                return true;
            },
            &messages);
        window->AddHandler(
            kKeyDownMessage,
            [](void* cookie, CxMessage*) {
                static_cast<Notes*>(cookie)->Add("key");
                return true;
            },
            &messages);
        window->Show();
        window->ResizeTo(300, 100);
        window->UpdateNow();
        native = dynamic_cast<NativeWindowHeadless*>(window->Native());
        sNotes = &functions;
    }
    ~FieldWindow() {
        window->Quit();
        sNotes = nullptr;
    }
    // Presses run on the mouse worker, keys on the window thread: a click is waited for before typing.
    void Click(CxPoint point) {
        native->InjectClicks(int32(point.x), int32(point.y), 1, 1, 0);
        EXPECT_TRUE(Settle());
    }
    bool Settle() const {
        return WaitFor([this] { return native->PendingEvents() == 0 && window->MouseWorkerIdle(); });
    }
    std::vector<std::string> Messages() {
        // The looper delivers after the window thread: wait until it has caught up.
        CxMessage probe(FourCC("prob"));
        std::atomic<bool> reached{false};
        window->AddHandler(
            FourCC("prob"),
            [](void* cookie, CxMessage*) {
                static_cast<std::atomic<bool>*>(cookie)->store(true);
                return true;
            },
            &reached);
        window->PostMessage(&probe);
        EXPECT_TRUE(WaitFor([&] { return reached.load(); }));
        return messages.Seen();
    }
    static void Done(UITextControlWin32*) {
        if (sNotes != nullptr)
            sNotes->Add("done");
    }
    static void Changed(UITextControlWin32*) {
        if (sNotes != nullptr)
            sNotes->Add("changed");
    }

    static inline Notes* sNotes = nullptr;
    UIWindow* window = nullptr;
    UIPanelView* root = nullptr;
    UITextControlWin32* first = nullptr;
    UITextControlWin32* second = nullptr;
    NativeWindowHeadless* native = nullptr;
    Notes messages;
    Notes functions;
};

TEST(UITextControlWin32, EnterAndAPressElsewhereCommitEscapeKeepsTheTextAndAllThreeNotify) {
    struct Case {
        const char* name;
        void (*end)(FieldWindow&);
        const char* committed;
    };
    const Case cases[] = {
        {"Enter", [](FieldWindow& w) { Key(w.native, kReturn, 0, "\r"); }, "Lead"},
        {"press elsewhere", [](FieldWindow& w) { w.Click(CxPoint(250, 90)); }, "Lead"},
        {"Escape", [](FieldWindow& w) { Key(w.native, kEscape, 0, "\x1B"); }, "old"},
    };
    for (const Case& c : cases) {
        FieldWindow w;
        w.first->SetText("old");
        {
            std::lock_guard guard(w.window->ViewLock());
            EXPECT_EQ(CxRect(11, 11, 209, 29), w.first->TextArea());
        }
        w.Click(CxPoint(50, 20));
        ASSERT_TRUE(w.Settle());
        ASSERT_EQ(UIWindow::kTextEditOpen, w.window->TextEditState()) << c.name;
        EXPECT_TRUE(w.first->IsFocused());
        // No pop-up help while the edit is open.
        EXPECT_EQ(-1, w.window->HelpEnableCount());
        // The edit starts with the whole text selected: typing replaces it.
        TypeText(w.native, "Lead");
        ASSERT_TRUE(w.Settle());
        EXPECT_STREQ("Lead", w.first->TextString().Text());
        c.end(w);
        ASSERT_TRUE(w.Settle());
        EXPECT_STREQ(c.committed, w.first->TextString().Text()) << c.name;
        EXPECT_STREQ(c.committed, w.first->Text()) << c.name;
        EXPECT_FALSE(w.first->IsFocused()) << c.name;
        EXPECT_FALSE(w.first->IsEditOpen()) << c.name;
        EXPECT_EQ(UIWindow::kTextEditNone, w.window->TextEditState()) << c.name;
        EXPECT_EQ(0, w.window->HelpEnableCount()) << c.name;
        const std::vector<std::string> expected = {"message typed", "message typed", "message typed",
                                                   "message typed", "message enter"};
        EXPECT_EQ(expected, w.Messages()) << c.name;
    }
}

// The message goes to the field's own target, else to the target of a panel around it.
TEST(UITextControlWin32, TheMessageReachesTheTargetOfTheFieldOrOfAPanelAroundIt) {
    struct Listener : Context {
        using Context::Context;
        int32 MessageReceived(CxMessage* message) override {
            if (message->what != kFieldMessage)
                return Context::MessageReceived(message);
            heard.Add(message->GetBool("enterpressed") ? "enter" : "typed");
            return 1;
        }
        Notes heard;
    };
    for (const bool ownTarget : {false, true}) {
        FieldWindow w;
        Listener panel("panel"), field("field");
        {
            std::lock_guard guard(w.window->ViewLock());
            w.root->SetTarget(&panel);
            if (ownTarget)
                w.first->SetTarget(&field);
        }
        w.Click(CxPoint(50, 20));
        ASSERT_EQ(UIWindow::kTextEditOpen, w.window->TextEditState());
        TypeText(w.native, "G");
        Key(w.native, kReturn, 0, "\r");
        ASSERT_TRUE(w.Settle());
        EXPECT_TRUE(w.Messages().empty()) << "the window's own handlers hear nothing";
        const std::vector<std::string> expected = {"typed", "enter"};
        EXPECT_EQ(expected, (ownTarget ? field : panel).heard.Seen());
        EXPECT_TRUE((ownTarget ? panel : field).heard.Seen().empty());
    }
}

TEST(UITextControlWin32, TabGoesToTheTabCallbackAloneAndOtherCharactersToTheChangedFunction) {
    FieldWindow w;
    w.second->SetTabCallback([&w](UITextControlWin32*) { w.functions.Add("tab"); });
    w.second->SetEnterCallback(
        [&w](UITextControlWin32* field) { w.functions.Add(std::string("enter ") + field->Text()); });
    w.Click(CxPoint(50, 60));
    TypeText(w.native, "ab");
    Key(w.native, kTab, 0, "\t");
    Key(w.native, kReturn, 0, "\r");
    ASSERT_TRUE(w.Settle());
    // The Enter callback takes the place of the done function.
    EXPECT_EQ((std::vector<std::string>{"changed", "changed", "tab", "enter ab"}), w.functions.Seen());
    // Without a Tab callback Tab is reported like any character.
    FieldWindow plain;
    plain.Click(CxPoint(50, 60));
    Key(plain.native, kTab, 0, "\t");
    Key(plain.native, kEscape, 0, "\x1B");
    ASSERT_TRUE(plain.Settle());
    EXPECT_EQ((std::vector<std::string>{"changed", "done"}), plain.functions.Seen());
}

TEST(UITextControlWin32, KeysTypedTheMomentThePressOpensTheEditReachTheTabCallbackAsTyped) {
    // The press opens the edit on the mouse worker, and the keys typed as it opens are taken on the
    // window thread, possibly before the worker has handed the field its edit: the Tab callback must
    // still read what was typed, not the field's text from before. A race, so it is run many times.
    FieldWindow w;
    w.second->SetText("old");
    std::mutex mutex;
    std::vector<std::string> read;
    bool served = true;
    w.second->SetTabCallback([&](UITextControlWin32* field) {
        const std::string text = field->TextString().Text();
        const bool known = w.window->ChangingTextEditSerial() == w.window->OpenTextEditSerial();
        std::lock_guard guard(mutex);
        read.push_back(text);
        served = served && known;
    });
    const auto reads = [&] {
        std::lock_guard guard(mutex);
        return read.size();
    };
    constexpr size_t kRounds = 200;
    for (size_t round = 0; round < kRounds; ++round) {
        w.native->InjectClicks(50, 60, 1, 1, 0);
        ASSERT_TRUE(WaitFor([&] { return w.window->TextEditState() == UIWindow::kTextEditOpen; }));
        TypeText(w.native, "z");
        Key(w.native, kTab, 0, "\t");
        ASSERT_TRUE(WaitFor([&] { return reads() == round + 1; }));
        Key(w.native, kEscape, 0, "\x1B");
        ASSERT_TRUE(w.Settle());
        ASSERT_EQ(UIWindow::kTextEditNone, w.window->TextEditState());
    }
    EXPECT_EQ(std::vector<std::string>(kRounds, "z"), read);
    EXPECT_TRUE(served);
    // Outside a change callback no edit is being changed.
    EXPECT_EQ(0u, w.window->ChangingTextEditSerial());
}

TEST(UITextControlWin32, AReadOnlyFieldIgnoresClicksStartEditingAndTyping) {
    FieldWindow w(kFlags | UITextControlWin32::kFlagReadOnly);
    w.first->SetText("fixed");
    w.Click(CxPoint(50, 20));
    w.first->StartEditing();
    ASSERT_TRUE(w.Settle());
    TypeText(w.native, "xy");
    ASSERT_TRUE(w.Settle());
    EXPECT_EQ(UIWindow::kTextEditNone, w.window->TextEditState());
    EXPECT_STREQ("fixed", w.first->Text());
    // The keys went to the window's looper instead.
    EXPECT_EQ((std::vector<std::string>{"key", "key"}), w.Messages());
}

TEST(UITextControlWin32, StartEditingOpensTheEditAndTextReadsTheOpenBoxWhicheverFieldOpenedIt) {
    FieldWindow w;
    w.first->SetText("first");
    w.second->SetText("second");
    w.second->StartEditing();
    ASSERT_TRUE(w.Settle());
    ASSERT_EQ(UIWindow::kTextEditOpen, w.window->TextEditState());
    TypeText(w.native, "typed");
    ASSERT_TRUE(w.Settle());
    EXPECT_STREQ("typed", w.first->Text());
    EXPECT_STREQ("first", w.first->TextString().Text());
    EXPECT_STREQ("typed", w.second->TextString().Text());
    // Clicking the first field commits the second and edits the first from its own text.
    w.Click(CxPoint(50, 20));
    ASSERT_TRUE(w.Settle());
    EXPECT_STREQ("typed", w.second->TextString().Text());
    EXPECT_STREQ("first", w.first->TextString().Text());
    EXPECT_TRUE(w.first->IsFocused());
    EXPECT_FALSE(w.second->IsFocused());
    EXPECT_EQ((std::vector<std::string>{"changed", "changed", "changed", "changed", "changed", "done"}),
              w.functions.Seen());
}

TEST(UITextControlWin32, APasteOverTheCapacityCommitsTheFirstWholeCharacters) {
    FieldWindow w;
    std::string pasted;
    for (int32 i = 0; i < 2100; ++i)
        pasted += "\xC3\xA9"; // 4200 bytes: the cut at 4095 would split an é
    ClipboardHeadless::Instance()->SetText(Clipboard::Selection::kClipboard, pasted);
    w.Click(CxPoint(50, 20));
    ControlKey(w.native, 'V');
    Key(w.native, kReturn, 0, "\r");
    ASSERT_TRUE(w.Settle());
    const std::string committed = w.first->TextString().Text();
    EXPECT_EQ(4094u, committed.size());
    EXPECT_EQ(pasted.substr(0, 4094), committed);
    // Opening the edit again hands the box the whole committed text.
    w.Click(CxPoint(50, 20));
    ASSERT_TRUE(w.Settle());
    EXPECT_EQ(committed, std::string(w.window->GetEditText().Text()));
}

TEST(UITextControlWin32, CommitsAreRecordedInTheHistoryAndTheArrowOpensTheRecentEntriesInsteadOfAnEdit) {
    FieldWindow w;
    Context panel("panel");
    panel.EnsurePreferences();
    {
        UIViewLock views(w.window);
        w.first->SetHistory("searchbytext", &panel, nullptr);
    }
    ASSERT_NE(nullptr, w.first->History());
    for (const char* text : {"Piano", "Strings", ""}) {
        w.Click(CxPoint(50, 20));
        Key(w.native, kEnd);
        Key(w.native, kHome, kNativeShift);
        Key(w.native, 0xFFFF); // Delete
        TypeText(w.native, text);
        Key(w.native, kReturn, 0, "\r");
        ASSERT_TRUE(w.Settle());
    }
    w.first->History()->Load();
    std::vector<std::string> entries;
    for (const CxString& entry : w.first->History()->Entries())
        entries.emplace_back(entry.Text());
    EXPECT_EQ((std::vector<std::string>{"Piano", "Strings", ""}), entries);
    // The right 16 units of the box open the recent entries, newest first, instead of an edit.
    std::atomic<int32> choices{0};
    CxPoint arrow;
    {
        // The window paints on its own thread meanwhile: the field is changed and read under its lock.
        UIViewLock views(w.window);
        w.first->SetHistory("searchbytext", &panel, [&](TextHistory*) { choices.fetch_add(1); });
        arrow = CxPoint(w.first->TextArea().right - 8, 20);
    }
    w.native->InjectClicks(int32(arrow.x), int32(arrow.y), 1, 1, 0);
    ASSERT_TRUE(WaitFor([] { return UIMenu::OpenMenuWindows() == 1; }));
    EXPECT_TRUE(w.first->IsHistoryPressed());
    EXPECT_EQ(UIWindow::kTextEditNone, w.window->TextEditState());
    ASSERT_TRUE(UIDriver::ChooseMenuItem("Strings"));
    ASSERT_TRUE(w.Settle());
    EXPECT_FALSE(w.first->IsHistoryPressed());
    EXPECT_STREQ("Strings", w.first->Text());
    EXPECT_EQ(1, choices.load());
    // A chosen entry is not recorded again: it keeps its place.
    w.first->History()->Load();
    entries.clear();
    for (const CxString& entry : w.first->History()->Entries())
        entries.emplace_back(entry.Text());
    EXPECT_EQ((std::vector<std::string>{"Piano", "Strings", ""}), entries);
}

// A text longer than the box ends before the history's arrow zone, so the arrow reads as a button; a field
// without a history uses the box to its end.
TEST(UITextControlWin32, ALongTextStopsBeforeTheHistoryArrow) {
    BuiltinFacesScope fonts;
    if (fonts.faces == 0)
        GTEST_SKIP() << "no font faces installed";
    FieldWindow w;
    Context panel("panel");
    panel.EnsurePreferences();
    CxRect area;
    {
        UIViewLock views(w.window);
        w.first->SetHistory("searchbytext", &panel, nullptr);
        for (UITextControlWin32* field : {w.first, w.second})
            field->SetText("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
        area = w.first->TextArea();
    }
    w.window->InvalidateAll();
    ASSERT_TRUE(w.window->UpdateNow());
    const auto inkIn = [&](float top, float bottom, float left, float right) {
        int32 ink = 0;
        const int32 arrowTop = int32(std::floor((top + bottom) / 2)) - 2;
        for (int32 y = int32(top); y < int32(bottom); ++y)
            for (int32 x = int32(left); x < int32(right); ++x)
                if ((y < arrowTop || y >= arrowTop + 4) &&
                    (w.native->PresentedPixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                    ++ink;
        return ink;
    };
    const float zone = area.right - UITextControlWin32::kHistoryZoneWidth;
    EXPECT_EQ(0, inkIn(area.top, area.bottom, zone, area.right)) << "the arrow's zone holds only the arrow";
    EXPECT_GT(inkIn(area.top, area.bottom, area.left, zone), 0) << "the text is drawn before it";
    EXPECT_GT(inkIn(area.top + 40, area.bottom + 40, zone, area.right), 0) << "no history: text to the end";
}

TEST(UITextControlWin32, AFieldDeletedWithItsEditOpenEndsItWithoutACompletion) {
    FieldWindow w;
    w.first->SetEnterCallback([&w](UITextControlWin32*) { w.functions.Add("enter"); });
    w.Click(CxPoint(50, 20));
    ASSERT_TRUE(w.Settle());
    ASSERT_EQ(UIWindow::kTextEditOpen, w.window->TextEditState());
    ASSERT_TRUE(w.window->LockViews());
    w.root->RemoveChild(w.first);
    w.window->UnlockViews();
    delete w.first;
    EXPECT_EQ(UIWindow::kTextEditNone, w.window->TextEditState());
    EXPECT_EQ(0, w.window->HelpEnableCount());
    Key(w.native, kReturn, 0, "\r");
    ASSERT_TRUE(w.Settle());
    EXPECT_TRUE(w.functions.Seen().empty());
    // Another field's edit is left alone by a field that goes.
    w.second->StartEditing();
    ASSERT_TRUE(w.Settle());
    auto* spare = new UITextControlWin32(CxRect(0, 0, 50, 20), "spare", nullptr, -1, kFlags, nullptr);
    w.root->AddChild(spare);
    ASSERT_TRUE(w.window->LockViews());
    w.root->RemoveChild(spare);
    w.window->UnlockViews();
    delete spare;
    EXPECT_EQ(UIWindow::kTextEditOpen, w.window->TextEditState());
}

TEST(UITextControlWin32, TextHandsEachThreadABufferOfItsOwn) {
    FieldWindow w;
    w.first->SetText("Melody");
    w.second->SetText("Harmony");
    const char* mine = w.first->Text();
    std::thread other([&] {
        for (int32 i = 0; i < 100; ++i)
            EXPECT_STREQ("Harmony", w.second->Text());
    });
    other.join();
    EXPECT_STREQ("Melody", mine);
}

} // namespace
