// The main window's short preference keys: read one by one with their defaults and rules, written one by
// one in a fixed order, besides the settings registry, which is loaded and stored as a whole.
#include "App/Shell/VARNEditor.h"

#include "App/Shell/Pages/AppearanceSettingsPage.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/HelpTimer.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/Folders.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// One whole-number preference: the text it is stored under, the value taken when the store has
// none, and a pointer to the field of EditorPreferences. The member pointer lets LoadShortKeys and
// StoreShortKeys reach the field from the key alone, without a branch per key.
struct IntKey {
    const char* key;
    int32 defaultValue;
    int32 EditorPreferences::*field;
};

// The macro makes both the key text and the member pointer from one name, so renaming a field also
// renames its stored key, and values saved under the old name are no longer found.
constexpr IntKey kIntKeys[] = {
#define VELLATONE_INT_KEY(key, value) {#key, value, &EditorPreferences::key},
    VELLATONE_INT_PREFERENCES(VELLATONE_INT_KEY)
#undef VELLATONE_INT_KEY
};

// Compares the whole text, case included, and returns the first match. The readInt helper in
// LoadShortKeys uses the result without a test, so a key passed to it has to stand in
// VELLATONE_INT_PREFERENCES.
const IntKey* FindIntKey(const char* key) {
    for (const IntKey& entry : kIntKeys)
        if (std::strcmp(entry.key, key) == 0)
            return &entry;
    // StoreShortKeys relies on null here: a key that neither its named branches nor this table
    // knows is then passed over without a write.
    return nullptr;
}

// The store keys of one preview channel, followed by the two default texts that previewTexts falls
// back on. Port, channel, gain and state have their defaults at the place where they are read.
struct PreviewKeys {
    const char* port;
    const char* channel;
    const char* group;
    const char* instrument;
    const char* gain;
    const char* state;
    const char* defaultGroup;
    const char* defaultInstrument;
};

// Row i belongs to prefs.previews[i], and the rows are also picked by kChordPreview,
// kScalePreview, kRhythmPreview and kBassPreview, so their order has to agree with those
// constants.
constexpr PreviewKeys kPreviewKeys[EditorPreferences::kPreviewCount] = {
    {"cp_midiport", "cp_midich", "chordpreviewgroup", "chordpreviewinstrument", "chordpreviewgain",
     "chordpreviewstate", "DERoviv.oz2", "Piano"},
    {"sc_midiport", "sc_midich", "scalepreviewgroup", "scalepreviewinstrument", "scalepreviewgain",
     "scalepreviewstate", "DERoviv.oz2", "Piano"},
    {"rh_midiport", "rh_midich", "rhythmpreviewgroup", "rhythmpreviewinstrument", "rhythmpreviewgain",
     "rhythmpreviewstate", "QVClick.sf2", "Click"},
    {"ba_midiport", "ba_midich", "basspreviewgroup", "basspreviewinstrument", "basspreviewgain",
     "basspreviewstate", "DERoviv.oz2", "Piano"},
};

// The texts of fixed-size fields keep at most size - 1 bytes.
std::string Cut(const char* text, size_t size) {
    // A null text counts as an empty one, which lets callers pass the result of OptionalText
    // directly.
    std::string kept(text != nullptr ? text : "");
    // The size counts a closing zero byte: with a size of 8, a text of 10 bytes is cut to 7. It
    // has to be at least 1, since 0 - 1 wraps round to the largest size_t and nothing would be
    // cut.
    if (kept.size() > size - 1)
        kept.resize(size - 1);
    return kept;
}

// The text of a key that is present, without adding anything; null when absent.
const char* OptionalText(const CxSettings& store, const char* key) {
    // Null separates an absent key from one stored as an empty text. That matters where the two
    // are treated differently, as for hostapi: absent takes the default, empty stays empty.
    const char* text = nullptr;
    return store.FindString(key, &text, 0) == kCxOk ? text : nullptr;
}

