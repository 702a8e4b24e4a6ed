#pragma once
// A container that shows one of several pages at a time under a strip of tab labels, one per page.
// Clicking a label selects its page; the application selects, adds, renames, replaces and removes pages.
// Labels are built by a renderer into shape lists and cached as bitmaps whose alpha is both the label's
// shape when painted and its area for clicks. A tab's callback hears 'Sele' when its page is shown and
// 'Dese' when it is hidden, in tab order.
//
// Selection changes, page replacement and layouts run under the window's view lock (taken only when the
// view is attached); tab callbacks and the selection notifications run with it held.

#include "CORVEX/UtilityKit/CxColor.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "Duolith/Views/UIView.h"

#include <functional>
#include <memory>

class CxFont;
class CxShapeList;
class UITabView;
struct TabRecord;

using TabCallback = void (*)(UITabView* view, int32 index, uint32 code);
// Builds one label with bounds (0, 0, width, height); width or height <= 0 asks for the natural size.
// Stores the distance to the next label's left edge in *advance when given. The caller owns the result.
using TabLabelRenderer = CxShapeList* (*)(UITabView* view, const char* text, float* advance, float width,
                                          float height, int32 selected, TabRecord* tab);

struct TabRecord {
    UIView* page = nullptr;
    char* name = nullptr;
    CxShapeList* label = nullptr;
    CxBufferWindow* bitmap = nullptr;
    bool ownsBitmap = false;
    float advance = 0;
    bool ownColors = false;
    uint32 selectedBackground = 0;
    uint32 selectedTextColor = 0;
    bool hidden = false;
    TabCallback callback = nullptr;
};

// The label of every tab view unless replaced: a gradient box with rounded top corners and the text
// centred, text width + 24 by text height + 6 (compact: + 16 by + 2).
CxShapeList* DefaultTabLabelRenderer(UITabView* view, const char* text, float* advance, float width,
                                     float height, int32 selected, TabRecord* tab);

class UITabView : public UIView {
public:
    static constexpr uint32 kCodeSelected = FourCC("Sele");
    static constexpr uint32 kCodeDeselected = FourCC("Dese");

    // Style bits.
    static constexpr uint32 kStyleHiddenStrip = 0x01;
    static constexpr uint32 kStyleHiddenStrip2 = 0x02;
    static constexpr uint32 kStyleWrap = 0x08;
    static constexpr uint32 kStyleUniformWidth = 0x10;
    static constexpr uint32 kStyleCompact = 0x20;

    static constexpr int32 kViewKind = 6;

    UITabView(const CxRect& frame, const char* name, uint32 style);
    explicit UITabView(uint32 style);
    ~UITabView() override;

    // ---- Tabs ----
    // Index >= 0 inserts before it; negative appends. A null name takes the page's view name.
    void AddTab(const char* name, UIView* page, int32 index, TabCallback callback);
    void RemoveTab(int32 index);
    void SetTabName(int32 index, const char* name);
    void SetTabPage(int32 index, UIView* page);
    // Colours that replace "Tab Selected" and "Tab Selected Text" while this tab is selected.
    void SetTabColors(int32 index, uint32 selectedBackground, uint32 selectedTextColor);
    void DropTabImages();

    // ---- Queries ----
    int32 CountTabs() const { return mTabs.CountItems(); }
    UIView* PageAt(int32 index) const;
    const char* TabName(int32 index) const;
    // The tab's cached label bitmap, framed in strip coordinates; null before a layout.
    const CxBufferWindow* TabBitmap(int32 index) const;
    CxRect TabLabelRect(int32 index) const;
    // The narrowest width at which every label of the last layout shows whole: the widest label when the
    // strip wraps, else the whole strip on one row; the corner view beside it.
    float LabelsWidth() const;
    bool IsTabHidden(int32 index) const;
    int32 IndexOf(const char* name) const;
    int32 IndexOfPageName(const char* name) const;
    // The first tab whose page carries the tag.
    int32 IndexOfPageTag(uint32 tag) const;
    int32 Selection() const { return mSelected; }
    float RowHeight() const { return mRowHeight; }
    int32 Rows() const { return mRows; }
    uint32 Style() const { return mStyle; }

    // ---- Selection ----
    // Nothing for a negative index; an index past the tabs is stored and hides every page.
    void Select(int32 index, bool force);
    void SetSelectionCallback(void (*callback)(UITabView* view, int32 index)) {
        mSelectionCallback = callback;
    }

    // ---- Strip layout and labels ----
    void LayoutTabs(const CxRect& rect);
    void LayoutTabLabels(const CxRect& rect);
    void SetLabelRenderer(TabLabelRenderer renderer) { mRenderer = renderer; }
    void SetStripColor(uint32 color) { mStripColor = color; }
    // The four role codes: unselected and selected background, unselected and selected text.
    void SetLabelColors(uint32 unselected, uint32 selected, uint32 unselectedText, uint32 selectedText);
    void GetLabelColors(uint32* colors) const;

    // ---- View slots ----
    void Draw(CxBufferWindow& target, CxRect area) override;
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;
    bool Layout(float width, float height) override;
    void CalcSizes() override;

    // Public members the application assigns.
    std::function<void(UITabView*)> selectionChanged;
    UIView* cornerView = nullptr;
    void* applicationPointer = nullptr;

private:
    TabRecord* TabAt(int32 index) const { return static_cast<TabRecord*>(mTabs.ItemAt(index)); }
    void SwitchTo(int32 index);
    void FreeRecord(TabRecord* tab);
    static void DropLabel(TabRecord* tab);
    static void ReleaseBitmap(TabRecord* tab);
    // Steps 4 to 7 of a layout: measure, equalise and place the labels; the caller holds the lock.
    void PlaceLabels(const CxRect& rect);
    bool HitsLabel(const TabRecord* tab, CxPoint point) const;
    // Takes the view lock when attached; true when the caller may go on.
    bool LockIfAttached(bool* locked);
    void UnlockIfLocked(bool locked);

    CxList mTabs;
    uint32 mStyle;
    int32 mSelected = 0;
    float mRowHeight = 0;
    int32 mRows = 1;
    uint32 mStripColor = 0xF00000;
    TabLabelRenderer mRenderer = &DefaultTabLabelRenderer;
    void (*mSelectionCallback)(UITabView*, int32) = nullptr;
    CxColor mSeparatorColor = 0x80787878;
    uint32 mLabelColors[4] = {0xE00000, 0xE10000, 0xE20000, 0xE30000};
    CxFont* mFont = nullptr;
    uint32 mColorCache[3] = {0, 0xFFFFFFFF, 0xFFFFFFFF};
};
