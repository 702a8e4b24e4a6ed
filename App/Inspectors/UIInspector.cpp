#include "App/Inspectors/UIInspector.h"

#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// The main window's pop-up help switch, for the inspector windows made from now on.
std::atomic<bool> gPopupHelp{false};

constexpr CxRect kEmptyFrame(0, 0, -1, -1);
constexpr CxRect kDefaultFirstFrame(100, 100, 500, 500);
constexpr uint32 kRolePanel = 0x300000;
constexpr uint32 kRoleBorder = 0x3A0000;
constexpr uint32 kRoleCornerRadius = 0x390000;
constexpr uint32 kRoleText = 0xF30000;
constexpr uint32 kLayerFlags = 0x160;
constexpr uint32 kDockedOnlyLayerFlags = 0x164;
constexpr uint32 kQuitRequest = FourCC("_QRQ");
constexpr uint32 kTabFaceWide = 148;
constexpr uint32 kTabFaceMinimized = 33;
constexpr int32 kCloseIconSide = 16;
constexpr uint32 kActionFace = 289;
// Stored frames are read from the settings file: anything beyond this is not a panel frame.
constexpr float kLargestFrame = 20000.0f;

bool ValidFrame(const CxRect& frame) {
    return std::isfinite(frame.left) && std::isfinite(frame.top) && std::isfinite(frame.right) &&
           std::isfinite(frame.bottom) && frame.Width() > 0 && frame.Height() > 0 &&
           frame.Width() < kLargestFrame && frame.Height() < kLargestFrame &&
           std::fabs(frame.left) < kLargestFrame && std::fabs(frame.top) < kLargestFrame;
}

uint32 Resolve(uint32 role) {
    ColorManager* colours = ColorManager::Instance();
    return colours != nullptr ? colours->ResolveColor(role) : 0;
}

// Holds the host's view lock for a scope; false when the window refused it.
// The separate window reports untargeted messages as consumed and hides itself on a close request.
bool SwallowMessage(void*, CxMessage*) {
    return true;
}
bool HideOnClose(void* cookie, CxMessage*) {
    auto* link = static_cast<UIInspector::PanelLink*>(cookie);
    if (link->separateWindow != nullptr)
        link->separateWindow.load()->Hide();
    return false;
}

// The panel's width when its page, lower than the panel, scrolls down in a fitted scroll view: the page
// keeps its unscrolled width beside the bar rather than scrolling across as well. Never narrower than the
// width given, so a frame widened once is not widened again.
float WidthWhenScrolling(UIView* page, float width, float preferredWidth) {
    auto* scroller = dynamic_cast<UIScrollView*>(page);
    if (scroller == nullptr || (scroller->FrameFlags() & UIScrollView::kFittedTarget) == 0)
        return width;
    return std::max(width, preferredWidth + scroller->ScrollBar(1)->EffectiveThickness());
}

} // namespace

UIInspector::PanelLink::~PanelLink() {
    const UIWindow::Hold held(hostWindow.load());
    if (layer != nullptr && held.Window() != nullptr && held.Window()->HasLayer(layer))
        held.Window()->RemoveLayer(layer, false);
    layer = nullptr;
}

UIInspector::UIInspector(Context* parent, const char* name, int32 level)
    : Context(name, parent), mLink(this), mLevel(level) {
    for (CxRect& frame : mFrames)
        frame = kEmptyFrame;
    LoadFrames();
    ResolveColours();
    ReadFadeTimes();
    mActiveKind = RootPreference("active_button", kKindProperties);
    mMinimizeLevel = RootPreference("button_minimize_level", 0);
    if (!ValidFrame(mFrames[0]))
        mFrames[0] = kDefaultFirstFrame;
}

UIInspector::~UIInspector() {
    // A delivery running on the shared looper finishes before the members it uses go.
    StopDeliveries();
    // A press the host's mouse worker took before the panel left may still be running in a page (an
    // inspector often goes on its own looper as its panel closes): the views go after it. The host may
    // be going meanwhile on another thread: it waits for the hold; one gone already is not touched.
    const UIWindow::Hold held(mLink.separateWindow == nullptr ? mLink.hostWindow.load() : nullptr);
    UIWindow* host = held.Window();
    mDeleteAfterPresses = host != nullptr;
    ReleasePanel();
    SetRootPreference("active_button", mActiveKind);
    SetRootPreference("button_minimize_level", mMinimizeLevel);
    StoreFrames();
    std::vector<UIView*> views(mPages.begin(), mPages.end());
    views.insert(views.end(), mTabs.begin(), mTabs.end());
    auto deleteViews = [views] {
        for (UIView* view : views)
            delete view;
    };
    if (host != nullptr)
        host->AfterPresses(deleteViews);
    else
        deleteViews();
}

