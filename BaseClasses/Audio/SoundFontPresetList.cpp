/*
 * Lists a SoundFont's presets by loading the file into a throwaway FluidSynth synthesiser, walking
 * the font's preset iteration and copying each name, bank and program into the caller's list. The
 * settings object is made first and must outlive the synthesiser built on it, so teardown runs in
 * the reverse order.
 */
#include "BaseClasses/Audio/SoundFontPresetList.h"

#include <fluidsynth.h>

fluid_settings_t* NewSoundFontReaderSettings() {
    fluid_settings_t* settings = new_fluid_settings();
    if (settings == nullptr)
        return nullptr;
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    return settings;
}

bool ListSoundFontPresets(const char* path, std::vector<SoundFontPresetInfo>& out) {
    if (path == nullptr || fluid_is_soundfont(path) == 0)
        return false;
    // Only the names are wanted: the sample data stays on disk.
    fluid_settings_t* settings = NewSoundFontReaderSettings();
    if (settings == nullptr)
        return false;
    fluid_synth_t* synth = new_fluid_synth(settings);
    bool loaded = false;
    if (synth != nullptr) {
        // The 0 leaves the channels' presets unassigned, since nothing is played here.
        const int id = fluid_synth_sfload(synth, path, 0);
        fluid_sfont_t* font = id != FLUID_FAILED ? fluid_synth_get_sfont_by_id(synth, id) : nullptr;
        if (font != nullptr) {
            loaded = true;
            fluid_sfont_iteration_start(font);
            for (fluid_preset_t* preset = fluid_sfont_iteration_next(font); preset != nullptr;
                 preset = fluid_sfont_iteration_next(font)) {
                const char* name = fluid_preset_get_name(preset);
                // The name is copied into a std::string because FluidSynth's pointer dies with the
                // synthesiser below.
                out.push_back({name != nullptr ? name : "", fluid_preset_get_banknum(preset),
                               fluid_preset_get_num(preset)});
            }
        }
        delete_fluid_synth(synth);
    }
    delete_fluid_settings(settings);
    return loaded;
}
