#pragma once
// The MIDI import page's chord preview as the chord selector's buttons: one group, spelled and coloured in
// the scale chosen on the page, and the options field beside it, whose choices are kept in the main
// window's settings given here.

#include "CORVEX/UtilityKit/CxTypes.h"

struct MidiImportHost;

namespace MidiImportChordPreview {

// The main window's "midi_chord_buttons_color_scheme", "midi_chord_buttons_preview_option",
// "midi_allow_name_editing_for_doubleclick", "midi_must_select_next_button_for_midi_in",
// "midi_must_add_new_button_at_the_end" and "midi_midi_in_is_enabled", in that order.
struct Settings {
    int32* values[6] = {};
};

// The group code the preview's buttons are registered under.
inline constexpr uint32 kGroupCode = FourCC("impo");

// Fills the host's preview services; they share one group and settings record as long as the host lives.
void Install(MidiImportHost& host, const Settings& settings);

} // namespace MidiImportChordPreview