void UIInspector::DeleteChildrenAfterPresses(UIView* parent) {
    while (parent->CountChildren() > 0)
        DeleteChildAfterPresses(parent, parent->ChildAt(0));
}

void UIInspector::DeleteChildAfterPresses(UIView* parent, UIView* child) {
    UIWindow* window = parent->Window();
    parent->RemoveChild(child);
    if (window != nullptr)
        window->AfterPresses([child] { delete child; });
    else
        delete child;
}

void UIInspector::ForgetGoneHost() {
    // A window that went with the panel in a layer deleted the panel, and with it the tabs and the page
    // it showed; the other pages are still the inspector's.
    if (mLink.layer != nullptr || *mClosingLayer != nullptr) {
        UIView* shown = PageAt(mCurrentPage);
        std::erase(mPages, shown);
        mTabs.clear();
        mLink.panelView = nullptr;
    } else if (mLink.panelView != nullptr) {
        // A panel taken out of its layer still names the window it was shown in.
        mLink.panelView->AttachToWindow(nullptr);
    }
    mLink.layer = nullptr;
    *mClosingLayer = nullptr;
    mLink.hostWindow = nullptr;
}

void UIInspector::ReleasePanel() {
    const UIWindow::Hold held(mLink.separateWindow == nullptr ? mLink.hostWindow.load() : nullptr);
    UIWindow* host = held.Window();
    if (mLink.separateWindow == nullptr && mLink.hostWindow != nullptr && host == nullptr)
        ForgetGoneHost();
    if (mLink.panelView != nullptr && mCurrentPage >= 0 && mCurrentPage < kFrameSlots)
        mFrames[mCurrentPage] = mLink.panelView->Frame();
    if (mLink.layer != nullptr && host != nullptr && host->HasLayer(mLink.layer)) {
        host->RemoveLayer(mLink.layer, false);
        mLink.layer = nullptr;
    }
    // A panel still fading out is drawn by its layer until the fade ends: the layer goes first.
    if (UILayer* closing = *mClosingLayer; closing != nullptr && host != nullptr && host->HasLayer(closing))
        host->RemoveLayer(closing, false);
    *mClosingLayer = nullptr;
    // Pages and tabs are the inspector's: they leave the panel before the panel goes. The separate window
    // deletes its root (the panel) when it ends; a panel shown nowhere is ours.
    auto detach = [this] {
        for (UIView* page : mPages)
            if (page->Parent() != nullptr)
                page->Parent()->RemoveChild(page);
        for (UIControl* tab : mTabs)
            if (tab->Parent() != nullptr)
                tab->Parent()->RemoveChild(tab);
    };
    if (mLink.separateWindow != nullptr) {
        {
            UIViewLock lock(mLink.separateWindow);
            detach();
        }
        mLink.separateWindow.load()->Quit();
        mLink.separateWindow = nullptr;
        mLink.panelView = nullptr;
    } else {
        detach();
        if (UIView* panel = mLink.panelView; mDeleteAfterPresses && panel != nullptr && host != nullptr)
            host->AfterPresses([panel] { delete panel; });
        else
            delete mLink.panelView;
        mLink.panelView = nullptr;
    }
    mLink.hostWindow = nullptr;
    mLink.layer = nullptr;
}

int32 UIInspector::RootPreference(const char* key, int32 defaultValue) {
    return Root()->GetPreferenceInt(key, defaultValue);
}

void UIInspector::SetRootPreference(const char* key, int32 value) {
    Root()->SetPreferenceInt(key, value);
}

void UIInspector::LoadFrames() {
    CxMessage* preferences = EnsurePreferences();
    for (int32 i = 0; i < kFrameSlots; ++i) {
        CxRect frame;
        if (preferences->FindRect("layer_frame_storage", &frame, i) == kCxOk && ValidFrame(frame))
            mFrames[i] = frame;
    }
}

void UIInspector::StoreFrames() {
    CxMessage* preferences = EnsurePreferences();
    preferences->RemoveName("layer_frame_storage");
    for (const CxRect& frame : mFrames)
        preferences->AddRect("layer_frame_storage", frame);
}

void UIInspector::ResolveColours() {
    const uint32 panel = Resolve(kRolePanel);
    mPanelAlpha = float((panel >> 24) & 0xFF) / 255.0f;
    mPanelColor = panel | 0xFF000000;
    mBorderColor = Resolve(kRoleBorder);
    const uint32 radius = Resolve(kRoleCornerRadius);
    mCornerRadius = radius < 64 ? int32(radius) : 6;
}

void UIInspector::ReadFadeTimes() {
    mFadeIn = RootPreference("panelinanimation", 100000);
    mFadeOut = RootPreference("paneloutanimation", 200000);
}

int64 UIInspector::FadeInTime() {
    if (mDockedOnly)
        return 0;
    return std::max<int64>(0, mFadeInOverride >= 0 ? mFadeInOverride : mFadeIn);
}

