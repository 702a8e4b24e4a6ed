/*
 * Builds a settings page from one table of rows and carries out the messages its controls send.
 * PageRows ties the settings to the addresses of their variables; BuildMiscellaneousPage turns the
 * rows into controls, and HandleMiscellaneousMessage goes through the same table again to find out
 * whether a message's pointer belongs to the page before it writes there. Check boxes with a code
 * and popups change their variables by message, while sliders and the linked choice and flag
 * controls write theirs directly. After either kind of write HandSettingsToModel passes the
 * settings on, and some message codes then have a follow-up of their own.
 */
#include "App/Shell/Pages/MiscellaneousSettingsPage.h"

#include "App/Browsers/BrowserPanel.h"
#include "App/Generation/ValueSlider.h"
#include "App/Inspectors/UIInspector.h"
#include "App/MusicControls/PreferenceItemControls.h"
#include "App/MusicControls/UIUniversalController.h"
#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/MainWindowSettings.h"
#include "App/Shell/Services/SettingsPageParts.h"
#include "App/Shell/Services/ShellServices.h"
#include "BaseClasses/ChordProgression/ChordProgressionDB.h"
#include "BaseClasses/Libraries/ChordDB.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Libraries/ScaleDB.h"
#include "BaseClasses/Libraries/ScriptDB.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/PreferenceCollection.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "Duolith/HelpTimer.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UILabelView.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Views/ViewConstruct.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindow.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

constexpr uint32 kPageColor = 0xF00000;
constexpr int32 kLabelColor = 0xF30000;
// Only measured, never shown: its width in the settings font sets the width of the label column
// for the whole page.
constexpr const char* kLabelSample = "Move Playback Position For Click On The Workspace:";

// In a message "ptr" picks the variable and the code picks the follow-up. A new setting with its
// own follow-up needs a code here, a place in the list of accepted codes in
// HandleMiscellaneousMessage, a case in its switch, and the code passed to its row. The MIDI page
// sends this same '!i32', so the code alone does not tell whose message it is; the pointer does.
constexpr uint32 kSetInt = FourCC("!i32");
constexpr uint32 kSetByte = FourCC("!boo");
constexpr uint32 kGuitar = FourCC("Gi32");
constexpr uint32 kPluginEditor = FourCC("Vi32");
constexpr uint32 kOnTop = FourCC("Ti32");
constexpr uint32 kPopupHelp = FourCC("Pi32");
constexpr uint32 kHelpDelay = FourCC("Pdly");
constexpr uint32 kAutoScale = FourCC("Au32");
// The value of a menu selector ("menuselector") of the window, stored through "ptr".
constexpr uint32 kMenuValue = FourCC("Mi32");
// A setting the whole window draws from: stored, then everything is drawn again.
constexpr uint32 kRedrawAll = FourCC("!ui3");
// Posted to the main window by the fade row. HandleMiscellaneousMessage does not accept it.
constexpr uint32 kFade = FourCC("!Fad");
// A bit-flag field's change: the value holds the bits that flip.
constexpr uint32 kToggleBits = FourCC("#i32");

using Choices = std::vector<std::pair<const char*, int32>>;

// The kind decides which builder makes the control and how a change is stored. kCheck, kByteCheck,
// kPopup and kPopupByIndex are the kinds whose variables a plain message may write, kFlags the one
// whose bits a message may flip. The variables of kChoice and kValue are written by their linked
// controls, and a message naming one of them is refused. A new kind needs a case in
// BuildMiscellaneousPage and, when it works by message, a place in PageVariable.
enum class Kind { kCheck, kByteCheck, kChoice, kFlags, kValue, kPopup, kPopupByIndex, kFade, kHeading };

// One line of the page. The rows are filled by position in many places, so a field put in the
// middle would shift the values after it; new fields belong at the end with a default. Rows are
// temporary: what a control needs later must be copied out of them.
struct Row {
    Kind kind;
    const char* label;
    // Null for headings and for the fade row. The other rows point into the preferences, the
    // window settings or a library, and the builders read the variable as an int32.
    void* variable = nullptr;
    // Read for check boxes and popups only. For a check box 0 means that no message is sent and
    // the box writes its variable itself.
    uint32 code = kSetInt;
    // Label and stored value, in the order shown. For kPopup the first entry is also the fallback
    // for an unknown stored value, so the list of such a row must not be empty.
    Choices choices = {};
    // Value fields: range, step, unit.
    int32 minimum = 0, maximum = 0, step = 1;
    const char* unit = "";
    const char* help = nullptr;
    // Headings: whether the group's registered items follow.
    bool registry = false;
    // Bit-flag fields: a running part that takes the new value at once, besides the variable.
    std::function<void(int32)> apply = {};
};

// The text is both the heading shown and the name under which registered items of the group are
// looked up, so rewording a heading with registry set also changes which items are listed below
// it.
Row Heading(const char* text, bool registry) {
    Row row{Kind::kHeading, text};
    row.registry = registry;
    return row;
}

// The default code only stores the value and hands the settings on. Pass another code when the
// change must also reach a window, the plug-in roster or the model settings at once, or 0 when the
// box is to store the value with no message at all.
Row Check(const char* label, int32* variable, const char* help, uint32 code = kSetInt) {
    return Row{Kind::kCheck, label, variable, code, {}, 0, 0, 1, "", help};
}

// The code is 0 because the control is linked to the variable and writes it directly; no message
// passes through the handler.
Row Choice(const char* label, int32* variable, Choices choices, const char* help) {
    return Row{Kind::kChoice, label, variable, 0, std::move(choices), 0, 0, 1, "", help};
}

