// Every control the running program shows can be seen and read: each window (and each of its layers) is
// painted twice off screen, once as the window paints it and once without its controls, and every visible
// control's rectangle must differ between the two; a control that shows a label must show it whole. The
// walks open what a musician opens: the main window, every library browser, the inspectors, every main
// tab and every settings page; the chord selector with each of its tabs; and the pop-ups of the master
// track (the chord pop-ups of every entry mode, tempo, signature and scale) and the voicing dialog.
#include "App/Browsers/BrowserPanel.h"
#include "App/Browsers/PanelLink.h"
#include "App/ChordSelector/ChordButtonOptions.h"
#include "App/ChordSelector/ChordPalette.h"
#include "App/ChordVoicing/VoicingInversionDialog.h"
#include "App/Inspectors/MasterTrackInspector.h"
#include "App/Inspectors/StructureInspector.h"
#include "App/Inspectors/TrackInspector.h"
#include "App/Inspectors/UIInspector.h"
#include "App/MusicControls/InstrumentController.h"
#include "App/Shell/Hosting/MasterTrackHosting.h"
#include "App/Shell/Hosting/PhraseInspectorLink.h"
#include "App/Shell/Hosting/TrackInspectorLink.h"
#include "App/Shell/Pages/FilePage.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/KeyboardHelpPanel.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorHeaderItem.h"
#include "App/SongEditor/SongEditorRow.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/ScreenFrame.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuSession.h"
#include "Duolith/Widgets/UIMenuView.h"
#include "Duolith/Widgets/UIMenuWindow.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/BrowserDriving.h"
#include "support/ChordSelectorDriving.h"
#include "support/LooperState.h"
#include "support/MenuDriving.h"
#include "support/ProgramHarness.h"
#include "support/SmallestWindow.h"
#include "support/TrackPageDriving.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Seen {
    UIControl* control;
    CxRect visible;
    // Cut along a side no view above it scrolls: by the window's edge, a parent too small for it or a
    // scroll view that does not scroll that way.
    bool cut;
};

// Whether a view scrolls its contents (or, as a scroll view's target, itself) along each axis.
struct Scrolls {
    bool across = false, down = false;
};

Scrolls ScrollsOf(UIView* view, Scrolls above) {
    for (const bool vertical : {false, true}) {
        UIView* bar = view->ScrollBar(vertical);
        if (bar != nullptr && !bar->IsHidden())
            (vertical ? above.down : above.across) = true;
    }
    return above;
}

// Outside its area a control is cut along the side it lies beyond; within it, along each side it is
// clipped on.
bool CutBy(CxRect frame, CxRect visible, CxRect area, Scrolls scrolls) {
    if (!visible.IsValid() || visible.Width() <= 0 || visible.Height() <= 0) {
        const bool across = frame.right <= area.left || frame.left >= area.right;
        const bool down = frame.bottom <= area.top || frame.top >= area.bottom;
        return (across && !scrolls.across) || (down && !scrolls.down) || (!across && !down);
    }
    const bool across = visible.left > frame.left + 0.5f || visible.right < frame.right - 0.5f;
    const bool down = visible.top > frame.top + 0.5f || visible.bottom < frame.bottom - 0.5f;
    return (across && !scrolls.across) || (down && !scrolls.down);
}

// As UIView::DrawTree paints: each view clipped to its frame, its clip rectangle and its parents'. With
// withControls false the controls and what they hold are left out; seen (when given) collects the
// controls and the part of each that shows.
void Paint(UIView* view, CxBufferWindow& target, CxRect area, bool withControls, std::vector<Seen>* seen,
           Scrolls scrolls = {}) {
    const CxRect frame = view->Frame();
    const CxRect visible = view->HasClipRect() ? (area & frame & view->ClipRect()) : (area & frame);
    auto* control = dynamic_cast<UIControl*>(view);
    if (!visible.IsValid() || visible.Width() <= 0 || visible.Height() <= 0) {
        // A control wholly outside its window or its parent shows nothing at all.
        if (control != nullptr && seen != nullptr && frame.Width() >= 4 && frame.Height() >= 4 &&
            CutBy(frame, visible, area, scrolls))
            seen->push_back({control, CxRect(), true});
        return;
    }
    if (control != nullptr) {
        if (seen != nullptr)
            seen->push_back({control, visible, CutBy(frame, visible, area, scrolls)});
        if (!withControls)
            return;
    }
    scrolls = ScrollsOf(view, scrolls);
    const CxRect saved = target.clip;
    target.clip = visible & saved;
    if (target.clip.IsValid())
        view->Draw(target, visible);
    target.clip = saved;
    for (int32 i = 0; i < view->CountChildren(); ++i) {
        UIView* child = view->ChildAt(i);
        if (!child->IsHidden() &&
            (!(child->Flags() & UIView::kFlagNotInLayout) || child->Frame().Width() > 0))
            Paint(child, target, visible, withControls, seen, scrolls);
    }
}

// Pixels of the rectangle that differ by more than a trace between the two paintings.
int32 DifferingPixels(const CxBufferWindow& a, const CxBufferWindow& b, CxRect rect) {
    const CxRect bounds = a.Bounds();
    const int32 left = std::max(0, int32(rect.left - bounds.left));
    const int32 top = std::max(0, int32(rect.top - bounds.top));
    const int32 right = std::min(a.Width(), int32(rect.right - bounds.left));
    const int32 bottom = std::min(a.Height(), int32(rect.bottom - bounds.top));
    int32 count = 0;
    for (int32 y = top; y < bottom; ++y) {
        for (int32 x = left; x < right; ++x) {
            const uint8* p = a.Pixels() + size_t(y) * size_t(a.RowPitch()) + size_t(x) * 4;
            const uint8* q = b.Pixels() + size_t(y) * size_t(b.RowPitch()) + size_t(x) * 4;
            for (int32 channel = 0; channel < 3; ++channel) {
                if (std::abs(int32(p[channel]) - int32(q[channel])) > 8) {
                    ++count;
                    break;
                }
            }
        }
    }
    return count;
}