int64 UIInspector::FadeOutTime() {
    if (mDockedOnly)
        return 0;
    return std::max<int64>(0, mFadeOutOverride >= 0 ? mFadeOutOverride : mFadeOut);
}

const char* UIInspector::TabTooltip(int32 kind) {
    static const char* const kTooltips[] = {
        "Show object help", "Show object properties", "Show object actions",  "Show generator properties",
        "Show variations",  "Show MIDI properties",   "Show MIDI controllers"};
    return kind >= 0 && kind <= 6 ? kTooltips[kind] : nullptr;
}

int32 UIInspector::MessageReceived(CxMessage* message) {
    switch (message->what) {
    case kClose:
        ClosePanel();
        return 1;
    case kSelect: {
        int32 index = 0;
        message->FindInt32("index", &index, 0);
        int32 old = -1;
        {
            // The window thread paints and hit-tests the tabs while the page changes.
            UIViewLock lock(mLink.hostWindow);
            old = mCurrentPage;
            // A repeated click on the tab on show makes its kind the one every inspector opens on.
            if (index == old) {
                int32 kind = mActiveKind;
                if (message->FindInt32("kind", &kind, 0) == kCxOk && kind != mActiveKind) {
                    mActiveKind = kind;
                    SetRootPreference("active_button", kind);
                }
            }
            mCurrentPage = index;
        }
        SelectLayer(old, index);
        return 1;
    }
    default:
        return Context::MessageReceived(message);
    }
}

void UIInspector::SetTitle(const char* text) {
    mTitle = CxString(text != nullptr ? text : "");
}

UIControl* UIInspector::TabAt(int32 index) const {
    return index >= 0 && index < CountTabs() ? mTabs[size_t(index)] : nullptr;
}

UIView* UIInspector::PageAt(int32 index) const {
    return index >= 0 && index < CountPages() ? mPages[size_t(index)] : nullptr;
}

void UIInspector::AddTab(const char* label, int32 kind, UIView* page) {
    if (label != nullptr) {
        CxMessage select(kSelect);
        select.AddInt32("index", CountTabs());
        select.AddInt32("kind", kind);
        auto* tab = new UIControl(CxRect(0, 0, 30, 30), "select", label, &select, nullptr);
        tab->SetColor(0xFFFFFFFF)->SetSelectedColor(0xFF33C1FF)->SetTextColors(0xFF000000, 0xFF000000);
        tab->SetStyle(UIControl::kToggle);
        tab->UpdatePreferredSize();
        float width = 0, height = 0;
        tab->GetPreferredSize(&width, &height);
        tab->SetSizeLimits(10, std::max(10.0f, width), 22, 22, -2, 0.5f);
        if (const char* tooltip = TabTooltip(kind))
            tab->SetHelpText(tooltip);
        tab->SetTarget(nullptr, this);
        UIViewLock lock(mLink.hostWindow);
        mTabs.push_back(tab);
    }
    if (label != nullptr && std::strcmp(label, "Help") == 0 && Name() == "Phrase") {
        auto* holder = new UIView(UIView::kKindColumn, "help", 0, 0);
        holder->SetInsets(10, 2, 10, 10);
        holder->AddChild(page);
        page = holder;
    }
    UIViewLock lock(mLink.hostWindow);
    mPages.push_back(page);
}

void UIInspector::AddHelpTab(const char* text) {
    auto* help = new UITextView(text, nullptr, kRoleText, false);
    AddTab("Help", kKindHelp, help);
}

void UIInspector::AddPropertiesTab(UIView* page) {
    AddTab("Properties", kKindProperties, page);
}

void UIInspector::AddActionsTab(UIView* page) {
    page->SetSpacing(4);
    // A list of actions longer than the window scrolls instead of losing its last buttons.
    AddTab("Actions", kKindActions, UIScrollView::Fitted("actionsscroller", page));
}

UIControl* UIInspector::AddActionButton(const char* label, uint32 code, float width) {
    auto* button = new UIControl("action", label, code, nullptr);
    button->SetStyle(button->Style() | UIControl::kHoverTracking);
    // A line of the default font high at most, so a row of buttons lines up with the labels beside it.
    const float lineHeight = TextMeasure::FontsAvailable() ? CxFontEngine::Instance()->FontHeight(nullptr)
                                                           : TextMeasure::kLineHeight;
    button->SetSizeLimits(width, 3 * width, 10, lineHeight + 2, 0, 0);
    button->SetHoverColor(0xC00000);
    button->SetFaceStyle(kActionFace);
    button->SetTarget(nullptr, this);
    mActionButtons.push_back(button);
    return button;
}

