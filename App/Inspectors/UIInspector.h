#pragma once
// UIInspector: the side panel that shows the properties, actions and help of one kind of object. It owns
// its pages and their tab buttons, builds the panel view on first opening, switches pages on 'Sele' and
// remembers per page (up to 16) the frame the user gave the panel. Every concrete inspector derives from
// it and adds its pages in its constructor.
//
// A panel is shown docked (a layer over the host window) or in a window of its own; OpenInspector,
// UIInspector::ClosePanel, PanelLinkIsShown and PanelLinkBounds work on the inspector's PanelLink, the
// record of where and how it is shown.

#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <memory>
#include <vector>

class CxMessage;
class UIBackgroundView;
class UIControl;
class UILayer;
class UIView;
class UIWindow;

class UIInspector : public Context {
public:
    static constexpr int32 kFrameSlots = 16;
    // Tab kinds.
    static constexpr int32 kKindHelp = 0;
    static constexpr int32 kKindProperties = 1;
    static constexpr int32 kKindActions = 2;
    // Notifications posted to the inspector: the end of every opening, and the start of a closing fade.
    static constexpr uint32 kOpened = FourCC("opn!");
    static constexpr uint32 kClosed = FourCC("cls!");
    static constexpr uint32 kClose = FourCC("Clos");
    static constexpr uint32 kSelect = FourCC("Sele");
    // Posted by an event's handler to bring the shown panel back: an event is handled while its raiser
    // holds the context's raise lock, and opening waits for the host's views, which that raiser may hold.
    static constexpr uint32 kReopenShown = FourCC("rOpn");
    // OpenInspector flags: keep a docked panel where it is; centre in the host window.
    static constexpr int32 kKeepPosition = 0x10;
    static constexpr int32 kCentre = 0x20;

    // Where and how the panel is shown. A link destroyed while it still has a layer in a host window
    // removes that layer.
    struct PanelLink {
        explicit PanelLink(UIInspector* owner) : owner(owner) {}
        ~PanelLink();
        PanelLink(const PanelLink&) = delete;
        PanelLink& operator=(const PanelLink&) = delete;
        // Made on the inspector's looper and asked whether it shows from others.
        std::atomic<UIWindow*> separateWindow{nullptr};
        // Cleared by the window's clean-up while a looper refreshing the panel looks up its lock.
        std::atomic<UIWindow*> hostWindow{nullptr};
        UIInspector* owner = nullptr;
        UIBackgroundView* panelView = nullptr;
        // Set under the host's view lock; asked whether the panel shows from other loopers.
        std::atomic<UILayer*> layer{nullptr};
    };

    UIInspector(Context* parent, const char* name, int32 level);
    // The main window's "open_inspectors_in_separate_window" as its settings hold it: message field
    // names keep at most 31 characters, so the full key is never found.
    static constexpr const char* kSeparateWindowKey = "open_inspectors_in_separate_win";
    ~UIInspector() override;

    int32 MessageReceived(CxMessage* message) override;

    void SetTitle(const char* text);
    const char* Title() const { return mTitle.Length() > 0 ? mTitle.Text() : nullptr; }
    void SetDockedOnly(bool on) { mDockedOnly = on; }
    bool DockedOnly() const { return mDockedOnly; }
    // A border of its own instead of the theme's (colour 0 goes back to the theme's).
    void SetCustomBorder(uint32 color, float width) {
        mCustomBorderColor = color;
        mCustomBorderWidth = width;
    }
    void SetCloseButton(bool on) { mCloseButton = on; }
    void SetResizeGrip(bool on) { mResizeGrip = on; }

    // One page, with a tab button when the label is not null; taken in under the host's view lock, so
    // that a reader of the tabs holding it (FindTabByLabel, TabAt) sees them whole.
    void AddTab(const char* label, int32 kind, UIView* page);
    void AddHelpTab(const char* text);
    void AddPropertiesTab(UIView* page);
    void AddActionsTab(UIView* page);
    // A button for the caller's actions page.
    UIControl* AddActionButton(const char* label, uint32 code, float width);
    void ClearActionButtons() { mActionButtons.clear(); }

    // Makes the first tab of the kind current without swapping pages (before opening).
    void FindTabByKind(int32 kind);
    // The same, then the page switch; no tab of the kind switches to no page.
    void SelectLayerByKind(int32 kind);
    // The first tab whose label is the text, or -1.
    int32 FindTabByLabel(const char* label) const;
    void SelectLayer(int32 oldIndex, int32 newIndex);
    void BuildPanel();
    void RefreshPanel();
    // A negative index is the current page; only 0..15 are kept.
    void StoreLayerFrame(CxRect frame, int32 index);
    CxRect LayerFrame(int32 index) const;

    // Fades the panel out and posts 'cls!', or hides its window.
    void ClosePanel();
    // Takes the panel out of the window that shows it and forgets that window, keeping the pages; for
    // an owner whose windows close before the inspector goes.
    virtual void ReleasePanel();
    // The layer of the last closing fade; emptied when the host window removes it.
    const std::shared_ptr<std::atomic<UILayer*>>& ClosingLayerCell() const { return mClosingLayer; }