// The stored keys of the short preferences, in the order they are written.
constexpr const char* kStoreOrder[] = {
    "cp_midiport",
    "sc_midiport",
    "rh_midiport",
    "ba_midiport",
    "cp_midich",
    "sc_midich",
    "rh_midich",
    "ba_midich",
    "basspreviewgroup",
    "basspreviewinstrument",
    "basslowestnote",
    "scalepreviewinstrument",
    "chordpreviewinstrument",
    "rhythmpreviewinstrument",
    "rhythmpreviewgroup",
    "scalepreviewgroup",
    "chordpreviewgroup",
    "chordpreviewgain",
    "chordpreviewstate",
    "scalepreviewgain",
    "scalepreviewstate",
    "rhythmpreviewgain",
    "rhythmpreviewstate",
    "basspreviewgain",
    "basspreviewstate",
    "ui_font",
    "ui_chord_font",
    "midiin",
    "midiout",
    "hostapi",
    "audiodevice",
    "samplerate",
    "millisecs",
    "audiomidilatency",
    "previousASIObuffersize",
    "asiochannel",
    "firsttime",
    "firsttimeV2",
    "soundfonts",
    "vstiplugins",
    "transpose_mode",
    "move_mode",
    "resize_mode",
    "snap",
    "grid",
    "rgrid",
    "start_timecode",
    "pesnap",
    "pegrid",
    "pebeatwidthoption",
    "pe_chord_color_option",
    "pe_chord_show_all_notes_option",
    "pe_chord_sort_option",
    "pe_chord_count_option",
    "pe_show_parameters",
    "pe_play_chords",
    "pe_play_n_times_option",
    "pe_auto_extend_phrase",
    "pe_color_notes",
    "pe_show_all_keyboard_notes",
    "pe_shade_chord_notes",
    "pe_shade_scale_notes",
    "pe_algo",
    "new_chord_naming_convention",
    "sf2_reverb",
    "sf2_chorus",
    "sf2_gain",
    "master_gain",
    "vstidir",
    "sf2dir",
    "compdir",
    "audiodir",
    "varia_apply_at_least_one",
    "varia_allow_multiple",
    "enable_help",
    "deselect_other_phrases",
    "chord_notation",
    "num_recent",
    "open_last",
    "auto_save",
    "histvsti",
    "last_comp",
    "noteheight2",
    "midiaddtodb",
    "midireplace",
    "PRPinst",
    "CPcolor",
    "CPsort",
    "CPshowall",
    "CPnumchd",
    "CPshowhdr",
    "MRECConvert2Par",
    "MRECAlgo",
    "MRECreplmtc",
    "MRECReplaceChords",
    "MRECPPAdjustOffset",
    "MRECPPConvBPM",
    "MRECJoinChords",
    "MRECAddQ",
    "ALowestBass",
    "lastver",
    "autohide",
    "notepreview",
    "phrasepreview",
    "enablepreview",
    "setGM",
    "MRECrecCC",
    "sf2_1",
    "sf2_2",
    "sf2_3",
    "sf2_4",
    "sf2usercpiano",
    "useappsnap4frag",
    "snapcursor",
    "clickmove",
    "complexhist",
    "overlap",
    "trkhdr_theme",
    "userelchd",
    "disablescrl",
    "mupal",
    "dmuc",
    "updlastchk",
    "updchkint",
    "custphr",
    "custrhyt",
    "resetxpose",
    "customvstexe",
    "usethisexe",
    "vstsendkeys",
    "vstontop",
    "sendallnoff",
    "compstaterestored",
    "pe_persist",
    "pe_autoinc",
    "helpdly",
    "genlength",
    "guitxpose",
    "openvstiw",
    "autoscal",
    "noteshp",
    "velo0dhue",
    "velo127dhue",
    "velo0sat",
    "velo64sat",
    "velo128sat",
    "velo0bri",
    "velo64bri",
    "velo128bri",
    "storebrws",
    "rec_midistart",
    "rec_midispp",
    "send_midistart",
    "send_midi_spp",
    "send_midiclk",
    "new_deflen",
    "new_defbeat",
    "new_deftmp",
    "new_defnochd",
    "new_deftrk",
    "new_defnewtrk",
    "xprtchordsasmarker",
    "moved2ownASIO",
};
// The first keys of the list, written by the standalone instance only.
constexpr int32 kPreviewKeyCount = 25;

