/*
 * Opens the main window's MIDI devices over in-memory ports and checks the texts it reports, the
 * ports left open and the list text of a plug-in. DeviceEditor declares the ports, hands them to
 * the MIDI engine and only then builds the window. Open gathers the reports under a mutex, because
 * one test runs it on a second thread that a manual clock holds in its pause.
 */
#include "App/Shell/Services/ShortcutRegistry.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Platform/MidiPortsMemory.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Reports = std::vector<std::pair<std::string, int32>>;

// The main window over a temporary store and a MIDI engine on in-memory devices.
struct DeviceEditor {
    // The raw pointer is taken before the ports move into the engine, which owns them from then
    // on. They are declared before the engine sees them, and the window comes last.
    explicit DeviceEditor(const std::function<void(MidiPortsMemory&)>& declare)
        : store("settings", folder.Path().c_str(), false) {
        auto ports = std::make_unique<MidiPortsMemory>();
        devices = ports.get();
        declare(*devices);
        SetMidiEngine(std::make_unique<RTMidiEngine>(std::move(ports), false));
        editor = std::make_unique<VARNEditor>(&store, nullptr, false, false);
    }
    // The window goes first, while its store still exists; then the devices and the shortcut
    // registry, which live outside it, are cleared for the next test.
    ~DeviceEditor() {
        editor.reset();
        VARNEditor::CloseMidiDevices();
        ShortcutRegistry::Reset();
    }
    void Open() {
        editor->OpenMidiDevices([this](const char* text, int32 kind) {
            // A null text is kept as an empty string, since std::string cannot be built from null.
            std::lock_guard guard(mutex);
            reports.emplace_back(text != nullptr ? text : "", kind);
        });
    }
    // Declared before the store, whose constructor takes this folder's path: members are built in
    // this order.
    TempFolder folder;
    CxSettings store;
    MidiPortsMemory* devices = nullptr;
    std::unique_ptr<VARNEditor> editor;
    std::mutex mutex;
    Reports reports;
};

TEST(VARNEditorDevicesTest, AnOutputThatCannotBeOpenedIsReportedAndTheStartGoesOnAfterItsPause) {
    DeviceEditor e([](MidiPortsMemory& devices) {
        devices.AddOutput("Synth A: Port 0");
        devices.RefuseOpen("Synth A: Port 0");
        devices.AddInput("Keys B: Port 0");
    });
    // The stored output is not among the declared ports, and the one declared output refuses to
    // open.
    e.editor->prefs.midiout = "Gone: Port 9";
    e.editor->prefs.midiin = "Keys B: Port 0";
    // Must exist before the thread starts, so that the pause sleeps on this clock and not in real
    // time.
    CxManualClock clock;
    std::thread start([&] { e.Open(); });
    // The failure stays on the splash for two seconds of the program's clock.
    ASSERT_TRUE(WaitFor([&] { return clock.Sleepers() > 0; }));
    {
        std::lock_guard guard(e.mutex);
        EXPECT_EQ(e.reports, (Reports{{"Setting MIDI output to 'Gone: Port 9'", 0},
                                      {"Could not set MIDI Output Device", 3 + 0x100}}));
    }
    // The clock counts microseconds: 2000000 are the two seconds.
    clock.Advance(2000000);
    start.join();
    // After the join no other thread appends, so the mutex is not needed here.
    EXPECT_EQ(e.reports.back(), (std::pair<std::string, int32>{"", 1}));
    EXPECT_EQ(e.devices->CountOpenOutputs(), 0);
    EXPECT_EQ(e.devices->OpenInputName(), "Keys B: Port 0");
    EXPECT_EQ(std::string(e.editor->prefs.midiout.Text()), "Gone: Port 9") << "the stored choice stays";
}

TEST(VARNEditorDevicesTest, WithOnlyTheThroughPortNoOutputIsOpenedAndNoneIsTheDefault) {
    DeviceEditor e([](MidiPortsMemory& devices) {
        devices.AddOutput("Midi Through: Port 0");
        devices.AddInput("Midi Through: Port 0");
    });
    e.editor->prefs.midiout = "";
    e.editor->prefs.midiin = "Gone Keys";
    e.Open();
    // Each direction gives two reports, the attempt with kind 0 and the default with kind 1. The
    // missing output is named 'None', the missing input by an empty name.
    EXPECT_EQ(e.reports, (Reports{{"Setting MIDI output to ''", 0},
                                  {"Default MIDI output set: 'None'", 1},
                                  {"Setting MIDI input to 'Gone Keys'", 0},
                                  {"Default MIDI input set: ''", 1}}));
    EXPECT_EQ(e.devices->CountOpenOutputs(), 0);
    EXPECT_EQ(e.devices->OpenInputName(), "");
}

TEST(VARNEditorDevicesTest, APluginIsListedByItsNameAndTheFileNameOfItsLibrary) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // The file name starts after the last separator of either kind: "/odd\mix/Synth.so" gives
    // "Synth.so", not "mix/Synth.so". Without a separator the whole path is the name.
    const Case cases[] = {
        {"C:\\Plugins\\Synth.dll", "Synth  (Synth.dll)\nWarm pads"},
        {"/usr/lib/vst/Synth.so", "Synth  (Synth.so)\nWarm pads"},
        {"/odd\\mix/Synth.so", "Synth  (Synth.so)\nWarm pads"},
        {"Synth.so", "Synth  (Synth.so)\nWarm pads"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VARNEditor::PluginListText("Synth", "Warm pads", c.path), c.expected) << c.path;
}

} // namespace
