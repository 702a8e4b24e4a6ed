/*
 * Turns mouse, wheel, menu and typed input into a selected value and reports it. Input reaches
 * Step, ChooseFromMenu or TypedText, which call the virtual Select to store the value and show its
 * label, so a subclass can change what a value means by overriding Select. Select and Step stay
 * silent; Notify is called separately, which lets a held arrow take many steps and report once.
 * The value is the state kept, not an index, so the entry is looked up again when needed.
 */
#include "App/MusicControls/ValueSelector.h"
#include "App/Generation/SpinArrows.h"

#include "Duolith/HelpTimer.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Windows/UIWindow.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32 kBehaviour = 1024;
// The first repeat waits 400 ms, the second 200 ms, each later one 10 ms less, down to 50 ms.
int64 NextRepeatDelay(int32& step) {
    // The caller's counter starts at 0. The third call gives 190 ms, and the seventeenth reaches
    // the floor with 200 - 15 * 10 = 50. The result is in microseconds.
    ++step;
    const int64 milliseconds = step == 1 ? 400 : std::max<int64>(50, 200 - int64(step - 2) * 10);
    return milliseconds * 1000;
}

} // namespace

ValueSelector::ValueSelector(uint32 selectorFlags)
    : UIControl(CxRect(0, 0, 1, 1), nullptr, "", nullptr, nullptr), flags(selectorFlags),
      mMenu(std::make_unique<UIMenu>()) {
    SetStyle(kBehaviour);
    SetFaceStyle(kFaceSpin);
    SetFlags((Flags() & ~kMinWidthFollowsLabel) | kMinHeightFollowsLabel);
}

ValueSelector::~ValueSelector() {
    // A pending wheel deadline must not find the selector.
    ++mWheelSerial;
}

void ValueSelector::AddEntry(int32 value, const char* name) {
    Entry entry;
    const char* text = name != nullptr ? name : "";
    // The length is limited before the cast, so a huge one cannot wrap. Adding an entry does not
    // renew a width already measured; that takes MeasureAgain.
    entry.name.SetTo(text, int32(std::min<size_t>(std::strlen(text), kMaxNameLength)));
    entry.value = value;
    mEntries.push_back(std::move(entry));
}

bool ValueSelector::Skipped(const Entry& entry) {
    return std::strncmp(entry.name.Text(), "--", 2) == 0;
}

// Headings and separators carry values too but are passed over here. Of several entries with the
// same value the first counts, also as the starting point for Step.
int32 ValueSelector::IndexOfValue(int32 value) const {
    for (size_t i = 0; i < mEntries.size(); ++i)
        if (!Skipped(mEntries[i]) && mEntries[i].value == value)
            return int32(i);
    return -1;
}

const char* ValueSelector::ShownName() const {
    const int32 index = IndexOfValue(mValue);
    return index >= 0 ? mEntries[size_t(index)].name.Text() : kInvalid;
}

void ValueSelector::SizeOnce() {
    if (mSized)
        return;
    mSized = true;
    // The preferred width fits the longest entry, whichever entry is shown.
    const char* longest = mEntries.empty() ? kInvalid : mEntries[0].name.Text();
    // Longest means text length, not drawn width, and headings count with their dashes.
    for (const Entry& entry : mEntries)
        if (entry.name.Length() > int32(std::strlen(longest)))
            longest = entry.name.Text();
    SetWidestLabel(longest);
    float minW = 0, maxW = 0, minH = 0, maxH = 0, weight = 0, alignment = 0;
    GetSizeLimits(&minW, &maxW, &minH, &maxH, &weight, &alignment);
    // Just the width limits change; the height limits, weight and alignment go back as read.
    SetSizeLimits(1, 4096, minH, maxH, weight, alignment);
}

void ValueSelector::Select(int32 value) {
    SizeOnce();
    // A value without an entry is stored all the same. It shows as invalid, and Step returns false
    // until a listed value is selected.
    mValue = value;
    SetLabel(ShownName(), true);
}

void ValueSelector::AddCallback(Callback callback, int32 position) {
    if (position < 0 || position >= int32(mCallbacks.size()))
        mCallbacks.push_back(std::move(callback));
    else
        mCallbacks.insert(mCallbacks.begin() + position, std::move(callback));
}

void ValueSelector::Notify() {
    // Copies: a callback may rebuild the page that holds the selector.
    const std::vector<Callback> callbacks = mCallbacks;
    // A callback added during this round is first called at the next Notify. Empty ones are
    // skipped because AddCallback accepts them.
    for (const Callback& callback : callbacks)
        if (callback)
            callback(this);
}

bool ValueSelector::Step(bool up) {
    const int32 index = IndexOfValue(mValue);
    if (index < 0)
        return false;
    const bool forward = up != ((flags & kBackwards) != 0);
    // With entries A, "--", B, a forward step from A passes index 1 and selects B; another returns
    // false, as the list does not wrap around.
    for (int32 i = forward ? index + 1 : index - 1; i >= 0 && i < int32(mEntries.size());
         i += forward ? 1 : -1)
        if (!Skipped(mEntries[size_t(i)])) {
            Select(mEntries[size_t(i)].value);
            return true;
        }
    return false;
}

