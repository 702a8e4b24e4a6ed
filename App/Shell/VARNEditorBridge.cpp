// The main window's side of bridge mode entered at a companion's first connection: in a run the host did
// not start, the window gives up what the host's instruments and transport now do.
#include "App/Shell/VARNEditor.h"

#include "App/Inspectors/TransportPanel.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Windows/UIWindow.h"

#include <atomic>
#include <cstring>

namespace {

// How long the companion's thread waits for the window to start the new composition.
constexpr int32 kNewCompositionChecks = 500;
constexpr int64 kNewCompositionCheckPause = 10000;

// Markers the window's looper has delivered after a bridge switch's 'New!'.
std::atomic<uint64> gNewCompositionsHandled{0};

bool NewCompositionHandled(void*, CxMessage*) {
    gNewCompositionsHandled.fetch_add(1);
    return true;
}

void RemoveTabNamed(UITabView* tabs, const char* name) {
    for (int32 i = 0; tabs != nullptr && i < tabs->CountTabs(); ++i)
        if (const char* tab = tabs->TabName(i); tab != nullptr && std::strcmp(tab, name) == 0) {
            tabs->RemoveTab(i);
            return;
        }
}

UIView* PageNamed(UITabView* tabs, const char* name) {
    for (int32 i = 0; tabs != nullptr && i < tabs->CountTabs(); ++i)
        if (const char* tab = tabs->TabName(i); tab != nullptr && std::strcmp(tab, name) == 0)
            return tabs->PageAt(i);
    return nullptr;
}

} // namespace

void VARNEditor::SwitchToBridgeMode() {
    // Nothing is mixed for the window's meters any more: the host renders.
    StopMixer();
    PlaybackControl* playback = PlaybackControl::Get();
    // The device pages go below: their meters are let go before, so nothing is left pointing at them.
    if (playback != nullptr) {
        playback->SetPageMeter(nullptr, 0);
        playback->SetPageMeter(nullptr, PlaybackControl::kSoundFontPageMeter);
    }
    if (mWindow != nullptr && mWindow->LockViews()) {
        if (playback != nullptr && playback->Panel() != nullptr)
            playback->Panel()->EnterBridgeMode();
        auto* settingsTabs = dynamic_cast<UITabView*>(PageNamed(mMainTabs, "Settings"));
        for (const char* page : {"Soundfonts", "VSTi", "Audio", "MIDI"})
            RemoveTabNamed(settingsTabs, page);
        RemoveTabNamed(mMainTabs, "Mixer");
        mWindow->UnlockViews();
    }
    if (mWindow == nullptr)
        return;
    // The library is emptied and rebuilt once the window has made the new composition and kept its
    // history step, which reads the records of the tracks' instruments: the marker posted after 'New!'
    // is delivered when the command has ended. The retarget then moves the new tracks onto the host's
    // instruments.
    const uint64 marker = gNewCompositionsHandled.load() + 1;
    mWindow->PostWhat(FourCC("New!"));
    mWindow->PostFieldsWithCallback(FourCC("NewD"), &NewCompositionHandled, nullptr, {});
    for (int32 check = 0; check < kNewCompositionChecks && gNewCompositionsHandled.load() < marker; ++check)
        Snooze(kNewCompositionCheckPause);
}
