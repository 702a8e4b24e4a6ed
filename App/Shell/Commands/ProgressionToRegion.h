#pragma once
// 'GeP2': a chord progression laid over the timeline region of the main window as new chord sections,
// with a history step.

class CxMessage;
class UIWindow;
class ShellServices;

namespace ProgressionToRegion {

inline constexpr const char* kNoRegion = "Select a valid region on the timeline";
inline constexpr const char* kNoProgression = "Select a chord progression in the browser.";
inline constexpr const char* kStep = "Progression '%s' assigned to region";

// The progression is the message's "chordprogression"; without one, or without a region, the user is
// told and nothing changes. The sections are written with the main window's view lock and then the song
// lock held. True when the message was 'GeP2'.
bool Handle(ShellServices* editor, UIWindow* window, CxMessage* message);

} // namespace ProgressionToRegion
