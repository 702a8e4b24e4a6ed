/*
 * Shows which instrument and preset a borrowed Instrument holds, and changes them through pop-ups,
 * drops and plug-in windows. The current InstrumentCatalog supplies the menus and facts and does
 * the loading, unless the owner has set functions that take over. Choices and drops of library
 * instruments meet in LoadLibraryInstrument, which loads, refreshes the display and then notifies
 * the owner. Plug-in messages come back through handlers on the window, and library changes
 * through a listener. Both may arrive late, so both look the controller up in a shared set of live
 * ones before they use it.
 */
#include "App/MusicControls/InstrumentController.h"

#include "BaseClasses/Core/AlertMessage.h"
#include "CORVEX/ApplicationKit/UserNotifier.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint32 kChooseGroup = FourCC("TRIn");
constexpr uint32 kInstrumentDrop = FourCC("DRin");
constexpr uint32 kChoosePreset = FourCC("TRPr");
constexpr uint32 kEditCode = FourCC("VSTi");
constexpr uint32 kProgramChanged = FourCC("VstP");
constexpr uint32 kAddStatePreset = FourCC("VSTa");
constexpr uint32 kEditorClosed = FourCC("VstC");
constexpr uint32 kChooseInstance = FourCC("Ins!");
constexpr uint32 kNewInstance = FourCC("New!");
// AttachedToWindow adds a handler for each of these codes, and the same list removes them on a
// change of window and in the destructor. A new case in HandleVSTiMessage is reached only if its
// code stands here too. kAddStatePreset is absent because it is posted to the target instead.
constexpr uint32 kHandledCodes[] = {kEditCode, kEditorClosed, kProgramChanged};
constexpr const char* kFailureTitle = "VSTi plug-in could not be loaded";

// The live controllers: a window handler that fires after its controller went finds none here.
std::mutex gLiveMutex;
std::set<const InstrumentController*> gLive;

// The answer holds only for the moment of the call, since the mutex is released on return.
// WindowHandler therefore asks again once it has the view lock.
bool IsLive(const InstrumentController* controller) {
    std::lock_guard<std::mutex> hold(gLiveMutex);
    return gLive.count(controller) != 0;
}

InstrumentCatalog* gCatalog = nullptr;

// Calls the visitor for each item of the menu and its submenus that carries no submenu.
template <typename Visit> void EachItem(UIMenu* menu, Visit visit) {
    if (menu == nullptr)
        return;
    for (int32 i = 0; i < menu->CountItems(); ++i) {
        UIMenuItem* item = menu->ItemAt(i);
        if (item->Submenu() != nullptr)
            EachItem(item->Submenu(), visit);
        else
            visit(item);
    }
}

void ClearAllMarks(UIMenu* menu) {
    EachItem(menu, [](UIMenuItem* item) { item->SetMarked(false); });
}

// The first item (submenus included) whose label is the text gets the mark.
void MarkFirstLabelled(UIMenu* menu, const char* label) {
    bool done = false;
    EachItem(menu, [&](UIMenuItem* item) {
        if (!done && label != nullptr && std::strcmp(item->Label(), label) == 0) {
            item->SetMarked(true);
            done = true;
        }
    });
}

UIPopupField* MakePopup(const char* help) {
    auto* popup = new UIPopupField(CxRect(0, 0, 0, 0), InstrumentController::kPartName, "",
                                   UIPopupField::kSelectText, -1, new UIMenu(),
                                   UIPopupField::kSingleChoice | UIPopupField::kNoContentMinimum, nullptr);
    // The height is left open up to 80 while the preferred size is worked out, then pinned to the
    // result, so the pop-up can stretch only in width.
    popup->SetSizeLimits(10, 6000, 10, 80, 0, 0);
    popup->UpdatePreferredSize();
    popup->SetSizeLimits(10, 6000, popup->preferredHeight, popup->preferredHeight, 0, 0);
    popup->SetHelpText(help);
    return popup;
}

