#pragma once
// The file page, the inspector "File Import/Export" (context "Composition"): an actions tab with a column
// of buttons that create, open, save, import and export compositions, a help tab on dragging MIDI out to
// a DAW, and the handler that forwards the buttons to the main window or opens the recent-files and
// template lists. The composition list is the page's own "Recents"; the MIDI list is the MIDI importer
// context's. The top bar's file button toggles the panel.

#include "App/Inspectors/UIInspector.h"

#include <string>

class CxLooper;
class UIControl;
class UIView;

class FilePage : public UIInspector {
public:
    // Shown once, on the first 'msgP' (a lane's keys moved by hand), and remembered as
    // "pianorollmsgshown".
    static constexpr const char* kAutomaticLayoutHint =
        "Double-click on the piano roll to switch back to automatic layout";
    static constexpr const char* kContextName = "Composition";
    static constexpr const char* kTitle = "File Import/Export";
    static constexpr const char* kMidiImportContext = "midiimporter";
    static constexpr const char* kHelpText =
        "Import/export files.\n \nMIDI drag-and-drop to a DAW:\n• Whole composition:\n   Ctrl-drag the "
        "file icon to drag and\n   drop the composition to a DAW.\n   The muted tracks are excluded.\n• "
        "One track only:\n   Ctrl-drag the track name to drag\n   and drop it to a DAW.\n\n• Selected "
        "phrases: Ctrl-Alt-Shift+drag\n \nNote: MIDI drag-and-drop will drag the currently\nselected range "
        "on the timeline, or the active\nline/part/composition when there is no selection. ";
    // Opens the panel at "pos" in "window", or closes it when it shows: posted by the top bar's file
    // button to the page, so that its opening and closing run where its buttons' messages do.
    static constexpr uint32 kToggle = FourCC("tglF");
    // How the top bar's pop-up panels open.
    static constexpr int32 kOpenKind = 9;
    // The lists open at most this many entries, newest first.
    static constexpr int32 kListEntries = 8;

    // mainWindow receives the forwarded commands and the chosen files; templates is the data folder's
    // "Templates" folder.
    FilePage(Context* parent, CxLooper* mainWindow, std::string templates);

    // The actions tab's column of buttons, top to bottom ("fileactions"); the page owns it.
    UIView* ActionPanel() const { return mActionPanel; }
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
    UIView* BuildFileActionPanel();
    void ShowTemplatesPopup();
    void Forward(uint32 code, const char* path);
    void CloseFilePanel();
    void Toggle(const CxMessage& request);

    CxLooper* mMainWindow = nullptr;
    std::string mTemplates;
    UIView* mActionPanel = nullptr;
    UIControl* mTemplatesButton = nullptr;
    UIControl* mRecentsButton = nullptr;
    UIControl* mRecentMidiButton = nullptr;
};
