#pragma once
// Process-wide settings that the music model reads at every call, so a change takes effect at once. The
// application shell registers them in its settings registry under their keys and writes them; the model
// only reads. Values are atomic because the audio thread reads some while the user interface sets them.

#include "CORVEX/UtilityKit/CxTypes.h"

enum class ModelSetting : int32 {
    kBaseOctave,                          // "base_octave": octave number of MIDI note 0 in text (0, -1, -2)
    kChordNotation,                       // "chord_notation": 0 automatic, 1 sharps only, 2 flats only
    kUseUtf8ForSharpFlat,                 // "use_utf8_for_sharp_flat"
    kChordNoteStyle,                      // "chord_note_style"
    kChordNameStyle,                      // "chord_name_style"
    kChordInversionStyle,                 // "chord_inversion_style"
    kUseSlashNoteForVoicings,             // "use_slash_note_for_voicings"
    kEnableLockToScaleForAllPhrases,      // "enable_lock_to_scale_for_all_phrases"
    kMidiExportAlwaysUse0NoteoffVelocity, // "midi_export_always_use_0_noteoff_velocity"
    kMidiAnalysisAllowedImprecision,      // "midi_analysis_allowed_imprecision", 0..64 (1/1024 beat)
    kGuitarTranspose,                     // "guitxpose" (a settings-file key)
    kSendMidiClock,                       // "send_midiclk": song renders carry MIDI timing clocks
    kConvertDrumNotesOnMapChange,         // "track_convert_phrases_for_drummap_change"
    kGenLength,                           // "genlength": new generated phrases, 1-99 bars, 100 + n beats
    // The new-track defaults: 0 off, 1 on, 2 on and shown as a lane.
    kAddTransposeToNewTracks,        // "add_transpose_to_new_tracks"
    kAddExpressionSliderToNewTracks, // "add_expression_slider_to_new_tracks"
    kAddMidiVolumeToNewTracks,       // "add_midi_volume_to_new_tracks"
    kAddMidiPanToNewTracks,          // "add_midi_pan_to_new_tracks"
    kExportChordsAsMarkers,          // "xprtchordsasmarker": MIDI exports carry the chords as markers
    kHistoryKeepLastNEntries,        // "history_keep_last_N_entries": past versions a history write keeps
    kAutoScale,                      // "autoscal": the scale library offers the chord-following "Auto" scale
    kUseChordsWithRelativeNotes, // "use_chords_with_relative_notes": the chord library loads relative chords
    // What a new track shows (its view options; a track read from a file keeps its own).
    kDefaultTrackNoteColoring,        // "default_track_note_coloring": 11-13, + 128 for velocity or accent
    kDefaultTrackPhraseNameDisplay,   // "default_track_is_phrase_name_displayed": 0 none, 1 names, 2
                                      // articulations
    kDefaultTrackChordNotesShown,     // "default_track_are_chord_notes_shown"
    kDefaultTrackChordNotesEditable,  // "default_track_are_chord_notes_editable"
    kDefaultTrackNoteShading,         // "default_track_note_shading_option": 0 none .. 3 out-of-scale notes
    kDefaultTrackPhraseShading,       // "default_track_phrase_shading_option": 0 none, 1 selected, 2 all
    kDefaultTrackNoteParametersShown, // "default_track_are_note_parameters_shown"
    kDefaultTrackCpeShown,            // "default_track_is_cpe_shown": the phrase envelope on the piano roll
    kDefaultTrackAllNoteNamesShown,   // "default_track_are_all_notes_names_shown"
    kCount
};

class ModelSettings {
public:
    static int32 Get(ModelSetting which);
    // Values outside a setting's range are clamped into it.
    static void Set(ModelSetting which, int32 value);
    static int32 Default(ModelSetting which);
    static const char* Key(ModelSetting which);
    // The setting with that key, or kCount when there is none.
    static ModelSetting Find(const char* key);
    static void ResetAll();

    static int32 BaseOctave() { return Get(ModelSetting::kBaseOctave); }
    static int32 ChordNotation() { return Get(ModelSetting::kChordNotation); }
    static bool UseUtf8ForSharpFlat() { return Get(ModelSetting::kUseUtf8ForSharpFlat) != 0; }
};

// Sets a value for the lifetime of the guard and restores the old one afterwards (tests, previews).
class ScopedModelSetting {
public:
    ScopedModelSetting(ModelSetting which, int32 value);
    ~ScopedModelSetting();
    ScopedModelSetting(const ScopedModelSetting&) = delete;
    ScopedModelSetting& operator=(const ScopedModelSetting&) = delete;

private:
    ModelSetting which_;
    int32 previous_;
};
