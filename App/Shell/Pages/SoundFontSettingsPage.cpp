/*
 * Builds the page's views and answers its messages: a changed value goes into the preferences
 * first and then into the synthesiser when one exists. A scan passes through three stages that
 * share one static Scan. The worker thread collects paths in worker.added, the done message joins
 * the worker and moves them to pending, and the add message reposts itself until pending is used
 * up. The visible list has no data of its own; it is refilled from the synthesiser's parallel
 * lists after an add, a removal or a finished scan.
 */
#include "App/Shell/Pages/SoundFontSettingsPage.h"

#include "App/MusicControls/DualTextListItem.h"
#include "App/MusicControls/SliderControl.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/SettingsPageParts.h"
#include "App/Shell/Services/ShellServices.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Session/SoundFontInstrumentFile.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UIFilePanel.h"
#include "Duolith/Widgets/UILevelMeter.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint32 kPageColor = 0xF00000;
constexpr uint32 kTextColor = 0xF30000;
constexpr const char* kFilter = "Soundfont Files (*.sf2):*.sf2:All Files:*.*";
constexpr const char* kHintText =
    "Soundfonts are automatically added/removed from the 'Soundfonts' folder in\n"
    "~/Documents/VellatoneV3/Soundfonts\nIf you copy an .sf2 file into that "
    "folder it will be available in Vellatone\nthe next time it runs.";

// The scan's worker, then the SoundFonts whose instruments still have to enter the library (the window
// thread's, one a message so that the panel shows each).
struct Scan {
    // worker.added is written on the scan's thread and read on the window's side after Join, so it
    // needs no lock of its own.
    PageWorker worker;
    std::vector<std::string> pending;
    // Index in pending of the path the next add message loads; equal to pending.size() once the
    // last one has been taken.
    size_t next = 0;
    // Set from the done message until the last add message. It keeps Add, Remove and Scan blocked
    // in the stage where the worker has ended but the library is still being filled.
    bool adding = false;
};

// The one Scan is made at the first call. StartSoundFontScan calls this before it starts the
// worker, so the object exists by the time the thread writes its result there.
Scan& TheScan() {
    static Scan scan;
    return scan;
}

// Refills the list under the window's view lock. Without a window, or when the lock is refused,
// the list stays as it is.
void RefreshList(ShellServices* editor) {
    UIWindow* window = editor->GetWindow();
    if (window == nullptr || !window->LockViews())
        return;
    // The cast gives null when the view is missing or of another type, and FillSoundFontList
    // returns on null, so this also works while the page is not built.
    FillSoundFontList(dynamic_cast<UIListView*>(window->FindView("SF2list")));
    window->UnlockViews();
}

// Runs the file panel modally and returns the chosen path, or an empty string when nothing was
// chosen; the callers take the empty string as a cancel.
std::string ChooseWithPanel(ShellServices* editor, uint32 flags, const char* title) {
    UIFilePanel panel(flags, editor->Preferences().sf2dir.c_str(), "", title, nullptr);
    panel.SetFilter(kFilter);
    if (panel.RunModal(editor->GetWindow()) != UIFilePanel::kChosen)
        return "";
    std::string path = panel.ResultPath();
    // The folder to open next time: a chosen folder is kept whole, a file loses its last part.
    // "/music/sf/Piano.sf2" has its last slash at 9, so "/music/sf" is stored.
    const size_t cut = path.find_last_of('/');
    editor->Preferences().sf2dir =
        (flags & UIFilePanel::kFlagFolder) != 0 || cut == std::string::npos ? path : path.substr(0, cut);
    return path;
}

void RemoveSelected(ShellServices* editor) {
    // The selection is gathered as separate strings before anything is removed, because the rows
    // were given pointers to the synthesiser's own path text.
    const std::vector<std::string> chosen = SelectedListPaths(editor->GetWindow(), "SF2list");
    SF2Synth* synth = SF2Synth::Existing();
    for (const std::string& path : chosen) {
        // The library and the synthesiser are each optional; when one is missing the path is still
        // removed from the other.
        if (gInstrumentDB != nullptr)
            gInstrumentDB->RemoveSoundFontInstruments(path.c_str());
        if (synth != nullptr)
            synth->RemoveSoundFont(path.c_str());
    }
    // The refill has to follow the removals: until then the rows still show the removed SoundFonts
    // and refer to their paths.
    RefreshList(editor);
    editor->RefreshInstrumentPickers();
}

} // namespace

