#pragma once
// The voicing and inversion dialog: one voicing edited on a piano keyboard whose keys are marked with the
// chord tones' numbers (1, 3, 5 ... 13). For a concrete chord it edits that chord's voicing; universally it
// edits a voicing text with a section for every chord size of 3 to 7 notes, which "Save..." stores in the
// voicing library. The dialog works on its own copy of the chord or text and reports every change through
// the change function, so a caller that has gone away is never written to; a caller that goes away closes
// its pop-up (CloseVoicingInversionPopup).

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIView.h"

#include <functional>
#include <string>
#include <vector>

class UICheckBox;
class UIControl;
class UIKeyboard;
class UILayer;
class UIPopupField;
class UIUniversalController;
class UIWindow;

class VoicingInversionDialog : public UIView {
public:
    using Changed = std::function<void(const CxString& voicing)>;

    static constexpr const char* kDefaultText = "New@0;0;0$0;0;0;0$0;0;0;0;0$0;0;0;0;0;0$0;0;0;0;0;0;0";
    // The universal reference chord: C with its 3rd, 5th, 7th, 9th, 11th and 13th, rooted on 60.
    static constexpr int16 kReferenceIntervals[7] = {0, 4, 7, 11, 14, 17, 21};
    static constexpr int32 kReferenceRoot = 60;

    // Concrete: the chord (copied) and its scale (may be null). Universal: chord null, the text (copied;
    // an empty one opens as the default).
    VoicingInversionDialog(const Chord* chord, const Scale* scale, const CxString& universalText,
                           Changed onChange);
    ~VoicingInversionDialog() override;

    bool Universal() const { return !forChord; }
    const CxString& Text() const { return text; }
    const Chord& EditedChord() const { return chord; }
    int32 ShowValue() const { return showValue; }
    UIKeyboard* Keyboard() const { return keyboard; }
    UIPopupField* PresetField() const { return presets; }
    UIControl* SaveButton() const { return saveButton; }
    UICheckBox* ExtraNoteBox(int32 index) const {
        return index >= 0 && index < 4 ? extraBoxes[index] : nullptr;
    }
    const char* PresetLabel() const;

    // The handlers, as the controls run them.
    void RefreshKeyboard();
    void OnKeysChanged();
    void OnPresetChosen(const CxString& voicing);
    void OnShowChanged(int32 value);
    void OnExtraNoteToggled(int32 index);
    void OnReset();
    // Stores the text under the name ('@' becomes '_') in the voicing library.
    void SaveAs(const char* name);
    void OpenSavePanel();

private:
    void Build();
    void FillPresets(const char* marked);
    int32 NoteCount() const;
    int32 AbsoluteNote(int32 index) const;

    bool forChord = false;
    Chord chord;
    Scale scale;
    bool hasScale = false;
    CxString text;
    Changed onChange;
    int32 showValue = 0;
    UIKeyboard* keyboard = nullptr;
    UIPopupField* presets = nullptr;
    UIControl* saveButton = nullptr;
    UIUniversalController* showControl = nullptr;
    UICheckBox* extraBoxes[4] = {};
    std::vector<std::string> presetVoicings;
    // The universal reference chord as the keyboard shows it.
    Chord reference;
};

// Builds the dialog for the caller to place (forChord: chord and scale; else the universal text).
VoicingInversionDialog* ShowVoicingInversionDialog(bool forChord, const Chord* chord, const Scale* scale,
                                                   const CxString* universalText,
                                                   VoicingInversionDialog::Changed onChange);
// The dialog in a pop-up of the window at the point; onClose runs when the pop-up closes.
UILayer* ShowVoicingInversionPopup(UIWindow* window, bool forChord, const Chord* chord, const Scale* scale,
                                   const CxString* universalText, CxPoint point, int32 placement,
                                   std::function<void()> onClose, VoicingInversionDialog::Changed onChange);
// Closes the pop-up when it is still the window's (an owner going away calls it).
void CloseVoicingInversionPopup(UIWindow* window, UILayer* layer);
