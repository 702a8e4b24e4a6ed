/*
 * Builds the plug-in list page and carries out its add, scan and remove commands. Adding and
 * scanning run on one shared worker, while a message panel shows progress. When the worker has
 * finished, its done message comes back to HandlePluginPageMessage, which joins it, loads the new
 * instruments into the library and refreshes the list. Removal runs directly in the message
 * handler and ends in the same refresh and save. The check boxes only write preferences, which are
 * read when the next job or removal starts.
 */
#include "App/Shell/Pages/PluginSettingsPage.h"
#include "App/MusicControls/DualTextListItem.h"

#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/SettingsPageParts.h"
#include "App/Shell/Services/ShellServices.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIFrameView.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UIFilePanel.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <vector>

namespace {

constexpr uint32 kPageColor = 0xF00000;
constexpr uint32 kTextColor = 0xF30000;
// Label and pattern alternate, separated by colons, so a label must not contain a colon itself.
constexpr const char* kFilter = "VSTi Plugins (*.so):*.so:All Files:*.*";
constexpr const char* kOneInstanceKey = "VST1instance";
constexpr const char* kOverwriteKey = "VSTcreateINST";
constexpr const char* kDeleteFileKey = "VSTdelINST";
// Events of the list's notification that leave an entry unselected.
constexpr int32 kEventDeselected = 3;
constexpr int32 kEventCleared = 7;

// The page's only worker, created on first use. Its running state keeps a second job from
// starting, and its "added" list carries the result from the worker thread to the done message.
PageWorker& TheWork() {
    static PageWorker work;
    return work;
}

// Makes a check box that sends "code" when used. Any nonzero value shows as checked, so a stored 5
// becomes 1.
UICheckBox* Option(const char* name, const char* label, uint32 code, int32 value, const char* help) {
    auto* box = new UICheckBox(label, code, nullptr, false);
    box->SetName(name);
    box->SetValue(value != 0 ? 1 : 0);
    box->SetHelpText(help);
    return box;
}

// Under the view lock: the remove button and its check box follow the list's selection.
void EnableRemoval(UIWindow* window, bool enabled) {
    for (const char* name : {"vstremove", "vstdelinst"})
        if (UIView* view = window->FindView(name))
            view->SetEnabled(enabled);
}

// The list's selection callback. Events 3 and 7 disable removal and every other event enables it.
// A list that is not in a window yet, or a window whose views can't be locked, leaves the controls
// as they are.
void SelectionChanged(UIListView* list, int32 event, int32 /*index*/) {
    UIWindow* window = list != nullptr ? list->Window() : nullptr;
    if (window == nullptr || !window->LockViews())
        return;
    EnableRemoval(window, event != kEventDeselected && event != kEventCleared);
    window->UnlockViews();
}

// Reads a preference as a number, with 0 as the default. Without an application context every
// option reads as 0, that is, off.
int32 Option(ShellServices* editor, const char* key) {
    Context* app = editor->ApplicationContext();
    return app != nullptr ? app->GetPreferenceInt(key, 0) : 0;
}

// The common end of a removal and of a finished job. Removal is disabled first because the
// selection it referred to may no longer exist. The view lock is released before the list refresh
// is asked for.
void AfterChange(ShellServices* editor) {
    if (UIWindow* window = editor->GetWindow(); window != nullptr && window->LockViews()) {
        EnableRemoval(window, false);
        window->UnlockViews();
    }
    editor->RefreshPluginList();
    // The list and its folder reach the file at once: a program that ends unasked keeps them.
    editor->StorePreferencesAndSave();
}

// Cuts a path down to its last part: "/plugins/synth.so" gives "synth.so". A backslash counts only
// if the path has no slash at all, and a path with neither comes back whole.
std::string FileNameOf(const std::string& path) {
    size_t cut = path.rfind('/');
    if (cut == std::string::npos)
        cut = path.rfind('\\');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void RemoveSelected(ShellServices* editor) {
    // The selected paths are held as strings of their own, so they stay valid while the loop takes
    // their entries out of the roster.
    const std::vector<std::string> chosen = SelectedListPaths(editor->GetWindow(), "VSTlist");
    VSTiRoster* roster = VSTiRoster::Existing();
    const bool deleteFiles = Option(editor, kDeleteFileKey) != 0;
    for (const std::string& path : chosen) {
        // The library is given the bare file name, while the roster needs the full path to find
        // its entry.
        if (gInstrumentDB != nullptr)
            gInstrumentDB->RemovePluginInstruments(FileNameOf(path).c_str());
        if (roster != nullptr)
            roster->RemovePlugin(path.c_str(), deleteFiles);
    }
    AfterChange(editor);
}

// The instrument file's progress ("file (n/count) preset") as the panel's second line.
void ShowProgress(void* context, const char* text) {
    // The context is the editor that StartPluginWork passes to AddPlugin along with this callback,
    // so the cast must match what is passed there.
    static_cast<ShellServices*>(context)->SetHintText(text);
}

// Asks for a file or a folder and returns its path, or an empty string if the panel ends without a
// choice.
std::string Choose(ShellServices* editor, uint32 flags, const char* title) {
    UIFilePanel panel(flags, editor->Preferences().vstidir.c_str(), "", title, nullptr);
    panel.SetFilter(kFilter);
    if (panel.RunModal(editor->GetWindow()) != UIFilePanel::kChosen)
        return "";
    const std::string path = panel.ResultPath();
    const size_t cut = path.rfind('/');
    // Remembers where the next panel opens. A chosen folder is kept as it is; a chosen file leaves
    // its folder, so "/plugins/synth.so" stores "/plugins". A cancelled panel never gets here and
    // leaves the old folder in place.
    editor->Preferences().vstidir =
        (flags & UIFilePanel::kFlagFolder) != 0 || cut == std::string::npos ? path : path.substr(0, cut);
    return path;
}

} // namespace

// Rebuilds the rows from the roster in roster order. Without a roster the list just ends up empty.
void FillPluginList(UIListView* list) {
    if (list == nullptr)
        return;
    // Rows are taken from the end, so the index is worked out anew from the shrinking count until
    // none is left.
    while (list->CountItems() > 0)
        list->RemoveItem(list->ItemAt(list->CountItems() - 1), true);
    const VSTiRoster* roster = VSTiRoster::Existing();
    for (int32 i = 0; roster != nullptr && i < roster->CountPlugins(); ++i) {
        const VSTiPluginEntry* plugin = roster->PluginAt(i);
        auto* item =
            new DualTextListItem(PluginListName(plugin->name, plugin->path).c_str(), plugin->info, 0);
        // The detail in the text colour at two thirds, as on the Soundfonts page.
        item->SetColors(0xF90000, 0xF903A0, 0xFA0000);
        // The row carries the roster's own path pointer, not a copy. It is good only as long as
        // that entry lives, so the list has to be refilled after the roster changes.
        item->SetData(const_cast<char*>(plugin->path));
        list->AddItem(item, -1, nullptr);
    }
}

// Starts a scan of a folder or the reading of one plug-in, and returns false without touching the
// panel if a job is already running.
bool StartPluginWork(ShellServices* editor, const std::string& path, bool folder) {
    PageWorker& work = TheWork();
    if (work.Running())
        return false;
    VSTiRoster* roster = VSTiRoster::Get();
    editor->ShowMessagePanel(
        0xFF88AAEE, 8, 10,
        folder ? "Scanning Directories for VSTi Plugins" : "Reading VSTi Plugin Information", 12, 0xFF000000,
        folder ? "Please wait..." : "Please Wait...", 8, 0xFF000000, false);
    // Both options are read before the worker starts and captured by value, so a check box changed
    // during the job affects only the next one.
    const int32 oneInstance = Option(editor, kOneInstanceKey);
    const int32 overwrite = Option(editor, kOverwriteKey);
    return work.Start(
        [=] {
            // Collected in a local list and handed to the worker's "added" in one move at the end.
            // The window thread reads that list only after joining.
            std::vector<std::string> added;
            // What is being read shows under the panel's title: each library of a scan, each preset of
            // an added library.
            if (folder)
                added = roster->Rescan(path.c_str(), oneInstance, overwrite, [editor](const char* file) {
                    editor->SetHintText(file != nullptr ? file : "Reading VSTi Plugin Information");
                });
            else if (roster->AddPlugin(path.c_str(), &ShowProgress, editor, nullptr, oneInstance, overwrite,
                                       true) != 0)
                added.push_back(path);
            TheWork().added = std::move(added);
        },
        editor->GetWindow(), kPluginWorkDoneCode);
}

// Waits until the worker has ended, so the caller is blocked for as long as a job still runs.
void EndPluginWork() {
    TheWork().Join();
}

// Builds the page from the top down: the label, the scrolling list, then a row with removal on the
// left and adding on the right of a divider.
UIView* BuildPluginPage(ShellServices* editor) {
    Context* app = editor->ApplicationContext();
    const int32 oneInstance = Option(editor, kOneInstanceKey);
    const int32 overwrite = Option(editor, kOverwriteKey);
    // Every start deletes the instrument files of removed plug-ins until the user says otherwise.
    if (app != nullptr) {
        app->SetPreferenceInt(kOneInstanceKey, oneInstance);
        app->SetPreferenceInt(kOverwriteKey, overwrite);
        app->SetPreferenceInt(kDeleteFileKey, 1);
    }
    auto* root = new UIPanelView(CxRect(0, 0, 100, 100), "proot", kPageColor, 0);
    root->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0.5f);
    root->SetKind(UIView::kKindColumn)->SetSpacing(4)->SetInsets(16, 16, 16, 16);

