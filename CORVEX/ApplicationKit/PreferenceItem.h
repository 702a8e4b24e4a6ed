#pragma once
// One user setting that lives in a variable of the program: its section (group), label, help text, how
// it is edited and an optional callback for the user's changes. Constructing an item registers it in the
// PreferenceCollection of its owner (an Object, which keeps the collection behind its data item
// "PreferenceCollection"), or in the process-wide collection for items without an owner. The settings
// pages fetch the items of a section and build each one's editing control, bound to the variable (the
// controls belong to the application, above this kit: BuildPreferenceControl).
//
// Choice and flags items take their choices as a variable argument list of (const char* text, int32
// value) pairs after the first pair, ended by nullptr or by a text that begins with ':' (whose rest becomes
// the help text). The first pair is always taken.

#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <cstdarg>
#include <functional>

class Object;
class PreferenceCollection;

// How an item is edited.
constexpr int32 kPreferenceSwitch = 0;
constexpr int32 kPreferenceInteger = 1;
constexpr int32 kPreferenceChoice = 2;
constexpr int32 kPreferenceNumber = 3;
constexpr int32 kPreferenceFlags = 4;
constexpr int32 kPreferenceFormattedInteger = 5;

// One labelled value of a choice or flags item (a bit mask for flags).
struct PreferenceChoice {
    CxString text;
    int32 value = 0;
};

class PreferenceItem {
public:
    // Called with the new value after the user changed it through the item's control.
    using ChangeCallback = std::function<void(int32)>;

    static constexpr const char* kCollectionName = "PreferenceCollection";
    // A pair list longer than this is cut (it has most likely lost its terminator).
    static constexpr int32 kMaxChoices = 256;

    // Switch ("off" = 0, "on" = 1).
    PreferenceItem(Object* owner, int32* variable, const char* group, const char* label, const char* help);
    PreferenceItem(Object* owner, int32* variable, const char* group, const char* label,
                   ChangeCallback callback, const char* help);
    // Integer in a range, shown with "%d".
    PreferenceItem(Object* owner, int32* variable, const char* group, const char* label, int32 minimum,
                   int32 maximum, const char* help);
    PreferenceItem(Object* owner, int32* variable, const char* group, const char* label,
                   ChangeCallback callback, int32 minimum, int32 maximum, const char* help);
    // Number (float) in a range, shown with the format.
    PreferenceItem(Object* owner, float* variable, const char* group, const char* label, const char* format,
                   float minimum, float maximum, const char* help);
    PreferenceItem(Object* owner, float* variable, const char* group, const char* label,
                   ChangeCallback callback, const char* format, float minimum, float maximum,
                   const char* help);
    // Integer in a range, shown with the format ("%d pixels").
    PreferenceItem(Object* owner, int32* variable, const char* group, const char* label,
                   ChangeCallback callback, const char* format, int32 minimum, int32 maximum,
                   const char* help);
    // Choice: one of the values.
    PreferenceItem(Object* owner, int32* variable, const char* group, const char* label,
                   const char* firstText, int32 firstValue, ...);
    PreferenceItem(Object* owner, int32* variable, const char* group, const char* label,
                   ChangeCallback callback, const char* firstText, int32 firstValue, ...);
    // Flags: any union of the values (bit masks). The argument after the label is not used.
    PreferenceItem(Object* owner, int32* variable, const char* group, const char* label, int32 unused,
                   const char* firstText, int32 firstMask, ...);

    // Leaves its collection, which then no longer lists it.
    ~PreferenceItem();
    PreferenceItem(const PreferenceItem&) = delete;
    PreferenceItem& operator=(const PreferenceItem&) = delete;

    // The collection the item is registered in; null once that collection is gone.
    PreferenceCollection* Collection() const { return collection; }

    CxString group;
    CxString label;
    CxString help;
    CxString format;
    int32* intValue = nullptr;
    float* floatValue = nullptr;
    int32 intMinimum = 0;
    int32 intMaximum = 0;
    float numberMinimum = 0.0f;
    float numberMaximum = 0.0f;
    int32 kind = 0;
    CxOwningList<PreferenceChoice> choices;
    ChangeCallback changeCallback;

private:
    friend class PreferenceCollection;

    void SetTexts(const char* groupText, const char* labelText, const char* helpText);
    // Takes the first pair and the pairs of the list that follows it.
    void ReadChoices(const char* firstText, int32 firstValue, va_list* pairs);
    void Register(Object* owner);

    PreferenceCollection* collection = nullptr;
};
