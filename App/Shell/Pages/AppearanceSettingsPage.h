#pragma once
// The "User Interface" page of the settings tabs: one list, "colrlist", whose "Colors" section holds a
// colour row (a role-mode ColorPicker) for every colour role of the colour manager, in the manager's
// order. A row edits its role in the manager directly, so the change shows at the next repaint; the
// manager's whole role table is kept in the settings store under "theme" ("colormgr": records of role
// id, HSV word and colour word) and read back before the page is built.
//
// Each list item's Tag says what a theme change refreshes: 0 nothing, 1 a colour row, any other value the
// role key of a role setting (a popup field whose marked entry is the role's number).

#include "CORVEX/UtilityKit/CxTypes.h"

class ColorManager;
class CxMessage;
class CxSettings;
class UIListView;
class UIPopupField;
class UIView;
class ShellServices;

inline constexpr uint32 kColorRowTag = 1;
// The theme field's commands, to the main window; a role setting's choice ("token", "value", "window").
inline constexpr uint32 kThemeCode = FourCC("Them");
inline constexpr uint32 kThemeImportCode = FourCC("ThmI");
inline constexpr uint32 kThemeExportCode = FourCC("ThmE");
inline constexpr uint32 kRoleSettingCode = FourCC("!!CM");

// Builds the page; the stored role table is applied first.
UIView* BuildAppearancePage(ShellServices* editor);

// A colour row offers transparency when its role has a colour of its own and that colour is not fully
// opaque, or the role's name ends with a blank.
bool ColorRowAllowsTransparency(ColorManager& colors, uint32 role, const char* name);

// Each row by its tag: a colour row takes its role again, a role setting marks the entry of the role's
// number (limited to its entries). Headers (tag 0) stay. The caller holds the view lock.
void RefreshAppearanceRows(UIListView* list, ColorManager& colors);
// Marks the entry of the role's number, limited to the entries; the stored number is left as it is.
void MarkRoleEntry(UIPopupField* field, ColorManager& colors, uint32 key);
// A role setting's choice: the role whose id is "token" exactly takes "value" (HSV word 0). False when no
// role has that id, which changes nothing.
bool ApplyRoleSetting(ColorManager& colors, const CxMessage& message);

// The "Font" and "Note Shading" sections (AppearanceFontRows.cpp).
void AddFontSection(UIListView* list, ShellServices& editor, float divider);
void AddNoteShadingSection(UIListView* list, ShellServices& editor, float divider);

// The manager's table into the store's "theme" message, and back: the number of records applied (0 for
// none or a damaged field, which changes nothing).
void StoreColorTable(CxSettings& store, const ColorManager& colors);
int32 LoadColorTable(const CxSettings& store, ColorManager& colors);