    auto* label = new UITextView("VSTi Plug-ins:", nullptr, kTextColor, true);
    label->SetName("nfo0");
    auto* list = new UIListView(CxRect(0, 0, 400, 340), "VSTlist", 0, &SelectionChanged);
    list->SetSizeLimits(400, 6000, 340, 6000, 1.0f, 0);
    auto* scroller = new UIScrollView(0, "vstscroller", 0, 2, list, nullptr);
    scroller->SetSizeLimits(400, 6000, 340, 6000, 1.0f, 0);
    scroller->ScrollBar(1)->SetSteps(23, 0, 0);
    FillPluginList(list);

    auto* left = new UIView(UIView::kKindColumn, "vstleft", 0, 0);
    UIControl* remove = SettingsButton("vstremove", "Remove", kPluginRemoveCode,
                                       "Remove a VSTi plugin that you don't want to use anymore.");
    // Nothing is selected in a new list, so both removal controls start disabled until
    // SelectionChanged enables them.
    remove->SetEnabled(false);
    UICheckBox* deleteFile = Option("vstdelinst", "Also delete .qvINST file", kPluginDeleteFileCode, 1,
                                    "Remove the preset file (.qvINST) if you don't need it anymore.");
    deleteFile->SetEnabled(false);
    left->AddChildren(remove, deleteFile);

