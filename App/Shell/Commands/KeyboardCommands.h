#pragma once
// KeyboardCommands: the way from a key press to the command it stands for. RouteKeyPress decides whether
// a key goes to the host application, to an open shortcut capture or to the shortcut registry; the
// registry's dispatcher (DispatchCommand) hands each command of a focus group to its receiver. The
// default shortcut table is registered here too.
//
// Used on the thread that received the key (the window's looper); no lock.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>

class Context;
class CxLooper;
class CxSettings;
class ShortcutRegistry;
class ShellServices;

namespace KeyboardCommands {

constexpr int32 kDefaultShortcutCount = 167;

// Appends the default records in their table order, once: nothing when the registry holds records. Keys
// are not checked (defaults may share keys).
void RegisterDefaultShortcuts(ShortcutRegistry& registry);

// The 26 commands the main window's looper handles whatever the focus group.
bool IsWindowCommand(uint32 code);

struct CommandTargets {
    // Receivers are looked up by name below it: "Track", "Timeline", "MasterTrack", "Phrase",
    // "chordpalette" and "songeditor".
    Context* app = nullptr;
    // The phrase editor panel's note commands (group 'edit'); null while there is none.
    Context* phraseEditorNotes = nullptr;
    // Window commands and commands of unknown groups are posted here as bare codes.
    CxLooper* window = nullptr;
};

// The registry's dispatcher: one command of a focus group to its receiver. Always true.
bool DispatchCommand(const CommandTargets& targets, uint32 focusGroup, uint32 command);

struct KeyRoute {
    // In bridge mode: started by a host through the companion plug-in, or switched by its connection.
    bool hosted = false;
    // The program's own playback runs: keys then stay in the program.
    bool playing = false;
    // "vstsendkeys": 1 Space, 2 Enter, 4 arrows, 8 Escape, 16 Tab, 32 Home and End.
    int32 sendKeysMask = 3;
    // Queues the key for the host when the mask selects it; true when it went.
    std::function<bool(uint32 key, int32 mask)> forwardToHost;
};

// The open shortcut capture panel's callback: it receives every key (modifiers masked to four bits)
// while it is set. An empty function closes the capture.
using KeyCapture = std::function<void(int32 key, int32 modifiers, int32 character)>;
void SetKeyCapture(KeyCapture capture);
bool KeyCaptureOpen();

// Host forwarding alone: true when the key went to the host (it then does nothing in the program).
bool ForwardToHost(const KeyRoute& route, int32 key);
// Host forwarding, then the capture, then the shortcuts (the character is not used for matching).
void RouteKeyPress(const KeyRoute& route, ShortcutRegistry& registry, int32 key, int32 modifiers,
                   int32 character);

} // namespace KeyboardCommands

// The main window's shortcuts: the defaults (once per registry) with the stored assignments over them, and
// the dispatcher that reaches the window's receivers. Removing forgets the window.
void InstallKeyboardCommands(ShellServices& editor, CxSettings* store);
void RemoveKeyboardCommands();
