/*
 * Lets the user pick a scale by name and base note and shows its notes on a small keyboard. A menu
 * choice or a new base note updates scale and the keyboard under the window's view lock, then runs
 * mChange and posts a message after the lock is released. A dropped scale takes another path,
 * through SetScale and SendChange while the lock is held. Changes in the scale library arrive on
 * whichever thread made them and are only reported to mLibraryRefresh; RefreshFromLibrary rebuilds
 * the menu from the current name.
 */
#include "App/MusicControls/UIChordController.h"

#include "App/MusicControls/PickerLibraries.h"
#include "App/MusicControls/UIKeyboard.h"
#include "BaseClasses/Harmony/ScaleLibrary.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kNone = "<none>";
constexpr const char* kNotSet = "Not Set!";

void ClearAllMarks(UIMenu* menu) {
    // A null menu ends the recursion, so items without a submenu need no test of their own.
    for (int32 i = 0; menu != nullptr && i < menu->CountItems(); ++i) {
        menu->ItemAt(i)->SetMarked(false);
        ClearAllMarks(menu->ItemAt(i)->Submenu());
    }
}

// Compares the labels of leaves and goes on after a match, so a scale listed in several groups is
// marked in each; the result counts the marks set.
int32 MarkByLabel(UIMenu* menu, const char* label) {
    int32 marked = 0;
    for (int32 i = 0; menu != nullptr && i < menu->CountItems(); ++i) {
        UIMenuItem* item = menu->ItemAt(i);
        if (item->Submenu() != nullptr) {
            marked += MarkByLabel(item->Submenu(), label);
        } else if (std::strcmp(item->Label(), label) == 0) {
            item->SetMarked(true);
            ++marked;
        }
    }
    return marked;
}

UIView* Row(float spacing) {
    auto* row = new UIView(UIView::kKindRow, ScaleController::kPartName, 1.0f, 0.0f);
    row->SetSpacing(spacing);
    return row;
}

// A press on the preview toggle posts its message with the new state to the handler its owner gave it,
// else along the toggle's target chain, where the owner plays or stops the preview; the release posts
// nothing.
bool PostPreview(UIControl* toggle, CxPoint, uint32 buttons, int32, uint32) {
    UIWindow* window = toggle->Window();
    if (buttons == 0 || toggle->Message() == nullptr || window == nullptr)
        return true;
    // The copy takes the state, so the toggle's own message stays as it was built.
    CxMessage message(*toggle->Message());
    message.ReplaceInt32("state", toggle->Value());
    Context* handler = toggle->TargetHandler();
    window->PostMessageTo(&message, handler != nullptr ? handler : toggle->UIView::Target());
    return true;
}

} // namespace

ScaleController::ScaleController(uint32 flags, uint32 changeCode, uint32 previewCode,
                                 DeliveryCallback callback, void* callbackArgument)
    : UIControl(CxRect(0, 0, 100, 20), nullptr, "", nullptr, nullptr), changeCode(changeCode),
      previewCode(previewCode), mFlags(flags), mCallback(callback), mCallbackArgument(callbackArgument) {
    SetFaceStyle(kFaceNoFace);
    SetStyle(kIgnoresMouse);
    SetSizeLimits(-1, -1, -1, -1, UIView::kWeightFixed, 0);
    SetKind(UIView::kKindColumn);
    SetSpacing(0);
    // The parts must exist before the listener is installed below, because a refresh reads mPopup.
    BuildParts();
    AddAcceptedCode(kScaleDrop);
    if (PickerLibraries::Get().listen)
        PickerLibraries::Get().listen(this, false, &ScaleController::OnScaleLibraryChanged);
}

ScaleController::~ScaleController() {
    // Listening ends before the refresh is stopped, so that no report can come in after Stop.
    if (PickerLibraries::Get().stopListening)
        PickerLibraries::Get().stopListening(this, false);
    mLibraryRefresh.Stop();
}