    auto* right = new UIView(UIView::kKindColumn, "vstright", 0, 0);
    auto* buttons = new UIView(UIView::kKindRow, "vstbuttons", 0, 0);
    buttons->SetSpacing(UIView::kDefaultSpacing);
    buttons->AddChildren(
        SettingsButton("vstadd", "Add", kPluginAddCode,
                       "Add a VSTi plugin to the available instruments.\nThe plugin will be instantiated "
                       "for each track."),
        SettingsButton("vstscan", "Scan Directory For VSTi Plugins...", kPluginScanCode,
                       "Scan directories for VSTi plugins.\nThe search depth is 2.\nThe scanning may take "
                       "minutes as all plugins\nare loaded and presets imported during\ngenerating the "
                       "instrument file (only if it\ndoes not exist yet)."));
    right->AddChildren(
        buttons,
        Option("vstoneinstance", "Load once; plug-in handles multiple MIDI channels", kPluginOneInstanceCode,
               oneInstance,
               "The plug-in will be loaded only once instead of creating an instance for each QV "
               "track.\nEach track will use a different channel in the loaded plug-in."),
        Option("vstoverwrite", "Overwrite existing instrument file (.qvINST)", kPluginOverwriteCode,
               overwrite,
               "An instrument file is always created with the plug-in presets in the /DB "
               "directory.\nIf checked, an existing instrument file will be overwritten."));

