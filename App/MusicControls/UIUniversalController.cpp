/*
 * Lets the user pick from a list of choices through a button row, a popup or a check box. Build
 * makes the presentations the flags ask for, and Layout switches between them by the width
 * available. A button press or menu choice finds its UIValueInfo record by a raw pointer in the
 * widget's message and checks that the record still belongs to the control. Notify then stores the
 * new value and reports it, except for choices with flags of their own, which change only their
 * record. Records removed by ClearChoices live on until the next Build, because widgets may still
 * point at them.
 */
#include "App/MusicControls/UIUniversalController.h"

#include "App/MusicControls/UIButtonList2.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32 kCaptionColor = 0xF30000;
constexpr uint32 kNoRoomWhileHidden = 0x4000000;
constexpr uint32 kPopupMinimumFromContent = 0x40000;
constexpr uint32 kPopupSizesToContent = 0x3000;
constexpr float kCaptionGap = 10.0f;
// Preferred width = the value (a fixed caption is never narrower than the minimum); preferred width = its
// own plus the value.
constexpr uint16 kRuleCaptionWidth = 0x101;
constexpr float kCaptionMinimum = 10.0f;
constexpr uint16 kRuleTextPlusGap = 0x112;

// The pointer travels untyped, so the cast is right only while the sender stores it as a
// UIUniversalController pointer, as ChoiceMessage and Build do.
UIUniversalController* ControlOf(const CxMessage* message) {
    return message != nullptr ? static_cast<UIUniversalController*>(message->GetPointer("control")) : nullptr;
}

const UIValueInfo* RecordOf(const CxMessage* message) {
    return message != nullptr ? static_cast<const UIValueInfo*>(message->GetPointer("ui_value_info"))
                              : nullptr;
}

// With no font face loaded there is nothing to measure, so a fixed line height stands in.
float LineBox() {
    CxFontEngine* engine = CxFontEngine::Instance();
    return engine->CountFaces() > 0 ? engine->LineBoxHeight(nullptr, nullptr) : TextMeasure::kLineHeight;
}

// The count is read as including the hides of the ancestors. With a parent at 1, a child at 1 is
// hidden only through the parent, while a child at 2 has been hidden itself. Layout needs the
// difference to keep its Hide and Show calls in pairs.
bool HiddenSelf(const UIView* view) {
    const UIView* parent = view->Parent();
    return view->HiddenCount() > (parent != nullptr ? parent->HiddenCount() : 0);
}

// A presentation not shown takes no room in the control's row either.
void HidePresentation(UIView* view) {
    view->Hide();
    view->SetFlags(view->Flags() | UIView::kFlagNotInLayout);
}

// Undoes HidePresentation in reverse, so that the view already counts in the layout when Show
// runs.
void ShowPresentation(UIView* view) {
    view->SetFlags(view->Flags() & ~UIView::kFlagNotInLayout);
    view->Show();
}

} // namespace

// No widgets are made here. CalcSizes calls Build while preferredWidth is negative, which leaves
// time to add choices, a label and a message first.
UIUniversalController::UIUniversalController(uint32 kind, uint32 flags)
    : UIView(kKindRow, nullptr, 0, 0), mKind(kind), mFlags(flags) {
    SetSpacing(0);
}

UIUniversalController::~UIUniversalController() = default;

// Stores a copy of the text, or drops the caption for null. A caption already built keeps its old
// text until the next Build.
UIUniversalController* UIUniversalController::SetLabel(const char* text) {
    mCaption = text != nullptr ? std::make_unique<CxString>(text) : nullptr;
    return this;
}

// A width above 0 fixes the caption's width, with 10 as the least. Zero or less lets the text
// decide, plus a gap of 10.
UIUniversalController* UIUniversalController::SetLabelWidth(float width) {
    mCaptionWidth = width;
    return this;
}

// Each record is allocated on its own so that its address survives growth of the vector; the
// widgets' messages hold that address. The popup picks up a new choice at the next UpdateDisplay,
// while the button row needs a Build.
UIUniversalController* UIUniversalController::AddChoice(const char* label, int32 value) {
    auto record = std::make_unique<UIValueInfo>();
    record->label.SetTo(label);
    record->value = value;
    mChoices.push_back(std::move(record));
    mMenuStale = true;
    return this;
}

