/*
 * Runs a guided tour as a dimmed layer over the window, each page being a set of fading texts
 * round a clear cut-out. Open creates the layer and sets two due times; from then on Tick, called
 * by the tour's own timer or by a caller, builds pages, adds queued lines and raises the alpha of
 * fading texts. Clicking a link only notes the wanted page for the next tick. Methods that need
 * both locks take the window's view lock first and mLock second, and keeping that order is what
 * prevents a deadlock.
 */
#include "App/Shell/Hosting/QuickStartTour.h"

#include "CORVEX/ApplicationKit/CxTimerList.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/Colors/ColorArithmetic.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UILinkView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32 kTextColor = 0xFFFFFFFF;
constexpr uint32 kSecondaryColor = 0xFFD0D0D0;
constexpr uint32 kAccentColor = 0xFF0094FF;
constexpr uint32 kShade = 0xA0000000;
constexpr uint32 kBlack = 0xFF000000;
constexpr int64 kTick = 40000;
// This and kFirstPageDelay both count from the opening, so the hint appears 2500000 before the
// first page. kFadeTime is twice kLineGap: a line is half faded in when the next one falls due.
constexpr int64 kHintDelay = 500000;
constexpr int64 kFirstPageDelay = 3000000;
constexpr int64 kFadeTime = 1000000;
constexpr int64 kLineGap = 500000;
constexpr uint64 kOpenTime = 300000;
// The timer gives up a step rather than wait long for a window busy elsewhere; the next tick tries again.
constexpr auto kLockWait = std::chrono::milliseconds(100);
// The workspace's colour role and the luminance below which it counts as dark.
constexpr uint32 kWorkspaceRole = 0x200000;
constexpr uint32 kDarkBelow = 140;
constexpr uint32 kOutlineStyle = 4;
constexpr uint32 kOutlineViewFlags = 0xC3000;
constexpr uint32 kCloseFace = 0x94;
constexpr float kCloseSide = 32;
// A text keeps this far from the window's right edge: a longer one goes on in a further line.
constexpr float kRightMargin = 10;
// The names decide what happens to a view: RemovePageTexts deletes children named kInfo, while
// kNext and kPrevious tell the two links apart.
constexpr const char* kInfo = "info";
constexpr const char* kNext = "nextbutton";
constexpr const char* kPrevious = "prevbutton";

// Place sets the heading's position relative to the cut-out, Start the position of the first text
// after it. BuildPage turns both into coordinates and may still move a heading that would cover
// the cut-out.
enum class Place { kTopRight, kLeftOfTop, kBottomLeftUp, kAbove, kCentred };
enum class Start { kBelow, kTopRight, kInsideTopLeft };

struct TourPage {
    const char* heading;
    Place place;
    // Null when the page has no description; its first item is then due without the extra wait.
    const char* description;
    // A '\r' in an item separates its first part from a second one, which AddLine puts underneath
    // and indented.
    std::vector<const char*> items;
    Start start;
    // Each next line this much further right (0: stacked).
    float stepRight;
    // Concerns the first part of an item; a second part stays small.
    bool bigItems;
};

