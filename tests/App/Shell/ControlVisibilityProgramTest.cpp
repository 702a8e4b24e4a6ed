// Every control the running program shows can be seen and read: each window (and each of its layers) is
// painted twice off screen, once as the window paints it and once without its controls, and every visible
// control's rectangle must differ between the two; a control that shows a label must show it whole. The
// walk opens what a musician opens: the main window, the library browsers, every page of the track
// inspector, every main tab and every settings page.
#include "App/Browsers/BrowserPanel.h"
#include "App/Inspectors/TrackInspector.h"
#include "App/Inspectors/UIInspector.h"
#include "App/Shell/Hosting/TrackInspectorLink.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/BrowserDriving.h"
#include "support/ProgramHarness.h"
#include "support/TrackPageDriving.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Seen {
    UIControl* control;
    CxRect visible;
};

// As UIView::DrawTree paints: each view clipped to its frame, its clip rectangle and its parents'. With
// withControls false the controls and what they hold are left out; seen (when given) collects the
// controls and the part of each that shows.
void Paint(UIView* view, CxBufferWindow& target, CxRect area, bool withControls, std::vector<Seen>* seen) {
    const CxRect frame = view->Frame();
    const CxRect visible = view->HasClipRect() ? (area & frame & view->ClipRect()) : (area & frame);
    if (!visible.IsValid() || visible.Width() <= 0 || visible.Height() <= 0)
        return;
    if (auto* control = dynamic_cast<UIControl*>(view)) {
        if (seen != nullptr)
            seen->push_back({control, visible});
        if (!withControls)
            return;
    }
    const CxRect saved = target.clip;
    target.clip = visible & saved;
    if (target.clip.IsValid())
        view->Draw(target, visible);
    target.clip = saved;
    for (int32 i = 0; i < view->CountChildren(); ++i) {
        UIView* child = view->ChildAt(i);
        if (!child->IsHidden() &&
            (!(child->Flags() & UIView::kFlagNotInLayout) || child->Frame().Width() > 0))
            Paint(child, target, visible, withControls, seen);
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
        // Slivers a layout squeezed to nothing and controls scrolled almost out of view show nothing
        // anyone could miss.
        if (each.visible.Width() < 4 || each.visible.Height() < 4)
            continue;
        ++checked;
        if (DifferingPixels(with, without, each.visible) < 3)
            faults.push_back(Describe(where.c_str(), control, control->Frame()) + " draws nothing");
        const bool labelShown = (control->FaceStyle() & UIControl::kFaceDrawsLabel) &&
                                control->Label() != nullptr && control->Label()[0] != 0;
        if (labelShown && control->LabelTruncated())
            faults.push_back(Describe(where.c_str(), control, control->Frame()) +
                             " shows its label cut to \"" + control->DrawnLabel() + "\"");
    }
}

// Every shown window and every layer of it, each under its window's view lock. A stage shows controls: a
// walk that saw none looked at nothing.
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

} // namespace

TEST(ControlVisibilityProgram, EveryControlOfEveryWindowAndPageShowsItselfAndItsWholeLabel) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    std::vector<std::string> faults = InvisibleControls("main window");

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
        for (const std::string& fault : InvisibleControls(("track inspector " + label).c_str()))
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
        for (const std::string& fault : InvisibleControls(("tab " + tab).c_str()))
            faults.push_back(fault);
    }
    for (const std::string& settingsPage : settingsPages) {
        ASSERT_TRUE(program.OpenSettingsPage(settingsPage.c_str())) << settingsPage;
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        for (const std::string& fault : InvisibleControls(("settings " + settingsPage).c_str()))
            faults.push_back(fault);
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << Joined(faults);
    ASSERT_TRUE(program.Quit());
}