UIUniversalController* UIUniversalController::ClearChoices() {
    // A built row or check box still points at these: they go with the next build.
    for (auto& record : mChoices)
        mRetired.push_back(std::move(record));
    // The moves left null pointers behind, which IsOn and the label searches must not meet.
    mChoices.clear();
    mMenuStale = true;
    return this;
}

UIUniversalController* UIUniversalController::SetMessage(const CxMessage& message) {
    mTemplate = message;
    return this;
}

// The variable is not owned and must live until it is unlinked with null. After that the control
// goes on with mOwnValue, the last value linked or set through the control; a direct write to the
// variable in between is not in it.
UIUniversalController* UIUniversalController::LinkValue(int32* variable) {
    mLinked = variable;
    if (variable != nullptr)
        mOwnValue = *variable;
    UpdateDisplay();
    return this;
}

// Stores and shows the value but reports nothing, unlike Notify, so an owner can call it without
// hearing an echo.
void UIUniversalController::SetValue(int32 newValue) {
    if (mLinked != nullptr)
        *mLinked = newValue;
    mOwnValue = newValue;
    UpdateDisplay();
}

int32 UIUniversalController::GetValue() const {
    return mLinked != nullptr ? *mLinked : mOwnValue;
}

const UIValueInfo* UIUniversalController::ChoiceAt(int32 index) const {
    return index >= 0 && index < CountChoices() ? mChoices[static_cast<size_t>(index)].get() : nullptr;
}

const char* UIUniversalController::CurrentLabel() const {
    return LabelOfValue(GetValue());
}

// With duplicate values the first choice added wins. The text belongs to the record, so it must
// not be used after the record is gone.
const char* UIUniversalController::LabelOfValue(int32 value) const {
    for (const auto& record : mChoices) {
        if (record->value == value)
            return record->label.Text();
    }
    return nullptr;
}

// Returns -1 when no label matches, which is also what a choice with the value -1 gives.
int32 UIUniversalController::ValueOfLabel(const CxString& label) const {
    for (const auto& record : mChoices) {
        if (std::strcmp(record->label.Text(), label.Text()) == 0)
            return record->value;
    }
    return -1;
}

// Compares addresses and never reads through the pointer, so null and records already removed are
// fine to pass.
bool UIUniversalController::IsCurrent(const UIValueInfo* record) const {
    return std::any_of(mChoices.begin(), mChoices.end(),
                       [record](const auto& r) { return r.get() == record; });
}

// A record no longer in the list counts as off. For bit flags one shared bit is enough: with a
// value of 6, a choice of 4 is on and a choice of 1 is off, and a choice of 0 is never on. With
// one value the two must be equal.
bool UIUniversalController::IsOn(const UIValueInfo* record) const {
    if (!IsCurrent(record))
        return false;
    if (mKind == kKindOwnFlags)
        return record->flag != 0;
    if (mKind == kKindBitFlags)
        return (GetValue() & record->value) != 0;
    return GetValue() == record->value;
}

bool UIUniversalController::IsChoiceSelected(int32 index) const {
    const UIValueInfo* record = ChoiceAt(index);
    return record != nullptr && IsOn(record);
}

CxMessage UIUniversalController::ChoiceMessage(const UIValueInfo* record) const {
    CxMessage message(FourCC("UVIC"));
    message.AddPointer("control", this);
    message.AddPointer("ui_value_info", record);
    return message;
}

void UIUniversalController::FillMenu() {
    UIMenu* menu = mPopup->Menu();
    menu->RemoveAllItems();
    for (const auto& record : mChoices) {
        const CxMessage message = ChoiceMessage(record.get());
        menu->AddItem(new UIMenuItem(record->label.Text(), &message, 0, 0));
    }
}

// ---- Building ----

