#pragma once
// A panel to choose a file to open, several files, a file name to save to, or a folder: an object holding
// the panel's settings and its result, not a view. RunModal shows a window of our own named "filepanel"
// (a path field, the sorted list of the folder "folderlist", a filter popup "filter", OK and Cancel) and
// blocks the calling thread, never a window thread, until the user answers; the owner window drops its
// input meanwhile. Run does the same on a looper of its own and answers with the reply message and the
// callback. Under the headless window system the answer comes from the
// modal script (Platform/ModalScript.h) unless the script asks for the real window; without any window
// system the panel answers as cancelled.

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

class CallCompletion;
class CxLooper;
class CxMessage;
class UITextControlWin32;
class UITextView;
class UIListView;
class UIPopupField;
class UIWindow;

class UIFilePanel {
public:
    // Mode flags, read in this order: 0x04 without 0x02 chooses a folder, 0x01 saves, 0x08 opens several
    // files, none of them opens one file.
    static constexpr uint32 kFlagSave = 0x01;
    static constexpr uint32 kFlagNotFolder = 0x02;
    static constexpr uint32 kFlagFolder = 0x04;
    static constexpr uint32 kFlagSeveral = 0x08;
    // With 0x01: the name chosen only leads the names of the files written (one for each of several
    // parts), so an existing file of that name is not asked about.
    static constexpr uint32 kFlagNameLeadsOthers = 0x10;
    enum class Kind { kOpenFile, kOpenSeveral, kSave, kFolder };
    // A panel holds at most this many filter entries.
    static constexpr int32 kMaxFilterEntries = 8;
    // Result values.
    static constexpr int32 kChosen = 0;
    static constexpr int32 kCancelled = -1;

    using Callback = void (*)(UIFilePanel* panel, int32 result);
    using Function = std::function<void(UIFilePanel* panel)>;

    // The texts are copied (null gives the empty text); the reply message is copied when given. The reply
    // target, message and callback are kept for the asynchronous run.
    UIFilePanel(uint32 modeFlags, const char* folder, const char* fileName, const char* title,
                CxLooper* replyTarget, const CxMessage* replyMessage, Callback callback);
    // A panel for the code that runs it itself: the function object is what it calls with the panel once
    // a path was chosen (CallFunction).
    UIFilePanel(uint32 modeFlags, const char* folder, const char* fileName, const char* title,
                Function function);
    virtual ~UIFilePanel();
    UIFilePanel(const UIFilePanel&) = delete;
    UIFilePanel& operator=(const UIFilePanel&) = delete;

    // "description:pattern" pairs joined by ':', as "Compositions (*.qvCOMP):*.qvCOMP:All Files:*.*".
    void SetFilter(const char* filter);
    // Runs the panel on the calling thread: kChosen (0) when a path was chosen, else kCancelled (-1). Each
    // run overwrites the result; a cancelled run keeps the earlier path. Several files come as one path
    // per line, each line ended by '\n', the last one included.
    int32 RunModal(UIWindow* owner);
    // Runs the panel on the looper "filepanell" and returns at once. At the end the reply message gets
    // "result", "fullpathandfile" and "paneldirectory" and a copy goes to the reply target; then the
    // callback is called. The panel must outlive the run (the callback is its last use).
    void Run(UIWindow* owner);
    // The chosen path (empty before any choice).
    const char* ResultPath() const { return mResultPath.Text(); }
    int32 Result() const { return mResult; }
    // The folder of the (last) chosen path, set by Run.
    const char* ResultDirectory() const { return mResultDirectory.Text(); }

    // The function object: set or replaced by the creator; CallFunction calls it with the panel when the
    // last run chose a path and one is set (true then).
    void SetFunction(Function function) { mFunction = std::move(function); }
    bool CallFunction();