// BuildPage uses the page number minus one as the index, so kLastPage must not exceed the number
// of entries. The last entry is the closing page, which has no cut-out and no next link. The table
// is built on first use and kept, so references to its entries stay valid.
const std::vector<TourPage>& Pages() {
    static const std::vector<TourPage> pages = {
        {"\u25C2 Browsers",
         Place::kTopRight,
         "\u25B4Browser menu: open any of the following browsers,\n   or display an icon for quick access:",
         {"\u2022Phrases", "\u2022Rhythm Patterns", "\u2022Scales", "\u2022Chords", "\u2022Progressions",
          "\u2022Variations", "\u2022Instruments", "\u2022Track Templates"},
         Start::kBelow,
         // One under another, as the menu lists them: the browsers are entries of one menu button here,
         // and a staircase would point at nothing.
         0,
         false},
        {"Transport\u25B8",
         Place::kLeftOfTop,
         nullptr,
         {"\u25B4Stop\rRight click: Panic! (Esc key also mutes hanging notes)",
          "\u25B4Play\rRight click: transport inspector", "\u25B4Jump to the beginning",
          "\u25B4Jump to the end", "\u25B4Record MIDI to selected track", "\u25B4Timeline region enabled",
          "\u25B4Loop\rLoop selected region if enabled, or whole composition",
          "\u25B4Play selected/unselected phrases\rPlayback all/only the selected/only the unselected "
          "phrases",
          "\u25B4Metronome\rRight click: metronome inspector"},
         Start::kBelow,
         32,
         true},
        {"Bar Position/Time \u25B8",
         Place::kLeftOfTop,
         "Click: enter position\nRight click: select format",
         {},
         Start::kBelow,
         0,
         false},
        {"\u25C2 File, Structure, Group Track, Editing Mode",
         Place::kTopRight,
         nullptr,
         {"\u25B4File Operations\rNew, Open, Save, Save As, Merge, Import/Export MIDI, Export Audio...",
          "\u25B4Structure Inspector\rComposition \u25B8 Parts \u25B8 Lines \u25B8 [Chord Sections]: scale, "
          "tempo and signature are inherited and can be overridden",
          "\u25B4Group Track\rEdit multiple tracks in the same piano roll",
          "\u25B4Editing Modes\rPhrase Editing (F1), Note Editing (F2), Idea Tool (F3), Phrase Envelope "
          "Editing (F4)"},
         Start::kBelow,
         36,
         true},
        {"\u25C2 Editing Options",
         Place::kTopRight,
         nullptr,
         {"\u25B4Snap setting\rBar, 1/2 ... 1/128, triplets or Off",
          "\u25B4Editor grid setting\rSelect (Snap) to have the same setting as Snap ",
          "\u25B4Phrase and note preview options\rListen to the phrase/note during creation, selection, "
          "moving...",
          "\u25B4Transpose option\r'Phrase' and 'Octave' keep the phrase's shape, 'Notes' moves bottom notes "
          "up "
          "or top notes down",
          "\u25B4Resize option\rScale, Repeat, Sustain, Regenerate: resize by dragging the right edge"},
         Start::kBelow,
         0,
         true},
        {"\u25B4 Timeline",
         Place::kBottomLeftUp,
         "Make a selection by dragging on the 'numbers' lane\nRight-click opens the timeline inspector where "
         "you "
         "can",
         {"\u2022 set positions and time formats, selected region", "\u2022 set 'count in'",
          "\u2022 cut/copy/paste/delete/duplicate selected region (when timeline is in keyboard focus)",
          "\u2022 add many bars or beats at once", "\u2022 split phrases",
          "\u2022 generate chord progression for the duration of the timeline selection",
          "\u2022 that is all operations about TIME"},
         Start::kBelow,
         0,
         false},
        {"\u25BE Master Track",
         Place::kAbove,
         "The master track describes chord, scale and tempo changes",
         {"Click/Shift-click/Ctrl-click to select chords", "Double-click to split or join chords",
          "Click on a chord opens the Quick Suggestions menu: chord suggestions, borrowed chords, "
          "substitutions"},
         Start::kBelow,
         0,
         false},
        {"\u25BE Master Track",
         Place::kAbove,
         "Right-click opens the master track inspector:",
         {"\u2022 set chord, scale, tempo, signature",
          "\u2022 cut/copy/paste/delete/duplicate selected chords (when in keyboard focus)",
          "\u2022 generate chord progression for the duration of the master track selection",
          "\u2022 transpose or swap chords", "\u2022 save selected chords as a progression",
          "\u2022 set as timeline region",
          "\u2022 that is all operations about CHORDS, SCALES, TEMPO and SIGNATURE"},
         Start::kBelow,
         0,
         false},
        {"\u25BETracks",
         Place::kAbove,
         nullptr,
         {"\u2022 MIDI or audio tracks can be used\r16/24/32 bit integer or floating point PCM, AIFF and WAV",
          "\u2022 MIDI tracks can use keyboard or guitar chords",
          "\u2022 Select a drum map for percussion tracks with drum note display",
          "\u2022 Set track instrument (soundfont, VSTi or MIDI)\rSoundFont and VSTi instruments generate "
          "audio, "
          "MIDI tracks send MIDI events",
          "\u2022 Add MIDI controllers, articulations, set mute/solo state",
          "\u2022 Add variations (phrase transformations)\rVariations added to tracks affect all phrases.",
          "\u2022 You can place sliders in the track header\rfor any parameters or use an envelope"},
         Start::kTopRight,
         0,
         true},
        {"\u25BETracks",
         Place::kAbove,
         "Right-click opens the track inspector:",
         {"\u2022 add/remove MIDI or audio tracks",
          "\u2022 cut/copy/paste/delete/duplicate selected tracks (when in keyboard focus)",
          "\u2022 fill track with phrases (shortcuts for specific phrase generators)",
          "\u2022 save and restore tracks as track templates", "\u2022 zoom in or out all tracks", "",
          "\u25C2 Piano keyboard uses automatic layout by default",
          "      Drag vertically or use the mouse wheel", "      Ctrl-Drag or Ctrl-mouse wheel zooms in/out",
          "      Double-click returns to automatic layout"},
         Start::kTopRight,
         0,
         false},
        {"\u25BEWorkspace",
         Place::kAbove,
         nullptr,
         {"Editing is phrase based\rSingle notes are edited in Note Editing mode",
          "Phrases always obey the master track chords\rand can be moved freely",
          "Phrase generators for special purposes\rFingerpicking, Arpeggiator, Melody, String Staccato, Bass",
          "Variations transform phrases\rStrumming, Add Interval, Make Monophonic, Mirror, Humanize, Join "
          "Notes",
          "Variations are non-destructive\rthey can be disabled or reordered",
          "Notes are relative to a chord or scale\rnot absolute like C4 or D#3"},
         Start::kInsideTopLeft,
         0,
         true},
        {"\u25BEWorkspace",
         Place::kAbove,
         nullptr,
         {"Adding phrases\rDrag and drop from the phrase browser, or double-click on the workspace",
          "Filling a track\rDrop a phrase on the track header, or use the shortcuts",
          "Selecting\rRubber band, Shift-click, Ctrl-click, Ctrl-A",
          "Using cut/copy/paste/delete operations ",
          "Editing phrase properties\rRight-click on a phrase opens the phrase inspector"},
         Start::kInsideTopLeft,
         0,
         true},
        {"\u25BEWorkspace",
         Place::kAbove,
         nullptr,
         {"Right-click on a phrase opens the phrase inspector:",
          "\u2022 edit phrase properties like transposition, resizing mode, articulation",
          "\u2022 enable phrase magnet that minimizes the distance from the previous phrase",
          "\u2022 add and edit variations", "\u2022 edit phrase generator properties",
          "\u2022 insert/fill/cut/copy/paste/remove/glue/split/save/regenerate phrases",
          "\u2022 harmonize melody in the selected phrases",
          "\u2022 conversion between 'absolute' and 'relative' representation"},
         Start::kInsideTopLeft,
         0,
         true},
        {"You have reached the end of this tutorial.", Place::kCentred, nullptr, {}, Start::kBelow, 0, false},
    };
    return pages;
}