// Both ends of the range belong to it. Building the slider already corrects a stored value outside
// the range, so showing the page can change a preference: a note height of 60 in a range of 4 to
// 50 is written back as 50.
Row Value(const char* label, int32* variable, int32 minimum, int32 maximum, int32 step, const char* unit,
          const char* help) {
    return Row{Kind::kValue, label, variable, 0, {}, minimum, maximum, step, unit, help};
}

// The values are single bits, because the rows using them store a set of keys in one int32: Space
// and Escape together are 1 + 8 = 9. A further key takes the next free power of two, 64.
const Choices kKeys = {{"Space", 1},  {"Enter", 2}, {"Arrow Keys", 4},
                       {"Escape", 8}, {"Tab", 16},  {"Home, End", 32}};
// Shared by the three rows that add a controller or variation to new tracks. The 'Expression' row
// has a plain No/Yes list instead, with no value 2.
const Choices kAddChoices = {{"No", 0}, {"Add", 1}, {"Add With Slider", 2}};

// The page, heading by heading, in the order shown.
std::vector<Row> PageRows(ShellServices& editor) {
    // Both are taken by reference, since the rows keep the addresses of their fields. The controls
    // hold on to these addresses and the handler compares them with the pointers in messages, so
    // the two objects must stay in place for as long as the page is in use.
    EditorPreferences& p = editor.Preferences();
    MainWindowSettings& s = editor.WindowSettings();
    std::vector<Row> rows;
    rows.push_back(Heading("Editing", true));
    rows.push_back(Check("Auto Save Composition Before Quitting", &p.auto_save,
                         "The edited composition is saved when you exit the program.\n"));
    rows.push_back(Check("Load Last Edited Composition at Startup", &p.open_last,
                         "When you start the application, the last edited composition will be\nloaded "
                         "automatically."));
    rows.push_back(
        Check("Restore Environment When Composition Loaded", &p.compstaterestored,
              "When checked, the following settings are saved and restored:.\nlooping state, timeline "
              "range, zoom, scrollbar positions,\nplayback speed, time pointer."));
    rows.push_back(Value("Maximum Note Height In Editor", &p.noteheight2, 4, 50, 2, "Pixels",
                         "The maximum height of a note in pixels when zoomed vertically."));
    rows.push_back(
        Choice("Note Shape:", &p.noteshp, {{"Rectangle", 0}, {"Rectangle With Narrowing End", 1}},
               "Notes are graphically displayed as either a rectangle, with or without a narrowing "
               "end."));
    rows.push_back(
        Choice("Overlapped Notes:", &p.overlap, {{"Off", 0}, {"Parallel Notes", 1}, {"Stacked Notes", 2}},
               "Specify how overlapped notes are displayed.\nOverlapping analysis takes some time,\nso "
               "it can be disabled if needed."));
    rows.push_back(
        Check("Use Snap For Chord Positions", &p.useappsnap4frag,
              "If enabled, master track chords can start at 'Snap'\nboundaries, otherwise they begin at "
              "beat boundaries."));
    rows.push_back(Check("Snap Playback Position To Nearest Beat When Stopped", &p.snapcursor,
                         "When the playback stops the position can be set to the nearest beat."));
    rows.push_back(
        Check("Move Playback Position For Click On The Workspace", &p.clickmove,
              "Clicking on the workspace will set the playback head.\nThis is useful before pasting "
              "phrases."));
    rows.push_back(Check("Do not transpose phrase when dropped or added\nby double-clicking to a track",
                         &p.resetxpose,
                         "If checked, phrases are added at the root position\nwhen you double-click on the "
                         "workspace."));
    rows.push_back(
        Check("Inhibit phrase selection in multiple tracks", &p.deselect_other_phrases,
              "If enabled, you cannot select phrases in multiple tracks.\nFor phrase selection all "
              "phrases in other tracks are deselected."));
    // Has a code of its own, because the model keeps a separate copy of this setting that the
    // handler sets after the preference is written.
    rows.push_back(Check("Allow transposition in guitar tracks", &p.guitxpose,
                         "If checked, phrases can be transposed in a track that uses guitar chords.",
                         kGuitar));
    rows.push_back(
        Check("Always Confirm Discarding Edited Phrase", &s.ask_to_apply_changes_to_phrase,
              "When you forget to apply changes made to the edited phrase,\nan alert window will ask "
              "you to apply changes or discard editing."));

    rows.push_back(Heading("Chords", true));
    rows.push_back(
        Choice("Sharps/Flats Usage:", &p.chord_notation,
               {{"Automatic", 0}, {"Use Sharps (#) Only", 1}, {"Use Flats (b) Only", 2}},
               "Specify if sharps or flats are displayed.\n'Automatic' will make the decision based on "
               "the scale."));
    rows.push_back(Choice("Use UTF-8 sharp (\u266F) and flat (\u266D):", &s.use_utf8_for_sharp_flat,
                          {{"No", 0}, {"Yes", 1}},
                          "You can use the UTF8 sharp and flat characters instead of # and b"));

    rows.push_back(Heading("Inspectors And Browsers", false));
    rows.push_back(Check("Open Browsers In Separate Window", &s.open_browsers_in_separate_window,
                         "The browsers can be opened in a window which can be dragged outside of the main "
                         "application window.\n"));
    rows.push_back(
        Check("Keep Browser Windows Always On Top", &s.open_browsers_window_on_top,
              "Tick this box if you want to keep the browser windows always on top.\nImportant: you "
              "need to restart the application so that this setting\ntakes effect for already open "
              "browser windows."));
    // This choice and the next one are also copied to the program's preferences. The handler
    // recognises them by the address of the variable, so they can keep the ordinary code.
    rows.push_back(Check("Open Inspectors In Separate Window", &s.open_inspectors_in_separate_window,
                         "The inspectors can be opened in a window which can be dragged outside of the main "
                         "application window.\n"));
    rows.push_back(
        Check("Keep Inspector Windows Always On Top", &s.open_inspector_windows_on_top,
              "Tick this box if you want to keep the inspector windows always on top.\nImportant: you "
              "need to restart the application so that this setting\ntakes effect for already open "
              "inspector windows."));
    // The libraries' own field of their browsers' first group state; the libraries keep it, not the page.
    const std::pair<const char*, Database2*> libraries[] = {
        {"Initial Scale Browser Group State:", gScaleDB},
        {"Initial Chord Browser Group State:", gChordDB},
        {"Initial Chord Progression Browser Group State:", gChordProgressionDB},
        {"Initial Phrase Browser Group State:", gPhraseDB},
        {"Initial Variation Browser Group State:", gScriptDB},
        {"Initial Instrument Browser Group State:", gInstrumentDB}};
    // A library that does not exist gets no row, so the number of rows can differ from one call to
    // the next. The variable lies inside the library object, which therefore has to outlive the
    // page's controls.
    for (const auto& [label, library] : libraries)
        if (library != nullptr)
            rows.push_back(Choice(label, &library->forget_expanded_groups,
                                  {{"Last Remembered", 0}, {"All Collapsed", 1}, {"All Expanded", 2}},
                                  "Specify initial group state in this browser."));
    // The one setting here without a variable. BuildChoice reads its present value from the
    // program's preferences, where 100000, the "Fast" entry, is the default, and sends a new one
    // to the window as a message.
    rows.push_back(
        Row{Kind::kFade,
            "Fade In/Out Time:",
            nullptr,
            kFade,
            {{"None", 0}, {"Very Fast", 50000}, {"Fast", 100000}, {"Slow", 200000}, {"Very Slow", 400000}},
            0,
            0,
            1,
            "",
            "Specify inspector/browser fade in and fade out time."});

    rows.push_back(Heading("New Composition", true));
    rows.push_back(
        Value("Default Length:", &p.new_deflen, 1, 64, 1, "Bars", "Set new composition length in bars."));
    rows.push_back(Value("Default Beats Per Bar:", &p.new_defbeat, 1, 16, 1, "Beats/Bar",
                         "Set number of beats per bar in a new composition."));
    rows.push_back(
        Value("Default Tempo:", &p.new_deftmp, 1, 600, 1, "BPM", "Set new composition default tempo."));
    rows.push_back(Value("Default Track Height:", &p.new_deftrk, 30, 1200, 1, "pixels",
                         "Set track height in new composition."));
    rows.push_back(Check("Use Scale Degrees For Chords", &p.userelchd,
                         "When checked, the default new composition\n(when you select 'Create New "
                         "Composition')\nwill use scale degrees for chords.\n"));
    rows.push_back(Check("Start With Empty Master Track", &p.new_defnochd,
                         "If checked, the master track will not contain any chords"));

    rows.push_back(Heading("New Track", false));
    rows.push_back(Choice("Default Instrument For New Tracks:", &s.default_instrument_for_new_tracks,
                          {{"SF2: Piano", 0},
                           {"SF2: GeneralUser GS", 4},
                           {"General MIDI: Piano", 1},
                           {"General MIDI: No Patch Change", 2},
                           {"Chord Preview Instrument", 3}},
                          nullptr));
    rows.push_back(Choice("Set General MIDI Controller Set:", &p.setGM, {{"No", 0}, {"Yes", 1}},
                          "Set the midi controller set of newly created tracks to General MIDI"));
    rows.push_back(Choice("Add MIDI Volume:", &s.add_midi_volume_to_new_tracks, kAddChoices,
                          "Add 'MIDI Volume' by default to new tracks."));
    rows.push_back(Choice("Add MIDI Pan:", &s.add_midi_pan_to_new_tracks, kAddChoices,
                          "Add 'MIDI Pan' by default to new tracks."));
    rows.push_back(Choice("Add 'Transpose' Variation:", &s.add_transpose_to_new_tracks, kAddChoices,
                          "Add 'Transpose' by default to new tracks."));
    rows.push_back(
        Choice("Display Slider for 'Expression' Variation:", &s.add_expression_slider_to_new_tracks,
               {{"No", 0}, {"Yes", 1}},
               "Add 'Expression' slider by default to new tracks.\nPlease note this is not the MIDI "
               "Expression controller,\nbut the 'Expression' variation which affects MIDI 'Note On' "
               "velocities."));
    rows.push_back(Value("New Track Height:", &p.new_defnewtrk, 30, 1200, 1, "pixels",
                         "Set the height of newly created tracks (in pixels)."));
    // The values come in pairs that differ by 128: 11 and 139, 12 and 140, 13 and 141. They are
    // stored as they stand, so the order of the entries may change but not their numbers.
    rows.push_back(Choice("Default Note Coloring Scheme:", &s.default_track_note_coloring,
                          {{"Color Notes By Track Color", 11},
                           {"Color Notes By Track Color + Velocity", 139},
                           {"Color Notes By Note Kind (Chord/Scale/Bass/Absolute)", 12},
                           {"Color Notes By Note Kind + Accent", 140},
                           {"Color Notes By Rendered Note Kind (Chord/Scale/Out-of-scale)", 13},
                           {"Color Notes By Rendered Note Kind + Velocity", 141}},
                          "Default note coloring for new tracks."));
    rows.push_back(Choice("Default Phrase Name Visibility:", &s.default_track_is_phrase_name_displayed,
                          {{"Hide Phrase Names", 0}, {"Show Phrase Names", 1}, {"Show Articulations", 2}},
                          "Default phrase name visibility for new tracks."));
    rows.push_back(Choice("Default Shading Under Phrases:", &s.default_track_phrase_shading_option,
                          {{"Hide Shading Under Phrases", 0},
                           {"Show Shading Under Selected Phrases", 1},
                           {"Show Shading Under All Phrases", 2}},
                          "Default shading under phrases for new tracks."));
    rows.push_back(
        Choice("Default Chord Notes Visibility In Piano Roll:", &s.default_track_are_chord_notes_shown,
               {{"Hide Chord Notes", 0}, {"Show Chord Notes", 1}},
               "Default chord notes visibility in piano roll for new tracks."));
    rows.push_back(Choice("Default Note Shading In Piano Roll:", &s.default_track_note_shading_option,
                          {{"Hide Note Shading", 0},
                           {"Shade Black Piano Keys", 1},
                           {"Shade Scale Notes", 2},
                           {"Shade Out-Of-Scale Notes", 3}},
                          "Default note shading in piano roll for new tracks."));
    rows.push_back(
        Choice("Default Note Name Visibility On Keyboard:", &s.default_track_are_all_notes_names_shown,
               {{"Hide Notes Names On Keyboard", 0}, {"Show Notes Names On Keyboard", 1}},
               "Default note name visibility on keyboard for new tracks."));
    rows.push_back(
        Choice("Default Note Parameters Visibility On Notes:", &s.default_track_are_note_parameters_shown,
               {{"Hide Note Parameters", 0}, {"Show Note Parameters", 1}},
               "Default note parameter visibility on notes for new tracks."));
    rows.push_back(Choice("Default Phrase Envelope Visibility On Piano Roll:", &s.default_track_is_cpe_shown,
                          {{"Hide Phrase Envelope", 0}, {"Show Phrase Envelope", 1}},
                          "Default phrase envelope visibility on piano roll for new tracks."));

    // No rows of its own follow: what appears under this heading comes from the registered items
    // alone. BuildMiscellaneousPage compares this very text to choose the collection, so the two
    // strings must stay the same.
    rows.push_back(Heading("MIDI Import", true));

    rows.push_back(Heading("MIDI Export", true));
    rows.push_back(Row{Kind::kByteCheck,
                       "Export Chords As MIDI Markers",
                       &p.xprtchordsasmarker,
                       kSetByte,
                       {},
                       0,
                       0,
                       1,
                       "",
                       "Chords can be added to tracks as MIDI markers when exporting MIDI."});

    rows.push_back(Heading("MIDI Recording", false));
    rows.push_back(
        Check("Detect&Adjust Beat Intervals In Recording", &p.MRECPPConvBPM,
              "If the recorded phrase has a different tempo from the composition BPM\nthe recorded "
              "notes are analyzed and note positions and lengths\nare recalculated to conform to the "
              "main tempo."));
    rows.push_back(
        Check("Align Recorded Phrase To Beats", &p.MRECPPAdjustOffset,
              "The note timings are analyzed and a small offset is applied to\nthe whole phrase so "
              "that note distances from beats will be minimal."));
    // Marked by position, which works because the values 0 to 5 are the indexes of their entries.
    // Inserting an entry in the middle means renumbering the rest, and values already stored would
    // then name other entries.
    rows.push_back(
        Row{Kind::kPopupByIndex,
            "Add 'Quantize' Controller:",
            &p.MRECAddQ,
            kSetInt,
            {{"Do Not Add", 0}, {"1/4", 1}, {"1/8", 2}, {"1/16", 3}, {"1/32", 4}, {"1/64", 5}},
            0,
            0,
            1,
            "",
            "After recording a phrase from MIDI input\nyou can automatically add the 'Quantize'\n"
            "controller to the phrase. Alternatively it is\npossible to add 'Quantize' to the track "
            "later."});

    rows.push_back(Heading("VST Plug-ins", true));
    rows.push_back(
        Check("Open VST plug-in editor window after loading", &p.openvstiw,
              "If checked, the VST editor window is opened immediately when the plug-in is loaded.",
              kPluginEditor));
    // Built as a local variable because the follower is set separately, after the positional
    // fields.
    Row editorKeys{Kind::kFlags,
                   "Send VST Editor Keystrokes To Vellatone:",
                   &s.send_keystroke_to_vellatone,
                   0,
                   kKeys,
                   0,
                   0,
                   1,
                   "",
                   "You can optionally send some key presses to the main Vellatone window when editing in "
                   "the VST plug-in editor."};
    // The editor windows ask the roster at every key.
    editorKeys.apply = [](int32 mask) {
        // The roster may not exist yet. Then only the variable is written and there is nothing to
        // update.
        if (VSTiRoster* roster = VSTiRoster::Existing())
            roster->editorKeyMask = uint32(mask);
    };
    rows.push_back(std::move(editorKeys));

    rows.push_back(Heading("Vellatone VST", true));
    // Has no follower, unlike the plug-in editor's row above: a change writes the variable and
    // hands the settings to the model, nothing more.
    rows.push_back(
        Row{Kind::kFlags, "Send Keystrokes To VST Host:", &p.vstsendkeys, 0, kKeys, 0, 0, 1, "",
            "You can send some key presses to the VST host even if the\nVellatone window is on top, "
            "to start playback for example."});
    rows.push_back(Check(
        "Make Window Always On Top", &p.vstontop,
        "When checked, the Vellatone window will become the topmost window, above the VST host.", kOnTop));
    rows.push_back(Check("Enable Auto-Scrolling During Playback", &p.disablescrl,
                         "When checked, the composition will show the playback position."));

    rows.push_back(Heading("Analysis", true));
    // The values are MIDI note numbers with C4 as 60, so an octave is 12 and E4 is 60 + 4 = 64.
    // They are not positions in the list, so the row is marked by value, and a stored 13, which is
    // none of them, becomes -1 ("Never") when the page is built.
    rows.push_back(
        Row{Kind::kPopup,
            "Treat Lowest Note As Bass If Below:",
            &p.ALowestBass,
            kSetInt,
            {{"Never", -1},
             {"C0", 12},
             {"E0", 16},
             {"A0", 21},
             {"C1", 24},
             {"E1", 28},
             {"A1", 33},
             {"C2", 36},
             {"E2", 40},
             {"A2", 45},
             {"C3", 48},
             {"E3", 52},
             {"A3", 57},
             {"C4", 60},
             {"E4", 64},
             {"A4", 69},
             {"Always", 127}},
            0,
            0,
            1,
            "",
            "During analysis the lowest note can be designated\nas bass note if it is lower than the "
            "specified note."});

    rows.push_back(Heading("History", true));
    rows.push_back(
        Check("Save VSTi State In History", &p.histvsti,
              "Some VSTi plug-ins' state information is so big\nthat is not reasonable to store in the "
              "history."));
    rows.push_back(
        Choice("History Complexity:", &p.complexhist, {{"Simple (List)", 0}, {"Complex (Version Tree)", 1}},
               "In most cases the version tree used in earlier versions proved to be too complex.\nFrom "
               "v3.0 the simple list is used for history."));

    rows.push_back(Heading("Help", false));
    rows.push_back(
        Check("Show Popup Help", &p.enable_help,
              "Enable/disable showing popup help windows\nwhen you leave the mouse over a UI element.",
              kPopupHelp));
    // The variable holds the index 0 to 2, not a time. The handler turns it into milliseconds, and
    // its numbers must agree with the ones in this help text.
    rows.push_back(
        Row{Kind::kPopupByIndex,
            "Popup Help Delay:",
            &p.helpdly,
            kHelpDelay,
            {{"Short", 0}, {"Medium", 1}, {"Long", 2}},
            0,
            0,
            1,
            "",
            "Specify the delay before the pop-up help appears.\nShort: 0.5 sec\nMedium: 1 sec\nLong: 2 "
            "secs"});

    rows.push_back(Heading("Experimental Features (Restart Required)", true));
    // Stored by the box itself: the choice only counts after the next start.
    rows.push_back(
        Check("Enable Chords With Relative Notes", &s.use_chords_with_relative_notes,
              "If checked, you can use special chords from 'RelativeChords.qvCHRD' on the master "
              "track.\nThese chords describe their notes as scale degrees, rather than semitone "
              "offsets.\nE.g. a triad is 1-3-5 which can be major or minor depending on the scale.\nIt "
              "is not allowed to use these chords with 'Auto' scales.",
              0));
    rows.push_back(
        Check("Enable 'Auto' Scale", &p.autoscal,
              "If checked, you can use the 'Auto' scale on the master track.\nThe actual scale will "
              "depend on the master track chord.\nE.g. for a G Minor chord the scale will be set up as "
              "G Minor.\nIt is not meant to be used with relative chords.\nIf you change this setting, "
              "you need to quit and start the program again\nso that 'Auto' appear in all menus.",
              kAutoScale));
    rows.push_back(Check("Enable 'Markov Melody Generator'", &s.show_markov_melody,
                         "If checked, the Markov Melody Generator will be available in the phrase browser."));
    rows.push_back(Check("Enable Using 'Shared Rhythm'", &s.enable_shared_rhythm,
                         "If checked, shared rhythm patterns can be chosen in the Rhythm menu."));
    return rows;
}

