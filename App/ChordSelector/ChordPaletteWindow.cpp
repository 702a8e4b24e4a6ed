/*
 * Builds the chord selector's window and lays out whichever main tab is current. BuildWindow makes
 * the fixed frame of title row, tab strips and strip area, and starts the looper last. The tab
 * strips' pages are empty and carry only a tag, which the selection callbacks post to that looper.
 * SwitchMainTab saves the old tab's window size and colour mode before it changes tab, then
 * Relayout, under the view lock, swaps the content view for a new one and fits the window to it.
 * Adopt and Retire settle who deletes the content when it joins or leaves the tree.
 */
#include "App/ChordSelector/ChordPalette.h"

#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint32 kRootColor = 0xF00000;
constexpr float kLargestSize = 16384.0f;

// A tab's label and the tag that identifies it. Messages carry the tag, not the position: without
// Relative Chords, Scale Degrees moves from position 2 to position 1, but its tag stays 2.
struct TabPage {
    const char* text;
    uint32 tag;
};

constexpr TabPage kModePages[] = {{"For Master Track", 0}, {"For Chord Progression", 1}, {"For Preview", 3}};
// "Relative Chords" is second, and there only while chords with relative notes are enabled.
constexpr uint32 kRelativeChordsTag = 5;
constexpr TabPage kMainPages[] = {{"Chord List", 0},    {"Relative Chords", kRelativeChordsTag},
                                  {"Scale Degrees", 2}, {"Palette", 1},
                                  {"Builder", 4},       {"Circle Of Fifths", 3}};

UIView* Spacer(float width, float height) {
    return new UIView(CxRect(0, 0, 1, 1), nullptr, 0, width, width, height, height, UIView::kWeightFixed, 0);
}

// The strip's least width is 8 plus each measured label and 26, but not under 400: six labels of
// 80 give 8 + 6 * 106 = 644. The callback is set last, so adding the tabs can't reach it.
UITabView* TabView(const char* name, const TabPage* pages, int32 count, void (*callback)(UITabView*, int32)) {
    auto* tabs = new UITabView(CxRect(0, 0, 400, 30), name, 0);
    // Wide enough for every label (text + 24 each, as the labels are drawn), so that none is cut off.
    float labels = 8;
    for (int32 i = 0; i < count; ++i) {
        int32 width = 0, height = 0;
        CxFontEngine::Instance()->StringWidth(pages[i].text, &width, &height, nullptr);
        labels += float(width) + 26;
    }
    const float least = std::max(400.0f, std::ceil(labels));
    for (int32 i = 0; i < count; ++i) {
        auto* page = Spacer(least, 1);
        page->Tag = pages[i].tag;
        tabs->AddTab(pages[i].text, page, -1, nullptr);
    }
    tabs->SetSizeLimits(least, 6000, -1, -1, 1.0f, 0.0f);
    tabs->SetSelectionCallback(callback);
    return tabs;
}

UIView* Row(UIView* first, UIView* second) {
    auto* row = new UIView(UIView::kKindRow, nullptr, 1.0f, 0.0f);
    row->SetSpacing(0);
    row->AddChildren(first, second);
    return row;
}

} // namespace

// Hands the child to the parent or, if the parent refuses it, deletes it. After a null result the
// caller must not touch the child again.
UIView* ChordPalette::Adopt(UIView* parent, UIView* child) {
    if (parent->AddChild(child) != nullptr)
        return child;
    delete child;
    return nullptr;
}

// The child leaves the tree at once but is deleted only when the window runs its AfterPresses
// work, so until then a pointer to it is still valid.
void ChordPalette::Retire(UIView* parent, UIView* child) {
    parent->RemoveChild(child);
    mWindow->AfterPresses([child] { delete child; });
}

// Rejects sizes that are not finite, under 1 or over 16384, so that Relayout falls back on the
// preferred size. A stored width of 0 fails here.
bool ChordPalette::IsUsableSize(const CxRect& rect) {
    const float width = rect.Width();
    const float height = rect.Height();
    return std::isfinite(width) && std::isfinite(height) && width >= 1.0f && height >= 1.0f &&
           width <= kLargestSize && height <= kLargestSize;
}