// The dimmed panel: everything but the cut-out, which stays clear so the window shows through.
class TourOverlay : public UIView {
public:
    TourOverlay(float width, float height)
        : UIView(CxRect(0, 0, width, height), "quickstart", kFlagDrawsItself, width, width, height, height, 0,
                 0) {}
    void Draw(CxBufferWindow& target, CxRect) override {
        // An invalid rectangle means that the page has no cut-out, and the whole panel is shaded.
        if (!cutout.IsValid()) {
            FillRect(target, mFrame, kFillCopy, kShade);
            return;
        }
        // The shade round the cut-out, which is left untouched so the window shows through it.
        const CxRect hole(std::max(cutout.left, mFrame.left), std::max(cutout.top, mFrame.top),
                          std::min(cutout.right, mFrame.right), std::min(cutout.bottom, mFrame.bottom));
        // The top and bottom bands take the full width, the side bands only the height of the
        // hole. In a panel of 1000 x 800 with a cut-out from 200, 100 to 400, 300, the bands cover
        // y 0 to 100 and y 300 to 800, and between them x 0 to 200 and x 400 to 1000. The hole is
        // clipped to the panel, so a cut-out past an edge does not push a band outside.
        FillRect(target, CxRect(mFrame.left, mFrame.top, mFrame.right, hole.top), kFillCopy, kShade);
        FillRect(target, CxRect(mFrame.left, hole.bottom, mFrame.right, mFrame.bottom), kFillCopy, kShade);
        FillRect(target, CxRect(mFrame.left, hole.top, hole.left, hole.bottom), kFillCopy, kShade);
        FillRect(target, CxRect(hole.right, hole.top, mFrame.right, hole.bottom), kFillCopy, kShade);
    }
    // In the panel's coordinates. BuildPage sets it before invalidating the overlay; drawing only
    // reads it.
    CxRect cutout;
};

CxFont* TourFont(bool big, bool bold) {
    return CxFontEngine::Instance()->GetFont(bold ? "systembold" : "system", bold ? kFontBold : 0,
                                             big ? 32.0f : 24.0f, 0);
}

// Alpha 1, not 0: a colour word below 0x1000000 would name a colour role.
uint32 Transparent(uint32 color) {
    return (color & 0xFFFFFF) | 0x01000000;
}

// The width the text takes in the font, without a frame of its own.
float TextWidth(const std::string& text, bool big, bool bold) {
    // Measures with a throwaway text view in the font AddText would use, so the width agrees with
    // the view shown later. The caller must pass the same big and bold for both.
    UITextView measure(text.c_str(), TourFont(big, bold), kTextColor, false);
    measure.UpdatePreferredSize();
    return measure.preferredWidth;
}

// The text broken at spaces into lines of at most the width; a single word wider than that stays whole.
std::string Wrapped(const std::string& text, float width, bool big, bool bold) {
    std::string result, line;
    size_t at = 0;
    // The loop also runs when at equals the size: a text that ends in a space then gives an empty
    // last word, which keeps that space. As end is capped at the size and at moves past it, the
    // loop comes to an end.
    while (at <= text.size()) {
        const size_t end = std::min(text.find_first_of(" \n", at), text.size());
        const std::string word = text.substr(at, end - at);
        const std::string longer = line.empty() ? word : line + " " + word;
        // With room for two words, "one two three" becomes "one two" and "three": the third word
        // makes longer too wide, so the line is closed and the word opens the next one. The check
        // for an empty line lets an overlong word through without a blank line before it.
        if (!line.empty() && TextWidth(longer, big, bold) > width) {
            result += line + "\n";
            line = word;
        } else {
            line = longer;
        }
        // A newline in the text ends the line even when there is room left. Spaces at the start of
        // a line are lost, because an empty word on an empty line adds nothing.
        if (end < text.size() && text[end] == '\n') {
            result += line + "\n";
            line.clear();
        }
        at = end + 1;
    }
    return result + line;
}

