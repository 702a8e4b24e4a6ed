#pragma once
// The controls of a variation record's parameters, added under its item of a library list: sliders,
// check boxes, choice and flag menus and three-value sliders, by parameter kind. Every control's message
// carries "mod" (the descriptor) and "cont" (the parameter index); each slider and menu becomes its
// definition's control.

#include "CORVEX/UtilityKit/CxTypes.h"

class UIListItem;
struct Record2;

// Parameter kinds of the editor besides the slider (0), the check box (2) and the choice menu (3).
inline constexpr uint32 kEditorThreeValue = 4;
inline constexpr uint32 kEditorSecondSlider = 5;
inline constexpr uint32 kEditorFlags = 6;
inline constexpr uint32 kEditorColoredSlider = 21;

// Nothing without a record or its descriptor, and nothing when no parameter gets a control.
void BuildVariationParameterEditor(UIListItem* item, Record2* record);
