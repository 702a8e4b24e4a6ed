/*
 * Moves small option records between their fields and a preference message, one key per field. The
 * Read methods pass the field's present value as the default, so whatever the record held
 * beforehand is what a missing key yields. The Write methods replace the stored values through the
 * same keys. Both directions go through the helpers at the top, except for the metronome's gain
 * and state, which have rules of their own.
 */
#include "App/Shell/Services/InspectorOptions.h"

#include "CORVEX/UtilityKit/CxMessage.h"

#include <algorithm>

namespace {

// The stored value, or the default, which is then written so the message holds every option.
int32 ReadInt(CxMessage& preferences, const char* key, int32 defaultValue) {
    int32 value = 0;
    // Index 0 asks for the first value under the key. The lookup also has to succeed as an int32;
    // otherwise the name is removed before the default is added, so that the default becomes the
    // first value.
    if (preferences.FindInt32(key, &value, 0) == kCxOk)
        return value;
    preferences.RemoveName(key);
    preferences.AddInt32(key, defaultValue);
    return defaultValue;
}

uint8 ReadFlag(CxMessage& preferences, const char* key, uint8 defaultValue) {
    // Any non-zero number becomes 1: a stored 5 reads as 1, while the message keeps the 5 until
    // Write replaces it.
    return ReadInt(preferences, key, defaultValue) != 0 ? 1 : 0;
}

float ReadFloat(CxMessage& preferences, const char* key, float defaultValue) {
    float value = 0.0f;
    if (preferences.FindFloat(key, &value, 0) == kCxOk)
        return value;
    preferences.RemoveName(key);
    preferences.AddFloat(key, defaultValue);
    return defaultValue;
}

CxString ReadText(CxMessage& preferences, const char* key, const CxString& defaultValue) {
    const char* text = nullptr;
    if (preferences.FindString(key, &text, 0) == kCxOk)
        return CxString(text);
    preferences.RemoveName(key);
    preferences.AddString(key, defaultValue);
    return defaultValue;
}

void WriteInt(CxMessage& preferences, const char* key, int32 value) {
    // Removing the name first makes this a replacement: the readers look at index 0, so an older
    // value left in front would win over the new one.
    preferences.RemoveName(key);
    preferences.AddInt32(key, value);
}

void WriteFloat(CxMessage& preferences, const char* key, float value) {
    preferences.RemoveName(key);
    preferences.AddFloat(key, value);
}

void WriteText(CxMessage& preferences, const char* key, const CxString& value) {
    preferences.RemoveName(key);
    preferences.AddString(key, value);
}

} // namespace

void MasterTrackOptions::Read(CxMessage& preferences) {
    openprgb = ReadFlag(preferences, "openprgb", openprgb);
    remrepch = ReadFlag(preferences, "remrepch", remrepch);
    keeprhy = ReadInt(preferences, "keeprhy", keeprhy);
}

void MasterTrackOptions::Write(CxMessage& preferences) const {
    // The uint8 flags are widened and stored as int32, the type ReadFlag looks up through ReadInt.
    WriteInt(preferences, "openprgb", openprgb);
    WriteInt(preferences, "remrepch", remrepch);
    WriteInt(preferences, "keeprhy", keeprhy);
}

void StructureOptions::Read(CxMessage& preferences) {
    show_timecode = ReadInt(preferences, "show_timecode", show_timecode);
    show_length = ReadInt(preferences, "show_length", show_length);
}

void StructureOptions::Write(CxMessage& preferences) const {
    WriteInt(preferences, "show_timecode", show_timecode);
    WriteInt(preferences, "show_length", show_length);
}

void NoteOptions::Read(CxMessage& preferences) {
    quantize_option = ReadInt(preferences, "quantize_option", quantize_option);
    adjust_start = ReadInt(preferences, "adjust_start", adjust_start);
    adjust_duration = ReadInt(preferences, "adjust_duration", adjust_duration);
}

void NoteOptions::Write(CxMessage& preferences) const {
    WriteInt(preferences, "quantize_option", quantize_option);
    WriteInt(preferences, "adjust_start", adjust_start);
    WriteInt(preferences, "adjust_duration", adjust_duration);
}

