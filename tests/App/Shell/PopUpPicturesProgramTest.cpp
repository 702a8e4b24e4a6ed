// The pictures of the running program's menus and pop-ups, each opened as a musician opens it and matched
// with its golden: the song editor's header menus and the menu below the tracks, the top bar's file
// actions and file menu, the credits, the history comment page, a browser's token help, and in the chord
// selector the selector for the master track with its options menu and colour legend, a chord's length
// menu and its name entry, the selector opened from the chord entry strip's "Palette" and in its "For
// Preview" mode. A menu is its own window; a pop-up in the main window or the selector is cut
// out of that window's picture at the pop-up's frame.
#include "App/Browsers/BrowserPanel.h"
#include "App/Browsers/BrowserServices.h"
#include "App/Browsers/PanelLink.h"
#include "App/Browsers/PhraseBrowser.h"
#include "App/ChordSelector/ChordButtonGroup.h"
#include "App/ChordSelector/ChordButtonOptions.h"
#include "App/ChordSelector/ChordPalette.h"
#include "App/ChordSelector/UIChordButton.h"
#include "App/Shell/Pages/FilePage.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorHeaderItem.h"
#include "App/SongEditor/SongEditorRow.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/BrowserDriving.h"
#include "support/ChordSelectorDriving.h"
#include "support/LooperState.h"
#include "support/MenuDriving.h"
#include "support/MusicianSession.h"
#include "support/ProgramHarness.h"
#include "support/Screenshots.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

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
        const UIView* panel = VARNEditor::Instance()->GetFilePage()->Link().panelView;
        if (panel != nullptr)
            actions = panel->Frame();
        return panel != nullptr;
    }));
    // The side arrows beside "Templates" and "Recents" are compared strictly.
    std::vector<CxRect> arrowed;
    ASSERT_TRUE(viewsearch::UnderViewLock(window, [&] {
        for (const char* name : {"Templates", "Recents"})
            if (UIView* button = window->FindViewInLayers(name)) {
                CxRect area = button->Frame();
                area.OffsetBy(-actions.left, -actions.top);
                arrowed.push_back(area);
            }
        return arrowed.size() == 2;
    }));
    EXPECT_EQ("", CompareWithGolden("top-bar-file-actions", Picture(window, actions), arrowed));
    // Its Help tab: the drag-out help whole, in a panel sized to it.
    FilePage* page = VARNEditor::Instance()->GetFilePage();
    CxPoint helpTab;
    ASSERT_TRUE(viewsearch::UnderViewLock(window, [&] {
        UIView* tab = page->TabAt(page->FindTabByLabel("Help"));
        if (tab != nullptr)
            helpTab = viewsearch::Centre(tab);
        return tab != nullptr;
    }));
    ASSERT_TRUE(UIDriver::Click(window, helpTab));
    UIView* help = page->PageAt(page->FindTabByLabel("Help"));
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(window, [&] {
        if (help == nullptr || help->Window() != window)
            return false;
        actions = page->Link().panelView->Frame();
        return true;
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ("", CompareWithGolden("top-bar-file-help", Picture(window, actions)));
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

// The frame, in the window, of the layer holding the named view; empty while none does.
CxRect LayerFrameOf(UIWindow* window, const char* name) {
    CxRect frame;
    if (!window->LockViews())
        return frame;
    UIView* view = window->FindViewInLayers(name);
    while (view != nullptr && view->Parent() != nullptr)
        view = view->Parent();
    if (view != nullptr)
        frame = view->Frame();
    window->UnlockViews();
    return frame;
}

// The pop-up holding the named view, cut from the window's picture once two pictures in a row agree.
Screenshot PopUpPicture(UIWindow* window, const char* name) {
    Screenshot shot;
    Screenshot last;
    UIDriver::WaitUntil([&] {
        const CxRect frame = LayerFrameOf(window, name);
        if (frame.Width() <= 0 || !UIDriver::WaitIdle(window))
            return false;
        shot = CropScreenshot(ScreenshotFromPng(UIDriver::Headless(window)->Snapshot()), frame);
        const bool same = shot.width > 0 && shot.pixels == last.pixels;
        last = shot;
        return same;
    });
    return shot;
}

bool Invoke(UIWindow* window, const char* name) {
    if (!window->LockViews())
        return false;
    UIView* view = window->FindView(name);
    auto* control = dynamic_cast<UIControl*>(view != nullptr ? view : window->FindViewInLayers(name));
    if (control != nullptr)
        control->Invoke();
    window->UnlockViews();
    return control != nullptr;
}

std::function<void(CxSettings&)> WithoutFades() {
    return [](CxSettings& store) {
        store.SetInt32("panelinanimation", 0);
        store.SetInt32("paneloutanimation", 0);
        store.ReplaceRect("win", CxRect(100, 100, 1100, 800));
    };
}

// The phrase browser opened as its top bar button opens it, its options shown, and their "?" pressed.
bool OpenTokenHelp(UIWindow* window) {
    auto* browser = dynamic_cast<PhraseBrowser*>(Context::Find("PhraseDB"));
    if (browser == nullptr)
        return false;
    CxMessage open(BrowserPanel::kOpenClose);
    open.AddPointer("window", window);
    open.AddInt32("buttons", 1);
    browser->PostMessage(&open, true, 0);
    if (!UIDriver::WaitUntil([&] { return BrowserFadedIn(window, browser); }))
        return false;
    browser->PostWhat(BrowserPanel::kOptions, true, 0);
    // The options' layer is added under the window's view lock.
    if (!viewsearch::WaitUnderViewLock(window, [&] { return browser->OptionsLayer() != nullptr; }) ||
        !UIDriver::WaitIdle(window))
        return false;
    browser->PostWhat(BrowserPanel::kInfo, true, 0);
    return true;
}

} // namespace

TEST(PopUpPicturesProgram, TheFileMenuTheCreditsTheCommentPageAndTheTokenHelpLookAsTheirGoldens) {
    ProgramHarness program(WithoutFades());
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    struct Case {
        const char* golden;
        const char* shown; // a view inside the pop-up
        std::function<bool()> open;
        const char* closer; // the pop-up's own link, or its button that closes it
    };
    const Case cases[] = {
        {"file-menu", "fileactions", [&] { return Invoke(window, "filebutton"); }, "filebutton"},
        {"credits", "creditlist",
         [&] {
             editor->SelectMainTab("Support");
             return UIDriver::WaitIdle(window) && Invoke(window, "credits");
         },
         "copyr"},
        {"history-comment", "historycomment",
         [&] {
             window->PostWhat(FourCC("A2HI"));
             return true;
         },
         "Cancel"},
        {"token-help", "tokentable", [&] { return OpenTokenHelp(window); }, "tokenhelp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        ASSERT_TRUE(c.open());
        const Screenshot shot = PopUpPicture(window, c.shown);
        ASSERT_GT(shot.width, 0);
        EXPECT_EQ("", CompareWithGolden(c.golden, shot));
        // Each closes before the next opens, so no picture shows another's pop-up.
        if (PanelLink* link = PanelLink::FindOpen(editor->ApplicationContext(), c.closer))
            link->PostWhat(PanelLink::kClose, true, 0);
        else
            ASSERT_TRUE(Invoke(window, c.closer));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return LayerFrameOf(window, c.shown).Width() <= 0; }));
    }
    ASSERT_TRUE(program.Quit());
}