// Rebuilds the rows from scratch, so that row i stands for entry i of the synthesiser. Without a
// synthesiser the list ends up empty. Callers with a list already in a window hold the view lock,
// as RefreshList does.
void FillSoundFontList(UIListView* list) {
    if (list == nullptr)
        return;
    while (list->CountItems() > 0)
        list->RemoveItem(list->ItemAt(list->CountItems() - 1), true);
    SF2Synth* synth = SF2Synth::Existing();
    // names, infos and paths run in parallel: the same index means the same SoundFont in all
    // three. A missing or empty name or info gets a placeholder text, whereas the path is taken as
    // present.
    for (int32 i = 0; synth != nullptr && i < synth->paths.CountItems(); ++i) {
        const CxString* name = synth->names.ItemAt(i);
        const CxString* info = synth->infos.ItemAt(i);
        auto* item =
            new DualTextListItem(name != nullptr && name->Length() > 0 ? name->Text() : "<unnamed>",
                                 info != nullptr && info->Length() > 0 ? info->Text() : "<no info>", 0);
        // The detail in the text colour at two thirds.
        item->SetColors(0xF90000, 0xF903A0, 0xFA0000);
        // The pointer handed over is the synthesiser's own path text, which is why each change of
        // the SoundFonts is followed by a refill. The const_cast only fits the setter's parameter;
        // nothing here writes through it.
        item->SetData(const_cast<char*>(synth->paths.ItemAt(i)->Text()));
        list->AddItem(item, -1, nullptr);
    }
}

namespace {

// The list is kept by the synthesiser's instance. When none exists yet it is made with the page's
// settings at the engine's rate and a synthesiser, so that the SoundFonts added here sound. It writes each
// new SoundFont's instrument file, so that the library can load the SoundFont's presets.
SF2Synth* ListingSynth() {
    SF2Synth* synth = SF2Synth::Existing();
    // An instance that exists already is used with the settings it has; gain, reverb, chorus and
    // rate are passed on only when it is made here. Without an engine the rate given is 0.
    if (synth == nullptr) {
        const ShellServices* editor = ShellServices::Current();
        const RTAudioEngine* engine = RTAudioEngine::Get();
        const CxMessage noSoundFonts;
        synth = editor != nullptr
                    ? SF2Synth::Get(editor->Preferences().sf2_gain, editor->Preferences().sf2_reverb,
                                    editor->Preferences().sf2_chorus, &noSoundFonts,
                                    engine != nullptr ? engine->SampleRate() : 0)
                    : SF2Synth::Get();
    }
    // Runs on each call, so an instance that was made elsewhere gets its instrument files
    // connected too.
    ConnectSoundFontInstrumentFiles(synth);
    return synth;
}

} // namespace

int32 AddSoundFontFile(const char* path) {
    SF2Synth* synth = ListingSynth();
    // The path is checked after ListingSynth, so even a null or empty path leaves a synthesiser
    // behind; only the import is skipped.
    if (synth == nullptr || path == nullptr || path[0] == '\0')
        return 0;
    const int32 presets = synth->ImportSoundFont(path);
    // The library is touched only when the import brought presets. Without a library the SoundFont
    // is still listed and its preset count returned.
    if (presets > 0 && gInstrumentDB != nullptr)
        gInstrumentDB->LoadInstrumentFileOf(path, 1);
    return presets;
}

