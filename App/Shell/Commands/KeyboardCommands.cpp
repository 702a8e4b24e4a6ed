/*
 * Connects key presses to the commands of the program. A press enters through RouteKeyPress, which
 * offers it to the plug-in host, then to an open key capture, then to the shortcut registry.
 * InstallKeyboardCommands fills that registry from the default table and gives it a dispatcher,
 * which leads into DispatchCommand and on to the context, view or window that carries the command
 * out. The registry and the single key capture are shared state that outlasts one window, so
 * RemoveKeyboardCommands has to detach both when a window goes.
 */
#include "App/Shell/Commands/KeyboardCommands.h"

#include "App/PhraseEditorPanel/PhraseEditorPanel.h"
#include "App/Shell/Hosting/QuickStartTour.h"
#include "App/Shell/Playback/BridgeHosting.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/DefaultShortcuts.h"
#include "App/Shell/Services/ShellServices.h"
#include "App/Shell/Services/ShortcutRegistry.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <iterator>

namespace {

// One row of the default table. The codes are four characters plus the terminator, hence the
// arrays of five. Neither a key nor a command code is unique by itself: key 88 with Ctrl is a cut
// in "trak", "time", "mast", "work" and "edit", and "dese" occurs in "time", "work" and "edit". It
// takes the group to tell such rows apart.
struct DefaultShortcut {
    const char group[5];
    const char command[5];
    bool global;
    const char* name;
    uint32 key;
    uint32 modifiers;
};

// The table order is the registry's order and so the shortcut list's.
constexpr DefaultShortcut kDefaults[] = {
    {"trak", "Xtrk", false, "Cut Track", 88, kShortcutCtrl},
    {"trak", "Ctrk", false, "Copy Track", 67, kShortcutCtrl},
    {"trak", "Vtrk", false, "Paste Track", 86, kShortcutCtrl},
    {"trak", "ReTr", false, "Delete Track", 127, 0},
    {"trak", "AdTr", false, "Add Track", 43, 0},
    {"trak", "AdPc", false, "Add Audio Track", 85, 0},
    {"trak", "2xTr", false, "Duplicate Track", 42, 0},
    {"trak", "MUTr", false, "Move Track Up", 30, kShortcutCtrl},
    {"trak", "MDTr", false, "Move Track Down", 31, kShortcutCtrl},
    {"trak", "MUsT", false, "Move Selection Up", 30, 0},
    {"trak", "MDsT", false, "Move Selection Down", 31, 0},
    {"trak", "Min!", true, "Minimize All Tracks", 0, 0},
    {"trak", "MinX", true, "Minimize All Tracks, Maximize Current Track", 0, 0},
    {"trak", "Max!", true, "Maximize All Tracks To Fit", 0, 0},
    {"trak", "MaxX", true, "Maximize Selected Track", 0, 0},
    {"trak", "Fill", true, "Fill Track With Master Track Chords", 72, 0},
    {"trak", "Fil2", true, "Fill Track With Master Track Chords (+Join)", 72, kShortcutShift},
    {"trak", "Fil3", true, "Fill Track With Master Track Chords (+Join+Magnet)", 72,
     kShortcutCtrl | kShortcutShift},
    {"trak", "FlSe", true, "Fill Track With Selected Phrase", 70, 0},
    {"trak", "FLSE", true, "Fill Track With Selected Phrase, Use Ghosts", 70, kShortcutShift},
    {"trak", "FlGe", true, "Fill Track With 'Generic Generator'", 81, 0},
    {"trak", "FLGE", true, "Fill Track With 'Generic Generator', Use Ghosts", 81, kShortcutShift},
    {"trak", "FlMe", true, "Fill Track With 'Melody Generator'", 77, 0},
    {"trak", "FLME", true, "Fill Track With 'Melody Generator', Use Ghosts", 77, kShortcutShift},
    {"trak", "FlBa", true, "Fill Track With 'Bass Generator'", 66, 0},
    {"trak", "FLBA", true, "Fill Track With 'Bass Generator', Use Ghosts", 66, kShortcutShift},
    {"trak", "FlFi", true, "Fill Track With 'Fingerpicking Generator'", 78, 0},
    {"trak", "FLFI", true, "Fill Track With 'Fingerpicking Generator', Use Ghosts", 78, kShortcutShift},
    {"trak", "FlSt", true, "Fill Track With 'Strings Staccato Generator'", 0, 0},
    {"trak", "FLST", true, "Fill Track With 'Strings Staccato Generator', Use Ghosts", 0, 0},
    {"trak", "Sel0", false, "Deselect All Tracks", 48, 0},
    {"trak", "Sel1", false, "Select Track #1", 49, 0},
    {"trak", "Sel2", false, "Select Track #2", 50, 0},
    {"trak", "Sel3", false, "Select Track #3", 51, 0},
    {"trak", "Sel4", false, "Select Track #4", 52, 0},
    {"trak", "Sel5", false, "Select Track #5", 53, 0},
    {"trak", "Sel6", false, "Select Track #6", 54, 0},
    {"trak", "Sel7", false, "Select Track #7", 55, 0},
    {"trak", "Sel8", false, "Select Track #8", 56, 0},
    {"trak", "Sel9", false, "Select Track #9", 57, 0},
    {"time", "Ins1", false, "Add 1 Beat At Playback Position", 43, 0},
    {"time", "InsM", false, "Add 1 Bar At Playback Position", 49, 0},
    {"time", "Del!", false, "Delete Selection", 127, 0},
    {"time", "dese", false, "Deselect Selected Range", 0, 0},
    {"time", "Divi", false, "Split Phrases At Playback Position", 0, 0},
    {"time", "DivR", false, "Split Phrases At Selection Boundaries", 0, 0},
    {"time", "DivB", false, "Split Phrases At Bar Boundaries", 0, 0},
    {"time", "DivC", false, "Split Phrases At Chord Boundaries", 0, 0},
    {"time", "Movl", false, "Move Playback Position Left", 28, 0},
    {"time", "Movr", false, "Move Playback Position Right", 29, 0},
    {"time", "MovL", false, "Move Playback Position Left One Bar", 28, kShortcutShift},
    {"time", "MovR", false, "Move Playback Position Right One Bar", 29, kShortcutShift},
    {"time", "MosL", false, "Move Selection Left", 28, kShortcutCtrl},
    {"time", "MosR", false, "Move Selection Right", 29, kShortcutCtrl},
    {"time", "MoSL", false, "Move End Of Selection Left", 28, kShortcutCtrl | kShortcutShift},
    {"time", "MoSR", false, "Move End Of Selection Right", 29, kShortcutCtrl | kShortcutShift},
    {"time", "Xtim", false, "Cut Selection", 88, kShortcutCtrl},
    {"time", "Ctim", false, "Copy Selection", 67, kShortcutCtrl},
    {"time", "Vtim", false, "Paste", 86, kShortcutCtrl},
    {"time", "Vti2", false, "Paste (Overwrite)", 86, kShortcutCtrl | kShortcutShift},
    {"time", "2xti", false, "Duplicate Selection", 42, 0},
    {"mast", "nexC", false, "Select Next Chord", 29, 0},
    {"mast", "prvC", false, "Select Previous Chord", 28, 0},
    {"mast", "extR", false, "Extend Chord Selection Right", 29, kShortcutShift},
    {"mast", "extL", false, "Extend Chord Selection Left", 28, kShortcutShift},
    {"mast", "MIn1", false, "Add 1 Beat At Playback Position", 43, 0},
    {"mast", "MInM", false, "Add 1 Bar At Playback Position", 49, 0},
    {"mast", "MDl!", false, "Delete Selection", 127, 0},
    {"mast", "Xmas", false, "Cut Selection", 88, kShortcutCtrl},
    {"mast", "Cmas", false, "Copy Selection", 67, kShortcutCtrl},
    {"mast", "Vmas", false, "Paste Chords", 86, kShortcutCtrl},
    {"mast", "Vma2", false, "Paste Chords (Overwrite)", 86, kShortcutCtrl | kShortcutShift},
    {"mast", "SwCh", false, "Swap Two Selected Chords", 0, 0},
    {"mast", "2xma", false, "Duplicate Selection", 42, 0},
    {"mast", "SaCh", false, "Save Selected Chords As Progression", 83, 0},
    {"mast", "ChPR", false, "Open Selected Chords In Progression Editor", 79, 0},
    {"mast", "genP", false, "Generate Chord Progression Using Inspector Settings", 71, 0},
    {"mast", "TimR", false, "Set As Timeline Region", 84, 0},
    {"mast", "TimP", false, "Set As Timeline Region And Start Playback", 80, 0},
    {"work", "seal", false, "Select All (Phrase And Note Editing)", 65, kShortcutCtrl},
    {"work", "dese", false, "Deselect All (Phrase And Note Editing)", 68, kShortcutCtrl},
    {"work", "remo", false, "Delete Selection (Phrase And Note Editing)", 127, 0},
    {"work", "cut ", false, "Cut (Phrase And Note Editing)", 88, kShortcutCtrl},
    {"work", "copy", false, "Copy (Phrase And Note Editing)", 67, kShortcutCtrl},
    {"work", "past", false, "Paste (Phrase And Note Editing)", 86, kShortcutCtrl},
    {"work", "pasp", false, "Paste In Selected Track", 86, kShortcutCtrl | kShortcutShift},
    {"work", "add!", false, "Insert Phrase To Playback Position From Browser", 43, 0},
    {"work", "IPc!", false, "Insert 'Phrase Container' With Browser Selection", 0, 0},
    {"work", "fil!", false, "Fill Current Track With Phrase From Browser", 42, 0},
    {"work", "2xpt", false, "Duplicate Phrases To Unmuted Tracks", 68, 0},
    {"work", "re00", false, "Repeat Phrase Until End Of Line", 0, 0},
    {"work", "re0G", false, "Repeat Phrase Until End Of Line With Ghosts", 0, 0},
    {"work", "re10", false, "Repeat Phrase Until End Of Part", 0, 0},
    {"work", "re1G", false, "Repeat Phrase Until End Of Part With Ghosts", 0, 0},
    {"work", "re20", false, "Repeat Phrase Until End Of Composition", 0, 0},
    {"work", "re2G", false, "Repeat Phrase Until End Of Composition With Ghosts", 0, 0},
    {"work", "alig", false, "Align To Beats", 0, 0},
    {"work", "dete", false, "Detect Tempo And Adjust", 0, 0},
    {"work", "rndr", false, "Render Phrase With Variations", 82, 0},
    {"work", "Key0", false, "Convert To Absolute Notes", 65, 0},
    {"work", "Key1", false, "Convert To Relative: Scale Notes+[Semitones]", 49, 0},
    {"work", "Key2", false, "Convert To Relative: Chord Notes+[Semitones]", 50, 0},
    {"work", "Key3", false, "Convert To Relative: Chord Notes+[Scale Steps]", 51, 0},
    {"work", "Key4", false, "Convert To Relative: Bass Note+[Semitones]", 52, 0},
    {"work", "Key5", false, "Convert To Relative: Bass Note+[Scale Steps]", 53, 0},
    {"work", "ReGp", false, "Regenerate All Selected Generators", 71, 0},
    {"work", "ungh", false, "'Un-ghost' Selected Phrases (Detach From Original)", 0, 0},
    {"work", "Splt", false, "Split Selected Phrases At Playback Position", 92, 0},
    {"work", "join", false, "Join Selected Phrases", 0, 0},
    {"work", "SaPs", false, "Save Selected Phrases (Use Name And Group From Inspector)", 0, 0},
    {"work", "mvlt", false, "Move Selection Left One Beat (Phrase And Note Editing)", 28, 0},
    {"work", "mvrt", false, "Move Selection Right One Beat (Phrase And Note Editing)", 29, 0},
    {"work", "mvup", false, "Transpose Selection Up By A Semitone (Phrase And Note Editing)", 30, 0},
    {"work", "mvdn", false, "Transpose Selection Down By A Semitone (Phrase And Note Editing)", 31, 0},
    {"work", "resT", false, "Reset Transposition", 0, 0},
    {"work", "2New", false, "Move Notes To New Phrase (Note Editing Only)", 45, 0},
    {"work", "PTmR", false, "Phrase Selection To Timeline Region", 84, 0},
    {"work", "PTmP", false, "Phrase Selection To Timeline Region And Start Playback", 80, 0},
    {"work", "PTmL", false, "Phrase Selection To Timeline Region And Start Playback In Loop", 76, 0},
    {"work", "PrUT", false, "Preview Edited Phrase With Unmuted Tracks", 85, 0},
    {"work", "HUnd", true, "Undo", 90, kShortcutCtrl},
    {"work", "HRed", true, "Redo", 89, kShortcutCtrl},
    {"work", "New!", true, "New Composition", 78, kShortcutCtrl},
    {"work", "Open", true, "Open...", 79, kShortcutCtrl},
    {"work", "Save", true, "Save", 83, kShortcutCtrl},
    {"work", "SavA", true, "Save As...", 83, kShortcutCtrl | kShortcutShift},
    {"work", "MiEx", true, "Export MIDI File...", 69, kShortcutCtrl},
    {"work", "_QRQ", true, "Quit Application", 81, kShortcutCtrl},
    {"work", "PLAY", true, "Start/Stop Playback", 32, 0},
    {"work", "PLLO", true, "Play Selected Region In Loop", 32, kShortcutShift},
    {"work", "STOP", true, "Stop Playback/Jump To Beginning", 13, 0},
    {"work", "STO2", true, "Start/Stop Playback & Jump To Playback Start Position", 13, kShortcutShift},
    {"work", "REC!", true, "Start Recording", 0, 0},
    {"work", "Pani", true, "Panic, All Sounds Off", 27, 0},
    {"work", "mod0", true, "Switch To Phrase Editing Mode", 4097, 0},
    {"work", "mod1", true, "Switch To Note Editing Mode", 4098, 0},
    {"work", "mod4", true, "Switch To Idea Tool Mode", 4099, 0},
    {"work", "mod3", true, "Switch To Phrase Envelope Editing Mode", 4100, 0},
    {"work", "PAL!", true, "Open Chord Selector", 4106, 0},
    {"work", "CABI", true, "Close All Browser And Inspector Windows", 87, 0},
    {"work", "A2HI", true, "Add To History With Comments", 75, 0},
    {"work", "focu", true, "Jump To Next Keyboard Focus Area", 9, 0},
    {"work", "focW", true, "Set 'Composition Workspace' As The Keyboard Focus Area", 0, 0},
    {"work", "focT", true, "Set 'Track Headers' As The Keyboard Focus Area", 0, 0},
    {"work", "focM", true, "Set 'Master Track' As The Keyboard Focus Area", 0, 0},
    {"work", "focL", true, "Set 'Timeline' As The Keyboard Focus Area", 0, 0},
    {"chrd", "PRge", true, "Generate Chord Progression In Chord Selector", 0, 0},
    {"chrd", "PRpr", true, "Preview Chord Progression In Chord Selector", 0, 0},
    {"chrd", "PRgp", true, "Generate&Preview Chord Progression In Chord Selector", 0, 0},
    {"edit", "seal", false, "Select All", 65, kShortcutCtrl},
    {"edit", "dese", false, "Deselect All", 68, kShortcutCtrl},
    {"edit", "remo", false, "Delete Selection", 127, 0},
    {"edit", "cut ", false, "Cut", 88, kShortcutCtrl},
    {"edit", "copy", false, "Copy", 67, kShortcutCtrl},
    {"edit", "past", false, "Paste", 86, kShortcutCtrl},
    {"edit", "mvlt", false, "Move Selection Left One Beat", 28, 0},
    {"edit", "mvrt", false, "Move Selection Right One Beat", 29, 0},
    {"edit", "mvup", false, "Transpose Selection Up By A Semitone", 30, 0},
    {"edit", "mvdn", false, "Transpose Selection Down By A Semitone", 31, 0},
    {"edit", "Alig", false, "Align To Beats", 65, 0},
    {"edit", "Dete", false, "Detect Tempo And Adjust", 68, 0},
    {"edit", "MirH", false, "Mirror Horizontally", 72, 0},
    {"edit", "MirV", false, "Mirror Vertically", 86, 0},
    {"edit", "Join", false, "Join Notes", 74, 0},
    {"edit", "Lega", false, "Make Notes Legato", 76, 0},
    {"edit", "PE>>", false, "Start/Stop Playback Of Edited Phrase", 32, 0},
    {"edit", "PElo", false, "Toggle Loop Playback", 0, 0},
};
// Ties the table to the count published in the header: adding or removing a row without changing
// the constant stops the build.
static_assert(std::size(kDefaults) == KeyboardCommands::kDefaultShortcutCount);

// Commands that DispatchCommand posts to the window when the focus group is "work". The list is
// consulted after the mode and note commands, so a code matched there never gets this far.
constexpr uint32 kWindowCommands[] = {
    FourCC("HUnd"), FourCC("HRed"), FourCC("New!"), FourCC("Open"), FourCC("Save"), FourCC("SavA"),
    FourCC("_QRQ"), FourCC("MiEx"), FourCC("PLAY"), FourCC("PLLO"), FourCC("STOP"), FourCC("STO2"),
    FourCC("REC!"), FourCC("Pani"), FourCC("Mod0"), FourCC("Mod1"), FourCC("Mod2"), FourCC("Mod3"),
    FourCC("PAL!"), FourCC("CABI"), FourCC("A2HI"), FourCC("focu"), FourCC("focW"), FourCC("focT"),
    FourCC("focM"), FourCC("focL")};

// The song editor's note commands while it edits notes.
constexpr uint32 kNoteCommands[] = {FourCC("copy"), FourCC("cut "), FourCC("dese"), FourCC("mvdn"),
                                    FourCC("mvlt"), FourCC("mvrt"), FourCC("mvup"), FourCC("past"),
                                    FourCC("remo"), FourCC("seal"), FourCC("2New")};

// The message that asks the song editor to change its mode; the new mode travels as the int32
// "mode".
constexpr uint32 kModeChange = FourCC("EMch");
// Compared with the song editor's EditMode(). It is the same number the command 'mod1' sends, as
// the distance of its last character from that of 'mod0'.
constexpr int32 kNoteEditing = 1;

// Keys whose bit of the host key mask sends them to the host.
int32 HostKeyBit(int32 key) {
    // Keys that belong together share a bit, and the bits are separate powers of two, so a mask
    // can combine them. A mask of 5 is 1 + 4: it selects key 32 and keys 28 to 31, but not 13 or
    // 27. Keys without a case give 0, which no mask can match, so they are never forwarded.
    switch (key) {
    case 32:
        return 1;
    case 10:
    case 13:
        return 2;
    case 28:
    case 29:
    case 30:
    case 31:
        return 4;
    case 27:
        return 8;
    case 9:
        return 16;
    case 1:
    case 4:
        return 32;
    default:
        return 0;
    }
}

// Holds the one capture that SetKeyCapture, KeyCaptureOpen and RouteKeyPress share. It is returned
// by reference so that it can be replaced in place, and an empty function means that no capture is
// open.
KeyboardCommands::KeyCapture& Capture() {
    static KeyboardCommands::KeyCapture capture;
    return capture;
}

// Calls the receiver directly, so the command has run by the time this returns. The message is a
// local of DispatchCommand and ends with it, so a receiver must not keep the pointer.
void Deliver(Context* app, const char* name, CxMessage& message) {
    if (app == nullptr)
        return;
    // The application context is tested by its own name before the search. When no context has the
    // name, the command is dropped without a sign to the caller.
    if (Context* receiver = app->Name() == name ? app : app->FindByName(name))
        receiver->MessageReceived(&message);
}

// Sends the bare code through the window's looper instead of calling a handler here. Without a
// window the command is dropped.
void Post(CxLooper* window, uint32 code) {
    if (window != nullptr)
        window->PostWhat(code);
}

} // namespace