// The control is handed to the label and not added to the row here, so it becomes part of the page
// through the label.
UIView* LabelledRow(const char* label, float labelWidth, UIView* control) {
    auto* row = new UIView(UIView::kKindRow, nullptr, 0, 0);
    row->AddChild(new UILabelView(label, labelWidth, control, 0, nullptr, kLabelColor), -1);
    return row;
}

// A box shows any stored value other than 0 as ticked. With a code, a click goes out as a message
// carrying the variable's address, and the handler does the writing; without one, the box writes 1
// or 0 itself and the handler has no part in it.
UIView* BuildCheck(const Row& row) {
    auto* variable = static_cast<int32*>(row.variable);
    if (row.code == 0) {
        // No message: the box keeps its variable itself.
        auto* box = new UICheckBox(row.label, static_cast<const CxMessage*>(nullptr), nullptr, false);
        // Captures the variable's address by value, as the row is gone by the time the box is
        // clicked. Nothing is handed to the model here.
        box->SetCallback([variable](UIControl* control) { *variable = control->Value() != 0 ? 1 : 0; });
        box->SetValue(*variable != 0 ? 1 : 0);
        return box;
    }
    // The address in "ptr" is what PageVariable later looks for among the rows, so it must be the
    // very address the table gives.
    CxMessage message(row.code);
    message.AddPointer("ptr", row.variable);
    auto* box = new UICheckBox(row.label, &message, nullptr, false);
    box->SetValue(*variable != 0 ? 1 : 0);
    return box;
}

