// Copy and paste through the X selections of a private server: text copied from a field stays on the
// clipboard after the field and its window are gone, because the clipboard's own thread owns it.
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/UIEditBox.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/ClipboardX11.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Switches the process to the X display for one test, and back to the headless system afterwards; each
// side starts with a clipboard of its own.
struct OnX {
    explicit OnX(const XvfbServer& server) {
        setenv("DISPLAY", server.Display().c_str(), 1);
        unsetenv("VELLATONE_PLATFORM");
        ResetWindowSystem();
        Clipboard::Reset();
    }
    ~OnX() {
        Clipboard::Reset();
        unsetenv("DISPLAY");
        setenv("VELLATONE_PLATFORM", "headless", 1);
        ResetWindowSystem();
    }
};

// A window holding one field, on the display.
struct FieldWindow {
    FieldWindow() {
        window =
            new UIWindow(CxRect(20, 20, 320, 60), "clip", "Clipboard", 1, UIWindow::kFlagSmallBackBuffer, 0);
        auto* root = new UIPanelView(CxRect(0, 0, 300, 40), "root", 0xFF303030, 0);
        root->SetPreferredSize(300, 40);
        field = new UITextControlWin32(CxRect(10, 10, 210, 30), "SSname", nullptr, -1, 0xC3, nullptr);
        root->AddChild(field);
        window->SetRootView(root);
        window->Show();
        window->ResizeTo(300, 40);
        EXPECT_TRUE(WaitFor([this] { return window->Bounds().Width() == 300; }));
    }
    ~FieldWindow() { Close(); }
    void Close() {
        if (window != nullptr)
            window->Quit();
        window = nullptr;
        field = nullptr;
    }
    // Opens the field's edit, as a click on it would, and hands back its box.
    std::shared_ptr<UIEditBox> Edit() {
        field->StartEditing();
        EXPECT_TRUE(WaitFor([this] { return window->TextEditBox() != nullptr; }));
        return window->TextEditBox();
    }
    UIWindow* window = nullptr;
    UITextControlWin32* field = nullptr;
};

// Reads a selection the way another program on the display would: through a connection of its own.
bool ReadAsAnotherProgram(Clipboard::Selection selection, std::string* text) {
    ClipboardX11 other;
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false, found = false;
    other.Request(selection, [&](bool ok, const std::string& reply) {
        std::lock_guard guard(mutex);
        done = true;
        found = ok;
        *text = reply;
        answered.notify_all();
    });
    std::unique_lock guard(mutex);
    answered.wait_for(guard, std::chrono::seconds(10), [&] { return done; });
    return found;
}

TEST(UIClipboardX11, TextCopiedFromAFieldIsPastedBackAfterTheFieldHasGone) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    OnX x(server);
    ASSERT_EQ(WindowSystemKind::kX11, CurrentWindowSystem());
    auto* clipboard = dynamic_cast<ClipboardX11*>(Clipboard::Current());
    ASSERT_NE(nullptr, clipboard);
    // The clipboard's thread starts with the first copy, not before.
    EXPECT_FALSE(clipboard->IsRunning());

    {
        FieldWindow copying;
        copying.field->SetText("Caf\xC3\xA9 Chorus");
        std::shared_ptr<UIEditBox> box = copying.Edit();
        ASSERT_NE(nullptr, box);
        // The edit starts with everything selected; Ctrl+C copies it.
        box->HandleKey('C', 0x2, "\x03");
        EXPECT_TRUE(clipboard->IsRunning());
        EXPECT_NE(0u, clipboard->OwnerWindow());
        box.reset();
        copying.Close();
    }
    ASSERT_TRUE(WaitFor([] { return UIWindow::RunningWindowThreads() == 0; }));

    // Another program gets the text from the clipboard's own window, both selections.
    std::string text;
    ASSERT_TRUE(ReadAsAnotherProgram(Clipboard::Selection::kClipboard, &text));
    EXPECT_EQ("Caf\xC3\xA9 Chorus", text);
    ASSERT_TRUE(ReadAsAnotherProgram(Clipboard::Selection::kPrimary, &text));
    EXPECT_EQ("Caf\xC3\xA9 Chorus", text);

    // A new field pastes it back.
    FieldWindow pasting;
    pasting.field->SetText("old");
    std::shared_ptr<UIEditBox> box = pasting.Edit();
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(0, box->HandleKey('V', 0x2, "\x16").character);
    pasting.window->EndTextEdit(true);
    EXPECT_STREQ("Caf\xC3\xA9 Chorus", pasting.field->TextString().Text());

    // Text another program owns arrives through the server.
    ClipboardX11 other;
    other.Own(Clipboard::Selection::kClipboard, "Verse");
    ASSERT_TRUE(WaitFor([&] {
        std::string now;
        return ReadAsAnotherProgram(Clipboard::Selection::kClipboard, &now) && now == "Verse";
    }));
    box = pasting.Edit();
    ASSERT_NE(nullptr, box);
    box->HandleKey('V', 0x2, "\x16");
    pasting.window->EndTextEdit(true);
    EXPECT_STREQ("Verse", pasting.field->TextString().Text());
}

} // namespace