bool StartSoundFontScan(ShellServices* editor, const std::string& folder) {
    Scan& scan = TheScan();
    if (scan.worker.Running())
        return false;
    // Made here, before the thread starts, because the worker itself only asks for an existing
    // instance and would find nothing to scan with.
    ListingSynth();
    // Shown before the worker starts, so that the first progress message already has a panel to
    // write its text into. The last add message closes it.
    editor->ShowMessagePanel(0xFF88AAEE, 8, 10, "Scanning Directories for Soundfonts", 12, 0xFF000000,
                             "Please wait.", 8, 0xFF000000, false);
    UIWindow* window = editor->GetWindow();
    // The folder is captured by value because the caller's string may be gone before the thread
    // has finished with it.
    return scan.worker.Start(
        [folder, window] {
            CxList added;
            // The counts go to the window, which writes them into the panel's second line.
            if (SF2Synth* synth = SF2Synth::Existing())
                synth->AddSoundFontFolder(
                    folder.c_str(), &added,
                    [](int32 found, int32 presets, void* cookie) {
                        // This lambda captures nothing; the window reaches it as the cookie. It
                        // posts the counts instead of touching a view, which keeps the drawing on
                        // the window's thread.
                        if (cookie != nullptr)
                            static_cast<UIWindow*>(cookie)->PostFields(
                                kSoundFontScanProgressCode, {{"i:found", found}, {"i:presets", presets}});
                    },
                    window);
            Scan& running = TheScan();
            // Results of an earlier scan are cleared before the new paths are copied in as
            // strings, which outlive the local CxList. A scan that finds nothing leaves the vector
            // empty, and the done message still runs its course.
            running.worker.added.clear();
            for (int32 i = 0; i < added.CountItems(); ++i)
                running.worker.added.emplace_back(static_cast<CxString*>(added.ItemAt(i))->Text());
        },
        window, kSoundFontScanDoneCode);
}

void EndSoundFontScan() {
    // The done handler calls this as well: joining first guarantees that the thread has finished
    // writing worker.added before it is read.
    TheScan().worker.Join();
}