void UIUniversalController::Build() {
    // The widgets go first, then the pointers to them, and only then the retired records, since
    // the widgets' messages point at those records until they are deleted.
    while (CountChildren() > 0)
        DeleteChild(ChildAt(0));
    mRow = nullptr;
    mPopup = nullptr;
    mCheckBox = nullptr;
    mCaptionView = nullptr;
    // What the old presentations pointed at is gone with them.
    mRetired.clear();
    mMode = kNone;

    if (mCaption && !(mFlags & kCheckBoxCaptioned)) {
        mCaptionView = new UITextView(CxRect(0, 0, -1, -1), nullptr, mCaption->Text(), 0, kCaptionColor, 1);
        mCaptionView->UpdatePreferredSize();
        mCaptionView->ClearSizeRules();
        if (mCaptionWidth > 0) {
            mCaptionView->SetSizeLimits(10, 1000, 1, 1000, kWeightFixed, 0.5f);
            mCaptionView->ClearSizeRules();
            mCaptionView->AddSizeRule(kRuleCaptionWidth, std::max(mCaptionWidth, kCaptionMinimum));
        } else {
            mCaptionView->AddSizeRule(kRuleTextPlusGap, kCaptionGap);
        }
        mCaptionView->FixSizeToPreferred();
        AddChild(mCaptionView);
    }

    if (mFlags & (kRowOneLine | kRowHalfWidth | kRowWrapping)) {
        uint32 rowMode = (mFlags & kRowOneLine)    ? UIButtonList2::kOneRow
                         : (mFlags & kRowWrapping) ? UIButtonList2::kWrapWidest
                                                   : UIButtonList2::kWrapHalfWidth;
        if (mFlags & kRowFlatFace)
            rowMode += UIButtonList2::kFlatFace;
        // A lone choice is not exclusive, so its button can also be switched off; ButtonPressed
        // then reports 0.
        const bool exclusive = mKind == kKindOneValue && mChoices.size() > 1;
        mRow =
            new UIButtonList2(rowMode, exclusive, false, 0, 2, 400, false, !(mFlags & kRowNoSecondPadding));
        for (const auto& record : mChoices) {
            auto* button = new UIControl(record->label.Text(), [this](UIControl* b) { ButtonPressed(b); });
            const CxMessage message = ChoiceMessage(record.get());
            button->CxInvoker::SetMessage(&message);
            mRow->AddChild(button);
        }
        mRow->CalcSizes();
        mRow->SetFlags(mRow->Flags() | kNoRoomWhileHidden);
        AddChild(mRow);
        // mPendingEnabled is negative until SetEnabled is called with no presentation active. From
        // then on every presentation built gets the state kept there.
        if (mPendingEnabled >= 0)
            mRow->SetEnabled(mPendingEnabled != 0);
        mMode = kButtonRow;
    }

    if (mFlags & kPopup) {
        auto* menu = new UIMenu();
        mPopup = new UIPopupField(
            menu, mKind == kKindOneValue ? UIPopupField::kSingleChoice : UIPopupField::kToggleChosen,
            [](UIPopupField* popup, UIMenuItem* item) {
                if (UIUniversalController* control = ControlOf(item->Message()))
                    control->MenuChosen(popup, item);
            });
        FillMenu();
        mMenuStale = false;
        mPopup->SetFlags(mPopup->Flags() & ~kPopupMinimumFromContent);
        if (mKind == kKindOwnFlags || mKind == kKindBitFlags)
            mPopup->SetLabel(UIPopupField::kSelectText);
        if (mFlags & kPopupFixedWidth)
            mPopup->SetFlags(mPopup->Flags() & ~kPopupSizesToContent);
        mPopup->SetSizeLimits(40, 6000, 1, LineBox(), 0, 0);
        mPopup->CalcSizes();
        mPopup->SetFlags(mPopup->Flags() | kNoRoomWhileHidden);
        AddChild(mPopup);
        if (mPendingEnabled >= 0)
            mPopup->SetEnabled(mPendingEnabled != 0);
        // The first presentation built claims the mode, so a button row goes before a popup and a
        // popup before a check box. Layout may change this once the width is known.
        if (mMode == kNone)
            mMode = kPopupField;
    }

    // A check box can stand for exactly two choices, off for the first and on for the second. Its
    // message carries no record, as CheckBoxToggled picks one by the box's value.
    if ((mFlags & (kCheckBoxBesideCaption | kCheckBoxCaptioned)) && mChoices.size() == 2) {
        const char* label = (mFlags & kCheckBoxCaptioned) && mCaption ? mCaption->Text() : nullptr;
        mCheckBox = new UIControl(label, [this](UIControl* box) { CheckBoxToggled(box); });
        CxMessage message(FourCC("UVIC"));
        message.AddPointer("control", this);
        mCheckBox->CxInvoker::SetMessage(&message);
        mCheckBox->SetStyle(UIControl::kToggle)->SetFaceStyle(UIControl::kFaceCheckBox);
        mCheckBox->CalcSizes();
        mCheckBox->SetFlags(mCheckBox->Flags() | kNoRoomWhileHidden);
        AddChild(mCheckBox);
        if (mPendingEnabled >= 0)
            mCheckBox->SetEnabled(mPendingEnabled != 0);
        if (mMode == kNone)
            mMode = kCheckBox;
    }

    AddChild(new UIView(CxRect(0, 0, 1, 1), nullptr, 0, 1, 1, 1, 1, 0, 0));

    // Only the presentation that claimed the mode stays visible. A check box in that role needs no
    // case here, because it gets the mode only when neither row nor popup was built.
    if (mMode == kButtonRow) {
        if (mPopup != nullptr)
            HidePresentation(mPopup);
        if (mCheckBox != nullptr)
            HidePresentation(mCheckBox);
    } else if (mMode == kPopupField) {
        if (mCheckBox != nullptr)
            HidePresentation(mCheckBox);
    }
    UpdateDisplay();
}

