/*
 * Builds the appearance page as one scrolling list and moves role values between its rows, the
 * colour manager and the settings store. The manager's roles come in two kinds, told apart by the
 * low 16 bits of the id: zero means a colour and gets a colour row, anything else a number that
 * gets a popup if the page knows it. A popup choice travels as a message to ApplyRoleSetting,
 * which changes the manager only; StoreColorTable is the separate step that keeps it. The Tag
 * given to a row while building is what RefreshAppearanceRows later relies on to update it.
 */
#include "App/Shell/Pages/AppearanceSettingsPage.h"

#include "App/MusicControls/ColorPicker.h"
#include "App/Shell/Services/ShellServices.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxRect.h"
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
#include <string>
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

constexpr const char* kThemeNames[] = {"Default V3", "Dark", "Desert", "Default V2", "Windy 10", "OS Y"};

// Selects the entry texts and the view name of a popup. Families with the same range but different
// wording stay separate, because the position of an entry is the number stored for the role.
enum class Family { kCorner, kEdge, kShading, kScrollWidth, kBevel, kRadius, kSeparator, kTabShading };

struct RoleSetting {
    uint32 id;
    Family family;
    const char* help;
};

constexpr const char* kSelectedCorner = "Specify 'selected' button corner rounding";
constexpr const char* kSelectedEdge = "Specify 'selected' button edge style.";
constexpr const char* kSelectedShading = "Specify 'selected' button shading.";

// Ids are compared in full, so the low FFFF belongs to them. A numeric role that is not listed
// here gets no row, and the order of this table has no effect on the page.
constexpr RoleSetting kRoleSettings[] = {
    {0xB3FFFF, Family::kCorner, "Specify button corner rounding"},
    {0xB5FFFF, Family::kEdge, "Specify button edge style."},
    {0xB6FFFF, Family::kShading, "Specify button shading."},
    {0xC3FFFF, Family::kCorner, kSelectedCorner},
    {0xC5FFFF, Family::kEdge, kSelectedEdge},
    {0xC6FFFF, Family::kShading, kSelectedShading},
    {0x53FFFF, Family::kCorner, kSelectedCorner},
    {0x55FFFF, Family::kEdge, kSelectedEdge},
    {0x56FFFF, Family::kShading, kSelectedShading},
    {0x5BFFFF, Family::kCorner, kSelectedCorner},
    {0x5DFFFF, Family::kEdge, kSelectedEdge},
    {0x5EFFFF, Family::kShading, kSelectedShading},
    {0xEEFFFF, Family::kTabShading, "Specify unselected tab shading."},
    {0xEFFFFF, Family::kTabShading, "Specify selected tab shading."},
    {0x84FFFF, Family::kScrollWidth,
     "Specify scrollbar width. Touch this only when you know what you are doing."},
    {0x85FFFF, Family::kBevel, "Specify scrollbar bevel strength"},
    {0x39FFFF, Family::kRadius, "Specify corner rounding for inspectors and browsers"},
    {0x3CFFFF, Family::kEdge, "Specify modal pop-up edge width."},
    {0x3DFFFF, Family::kRadius, "Specify corner rounding for modal pop-ups"},
    {0x5FFFFF, Family::kSeparator, "Specify line width for separating tracks."},
};

const char* FamilyViewName(Family family) {
    switch (family) {
    case Family::kEdge:
        return "UIPREFEdgestyle";
    case Family::kShading:
    case Family::kSeparator:
    case Family::kTabShading:
        return "UIPREFShadestyle";
    default:
        return "";
    }
}

// Counts from 1, so Numbered(3, "-Pixel Separator") starts with "1-Pixel Separator". A caller that
// needs a zero entry has to put it in front.
std::vector<std::string> Numbered(int32 last, const char* unit) {
    std::vector<std::string> labels;
    for (int32 n = 1; n <= last; ++n)
        labels.push_back(std::to_string(n) + unit);
    return labels;
}