// Builds the tree from the stored preferences, not from the synthesiser, which may not exist yet.
// The names given to the views matter: RefreshList looks up "SF2list" and the hint panel looks up
// "sf2hintsbutton", so a rename has to be made in both places.
UIView* BuildSoundFontPage(ShellServices* editor) {
    auto* root = new UIPanelView(CxRect(0, 0, 100, 100), "proot", kPageColor, 0);
    root->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0.5f);
    root->SetKind(UIView::kKindColumn)->SetSpacing(4)->SetInsets(16, 16, 16, 16);

    auto* boxes = new UIView(UIView::kKindColumn, "sf2boxes", 0, 0);
    auto* reverb = new UICheckBox("Enable Reverb", kSoundFontReverbCode, nullptr, false);
    reverb->SetName("sf2reverb");
    reverb->SetHelpText("Enable global reverb for soundfonts.");
    reverb->SetValue(editor->Preferences().sf2_reverb != 0 ? 1 : 0);
    auto* chorus = new UICheckBox("Enable Chorus", kSoundFontChorusCode, nullptr, false);
    chorus->SetName("sf2chorus");
    chorus->SetHelpText("Enable global chorus for soundfonts.");
    chorus->SetValue(editor->Preferences().sf2_chorus != 0 ? 1 : 0);
    boxes->AddChildren(reverb, chorus);

    // The sample text is longer than the slider's real label, so the label fits in larger fonts
    // too; 250 is the lower bound. Slider and meter take this as both minimum and maximum width
    // and so stay aligned.
    const float wide = std::max(250.0f, SettingsTextWidth("XXXX Soundfont Gain: 100X XXXX"));
    auto* levels = new UIView(UIView::kKindColumn, "sf2levels", 0, 0);
    CxMessage gainMessage(kSoundFontGainCode);
    auto* gain = new SliderControl(CxRect(0, 0, wide, 40), "sf2gain", "Soundfont Gain", "%.0f %%", 0, 200,
                                   "0%", nullptr, "200%", &gainMessage, 0);
    gain->SetSizeLimits(wide, wide, 30, 40, UIView::kWeightFixed, 0);
    gain->SetHelpText(
        "Common soundfont gain used for all soundfonts.\nAt the moment there is no way to specify "
        "the gain\nper track. This will be solved in the next version.");
    // The preference is a factor and the slider shows per cent: a stored 0.8 appears as 80, and
    // the slider's end at 200 stands for a factor of 2.
    gain->SetValue(editor->Preferences().sf2_gain * 100.0f, SliderControl::kSilent);
    auto* meter = new UILevelMeter(CxRect(0, 0, wide, 40), "sf2meter", wide, 40);
    meter->SetSizeLimits(wide, wide, 40, 40, UIView::kWeightFixed, 0);
    levels->AddChildren(gain, meter);
    // The playback control is handed the meter to drive; without a control the meter is still part
    // of the page.
    if (PlaybackControl* control = PlaybackControl::Get())
        control->SetPageMeter(meter, PlaybackControl::kSoundFontPageMeter);

    auto* top = new UIView(UIView::kKindRow, "sf2top", 0, 0);
    auto* gap = new UIView(UIView::kKindNone, "gap", 0, 0);
    gap->SetSizeLimits(64, 64, 1, 1, UIView::kWeightFixed, 0);
    top->AddChildren(boxes, gap, levels);

    auto* label = new UITextView("Soundfonts To Use:", nullptr, kTextColor, true);
    label->SetName("nfo0");
    auto* list = new UIListView(CxRect(0, 0, 400, 140), "SF2list", 0, nullptr);
    list->SetSizeLimits(400, 6000, 140, 6000, 1.0f, 0);
    auto* scroller = new UIScrollView(0, "vstscroller", 0, 2, list, nullptr);
    scroller->SetSizeLimits(400, 6000, 140, 6000, 1.0f, 0);
    scroller->ScrollBar(1)->SetSteps(23, 0, 0);
    // The list is not in a window yet, so it is filled directly, without the view lock that
    // RefreshList takes.
    FillSoundFontList(list);

    auto* buttons = new UIView(UIView::kKindRow, "sf2buttons", 0, 0);
    buttons->SetSpacing(UIView::kDefaultSpacing);
    // The code is not the page's alone: the "page" field tells whose hints are meant, and the
    // handler compares it with "soundfonts".
    CxMessage hints(FourCC("morH"));
    hints.AddString("page", "soundfonts");
    auto* hintButton = new UIControl(CxRect(0, 0, 1, 1), "sf2hintsbutton", "Hints...", &hints, nullptr);
    buttons->AddChildren(
        SettingsButton("sf2add", "Add", kSoundFontAddCode, "Add a soundfont to the available instruments."),
        SettingsButton("sf2remove", "Remove", kSoundFontRemoveCode,
                       "Remove a soundfont that you don't want to use anymore."),
        SettingsButton("sf2scan", "Scan Soundfonts...", kSoundFontScanCode,
                       "Scan directories for soundfonts.\nThe search depth is 3.\nThe scanning may take "
                       "minutes as all\nsoundfonts are loaded and presets imported\nduring generating the "
                       "instrument file\n(only if it does not exist yet)."),
        hintButton);
    root->AddChildren(top, label, scroller, buttons);
    return root;
}

void ShowSoundFontHints(ShellServices* editor, CxMessage* message) {
    ToggleSettingsHints(editor, "sf2hints", kHintText, message, "sf2hintsbutton");
}