// Builds on first use, then replaces the base class's minimum with that of the check box, else the
// popup, else the row. The size rules come last so that they have the final word.
void UIUniversalController::CalcSizes() {
    if (preferredWidth < 0)
        Build();
    UIView::CalcSizes();
    maxWidth = 6000;
    if (mCheckBox != nullptr)
        minWidth = mCheckBox->preferredWidth;
    else if (mPopup != nullptr)
        minWidth = mPopup->minWidth;
    else if (mRow != nullptr)
        minWidth = mRow->minWidth;
    ApplySizeRules();
}

// Returns true when the orientation or the mode has changed, and false once the children are
// placed. Placing happens only in a pass that changes nothing, so a switch needs another call.
// With a caption of 90 and a width of 95, 5 are left, which is below 10, and the row turns into a
// column.
bool UIUniversalController::Layout(float width, float height) {
    const float available = width - (mCaptionView != nullptr ? mCaptionView->preferredWidth : 0);
    const int32 orientation = available < 10 ? kKindColumn : kKindRow;
    if (orientation != Kind()) {
        SetKind(orientation);
        if (mCaptionView != nullptr) {
            mCaptionView->SetSizeLimits(orientation == kKindColumn && mCaptionWidth <= 0 ? 1 : 10, 1000, 1,
                                        1000, kWeightFixed, orientation == kKindRow ? 0.5f : 0);
            if (mCaptionWidth > 0) {
                mCaptionView->ClearSizeRules();
                mCaptionView->AddSizeRule(kRuleCaptionWidth, std::max(mCaptionWidth, kCaptionMinimum));
                mCaptionView->FixSizeToPreferred();
            }
        }
        return true;
    }
    // The widest presentation that fits wins, measured by the row's preferred width and the
    // others' minimum. With 200 available, a row of 150 beats a popup of 40. With 120 the row
    // drops out and the popup is chosen, unless a check box wider than 40 fits too.
    int32 chosen = kNone;
    float best = 0;
    if (mRow != nullptr && mRow->preferredWidth < available) {
        chosen = kButtonRow;
        best = mRow->preferredWidth;
    }
    if (mPopup != nullptr && mPopup->minWidth < available && mPopup->minWidth > best) {
        chosen = kPopupField;
        best = mPopup->minWidth;
    }
    if (mCheckBox != nullptr && mCheckBox->minWidth < available && mCheckBox->minWidth > best)
        chosen = kCheckBox;
    if (chosen == mMode) {
        Arrange(width, height);
        return false;
    }
    if (chosen == kNone) {
        mMode = kNone;
        return true;
    }
    UIView* shown = chosen == kButtonRow    ? static_cast<UIView*>(mRow)
                    : chosen == kPopupField ? static_cast<UIView*>(mPopup)
                                            : static_cast<UIView*>(mCheckBox);
    // Coming from kNone, the view may never have been hidden, so Show is called only to answer an
    // earlier Hide.
    if (HiddenSelf(shown))
        ShowPresentation(shown);
    UIView* hidden = nullptr;
    if (chosen == kButtonRow)
        hidden = mMode == kPopupField ? static_cast<UIView*>(mPopup) : mCheckBox;
    else if (chosen == kPopupField)
        hidden = mMode == kButtonRow ? static_cast<UIView*>(mRow) : mCheckBox;
    else
        hidden = mMode == kButtonRow ? static_cast<UIView*>(mRow) : mPopup;
    if (hidden != nullptr && !HiddenSelf(hidden))
        HidePresentation(hidden);
    mMode = chosen;
    // This has to follow the change of mode, because UpdateDisplay does nothing in kNone and
    // values set meanwhile have not reached the widgets.
    UpdateDisplay();
    return true;
}

