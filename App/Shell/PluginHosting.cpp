#include "App/Shell/PluginHosting.h"
#include "App/Shell/VARNEditor.h"

#include "BaseClasses/Libraries/InstrumentCategory.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Plugins/VSTiMenus.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Session/LibraryLoader.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Platform/Folders.h"

#include <string>
#include <vector>

namespace {

constexpr const char* kClosingText = "Deleting VST helper...";

void ClassifyPreset(const char* name, int32* function, CxString* category, int32* chord) {
    char text[kInstrumentCategorySize] = {};
    ClassifyPresetName(name, 0, function, text, chord);
    category->SetTo(text);
}

// The data folder's "Settings" folder, made when missing so that the list can be stored.
std::string SettingsFolder() {
    return Folders::DataFolder() + "/Settings";
}

void StorePluginList(CxSettings& settings, const VSTiRoster& roster) {
    CxMessage list;
    roster.StorePluginList(&list);
    settings.SetMessage(kPluginListKey, list);
}

} // namespace

void StartPluginHosting(CxSettings& settings, CxLooper* mainWindow) {
    CxMessage list;
    VSTiRoster* roster = VSTiRoster::Get(settings.GetMessage(kPluginListKey, &list) == 0 ? &list : nullptr);
    roster->SetPluginLookup(&InstrumentDB::LookupPlugin);
    roster->SetPresetClassifier(&ClassifyPreset);
    if (gInstrumentDB)
        roster->SetInstrumentFolder(gInstrumentDB->Folder());
    LoadPluginInstruments();
    roster->openEditorOnLoad = uint32(settings.GetInt32(kOpenEditorOnLoadKey, 0));
    roster->editorKeyMask = uint32(settings.GetInt32(kEditorKeysKey, 1));
    roster->editorsAlwaysOnTop = settings.GetInt32(kEditorsOnTopKey, 0) != 0;
    // Once the main window's preferences are loaded, they are what the user set (the registry keeps 31
    // characters of its keys, so its file keys differ from the full ones above).
    VARNEditor* editor = VARNEditor::Instance();
    if (editor != nullptr) {
        roster->openEditorOnLoad = uint32(editor->prefs.openvstiw);
        roster->editorKeyMask = uint32(editor->settings.send_keystroke_to_vellatone);
        roster->editorsAlwaysOnTop = editor->settings.vst_editor_windows_always_on_top != 0;
    }
    const std::string data = Folders::DataFolder();
    const char* folder = settings.GetString(kPluginFolderKey, data.c_str());
    if (folder && data == folder) {
        CxString usual;
        ProbeDefaultVSTiFolder(&usual);
        if (usual.Length() > 0) {
            settings.SetString(kPluginFolderKey, usual.Text());
            if (editor != nullptr)
                editor->prefs.vstidir = usual.Text();
        }
    }
    roster->SetMainWindow(mainWindow);
}

void StopPluginHosting(CxSettings& settings) {
    VSTiRoster* roster = VSTiRoster::Existing();
    if (!roster)
        return;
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
    if (message.what == kVstOpenEditor)
        return roster->HandlePluginCommand(message);
    if (message.what != kVstRescan)
        return false;
    CxSettings settings(kSettingsFileName, SettingsFolder().c_str(), true);
    CxMessage request(message);
    int32 value = 0;
    if (request.FindInt32(kOneInstanceKey, &value) != 0)
        request.AddInt32(kOneInstanceKey, settings.GetInt32(kOneInstanceKey, 0));
    if (request.FindInt32(kCreateFilesKey, &value) != 0)
        request.AddInt32(kCreateFilesKey, settings.GetInt32(kCreateFilesKey, 0));
    std::vector<std::string> added;
    if (!roster->HandlePluginCommand(request, &added))
        return false;
    if (gInstrumentDB)
        for (const std::string& path : added)
            gInstrumentDB->LoadInstrumentFileOf(path.c_str(), 1);
    StorePluginList(settings, *roster);
    if (VARNEditor* editor = VARNEditor::Instance())
        editor->RefreshPluginList();
    return true;
}