void ScaleController::BuildParts() {
    mPopup = new UIPopupField(nullptr, UIPopupField::kSingleChoice, nullptr);
    mPopup->SetName(kPartName);
    mPopup->SetLabel(UIPopupField::kSelectText);
    mPopup->SetSizeLimits(10, 300, 10, 50, UIView::kWeightFixed, 0);
    mPopup->SetHelpText("Select a scale from the menu");
    mPopup->selectionFunctionObject = [this](UIPopupField*, UIMenuItem* item) { OnScaleChosen(item); };
    FillMenu(nullptr);
    mPopup->UpdateLabel();
    mBase = new UIMenuSelector2("", "", nullptr, 138, nullptr);
    mBase->SetName(kPartName);
    // One measured width serves as minimum and maximum, which keeps the selector from changing
    // size with the note name.
    const float width = TextMeasure::Width("bVIIXXXXXX");
    mBase->SetSizeLimits(width, width, 10, 50, UIView::kWeightFixed, 0);
    // Spelled by the note-naming setting: 0 both names, 1 sharps, 2 flats.
    mBase->AddPitchClassItems(ModelSettings::ChordNotation());
    mBase->SetHelpText("Base note of the scale.");
    // Set before the change function is installed, so this start value cannot reach
    // OnBaseNoteChosen.
    mBase->SetValue(0);
    mBase->changeFunctionObject = [this](UIMenuSelector2* selector) { OnBaseNoteChosen(selector->Value()); };
    if ((mFlags & (kNoKeyboard | kCompact)) == 0) {
        mKeyboard = new UIKeyboard(0, 11, 48, false, nullptr);
        mKeyboard->SetName(kPartName);
    }
    // The compact form ends here: it has the two selectors in one row and neither keyboard nor
    // preview toggle.
    if ((mFlags & kCompact) != 0) {
        UIView* row = Row(2);
        row->AddChildren(mBase, mPopup);
        AddChild(row);
        return;
    }
    CxMessage preview(previewCode);
    preview.AddPointer("scalecontroller", this);
    mPreviewButton = new UIControl(CxRect(0, 0, 9, 9), kPartName, "", &preview, &PostPreview);
    UIControl::SetTriangleFaces(mPreviewButton, 0xFF808080, 0xFF000000);
    mPreviewButton->SetStyle(UIControl::kToggle);
    mPreviewButton->SetSizeLimits(9, 9, 9, 9, UIView::kWeightFixed, 0.5f);
    mPreviewButton->SetHelpText("Preview scale using the scale preview instrument");
    UIView* caption = Row(4);
    auto* label = new UITextView("Scale", nullptr, 0xFF787878, false);
    label->SetName(kPartName);
    caption->AddChildren(label, mPreviewButton);
    UIView* selectors = Row(2);
    selectors->AddChildren(mBase, mPopup);
    AddChild(caption);
    AddChild(selectors);
    AddChild(new UIView(CxRect(0, 0, 1, 6), kPartName, 0, 1, 1, 6, 6, UIView::kWeightFixed, 0));
    if (mKeyboard != nullptr)
        AddChild(mKeyboard);
}

void ScaleController::FillMenu(const char* selected) {
    // The menu items carry this template, and OnScaleChosen later looks up the chosen scale by the
    // name in it.
    CxMessage templateMessage(changeCode);
    templateMessage.AddPointer("scalecontroller", this);
    FillScaleMenu(mPopup->Menu(), templateMessage, selected);
}

void ScaleController::ShowScale(const Scale& shown) {
    SetScale(&shown);
}

// Shows a scale without running mChange or posting anything itself; the drop handler calls
// SendChange for that. A null pointer clears just the name, which the rest of the method reads as
// not set, while the notes in scale stay.
void ScaleController::SetScale(const Scale* shown) {
    if (shown != nullptr) {
        scale = *shown;
        // A scale called None is shown under the name Chromatic, so the search by label below
        // looks for that entry.
        if (std::strcmp(scale.name, "None") == 0)
            std::snprintf(scale.name, sizeof(scale.name), "%s", "Chromatic");
    } else {
        scale.name[0] = '\0';
    }
    const bool named = scale.name[0] != '\0';
    ClearAllMarks(mPopup->Menu());
    if (named) {
        MarkByLabel(mPopup->Menu(), scale.name);
        mPopup->UpdateLabel();
    } else {
        mPopup->SetLabel(kNotSet);
    }
    // The selector covers 0 to 11; a base outside that shows as 0 here, while the keyboard wraps
    // it.
    mBase->SetValue(named && scale.Base() >= 0 && scale.Base() <= 11 ? scale.Base() : 0);
    if (mKeyboard != nullptr) {
        mKeyboard->ClearKeys();
        if (named) {
            ShowOnKeyboard();
            mPopup->UpdateLabel();
        }
    }
    SetLabel(named ? scale.ReadableName() : kNone, false);
    mBackground = kRestColor;
    Invalidate();
}

void ScaleController::ShowOnKeyboard() {
    if (mKeyboard == nullptr)
        return;
    mKeyboard->ClearKeys();
    for (int16 k = 0; k < 12; ++k)
        if (scale.ContainsPitchClass(k))
            mKeyboard->SetKey(k, true);
    // The double modulo also brings negative bases into 0 to 11: -1 stays -1 after the first, then
    // becomes 11, and 14 gives 2.
    mKeyboard->SetRootKey(uint8(((scale.Base() % 12) + 12) % 12), true);
}

void ScaleController::Post(CxMessage& message, UIView* from) {
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    // With a delivery callback the message carries the function and its cookie and goes to the
    // window, so no target has to be looked up.
    if (mCallback != nullptr) {
        message.callback = mCallback;
        message.cookie = mCallbackArgument;
        window->PostMessage(&message);
        return;
    }
    // A choice runs on the press worker while the palette's looper may take the picker out of its tree:
    // the target is looked up the parent chain under the view lock.
    Context* target = nullptr;
    {
        UIViewLock lock(window);
        if (!lock.Held())
            return;
        target = from->Target();
    }
    window->PostMessageTo(&message, target);
}