void UIUniversalController::Arrange(float width, float height) {
    // Only the caption and the presentation shown take room; the others stay where they are, hidden.
    UIView* shown = mMode == kButtonRow    ? static_cast<UIView*>(mRow)
                    : mMode == kPopupField ? static_cast<UIView*>(mPopup)
                    : mMode == kCheckBox   ? static_cast<UIView*>(mCheckBox)
                                           : nullptr;
    const bool column = Kind() == kKindColumn;
    float x = mFrame.left, y = mFrame.top;
    if (mCaptionView != nullptr) {
        const float captionHeight = mCaptionView->preferredHeight;
        const float top = column ? y : std::floor(y + (height - captionHeight) * 0.5f);
        mCaptionView->MoveTo(CxPoint(x, top), false);
        mCaptionView->ResizeTo(mCaptionView->preferredWidth, captionHeight, false);
        if (column)
            y += captionHeight;
        else
            x += mCaptionView->preferredWidth;
    }
    if (shown == nullptr)
        return;
    // The popup stretches to fill the room, while the row and the check box stop at their
    // preferred width; none goes below its minimum. With a room of 300, a popup limited to
    // 40..6000 gets 300 and a row preferring 150 gets 150. The inner max keeps the clamp's bounds
    // in order.
    const float room = column ? width : width - (x - mFrame.left);
    const float w = shown == mPopup
                        ? std::clamp(room, shown->minWidth, std::max(shown->minWidth, shown->maxWidth))
                        : std::min(shown->preferredWidth, std::max(room, shown->minWidth));
    const float h = shown->preferredHeight;
    const float top = column ? y : std::floor(y + (height - h) * 0.5f);
    // A view taller than the row would start above it: height 20 and h 30 give an offset of -5,
    // which is pulled back to the top edge.
    shown->MoveTo(CxPoint(x, std::max(top, mFrame.top)), false);
    shown->ResizeTo(w, h, false);
    if (shown == mRow)
        mRow->Layout(w, h);
}

// Refreshes the hidden presentations along with the visible one. Buttons whose records were
// removed show as off, since IsOn refuses such records.
void UIUniversalController::UpdateDisplay() {
    if (mMode == kNone)
        return;
    if (mRow != nullptr) {
        for (int32 i = 0; i < mRow->CountChildren(); ++i) {
            auto* button = static_cast<UIControl*>(mRow->ChildAt(i));
            button->SetValue(IsOn(RecordOf(button->CxInvoker::Message())) ? 1 : 0);
        }
    }
    if (mPopup != nullptr) {
        // The refill comes before the marking, as items of a stale menu may point at removed
        // records and new choices have no item yet.
        if (mMenuStale)
            FillMenu();
        mMenuStale = false;
        UIMenu* menu = mPopup->Menu();
        for (int32 i = 0; i < menu->CountItems(); ++i)
            menu->ItemAt(i)->SetMarked(IsOn(RecordOf(menu->ItemAt(i)->Message())));
        mPopup->UpdateLabel();
    }
    // The box is checked for any value other than the first choice's. With choices 0 and 1, a
    // value of 7 checks it, though no button in a row would be on.
    if (mCheckBox != nullptr && mChoices.size() == 2)
        mCheckBox->SetValue(GetValue() != mChoices[0]->value ? 1 : 0);
}

