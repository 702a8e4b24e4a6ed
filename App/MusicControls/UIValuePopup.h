#pragma once
// UIValuePopup: a pop-up of (text, integer value) items showing the selected one. It steps, opens its menu
// and types a value as ValueSelector does; without the arrows it has a plain pop-up's face. In range mode
// any whole number from the minimum to the maximum may be typed or stepped to, shown with the format.
// Every change the user makes is reported to the change callbacks, in the order they were added.

#include "App/MusicControls/ValueSelector.h"

#include <functional>

class UIValuePopup : public ValueSelector {
public:
    using ChangeCallback = std::function<void(UIValuePopup*)>;

    // The option flags are ValueSelector's.
    explicit UIValuePopup(uint32 optionFlags);

    // Appends an item; the preferred width is measured again from the longest item when next shown.
    void AddItem(int32 value, const char* text);
    // Shows the item of that value (the format in range mode) without calling the callbacks.
    void SelectValue(int32 value) { Select(value); }
    // The callback is moved in (the argument is left empty).
    void AddChangeCallback(ChangeCallback& callback);
    void AddChangeCallback(ChangeCallback&& callback);
    // Values typed or stepped to are kept inside [minimum, maximum] and shown with the printf format of
    // one number ("%d").
    void SetRange(int32 minimum, int32 maximum, const char* format);
    bool InRangeMode() const { return mRangeMode; }
    // Ends the in-place entry: a text not accepted or empty changes nothing; otherwise the number it reads
    // (cut toward zero) is shown as by SelectValue and the callbacks are called.
    void SetValueFromText(const CxString& text, bool accepted);

    void Select(int32 value) override;
    bool Step(bool up) override;
    void TypedText(const CxString& text) override;

private:
    bool mRangeMode = false;
    int32 mMinimum = 0;
    int32 mMaximum = 0;
    CxString mFormat;
};