// DeriveGreyPalette subtracts 32 from 88 % of this value, so it has to be at least 37; at 36 the
// result would be 31 - 32 = -1, which wraps to 255 in a uint8.
constexpr uint8 kBaseGrey = 230;

} // namespace

// Exact, case-sensitive match with the two spellings that mean no device. Null and the empty text
// give false, so a caller has to deal with an unset name itself, as ChoosesMidiInput does.
bool EditorPreferences::NamesNoMidiDevice(const char* name) {
    return name != nullptr && (std::strcmp(name, "None") == 0 || std::strcmp(name, "<None>") == 0);
}

// An input is chosen only when the name is neither empty nor one of the two texts for none; the
// length test is needed because NamesNoMidiDevice answers false for an empty name.
bool EditorPreferences::ChoosesMidiInput() const {
    return midiin.Length() > 0 && !NamesNoMidiDevice(midiin.Text());
}

// The steps depend on their order: LoadShortKeys already uses a registry setting, and
// ApplyModelSettings reads both the registry and the short preferences. The result is 0 in every
// case, so it does not tell a caller whether anything was loaded.
int32 VARNEditor::LoadPreferences(bool altHeld) {
    if (gApplication != nullptr)
        gApplication->ReportProgress(CxString("Loading preferences..."), CxString(""));
    // Without a store the preferences, the palette and the model settings all stay as they are.
    if (mSettings == nullptr)
        return 0;
    // Fills the registered members, among them font_size_delta, which LoadShortKeys reads to set
    // the base font size.
    LoadMembersFromMessage(mSettings);
    DeriveGreyPalette();
    LoadShortKeys(altHeld);
    // Has to come last: it passes on values such as send_midiclk, genlength and guitxpose, which
    // LoadShortKeys has only just read.
    ApplyModelSettings();
    return 0;
}

// Fills the twenty entries of prefs.greys from kBaseGrey alone, reading nothing from the store.
// Later entries are computed from earlier ones, so the steps have to keep their order.
void VARNEditor::DeriveGreyPalette() {
    // The base grey, a darker one, the base again, seven shades of it, those eight lightened 40 % towards
    // white, then black and a dark grey.
    const float shades[7] = {0.96f, 0.92f, 0.88f, 0.84f, 0.80f, 0.76f, 0.72f};
    uint8 values[20] = {};
    values[0] = kBaseGrey;
    // With the base of 230: 230 * 0.88 = 202.4, cut to 202, less 32 gives 170. The cast to int32
    // comes first so that the subtraction works on the whole number.
    values[1] = uint8(int32(float(kBaseGrey) * 0.88f) - 32);
    values[2] = kBaseGrey;
    // The conversion drops the fraction: 230 * 0.96 = 220.8 gives 220, and the last shade, 230 *
    // 0.72 = 165.6, gives 165.
    for (int32 i = 0; i < 7; ++i)
        values[3 + i] = uint8(float(kBaseGrey) * shades[i]);
    // Reads entries 2 to 9, the base and its seven shades, and writes entries 10 to 17, so no
    // source is overwritten before it is used.
    for (int32 i = 0; i < 8; ++i) {
        const float shade = float(values[2 + i]);
        // Moves the shade 40 % of its distance to 255: 230 becomes 230 + 25 * 0.4 = 240, and 165
        // becomes 165 + 90 * 0.4 = 201. The result cannot pass 255.
        values[10 + i] = uint8(shade + (255.0f - shade) * 0.4f);
    }
    values[18] = 0;
    values[19] = 100;
    // Each grey is repeated in the three colour bytes below a full alpha byte: 170 becomes
    // 0xFFAAAAAA.
    for (int32 i = 0; i < 20; ++i)
        prefs.greys[i] = 0xFF000000u | (uint32(values[i]) << 16) | (uint32(values[i]) << 8) | values[i];
}

