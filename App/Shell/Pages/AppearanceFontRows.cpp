// The appearance page's "Font" and "Note Shading" sections. Font files and the size step are applied by
// the font engine at start-up only, so changing them asks for a restart; the chord styles and the six
// shading points are read each time a chord label is formatted or a note is coloured.
#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/UIUniversalController.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/Shell/Pages/AppearanceSettingsPage.h"
#include "App/Shell/Pages/NoteShadingPreview.h"
#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/MainWindowSettings.h"
#include "App/Shell/Services/ShellServices.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UILabelView.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <string>

namespace {

constexpr int32 kRowTextColor = 0xF30000;
constexpr uint32 kFontFieldFlags = 195;
constexpr const char* kFontFileHelp =
    "Font used for the user interface. Enter full pathname for the font files. Make sure you use a "
    "wildcard\nso that all faces (bold, medium, italic, etc) are loaded, e.g. /usr/share/fonts/truetype/"
    "dejavu/DejaVuSans*\n";
constexpr const char* kChordFontHelp =
    "Font used for the chord names. Enter full pathname for the font files. Make sure you use a "
    "wildcard\nso that all faces (bold, medium, italic, etc) are loaded, e.g. /usr/share/fonts/truetype/"
    "dejavu/DejaVuSans*\n\nFont files should be truetype (.ttf) or opentype (.otf) format, not with SMuFL "
    "layout.\n";
constexpr const char* kStyleHelpTail =
    "\n\nYou should select maximum one from thin/light/medium/bold/black,\nor "
    "none to use 'Regular'.\nSelect maximum one from narrow/very narrow.";

struct StyleChoice {
    const char* label;
    int32 bit;
};

// Each choice is one flag of the stored style number, so every bit must be a power of two used
// once. Bold with Italic gives 1 + 2 = 3; nothing ticked gives 0, which the help text calls
// 'Regular'.
constexpr StyleChoice kStyleChoices[] = {{"Thin", 1024}, {"Light", 512}, {"Medium", 256}, {"Bold", 1},
                                         {"Black", 128}, {"Italic", 2},  {"Narrow", 32}};

// The values follow the index order of ShadingPoint: saturation at velocity 0, 64 and 127, then
// brightness at the same three. ApplyShadingPreset finds the entry by its code, so codes must be
// unique.
struct ShadingPreset {
    uint32 code;
    const char* label;
    int32 values[kShadingPointCount];
};

constexpr ShadingPreset kShadingPresets[] = {
    {FourCC("0001"), "Higher Velocity -> Darker Notes", {50, 240, 128, 240, 250, 80}},
    {FourCC("0002"), "Higher Velocity -> Lighter Notes", {128, 240, 50, 80, 250, 240}},
    {FourCC("0003"), "Higher Velocity -> More Saturated Notes", {0, 140, 255, 220, 250, 250}},
    {FourCC("0004"), "Higher Velocity -> Less Saturated Notes", {255, 140, 0, 250, 250, 220}},
    {FourCC("0005"),
     "Grey (Velocity 0) -> White (Velocity 64) -> Max. Saturation (Velocity 127)",
     {50, 24, 255, 38, 255, 255}},
};

constexpr const char* kShadingLabels[kShadingPointCount] = {"Vel=0 Saturation",   "Vel=64 Saturation",
                                                            "Vel=127 Saturation", "Vel=0 Brightness",
                                                            "Vel=64 Brightness",  "Vel=127 Brightness"};

UIListItem* AddSectionHeader(UIListView* list, const char* text) {
    UIListItem* header = list->AddTextItem(text, -1, nullptr, CxFontEngine::Instance()->DefaultBoldFont());
    header->SetSelectable(false);
    return header;
}

void AddRow(UIListView* list, UIListItem* header, const char* label, float divider, UIView* control) {
    list->AddViewItem(new UILabelView(label, divider, control, 0, nullptr, kRowTextColor), -1, header);
}

// The main window's message panel, in its bold face at 24 points, fading after three seconds.
void AskForRestart(ShellServices& editor) {
    editor.ShowMessagePanel(0xFF88AAEE, 8, 10, "Please restart Vellatone for the changes to take effect", 24,
                            0xFF000000, nullptr, 0, 0, true);
}

// The field keeps the pointer to value and a reference to editor, so both must outlive it. The
// preference is written in the Enter callback, not while typing, and the restart is asked for
// there.
UIView* FontField(ShellServices& editor, CxString* value, const char* help) {
    auto* field = new UITextControlWin32(nullptr, 0, kFontFieldFlags);
    field->SetSizeLimits(200, 600, 10, 50, 1.0f, 0);
    field->SetText(value->Text());
    field->SetHelpText(help);
    field->SetEnterCallback([&editor, value](UITextControlWin32* self) {
        value->SetTo(self->TextString().Text());
        AskForRestart(editor);
    });
    return field;
}

// Edits the flags in *value in place, so the setting must outlive the control. The start value is
// set before changeFunction is assigned, so filling the control cannot run the write-back. Unlike
// the font fields, it asks for no restart.
UIView* StyleControl(int32* value, ModelSetting setting, const char* help) {
    auto* control =
        new UIUniversalController(UIUniversalController::kKindBitFlags, UIUniversalController::kRowWrapping);
    for (const StyleChoice& choice : kStyleChoices)
        control->AddChoice(choice.label, choice.bit);
    control->SetValue(*value);
    control->SetHelpTextString(CxString("%s%s", help, kStyleHelpTail));
    // The choice goes to two places, the window setting this control is filled from and the model
    // setting under its own key; writing one alone would leave them out of step.
    control->changeFunction = [value, setting](UIUniversalController* self, int32) {
        *value = self->GetValue();
        ModelSettings::Set(setting, *value);
    };
    return control;
}

// Offers 11 to 20 points as offsets from 12, which is what the setting holds: 11 is stored as -1,
// 12 as 0 and 20 as 8. A stored offset outside -1 to 8 leaves every box unticked.
UIView* SizeBoxes(ShellServices& editor) {
    auto* row = new UIView(UIView::kKindRow, "fontsizes", 0, 0);
    for (int32 points = 11; points <= 20; ++points) {
        const int32 delta = points - 12;
        auto* box =
            new UICheckBox(CxString("%d pt", points), static_cast<const CxMessage*>(nullptr), nullptr, true);
        // Names the face in the size the box offers: 13 points asks for "system+1", 12 for
        // "system+0". The fixed "system-1" is enough because -1 is the only negative offset the
        // loop reaches; starting below 11 would need the number formatted in.
        const CxString face = delta < 0 ? CxString("system-1") : CxString("system+%d", delta);
        box->SetFonts(CxFontEngine::Instance()->GetFont(face.Text(), 0, 0, 0), nullptr);
        box->SetValue(editor.WindowSettings().font_size_delta == delta ? 1 : 0);
        box->SetCallback([&editor, delta](UIControl*) {
            editor.WindowSettings().font_size_delta = delta;
            AskForRestart(editor);
        });
        row->AddChild(box, -1);
    }
    return row;
}

} // namespace