    Kind PanelKind() const;
    uint32 ModeFlags() const { return mModeFlags; }
    const char* DefaultFolder() const { return mFolder.Text(); }
    const char* FileName() const { return mFileName.Text(); }
    const char* Title() const { return mTitle.Text(); }
    const char* Filter() const { return mFilter.Text(); }
    // The filter's (description, pattern) entries, at most kMaxFilterEntries; a trailing description
    // without a pattern is dropped.
    std::vector<std::pair<CxString, CxString>> FilterEntries() const;
    // Whether the file name matches a pattern list of the filter ("*.qvCOMP;*.mid"), case-insensitively.
    static bool MatchesPatterns(const char* fileName, const char* patterns);
    // The text the path field starts with: the folder, joined with the file name when there is one.
    CxString InitialPath() const;
    // The typed text as a path: a relative one is taken inside the default folder.
    CxString ResolvePath(const CxString& typed) const;

    // One row of the folder list.
    struct FolderEntry {
        CxString name;
        bool folder = false;
    };
    // The list at most this long; the rest of a huge folder is not shown.
    static constexpr int32 kMaxFolderEntries = 20000;
    // The folder's entries: ".." first (not for "/"), then the folders, then the files matching the
    // patterns (all with none), each group sorted by name without regard to case. Hidden names are
    // left out; a folder that cannot be read gives only "..", and its reason in failed when given.
    static std::vector<FolderEntry> ListFolder(const char* folder, const char* patterns, bool foldersOnly,
                                               std::error_code* failed = nullptr);
    // The window's line under the list: empty, or why the folder last asked for could not be read.
    CxString StatusText() const;
    // The paths as the several-files result: each followed by '\n'. False (out untouched) when a path is
    // empty or holds a '\n' itself, which the lines could not tell apart.
    static bool JoinPaths(const std::vector<std::string>& paths, CxString* out);
    // The folder of a result: for several lines, of the last one; the text before the last '/' (or '\'
    // when there is none), empty without either.
    static CxString DirectoryOf(const char* result);
    // The folder the window lists now.
    CxString CurrentFolder() const { return mCurrentFolder; }

    // The panel's window while RunModal shows it (tests); null otherwise.
    UIWindow* Window() const { return mWindow.load(); }

    // The window's handler for every code (OK, Cancel, keys, the close request); consumes everything.
    static bool HandleMessage(void* cookie, CxMessage* message);
    static bool HandleQuitRequest(void* cookie, CxMessage* message);

private:
    // Shows the window and waits for its answer.
    int32 RunWindow(UIWindow* owner);
    // The first answer wins.
    void Answer(int32 result, const CxString& path);
    void AcceptTyped();
    // A path chosen in the window: a folder is entered (except in folder mode), an existing file to save
    // over asks first; else it is the answer.
    void Choose(const CxString& path);
    void EnterFolder(const CxString& folder);
    // Lists the folder into the window; false (the window as it was) when it cannot be read and the
    // window already lists one, whose line then says why.
    bool FillList(const CxString& folder);
    void ListEvent(int32 event, int32 index);
    void FilterChosen(int32 index);
    CxString SelectedNames() const;
    std::vector<std::string> SelectedPaths() const;
    // The scripted answer in the panel's form (several lines for several files); false when it cannot be.
    bool TakeScriptedPath(const std::string& answer);
    static void ListNotify(UIListView* list, int32 event, int32 index);
    static bool LooperMessage(void* cookie, CxMessage* message);

    uint32 mModeFlags;
    CxString mFolder;
    CxString mFileName;
    CxString mTitle;
    CxString mFilter;
    CxString mResultPath;
    CxString mResultDirectory;
    int32 mResult = kCancelled;
    UIWindow* mOwner = nullptr;
    CxLooper* mLooper = nullptr;
    CxLooper* mReplyTarget = nullptr;
    std::unique_ptr<CxMessage> mReplyMessage;
    Callback mCallback = nullptr;
    Function mFunction;

    std::atomic<UIWindow*> mWindow{nullptr};
    UITextControlWin32* mPathField = nullptr;
    UIListView* mList = nullptr;
    UIPopupField* mFilterField = nullptr;
    UITextView* mStatus = nullptr;
    // The window's state, kept by its looper.
    CxString mCurrentFolder;
    int32 mFilterIndex = 0;
    std::vector<FolderEntry> mEntries;
    CxString mShownSelection;
    CallCompletion* mCompletion = nullptr;
    std::atomic<bool> mAnswered{false};
    int32 mPendingResult = kCancelled;
    CxString mPendingPath;
};