TEST(PopUpPicturesProgram, TheSongEditorsMenusLookAsTheirGoldens) {
    ProgramHarness program(WithoutFades());
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    SongEditor* editor = VARNEditor::Instance()->SongEditorView();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    // Where the press goes, read under the views: below the last row. A track header's display menu is
    // drawn by TheHeaderMenusTheFileActionsAndTheChordSelectorsPopUps.
    CxPoint below;
    {
        ASSERT_TRUE(window->LockViews());
        const CxRect last = editor->RowWindowRect(editor->RowAt(editor->CountRows() - 1));
        below = CxPoint(editor->Frame().left + 6, last.bottom + 10);
        window->UnlockViews();
    }
    ASSERT_LT(below.y, editor->Frame().bottom);
    struct Case {
        const char* golden;
        CxPoint at;
        int32 button;
    };
    for (const Case& c : {Case{"song-editor-menu", below, UIDriver::kSecondary}}) {
        SCOPED_TRACE(c.golden);
        UIDriver::Headless(window)->InjectClicks(int32(c.at.x), int32(c.at.y), c.button, 1, 0);
        NativeWindowHeadless* menu = menu_driving::WaitForMenuWindow(0);
        ASSERT_NE(menu, nullptr);
        // Two pictures in a row that agree: the menu has drawn all it shows.
        Screenshot shot;
        Screenshot last;
        ASSERT_TRUE(UIDriver::WaitUntil([&] {
            shot = ScreenshotFromPng(menu->Snapshot());
            const bool same = shot.width > 0 && shot.pixels == last.pixels;
            last = shot;
            return same;
        }));
        EXPECT_EQ("", CompareWithGolden(c.golden, shot));
        menu_driving::CloseMenus();
        ASSERT_TRUE(UIDriver::WaitIdle(window));
    }
    ASSERT_TRUE(program.Quit());
}

