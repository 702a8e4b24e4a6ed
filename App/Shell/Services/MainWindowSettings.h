/*
 * Builds a plain struct of settings from a single list, so that a setting's type, name and start
 * value are written in one place. The list macro takes another macro, X, and applies it to each
 * entry; the struct passes in one that turns an entry into a member declaration. Other code can
 * pass its own macro to visit the same entries in the same order, which keeps such code in step
 * with the members. An entry added to the list therefore becomes a member without further work in
 * the struct body, but the count beside it is a separate number.
 */
#pragma once
// MainWindowSettings: the main window's self-describing settings, registered as members of the main
// window under their long keys in this order (VARNEditor::RegisterSettings) and loaded and stored as a
// whole. Fields are named by their keys; their start values are the registered defaults.

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

// (kind, key, default): INT int32, FLOAT float, TEXT string.
#define VELLATONE_MAIN_WINDOW_SETTINGS(X)                                                                    \
    X(TEXT, last_midi_export_directory, "")                                                                  \
    X(TEXT, last_audio_export_directory, "")                                                                 \
    X(INT, set_notes_to_nearest_scale_chord_notes, 0)                                                        \
    X(TEXT, custom_tracktemplates_directory, "")                                                             \
    X(TEXT, quick_start_website, "")                                                                         \
    X(INT, send_midi_reset_all_controllers, 1)                                                               \
    X(INT, send_midi_reset_pan, 1)                                                                           \
    X(INT, send_midi_reset_volume, 1)                                                                        \
    X(INT, open_browsers_in_separate_window, 0)                                                              \
    X(INT, open_inspectors_in_separate_window, 0)                                                            \
    X(INT, open_browsers_window_on_top, 0)                                                                   \
    X(INT, open_inspector_windows_on_top, 0)                                                                 \
    X(INT, default_instrument_for_new_tracks, 4)                                                             \
    X(INT, add_midi_volume_to_new_tracks, 0)                                                                 \
    X(INT, add_midi_pan_to_new_tracks, 0)                                                                    \
    X(INT, add_transpose_to_new_tracks, 0)                                                                   \
    X(INT, add_expression_slider_to_new_tracks, 1)                                                           \
    X(INT, font_scaling, 100)                                                                                \
    X(INT, ask_to_apply_changes_to_phrase, 0)                                                                \
    X(INT, default_track_note_coloring, 139)                                                                 \
    X(INT, default_track_is_phrase_name_displayed, 1)                                                        \
    X(INT, default_track_are_chord_notes_shown, 1)                                                           \
    X(INT, default_track_are_chord_notes_editable, 0)                                                        \
    X(INT, default_track_note_shading_option, 2)                                                             \
    X(INT, default_track_phrase_shading_option, 2)                                                           \
    X(INT, default_track_are_note_parameters_shown, 0)                                                       \
    X(INT, default_track_is_cpe_shown, 0)                                                                    \
    X(INT, default_track_are_all_notes_names_shown, 0)                                                       \
    X(INT, midi_import_scale_detection, 0)                                                                   \
    X(INT, midi_chord_buttons_color_scheme, 0)                                                               \
    X(INT, midi_chord_buttons_preview_option, 2)                                                             \
    X(INT, midi_allow_name_editing_for_doubleclick, 0)                                                       \
    X(INT, midi_must_select_next_button_for_midi_in, 0)                                                      \
    X(INT, midi_must_add_new_button_at_the_end, 0)                                                           \
    X(INT, midi_midi_in_is_enabled, 0)                                                                       \
    X(INT, use_utf8_for_sharp_flat, 1)                                                                       \
    X(INT, disable_auto_layout_during_phrase_dragging, 1)                                                    \
    X(INT, highlight_c_note, 1)                                                                              \
    X(INT, allow_copy_paste_between_applications, 0)                                                         \
    X(INT, font_size_delta, 0)                                                                               \
    X(INT, vst_use_relative_sync_to_host, 0)                                                                 \
    X(INT, vst_reset_playback_position_when_relative_sync, 0)                                                \
    X(INT, preview_velocity, 100)                                                                            \
    X(INT, chord_preview_from_c4, 0)                                                                         \
    X(INT, invert_piano_roll_scrolling_direction, 0)                                                         \
    X(INT, vst_editor_windows_always_on_top, 0)                                                              \
    X(INT, send_keystroke_to_vellatone, 1)                                                                   \
    X(INT, midi_analysis_allowed_imprecision, 24)                                                            \
    X(INT, track_convert_phrases_for_drummap_change, 0)                                                      \
    X(INT, base_octave, -1)                                                                                  \
    X(INT, quick_suggestion_placement, 0)                                                                    \
    X(INT, show_markov_melody, 0)                                                                            \
    X(INT, enable_shared_rhythm, 0)                                                                          \
    X(INT, cursor_jumps_to_playback_start_when_stopped, 0)                                                   \
    X(INT, find_closest_match_for_chords_mt, 1)                                                              \
    X(INT, find_closest_match_for_chords, 1)                                                                 \
    X(INT, midi_export_always_use_0_noteoff_velocity, 0)                                                     \
    X(INT, show_history_for_phrases, 0)                                                                      \
    X(FLOAT, master_track_maximum_font_size, 32.0f)                                                          \
    X(INT, newcomp_default_master_track_height, 40)                                                          \
    X(INT, chord_note_style, 1)                                                                              \
    X(INT, chord_name_style, 32)                                                                             \
    X(INT, chord_inversion_style, 35)                                                                        \
    X(INT, allow_font_and_style_adjustments, 0)                                                              \
    X(INT, use_slash_note_for_voicings, 1)                                                                   \
    X(INT, enable_lock_to_scale_for_all_phrases, 0)                                                          \
    X(INT, history_keep_last_N_entries, 50)                                                                  \
    X(INT, use_chords_with_relative_notes, 0)                                                                \
    X(INT, db_display, 3)                                                                                    \
    X(INT, voicing_track_note_shading, 0)                                                                    \
    X(INT, voicing_track_show_all_note_names, 0)                                                             \
    X(INT, voicing_track_chord_preview, 3)                                                                   \
    X(INT, voicing_track_explanation_displayed, 0)                                                           \
    X(INT, allow_displaying_two_note_chords, 0)

