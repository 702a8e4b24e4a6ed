/*
 * Keeps labels and values in two lists of equal length, whose shared position is the number the
 * base selector works with. Setting a value stores the raw text first and then selects its item,
 * so reading it back falls through to that text when nothing matches. Free-text steps and matching
 * typed entries go through the same setter.
 */
#include "App/MusicControls/UIItemSelector.h"

#include <strings.h>

#include <cstring>
#include <string>

namespace {

const char* TextOf(const CxString& text) {
    return text.Text() != nullptr ? text.Text() : "";
}

bool IsHeading(const CxString& label) {
    return std::strncmp(TextOf(label), "--", 2) == 0;
}

} // namespace

UIItemSelector::UIItemSelector(uint32 selectorFlags) : ValueSelector(selectorFlags) {
    if ((selectorFlags & kArrows) == 0)
        SetFaceStyle(kFacePopup);
    // No item is selected at first, so ItemValue gives the free text until a value is set.
    Select(-1);
}

void UIItemSelector::AddItem(const char* label, const char* value) {
    // Taken before the lists grow, so that the entry's number equals the position its label and
    // value get.
    const int32 index = int32(mValues.size());
    AddEntry(index, label);
    mLabels.emplace_back(label != nullptr ? label : "");
    mValues.emplace_back(value != nullptr ? value : "");
}

int32 UIItemSelector::IndexOfItemValue(const char* value) const {
    // The first match wins when items share a value, and case counts here, unlike in TypedText.
    for (size_t i = 0; i < mValues.size(); ++i)
        if (!IsHeading(mLabels[i]) && std::strcmp(TextOf(mValues[i]), value) == 0)
            return int32(i);
    return -1;
}

void UIItemSelector::SetItemValue(const char* value) {
    const char* text = value != nullptr ? value : "";
    mFreeValue.SetTo(text);
    Select(IndexOfItemValue(text));
}

const char* UIItemSelector::ItemValue() const {
    const int32 index = Value();
    if (index >= 0 && index < int32(mValues.size()))
        return TextOf(mValues[size_t(index)]);
    return TextOf(mFreeValue);
}

void UIItemSelector::AddItemCallback(ItemCallback callback) {
    AddCallback([callback = std::move(callback)](ValueSelector* selector) {
        callback(static_cast<UIItemSelector*>(selector));
    });
}

bool UIItemSelector::Step(bool up) {
    if (!freeText)
        return ValueSelector::Step(up);
    // Built as a separate string because ItemValue may point into mFreeValue, which SetItemValue
    // overwrites.
    const std::string stepped = std::string(ItemValue()) + TextOf(stepText);
    SetItemValue(stepped.c_str());
    return true;
}

void UIItemSelector::TypedText(const CxString& text) {
    if (text.Length() == 0)
        return;
    for (size_t i = 0; i < mValues.size(); ++i) {
        if (IsHeading(mLabels[i]))
            continue;
        if (strcasecmp(TextOf(mLabels[i]), TextOf(text)) == 0 ||
            strcasecmp(TextOf(mValues[i]), TextOf(text)) == 0) {
            SetItemValue(TextOf(mValues[i]));
            break;
        }
    }
    // Also a text naming no item is reported, as every accepted entry is.
    Notify();
}