void ChordPalette::BuildWindow() {
    mWindow = new UIWindow(CxRect(100, 100, 116, 116), "chordpalette", "Chord Selector", 1, 0, 0);
    mWindow->AddHandler(kCxAnyMessage, &ChordPalette::WindowHook, this);
    mWindow->AddHandler(kQuitRequested, &ChordPalette::OnWindowQuit, this);
    auto* root = new UIPanelView(CxRect(0, 0, 300, 200), "root", kRootColor, 0);
    root->SetKind(UIView::kKindColumn);
    root->SetSpacing(4);
    mEdited = nullptr;

    auto* close = new UIControl("close", "x", kCloseButton, nullptr);
    close->SetSizeLimits(20, 20, 20, 20, UIView::kWeightFixed, 0.5f);
    close->SetPadding(0, 0);
    close->SetHelpText("Close Chord Selector");
    auto* title = new UITextView("Chord Selector", nullptr, 0xF30000, false);
    auto* titleRow = new UIView(UIView::kKindRow, "titlerow", 1.0f, 0.0f);
    titleRow->AddChildren(close, title);
    root->AddChild(titleRow);

    modeTabs = TabView("modetabs", kModePages, 3, &ChordPalette::OnModeTab);
    root->AddChild(Row(Spacer(1, 1), modeTabs));
    stripArea = new UIView(UIView::kKindColumn, "striparea", 1.0f, 0.0f);
    root->AddChild(Row(Spacer(20, 20), stripArea));
    const bool relative = mHost.relativeChords && mHost.relativeChords();
    // The list may die at the end of this method, because its labels point at string literals.
    std::vector<TabPage> mainPages;
    for (const TabPage& page : kMainPages)
        if (relative || page.tag != kRelativeChordsTag)
            mainPages.push_back(page);
    mainTabs = TabView("maintabs", mainPages.data(), int32(mainPages.size()), &ChordPalette::OnMainTab);
    root->AddChild(Row(Spacer(1, 1), mainTabs));
    mWindow->SetRootView(root, 0, 1, 0);
    SetMode(mode);
    // The looper runs from now on; the window opens when an open request shows it.
    mWindow->Run();
}

// Changes no state itself: it posts the page's tag and leaves the work to the looper. A missing
// palette, page or window makes it do nothing.
void ChordPalette::OnModeTab(UITabView* view, int32 index) {
    ChordPalette* palette = Instance();
    UIView* page = view != nullptr ? view->PageAt(index) : nullptr;
    if (palette == nullptr || page == nullptr || palette->mWindow == nullptr)
        return;
    CxMessage message(kModeTab);
    message.AddInt32("mode", int32(page->Tag));
    palette->mWindow->PostMessage(&message);
}

void ChordPalette::OnMainTab(UITabView* view, int32 index) {
    ChordPalette* palette = Instance();
    UIView* page = view != nullptr ? view->PageAt(index) : nullptr;
    if (palette == nullptr || page == nullptr || palette->mWindow == nullptr)
        return;
    CxMessage message(kMainTab);
    message.AddInt32("tab", int32(page->Tag));
    palette->mWindow->PostMessage(&message);
}

// Files the size under the current tab, so it must run before the tab changes. A hidden window
// leaves the stored size alone.
void ChordPalette::StoreWindowSize() {
    if (mWindow != nullptr && !mWindow->IsHidden())
        windowSizes[tab & 7] = mWindow->Bounds();
}

