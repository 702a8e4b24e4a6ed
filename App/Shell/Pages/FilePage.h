#pragma once
// The file page ("File Import/Export", context "Composition"): a column of buttons that create, open,
// save, import and export compositions, and the handler that forwards them to the main window or opens
// the recent-files and template lists. The composition list is the page's own "Recents"; the MIDI list is
// the MIDI importer context's.

#include "CORVEX/ApplicationKit/Context.h"

#include <string>

class CxLooper;
class UIControl;
class UIView;

class FilePage : public Context {
public:
    // Shown once, on the first 'msgP' (a lane's keys moved by hand), and remembered as
    // "pianorollmsgshown".
    static constexpr const char* kAutomaticLayoutHint =
        "Double-click on the piano roll to switch back to automatic layout";
    static constexpr const char* kContextName = "Composition";
    static constexpr const char* kTitle = "File Import/Export";
    static constexpr const char* kMidiImportContext = "midiimporter";
    // The top bar's pop-up of the action buttons (BuildFileActionPanel).
    static constexpr const char* kFilePopupName = "fileio";
    // The lists open at most this many entries, newest first.
    static constexpr int32 kListEntries = 8;

    // mainWindow receives the forwarded commands and the chosen files; templates is the data folder's
    // "Templates" folder.
    FilePage(Context* parent, CxLooper* mainWindow, std::string templates);

    // The page's buttons, top to bottom; the caller adds the column to the page.
    UIView* BuildFileActionPanel();
    UIControl* TemplatesButton() const { return mTemplatesButton; }
    UIControl* RecentsButton() const { return mRecentsButton; }
    UIControl* RecentMidiButton() const { return mRecentMidiButton; }

    // The handler of the page's context; true for every code it knows.
    bool HandleMessage(CxMessage* message);
    static int32 Handle(Context* context, CxMessage* message);

    // The least list: a menu of name and folder rows, newest first; the chosen row's path goes back to
    // target as choiceCode with "path".
    void ShowRecentEntriesPopup(Context* list, UIControl* button, const char* title, uint32 choiceCode,
                                Context* target);

private:
    void ShowTemplatesPopup();
    void Forward(uint32 code, const char* path);
    void CloseFilePopup();

    CxLooper* mMainWindow = nullptr;
    std::string mTemplates;
    UIControl* mTemplatesButton = nullptr;
    UIControl* mRecentsButton = nullptr;
    UIControl* mRecentMidiButton = nullptr;
};
