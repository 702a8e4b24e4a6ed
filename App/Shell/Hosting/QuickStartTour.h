#pragma once
// The guided tour over the main window: a dark layer covers the window but for a cut-out round the part a
// page explains; the page's texts fade in beside it, one line after another. Fourteen pages, reached by
// the "Next ▸" and "◂ Previous" links; the first comes by itself three seconds after the tour opens.
//
// One timer drives everything that happens later (the exit hint, the first page, the lines, the fades):
// its steps fall due on the current clock, so a test moves a manual clock instead of waiting, and each
// step changes the views under the window's view lock. Closing the tour, or destroying it, ends the timer.

#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CxTimerList;
class UILayer;
class UILinkView;
class UITextView;
class UIView;
class UIWindow;

class QuickStartTour {
public:
    static constexpr int32 kClosed = -1;
    static constexpr int32 kIntroduction = 0;
    static constexpr int32 kLastPage = 14;
    // What a page explains, in window coordinates, found under the view lock; invalid for none.
    using CutoutFunction = std::function<CxRect(int32 page)>;

    // Without a timer of its own (ownTimer false) nothing happens later unless Tick is called.
    QuickStartTour(UIWindow* window, CutoutFunction cutout, std::string website, bool ownTimer = true);
    ~QuickStartTour();
    QuickStartTour(const QuickStartTour&) = delete;
    QuickStartTour& operator=(const QuickStartTour&) = delete;

    // Opens the overlay on the introduction; false (nothing changes) while it is open.
    bool Open();
    // Page -1 at once, so no later step does anything; the overlay fades out and goes.
    void Close();
    // Builds page 1-14 on the open overlay (nothing when it is closed or the page is out of range).
    void ShowPage(int32 page);
    int32 Page() const { return mPage.load(); }
    bool IsOpen() const;
    // Runs the steps that have fallen due and moves the fades on; the timer calls it.
    void Tick();

    // Under the view lock: the overlay and its links (null when absent or hidden).
    UIView* Overlay() const;
    UILinkView* VisibleLink(const char* name) const;
    // The texts of the page on show, in the order they were added.
    std::vector<std::string> PageTexts() const;
    CxRect Cutout() const { return mCutout; }

private:
    struct Fade {
        UITextView* text;
        uint32 color;
        int64 start;
    };
    struct Line {
        int64 due;
        std::string text;
        // Each part starts transparent in its first colour and fades in to the second.
        uint32 firstColor;
        uint32 secondColor;
        uint32 firstFade;
        uint32 secondFade;
        bool bigFirst;
        bool bigSecond;
        // Drawn with an outline of this colour, so the line reads over the workspace it lies on.
        bool outlined;
        uint32 outlineColor;
    };

    void CloseLocked(bool animate);
    void BuildPage(int32 page);
    void RemovePageTexts();
    UILinkView* PlaceLink(const char* name, const char* text, CxPoint at, bool leftAligned);
    UITextView* AddText(const std::string& text, bool big, bool bold, uint32 color, CxPoint at,
                        float extraWidth, const uint32* outline = nullptr);
    void AddLine(const Line& line);
    void FadeIn(UITextView* text, uint32 color, int64 now);

    UIWindow* mWindow;
    CutoutFunction mCutoutFor;
    std::string mWebsite;
    std::unique_ptr<CxTimerList> mTimer;
    std::atomic<int32> mPage{kClosed};
    std::atomic<bool> mEnding{false};
    // Guards everything below; taken after the window's view lock, never before it.
    mutable std::recursive_mutex mLock;
    UILayer* mLayer = nullptr;
    UIView* mOverlay = nullptr;
    UILinkView* mNextLink = nullptr;
    UILinkView* mPreviousLink = nullptr;
    CxRect mCutout;
    // A page a link asked for, built by the next tick (0: none).
    int32 mPendingPage = 0;
    int64 mHintDue = 0;
    int64 mFirstPageDue = 0;
    std::vector<Line> mLines;
    std::vector<Fade> mFades;
    std::vector<UITextView*> mPageTexts;
    CxPoint mNextLine;
    float mLineStepRight = 0;
    float mWidth = 0;
    float mHeight = 0;
};
