/*
 * Shows the file commands as a column of buttons and turns their messages into commands for the
 * main window. Every button targets the page, so a click arrives in Handle and then HandleMessage.
 * Plain commands go on through Forward as new messages. List buttons open a popup instead, whose
 * choice comes back to the page under a second code with a "path", and only then becomes a
 * command. The popups are anchored to the three list buttons remembered while the column is built.
 */
#include "App/Shell/Pages/FilePage.h"

#include "App/Browsers/RecentFilesPopup.h"
#include "App/Inspectors/OpenRequest.h"
#include "App/Shell/Services/RecentFiles.h"
#include "App/Shell/Services/ShellServices.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/SongTemplateDB.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindow.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr uint32 kListStyle = 0x8000;
// The shares of a row's width for its command button and its list button; together they make 1.
constexpr float kWideWeight = 0.7f;
constexpr float kNarrowWeight = 0.3f;

// Holds bare pointers to text, which suits the string literals used here; a spec built from
// temporary strings must not outlive them.
struct ButtonSpec {
    const char* label;
    uint32 code;
    float width;
    const char* help;
};

// The label serves as view name and as text. No target is set yet: BuildFileActionPanel does that
// for the whole column at its end. The button may grow to three times its width, 120 to 360 for
// example.
UIControl* MakeFileButton(const ButtonSpec& spec) {
    auto* button = new UIControl(spec.label, spec.label, spec.code, nullptr);
    button->SetSizeLimits(spec.width, spec.width * 3, 10, 24, 0, 0);
    button->SetHelpText(spec.help);
    // Added to the flags already set, so that those are kept.
    button->SetFlags(button->Flags() | UIView::kFlagHiddenTakesNoRoom);
    return button;
}

// The codes the page passes to the main window unchanged.
constexpr uint32 kForwarded[] = {FourCC("AiEX"), FourCC("AiEx"), FourCC("MiEI"), FourCC("MiEx"),
                                 FourCC("MiIm"), FourCC("New!"), FourCC("Open"), FourCC("SavA"),
                                 FourCC("Save"), FourCC("TxEx"), FourCC("WaEX"), FourCC("WaEx"),
                                 FourCC("_QRQ")};

} // namespace

FilePage::FilePage(Context* parent, CxLooper* mainWindow, std::string templates)
    : UIInspector(parent, kContextName, 0), mMainWindow(mainWindow), mTemplates(std::move(templates)) {
    SetTitle(kTitle);
    mActionPanel = BuildFileActionPanel();
    AddActionsTab(mActionPanel);
    AddHelpTab(kHelpText);
    // The static Handle is what the context calls; it finds its way back to this object by a cast.
    handler = &FilePage::Handle;
}

