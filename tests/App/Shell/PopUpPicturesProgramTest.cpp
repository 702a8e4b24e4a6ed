// The pictures of the running program's menus and pop-ups, each opened as a musician opens it and matched
// with its golden: the song editor's header menus, the top bar's file actions, and the chord selector for
// the master track with its options menu and colour legend. A menu is its own window; a pop-up in the
// main window or the selector is cut out of that window's picture at the pop-up's frame.
#include "App/ChordSelector/ChordButtonOptions.h"
#include "App/Shell/Pages/FilePage.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorHeaderItem.h"
#include "App/SongEditor/SongEditorRow.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/ChordSelectorDriving.h"
#include "support/MenuDriving.h"
#include "support/ProgramHarness.h"
#include "support/Screenshots.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// The window's picture once it has settled, cut to the area (the whole window when the area is empty).
Screenshot Picture(UIWindow* window, CxRect area = CxRect()) {
    if (!UIDriver::WaitIdle(window) || !window->UpdateNow() || !UIDriver::WaitIdle(window))
        return {};
    const Screenshot whole = ScreenshotFromPng(UIDriver::Headless(window)->Snapshot());
    return area.IsValid() && area.Width() > 0 ? CropScreenshot(whole, area) : whole;
}

// The frame of the window's topmost layer.
CxRect TopLayerFrame(UIWindow* window) {
    CxRect frame;
    viewsearch::UnderViewLock(window, [&] {
        const int32 count = window->CountLayers();
        UIView* view =
            count > 0 ? window->GetLayerInfo(window->LayerAt(count - 1), nullptr, nullptr, nullptr, nullptr)
                      : nullptr;
        if (view != nullptr)
            frame = view->Frame();
        return view != nullptr;
    });
    return frame;
}

// A press there opens a menu that holds the press; the menu window's picture is matched with the golden,
// then the menu is closed with Escape and the press let go.
std::string MenuPicture(UIWindow* window, CxPoint at, int32 button, const std::string& golden) {
    NativeWindowHeadless* headless = UIDriver::Headless(window);
    headless->InjectMotion(int32(at.x), int32(at.y), 0);
    headless->InjectButton(int32(at.x), int32(at.y), button, true, 0);
    std::string fault;
    if (NativeWindowHeadless* menu = menu_driving::WaitForMenuWindow(0); menu == nullptr)
        fault = golden + ": no menu opened";
    else
        fault = CompareWithGolden(golden, ScreenshotFromPng(menu->Snapshot()));
    menu_driving::CloseMenus();
    headless->InjectButton(int32(at.x), int32(at.y), button, false, 0);
    UIDriver::WaitIdle(window);
    return fault;
}

int32 Layers(UIWindow* window) {
    int32 count = 0;
    viewsearch::UnderViewLock(window, [&] {
        count = window->CountLayers();
        return true;
    });
    return count;
}

CxPoint HeaderItemCentre(UIWindow* window, const std::function<const HeaderItemList*()>& list, uint32 code) {
    CxPoint at(-1, -1);
    viewsearch::UnderViewLock(window, [&] {
        const HeaderItemList* items = list();
        const SongEditorHeaderItem* item = items != nullptr ? FindHeaderItem(*items, code) : nullptr;
        if (item != nullptr && item->visible != 0)
            at = CxPoint(std::floor(item->x + item->width / 2), std::floor(item->y + item->height / 2));
        return true;
    });
    return at;
}

TEST(PopUpPicturesProgram, TheHeaderMenusTheFileActionsAndTheChordSelectorsPopUps) {
    // A run after an earlier one of this version: no welcome notice lies over the pictures.
    ProgramHarness program([](CxSettings& store) {
        store.SetInt32("firsttimeV2", 0);
        store.SetString("lastver", "3.64");
        store.SetInt32("enable_help", 0);
        store.SetInt32("panelinanimation", 0);
        store.SetInt32("paneloutanimation", 0);
    });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    auto* context = dynamic_cast<SongEditorContext*>(view->Target());
    ASSERT_NE(context, nullptr);

    // The header menus: a track's display options and the master track's chord magnet.
    const auto firstTrack = [view]() -> const HeaderItemList* {
        for (int32 i = 0; i < view->CountRows(); ++i)
            if (const SongEditorRow& row = view->RowAt(i); row.kind == kTrackRow)
                return row.header.get();
        return nullptr;
    };
    const CxPoint display = HeaderItemCentre(window, firstTrack, FourCC("view"));
    ASSERT_GE(display.x, 0);
    EXPECT_EQ("", MenuPicture(window, display, UIDriver::kPrimary, "song-editor-display-menu"));
    const CxPoint magnet = HeaderItemCentre(
        window, [view] { return &view->MasterHeader(); }, FourCC("magn"));
    ASSERT_GE(magnet.x, 0);
    EXPECT_EQ("", MenuPicture(window, magnet, UIDriver::kPrimary, "song-editor-chord-magnet-menu"));

    // The file button's actions, closed by a second press.
    const int32 layers = Layers(window);
    CxPoint file;
    ASSERT_TRUE(viewsearch::UnderViewLock(window, [&] {
        file = viewsearch::Centre(context->fileButton);
        return true;
    }));
    ASSERT_TRUE(UIDriver::Click(window, file));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Layers(window) > layers; }));
    CxRect actions;
    ASSERT_TRUE(viewsearch::UnderViewLock(window, [&] {
        const UIView* panel = window->FindViewInLayers(FilePage::kFilePopupName);
        if (panel != nullptr)
            actions = panel->Frame();
        return panel != nullptr;
    }));
    EXPECT_EQ("", CompareWithGolden("top-bar-file-actions", Picture(window, actions)));
    ASSERT_TRUE(UIDriver::Click(window, file));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Layers(window) == layers; }));

    // The chord selector for the first section, as F10 opens it; its options menu and a colour legend.
    VARNEditor* editor = VARNEditor::Instance();
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        SongFragment* section = song->FragmentAt(0, -1);
        ASSERT_NE(section, nullptr);
        section->selected = 1;
        VARNEditor::UnlockSong(song);
    }
    editor->ApplicationContext()->RaiseEvent("FragmentSelectionChanged", nullptr, nullptr, 0, nullptr, false);
    ASSERT_TRUE(UIDriver::Key(window, kKeySymF10));
    UIWindow* selector = UIDriver::FindWindow("chordpalette");
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !selector->IsHidden(); }));
    EXPECT_EQ("", CompareWithGolden("chord-selector-for-master-track", Picture(selector)));
    ChordButtonOptions* options = nullptr;
    CxPoint face;
    ASSERT_TRUE(viewsearch::UnderViewLock(selector, [&] {
        options = static_cast<ChordButtonOptions*>(
            viewsearch::FindIn(selector, selector->RootView(), [](UIView* v) {
                return dynamic_cast<ChordButtonOptions*>(v) != nullptr && !v->IsHidden();
            }));
        if (options != nullptr)
            face = CxPoint(options->Frame().left + 15, viewsearch::Centre(options).y);
        return options != nullptr;
    }));
    EXPECT_EQ("", MenuPicture(selector, face, UIDriver::kPrimary, "chord-selector-options"));
    const int32 selectorLayers = Layers(selector);
    ASSERT_TRUE(viewsearch::UnderViewLock(selector, [&] { return options->ShowLegend(1) != nullptr; }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Layers(selector) > selectorLayers; }));
    EXPECT_EQ("", CompareWithGolden("chord-selector-legend", Picture(selector, TopLayerFrame(selector))));

    ASSERT_TRUE(program.Quit());
}

} // namespace