std::string Describe(const char* where, UIControl* control, CxRect rect) {
    char text[256];
    std::snprintf(text, sizeof(text), "%s: control '%s' labelled \"%s\" at %.0f,%.0f %.0fx%.0f", where,
                  control->Name() != nullptr ? control->Name() : "",
                  control->Label() != nullptr ? control->Label() : "", double(rect.left), double(rect.top),
                  double(rect.Width()), double(rect.Height()));
    return text;
}

// The variation parameters' choice fields are at most 200 wide by their layout: a longer choice shows cut
// there, whole in the field's menu and tooltip. Any other cut label is a fault.
bool ChoiceAtItsWidestItMayBe(UIControl* control) {
    if (dynamic_cast<UIPopupField*>(control) == nullptr || control->Name() == nullptr ||
        std::strcmp(control->Name(), "dat") != 0)
        return false;
    float minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0, weight = 0, align = 0;
    control->GetSizeLimits(&minWidth, &maxWidth, &minHeight, &maxHeight, &weight, &align);
    return maxWidth <= 200.0f && control->Frame().Width() >= maxWidth - 0.5f;
}

// The faults of one view tree shown in the window (its root or one layer's view).
void CheckTree(const std::string& where, UIView* root, std::vector<std::string>& faults, int32& checked) {
    const CxRect frame = root->Frame();
    if (!frame.IsValid() || frame.Width() < 1 || frame.Height() < 1)
        return;
    const CxRect whole(frame.left, frame.top, frame.left + std::floor(frame.Width()),
                       frame.top + std::floor(frame.Height()));
    CxBufferWindow with(whole, 4);
    CxBufferWindow without(whole, 4);
    for (CxBufferWindow* target : {&with, &without}) {
        std::memset(target->Pixels(), 0x40, size_t(target->ByteSize()));
        target->clip = target->Bounds();
    }
    std::vector<Seen> seen;
    Paint(root, with, with.Bounds(), true, &seen);
    Paint(root, without, without.Bounds(), false, nullptr);
    for (const Seen& each : seen) {
        UIControl* control = each.control;
        if (each.cut) {
            ++checked;
            char shown[64];
            std::snprintf(shown, sizeof(shown), "%.0f,%.0f %.0fx%.0f", double(each.visible.left),
                          double(each.visible.top), double(each.visible.Width()),
                          double(each.visible.Height()));
            faults.push_back(Describe(where.c_str(), control, control->Frame()) +
                             " is cut where nothing scrolls: it shows " +
                             (each.visible.IsValid() ? std::string(shown) : std::string("nowhere")));
            continue;
        }
        // Slivers a layout squeezed to nothing and controls scrolled almost out of view show nothing
        // anyone could miss.
        if (!each.visible.IsValid() || each.visible.Width() < 4 || each.visible.Height() < 4)
            continue;
        ++checked;
        if (DifferingPixels(with, without, each.visible) < 3)
            faults.push_back(Describe(where.c_str(), control, control->Frame()) + " draws nothing");
        const bool labelShown = (control->FaceStyle() & UIControl::kFaceDrawsLabel) &&
                                control->Label() != nullptr && control->Label()[0] != 0;
        if (labelShown && control->LabelTruncated() && !ChoiceAtItsWidestItMayBe(control))
            faults.push_back(Describe(where.c_str(), control, control->Frame()) +
                             " shows its label cut to \"" + control->DrawnLabel() + "\"");
    }
}

// Every shown window and every layer of it, each under its window's view lock. A stage shows controls: a
// walk that saw none looked at nothing. A control cut where nothing scrolls is a fault too.
std::vector<std::string> InvisibleControls(const char* stage) {
    std::vector<std::string> faults;
    int32 checked = 0;
    for (UIWindow* window : UIWindow::Windows()) {
        if (window == nullptr || !window->IsValid() || window->IsHidden() || !viewsearch::LockWithin(window))
            continue;
        const std::string where =
            std::string(stage) + " / " + (window->Name() != nullptr ? window->Name() : "");
        if (window->RootView() != nullptr)
            CheckTree(where, window->RootView(), faults, checked);
        for (int32 i = 0; i < window->CountLayers(); ++i) {
            float alpha = 0;
            UIView* view = window->GetLayerInfo(window->LayerAt(i), nullptr, &alpha, nullptr, nullptr);
            if (view != nullptr && alpha > 0 && !view->IsHidden())
                CheckTree(where + " / layer " + (view->Name() != nullptr ? view->Name() : ""), view, faults,
                          checked);
        }
        window->UnlockViews();
    }
    if (checked == 0)
        faults.push_back(std::string(stage) + ": no control was seen");
    return faults;
}

std::string Joined(const std::vector<std::string>& faults) {
    std::string text;
    for (const std::string& fault : faults)
        text += fault + "\n";
    return text;
}

CxPoint CentreUnderLock(UIWindow* window, UIView* view) {
    CxPoint centre;
    viewsearch::UnderViewLock(window, [&] {
        centre = viewsearch::Centre(view);
        return true;
    });
    return centre;
}

UIControl* NamedControlIn(UIWindow* window, UIView* root, const char* name) {
    return static_cast<UIControl*>(viewsearch::FindIn(window, root, [name](UIView* view) {
        return dynamic_cast<UIControl*>(view) != nullptr && view->Name() != nullptr &&
               std::strcmp(view->Name(), name) == 0;
    }));
}

void Append(std::vector<std::string>& faults, const std::vector<std::string>& more) {
    faults.insert(faults.end(), more.begin(), more.end());
}

// The panel has faded in and stopped moving, and the window has nothing left to do.
bool InspectorSettled(UIInspector* inspector, UIWindow* window) {
    return UIDriver::WaitUntil([&] { return PanelFadedInAndStill(window, inspector); }) &&
           UIDriver::WaitIdle(window);
}