    PanelLink& Link() { return mLink; }
    int32 ActiveKind() const { return mActiveKind; }
    int32 CurrentPage() const { return mCurrentPage.load(); }
    int32 CountTabs() const { return int32(mTabs.size()); }
    UIControl* TabAt(int32 index) const;
    int32 CountPages() const { return int32(mPages.size()); }
    UIView* PageAt(int32 index) const;
    int32 Level() const { return mLevel; }
    // The fade times as the next opening uses them (overrides and the docked-only rule applied).
    int64 FadeInTime();
    int64 FadeOutTime();
    // Durations that replace "panelinanimation" and "paneloutanimation" at the next opening and closing;
    // a negative one (both after construction) leaves that preference in force, 0 shows or removes the
    // panel at once. A null inspector is ignored.
    static void SetAnimationOverrides(UIInspector* inspector, int32 slideIn, int32 slideOut) {
        if (inspector == nullptr)
            return;
        inspector->mFadeInOverride = slideIn;
        inspector->mFadeOutOverride = slideOut;
    }
    // The tooltip of a tab kind; null outside 0..6.
    static const char* TabTooltip(int32 kind);
    // The main window's pop-up help switch: inspector windows made from now on take it, and those of the
    // inspectors under the root (when given) follow it at once.
    static void SetPopupHelpUnder(Context* root, bool on);

protected:
    // Takes the view's children out and deletes them once the presses and releases the mouse worker of
    // its window has taken are handled: a page rebuilt by its own thread while one of its controls is
    // pressed does not free that control under its press or its release. The caller holds the view lock.
    static void DeleteChildrenAfterPresses(UIView* parent);
    // The same for one child of the parent.
    static void DeleteChildAfterPresses(UIView* parent, UIView* child);
    // Leaving the host ends deliveries first: one running on the shared looper may be using it.
    template <typename THost> void ReplaceHost(THost*& slot, THost* host) {
        if (host == nullptr)
            StopDeliveries();
        slot = host;
    }
    // The value of a key in the root context's preferences; an absent key is stored with the default.
    int32 RootPreference(const char* key, int32 defaultValue);
    void SetRootPreference(const char* key, int32 value);

private:
    friend void OpenInspector(PanelLink& link, UIWindow* host, CxPoint point, int32 flags, uint32 tabMask);
    void ResolveColours();
    void ReadFadeTimes();
    void LoadFrames();
    void StoreFrames();
    void ShowCurrentPage();
    // Only the current page's tab lit.
    void LightCurrentTab();
    CxRect TargetFrame(CxRect from, int32 index);
    // The host window is gone: nothing of it is touched again, nor what it deleted.
    void ForgetGoneHost();

    PanelLink mLink;
    // The layer of the last closing fade, which may still be drawing the panel.
    std::shared_ptr<std::atomic<UILayer*>> mClosingLayer = std::make_shared<std::atomic<UILayer*>>(nullptr);
    // Set while going: the panel's views are deleted on the host's mouse worker.
    bool mDeleteAfterPresses = false;
    int32 mActiveKind = kKindProperties;
    // Changed by the inspector's looper under the host's view lock; read from any thread.
    std::atomic<int32> mCurrentPage{-1};
    int32 mMinimizeLevel = 0;
    std::vector<UIControl*> mTabs;
    std::vector<UIView*> mPages;
    std::vector<UIControl*> mActionButtons;
    CxRect mFrames[kFrameSlots];
    CxString mTitle;
    uint32 mPanelColor = 0xFF303030;
    uint32 mBorderColor = 0xFF444444;
    int32 mCornerRadius = 6;
    float mPanelAlpha = 1.0f;
    int32 mFadeIn = 100000;
    int32 mFadeOut = 200000;
    int32 mFadeInOverride = -1;
    int32 mFadeOutOverride = -1;
    int32 mLevel = 0;
    bool mDockedOnly = false;
    uint32 mCustomBorderColor = 0;
    float mCustomBorderWidth = 1.0f;
    bool mCloseButton = true;
    bool mResizeGrip = true;
};

// Shows the panel at the point of the host window (docked) or, with the separate-window setting on in the
// root context (kSeparateWindowKey), in a window of its own, except for "Composition" and docked-only
// inspectors; ends by posting 'opn!' to the inspector. A docked panel is shown over the host's layer-mask
// bits of the tab it was asked for on (tabMask), 0 for the tab showing now.
void OpenInspector(UIInspector::PanelLink& link, UIWindow* host, CxPoint point, int32 flags,
                   uint32 tabMask = 0);
// A layer, or a separate window that is visible.
bool PanelLinkIsShown(const UIInspector::PanelLink& link);
// The 'open' request of a button's right click ("pos" in "window"): nothing while the panel is shown.
void OpenInspectorAsRequested(UIInspector::PanelLink& link, const CxMessage* request, int32 flags);
// The panel view's frame, or 0, 0, 1, 1 without one.
CxRect PanelLinkBounds(const UIInspector::PanelLink& link);