// Reads the short keys into prefs and applies limits and fixed values right after the reads they
// concern. The store is used without a test, so mSettings has to be set; LoadPreferences returns
// early when it is not.
void VARNEditor::LoadShortKeys(bool altHeld) {
    CxSettings& store = *mSettings;
    EditorPreferences& p = prefs;
    auto readInt = [&](const char* key) {
        const IntKey* entry = FindIntKey(key);
        // The default comes from the table, so a new whole-number preference needs an entry in the
        // macro list, its name in one of the lists below and, to be written back, its name in
        // kStoreOrder.
        p.*(entry->field) = store.GetInt32(key, entry->defaultValue);
    };
    auto readInts = [&](std::initializer_list<const char*> keys) {
        for (const char* key : keys)
            readInt(key);
    };
    // For texts whose default is empty: an absent key and a stored empty text give the same
    // result.
    auto text = [&](const char* key) -> CxString {
        const char* found = OptionalText(store, key);
        return CxString(found != nullptr ? found : "");
    };
    // The fallback is used only when the key is absent. A stored path of kFolderSize bytes or more
    // is shortened to kFolderSize - 1.
    auto folder = [&](const char* key, const std::string& fallback) {
        return Cut(store.GetString(key, fallback.c_str()), EditorPreferences::kFolderSize);
    };
    // Resolves group and instrument as a pair. An instrument stored without a group is kept and
    // gets the default group; a group stored without an instrument is dropped. For the rhythm
    // channel with only a group stored, the result is "QVClick.sf2" and "Click".
    auto previewTexts = [&](int32 index) {
        PreviewChannel& channel = p.previews[index];
        const PreviewKeys& keys = kPreviewKeys[index];
        const char* group = OptionalText(store, keys.group);
        channel.group = group != nullptr ? group : keys.defaultGroup;
        const char* instrument = OptionalText(store, keys.instrument);
        if (instrument != nullptr) {
            channel.instrument = instrument;
        } else {
            // A name without its instrument is no choice: the channel takes its default instrument.
            channel.instrument = keys.defaultInstrument;
            channel.group = keys.defaultGroup;
        }
    };

    // This key is not in kStoreOrder, so StoreShortKeys leaves its stored value untouched.
    readInt("uibasecolor");
    p.ui_font = text("ui_font");
    p.ui_chord_font = text("ui_chord_font");
    p.midiin = text("midiin");
    p.midiout = text("midiout");
    for (int32 i = 0; i < EditorPreferences::kPreviewCount; ++i)
        p.previews[i].port = Cut(OptionalText(store, kPreviewKeys[i].port), PreviewChannel::kPortSize);
    for (int32 i = 0; i < EditorPreferences::kPreviewCount; ++i)
        p.previews[i].channel = store.GetInt32(kPreviewKeys[i].channel, 1);
    previewTexts(EditorPreferences::kChordPreview);
    for (int32 i = 0; i < EditorPreferences::kPreviewCount; ++i)
        p.previews[i].gain = store.GetFloat(kPreviewKeys[i].gain, 1.0f);
    for (int32 i = 0; i < EditorPreferences::kPreviewCount; ++i) {
        const void* state = nullptr;
        int32 size = 0;
        PreviewChannel& channel = p.previews[i];
        // Presence is recorded apart from the bytes: a key stored with size 0 sets hasState and
        // still leaves the state empty.
        channel.hasState = store.GetRaw(kPreviewKeys[i].state, &state, &size) == kCxOk;
        const auto* bytes = static_cast<const uint8*>(state);
        // Copies the bytes into the channel's own vector, so the state no longer depends on the
        // pointer the store gave. When the key is absent or the size is not positive, the range is
        // empty and a state held before is cleared.
        channel.state.assign(bytes, bytes + (channel.hasState && size > 0 ? size : 0));
    }
    previewTexts(EditorPreferences::kScalePreview);
    previewTexts(EditorPreferences::kRhythmPreview);
    readInts({"chordpreviewoptions", "scalepreviewoptions"});
    // Negative values become 0; the same holds for the scale options below.
    p.chordpreviewoptions = p.chordpreviewoptions > 0 ? p.chordpreviewoptions : 0;
    p.scalepreviewoptions = p.scalepreviewoptions > 0 ? p.scalepreviewoptions : 0;

    const char* hostApi = OptionalText(store, "hostapi");
    // Only an absent key gives "ALSA". With the Alt key held, the end of this method replaces
    // whatever was read here.
    p.hostapi = hostApi != nullptr ? hostApi : "ALSA";
    p.audiodevice = text("audiodevice");
    readInts({"samplerate", "asiochannel", "millisecs", "previousASIObuffersize", "audiomidilatency"});
    // 0 stands for the device's own value.
    for (int32* value : {&p.samplerate, &p.asiochannel, &p.millisecs})
        *value = *value >= 0 ? *value : 0;
    // A negative latency becomes 0. Of the five numbers read together above,
    // previousASIObuffersize is the one taken without a limit.
    p.audiomidilatency = p.audiomidilatency > 0 ? p.audiomidilatency : 0;

    readInts({"transpose_mode",
              "move_mode",
              "resize_mode",
              "snap",
              "grid",
              "rgrid",
              "start_timecode",
              "pesnap",
              "pegrid",
              "pebeatwidthoption",
              "pe_chord_color_option",
              "pe_chord_show_all_notes_option",
              "pe_chord_sort_option",
              "pe_chord_count_option",
              "pe_show_parameters",
              "pe_play_chords",
              "pe_play_n_times_option",
              "pe_auto_extend_phrase",
              "pe_color_notes",
              "pe_show_all_keyboard_notes",
              "pe_shade_chord_notes",
              "pe_shade_scale_notes",
              "pe_algo",
              "new_chord_naming_convention"});
    // Anything below 10, negative values included, is replaced: a stored 3 becomes 139, while 10
    // stays 10.
    if (p.pe_color_notes < 10)
        p.pe_color_notes = 139;
    readInts({"sf2_reverb", "sf2_chorus"});
    p.sf2_gain = store.GetFloat("sf2_gain", 0.3f);
    p.master_gain = store.GetFloat("master_gain", 0.7f);
    readInts(
        {"varia_apply_at_least_one", "varia_allow_multiple", "deselect_other_phrases", "chord_notation"});
    // A hosted instance skips this read, so the field keeps the value it had before.
    if (!mHosted)
        readInt("sf2usercpiano");
    previewTexts(EditorPreferences::kBassPreview);
    p.previews[EditorPreferences::kBassPreview].gain = store.GetFloat("basspreviewgain", 1.0f);
    readInt("basslowestnote");

    // One lookup serves as the default for all four folders, so on a first start they are the
    // same.
    const std::string data = Folders::DataFolder();
    p.vstidir = folder("vstidir", data);
    p.sf2dir = folder("sf2dir", data);
    p.compdir = folder("compdir", data);
    p.audiodir = folder("audiodir", data);
    p.previewTarget = -1;
    readInts({"enable_help", "num_recent", "open_last", "auto_save", "histvsti", "noteheight2"});
    p.last_comp = Cut(store.GetString("last_comp", "Composer Name"), EditorPreferences::kComposerSize);
    readInts({"midiaddtodb", "midireplace"});
    // Overrides the value just read: the field starts at 0 in every run, whatever was stored, and
    // the next store writes what it holds by then.
    p.midiaddtodb = 0;
    readInts({"PRPinst", "CPcolor", "CPsort", "CPshowall", "CPnumchd", "CPshowhdr", "MRECConvert2Par",
              "MRECAlgo", "MRECreplmtc", "MRECReplaceChords", "MRECPPAdjustOffset", "MRECPPConvBPM",
              "MRECJoinChords", "MRECAddQ", "ALowestBass"});
    // Keeps the version text found in the store. StoreShortKeys writes its own literal and not
    // this field, so after a store the field still holds what was there at loading.
    p.lastver = Cut(store.GetString("lastver", "v1.0"), EditorPreferences::kVersionSize);
    readInts({"autohide", "notepreview", "phrasepreview", "enablepreview", "setGM", "MRECrecCC",
              "useappsnap4frag", "snapcursor", "clickmove", "complexhist", "overlap", "trkhdr_theme",
              "userelchd", "disablescrl", "mupal", "dmuc", "updlastchk", "updchkint", "resetxpose"});
    // As with midiaddtodb, the stored number has no effect; each load sets 20.
    p.dmuc = 20;
    // The null default keeps an absent key apart from a stored text; both an absent key and an
    // empty text end as an empty path.
    const char* player = store.GetString("customvstexe", nullptr);
    p.customvstexe = player != nullptr ? Cut(player, EditorPreferences::kFolderSize) : std::string();
    readInts({"usethisexe",   "vstsendkeys",   "vstontop",    "sendallnoff",    "compstaterestored",
              "pe_persist",   "pe_autoinc",    "helpdly",     "genlength",      "guitxpose",
              "openvstiw",    "autoscal",      "noteshp",     "velo0dhue",      "velo127dhue",
              "velo0sat",     "velo64sat",     "velo128sat",  "velo0bri",       "velo64bri",
              "velo128bri",   "rec_midistart", "rec_midispp", "send_midistart", "send_midi_spp",
              "send_midiclk", "new_deflen"});
    // The pop-up help waits as the user chose in an earlier run; a value beyond the choices changes nothing.
    SetHelpDelay(p.helpdly);
    // Choice 0 gives 500, 1 gives 1000 and 2 gives 2000. For any other number helpDelay keeps its
    // earlier value, while helpdly itself stays as read and is stored again unchanged.
    if (p.helpdly >= 0 && p.helpdly <= 2)
        p.helpDelay = p.helpdly == 0 ? 500 : p.helpdly * 1000;
    // Set without reading the store, though the key is written by StoreShortKeys.
    p.storebrws = 1;
    readInts(
        {"new_defbeat", "new_deftmp", "new_defnochd", "new_deftrk", "new_defnewtrk", "xprtchordsasmarker"});
    // Reduces any non-zero value to 1; StoreShortKeys and HandSettingsToModel apply the same rule.
    p.xprtchordsasmarker = p.xprtchordsasmarker != 0 ? 1 : 0;
    // The custom library folders, read again by the start-up; kept here so the store writes them back.
    p.custphr = text("custphr");
    p.custrhyt = text("custrhyt");

    // A registry setting, valid here because LoadPreferences loads the members first. With 0 the
    // font engine keeps the base size it has.
    if (settings.font_size_delta != 0)
        CxFontEngine::Instance()->SetBaseSize(settings.font_size_delta);
    // Font files named on the appearance page; empty keeps the built-in family.
    if (p.ui_font.Length() > 0)
        CxFontEngine::Instance()->RegisterFunction("system", p.ui_font);
    if (p.ui_chord_font.Length() > 0)
        CxFontEngine::Instance()->RegisterFunction("chord", p.ui_chord_font);
    // Stands after the read of hostapi so that it wins over the stored choice for this run.
    // StoreShortKeys writes whatever hostapi holds when it is called.
    if (altHeld) {
        p.startedWithoutAudio = true;
        p.hostapi = "None";
    }
}