// The order of the steps matters. The range and format come before any value is set, and the large
// sample value is set while the slider has no link yet; with the link in place it would be written
// over the stored preference.
UIView* BuildValue(const Row& row, float labelWidth, ShellServices* editor) {
    auto* slider = new ValueSlider(0);
    slider->FixHeightToPreferred();
    slider->minimum = row.minimum;
    slider->maximum = row.maximum;
    slider->step = row.step;
    slider->arrowStep = row.step;
    slider->format.SetTo("%d");
    slider->suffix.SetTo(row.unit);
    // Sized for the widest text the field shows.
    slider->SetValue(100000);
    // From here on the slider writes to the preference. The callback is only set after the stored
    // value has been loaded, so building the page does not hand the settings to the model through
    // it.
    auto* variable = static_cast<int32*>(row.variable);
    slider->linkedValue = variable;
    // Snaps and clamps the stored value and writes the corrected one back.
    slider->SetValue(*variable);
    // As for the choices: what reads the value from the model or the editors holds from now on.
    slider->SetCallback([editor](ValueSlider*) { editor->HandSettingsToModel(); });
    // The page sets the help text on the view returned from here, which is the row around the
    // slider, so the slider is given the text as well.
    slider->SetHelpText(row.help);
    return LabelledRow(row.label, labelWidth, slider);
}