// The three helpers add lines of different depth: single puts a button straight into the column,
// row and pair put two into a line of their own. The last loop relies on just these two depths.
UIView* FilePage::BuildFileActionPanel() {
    auto* column = new UIView(UIView::kKindColumn, "fileactions", UIView::kWeightFixed, 1);
    // Builds a command button with a list button beside it and hands the list button back through
    // list, because its popup is later placed next to it.
    auto row = [&](const ButtonSpec& left, const ButtonSpec& right, UIControl** list) {
        auto* wide = MakeFileButton(left);
        auto* narrow = MakeFileButton(right);
        narrow->SetStyle(kListStyle);
        wide->SetSizeLimits(-1, -1, -1, -1, kWideWeight, 0);
        narrow->SetSizeLimits(-1, -1, -1, -1, kNarrowWeight, 0);
        *list = narrow;
        auto* line = new UIView(UIView::kKindRow, nullptr, UIView::kWeightFixed, 1);
        line->SetSpacing(1.0f);
        line->AddChild(wide, -1, 1);
        line->AddChild(narrow, -1, 1);
        column->AddChild(line, -1, 1);
    };
    auto single = [&](const ButtonSpec& spec) { column->AddChild(MakeFileButton(spec), -1, 1); };
    auto pair = [&](const ButtonSpec& left, const ButtonSpec& right) {
        auto* line = new UIView(UIView::kKindRow, nullptr, UIView::kWeightFixed, 1);
        line->SetSpacing(1.0f);
        line->AddChild(MakeFileButton(left), -1, 1);
        line->AddChild(MakeFileButton(right), -1, 1);
        column->AddChild(line, -1, 1);
    };
    row({"New Composition", FourCC("New!"), 120, "Create a new composition"},
        {"Templates", FourCC("OpnT"), 58, "Use a template for the new composition"}, &mTemplatesButton);
    row({"Open Composition...", FourCC("Open"), 120,
         "Open a composition file (*.qvCOMP)\nAlt+click will not load the VST plug-ins\n(in case of crashing "
         "issues during loading)"},
        {"Recents", FourCC("OpnR"), 58, "Open a recently loaded composition file"}, &mRecentsButton);
    single({"Merge Composition...", FourCC("Merg"), 180,
            "Open another composition file and merge with the current one."});
    single({"Save Composition", FourCC("Save"), 180, "Save the composition\nShortcut: S, Ctrl-S"});
    single({"Save Composition As...", FourCC("SavA"), 180,
            "Save the composition with a new name\nShortcut: Shift-S, Ctrl-Shift-S"});
    row({"Import MIDI File", FourCC("MiIm"), 120, "Open the MIDI Import panel to specify import settings"},
        {"Recents", FourCC("OpMR"), 58, "Import a recently loaded MIDI file"}, &mRecentMidiButton);
    single({"Export MIDI File", FourCC("MiEx"), 180,
            "Export the unmuted tracks as MIDI file\nfor importing it to a DAW.\nShortcut: Ctrl-E"});
    single({"Export Tracks To Individual MIDI Files", FourCC("MiEI"), 180,
            "Export the unmuted tracks as individual MIDI files.\nIf you save into 'File.mid' the file names "
            "have the following format:\n File-<track title>-<track ID>.mid\nFiles are never overwritten, "
            "when they exist,\na number will be appended to the file name."});
    single({"Export Chords As Text", FourCC("TxEx"), 180, "Export the master track chords as text."});
    pair({"Export As WAV...", FourCC("WaEx"), 90, "Export the composition as .WAV file"},
         {"Individual WAV...", FourCC("WaEX"), 90,
          "Export the composition as individual .WAV files for each track"});
    pair({"Export As AIFF...", FourCC("AiEx"), 90, "Export the composition as .AIFF file."},
         {"Individual AIFF...", FourCC("AiEX"), 90,
          "Export the composition as individual .AIFF files for each track"});
    // Gives the buttons their target, this page. Those in a line are grandchildren of the column,
    // the single ones are children, so both levels are visited. A button nested deeper would be
    // missed and keep the null target.
    for (int32 i = 0; i < column->CountChildren(); ++i) {
        UIView* child = column->ChildAt(i);
        for (int32 k = 0; k < child->CountChildren(); ++k)
            if (auto* control = dynamic_cast<UIControl*>(child->ChildAt(k)))
                control->SetTarget(nullptr, this);
        if (auto* control = dynamic_cast<UIControl*>(child))
            control->SetTarget(nullptr, this);
    }
    return column;
}

// Returns 1 only when the context is a FilePage, there is a message and the page knows its code.
// The cast yields null for any other context, which gives 0.
int32 FilePage::Handle(Context* context, CxMessage* message) {
    auto* page = dynamic_cast<FilePage*>(context);
    return page != nullptr && message != nullptr && page->HandleMessage(message) ? 1 : 0;
}

// Does nothing when the panel is not open, so commands may call it wherever they came from.
void FilePage::CloseFilePanel() {
    // The panel goes once its action is chosen, as a menu does: the action may show another page or panel
    // under it.
    if (PanelLinkIsShown(Link()))
        ClosePanel();
}

// The main window is passed on as a UIWindow, or as null if it is not one.
void FilePage::Toggle(const CxMessage& request) {
    if (PanelLinkIsShown(Link()))
        ClosePanel();
    else
        OpenAtRequest(*this, request, dynamic_cast<UIWindow*>(mMainWindow), kOpenKind);
}

