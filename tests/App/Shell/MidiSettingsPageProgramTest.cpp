// The real program with in-memory MIDI devices: the MIDI settings page lists them, a side without
// devices is disabled, a chosen output is opened (a refused one is reported and stays chosen) and the
// check boxes write only the page's own flags.
#include "App/Browsers/PanelLink.h"
#include "App/Shell/Pages/MidiSettingsPage.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Platform/MidiPortsMemory.h"
#include "support/ProgramHarness.h"
#include "support/SharedMidiPorts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Labels(UIPopupField* field) {
    std::vector<std::string> labels;
    for (int32 i = 0; i < field->Menu()->CountItems(); ++i)
        labels.emplace_back(field->Menu()->ItemAt(i)->Label());
    return labels;
}

std::string Marked(UIPopupField* field) {
    for (int32 i = 0; i < field->Menu()->CountItems(); ++i)
        if (field->Menu()->ItemAt(i)->IsMarked())
            return field->Menu()->ItemAt(i)->Label();
    return "";
}

} // namespace

TEST(MidiSettingsPageProgram, DevicesAreListedChosenAndTheFlagsWritten) {
    auto devices = std::make_shared<MidiPortsMemory>();
    devices->AddOutput("Synth A: Port 0");
    devices->AddOutput("Busy B: Port 0");
    devices->RefuseOpen("Busy B: Port 0");
    ProgramHarness program([](CxSettings& store) { store.SetString("midiout", "Synth A: Port 0"); });
    SetMidiEngine(std::make_unique<RTMidiEngine>(std::make_unique<SharedMidiPorts>(devices), false));
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();

    ASSERT_TRUE(window->LockViews());
    auto* settings = dynamic_cast<UITabView*>(window->FindView("stabgroup"));
    auto* input = dynamic_cast<UIPopupField*>(window->FindView("SMidiIn"));
    auto* output = dynamic_cast<UIPopupField*>(window->FindView("SMidiOut"));
    auto* receive = dynamic_cast<UIControl*>(window->FindView("rec_midistart"));
    auto* send = dynamic_cast<UIControl*>(window->FindView("send_midistart"));
    const bool found =
        settings != nullptr && input != nullptr && output != nullptr && receive != nullptr && send != nullptr;
    if (found) {
        for (int32 i = 0; i < editor->MainTabs()->CountTabs(); ++i)
            if (std::string(editor->MainTabs()->TabName(i)) == "Settings")
                editor->MainTabs()->Select(i, true);
        settings->Select(0, true);
    }
    window->UnlockViews();
    ASSERT_TRUE(found);
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    ASSERT_TRUE(window->LockViews());
    // No input device: a single "None", the popup and the receive boxes disabled.
    EXPECT_EQ(Labels(input), (std::vector<std::string>{"None"}));
    EXPECT_FALSE(input->IsEnabled());
    EXPECT_FALSE(receive->IsEnabled());
    // The outputs after "None", the stored one marked; the send boxes usable.
    EXPECT_EQ(Labels(output), (std::vector<std::string>{"None", "Synth A: Port 0", "Busy B: Port 0"}));
    EXPECT_EQ(Marked(output), "Synth A: Port 0");
    EXPECT_TRUE(send->IsEnabled());
    const CxRect box = send->Frame();
    window->UnlockViews();

    // The check box writes its flag.
    ASSERT_EQ(editor->prefs.send_midistart, 0);
    ASSERT_TRUE(UIDriver::Click(window, CxPoint(box.left + 6, box.top + box.Height() / 2)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->prefs.send_midistart == 1; }, 20));
    // A flag message naming anything but the page's flags writes nothing.
    int32 foreign = 7;
    CxMessage forged(kSetFlagCode);
    forged.AddPointer("ptr", &foreign);
    forged.AddInt32("value", 0);
    window->PostMessage(&forged);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(foreign, 7);

    // A refused output is reported with its name and stays chosen.
    CxMessage busy(kMidiOutputCode);
    busy.AddString("Name", "Busy B: Port 0");
    window->PostMessage(&busy);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            return editor->MessagePanelText() != nullptr &&
                   std::string(editor->MessagePanelText()->Text()) ==
                       "Could not set MIDI Output Device:\nBusy B: Port 0";
        },
        20));
    EXPECT_STREQ(editor->prefs.midiout.Text(), "Busy B: Port 0");

    // A scan lists the devices attached since, on both sides, and says it was done.
    devices->AddInput("Keys K: Port 0");
    devices->AddOutput("Synth C: Port 0");
    window->PostWhat(kScannedCode);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            return editor->MessagePanelText() != nullptr &&
                   std::string(editor->MessagePanelText()->Text()) == "MIDI devices scanned";
        },
        20));
    ASSERT_TRUE(window->LockViews());
    EXPECT_EQ(Labels(input), (std::vector<std::string>{"None", "Keys K: Port 0"}));
    EXPECT_EQ(Labels(output),
              (std::vector<std::string>{"None", "Synth A: Port 0", "Busy B: Port 0", "Synth C: Port 0"}));
    EXPECT_EQ(Marked(output), "Busy B: Port 0");
    window->UnlockViews();

    // The page's hints, asked for without a button (as a shortcut does), open at its hint button and
    // close when asked again; another page's request leaves them.
    auto hintsShown = [&] {
        return PanelLink::FindOpen(editor->ApplicationContext(), "midihints") != nullptr;
    };
    auto askHints = [&](const char* page) {
        CxMessage hints(FourCC("morH"));
        hints.AddString("page", page);
        window->PostMessage(&hints);
    };
    askHints("midi");
    ASSERT_TRUE(UIDriver::WaitUntil(hintsShown, 20));
    askHints("soundfonts");
    askHints("midi");
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !hintsShown(); }, 20));
    EXPECT_TRUE(program.Quit());
}