// Each menu item carries its own message with the variable's address and the value it stands for,
// so a selection tells the handler everything it needs. The two popup kinds differ in how a stored
// value outside the list is treated: kPopup replaces it with the first choice at once, while
// kPopupByIndex leaves it unchanged.
UIView* BuildPopup(const Row& row, float labelWidth) {
    auto* variable = static_cast<int32*>(row.variable);
    if (row.kind == Kind::kPopup) {
        // A stored value that is none of the choices stands for the first one ("Never").
        const bool known = std::any_of(row.choices.begin(), row.choices.end(),
                                       [&](const auto& choice) { return choice.second == *variable; });
        if (!known)
            *variable = row.choices.front().second;
    }
    auto* menu = new UIMenu();
    for (size_t i = 0; i < row.choices.size(); ++i) {
        CxMessage message(row.code);
        message.AddPointer("ptr", row.variable);
        message.AddInt32("value", row.choices[i].second);
        auto* item = new UIMenuItem(row.choices[i].first, &message, 0, 0);
        // By position for the two popups whose values are their indexes; outside the range none is marked.
        const bool marked =
            row.kind == Kind::kPopupByIndex ? int32(i) == *variable : row.choices[i].second == *variable;
        item->SetMarked(marked);
        menu->AddItem(item);
    }
    const UIMenuItem* marked = menu->FindMarkedItem();
    // With no entry marked the field reads "Select". That can only happen for kPopupByIndex, for
    // example with a stored 7 in a list of six, since an unknown kPopup value has already been
    // replaced by a listed one.
    auto* field = new UIPopupField(CxRect(0, 0, 100, 20), nullptr, row.label,
                                   marked != nullptr ? marked->Label() : "Select", labelWidth, menu,
                                   UIPopupField::kSingleChoice, nullptr);
    return field;
}

