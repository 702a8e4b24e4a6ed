// The song editor's control row above the composition: the group-track switch, the editing-mode button
// with its pop-up, and the snap, grid, preview, note mapping, phrase transpose and phrase resize choices.
// The choices are main-window preferences the song editor and its piano rolls read; the phrase choices
// show only in the phrase modes, the note mapping only in note editing.
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "App/SongEditor/TopBarPopUps.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/DataItem.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Widgets/UIWrapRow.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace {

constexpr uint32 kCaptionColor = 0xFF787878;
constexpr uint32 kBarColorRole = 0xF00000;
constexpr uint32 kSelectedFaceRole = 0xF10000;
constexpr uint32 kItemColorRole = 0x560000;
constexpr uint32 kPopupLayerFlags = 0x484;
constexpr float kModeItemWidth = 380;
constexpr float kModeItemHeight = 34;
constexpr float kSelectorWidth = 90;
constexpr uint32 kHelpFaceColor = 0xFF5577BB;
constexpr uint32 kHelpFace = 0x94;
constexpr float kBrowserMenuWidth = 400;
constexpr uint32 kIconOnRole = 0xB00000;

struct BrowserRow {
    const char* name;    // the row of the browser menu
    const char* button;  // the top-bar button's label and name
    const char* caption; // under the button
    const char* context; // the browser's context
    const char* help;
    uint32 code;
};

// The browser order: bit i of "db_display" shows button i.
constexpr BrowserRow kBrowserRows[] = {
    {"Phrases", "PHR", "Phrases", "PhraseDB", "Open/close phrase browser", FourCC("db!P")},
    {"Rhythm Patterns", "RHY", "Rhythms", "RhythmDB", "Open/close rhythm browser", FourCC("db!R")},
    {"Scales", "SCALES", "Scales", "ScaleDB", "Open/close scale browser", FourCC("db!S")},
    {"Chords", "CHD", "Chords", "ChordDB", "Open/close chord browser", FourCC("db!C")},
    {"Progressions", "PRG", "Progressions", "ProgressionDB", "Open/close chord progression browser",
     FourCC("db!p")},
    {"Variations", "VAR", "Variations", "VariationDB", "Open/close variation browser", FourCC("db!V")},
    {"Instruments", "INST", "Instruments", "InstrumentDB", "Open/close instrument browser", FourCC("db!I")},
    {"Track Templates", "TRK", "Track Templates", "TrackTemplateDB", "Open/close track template browser",
     FourCC("db!T")},
};
constexpr uint32 kBrowserCaptionStyle = 0xF30000;
// The buttons' pictures: SVG bodies on a 24 x 24 grid, in the light colour of the bar's other pictures
// where that stands out from the face, else in a dark grey.
constexpr uint32 kPictureColor = 0xFFE8E8E8;
constexpr const char* kBrowserPictures[] = {
    // Phrases: two phrase blocks.
    "<rect x=\"3\" y=\"6\" width=\"9\" height=\"5\"/><rect x=\"12\" y=\"13\" width=\"9\" height=\"5\"/>",
    // Rhythms: onsets of two weights.
    "<rect x=\"4\" y=\"6\" width=\"2\" height=\"12\"/><rect x=\"9\" y=\"11\" width=\"2\" height=\"7\"/>"
    "<rect x=\"14\" y=\"6\" width=\"2\" height=\"12\"/><rect x=\"19\" y=\"11\" width=\"2\" height=\"7\"/>",
    // Scales: rising steps.
    "<rect x=\"3\" y=\"16\" width=\"4\" height=\"4\"/><rect x=\"8\" y=\"12\" width=\"4\" height=\"8\"/>"
    "<rect x=\"13\" y=\"8\" width=\"4\" height=\"12\"/><rect x=\"18\" y=\"4\" width=\"4\" height=\"16\"/>",
    // Chords: three stacked notes.
    "<circle cx=\"12\" cy=\"6\" r=\"3\"/><circle cx=\"12\" cy=\"12\" r=\"3\"/><circle cx=\"12\" cy=\"18\" "
    "r=\"3\"/>",
    // Progressions: one chord leading to the next.
    "<circle cx=\"5\" cy=\"12\" r=\"3\"/><polygon points=\"9,8 15,12 9,16\"/><circle cx=\"19\" cy=\"12\" "
    "r=\"3\"/>",
    // Variations: a wave.
    "<polygon points=\"2,15 7,7 12,15 17,7 22,15 22,19 17,11 12,19 7,11 2,19\"/>",
    // Instruments: keys.
    "<rect x=\"3\" y=\"5\" width=\"4\" height=\"14\"/><rect x=\"8\" y=\"5\" width=\"4\" height=\"14\"/>"
    "<rect x=\"13\" y=\"5\" width=\"4\" height=\"14\"/><rect x=\"18\" y=\"5\" width=\"3\" height=\"14\"/>",
    // Track templates: track lanes.
    "<rect x=\"3\" y=\"4\" width=\"18\" height=\"4\"/><rect x=\"3\" y=\"10\" width=\"18\" height=\"4\"/>"
    "<rect x=\"3\" y=\"16\" width=\"18\" height=\"4\"/>",
};
// The browser menu's show-icon toggles: an empty box while the button is hidden, ticked while shown.
constexpr const char* kIconHiddenPicture =
    "<path fill-rule=\"evenodd\" d=\"M4 4L20 4L20 20L4 20ZM6 6L6 18L18 18L18 6Z\"/>";
constexpr const char* kIconShownPicture =
    "<path fill-rule=\"evenodd\" d=\"M4 4L20 4L20 20L4 20ZM6 6L6 18L18 18L18 6Z\"/>"
    "<polygon points=\"7,12 9,10 11,13 16,7 18,9 11,17\"/>";
// A sheet with a folded corner.
constexpr const char* kFilePicture = "<polygon points=\"6,3 14,3 19,8 19,21 6,21\"/>";
// Parts over lines over sections.
constexpr const char* kStructurePicture =
    "<rect x=\"3\" y=\"4\" width=\"18\" height=\"4\"/><rect x=\"3\" y=\"10\" width=\"8\" height=\"4\"/>"
    "<rect x=\"13\" y=\"10\" width=\"8\" height=\"4\"/><rect x=\"3\" y=\"16\" width=\"3\" height=\"4\"/>"
    "<rect x=\"8\" y=\"16\" width=\"3\" height=\"4\"/><rect x=\"13\" y=\"16\" width=\"3\" height=\"4\"/>"
    "<rect x=\"18\" y=\"16\" width=\"3\" height=\"4\"/>";
