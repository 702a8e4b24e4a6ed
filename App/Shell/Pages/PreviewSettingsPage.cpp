#include "App/Shell/Pages/PreviewSettingsPage.h"

#include "App/Generation/ValueSlider.h"
#include "App/MusicControls/InstrumentController.h"
#include "App/MusicControls/UIUniversalController.h"
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"
#include "App/Shell/Commands/ChordSelectorCommands.h"
#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/MainWindowSettings.h"
#include "App/Shell/Services/PreviewInstruments.h"
#include "App/Shell/Services/ShellServices.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UILabelView.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Views/ViewConstruct.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Widgets/UIWrapRow.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr uint32 kPageColor = 0xF00000;
constexpr const char* kPickerTarget = "previewpickers";
constexpr int32 kTextColor = 0xF30000;

struct Slot {
    int32 index;
    const char* heading;
    // The heading of the hosted form, which has no device popups.
    const char* hostedHeading;
    const char* picker;
    const char* pickerHelp;
    uint32 deviceCode;
    uint32 channelCode;
};

// In the page's order: chord, bass, scale, rhythm.
constexpr Slot kSlots[] = {
    {EditorPreferences::kChordPreview, "Chord Preview:", "Chord Preview Instrument:", "chord_preview",
     "Default instrument used for\npreviewing a chord or phrase.", FourCC("DevC"), FourCC("ChaC")},
    {EditorPreferences::kBassPreview, "Bass Preview:", "Bass Preview Instrument:", "bass_preview",
     "(Optional) Default instrument used for\npreviewing the bass note in a chord.", FourCC("DevB"),
     FourCC("ChaB")},
    {EditorPreferences::kScalePreview, "Scale Preview:", "Scale Preview Instrument:", "scale_preview",
     "Default instrument used for\npreviewing a scale.", FourCC("DevS"), FourCC("ChaS")},
    {EditorPreferences::kRhythmPreview, "Rhythm Preview:", "Rhythm Preview Instrument:", "rhythm_preview",
     "Default instrument used for\nthe metronome and previewing a rhythm.", FourCC("DevR"), FourCC("ChaR")},
};

// The page's pickers have no "Save" button and lay out in one row; the hosted form's keep two rows.
constexpr uint32 kPagePickerStyle = InstrumentController::kRegistersHandlers |
                                    InstrumentController::kNoSaveButton |
                                    InstrumentController::kOneRowWithoutSave;
constexpr uint32 kHostedPickerStyle =
    InstrumentController::kRegistersHandlers | InstrumentController::kNoSaveButton;

const Slot* SlotOf(uint32 code, bool device) {
    for (const Slot& slot : kSlots)
        if ((device ? slot.deviceCode : slot.channelCode) == code)
            return &slot;
    return nullptr;
}

// A slot's block starts with its heading, 10 pixels below the block before it.
void AddBlockHeading(UIView* column, const Slot& slot, const char* heading) {
    if (slot.index != EditorPreferences::kChordPreview)
        column->AddChild(FixedSpacer(1, 10, UIView::kWeightFixed), -1);
    column->AddChild(new UITextView(heading, CxFontEngine::Instance()->DefaultBoldFont(), kTextColor, false),
                     -1);
}

bool PlaysMidi(ShellServices* editor, const Slot& slot) {
    return editor->EditablePreviews().At(slot.index).kind == Instrument::kMidi;
}

UIPopupField* ChannelPopup(ShellServices* editor, const Slot& slot) {
    auto* channels = new UIPopupField(CxRect(0, 0, 100, 20), "TRchannel", "Channel:", "Select", -1,
                                      new UIMenu(), UIPopupField::kSingleChoice, nullptr);
    FillMidiChannelMenu(channels->Menu(), editor->Preferences().previews[slot.index].channel,
                        slot.channelCode);
    channels->UpdateLabel();
    channels->SetHelpText("Select MIDI channel for this preview instrument.");
    channels->SetEnabled(PlaysMidi(editor, slot));
    channels->SetSizeLimits(10, 300, 10, 50, UIView::kWeightFixed, 0);
    return channels;
}