// Makes the controls that need no message to store their value: a linked control writes the
// variable itself and then calls its change function. Flag rows use the same control in its
// bit-flag form, where the choices are bits and several can be on at once. The fade row is the
// exception, having no variable to link.
UIView* BuildChoice(const Row& row, float labelWidth, ShellServices* editor) {
    Context* app = editor->ApplicationContext();
    const uint32 kind = row.kind == Kind::kFlags ? UIUniversalController::kKindBitFlags
                                                 : UIUniversalController::kKindOneValue;
    auto* control =
        new UIUniversalController(kind, UIUniversalController::kPopup | UIUniversalController::kRowOneLine);
    control->SetLabel(row.label)->SetLabelWidth(labelWidth);
    for (const auto& [label, value] : row.choices)
        control->AddChoice(label, value);
    if (row.kind == Kind::kFade) {
        control->SetValue(app != nullptr ? app->GetPreferenceInt("panelinanimation", 100000) : 100000);
        // To the main window itself, not the window's default target: the window keeps the fade times.
        control->changeFunction = [](UIUniversalController* self, int32) {
            CxMessage message(kFade);
            message.AddInt32("value", self->GetValue());
            if (UIWindow* window = self->Window())
                window->PostMessage(&message);
        };
    } else {
        // The value is linked before the change function is set. The follower is copied into the
        // function because the row it comes from belongs to a list that ends with
        // BuildMiscellaneousPage, while the control lives on.
        control->LinkValue(static_cast<int32*>(row.variable));
        // The row has written its variable: what the music reads of it holds from now on, and a row
        // with its own follower applies it.
        control->changeFunction = [editor, apply = row.apply](UIUniversalController* self, int32) {
            editor->HandSettingsToModel();
            if (apply)
                apply(self->GetValue());
        };
    }
    return control;
}