// Edges that merely touch do not count, so a heading that starts exactly at the cut-out's right
// edge may stay there. An invalid rectangle overlaps nothing.
bool Overlap(const CxRect& a, const CxRect& b) {
    return a.IsValid() && b.IsValid() && a.left < b.right && b.left < a.right && a.top < b.bottom &&
           b.top < a.bottom;
}

// The heading's words without the arrow that points at its cut-out.
std::string WithoutArrow(std::string text) {
    // Each arrow is tried at both ends, since some headings begin with theirs and others end with
    // it. The length is in bytes, as an arrow takes several. Spaces are trimmed afterwards, so an
    // arrow, a space and "Browsers" come out as "Browsers".
    for (const char* arrow : {"\u25C2", "\u25B8", "\u25B4", "\u25BE"}) {
        const size_t length = std::strlen(arrow);
        if (text.compare(0, length, arrow) == 0)
            text.erase(0, length);
        if (text.size() >= length && text.compare(text.size() - length, length, arrow) == 0)
            text.erase(text.size() - length);
    }
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// True means that the view lock is held and the caller has to release it with ViewLock().unlock().
// An invalid window is not locked at all.
bool TryLockViews(UIWindow* window) {
    return window->IsValid() && window->ViewLock().try_lock_for(kLockWait);
}

} // namespace

QuickStartTour::QuickStartTour(UIWindow* window, CutoutFunction cutout, std::string website, bool ownTimer)
    : mWindow(window), mCutoutFor(std::move(cutout)), mWebsite(std::move(website)) {
    // Without its own timer the tour stands still until someone calls Tick, the one place where
    // due times are checked and fades advance.
    if (!ownTimer)
        return;
    mTimer = std::make_unique<CxTimerList>();
    mTimer->AddTimer(
        [](void* cookie, uint32, uint32) {
            auto* tour = static_cast<QuickStartTour*>(cookie);
            tour->Tick();
            return !tour->mEnding.load();
        },
        this, 1, kTick, kTick, 0);
}

QuickStartTour::~QuickStartTour() {
    // The flag goes up before the timer ends, so a step that has not begun returns at once.
    // Neither lock may be held at this point: a running Tick needs both, and waiting for its
    // thread while holding mLock could last for ever.
    mEnding.store(true);
    // The timer's thread ends first (a step waits at most kLockWait for the view lock).
    mTimer.reset();
    if (mWindow != nullptr && mWindow->LockViews()) {
        std::lock_guard guard(mLock);
        // The layer is removed at once, without the closing animation, because its close button
        // and links call back into this object.
        CloseLocked(false);
        mWindow->UnlockViews();
    }
}

bool QuickStartTour::IsOpen() const {
    std::lock_guard guard(mLock);
    return mLayer != nullptr;
}

bool QuickStartTour::Open() {
    // Returns after this line must unlock the views by hand; only mLock is released by its guard.
    // A second call while the tour is open is refused and leaves the present overlay alone.
    if (mWindow == nullptr || !mWindow->LockViews())
        return false;
    std::lock_guard guard(mLock);
    if (mLayer != nullptr) {
        mWindow->UnlockViews();
        return false;
    }
    const CxRect bounds = mWindow->Bounds();
    mWidth = bounds.Width();
    mHeight = bounds.Height();
    mPage.store(kIntroduction);
    auto* overlay = new TourOverlay(mWidth, mHeight);
    auto* title = new UITextView("Quick Start Tutorial", TourFont(true, true), kTextColor, true);
    title->SetName("title");
    title->UpdatePreferredSize();
    title->ResizeTo(title->preferredWidth, title->preferredHeight, false);
    // The title ends 64 before the right edge and the close button starts 42 before it. In a
    // window 1000 wide the title ends at 936 and the button covers 958 to 990.
    title->MoveTo(CxPoint(mWidth - 64 - title->preferredWidth, 0), false);
    // An image button of 32 x 32: the label stays for its help and the tests, a labelled face would be
    // wider than the room the title leaves and cover its last letter.
    auto* close = new UIControl("Close", [this](UIControl*) { Close(); });
    close->SetName("closetour");
    close->SetHelpText("Close");
    close->SetFaceStyle(kCloseFace);
    close->SetIcon(FourCC("clos"), kTextColor, int32(kCloseSide));
    close->SetSizeLimits(kCloseSide, kCloseSide, kCloseSide, kCloseSide, UIView::kWeightFixed, 0.5f);
    close->ResizeTo(kCloseSide, kCloseSide, false);
    close->MoveTo(CxPoint(mWidth - 10 - kCloseSide, 0), false);
    overlay->AddChildren(title, close);
    mOverlay = overlay;
    mLayer =
        mWindow->AddLayer(overlay, CxPoint(0, 0), 0, UILayer::kFlagTopBand, 0, false, mWindow->LayerMask());
    // Without a layer the overlay still belongs to this method, which has to delete it. Resetting
    // mOverlay and mPage leaves Tick with nothing to do.
    if (mLayer == nullptr) {
        delete overlay;
        mOverlay = nullptr;
        mPage.store(kClosed);
        mWindow->UnlockViews();
        return false;
    }
    mWindow->SetLayerFlags(mLayer, mWindow->LayerFlags(mLayer) | UILayer::kFlagResizedWithWindow);
    const uint64 now = uint64(SystemTime());
    mWindow->AnimateView(mLayer, now, kOpenTime, true, 0, 1, false, false, CxRect(0, 0, 20, 20),
                         CxRect(0, 0, mWidth, mHeight), false, false, false);
    // Both are absolute times, and 0 stands for "nothing due". Tick sets each back to 0 as it acts
    // on it, so each happens once for an opening.
    mHintDue = int64(now) + kHintDelay;
    mFirstPageDue = int64(now) + kFirstPageDelay;
    mWindow->UnlockViews();
    return true;
}

