#pragma once
// The list of PreferenceItem records of one owner, in the order in which they were constructed, or the
// process-wide list of items without an owner. The list does not own its items (they belong to whoever
// declared them, usually as data members of the owner): emptying or destroying it leaves them alone.
// An owner's collection is deleted with its owner; the process-wide one lives as long as the program.

#include "CORVEX/ApplicationKit/PreferenceItem.h"
#include "CORVEX/UtilityKit/CxOwningList.h"

class Object;

class PreferenceCollection : public CxOwningList<PreferenceItem> {
public:
    PreferenceCollection() = default;
    // The items still listed forget the collection.
    ~PreferenceCollection() override;

    // Sets the count to 0 without releasing the items; they forget the collection.
    void MakeEmpty() override;

    // The collection of an owner (its data item "PreferenceCollection"); null when it has none.
    static PreferenceCollection* Of(const Object* owner);
    // The process-wide collection; null until the first item without an owner is constructed.
    static PreferenceCollection* Global();

    // The index-th item (0, 1, ...) whose group is exactly the name; null when there are fewer.
    PreferenceItem* FindInGroup(int32 index, const char* groupName) const;

private:
    friend class PreferenceItem;
    void ForgetItems();
};