// Every track in one roll: notes of several lanes within one frame.
constexpr const char* kGroupPicture =
    "<path fill-rule=\"evenodd\" d=\"M3 3L21 3L21 21L3 21ZM5 5L5 19L19 19L19 5Z\"/>"
    "<rect x=\"7\" y=\"7\" width=\"5\" height=\"2\"/><rect x=\"12\" y=\"11\" width=\"5\" height=\"2\"/>"
    "<rect x=\"8\" y=\"15\" width=\"6\" height=\"2\"/>";
// The editing modes, by mode: phrases, notes, the phrase envelope (modes 2 and 3), the idea tool.
constexpr const char* kModePictures[] = {
    "<rect x=\"3\" y=\"7\" width=\"18\" height=\"10\"/>",
    "<circle cx=\"9\" cy=\"17\" r=\"4\"/><rect x=\"11\" y=\"3\" width=\"2\" height=\"14\"/>"
    "<polygon points=\"13,3 20,7 20,10 13,6\"/>",
    "<polygon points=\"2,19 8,6 14,12 22,4 22,8 14,16 8,10 4,19\"/>",
    "<polygon points=\"2,19 8,6 14,12 22,4 22,8 14,16 8,10 4,19\"/>",
    "<circle cx=\"12\" cy=\"9\" r=\"6\"/><rect x=\"9\" y=\"16\" width=\"6\" height=\"2\"/>"
    "<rect x=\"10\" y=\"19\" width=\"4\" height=\"2\"/>",
};
static_assert(std::size(kBrowserPictures) == std::size(kBrowserRows));

// The song editor bar's line of controls, which continues on further lines in a narrow window.
constexpr const char* kTopBarLine = "songeditortopline";
// A browser button with its caption under it.
constexpr const char* kBrowserBox = "browserbox";
static_assert(std::size(kBrowserRows) == SongEditorContext::kBrowserCount);

// The file button: a press with Ctrl drags the composition out as a MIDI file instead of clicking.
class FileButton : public UIControl {
public:
    FileButton(SongEditorContext* context, Function function)
        : UIControl("FIL", std::move(function)), mContext(context) {}
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override {
        if ((modifiers & kModifierControl) != 0 && (buttons & 1) != 0 && mContext->EditorView() != nullptr) {
            mContext->EditorView()->DragCompositionOut();
            return;
        }
        UIControl::MouseDown(point, buttons, clicks, modifiers);
    }

private:
    SongEditorContext* mContext;
};

struct Choice {
    const char* label;
    int32 value;
};

constexpr Choice kSnapChoices[] = {{"Bar", 1024},        {"1/4", 256},  {"1/8", 128},     {"1/16", 64},
                                   {"1/32", 32},         {"1/64", 16},  {"1/128", 8},     {"1/256", 4},
                                   {"1/512", 2},         {"1/1024", 1}, {"Triplet", 170}, {"1/8 Triplet", 85},
                                   {"1/16 Triplet", 42}, {"Off", 1}};
constexpr Choice kGridChoices[] = {{"Bar", 1024},       {"1/4", 256},         {"1/8", 128}, {"1/16", 64},
                                   {"1/32", 32},        {"1/64", 16},         {"1/128", 8}, {"Triplet", 170},
                                   {"1/8 Triplet", 85}, {"1/16 Triplet", 42}, {"(Snap)", 0}};
constexpr Choice kTransposeChoices[] = {{"Notes", 1}, {"Phrase", 2}, {"Octave", 3}};
constexpr Choice kResizeChoices[] = {{"Scale", 1}, {"Repeat", 2}, {"Sustain", 3}, {"Regenerate", 4}};

constexpr const char* kTransposeHelp =
    "Specify how the phrase is transposed when you drag it vertically:\n\u2022 Notes: the lowest notes go to "
    "the top or the highest notes go to the bottom\n\u2022 Phrase: the relationship between notes do not "
    "change, the phrase shape is preserved\n\u2022 Octave: only octave transposition is allowed";
constexpr const char* kResizeHelp =
    "Specify how the phrase is resized when you resize it horizontally:\n\u2022 Scale: note lengths and "
    "positions are scaled to the new size\n\u2022 Repeat: phrase is repeated from the beginning\n\u2022 "
    "Sustain: last notes are sustained (only if they last till the end of phrase)\n\u2022 Regenerate: the "
    "phrase is regenerated (ONLY FOR GENERATORS)\n    The original length is replaced by the resized length.";
// The note mappings in menu order, with the values the piano rolls use.
constexpr Choice kNoteMappings[] = {{"Scale Notes [+semitones]", 0},   {"Chord Notes [+semitones]", 1},
                                    {"Chord Notes [+scale steps]", 3}, {"Bass Note [+semitones]", 5},
                                    {"Bass Note [+scale steps]", 4},   {"Absolute Note (C-1 To G9)", 6}};
constexpr const char* kNoteMappingHelp =
    "Set note conversion options.\nThere are 5 choices:\n\u2022 Scale Notes [+semitones]: notes are relative "
    "to "
    "scale notes.\n   If necessary a semitone offset is applied for out-of-scale notes.\n\u2022 Chord Notes "
    "[+semitones]: notes are relative to chord notes.\n   If necessary a semitone offset is applied for "
    "non-chord notes\n\u2022 Chord Notes [+scale steps]: notes are expressed as chord notes+scale steps.\n   "
    "If "
    "necessary a semitone offset is applied for out-of-scale notes.\n\u2022 Bass Note [+semitones]: notes "
    "are "
    "relative to the bass note of the chord.\n   If necessary a semitone offset is applied\n\u2022 Bass Note "
    "[+scale steps]: notes are relative to the bass note of the chord.\n   If necessary a semitone offset is "
    "applied for out-of-scale notes.\n";
constexpr const char* kPreviewHelp =
    "Specify phrase and note preview options.\nTo hear audio feedback when working with\nphrases and notes "
    "enable the individual\noptions in this menu. It is possible to\nenable/disable preview temporarily "
    "by\npressing 'P'";

