/*
 * Builds the MIDI page of the settings and handles its messages: device choices, rescans, on/off
 * flags and hints. FillDeviceMenu does the filling for both popups, at build time, on a rescan and
 * after a choice. Check boxes carry the address of the setting they change, and
 * HandleMidiPageMessage writes there only after FlagFor has recognised it. The settings live in
 * the editor's Preferences and WindowSettings, which the page points into, so both must outlive
 * it.
 */
#include "App/Shell/Pages/MidiSettingsPage.h"

#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/MainWindowSettings.h"
#include "App/Shell/Services/SettingsPageParts.h"
#include "App/Shell/Services/ShellServices.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Windows/UIWindow.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32 kPageColor = 0xF00000;
// The audio page's hints button sends this code too; the "page" field of the message tells them
// apart.
constexpr uint32 kHintsCode = FourCC("morH");
// Used for the popups' caption column and for the space before the check boxes, so the boxes start
// where the popup fields do.
constexpr float kIndent = 108;
constexpr const char* kHintText =
    "A separate MIDI device can be used for each track.\nA newly created track will "
    "use the 'Default MIDI Output' device.\n";

// Lists the devices anew, marks the stored one and returns how many there are, without the "None"
// entry. Callers use that count to enable the controls that need a device. A null field gives 0.
int32 FillDeviceMenu(UIPopupField* field, bool input, const char* stored) {
    if (field == nullptr)
        return 0;
    CxOwningList<MidiDeviceInfo> devices;
    RTMidiEngine* midi = ExistingMidiEngine();
    // No engine counts as no devices.
    const int32 count = midi == nullptr ? 0 : input ? midi->ListInputs(devices) : midi->ListOutputs(devices);
    const uint32 code = input ? kMidiInputCode : kMidiOutputCode;
    // While the page is being built the popup is not in a window yet, and is filled without a
    // lock. If locking a window fails, the menu stays as it was, but the count is still returned.
    UIWindow* window = field->Window();
    if (window != nullptr && !window->LockViews())
        return count;
    UIMenu* menu = field->Menu();
    // Emptied first, or each refill would add the devices a second time.
    menu->RemoveAllItems();
    const char* name = stored != nullptr ? stored : "";
    if (count > 0) {
        CxMessage none(code);
        // The same fields as a real device, with -1 as the number. HandleMidiPageMessage goes by
        // "Name" alone.
        none.AddInt32("ID", -1);
        none.AddString("Name", "None");
        auto* item = new UIMenuItem("None", &none, 0, 0);
        item->SetMarked(EditorPreferences::NamesNoMidiDevice(name));
        menu->AddItem(item);
        for (int32 i = 0; i < devices.CountItems(); ++i) {
            const MidiDeviceInfo* device = devices.ItemAt(i);
            CxMessage message(code);
            message.AddInt32("ID", int32(device->device));
            message.AddString("Name", device->name.Text());
            auto* entry = new UIMenuItem(device->name.Text(), &message, 0, 0);
            // Devices are matched by exact name, upper and lower case included, because the name
            // is what the preferences store.
            entry->SetMarked(std::strcmp(device->name.Text(), name) == 0);
            menu->AddItem(entry);
        }
    } else {
        // Carries no message, so choosing it sends nothing; with a count of 0 the popup is also
        // disabled below.
        auto* item = new UIMenuItem("None", static_cast<CxMessage*>(nullptr), 0, 0);
        menu->AddItem(item);
    }
    field->SetEnabled(count != 0);
    // A stored device that is not attached matches no entry. Then the first one, "None", is marked
    // so that the field has something to show. With "Piano" stored and only "Synth" attached, the
    // popup reads "None" while the preference still says "Piano".
    bool marked = false;
    for (int32 i = 0; i < menu->CountItems(); ++i)
        marked = marked || menu->ItemAt(i)->IsMarked();
    if (!marked && menu->CountItems() > 0)
        menu->ItemAt(0)->SetMarked(true);
    // Comes after the marking, since the label follows the marked entry.
    field->UpdateLabel();
    // Reached only with the lock held if there is a window, as a failed lock has returned above.
    if (window != nullptr)
        window->UnlockViews();
    return count;
}

