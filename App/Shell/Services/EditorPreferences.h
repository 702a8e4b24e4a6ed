#pragma once
// EditorPreferences: the main window's short preference keys, read one by one with their defaults and
// rules at start-up and written one by one in a fixed order. The int32 keys are fields named by their
// keys; the lists below give each one's load default (the field's start value, except where a load rule
// says otherwise).

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// (key, load default) of every int32 short key.
#define VELLATONE_INT_PREFERENCES(X)                                                                         \
    X(uibasecolor, int32(0xFFD8D8D8))                                                                        \
    X(chordpreviewoptions, 0)                                                                                \
    X(scalepreviewoptions, 0)                                                                                \
    X(samplerate, -1)                                                                                        \
    X(asiochannel, -1)                                                                                       \
    X(millisecs, -1)                                                                                         \
    X(previousASIObuffersize, -1)                                                                            \
    X(audiomidilatency, 0)                                                                                   \
    X(transpose_mode, 2)                                                                                     \
    X(move_mode, 0)                                                                                          \
    X(resize_mode, 1)                                                                                        \
    X(snap, 256)                                                                                             \
    X(grid, 256)                                                                                             \
    X(rgrid, 2)                                                                                              \
    X(start_timecode, 0)                                                                                     \
    X(pesnap, 64)                                                                                            \
    X(pegrid, 64)                                                                                            \
    X(pebeatwidthoption, 2)                                                                                  \
    X(pe_chord_color_option, 2)                                                                              \
    X(pe_chord_show_all_notes_option, 0)                                                                     \
    X(pe_chord_sort_option, 0)                                                                               \
    X(pe_chord_count_option, 2)                                                                              \
    X(pe_show_parameters, 1)                                                                                 \
    X(pe_play_chords, 0)                                                                                     \
    X(pe_play_n_times_option, 0)                                                                             \
    X(pe_auto_extend_phrase, 1)                                                                              \
    X(pe_color_notes, 1)                                                                                     \
    X(pe_show_all_keyboard_notes, 0)                                                                         \
    X(pe_shade_chord_notes, 1)                                                                               \
    X(pe_shade_scale_notes, 1)                                                                               \
    X(pe_algo, 3)                                                                                            \
    X(new_chord_naming_convention, 3)                                                                        \
    X(sf2_reverb, 1)                                                                                         \
    X(sf2_chorus, 1)                                                                                         \
    X(varia_apply_at_least_one, 1)                                                                           \
    X(varia_allow_multiple, 1)                                                                               \
    X(deselect_other_phrases, 1)                                                                             \
    X(chord_notation, 0)                                                                                     \
    X(sf2usercpiano, 1)                                                                                      \
    X(basslowestnote, 36)                                                                                    \
    X(enable_help, 1)                                                                                        \
    X(num_recent, 10)                                                                                        \
    X(open_last, 1)                                                                                          \
    X(auto_save, 1)                                                                                          \
    X(histvsti, 1)                                                                                           \
    X(noteheight2, 16)                                                                                       \
    X(midiaddtodb, 1)                                                                                        \
    X(midireplace, 0)                                                                                        \
    X(PRPinst, -1)                                                                                           \
    X(CPcolor, 2)                                                                                            \
    X(CPsort, 0)                                                                                             \
    X(CPshowall, 1)                                                                                          \
    X(CPnumchd, 2)                                                                                           \
    X(CPshowhdr, 1)                                                                                          \
    X(MRECConvert2Par, 0)                                                                                    \
    X(MRECAlgo, 3)                                                                                           \
    X(MRECreplmtc, 0)                                                                                        \
    X(MRECReplaceChords, 0)                                                                                  \
    X(MRECPPAdjustOffset, 0)                                                                                 \
    X(MRECPPConvBPM, 0)                                                                                      \
    X(MRECJoinChords, 0)                                                                                     \
    X(MRECAddQ, 0)                                                                                           \
    X(ALowestBass, 48)                                                                                       \
    X(autohide, 0)                                                                                           \
    X(notepreview, 255)                                                                                      \
    X(phrasepreview, 255)                                                                                    \
    X(enablepreview, 1)                                                                                      \
    X(setGM, 1)                                                                                              \
    X(MRECrecCC, 1)                                                                                          \
    X(useappsnap4frag, 0)                                                                                    \
    X(snapcursor, 1)                                                                                         \
    X(clickmove, 1)                                                                                          \
    X(complexhist, 0)                                                                                        \
    X(overlap, 2)                                                                                            \
    X(trkhdr_theme, 1)                                                                                       \
    X(userelchd, 1)                                                                                          \
    X(disablescrl, 0)                                                                                        \
    X(mupal, 0)                                                                                              \
    X(dmuc, 7)                                                                                               \
    X(updlastchk, 0)                                                                                         \
    X(updchkint, 0)                                                                                          \
    X(resetxpose, 1)                                                                                         \
    X(usethisexe, 1)                                                                                         \
    X(vstsendkeys, 3)                                                                                        \
    X(vstontop, 0)                                                                                           \
    X(sendallnoff, 0)                                                                                        \
    X(compstaterestored, 65535)                                                                              \
    X(pe_persist, 0)                                                                                         \
    X(pe_autoinc, 0)                                                                                         \
    X(helpdly, 2)                                                                                            \
    X(genlength, 1)                                                                                          \
    X(guitxpose, 1)                                                                                          \
    X(openvstiw, 0)                                                                                          \
    X(autoscal, 0)                                                                                           \
    X(noteshp, 1)                                                                                            \
    X(velo0dhue, 0)                                                                                          \
    X(velo127dhue, 0)                                                                                        \
    X(velo0sat, 50)                                                                                          \
    X(velo64sat, 24)                                                                                         \
    X(velo128sat, 255)                                                                                       \
    X(velo0bri, 38)                                                                                          \
    X(velo64bri, 255)                                                                                        \
    X(velo128bri, 255)                                                                                       \
    X(rec_midistart, 0)                                                                                      \
    X(rec_midispp, 0)                                                                                        \
    X(send_midistart, 0)                                                                                     \
    X(send_midi_spp, 0)                                                                                      \
    X(send_midiclk, 0)                                                                                       \
    X(new_deflen, 4)                                                                                         \
    X(new_defbeat, 4)                                                                                        \
    X(new_deftmp, 120)                                                                                       \
    X(new_defnochd, 0)                                                                                       \
    X(new_deftrk, 300)                                                                                       \
    X(new_defnewtrk, 200)                                                                                    \
    X(xprtchordsasmarker, 0)

