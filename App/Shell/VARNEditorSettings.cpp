// The main window's settings registry: the long keys, registered as members in their fixed order, and the
// user-interface items from which the settings page builds its options.
#include "App/Shell/VARNEditor.h"
#include "CORVEX/ApplicationKit/PreferenceCollection.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/Shell/Playback/BridgeHosting.h"
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/PreferenceItem.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <memory>
#include <mutex>

namespace {

// The type of the field picks the overload, so one macro can register the whole mixed list. The
// member keeps the address of the field, through which StorePreferences later reads the current
// value.
void Register(Object& object, int32& field, const char* key, int32 value) {
    object.AddMemberInt32(&field, sizeof(field), key, value);
}

void Register(Object& object, float& field, const char* key, float value) {
    object.AddMemberFloat(&field, sizeof(field), key, value);
}

void Register(Object& object, CxString& field, const char* key, const char* value) {
    object.AddMemberString(&field, sizeof(field), key, value);
}

} // namespace

// Expands the settings list once, in its written order: the field name becomes the key, and the
// third entry the default. The same list drives HandSettingsToModel, so a setting added there is
// registered and offered to the model together.
void VARNEditor::RegisterSettings() {
#define VELLATONE_REGISTER_SETTING(kind, key, value) Register(*this, settings.key, #key, value);
    VELLATONE_MAIN_WINDOW_SETTINGS(VELLATONE_REGISTER_SETTING)
#undef VELLATONE_REGISTER_SETTING
    RegisterSettingItems();
}