struct ModeItem {
    const char* label;
    int32 mode;
    const char* help;
};

constexpr ModeItem kModeItems[] = {
    {"Phrase Editing", 0,
     "Add, move, resize, transpose, copy phrases...\nThis is the mode that you'll use the most."},
    {"Note Editing", 1,
     "In note editing mode variations are removed temporarily\nfrom the phrases and the original unresized "
     "phrase is shown.\nNotes edited in a generated phrase will turn it to an ordinary\nphrase without the "
     "generator properties."},
    {"Idea Tool", 4, "Use the new idea tool to quickly generate tracks."},
    {"Phrase Envelope Editing", 3,
     "Phrases may follow an envelope\nwhen their magnet option is set appropriately.\nBy default tracks use "
     "the global phrase\nenvelope, but they can also override it.\nThe global phrase envelope is "
     "always\ndrawn "
     "with black color, track envelopes are\ndrawn with the track color.\nOnce edited, you can return to use "
     "the global\nenvelope by clicking with the right mouse\nbutton and selecting the option offered."},
};

// The short text the editing-mode button shows for a mode (the phrase envelope modes share one).
const char* ModeButtonLabel(int32 mode) {
    switch (mode) {
    case 0:
        return "PHR";
    case 1:
        return "NOT";
    case 2:
    case 3:
        return "ENV";
    case 4:
        return "IDEA";
    default:
        return nullptr;
    }
}

int32 Preference(const char* key, int32 fallback) {
    const SongEditorSettings& settings = SongEditorSettings::Get();
    const int32* slot = settings.preferenceSlot ? settings.preferenceSlot(key) : nullptr;
    return slot != nullptr ? *slot : fallback;
}

void StorePreference(const char* key, int32 value) {
    const SongEditorSettings& settings = SongEditorSettings::Get();
    if (int32* slot = settings.preferenceSlot ? settings.preferenceSlot(key) : nullptr)
        *slot = value;
}

// A selector's choice changes what the window thread draws (the grid, the editor's modes) and what
// other threads read under the view lock: made under it, on the mouse worker for a menu's choice as on
// the window thread for the wheel's.
template <typename Change> std::function<void(UIMenuSelector2*)> UnderViews(Change change) {
    return [change](UIMenuSelector2* selector) {
        const UIViewLock views(selector->Window(), UIViewLock::kWait, true);
        if (views.Held())
            change(selector);
    };
}

// A captioned box: the caption above the control.
UIView* Captioned(const char* caption, UIView* control) {
    auto* box = new UIView(UIView::kKindColumn, caption, 0, 0.5f);
    box->SetFlags(box->Flags() | UIView::kFlagHiddenTakesNoRoom);
    box->AddChildren(new UITextView(caption, nullptr, kCaptionColor, true), control);
    return box;
}

UIMenuSelector2* Selector(const char* name, const Choice* choices, size_t count, int32 value, float width,
                          const char* help) {
    auto* selector = new UIMenuSelector2("", nullptr, nullptr, 0x8A, nullptr);
    selector->SetName(name);
    for (size_t i = 0; i < count; ++i)
        selector->AddItem(choices[i].label, choices[i].value);
    selector->SetValue(value);
    selector->SetSizeLimits(width, width, 10, 50, UIView::kWeightFixed, 0.5f);
    if (help != nullptr)
        selector->SetHelpText(help);
    return selector;
}

// A side-by-side square button showing the picture; the label stays as its text for the tooltip's
// owner and the tests. Disabled, the picture shows at half opacity.
void ShowPicture(UIControl* button, const char* body, float side) {
    button->SetGlyphs(body, nullptr, int32(side * 0.75f), kPictureColor);
    if (button->OffImage() != nullptr)
        button->SetFaceStyle(UIControl::kFaceImageButton);
}

float TextWidth(const char* text) {
    return std::ceil(TextMeasure::Width(text)) + 24;
}

// Opens the panel as a pop-up layer at the point; the slot keeps the layer until it closes.
void OpenPopupLayer(UIWindow* window, UIView* panel, CxPoint at, UILayer** slot) {
    *slot = window->AddLayer(panel, at, 1.0f, kPopupLayerFlags, 0, false, window->LayerMask(), 0);
    if (*slot == nullptr) {
        delete panel;
        return;
    }
    UILayer* layer = *slot;
    layer->closeCallback = [slot, layer](UILayer*) {
        if (*slot == layer)
            *slot = nullptr;
    };
    window->InvalidateAll();
}

// Closes the pop-up whose button is being pressed: the window deletes its views once the press has ended.
void ClosePopupLayer(UIWindow* window, UILayer** slot) {
    if (window != nullptr && *slot != nullptr && window->HasLayer(*slot))
        window->RemoveLayer(*slot, true);
    *slot = nullptr;
}

} // namespace

bool TopBarPopUps::CloseNamed(UIWindow* window, const char* name) {
    if (window == nullptr || !window->LockViews())
        return false;
    UIView* open = window->FindViewInLayers(name);
    if (open != nullptr)
        if (UILayer* layer = window->FindLayerOf(open))
            window->RemoveLayer(layer, true);
    window->UnlockViews();
    return open != nullptr;
}

bool TopBarPopUps::Close(UIWindow* window) {
    return CloseNamed(window, kPanelName);
}

float SongEditorContext::TopBarButtonSide() {
    // A larger interface font makes the buttons larger with it.
    const int32 delta = SongEditorSettings::Get().fontSizeDelta;
    return 32.0f + (delta > 0 ? 2.0f * float(delta) : 0.0f);
}