// With no presentation active there is no widget to pass the state to, so it is kept for Build to
// apply.
void UIUniversalController::SetEnabled(bool enabled) {
    if (mMode == kButtonRow && mRow != nullptr)
        mRow->SetEnabled(enabled);
    else if (mMode == kPopupField && mPopup != nullptr)
        mPopup->SetEnabled(enabled);
    else if (mMode == kCheckBox && mCheckBox != nullptr)
        mCheckBox->SetEnabled(enabled);
    else if (mMode == kNone)
        mPendingEnabled = enabled ? 1 : 0;
    UIView::SetEnabled(enabled);
}

// ---- Input ----

void UIUniversalController::ButtonPressed(UIControl* button) {
    auto* record = const_cast<UIValueInfo*>(RecordOf(button->CxInvoker::Message()));
    // A row built from choices cleared since then is stale until the rebuild.
    if (!IsCurrent(record))
        return;
    const bool on = button->Value() != 0;
    // Such a choice keeps its state in its own record. The control's value stays as it is and no
    // report goes out.
    if (mKind == kKindOwnFlags) {
        record->flag = on ? 1 : 0;
        return;
    }
    // From a value of 5, switching on the choice 2 gives 7, and switching off the choice 4 gives
    // 1.
    if (mKind == kKindBitFlags)
        Notify(on ? (GetValue() | record->value) : (GetValue() & ~record->value));
    else if (mChoices.size() == 1)
        Notify(on ? record->value : 0);
    else
        Notify(record->value);
}

void UIUniversalController::CheckBoxToggled(UIControl* box) {
    // The list may have changed since the box was built, and both entries are read below.
    if (mChoices.size() != 2 || box != mCheckBox)
        return;
    Notify(box->Value() == 1 ? mChoices[1]->value : mChoices[0]->value);
}

// Own flags follow the item's mark, but bit flags are worked out from the current value, whatever
// the mark says.
void UIUniversalController::MenuChosen(UIPopupField* popup, UIMenuItem* item) {
    auto* record = const_cast<UIValueInfo*>(RecordOf(item->Message()));
    if (!IsCurrent(record))
        return;
    if (mKind == kKindOwnFlags) {
        record->flag = item->IsMarked() ? 1 : 0;
        (void)popup;
        return;
    }
    if (mKind == kKindBitFlags)
        Notify(ToggledBits(record));
    else
        Notify(record->value);
}

int32 UIUniversalController::ToggledBits(const UIValueInfo* record) const {
    // As the buttons do: a choice shown as on (any of its bits set) clears all its bits, else sets them.
    return IsOn(record) ? (GetValue() & ~record->value) : (GetValue() | record->value);
}

// Acts as a user's choice made by index, and needs no widgets. False means the index is out of
// range; choosing the current value again is still reported.
bool UIUniversalController::SelectChoice(int32 index) {
    const UIValueInfo* record = ChoiceAt(index);
    if (record == nullptr)
        return false;
    if (mKind == kKindOwnFlags) {
        const_cast<UIValueInfo*>(record)->flag = record->flag != 0 ? 0 : 1;
        return true;
    }
    Notify(mKind == kKindBitFlags ? ToggledBits(record) : record->value);
    return true;
}

// The value is stored before anyone is told, so a handler that calls GetValue sees the new one. A
// change function takes the place of the message altogether, and a template with a what of 0 sends
// nothing.
void UIUniversalController::Notify(int32 newValue) {
    if (mLinked != nullptr)
        *mLinked = newValue;
    mOwnValue = newValue;
    if (changeFunction) {
        changeFunction(this, 0);
        return;
    }
    if (mTemplate.what == 0)
        return;
    mTemplate.ReplaceInt32("value", newValue);
    if (mTemplate.target != nullptr) {
        // A copy is posted, so the template remains the control's own for the next change.
        CxMessage copy(mTemplate);
        mTemplate.target->PostMessage(&copy, false, 0);
        return;
    }
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    // The target found is kept in the template, so the next change takes the direct branch above
    // and no longer asks the window. A template with a callback is left without one.
    if (mTemplate.callback == nullptr && window->DefaultTarget() != nullptr)
        mTemplate.target = window->DefaultTarget();
    window->PostMessage(&mTemplate);
}