// Ties each item to the address of its field in settings, with a group, a label and either pairs
// of text and value or a range. Items with a function also pass a change on to the part that uses
// it.
void VARNEditor::RegisterSettingItems() {
    auto add = [this](PreferenceItem* item) { mItems.emplace_back(item); };
    MainWindowSettings& s = settings;
    // The values do not follow the order of the texts. The field holds whether the zoom is
    // disabled, so "Yes" to the auto-zoom is 0, plain "No" is 1, and zooming out before the drag
    // is 2.
    add(new PreferenceItem(
        this, &s.disable_auto_layout_during_phrase_dragging, "Editing", "Auto-Zoom During Phrase Dragging",
        "No", 1, "No (Zoom Out Before Dragging)", 2, "Yes", 0,
        ":Select your zoom preference when dragging phrases.\nIt is possible to zoom out the "
        "compoaition to have more space for dragging."));
    add(new PreferenceItem(this, &s.highlight_c_note, "Editing", "Highlight Middle C Note", "No", 0, "Yes", 1,
                           ":When Enabled, the middle C note will be highlighted with green"));
    add(new PreferenceItem(this, &s.allow_copy_paste_between_applications, "Editing",
                           "Allow Copy/Paste Between Two QV Apps", "No", 0, "Yes", 1,
                           ":When two Vellatone applications are open at a time,\nyou can copy/paste phrases "
                           "between the two applications.\nDisable this setting when not used."));
    // The function hands the choice to the plug-in bridge, which takes a bool, so any non-zero
    // value counts as yes.
    add(new PreferenceItem(
        this, &s.vst_use_relative_sync_to_host, "Vellatone VST",
        "Start Playback From The Current Position\nInstead Of The Host Position:",
        [](int32 relative) { SetBridgeRelativeSync(relative != 0); }, "No", 0, "Yes", 1,
        ":Vellatone can be either fully synchronized with the VST host\n(i.e. the playback "
        "position in Vellatone will always be the same as in the host)\nor you can use the "
        "playback position that you set in Vellatone to start playback from."));
    add(new PreferenceItem(
        this, &s.vst_reset_playback_position_when_relative_sync, "Vellatone VST",
        "Reset Playback Position When Playback Starts:",
        [](int32 reset) { SetBridgeResetStartOnPlay(reset != 0); }, "No", 0, "Yes", 1,
        ":When the above setting is enabled, the playback will automatiocally\nstart from "
        "the last position until you set a new start position manually."));
    add(new PreferenceItem(this, &s.invert_piano_roll_scrolling_direction, "Editing",
                           "Invert Piano Roll Scrolling Direction", "No", 0, "Yes", 1,
                           ":Invert scrolling direction when using the mouse wheel."));
    add(new PreferenceItem(
        this, &s.vst_editor_windows_always_on_top, "VST Plug-ins", "Make VST Editors Always On Top",
        // The roster places the editors it shows from then on.
        [](int32 onTop) {
            // There may be no roster yet; then the choice stays in the setting alone and nothing
            // else is told.
            if (VSTiRoster* roster = VSTiRoster::Existing())
                roster->editorsAlwaysOnTop = onTop != 0;
        },
        "No", 0, "Yes", 1, ":VST plug-in editor windows will be on top of Vellatone."));
    // A range from 0 to 64 instead of named options. In the unit of the label, the upper end is
    // 64/1024, or 1/16.
    add(new PreferenceItem(this, &s.midi_analysis_allowed_imprecision, "Analysis",
                           "Allowed 'Note On' Timing Imprecision (in 1/1024th)", 0, 64,
                           "This setting helps to align notes for more precise chord detection."));
    add(new PreferenceItem(
        this, &s.track_convert_phrases_for_drummap_change, "Editing",
        "Convert drum notes when changing drum map", "No", 0, "Yes", 1,
        ":The notes from the old drum map are looked up in the new drum map,\nand all notes "
        "are converted. E.g. a 'snare drum' note in the old drum map\nwill look up 'snare "
        "drum' (or similar name) in the new drum map.\nNote: the matching algorithm is "
        "smart, but it does not always work well."));
    // The stored value is added to the octave number in the label: note 60 is 60 / 12 = 5, so 0
    // shows C5, -1 shows C4 and -2 shows C3.
    add(new PreferenceItem(this, &s.base_octave, "Chords", "Base Octave", "0 (Note 60: C5)", 0,
                           "-1 (Note 60: C4)", -1, "-2 (Note 60: C3)", -2,
                           ":Set base octave, the octave for MIDI note 0.\nThis does not change notes, only "
                           "used for labeling.\n(MIDI note 60 is always middle 'C' according to the MIDI "
                           "standard!)"));
    // Has no function of its own; HandSettingsToModel copies the value to the song editor's
    // settings.
    add(new PreferenceItem(this, &s.quick_suggestion_placement, "Editing", "'Quick Suggestions' placement",
                           "Below The Chord Box", 0, "Left Or Right To The Chord Box", 1,
                           ":You can open the chord suggestions below or right to the chord box.\nThe latter "
                           "does not cover the phrases."));
    add(new PreferenceItem(
        this, &s.cursor_jumps_to_playback_start_when_stopped, "Editing",
        "When Playback Stops Jump To Playback Start Position:", "No", 0, "Yes", 1,
        ":When you stop playback, the playback cursor will jump back to where the playback "
        "started."));
    add(new PreferenceItem(this, &s.midi_export_always_use_0_noteoff_velocity, "MIDI Export",
                           "Set 'Note Off' Velocity To Zero", "No", 0, "Yes", 1,
                           ":Set 'Note Off' velocity to zero in exported MIDI files."));
    add(new PreferenceItem(this, &s.show_history_for_phrases, "Editing", "Show 'History' For Phrases", "No",
                           0, "Yes", 1,
                           ":Display left and right arrows and the current history index at the top of the "
                           "phrase."));
    add(new PreferenceItem(
        this, &s.master_track_maximum_font_size, "New Composition",
        "Maximum Chord Font Size On Master Track:",
        // The master track's chord names take the new size at once.
        [this](int32) {
            // Reads the field and not the argument: the setting has a range in floating point,
            // while the argument is a whole number. This relies on the field holding the new value
            // when the function is called.
            SongEditorSettings::Get().maxChordFontSize = settings.master_track_maximum_font_size;
            if (mSongEditor != nullptr)
                mSongEditor->Invalidate(0);
        },
        "%.0f pt", 8.0f, 80.0f,
        "When displaying master track chords, the font won't be bigger than this setting."));
    add(new PreferenceItem(
        this, &s.newcomp_default_master_track_height, "New Composition", "Default Master Track Height:",
        [this](int32 height) {
            // The handler is optional and an empty one must not be called; without it the height
            // is kept only in the setting.
            if (onMasterTrackHeightChanged)
                onMasterTrackHeightChanged(height);
        },
        "%d pixels", 30, 100, "Set default master track height."));
    // Takes neither options nor a range, only the label and its explanation.
    add(new PreferenceItem(
        this, &s.allow_font_and_style_adjustments, "Experimental Features (Restart Required)",
        "Allow Font And Style Adjustments",
        ":You can set fonts for the UI and chords, and customize the text styles used by the "
        "chords.\nNew settings will appear under Settings / User Interface / Fonts"));
    add(new PreferenceItem(
        this, &s.use_slash_note_for_voicings, "Chords", "Update Chord Slash Note When Voicing Is Set", "No",
        0, "Yes", 1,
        ":It is possible to display the slash (bass) note automatically\nwhen the voicing "
        "has not got the root note in the bass.\nWhen enabled, this option automatically sets "
        "the slash note when the voicing changes."));
    add(new PreferenceItem(this, &s.enable_lock_to_scale_for_all_phrases, "Editing",
                           "Enable 'Lock To Scale' For All Added Phrases", "No", 0, "Yes", 1,
                           ":For better voice leading through the changing chords, it is possible to enable "
                           "'Lock To Scale' automatically."));
    // The values are the counts themselves, so the text and the number of each pair have to be
    // changed together.
    add(new PreferenceItem(
        this, &s.history_keep_last_N_entries, "History", "Number Of Past States Stored", "10", 10, "20", 20,
        "30", 30, "40", 40, "50", 50, "100", 100, "150", 150, "200", 200,
        ":Storing all the previous editing may take lots of disk space especially when VST "
        "plug-ins are used.\nTo limit the disk space you can specify the number of past "
        "states stored."));
    add(new PreferenceItem(this, &s.allow_displaying_two_note_chords, "Chords",
                           "Display 2-Note Chords In Chord Selector", "No", 0, "Yes", 1,
                           ":You can display the 5th chord, or any other 2-note chord in the chord "
                           "selector.\nBy default chords consisting of less than 2 notes are omitted."));
}