void QuickStartTour::Close() {
    if (mWindow == nullptr || !mWindow->LockViews())
        return;
    {
        std::lock_guard guard(mLock);
        CloseLocked(true);
    }
    mWindow->UnlockViews();
}

// The caller holds the view lock and mLock. Calling it with no layer is allowed: the page state
// and lists are reset and it returns early.
void QuickStartTour::CloseLocked(bool animate) {
    mPage.store(kClosed);
    // The fades and page texts are plain pointers to views of the overlay, so the lists are
    // emptied before the layer goes. Otherwise Tick or PageTexts could reach a deleted view.
    mLines.clear();
    mFades.clear();
    mPageTexts.clear();
    mHintDue = mFirstPageDue = 0;
    if (mLayer == nullptr)
        return;
    if (animate && mWindow->IsValid())
        mWindow->AnimateView(mLayer, uint64(SystemTime()), kOpenTime, true, 1, 0, false, false,
                             CxRect(0, 0, 20, 20), CxRect(0, 0, mWidth, mHeight), true, true, false);
    else
        mWindow->RemoveLayer(mLayer, true);
    // The pointers are dropped whichever way the layer was closed, so IsOpen turns false here and
    // the next Open makes a new overlay with new links.
    mLayer = nullptr;
    mOverlay = nullptr;
    mNextLink = mPreviousLink = nullptr;
}

UIView* QuickStartTour::Overlay() const {
    std::lock_guard guard(mLock);
    return mOverlay;
}

UILinkView* QuickStartTour::VisibleLink(const char* name) const {
    std::lock_guard guard(mLock);
    if (mOverlay == nullptr)
        return nullptr;
    // Any name other than kNext means the previous link. A link that has not been made yet and one
    // that is hidden both give null.
    UILinkView* link = std::strcmp(name, kNext) == 0 ? mNextLink : mPreviousLink;
    return link != nullptr && !link->IsHiddenSelf() ? link : nullptr;
}

std::vector<std::string> QuickStartTour::PageTexts() const {
    std::lock_guard guard(mLock);
    std::vector<std::string> texts;
    // The strings are copied because the views may be deleted by the next page as soon as mLock is
    // released.
    for (const UITextView* text : mPageTexts)
        texts.emplace_back(text->Text());
    return texts;
}

void QuickStartTour::ShowPage(int32 page) {
    if (mWindow == nullptr || !mWindow->LockViews())
        return;
    {
        std::lock_guard guard(mLock);
        // A closed tour and page numbers outside 1 to kLastPage are ignored. The jump also works
        // during the introduction: once mPage has changed, Tick no longer looks at the hint and
        // first-page times.
        if (mOverlay != nullptr && page >= 1 && page <= kLastPage)
            BuildPage(page);
    }
    mWindow->UnlockViews();
}

void QuickStartTour::RemovePageTexts() {
    mLines.clear();
    mFades.clear();
    mPageTexts.clear();
    // Goes backwards because deleting a child moves the later ones down by one. The title, the
    // close button and the links have other names and stay from page to page. The introduction's
    // hint is named kInfo too, so it goes when a page is built.
    for (int32 i = mOverlay->CountChildren() - 1; i >= 0; --i) {
        UIView* child = mOverlay->ChildAt(i);
        if (std::strcmp(child->Name(), kInfo) == 0)
            mOverlay->DeleteChild(child);
    }
}

