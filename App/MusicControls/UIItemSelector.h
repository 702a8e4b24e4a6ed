#pragma once
// UIItemSelector: a selector over (label, value) items whose values are texts, such as the generator a
// phrase is converted to. It steps, opens its menu and types as ValueSelector does (the item's index is
// the selector's number); a label starting with "--" is a disabled heading that steps skip. A typed text
// equal to an item's label or value (in any case) selects that item. In free-text mode a step appends the
// step text to the value instead of moving to another item.

#include "App/MusicControls/ValueSelector.h"

#include <functional>
#include <vector>

class UIItemSelector : public ValueSelector {
public:
    using ItemCallback = std::function<void(UIItemSelector*)>;

    // The flags are ValueSelector's; without the arrows the selector has a pop-up's face.
    explicit UIItemSelector(uint32 flags);

    void AddItem(const char* label, const char* value);
    // Shows the first selectable item of the value, else "<Invalid>"; no callbacks.
    void SetItemValue(const char* value);
    // The current item's value (in free-text mode, or for no item, the value as set).
    const char* ItemValue() const;
    int32 CountItems() const { return int32(mValues.size()); }
    void AddItemCallback(ItemCallback callback);

    bool Step(bool up) override;
    void TypedText(const CxString& text) override;

    bool freeText = false;
    CxString stepText;

private:
    int32 IndexOfItemValue(const char* value) const;

    std::vector<CxString> mLabels;
    std::vector<CxString> mValues;
    // The value when no item holds it.
    CxString mFreeValue;
};
