/*
 * Ties the plug-in roster to the settings, the instrument library and the main window. Starting
 * builds the roster from the stored list and gives it its hooks and options; stopping saves the
 * list before the roster goes. In between, commands pass through the two message handlers, the
 * second of which forwards an open-editor command to the first. The handlers and the stop path ask
 * VSTiRoster for the existing roster and leave plug-ins alone when there is none.
 */
#include "App/Shell/Hosting/PluginHosting.h"
#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/MainWindowSettings.h"
#include "App/Shell/Services/ShellServices.h"
#include "CORVEX/UtilityKit/CxString.h"

#include "BaseClasses/Libraries/InstrumentCategory.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Plugins/VSTiHostCallback.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Plugins/VSTiMenus.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Session/LibraryLoader.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/Folders.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr const char* kClosingText = "Deleting VST helper...";

// Adapts ClassifyPresetName, which writes the category into a character array, to a callback that
// fills a CxString. The array is zeroed first, so the category becomes empty text when nothing is
// written to it.
void ClassifyPreset(const char* name, int32* function, CxString* category, int32* chord) {
    char text[kInstrumentCategorySize] = {};
    ClassifyPresetName(name, 0, function, text, chord);
    category->SetTo(text);
}

// The data folder's "Settings" folder, made when missing so that the list can be stored.
std::string SettingsFolder() {
    return Folders::DataFolder() + "/Settings";
}

// Runs after a rescan as well as at shutdown, so a changed list reaches the settings without
// waiting for the end of the run.
void StorePluginList(CxSettings& settings, const VSTiRoster& roster) {
    CxMessage list;
    roster.StorePluginList(&list);
    settings.SetMessage(kPluginListKey, list);
}

} // namespace

void StartPluginHosting(CxSettings& settings, CxLooper* mainWindow) {
    CxMessage list;
    // GetMessage returns 0 when the key is found. Otherwise the roster gets a null pointer, not
    // the empty message, as the sign that nothing was stored.
    VSTiRoster* roster = VSTiRoster::Get(settings.GetMessage(kPluginListKey, &list) == 0 ? &list : nullptr);
    // The lookup, the classifier and the folder are set before LoadPluginInstruments, so they are
    // in place while the library loads.
    roster->SetPluginLookup(&InstrumentDB::LookupPlugin);
    roster->SetPresetClassifier(&ClassifyPreset);
    if (gInstrumentDB)
        roster->SetInstrumentFolder(gInstrumentDB->Folder());
    LoadPluginInstruments();
    // These three values stand only when there is no ShellServices. Absent keys give 0, 1 and 0.
    roster->openEditorOnLoad = uint32(settings.GetInt32(kOpenEditorOnLoadKey, 0));
    roster->editorKeyMask = uint32(settings.GetInt32(kEditorKeysKey, 1));
    roster->editorsAlwaysOnTop = settings.GetInt32(kEditorsOnTopKey, 0) != 0;
    // Once the main window's preferences are loaded, they are what the user set (the registry keeps 31
    // characters of its keys, so its file keys differ from the full ones above).
    ShellServices* editor = ShellServices::Current();
    if (editor != nullptr) {
        roster->openEditorOnLoad = uint32(editor->Preferences().openvstiw);
        roster->editorKeyMask = uint32(editor->WindowSettings().send_keystroke_to_vellatone);
        roster->editorsAlwaysOnTop = editor->WindowSettings().vst_editor_windows_always_on_top != 0;
    }
    const std::string data = Folders::DataFolder();
    // The data folder is also the default, so an absent key and a key that holds the data folder
    // take the same branch. Any other text counts as a chosen folder and is kept.
    const char* folder = settings.GetString(kPluginFolderKey, data.c_str());
    if (folder && data == folder) {
        CxString usual;
        ProbeDefaultVSTiFolder(&usual);
        // When the probe finds nothing, the setting stays as it is and a later start can probe
        // again. A folder that is found also goes into the loaded preferences, so that they agree
        // with the settings.
        if (usual.Length() > 0) {
            settings.SetString(kPluginFolderKey, usual.Text());
            if (editor != nullptr)
                editor->Preferences().vstidir = usual.Text();
        }
    }
    roster->SetMainWindow(mainWindow);
}

void StopPluginHosting(CxSettings& settings) {
    VSTiRoster* roster = VSTiRoster::Existing();
    if (!roster)
        return;
    // The list is stored first, while the roster still exists. The main window is detached before
    // the instances close, and the roster is deleted last.
    StorePluginList(settings, *roster);
    if (gApplication)
        gApplication->ReportProgress(CxString(kClosingText), CxString(""));
    roster->SetMainWindow(nullptr);
    roster->CloseAllInstances();
    VSTiRoster::Delete();
}

void StartPluginHosting(CxLooper* mainWindow) {
    CxSettings settings(kSettingsFileName, SettingsFolder().c_str(), true);
    StartPluginHosting(settings, mainWindow);
}

void StopPluginHosting() {
    CxSettings settings(kSettingsFileName, SettingsFolder().c_str(), true);
    StopPluginHosting(settings);
}