// Closes the window's layers above the count, as an outside click does. A notice the program shows
// meanwhile takes no presses and goes on its own time: it stays.
bool CloseLayersAbove(UIWindow* window, int32 count) {
    return viewsearch::UnderViewLock(window, [&] {
        for (int32 i = window->CountLayers() - 1; i >= count; --i) {
            UILayer* layer = window->LayerAt(i);
            if (layer != nullptr && (layer->flags & UILayer::kFlagMouseTransparent) == 0)
                window->RemoveLayer(layer, true);
        }
        return true;
    });
}

// Clicks the inspector's tab of that label and waits until its page shows and everything has settled.
bool ShowInspectorTab(UIWindow* window, UIInspector* inspector, const char* label) {
    const int32 tab = inspector->FindTabByLabel(label);
    return tab >= 0 && UIDriver::Click(window, CentreUnderLock(window, inspector->TabAt(tab))) &&
           UIDriver::WaitUntil([&] { return inspector->CurrentPage() == tab; }) &&
           SettlePage(window, inspector);
}

int32 Layers(UIWindow* window) {
    int32 count = 0;
    viewsearch::UnderViewLock(window, [&] {
        count = window->CountLayers();
        return true;
    });
    return count;
}

CxPoint SizeLimits(UIWindow* window) {
    float width = 0, height = 0;
    window->GetSizeLimits(&width, nullptr, &height, nullptr);
    return CxPoint(width, height);
}

// Every menu window open now lies on the screen, and one whose rows are taller than it scrolls; a stage
// that opened none looked at nothing.
std::vector<std::string> MenusOffTheScreen(const std::string& stage) {
    std::vector<std::string> faults;
    const CxRect screen = GetScreenFrame();
    int32 seen = 0;
    UIMenuSession::WithOpenWindows([&](const std::vector<UIWindow*>& windows) {
        for (UIWindow* window : windows) {
            auto* menu = static_cast<UIMenuWindow*>(window);
            UIMenuView* view = menu->MenuView();
            if (view == nullptr || view->Menu() == nullptr)
                continue;
            ++seen;
            const CxRect frame = window->Frame();
            char text[160];
            std::snprintf(text, sizeof(text), "%s: a menu at %.0f,%.0f %.0fx%.0f", stage.c_str(),
                          double(frame.left), double(frame.top), double(frame.Width()),
                          double(frame.Height()));
            if (frame.left < screen.left || frame.top < screen.top || frame.right > screen.right ||
                frame.bottom > screen.bottom)
                faults.push_back(std::string(text) + " runs off the screen");
            const UIMenu& items = *view->Menu();
            const int32 last = items.CountItems() - 1;
            const float rows = last >= 0 ? items.RowTop(last) + items.RowHeight(last) : 0.0f;
            if (rows > frame.Height() && !view->Scrolls())
                faults.push_back(std::string(text) + " cuts its rows and does not scroll");
        }
    });
    if (seen == 0)
        faults.push_back(stage + ": no menu opened");
    return faults;
}

// A press there opens a menu that holds the press: the menus it opened are checked, then closed with
// Escape and the press let go.
std::vector<std::string> CheckMenuUnderPress(UIWindow* window, CxPoint at, int32 button,
                                             const std::string& stage) {
    NativeWindowHeadless* headless = UIDriver::Headless(window);
    headless->InjectMotion(int32(at.x), int32(at.y), 0);
    headless->InjectButton(int32(at.x), int32(at.y), button, true, 0);
    std::vector<std::string> faults;
    if (menu_driving::WaitForMenuWindow(0) == nullptr)
        faults.push_back(stage + ": no menu opened");
    else
        faults = MenusOffTheScreen(stage);
    menu_driving::CloseMenus();
    headless->InjectButton(int32(at.x), int32(at.y), button, false, 0);
    UIDriver::WaitIdle(window);
    return faults;
}

// Pressed on the field's face, its menu opens and holds the press.
std::vector<std::string> CheckPopupFieldsMenu(UIWindow* window, UIView* field, const std::string& stage) {
    CxRect frame;
    viewsearch::UnderViewLock(window, [&] {
        frame = field->Frame();
        return true;
    });
    return CheckMenuUnderPress(window, CxPoint(frame.left + 15, (frame.top + frame.bottom) / 2),
                               UIDriver::kPrimary, stage);
}

// Every layer above the count lies within its window: a layer cannot be scrolled into view, so one that
// runs past an edge hides what it holds there. A stage that opened none looked at nothing.
std::vector<std::string> LayersOffTheWindow(UIWindow* window, int32 before, const std::string& stage) {
    std::vector<std::string> faults;
    viewsearch::UnderViewLock(window, [&] {
        const CxRect bounds = window->Bounds();
        if (window->CountLayers() <= before)
            faults.push_back(stage + ": no pop-up opened");
        for (int32 i = before; i < window->CountLayers(); ++i) {
            UILayer* layer = window->LayerAt(i);
            UIView* view = window->GetLayerInfo(layer, nullptr, nullptr, nullptr, nullptr);
            // A notice or a tooltip that shows meanwhile takes no presses and is none of the pop-up.
            if (view == nullptr || (layer->flags & UILayer::kFlagMouseTransparent) != 0)
                continue;
            const CxRect frame = view->Frame();
            if (frame.left < bounds.left - 0.5f || frame.top < bounds.top - 0.5f ||
                frame.right > bounds.right + 0.5f || frame.bottom > bounds.bottom + 0.5f) {
                char text[200];
                std::snprintf(text, sizeof(text),
                              "%s: a pop-up at %.0f,%.0f %.0fx%.0f runs off a %.0fx%.0f window",
                              stage.c_str(), double(frame.left), double(frame.top), double(frame.Width()),
                              double(frame.Height()), double(bounds.Width()), double(bounds.Height()));
                faults.push_back(text);
            }
        }
        return true;
    });
    return faults;
}