// These three names are completed by pasting the entry's kind onto the common prefix, so the word
// in the list and the ending here must match exactly. A new kind of setting needs its own line
// here, or the member declaration made from it will not compile. They may stand below the list
// because macros are expanded where they are used, and the first use is inside the struct. INT
// serves on/off switches as well as sizes, styles and signed numbers such as base_octave, which
// starts at -1; the type sets no narrower range.
#define VELLATONE_SETTING_TYPE_INT int32
// Used by a single entry, master_track_maximum_font_size, whose default carries the f suffix to
// match the type.
#define VELLATONE_SETTING_TYPE_FLOAT float
// Four entries are of this kind: three directories and a website. They make the struct more than a
// block of numbers, so copy it by assignment and not byte by byte.
#define VELLATONE_SETTING_TYPE_TEXT CxString

// Members are declared, and so initialised, in list order. A default-constructed object already
// holds the start values, with no loading step needed. Since the members follow the list, moving
// an entry changes the layout, and an initialiser that gives values by position would then fill
// different members; setting members by name avoids that. Two entries with the same key would
// declare the same member twice and fail to compile.
struct MainWindowSettings {
    // Must equal the number of entries in the list: 69 INT, 4 TEXT and 1 FLOAT make 74. It is
    // written by hand and nothing in this struct compares it with the list, so change it together
    // with any entry added or removed.
    static constexpr int32 kCount = 74;

// Turns X(INT, font_scaling, 100) into "int32 font_scaling{100};" and X(TEXT, quick_start_website,
// "") into "CxString quick_start_website{""};". The key is used as the member's name, so it has to
// be a valid identifier. The braces refuse narrowing, so an INT entry with a default of 1.5 would
// not compile. The paste takes the kind as it is spelled, without expanding it first, so a macro
// that happens to be called INT or TEXT elsewhere does not alter the result.
#define VELLATONE_DECLARE_SETTING(kind, key, value) VELLATONE_SETTING_TYPE_##kind key{value};
    // No semicolon follows, because each expanded entry ends with its own. The helper macro is
    // needed just for this expansion and is undefined after it, while the list and the type macros
    // stay defined for whoever includes the header.
    VELLATONE_MAIN_WINDOW_SETTINGS(VELLATONE_DECLARE_SETTING)
#undef VELLATONE_DECLARE_SETTING
};