// The text is made with alpha 1 and stays practically invisible until FadeIn is called for it, so
// callers have to do both. The view belongs to the overlay, and the returned pointer is good only
// until the page's texts are removed or the overlay goes.
UITextView* QuickStartTour::AddText(const std::string& text, bool big, bool bold, uint32 color, CxPoint at,
                                    float extraWidth, const uint32* outline) {
    auto* view = outline != nullptr
                     ? new UITextView(text.c_str(), Transparent(color), kOutlineStyle, *outline,
                                      TourFont(big, bold), 0, kOutlineViewFlags)
                     : new UITextView(text.c_str(), TourFont(big, bold), Transparent(color), false);
    view->SetName(kInfo);
    view->UpdatePreferredSize();
    // A line that would run past the window's edge goes on below instead of being cut by it.
    const float room = mWidth - kRightMargin - at.x;
    // In a window 1000 wide, a text at x 300 has a room of 690. A text without a space cannot be
    // broken, and one that starts past the margin has no width to be broken to, so both are left
    // as they are.
    if (view->preferredWidth > room && room > 0 && text.find(' ') != std::string::npos) {
        view->SetText(Wrapped(text, room, big, bold).c_str(), false);
        view->UpdatePreferredSize();
    }
    view->ResizeTo(view->preferredWidth + extraWidth, view->preferredHeight, false);
    view->MoveTo(at, false);
    mOverlay->AddChild(view, -1);
    // Adding the child asks for a new layout, which clears the preferred size: the frame keeps it.
    mPageTexts.push_back(view);
    return view;
}

void QuickStartTour::FadeIn(UITextView* text, uint32 color, int64 now) {
    // Only notes the final colour and the starting time; Tick changes the view's colour step by
    // step.
    mFades.push_back({text, color, now});
}

// The point is the link's lower left corner when leftAligned is set, otherwise its lower right
// one. A link is made once for each opening and afterwards only shown and moved, so the text
// matters on the first call alone.
UILinkView* QuickStartTour::PlaceLink(const char* name, const char* text, CxPoint at, bool leftAligned) {
    const bool forward = std::strcmp(name, kNext) == 0;
    UILinkView*& link = forward ? mNextLink : mPreviousLink;
    if (link == nullptr) {
        link = new UILinkView(CxString(text), TourFont(true, false), kAccentColor,
                              BlendColor(kAccentColor, 0x60FFFFFF));
        link->SetName(name);
        // The page is built later by the timer, so that the click's own handling ends first.
        link->SetCallback([this, forward](UILinkView*) {
            // The page is read at the time of the click, as the same link serves many pages: on
            // page 3, next asks for 4 and previous for 2. Dropping the waiting lines keeps Tick
            // from adding more of the old page.
            const int32 page = mPage.load();
            std::lock_guard guard(mLock);
            mLines.clear();
            mPendingPage = page + (forward ? 1 : -1);
        });
        link->UpdatePreferredSize();
        const float width = link->preferredWidth + (leftAligned ? 40 : 0);
        link->ResizeTo(width, link->preferredHeight, false);
        mOverlay->AddChild(link, -1);
    }
    if (link->IsHiddenSelf())
        link->Show();
    const float x = leftAligned ? at.x : at.x - link->Frame().Width();
    link->MoveTo(CxPoint(x, at.y - link->Frame().Height()), false);
    return link;
}