void UIInspector::FindTabByKind(int32 kind) {
    for (int32 i = 0; i < CountTabs(); ++i) {
        int32 tabKind = -1;
        if (mTabs[size_t(i)]->Message() != nullptr)
            mTabs[size_t(i)]->Message()->FindInt32("kind", &tabKind, 0);
        if (tabKind != kind)
            continue;
        // The panel built next shows it too, without its kind becoming the one every inspector opens on.
        mCurrentPage = i;
        for (int32 j = 0; j < CountTabs(); ++j)
            mTabs[size_t(j)]->SetValue(j == i ? 1 : 0);
        return;
    }
}

void UIInspector::SelectLayerByKind(int32 kind) {
    const int32 old = mCurrentPage;
    mCurrentPage = -1;
    FindTabByKind(kind);
    SelectLayer(old, mCurrentPage);
}

int32 UIInspector::FindTabByLabel(const char* label) const {
    if (label == nullptr)
        return -1;
    for (int32 i = 0; i < CountTabs(); ++i) {
        const char* text = mTabs[size_t(i)]->Label();
        if (text != nullptr && text[0] != '\0' && std::strcmp(text, label) == 0)
            return i;
    }
    return -1;
}

void UIInspector::StoreLayerFrame(CxRect frame, int32 index) {
    if (index < 0)
        index = mCurrentPage;
    if (index >= 0 && index < kFrameSlots)
        mFrames[index] = frame;
}

CxRect UIInspector::LayerFrame(int32 index) const {
    return index >= 0 && index < kFrameSlots ? mFrames[index] : kEmptyFrame;
}

// The page on show becomes the panel's last child (the first two are the title and tab rows).
void UIInspector::ShowCurrentPage() {
    UIBackgroundView* panel = mLink.panelView;
    if (panel == nullptr)
        return;
    // The page on show stays where it is: taken out and put back, it would lose a press held on it.
    if (UIView* shown = PageAt(mCurrentPage);
        shown != nullptr && panel->CountChildren() == 2 && panel->ChildAt(1) == shown)
        return;
    while (panel->CountChildren() > 1)
        panel->RemoveChild(panel->ChildAt(panel->CountChildren() - 1));
    if (UIView* page = PageAt(mCurrentPage)) {
        if (page->Parent() != nullptr)
            page->Parent()->RemoveChild(page);
        panel->AddChild(page);
    }
}

CxRect UIInspector::TargetFrame(CxRect from, int32 index) {
    UIBackgroundView* panel = mLink.panelView;
    float minW = 0, maxW = 0, minH = 0, maxH = 0, weight = 0, align = 0, prefW = 0, prefH = 0;
    panel->GetSizeLimits(&minW, &maxW, &minH, &maxH, &weight, &align);
    panel->GetPreferredSize(&prefW, &prefH);
    const CxRect stored = LayerFrame(index);
    float width = prefW, height = prefH;
    if (ValidFrame(stored)) {
        width = stored.Width() > maxW || stored.Width() < minW ? prefW : stored.Width();
        height = stored.Height() > maxH || stored.Height() < minH ? prefH : stored.Height();
    }
    return CxRect(from.left, from.top, from.left + width, from.top + height);
}

void UIInspector::SelectLayer(int32 oldIndex, int32 newIndex) {
    UIBackgroundView* panel = mLink.panelView;
    UIWindow* host = mLink.hostWindow;
    if (oldIndex == newIndex) {
        // The tab on show, clicked again, toggled itself off: it is lit again.
        UIViewLock lock(host);
        if (host == nullptr || lock.Held())
            LightCurrentTab();
        return;
    }
    if (panel == nullptr || host == nullptr) {
        for (int32 j = 0; j < CountTabs(); ++j)
            mTabs[size_t(j)]->SetValue(j == newIndex ? 1 : 0);
        return;
    }
    CxRect target;
    {
        UIViewLock lock(host);
        if (!lock.Held())
            return;
        const CxRect from = panel->Frame();
        StoreLayerFrame(from, oldIndex);
        ShowCurrentPage();
        for (int32 j = 0; j < CountTabs(); ++j)
            mTabs[size_t(j)]->SetValue(j == newIndex ? 1 : 0);
        panel->RequestRelayout();
        panel->CalcSizes();
        // A first pass in the frame the panel has: a page's preferred size may follow its width (the
        // Generator tab's preview).
        const CxRect stored = LayerFrame(newIndex);
        if (mLink.separateWindow != nullptr && ValidFrame(stored))
            panel->LayoutTo(stored.Width(), stored.Height());
        else
            panel->LayoutTo(from.Width(), from.Height());
        target = TargetFrame(from, newIndex);
        if (mLink.separateWindow == nullptr) {
            // A taller or wider page moves the docked panel back inside the window, as opening places it,
            // so that none of its controls ends up out of reach.
            const CxRect bounds = host->Bounds();
            const float dx = std::min(std::max(0.0f, target.right - bounds.Width()), target.left);
            const float dy = std::min(std::max(0.0f, target.bottom - bounds.Height()), target.top);
            target = CxRect(target.left - dx, target.top - dy, target.right - dx, target.bottom - dy);
            // Taller than the window, it ends at the window's bottom and its page scrolls.
            target.bottom = std::min(target.bottom, std::max(target.top + panel->minHeight, bounds.Height()));
            float prefW = 0, prefH = 0;
            panel->GetPreferredSize(&prefW, &prefH);
            if (target.Height() < prefH) {
                target.right = target.left + WidthWhenScrolling(PageAt(newIndex), target.Width(), prefW);
                const float over = std::min(std::max(0.0f, target.right - bounds.Width()), target.left);
                target = CxRect(target.left - over, target.top, target.right - over, target.bottom);
            }
        }
        // Without a slide the page takes the frame it keeps before the window may paint or hit-test it:
        // left in the last page's frame until the animation thread's next step resized it, a taller page
        // showed its controls squeezed upwards while the window already counted as settled, and a press
        // there missed.
        const bool docked = mLink.layer != nullptr && mLink.separateWindow == nullptr;
        const int64 time = FadeOutTime();
        if (docked && (time > 0 || host->IsLayerAnimating(mLink.layer))) {
            host->AnimateLayer(mLink.layer, uint64(std::max<int64>(1, time)), false, 1.0f, 1.0f, true, true,
                               from, target, false, false, false);
        } else {
            panel->MoveTo(target.LeftTop(), false);
            panel->LayoutTo(target.Width(), target.Height());
        }
    }
    if (mLink.separateWindow != nullptr)
        mLink.separateWindow.load()->ResizeTo(target.Width(), target.Height());
    host->InvalidateAll();
}