// Adds the registered items of one group under its heading, asking for item 0, 1, 2 and so on
// until none is found. Without a collection nothing is added.
void AddRegistryItems(UIListView* list, UIListItem* heading, const char* group,
                      const PreferenceCollection* items, float labelWidth, ShellServices* editor) {
    if (items == nullptr)
        return;
    for (int32 n = 0;; ++n) {
        PreferenceItem* item = items->FindInGroup(n, group);
        if (item == nullptr)
            break;
        // After the item's own reaction, the model takes the value (the page is built once: chained once).
        item->changeCallback = [own = std::move(item->changeCallback), editor](int32 value) {
            if (own)
                own(value);
            editor->HandSettingsToModel();
        };
        // An item for which no control is built is left out of the list, but its callback has been
        // extended all the same, and the search goes on with the next item.
        if (UIView* control = BuildPreferenceControl(*item, labelWidth))
            list->AddViewItem(control, -1, heading);
    }
}

// The page's bound variables a message may write, and which write one byte; bit flags only flip bits.
bool PageVariable(ShellServices* editor, void* pointer, bool* oneByte, bool bits) {
    // The table is built anew for every message, so the answer always fits the present settings
    // objects and libraries. The kind is tested along with the address, which also turns away a
    // null pointer: the rows without a variable are headings and the fade row, and neither kind is
    // accepted. oneByte is set only when a row is found.
    for (const Row& row : PageRows(*editor))
        if (row.variable == pointer &&
            (bits ? row.kind == Kind::kFlags
                  : (row.kind == Kind::kCheck || row.kind == Kind::kByteCheck || row.kind == Kind::kPopup ||
                     row.kind == Kind::kPopupByIndex))) {
            *oneByte = row.kind == Kind::kByteCheck;
            return true;
        }
    return false;
}

} // namespace

// Returns the root of a new tree of views: a scrolling list between spacers. The controls keep the
// editor pointer and the addresses of the settings, so both must outlast the page.
UIView* BuildMiscellaneousPage(ShellServices* editor) {
    auto* root = new UIPanelView(CxRect(0, 0, 100, 100), "uiroot", kPageColor, 0);
    root->SetKind(UIView::kKindRow);
    // The width is cut to whole pixels before the margin of 10 is added, so a measured 300.7 gives
    // 310.
    const float labelWidth = float(int32(SettingsTextWidth(kLabelSample))) + 10;
    auto* list = new UIListView(CxRect(0, 0, 100, 100), "preflist", 3, nullptr);
    list->SetSizeLimits(400, 6000, 140, 6000, 1.0f, 0);
    auto* scroller = new UIScrollView(2, "prefscroller", 0, 2, list, nullptr);
    scroller->SetSizeLimits(400, 6000, 140, 6000, 1.0f, 0);
    scroller->ScrollBar(1)->SetSteps(23, 0, 0);
    const PreferenceCollection* own = editor->RegisteredSettings();
    UIListItem* heading = nullptr;
    // The heading whose rows are being added. It points into the list of rows below, which is
    // const and so never moves its elements.
    const Row* group = nullptr;
    // The registered items of the group just listed; those of "MIDI Import" are the importer's, ownerless.
    const auto closeGroup = [&] {
        // Does nothing before the first heading or for a group without registered items, so it can
        // be called at every heading without a test there.
        if (group == nullptr || !group->registry)
            return;
        const bool import = std::strcmp(group->label, "MIDI Import") == 0;
        AddRegistryItems(list, heading, group->label, import ? PreferenceCollection::Global() : own,
                         labelWidth, editor);
    };
    // Kept in a named variable for the whole loop, because group still points into it when the
    // last group is closed.
    const std::vector<Row> rows = PageRows(*editor);
    for (const Row& row : rows) {
        UIView* control = nullptr;
        switch (row.kind) {
        case Kind::kHeading:
            // The registered items come after the group's own rows, so they are added only when
            // the next heading turns up. This has to happen before heading and group change, or
            // the items would be listed under the wrong group.
            closeGroup();
            heading = list->AddTextItem(row.label, -1, nullptr, CxFontEngine::Instance()->DefaultBoldFont());
            heading->SetSelectable(false);
            group = &row;
            // Goes on to the next row, past the help text and the adding of a control below, since
            // a heading has already put itself in the list.
            continue;
        case Kind::kCheck:
        case Kind::kByteCheck:
            control = BuildCheck(row);
            break;
        case Kind::kValue:
            control = BuildValue(row, labelWidth, editor);
            break;
        case Kind::kPopup:
        case Kind::kPopupByIndex:
            control = BuildPopup(row, labelWidth);
            break;
        case Kind::kChoice:
        case Kind::kFlags:
        case Kind::kFade:
            control = BuildChoice(row, labelWidth, editor);
            break;
        }
        // The row for the default instrument has no help text.
        if (row.help != nullptr)
            control->SetHelpText(row.help);
        list->AddViewItem(control, -1, heading);
    }
    // No heading follows the last group, so its registered items have to be added here; without
    // this call they would be missing from the page.
    closeGroup();
    auto* column = new UIView(UIView::kKindColumn, nullptr, 0, 0);
    column->AddChildren(FixedSpacer(1, 16, UIView::kWeightFixed), scroller,
                        FixedSpacer(1, 16, UIView::kWeightFixed));
    root->AddChildren(FixedSpacer(8, 1, 0), column, FixedSpacer(8, 1, 0));
    return root;
}

