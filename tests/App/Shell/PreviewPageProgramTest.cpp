// The real program's "Preview" settings page: each preview instrument's device and channel popups are open
// only for a MIDI instrument, the stored channel is marked, a chosen channel plays the next preview and
// is kept, and the chord preview's bass range offers its nine ranges.
#include "App/MusicControls/InstrumentController.h"
#include "App/MusicControls/UIUniversalController.h"
#include "App/Shell/Hosting/PluginHosting.h"
#include "App/Shell/Pages/PreviewSettingsPage.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "support/LooperState.h"
#include "support/ProgramHarness.h"
#include "support/ViewSearch.h"
#include "tests/BaseClasses/Plugins/TestPlugins.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The page's popups of that name, in the page's order: chord, bass, scale, rhythm.
std::vector<UIPopupField*> Popups(UIView* view, const char* name) {
    std::vector<UIPopupField*> found;
    if (view == nullptr)
        return found;
    if (auto* popup = dynamic_cast<UIPopupField*>(view);
        popup != nullptr && popup->Name() != nullptr && std::strcmp(popup->Name(), name) == 0)
        found.push_back(popup);
    for (int32 i = 0; i < view->CountChildren(); ++i)
        for (UIPopupField* each : Popups(view->ChildAt(i), name))
            found.push_back(each);
    return found;
}

std::string Marked(UIPopupField* popup) {
    const UIMenuItem* item = popup->Menu()->FindMarkedItem();
    return item != nullptr ? item->Label() : "";
}

UIUniversalController* Choice(UIView* view, const char* caption) {
    if (view == nullptr)
        return nullptr;
    if (auto* row = dynamic_cast<UIUniversalController*>(view);
        row != nullptr && row->Caption() != nullptr && std::strcmp(row->Caption(), caption) == 0)
        return row;
    for (int32 i = 0; i < view->CountChildren(); ++i)
        if (UIUniversalController* row = Choice(view->ChildAt(i), caption))
            return row;
    return nullptr;
}

} // namespace

TEST(PreviewPageProgram, PopupsFollowTheInstrumentKindAndAChosenChannelIsKept) {
    ProgramHarness program([](CxSettings& store) {
        store.SetInt32("rh_midich", 10);
        store.SetInt32("sc_midich", 40);
    });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    constexpr int32 kOrder[] = {EditorPreferences::kChordPreview, EditorPreferences::kBassPreview,
                                EditorPreferences::kScalePreview, EditorPreferences::kRhythmPreview};

    ASSERT_TRUE(window->LockViews());
    UIView* page = window->FindView("previewsett");
    const std::vector<UIPopupField*> channels = Popups(page, "TRchannel");
    const std::vector<UIPopupField*> devices = Popups(page, "TMidiOut");
    std::vector<bool> open, midi;
    std::vector<std::string> marked;
    for (size_t i = 0; i < channels.size() && i < 4; ++i) {
        open.push_back(channels[i]->IsEnabled());
        midi.push_back(editor->Previews().At(kOrder[i]).kind == Instrument::kMidi);
        marked.push_back(Marked(channels[i]));
    }
    const std::string firstDevice = !devices.empty() && devices[0]->Menu()->CountItems() > 0
                                        ? devices[0]->Menu()->ItemAt(0)->Label()
                                        : "";
    UIUniversalController* range = Choice(page, "Chord Preview Bass Range:");
    UIUniversalController* octave = Choice(page, "Chord Preview Octave:");
    const int32 ranges = range != nullptr ? range->CountChoices() : 0;
    const std::string rangeShown =
        range != nullptr && range->CurrentLabel() != nullptr ? range->CurrentLabel() : "";
    const std::string octaveShown =
        octave != nullptr && octave->CurrentLabel() != nullptr ? octave->CurrentLabel() : "";
    window->UnlockViews();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(channels.size(), 4u);
    ASSERT_EQ(devices.size(), 4u);
    // A popup is open exactly when its slot plays a MIDI instrument; the shipped chord preview is not one.
    EXPECT_EQ(open, midi);
    EXPECT_FALSE(midi[0]);
    // The stored channel is marked; one outside 1 to 16 marks none.
    EXPECT_EQ(marked[3], "10");
    EXPECT_EQ(marked[2], "");
    // Without output devices the device popups say so; with some the default comes first.
    EXPECT_TRUE(firstDevice == "<none>" || firstDevice.rfind("Default (", 0) == 0) << firstDevice;
    EXPECT_EQ(ranges, 9);
    EXPECT_EQ(rangeShown, "C2 - C3");
    EXPECT_EQ(octaveShown, "C3 - C4");

    // Channel 5 of the rhythm popup, as the menu sends it: the next preview plays there, and a channel
    // out of range changes nothing.
    ASSERT_TRUE(window->LockViews());
    CxMessage five(*channels[3]->Menu()->ItemAt(4)->Message());
    window->UnlockViews();
    window->PostMessage(&five);
    CxMessage wrong(FourCC("ChaR"));
    wrong.AddInt32("channel", 17);
    window->PostMessage(&wrong);
    ASSERT_TRUE(looperstate::WaitUntil(
        window, [&] { return editor->Previews().ChannelOf(EditorPreferences::kRhythmPreview) == 5; }, 20));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(editor->prefs.previews[EditorPreferences::kRhythmPreview].channel, 5);
    EXPECT_EQ(editor->Previews().ChannelOf(EditorPreferences::kRhythmPreview), 5);

    // The chord preview plays the MIDI keyboard while no track takes it, on the channel chosen for it.
    MidiInputTarget fallback;
    ASSERT_TRUE(GetMidiInputFallback(&fallback));
    EXPECT_EQ(fallback.kind, MidiInputTarget::Kind::kSoundFont) << "the shipped chord preview";
    CxMessage seven(FourCC("ChaC"));
    seven.AddInt32("channel", 7);
    window->PostMessage(&seven);
    ASSERT_TRUE(looperstate::WaitUntil(
        window, [&] { return editor->Previews().ChannelOf(EditorPreferences::kChordPreview) == 7; }, 20));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(GetMidiInputFallback(&fallback));
    EXPECT_EQ(fallback.midiChannel, 7);

    ASSERT_TRUE(program.Quit());
    CxSettings store("settings", program.SettingsFolder().c_str(), false);
    EXPECT_EQ(store.GetInt32("rh_midich", -1), 5);
}