// A pop-up a musician opens: a press at a point read under the view lock opens a menu window, or a click
// there opens a layer of the window (shown says when it is there), which close takes away again.
struct PopUpCase {
    const char* name;
    UIWindow* window;
    std::function<CxPoint()> at;
    int32 button;
    bool menu;
    std::function<bool()> shown = nullptr;
    // A layer's: the layer count before it opened. Null: a press beside it closes one a click opened, and
    // the layers above the count are closed after one opened by open.
    std::function<bool(int32 before)> close = nullptr;
    // Opens the layer where no press does (null: the click); run under the view lock.
    std::function<bool()> open = nullptr;
};

// A corner of the window that no layer above the count covers: a press there closes a pop-up as a
// musician's press beside it does.
CxPoint OutsideTheLayers(UIWindow* window, int32 before) {
    CxPoint outside(2, 2);
    viewsearch::UnderViewLock(window, [&] {
        const CxRect bounds = window->Bounds();
        for (const CxPoint corner : {CxPoint(bounds.right - 3, bounds.bottom - 3),
                                     CxPoint(2, bounds.bottom - 3), CxPoint(bounds.right - 3, 2)}) {
            bool covered = false;
            for (int32 i = before; i < window->CountLayers() && !covered; ++i) {
                UIView* view = window->GetLayerInfo(window->LayerAt(i), nullptr, nullptr, nullptr, nullptr);
                covered = view != nullptr && view->Frame().Contains(corner);
            }
            if (!covered) {
                outside = corner;
                break;
            }
        }
        return true;
    });
    return outside;
}

std::vector<std::string> CheckPopUp(const PopUpCase& popUp) {
    CxPoint at(-1, -1);
    viewsearch::UnderViewLock(popUp.window, [&] {
        at = popUp.at();
        return true;
    });
    if (at.x < 0 && !popUp.open)
        return {std::string(popUp.name) + ": nothing to press"};
    if (popUp.menu)
        return CheckMenuUnderPress(popUp.window, at, popUp.button, popUp.name);
    const int32 before = Layers(popUp.window);
    const bool opened = popUp.open ? viewsearch::UnderViewLock(popUp.window, popUp.open)
                                   : UIDriver::Click(popUp.window, at, popUp.button);
    if (!opened || !UIDriver::WaitUntil(popUp.shown) || !UIDriver::WaitIdle(popUp.window))
        return {std::string(popUp.name) + ": no pop-up opened"};
    std::vector<std::string> faults = LayersOffTheWindow(popUp.window, before, popUp.name);
    const bool closed = popUp.close  ? popUp.close(before)
                        : popUp.open ? CloseLayersAbove(popUp.window, before)
                                     : UIDriver::Click(popUp.window, OutsideTheLayers(popUp.window, before));
    if (!closed || !UIDriver::WaitUntil([&] { return Layers(popUp.window) <= before; }) ||
        !UIDriver::WaitIdle(popUp.window))
        faults.push_back(std::string(popUp.name) + ": did not close");
    return faults;
}

// The key symbols of the editing modes' shortcuts.
constexpr uint32 kKeySymF1 = 0xFFBE;
constexpr uint32 kKeySymF3 = 0xFFC0;

} // namespace

// The main window, two browsers, every page of the track inspector, every main tab and every settings
// page, each as a musician opens it; the faults go to faults, each stage named after the size.
void WalkMainWindow(ProgramHarness& program, UIWindow* window, const std::string& size,
                    std::vector<std::string>& faults) {
    const auto InvisibleControls = [&size](const std::string& stage) {
        return ::InvisibleControls((size + " " + stage).c_str());
    };
    Append(faults, InvisibleControls("main window"));

    // The library browsers, opened and closed with real clicks on their buttons.
    for (const auto& [button, name] : {std::pair{"PHR", "PhraseDB"}, std::pair{"RHY", "RhythmDB"}}) {
        UIView* opener = window->FindView(button);
        ASSERT_NE(opener, nullptr) << button;
        ASSERT_TRUE(UIDriver::Click(window, CentreUnderLock(window, opener)));
        auto* browser = dynamic_cast<BrowserPanel*>(Context::Find(name));
        ASSERT_NE(browser, nullptr) << name;
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return BrowserFadedIn(window, browser); })) << name;
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        for (const std::string& fault : InvisibleControls(name))
            faults.push_back(fault);
        // Its close button is the way out a musician sees.
        UIControl* close = viewsearch::Labelled(window, browser->Root(), "X");
        ASSERT_NE(close, nullptr) << name;
        ASSERT_TRUE(UIDriver::Click(window, CentreUnderLock(window, close)));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return BrowserClosed(window, browser); })) << name;
    }

    // Every page of the track inspector, chosen by clicking its tab; then closed by its close button.
    ASSERT_NE(TrackInspectorLink::Get(), nullptr);
    TrackInspector* page = TrackInspectorLink::Get()->Page();
    Song* song = GetSong(VARNEditor::Instance());
    ASSERT_NE(song, nullptr);
    Track* first = nullptr;
    {
        CxLockGuard hold(song->GetLock());
        first = song->TrackAt(0);
    }
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(OpenTrackPage(window, page, first));
    ASSERT_TRUE(SettlePage(window, page));
    for (int32 i = 0; i < page->CountTabs(); ++i) {
        UIControl* tab = page->TabAt(i);
        ASSERT_NE(tab, nullptr);
        const std::string label = tab->Label() != nullptr ? tab->Label() : "";
        ASSERT_TRUE(UIDriver::Click(window, CentreUnderLock(window, tab))) << label;
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return page->CurrentPage() == i; })) << label;
        ASSERT_TRUE(SettlePage(window, page));
        for (const std::string& fault : InvisibleControls("track inspector " + label))
            faults.push_back(fault);
    }
    UIControl* close = NamedControlIn(window, page->Link().panelView, "close");
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, CentreUnderLock(window, close)));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return !PanelLinkIsShown(page->Link()); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // Every main tab, and every page of the settings.
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    std::vector<std::string> mainTabs, settingsPages;
    ASSERT_TRUE(viewsearch::UnderViewLock(window, [&] {
        for (int32 i = 0; editor->MainTabs() != nullptr && i < editor->MainTabs()->CountTabs(); ++i)
            mainTabs.push_back(editor->MainTabs()->TabName(i));
        auto* settings = dynamic_cast<UITabView*>(window->FindView("stabgroup"));
        for (int32 i = 0; settings != nullptr && i < settings->CountTabs(); ++i)
            settingsPages.push_back(settings->TabName(i));
        return true;
    }));
    ASSERT_FALSE(settingsPages.empty());
    for (const std::string& tab : mainTabs) {
        if (tab == "Settings")
            continue;
        ASSERT_TRUE(viewsearch::UnderViewLock(
            window, [&] { return ProgramHarness::SelectTabNamed(editor->MainTabs(), tab.c_str()); }));
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        for (const std::string& fault : InvisibleControls("tab " + tab))
            faults.push_back(fault);
    }
    for (const std::string& settingsPage : settingsPages) {
        ASSERT_TRUE(program.OpenSettingsPage(settingsPage.c_str())) << settingsPage;
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        for (const std::string& fault : InvisibleControls("settings " + settingsPage))
            faults.push_back(fault);
    }
}