// Gives one row per entry, separators included, because ChooseFromMenu takes the row's index as
// the entry's index. The old menu is destroyed, so a pointer from Menu() does not outlive this
// call.
void ValueSelector::BuildMenu() {
    mMenu = std::make_unique<UIMenu>();
    for (const Entry& entry : mEntries) {
        // This exact test must come before Skipped, which matches separators as well as headings.
        if (entry.name == "--") {
            mMenu->AddSeparator();
            continue;
        }
        const bool heading = Skipped(entry);
        auto* item =
            new UIMenuItem(heading ? entry.name.Text() + 2 : entry.name.Text(), UIMenuItem::Callback());
        item->SetEnabled(!heading);
        item->SetMarked(!heading && entry.value == mValue);
        mMenu->AddItem(item);
    }
}

void ValueSelector::ChooseFromMenu(int32 index) {
    if (index < 0 || index >= int32(mEntries.size()) || Skipped(mEntries[size_t(index)]))
        return;
    mLastMenuIndex = index;
    Select(mEntries[size_t(index)].value);
    Notify();
}

void ValueSelector::TypedText(const CxString& text) {
    if (text.Length() == 0)
        return;
    const double typed = std::strtod(text.Text(), nullptr);
    // "-3.7" becomes -3; text without a number, infinity and NaN become 0. The clamp below keeps
    // the cast defined.
    const double cut = std::isfinite(typed) ? std::trunc(typed) : 0.0;
    Select(int32(std::clamp(cut, -2147483648.0, 2147483647.0)));
    Notify();
}

CxRect ValueSelector::FaceRect() const {
    return FaceRectInWindow(*this);
}

int32 ValueSelector::ArrowAt(CxPoint point) const {
    const CxRect face = FaceRect();
    // The arrows take up the face's height less 4 at the right end: on a face from 0 to 100 that
    // is 20 high, x must be above 84.
    if (!(point.x > face.right + 4 - face.Height()))
        return kNoArrow;
    return point.y < face.top + std::round(face.Height() / 2) ? kUpperArrow : kLowerArrow;
}

void ValueSelector::SetArrowState(int32 state) {
    mArrowState.store(state);
    SetSpinState(state);
}

void ValueSelector::MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32) {
    if (!FaceRect().Contains(point))
        return;
    CancelPendingHelp();
    UIWindow* window = Window();
    if (buttons == 1 && (flags & kArrows) != 0) {
        if (const int32 arrow = ArrowAt(point); arrow != kNoArrow) {
            // Compared after the hold, so a hold that ends on the starting value reports nothing
            // and a long one reports once.
            const int32 before = mValue;
            int32 repeats = 0;
            HoldArrow(
                *this, point, arrow, [this](int32 state) { SetArrowState(state); },
                [this, arrow] { Step(arrow == kUpperArrow); },
                [&repeats] { return NextRepeatDelay(repeats); });
            if (mValue != before)
                Notify();
            Invalidate(0);
            return;
        }
    }
    // The arrows were tested first, so quick clicks on them still step. A left double click ends
    // here even when typing is off, and so does not open the menu a second time.
    if (buttons == 1 && clicks == 2) {
        if ((flags & kDoubleClickTypes) != 0)
            StartTyping();
        return;
    }
    const bool menu = buttons == 1 ? (flags & kLeftClickMenu) != 0 : (flags & kOtherClickMenu) != 0;
    if (!menu || window == nullptr)
        return;
    BuildMenu();
    // The entry chosen last time comes to lie over the selector.
    const CxPoint corner = window->ConvertToScreen(CxPoint(FaceRect().left, FaceRect().top));
    // With the selector at y 300 and the remembered row 60 below the menu's top, the menu opens at
    // 240. The minimum of 1 keeps its top edge on the screen.
    const float top = std::max(1.0f, corner.y - mMenu->RowTop(mLastMenuIndex));
    if (UIMenuItem* chosen = mMenu->Go(CxPoint(corner.x, top), window))
        ChooseFromMenu(mMenu->IndexOf(chosen));
}

bool ValueSelector::MouseUp(CxPoint) {
    ReleaseArrow(*this, mArrowState, [this](int32 arrow) { SetArrowState(arrow); });
    return true;
}

void ValueSelector::MouseWheel(CxPoint point, float delta, uint32) {
    WheelOverFace(
        *this, FaceRect(), point, delta, mWheelSerial, [this](int32 arrow) { SetArrowState(arrow); },
        [this](bool up) {
            Step(up);
            Notify();
        });
}

void ValueSelector::StartTyping() {
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    // The selector and a pixel around it are drawn before the box covers it.
    Invalidate(1);
    const CxRect screen = window->ConvertRectToScreen(Frame());
    window->StartTextEdit(
        CxRect(screen.left + 2, screen.top + 2, screen.right - 2, screen.bottom - 2), "",
        [this, window](CxString typed, bool accepted) {
            // The selector may have left the window while the box was open, so this check comes
            // before any member is used.
            if (!accepted || !window->ContainsView(this))
                return;
            // The views stay locked while TypedText changes the label and runs the callbacks. If
            // the lock fails, the typed text is dropped.
            if (window->LockViews()) {
                TypedText(typed);
                window->UnlockViews();
            }
        },
        nullptr, false, nullptr, true);
}