// Does nothing without a main window. A null path leaves "file" out, as for a plain 'Open' from
// the button; a recent entry sends the same 'Open' with its file. Both pass through here, so the
// Alt key works for both, and it is read at this moment, not when the button was pressed.
void FilePage::Forward(uint32 code, const char* path) {
    if (mMainWindow == nullptr)
        return;
    CxMessage message(code);
    if (path != nullptr)
        message.AddString("file", path);
    // Alt held as a composition is chosen opens it without its plug-ins (one that crashes while loading).
    if (code == FourCC("Open") && (GetModifierKeys() & kModifierAlt) != 0)
        message.AddBool("without_plugins", true);
    mMainWindow->PostMessage(&message);
}

// The result says whether the code is known, not whether something happened: a choice without a
// path still returns true.
bool FilePage::HandleMessage(CxMessage* message) {
    const uint32 code = message->what;
    const char* path = nullptr;
    // The path points to text held by the message, so it is good only while the message is being
    // handled.
    const bool hasPath = message->FindString("path", &path) == kCxOk && path != nullptr;
    for (const uint32 forwarded : kForwarded) {
        if (code == forwarded) {
            // The panel is closed before the command is posted, so it is out of the way when the
            // main window opens something. Forward builds a fresh message, so nothing but the code
            // of the clicked button is passed on.
            CloseFilePanel();
            Forward(code, nullptr);
            return true;
        }
    }
    if (code == FourCC("OpnR")) {
        // The page is both the context whose list is shown and the receiver of the choice, which
        // comes back as 'OpRe'.
        ShowRecentEntriesPopup(this, mRecentsButton, "Recent Compositions", FourCC("OpRe"), this);
    } else if (code == FourCC("OpRe")) {
        if (hasPath)
            Forward(FourCC("Open"), path);
    } else if (code == FourCC("OpMR")) {
        // The list belongs to the importer's context, but the choice comes back to this page as
        // 'OMRe'. Without that context no popup opens.
        if (Context* midi = Context::Find(kMidiImportContext))
            ShowRecentEntriesPopup(midi, mRecentMidiButton, "Recent MIDI Files", FourCC("OMRe"), this);
    } else if (code == FourCC("OMRe")) {
        // The MIDI importer takes the file on its page.
        CloseFilePanel();
        if (hasPath && mMainWindow != nullptr) {
            CxMessage show(FourCC("MiIm"));
            show.AddString("file", path);
            mMainWindow->PostMessage(&show);
        }
    } else if (code == kToggle) {
        Toggle(*message);
    } else if (code == FourCC("OpnT")) {
        ShowTemplatesPopup();
    } else if (code == FourCC("OpTe")) {
        if (hasPath)
            Forward(FourCC("NewT"), path);
    } else if (code == FourCC("Merg")) {
        CloseFilePanel();
        Forward(FourCC("Merg"), nullptr);
    } else if (code == FourCC("msgP")) {
        // The song editor moved a lane's keys by hand: told once how to get the automatic range back.
        if (GetPreferenceInt("pianorollmsgshown", 0) == 0) {
            // Written before the alert is shown, so a further 'msgP' finds the mark already set
            // whatever the alert does.
            SetPreferenceInt("pianorollmsgshown", 1);
            if (ShellServices* editor = ShellServices::Current())
                editor->ShowInfoAlert(kAutomaticLayoutHint);
        }
    } else if (code != FourCC("open") && code != FourCC("Evnt")) {
        // 'open' and 'Evnt' do not get here: they count as known although nothing is done for
        // them. The lower-case 'open' is a different code from the forwarded 'Open'.
        return false;
    }
    return true;
}

namespace {

// The window a pop-up opens in: the button's, or the main window while the button's page is not shown.
UIWindow* PopupWindow(UIControl* button, CxLooper* mainWindow) {
    // A button whose page is not shown has no window, which is when the main window steps in. The
    // result is null if that is missing too or is no UIWindow, so callers test it.
    UIWindow* window = button != nullptr ? button->Window() : nullptr;
    return window != nullptr ? window : dynamic_cast<UIWindow*>(mainWindow);
}

// The pop-ups point at the right centre of their button, or at the window's corner.
CxRect NextTo(UIControl* button) {
    // The same test as in PopupWindow, so the button's frame is used only when the popup opens in
    // the button's own window.
    if (button == nullptr || button->Window() == nullptr)
        return CxRect(0, 0, 0, 0);
    return button->Frame();
}

} // namespace

