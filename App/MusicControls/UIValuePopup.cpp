/*
 * Extends the list selector with a numeric range. Typing, stepping and choosing from the menu all
 * end in the virtual Select, which looks the value up in the list or, once SetRange has been
 * called, clamps it and prints it as the label. Select reports nothing itself; the input paths
 * call Notify afterwards.
 */
#include "App/MusicControls/UIValuePopup.h"

#include "CORVEX/UtilityKit/NumberFormat.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

UIValuePopup::UIValuePopup(uint32 optionFlags) : ValueSelector(optionFlags) {
    // The arrows need the spin face; without them the plain pop-up's.
    SetFaceStyle((optionFlags & kArrows) != 0 ? kFaceSpin : kFacePopup);
}

void UIValuePopup::AddItem(int32 value, const char* text) {
    AddEntry(value, text);
    MeasureAgain();
}

void UIValuePopup::AddChangeCallback(ChangeCallback& callback) {
    ChangeCallback taken = std::move(callback);
    // A moved-from std::function has unspecified content, so it is emptied explicitly.
    callback = nullptr;
    AddChangeCallback(std::move(taken));
}

void UIValuePopup::AddChangeCallback(ChangeCallback&& callback) {
    if (!callback)
        return;
    AddCallback([callback = std::move(callback)](ValueSelector* selector) {
        callback(static_cast<UIValuePopup*>(selector));
    });
}

void UIValuePopup::SetRange(int32 minimum, int32 maximum, const char* format) {
    mRangeMode = true;
    mMinimum = std::min(minimum, maximum);
    mMaximum = std::max(minimum, maximum);
    mFormat = format != nullptr ? format : "%d";
}

void UIValuePopup::Select(int32 value) {
    if (!mRangeMode) {
        ValueSelector::Select(value);
        return;
    }
    SizeOnce();
    const int32 kept = std::clamp(value, mMinimum, mMaximum);
    SetValueOnly(kept);
    SetLabel(FormatNumber(mFormat.Text(), double(kept)).Text(), true);
}

bool UIValuePopup::Step(bool up) {
    if (!mRangeMode)
        return ValueSelector::Step(up);
    const bool forward = up != ((flags & kBackwards) != 0);
    const int32 before = Value();
    // Testing the bounds first keeps before + 1 from overflowing. With a range of 10 to 20 and 0
    // shown, a forward step selects 1, which Select clamps to 10.
    if ((forward && before >= mMaximum) || (!forward && before <= mMinimum))
        return false;
    Select(forward ? before + 1 : before - 1);
    return true;
}

void UIValuePopup::TypedText(const CxString& text) {
    SetValueFromText(text, true);
}

void UIValuePopup::SetValueFromText(const CxString& text, bool accepted) {
    // Taken before Notify, since a callback may remove this control from its window.
    UIWindow* window = Window();
    if (!accepted || text.Length() == 0) {
        Invalidate(0);
        return;
    }
    const double typed = std::strtod(text.Text(), nullptr);
    const double cut = std::isfinite(typed) ? std::trunc(typed) : 0.0;
    // Clamped while still a double, because casting an out-of-range double is undefined. In a
    // range of 0 to 127, "200.9" arrives here as 200 and Select keeps 127.
    Select(int32(std::clamp(cut, -2147483648.0, 2147483647.0)));
    Notify();
    if (window != nullptr && window->ContainsView(this))
        Invalidate(0);
}
