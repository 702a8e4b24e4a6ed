#pragma once
// The one place that knows every loaded VST instrument: the user's plug-in list, the instances that
// tracks and previews use (reference count, composition, owner track, persistent id), the shown editors,
// and the rule that every call into a plug-in but processing runs on the application's main thread:
// other threads post a MainThreadCall and, when they need the result, wait for it. A call made on the
// main thread itself (or with no application) runs directly.

#include "BaseClasses/Core/AlertMessage.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Plugins/VSTiInstrumentFile.h"
#include "BaseClasses/Plugins/VSTiTrackInstrument.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CxLooper;
class CxMessage;
class Song;
class Track;

// To an instance's listeners: the user closed its editor window (no fields).
constexpr uint32 kVstEditorClosed = FourCC("VstC");
// To the main window: a key-down in an editor window ("key": the key symbol, "modifiers").
constexpr uint32 kVstEditorKey = FourCC("VstK");

struct VSTiPluginEntry {
    char name[128] = {};
    char info[128] = {};
    char path[1024] = {};
};

struct VSTiInstanceRecord {
    VSTiInstance* instance = nullptr; // owned: deleted on the main thread by the last release
    int32 referenceCount = 0;
    Song* song = nullptr;
    int32 ownerTrack = -1;
    int32 id = 0;
    // The track whose page opened the editor last; its name heads the editor's title.
    std::string trackName;
};

class VSTiRoster {
public:
    // Owner tracks of the temporary instances that instrument files are made from.
    static constexpr int32 kTemporaryShowingErrors = -13;
    static constexpr int32 kTemporarySilent = -14;
    static constexpr int32 kScanDepth = 2;

    // What the instrument library knows of a plug-in by its file name: its path and its
    // "create_new_instance" option (1 when missing). False when it knows no such plug-in.
    using PluginLookup = bool (*)(const char* fileName, CxString* path, int32* createNewInstance);

    // Creates the roster on the first call, from the "vstiplugins" settings when given.
    static VSTiRoster* Get(const CxMessage* settings = nullptr);
    // The roster when it exists, without creating it or waiting (the render thread asks).
    static VSTiRoster* Existing();
    // Shut-down (and tests): ends the editor idle thread and deletes the roster; instance records are
    // not walked.
    static void Delete();
    ~VSTiRoster();

    void SetPluginLookup(PluginLookup lookup) { mLookup = lookup; }

    // The plug-in list.
    int32 CountPlugins() const { return int32(mPlugins.size()); }
    const VSTiPluginEntry* PluginAt(int32 index) const;
    int32 FindPluginIndex(const char* name) const;
    void AddPluginEntry(const char* name, const char* info, const char* path);
    // Writes the plug-in list as the "vstiplugins" settings hold it: multi-valued "path", "name" and
    // "info", one value per entry in list order.
    void StorePluginList(CxMessage* settings) const;

    // Instance records. InstanceAt and InstanceRecordAt take no lock: their callers hold InstanceLock().
    std::recursive_mutex& InstanceLock() { return mInstanceLock; }
    VSTiInstance* InstanceAt(int32 index, Song** song, int32* ownerTrack) const;
    VSTiInstance* InstanceRecordAt(int32 index, int32* id, Song** song, int32* ownerTrack) const;
    bool ContainsInstance(VSTiInstance* instance);
    void AddReference(VSTiInstance* instance);
    void ReleaseInstance(VSTiInstance* instance);
    VSTiInstance* FindInstanceById(int32 id);
    int32 InstanceId(VSTiInstance* instance);
    void AssignInstanceById(int32 id, Song* song, int32 ownerTrack);
    // Whether an instance of the song has its state marked as changed.
    bool HasChangedState(Song* song);
    // Hands the instances of one composition to another (reference counts 0) and clears the instance
    // pointers of the old composition's tracks, so that destroying it releases nothing.
    void MoveSongInstances(Song* oldSong, Song* newSong);
    // The instances of one composition's tracks that moved to another (a merge) belong to it from now on,
    // references kept.
    void PassSongInstances(Song* from, Song* to);
    // Connects the VST tracks of a freshly loaded composition to the instances by their saved ids (the
    // tracks' own instruments unless a finder is installed).
    void RelinkSong(Song* song);
    // Deletes the instances of the song that no instrument refers to.
    void ReleaseUnused(Song* song);
    void SetTrackInstrumentFinder(VSTiTrackInstrumentFinder finder) { mTrackInstrument = finder; }
    int32 InstanceIndex(VSTiInstance* instance, Song* song);
    // The record's reference count, -1 without a record.
    int32 ReferenceCount(VSTiInstance* instance);
    int32 OwnerTrack(VSTiInstance* instance);
    int32 NextId();

