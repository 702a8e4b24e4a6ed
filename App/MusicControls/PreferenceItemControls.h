#pragma once
// The editing controls of the settings pages. The application kit declares the settings items; their
// controls (the choice control, the value slider, the number field) belong to the application, which is
// built on the kit and not the other way round.

class PreferenceItem;
class UIView;

// A new editing control bound to the item's variable (the caller adds it to a page and owns it; it must be
// destroyed before the item and the variable), or null for an unknown kind. Switch, choice and flags items
// build a choice control; integer and number items a labelled row with a value slider or a number field.
// Building calls no change callback.
UIView* BuildPreferenceControl(PreferenceItem& item, float labelWidth);