UITextView* MakeLabel(const char* text) {
    auto* label = new UITextView(text, nullptr, UITextView::kNormalText, false);
    label->SetAlignment(1);
    // FromView recognises the parts of a controller by this name, so each part and each row
    // carries it.
    label->SetName(InstrumentController::kPartName);
    return label;
}

} // namespace

InstrumentCatalog* InstrumentCatalog::Current() {
    return gCatalog;
}

// The caller keeps ownership of the catalog and gets the earlier one back, to restore it if
// needed. A controller listens to the catalog that is current when it is made and unlistens from
// the one current when it goes, so the two should be the same.
InstrumentCatalog* InstrumentCatalog::SetCurrent(InstrumentCatalog* catalog) {
    InstrumentCatalog* previous = gCatalog;
    gCatalog = catalog;
    return previous;
}

// kRegistersHandlers is added whatever style the caller passes. Of the notification only the code
// is kept: Notify builds a new message each time, so other fields of the one given here are not
// sent.
InstrumentController::InstrumentController(const CxRect& frame, const char* name, const char* label,
                                           uint32 style, Song* owner, int32 ownerNumber,
                                           const CxMessage* notification)
    : UIPanelView(frame, name, 0, 1), mLabel(label != nullptr ? label : ""),
      mStyle(style | kRegistersHandlers), mOwner(owner), mOwnerNumber(ownerNumber),
      mNotificationCode(notification != nullptr ? notification->what : 0) {
    SetFlags(Flags() | kFlagTakesMoves);
    SetColor(kNoBackground);
    SetKind(kKindColumn);
    // An instrument dragged from the library lands here wherever the field sits, a panel's layer too.
    AddAcceptedCode(kInstrumentDrop);

    mPresetPopup = MakePopup("Select a preset from the current\nVSTi, SF2 or MIDI instrument.");
    mPresetPopup->selectionFunctionObject = [this](UIPopupField*, UIMenuItem* item) { PresetChosen(item); };
    // Fills the menu before an instrument is bound; Refresh replaces these presets with those of
    // the instrument's own group.
    FillPresetMenu("GeneralMIDI", nullptr, false);
    mPresetPopup->UpdateLabel();
    mInstrumentPopup = MakePopup("Select a VSTi, SF2 or MIDI instrument.");
    mInstrumentPopup->selectionFunctionObject = [this](UIPopupField*, UIMenuItem* item) {
        InstrumentChosen(item);
    };
    FillInstrumentMenu();
    mInstrumentPopup->UpdateLabel();

    mInstrumentLabel = MakeLabel(mLabel.Text());
    mPresetLabel = MakeLabel("Preset:");

    // The buttons post to the window, whose handler (registered on attachment) opens the editor.
    mEdit = new UIControl("Edit", [this](UIControl*) {
        CxMessage edit(kEditCode);
        // Several controllers can have handlers on one window. The pointer lets each tell its own
        // Edit button from the others' in HandleVSTiMessage.
        edit.AddPointer("source", this);
        if (UIWindow* window = Window())
            window->PostMessage(&edit);
    });
    mEdit->SetName(kPartName);
    mEdit->ResizeTo(40, 23, false);
    mEdit->SetFlags(mEdit->Flags() | kFlagHiddenTakesNoRoom);
    mEdit->SetHelpText("Open VSTi editor window.");
    if ((mStyle & kNoSaveButton) == 0) {
        mSave = new UIControl("Save", [this](UIControl*) {
            CxMessage save(kAddStatePreset);
            save.AddPointer("source", this);
            PostToTarget(&save);
        });
        mSave->SetName(kPartName);
        mSave->ResizeTo(40, 23, false);
        mSave->SetHelpText("Store current VSTi state as an instrument preset.\nYou can recall this state "
                           "anytime by selecting\nthe preset.");
    }

    mLabelWidth = TextMeasure::Width("Instrument: ");
    mInstrumentLabel->SetSizeLimits(mLabelWidth, mLabelWidth, 2, 90, -2, 0.5f);
    mPresetLabel->SetSizeLimits(mLabelWidth, mLabelWidth, 2, 90, -2, 0.5f);
    // One row needs both style bits: kOneRowWithoutSave alone still gives two rows, because the
    // Save button exists unless kNoSaveButton is set as well.
    if ((mStyle & kOneRowWithoutSave) == 0 || mSave != nullptr) {
        auto* first = new UIView(kKindRow, kPartName, 0, 0);
        first->AddChildren(mInstrumentLabel, mInstrumentPopup, mEdit);
        auto* second = new UIView(kKindRow, kPartName, 0, 0);
        second->AddChild(mPresetLabel);
        second->AddChild(mPresetPopup);
        if (mSave != nullptr)
            second->AddChild(mSave);
        AddChildren(first, second);
    } else {
        auto* row = new UIView(kKindRow, kPartName, 0, 0);
        auto* spacer = new UIView(kKindNone, kPartName, 0, 0);
        spacer->SetSizeLimits(20, 20, 1, 1, 0, 0);
        row->AddChildren(mInstrumentLabel, mInstrumentPopup, mEdit);
        row->AddChildren(spacer, mPresetLabel, mPresetPopup);
        // The two popups share the row's width evenly, whatever their texts: pickers of one width, one
        // above the other, show their presets in one column.
        for (UIPopupField* popup : {mInstrumentPopup, mPresetPopup})
            popup->SetSizeLimits(-1, -1, -1, -1, 1.0f, 0);
        AddChild(row);
    }
    SetSizeLimits(1, 6000, 1, 6000, 0, 0);
    SetPreferredSize(240, 64);
    ApplySizeRules();

    {
        std::lock_guard<std::mutex> hold(gLiveMutex);
        // Entered once all parts exist, and before the catalog is asked to report: LibraryChanged
        // drops each event for a controller that is not in the set.
        gLive.insert(this);
    }
    if (InstrumentCatalog* catalog = InstrumentCatalog::Current())
        catalog->Listen(this, &InstrumentController::LibraryChanged);
}

