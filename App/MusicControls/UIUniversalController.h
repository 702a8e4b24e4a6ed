#pragma once
// The general control for one integer setting: an optional caption and labelled choices, each standing
// for a value (or, for bit flags, a mask), shown as a row of buttons, a popup field or a single check box.
// Which one shows is decided anew at each layout from the width it gets: of the presentations built that
// fit, the widest. The value lives in the control or in a linked variable of its owner. A change by the
// user is reported through the change function or the message template; SetValue only shows.
//
// Choices cleared while a button row or check box still refers to them stay alive until the next build;
// input from such an older presentation is ignored.

#include "App/MusicControls/UIValueInfo.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIView.h"

#include <functional>
#include <memory>
#include <vector>

class UIButtonList2;
class UIControl;
class UIMenuItem;
class UIPopupField;
class UITextView;

class UIUniversalController : public UIView {
public:
    // Called with the control and 0 after the user changed the value.
    using ChangeFunction = std::function<void(UIUniversalController*, int32)>;

    // Kinds.
    static constexpr uint32 kKindOneValue = 1;
    static constexpr uint32 kKindOwnFlags = 2;
    static constexpr uint32 kKindBitFlags = 3;
    // Flags: which presentations are built.
    static constexpr uint32 kCheckBoxBesideCaption = 0x1;
    static constexpr uint32 kPopup = 0x2;
    static constexpr uint32 kRowOneLine = 0x4;
    static constexpr uint32 kRowHalfWidth = 0x8;
    static constexpr uint32 kRowWrapping = 0x10;
    static constexpr uint32 kCheckBoxCaptioned = 0x20;
    static constexpr uint32 kRowNoSecondPadding = 0x100;
    static constexpr uint32 kPopupFixedWidth = 0x200;
    static constexpr uint32 kRowFlatFace = 0x400;
    // Presentations (the mode).
    static constexpr int32 kNone = -1;
    static constexpr int32 kButtonRow = 0;
    static constexpr int32 kPopupField = 1;
    static constexpr int32 kCheckBox = 2;

    UIUniversalController(uint32 kind, uint32 flags);
    ~UIUniversalController() override;

    // A copy of the caption; null removes it.
    UIUniversalController* SetLabel(const char* text);
    UIUniversalController* SetLabelWidth(float width);
    UIUniversalController* AddChoice(const char* label, int32 value);
    UIUniversalController* ClearChoices();
    UIUniversalController* SetMessage(const CxMessage& message);
    // Binds the variable (null unbinds) and takes its value; then shows it.
    UIUniversalController* LinkValue(int32* variable);
    // Stores into the linked variable and the own value, then shows it; reports nothing.
    void SetValue(int32 newValue);
    // The linked variable's value when linked, else the own value.
    int32 GetValue() const;
    // The first choice's label for the current value (or the value), null when none.
    const char* CurrentLabel() const;
    const char* LabelOfValue(int32 value) const;
    // -1 when no choice has the label.
    int32 ValueOfLabel(const CxString& label) const;
    // Sets the presentations from the current value.
    void UpdateDisplay();

    // What choosing the choice from the menu does (kind 3 clears its mask when any of it is set, else sets
    // it), then the report. False out of range.
    bool SelectChoice(int32 index);
    // Whether the choice shows as on for the current value.
    bool IsChoiceSelected(int32 index) const;

    // How the value relates to the choices (Kind is the layout's arrangement).
    uint32 ValueKind() const { return mKind; }
    uint32 ControlFlags() const { return mFlags; }
    int32 Mode() const { return mMode; }
    const char* Caption() const { return mCaption.get() != nullptr ? mCaption->Text() : nullptr; }
    float LabelWidth() const { return mCaptionWidth; }
    int32 CountChoices() const { return static_cast<int32>(mChoices.size()); }
    const UIValueInfo* ChoiceAt(int32 index) const;
    int32* LinkedValue() const { return mLinked; }
    bool HasCallback() const { return static_cast<bool>(changeFunction); }
    const CxMessage& MessageTemplate() const { return mTemplate; }
    UIButtonList2* ButtonRow() const { return mRow; }
    UIPopupField* Popup() const { return mPopup; }
    UIControl* CheckBox() const { return mCheckBox; }

    void CalcSizes() override;
    bool Layout(float width, float height) override;
    void SetEnabled(bool enabled) override;

    // Assigned by the owner directly.
    ChangeFunction changeFunction;

private:
    void Build();
    // Places the caption and the presentation shown.
    void Arrange(float width, float height);
    bool IsCurrent(const UIValueInfo* record) const;
    bool IsOn(const UIValueInfo* record) const;
    void ButtonPressed(UIControl* button);
    void CheckBoxToggled(UIControl* box);
    void MenuChosen(UIPopupField* popup, UIMenuItem* item);
    int32 ToggledBits(const UIValueInfo* record) const;
    void Notify(int32 newValue);
    CxMessage ChoiceMessage(const UIValueInfo* record) const;
    void FillMenu();

    uint32 mKind;
    uint32 mFlags;
    std::vector<std::unique_ptr<UIValueInfo>> mChoices;
    // Cleared choices the built presentations may still point at, freed at the next build.
    std::vector<std::unique_ptr<UIValueInfo>> mRetired;
    bool mMenuStale = true;
    int32 mOwnValue = 0;
    int32* mLinked = nullptr;
    std::unique_ptr<CxString> mCaption;
    float mCaptionWidth = -1;
    int32 mPendingEnabled = -1;
    CxMessage mTemplate;
    int32 mMode = kNone;
    UIButtonList2* mRow = nullptr;
    UIPopupField* mPopup = nullptr;
    UIControl* mCheckBox = nullptr;
    UITextView* mCaptionView = nullptr;
};
