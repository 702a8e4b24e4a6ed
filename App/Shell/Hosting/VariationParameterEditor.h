#pragma once
// The controls of a variation record's parameters, added under its item of a library list: sliders,
// check boxes, choice and flag menus three-value sliders and rhythm selectors, by parameter kind. Every
// control's message carries "mod" (the descriptor) and "cont" (the parameter index); each slider and menu
// becomes its definition's control.

class Context;
class GeneratorDescriptor;
class UIListItem;
struct Record2;

// Nothing without a record or its descriptor, and nothing when no parameter gets a control.
void BuildVariationParameterEditor(UIListItem* item, Record2* record);
// The same for a descriptor; the controls' messages go to the target (null: the window's own handler).
void BuildVariationParameterEditor(UIListItem* item, GeneratorDescriptor* descriptor, Context* target);

// The variation browser's row hook: each variation row gets its explanation as help text and its
// parameters' controls under it.
void BuildVariationRowControls(UIListItem* row, Record2* record);