namespace KeyboardCommands {

// Does nothing once the registry holds any record, so a second call neither doubles the defaults
// nor disturbs shortcuts that were changed meanwhile.
void RegisterDefaultShortcuts(ShortcutRegistry& registry) {
    if (registry.CountShortcuts() > 0)
        return;
    for (const DefaultShortcut& entry : kDefaults)
        registry.AddShortcut(FourCC(entry.group), FourCC(entry.command), entry.global, entry.name, entry.key,
                             entry.modifiers, 0);
}

bool IsWindowCommand(uint32 code) {
    return std::find(std::begin(kWindowCommands), std::end(kWindowCommands), code) !=
           std::end(kWindowCommands);
}

// The focus group picks the receiver, and only "work" needs a further look at the command itself.
// The result is true on every path, even when the receiver does not exist, so it does not tell
// whether anything was carried out.
bool DispatchCommand(const CommandTargets& targets, uint32 focusGroup, uint32 command) {
    // The message holds nothing but the command code; receivers have to find the selection or
    // position they need themselves.
    CxMessage message(command);
    switch (focusGroup) {
    case FourCC("trak"):
        Deliver(targets.app, "Track", message);
        return true;
    case FourCC("time"):
        Deliver(targets.app, "Timeline", message);
        return true;
    case FourCC("mast"):
        Deliver(targets.app, "MasterTrack", message);
        return true;
    case FourCC("chrd"):
        Deliver(targets.app, "chordpalette", message);
        return true;
    case FourCC("edit"):
        // This receiver is handed over as a pointer, not looked up by name, and is null when there
        // is no note view to command.
        if (targets.phraseEditorNotes != nullptr)
            targets.phraseEditorNotes->MessageReceived(&message);
        return true;
    // The cases below are tried in a fixed order: mode switches, note commands, window commands,
    // and the "Phrase" context for whatever is left.
    case FourCC("work"):
        break;
    default:
        // A group without a case of its own leaves the decision to the window, which gets the
        // command unchanged.
        Post(targets.window, command);
        return true;
    }
    Context* found = targets.app != nullptr ? targets.app->FindByName("songeditor") : nullptr;
    // The cast gives null both when no context was found and when the one found is of another
    // type. Mode switches need only the plain context, so they test found; the note commands need
    // the editor's own members and test songEditor.
    auto* songEditor = dynamic_cast<SongEditorContext*>(found);
    // The range test and the subtraction below rely on these codes differing only in the last
    // character and on that character being the lowest byte. 'mod3' minus 'mod0' then gives 3, the
    // mode to send.
    if (command >= FourCC("mod0") && command <= FourCC("mod4")) {
        if (found != nullptr) {
            CxMessage change(kModeChange);
            change.AddInt32("mode", int32(command - FourCC("mod0")));
            // The change is posted, not handled on the spot, so code after this call cannot count
            // on the new mode being in force yet.
            found->PostMessage(&change, false, 0);
        }
        // Returns even when there is no song editor; otherwise the mode command would go on to the
        // tests below and could end up at "Phrase".
        return true;
    }
    const bool noteCommand =
        std::find(std::begin(kNoteCommands), std::end(kNoteCommands), command) != std::end(kNoteCommands);
    // The checks run left to right, so EditMode() is only asked of a view that exists. Without a
    // song editor or its view the answer is false, and commands such as 'copy' are treated as
    // phrase commands.
    const bool editingNotes = songEditor != nullptr && songEditor->EditorView() != nullptr &&
                              songEditor->EditorView()->EditMode() == kNoteEditing;
    // The same code serves two receivers: 'copy' goes to the note commands in note editing and to
    // "Phrase" in other modes. '2New' has a meaning for notes only, so it enters here in any mode
    // and is dropped outside note editing.
    if (command == FourCC("2New") || (noteCommand && editingNotes)) {
        // While notes are edited but no note receiver is set, the command is dropped. Passing it
        // on would let 'remo', for instance, act on phrases while the user is working on notes.
        if (editingNotes && songEditor->noteCommands != nullptr)
            songEditor->noteCommands->MessageReceived(&message);
        return true;
    }
    if (IsWindowCommand(command)) {
        Post(targets.window, command);
        return true;
    }
    // What is left concerns phrases, for example 'rndr', 'join' or 'copy' outside note editing.
    Deliver(targets.app, "Phrase", message);
    return true;
}

// There is one capture at a time: a new one replaces the old without notice to it, and nullptr or
// an empty function closes it.
void SetKeyCapture(KeyCapture capture) {
    Capture() = std::move(capture);
}

bool KeyCaptureOpen() {
    return bool(Capture());
}

// Gives the host a key only if the program is hosted, playback is off and the key's bit is in the
// mask. The callback comes last in the chain, so it is not called unless the other conditions
// hold. It receives the whole mask, not just the matching bit, and its answer is the result: false
// leaves the key to the program.
bool ForwardToHost(const KeyRoute& route, int32 key) {
    return route.hosted && !route.playing && (route.sendKeysMask & HostKeyBit(key)) != 0 &&
           route.forwardToHost && route.forwardToHost(uint32(key), route.sendKeysMask);
}

// A press has one taker at most, since each stage returns once it has the key. The order is
// therefore the priority, and changing it changes who can see a key.
void RouteKeyPress(const KeyRoute& route, ShortcutRegistry& registry, int32 key, int32 modifiers,
                   int32 character) {
    // The host comes before the capture, so a key it accepts reaches neither a capture that is
    // waiting for input nor a shortcut.
    if (ForwardToHost(route, key))
        return;
    if (KeyCapture& capture = Capture()) {
        // A copy: the capture may close itself from inside.
        KeyCapture call = capture;
        // Only the modifier bits that shortcuts use are passed, so other state bits do not end up
        // in what the capture sees. The character is passed to the capture alone; the registry
        // works from key and modifiers.
        call(key, modifiers & int32(kShortcutModifierMask), character);
        // A captured press ends here, so typing into a capture does not also run the command that
        // is bound to the same key.
        return;
    }
    // The modifiers go in unmasked here, unlike in the call to the capture, so any bits outside
    // the shortcut mask are left for the registry to deal with.
    registry.FindByKey(uint32(key), uint32(modifiers));
}

} // namespace KeyboardCommands