namespace {

// Looks the key up by name. kCount stands for no match, so a setting that the model does not know
// is passed over and the whole registry list can be sent through here.
void SetModelSetting(const char* key, int32 value) {
    const ModelSetting which = ModelSettings::Find(key);
    if (which != ModelSetting::kCount)
        ModelSettings::Set(which, value);
}

// The macro in HandSettingsToModel calls this function for every setting in the list. This
// overload and the next let the floating-point and text settings compile there, and do nothing
// with them.
void SetModelSetting(const char*, float) {}
void SetModelSetting(const char*, const CxString&) {}

} // namespace

// Used at loading, and adds two values to the usual hand-over. The length can change in the model
// afterwards; if HandSettingsToModel sent it as well, each later hand-over would put the loaded
// length back over the newer one.
void VARNEditor::ApplyModelSettings() {
    HandSettingsToModel();
    ModelSettings::Set(ModelSetting::kSendMidiClock, prefs.send_midiclk);
    ModelSettings::Set(ModelSetting::kGenLength, prefs.genlength);
}

// Works in two parts: the model settings are set in any case, while the editors' own copies change
// only when the views are held. Open lanes are told only if the note height or the overlap differs
// from before.
void VARNEditor::HandSettingsToModel() {
    // A page's control hands them over from the mouse worker with the views free, its messages from the
    // looper under them. The editors' copies below are read under the views (the lanes are built from
    // them), so they are written under the views too: taken first, before the hand-over's own lock, so
    // that both callers take the two in one order. Without a window nothing reads them meanwhile.
    const UIViewLock views(GetWindow(), UIViewLock::kWait, true);
    // Static, so all calls share it; the guard below lasts until the method returns and keeps two
    // hand-overs from mixing their values.
    static std::mutex handing;
    const std::lock_guard guard(handing);
    // By the full keys: members keep at most 31 characters of theirs.
#define VELLATONE_APPLY_SETTING(kind, key, value) SetModelSetting(#key, settings.key);
    // Runs through the registry list once more, with the type of each field choosing the
    // SetModelSetting overload.
    VELLATONE_MAIN_WINDOW_SETTINGS(VELLATONE_APPLY_SETTING)
#undef VELLATONE_APPLY_SETTING
    ModelSettings::Set(ModelSetting::kChordNotation, prefs.chord_notation);
    ModelSettings::Set(ModelSetting::kGuitarTranspose, prefs.guitxpose);
    // The model gets exactly 0 or 1, whatever non-zero number was stored; the marker setting below
    // is treated alike.
    ModelSettings::Set(ModelSetting::kAutoScale, prefs.autoscal != 0 ? 1 : 0);
    ModelSettings::Set(ModelSetting::kExportChordsAsMarkers, prefs.xprtchordsasmarker != 0 ? 1 : 0);
    // The editors keep copies of the editing rows they draw and act from: those follow too, unless the
    // window refuses its views (it is closing: nothing draws from them any more).
    if (!views.Held())
        return;
    // From here on the views are held, which is what the readers of these shared copies rely on.
    PianoRollSettings& roll = PianoRollSettings::Get();
    roll.noteShape = prefs.noteshp;
    roll.markMiddleC = settings.highlight_c_note != 0;
    roll.showHistoryForPhrases = settings.show_history_for_phrases != 0;
    roll.clickMove = prefs.clickmove != 0;
    roll.deselectOtherPhrases = prefs.deselect_other_phrases != 0;
    roll.reverseWheel = settings.invert_piano_roll_scrolling_direction != 0;
    SongEditorSettings& view = SongEditorSettings::Get();
    view.quickSuggestionPlacement = settings.quick_suggestion_placement;
    // The lanes already open take a new note height or overlap display at once, not at the next start.
    const bool lanesChanged = view.noteHeight != prefs.noteheight2 || view.overlap != prefs.overlap;
    // The comparison above has to come before these two assignments; after them the old and new
    // values would be equal and the open lanes would not be told.
    view.noteHeight = prefs.noteheight2;
    view.overlap = prefs.overlap;
    // Not part of lanesChanged: a new header theme alone ends the method at the next test, without
    // a message to either editor.
    view.trackHeaderTheme = prefs.trkhdr_theme;
    if (!lanesChanged)
        return;
    // The song editor builds its rows again on its context's thread; the phrase editor's roll is told on
    // the window's, under the views.
    if (Context* songEditor = Context::Find("songeditor"))
        songEditor->PostWhat(FourCC("Rege"), true, 0);
    // Only the function is posted, with no data: FollowLaneSettings reads the values when it runs,
    // so after two quick changes both calls apply the latest ones.
    if (UIWindow* window = GetWindow())
        window->PostFieldsWithCallback(FourCC("LnSt"), &VARNEditor::FollowLaneSettings, nullptr, {});
}

// Runs later as a posted callback and uses neither argument. It returns true on every path, also
// when there is nothing left to update.
bool VARNEditor::FollowLaneSettings(void*, CxMessage*) {
    // Read afresh: a quit may have come between the post and now.
    VARNEditor* editor = Instance();
    UIWindow* window = editor != nullptr ? editor->GetWindow() : nullptr;
    // The null check on the window also covers a missing editor, since the line above gives null
    // for both; that is why editor can be used in the second half.
    if (window == nullptr || editor->mPhraseEditorPanel.phraseEditor == nullptr)
        return true;
    PhraseEditorElement* roll = editor->mPhraseEditorPanel.phraseEditor;
    // Taken before the roll is changed. If the window refuses its views, the roll is left alone.
    const UIViewLock views(window);
    if (!views.Held())
        return true;
    // These are the same two preferences that HandSettingsToModel compares; the redraw comes after
    // both, so that it shows them together.
    roll->SetMaxRowHeight(editor->prefs.noteheight2);
    roll->SetOverlapLanes(uint32(editor->prefs.overlap));
    roll->Invalidate(0);
    return true;
}

const PreferenceCollection* VARNEditor::RegisteredSettings() const {
    return PreferenceCollection::Of(this);
}