// The caller holds the view lock and mLock, and page lies within 1 to kLastPage. Clearing
// mPendingPage makes a click count once. Drawing is off until the page is complete, so a return
// added in between would leave it off.
void QuickStartTour::BuildPage(int32 page) {
    mPage.store(page);
    mPendingPage = 0;
    mWindow->EnableDrawing(false);
    RemovePageTexts();
    UILinkView* next = mNextLink;
    UILinkView* previous = mPreviousLink;
    // There is no next link on the last page and no previous one on the first, so clicks do not
    // lead outside the pages. An unneeded link is hidden, not deleted, and PlaceLink shows it
    // again.
    if (page < kLastPage)
        PlaceLink(kNext, "Next \u25B8", CxPoint(mWidth - 20, mHeight), false);
    else if (next != nullptr)
        next->Hide();
    if (page > 1)
        PlaceLink(kPrevious, "\u25C2 Previous", CxPoint(0, mHeight), true);
    else if (previous != nullptr)
        previous->Hide();

    const TourPage& content = Pages()[size_t(page - 1)];
    // The cut-out is asked for each time a page is built. On the last page, or without a cut-out
    // function, the rectangle is made invalid, which has the overlay shade everything.
    mCutout = page < kLastPage && mCutoutFor ? mCutoutFor(page) : CxRect(0, 0, -1, -1);
    static_cast<TourOverlay*>(mOverlay)->cutout = mCutout;
    const bool cut = mCutout.IsValid();
    // A page without a cut-out is laid out round a flat line a quarter of the way down. At 1200 x
    // 800 that is x 300 to 900 at y 200, so a heading placed above ends at 190 and texts placed
    // below start at 210.
    const CxRect around = cut ? mCutout : CxRect(mWidth / 4, mHeight / 4, mWidth * 3 / 4, mHeight / 4);
    const int64 now = SystemTime();

    // The heading, placed by the page's rule.
    UITextView* heading = AddText(content.heading, true, true, kTextColor, CxPoint(0, 0), 40);
    // The heading had to be made first, at 0, 0, because the placing rules need its size. Its
    // width includes the 40 added to the text's own.
    float w = heading->Frame().Width();
    const float h = heading->Frame().Height();
    CxPoint at;
    switch (content.place) {
    case Place::kTopRight:
        at = CxPoint(around.right, around.top);
        break;
    case Place::kLeftOfTop:
        at = CxPoint(around.left - w - 10, around.top);
        break;
    case Place::kBottomLeftUp:
        at = CxPoint(around.left, around.bottom - h - 10);
        break;
    case Place::kAbove:
        at = CxPoint(around.left, around.top - h - 10);
        break;
    case Place::kCentred:
        at = CxPoint(std::floor((mWidth - w) / 2), std::floor((mHeight - h) / 2));
        break;
    }
    // The left edge wins over the right one: for a heading wider than the window mWidth - w is
    // negative, and x becomes 0.
    at.x = std::max(0.0f, std::min(at.x, mWidth - w));
    at.y = std::max(0.0f, at.y);
    // Where the window's edge leaves the page's place no room, the heading would lie over the very part
    // it explains: it goes beside the cut-out's other side, or under it, its arrow turned to point there.
    if (cut && Overlap(CxRect(at.x, at.y, at.x + w, at.y + h), mCutout)) {
        // Take h 40 and a cut-out whose top is 20: kAbove gives 20 - 40 - 10 = -30, which was
        // raised to 0, so the heading would cover y 0 to 40. If the cut-out ends at x 300 and the
        // new heading is 250 wide in a window of 1000, 300 + 10 + 250 fits and the heading moves
        // to 310, 20.
        const std::string words = WithoutArrow(content.heading);
        const std::string right = "\u25C2 " + words;
        const float rightWidth = TextWidth(right, true, true) + 40;
        if (mCutout.right + 10 + rightWidth <= mWidth) {
            heading->SetText(right.c_str(), false);
            at = CxPoint(mCutout.right + 10, mCutout.top);
            w = rightWidth;
        } else {
            const std::string below = "\u25B4 " + words;
            w = TextWidth(below, true, true) + 40;
            heading->SetText(below.c_str(), false);
            // The heading's right end lines up with the cut-out's. If it is wider than the space
            // up to there, it starts at 0 instead.
            at = CxPoint(std::max(0.0f, mCutout.right - w), mCutout.bottom + 10);
        }
        heading->ResizeTo(w, h, false);
    }
    heading->MoveTo(at, false);
    FadeIn(heading, kTextColor, now);

    // mNextLine is the running position of the page's texts. It starts from the cut-out and not
    // from the heading, which may have been moved; the description and then each line push it on.
    switch (content.start) {
    case Start::kBelow:
        mNextLine = CxPoint(around.left, around.bottom + 10);
        break;
    case Start::kTopRight:
        mNextLine = CxPoint(around.right, around.top);
        break;
    case Start::kInsideTopLeft:
        mNextLine = CxPoint(around.left + 20, around.top);
        break;
    }
    // With no items to follow, the description lines up with the heading, which this rule puts to
    // the left of the cut-out.
    if (content.place == Place::kLeftOfTop && content.items.empty())
        mNextLine = CxPoint(at.x, around.bottom + 10);
    if (content.description != nullptr) {
        // A description that leads into items is big and in the main text colour; one that stands
        // alone is small and in the secondary colour.
        UITextView* description =
            AddText(content.description, content.items.empty() ? false : true, false,
                    content.items.empty() ? kSecondaryColor : kTextColor, mNextLine, 40);
        FadeIn(description, content.items.empty() ? kSecondaryColor : kTextColor, now);
        mNextLine.y += description->Frame().Height() + 10;
        if (page == 1)
            mNextLine.x += 32;
    }
    // The website is a setting; without one there is nothing to point to, nor a line that promises it.
    if (page == kLastPage && !mWebsite.empty()) {
        // Created at x 0 and centred afterwards, because its width is known only once the view
        // exists.
        UITextView* more = AddText("You will find more resources on our website:", true, false, kTextColor,
                                   CxPoint(0, at.y + h), 0);
        more->MoveTo(CxPoint(std::floor((mWidth - more->Frame().Width()) / 2), at.y + h), false);
        FadeIn(more, kTextColor, now);
        {
            // The link does not go through AddText or FadeIn, so it shows in full colour at once
            // and PageTexts does not list it. Its name still lets RemovePageTexts delete it. It is
            // sized and placed before AddChild, while its preferred size is still set.
            auto* site = new UILinkView(mWebsite.c_str(), mWebsite.c_str(), TourFont(true, false),
                                        kAccentColor, BlendColor(kAccentColor, 0x60FFFFFF), true);
            site->SetName(kInfo);
            site->UpdatePreferredSize();
            site->ResizeTo(site->preferredWidth + 40, site->preferredHeight, false);
            site->MoveTo(CxPoint(std::floor((mWidth - site->preferredWidth - 40) / 2),
                                 at.y + h + more->Frame().Height() + 20),
                         false);
            mOverlay->AddChild(site, -1);
        }
    }
    mLineStepRight = content.stepRight;
    // Items are queued here and turned into views by Tick. Page 1 has a description and eight
    // items, due 500000, 1000000 and so on up to 4000000 after now. Without a description the
    // first item is due immediately.
    int64 due = now + (content.description != nullptr ? kLineGap : 0);
    // The lines over the workspace follow its colour: light texts with no outline on a dark one, black
    // ones outlined in white on a light one.
    const bool overWorkspace = content.start == Start::kInsideTopLeft;
    const bool darkWorkspace = ColorLuminance(CxColor(ColorManager::Resolve(kWorkspaceRole))) < kDarkBelow;
    for (const char* item : content.items) {
        Line line{due,   item,  kTextColor, kSecondaryColor, kTextColor, kSecondaryColor, content.bigItems,
                  false, false, 0};
        if (overWorkspace) {
            line.outlined = true;
            line.outlineColor = darkWorkspace ? 0 : 0xFFFFFF;
            line.firstColor = darkWorkspace ? kTextColor : kBlack;
            line.secondColor = darkWorkspace ? kSecondaryColor : kBlack;
            line.firstFade = line.secondFade = darkWorkspace ? kTextColor : kBlack;
        }
        mLines.push_back(line);
        due += kLineGap;
    }
    mWindow->EnableDrawing(true);
    mWindow->InvalidateAll();
    // The layer keeps its own picture: it is drawn again only when its view is invalidated.
    mOverlay->Invalidate(0);
}

