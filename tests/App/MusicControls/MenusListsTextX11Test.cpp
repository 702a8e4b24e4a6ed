// What a person sees of the toolkit's controls together on a real X server: a tree list on a tab page, a
// text field whose in-place edit has part of its text selected and sliders, under an open menu whose
// submenu is open beside its row. Menus are top-level windows of their own, so the picture is the part
// of the screen that holds the owner and the menus.
#include "App/MusicControls/SliderControl.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSession.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/UIEditBox.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/BuiltinFaces.h"
#include "support/OnXDisplay.h"
#include "support/Screenshots.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <unistd.h>

namespace {

// Framework key codes and modifier bits of the edit box.
constexpr uint32 kHomeKey = 1;
constexpr uint32 kRightKey = 29;
constexpr uint32 kShiftBit = 0x1;

using MenusListsTextScreen = BuiltinFacesTest;

// The open menu windows' X ids and screen frames, the first opened first.
struct MenuWindow {
    unsigned long id = 0;
    CxRect frame;
};

std::vector<MenuWindow> OpenMenuWindows() {
    std::vector<MenuWindow> found;
    UIMenuSession::WithOpenWindows([&](const std::vector<UIWindow*>& windows) {
        for (UIWindow* window : windows) {
            auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
            found.push_back(MenuWindow{native != nullptr ? native->WindowId() : 0, window->Frame()});
        }
    });
    return found;
}

// Every open menu window has painted what is pending and put it on the server.
bool MenuWindowsPainted() {
    bool painted = true;
    UIMenuSession::WithOpenWindows([&](const std::vector<UIWindow*>& windows) {
        for (UIWindow* window : windows)
            painted = window->UpdateNow() && painted;
    });
    return painted;
}

// The views the test reaches once the window owns them.
struct Parts {
    UIListView* list = nullptr;
    UIListItem* selectedRow = nullptr;
    UITextControlWin32* field = nullptr;
};

UIView* Contents(Parts& parts) {
    auto* root = new UIPanelView(CxRect(0, 0, 1, 1), "root", 0xFF303030, 0);
    root->SetKind(UIView::kKindRow)->SetSpacing(14)->SetInsets(10, 10, 10, 10);

    auto* tabs = new UITabView(CxRect(0, 0, 240, 280), "tabs", 0);
    tabs->SetSizeLimits(240, 240, 280, 280, 0, 0);
    auto* list = parts.list = new UIListView(CxRect(0, 0, 240, 260), "list", 0, nullptr);
    tabs->AddTab("Phrases", list, -1, nullptr);
    tabs->AddTab("Rhythms", new UIPanelView(CxRect(0, 0, 1, 1), "rhythms", 0xFF336699, 0), -1, nullptr);
    tabs->AddTab("Sounds", new UIPanelView(CxRect(0, 0, 1, 1), "sounds", 0xFF996633, 0), -1, nullptr);
    UIListItem* verse = list->AddTextItem("Verse", -1, nullptr, nullptr);
    list->AddTextItem("Verse melody", -1, verse, nullptr);
    parts.selectedRow = list->AddTextItem("Verse bass", -1, verse, nullptr);
    list->AddTextItem("Verse drums", -1, verse, nullptr);
    UIListItem* chorus = list->AddTextItem("Chorus", -1, nullptr, nullptr);
    list->AddTextItem("Chorus pads", -1, chorus, nullptr);
    chorus->SetExpandedFlag(false);
    list->AddTextItem("Bridge", -1, nullptr, nullptr);

    auto* controls = new UIView(UIView::kKindColumn, "controls", 0, 0);
    controls->SetSpacing(8);
    auto* field = parts.field = new UITextControlWin32(CxRect(0, 0, 400, 22), "title", "Title", -1,
                                                       UITextControlWin32::kFlagBorder, nullptr, nullptr);
    field->SetText("Night drive, take 2");
    field->SetSizeLimits(-1, -1, 22, 22, -4, 0);
    auto* velocity = new SliderControl(CxRect(0, 0, 400, 22), "velocity", "Velocity", "%.0f", 0, 127, nullptr,
                                       nullptr, nullptr, nullptr, 0);
    velocity->SetValue(100, SliderControl::kSilent);
    auto* swing = new SliderControl(CxRect(0, 0, 400, 22), "swing", "Swing", "%0F %%", 0, 1, nullptr, nullptr,
                                    nullptr, nullptr, 0);
    swing->SetValue(0.35f, SliderControl::kSilent);
    controls->AddChildren(field, velocity, swing);
    root->AddChildren(tabs, controls);
    return root;
}

TEST_F(MenusListsTextScreen, AMenuWithItsSubmenuOpenOverATreeATextEditAndSlidersLooksAsItsGolden) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    if (access("/usr/bin/xwd", X_OK) != 0)
        GTEST_SKIP() << "xwd is not installed (x11-apps)";
    ASSERT_GT(faces, 0);
    OnXDisplay x(server);
    ASSERT_EQ(WindowSystemKind::kX11, CurrentWindowSystem());
    TempFolder folder;