// The slot's picker with its device and channel popups beside it: one row a slot keeps the page as short as
// it was without pickers, so a small window's tabs are not made taller by it.
UIView* DeviceRow(ShellServices* editor, const Slot& slot, UIView* picker) {
    const PreviewChannel& channel = editor->Preferences().previews[slot.index];
    auto* device = new UIPopupField(CxRect(0, 0, 200, 20), "TMidiOut", "Device:", "Select", 70, new UIMenu(),
                                    UIPopupField::kSingleChoice, nullptr);
    device->SetHelpText("Select a MIDI output device for this preview instrument.");
    if (FillMidiDeviceMenu(device, channel.port.c_str(), slot.deviceCode, GetMidiEngine()) > 0)
        device->SetEnabled(PlaysMidi(editor, slot));
    device->UpdateLabel();
    // The device and the channel stay together: both go below the picker where the page is too narrow
    // for all three, so every slot's block has the same shape.
    auto* output = new UIView(UIView::kKindRow, "previewoutput", 0, 0);
    output->AddChildren(device, FixedSpacer(10, 1, UIView::kWeightFixed), ChannelPopup(editor, slot));
    auto* row = new UIWrapRow("previewdevicerow");
    row->AddChildren(picker, FixedSpacer(16, 1, UIView::kWeightFixed), output);
    return row;
}

// The pickers post to a view target, and the window's default one takes no messages: this one hands them to
// the main window's handler. A child of the application context, it goes with it.
int32 ToMainWindow(Context*, CxMessage* message) {
    ShellServices* editor = ShellServices::Current();
    return editor != nullptr && editor->HandleWindowMessage(message) ? 1 : 0;
}

Context* PickerTarget(ShellServices* editor) {
    Context* parent = editor->ApplicationContext();
    Context* target = nullptr;
    if (parent == nullptr || parent->FindDescendant(kPickerTarget, &target))
        return target;
    target = new Context(kPickerTarget, parent);
    target->handler = &ToMainWindow;
    return target;
}

constexpr float kNarrowestPicker = 540.0f;

// The slot's instrument picker: it loads into the preview instrument itself and then posts 'PIch'.
InstrumentController* Picker(ShellServices* editor, const Slot& slot, uint32 style, float maxWidth) {
    const int32 id = PreviewInstruments::PreviewId(slot.index);
    CxMessage notice(ChordSelectorCommands::kInstrumentChanged);
    auto* picker = new InstrumentController(CxRect(0, 0, 240, 64), slot.picker, "Instrument:", style, nullptr,
                                            id, &notice);
    picker->SetHelpText(slot.pickerHelp);
    if (Context* target = PickerTarget(editor))
        picker->SetTarget(target);
    const bool chord = slot.index == EditorPreferences::kChordPreview;
    picker->loadFunction = [id, chord](Instrument* target, const Instrument* source, CxString* errors) {
        // The keyboard's fallback may name the sound being replaced: none until 'PIch' routes it again.
        if (chord)
            SetMidiInputFallback(nullptr);
        // The preview builders copy the slot under the library's lock.
        CxAutoLock guard(gInstrumentDB != nullptr ? gInstrumentDB->lock.get() : nullptr);
        if (gInstrumentDB != nullptr && gInstrumentDB->lock != nullptr && !guard.IsLocked())
            return;
        target->Load(source, nullptr, id, errors);
    };
    picker->SetInstrument(editor->EditablePreviews().Editable(slot.index), nullptr, id);
    // Wide enough for an instrument's and its group's names; a small window scrolls the page instead.
    picker->SetSizeLimits(std::min(kNarrowestPicker, maxWidth), maxWidth, 10, 150, 1.0f, 0);
    return picker;
}

UIUniversalController* ChoiceRow(const char* caption, int32* variable,
                                 std::initializer_list<std::pair<const char*, int32>> choices,
                                 const char* help) {
    auto* control =
        new UIUniversalController(UIUniversalController::kKindOneValue,
                                  UIUniversalController::kPopup | UIUniversalController::kRowOneLine);
    control->SetLabel(caption);
    for (const auto& [label, value] : choices)
        control->AddChoice(label, value);
    control->LinkValue(variable);
    if (help != nullptr)
        control->SetHelpText(help);
    return control;
}

} // namespace