// Puts the registry, the short keys and the colour table into the store in memory. It does not
// call Save; StorePreferencesAndSave adds that step.
void VARNEditor::StorePreferences() {
    if (mSettings == nullptr)
        return;
    // The registry goes to the preference message of "app", which is the store once attached; before
    // that, straight to the store, so that it is never written where no file keeps it.
    CxMessage* target = mAppContext != nullptr && mAppContext->Preferences() != nullptr
                            ? mAppContext->Preferences()
                            : static_cast<CxMessage*>(mSettings);
    {
        // Held for the registry loop only: the enclosing block ends before StoreShortKeys, which
        // therefore runs without this guard.
        CxSettings::Guard guard(CxSettings::SharedLock());
        for (int32 i = 0; i < CountMembers(); ++i) {
            const ObjectMember* member = MemberAt(i);
            // The collection can hold members of other kinds; only plain values have an address
            // and a type that can be written here.
            if (member->kind != kMemberValue)
                continue;
            // The old entry goes first, so that the name ends with just the value added below and
            // an earlier type under it does not linger.
            target->RemoveName(member->name);
            // The type decides how the address is read, so it has to match the field given at
            // registration. The Register overloads cover exactly these three types.
            switch (member->BaseType()) {
            case kMemberTypeInt32:
                target->AddInt32(member->name, *static_cast<const int32*>(member->address));
                break;
            case kMemberTypeFloat:
                target->AddFloat(member->name, *static_cast<const float*>(member->address));
                break;
            case kMemberTypeString:
                target->AddString(member->name, *static_cast<const CxString*>(member->address));
                break;
            default:
                break;
            }
        }
    }
    // Writes to mSettings directly, also when the registry above went to the message of the
    // application context.
    StoreShortKeys();
    if (ColorManager* colors = ColorManager::Instance())
        StoreColorTable(*mSettings, *colors);
}