void UIInspector::BuildPanel() {
    if (mLink.panelView != nullptr)
        return;
    // Resolved now, as each later showing does: the inspector was made at start-up, before the song editor
    // registered the panel's roles and before the stored theme was read.
    ResolveColours();
    const bool phrase = Name() == "Phrase";
    auto* panel = new UIBackgroundView(CxRect(0, 0, 170, 200), "root", BlendColor(mPanelColor, 0x10FFFFFF),
                                       mPanelColor, true);
    panel->cornerRadius = mCornerRadius;
    panel->borderStyle = PanelLook::kBorderSolid;
    panel->borderColor = mCustomBorderColor != 0 ? mCustomBorderColor : mBorderColor;
    panel->borderWidth = mCustomBorderColor != 0 ? mCustomBorderWidth : 1.0f;
    panel->sizeGrip = mResizeGrip;
    panel->SetKind(UIView::kKindColumn);
    if (phrase)
        panel->SetInsets(1, 2, 1, 10);
    else
        panel->SetInsets(10, 2, 10, 10);

    auto* titleRow = new UIView(UIView::kKindRow, "title", 0, 0);
    if (mCloseButton) {
        auto* close = new UIControl("close", "X", kClose, nullptr);
        close->SetFaceStyle(kTabFaceWide);
        close->SetIcon(FourCC("clos"), kRoleText, kCloseIconSide);
        close->SetSizeLimits(20, 20, 20, 20, -2, 0.5f);
        close->SetHelpText("Close inspector");
        close->SetTarget(nullptr, this);
        titleRow->AddChild(close);
    }
    if (Title() != nullptr) {
        auto* title = new UITextView(Title(), nullptr, kRoleText, false);
        title->SetSizeLimits(1, 6000, 1, 6000, -2, 0);
        titleRow->AddChild(title);
    }
    auto* tabRow = new UIView(UIView::kKindRow, "tabs", 0, 0);
    tabRow->SetSpacing(1);
    // A page chosen before the first build (a tab asked for by the opening) is the one shown.
    const int32 chosen = mCurrentPage >= 0 && mCurrentPage < CountTabs() ? mCurrentPage.load() : -1;
    int32 current = chosen;
    for (int32 i = 0; i < CountTabs(); ++i) {
        UIControl* tab = mTabs[size_t(i)];
        // The wide face draws images only: a tab without one keeps the labelled face, or it vanishes.
        const bool imaged = tab->OffImage() != nullptr;
        tab->SetFaceStyle(mMinimizeLevel == 0 && imaged ? kTabFaceWide : kTabFaceMinimized);
        int32 kind = -1;
        if (tab->Message() != nullptr)
            tab->Message()->FindInt32("kind", &kind, 0);
        tab->SetValue((chosen >= 0 ? i == chosen : kind == mActiveKind) ? 1 : 0);
        if (kind == mActiveKind && current < 0)
            current = i;
        if (tab->Parent() != nullptr)
            tab->Parent()->RemoveChild(tab);
        tabRow->AddChild(tab);
    }
    if (current < 0 && CountTabs() > 0) {
        mTabs[0]->SetValue(1);
        if (mTabs[0]->Message() != nullptr)
            mTabs[0]->Message()->FindInt32("kind", &mActiveKind, 0);
        current = 0;
    }
    mCurrentPage = current < 0 ? 0 : current;
    titleRow->AddChild(tabRow);
    titleRow->FixSizeToPreferred();
    panel->AddChild(titleRow);
    mLink.panelView = panel;
    ShowCurrentPage();
    panel->CalcSizes();
    float width = 0, height = 0;
    panel->GetPreferredSize(&width, &height);
    panel->LayoutTo(width, height);
}