// Ignores a tab out of range, and the current tab too unless its content is yet to be built.
void ChordPalette::SwitchMainTab(int32 newTab) {
    if (newTab < 0 || newTab >= kTabCount || (newTab == tab && content != nullptr))
        return;
    StoreWindowSize();
    // The chord-suggestion colouring belongs to the Palette, whose options offer it: the other tabs
    // colour as they did before, and the Palette gets its own mode back when it shows again.
    if (newTab == kPaletteTab) {
        // Remembers the mode to return to. A paletteColorMode of -1 means none has been saved yet,
        // so the current mode stays.
        otherColorMode = settings.ColorMode();
        if (paletteColorMode != -1)
            settings.SetColorMode(paletteColorMode);
    } else if (tab == kPaletteTab) {
        // Only the suggestion mode is undone on leaving; another mode chosen on the Palette
        // carries over to the next tab.
        paletteColorMode = settings.ColorMode();
        if (paletteColorMode == ChordButtonSettings::kColorSuggestion)
            settings.SetColorMode(otherColorMode);
    }
    tab = newTab;
    Relayout();
}

void ChordPalette::Relayout() {
    mOwnBass.store(chord.bass);
    if (mWindow == nullptr)
        return;
    // The settings hold pointers to the groups' button lists, so the groups are unregistered
    // before their buttons go.
    for (uint32 code : {FourCC("List"), FourCC("Degr"), FourCC("Pale"), FourCC("Deg/"), FourCC("Lst/")})
        settings.UnregisterGroup(code);
    if (!mWindow->LockViews())
        return;
    mWindow->EnableDrawing(false);
    UIView* root = mWindow->RootView();
    // These pointers lead into the old content, so they are cleared before it is retired. The tab
    // builders set them again.
    builderChord = nullptr;
    circleView = nullptr;
    // The Palette tab's records point at buttons about to go.
    paletteEntries.clear();
    paletteRoot = nullptr;
    for (UIControl*& toggle : scaleToggle)
        toggle = nullptr;
    if (content != nullptr)
        Retire(root, content);
    tabGroup.Reset(&settings, &chord, &scale);
    tabGroup2.Reset(&settings, &chord, &scale);
    chordGroupsGroup.Reset(&settings, &chord, &scale);
    content = Adopt(root, new UIView(UIView::kKindColumn, "root2", 1.0f, 0.0f));
    if (content == nullptr) {
        mWindow->EnableDrawingQuietly();
        mWindow->UnlockViews();
        return;
    }
    const int32 page = mainTabs->IndexOfPageTag(uint32(tab));
    if (page >= 0 && page != mainTabs->Selection())
        mainTabs->Select(page, false);
    if (tab == kChordListTab)
        BuildChordListTab();
    else
        BuildOtherTab();
    root->CalcSizes();
    float width = 0, height = 0;
    root->GetPreferredSize(&width, &height);
    // A visible window that shows the same tab again keeps its present size. Otherwise the tab's
    // stored size is used if usable, else the preferred size.
    const bool keep = tab == mLastAppliedTab && !mWindow->IsHidden();
    if (!keep && IsUsableSize(windowSizes[tab & 7])) {
        width = windowSizes[tab & 7].Width();
        height = windowSizes[tab & 7].Height();
    } else if (keep) {
        width = mWindow->Bounds().Width();
        height = mWindow->Bounds().Height();
    }
    // The window takes no more than the new layout fills, now and when dragged: the root draws nothing
    // beyond its limits, so a kept or stored size larger than the tab (a progression's strip, another
    // mode) would leave the old tab's pixels showing there.
    float minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
    root->GetSizeLimits(&minWidth, &maxWidth, &minHeight, &maxHeight, nullptr, nullptr);
    // std::clamp below needs a lower bound no greater than the upper one, so a maximum under the
    // minimum is raised to it.
    maxWidth = std::max(minWidth, maxWidth);
    maxHeight = std::max(minHeight, maxHeight);
    mWindow->SetSizeLimits(minWidth, maxWidth, minHeight, maxHeight);
    mWindow->ResizeTo(std::clamp(width, minWidth, maxWidth), std::clamp(height, minHeight, maxHeight));
    root->RequestRelayout(0, CxPoint(0, 0));
    mLastAppliedTab = tab;
    mWindow->EnableDrawing(true);
    mWindow->UnlockViews();
}