InstrumentController::~InstrumentController() {
    {
        std::lock_guard<std::mutex> hold(gLiveMutex);
        // Leaving the set comes first, so a handler or library event that fires during the rest of
        // the destructor finds no live controller and returns.
        gLive.erase(this);
    }
    // An inspector's own window may have gone before its pages (it closes with the panel): only a window
    // still there loses the handlers.
    const UIWindow::Hold held(mHandlerWindow);
    if (UIWindow* window = held.Window())
        for (uint32 code : kHandledCodes)
            window->RemoveHandler(code, &InstrumentController::WindowHandler, this);
    if (InstrumentCatalog* catalog = InstrumentCatalog::Current())
        catalog->Unlisten(this);
    mLibraryRefresh.Stop();
    // An instrument of the controller's own is never made: SetInstrument is the only binding.
}

bool InstrumentController::WindowHandler(void* cookie, CxMessage* message) {
    auto* controller = static_cast<InstrumentController*>(cookie);
    if (!IsLive(controller))
        return false;
    UIWindow* window = controller->mHandlerWindow;
    // Under the view lock a view in the window cannot be deleted meanwhile.
    if (window == nullptr || !window->LockViews())
        return false;
    int32 taken = 0;
    // Asked again because the controller may have been deleted, or moved out of this window,
    // during the wait for the lock. The window is kept in a local variable, so the unlock below
    // reads nothing from the controller, which handling the message may have ended.
    if (IsLive(controller) && window->ContainsView(controller))
        taken = controller->HandleVSTiMessage(message);
    window->UnlockViews();
    return taken != 0;
}

void InstrumentController::AttachedToWindow(UIWindow* window) {
    mLibraryRefresh.Attached();
    // When no window is passed, the parent's window is used. Being attached again to the window
    // that already has the handlers changes nothing, so none is registered twice.
    UIWindow* target = window != nullptr ? window : (Parent() != nullptr ? Parent()->Window() : nullptr);
    if (target == nullptr || (mStyle & kRegistersHandlers) == 0 || target == mHandlerWindow)
        return;
    // Attached elsewhere: the old window's handlers go first, so no window holds two (a window that
    // has gone took them with it).
    if (const UIWindow::Hold held(mHandlerWindow); held.Window() != nullptr)
        for (uint32 code : kHandledCodes)
            held.Window()->RemoveHandler(code, &InstrumentController::WindowHandler, this);
    for (uint32 code : kHandledCodes)
        target->AddHandler(code, &InstrumentController::WindowHandler, this);
    mHandlerWindow = target;
}