TEST(ControlVisibilityProgram, EveryControlOfEveryWindowAndPageShowsItselfAndItsWholeLabel) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    std::vector<std::string> faults;
    WalkMainWindow(program, window, "default size", faults);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << Joined(faults);
    ASSERT_TRUE(program.Quit());
}

// The window starts with a smallest size every page fits (not the 1 x 1 of no limits), wide enough for
// every settings tab's label; shrunk to it, the same walk finds nothing cut.
TEST(ControlVisibilityProgram, AtItsSmallestSizeTheWindowStillShowsEveryControlWhole) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    CxPoint smallest;
    ASSERT_TRUE(ShrinkToSmallest(window, &smallest));
    EXPECT_GT(smallest.x, 400);
    EXPECT_GT(smallest.y, 100);
    float stripRight = 0;
    ASSERT_TRUE(viewsearch::UnderViewLock(window, [&] {
        auto* settings = dynamic_cast<UITabView*>(window->FindView("stabgroup"));
        for (int32 i = 0; settings != nullptr && i < settings->CountTabs(); ++i)
            stripRight = std::max(stripRight, settings->TabLabelRect(i).right);
        return settings != nullptr;
    }));
    EXPECT_LE(stripRight, smallest.x);
    std::vector<std::string> faults;
    WalkMainWindow(program, window, "smallest size", faults);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << Joined(faults);
    ASSERT_TRUE(program.Quit());
}