// The position of an entry is the value it stores, so inserting or reordering entries changes what
// stored numbers mean. With "None" in front, corner value 3 is "3-Pixel Radius" and bevel value 4
// is "40 %". The separator has no zero entry, so its value 0 is "1-Pixel Separator" and value 2 is
// the three-pixel one.
std::vector<std::string> FamilyEntries(Family family) {
    std::vector<std::string> entries;
    // Appends to the entries captured by reference and returns a copy. That is sound because each
    // case returns at once, so it runs at most once per call.
    const auto with = [&](const char* first, std::vector<std::string> rest) {
        entries.push_back(first);
        entries.insert(entries.end(), rest.begin(), rest.end());
        return entries;
    };
    switch (family) {
    case Family::kCorner:
        return with("None", Numbered(8, "-Pixel Radius"));
    case Family::kRadius:
        return with("None", Numbered(16, "-Pixel Radius"));
    case Family::kEdge:
        return with("No Border", Numbered(4, "-Pixel Border"));
    case Family::kScrollWidth:
        return with("None", Numbered(20, "-Pixel Width"));
    // The braces are required: without them the later case labels would jump past the
    // initialisation of tens, which C++ rejects.
    case Family::kBevel: {
        std::vector<std::string> tens;
        for (int32 n = 1; n <= 10; ++n)
            tens.push_back(std::to_string(n * 10) + " %");
        return with("None", tens);
    }
    case Family::kSeparator:
        return Numbered(3, "-Pixel Separator");
    case Family::kShading:
        return {"No Shading",   "Light Shading ", "Medium Shading", "Strong Shading",
                "Glassy Light", "Glassy Medium",  "Glassy Dark"};
    case Family::kTabShading:
        return {"No Shading", "Light Shading ", "Medium Shading", "Strong Shading"};
    }
    return entries;
}

UIListItem* AddHeader(UIListView* list, const char* text) {
    UIListItem* header = list->AddTextItem(text, -1, nullptr, CxFontEngine::Instance()->DefaultBoldFont());
    header->SetSelectable(false);
    return header;
}

void AddThemeSection(UIListView* list, float divider) {
    UIListItem* header = AddHeader(list, "Theme");
    auto* menu = new UIMenu();
    for (const char* name : kThemeNames) {
        CxMessage message(kThemeCode);
        message.AddString("theme", name);
        menu->AddItem(new UIMenuItem(name, &message, 0, 0));
    }
    menu->AddSeparator();
    menu->AddItem(new UIMenuItem("Import...", kThemeImportCode, 0, 0));
    menu->AddItem(new UIMenuItem("Export...", kThemeExportCode, 0, 0));
    // A command menu: nothing is marked, so the face keeps its text after every choice.
    auto* field = new UIPopupField(CxRect(0, 0, 0, 0), "", "Theme:", "Select... ", divider, menu, 0, nullptr);
    field->SetSizeLimits(10, 600, 10, 50, 1.0f, 0);
    field->SetHelpText("Select, import or export UI theme.");
    list->AddViewItem(field, -1, header);
}