    // Away from the middle of the screen, where the server's pointer rests: the pointer never enters it.
    auto* window = new UIWindow(CxRect(20, 20, 700, 320), "owner", "Arrangement", 1, 0, 0);
    struct Ending {
        UIWindow*& window;
        ~Ending() {
            if (window != nullptr)
                window->Quit();
        }
    } ending{window};
    Parts parts;
    window->SetRootView(Contents(parts));
    window->ResizeTo(680, 300);
    UITextControlWin32* field = parts.field;
    window->Show();
    ASSERT_TRUE(WaitFor([&] { return window->Native() && window->Native()->ClientFrame().width == 680; }));
    ASSERT_TRUE(window->LockViews());
    parts.list->SetAutoUpdate(true);
    parts.list->SelectItem(parts.selectedRow, false, true, false);
    window->UnlockViews();

    // The field's edit opens with all its text selected; the selection is narrowed to one word.
    field->StartEditing();
    ASSERT_TRUE(WaitFor([&] { return field->IsEditOpen() && window->TextEditBox() != nullptr; }));
    const std::shared_ptr<UIEditBox> box = window->TextEditBox();
    box->HandleKey(kHomeKey, 0, "");
    for (int i = 0; i < 6; ++i)
        box->HandleKey(kRightKey, 0, "");
    for (int i = 0; i < 5; ++i)
        box->HandleKey(kRightKey, kShiftBit, "");
    EXPECT_EQ("drive", box->SelectedText());
    window->InvalidateAll();
    ASSERT_TRUE(window->UpdateNow());

    UIMenu menu;
    menu.AddItem(new UIMenuItem("Loop", 0u, 0, 0));
    menu.ItemAt(0)->SetMarked(true);
    menu.AddItem(new UIMenuItem("Play from here", 0u, ' ', UIMenuItem::kControl | UIMenuItem::kShift));
    menu.AddSeparator();
    auto* grid = new UIMenu("1/4|1/8|1/16|1/8 triplets");
    grid->ItemAt(2)->SetMarked(true);
    menu.AddSubmenu("Quantize to", grid);
    menu.AddItems("Rename...|-Delete");
    const int32 submenuRow = 3;
    const CxPoint place(window->Frame().left + 300, window->Frame().top + 88);
    auto result = std::async(std::launch::async, [&] { return menu.Go(place, window); });
    struct Dismissal {
        std::future<UIMenuItem*>& result;
        // A failed assertion must not leave the menu waiting forever.
        ~Dismissal() {
            for (int level = 0; level < 4 && result.valid() &&
                                result.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
                 ++level) {
                const std::vector<MenuWindow> open = OpenMenuWindows();
                if (!open.empty())
                    NativeWindowX11::SendCloseRequest(open.front().id);
                result.wait_for(std::chrono::seconds(5));
            }
        }
    } dismissal{result};