UIPopupField* DevicePopup(const char* name, const char* caption, const char* help) {
    auto* field = new UIPopupField(CxRect(0, 0, 300, 22), name, caption, UIPopupField::kSelectText, kIndent,
                                   new UIMenu(), UIPopupField::kSingleChoice, nullptr);
    field->SetSizeLimits(10, 500, 10, 50, UIView::kWeightFixed, 0);
    field->FixHeightToPreferred();
    field->SetHelpText(help);
    return field;
}

// Puts a spacer of fixed width before the view, in a row of its own.
UIView* IndentedRow(UIView* child) {
    auto* row = new UIView(UIView::kKindRow, "row", 0, 0);
    auto* indent = new UIView(UIView::kKindNone, "indent", 0, 0);
    indent->SetSizeLimits(kIndent, kIndent, 1, 1, UIView::kWeightFixed, 0);
    row->AddChildren(indent, child);
    return row;
}

// Named by the flag's settings key.
UICheckBox* FlagCheckBox(const char* name, const char* label, const char* help, uint32 code, int32* flag) {
    // The message holds the flag's address, not a copy of its value. That address must also be
    // listed in FlagFor, or a click on the box changes nothing.
    CxMessage message(code);
    message.AddPointer("ptr", flag);
    auto* box = new UICheckBox(label, &message, nullptr, false);
    // Settings are integers; any value but 0 shows as checked.
    box->SetValue(*flag != 0 ? 1 : 0);
    box->SetHelpText(help);
    box->SetName(name);
    return box;
}

// The page's flags, the only addresses a flag message may write.
int32* FlagFor(ShellServices* editor, void* pointer) {
    // The pointer from the message is only compared with these addresses and never read through. A
    // new check box needs its flag added here as well as in BuildMidiPage.
    int32* flags[] = {&editor->Preferences().rec_midistart,
                      &editor->Preferences().rec_midispp,
                      &editor->Preferences().send_midistart,
                      &editor->Preferences().send_midi_spp,
                      &editor->Preferences().send_midiclk,
                      &editor->WindowSettings().send_midi_reset_all_controllers,
                      &editor->WindowSettings().send_midi_reset_pan,
                      &editor->WindowSettings().send_midi_reset_volume};
    for (int32* flag : flags)
        if (flag == pointer)
            return flag;
    return nullptr;
}

// input names the popup to refill, true for the input one. Without a window there is no popup to
// find.
void RefillOther(ShellServices* editor, bool input) {
    UIWindow* window = editor->GetWindow();
    if (window == nullptr)
        return;
    // These point to text held by the preferences, so the names must not be changed until the
    // refill is done.
    const char* in = editor->Preferences().midiin.Text();
    const char* out = editor->Preferences().midiout.Text();
    // The popup is found under the lock; the refill takes the lock itself.
    UIPopupField* field = nullptr;
    // If the lock fails, field stays null, and the fill functions then do nothing.
    if (window->LockViews()) {
        field = dynamic_cast<UIPopupField*>(window->FindView(input ? "SMidiIn" : "SMidiOut"));
        window->UnlockViews();
    }
    if (input)
        FillMidiInputMenu(field, in, out);
    else
        FillMidiOutputMenu(field, in, out);
}

} // namespace

// Takes both names as FillMidiOutputMenu does, so the two are called alike, but uses only the
// input's.
int32 FillMidiInputMenu(UIPopupField* field, const char* inputName, const char* /*outputName*/) {
    return FillDeviceMenu(field, true, inputName);
}

int32 FillMidiOutputMenu(UIPopupField* field, const char* /*inputName*/, const char* outputName) {
    return FillDeviceMenu(field, false, outputName);
}