UIView* SongEditorContext::BuildTopBar() {
    const float side = TopBarButtonSide();
    // The panel paints the bar; its controls continue on further lines in a narrow window.
    auto* panel = new UIPanelView(kBarColorRole, 0);
    panel->SetName("songeditortop");
    panel->SetKind(UIView::kKindColumn);
    panel->SetSpacing(0);
    panel->SetSizeLimits(1, 6000, 1, 6000, 0, 0);
    panel->SetTarget(this);
    auto* bar = new UIWrapRow(kTopBarLine);
    bar->SetSpacing(6);
    bar->SetInsets(6, 2, 6, 2);
    bar->SetTarget(this);
    panel->AddChild(bar);

    // The menu arrow of the face font has no glyph: a plain "v" stands for it.
    browsersMenuButton = new UIControl("v", [this](UIControl* button) {
        ShowBrowserMenu();
        button->SetValue(0);
    });
    browsersMenuButton->SetName("browsersmenu");
    browsersMenuButton->SetHelpText("Browsers Menu");
    browsersMenuButton->SetSizeLimits(15, 15, side, side, UIView::kWeightFixed, 0.5f);
    bar->AddChild(browsersMenuButton);
    // A Ctrl-click of the file button is left to the composition's drag out.
    fileButton = new FileButton(this, [this](UIControl*) {
        if ((GetModifierKeys() & kModifierControl) == 0)
            PostTopBarRequest(FourCC("fil!"));
    });
    fileButton->SetName("filebutton");
    fileButton->SetHelpText("Open file import/export panel\n \nMIDI drag-and-drop to a DAW:\n- Ctrl-drag the "
                            "file icon to drag and\n   drop the composition to a DAW.\n   The muted tracks "
                            "are excluded.\n- Ctrl-drag the track name to drag\n   and drop it to a DAW.");
    structureButton = new UIControl("STR", [this](UIControl*) { PostTopBarRequest(FourCC("Strc")); });
    structureButton->SetName("structurebutton");
    structureButton->SetHelpText("Open composition structure panel");
    for (auto [button, picture] : {std::pair<UIControl*, const char*>{fileButton, kFilePicture},
                                   std::pair<UIControl*, const char*>{structureButton, kStructurePicture}}) {
        button->SetSelectedColor(kSelectedFaceRole);
        button->SetSizeLimits(side, side, side, side, UIView::kWeightFixed, 0.5f);
        ShowPicture(button, picture, side);
        bar->AddChild(button);
    }

    groupTrackButton = new UIControl("GRP", [this](UIControl*) { ToggleGroupTrack(); });
    groupTrackButton->SetName("groupbutton");
    groupTrackButton->SetStyle(UIControl::kToggle);
    groupTrackButton->SetHelpText(
        "Open/close group track.\nUse the group track to edit all tracks in the same piano roll.");
    editingModeButton = new UIControl("PHR", [this](UIControl*) { ShowEditingModePopup(); });
    editingModeButton->SetName("emodebutton");
    editingModeButton->SetHelpText(
        "Select editing mode.\nIn each mode you edit different aspects of the composition.");
    for (auto [button, picture] : {std::pair<UIControl*, const char*>{groupTrackButton, kGroupPicture},
                                   std::pair<UIControl*, const char*>{editingModeButton, kModePictures[0]}}) {
        button->SetSelectedColor(kSelectedFaceRole);
        button->SetSizeLimits(side, side, side, side, UIView::kWeightFixed, 0.5f);
        ShowPicture(button, picture, side);
        bar->AddChild(button);
    }
    // The help buttons stay in reach beside the mode button when a narrow window cuts the bar's end.
    editingHelpButton = new UIControl("Help", [this](UIControl*) { PostTopBarRequest(FourCC("Keys")); });
    editingHelpButton->SetName("editinghelp");
    editingHelpButton->SetHelpText("Click to show help for editing");
    shortcutsHelpButton = new UIControl("Help", [this](UIControl*) { PostTopBarRequest(FourCC("Keyb")); });
    shortcutsHelpButton->SetName("shortcutshelp");
    shortcutsHelpButton->SetHelpText("Click to show keyboard shortcuts");
    auto* help = new UIView(UIView::kKindColumn, "helpbuttons", 0, 0.5f);
    help->SetSpacing(0);
    // Icon faces: the label stays for the tooltip and the tests, the image is what a user sees.
    editingHelpButton->SetIcon(FourCC("info"), kHelpFaceColor, 16);
    shortcutsHelpButton->SetIcon(FourCC("pia2"), kHelpFaceColor, 16);
    for (UIControl* button : {editingHelpButton, shortcutsHelpButton}) {
        button->SetFaceStyle(kHelpFace);
        button->SetColor(kHelpFaceColor);
        button->SetSizeLimits(32, 32, 16, 16, UIView::kWeightFixed, 0.5f);
        help->AddChild(button);
    }
    bar->AddChild(help);
    auto* stretch = new UIView(UIView::kKindNone, nullptr, 1, 0);
    stretch->SetSizeLimits(1, 6000, 1, 1, 1, 0);
    bar->AddChild(stretch);

    PianoRollSettings& roll = PianoRollSettings::Get();
    snapSelector =
        Selector("snap", kSnapChoices, std::size(kSnapChoices), Preference("snap", roll.songEditorSnap),
                 kSelectorWidth, "Snap setting in the editor in beats (quarter notes).");
    snapSelector->changeFunctionObject = UnderViews([this](UIMenuSelector2* selector) {
        const int32 value = std::max(1, selector->Value());
        StorePreference("snap", value);
        PianoRollSettings::Get().songEditorSnap = value;
        if (PianoRollSettings::Get().songEditorGrid == 0 && EditorView() != nullptr)
            EditorView()->Invalidate(0);
    });
    gridSelector =
        Selector("grid", kGridChoices, std::size(kGridChoices), Preference("grid", roll.songEditorGrid),
                 kSelectorWidth, "Grid setting in the editor in beats (quarter notes).");
    gridSelector->changeFunctionObject = UnderViews([this](UIMenuSelector2* selector) {
        StorePreference("grid", selector->Value());
        PianoRollSettings::Get().songEditorGrid = selector->Value();
        if (EditorView() != nullptr)
            EditorView()->Invalidate(0);
    });

    // The preview menu: the switch, then the phrase and the note preview flags.
    auto* menu = new UIMenu();
    const bool on = Preference("enablepreview", 1) != 0;
    menu->AddItem(new UIMenuItem(on ? "Disable Phrase And Note Preview" : "Enable Phrase And Note Preview",
                                 uint32(0), 0, 0));
    menu->AddSeparator();
    const int32 phraseFlags = Preference("phrasepreview", 255);
    const int32 noteFlags = Preference("notepreview", 255);
    for (int32 bit = 0; bit < 4; ++bit) {
        static constexpr const char* kPhraseItems[] = {
            "Preview Phrase For Selection", "Preview Phrase For Creation", "Preview Phrase For Replacing",
            "Preview Phrase For Moving/Transposing"};
        menu->AddItem(
            (new UIMenuItem(kPhraseItems[bit], uint32(0), 0, 0))->SetMarked((phraseFlags >> bit & 1) != 0));
    }
    menu->AddSeparator();
    for (int32 bit = 0; bit < 4; ++bit) {
        static constexpr const char* kNoteItems[] = {
            "Preview Notes For Selection", "Preview Notes For Rubberbox Selection",
            "Preview Notes For Creation", "Preview Notes For Moving/Transposing"};
        menu->AddItem(
            (new UIMenuItem(kNoteItems[bit], uint32(0), 0, 0))->SetMarked((noteFlags >> bit & 1) != 0));
    }
    previewField = new UIPopupField(CxRect(0, 0, TextWidth("Preview"), 20), "preview", nullptr,
                                    on ? "On" : "Off", 0, menu, 0, nullptr);
    previewField->SetSizeLimits(TextWidth("Preview"), TextWidth("Preview"), 10, 50, UIView::kWeightFixed,
                                0.5f);
    previewField->SetHelpText(kPreviewHelp);
    previewField->selectionFunctionObject = [](UIPopupField* field, UIMenuItem* item) {
        // Chosen on the mouse worker: the flags, the item's and the field's labels change under the view
        // lock, under which the window draws them and the editor reads the flags.
        const UIViewLock views(field->Window(), UIViewLock::kWait, true);
        if (views.Held())
            PreviewMenuChosen(field, item);
    };

    int32 transpose =
        Preference("transpose_mode", EditorView() != nullptr ? EditorView()->phraseTransposeMode : 2);
    int32 resize = Preference("resize_mode", EditorView() != nullptr ? EditorView()->phraseResizeMode : 1);
    // A stored 0 is no choice: the first entry stands for it, in the preference too.
    if (transpose == 0)
        StorePreference("transpose_mode", transpose = 1);
    if (resize == 0)
        StorePreference("resize_mode", resize = 1);
    if (EditorView() != nullptr) {
        EditorView()->phraseTransposeMode = transpose;
        EditorView()->phraseResizeMode = resize;
    }
    transposeSelector = Selector("transpose", kTransposeChoices, std::size(kTransposeChoices), transpose,
                                 TextWidth("Phrase Transpose"), kTransposeHelp);
    resizeSelector = Selector("resize", kResizeChoices, std::size(kResizeChoices), resize,
                              TextWidth("Regenerate00000"), kResizeHelp);
    // Both phrase choices are stored as preferences and take effect in the editor at once.
    const auto follow = [this](const char* preference, int32 SongEditor::*mode) {
        return UnderViews([this, preference, mode](UIMenuSelector2* selector) {
            StorePreference(preference, selector->Value());
            if (EditorView() != nullptr)
                EditorView()->*mode = selector->Value();
        });
    };
    transposeSelector->changeFunctionObject = follow("transpose_mode", &SongEditor::phraseTransposeMode);
    resizeSelector->changeFunctionObject = follow("resize_mode", &SongEditor::phraseResizeMode);
    // Note editing's choice: how the notes of the edited phrases relate to the harmony.
    auto* mappings = new UIMenu();
    const int32 mapping = Preference("pe_algo", PianoRollSettings::Get().noteConversion);
    for (const Choice& choice : kNoteMappings) {
        auto* item = new UIMenuItem(choice.label, uint32(0), 0, 0);
        item->SetMarked(choice.value == mapping);
        mappings->AddItem(item);
    }
    noteMappingField =
        new UIPopupField(CxRect(0, 0, 180, 20), "notemapping", nullptr, UIPopupField::kSelectText, 0,
                         mappings, UIPopupField::kSingleChoice, nullptr);
    noteMappingField->SetSizeLimits(100, 400, 10, 50, UIView::kWeightFixed, 0.5f);
    noteMappingField->SetHelpText(kNoteMappingHelp);
    noteMappingField->UpdateLabel();
    noteMappingField->selectionFunctionObject = [this](UIPopupField* field, UIMenuItem* item) {
        const int32 index = field->Menu() != nullptr ? field->Menu()->IndexOf(item) : -1;
        if (index < 0 || index >= int32(std::size(kNoteMappings)))
            return;
        StorePreference("pe_algo", kNoteMappings[index].value);
        PianoRollSettings::Get().noteConversion = kNoteMappings[index].value;
        // The selected notes take the mapping too, sounding as before.
        if (EditorView() != nullptr)
            EditorView()->SetSelectedNoteKind(kNoteMappings[index].value);
        // What the note inspector showed may have changed kind: it is emptied after every choice.
        if (clearNoteInspector)
            clearNoteInspector();
    };
    noteMappingBox = Captioned("Note Mapping", noteMappingField);
    transposeBox = Captioned("Phrase Transpose", transposeSelector);
    resizeBox = Captioned("Phrase Resize", resizeSelector);
    snapBox = Captioned("Snap", snapSelector);
    gridBox = Captioned("Grid", gridSelector);
    previewBox = Captioned("Preview", previewField);
    bar->AddChildren(snapBox, gridBox, previewBox, noteMappingBox, transposeBox, resizeBox);
    topBar = panel;
    SetEditingModeImage(EditorView() != nullptr ? EditorView()->EditMode() : 0);
    return panel;
}