    ASSERT_TRUE(WaitFor([] { return OpenMenuWindows().size() == 1 && OpenMenuWindows()[0].id != 0; }));
    const MenuWindow first = OpenMenuWindows()[0];
    EXPECT_TRUE(NativeWindowX11::IsOverrideRedirect(first.id));
    EXPECT_FALSE(
        NativeWindowX11::IsOverrideRedirect(static_cast<NativeWindowX11*>(window->Native())->WindowId()));
    // The menu window grabs the pointer, then the keyboard.
    ASSERT_TRUE(WaitFor([] { return NativeWindowX11::PointerGrabbedElsewhere(); }));
    EXPECT_TRUE(WaitFor([] { return NativeWindowX11::KeyboardGrabbedElsewhere(); }));

    // The pointer moves onto the submenu's row; the grabbing window reports it to the menu, which opens
    // the submenu beside the row, its first row level with it.
    ASSERT_TRUE(
        NativeWindowX11::SendPointerMotion(first.id, int32(menu.WindowWidth() / 2),
                                           int32(menu.RowTop(submenuRow) + menu.RowHeight(submenuRow) / 2)));
    ASSERT_TRUE(WaitFor([] { return OpenMenuWindows().size() == 2 && OpenMenuWindows()[1].id != 0; }));
    const MenuWindow second = OpenMenuWindows()[1];
    EXPECT_TRUE(NativeWindowX11::IsOverrideRedirect(second.id));
    EXPECT_EQ(first.frame.right, second.frame.left);
    EXPECT_EQ(first.frame.top + menu.RowTop(submenuRow) - UIMenu::kBorder, second.frame.top);
    EXPECT_TRUE(NativeWindowX11::PointerGrabbedElsewhere());
    EXPECT_TRUE(field->IsEditOpen());

    // The owner and both menus, whatever lies outside the owner included.
    const CxRect owner = window->Frame();
    const CxRect area(std::min({owner.left, first.frame.left, second.frame.left}),
                      std::min({owner.top, first.frame.top, second.frame.top}),
                      std::max({owner.right, first.frame.right, second.frame.right}),
                      std::max({owner.bottom, first.frame.bottom, second.frame.bottom}));
    const std::string file = folder.Path() + "/screen.xwd";
    Screenshot shot;
    // A window just mapped shows black until its first image reaches the server.
    ASSERT_TRUE(WaitFor([&] {
        if (!MenuWindowsPainted() || !window->UpdateNow() ||
            !TakeScreenScreenshot(server.Display(), int32(area.left), int32(area.top), int32(area.Width()),
                                  int32(area.Height()), file, shot))
            return false;
        for (const CxRect& frame : {owner, first.frame, second.frame})
            if (shot.At(int32(frame.left - area.left) + 4, int32(frame.bottom - area.top) - 4) == 0)
                return false;
        return true;
    }));
    EXPECT_EQ("", CompareWithGolden("menus-lists-text", shot));

    // A close request reaches the menu like Escape: the first closes the submenu, the second the menu,
    // which gives the grab back.
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(first.id));
    ASSERT_TRUE(WaitFor([] { return OpenMenuWindows().size() == 1; }));
    EXPECT_EQ(std::future_status::timeout, result.wait_for(std::chrono::seconds(0)));
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(first.id));
    ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(nullptr, result.get());
    EXPECT_TRUE(WaitFor([] { return !NativeWindowX11::PointerGrabbedElsewhere(); }));
    EXPECT_EQ(0, UIMenu::OpenMenuWindows());

    window->Quit();
    window = nullptr;
    // The menu's window is kept hidden for the next showing until it is let go.
    UIMenuSession::ReleaseKeptWindows();
    EXPECT_TRUE(WaitFor([] { return UIWindow::RunningWindowThreads() == 0; }));
}

} // namespace