void InstrumentController::SetInstrument(Instrument* instrument, Song* owner, int32 ownerNumber) {
    mInstrument = instrument;
    mOwner = owner;
    mOwnerNumber = ownerNumber;
    // The instrument remains the caller's. The flag makes RefreshFromLibrary drop the pointer when
    // a library record is deleted or changed; the caller then has to bind again.
    mBorrowed = true;
    Refresh();
}

bool InstrumentController::FromView(UIView* view, InstrumentController** out) {
    if (view == nullptr)
        return false;
    InstrumentController* found = nullptr;
    // From the Edit button the climb goes to its row, whose parent no longer has the part name and
    // is the controller. A view without the part name counts only if it is a controller itself,
    // which its first child, a row, gives away. The out pointer is written only on success.
    if (std::strcmp(view->Name(), kPartName) == 0) {
        // Climb to the outermost part; its parent is the controller.
        UIView* part = view;
        while (part->Parent() != nullptr && std::strcmp(part->Parent()->Name(), kPartName) == 0)
            part = part->Parent();
        found = dynamic_cast<InstrumentController*>(part->Parent());
    } else if (view->CountChildren() > 0 && std::strcmp(view->ChildAt(0)->Name(), kPartName) == 0) {
        found = dynamic_cast<InstrumentController*>(view);
    }
    if (found == nullptr)
        return false;
    if (out != nullptr)
        *out = found;
    return true;
}

void InstrumentController::FillInstrumentMenu() {
    UIMenu* menu = mInstrumentPopup->Menu();
    menu->RemoveAllItems();
    InstrumentCatalog* catalog = InstrumentCatalog::Current();
    if (catalog == nullptr)
        return;
    for (InstrumentCatalog::Entry& entry : catalog->InstrumentEntries(mOwner)) {
        // An entry with an empty label stands for a separator.
        if (entry.label.empty())
            menu->AddSeparator();
        else
            menu->AddItem(new UIMenuItem(entry.label.c_str(), &entry.message, 0, 0));
    }
}

void InstrumentController::FillPresetMenu(const char* group, const char* current, bool offerState) {
    UIMenu* menu = mPresetPopup->Menu();
    menu->RemoveAllItems();
    if (offerState) {
        menu->AddItem(new UIMenuItem("Add Current VSTi State As New Preset", kAddStatePreset, 0, 0));
        menu->AddSeparator();
    }
    // Kept in the order in which the categories first appear and added after the loop, so the
    // submenus follow the loose presets. Presets A, B (Bass), C and D (Bass) give A, C and then
    // Bass with B and D.
    std::vector<std::pair<std::string, UIMenu*>> categories;
    int32 count = 0;
    InstrumentCatalog* catalog = InstrumentCatalog::Current();
    const std::vector<InstrumentCatalog::Preset> presets = catalog != nullptr && group != nullptr
                                                               ? catalog->Presets(group)
                                                               : std::vector<InstrumentCatalog::Preset>();
    for (const InstrumentCatalog::Preset& preset : presets) {
        CxMessage message(kChoosePreset);
        message.AddString("preset", preset.name.c_str());
        auto* item = new UIMenuItem(preset.name.c_str(), &message, 0, 0);
        item->SetMarked(current != nullptr && preset.name == current);
        ++count;
        // Instruments of a category go into a submenu of that name; those without one stay at the top.
        if (preset.category.empty()) {
            menu->AddItem(item);
            continue;
        }
        UIMenu* submenu = nullptr;
        for (auto& [name, held] : categories)
            if (name == preset.category)
                submenu = held;
        if (submenu == nullptr) {
            submenu = new UIMenu();
            categories.emplace_back(preset.category, submenu);
        }
        submenu->AddItem(item);
    }
    for (auto& [name, submenu] : categories)
        menu->AddSubmenu(name.c_str(), submenu);
    // Only presets are counted, so the placeholder also appears below the item that adds the
    // current state. It has no message, and PresetChosen ignores it.
    if (count == 0)
        menu->AddItem(new UIMenuItem("<no instruments found>", nullptr, 0, 0));
}