void SongEditorContext::PreviewMenuChosen(UIPopupField* field, UIMenuItem* item) {
    UIMenu* menu = field->Menu();
    const int32 index = menu != nullptr ? menu->IndexOf(item) : -1;
    if (index == 0) {
        const bool on = Preference("enablepreview", 1) == 0;
        StorePreference("enablepreview", on ? 1 : 0);
        item->SetLabel(on ? "Disable Phrase And Note Preview" : "Enable Phrase And Note Preview");
        field->SetLabel(on ? "On" : "Off");
    } else if (index >= 2 && index <= 5) {
        const int32 flags = Preference("phrasepreview", 255) ^ (1 << (index - 2));
        StorePreference("phrasepreview", flags);
        item->SetMarked((flags >> (index - 2) & 1) != 0);
    } else if (index >= 7 && index <= 10) {
        const int32 flags = Preference("notepreview", 255) ^ (1 << (index - 7));
        StorePreference("notepreview", flags);
        item->SetMarked((flags >> (index - 7) & 1) != 0);
    }
}

void SongEditorContext::SetEditingModeImage(int32 mode) {
    const char* label = ModeButtonLabel(mode);
    if (label == nullptr || editingModeButton == nullptr)
        return;
    editingModeButton->SetLabel(label, true);
    ShowPicture(editingModeButton, kModePictures[mode], TopBarButtonSide());
    editingModeButton->Invalidate(0);
    // The phrase choices belong to the phrase modes.
    const bool phraseMode = mode == 0 || mode == 2 || mode == 3;
    // The idea tool generates whole tracks: the editing choices of the other modes go.
    const bool editing = mode != 4;
    for (auto [box, shown] : {std::pair{transposeBox, phraseMode}, std::pair{resizeBox, phraseMode},
                              std::pair{noteMappingBox, mode == 1}, std::pair{snapBox, editing},
                              std::pair{gridBox, editing}, std::pair{previewBox, editing}}) {
        if (box == nullptr)
            continue;
        if (shown && box->IsHiddenSelf())
            box->Show();
        else if (!shown && !box->IsHiddenSelf())
            box->Hide();
    }
    ShowIdeaPanel(mode == 4);
    TopBarNeedsChanged();
}