// The numbers the page knows, in the manager's own role order, so a role registered earlier shows first.
void AddShapeSection(UIListView* list, ColorManager& colors, float divider, UIWindow* window) {
    UIListItem* header = AddHeader(list, "Shapes And Other Properties");
    const int32 count = colors.CountRoles();
    for (int32 i = 0; i < count; ++i) {
        char name[64] = {};
        uint32 id = 0;
        colors.GetRoleAt(i, name, &id);
        // The opposite of the test in AddColorRows, so no role can appear in both sections.
        if ((id & 0xFFFF) == 0)
            continue;
        const RoleSetting* known = nullptr;
        for (const RoleSetting& setting : kRoleSettings)
            if (setting.id == id)
                known = &setting;
        if (known == nullptr)
            continue;
        const std::vector<std::string> entries = FamilyEntries(known->family);
        auto* menu = new UIMenu();
        // The index k becomes the "value" that ApplyRoleSetting stores, and "token" carries the
        // full id, since the role is looked up there by exact match.
        for (size_t k = 0; k < entries.size(); ++k) {
            CxMessage message(kRoleSettingCode);
            message.AddInt32("token", int32(id));
            message.AddInt32("value", int32(k));
            message.AddPointer("window", window);
            menu->AddItem(new UIMenuItem(entries[k].c_str(), &message, 0, 4));
        }
        auto* field = new UIPopupField(CxRect(0, 0, 0, 0), FamilyViewName(known->family), name, "Select",
                                       divider, menu, UIPopupField::kSingleChoice, nullptr);
        field->SetSizeLimits(10, 3000, 10, 50, 1.0f, 0);
        // Runs after the menu is filled, because MarkRoleEntry returns early on an empty one. The
        // key is the id with its low half cleared: 0xB3FFFF becomes 0xB30000.
        MarkRoleEntry(field, colors, id & 0xFFFF0000u);
        field->SetHelpText(known->help);
        // The tag is the same key that was just used for marking, so a refresh resolves the same
        // number. Its low half is zero, so it can never be mistaken for kColorRowTag, which is 1.
        list->AddViewItem(field, -1, header)->Tag = id & 0xFFFF0000u;
    }
}

void AddColorRows(UIListView* list, ColorManager& colors, float divider) {
    UIListItem* header = AddHeader(list, "Colors");
    const int32 count = colors.CountRoles();
    for (int32 i = 0; i < count; ++i) {
        char name[64] = {};
        uint32 id = 0;
        colors.GetRoleAt(i, name, &id);
        if ((id & 0xFFFF) != 0)
            continue;
        auto* row = new ColorPicker(&colors, 40, 20, ColorRowAllowsTransparency(colors, id, name), true, true,
                                    "Color", divider);
        row->SetColorRole(id);
        UIListItem* item = list->AddViewItem(row, -1, header);
        item->Tag = kColorRowTag;
    }
}

} // namespace

// The order of the tests matters: a role that refers to another one is refused before its colour
// or name is looked at. For a role of its own, 0x80FF0000 has alpha 0x80 and is accepted, while
// 0xFF202020 is opaque and is left to the name test.
bool ColorRowAllowsTransparency(ColorManager& colors, uint32 role, const char* name) {
    if (colors.GetRoleReference(role) != 0)
        return false;
    if ((colors.ResolveColor(role) >> 24) != 0xFF)
        return true;
    // A null or empty name gives length 0, which keeps name[length - 1] from reading before the
    // text.
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    return length > 0 && name[length - 1] == ' ';
}

UIView* BuildAppearancePage(ShellServices* editor) {
    ColorManager* colors = ColorManager::Instance();
    // The table has to be loaded before any row is built, because rows take their transparency
    // option and marked entry from the manager at that moment. Without a manager the colour and
    // shape sections are left out; without an editor, the font and shading sections.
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
    const float divider = LabelColumnWidth();
    AddThemeSection(list, divider);
    if (colors != nullptr) {
        AddColorRows(list, *colors, divider);
        AddShapeSection(list, *colors, divider, editor != nullptr ? editor->GetWindow() : nullptr);
    }
    if (editor != nullptr) {
        AddFontSection(list, *editor, divider);
        AddNoteShadingSection(list, *editor, divider);
    }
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
            // Setting the row's own role again makes it take up the manager's current colour. A
            // row whose view is not a ColorPicker is passed over.
            if (auto* row = dynamic_cast<ColorPicker*>(item->ContentView()))
                row->SetColorRole(row->GetColor());
            continue;
        }
        // The cast gives null when the view is not a popup field, and MarkRoleEntry returns at
        // once on null.
        MarkRoleEntry(dynamic_cast<UIPopupField*>(item->ContentView()), colors, item->Tag);
    }
}

