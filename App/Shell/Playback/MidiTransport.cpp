#include "App/Shell/Playback/MidiTransport.h"

#include "App/Inspectors/TransportPanel.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/ShellServices.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"

#include <mutex>

namespace {

constexpr int32 kTicksPerSixteenth = 64;

struct TransportTarget {
    std::mutex lock;
    UIWindow* window = nullptr;
};

TransportTarget& Target() {
    static TransportTarget target;
    return target;
}

} // namespace

void InstallMidiTransport(RTMidiEngine* engine, ShellServices* editor) {
    {
        TransportTarget& target = Target();
        std::lock_guard guard(target.lock);
        target.window = editor != nullptr ? editor->GetWindow() : nullptr;
    }
    if (engine != nullptr)
        engine->SetTransportCallback(&HandleMidiTransport);
}

void RemoveMidiTransport() {
    TransportTarget& target = Target();
    std::lock_guard guard(target.lock);
    target.window = nullptr;
}

int32 HandleMidiTransport(uint32 command) {
    TransportTarget& target = Target();
    // Held while posting, so the window cannot go in between.
    std::lock_guard guard(target.lock);
    if (target.window != nullptr) {
        CxMessage message(kMidiTransportCode);
        message.AddInt32("command", int32(command));
        target.window->PostMessage(&message);
    }
    return 1;
}

bool HandleMidiTransportMessage(ShellServices* editor, CxMessage* message) {
    if (message == nullptr || message->what != kMidiTransportCode)
        return false;
    int32 command = -1;
    PlaybackControl* playback = PlaybackControl::Get();
    if (editor == nullptr || playback == nullptr || message->FindInt32("command", &command) != kCxOk)
        return true;
    if (editor->Preferences().rec_midistart != 0) {
        // While the host leads, its transport alone starts the main player: a start here would run a
        // second transport beside the host's (or play while the host stands still).
        const bool hostLeads = playback->Panel() != nullptr && playback->Panel()->HostLeads();
        if (command == 0 && !hostLeads) {
            playback->SetPlayhead(0, false, true);
            playback->StartPlayback();
        } else if (command == 1 && !hostLeads) {
            if (!playback->IsPlaying())
                playback->StartPlayback();
        } else if (command == 2) {
            // Stops a running playback; a stopped one goes back to where it started. While the host
            // leads, its transport alone stops the player, which its next block would start again.
            if (!(hostLeads && playback->IsPlaying()))
                playback->TogglePlayback(false);
        }
    }
    if (editor->Preferences().rec_midispp != 0 && (command & 0xF) == 3)
        playback->SetPlayhead((uint32(command) >> 4) * kTicksPerSixteenth, false, false);
    return true;
}