// Adds the input popup with its two boxes, then the output popup with its boxes, then the buttons.
// The order of the calls is the order on the page.
UIView* BuildMidiPage(ShellServices* editor) {
    auto* root = new UIPanelView(CxRect(0, 0, 100, 100), "proot", kPageColor, 0);
    root->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0.5f);
    root->SetKind(UIView::kKindColumn)->SetSpacing(4)->SetInsets(8, 16, 8, 8);
    // Has to be a reference to the editor's own object: the boxes store addresses of its members,
    // and FlagFor compares them with the same members. A copy would never match.
    EditorPreferences& p = editor->Preferences();

    UIPopupField* input = DevicePopup("SMidiIn", "MIDI In:", "Select a MIDI input device.");
    const int32 inputs = FillMidiInputMenu(input, p.midiin.Text(), p.midiout.Text());
    UICheckBox* receiveStart = FlagCheckBox(
        "rec_midistart", "Receive MIDI Start/Stop/Continue",
        "If a MIDI Start/Stop/Continue message arrives from the MIDI In,\nit will start or stop playback.",
        kSetFlagCode, &p.rec_midistart);
    UICheckBox* receivePosition = FlagCheckBox("rec_midispp", "Receive MIDI Song Position Pointer",
                                               "If a MIDI Song Position Pointer message arrives with MIDI "
                                               "Start,\nit will start playback from the song position in the "
                                               "message.",
                                               kSetFlagCode, &p.rec_midispp);
    // Without an input device nothing can be received, so both boxes are greyed out. Their stored
    // values stay as they are.
    receiveStart->SetEnabled(inputs > 0);
    receivePosition->SetEnabled(inputs > 0);
    root->AddChildren(input, IndentedRow(receiveStart), IndentedRow(receivePosition));

    UIPopupField* output =
        DevicePopup("SMidiOut", "Default MIDI Out:",
                    "Select a default MIDI output device.\nA separate MIDI device can be chosen "
                    "for each track.\nA newly created track will use this 'Default MIDI "
                    "Output'.");
    const int32 outputs = FillMidiOutputMenu(output, p.midiin.Text(), p.midiout.Text());
    root->AddChild(output);
    // One row of the table below: the settings key used as view name, the texts, the message code
    // and the setting to change.
    struct SendBox {
        const char* name;
        const char* label;
        const char* help;
        uint32 code;
        int32* flag;
    };
    // The boxes appear in this order. The clock has a code of its own because its handler also
    // passes the value to ModelSettings; the others only store it.
    const SendBox sends[] = {
        {"send_midistart", "Send MIDI Start/Stop/Continue",
         "The application sends MIDI Start/Stop/Continue\nmessage when the transport state changes.",
         kSetFlagCode, &p.send_midistart},
        {"send_midi_spp", "Send MIDI Song Position Pointer",
         "The application sends MIDI Song Position Pointer\nmessage when the transport state changes.",
         kSetFlagCode, &p.send_midi_spp},
        {"send_midiclk", "Send MIDI Clock", "The application sends MIDI Clock messages during playback.",
         kMidiClockFlagCode, &p.send_midiclk},
        {"send_midi_reset_all_controllers", "Send MIDI Reset All Controllers",
         "The application sends MIDI Reset All Controllers\nbefore playback if enabled.", kSetFlagCode,
         &editor->WindowSettings().send_midi_reset_all_controllers},
        {"send_midi_reset_pan", "Send MIDI Reset Pan",
         "The application sends MIDI Reset Pan\nbefore playback if enabled.", kSetFlagCode,
         &editor->WindowSettings().send_midi_reset_pan},
        {"send_midi_reset_volume", "Send MIDI Reset Volume",
         "The application sends MIDI Reset Volume\nbefore playback if enabled.", kSetFlagCode,
         &editor->WindowSettings().send_midi_reset_volume},
    };
    for (const SendBox& send : sends) {
        UICheckBox* box = FlagCheckBox(send.name, send.label, send.help, send.code, send.flag);
        // These all concern sending, so they need at least one output device.
        box->SetEnabled(outputs > 0);
        root->AddChild(IndentedRow(box));
    }

    auto* buttons = new UIView(UIView::kKindRow, "midibuttons", 0, 0);
    buttons->SetSpacing(UIView::kDefaultSpacing);
    // The click refills both popups at once, without a message. The stored names are read at the
    // click and not when the page is built, so a device chosen since then is marked. The function
    // holds the editor and both popups by pointer and needs them alive.
    auto* rescan =
        new UIControl("Rescan MIDI Devices", UIControl::Function([editor, input, output](UIControl*) {
                          FillMidiInputMenu(input, editor->Preferences().midiin.Text(),
                                            editor->Preferences().midiout.Text());
                          FillMidiOutputMenu(output, editor->Preferences().midiin.Text(),
                                             editor->Preferences().midiout.Text());
                      }));
    rescan->SetName("midirescan");
    rescan->SetHelpText("Check for newly attached or detached MIDI devices");
    CxMessage hints(kHintsCode);
    // HandleMidiPageMessage looks for this value before it takes the hints code.
    hints.AddString("page", "midi");
    auto* hintButton = new UIControl(CxRect(0, 0, 1, 1), "midihintsbutton", "Hints...", &hints, nullptr);
    buttons->AddChildren(rescan, hintButton);
    auto* fill = new UIView(UIView::kKindNone, "fill", 1, 1);
    fill->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 1.0f);
    root->AddChildren(buttons, fill);
    return root;
}