// The font and style rows depend on the settings flag; the size row is added in either case. The
// rows keep pointers into the editor's preferences and window settings, so those must stay in
// place as long as the page exists.
void AddFontSection(UIListView* list, ShellServices& editor, float divider) {
    UIListItem* header = AddSectionHeader(list, "Font");
    MainWindowSettings& settings = editor.WindowSettings();
    if (settings.allow_font_and_style_adjustments != 0) {
        AddRow(list, header, "UI Font:", divider,
               FontField(editor, &editor.Preferences().ui_font, kFontFileHelp));
        AddRow(list, header, "Chord Font:", divider,
               FontField(editor, &editor.Preferences().ui_chord_font, kChordFontHelp));
        AddRow(list, header, "Chord Note Style:", divider,
               StyleControl(&settings.chord_note_style, ModelSetting::kChordNoteStyle,
                            "Select chord note style (C in Cmaj7)."));
        AddRow(list, header, "Chord Name Style:", divider,
               StyleControl(&settings.chord_name_style, ModelSetting::kChordNameStyle,
                            "Select chord name style (maj7 in Cmaj7)."));
        AddRow(list, header, "Chord Inversion Style:", divider,
               StyleControl(&settings.chord_inversion_style, ModelSetting::kChordInversionStyle,
                            "Select chord inversion style as displayed on the master track."));
    }
    AddRow(list, header, "UI Font Size", divider, SizeBoxes(editor));
}

// Ties the index order shared by labels, slider keys and presets to the named fields: 0 to 2 are
// saturation, 3 to 5 brightness. Other indexes give null; callers here dereference the result
// directly because their loops stop at kShadingPointCount.
int32* ShadingPoint(EditorPreferences& prefs, int32 index) {
    int32* points[kShadingPointCount] = {&prefs.velo0sat, &prefs.velo64sat, &prefs.velo128sat,
                                         &prefs.velo0bri, &prefs.velo64bri, &prefs.velo128bri};
    return index >= 0 && index < kShadingPointCount ? points[index] : nullptr;
}