void SongEditorContext::TopBarNeedsChanged() {
    if (topBar == nullptr)
        return;
    topBar->RequestRelayout(0, CxPoint(0, 0));
    if (topBar->Window() != nullptr)
        PostTopBarRequest(kFitWindowRequest);
}

void SongEditorContext::ShowIdeaPanel(bool shown) {
    if (topBar == nullptr)
        return;
    // The panel stands on the bar's wrapping line, after the buttons, as one of its controls.
    UIView* line = topBar->FindChild(kTopBarLine);
    if (line == nullptr)
        line = topBar;
    if (!shown) {
        if (UIView* panel = line->FindChild("hidea"))
            line->DeleteChild(panel);
        workflowField = nullptr;
        return;
    }
    if (topBar->FindChild("hidea") != nullptr)
        return;
    Song* shownSong = EditorView() != nullptr ? EditorView()->GetSong() : nullptr;
    auto* panel = new UIView(UIView::kKindRow, "hidea", 0, 0.5f);
    auto* column = new UIView(UIView::kKindColumn, nullptr, 0, 0.5f);
    // The choice marks and labels the field itself: a single-choice field would label it with the track's
    // name alone and leave the other menu's mark standing.
    workflowField = new UIPopupField(CxRect(0, 0, 200, 20), "workflow", nullptr, UIPopupField::kSelectText, 0,
                                     WorkflowMenu(shownSong), 0, nullptr);
    workflowField->SetSizeLimits(10, 6000, 10, 6000, 1, 0.5f);
    column->AddChildren(new UITextView("Workflow", nullptr, kCaptionColor, true), workflowField);
    panel->AddChild(column);
    // Posted, so the press is over before the generation locks the views.
    auto* generate = new UIControl("Generate!", [this](UIControl*) {
        CxMessage request(kGenerate);
        UIWindow* window = topBar != nullptr ? topBar->Window() : nullptr;
        if (window != nullptr)
            window->PostMessageTo(&request, this);
        else
            PostMessage(&request, false, 0);
    });
    generate->SetName("Genbutton");
    generate->SetHelpText(
        "Generate tracks that participate in generation\n(small lighbulb icon is highlighted).\nYou "
        "can generate individual tracks by clicking on\nthe small red 'lightning' icon in the track "
        "headers.");
    panel->AddChild(generate);
    line->AddChild(panel, std::min(5, line->CountChildren()));
    UpdateWorkflowLabel();
}

UIMenu* SongEditorContext::WorkflowMenu(Song* shownSong) {
    auto choose = [this](int32 workflow, int32 trackId) {
        Song* target = EditorView() != nullptr ? EditorView()->GetSong() : nullptr;
        if (target == nullptr)
            return;
        {
            // The rows are built from the choice under the views and the composition.
            SongEditHold hold(EditorView()->Window(), target);
            if (!hold.Held())
                return;
            target->workflow = workflow;
            if (workflow != 0)
                target->melodyTrackId = trackId;
            UpdateWorkflowLabel();
        }
        // The melody track's side panel follows the choice; the choice is the composition's.
        EditorView()->FollowChange(SongEditor::kFollowRefresh);
        RecordStep("Workflow changed");
    };
    auto* menu = new UIMenu();
    menu->AddItem(new UIMenuItem("Generate Master Track And Independent Tracks",
                                 [choose](UIMenuItem*) { choose(0, 0); }));
    for (int32 workflow : {1, 2}) {
        auto* tracks = new UIMenu();
        tracks->AddItem((new UIMenuItem("Melody Track:", uint32(0), 0, 0))->SetEnabled(false));
        int32 offered = 0;
        for (int32 i = 0; shownSong != nullptr && i < shownSong->CountTracks(); ++i) {
            Track* track = shownSong->TrackAt(i);
            // A melody comes from an instrument track: neither audio nor drums nor the preview track.
            if (track == nullptr || track->GetKind() == Track::kAudioTrack ||
                track->GetKind() == Track::kDrumTrack || track->GetId() == Track::kPreviewTrackId)
                continue;
            const int32 id = track->GetId();
            auto* item = new UIMenuItem(track->GetDisplayName(),
                                        [choose, workflow, id](UIMenuItem*) { choose(workflow, id); });
            item->SetValue(DataItem(id, "id"));
            item->SetMarked(shownSong->workflow == workflow && shownSong->melodyTrackId == id);
            tracks->AddItem(item);
            ++offered;
        }
        if (offered == 0)
            tracks->AddItem(
                (new UIMenuItem("<No Suitable Tracks Found>", uint32(0), 0, 0))->SetEnabled(false));
        menu->AddSubmenu(workflow == 1
                             ? "Use Existing Melody Track Then Harmonize Melody Then Render Other Tracks"
                             : "Generate Melody Track Then Harmonize Melody Then Render Other Tracks",
                         tracks);
    }
    return menu;
}