// ---- The main window's side ----

void InstallKeyboardCommands(ShellServices& editor, CxSettings* store) {
    // The registry is reached through Get() here and in RemoveKeyboardCommands, so both work on
    // the same object and no pointer to it has to be kept.
    ShortcutRegistry& registry = ShortcutRegistry::Get();
    // A registry that outlived an earlier window keeps its records.
    if (registry.CountShortcuts() == 0) {
        // The defaults go in first and the stored shortcuts are applied to a registry that is
        // already filled. RegisterDefaultShortcuts leaves a non-empty registry alone, so in the
        // opposite order any restored record would keep the defaults out. Without a store, or
        // without a "shortcuts" message in it, the defaults stand as they are.
        KeyboardCommands::RegisterDefaultShortcuts(registry);
        CxMessage stored;
        if (store != nullptr && store->GetMessage("shortcuts", &stored) == kCxOk)
            RestoreShortcuts(registry, stored);
    }
    // Set on every call, also when the records were kept, so that commands go to this window and
    // not to an earlier one. The function holds a reference to the editor, so
    // RemoveKeyboardCommands must run before the editor is destroyed.
    registry.SetDispatcher([&editor](uint32 focusGroup, uint32 command) {
        KeyboardCommands::CommandTargets targets;
        // The targets are read afresh for each command, because the context, the window and the
        // phrase editor's note view can change or be null between two presses.
        targets.app = editor.ApplicationContext();
        targets.window = editor.GetWindow();
        targets.phraseEditorNotes = editor.PhraseEditorPanelData().commands;
        return KeyboardCommands::DispatchCommand(targets, focusGroup, command);
    });
}

void RemoveKeyboardCommands() {
    // Only the connections are cut. The shortcut records stay in the registry, and the next
    // InstallKeyboardCommands finds them there and skips loading.
    ShortcutRegistry::Get().SetDispatcher(nullptr);
    // The capture is cleared as well, since it lives in a static and would otherwise still receive
    // keys after the window that opened it is gone.
    KeyboardCommands::SetKeyCapture(nullptr);
}