void UIInspector::LightCurrentTab() {
    for (int32 j = 0; j < CountTabs(); ++j)
        if (mTabs[size_t(j)]->Value() != (j == mCurrentPage ? 1 : 0))
            mTabs[size_t(j)]->SetValue(j == mCurrentPage ? 1 : 0);
}

void UIInspector::RefreshPanel() {
    UIBackgroundView* panel = mLink.panelView;
    UIWindow* host = mLink.hostWindow;
    if (panel == nullptr)
        return;
    UIViewLock lock(host);
    if (host != nullptr && !lock.Held())
        return;
    if (host != nullptr)
        host->EnableDrawing(false);
    ShowCurrentPage();
    LightCurrentTab();
    ResolveColours();
    const uint32 top = BlendColor(mPanelColor, 0x30FFFFFF);
    if (panel->color1 != top || panel->color2 != mPanelColor) {
        panel->color1 = top;
        panel->color2 = mPanelColor;
        panel->Invalidate(0);
    }
    const CxRect frame = panel->Frame();
    panel->RequestRelayout();
    panel->CalcSizes();
    panel->LayoutTo(frame.Width(), frame.Height());
    if (host != nullptr)
        host->EnableDrawing(true);
}

void UIInspector::ClosePanel() {
    SetRootPreference("active_button", mActiveKind);
    // A docked panel leaves its layer under the host's views: an owner taking the panel out of a window
    // about to close (at quitting) does so under them, and the window is not freed meanwhile.
    const UIWindow::Hold held(mLink.layer != nullptr ? mLink.hostWindow.load() : nullptr);
    UIWindow* host = held.Window();
    UIViewLock views(host);
    if (host != nullptr && (!views.Held() || mLink.hostWindow != host))
        return;
    if (mLink.panelView != nullptr)
        StoreLayerFrame(mLink.panelView->Frame(), -1);
    if (mLink.layer != nullptr && host != nullptr) {
        UILayer* layer = mLink.layer;
        mLink.layer = nullptr;
        if (mLink.panelView != nullptr) {
            *mClosingLayer = layer;
            float alpha = 1.0f;
            host->GetLayerInfo(layer, nullptr, &alpha, nullptr, nullptr);
            ReadFadeTimes();
            const int64 time = FadeOutTime();
            const CxRect frame = mLink.panelView->Frame();
            // An owner that asked for no slide out has the panel gone before it goes on (its next press
            // may land where the panel was).
            if (mFadeOutOverride == 0 ||
                host->AnimateLayer(layer, uint64(std::max<int64>(1, time)), time >= 1, alpha, 0.0f, false,
                                   false, frame, frame, true, false, false) == nullptr)
                host->RemoveLayer(layer, false);
            PostWhat(kClosed, true, 0);
        } else {
            host->RemoveLayer(layer, true);
        }
        return;
    }
    if (mLink.layer == nullptr && mLink.separateWindow != nullptr) {
        CxMessage quit(kQuitRequest);
        mLink.separateWindow.load()->PostMessage(&quit);
    }
}