void ScaleController::OnScaleChosen(UIMenuItem* item) {
    CxMessage* message = item != nullptr ? item->Message() : nullptr;
    const char* name = nullptr;
    if (message == nullptr || message->FindString("name", &name) != kCxOk)
        return;
    // The user's base note outlives the choice: it is read here and set on the new scale after the
    // library has filled it in.
    const int16 base = scale.Base();
    Scale chosen;
    if (ScaleLibrary* library = ScaleLibrary::Current())
        library->GetScale(name, chosen);
    chosen.SetBase(base);
    // The choice runs on the press worker, without the window's lock its drawing holds.
    {
        const UIViewLock views(Window());
        scale = chosen;
        ShowOnKeyboard();
        SetLabel(scale.HasNotes() ? scale.ReadableName() : kNone, false);
    }
    // Runs after the view lock is released, so the owner's function does not execute while this
    // method holds it.
    if (mChange)
        mChange(this);
    // A message code of zero leaves the report to mChange alone. Otherwise a copy goes out,
    // because Post may write a callback and cookie into the message, and the menu item's own has
    // to serve for later choices.
    if (message->what != 0) {
        CxMessage sent(*message);
        Post(sent, mPopup);
    }
}

void ScaleController::OnBaseNoteChosen(int32 note) {
    {
        const UIViewLock views(Window());
        scale.SetBase(int16(note));
        ShowOnKeyboard();
        SetLabel(scale.HasNotes() ? scale.ReadableName() : kNone, false);
    }
    if (mChange)
        mChange(this);
    CxMessage message(changeCode);
    message.AddPointer("scalecontroller", this);
    message.AddInt32("note", note);
    Post(message, mBase);
}

void ScaleController::OnScaleLibraryChanged(void* cookie) {
    // Runs on the thread that changed the library, so it leaves the menu alone and just files a
    // report.
    if (auto* controller = static_cast<ScaleController*>(cookie))
        controller->mLibraryRefresh.Report();
}

void ScaleController::RefreshFromLibrary(UIView* view, uint32) {
    auto* controller = static_cast<ScaleController*>(view);
    UIMenu* menu = controller->mPopup->Menu();
    menu->RemoveAllItems();
    controller->FillMenu(controller->scale.name);
    UIMenuItem* marked = menu->FindMarkedItem();
    // When the current name yields no marked item, Major is marked in the menu; scale itself is
    // left as it is.
    if (marked == nullptr)
        MarkByLabel(menu, "Major");
    controller->mPopup->UpdateLabel();
}

void ScaleController::AttachedToWindow(UIWindow*) {
    mLibraryRefresh.Attached();
}

bool ScaleController::FromView(UIView* view, ScaleController** out) {
    return FindPickerAround(view, out);
}

void ScaleController::SetEnabled(bool enabled) {
    for (UIView* part : std::initializer_list<UIView*>{mPopup, mBase, mKeyboard, mPreviewButton})
        if (part != nullptr)
            part->SetEnabled(enabled);
}

void ScaleController::MouseMoved(CxPoint, int32 transit, const CxMessage* drag) {
    UIView* first = ChildAt(0);
    // Only entering and leaving change the tint. Leaving has no conditions, so the tint goes even
    // if the controller was disabled during the drag.
    if (transit == kTransitEntered) {
        if (first == nullptr || !first->IsEnabled() || drag == nullptr)
            return;
        mBackground = drag->what == FourCC("DRsc") ? kScaleDragColor : kOtherDragColor;
    } else if (transit == kTransitExited) {
        mBackground = kRestColor;
    } else {
        return;
    }
    Invalidate();
}

void ScaleController::MessageDropped(CxPoint, CxMessage* message) {
    void* dropped = nullptr;
    UIWindow* window = Window();
    if (message == nullptr || message->what != kScaleDrop ||
        message->FindPointer("scale", &dropped) != kCxOk || dropped == nullptr || window == nullptr)
        return;
    // Drops arrive on the drag's own thread: the field changes under its window's view lock, as a pick does.
    if (!window->LockViews())
        return;
    if (FieldTakesDrops(this)) {
        // SetScale copies the scale, so the dropped pointer is needed no longer than this call. It
        // also resets the tint that the drag had set.
        ShowScale(*static_cast<const Scale*>(dropped));
        SendChange();
    }
    window->UnlockViews();
}

void ScaleController::Draw(CxBufferWindow& target, CxRect) {
    if (mBackground != kRestColor)
        FillRect(target, mFrame, kFillBlend, mBackground);
}

void ScaleController::SendChange() {
    CxMessage message(changeCode);
    message.AddPointer("scalecontroller", this);
    UIWindow* window = Window();
    if (window != nullptr)
        window->PostMessageTo(&message, UIView::Target());
}