    // Calls into plug-ins.
    void PostOpenEditor(VSTiInstance* instance);
    // The editor the user asks for: titled EditorTitle, with the main window listening for its closing.
    void PostShowEditor(VSTiInstance* instance);
    // The plug-in's name, or "%s Instance %d" when its composition has several instances of the plug-in;
    // inside "Track "%s" (...)" once a track's page asked for the editor.
    std::string EditorTitle(VSTiInstance* instance);
    void SetEditorTrack(VSTiInstance* instance, const char* trackName);
    void PostSizeWindow(VSTiInstance* instance, int32 width, int32 height);
    void PostProgram(VSTiInstance* instance, int32 program);
    bool GetPluginState(VSTiInstance* instance, std::vector<uint8>& state);
    void SetPluginState(VSTiInstance* instance, const uint8* data, int32 size);
    // Deletes an instance that has no record (a temporary one), on the main thread.
    void DeleteInstance(VSTiInstance* instance);
    // Clean-up, before the libraries go: every record removed and its instance deleted (editor closed)
    // on the main thread.
    void CloseAllInstances();

    // Editor windows. The shown-editor list is what the idle thread walks every 100 ms.
    bool IsEditorShown(VSTiInstance* instance);
    // The main thread's editor code keeps the list.
    void AddShownEditor(VSTiInstance* instance);
    void ForgetShownEditor(VSTiInstance* instance);
    // The user closed an editor window: hidden, out of the list, 'VstC' to the instance's listeners.
    void EditorCloseRequested(VSTiInstance* instance);
    // Where editor windows forward key-downs to (posted, never sent: the main window's thread may be
    // waiting for the main thread).
    void SetMainWindow(CxLooper* looper) { mMainWindow.store(looper); }
    CxLooper* MainWindow() const { return mMainWindow.load(); }
    void ForwardEditorKey(uint32 keySym, uint32 modifiers);
    // The "send_keystroke_to_vellatone" mask and "vst_editor_windows_always_on_top".
    std::atomic<uint32> editorKeyMask{1};
    std::atomic<bool> editorsAlwaysOnTop{false};
    // How long the main thread pauses after telling the user an editor crashed while opening.
    int32 editorCrashPauseMilliseconds = 2000;

    // Instantiation.
    VSTiInstance* InstanceFor(const char* path, bool registerInstance, Song* song, int32 ownerTrack);
    VSTiInstance* Instantiate(const char* path, bool registerInstance, Song* song, int32 ownerTrack,
                              bool referenced, int32 number);
    // The user's message for a failed load.
    static CxString LoadFailureText(int32 status, const char* fileName, bool fromInstanceFor);

    // Adding a plug-in: loads it once without an editor, adds its entry and writes its instrument file
    // (unless createFiles is 0 and one exists). 1 when added, 0 when already known or not loadable,
    // kFileNotWritten when added but the instrument file could not be written.
    static constexpr int32 kFileNotWritten = -1;
    int32 AddPlugin(const char* path, VSTiInstrumentFile::Progress progress, void* context, int32* uniqueId,
                    int32 oneInstance, int32 createFiles, bool single);
    void RemovePlugin(const char* path, bool deleteFile);
    // Where instrument files go when none lies beside the plug-in (the instrument library's folder).
    void SetInstrumentFolder(const char* folder) { mInstrumentFolder = folder ? folder : ""; }
    void SetPresetClassifier(PresetClassifier classifier) { mClassifier = classifier; }
    // The instrument file of a plug-in: beside it when that exists, else in the instrument folder.
    std::string InstrumentFilePath(const char* pluginPath) const;