// The clamp changes the field but not the message: a stored primarytime of 9 becomes 4 here, and
// the message holds 9 until Write puts the 4 there. The two ranges do not overlap, and the
// defaults 2 and 8 lie inside them.
void TimelineOptions::Read(CxMessage& preferences) {
    // The primary display shows a beat format, the secondary one a time format, whatever was stored.
    primarytime = std::clamp(ReadInt(preferences, "primarytime", primarytime), 0, 4);
    secondarytime = std::clamp(ReadInt(preferences, "secondarytime", secondarytime), 5, 12);
    displaybars = ReadInt(preferences, "displaybars", displaybars);
    displaystruc = ReadInt(preferences, "displaystruc", displaystruc);
}

void TimelineOptions::Write(CxMessage& preferences) const {
    WriteInt(preferences, "primarytime", primarytime);
    WriteInt(preferences, "secondarytime", secondarytime);
    WriteInt(preferences, "displaybars", displaybars);
    WriteInt(preferences, "displaystruc", displaystruc);
}

void TransportOptions::Read(CxMessage& preferences) {
    rec2newtrk = ReadInt(preferences, "rec2newtrk", rec2newtrk);
}

void TransportOptions::Write(CxMessage& preferences) const {
    WriteInt(preferences, "rec2newtrk", rec2newtrk);
}

// Set phraseEditor before calling this, since it decides whether tempo and sig are read. The
// channel and the two notes are stored as int32 and narrowed to the field's type here.
void MetronomeOptions::Read(CxMessage& preferences) {
    vst_channel = uint8(ReadInt(preferences, "vst_channel", vst_channel));
    // Without the flag the two keys are neither read nor given defaults, so the song's message
    // does not gain them from here.
    if (phraseEditor) {
        tempo = ReadFloat(preferences, "tempo", tempo);
        sig = ReadInt(preferences, "sig", sig);
    }
    strong_note = int16(ReadInt(preferences, "strong_note", strong_note));
    weak_note = int16(ReadInt(preferences, "weak_note", weak_note));
    strong_velocity = ReadInt(preferences, "strong_velocity", strong_velocity);
    weak_velocity = ReadInt(preferences, "weak_velocity", weak_velocity);
    instr_grp = ReadText(preferences, "instr_grp", instr_grp);
    instr_nam = ReadText(preferences, "instr_nam", instr_nam);
    // Looked up directly and not through ReadFloat, which would store the default when the key is
    // missing. Here a missing gain leaves both the field and the message as they were.
    float gain = 0.0f;
    if (preferences.FindFloat("metronomegain", &gain, 0) == kCxOk)
        metronomegain = gain;
    const void* state = nullptr;
    uint32 size = 0;
    if (preferences.FindData("metronomestate", kPreferenceBufferType, &state, &size, 0) == kCxOk) {
        const auto* bytes = static_cast<const uint8*>(state);
        // The bytes are copied into the vector, so the record does not depend on the message's
        // buffer afterwards. A missing state leaves the vector unchanged.
        metronomestate.assign(bytes, bytes + size);
    }
}

void MetronomeOptions::Write(CxMessage& preferences) const {
    WriteInt(preferences, "vst_channel", vst_channel);
    if (phraseEditor) {
        WriteFloat(preferences, "tempo", tempo);
        WriteInt(preferences, "sig", sig);
    }
    WriteInt(preferences, "strong_note", strong_note);
    WriteInt(preferences, "weak_note", weak_note);
    WriteInt(preferences, "strong_velocity", strong_velocity);
    WriteInt(preferences, "weak_velocity", weak_velocity);
    WriteText(preferences, "instr_grp", instr_grp);
    WriteText(preferences, "instr_nam", instr_nam);
    // Read fills the gain and state whether or not isPlugin is set, but they are written back only
    // when it is, so the flag must be set before the record is written.
    if (!isPlugin)
        return;
    WriteFloat(preferences, "metronomegain", metronomegain);
    // An empty vector does not erase a stored state; the earlier bytes stay under the key.
    if (!metronomestate.empty()) {
        preferences.RemoveName("metronomestate");
        preferences.AddData("metronomestate", kPreferenceBufferType, metronomestate.data(),
                            uint32(metronomestate.size()));
    }
}
