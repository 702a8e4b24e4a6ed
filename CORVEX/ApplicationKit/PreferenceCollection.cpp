#include "CORVEX/ApplicationKit/PreferenceCollection.h"

#include "CORVEX/ApplicationKit/DataItem.h"
#include "CORVEX/ApplicationKit/Object.h"

#include <cstring>

// Constant-initialised, so that items constructed during static initialisation find it null or set.
PreferenceCollection* gGlobalPreferenceCollection = nullptr;

PreferenceCollection::~PreferenceCollection() {
    ForgetItems();
}

void PreferenceCollection::MakeEmpty() {
    ForgetItems();
    CxOwningList<PreferenceItem>::MakeEmpty();
}

void PreferenceCollection::ForgetItems() {
    for (int32 i = 0; i < CountItems(); ++i) {
        PreferenceItem* item = ItemAt(i);
        if (item != nullptr && item->collection == this)
            item->collection = nullptr;
    }
}

PreferenceCollection* PreferenceCollection::Of(const Object* owner) {
    if (owner == nullptr)
        return nullptr;
    DataItem* item = owner->FindMemberCollection(PreferenceItem::kCollectionName);
    return item != nullptr ? static_cast<PreferenceCollection*>(item->Pointer()) : nullptr;
}

PreferenceCollection* PreferenceCollection::Global() {
    return gGlobalPreferenceCollection;
}

PreferenceItem* PreferenceCollection::FindInGroup(int32 index, const char* groupName) const {
    if (groupName == nullptr || index < 0)
        return nullptr;
    for (int32 i = 0; i < CountItems(); ++i) {
        PreferenceItem* item = ItemAt(i);
        if (item != nullptr && std::strcmp(item->group.Text(), groupName) == 0 && index-- == 0)
            return item;
    }
    return nullptr;
}