// Filling the menu discards its mark, and the Refresh at the end sets it again. If the window
// cannot be locked, neither happens and the old menu stays.
void InstrumentController::RebuildInstrumentMenu() {
    UIWindow* window = Window();
    if (window != nullptr && !window->LockViews())
        return;
    FillInstrumentMenu();
    if (window != nullptr)
        window->UnlockViews();
    Refresh();
}

void InstrumentController::ShowButton(UIControl* button, bool* hidden, bool show) {
    // Does nothing when the button already is as wanted, so repeated refreshes never call Hide or
    // Show twice in a row. The Save button is null under kNoSaveButton.
    if (button == nullptr || *hidden == !show)
        return;
    if (show)
        button->Show();
    else
        button->Hide();
    *hidden = !show;
}

// Brings both pop-ups and the two buttons into line with what the catalog says of the instrument.
// It can be called before the controller has a window, and then works without the lock. Without an
// instrument or a catalog the pop-ups read "---" and "Not Set!", and the preset menu keeps its old
// items without marks.
void InstrumentController::Refresh() {
    UIWindow* window = Window();
    if (window != nullptr && !window->LockViews())
        return;
    InstrumentCatalog* catalog = InstrumentCatalog::Current();
    const bool bound = mInstrument != nullptr && catalog != nullptr;
    const InstrumentCatalog::Facts facts =
        bound ? catalog->Describe(mInstrument) : InstrumentCatalog::Facts();
    SetColor(kNoBackground);
    Invalidate(0);

    ClearAllMarks(mInstrumentPopup->Menu());
    VSTiInstance* instance = facts.plugin ? facts.instance : nullptr;
    bool marked = false;
    EachItem(mInstrumentPopup->Menu(), [&](UIMenuItem* item) {
        const CxMessage* message = item->Message();
        if (marked || message == nullptr || !bound)
            return;
        const char* group = nullptr;
        void* pointer = nullptr;
        // The first match in menu order wins, be it the group's item or that of the running
        // instance, so at most one item is marked.
        if (message->what == kChooseGroup && message->FindString("group", &group, 0) == kCxOk &&
            facts.group == group)
            marked = true;
        else if (message->what == kChooseInstance && instance != nullptr &&
                 message->FindPointer("vsti", &pointer, 0) == kCxOk && pointer == instance)
            marked = true;
        if (marked)
            item->SetMarked(true);
    });
    if (bound)
        mInstrumentPopup->UpdateLabel();
    else
        mInstrumentPopup->SetLabel("---");

    if (bound) {
        // Filled again at each refresh, because the group may have changed with the instrument.
        // The name marks the current preset, and the item for adding the state is offered only for
        // a plug-in instance.
        FillPresetMenu(facts.group.c_str(), facts.name.c_str(),
                       instance != nullptr && (mStyle & kOffersStatePreset) != 0);
        mPresetPopup->UpdateLabel();
        // A name the group does not list (a plug-in's program, a renamed preset) is still shown.
        if (mPresetPopup->Menu()->FindMarkedItem() == nullptr && !facts.name.empty())
            mPresetPopup->SetLabel(facts.name.c_str());
    } else {
        ClearAllMarks(mPresetPopup->Menu());
        mPresetPopup->SetLabel("Not Set!");
    }
    // The labels have just changed and the preferred size is computed anew from them, so this
    // follows all label changes.
    for (UIPopupField* popup : {mInstrumentPopup, mPresetPopup}) {
        popup->UpdatePreferredSize();
        popup->ResizeTo(popup->preferredWidth, popup->preferredHeight, false);
    }
    ShowButton(mEdit, &mEditHidden, instance != nullptr && facts.editor);
    ShowButton(mSave, &mSaveHidden, instance != nullptr);
    if (window != nullptr)
        window->UnlockViews();
}