bool HandlePluginHostingMessage(const CxMessage& message) {
    VSTiRoster* roster = VSTiRoster::Existing();
    if (!roster)
        return false;
    if (message.what == kVstOpenEditor) {
        // The main window hears of the program changes made in the editor (kVstProgramNotice).
        void* pointer = nullptr;
        ShellServices* editor = ShellServices::Current();
        // The listener is added before the roster opens the editor, so that the first program
        // change made there is heard. An unknown instance gets no listener, but the command still
        // goes to the roster, whose answer is returned.
        if (editor != nullptr && editor->GetWindow() != nullptr &&
            message.FindPointer("vsti", &pointer) == 0 && pointer != nullptr &&
            roster->ContainsInstance(static_cast<VSTiInstance*>(pointer)))
            static_cast<VSTiInstance*>(pointer)->AddListener(editor->GetWindow(), editor);
        return roster->HandlePluginCommand(message);
    }
    if (message.what != kVstRescan)
        return false;
    CxSettings settings(kSettingsFileName, SettingsFolder().c_str(), true);
    // The message is const, so missing options are added to a copy. An option that the message
    // carries wins over the settings.
    CxMessage request(message);
    int32 value = 0;
    if (request.FindInt32(kOneInstanceKey, &value) != 0)
        request.AddInt32(kOneInstanceKey, settings.GetInt32(kOneInstanceKey, 0));
    if (request.FindInt32(kCreateFilesKey, &value) != 0)
        request.AddInt32(kCreateFilesKey, settings.GetInt32(kCreateFilesKey, 0));
    std::vector<std::string> added;
    // If the roster refuses the command, nothing is loaded or stored. Otherwise the new instrument
    // files are loaded before RefreshPluginList runs.
    if (!roster->HandlePluginCommand(request, &added))
        return false;
    if (gInstrumentDB)
        for (const std::string& path : added)
            gInstrumentDB->LoadInstrumentFileOf(path.c_str(), 1);
    StorePluginList(settings, *roster);
    if (ShellServices* editor = ShellServices::Current())
        editor->RefreshPluginList();
    return true;
}

bool HandleMainWindowPluginMessage(ShellServices* editor, CxMessage* message) {
    if (editor == nullptr || message == nullptr)
        return false;
    if (message->what == kVstOpenEditor)
        return HandlePluginHostingMessage(*message);
    if (message->what != kVstProgramNotice && message->what != kVstGainMessage)
        return false;
    void* pointer = nullptr;
    VSTiRoster* roster = VSTiRoster::Existing();
    // The pointer comes from a message and its instance may have been closed since, so the roster
    // is asked before it is dereferenced. True here means that the message is used up, though
    // nothing was done.
    if (message->FindPointer("vsti", &pointer) != kCxOk || pointer == nullptr || roster == nullptr ||
        !roster->ContainsInstance(static_cast<VSTiInstance*>(pointer)))
        return true;
    auto* instance = static_cast<VSTiInstance*>(pointer);
    if (message->what == kVstGainMessage) {
        float gain = 0.0f;
        // NaN would pass through std::clamp, since it compares false with both bounds, so values
        // that are not finite leave the gain unchanged. Of the others, 6.0 becomes 4.0 and -1.0
        // becomes 0.0.
        if (message->FindFloat("value", &gain) == kCxOk && std::isfinite(gain))
            instance->gain = std::clamp(gain, 0.0f, kMaxInstanceGain);
        return true;
    }
    // Another listener's notice (an instrument picker's) is not this window's.
    void* cookie = nullptr;
    if (message->FindPointer("cookie", &cookie) != kCxOk || cookie != editor)
        return false;
    // A plug-in that names its programs by MIDI program is followed through those names instead.
    if (instance->hasMidiProgramNames)
        return true;
    char program[128] = {};
    instance->GetProgramName(program, int32(sizeof program));
    program[sizeof program - 1] = '\0';
    Song* song = editor->LockCurrentSong();
    if (song == nullptr)
        return true;
    Track* owner = nullptr;
    // The first track that uses the instance is taken; later tracks that share it are left alone.
    for (int32 i = 0; owner == nullptr && i < song->CountTracks(); ++i)
        if (Track* track = song->TrackAt(i); track != nullptr && track->GetInstrument().GetVSTi() == instance)
            owner = track;
    std::string chosen;
    if (owner != nullptr && gInstrumentDB != nullptr) {
        const Record2* record = owner->GetInstrument().record;
        // Without a record, a group or an instrument of the program's name, chosen stays empty.
        // The track is then unchanged, with no history step and no event.
        const char* group = record != nullptr ? gInstrumentDB->GroupOfRecord(record) : nullptr;
        if (Instrument* found = group != nullptr ? gInstrumentDB->FindInstrument(group, program) : nullptr) {
            // The track keeps its channel; the instance may be another one from here on.
            owner->SetInstrument(found, -1);
            chosen = found->name.Text();
        }
    }
    // Pairs with the successful LockCurrentSong, so no return may be put between the two. The name
    // was copied into chosen because the history step is written after the unlock.
    ShellServices::UnlockSong(song);
    if (chosen.empty())
        return true;
    editor->AddHistoryStep(("VSTi preset changed to '" + chosen + "'").c_str());
    if (Context* app = editor->ApplicationContext())
        app->RaiseEvent("TrackPropertiesChanged", nullptr, owner, 0, nullptr, false);
    return true;
}
