#pragma once
// A choice control: a caption and a set of labelled choices, of which one value is selected (or, in
// bit-flag mode, the union of the selected choices' masks). It can be linked to an int32 variable that
// always holds its value. Until the button row and popup presentations exist, the control lays its
// choices out as a grid of equal cells in the given number of columns.

#include "App/MusicControls/UIValueInfo.h"
#include "Duolith/Views/UIView.h"

#include <functional>
#include <vector>

class UIUniversalController : public UIView {
public:
    // Called with the control and 0 after the user changed the value.
    using ChangeFunction = std::function<void(UIUniversalController*, int32)>;

    static constexpr int32 kModeOneValue = 1;
    static constexpr int32 kModeBitFlags = 3;
    static constexpr float kCaptionGap = 10.0f;
    static constexpr float kChoicePadding = 12.0f;
    static constexpr float kRowHeight = 24.0f;

    // Mode 3 is bit-flag mode; any other mode selects exactly one value. Choices are laid out in the given
    // number of columns (at least one).
    UIUniversalController(int32 mode, int32 columns);

    // A copy of the caption; null removes it.
    UIUniversalController* SetLabel(const char* text);
    UIUniversalController* SetLabelWidth(float width);
    UIUniversalController* AddChoice(const char* label, int32 value);
    UIUniversalController* ClearChoices();
    // Binds the variable (null unbinds) and takes its value.
    UIUniversalController* LinkValue(int32* variable);
    // Moves the function object into the change callback.
    void SetCallback(ChangeFunction&& function);
    // Stores into the linked variable and the own value; calls no change callback.
    void SetValue(int32 newValue);
    // The linked variable's value when linked, else the own value.
    int32 GetValue() const;

    // What a user's pick of choice index does: in bit-flag mode the choice's mask toggles, otherwise the
    // choice's value is selected; then the change callback runs. False for an index out of range.
    bool SelectChoice(int32 index);
    // Whether the choice at index shows as selected for the current value.
    bool IsChoiceSelected(int32 index) const;

    int32 Mode() const { return mode; }
    int32 Columns() const { return columns; }
    const char* Caption() const { return hasCaption ? caption.Text() : nullptr; }
    float LabelWidth() const { return labelWidth; }
    int32 CountChoices() const { return int32(choices.size()); }
    const UIValueInfo* ChoiceAt(int32 index) const;
    int32* LinkedValue() const { return linked; }
    bool HasCallback() const { return bool(changeFunction); }

    void CalcSizes() override;

private:
    void Notify(int32 newValue);

    int32 mode;
    int32 columns;
    CxString caption;
    bool hasCaption = false;
    float labelWidth = 0.0f;
    std::vector<UIValueInfo> choices;
    int32* linked = nullptr;
    int32 value = 0;
    ChangeFunction changeFunction;
};