void InstrumentController::PostToTarget(CxMessage* message) {
    if (UIWindow* window = Window())
        window->PostMessageTo(message, Target());
}

// Silent without a notification code or a window. Group and preset are read from the catalog at
// this moment, so it has to follow the load; after a failed load it reports what the instrument
// holds once reset.
void InstrumentController::Notify() {
    if (mNotificationCode == 0 || Window() == nullptr)
        return;
    InstrumentCatalog* catalog = InstrumentCatalog::Current();
    const InstrumentCatalog::Facts facts = catalog != nullptr && mInstrument != nullptr
                                               ? catalog->Describe(mInstrument)
                                               : InstrumentCatalog::Facts();
    CxMessage note(mNotificationCode);
    note.AddPointer("instrument", mInstrument);
    note.AddString("group", facts.group.c_str());
    note.AddString("preset", facts.name.c_str());
    PostToTarget(&note);
}

// The single path for loading a library record, shared by both pop-ups and by drops. A
// loadFunction set by the owner replaces the catalog's load, but its errors are treated the same:
// they are reported, the instrument is reset, and the display and the owner are still updated.
void InstrumentController::LoadLibraryInstrument(const Instrument* source) {
    InstrumentCatalog* catalog = InstrumentCatalog::Current();
    if (mInstrument == nullptr || source == nullptr || catalog == nullptr)
        return;
    CxString errors;
    if (loadFunction)
        loadFunction(mInstrument, source, &errors);
    else
        catalog->Load(mInstrument, source, mOwner, mOwnerNumber, &errors);
    if (errors.Length() > 0) {
        // Told on the notifier's thread: the window's thread never waits for the user.
        UserNotifier::Report(kFailureTitle, errors.Text(), kAlertIconWarning);
        catalog->Reset(mInstrument);
    }
    Refresh();
    mPresetPopup->SetEnabled(true);
    // Last: the owner may delete this controller once told.
    Notify();
}

void InstrumentController::LoadRecord(const Instrument* libraryInstrument) {
    LoadLibraryInstrument(libraryInstrument);
}

void InstrumentController::InstrumentChosen(UIMenuItem* item) {
    const CxMessage* message = item != nullptr ? item->Message() : nullptr;
    InstrumentCatalog* catalog = InstrumentCatalog::Current();
    if (message == nullptr || mInstrument == nullptr || catalog == nullptr)
        return;
    // A group is chosen by loading the record the catalog finds for it without a preset name. If
    // there is none, the pop-up is enabled again and Refresh takes away the "Loading..." text.
    if (message->what == kChooseGroup) {
        const char* group = nullptr;
        if (message->FindString("group", &group, 0) != kCxOk)
            return;
        mPresetPopup->SetLabel("Loading...");
        mPresetPopup->SetEnabled(false);
        // The load enables the popup again before it notifies: the owner may rebuild its page then.
        if (const Instrument* first = catalog->Find(group, nullptr)) {
            LoadLibraryInstrument(first);
            // Nothing of the controller may be used after the load, since its notification may
            // have deleted it.
            return;
        }
        mPresetPopup->SetEnabled(true);
        Refresh();
        return;
    }
    if (message->what != kChooseInstance && message->what != kNewInstance)
        return;
    CxString errors;
    // An instanceFunction does not get the errors text, so the report below concerns only the
    // catalog's own switch. If the switch is refused, the owner is not notified.
    const bool switched = instanceFunction
                              ? instanceFunction(*message)
                              : catalog->UseInstance(mInstrument, *message, mOwner, mOwnerNumber, &errors);
    if (errors.Length() > 0)
        UserNotifier::Report(kFailureTitle, errors.Text(), kAlertIconWarning);
    if (!switched)
        return;
    Refresh();
    Notify();
}