namespace {

// Takes the pages and tabs out of the panel of the separate window and ends that window for good.
void ForgetSeparateWindow(UIInspector& inspector, UIInspector::PanelLink& link) {
    UIWindow* window = link.separateWindow;
    {
        UIViewLock lock(window);
        for (int32 i = 0; i < inspector.CountPages(); ++i)
            if (UIView* page = inspector.PageAt(i); page->Parent() != nullptr)
                page->Parent()->RemoveChild(page);
        for (int32 i = 0; i < inspector.CountTabs(); ++i)
            if (UIControl* tab = inspector.TabAt(i); tab->Parent() != nullptr)
                tab->Parent()->RemoveChild(tab);
    }
    window->Quit();
    link.separateWindow = nullptr;
    link.panelView = nullptr;
}

// Builds the panel on first opening, else refreshes it after storing its frame for the current page; the
// frame it had before (empty when new).
CxRect PreparePanel(UIInspector& inspector, UIInspector::PanelLink& link) {
    if (link.panelView == nullptr) {
        inspector.BuildPanel();
        return CxRect(0, 0, -1, -1);
    }
    const CxRect prior = link.panelView->Frame();
    inspector.StoreLayerFrame(prior, -1);
    inspector.RefreshPanel();
    return prior;
}

CxRect PreferredFrame(UIView* panel, CxPoint at) {
    float width = 0, height = 0;
    panel->GetPreferredSize(&width, &height);
    return CxRect(at.x, at.y, at.x + width, at.y + height);
}

void OpenInWindow(UIInspector& inspector, UIInspector::PanelLink& link, UIWindow* host, CxPoint point) {
    link.hostWindow = link.separateWindow != nullptr ? link.separateWindow.load() : host;
    CxRect prior;
    if (link.separateWindow != nullptr) {
        // The panel is in its window's tree already, which that window's thread lays out and paints.
        UIViewLock lock(link.separateWindow);
        prior = PreparePanel(inspector, link);
    } else {
        prior = PreparePanel(inspector, link);
    }
    UIBackgroundView* panel = link.panelView;
    panel->windowDrag = true;
    const bool created = link.separateWindow == nullptr;
    if (created) {
        const bool onTop = inspector.Root()->GetPreferenceInt("open_inspector_windows_on_top", 0) != 0;
        auto* window =
            new UIWindow(CxRect(100, 100, 116, 116), "inspector", "Inspector", onTop ? 3 : 6, 0x100033, 0);
        window->AddHandler(kCxAnyMessage, &SwallowMessage, &link);
        window->AddHandler(kQuitRequest, &HideOnClose, &link);
        window->SetHelpMode(gPopupHelp.load() ? 2 : 0, nullptr, nullptr);
        window->SetRootView(panel);
        link.separateWindow = window;
        link.hostWindow = window;
    }
    UIWindow* window = link.separateWindow;
    CxRect size;
    {
        UIViewLock lock(window);
        panel->RequestRelayout();
        panel->CalcSizes();
        panel->MoveTo(CxPoint(0, 0), false);
        size = prior.Width() > 0 ? prior : PreferredFrame(panel, CxPoint(0, 0));
        const CxRect stored = inspector.LayerFrame(inspector.CurrentPage());
        if (!created && stored.Width() > 0 && stored.Height() > 0) {
            // A page's stored frame no lower than the panel allows.
            float minW = 0, maxW = 0, minH = 0, maxH = 0, weight = 0, align = 0;
            panel->GetSizeLimits(&minW, &maxW, &minH, &maxH, &weight, &align);
            size =
                CxRect(stored.left, stored.top, stored.right, stored.top + std::max(stored.Height(), minH));
        }
        panel->LayoutTo(size.Width(), size.Height());
    }
    if (created)
        window->MoveTo(point);
    window->ResizeTo(size.Width(), size.Height());
    window->Show();
}

void OpenDocked(UIInspector& inspector, UIInspector::PanelLink& link, UIWindow* host, CxPoint point,
                int32 flags, uint32 tabMask) {
    if (link.separateWindow != nullptr)
        ForgetSeparateWindow(inspector, link);
    link.hostWindow = host;
    // A panel opened before is in a layer of the host, which the window thread lays out and paints: it is
    // refreshed and measured under the host's view lock.
    UIViewLock lock(host);
    if (!lock.Held())
        return;
    const CxRect prior = PreparePanel(inspector, link);
    UIBackgroundView* panel = link.panelView;
    panel->windowDrag = false;
    const int64 fadeIn = inspector.FadeInTime();
    const int64 fadeOut = inspector.FadeOutTime();
    panel->RequestRelayout();
    panel->CalcSizes();
    float prefW = 0, prefH = 0, minW = 0, maxW = 0, minH = 0, maxH = 0, weight = 0, align = 0;
    panel->GetPreferredSize(&prefW, &prefH);
    panel->GetSizeLimits(&minW, &maxW, &minH, &maxH, &weight, &align);
    if ((flags & UIInspector::kKeepPosition) && link.layer != nullptr)
        point = CxPoint(panel->Frame().left, panel->Frame().top);
    const CxRect bounds = host->Bounds();
    // No taller than the window: a page that is scrolls.
    const float fullHeight = prefH, fullWidth = prefW;
    UIView* page = inspector.PageAt(inspector.CurrentPage());
    prefH = std::min(prefH, std::max(minH, bounds.Height()));
    if (prefH < fullHeight)
        prefW = WidthWhenScrolling(page, prefW, fullWidth);
    point.x = std::max(0.0f, point.x);
    point.y = std::max(0.0f, point.y);
    if (point.x + prefW > bounds.Width())
        point.x = bounds.Width() - prefW;
    if (point.y + prefH > bounds.Height())
        point.y = bounds.Height() - prefH;
    // A panel wider or taller than the window starts at its edge: beyond it the tabs and the close button
    // would be out of reach.
    point.x = std::max(0.0f, point.x);
    point.y = std::max(0.0f, point.y);
    if (flags == UIInspector::kCentre)
        point = CxPoint(std::round((bounds.Width() - prefW) * 0.5f),
                        std::round((bounds.Height() - prefH) * 0.5f));
    const bool priorValid = prior.Width() > 0 && prior.Height() > 0;
    if (link.layer == nullptr) {
        panel->MoveTo(point, false);
        const float height = priorValid ? std::min(prior.Height(), std::max(minH, bounds.Height())) : prefH;
        const float width = priorValid ? prior.Width() : prefW;
        panel->LayoutTo(height < fullHeight ? WidthWhenScrolling(page, width, fullWidth) : width, height);
        const float alpha = fadeIn >= 1 ? 0.0f : 1.0f;
        link.layer =
            host->AddLayer(panel, point, alpha, inspector.DockedOnly() ? kDockedOnlyLayerFlags : kLayerFlags,
                           0, false, tabMask != 0 ? tabMask : host->LayerMask());
        // A closing fade ends with the window removing the layer: the inspector then knows the panel
        // left it (a window going later does not take the panel with it). The cell outlives an inspector
        // gone before an older fade ends.
        if (UILayer* layer = link.layer)
            layer->closeCallback = [cell = inspector.ClosingLayerCell()](UILayer* closed) {
                UILayer* expected = closed;
                cell->compare_exchange_strong(expected, nullptr);
            };
        if (link.layer != nullptr && fadeIn >= 1) {
            const CxRect frame = panel->Frame();
            host->AnimateLayer(link.layer, uint64(fadeIn), true, 0.0f, 1.0f, false, false, frame, frame,
                               false, false, false);
        }
        if (inspector.DockedOnly())
            host->InvalidateAll();
    } else {
        // Asked to open over another main tab than the one it opened over: it follows to that one.
        const uint32 over = tabMask != 0 ? tabMask : host->LayerMask();
        if (!link.layer.load()->ShownUnder(over)) {
            link.layer.load()->mask = over;
            host->InvalidateAll();
        }
        const CxRect stored = inspector.LayerFrame(inspector.CurrentPage());
        float width = prefW, height = prefH;
        if (stored.Width() > 0 && stored.Height() > 0) {
            width = stored.Width();
            height = std::max(stored.Height(), minH);
        }
        if (height < fullHeight)
            width = WidthWhenScrolling(page, width, fullWidth);
        const CxRect target(point.x, point.y, point.x + width, point.y + height);
        if (fadeOut == 0 || !priorValid) {
            panel->MoveTo(point, false);
            host->ResizeLayer(link.layer, width, height);
        } else if (!host->IsLayerAnimating(link.layer)) {
            host->ResizeLayer(link.layer, prior.Width(), prior.Height());
            if (target.left != prior.left || target.top != prior.top || target.Width() != prior.Width() ||
                target.Height() != prior.Height())
                host->AnimateLayer(link.layer, uint64(fadeOut), false, 1.0f, 1.0f, true, true, prior, target,
                                   false, false, false);
        }
    }
}

} // namespace