// One of the four preview channels (chord, scale, rhythm, bass).
struct PreviewChannel {
    // Longest MIDI port name kept.
    static constexpr size_t kPortSize = 132;

    std::string port;
    int32 channel = 1;
    CxString group;
    CxString instrument;
    float gain = 1.0f;
    // The saved plug-in state, when the settings hold one.
    bool hasState = false;
    std::vector<uint8_t> state;
};

struct EditorPreferences {
    // Fixed field sizes of the texts (the longest text kept is one less).
    static constexpr size_t kFolderSize = 1024;
    static constexpr size_t kComposerSize = 256;
    static constexpr size_t kVersionSize = 16;

    enum Preview { kChordPreview, kScalePreview, kRhythmPreview, kBassPreview, kPreviewCount };

#define VELLATONE_DECLARE_PREFERENCE(key, value) int32 key = value;
    VELLATONE_INT_PREFERENCES(VELLATONE_DECLARE_PREFERENCE)
#undef VELLATONE_DECLARE_PREFERENCE

    PreviewChannel previews[kPreviewCount];
    CxString ui_font;
    CxString ui_chord_font;
    CxString midiin;
    CxString midiout;
    CxString hostapi;
    CxString audiodevice;
    float sf2_gain = 0.3f;
    float master_gain = 0.7f;
    std::string vstidir;
    std::string sf2dir;
    std::string compdir;
    std::string audiodir;
    std::string customvstexe;
    std::string last_comp = "Composer Name";
    std::string lastver = "v1.0";
    // The custom phrase and rhythm library folders the start-up reads and the store writes back.
    CxString custphr;
    CxString custrhyt;
    // Written as "storebrws".
    int32 storebrws = 0;
    // Set when the program was started with Alt held: no audio for this run.
    bool startedWithoutAudio = false;
    // The help tooltips' delay chosen by "helpdly", in milliseconds.
    int32 helpDelay = 2000;
    // Whose instrument auditions notes: a track index, or -1 to -4 the preview channels.
    int32 previewTarget = -1;
    // The twenty opaque greys of the interface palette, as 0xAARRGGBB.
    uint32 greys[20] = {};

    // A "midiin" or "midiout" name that opens no device: "None", the settings page's choice, or
    // "<None>", the settings file's. An empty name is no choice yet: the start-up opens the first device.
    static bool NamesNoMidiDevice(const char* name);
    // Whether "midiin" names a device to open, so the chord entry needs no pointer to the MIDI settings.
    bool ChoosesMidiInput() const;
};
