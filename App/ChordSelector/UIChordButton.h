#pragma once
// UIChordButton: a small control showing one chord (its whole name or one part of it). It colours its
// face by the settings' colour mode, joins its group's single, exclusive or multiple selection, starts a
// preview and calls its click function after a primary click. The label child holds the selection as its
// value (0 or 1) and draws the face; presses on it are the button's.

#include "BaseClasses/Harmony/Chord.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIView.h"

#include <functional>

class ChordProgressionRule;
class Database2;
class Scale;
class SliderControl;
class UIControl;
struct cprule;
class UITextControlWin32;
struct ChordButtonGroup;

class UIChordButton : public UIView {
public:
    using Callback = std::function<void(UIChordButton*)>;

    // Style bits.
    static constexpr uint32 kSelectable = 0x1;
    static constexpr uint32 kExclusive = 0x2;
    static constexpr uint32 kPreviewOnClick = 0x4;
    static constexpr uint32 kRootPart = 0x8;
    static constexpr uint32 kTypePart = 0x10;
    static constexpr uint32 kNameEntry = 0x20;
    static constexpr uint32 kContextMenu = 0x40;
    // A weight indicator under the face (read-only), or a weight slider that writes into the bound rule.
    static constexpr uint32 kWeightIndicator = 0x400;
    static constexpr uint32 kWeightSlider = 0x800;
    static constexpr uint32 kHelpIsName = 0x1000;
    static constexpr uint32 kLengthLink = 0x2000;
    static constexpr uint32 kPassive = 0x4000;
    static constexpr uint32 kGreyFace = 0x8000;
    static constexpr uint32 kClickDeselects = 0x10000;
    static constexpr uint32 kMultiSelect = 0x20000;
    static constexpr uint32 kShortLabel = 0x80000;
    // Previews play the chord as it stands, without the settings' voicing.
    static constexpr uint32 kPlainPreview = 0x100000;
    static constexpr uint32 kBassPart = 0x200000;

    static constexpr uint32 kWhite = 0xFFFFFFFF;
    static constexpr uint32 kGrey = 0xFF999999;
    static constexpr uint32 kMarkColor = 0xFF00FF00;
    static constexpr uint32 kHighlightRole = 0x00F10000;
    // Modifier bits of a press.
    static constexpr uint32 kShift = 0x1;
    static constexpr uint32 kCtrl = 0x2;

    // The end of a press that previewed a chord with these preview flags: a short click lets the preview
    // sound on for its click length, a longer press ends it.
    static void EndClickPreview(uint32 flags);

    // A null chord shows the plain major triad.
    UIChordButton(const Chord* chord, uint32 style);
    ~UIChordButton() override = default;

    void SetChord(const Chord* chord);
    const Chord& GetChord() const { return chord; }
    Chord& GetChord() { return chord; }
    uint32 Style() const { return style; }
    // The group's scale spells the label from now on.
    void SetGroup(ChordButtonGroup* newGroup);
    void SetClickCallback(Callback callback) { onClick = std::move(callback); }
    // Runs after a typed chord name replaced the button's chord (owners that store the chord elsewhere).
    void SetNameEnteredCallback(Callback callback) { onNameEntered = std::move(callback); }

    int32 IsSelected() const;
    void SetSelected(int32 value);
    void UpdateColor();
    UIControl* Label() const { return label; }
    const char* LabelText() const;
    const char* LengthText() const { return lengthText.Text(); }
    uint32 FaceColor() const;

    // The weight the slider shows (x 20, 20 at weight 1 and above); set without a message.
    void SetWeight(float value);
    float Weight() const { return weight; }
    SliderControl* WeightSlider() const { return slider; }
    // The rule whose weight the slider of style 0x800 writes, and the library holding its set, whose
    // record is marked changed (null: the rules library of the program).
    void BindRule(cprule* rule, Database2* library = nullptr);
    // The slider moved to v: weight (v, or 1 at 0 and below) / 20, written into the bound rule.
    void OnWeightSlider(float value);

    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;
    void HelpRequested(CxPoint point) override;

