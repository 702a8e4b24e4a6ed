#include "CORVEX/ApplicationKit/PreferenceItem.h"

#include "CORVEX/ApplicationKit/DataItem.h"
#include "CORVEX/ApplicationKit/Object.h"
#include "CORVEX/ApplicationKit/PreferenceCollection.h"

// Defined with the collection.
extern PreferenceCollection* gGlobalPreferenceCollection;

namespace {

// Deletes an owner's collection when the owner goes: the owner's destructor deletes the objects
// registered through AddOwnedObject, and this one keeps its own address in the field it registers.
class CollectionKeeper : public Object {
public:
    explicit CollectionKeeper(PreferenceCollection* collection) : collection(collection) {}
    ~CollectionKeeper() override { delete collection; }

    PreferenceCollection* collection;
    Object* self = this;
};

} // namespace

void PreferenceItem::SetTexts(const char* groupText, const char* labelText, const char* helpText) {
    group.SetTo(groupText);
    label.SetTo(labelText);
    if (helpText != nullptr)
        help.SetTo(helpText);
}

void PreferenceItem::ReadChoices(const char* firstText, int32 firstValue, va_list* pairs) {
    choices.ownsItems = true;
    choices.AddItem(new PreferenceChoice{CxString(firstText), firstValue});
    while (choices.CountItems() < kMaxChoices) {
        const char* text = va_arg(*pairs, const char*);
        if (text == nullptr)
            break;
        if (text[0] == ':') {
            help.SetTo(text + 1);
            break;
        }
        const int32 value = va_arg(*pairs, int32);
        choices.AddItem(new PreferenceChoice{CxString(text), value});
    }
}

void PreferenceItem::Register(Object* owner) {
    if (owner == nullptr) {
        if (gGlobalPreferenceCollection == nullptr)
            gGlobalPreferenceCollection = new PreferenceCollection();
        collection = gGlobalPreferenceCollection;
    } else {
        collection = PreferenceCollection::Of(owner);
        if (collection == nullptr) {
            collection = new PreferenceCollection();
            owner->AddCollection(new DataItem(static_cast<void*>(collection), kCollectionName));
            auto* keeper = new CollectionKeeper(collection);
            owner->AddOwnedObject(&keeper->self);
        }
    }
    collection->AddItem(this);
}

// The items without a change function are the same items with an empty one.
PreferenceItem::PreferenceItem(Object* owner, int32* variable, const char* groupText, const char* labelText,
                               const char* helpText)
    : PreferenceItem(owner, variable, groupText, labelText, ChangeCallback(), helpText) {}

PreferenceItem::PreferenceItem(Object* owner, int32* variable, const char* groupText, const char* labelText,
                               ChangeCallback callback, const char* helpText)
    : intValue(variable), kind(kPreferenceSwitch), changeCallback(std::move(callback)) {
    SetTexts(groupText, labelText, helpText);
    Register(owner);
}

PreferenceItem::PreferenceItem(Object* owner, int32* variable, const char* groupText, const char* labelText,
                               int32 minimum, int32 maximum, const char* helpText)
    : PreferenceItem(owner, variable, groupText, labelText, ChangeCallback(), minimum, maximum, helpText) {}

PreferenceItem::PreferenceItem(Object* owner, int32* variable, const char* groupText, const char* labelText,
                               ChangeCallback callback, int32 minimum, int32 maximum, const char* helpText)
    : intValue(variable), intMinimum(minimum), intMaximum(maximum), kind(kPreferenceInteger),
      changeCallback(std::move(callback)) {
    SetTexts(groupText, labelText, helpText);
    Register(owner);
}

PreferenceItem::PreferenceItem(Object* owner, float* variable, const char* groupText, const char* labelText,
                               const char* formatText, float minimum, float maximum, const char* helpText)
    : PreferenceItem(owner, variable, groupText, labelText, ChangeCallback(), formatText, minimum, maximum,
                     helpText) {}

PreferenceItem::PreferenceItem(Object* owner, float* variable, const char* groupText, const char* labelText,
                               ChangeCallback callback, const char* formatText, float minimum, float maximum,
                               const char* helpText)
    : format(formatText), floatValue(variable), numberMinimum(minimum), numberMaximum(maximum),
      kind(kPreferenceNumber), changeCallback(std::move(callback)) {
    SetTexts(groupText, labelText, helpText);
    Register(owner);
}

PreferenceItem::PreferenceItem(Object* owner, int32* variable, const char* groupText, const char* labelText,
                               ChangeCallback callback, const char* formatText, int32 minimum, int32 maximum,
                               const char* helpText)
    : format(formatText), intValue(variable), intMinimum(minimum), intMaximum(maximum),
      kind(kPreferenceFormattedInteger), changeCallback(std::move(callback)) {
    SetTexts(groupText, labelText, helpText);
    Register(owner);
}

PreferenceItem::PreferenceItem(Object* owner, int32* variable, const char* groupText, const char* labelText,
                               const char* firstText, int32 firstValue, ...)
    : intValue(variable), kind(kPreferenceChoice) {
    SetTexts(groupText, labelText, nullptr);
    va_list pairs;
    va_start(pairs, firstValue);
    ReadChoices(firstText, firstValue, &pairs);
    va_end(pairs);
    Register(owner);
}

PreferenceItem::PreferenceItem(Object* owner, int32* variable, const char* groupText, const char* labelText,
                               ChangeCallback callback, const char* firstText, int32 firstValue, ...)
    : intValue(variable), kind(kPreferenceChoice), changeCallback(std::move(callback)) {
    SetTexts(groupText, labelText, nullptr);
    va_list pairs;
    va_start(pairs, firstValue);
    ReadChoices(firstText, firstValue, &pairs);
    va_end(pairs);
    Register(owner);
}

PreferenceItem::PreferenceItem(Object* owner, int32* variable, const char* groupText, const char* labelText,
                               int32, const char* firstText, int32 firstMask, ...)
    : intValue(variable), kind(kPreferenceFlags) {
    SetTexts(groupText, labelText, nullptr);
    va_list pairs;
    va_start(pairs, firstMask);
    ReadChoices(firstText, firstMask, &pairs);
    va_end(pairs);
    Register(owner);
}

PreferenceItem::~PreferenceItem() {
    if (collection != nullptr)
        collection->RemoveItem(static_cast<const void*>(this));
}