int32 VARNEditor::StorePreferencesAndSave() {
    StorePreferences();
    // Returns -1 when there is no store, otherwise the result of Save.
    return mSettings != nullptr ? mSettings->Save() : -1;
}

// A plug-in playing a preview keeps its gain and its state (read from the plug-in's thread) for the next
// start; any other instrument has neither. An empty state keeps the one stored before.
void VARNEditor::StorePreviewPlugin(int32 slot, const char* key, bool gain) {
    // Asks the preview slot what it is playing now. Without a plug-in there, the method returns
    // before writing, so the gain and state from an earlier run stay in the store.
    VSTiInstance* plugin = mPreviews.At(slot).GetVSTi();
    InstrumentSources* sources = InstrumentSources::Current();
    if (plugin == nullptr || mSettings == nullptr)
        return;
    // The gain comes from the running plug-in, not from the gain that LoadShortKeys put in
    // prefs.previews. It needs no instrument sources, hence the return before they are used.
    if (gain) {
        mSettings->SetFloat(key, plugin->gain);
        return;
    }
    std::vector<uint8> state;
    // All three conditions have to hold before the key is touched; a failed read thus keeps the
    // stored state just as an empty one does.
    if (sources != nullptr && sources->GetPluginState(plugin, state) && !state.empty())
        mSettings->SetRaw(key, state.data(), int32(state.size()));
}