void ShowMidiHints(ShellServices* editor, CxMessage* message) {
    ToggleSettingsHints(editor, "midihints", kHintText, message, "midihintsbutton");
}

// True means the message was taken. False leaves it to another handler, as for an unknown flag
// address or another page's hints.
bool HandleMidiPageMessage(ShellServices* editor, CxMessage* message) {
    if (editor == nullptr || message == nullptr)
        return false;
    switch (message->what) {
    case kMidiInputCode:
    case kMidiOutputCode: {
        const char* name = nullptr;
        // A choice without a name is taken but changes nothing.
        if (message->FindString("Name", &name, 0) != kCxOk || name == nullptr)
            return true;
        // The name is stored before the device is opened and stays stored if opening fails, so the
        // preference holds what was chosen, not what is open.
        const bool input = message->what == kMidiInputCode;
        (input ? editor->Preferences().midiin : editor->Preferences().midiout) = CxString(name);
        RTMidiEngine* midi = GetMidiEngine();
        // An empty name and every name that stands for no device are passed to the engine as
        // "None".
        const bool none = name[0] == '\0' || EditorPreferences::NamesNoMidiDevice(name);
        // A missing engine gets -1 and is reported like a device that would not open.
        const int32 status = midi == nullptr ? -1
                             : input         ? midi->SetInput(none ? "None" : name)
                                             : midi->SetMainOutput(none ? "None" : name);
        if (status != 0) {
            // snprintf cuts a long device name at the buffer's end and still closes the text with
            // a zero.
            char text[600];
            std::snprintf(text, sizeof(text), "Could not set MIDI %s Device:\n%s", input ? "Input" : "Output",
                          name);
            editor->ShowAlert(text);
        }
        // Refills the opposite popup: after an input was chosen, the output list, and the other
        // way round.
        RefillOther(editor, !input);
        return true;
    }
    case kScannedCode:
        // Both lists are brought up to date before the alert says so.
        RefillOther(editor, false);
        RefillOther(editor, true);
        editor->ShowInfoAlert("MIDI devices scanned");
        return true;
    case kSetFlagCode:
    case kMidiClockFlagCode: {
        void* pointer = nullptr;
        // Null when the field is missing or the address is not one of the page's flags. Nothing is
        // written then, and the message counts as not taken.
        int32* flag = message->FindPointer("ptr", &pointer, 0) == kCxOk ? FlagFor(editor, pointer) : nullptr;
        if (flag == nullptr)
            return false;
        int32 value = 0;
        // The new state may come under either name; "state" is read only when "value" is missing.
        if (message->FindInt32("value", &value, 0) != kCxOk)
            message->FindInt32("state", &value, 0);
        *flag = value;
        // The clock flag is held in two places, the preferences and ModelSettings, and both have
        // to change together.
        if (message->what == kMidiClockFlagCode)
            ModelSettings::Set(ModelSetting::kSendMidiClock, value);
        return true;
    }
    case FourCC("morH"): {
        const char* page = nullptr;
        // Hints messages of other pages are refused here. HandleAudioPageMessage takes this code
        // without looking at "page", so for a MIDI hints click this function has to be asked
        // before it.
        if (message->FindString("page", &page, 0) != kCxOk || page == nullptr ||
            std::strcmp(page, "midi") != 0)
            return false;
        ShowMidiHints(editor, message);
        return true;
    }
    default:
        return false;
    }
}