TEST(ControlVisibilityProgram, EveryBrowserInspectorSelectorTabAndMasterTrackPopUpShowsItselfWhole) {
    ProgramHarness program([](CxSettings& store) {
        store.SetInt32("enable_help", 0);
        store.SetInt32("use_chords_with_relative_notes", 1);
    });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    std::vector<std::string> faults;

    // Every library browser, opened over the window as its top-bar button opens it, closed by its "X".
    for (const char* name : {"ScaleDB", "ChordDB", "ProgressionDB", "PhraseDB", "VariationDB", "InstrumentDB",
                             "RhythmDB", "TrackTemplateDB"}) {
        auto* browser = dynamic_cast<BrowserPanel*>(Context::Find(name));
        ASSERT_NE(browser, nullptr) << name;
        ASSERT_TRUE(OpenOver(window, browser)) << name;
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        Append(faults, InvisibleControls(name));
        UIControl* close = viewsearch::Labelled(window, browser->Root(), "X");
        ASSERT_NE(close, nullptr) << name;
        ASSERT_TRUE(UIDriver::Click(window, CentreUnderLock(window, close)));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return BrowserClosed(window, browser); })) << name;
    }

    // The master track's inspector on the first section, and the structure page.
    SongFragment* first = nullptr;
    SongFragment* root = nullptr;
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        first = song->FragmentAt(0, -1);
        root = song->GetRoot();
        VARNEditor::UnlockSong(song);
    }
    ASSERT_NE(first, nullptr);
    MasterTrackInspector* master = FindMasterTrackInspector();
    ASSERT_NE(master, nullptr);
    MasterTrackInspector::RequestOpen(master, first, window, CxPoint(400, 60));
    ASSERT_TRUE(InspectorSettled(master, window));
    Append(faults, InvisibleControls("master track inspector"));
    UIControl* closeMaster = NamedControlIn(window, master->Link().panelView, "close");
    ASSERT_NE(closeMaster, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, CentreUnderLock(window, closeMaster)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !PanelLinkIsShown(master->Link()); }));
    auto* structure = static_cast<StructureInspector*>(Context::Find(StructureInspector::kContextName));
    ASSERT_NE(structure, nullptr);
    CxMessage openStructure(StructureInspector::kOpen);
    openStructure.AddPoint("pos", CxPoint(10, 60));
    openStructure.AddPointer("window", window);
    window->PostMessageTo(&openStructure, structure);
    ASSERT_TRUE(InspectorSettled(structure, window));
    Append(faults, InvisibleControls("structure inspector"));
    UIControl* closeStructure = NamedControlIn(window, structure->Link().panelView, "close");
    ASSERT_NE(closeStructure, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, CentreUnderLock(window, closeStructure)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !PanelLinkIsShown(structure->Link()); }));
    // The panels fade out in layers of their own: the pop-ups' layers are counted once those are gone, so
    // closing what lies above the count never takes a panel the inspectors still own.
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return viewsearch::UnderViewLock(window, [&] {
            return window->FindLayerOf(master->Link().panelView) == nullptr &&
                   window->FindLayerOf(structure->Link().panelView) == nullptr;
        });
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // The master track's pop-ups, each opened on the first section as a press there opens it.
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    const int32 layers = [&] {
        int32 count = 0;
        viewsearch::UnderViewLock(window, [&] {
            count = window->CountLayers();
            return true;
        });
        return count;
    }();
    CxRect box;
    CxPoint marker;
    ASSERT_TRUE(viewsearch::UnderViewLock(window, [&] {
        box = view->SectionBlockRect(first);
        marker = CxPoint(view->Frame().left + box.left + 10, view->Frame().top + box.bottom);
        return box.IsValid();
    }));
    // Each opens under the view lock and says whether its layer opened.
    auto* context = dynamic_cast<SongEditorContext*>(view->Target());
    ASSERT_NE(context, nullptr);
    const auto opened = [&] { return context->chordPopupLayer != nullptr; };
    const std::pair<const char*, std::function<bool()>> popups[] = {
        {"Quick Suggestions",
         [&] {
             view->chordEntryMode = 0;
             view->OpenChordPopup(first, box);
             return opened();
         }},
        {"MIDI keyboard chords",
         [&] {
             view->chordEntryMode = SongEditor::kMidiKeyboardChords;
             view->OpenChordPopup(first, box);
             return opened();
         }},
        {"circle of fifths",
         [&] {
             view->chordEntryMode = SongEditor::kCircleOfFifths;
             view->OpenChordPopup(first, box);
             return opened();
         }},
        {"tempo", [&] { return view->OpenTempoPopup(marker, root) != nullptr; }},
        {"signature", [&] { return view->OpenSignaturePopup(marker, root) != nullptr; }},
        {"scale", [&] { return view->OpenScalePopup(marker, root) != nullptr; }},
        {"insert change", [&] { return view->OpenInsertChangePopup(marker, first) != nullptr; }},
        {"voicing dialog",
         [&] {
             const Chord chord = Chord::ChordFromText("Cmaj7");
             return ShowVoicingInversionPopup(window, true, &chord, nullptr, nullptr, marker, 1, nullptr,
                                              [](const CxString&) {}) != nullptr;
         }},
    };
    for (const auto& [name, open] : popups) {
        ASSERT_TRUE(viewsearch::UnderViewLock(window, open)) << name;
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        Append(faults, InvisibleControls(name));
        ASSERT_TRUE(viewsearch::UnderViewLock(window, [&] {
            view->CloseChordPopup();
            return true;
        }));
        ASSERT_TRUE(CloseLayersAbove(window, layers)) << name;
        ASSERT_TRUE(UIDriver::WaitIdle(window));
    }
    // The typed chord's field is the window's own text field, opened after the views.
    view->OpenChordTextEntry(first, box);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window->TextEditState() == UIWindow::kTextEditOpen; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    Append(faults, InvisibleControls("typed chord"));
    ASSERT_TRUE(viewsearch::UnderViewLock(window, [&] {
        view->CloseChordPopup();
        view->chordEntryMode = 0;
        return true;
    }));

    // The chord selector with every tab, each chosen by a click on it.
    ChordPalette* palette = editor->GetChordSelector();
    ASSERT_NE(palette, nullptr);
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        first->selected = 1;
        VARNEditor::UnlockSong(song);
    }
    editor->ApplicationContext()->RaiseEvent("FragmentSelectionChanged", nullptr, nullptr, 0, nullptr, false);
    ASSERT_TRUE(UIDriver::Key(window, kKeySymF10));
    UIWindow* selector = UIDriver::FindWindow("chordpalette");
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !selector->IsHidden(); }));
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    for (const auto& [tab, name] : {std::pair{ChordPalette::kChordListTab, "Chord List"},
                                    std::pair{ChordPalette::kPaletteTab, "Palette"},
                                    std::pair{ChordPalette::kScaleDegreesTab, "Scale Degrees"},
                                    std::pair{ChordPalette::kCircleTab, "Circle Of Fifths"},
                                    std::pair{ChordPalette::kBuilderTab, "Builder"},
                                    std::pair{ChordPalette::kRelativeTab, "Relative Chords"}}) {
        ASSERT_TRUE(ClickSelectorTab(selector, tab)) << name;
        // Captured as a copy: clang 14 cannot capture a structured binding.
        // The selector's looper switches its tab.
        ASSERT_TRUE(looperstate::WaitUntil(selector, [&, wanted = tab] { return palette->Tab() == wanted; }))
            << name;
        ASSERT_TRUE(UIDriver::WaitIdle(selector));
        Append(faults, InvisibleControls((std::string("chord selector ") + name).c_str()));
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << Joined(faults);
    ASSERT_TRUE(program.Quit());
}