// list supplies the entries and target receives the choice; they differ for the MIDI files.
// Without a window or a target nothing opens.
void FilePage::ShowRecentEntriesPopup(Context* list, UIControl* button, const char* title, uint32 choiceCode,
                                      Context* target) {
    UIWindow* window = PopupWindow(button, mMainWindow);
    if (window == nullptr || target == nullptr)
        return;
    std::vector<RecentFileEntry> entries;
    // The entries keep the order in which RecentEntries returns them.
    for (const RecentEntry& entry : RecentEntries(list, kListEntries))
        entries.push_back({entry.date, entry.name, entry.path, entry.tracks, entry.folder});
    // The removal callback holds the bare list pointer, so that context has to live as long as the
    // popup may call it.
    FilesPopup::ShowRecentFiles(window, NextTo(button), title, std::move(entries),
                                {CxMessage(choiceCode), target},
                                [list](const std::string& path) { RemoveRecent(list, path.c_str()); });
}

void FilePage::ShowTemplatesPopup() {
    UIWindow* window = PopupWindow(mTemplatesButton, mMainWindow);
    if (window == nullptr)
        return;
    // Every template of the library, by name whatever the case; the folder's files while none is loaded.
    std::vector<TemplateEntry> entries;
    // A library that is loaded but empty gives an empty list; the folder is read only when there
    // is no library at all.
    if (gCompositionDB != nullptr) {
        for (int32 i = 0; i < gCompositionDB->CountRecords(); ++i) {
            const Record2* record = gCompositionDB->RecordAt(i);
            // Records without a template path are left out, as there would be no file to open.
            if (const char* path = SongTemplateDB::TemplatePath(record))
                entries.push_back({record->name, path});
        }
    } else {
        // With an error code the iterator does not throw: a missing folder or a failed step just
        // ends the loop with the entries found so far.
        std::error_code error;
        for (std::filesystem::directory_iterator it(mTemplates, error);
             !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            // Kept apart from error, which ends the loop. An entry whose type cannot be read is
            // only skipped.
            std::error_code typeError;
            // The name shown is the file name without its last extension: "Waltz.qvCOMP" becomes
            // "Waltz".
            if (it->is_regular_file(typeError))
                entries.push_back({it->path().stem().string(), it->path().string()});
        }
    }
    // Compares lower-cased letters, so "blues" comes before "Waltz", which plain byte order would
    // reverse. The sort is stable: names that differ only in case stay in the order they were
    // found.
    std::stable_sort(entries.begin(), entries.end(), [](const TemplateEntry& a, const TemplateEntry& b) {
        return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                            [](char x, char y) {
                                                // std::tolower is defined only for EOF and unsigned
                                                // char values. Bytes of accented letters can be
                                                // negative as plain char, hence the cast.
                                                return std::tolower(static_cast<unsigned char>(x)) <
                                                       std::tolower(static_cast<unsigned char>(y));
                                            });
    });
    FilesPopup::TemplateDeletion deletion;
    // A function rather than a value, so the key is read when the popup asks and not when it
    // opens.
    deletion.ctrlHeld = [] { return (QueryModifierKeys() & kNativeControl) != 0; };
    // Removes the file first and then the library's record, which is looked up by name at that
    // time instead of being remembered from when the list was made. A failure to remove the file
    // is not reported and does not stop the second step.
    deletion.remove = [](const TemplateEntry& entry) {
        std::error_code ignored;
        std::filesystem::remove(entry.path, ignored);
        if (gCompositionDB != nullptr)
            if (Record2* record = gCompositionDB->FindByName(entry.name.c_str(), nullptr))
                gCompositionDB->DeleteRecord(record);
    };
    deletion.inform = [](const char* text) {
        if (ShellServices* editor = ShellServices::Current())
            editor->ShowInfoAlert(text);
    };
    // A chosen template returns as 'OpTe' and goes to the main window as 'NewT' with its file. The
    // last callback sends 'AdTe' with the templates folder in "file". It holds this page's
    // pointer, so the page must outlive the popup.
    FilesPopup::ShowTemplates(window, NextTo(mTemplatesButton), "Templates", std::move(entries),
                              {CxMessage(FourCC("OpTe")), this}, std::move(deletion),
                              [this] { Forward(FourCC("AdTe"), mTemplates.c_str()); });
}
