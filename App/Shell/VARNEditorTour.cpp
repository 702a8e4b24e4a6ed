// The guided tour's place in the main window: what each page cuts out of the dimmed layer, and the
// entry points that open and close it.
#include "App/Inspectors/UITimecodeView.h"
#include "App/Shell/Hosting/QuickStartTour.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "CORVEX/ApplicationKit/CxTimerList.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Windows/CxAlert.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Runs the guided tour from offer to close. OfferQuickStartTutorial starts a timer that posts
// "askT" to the window, AskQuickStartTutorial then puts the question from a thread of its own, and
// a Yes posts "QStT", which leads to OpenQuickStartTutorial. The tour is handed a callback that
// turns a page number into the rectangle to cut out, worked out from the views' current frames. An
// inverted rectangle (0, 0, -1, -1) stands for no cut-out throughout. The question and its ended
// flag are shared with the answering thread under mTourQuestionMutex.
constexpr uint64 kOfferDelay = 5000000;

// An invalid side is skipped, not merged: taking minima with (0, 0, -1, -1) would stretch (100,
// 10, 200, 40) to (0, 0, 200, 40). Two invalid sides give an invalid result.
CxRect Union(const CxRect& a, const CxRect& b) {
    if (!a.IsValid())
        return b;
    if (!b.IsValid())
        return a;
    return CxRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                  std::max(a.bottom, b.bottom));
}

// The transport and the clocks begin with a margin of their own: the cut-out leaves it dimmed.
CxRect Narrowed(CxRect area) {
    if (area.IsValid())
        area.left += 16;
    return area;
}

// A missing view and a hidden one give the same invalid rectangle, so a page built from two views
// still cuts out the one that is there.
CxRect FrameOf(UIWindow* window, const char* name) {
    UIView* view = window->FindView(name);
    return view != nullptr && !view->IsHidden() ? view->Frame() : CxRect(0, 0, -1, -1);
}

// Depth first, a parent before its children; a null root gives null. The walk stops at the first
// view the test accepts, so a test that keeps returning false visits the whole tree.
UIView* FindFirst(UIView* root, const std::function<bool(UIView*)>& test) {
    if (root == nullptr || test(root))
        return root;
    for (int32 i = 0; i < root->CountChildren(); ++i)
        if (UIView* found = FindFirst(root->ChildAt(i), test))
            return found;
    return nullptr;
}

} // namespace

void VARNEditor::OpenQuickStartTutorial() {
    if (mWindow == nullptr)
        return;
    // The tour is built on the first call and kept, so later calls reopen the same object.
    if (mTour == nullptr) {
        mTour = std::make_shared<QuickStartTour>(
            mWindow,
            [this](int32 page) {
                UIWindow* window = mWindow;
                const CxRect none(0, 0, -1, -1);
                switch (page) {
                case 1:
                    return FrameOf(window, "browsersmenu");
                case 2:
                    return Narrowed(
                        Union(FrameOf(window, "transportbar"), FrameOf(window, "metronomebutton")));
                case 3: {
                    CxRect clocks = none;
                    // Used for its side effect: the test gathers each visible clock into the union
                    // and returns false so that the search goes on to the next.
                    FindFirst(window->RootView(), [&](UIView* view) {
                        if (dynamic_cast<UITimecodeView*>(view) != nullptr && !view->IsHidden())
                            clocks = Union(clocks, view->Frame());
                        return false;
                    });
                    return Narrowed(clocks);
                }
                case 4:
                    return Union(FrameOf(window, "filebutton"), FrameOf(window, "emodebutton"));
                // The strip from the button's right edge to the end of its parent bar, at the
                // bar's full height.
                case 5: {
                    const CxRect mode = FrameOf(window, "emodebutton");
                    UIView* bar = window->FindView("emodebutton");
                    bar = bar != nullptr ? bar->Parent() : nullptr;
                    return bar != nullptr && mode.IsValid()
                               ? CxRect(mode.right, bar->Frame().top, bar->Frame().right, bar->Frame().bottom)
                               : none;
                }
                default:
                    break;
                }
                if (mSongEditor == nullptr || mSongEditor->IsHidden())
                    return none;
                const CxRect editor = mSongEditor->Frame();
                // The master value is an offset that already includes the ruler, while header is
                // an absolute x. With the editor's top at 100, a ruler of 20 and a master track of
                // 30, page 6 spans 100 to 120, pages 7 and 8 span 120 to 150, and the later pages
                // start at 150.
                const float ruler = float(mSongEditor->RulerHeight());
                const float master = ruler + float(mSongEditor->MasterTrackHeight());
                const float header = editor.left + float(mSongEditor->HeaderWidth());
                if (page == 6)
                    return CxRect(editor.left, editor.top, editor.right, editor.top + ruler);
                if (page == 7 || page == 8)
                    return CxRect(editor.left, editor.top + ruler, editor.right, editor.top + master);
                if (page == 9 || page == 10)
                    return CxRect(editor.left, editor.top + master, header, editor.bottom);
                if (page >= 11 && page <= 13)
                    return CxRect(header, editor.top + master, editor.right, editor.bottom);
                return none;
            },
            // The maker's website is a setting, empty by default, and then page 14 shows no link.
            settings.quick_start_website.Text());
        // Stored with release order once the tour is fully built, so a thread that loads the
        // pointer with acquire sees a finished object.
        mTourShown.store(mTour.get(), std::memory_order_release);
    }
    mTour->Open();
}