// In the window at its smallest size, each inspector's Actions page shows every button whole or scrolls to
// it: the phrase page of a selected phrase, with its long list, and the master track's page.
TEST(ControlVisibilityProgram, AtItsSmallestSizeEveryInspectorsActionsShowWholeOrScroll) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_TRUE(ShrinkToSmallest(window));
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    std::vector<std::string> faults;

    // A 4-bar arpeggio on the first track, clicked in the song editor.
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        const PhraseDefinition* definition = GeneratorRegistry::Global().FindPhraseGenerator("Arpeggiator");
        ASSERT_NE(definition, nullptr);
        auto phrase = std::make_unique<Phrase>(definition);
        phrase->SetLength(16 * 256);
        ASSERT_EQ(song->TrackAt(0)->AdoptPhrase(std::move(phrase), 0), nullptr);
        song->TrackAt(0)->Update();
        VARNEditor::UnlockSong(song);
    }
    editor->AddHistoryStep("Phrase added");
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    CxPoint lane(-1, -1);
    ASSERT_TRUE(viewsearch::UnderViewLock(window, [&] {
        view->Refresh();
        for (int32 i = 0; i < view->CountRows() && lane.x < 0; ++i)
            if (const SongEditorRow& row = view->RowAt(i); row.kind == kTrackRow) {
                const CxRect rect = view->RowWindowRect(row);
                lane = CxPoint(rect.left + 30, (rect.top + rect.bottom) / 2);
            }
        return lane.x >= 0;
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_NE(PhraseInspectorLink::Get(), nullptr);
    UIPhraseInspector* phrasePage = PhraseInspectorLink::Get()->Page();
    // The click selects the phrase; the page then opens over the window as its press does.
    ASSERT_TRUE(UIDriver::Click(window, lane));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    CxMessage open(UIPhraseInspector::kOpen);
    open.AddPointer("window", window);
    open.AddPoint("pos", CxPoint(200, 60));
    phrasePage->PostMessage(&open, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(phrasePage->Link()); }));
    ASSERT_TRUE(InspectorSettled(phrasePage, window));
    ASSERT_TRUE(ShowInspectorTab(window, phrasePage, "Actions"));
    Append(faults, InvisibleControls("phrase inspector Actions"));
    UIControl* closePhrase = NamedControlIn(window, phrasePage->Link().panelView, "close");
    ASSERT_NE(closePhrase, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, CentreUnderLock(window, closePhrase)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !PanelLinkIsShown(phrasePage->Link()); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    SongFragment* first = nullptr;
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        first = song->FragmentAt(0, -1);
        VARNEditor::UnlockSong(song);
    }
    ASSERT_NE(first, nullptr);
    MasterTrackInspector* master = FindMasterTrackInspector();
    ASSERT_NE(master, nullptr);
    MasterTrackInspector::RequestOpen(master, first, window, CxPoint(40, 60));
    ASSERT_TRUE(InspectorSettled(master, window));
    ASSERT_TRUE(ShowInspectorTab(window, master, "Actions"));
    Append(faults, InvisibleControls("master track inspector Actions"));
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << Joined(faults);
    ASSERT_TRUE(program.Quit());
}

// Entering the idea tool at the smallest size measures the smallest size again: the window holds every
// control of the tool whole; leaving it gives the smallest size back, and the window shrinks to it again.
TEST(ControlVisibilityProgram, TheIdeaToolEnteredAtTheSmallestSizeShowsEveryControlAndLeavesTheSizeAsItWas) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    CxPoint smallest;
    ASSERT_TRUE(ShrinkToSmallest(window, &smallest));
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    const int32 layers = Layers(window);

    ASSERT_TRUE(UIDriver::Key(window, kKeySymF3));
    // The mode changes under the window's views.
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(window, [&] { return view->EditMode() == 4; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    // The refit is asked for through the window's queue: the window holds at least the size measured.
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        const CxPoint limits = SizeLimits(window);
        const CxRect frame = window->Frame();
        return frame.Width() >= std::floor(limits.x) && frame.Height() >= std::floor(limits.y);
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    // A hint the tool shows once is no control of the window.
    ASSERT_TRUE(CloseLayersAbove(window, layers));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    std::vector<std::string> faults = InvisibleControls("idea tool at the smallest size");
    ASSERT_TRUE(ShrinkToSmallest(window));
    Append(faults, InvisibleControls("idea tool shrunk again"));
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << Joined(faults);

    ASSERT_TRUE(UIDriver::Key(window, kKeySymF1));
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(window, [&] { return view->EditMode() == 0; }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return SizeLimits(window) == smallest; }))
        << SizeLimits(window).x << " x " << SizeLimits(window).y;
    ASSERT_TRUE(ShrinkToSmallest(window));
    EXPECT_EQ(window->Frame().Width(), std::floor(smallest.x));
    EXPECT_EQ(window->Frame().Height(), std::floor(smallest.y));
    ASSERT_TRUE(program.Quit());
}