// True means the message belonged to this page, also when it was ignored because a scan is under
// way; false leaves it to others.
bool HandleSoundFontPageMessage(ShellServices* editor, CxMessage* message) {
    if (editor == nullptr || message == nullptr)
        return false;
    // May be null. The settings below are stored all the same, and ListingSynth passes them on
    // when it makes the instance.
    SF2Synth* synth = SF2Synth::Existing();
    // The list belongs to a running scan until its instruments are in the library.
    const bool scanning = TheScan().worker.Running() || TheScan().adding;
    switch (message->what) {
    case kSoundFontReverbCode:
    case kSoundFontChorusCode: {
        // A message without "state" counts as switched off.
        int32 state = 0;
        message->FindInt32("state", &state, 0);
        const bool reverb = message->what == kSoundFontReverbCode;
        (reverb ? editor->Preferences().sf2_reverb : editor->Preferences().sf2_chorus) = state != 0 ? 1 : 0;
        if (synth != nullptr) {
            if (reverb)
                synth->SetReverb(state);
            else
                synth->SetChorus(state);
        }
        return true;
    }
    case kSoundFontGainCode: {
        void* slider = nullptr;
        // The value is read from the slider itself: 150 on the slider becomes a gain of 1.5.
        // Without the pointer the gain stays unchanged.
        if (message->FindPointer("slidercontrol", &slider, 0) == kCxOk && slider != nullptr) {
            editor->Preferences().sf2_gain = static_cast<SliderControl*>(slider)->GetValue() * 0.01f;
            if (synth != nullptr)
                synth->SetGain(editor->Preferences().sf2_gain);
        }
        return true;
    }
    case kSoundFontAddCode: {
        if (scanning)
            return true;
        const std::string path = ChooseWithPanel(editor, 0, "Select a soundfont to add");
        if (!path.empty()) {
            editor->ShowInfoAlert("Adding soundfont(s)");
            AddSoundFontFile(path.c_str());
            RefreshList(editor);
            editor->RefreshInstrumentPickers();
        }
        return true;
    }
    case kSoundFontRemoveCode:
        if (!scanning)
            RemoveSelected(editor);
        return true;
    case kSoundFontScanCode: {
        if (scanning)
            return true;
        const std::string folder =
            ChooseWithPanel(editor, UIFilePanel::kFlagFolder, "Select a directory to scan");
        if (!folder.empty())
            StartSoundFontScan(editor, folder);
        return true;
    }
    case kSoundFontScanProgressCode: {
        int32 found = 0;
        int32 presets = 0;
        message->FindInt32("found", &found, 0);
        message->FindInt32("presets", &presets, 0);
        char text[128];
        // With 12 files and no presets yet the text is "12 soundfonts found"; once presets are
        // counted it becomes, say, "340 presets found in 12 soundfonts".
        if (presets == 0)
            std::snprintf(text, sizeof(text), "%d soundfonts found", int(found));
        else
            std::snprintf(text, sizeof(text), "%d presets found in %d soundfonts ", int(presets), int(found));
        editor->SetHintText(text);
        return true;
    }
    case kSoundFontScanDoneCode: {
        EndSoundFontScan();
        Scan& scan = TheScan();
        scan.pending = std::move(scan.worker.added);
        // A vector that was moved from is valid but its content is unspecified, so it is emptied
        // explicitly.
        scan.worker.added.clear();
        scan.next = 0;
        // Has to be set before the first add message is handled, since that handler returns at
        // once while it is false.
        scan.adding = true;
        editor->SetStatusText("Adding Soundfonts Presets");
        if (UIWindow* window = editor->GetWindow())
            window->PostWhat(kSoundFontScanAddCode);
        return true;
    }
    case kSoundFontScanAddCode: {
        // The library is the window thread's: the new SoundFonts' instruments enter it here, one a message.
        Scan& scan = TheScan();
        if (!scan.adding)
            return true;
        UIWindow* window = editor->GetWindow();
        // Three pending paths take four messages: three load one path each, the fourth finds next
        // at 3 and finishes. After a scan without results the first message finishes straight
        // away.
        if (scan.next < scan.pending.size() && window != nullptr) {
            const std::string& path = scan.pending[scan.next++];
            // Shows the file name alone: "/music/Piano.sf2" is cut after the slash to "Piano.sf2";
            // a path without a slash is shown whole.
            const size_t cut = path.find_last_of('/');
            editor->SetHintText(cut == std::string::npos ? path.c_str() : path.c_str() + cut + 1);
            if (gInstrumentDB != nullptr)
                gInstrumentDB->LoadInstrumentFileOf(path.c_str(), 0);
            // Posting again instead of looping gives the window a chance to draw the new text and
            // handle other messages between two SoundFonts.
            window->PostWhat(kSoundFontScanAddCode);
            return true;
        }
        scan.pending.clear();
        scan.adding = false;
        editor->CloseMessagePanel();
        RefreshList(editor);
        editor->RefreshInstrumentPickers();
        return true;
    }
    case FourCC("morH"): {
        const char* page = nullptr;
        // Hints for another page are not handled here, so they give false and not true.
        if (message->FindString("page", &page, 0) != kCxOk || page == nullptr ||
            std::strcmp(page, "soundfonts") != 0)
            return false;
        ShowSoundFontHints(editor, message);
        return true;
    }
    default:
        return false;
    }
}