// The empty-menu check also protects the clamp, whose upper limit would be -1, below its lower
// limit 0, which std::clamp does not allow. A corner menu has nine entries, so a stored 20 marks
// index 8; 0xFF202020 turns negative as int32 and marks index 0.
void MarkRoleEntry(UIPopupField* field, ColorManager& colors, uint32 key) {
    if (field == nullptr || field->Menu() == nullptr || field->Menu()->CountItems() == 0)
        return;
    UIMenu* menu = field->Menu();
    // A number beyond the entries shows the nearest one and stays as stored; a colour (top bit set) is
    // below the first.
    const int32 value = std::clamp(int32(colors.ResolveColor(key)), 0, menu->CountItems() - 1);
    // Old marks go first so that one entry stays marked, and the label is updated last so that the
    // face shows it.
    menu->ClearMarks();
    menu->ItemAt(value)->SetMarked(true);
    field->UpdateLabel();
}

// Both fields are read before the manager is touched, so an incomplete message changes nothing.
// The value is stored as it comes, without a range check, and neither the rows nor the settings
// store are updated here.
bool ApplyRoleSetting(ColorManager& colors, const CxMessage& message) {
    int32 token = 0;
    int32 value = 0;
    if (message.FindInt32("token", &token) != kCxOk || message.FindInt32("value", &value) != kCxOk)
        return false;
    const int32 count = colors.CountRoles();
    for (int32 i = 0; i < count; ++i) {
        char name[64] = {};
        uint32 id = 0;
        colors.GetRoleAt(i, name, &id);
        if (id == uint32(token)) {
            colors.SetRoleValue(id, uint32(value));
            return true;
        }
    }
    return false;
}

void StoreColorTable(CxSettings& store, const ColorManager& colors) {
    const std::vector<uint8> table = colors.ExportTable();
    CxMessage theme;
    // The existing message is read first so that its other fields survive the write. If none can
    // be read, the table goes into the message as it was created.
    store.GetMessage(kThemeMessage, &theme);
    // LoadColorTable reads entry 0 of this field, so the earlier table is removed before the new
    // one is added.
    theme.RemoveName(kTableField);
    theme.AddData(kTableField, kCxTypeRaw, table.data(), uint32(table.size()));
    store.SetMessage(kThemeMessage, theme);
}

// Each early return comes before the import, so a missing message or an empty field leaves the
// manager untouched. The returned count is that of the import and does not include the colours
// replaced below.
int32 LoadColorTable(const CxSettings& store, ColorManager& colors) {
    CxMessage theme;
    if (store.GetMessage(kThemeMessage, &theme) != 0)
        return 0;
    const void* bytes = nullptr;
    uint32 size = 0;
    if (theme.FindData(kTableField, kCxTypeRaw, &bytes, &size, 0) != 0 || bytes == nullptr || size == 0)
        return 0;
    const int32 records = colors.ImportTable(static_cast<const uint8*>(bytes), int32(size), false);
    // Two colours an older scheme stored are the new scheme's now; a colour the user chose stays.
    static const struct {
        const char* name;
        uint32 older;
        uint32 newer;
    } kUpdated[] = {{"Track Separator Line", 0xFF808080, 0xFF202020},
                    {"Master Track Out-of-scale Chord", 0xFFFFAFAF, 0xFFFF2020}};
    char name[64];
    uint32 id = 0;
    for (int32 index = 0; index < colors.CountRoles(); ++index) {
        colors.GetRoleAt(index, name, &id);
        for (const auto& updated : kUpdated) {
            // All three conditions must hold: the name matches, the role refers to no other, and
            // its colour is exactly the older one. "Track Separator Line" at 0xFF808080 becomes
            // 0xFF202020, while 0xFF818080 stays. Only the manager changes, so the replacement may
            // run again at the next load; a role already updated no longer matches.
            if (std::strcmp(name, updated.name) == 0 && colors.GetRoleReference(id) == 0 &&
                colors.ResolveColor(id) == updated.older)
                colors.SetRoleValue(id, updated.newer);
        }
    }
    return records;
}