void SongEditorContext::UpdateWorkflowLabel() {
    Song* shownSong = EditorView() != nullptr ? EditorView()->GetSong() : nullptr;
    if (workflowField == nullptr || shownSong == nullptr)
        return;
    // A stored workflow without an entry falls back to the first.
    if (shownSong->workflow < 0 || shownSong->workflow > 2)
        shownSong->workflow = 0;
    // One mark, on the choice in force: the first entry, or the melody track's entry of its workflow.
    if (UIMenu* menu = workflowField->Menu(); menu != nullptr && menu->ItemAt(0) != nullptr) {
        menu->ItemAt(0)->SetMarked(shownSong->workflow == 0);
        for (int32 workflow = 1; workflow < menu->CountItems(); ++workflow) {
            UIMenu* tracks = menu->ItemAt(workflow)->Submenu();
            for (int32 i = 0; tracks != nullptr && i < tracks->CountItems(); ++i) {
                UIMenuItem* item = tracks->ItemAt(i);
                item->SetMarked(item->IsEnabled() && shownSong->workflow == workflow &&
                                item->Value().Int32() == shownSong->melodyTrackId);
            }
        }
    }
    workflowField->SetLabel(WorkflowLabel(shownSong->workflow, shownSong->melodyTrackId, shownSong));
}

void SongEditorContext::EnableGroupTrackButton(bool on) {
    if (groupTrackButton == nullptr)
        return;
    if (!on)
        groupTrackButton->SetValue(0);
    groupTrackButton->SetEnabled(on);
}

void SongEditorContext::ShowEditingModePopup() {
    UIWindow* window = editingModeButton != nullptr ? editingModeButton->Window() : nullptr;
    if (window == nullptr)
        return;
    auto* panel = new UIPanelView(CxRect(0, 0, kModeItemWidth, kModeItemHeight * 4), TopBarPopUps::kPanelName,
                                  0xFF808080, 0);
    CxFont* bold =
        CxFontEngine::Instance()->GetFontByPixelHeight(int32(kModeItemHeight / 2), "systembold", 0);
    float y = 0;
    for (const ModeItem& item : kModeItems) {
        const int32 mode = item.mode;
        auto* control = new UIControl(item.label, [this, mode](UIControl*) { ChooseEditingMode(mode); });
        control->SetName(item.label);
        // The item under the pointer lights up.
        control->SetStyle(UIControl::kActOnRelease | UIControl::kHoverTracking);
        control->MoveTo(CxPoint(0, y), false);
        control->ResizeTo(kModeItemWidth, kModeItemHeight, false);
        control->SetHelpText(item.help);
        control->SetColor(kItemColorRole);
        if (bold != nullptr)
            control->SetFonts(bold, nullptr);
        panel->AddChild(control);
        y += kModeItemHeight;
    }
    if (bold != nullptr)
        bold->Release();
    const CxRect button = editingModeButton->Frame();
    OpenPopupLayer(window, panel, CxPoint(button.left, button.bottom), &editingModePopup);
}

void SongEditorContext::ToggleGroupTrack() {
    Song* shown = EditorView() != nullptr ? EditorView()->GetSong() : nullptr;
    if (shown == nullptr)
        return;
    UIWindow* window = EditorView()->Window();
    if (window != nullptr && !window->LockViews())
        return;
    shown->groupTrackState = shown->groupTrackState != 0 ? 0 : 1;
    if (groupTrackButton != nullptr)
        groupTrackButton->SetValue(shown->groupTrackState != 0 ? 1 : 0);
    EditorView()->Refresh();
    if (window != nullptr)
        window->UnlockViews();
}

void SongEditorContext::ChooseEditingMode(int32 mode) {
    ClosePopupLayer(EditorView() != nullptr ? EditorView()->Window() : nullptr, &editingModePopup);
    if (EditorView() != nullptr)
        EditorView()->SetEditMode(mode);
}

uint32 SongEditorContext::BrowserCode(int32 index) {
    return index >= 0 && index < kBrowserCount ? kBrowserRows[index].code : 0;
}

const char* SongEditorContext::BrowserButtonName(int32 index) {
    return index >= 0 && index < kBrowserCount ? kBrowserRows[index].button : nullptr;
}

const char* SongEditorContext::BrowserContextName(int32 index) {
    return index >= 0 && index < kBrowserCount ? kBrowserRows[index].context : nullptr;
}

UIView* SongEditorContext::BuildBrowserBar() {
    auto* bar = new UIView(UIView::kKindRow, "Browsers1", -2, 0.5f);
    bar->SetSpacing(10);
    for (int32 i = 0; i < kBrowserCount; ++i) {
        const BrowserRow& row = kBrowserRows[i];
        const uint32 code = row.code;
        auto* button = new UIControl(row.button, [this, code](UIControl* pressed) {
            // The button shows whether its browser is open, which the browser tells once it has opened
            // or closed: the press itself changes nothing.
            pressed->SetValue(pressed->Value() != 0 ? 0 : 1);
            PostTopBarRequest(code, pressed->LastButtons());
        });
        button->SetName(row.button);
        button->SetStyle(UIControl::kToggle);
        button->SetSelectedColor(kSelectedFaceRole);
        button->SetHelpText(row.help);
        const float side = TopBarButtonSide();
        button->SetSizeLimits(side, side, side, side, UIView::kWeightFixed, 0.5f);
        ShowPicture(button, kBrowserPictures[i], side);
        button->SetFlags(button->Flags() | UIView::kFlagHiddenTakesNoRoom);
        auto* box = new UIView(UIView::kKindColumn, kBrowserBox, 0, 0.5f);
        box->SetSpacing(0);
        box->SetFlags(box->Flags() | UIView::kFlagHiddenTakesNoRoom);
        box->AddChildren(button, new UITextView(row.caption, nullptr, kBrowserCaptionStyle, true));
        bar->AddChild(box);
        browserButtons[i] = button;
    }
    auto* rest = new UIView(UIView::kKindNone, nullptr, 0, 0);
    rest->SetSizeLimits(1, 1, 1, 1, UIView::kWeightFixed, 0);
    bar->AddChild(rest);
    ApplyBrowserIcons(bar);
    return bar;
}

void SongEditorContext::ShowBrowserOpen(const char* browser, bool open) {
    if (browser == nullptr)
        return;
    for (int32 i = 0; i < kBrowserCount; ++i) {
        if (std::strcmp(browser, kBrowserRows[i].context) != 0 || browserButtons[i] == nullptr)
            continue;
        const UIViewLock views(browserButtons[i]->Window(), UIViewLock::kWait, true);
        if (views.Held())
            browserButtons[i]->SetValue(open ? 1 : 0);
    }
}