void QuickStartTour::AddLine(const Line& line) {
    // Without a '\r' split is npos, and substr(0, npos) takes the whole text as the first part.
    const size_t split = line.text.find('\r');
    const std::string first = line.text.substr(0, split);
    const uint32* outline = line.outlined ? &line.outlineColor : nullptr;
    UITextView* head = AddText(first, line.bigFirst, false, line.firstColor, mNextLine, 40, outline);
    FadeIn(head, line.firstFade, SystemTime());
    float height = head->Frame().Height();
    // With mNextLine at 100, 200, parts 40 and 30 high and a step of 32, the second part goes to
    // 130, 240 and the next line starts at 132, 270.
    if (split != std::string::npos) {
        UITextView* second = AddText(line.text.substr(split + 1), line.bigSecond, false, line.secondColor,
                                     CxPoint(mNextLine.x + 30, mNextLine.y + height), 0, outline);
        FadeIn(second, line.secondFade, SystemTime());
        height += second->Frame().Height();
    }
    mNextLine.y += height;
    mNextLine.x += mLineStepRight;
}

void QuickStartTour::Tick() {
    // When the view lock is not obtained there is nothing to release. A skipped step loses
    // nothing, because due times and fades are measured against the clock and not counted in
    // ticks.
    if (mEnding.load() || mWindow == nullptr || !TryLockViews(mWindow))
        return;
    {
        std::lock_guard guard(mLock);
        const int64 now = SystemTime();
        const int32 page = mPage.load();
        if (mOverlay != nullptr && page != kClosed) {
            // A requested page comes before the introduction's timing, so a click is not held up
            // by it. BuildPage clears the request, which keeps the next tick from building the
            // page again.
            if (mPendingPage >= 1 && mPendingPage <= kLastPage) {
                BuildPage(mPendingPage);
            } else if (page == kIntroduction) {
                if (mHintDue != 0 && now >= mHintDue) {
                    mHintDue = 0;
                    UITextView* hint = AddText("Press 'Esc' or the close button to exit...", true, false,
                                               kAccentColor, CxPoint(0, 0), 0);
                    hint->MoveTo(CxPoint(std::floor((mWidth - hint->Frame().Width()) / 2),
                                         mHeight - 20 - hint->Frame().Height()),
                                 false);
                    FadeIn(hint, kAccentColor, now);
                }
                // After a long wait both times may have passed in the same tick. The hint is then
                // made and at once removed by BuildPage, which empties the fade list too, so no
                // fade is left pointing at it.
                if (mFirstPageDue != 0 && now >= mFirstPageDue) {
                    mFirstPageDue = 0;
                    BuildPage(1);
                }
            }
            // The lines were queued in order of their due times, so looking at the front one is
            // enough. A late tick adds several at once, each below the one before.
            while (!mLines.empty() && mLines.front().due <= now) {
                AddLine(mLines.front());
                mLines.erase(mLines.begin());
            }
            for (auto fade = mFades.begin(); fade != mFades.end();) {
                const int64 elapsed = std::min(now - fade->start, kFadeTime);
                // Halfway, 500000 * 255 / 1000000 gives alpha 127, and the full time gives 255.
                // The lower limit of 1 matters in the first moments, and for a line just added
                // whose start is later than this tick's now, which makes elapsed negative. Alpha 0
                // would turn the colour into a role.
                const uint32 alpha = uint32(std::max<int64>(elapsed * 255 / kFadeTime, 1));
                fade->text->SetTextColor((fade->color & 0xFFFFFF) | alpha << 24);
                fade->text->Invalidate(0);
                // A text that has reached full alpha leaves the list and is not invalidated on
                // later ticks. erase returns the entry that follows, so none is skipped.
                fade = elapsed >= kFadeTime ? mFades.erase(fade) : fade + 1;
            }
        }
    }
    // Releases the lock taken by TryLockViews. The guard on mLock ended with the inner block, so
    // the locks are given back in reverse order.
    mWindow->ViewLock().unlock();
}
