#pragma once
// The drop-down choice control: an optional caption at the left, then a face with a text and a small
// down arrow. A press on the face opens the field's menu over the field; the choice changes the menu's
// check marks and the face text and is reported to the owner. The face text follows the check marks:
// the checked item (single choice), the checked items joined (multiple choice), or the items before the
// first separator (list mode).

#include "Duolith/Views/UIControl.h"

#include <functional>

class UIMenu;
class UIMenuItem;

class UIPopupField : public UIControl {
public:
    using SelectionFunction = void (*)(UIPopupField* field, UIMenuItem* item);
    using SelectionFunctionObject = std::function<void(UIPopupField*, UIMenuItem*)>;
    using OpeningFunction = std::function<void(UIMenu*)>;

    // Mode flags.
    static constexpr uint32 kMarkChosenAlone = 0x1;
    static constexpr uint32 kShowMarked = 0x2;
    static constexpr uint32 kSingleChoice = kMarkChosenAlone | kShowMarked;
    static constexpr uint32 kOpenAnywhere = 0x4;
    static constexpr uint32 kToggleChosen = 0x800;
    static constexpr uint32 kMultipleChoice = 0x1000;
    static constexpr uint32 kListMode = 0x2000;
    static constexpr uint32 kListCount = 0x4000;
    static constexpr uint32 kMarkInChosensMenu = 0x8000;
    static constexpr uint32 kFullWidthFace = 0x20000;
    static constexpr uint32 kNoContentMinimum = 0x40000;

    // Texts of the face.
    static constexpr const char* kSelectText = "Select";
    static constexpr const char* kNoneText = "<none>";
    static constexpr int32 kMultipleChoiceLimit = 4095;
    static constexpr int32 kListLimit = 200;
    // Before the plain selection function runs after a choice.
    static constexpr int64 kSelectionDelay = 100000;

    // The menu (null: a new empty one) is owned by the field. The divider is where the face begins (0 or
    // less: after the caption).
    UIPopupField(const CxRect& frame, const char* name, const char* caption, const char* text, float divider,
                 UIMenu* menu, uint32 flags, SelectionFunction function);
    // Without frame, name, caption and divider; the face text starts empty.
    UIPopupField(UIMenu* menu, uint32 flags, SelectionFunction function);
    ~UIPopupField() override;

    UIMenu* Menu() const { return mMenu; }
    // Deletes the old menu; the face text stays until UpdateLabel.
    void SetMenu(UIMenu* menu);
    void SetLabel(const char* text);
    void SetCaption(const char* text);
    uint32 ModeFlags() const { return mModeFlags; }
    // The face text from the menu's check marks. Any thread may call it.
    void UpdateLabel();
    // The preferred width fits the widest item of the menu as it is now, whichever item shows.
    void FitEveryItem();

    // Opens the menu (any button) and handles the choice, on the mouse worker.
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;

    // Signs written as single Latin-1 bytes (registered, superscript two, copyright) become UTF-8; bytes
    // that already belong to a UTF-8 character stay.
    static CxString ConvertText(const char* text);

    // Assigned by the owner directly.
    SelectionFunctionObject selectionFunctionObject;
    OpeningFunction openingFunction;

private:
    void Build(uint32 flags);
    // The face text set with redraw under the view lock.
    void SetFaceText(const CxString& text);

    UIMenu* mMenu = nullptr;
    uint32 mModeFlags = 0;
    SelectionFunction mSelectionFunction = nullptr;
};