void InstrumentController::PresetChosen(UIMenuItem* item) {
    const CxMessage* message = item != nullptr ? item->Message() : nullptr;
    if (message == nullptr)
        return;
    const char* preset = nullptr;
    // Preset items are told by their "preset" field, not by their code. A preset the catalog no
    // longer finds changes nothing in the instrument, and Refresh puts the mark and label back.
    if (message->FindString("preset", &preset, 0) == kCxOk) {
        InstrumentCatalog* catalog = InstrumentCatalog::Current();
        if (mInstrument == nullptr || catalog == nullptr)
            return;
        const std::string group = catalog->Describe(mInstrument).group;
        if (const Instrument* chosen = catalog->Find(group.c_str(), preset))
            LoadLibraryInstrument(chosen);
        else
            Refresh();
        return;
    }
    if (message->what == kAddStatePreset) {
        // The choice is not a preset of its own: the mark stays on the instrument's name.
        ClearAllMarks(mPresetPopup->Menu());
        if (mInstrument != nullptr && InstrumentCatalog::Current() != nullptr)
            MarkFirstLabelled(mPresetPopup->Menu(),
                              InstrumentCatalog::Current()->Describe(mInstrument).name.c_str());
        mPresetPopup->UpdateLabel();
        // The source is added to a copy, so the menu item's own message does not gather another
        // pointer with each choice. The result has the same form as the message of the Save
        // button.
        CxMessage save(*message);
        save.AddPointer("source", this);
        PostToTarget(&save);
    }
}

// A result other than 0 tells the window that the message was taken, while 0 leaves it to the
// other handlers. It is called from WindowHandler with the views locked.
int32 InstrumentController::HandleVSTiMessage(CxMessage* message) {
    if (message == nullptr)
        return 0;
    void* pointer = nullptr;
    switch (message->what) {
    case kEditCode: {
        if (message->FindPointer("source", &pointer, 0) != kCxOk || pointer != this)
            return 0;
        InstrumentCatalog* catalog = InstrumentCatalog::Current();
        const InstrumentCatalog::Facts facts = catalog != nullptr && mInstrument != nullptr
                                                   ? catalog->Describe(mInstrument)
                                                   : InstrumentCatalog::Facts();
        if (facts.plugin && facts.instance != nullptr) {
            if (editorFunction)
                editorFunction(facts.instance);
            else
                catalog->ShowEditor(facts.instance, mHandlerWindow, this);
        }
        return 1;
    }
    case kEditorClosed:
        return 1;
    case kProgramChanged: {
        void* cookie = nullptr;
        InstrumentCatalog* catalog = InstrumentCatalog::Current();
        // Another listener's notice goes on to the other handlers of the window (other pickers, the main
        // window): taking it here would keep it from the listener it names.
        if (message->FindPointer("cookie", &cookie, 0) != kCxOk || cookie != this)
            return 0;
        if (message->FindPointer("vsti", &pointer, 0) != kCxOk || pointer == nullptr ||
            mInstrument == nullptr || catalog == nullptr)
            return 1;
        auto* instance = static_cast<VSTiInstance*>(pointer);
        // A notice from a plug-in that the instrument no longer uses is taken but has no effect;
        // otherwise a late one would rename the instrument that replaced it.
        if (instance != catalog->Describe(mInstrument).instance)
            return 1;
        std::string name = catalog->ProgramName(instance);
        // Bounded whatever the plug-in wrote.
        if (name.size() > size_t(kProgramNameSize - 1))
            name.resize(size_t(kProgramNameSize - 1));
        // The instrument is renamed first, so a later Refresh, which reads the name from the
        // catalog, agrees with the mark set here. A program name that no item carries leaves the
        // menu without a mark.
        catalog->Rename(mInstrument, name.c_str());
        ClearAllMarks(mPresetPopup->Menu());
        MarkFirstLabelled(mPresetPopup->Menu(), name.c_str());
        mPresetPopup->UpdateLabel();
        return 1;
    }
    default:
        return 0;
    }
}