// Returns true when the message was one of the page's and its value has been stored. On false no
// setting has been changed, so a caller can offer the message to another page. The work goes in
// steps: check the code, check the pointer, find the new value, write it under the lock, then do
// what the code asks for.
bool HandleMiscellaneousMessage(ShellServices* editor, CxMessage* message) {
    const uint32 code = message->what;
    // Comes first because it is cheap, while the pointer test below builds the whole table of
    // rows.
    if (code != kSetInt && code != kSetByte && code != kGuitar && code != kPluginEditor && code != kOnTop &&
        code != kPopupHelp && code != kHelpDelay && code != kAutoScale && code != kToggleBits &&
        code != kRedrawAll && code != kMenuValue)
        return false;
    void* pointer = nullptr;
    bool oneByte = false;
    // The pointer comes out of a message, so it is compared with the page's own variables and not
    // followed until one matches. This is also where a '!i32' meant for the MIDI page's flags is
    // turned down.
    if (message->FindPointer("ptr", &pointer, 0) != kCxOk ||
        !PageVariable(editor, pointer, &oneByte, code == kToggleBits))
        return false;
    int32 value = 0;
    // This code carries no value, only a pointer to the selector that holds it. The value is
    // copied while the views are locked, so the selector cannot leave the window between the test
    // and the reading.
    if (code == kMenuValue) {
        // Only a selector the window shows is read: the pointer is compared before it is used.
        void* named = nullptr;
        UIWindow* window = editor->GetWindow();
        if (message->FindPointer("menuselector", &named, 0) != kCxOk || window == nullptr ||
            !window->LockViews())
            return false;
        const auto* view = static_cast<const UIView*>(named);
        const auto* selector =
            window->ContainsView(view) ? dynamic_cast<const UIMenuSelector2*>(view) : nullptr;
        if (selector != nullptr)
            value = selector->Value();
        // Released before the result is tested, so the path that gives up leaves no lock behind,
        // and before the lock for writing is taken further down.
        window->UnlockViews();
        if (selector == nullptr)
            return false;
    } else if (message->FindInt32("value", &value, 0) != kCxOk) {
        // Popup items send the new number as "value". The messages of the check boxes are built
        // without that field, so their new setting is read from "state".
        message->FindInt32("state", &value, 0);
    }
    // The page's controls write these variables on the press worker under the window's lock: a message
    // writes them under it too.
    {
        const UIViewLock views(editor->GetWindow());
        // A flip, not an assignment: with 9 stored (bits 1 and 8), a message value of 8 leaves 1,
        // and the same message again brings back 9. A sender must therefore give the bits that
        // changed, not the new set.
        if (code == kToggleBits)
            *static_cast<int32*>(pointer) ^= value;
        else // The marker flag is kept as 0 or 1 whatever the message held.
            *static_cast<int32*>(pointer) = oneByte ? (value != 0 ? 1 : 0) : value;
        // Still under the lock, so the page's controls cannot change the variables between the
        // write and the handing over.
        editor->HandSettingsToModel();
    }
    // The follow-ups below belong to other codes, so a flip is finished here. It does not run a
    // row's own follower either; that one is called by the control.
    if (code == kToggleBits)
        return true;
    // The inspectors read their window choices from the program's preferences as they open.
    MainWindowSettings& s = editor->WindowSettings();
    // Tests the address because both choices arrive with the ordinary code. Both keys are written
    // whichever of the two changed, so the copies agree with the settings afterwards.
    if (Context* app = editor->ApplicationContext();
        app != nullptr &&
        (pointer == &s.open_inspectors_in_separate_window || pointer == &s.open_inspector_windows_on_top)) {
        app->SetPreferenceInt(UIInspector::kSeparateWindowKey, s.open_inspectors_in_separate_window);
        app->SetPreferenceInt("open_inspector_windows_on_top", s.open_inspector_windows_on_top);
    }
    EditorPreferences& p = editor->Preferences();
    UIWindow* window = editor->GetWindow();
    // The variable is already written, so most cases read the setting itself and not the message's
    // value. The plain codes have nothing more to do and end in the default case.
    switch (code) {
    case kGuitar:
        ModelSettings::Set(ModelSetting::kGuitarTranspose, p.guitxpose);
        break;
    case kAutoScale:
        // The scale menus are built at start: the change shows from the next one.
        ModelSettings::Set(ModelSetting::kAutoScale, p.autoscal != 0 ? 1 : 0);
        break;
    case kPluginEditor:
        // Without a roster nothing is passed on and the choice is kept in the preferences only.
        if (VSTiRoster* roster = VSTiRoster::Existing())
            roster->openEditorOnLoad = uint32(p.openvstiw);
        break;
    case kOnTop:
        // Needs the platform's own window. While there is none, the choice is stored but the
        // window's level stays as it is.
        if (window != nullptr && window->Native() != nullptr)
            window->Native()->SetTopmost(value != 0);
        break;
    case kPopupHelp:
        if (window != nullptr)
            window->SetHelpMode(p.enable_help != 0 ? 2 : 0, nullptr, nullptr);
        // The browsers in windows of their own pop up help as the main window does.
        BrowserPanel::SetPopupHelpUnder(editor->ApplicationContext(), p.enable_help != 0);
        UIInspector::SetPopupHelpUnder(editor->ApplicationContext(), p.enable_help != 0);
        break;
    case kRedrawAll:
        if (window != nullptr)
            window->InvalidateAll();
        break;
    case kHelpDelay:
        SetHelpDelay(p.helpdly);
        // The index becomes milliseconds: 0 gives 500, 1 gives 1000 and 2 gives 2000. Zero needs
        // its own case because the product would be 0. For an index outside 0 to 2 the previous
        // helpDelay is kept.
        if (p.helpdly >= 0 && p.helpdly <= 2)
            p.helpDelay = p.helpdly == 0 ? 500 : p.helpdly * 1000;
        break;
    default:
        break;
    }
    return true;
}