// The preferences and the piano roll hold separate copies of the six points. Code that writes a
// point in prefs has to call this afterwards, or the piano roll keeps the earlier value.
void ApplyShadingPoints(const EditorPreferences& prefs) {
    PianoRollSettings& roll = PianoRollSettings::Get();
    roll.velocity0Saturation = prefs.velo0sat;
    roll.velocity64Saturation = prefs.velo64sat;
    roll.velocity128Saturation = prefs.velo128sat;
    roll.velocity0Brightness = prefs.velo0bri;
    roll.velocity64Brightness = prefs.velo64bri;
    roll.velocity128Brightness = prefs.velo128bri;
}

// An unknown code returns false with nothing written. On a match the points go into prefs and are
// then copied to the piano roll; the sliders are not touched, so the caller has to update them.
bool ApplyShadingPreset(EditorPreferences& prefs, uint32 code) {
    for (const ShadingPreset& preset : kShadingPresets) {
        if (preset.code != code)
            continue;
        for (int32 i = 0; i < kShadingPointCount; ++i)
            *ShadingPoint(prefs, i) = preset.values[i];
        // A preset shades by saturation and brightness alone: no hue shift stays from before.
        prefs.velo0dhue = 0;
        prefs.velo127dhue = 0;
        ApplyShadingPoints(prefs);
        return true;
    }
    return false;
}

void AddNoteShadingSection(UIListView* list, ShellServices& editor, float divider) {
    UIListItem* header = AddSectionHeader(list, "Note Shading");
    EditorPreferences& prefs = editor.Preferences();
    int32 textWidth = 0;
    // The sample text leaves room for a long label, the value and both end marks, and one width
    // serves all six sliders. A measured 180 gives 204 and is raised to 220; 210 gives 234.
    CxFontEngine::Instance()->StringWidth("0  Vel=127 Saturation: 255  255", &textWidth, nullptr, nullptr);
    const float width = float(std::max(textWidth + 24, 220));

    auto* column = new UIView(UIView::kKindColumn, "noteshading", 0, 0);
    UIView* rows[2] = {new UIView(UIView::kKindRow, nullptr, 0, 0),
                       new UIView(UIView::kKindRow, nullptr, 0, 0)};
    NoteShadingPreview* preview = new NoteShadingPreview(3 * width + 16);
    std::vector<SliderControl*> sliders;
    for (int32 i = 0; i < kShadingPointCount; ++i) {
        auto* slider = new SliderControl(kShadingLabels[i], "%.0f", 0, 255, "0", nullptr, "255", 0);
        slider->SetName(kShadingKeys[i]);
        slider->SetSizeLimits(width, width, 10, 6000, 0, 0);
        int32* point = ShadingPoint(prefs, i);
        slider->SetValue(float(*point), SliderControl::kSilent);
        // The point and preview pointers are captured by value because these locals are gone when
        // the callback runs. The new value must be in prefs before ApplyShadingPoints copies it,
        // and the preview is redrawn last.
        slider->SetCallback([point, &prefs, preview](SliderControl* self, int32) {
            *point = int32(self->GetValue());
            ApplyShadingPoints(prefs);
            preview->Invalidate(0);
        });
        // Integer division fills the rows by kind: 0 to 2 go to row 0 with saturation, 3 to 5 to
        // row 1 with brightness.
        rows[i / 3]->AddChild(slider, -1);
        sliders.push_back(slider);
    }
    column->AddChildren(rows[0], rows[1], preview);

    auto* menu = new UIMenu();
    for (const ShadingPreset& preset : kShadingPresets)
        menu->AddItem(new UIMenuItem(preset.label, preset.code, 0, 0));
    auto* presets = new UIPopupField(menu, 0, nullptr);
    presets->SetLabel("Select");
    // The sliders vector is copied into the callback, as the local one ends with this function.
    presets->selectionFunctionObject = [&prefs, sliders, preview](UIPopupField*, UIMenuItem* item) {
        // The checks run left to right, so the message is read only once item and message are
        // known to exist. Applying the preset is part of the condition: an unknown code leaves
        // sliders and preview alone.
        if (item == nullptr || item->Message() == nullptr ||
            !ApplyShadingPreset(prefs, item->Message()->what))
            return;
        for (int32 i = 0; i < kShadingPointCount; ++i)
            sliders[size_t(i)]->SetValue(float(*ShadingPoint(prefs, i)), SliderControl::kSilent);
        preview->Invalidate(0);
    };
    AddRow(list, header, "Presets", divider, presets);
    AddRow(list, header, "Shading By 'Note On' Velocity", divider, column);
}