    // Values of the chord length menu below a quarter's multiples: "+0", "Smaller Than 1/4", and the
    // group-wide choices.
    static constexpr int32 kWholeQuarters = 1;
    static constexpr int32 kBelowQuarter = 2;
    static constexpr int32 kNoLength = 0;
    static constexpr int32 kTimesTwo = -1;
    static constexpr int32 kTimesThree = -2;
    static constexpr int32 kHalve = -3;
    static constexpr int32 kThird = -4;
    // The length a chord of that length takes from a positive menu value (quarters, sixteenth parts,
    // "+0", "Smaller Than 1/4"); from a group-wide value (0 and below) what every chord of the group takes.
    static int32 LengthAfterChoice(int32 length, int32 value);
    // Applies a menu value to the button and its group: a positive one sets this chord's length and gives
    // it to the group's chords without one (either every chord has a length or none has); the others
    // change every chord of the group. The group's owner hears of it through onLengthsChanged.
    void ApplyLengthChoice(int32 value);
    // Runs the chord length menu at the length link (modal; any thread but the window's).
    void ShowLengthMenu();
    void SetLength(int32 length);
    UIControl* LengthLink() const { return lengthLink; }

    // The chord name entry "Type Chord Name" under the button (its "Edit" item and, where the style and
    // the settings allow, a double click).
    void OpenNameEntry();
    // The entry's result: "OK" (1) with a name the chord library reads replaces the chord; a name it
    // cannot read tells the user and keeps the chord.
    static void EnterChordName(UITextControlWin32* field, UIChordButton* button, int32 which);
    // Context menu item codes.
    static constexpr uint32 kDeleteSelected = FourCC("delS");
    static constexpr uint32 kDeleteThis = FourCC("dele");
    static constexpr uint32 kEdit = FourCC("edit");
    static constexpr uint32 kReplaceFromMidi = FourCC("midi");
    static constexpr uint32 kOfferDelete = 0x80;
    static constexpr uint32 kOfferEdit = 0x100;
    static constexpr uint32 kOfferMidi = 0x200;
    static constexpr const char* kEntryTitle = "Type Chord Name";
    static constexpr const char* kNotRecognized = "Chord name not recognized";

    // The text a chord length shows: "---" for none, "%d/4" and the sixteenth parts; another remainder
    // keeps the current text.
    static CxString FormatLength(int32 length, const CxString& current);
    // The label of a chord under the style's name-part bits, spelled in the scale's key when given.
    static CxString LabelFor(Chord& chord, uint32 style, const Scale* scale = nullptr);
    // The face colour a chord gets in a colour mode; current is the chord compared with in mode 3, scale
    // the key of mode 5. White where the mode lacks what it needs (or the current chord has no notes).
    // rules are the suggestions of mode 4.
    static uint32 ColorFor(int32 mode, Chord& chord, const Chord* current, const Scale* scale,
                           const ChordProgressionRule* rules = nullptr);
    // Mode 4: light grey for a chord the rules never suggest after the current one, a greener face the
    // higher the weight of the first rule from the current chord to this one (full at weight 1).
    static uint32 SuggestionColor(Chord& chord, Chord& current, const Scale* scale,
                                  const ChordProgressionRule& rules);
    static uint32 CommonNotesColor(const Chord& chord, const Chord& current);
    // The sizes of the grid cell every button of the normal style takes.
    static float DefaultWidth();
    static float DefaultHeight();

    ChordButtonGroup* group = nullptr;
    Callback onClick;
    Callback onNameEntered;
    Callback onRightClick;
    Callback onDoubleClick;
    int32 colorModeOverride = -1;
    bool highlighted = false;
    bool marked = false;

private:
    // True when the press asks for the context menu, which runs after the view lock is let go.
    bool HandlePress(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers);
    void ShowContextMenu();
    void Select(bool exclusiveClick);
    void ShiftSelect();
    void CtrlToggle();
    UIChordButton* FirstSelected() const;

    Chord chord;
    uint32 style = 0;
    float weight = 0;
    UIControl* label = nullptr;
    SliderControl* slider = nullptr;
    cprule* ruleEntry = nullptr;
    Database2* ruleLibrary = nullptr;
    // The length under the face, for buttons with the length link style.
    UIControl* lengthLink = nullptr;
    CxString lengthText{"---"};
};
