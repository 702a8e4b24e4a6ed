// A reference panel for where borrowed chords come from: the seven church modes, each with a one-octave
// keyboard marking its notes, and a link to a page about modes. It changes nothing in the composition.
#include "App/MusicControls/UIKeyboard.h"
#include "App/SongEditor/ChordButtonServices.h"
#include "App/SongEditor/PopupFrame.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Harmony/ScaleLibrary.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UICalloutView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Each call of OpenChurchModesPanel builds a fresh view tree: a callout with a title, a column
// holding one row per entry of kModes, and a link row, all handed to PopupFrame::Open together
// with the point. A row's keyboard is marked from the scale that the current library finds under
// the mode's name. The link's address is worked out only on a click, when UrlSetting reads the
// preferences or falls back to the built-in address.
constexpr const char* kUrlKey = "church_modes_url";
constexpr const char* kDefaultUrl = "https://en.wikipedia.org/wiki/Mode_(music)";
constexpr uint32 kLinkColor = 0xFF5AA0F0;
constexpr uint32 kLinkHoverColor = 0xFF9CC8FF;

// The name is the key for FindScale as well as the row view's name, so it must match the library's
// spelling. Only the label is shown, and it may hold a line break.
struct Mode {
    const char* name;
    const char* label;
};
constexpr Mode kModes[] = {{"Ionian", "Ionian\n(Natural Major)"},
                           {"Dorian", "Dorian"},
                           {"Phrygian", "Phrygian"},
                           {"Lydian", "Lydian"},
                           {"Mixolydian", "Mixolydian"},
                           {"Aeolian", "Aeolian\n(Natural Minor)"},
                           {"Locrian", "Locrian"}};

// A null context, null preferences, a missing key and an empty string all lead to the default
// address. The text is returned as a string of its own, so the caller does not depend on the
// message's storage.
std::string UrlSetting(SongEditorContext* context) {
    const char* url = nullptr;
    CxMessage* preferences = context != nullptr ? context->Preferences() : nullptr;
    if (preferences != nullptr && preferences->FindString(kUrlKey, &url) == kCxOk && url != nullptr &&
        url[0] != 0)
        return url;
    return kDefaultUrl;
}

} // namespace

UILayer* SongEditor::OpenChurchModesPanel(CxPoint point) {
    UIWindow* window = Window();
    // Checked before anything is allocated, so returning null here leaves no views behind.
    if (window == nullptr)
        return nullptr;
    UICalloutView* panel = PopupFrame::Make(UICalloutView::kSideTop);
    panel->SetName("churchmodes");
    panel->SetInsets(10, 14, 10, 10);
    panel->SetSpacing(4);
    panel->AddChild(PopupFrame::Text("Church Modes", true));

    float width = 0, height = 0;
    CxTextLayout measure("Ag", nullptr, 0xFF000000);
    TextMeasure::Measure(measure, &width, &height);
    // Twice the measured text height, with the fraction dropped first, but at least 32: a height
    // of 14.6 gives 28 and so 32, a height of 20 gives 40.
    const int32 keyboardHeight = std::max(32, 2 * int32(height));
    auto* list = new UIView(UIView::kKindColumn, "modelist", 0, 0);
    list->SetSpacing(2);
    const ScaleLibrary* library = ScaleLibrary::Current();
    for (const Mode& mode : kModes) {
        auto* row = new UIView(UIView::kKindRow, mode.name, 0, 0);
        row->SetSpacing(6);
        UITextView* label = PopupFrame::Text(mode.label, false);
        // The same two width limits in every row keep the keyboards lined up under each other.
        label->SetSizeLimits(110, 110, -1, -1, -4, 0.5f);
        auto* keyboard = new UIKeyboard(0, 11, keyboardHeight, false, nullptr);
        keyboard->SetName("modekeyboard");
        // A mode the library lacks shows a bare keyboard.
        if (const Scale* scale = library != nullptr ? library->FindScale(mode.name, false) : nullptr)
            keyboard->SetKeysFromScale(*scale);
        row->AddChildren(label, keyboard);
        list->AddChild(row);
    }
    panel->AddChild(list);

    auto* linkRow = new UIView(UIView::kKindRow, nullptr, 0, 0);
    auto* stretch = new UIView(UIView::kKindNone, nullptr, 1, 0);
    stretch->SetSizeLimits(1, 6000, 1, 1, 1, 0);
    SongEditorContext* context = EditorContext();
    // The context pointer is captured, not the address, so a changed preference counts at the next
    // click. The context must therefore outlive the panel. With no openUrl service set, a click
    // does nothing.
    auto* link = new UIControl("Read more about church modes...", [context](UIControl*) {
        if (ChordButtonServices::Get().openUrl)
            ChordButtonServices::Get().openUrl(UrlSetting(context));
    });
    link->SetName("churchmodeslink");
    link->SetFaceStyle(UIControl::kFaceNoFace | UIControl::kFaceDrawsLabel);
    link->SetTextColors(kLinkColor, kLinkHoverColor);
    link->SetHoverColor(kLinkHoverColor);
    link->SetPadding(0, 0);
    linkRow->AddChildren(stretch, link);
    panel->AddChild(linkRow);
    return PopupFrame::Open(window, panel, point);
}