// Each preview instrument has its picker on the page; an instrument dropped on the chord preview's loads
// into it, opens its MIDI popups (a MIDI instrument), plays the keyboard and is the choice the next start
// loads. The bridge's rebuild leaves a picker and a channel popup per preview instrument.
TEST(PreviewPageProgram, APickedInstrumentPlaysThePreviewsAndIsKept) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(gInstrumentDB, nullptr);
    Instrument* piano = gInstrumentDB->FindInstrument("GeneralMIDI", "Electric Piano 1");
    ASSERT_NE(piano, nullptr);
    ASSERT_TRUE(program.OpenSettingsPage("Preview"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    const char* names[] = {"chord_preview", "bass_preview", "scale_preview", "rhythm_preview"};
    constexpr int32 kOrder[] = {EditorPreferences::kChordPreview, EditorPreferences::kBassPreview,
                                EditorPreferences::kScalePreview, EditorPreferences::kRhythmPreview};
    ASSERT_TRUE(window->LockViews());
    std::vector<const Instrument*> bound;
    for (const char* name : names) {
        auto* picker = dynamic_cast<InstrumentController*>(window->FindView(name));
        bound.push_back(picker != nullptr ? picker->GetInstrument() : nullptr);
    }
    auto* chord = dynamic_cast<InstrumentController*>(window->FindView("chord_preview"));
    const CxPoint at = chord != nullptr ? viewsearch::Centre(chord) : CxPoint(-1, -1);
    const bool saveShown = chord != nullptr && !chord->SaveHidden() && chord->SaveButton() != nullptr;
    window->UnlockViews();
    for (size_t i = 0; i < bound.size(); ++i)
        EXPECT_EQ(bound[i], &editor->Previews().At(kOrder[i])) << names[i];
    EXPECT_FALSE(saveShown);
    ASSERT_NE(editor->Previews().At(EditorPreferences::kChordPreview).kind, Instrument::kMidi);

    CxMessage drop(FourCC("DRin"));
    drop.AddPointer("instrument", piano);
    window->DeliverDrop(at, drop);
    ASSERT_TRUE(looperstate::WaitUntil(
        window,
        [&] {
            return editor->prefs.previews[EditorPreferences::kChordPreview].instrument == "Electric Piano 1";
        }))
        << editor->Previews().At(EditorPreferences::kChordPreview).name.Text() << " at " << at.x << ","
        << at.y << " " << editor->prefs.previews[EditorPreferences::kChordPreview].instrument.Text();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_STREQ(editor->Previews().At(EditorPreferences::kChordPreview).name.Text(), "Electric Piano 1");
    EXPECT_EQ(editor->Previews().At(EditorPreferences::kChordPreview).kind, Instrument::kMidi);
    EXPECT_STREQ(editor->prefs.previews[EditorPreferences::kChordPreview].group.Text(), "GeneralMIDI");
    ASSERT_TRUE(window->LockViews());
    const bool channelOpen = Popups(window->FindView("previewsett"), "TRchannel")[0]->IsEnabled();
    window->UnlockViews();
    EXPECT_TRUE(channelOpen);
    MidiInputTarget fallback;
    ASSERT_TRUE(GetMidiInputFallback(&fallback));
    EXPECT_EQ(fallback.kind, MidiInputTarget::Kind::kMidiDevice);

    // The hosted form: pickers and channel popups only, the pickers bound to the same preview instruments.
    window->PostWhat(kRebuildPreviewSection);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->LockViews());
    UIView* page = window->FindView("previewsett");
    const size_t devices = Popups(page, "TMidiOut").size();
    const std::vector<UIPopupField*> channels = Popups(page, "TRchannel");
    auto* rebuilt = dynamic_cast<InstrumentController*>(window->FindView("chord_preview"));
    const Instrument* rebound = rebuilt != nullptr ? rebuilt->GetInstrument() : nullptr;
    const bool chordChannelOpen = !channels.empty() && channels[0]->IsEnabled();
    window->UnlockViews();
    EXPECT_EQ(devices, 0u);
    EXPECT_EQ(channels.size(), 4u);
    EXPECT_TRUE(chordChannelOpen);
    EXPECT_EQ(rebound, &editor->Previews().At(EditorPreferences::kChordPreview));

    // A device entry names its port (kept though it is not attached now); the "Default" entry empties it.
    CxMessage port(FourCC("DevB"));
    port.AddInt32("ID", 3);
    port.AddString("Name", "Studio Port");
    window->PostMessage(&port);
    CxMessage fallbackPort(FourCC("DevS"));
    fallbackPort.AddInt32("ID", -1);
    fallbackPort.AddString("Name", "");
    window->PostMessage(&fallbackPort);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(editor->prefs.previews[EditorPreferences::kBassPreview].port, "Studio Port");
    EXPECT_EQ(editor->prefs.previews[EditorPreferences::kScalePreview].port, "");

    ASSERT_TRUE(program.Quit());
    CxSettings store("settings", program.SettingsFolder().c_str(), false);
    EXPECT_STREQ(store.GetString("ba_midiport", ""), "Studio Port");
    EXPECT_STREQ(store.GetString("sc_midiport", "unset"), "");
    EXPECT_STREQ(store.GetString("chordpreviewinstrument", ""), "Electric Piano 1");
    EXPECT_STREQ(store.GetString("chordpreviewgroup", ""), "GeneralMIDI");
}