void SongEditorContext::PostTopBarRequest(uint32 code, uint32 buttons) {
    CxMessage request(kTopBarRequest);
    request.AddInt32("code", int32(code));
    // A press that names no button (a control invoked from the keys) is a primary one.
    request.AddInt32("buttons", int32(buttons != 0 ? buttons : 1));
    UIWindow* window = topBar != nullptr ? topBar->Window() : nullptr;
    if (window != nullptr)
        window->PostMessageTo(&request, this);
    else
        PostMessage(&request, false, 0);
}

void SongEditorContext::ShowBrowserMenu() {
    UIWindow* window = browsersMenuButton != nullptr ? browsersMenuButton->Window() : nullptr;
    if (window == nullptr)
        return;
    if (browserMenuPopup != nullptr && window->HasLayer(browserMenuPopup))
        return;
    auto* panel = new UIPanelView(CxRect(0, 0, kBrowserMenuWidth, kModeItemHeight * kBrowserCount),
                                  TopBarPopUps::kPanelName, 0xFF808080, 0);
    CxFont* bold =
        CxFontEngine::Instance()->GetFontByPixelHeight(int32(kModeItemHeight / 2), "systembold", 0);
    int32 mask = 3;
    {
        // The toggles store the choice under the view lock, on the mouse worker.
        const UIViewLock views(window);
        mask = Preference("db_display", 3);
    }
    for (int32 i = 0; i < kBrowserCount; ++i) {
        const BrowserRow& row = kBrowserRows[i];
        const float top = kModeItemHeight * float(i);
        auto* icon =
            new UIControl("", [this, i](UIControl* toggle) { ToggleBrowserIcon(i, toggle->Value() != 0); });
        icon->SetName((std::string("icon ") + row.name).c_str());
        icon->SetStyle(UIControl::kToggle);
        icon->SetSelectedColor(kIconOnRole);
        // Its two faces say whether the browser's button is shown.
        const int32 iconSide = int32(kModeItemHeight * 0.75f);
        icon->SetGlyphs(kIconHiddenPicture, kIconShownPicture, iconSide, kPictureColor);
        if (icon->OffImage() != nullptr)
            icon->SetFaceStyle(UIControl::kFaceImageButton);
        icon->SetColor(kItemColorRole);
        icon->SetValue(mask >> i & 1);
        icon->SetHelpText((std::string("Show ") + row.name + " Browser Icon").c_str());
        icon->MoveTo(CxPoint(0, top), false);
        icon->ResizeTo(kModeItemHeight, kModeItemHeight, false);
        panel->AddChild(icon);

        // A browser not built yet has no count and cannot be opened.
        const int32 count = browserRecordCount ? browserRecordCount(i) : -1;
        char label[64];
        std::snprintf(label, sizeof(label), "%d %s", std::max(count, 0), row.name);
        const uint32 code = row.code;
        auto* open = new UIControl(label, [this, code](UIControl* pressed) {
            PostTopBarRequest(code, pressed->LastButtons());
            CloseBrowserMenu();
        });
        open->SetName(row.name);
        open->SetStyle(UIControl::kActOnRelease | UIControl::kHoverTracking);
        open->SetHelpText((std::string("Open ") + row.name + " Browser").c_str());
        open->SetColor(kItemColorRole);
        if (bold != nullptr)
            open->SetFonts(bold, nullptr);
        open->MoveTo(CxPoint(kModeItemHeight, top), false);
        open->ResizeTo(kBrowserMenuWidth - kModeItemHeight, kModeItemHeight, false);
        open->SetEnabled(count >= 0);
        panel->AddChild(open);
    }
    if (bold != nullptr)
        bold->Release();
    const CxRect button = browsersMenuButton->Frame();
    OpenPopupLayer(window, panel, CxPoint(button.left, button.bottom), &browserMenuPopup);
}

void SongEditorContext::CloseBrowserMenu() {
    ClosePopupLayer(browsersMenuButton != nullptr ? browsersMenuButton->Window() : nullptr,
                    &browserMenuPopup);
}

void SongEditorContext::ToggleBrowserIcon(int32 index, bool on) {
    if (index < 0 || index >= kBrowserCount)
        return;
    UIWindow* window = topBar != nullptr ? topBar->Window() : nullptr;
    {
        // Changed under the view lock, under which the window's threads read the choice as they show
        // the buttons (the toggle runs on the mouse worker).
        const UIViewLock views(window, UIViewLock::kWait, true);
        if (!views.Held())
            return;
        const int32 mask = Preference("db_display", 3);
        StorePreference("db_display", on ? mask | 1 << index : mask & ~(1 << index));
    }
    if (window == nullptr)
        return;
    ApplyBrowserIcons(nullptr);
    window->InvalidateAll();
}

void SongEditorContext::ApplyBrowserIcons(UIView* root) {
    UIWindow* window = topBar != nullptr ? topBar->Window() : nullptr;
    if (window == nullptr && root == nullptr)
        return;
    // The toggles run on the mouse worker while the window paints the buttons.
    const UIViewLock views(window, UIViewLock::kWait, true);
    if (!views.Held())
        return;
    const int32 mask = Preference("db_display", 3);
    bool changed = false;
    for (int32 i = 0; i < kBrowserCount; ++i) {
        UIView* button = window != nullptr ? window->FindView(kBrowserRows[i].button, root)
                                           : root->FindChild(kBrowserRows[i].button);
        if (button == nullptr)
            continue;
        // The button goes with its caption.
        UIView* parent = button->Parent();
        UIView* box = parent != nullptr && std::strcmp(parent->Name(), kBrowserBox) == 0 ? parent : button;
        const bool shown = (mask >> i & 1) != 0;
        if (shown == box->IsHiddenSelf()) {
            if (shown)
                box->Show();
            else
                box->Hide();
            changed = true;
        }
    }
    // The buttons beside them close up or make room, on the lines the window's width gives.
    if (changed && window != nullptr) {
        if (UIView* rootView = window->RootView())
            rootView->RequestRelayout(0, CxPoint(0, 0));
        PostTopBarRequest(kFitWindowRequest);
    }
}