// In the window at its smallest size every menu lies on the screen, and scrolls when its rows are taller
// than the screen; every pop-up layer lies in its window: the track page's "Preset:" menu, the song
// editor's menus and its track headers', the top bar's pop-ups and the chord selector's.
TEST(ControlVisibilityProgram, AtItsSmallestSizeAMenuLiesOnTheScreenOrScrolls) {
    // Without tooltips: a layer that opens is the pop-up pressed for.
    ProgramHarness program([](CxSettings& store) {
        ProgramHarness::WithoutPanelAnimation(store);
        store.SetInt32("enable_help", 0);
    });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_TRUE(ShrinkToSmallest(window));
    std::vector<std::string> faults;

    ASSERT_NE(TrackInspectorLink::Get(), nullptr);
    TrackInspector* page = TrackInspectorLink::Get()->Page();
    Song* song = GetSong(VARNEditor::Instance());
    ASSERT_NE(song, nullptr);
    Track* first = nullptr;
    {
        CxLockGuard hold(song->GetLock());
        first = song->TrackAt(0);
    }
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(OpenTrackPage(window, page, first));
    ASSERT_TRUE(SettlePage(window, page));
    ASSERT_TRUE(ShowInspectorTab(window, page, "Properties"));
    UIView* presets = nullptr;
    ASSERT_TRUE(viewsearch::UnderViewLock(window, [&] {
        presets = page->InstrumentPicker() != nullptr ? page->InstrumentPicker()->PresetPopup() : nullptr;
        return presets != nullptr;
    }));
    Append(faults, CheckPopupFieldsMenu(window, presets, "Preset:"));
    UIControl* close = NamedControlIn(window, page->Link().panelView, "close");
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, CentreUnderLock(window, close)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !PanelLinkIsShown(page->Link()); }));
    // The page fades out in a layer of its own, which takes the presses until it has gone.
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return viewsearch::UnderViewLock(
            window, [&] { return window->FindLayerOf(page->Link().panelView) == nullptr; });
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    auto* context = dynamic_cast<SongEditorContext*>(view->Target());
    ASSERT_NE(context, nullptr);
    auto* timeline = dynamic_cast<UIInspector*>(Context::Find("Timeline"));
    ASSERT_NE(timeline, nullptr);
    // Read under the view lock: the centre of a header's item, of a control, a row's window rectangle.
    const auto itemAt = [](const HeaderItemList& list, uint32 code) {
        const SongEditorHeaderItem* item = FindHeaderItem(list, code);
        return item != nullptr && item->visible != 0
                   ? CxPoint(std::floor(item->x + item->width / 2), std::floor(item->y + item->height / 2))
                   : CxPoint(-1, -1);
    };
    const auto rowOf = [view](int32 kind) {
        for (int32 i = 0; i < view->CountRows(); ++i)
            if (const SongEditorRow& row = view->RowAt(i); row.kind == kind)
                return &row;
        return static_cast<const SongEditorRow*>(nullptr);
    };
    const auto centre = [](UIView* control) {
        return control != nullptr && !control->IsHidden() ? viewsearch::Centre(control) : CxPoint(-1, -1);
    };
    const PopUpCase mainWindow[] = {
        {"the top bar's browser menu", window, [&] { return centre(context->browsersMenuButton); },
         UIDriver::kPrimary, false,
         [&] {
             return viewsearch::UnderViewLock(window, [&] { return context->browserMenuPopup != nullptr; });
         }},
        {"the top bar's editing modes", window, [&] { return centre(context->editingModeButton); },
         UIDriver::kPrimary, false,
         [&] {
             return viewsearch::UnderViewLock(window, [&] { return context->editingModePopup != nullptr; });
         }},
        // An inspector: it stays under presses beside it, and the button closes it again.
        {"the top bar's file panel", window, [&] { return centre(context->fileButton); }, UIDriver::kPrimary,
         false, [&] { return PanelLinkIsShown(VARNEditor::Instance()->GetFilePage()->Link()); },
         [&](int32) {
             return UIDriver::Click(window, CentreUnderLock(window, context->fileButton)) &&
                    UIDriver::WaitUntil(
                        [&] { return !PanelLinkIsShown(VARNEditor::Instance()->GetFilePage()->Link()); });
         }},
        {"the top bar's editing help", window, [&] { return centre(context->editingHelpButton); },
         UIDriver::kPrimary, false,
         [&] {
             return viewsearch::UnderViewLock(window,
                                              [&] { return KeyboardHelp::OpenPanel(window) != nullptr; });
         },
         nullptr},
        {"a track header's display menu", window,
         [&] {
             const SongEditorRow* row = rowOf(kTrackRow);
             return row != nullptr ? itemAt(*row->header, FourCC("view")) : CxPoint(-1, -1);
         },
         UIDriver::kPrimary, true},
        {"the master track's chord magnet menu", window,
         [&] { return itemAt(view->MasterHeader(), FourCC("magn")); }, UIDriver::kPrimary, true},
        // The ruler's timeline page opens at the pointer: near the window's right edge.
        {"the ruler's timeline menu", window,
         [&] {
             const SongEditorRow* ruler = rowOf(kRulerRow);
             if (ruler == nullptr)
                 return CxPoint(-1, -1);
             const CxRect rect = view->RowWindowRect(*ruler);
             return CxPoint(std::min(rect.right, view->Frame().right) - 20, rect.top + rect.Height() / 4);
         },
         UIDriver::kSecondary, false, [&] { return PanelFadedInAndStill(window, timeline); },
         [&](int32) {
             UIControl* close = NamedControlIn(window, timeline->Link().panelView, "close");
             return close != nullptr && UIDriver::Click(window, CentreUnderLock(window, close)) &&
                    UIDriver::WaitUntil([&] { return !PanelLinkIsShown(timeline->Link()); });
         }},
        {"the top bar's preview choice", window, [&] { return centre(context->previewField); },
         UIDriver::kPrimary, true},
    };
    for (const PopUpCase& popUp : mainWindow)
        Append(faults, CheckPopUp(popUp));

    // The chord selector, open for the first section as F10 opens it.
    VARNEditor* editor = VARNEditor::Instance();
    {
        Song* locked = editor->LockCurrentSong();
        ASSERT_NE(locked, nullptr);
        SongFragment* section = locked->FragmentAt(0, -1);
        ASSERT_NE(section, nullptr);
        section->selected = 1;
        VARNEditor::UnlockSong(locked);
    }
    editor->ApplicationContext()->RaiseEvent("FragmentSelectionChanged", nullptr, nullptr, 0, nullptr, false);
    ASSERT_TRUE(UIDriver::Key(window, kKeySymF10));
    UIWindow* selector = UIDriver::FindWindow("chordpalette");
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !selector->IsHidden(); }));
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    ChordButtonOptions* options = nullptr;
    ASSERT_TRUE(viewsearch::UnderViewLock(selector, [&] {
        options = static_cast<ChordButtonOptions*>(
            viewsearch::FindIn(selector, selector->RootView(), [](UIView* v) {
                return dynamic_cast<ChordButtonOptions*>(v) != nullptr && !v->IsHidden();
            }));
        return options != nullptr;
    }));
    const int32 legendBefore = Layers(selector);
    const PopUpCase chordSelector[] = {
        {"the chord selector's options", selector,
         [&] { return CxPoint(options->Frame().left + 15, centre(options).y); }, UIDriver::kPrimary, true},
        {"the chord selector's colour legend", selector, [] { return CxPoint(-1, -1); }, 0, false,
         [&] { return Layers(selector) > legendBefore; }, nullptr,
         [&] { return options->ShowLegend(1) != nullptr; }},
    };
    for (const PopUpCase& popUp : chordSelector)
        Append(faults, CheckPopUp(popUp));

    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << Joined(faults);
    ASSERT_TRUE(program.Quit());
}
