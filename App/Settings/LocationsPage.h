#pragma once
// The "Locations" settings page: where the user's own libraries live. Its "Custom Phrases:" section turns
// the MIDI files of the custom phrases folder into phrase records ("Convert MIDI Files To Phrases", an
// optional "Group:" and "Convert To Relative Notes", set at every build).
//
// Threads: the button posts 'Conv' to the window; the page takes it on the window's looper, reads the two
// options there and converts on a worker of its own ("async") under the message panel, so neither the
// window thread nor the looper waits for the files. A press while a conversion runs does nothing. The
// destructor waits for a running conversion.

#include "Duolith/Views/UIPanelView.h"

#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CxMessage;
class UICheckBox;
class UIControl;
class UITextControlWin32;
class UIWindow;

struct LocationsPageHost {
    using Progress = std::function<void(const char* fileName)>;
    // Converts the custom phrases folder's MIDI files into the group (empty: the default group); the
    // records added. Runs on the page's worker.
    std::function<int32(const std::string& group, bool relative, const Progress& progress)> convert;
    // The message panel over the window: shown with the two texts, closed with empty ones. Any thread.
    std::function<void(const char* text, const char* detail)> messagePanel;
    // How long the finished count stays up before the panel closes; on the worker. Without it the worker
    // waits one second.
    std::function<void(int32 milliseconds)> pause;

    // The program the companion plug-in starts: this one (1) or the other path (0). Both live in the main
    // window; the page writes them.
    int32* useThisApplication = nullptr;
    std::string* otherApplication = nullptr;
    // "VSTAppPath.txt": written (the path and one NUL) while the other program is chosen, else deleted.
    std::string applicationFile;
    // The path this program was started from, taken when the other path is empty.
    std::string ownPath;
    // Asks the application for a file; its answer comes back as kChosenApplicationMessage with "file".
    std::function<void(const std::string& path)> chooseApplication;

    // The user's three folders (LocationsPage::kPhrases, kRhythms, kTemplates): shown in their rows.
    std::function<std::string(int32 library)> folder;
    // A folder typed into its row (Enter, typed true) or chosen: the change, on the window's looper.
    std::function<void(int32 library, const std::string& path, bool typed)> changeFolder;
    // Asks the application for a directory from the current folder; the answer comes back as the
    // library's kChosenFolderMessages code with "file".
    std::function<void(int32 library, const std::string& current, const char* title)> chooseFolder;
};

class LocationsPage : public UIPanelView {
public:
    static constexpr uint32 kConvertMessage = FourCC("Conv");
    static constexpr const char* kConvertingText = "Converting MIDI File To Phrase...";
    static constexpr const char* kWaitText = "Please wait.";
    static constexpr const char* kFinishedFormat = "Conversion finished, %d phrases added";
    static constexpr int32 kFinishedMilliseconds = 1000;
    static constexpr uint32 kThisApplicationMessage = FourCC("this");
    static constexpr uint32 kOtherApplicationMessage = FourCC("othe");
    static constexpr uint32 kBrowseApplicationMessage = FourCC("Bro2");
    static constexpr uint32 kChosenApplicationMessage = FourCC("OpeX");
    // The folder rows, and the codes their fields' Enter, their Browse buttons and the directory panels'
    // answers send to the window ("library" the row, "file" the text).
    static constexpr int32 kPhrases = 0;
    static constexpr int32 kRhythms = 1;
    static constexpr int32 kTemplates = 2;
    static constexpr int32 kFolderRows = 3;
    static constexpr uint32 kFolderEnteredMessage = FourCC("PIna");
    static constexpr uint32 kBrowseFolderMessage = FourCC("FBro");
    static constexpr uint32 kChosenFolderMessages[kFolderRows] = {FourCC("OpeP"), FourCC("OpeR"),
                                                                  FourCC("OpeT")};
    // The longest path kept (the plug-in reads it into 512 bytes).
    static constexpr size_t kPathLimit = 511;

    explicit LocationsPage(LocationsPageHost host);
    ~LocationsPage() override;

    void AttachedToWindow(UIWindow* window) override;

    // A conversion runs.
    bool Busy() const { return mBusy.load(); }
    // Until no conversion runs (tests, shutdown).
    void WaitIdle();

    UIControl* ConvertButton() const { return mConvertButton; }
    UITextControlWin32* GroupField() const { return mGroupField; }
    UICheckBox* RelativeBox() const { return mRelativeBox; }
    UITextControlWin32* ApplicationField() const { return mApplicationField; }
    UIControl* ApplicationBrowse() const { return mApplicationBrowse; }
    UITextControlWin32* FolderField(int32 library) const;
    UIControl* FolderBrowse(int32 library) const;
    // The row's field shows the library's folder again (any thread but the window's own).
    void ShowFolder(int32 library);

    // The text cut to kPathLimit bytes without splitting a character.
    static std::string CutPath(const std::string& text);
    // The text cut to at most limit bytes without splitting a character.
    static std::string CutText(const std::string& text, size_t limit);
    // A new other path (the field's Enter, a chosen file): kept, shown and written.
    void SetOtherApplication(const std::string& path);

private:
    static bool LocationsMessageReceived(void* cookie, CxMessage* message);
    void StartConversion();
    void Convert(const std::string& group, bool relative);
    UIView* BuildApplicationSection();
    UIView* FolderRow(int32 library);
    void ChooseApplication(bool own);
    void WriteApplicationFile() const;

    LocationsPageHost mHost;
    UIControl* mConvertButton = nullptr;
    UITextControlWin32* mGroupField = nullptr;
    UICheckBox* mRelativeBox = nullptr;
    UITextControlWin32* mApplicationField = nullptr;
    UIControl* mApplicationBrowse = nullptr;
    UITextControlWin32* mFolderFields[kFolderRows] = {};
    UIControl* mFolderBrowse[kFolderRows] = {};
    std::atomic<UIWindow*> mWindow{nullptr};
    std::mutex mWorkerLock;
    std::thread mWorker;
    std::atomic<bool> mBusy{false};
    // A press that comes once the count has been shown and the panel is going is run by the worker when
    // it is done, with the options it was pressed with: the panel gone, the page must take a press.
    std::mutex mAgainLock;
    bool mClosing = false;
    bool mAgain = false;
    std::string mAgainGroup;
    bool mAgainRelative = true;
    std::atomic<bool> mStopping{false};
};
