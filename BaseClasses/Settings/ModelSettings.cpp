/*
 * Holds the current value of each setting in an array of atomics and its key, default and range in
 * a constant table, both indexed by the enum's number. Get, Set, Default and Key pass through
 * IndexOf, so a number outside the table reads as 0 or an empty key and is ignored on a write. The
 * scoped guard works through Get and Set, so nested guards on one setting must end in reverse
 * order to bring the first value back.
 */
#include "BaseClasses/Settings/ModelSettings.h"

#include <atomic>
#include <cstring>

namespace {

struct SettingInfo {
    const char* key;
    int32 defaultValue;
    int32 minimum;
    int32 maximum;
};

// As the bounds -kAny and kAny it lets through the whole int32 range except INT32_MIN, which Set
// raises by one.
constexpr int32 kAny = 0x7FFFFFFF;

// Rows match ModelSetting by position alone: a new enumerator needs its row at the same place. The
// static_assert below notices a differing count, not two rows in the wrong order.
constexpr SettingInfo kInfo[] = {
    {"base_octave", -1, -2, 0},
    {"chord_notation", 0, 0, 2},
    {"use_utf8_for_sharp_flat", 1, 0, 1},
    {"chord_note_style", 1, -kAny, kAny},
    {"chord_name_style", 32, -kAny, kAny},
    {"chord_inversion_style", 35, -kAny, kAny},
    {"use_slash_note_for_voicings", 1, 0, 1},
    {"enable_lock_to_scale_for_all_phrases", 0, 0, 1},
    {"midi_export_always_use_0_noteoff_velocity", 0, 0, 1},
    {"midi_analysis_allowed_imprecision", 24, 0, 64},
    {"guitxpose", 1, 0, 1},
    {"send_midiclk", 0, 0, 1},
    {"track_convert_phrases_for_drummap_change", 1, 0, 1},
    {"genlength", 1, -kAny, kAny},
    {"add_transpose_to_new_tracks", 0, 0, 2},
    {"add_expression_slider_to_new_tracks", 1, 0, 2},
    {"add_midi_volume_to_new_tracks", 0, 0, 2},
    {"add_midi_pan_to_new_tracks", 0, 0, 2},
    {"xprtchordsasmarker", 0, 0, 1},
    {"history_keep_last_N_entries", 50, 0, kAny},
    {"autoscal", 0, 0, 1},
    {"use_chords_with_relative_notes", 0, 0, 1},
    {"default_track_note_coloring", 139, 0, 255},
    {"default_track_is_phrase_name_displayed", 1, 0, 2},
    {"default_track_are_chord_notes_shown", 1, 0, 1},
    {"default_track_are_chord_notes_editable", 0, 0, 1},
    {"default_track_note_shading_option", 2, 0, 3},
    {"default_track_phrase_shading_option", 2, 0, 2},
    {"default_track_are_note_parameters_shown", 0, 0, 1},
    {"default_track_is_cpe_shown", 0, 0, 1},
    {"default_track_are_all_notes_names_shown", 0, 0, 1},
};
constexpr int32 kSettingCount = static_cast<int32>(ModelSetting::kCount);
static_assert(sizeof(kInfo) / sizeof(kInfo[0]) == kSettingCount);

struct Values {
    std::atomic<int32> value[kSettingCount];
    Values() {
        for (int32 i = 0; i < kSettingCount; ++i)
            value[i].store(kInfo[i].defaultValue, std::memory_order_relaxed);
    }
};

Values& TheValues() {
    // Built on the first call, so code that runs during static construction already finds the
    // defaults.
    static Values values;
    return values;
}

int32 IndexOf(ModelSetting which) {
    const int32 index = static_cast<int32>(which);
    return (index >= 0 && index < kSettingCount) ? index : -1;
}

} // namespace

int32 ModelSettings::Get(ModelSetting which) {
    const int32 index = IndexOf(which);
    return index < 0 ? 0 : TheValues().value[index].load(std::memory_order_relaxed);
}

void ModelSettings::Set(ModelSetting which, int32 value) {
    const int32 index = IndexOf(which);
    if (index < 0)
        return;
    if (value < kInfo[index].minimum)
        value = kInfo[index].minimum;
    if (value > kInfo[index].maximum)
        value = kInfo[index].maximum;
    // Relaxed order suffices for one independent integer, but another thread may see two settings
    // change in either order.
    TheValues().value[index].store(value, std::memory_order_relaxed);
}

int32 ModelSettings::Default(ModelSetting which) {
    const int32 index = IndexOf(which);
    return index < 0 ? 0 : kInfo[index].defaultValue;
}

const char* ModelSettings::Key(ModelSetting which) {
    const int32 index = IndexOf(which);
    return index < 0 ? "" : kInfo[index].key;
}

ModelSetting ModelSettings::Find(const char* key) {
    if (key != nullptr) {
        for (int32 i = 0; i < kSettingCount; ++i) {
            if (std::strcmp(kInfo[i].key, key) == 0)
                return static_cast<ModelSetting>(i);
        }
    }
    return ModelSetting::kCount;
}

void ModelSettings::ResetAll() {
    for (int32 i = 0; i < kSettingCount; ++i)
        TheValues().value[i].store(kInfo[i].defaultValue, std::memory_order_relaxed);
}

// The old value is read in the initialiser list, before the body overwrites it. Set clamps as
// usual: 5 for "chord_notation" is held as 2 until the guard ends.
ScopedModelSetting::ScopedModelSetting(ModelSetting which, int32 value)
    : which_(which), previous_(ModelSettings::Get(which)) {
    ModelSettings::Set(which, value);
}

ScopedModelSetting::~ScopedModelSetting() {
    ModelSettings::Set(which_, previous_);
}