    auto* row = new UIView(UIView::kKindRow, "vstrow", 0, 0);
    row->SetSpacing(8);
    auto* divider =
        new UIFrameView(CxRect(0, 0, 2, 40), "vstdivider", 0xFF202020, 0xFF202020, 0xFF505050, 0xFF505050);
    // Minimum and maximum width are both 2, which keeps the line thin while its height may grow
    // from 20 up to 6000.
    divider->SetSizeLimits(2, 2, 20, 6000, UIView::kWeightFixed, 0);
    row->AddChildren(left, divider, right);
    root->AddChildren(label, scroller, row);
    return root;
}

// Returns true for each of the page's own codes, even when a running job makes it ignore the
// command, and false for other messages or a null argument.
bool HandlePluginPageMessage(ShellServices* editor, CxMessage* message) {
    if (editor == nullptr || message == nullptr)
        return false;
    // Add, scan and remove do nothing while the worker runs, because it may be changing the same
    // roster.
    const bool busy = TheWork().Running();
    switch (message->what) {
    case kPluginOneInstanceCode:
    case kPluginOverwriteCode:
    case kPluginDeleteFileCode: {
        int32 state = 0;
        message->FindInt32("state", &state, 0);
        const char* key = message->what == kPluginOneInstanceCode ? kOneInstanceKey
                          : message->what == kPluginOverwriteCode ? kOverwriteKey
                                                                  : kDeleteFileKey;
        if (Context* app = editor->ApplicationContext())
            app->SetPreferenceInt(key, state != 0 ? 1 : 0);
        return true;
    }
    case kPluginAddCode:
    case kPluginScanCode: {
        if (busy)
            return true;
        const bool folder = message->what == kPluginScanCode;
        const std::string path =
            Choose(editor, folder ? UIFilePanel::kFlagFolder : 0,
                   folder ? "Select a directory to scan" : "Select a VSTi plugin to add");
        if (!path.empty())
            StartPluginWork(editor, path, folder);
        return true;
    }
    case kPluginRemoveCode:
        if (!busy)
            RemoveSelected(editor);
        return true;
    case kPluginWorkDoneCode:
        // The join must come first: only after it is the "added" list complete and free of the
        // worker thread.
        EndPluginWork();
        // The library is the window thread's: the new plug-ins' instruments enter it here.
        for (const std::string& plugin : TheWork().added)
            if (gInstrumentDB != nullptr)
                gInstrumentDB->LoadInstrumentFileOf(plugin.c_str(), 1);
        // Emptied once loaded, so the same plug-ins are not loaded into the library again.
        TheWork().added.clear();
        editor->CloseMessagePanel();
        AfterChange(editor);
        return true;
    default:
        return false;
    }
}

// Gives the first line of a row: "Synth" with "/plugins/synth.so" becomes "Synth  (synth.so)". A
// null name or path counts as empty, and the brackets are still written.
std::string PluginListName(const char* name, const char* path) {
    const std::string full = path != nullptr ? path : "";
    size_t cut = full.rfind('/');
    if (cut == std::string::npos)
        cut = full.rfind('\\');
    const std::string file = cut == std::string::npos ? full : full.substr(cut + 1);
    std::string text = name != nullptr ? name : "";
    text += "  (" + file + ")";
    return text;
}

// Joins that first line and the plug-in's info with a line break. Null info leaves the second line
// empty, but the break stays.
std::string PluginListText(const char* name, const char* info, const char* path) {
    return PluginListName(name, path) + "\n" + (info != nullptr ? info : "");
}