void OpenInspector(UIInspector::PanelLink& link, UIWindow* host, CxPoint point, int32 flags, uint32 tabMask) {
    UIInspector* inspector = link.owner;
    if (inspector == nullptr || host == nullptr)
        return;
    inspector->ReadFadeTimes();
    const bool windowMode = inspector->Root()->GetPreferenceInt(UIInspector::kSeparateWindowKey, 0) != 0 &&
                            !inspector->DockedOnly() && inspector->Name() != "Composition";
    if (windowMode)
        OpenInWindow(*inspector, link, host, point);
    else
        OpenDocked(*inspector, link, host, point, flags, tabMask);
    inspector->PostWhat(UIInspector::kOpened, true, 0);
}

void OpenInspectorAsRequested(UIInspector::PanelLink& link, const CxMessage* request, int32 flags) {
    if (PanelLinkIsShown(link))
        return;
    CxPoint point;
    void* window = nullptr;
    request->FindPoint("pos", &point, 0);
    request->FindPointer("window", &window, 0);
    if (window != nullptr)
        OpenInspector(link, static_cast<UIWindow*>(window), point, flags);
}

void UIInspector::SetPopupHelpUnder(Context* root, bool on) {
    gPopupHelp = on;
    if (root == nullptr)
        return;
    for (Context* child : root->Children()) {
        if (auto* inspector = dynamic_cast<UIInspector*>(child))
            if (UIWindow* window = inspector->mLink.separateWindow)
                window->SetHelpMode(on ? 2 : 0, nullptr, nullptr);
        SetPopupHelpUnder(child, on);
    }
}

bool PanelLinkIsShown(const UIInspector::PanelLink& link) {
    return link.layer != nullptr ||
           (link.separateWindow != nullptr && !link.separateWindow.load()->IsHidden());
}

CxRect PanelLinkBounds(const UIInspector::PanelLink& link) {
    return link.panelView != nullptr ? link.panelView->Frame() : CxRect(0, 0, 1, 1);
}