void InstrumentController::LibraryChanged(void* cookie, int32 event) {
    auto* controller = static_cast<InstrumentController*>(cookie);
    if (controller == nullptr || !IsLive(controller))
        return;
    // A deleted (1) or changed (2) record may be the one the borrowed instrument points at.
    controller->mLibraryRefresh.Report(event == 1 || event == 2 ? kRecordGone : 0);
}

void InstrumentController::RefreshFromLibrary(UIView* view, uint32 reasons) {
    // The borrowed pointer is dropped for a change to any record, as the event does not say which
    // one it was. The rebuild then shows "Not Set!" until SetInstrument is called again. Other
    // events leave the instrument bound and only renew the menus.
    auto* controller = static_cast<InstrumentController*>(view);
    if ((reasons & kRecordGone) != 0 && controller->mBorrowed)
        controller->mInstrument = nullptr;
    controller->RebuildInstrumentMenu();
}

bool InstrumentController::TakeDroppedInstrument(const CxMessage& message) {
    void* record = nullptr;
    // The field is used through its instrument pop-up; disabled, it takes nothing.
    const bool usable = mInstrumentPopup != nullptr && mInstrumentPopup->IsEnabled();
    if (message.what != kInstrumentDrop || !usable || message.FindPointer("instrument", &record) != kCxOk ||
        record == nullptr)
        return false;
    // Takes away the drag colour that MouseMoved set. It comes before the load because the load's
    // notification may delete the controller.
    SetColor(kNoBackground);
    Invalidate(0);
    LoadRecord(static_cast<const Instrument*>(record));
    return true;
}

void InstrumentController::MessageDropped(CxPoint, CxMessage* message) {
    // Drops arrive on the drag's own thread: the field is changed under the view lock, as a choice is.
    UIWindow* window = Window();
    if (message == nullptr || window == nullptr || !window->LockViews())
        return;
    TakeDroppedInstrument(*message);
    window->UnlockViews();
}

void InstrumentController::MouseMoved(CxPoint, int32 transit, const CxMessage* drag) {
    const bool rowEnabled = CountChildren() > 0 && ChildAt(0)->IsEnabled();
    if (transit == 2 && drag != nullptr && rowEnabled) {
        // One colour tells the user that the dragged thing is an instrument, the other that it is
        // something else.
        SetColor(drag->what == kInstrumentDrop ? kDragInstrumentColor : kDragOtherColor);
        Invalidate(0);
    } else if (transit == 3) {
        SetColor(kNoBackground);
        Invalidate(0);
    }
}

void InstrumentController::SetLabelColumn(float column) {
    for (UITextView* label : {mInstrumentLabel, mPresetLabel}) {
        UIView* row = label->Parent();
        // In the one-row layout the preset label stands in the middle of the row and keeps its
        // width; only a label that opens its row is aligned.
        if (row == nullptr || row->IndexOfChild(label) != 0)
            continue;
        // The column includes the row's spacing. With a spacing of 5 and a text width of 80,
        // column 120 gives 115, while column 60 gives 80, so the text is not cut.
        const float width = std::max(mLabelWidth, column - row->Spacing());
        label->SetSizeLimits(width, width, 2, 90, -2, 0.5f);
    }
}

void InstrumentController::UpdatePreferredSize() {
    // The size is fixed and not derived from the children, so long preset names do not widen the
    // controller.
    SetPreferredSize(240, 64);
    ApplySizeRules();
}

// Each part is switched by itself. Disabling the instrument pop-up also makes
// TakeDroppedInstrument refuse drops.
void InstrumentController::SetEnabled(bool enabled) {
    for (UIView* part : {static_cast<UIView*>(mInstrumentLabel), static_cast<UIView*>(mPresetLabel),
                         static_cast<UIView*>(mPresetPopup), static_cast<UIView*>(mInstrumentPopup),
                         static_cast<UIView*>(mEdit), static_cast<UIView*>(mSave)})
        if (part != nullptr)
            part->SetEnabled(enabled);
}
