#include "App/Shell/AppearanceSettingsPage.h"

#include "App/MusicControls/ColorPicker.h"
#include "App/Shell/VARNEditor.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "CORVEX/UtilityKit/CxTypeCodes.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Views/ViewConstruct.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32 kPageColor = 0xF00000;
constexpr const char* kThemeMessage = "theme";
constexpr const char* kTableField = "colormgr";
// The list scrolls: a short window keeps its own layout rather than growing to the whole role list.
constexpr float kListMinimumHeight = 140;
// The label column of every row is as wide as this text, so the fields line up.
constexpr const char* kLabelColumnSample = "List Text On Inactive Selection00000";

float LabelColumnWidth() {
    int32 width = 0;
    CxFontEngine::Instance()->StringWidth(kLabelColumnSample, &width, nullptr, nullptr);
    return float(width);
}

void AddColorRows(UIListView* list, ColorManager& colors, float divider) {
    UIListItem* header =
        list->AddTextItem("Colors", -1, nullptr, CxFontEngine::Instance()->DefaultBoldFont());
    header->SetSelectable(false);
    const int32 count = colors.CountRoles();
    for (int32 i = 0; i < count; ++i) {
        char name[64] = {};
        uint32 id = 0;
        colors.GetRoleAt(i, name, &id);
        if ((id & 0xFFFF) != 0)
            continue;
        auto* row = new ColorPicker(&colors, 40, 20, ColorRowAllowsTransparency(colors, id, name), true, true,
                                    "Color", divider);
        row->SetRole(id);
        UIListItem* item = list->AddViewItem(row, -1, header);
        item->Tag = kColorRowTag;
    }
}

} // namespace

bool ColorRowAllowsTransparency(ColorManager& colors, uint32 role, const char* name) {
    if (colors.GetRoleReference(role) != 0)
        return false;
    if ((colors.ResolveColor(role) >> 24) != 0xFF)
        return true;
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    return length > 0 && name[length - 1] == ' ';
}

UIView* BuildAppearancePage(VARNEditor* editor) {
    ColorManager* colors = ColorManager::Instance();
    if (colors != nullptr && editor != nullptr && editor->Settings() != nullptr)
        LoadColorTable(*editor->Settings(), *colors);
    auto* root = new UIPanelView(CxRect(0, 0, 100, 100), "uiroot", kPageColor, 0);
    root->SetKind(UIView::kKindRow);
    auto* column = new UIView(UIView::kKindColumn, nullptr, 0, 0);
    auto* list = new UIListView(CxRect(0, 0, 100, 100), "colrlist", 3, nullptr);
    list->SetSizeLimits(400, 6000, kListMinimumHeight, 6000, 1.0f, 0);
    auto* scroller = new UIScrollView(2, "prefscroller", 0, 2, list, nullptr);
    scroller->SetSizeLimits(400, 6000, kListMinimumHeight, 6000, 1.0f, 0);
    scroller->ScrollBar(1)->SetSteps(23, 0, 0);
    if (colors != nullptr)
        AddColorRows(list, *colors, LabelColumnWidth());
    column->AddChildren(FixedSpacer(1, 16, UIView::kWeightFixed), scroller,
                        FixedSpacer(1, 16, UIView::kWeightFixed));
    root->AddChildren(FixedSpacer(8, 1, 0), column, FixedSpacer(8, 1, 0));
    return root;
}

void RefreshAppearanceRows(UIListView* list, ColorManager& colors) {
    if (list == nullptr)
        return;
    for (int32 i = 0; i < list->CountItems(); ++i) {
        UIListItem* item = list->ItemAt(i);
        if (item == nullptr || item->Tag == 0)
            continue;
        if (item->Tag == kColorRowTag) {
            if (auto* row = dynamic_cast<ColorPicker*>(item->ContentView()))
                row->SetRole(row->GetColor());
            continue;
        }
        auto* field = dynamic_cast<UIPopupField*>(item->ContentView());
        if (field == nullptr || field->Menu() == nullptr || field->Menu()->CountItems() == 0)
            continue;
        UIMenu* menu = field->Menu();
        // A number beyond the entries shows the nearest one, as the page's build does.
        const int32 value = std::clamp(int32(colors.ResolveColor(item->Tag)), 0, menu->CountItems() - 1);
        menu->ClearMarks();
        menu->ItemAt(value)->SetMarked(true);
        field->UpdateLabel();
    }
}

void StoreColorTable(CxSettings& store, const ColorManager& colors) {
    const std::vector<uint8> table = colors.ExportTable();
    CxMessage theme;
    store.GetMessage(kThemeMessage, &theme);
    theme.RemoveName(kTableField);
    theme.AddData(kTableField, kCxTypeRaw, table.data(), uint32(table.size()));
    store.SetMessage(kThemeMessage, theme);
}

int32 LoadColorTable(const CxSettings& store, ColorManager& colors) {
    CxMessage theme;
    if (store.GetMessage(kThemeMessage, &theme) != 0)
        return 0;
    const void* bytes = nullptr;
    uint32 size = 0;
    if (theme.FindData(kTableField, kCxTypeRaw, &bytes, &size, 0) != 0 || bytes == nullptr || size == 0)
        return 0;
    return colors.ImportTable(static_cast<const uint8*>(bytes), int32(size), false);
}

void VARNEditor::RefreshColorList() {
    UIWindow* window = GetWindow();
    ColorManager* colors = ColorManager::Instance();
    if (window == nullptr || colors == nullptr || !window->LockViews())
        return;
    if (auto* list = dynamic_cast<UIListView*>(window->FindView("colrlist"))) {
        window->EnableDrawing(false);
        RefreshAppearanceRows(list, *colors);
        window->EnableDrawing(true);
    }
    window->UnlockViews();
}
