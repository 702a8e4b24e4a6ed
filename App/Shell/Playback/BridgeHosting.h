#pragma once
// The program's side of the bridge to the companion plug-in: the server starts with the program (only
// the first running instance on the machine owns the shared block) and stops at clean-up. A companion
// that connects switches the program into bridge mode (the "-vst" switch does so at start), and every
// change of companions rebuilds the "VST Output" instruments and points the current song's tracks at
// them. The current song is the one the engine's main player plays.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CxApplication;
class CxMessage;
class ShellServices;

// Set when the program was started by the companion plug-in ("-vst" first among the arguments; the
// program's start sets it).
extern std::atomic<bool> RunsHosted;

// Shared objects get this prefix before their names ("" for the real ones), so that tests that run the
// program in parallel never meet. Before StartBridgeHosting.
void SetBridgeHostingPrefix(const char* prefix);

// Starts the server; the bridge status (0, or negative: the user has been told why). The application
// receives the quit request when the last companion has left for good.
int32 StartBridgeHosting(CxApplication* application);
// Start-up has finished: companion connections are applied from now on.
void BridgeHostingStartupFinished();
// The main window's key handling, for a key the user pressed: in bridge mode, when the "vstsendkeys" mask
// selects it (PluginBridge::SendsKey), the key goes to the companion's host with the next processed block
// of the lowest-numbered companion. True when it was passed on.
bool ForwardKeyToBridge(uint32 key, int32 sendKeysMask);
// The settings page's choice of "vst_use_relative_sync_to_host": the host's blocks follow it from the next
// one on (start-up applies the stored choice).
void SetBridgeRelativeSync(bool relative);
// The settings page's choice of "vst_reset_playback_position_when_relative_sync": every start of the host
// takes the song editor's playhead anew (start-up applies the stored choice).
void SetBridgeResetStartOnPlay(bool reset);
// The user placed the playhead: relative sync to the host starts from it at the host's next start.
void ClearBridgeStartTick();
// The tick relative sync started the composition from (the song editor's playhead at the host's start);
// -1 before a start took one.
int32 BridgeRelativeStartTick();
// The composition's sample position of the last host block's first frame (0 while the host is stopped or
// no server runs).
int64 BridgeBlockSongPosition();
// The host's news ('host' with the field) posted to the main window; from the bridge's thread, which must
// not wait: without a window the change is held for it.
void PostHostMessage(const char* field, int32 value);
// Ends the command thread (joined) before the shared objects close; a connection still waiting for
// start-up gives up.
void StopBridgeHosting();

// 'host' on the main window's looper, a change the companion's host made: "tempo" (handled alone when
// present) and "sig" redraw the master track's data with the tempo map rebuilt and the audio clips' tick
// lengths following it (UpdateAudioPhraseLengths), "srate" sets the rate
// the composition's audio is timed with. Without a composition the change is dropped. False for other
// codes.
bool HandleHostChange(ShellServices* editor, CxMessage* message);

// Host changes that came before the main window could take them: kept, the newest value of each field,
// for kHoldMicros from the first (the injectable clock's time), then dropped.
class HeldHostChanges {
public:
    static constexpr int64 kHoldMicros = 5000000;
    void Hold(const char* field, int32 value, int64 now);
    // The fields still in time at now, in the order first held; the store is empty afterwards.
    std::vector<std::pair<std::string, int32>> Take(int64 now);

private:
    std::mutex mMutex;
    std::vector<std::pair<std::string, int32>> mFields;
    int64 mDue = 0;
};