void VARNEditor::OfferQuickStartTutorial() {
    if (mSettings == nullptr || mWindow == nullptr || mSettings->GetInt32("showtutorial", 1) <= 0)
        return;
    // Cleared before the timer starts, so the offer is not repeated even if the question is never
    // answered.
    mSettings->SetInt32("showtutorial", 0);
    mTourOffer = std::make_shared<CxTimerList>();
    // The lambda captures nothing, so the window travels as the timer's data pointer. It only
    // posts a message; the question itself is raised when the window handles that.
    mTourOffer->AddTimer(
        [](void* window, uint32, uint32) {
            static_cast<UIWindow*>(window)->PostWhat(FourCC("askT"));
            return false;
        },
        mWindow, 1, kOfferDelay, 0, 0);
}

void VARNEditor::AskQuickStartTutorial() {
    std::lock_guard guard(mTourQuestionMutex);
    if (mTourQuestion != nullptr || mTourQuestionEnded || mWindow == nullptr)
        return;
    // The last question's thread has cleared its alert under this lock: it has nothing left to do.
    if (mTourQuestionThread.joinable())
        mTourQuestionThread.join();
    mTourQuestion = std::make_unique<CxAlert>(
        "Quick Start Tutorial",
        "Would you like to watch the Quick Start Tutorial now?\n\nYou can watch it later by clicking on the "
        "'book' icon in the right top corner.",
        "Yes", "No", nullptr, nullptr, nullptr, kAlertIconQuestion | kAlertEqualButtons);
    mTourQuestion->SetCancelButton(1);
    mTourQuestion->SetOwner(mWindow);
    // Show waits for the answer outside the lock and off the calling thread. The raw pointer stays
    // good because the member owns the alert until this thread resets it.
    mTourQuestionThread = std::thread([this, alert = mTourQuestion.get()] {
        const int32 answer = alert->Show();
        std::lock_guard ended(mTourQuestionMutex);
        mTourQuestion.reset();
        // A Yes that lost the race with the window closing opens nothing.
        if (answer == 0 && !mTourQuestionEnded)
            mWindow->PostWhat(FourCC("QStT"));
    });
}

bool VARNEditor::CloseTutorialPanel() {
    if (mTour == nullptr || !mTour->IsOpen())
        return false;
    // The tour object stays, ready to be opened again; the result tells the caller whether there
    // was an open tour to close.
    mTour->Close();
    return true;
}