TEST(PopUpPicturesProgram, AChordsLengthMenuAndItsNameEntryLookAsTheirGoldens) {
    ProgramHarness program(WithoutFades());
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ChordPalette* palette = VARNEditor::Instance()->GetChordSelector();
    ASSERT_NE(palette, nullptr);
    ChordProgression progression;
    for (const char* text : {"C", "Am", "F", "G"}) {
        Chord chord = Chord::ChordFromText(text);
        chord.length = 1024;
        progression.AddChord(chord);
    }
    palette->OpenForProgression(&progression, "Mine", true, CxPoint(-1, -1));
    UIWindow* window = palette->Window();
    ASSERT_NE(window, nullptr);
    // The strip's buttons are built under the selector's view lock.
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return !window->IsHidden() && UIDriver::Headless(window) != nullptr && UIDriver::WaitIdle(window) &&
               viewsearch::UnderViewLock(window, [&] { return palette->StripGroup().buttons.size() == 4; });
    }));
    // The strip's first chord: its length link, and the button itself.
    CxPoint link;
    CxPoint chord;
    {
        ASSERT_TRUE(window->LockViews());
        UIChordButton* first = palette->StripGroup().buttons.front();
        const CxRect button = first->Frame();
        chord = CxPoint(button.left + button.Width() / 2, button.top + button.Height() / 2);
        if (UIControl* length = first->LengthLink()) {
            const CxRect frame = length->Frame();
            link = CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
        }
        window->UnlockViews();
    }
    ASSERT_GT(link.x, 0);
    UIDriver::Headless(window)->InjectClicks(int32(link.x), int32(link.y), UIDriver::kPrimary, 1, 0);
    NativeWindowHeadless* menu = menu_driving::WaitForMenuWindow(0);
    ASSERT_NE(menu, nullptr);
    Screenshot shot;
    Screenshot last;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        shot = ScreenshotFromPng(menu->Snapshot());
        const bool same = shot.width > 0 && shot.pixels == last.pixels;
        last = shot;
        return same;
    }));
    EXPECT_EQ("", CompareWithGolden("chord-length-menu", shot));
    menu_driving::CloseMenus();
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // "Edit" of the chord's own menu opens the name entry under it.
    UIDriver::Headless(window)->InjectClicks(int32(chord.x), int32(chord.y), UIDriver::kSecondary, 1, 0);
    ASSERT_TRUE(UIDriver::ChooseMenuItem("Edit"));
    const Screenshot entry = PopUpPicture(window, "labl");
    ASSERT_GT(entry.width, 0);
    EXPECT_EQ("", CompareWithGolden("chord-name-entry", entry));
    ASSERT_TRUE(Invoke(window, "Cancel"));
    ASSERT_TRUE(UIDriver::WaitUntil([] { return Context::Find("userinput") == nullptr; }));
    ASSERT_TRUE(program.Quit());
}

// The chord entry strip's "Palette" over the first section opens the chord selector for that section and
// closes the section's pop-ups; the selector's "For Preview" tab shows the preview mode.
TEST(PopUpPicturesProgram, TheSelectorFromThePaletteEntryAndForPreviewLookAsTheirGoldens) {
    ProgramHarness program(WithoutFades());
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    SongEditor* view = VARNEditor::Instance()->SongEditorView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const int32 layers = Layers(window);
    const CxPoint section = session::SectionPoint(window, view, 0);
    ASSERT_GE(section.x, 0);
    ASSERT_TRUE(UIDriver::Click(window, section));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return LayerFrameOf(window, "Palette").Width() > 0; }));
    CxPoint palette;
    ASSERT_TRUE(viewsearch::UnderViewLock(window, [&] {
        UIView* button = window->FindViewInLayers("Palette");
        if (button != nullptr)
            palette = viewsearch::Centre(button);
        return button != nullptr;
    }));
    ASSERT_TRUE(UIDriver::Click(window, palette));
    UIWindow* selector = UIDriver::FindWindow("chordpalette");
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !selector->IsHidden() && UIDriver::WaitIdle(selector); }));
    // The suggestions and the strip have closed: nothing of them is left over the editor.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Layers(window) == layers; }));
    // The selector for the master track, as F10 opens it for the first section.
    EXPECT_EQ("", CompareWithGolden("chord-selector-for-master-track", Picture(selector)));

    CxPoint forPreview(-1, -1);
    ASSERT_TRUE(viewsearch::UnderViewLock(selector, [&] {
        auto* tabs = dynamic_cast<UITabView*>(selector->FindView("modetabs"));
        const int32 page = tabs != nullptr ? tabs->IndexOfPageTag(uint32(ChordPalette::kForPreview)) : -1;
        if (page >= 0) {
            const CxRect label = tabs->TabLabelRect(page);
            forPreview = CxPoint(tabs->Frame().left + label.Center().x, tabs->Frame().top + label.Center().y);
        }
        return page >= 0;
    }));
    ASSERT_TRUE(UIDriver::Click(selector, forPreview));
    // The selector's looper changes its mode.
    ASSERT_TRUE(looperstate::WaitUntil(selector, [] {
        return VARNEditor::Instance()->GetChordSelector()->Mode() == ChordPalette::kForPreview;
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    EXPECT_EQ("", CompareWithGolden("chord-selector-for-preview", Picture(selector)));
    ASSERT_TRUE(program.Quit());
}
