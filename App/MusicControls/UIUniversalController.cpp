#include "App/MusicControls/UIUniversalController.h"

#include "Duolith/Views/TextMeasure.h"

#include <algorithm>

UIUniversalController::UIUniversalController(int32 mode, int32 columns)
    : UIView(kKindRow, nullptr, 0, 0), mode(mode), columns(std::max(columns, 1)) {
    SetSpacing(0);
}

UIUniversalController* UIUniversalController::SetLabel(const char* text) {
    hasCaption = text != nullptr;
    caption.SetTo(text);
    RequestRelayout();
    return this;
}

UIUniversalController* UIUniversalController::SetLabelWidth(float width) {
    labelWidth = width;
    RequestRelayout();
    return this;
}

UIUniversalController* UIUniversalController::AddChoice(const char* label, int32 choiceValue) {
    UIValueInfo info;
    info.label.SetTo(label);
    info.value = choiceValue;
    choices.push_back(std::move(info));
    RequestRelayout();
    return this;
}

UIUniversalController* UIUniversalController::ClearChoices() {
    choices.clear();
    RequestRelayout();
    return this;
}

UIUniversalController* UIUniversalController::LinkValue(int32* variable) {
    linked = variable;
    if (variable != nullptr)
        value = *variable;
    return this;
}

void UIUniversalController::SetCallback(ChangeFunction&& function) {
    changeFunction = std::move(function);
    function = nullptr;
}

void UIUniversalController::SetValue(int32 newValue) {
    if (linked != nullptr)
        *linked = newValue;
    value = newValue;
}

int32 UIUniversalController::GetValue() const {
    return linked != nullptr ? *linked : value;
}

const UIValueInfo* UIUniversalController::ChoiceAt(int32 index) const {
    if (index < 0 || index >= CountChoices())
        return nullptr;
    return &choices[size_t(index)];
}

bool UIUniversalController::SelectChoice(int32 index) {
    const UIValueInfo* choice = ChoiceAt(index);
    if (choice == nullptr)
        return false;
    Notify(mode == kModeBitFlags ? GetValue() ^ choice->value : choice->value);
    return true;
}

bool UIUniversalController::IsChoiceSelected(int32 index) const {
    const UIValueInfo* choice = ChoiceAt(index);
    if (choice == nullptr)
        return false;
    return mode == kModeBitFlags ? (GetValue() & choice->value) != 0 : GetValue() == choice->value;
}

void UIUniversalController::Notify(int32 newValue) {
    SetValue(newValue);
    if (changeFunction)
        changeFunction(this, 0);
}

void UIUniversalController::CalcSizes() {
    float captionWidth = 0.0f;
    if (hasCaption)
        captionWidth = labelWidth > 0 ? std::max(labelWidth, kCaptionGap)
                                      : TextMeasure::Width(caption.Text()) + kCaptionGap;
    float cellWidth = 0.0f;
    for (const UIValueInfo& choice : choices)
        cellWidth = std::max(cellWidth, TextMeasure::Width(choice.label.Text()) + kChoicePadding);
    const int32 count = std::max(CountChoices(), 1);
    const int32 shownColumns = std::min(columns, count);
    const int32 rows = (count + shownColumns - 1) / shownColumns;
    preferredWidth = captionWidth + float(shownColumns) * cellWidth;
    preferredHeight = float(rows) * kRowHeight;
    minWidth = captionWidth + cellWidth;
    maxWidth = 6000.0f;
    minHeight = maxHeight = preferredHeight;
    ApplySizeRules();
}