    // The commands of the plug-in menus (VSTiMenus.h). 'Ins!' switches the track's instrument to the
    // chosen instance of its composition (a pointer that names none is refused), 'New!' to a new instance
    // of "dllname"; true when the track then plays that instance.
    bool HandleInstanceCommand(const CxMessage& message, Track* track);
    // 'VSTe' shows the editor of a recorded instance (PostShowEditor); 'VSSc' rescans and adds what it finds
    // (the paths added into added). False for anything else and for an instance that is not recorded.
    bool HandlePluginCommand(const CxMessage& message, std::vector<std::string>* added = nullptr);
    // Empties the found-plug-in list, scans the folder to the scan depth (null: the usual plug-in
    // folders) and adds each plug-in found with the options. The paths added. The progress function (when
    // given) hears null once the scan is over, then the file name of each library before it is read.
    using ScanProgress = std::function<void(const char* fileName)>;
    std::vector<std::string> Rescan(const char* folder, int32 oneInstance, int32 createFiles,
                                    const ScanProgress& progress = nullptr);

    // Scanning.
    void ScanFolder(const char* folder, int32 depth);
    // The usual plug-in folders that exist, in search order: each folder of $VST_PATH (separated by
    // ':'), ~/.vst, ~/.lxvst, /usr/local/lib/vst, /usr/lib/vst; each folder once.
    static std::vector<std::string> PluginFolders();
    // Empties the found-plug-in list and scans every plug-in folder to the scan depth.
    void ScanPluginFolders();
    void ClearFoundPlugins() { mFound.clear(); }
    const char* FoundPluginAt(int32 index) const;

    uint32 openEditorOnLoad = 0;

    // Runs a function on the main thread: directly when called there or without an application, else
    // posted and, when wait is true, waited for. False when the queue refused it.
    static bool RunOnMainThread(void (*function)(uint64, uint64), uint64 word, uint64 pointer, bool wait,
                                int64 dueTime = 0);

private:
    VSTiRoster();
    void IdleLoop();
    void StopIdleThread();
    VSTiInstance* Create(const char* path, uint32 loadFlags);
    bool ResolvePath(const char* path, CxString* resolved, CxString* fileName) const;
    int32 CreateNewInstanceOption(const char* fileName) const;
    int32 Number(Song* song, int32 ownerTrack);
    void Register(VSTiInstance* instance, int32 references, Song* song, int32 ownerTrack, int32 number);
    void Report(const char* text);
    void Alert(int32 status, VSTiInstance* instance, const char* fileName, bool fromInstanceFor);

    std::recursive_mutex mInstanceLock;
    std::vector<VSTiInstanceRecord> mRecords;
    int32 mNextId = 1;
    std::vector<VSTiPluginEntry> mPlugins;
    std::vector<std::string> mFound;
    PluginLookup mLookup = nullptr;
    PresetClassifier mClassifier = nullptr;
    std::string mInstrumentFolder;
    VSTiTrackInstrumentFinder mTrackInstrument = nullptr;

    std::mutex mShownLock;
    std::vector<VSTiInstance*> mShown;
    std::atomic<CxLooper*> mMainWindow{nullptr};
    std::mutex mIdleMutex;
    std::condition_variable mIdleWake;
    bool mQuit = false;
    std::thread mIdleThread;
};

// The usual plug-in folder: the first of PluginFolders, or an empty text when none exists.
void ProbeDefaultVSTiFolder(CxString* folder);

// Instantiation for compositions being read, which bring their own numbers; never shares.
VSTiInstance* InstantiateVSTi(const char* path, bool registerInstance, Song* song, int32 ownerTrack,
                              bool referenced, int32 number);
