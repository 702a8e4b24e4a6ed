// A plug-in instrument in the real program: once its editor was asked for, the main window hears when the
// plug-in changes its program by itself, and the track takes the library's instrument of that name in
// one step; the instance's gain follows 'VSga' within its range.
#include "App/Shell/Hosting/PluginHosting.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Plugins/VSTiHostCallback.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Plugins/VSTiMenus.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "support/HistorySteps.h"
#include "support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <string>
#include <utility>

namespace {

struct TrackInstrument {
    std::string name;
    VSTiInstance* instance = nullptr;
    uint8 channel = 0;
};

TrackInstrument InstrumentOf(int32 trackId) {
    TrackInstrument seen;
    Song* song = LockCurrentSong(VARNEditor::Instance());
    if (song == nullptr)
        return seen;
    if (Track* track = song->FindTrackById(trackId)) {
        seen.name = track->GetInstrument().name.Text();
        seen.instance = track->GetInstrument().GetVSTi();
        seen.channel = track->GetInstrument().Channel();
    }
    UnlockSong(song);
    return seen;
}

} // namespace

TEST(PluginProgramProgram, AProgramTheEditorChoseBecomesTheTracksInstrument) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    const std::string plugin = std::string(VELLATONE_TEST_PLUGINS) + "/libvt_testsynth.so";
    VSTiRoster* roster = VSTiRoster::Get();
    ASSERT_NE(gInstrumentDB, nullptr);
    ASSERT_EQ(roster->AddPlugin(plugin.c_str(), nullptr, nullptr, nullptr, 0, 1, false), 1);
    ASSERT_EQ(gInstrumentDB->LoadInstrumentFileOf(plugin.c_str(), 1), 1);
    const Instrument* init = gInstrumentDB->FindInstrument("libvt_testsynth.so", "Init");
    ASSERT_NE(init, nullptr);
    ASSERT_NE(gInstrumentDB->FindInstrument("libvt_testsynth.so", "Bright"), nullptr);
    int32 trackId = -1;
    {
        Song* song = LockCurrentSong(VARNEditor::Instance());
        ASSERT_NE(song, nullptr);
        Track* track = song->CreateTrack(init, 0);
        ASSERT_NE(track, nullptr);
        track->SetMidiChannel(7);
        trackId = track->GetId();
        UnlockSong(song);
    }
    const TrackInstrument before = InstrumentOf(trackId);
    ASSERT_NE(before.instance, nullptr);
    ASSERT_EQ(before.name, "Init");

    // Asking for the editor makes the window a listener of the instance.
    CxMessage open(kVstOpenEditor);
    open.AddPointer("vsti", before.instance);
    window->PostMessage(&open);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    // The plug-in moves to its second program on its own and asks its host to look again.
    void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto* setProgram = reinterpret_cast<void (*)(int)>(dlsym(library, "vt_test_set_program_silently"));
    ASSERT_NE(setProgram, nullptr);
    setProgram(1);
    VSTiHostCallback(before.instance->effect, audioMasterUpdateDisplay, 0, 0, nullptr, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return InstrumentOf(trackId).name == "Bright"; }, 20));
    ASSERT_TRUE(
        UIDriver::WaitUntil([] { return NewestHistoryStep() == "VSTi preset changed to 'Bright'"; }, 20));
    const TrackInstrument after = InstrumentOf(trackId);
    EXPECT_NE(after.instance, nullptr);
    EXPECT_EQ(after.channel, 7) << "the track keeps its channel";
    dlclose(library);

    // The gain, kept within its range; a value that is no number changes nothing.
    for (const auto& [value, kept] : {std::pair{0.5f, 0.5f}, std::pair{9.0f, kMaxInstanceGain},
                                      std::pair{-1.0f, 0.0f}, std::pair{NAN, 0.0f}}) {
        CxMessage gain(kVstGainMessage);
        gain.AddPointer("vsti", after.instance);
        gain.AddFloat("value", value);
        window->PostMessage(&gain);
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        EXPECT_EQ(after.instance->gain, kept) << value;
    }
    ASSERT_TRUE(program.Quit());
}