int32 FillMidiDeviceMenu(UIPopupField* popup, const char* current, uint32 code, RTMidiEngine* midi) {
    CxOwningList<MidiDeviceInfo> devices;
    const int32 count = midi != nullptr ? midi->ListOutputs(devices) : 0;
    UIWindow* window = popup->Window();
    if (window != nullptr && !window->LockViews())
        return count;
    UIMenu* menu = popup->Menu();
    menu->RemoveAllItems();
    const std::string chosen = current != nullptr ? current : "";
    if (count > 0) {
        CxString fallback;
        midi->DefaultOutputName(fallback);
        char label[300];
        std::snprintf(label, sizeof(label), "Default (%s)",
                      fallback.Text() != nullptr ? fallback.Text() : "");
        CxMessage message(code);
        message.AddInt32("ID", -1);
        message.AddString("Name", "");
        menu->AddItem((new UIMenuItem(label, &message, 0, 0))->SetMarked(chosen.empty()));
        for (int32 i = 0; i < devices.CountItems(); ++i) {
            const MidiDeviceInfo* device = devices.ItemAt(i);
            CxMessage entry(code);
            entry.AddInt32("ID", int32(device->device));
            entry.AddString("Name", device->name.Text());
            const bool marked = !chosen.empty() && chosen == device->name.Text();
            menu->AddItem((new UIMenuItem(device->name.Text(), &entry, 0, 0))->SetMarked(marked));
        }
    } else {
        menu->AddItem(new UIMenuItem("<none>", static_cast<const CxMessage*>(nullptr), 0, 0));
        popup->SetEnabled(false);
    }
    // A stored device that is not attached shows the default entry.
    if (menu->FindMarkedItem() == nullptr && menu->CountItems() > 0)
        menu->ItemAt(0)->SetMarked(true);
    if (window != nullptr)
        window->UnlockViews();
    return count;
}

int32 FillMidiChannelMenu(UIMenu* menu, int32 channel, uint32 code) {
    for (int32 number = 1; number <= 16; ++number) {
        CxMessage message(code);
        message.AddInt32("channel", number);
        char label[16];
        std::snprintf(label, sizeof(label), "%d", number);
        menu->AddItem((new UIMenuItem(label, &message, 0, 0))->SetMarked(number == channel));
    }
    return 0;
}

UIView* BuildPreviewPage(ShellServices* editor) {
    auto* root = new UIPanelView(CxRect(0, 0, 100, 100), "previewsett", kPageColor, 0);
    root->SetKind(UIView::kKindRow);
    auto* column = new UIView(UIView::kKindColumn, nullptr, 0, 0);
    column->AddChild(FixedSpacer(1, 16, UIView::kWeightFixed), -1);
    for (const Slot& slot : kSlots) {
        AddBlockHeading(column, slot, slot.heading);
        column->AddChild(DeviceRow(editor, slot, Picker(editor, slot, kPagePickerStyle, 3000)), -1);
        if (slot.index != EditorPreferences::kChordPreview)
            continue;
        auto* velocity = new ValueSlider(0);
        velocity->FixHeightToPreferred();
        velocity->minimum = 0;
        velocity->maximum = 127;
        velocity->format.SetTo("%d");
        velocity->suffix.SetTo("");
        velocity->SetValue(127);
        velocity->linkedValue = &editor->WindowSettings().preview_velocity;
        velocity->SetValue(editor->WindowSettings().preview_velocity);
        velocity->SetHelpText("'Note On' velocity when previewing notes.");
        auto* velocityRow = new UIView(UIView::kKindRow, nullptr, 0, 0);
        velocityRow->AddChild(
            new UILabelView("Preview 'Note On' Velocity:", -1, velocity, 0, nullptr, kTextColor), -1);
        column->AddChild(velocityRow, -1);
        column->AddChild(ChoiceRow("Chord Preview Octave:", &editor->WindowSettings().chord_preview_from_c4,
                                   {{"C3 - C4", 0}, {"C4 - C5", 1}}, nullptr),
                         -1);
        column->AddChild(
            ChoiceRow("Chord Preview Bass Range:", &editor->Preferences().basslowestnote,
                      {{"C1 - C2", 24},
                       {"E1 - E2", 28},
                       {"G1 - G2", 31},
                       {"C2 - C3", 36},
                       {"E2 - E3", 40},
                       {"G2 - G3", 43},
                       {"C3 - C4", 48},
                       {"E3 - E4", 52},
                       {"G3 - G4", 55}},
                      "Specify bass note range for chord preview.\nThe bass note will be transposed "
                      "to this range\nwhen 'Chord+Bass' selected as the preview option."),
            -1);
    }
    root->AddChildren(FixedSpacer(8, 1, 0), column, FixedSpacer(8, 1, 0));
    return root;
}