// A plug-in playing a preview keeps what was changed on it for the next start: its gain ('VSga', as its
// window's level sends it) and the state the plug-in gives.
TEST(PreviewPageProgram, APluginPlayingAPreviewKeepsItsGainAndStateForTheNextStart) {
    const std::string plugin = TestPluginPath("vt_testchunk");
    ProgramHarness program([&](CxSettings& store) {
        CxMessage list;
        list.AddString("path", plugin.c_str());
        list.AddString("name", "Chunk");
        list.AddString("info", "Acme");
        store.SetMessage("vstiplugins", list);
        store.SetString("basspreviewgroup", "libvt_testchunk.so");
        store.SetString("basspreviewinstrument", "Init");
    });
    std::ofstream(program.Data() + "/DB/libvt_testchunk.so.qvINST", std::ios::binary)
        << "vstiplugin=\"" << plugin << "\"; create_new_instance=1; \r\n"
        << "name=\"Init\"; kind=VSTI; _file=\"" << plugin << "\"; _program=0; \r\n";
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VSTiInstance* instance = VARNEditor::Instance()->Previews().At(EditorPreferences::kBassPreview).GetVSTi();
    ASSERT_NE(instance, nullptr);
    CxMessage gain(kVstGainMessage);
    gain.AddPointer("vsti", instance);
    gain.AddFloat("value", 0.5f);
    window->PostMessage(&gain);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return instance->gain == 0.5f; }));
    ASSERT_TRUE(program.Quit());
    CxSettings settings("settings", program.SettingsFolder().c_str(), false);
    EXPECT_FLOAT_EQ(settings.GetFloat("basspreviewgain", 1.0f), 0.5f);
    const void* state = nullptr;
    int32 size = 0;
    ASSERT_EQ(settings.GetRaw("basspreviewstate", &state, &size), kCxOk);
    const auto* bytes = static_cast<const uint8*>(state);
    EXPECT_EQ(std::vector<uint8>(bytes, bytes + size), (std::vector<uint8>{1, 2, 3, 4, 5}));
    // The slots that play no plug-in write neither.
    EXPECT_NE(settings.GetRaw("chordpreviewstate", &state, &size), kCxOk);
}