// Walks kStoreOrder and finds the source of each key in three stages: the preview table, the named
// branches, then the whole-number table. A key missing from kStoreOrder is not written, even if a
// branch exists for it. The caller has to make sure that mSettings is set.
void VARNEditor::StoreShortKeys() {
    CxSettings& store = *mSettings;
    const EditorPreferences& p = prefs;
    // Values the model may have changed since they were loaded.
    const int32 genLength = ModelSettings::Get(ModelSetting::kGenLength);
    // Both values are taken from ModelSettings and not from prefs, because prefs still holds what
    // was loaded.
    const int32 guitarTranspose = ModelSettings::Get(ModelSetting::kGuitarTranspose);
    // A hosted instance starts at index 25, "ui_font", and leaves the preview keys and
    // basslowestnote as stored. A key added to or removed from that first group requires the same
    // change in kPreviewKeyCount.
    const int32 first = mHosted ? kPreviewKeyCount : 0;
    for (int32 k = first; k < int32(sizeof(kStoreOrder) / sizeof(kStoreOrder[0])); ++k) {
        const char* key = kStoreOrder[k];
        bool done = false;
        for (int32 i = 0; i < EditorPreferences::kPreviewCount && !done; ++i) {
            const PreviewKeys& keys = kPreviewKeys[i];
            const PreviewChannel& channel = p.previews[i];
            // Assumes a match and takes it back in the last branch, so that the loop ends at the
            // first channel that owns the key.
            done = true;
            if (std::strcmp(key, keys.port) == 0)
                store.SetString(key, channel.port.c_str());
            else if (std::strcmp(key, keys.channel) == 0)
                store.SetInt32(key, channel.channel);
            else if (std::strcmp(key, keys.group) == 0)
                store.SetString(key, channel.group.Text());
            else if (std::strcmp(key, keys.instrument) == 0)
                store.SetString(key, channel.instrument.Text());
            else if (std::strcmp(key, keys.gain) == 0 || std::strcmp(key, keys.state) == 0)
                StorePreviewPlugin(i, key, std::strcmp(key, keys.gain) == 0);
            else
                done = false;
        }
        // basslowestnote stands among the preview keys but belongs to no channel, so it passes
        // this test and reaches the whole-number table at the end.
        if (done)
            continue;
        // Makes the comparisons below compare text; with the bare pointers, == would compare
        // addresses.
        const std::string name(key);
        // The named branches have to come before the lookup in the whole-number table. genlength,
        // guitxpose and xprtchordsasmarker are in that table too, and the lookup would write their
        // plain prefs fields instead of the model's values or the reduced 0 or 1.
        if (name == "ui_font")
            store.SetString(key, p.ui_font.Text());
        else if (name == "ui_chord_font")
            store.SetString(key, p.ui_chord_font.Text());
        else if (name == "midiin")
            store.SetString(key, p.midiin.Text());
        else if (name == "midiout")
            store.SetString(key, p.midiout.Text());
        else if (name == "hostapi")
            store.SetString(key, p.hostapi.Text());
        else if (name == "audiodevice")
            store.SetString(key, p.audiodevice.Text());
        else if (name == "firsttime" || name == "firsttimeV2" || name == "moved2ownASIO")
            store.SetInt32(key, 0);
        else if (name == "sf2_1" || name == "sf2_2" || name == "sf2_3" || name == "sf2_4")
            store.SetInt32(key, 1);
        else if (name == "soundfonts") {
            // Without a synthesiser the stored list stays as it is.
            if (SF2Synth* synth = SF2Synth::Existing()) {
                // The synthesiser fills a fresh message, which then goes into the store as one
                // nested value under the key.
                CxMessage list;
                synth->StoreSoundFontList(&list);
                store.SetMessage(key, list);
            }
        } else if (name == "vstiplugins") {
            // Follows the rule of the sound fonts: without a roster the stored plug-in list is not
            // replaced by an empty one.
            if (VSTiRoster* roster = VSTiRoster::Existing()) {
                CxMessage list;
                roster->StorePluginList(&list);
                store.SetMessage(key, list);
            }
        } else if (name == "sf2_gain")
            store.SetFloat(key, p.sf2_gain);
        else if (name == "master_gain")
            store.SetFloat(key, p.master_gain);
        else if (name == "vstidir")
            store.SetString(key, p.vstidir.c_str());
        else if (name == "sf2dir")
            store.SetString(key, p.sf2dir.c_str());
        else if (name == "compdir")
            store.SetString(key, p.compdir.c_str());
        else if (name == "audiodir")
            store.SetString(key, p.audiodir.c_str());
        else if (name == "last_comp")
            store.SetString(key, p.last_comp.c_str());
        else if (name == "lastver")
            store.SetString(key, "3.64");
        else if (name == "custphr")
            store.SetString(key, p.custphr.Text());
        else if (name == "custrhyt")
            store.SetString(key, p.custrhyt.Text());
        else if (name == "customvstexe")
            store.SetString(key, p.customvstexe.c_str());
        else if (name == "storebrws")
            store.SetInt32(key, p.storebrws);
        else if (name == "genlength")
            store.SetInt32(key, genLength);
        else if (name == "guitxpose")
            store.SetInt32(key, guitarTranspose);
        else if (name == "xprtchordsasmarker")
            store.SetInt32(key, p.xprtchordsasmarker != 0 ? 1 : 0);
        else if (const IntKey* entry = FindIntKey(key))
            store.SetInt32(key, p.*(entry->field));
    }
}

void VARNEditor::RefreshAppearanceList() {
    UIWindow* window = GetWindow();
    ColorManager* colors = ColorManager::Instance();
    // The lock is tried last, so this return is taken without holding it; each path past this line
    // has to reach UnlockViews.
    if (window == nullptr || colors == nullptr || !window->LockViews())
        return;
    // The cast gives null when the window has no such view or it is of another type; then only the
    // lock is released.
    if (auto* list = dynamic_cast<UIListView*>(window->FindView("colrlist"))) {
        // Drawing stays off while the rows are refreshed and has to be turned on again before the
        // views are unlocked.
        window->EnableDrawing(false);
        RefreshAppearanceRows(list, *colors);
        window->EnableDrawing(true);
    }
    window->UnlockViews();
}