void RebuildPreviewInstrumentSection(ShellServices* editor) {
    UIWindow* window = editor != nullptr ? editor->GetWindow() : nullptr;
    if (window == nullptr || !window->LockViews())
        return;
    if (UIView* page = window->FindView("previewsett")) {
        window->EnableDrawing(false);
        while (page->CountChildren() > 0)
            page->DeleteChild(page->ChildAt(page->CountChildren() - 1));
        auto* column = new UIView(UIView::kKindColumn, nullptr, 0, 0);
        column->AddChild(FixedSpacer(1, 16, UIView::kWeightFixed), -1);
        for (const Slot& slot : kSlots) {
            AddBlockHeading(column, slot, slot.hostedHeading);
            column->AddChild(Picker(editor, slot, kHostedPickerStyle, 300), -1);
            auto* channel = new UIView(UIView::kKindColumn, nullptr, 0, 0);
            channel->AddChildren(FixedSpacer(1, 1, UIView::kWeightFixed), ChannelPopup(editor, slot));
            column->AddChild(channel, -1);
        }
        page->AddChildren(FixedSpacer(8, 1, 0), column, FixedSpacer(8, 1, 0));
        page->RequestRelayout(0, CxPoint());
        window->EnableDrawing(true);
    }
    window->UnlockViews();
    editor->RouteLiveInputFallback();
}

bool HandlePreviewPageMessage(ShellServices* editor, CxMessage* message) {
    if (message->what == kRebuildPreviewSection) {
        RebuildPreviewInstrumentSection(editor);
        return true;
    }
    if (message->what == ChordSelectorCommands::kInstrumentChanged) {
        // A picker has loaded its slot: the choice is kept for the next start, and the phrase editor's
        // preview menu names it. The chord selector's commands then open or close the MIDI popups and
        // route the keyboard again, so the message goes on.
        void* chosen = nullptr;
        const char* group = nullptr;
        const char* preset = nullptr;
        message->FindPointer("instrument", &chosen);
        message->FindString("group", &group);
        message->FindString("preset", &preset);
        for (const Slot& slot : kSlots)
            if (chosen == editor->EditablePreviews().Editable(slot.index) && preset != nullptr &&
                preset[0] != '\0') {
                editor->Preferences().previews[slot.index].group = group != nullptr ? group : "";
                editor->Preferences().previews[slot.index].instrument = preset;
                editor->EditablePreviews().SetLibraryPath(slot.index, group);
            }
        if (UIWindow* window = editor->GetWindow(); window != nullptr && window->LockViews()) {
            PhraseEditorPanel::RefreshPreviewInstrumentMenu(editor->PhraseEditorPanelData());
            window->UnlockViews();
        }
        return false;
    }
    if (const Slot* slot = SlotOf(message->what, true)) {
        int32 id = -1;
        const char* name = nullptr;
        message->FindInt32("ID", &id);
        message->FindString("Name", &name);
        PreviewChannel& channel = editor->Preferences().previews[slot->index];
        channel.port = std::string(name != nullptr ? name : "").substr(0, PreviewChannel::kPortSize - 1);
        RTMidiEngine* midi = GetMidiEngine();
        const int32 port =
            channel.port.empty() || midi == nullptr ? -1 : int32(midi->OpenOutput(channel.port.c_str()));
        editor->EditablePreviews().SetPort(slot->index, port);
        if (slot->index == EditorPreferences::kChordPreview)
            editor->RouteLiveInputFallback();
        return true;
    }
    if (const Slot* slot = SlotOf(message->what, false)) {
        int32 number = 0;
        // A channel outside 1 to 16 is no channel.
        if (message->FindInt32("channel", &number) != kCxOk || number < 1 || number > 16)
            return true;
        editor->Preferences().previews[slot->index].channel = number;
        editor->EditablePreviews().SetChannel(slot->index, uint8(number));
        if (slot->index == EditorPreferences::kChordPreview)
            editor->RouteLiveInputFallback();
        return true;
    }
    return false;
}
