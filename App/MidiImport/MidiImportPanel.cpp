/*
 * Builds the page that opens a MIDI file, lists its tracks for import and harmony analysis,
 * previews the detected chords and passes the finished song to the main window. Most buttons, the
 * track check boxes and the file name field send coded messages that reach HandleMessage through
 * the window's handlers, while popups and sliders write their choices straight into the shared
 * MidiImporter. Opening, importing and the popups' repeated analysis run on one worker thread,
 * started by RunOnWorker one job at a time. Results come back as a snapshot of the importer, which
 * ShowResults and ShowChordPreview turn into views. Changes to the built page that need a new
 * layout go through WithViews, which takes the window's view lock first.
 */
#include "App/MidiImport/MidiImportPanel.h"

#include "App/Generation/ValueSlider.h"
#include "BaseClasses/Midi/MidiImporter.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/CursorShape.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace {

constexpr uint32 kPageColor = 0xFF2A2D33;
constexpr uint32 kBlue = 0xFF56C1FF;
constexpr uint32 kWhite = 0xFFFFFFFF;
constexpr uint32 kGreyed = 0xFFE8E8E8;
constexpr uint32 kAdvice = 0xFFFFA0A0;
constexpr uint32 kChordFace = 0xFF80FF80;
constexpr uint32 kPreviewFlags = 4103;

// HandleMessage answers these codes, except kNewComposition, which the page posts to the main
// window with the imported song.
constexpr uint32 kBrowse = FourCC("Brow");
constexpr uint32 kRecents = FourCC("OpnR");
constexpr uint32 kRecent = FourCC("OpRe");
constexpr uint32 kName = FourCC("MIna");
constexpr uint32 kOpen = FourCC("Open");
constexpr uint32 kImport = FourCC("Impo");
constexpr uint32 kImportInto = FourCC("Imp2");
constexpr uint32 kToggleImport = FourCC("MIim");
constexpr uint32 kToggleAnalyse = FourCC("MIan");
constexpr uint32 kRebuild = FourCC("Upda");
constexpr uint32 kRebuildToo = FourCC("MAdC");
constexpr uint32 kResetPage = FourCC("MIrs");
constexpr uint32 kAnalysed = FourCC("MIad");
constexpr uint32 kNewComposition = FourCC("NewC");
constexpr const char* kPlaybackRefusal = "MIDI Import is not allowed during playback!";

// The codes the page takes from its window. AttachedToWindow and the destructor both walk this
// list, so a code added here is also removed again. HandleMessage knows more codes than these,
// such as kRecent, kOpen and kRebuild: they can reach it through the importer's onMessage, which
// Handle calls.
constexpr uint32 kWindowCodes[] = {kBrowse,       kRecents,       kName,      kImport,  kImportInto,
                                   kToggleImport, kToggleAnalyse, kResetPage, kAnalysed};

constexpr const char* kWarningsTitle = "MIDI Import Warnings And Errors";
constexpr const char* kTrackHeader[] = {"IMPORT", "ANALYZE", "CONVERT",         "CH",
                                        "TRACK",  "PRG",     "GM PROGRAM NAME", "NOTES"};
// The columns are as wide as these samples in the "system" font, so that a long name or a General MIDI
// program name fits whatever the font; the notes column, the last, has a width of its own.
constexpr const char* kColumnSamples[] = {
    "IMPORT", "ANALYZE", "CONVERT", "CH.", "LONG MIDI TRACK NAME", "PRG.", "GM PROGRAM NAMEXXXX"};
constexpr float kNotesColumnWidth = 120;
// The samples cover all columns but the last: 7 samples and the notes column make the 8 headers. A
// new column needs an entry in both arrays, or the build stops here.
static_assert(std::size(kColumnSamples) + 1 == std::size(kTrackHeader));
// The labels, colours and help texts are three parallel arrays indexed by a track's convert mode,
// 0 to 2. A new mode needs an entry in each, and the "% 3" in BuildTrackList must follow.
constexpr const char* kConvertLabels[] = {"No", "Chord+", "Scale+"};
constexpr uint32 kConvertColors[] = {0xFFB0B0B0, kChordFace, kBlue};
constexpr const char* kConvertHelp[] = {"Do not convert track to chord or scale relative form.",
                                        "Convert track to chord relative form.",
                                        "Convert track to scale relative form."};
constexpr const char* kAnalyseHelp =
    "Include in harmony analysis.\nPercussion tracks should not be used for analysis.\nBe sure to exclude "
    "solo "
    "and effects tracks too,\notherwise the detected chords will be very complex.";

// The window keeps a plain function and a cookie, so this turns the cookie back into the page. The
// same function and cookie are given to AddHandler and RemoveHandler.
bool FromWindow(void* cookie, CxMessage* message) {
    return static_cast<MidiImportPanel*>(cookie)->HandleMessage(message);
}

UIView* Row(const char* name) {
    auto* row = new UIView(UIView::kKindRow, name, UIView::kWeightFixed, 0.5f);
    row->SetSpacing(6);
    return row;
}

UITextView* Label(const char* text, uint32 color) {
    return new UITextView(text, nullptr, color, true);
}

// Equal minimum and maximum widths pin the cell. The header and every row use the same widths
// array, which is what keeps the columns in line.
UIView* Cell(UIView* content, float width) {
    content->SetSizeLimits(width, width, -1, -1, UIView::kWeightFixed, 0.5f);
    return content;
}

UIControl* Button(const char* name, const char* label, uint32 code, const char* help) {
    auto* button = new UIControl(name, label, code, nullptr);
    button->SetSizeLimits(40, 400, 10, 26, UIView::kWeightFixed, 0);
    button->SetHelpText(help);
    return button;
}

// A file button: its icon, in the label's colour, at the left edge and the label after it. The face sizes
// itself to the two without a margin: the button is given one on each side.
UIControl* IconButton(const char* name, const char* label, uint32 icon, uint32 code, const char* help) {
    // This is the sum for both sides: a label 50 wide gets a minimum width of 50 plus the icon's
    // side plus 14.
    constexpr float kMargins = 14;
    UIControl* button = Button(name, label, code, help);
    button->SetFaceStyle(UIControl::kFaceImageAndLabel | UIControl::kFaceLabelLeft);
    button->SetIcon(icon, UIControl::kRoleButtonText, MidiImportPanel::kFileIconSide);
    int32 labelWidth = 0;
    CxFontEngine::Instance()->StringWidth(label, &labelWidth, nullptr, nullptr);
    button->SetSizeLimits(float(labelWidth + MidiImportPanel::kFileIconSide) + kMargins, -1, -1, -1,
                          UIView::kWeightFixed, 0);
    return button;
}

// A single-choice popup whose items carry their value; the function gets the value of the chosen one.
UIPopupField* Choice(const char* name, const char* caption, const std::vector<const char*>& labels,
                     int32 value, const char* help, std::function<void(int32)> chosen) {
    auto* menu = new UIMenu();
    // An item's value is its position, so the order of the labels must match the numbers the
    // importer uses. For "Trim Silence" the first label, "No", stores 0 and the second, "Yes",
    // stores 1.
    for (size_t i = 0; i < labels.size(); ++i) {
        CxMessage message(FourCC("MIch"));
        message.AddInt32("value", int32(i));
        menu->AddItem((new UIMenuItem(labels[i], &message, 0, 0))->SetMarked(int32(i) == value));
    }
    auto* field = new UIPopupField(CxRect(0, 0, 260, 22), name, caption, UIPopupField::kSelectText, 0, menu,
                                   UIPopupField::kSingleChoice, nullptr);
    field->SetSizeLimits(80, 600, 10, 26, UIView::kWeightFixed, 0);
    field->SetHelpText(help);
    field->UpdateLabel();
    // An item without a message or without a "value" leaves the setting as it was.
    field->selectionFunctionObject = [chosen = std::move(chosen)](UIPopupField*, UIMenuItem* item) {
        int32 v = 0;
        if (item != nullptr && item->Message() != nullptr && item->Message()->FindInt32("value", &v) == kCxOk)
            chosen(v);
    };
    return field;
}

// Replaces the whole menu of a popup and leaves its selection function in place, so the scale
// popup keeps the function Choice gave it. Each item carries its position as "value", which that
// function reads, and its text as "group", which the drum map popup reads. A marked position of -1
// matches no item and marks none.
void FillChoices(UIPopupField* field, const std::vector<std::string>& labels, int32 marked) {
    auto* menu = new UIMenu();
    for (size_t i = 0; i < labels.size(); ++i) {
        CxMessage message(FourCC("MIch"));
        message.AddInt32("value", int32(i));
        message.AddString("group", labels[i].c_str());
        menu->AddItem((new UIMenuItem(labels[i].c_str(), &message, 0, 0))->SetMarked(int32(i) == marked));
    }
    field->SetMenu(menu);
    field->UpdateLabel();
}

} // namespace

// The importer is not owned, and it must outlive the page, because the destructor still uses it.
// The host's functions and pointers may each be empty and are tested before use. The settings must
// be in the importer before Build runs, since the popups take their marked items from them.
MidiImportPanel::MidiImportPanel(MidiImporter* importer, MidiImportHost host)
    : UIPanelView(CxRect(0, 0, 100, 100), "midiimportpage", kPageColor, 0), mImporter(importer),
      mHost(std::move(host)) {
    mImporter->trimSilence = 0;
    mImporter->scaleIndex = 0;
    if (mHost.scaleDetection != nullptr)
        mImporter->scaleDetection = uint32(*mHost.scaleDetection);
    mImporter->onMessage = [this](CxMessage* message) { return HandleMessage(message) ? 1 : 0; };
    // The end of an analysis is posted as a message, so ShowResults runs from the window's handler
    // and not inside the importer's callback. Without a window the notice is dropped.
    mImporter->onAnalysed = [this] {
        if (UIWindow* window = Window()) {
            CxMessage done(kAnalysed);
            window->PostMessage(&done);
        }
    };
    Build();
}

// Raises the cancel flag before waiting, so that an import given its address can end early, and
// joins the worker while the members its job uses still exist. The importer lives on, so the
// callbacks that capture this page have to be cleared. The handlers hold this page as their cookie
// and go last.
MidiImportPanel::~MidiImportPanel() {
    mCancel = true;
    WaitIdle();
    mImporter->onMessage = nullptr;
    mImporter->onAnalysed = nullptr;
    mImporter->WaitForAnalysis();
    if (UIWindow* window = Window())
        for (const uint32 code : kWindowCodes)
            window->RemoveHandler(code, &FromWindow, this);
}

// The entry for a sender that has the importer as its context and not the page. It returns 0 when
// the importer is null or no page is connected, as after the page's destructor has cleared
// onMessage.
int32 MidiImportPanel::Handle(Context* context, CxMessage* message) {
    auto* importer = static_cast<MidiImporter*>(context);
    return importer != nullptr && importer->onMessage ? importer->onMessage(message) : 0;
}

void MidiImportPanel::AttachedToWindow(UIWindow* window) {
    if (window == nullptr)
        return;
    for (const uint32 code : kWindowCodes)
        window->AddHandler(code, &FromWindow, this);
}

// Takes the difference between the preview's present height and its short height off the minimum
// the base class has added up. If the preview stands at 90, its short height is 50 and the sum is
// 600, the minimum becomes 560. It is 560 with the preview at 50 as well, so the result doesn't
// depend on the height last chosen.
void MidiImportPanel::CalcSizes() {
    UIPanelView::CalcSizes();
    // The page's minimum counts the preview at its short height, which it takes in a short window.
    minHeight -= mPreviewArea->minHeight - kShortPreviewHeight;
}

// Gives the preview whatever height is left above the page's minimum, within its two limits. With
// a minimum of 560, a short height of 50 and a full height of 90, a page 580 high leaves 580 - 560
// + 50 = 70, and one 700 high leaves 190, which is cut to 90. Because CalcSizes gives the same
// minimum for each preview height, the repeated layout arrives at the same number, finds nothing
// resized and ends the cycle.
bool MidiImportPanel::Layout(float width, float height) {
    const float shown = mPreviewArea->minHeight;
    const float room = std::floor(height - minHeight + kShortPreviewHeight);
    const float wanted = std::clamp(room, kShortPreviewHeight, kPreviewHeight);
    const bool resized = wanted != shown;
    // A new height changes the sizes above the preview: the caller computes them again and lays out anew.
    if (resized)
        mPreviewArea->SetSizeLimits(-1, -1, wanted, wanted, UIView::kLowestWeight - 1, 0);
    return UIPanelView::Layout(width, height) || resized;
}

// Runs a change to the views under the window's lock, then asks for a new layout and a redraw
// before letting go. A page without a window is changed without a lock. When the lock can't be had
// the change is skipped altogether, so a caller must not rely on it having run.
template <typename F> void MidiImportPanel::WithViews(F&& change) {
    UIWindow* window = Window();
    if (window != nullptr && !window->LockViews())
        return;
    change();
    RequestRelayout(0, CxPoint());
    Invalidate();
    if (window != nullptr)
        window->UnlockViews();
}

// The order matters: BuildTrackList fills mTrackArea, and ShowChordPreview fills the preview area
// and the message label that BuildOptionRows creates. It runs in the constructor, so the fillers
// are called here without WithViews.
void MidiImportPanel::Build() {
    SetKind(kKindColumn)->SetSpacing(6)->SetInsets(12, 10, 12, 10);
    SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0.5f);
    AddChild(BuildFileRow());
    AddChild(
        Label("Tracks (select which tracks to import and which tracks to include in the harmony analysis): ",
              kWhite));
    mTrackArea = new UIView(kKindColumn, "miditracks", UIView::kWeightFixed, 0);
    mTrackArea->SetSizeLimits(300, 6000, 120, 6000, 1.0f, 0);
    AddChild(mTrackArea);
    AddChild(BuildOptionRows());
    BuildTrackList();
    ShowChordPreview();
}

UIView* MidiImportPanel::BuildFileRow() {
    UIView* row = Row("midifilerow");
    row->AddChild(Label("Filename:", kWhite));
    row->AddChild(IconButton("midireset", "X", kClearIcon, kResetPage, "Reset MIDI Import"));
    mRecentsButton = IconButton("midiinbr", "Recents", kHistoryIcon, kRecents, "Recently opened MIDI files");
    row->AddChild(mRecentsButton);
    row->AddChild(
        IconButton("midiinbr", "Open...", kFolderIcon, kBrowse,
                   "Open a midi file to import.\nAfter selecting the file, you need to choose\nwhich tracks "
                   "to import and which tracks to include\nin the harmony analysis."));
    CxMessage entered(kName);
    mFileField = new UITextControlWin32(CxRect(0, 0, 200, 22), "MIDIname", nullptr, 0, 0, &entered);
    mFileField->SetSizeLimits(120, 6000, 10, 26, 1.0f, 0);
    mFileField->SetHelpText("File name of the midi file to import");
    // Enter opens the typed file: the field's own message would go to the target of the panel around the
    // page, while the page takes its codes from its window's handlers.
    mFileField->SetEnterCallback([](UITextControlWin32* done) {
        CxMessage message(kName);
        message.AddBool("enterpressed", true);
        if (UIWindow* window = done->Window())
            window->PostMessage(&message);
    });
    row->AddChild(mFileField);
    return row;
}

UIView* MidiImportPanel::BuildOptionRows() {
    auto* column = new UIView(kKindColumn, "midioptions", UIView::kWeightFixed, 0);
    column->SetSpacing(6);

    UIView* info = Row("midiinforow");
    mInfoLabel = Label("File: not loaded", kBlue);
    mInfoLabel->SetName("midiinfo");
    mTrimPopup = Choice("miditrim", "Trim Silence", {"No", "Yes"}, 0,
                        "Remove empty bars from the beginning and end of the MIDI file", [this](int32 v) {
                            // The choice is stored even with nothing loaded. With tracks present
                            // the harmony is analysed again on the worker and the page is
                            // refreshed from the new results.
                            mImporter->trimSilence = v;
                            if (mImporter->file.CountTracks() > 0)
                                RunOnWorker([this] {
                                    mImporter->AnalyseHarmony();
                                    ShowResults();
                                });
                        });
    mTrimPopup->SetEnabled(false);
    info->AddChildren(mInfoLabel, mTrimPopup);

    UIView* scales = Row("midiscalerow");
    mScalePopup = Choice("midiscale", "Scale:", {"<open MIDI file first>"}, 0,
                         "Scale detected in the imported MIDI file.", [this](int32 v) {
                             mImporter->scaleIndex = v;
                             // Choices run on the mouse worker, which must not relayout the page.
                             RunOnWorker([this] { WithViews([this] { ShowChordPreview(); }); });
                         });
    mDetectionPopup = Choice(
        "midiscaledetection", "Scale Detection:",
        {"Only Major And Minor", "Natural/Harmonic/Melodic Major And Minor", "All Scales"},
        int32(mImporter->scaleDetection), "Specify which scales can be used for detection.", [this](int32 v) {
            // The choice goes to the importer and, if the host lends a setting, into that too. The
            // constructor reads the same setting, so a page built later starts with the last
            // choice.
            mImporter->scaleDetection = uint32(v);
            if (mHost.scaleDetection != nullptr)
                *mHost.scaleDetection = v;
            if (mImporter->file.CountTracks() > 0)
                RunOnWorker([this] {
                    mImporter->AnalyseHarmony();
                    ShowResults();
                });
        });
    scales->AddChildren(mScalePopup, mDetectionPopup);

    UIView* previewRow = Row("midipreviewrow");
    mMessageLabel = Label(" ", kAdvice);
    mMessageLabel->SetName("midimessage");
    previewRow->AddChild(Label("Chords Preview (First 10 Chords):", kWhite));
    if (UIView* options = mHost.chordOptions ? mHost.chordOptions() : nullptr)
        previewRow->AddChild(options);
    previewRow->AddChild(mMessageLabel);
    // The preview starts at its full height, and Layout shrinks it when the page is too short.
    mPreviewArea = new UIView(kKindRow, "midichordpreview", UIView::kWeightFixed, 0);
    mPreviewArea->SetSpacing(4);
    mPreviewArea->SetSizeLimits(100, 6000, kPreviewHeight, kPreviewHeight, 1.0f, 0);

    UIView* structure = Row("midistructurerow");
    // Each slider is linked to a field of the importer and runs from 1 upwards. A stored value
    // below that, such as 0, is shown as 1.
    auto slider = [&](const char* name, int32* value, int32 maximum, const char* help) {
        auto* s = new ValueSlider(0);
        s->SetName(name);
        s->minimum = 1;
        s->maximum = maximum;
        s->format.SetTo("%d");
        s->linkedValue = value;
        s->SetValue(*value < 1 ? 1 : *value);
        s->SetHelpText(help);
        s->SetSizeLimits(50, 80, 10, 26, UIView::kWeightFixed, 0);
        return s;
    };
    mLinesSlider = slider("midilines", &mImporter->linesPerPart, 999, "Specify lines per part.");
    mBarsSlider = slider("midibars", &mImporter->barsPerLine, 9999, "Specify bars per line.");
    mAutoDetect = new UICheckBox("Auto Detect Phrases", uint32(0), nullptr, false);
    mAutoDetect->SetName("midiautodetect");
    mAutoDetect->SetStyle(mAutoDetect->Style() | UIControl::kToggle);
    mAutoDetect->SetValue(mImporter->autoDetectPhrases != 0 ? 1 : 0);
    mAutoDetect->SetCallback(
        [this](UIControl* c) { mImporter->autoDetectPhrases = c->Value() != 0 ? 1 : 0; });
    mAutoDetect->SetHelpText("Automatically detect phrases in tracks.\nIt works best for tracks that were "
                             "converted to chord-relative form.");
    structure->AddChildren(Label("Structure:    Lines/Part:", kWhite), mLinesSlider,
                           Label("Bars/Line:", kWhite), mBarsSlider, mAutoDetect);

    UIView* drums = Row("mididrumsrow");
    mDrumsPopup = Choice("midichannel10", "Channel 10 Handling:",
                         {"Leave Tracks Intact", "Split To Separate Tracks", "Join In One Track"},
                         mImporter->channel10Option, "Specify how to handle percussion tracks.",
                         [this](int32 v) { mImporter->channel10Option = v; });
    const std::vector<std::string> maps = mHost.drumMaps ? mHost.drumMaps() : std::vector<std::string>();
    mDrumMapPopup =
        new UIPopupField(CxRect(0, 0, 200, 22), "MIMPdrummap", "  Drum Map:", UIPopupField::kSelectText, 0,
                         nullptr, UIPopupField::kSingleChoice, nullptr);
    mDrumMapPopup->SetSizeLimits(80, 400, 10, 26, UIView::kWeightFixed, 0);
    mDrumMapPopup->SetHelpText("Specify drum map to use for Channel 10 tracks.");
    // Stays -1 when no map has the importer's name, which leaves the popup without a mark. Should
    // two maps share that name, the later one is marked.
    int32 markedMap = -1;
    for (size_t i = 0; i < maps.size(); ++i)
        if (maps[i] == mImporter->drumMap.name)
            markedMap = int32(i);
    FillChoices(mDrumMapPopup, maps, markedMap);
    // The chosen map is passed to the host by its name, the "group" string FillChoices put in the
    // item. The importer's drum map is not touched here.
    mDrumMapPopup->selectionFunctionObject = [this](UIPopupField*, UIMenuItem* item) {
        const char* group = nullptr;
        if (item != nullptr && item->Message() != nullptr &&
            item->Message()->FindString("group", &group) == kCxOk && mHost.chooseDrumMap)
            mHost.chooseDrumMap(group);
    };
    drums->AddChildren(mDrumsPopup, mDrumMapPopup);

    UIView* instruments = Row("midiinstrumentsrow");
    mInstrumentPopup = Choice(
        "midiinstruments", "Instruments:",
        {"DERoviv.oz2", "General MIDI: No patch change", "General MIDI Program", "Use GM SoundFont:"},
        mImporter->useInstrument, "Specify how to set track instruments after importing.", [this](int32 v) {
            mImporter->useInstrument = v;
            ApplyInstrumentRule();
        });
    mSoundFontPopup = new UIPopupField(CxRect(0, 0, 200, 22), "sf2", nullptr, UIPopupField::kSelectText, 0,
                                       nullptr, UIPopupField::kSingleChoice, nullptr);
    mSoundFontPopup->SetSizeLimits(80, 400, 10, 26, UIView::kWeightFixed, 0);
    mSoundFontPopup->SetHelpText(
        "If you prefer setting up instruments by using\na GM soundfont rather than General "
        "MIDI presets,\nuse this setting to specify the soundfont that\nwill be set for "
        "all the imported tracks.");
    auto* soundFonts = new UIMenu();
    if (mHost.fillSoundFontMenu)
        mHost.fillSoundFontMenu(soundFonts, mImporter->soundFontGroup.c_str());
    // With no group marked the first one is used, and shown.
    if (soundFonts->FindMarkedItem() == nullptr && soundFonts->CountItems() > 0)
        soundFonts->ItemAt(0)->SetMarked(true);
    // Reads the group back from the marked item, so that the importer holds what the popup shows,
    // including when the first item was marked just above for want of another. A menu without
    // items leaves the importer's group as it was.
    const char* chosenGroup = nullptr;
    if (UIMenuItem* marked = soundFonts->FindMarkedItem();
        marked != nullptr && marked->Message() != nullptr &&
        marked->Message()->FindString("group", &chosenGroup) == kCxOk)
        mImporter->soundFontGroup = chosenGroup;
    mSoundFontPopup->SetMenu(soundFonts);
    mSoundFontPopup->UpdateLabel();
    mSoundFontPopup->selectionFunctionObject = [this](UIPopupField*, UIMenuItem* item) {
        const char* group = nullptr;
        if (item != nullptr && item->Message() != nullptr &&
            item->Message()->FindString("group", &group) == kCxOk)
            mImporter->soundFontGroup = group;
    };
    // Sets the first state of the soundfont popup, which therefore has to exist by now. Later
    // choices in the instrument popup call the same rule.
    ApplyInstrumentRule();
    instruments->AddChildren(mInstrumentPopup, mSoundFontPopup);

    UIView* buttons = Row("midiimportrow");
    mImportButton =
        Button("midiinpor", "Import!", kImport,
               "Import the file using the settings above.\nDoing that will overwrite the current "
               "composition!\nPlease note that you can reimport the file\nanytime if you are unsatified "
               "with the analysis.");
    mAddButton =
        Button("midiinpor2", "Import Into Current Composition!", kImportInto,
               "Import and add the selected tracks to the current composition.\nThe imported composition is "
               "analysed and will adhere to the\ncurrent master track chord.");
    // Both buttons stay off until OpenNow has found at least one track, and Reset turns them off
    // again.
    mImportButton->SetEnabled(false);
    mAddButton->SetEnabled(false);
    buttons->AddChildren(mImportButton, mAddButton);

    column->AddChildren(info, scales, previewRow, mPreviewArea, structure, drums, instruments, buttons);
    return column;
}

// The soundfont popup can be used only while instruments are set by soundfont. Its choice is kept
// in the importer while it is disabled.
void MidiImportPanel::ApplyInstrumentRule() {
    mSoundFontPopup->SetEnabled(mImporter->useInstrument == MidiImporter::kInstrumentSoundFont);
}

// Throws the whole table away and builds it again from the importer's records, so nothing may keep
// a pointer to a row or its controls across a call. Once the page is built, callers run it inside
// WithViews.
void MidiImportPanel::BuildTrackList() {
    // A row's box ticked far down a long list keeps the list where the user scrolled it.
    CxPoint scrolled;
    // The offset has to be read before the old views are deleted below. It is given to the new
    // table before that goes into its scroller. On the first build there is no old scroller and
    // the default point is used.
    for (int32 i = 0; i < mTrackArea->CountChildren(); ++i)
        if (auto* old = dynamic_cast<UIScrollView*>(mTrackArea->ChildAt(i)); old != nullptr && old->Target())
            scrolled = old->Target()->ScrollOffset();
    while (mTrackArea->CountChildren() > 0)
        mTrackArea->DeleteChild(mTrackArea->ChildAt(0));
    // The header scrolls with the rows, so that the columns stay in line; the table keeps its width and
    // scrolls in a narrow window rather than widening every tab.
    float widths[std::size(kTrackHeader)];
    // Fills the first seven widths from the samples; the eighth has no sample and is set after the
    // loop.
    for (size_t i = 0; i < std::size(kColumnSamples); ++i) {
        int32 width = 0;
        CxFontEngine::Instance()->StringWidth(kColumnSamples[i], &width, nullptr, nullptr);
        widths[i] = float(width);
    }
    widths[std::size(kTrackHeader) - 1] = kNotesColumnWidth;
    auto* table = new UIView(kKindColumn, "miditable", UIView::kWeightFixed, 0);
    UIView* header = Row("miditrackheader");
    header->SetSpacing(4);
    for (size_t i = 0; i < std::size(kTrackHeader); ++i)
        header->AddChild(Cell(Label(kTrackHeader[i], kWhite), widths[i]));
    table->AddChild(header);
    auto* list = new UIView(kKindColumn, "MIDITrkList", UIView::kWeightFixed, 0);
    list->SetSpacing(2);
    const ImportedMidiFile& file = mImporter->file;
    if (file.CountTracks() == 0)
        list->AddChild(Label("No tracks found", kBlue));
    for (int32 i = 0; i < file.CountTracks(); ++i) {
        const ImportedMidiTrack& track = *file.TrackAt(i);
        const bool on = track.import != 0;
        UIView* row = Row("miditrackrow");
        row->SetSpacing(4);
        CxMessage toggleImport(kToggleImport);
        // The message carries the track's position, not its record. HandleMessage looks the record
        // up when the box is clicked, so a row left from an earlier file finds the present track
        // or none.
        toggleImport.AddInt32("track", i);
        auto* import = new UICheckBox("", &toggleImport, nullptr, false);
        import->SetName("midiimport");
        import->SetValue(on ? 1 : 0);
        import->SetHelpText("Check to import this track");
        CxMessage toggleAnalyse(kToggleAnalyse);
        toggleAnalyse.AddInt32("track", i);
        auto* analyse = new UICheckBox("", &toggleAnalyse, nullptr, false);
        analyse->SetName("midianalyse");
        analyse->SetValue(track.analyse != 0 ? 1 : 0);
        analyse->SetHelpText(kAnalyseHelp);
        // A track that isn't imported can't be marked for analysis or converted, but its row still
        // shows the stored settings, which return to use when import is ticked again.
        analyse->SetEnabled(on);
        // The remainder keeps the index inside the three arrays above, whatever number the record
        // holds.
        const uint32 mode = track.convert % 3;
        // A push button's value is its pressed state: the mode lives in the track's record, and the button
        // shows it by its label and colour.
        auto* convert = new UIControl("midiconvert", kConvertLabels[mode], uint32(0), nullptr);
        convert->SetColor(kConvertColors[mode]);
        convert->SetTextColors(0xFF000000, 0xFF000000);
        convert->SetHelpText("Convert track to chord or scale relative form.");
        convert->SetEnabled(on);
        // Looks the record up by position at each click, since the file may have been replaced
        // after the row was built. The modes go round: from 2, "Scale+", the next is (2 + 1) % 3 =
        // 0, "No". The button changes its own look, so the list needs no rebuild.
        convert->SetCallback([this, i](UIControl* c) {
            const ImportedMidiTrack* record = mImporter->file.TrackAt(i);
            if (record == nullptr)
                return;
            const uint32 next = (record->convert + 1) % 3;
            c->SetLabel(kConvertLabels[next], true);
            c->SetColor(kConvertColors[next]);
            c->SetHelpText(kConvertHelp[next]);
            mImporter->SetTrackConvert(i, next);
        });
        char channel[16];
        // Channels are stored from 0 and shown from 1, so a stored 0 reads "1".
        std::snprintf(channel, sizeof channel, "%u", unsigned(track.channel + 1));
        char program[16];
        // The cast to unsigned lets one comparison catch both ends: -1 becomes 4294967295 and,
        // like 128, gives "-". With that format the extra argument is ignored. Programs 0 to 127
        // are shown as stored, without adding 1 as for the channel.
        std::snprintf(program, sizeof program, uint32(track.program) < 128 ? "%u" : "-",
                      unsigned(track.program));
        // Percussion tracks, tracks with a negative program and a host that can't name programs
        // all show "-" in this column.
        const std::string programName =
            track.channel != ImportedMidiTrack::kPercussionChannel && track.program >= 0 && mHost.programName
                ? mHost.programName(track.program)
                : std::string("-");
        const uint32 nameColor = on ? kBlue : kGreyed;
        const uint32 textColor = on ? kWhite : kGreyed;
        UITextView* description = Label(track.description.c_str(), textColor);
        description->SetHelpText("Note analysis result");
        UITextView* channelLabel = Label(channel, nameColor);
        channelLabel->SetAlignment(UITextView::kAlignRight);
        UITextView* programLabel = Label(program, textColor);
        programLabel->SetAlignment(UITextView::kAlignRight);
        row->AddChildren(
            Cell(import, widths[0]), Cell(analyse, widths[1]), Cell(convert, widths[2]),
            Cell(channelLabel, widths[3]),
            Cell(Label(track.name.empty() ? "<no title>" : track.name.c_str(), nameColor), widths[4]),
            Cell(programLabel, widths[5]), Cell(Label(programName.c_str(), textColor), widths[6]),
            Cell(description, widths[7]));
        row->SetEnabled(true);
        list->AddChild(row);
    }
    table->AddChild(list);
    table->SetScrollOffset(scrolled);
    auto* scroller =
        new UIScrollView(UIScrollView::kMovedTarget, "bcscroller", UIScrollView::kBarBottomOrRight,
                         UIScrollView::kBarBottomOrRight, table, nullptr);
    scroller->SetSizeLimits(300, 6000, 80, 6000, 1.0f, 0);
    mTrackArea->AddChild(scroller);
}

// Rebuilds the row of chord buttons and the message beside it from a snapshot of the results. It
// takes no lock itself: after construction its callers run it inside WithViews.
void MidiImportPanel::ShowChordPreview() {
    const MidiImporter::Snapshot results = mImporter->Results();
    // The buttons are spelled and coloured in the scale chosen on the page.
    const int32 chosen = mImporter->scaleIndex;
    // The host is told the scale before it is asked for the first button, because the buttons
    // depend on it. It gets null when the chosen index has no record, as before a file is open;
    // the record belongs to the snapshot and lasts only for this call.
    if (mHost.beginChordPreview)
        mHost.beginChordPreview(chosen >= 0 && size_t(chosen) < results.scaleRecords.size()
                                    ? &results.scaleRecords[size_t(chosen)]
                                    : nullptr);
    while (mPreviewArea->CountChildren() > 0)
        mPreviewArea->DeleteChild(mPreviewArea->ChildAt(0));
    for (size_t i = 0; i < results.chords.size() && int32(i) < kMaxPreviewChords; ++i) {
        // Without a button from the host, a plain one with the chord's name takes its place.
        // Either kind gets the same name and size limits.
        UIView* button = mHost.chordView ? mHost.chordView(results.chords[i], kPreviewFlags) : nullptr;
        if (button == nullptr)
            button = new UIControl("midichord", results.chords[i].name, uint32(0), nullptr);
        button->SetName("midichord");
        button->SetSizeLimits(50, 90, 40, 60, UIView::kWeightFixed, 0);
        mPreviewArea->AddChild(button);
    }
    if (results.chords.empty()) {
        auto* none = new UIControl("midichord", "(None)", uint32(0), nullptr);
        none->SetSizeLimits(60, 90, 40, 60, UIView::kWeightFixed, 0);
        mPreviewArea->AddChild(none);
    }
    mMessageLabel->SetText(results.message.empty() ? " " : results.message.c_str(), true);
}

// Shows the outcome of an analysis, called from the worker after a job and from the window's
// handler for kAnalysed. The snapshot is taken before the view lock, which is then held for the
// view changes alone. The scale popup goes back to its first item, and empty info text leaves the
// label as it was.
void MidiImportPanel::ShowResults() {
    const MidiImporter::Snapshot results = mImporter->Results();
    WithViews([&] {
        std::vector<std::string> scales = results.scales;
        if (scales.empty())
            scales.push_back("<open MIDI file first>");
        FillChoices(mScalePopup, scales, 0);
        if (!results.info.empty())
            mInfoLabel->SetText(results.info.c_str(), true);
        mTrimPopup->SetEnabled(results.canTrim);
        ShowChordPreview();
    });
}

// Takes the view lock by itself, so it is called outside WithViews. Reset is already inside one
// and sets the two buttons directly.
void MidiImportPanel::EnableImport(bool enabled) {
    WithViews([&] {
        mImportButton->SetEnabled(enabled);
        mAddButton->SetEnabled(enabled);
    });
}

// Starts a job on the worker after waiting for the previous one, so the caller may block for as
// long as that one runs. A job must not call this itself, as it would try to join its own thread.
// Jobs capture the page, which is why the destructor waits for them.
void MidiImportPanel::RunOnWorker(std::function<void()> job) {
    std::lock_guard<std::mutex> hold(mWorkerLock);
    // Jobs run one after the other; the previous one has ended or ends at its next stage.
    if (mWorker.joinable())
        mWorker.join();
    // Set before the thread starts, so that there is no moment when a started job still counts as
    // idle.
    mBusy = true;
    mWorker = std::thread([this, job = std::move(job)] {
        pthread_setname_np(pthread_self(), "async");
        job();
        mBusy = false;
    });
}

void MidiImportPanel::WaitIdle() {
    std::lock_guard<std::mutex> hold(mWorkerLock);
    if (mWorker.joinable())
        mWorker.join();
}

// Greys the chords of the previous file until ShowResults replaces them, and leaves the loading to
// the worker. An empty path changes nothing.
void MidiImportPanel::OpenFile(const std::string& path) {
    if (path.empty())
        return;
    WithViews([&] {
        for (int32 i = 0; i < mPreviewArea->CountChildren(); ++i)
            mPreviewArea->ChildAt(i)->SetEnabled(false);
    });
    // Started after WithViews has released the lock: RunOnWorker may have to join an earlier job
    // that is itself waiting for the views.
    RunOnWorker([this, path] { OpenNow(path); });
}

// Loads the file and refreshes the page; it blocks, and both callers run it on the worker.
// Warnings don't end it: the results and the track list are shown in any case, and the number of
// tracks alone decides whether the import buttons are enabled.
void MidiImportPanel::OpenNow(const std::string& path) {
    SetCursorShape(kCursorWait);
    if (mHost.messagePanel)
        mHost.messagePanel("Loading MIDI File...", "Please wait.");
    std::string message;
    mImporter->Open(path.c_str(), message);
    RestoreCursorShape();
    if (mHost.messagePanel)
        mHost.messagePanel("", "");
    // The box names the file it speaks of.
    if (!message.empty() && mHost.showWarning)
        mHost.showWarning(kWarningsTitle, std::filesystem::path(path).filename().string() + ":\n" + message);
    ShowResults();
    WithViews([this] { BuildTrackList(); });
    const int32 tracks = mImporter->file.CountTracks();
    EnableImport(tracks > 0);
    // A file in which no track was found is not added to the recent files.
    if (tracks > 0 && mHost.addRecent)
        mHost.addRecent(path, tracks);
}

void MidiImportPanel::StartImport(bool addToCurrent) {
    RunOnWorker([this, addToCurrent] { ImportNow(addToCurrent); });
}

// Runs on the worker and ends in one of two ways: the song is posted to the main window, or it is
// dropped. The check for playback comes first, before any notice is put up.
void MidiImportPanel::ImportNow(bool addToCurrent) {
    if (mHost.playing && mHost.playing()) {
        if (mHost.alert)
            mHost.alert(kPlaybackRefusal);
        return;
    }
    if (mHost.messagePanel)
        mHost.messagePanel("Analysing MIDI Events...", "Please wait.");
    Song* current = addToCurrent && mHost.currentSong ? mHost.currentSong() : nullptr;
    // Adding needs a song to add to. Without one the import stops here, after sending the panel
    // the same two empty strings as the normal path does.
    if (addToCurrent && current == nullptr) {
        if (mHost.messagePanel)
            mHost.messagePanel("", "");
        return;
    }
    // A null current song asks for a new composition. The flag is passed by address, so the
    // destructor can raise it while the import is running.
    Song* song = mImporter->ImportTracks(current, &mCancel);
    if (mHost.messagePanel)
        mHost.messagePanel("", "");
    // The flag is raised when the page is going away, so the result is no longer delivered and has
    // to be deleted here.
    if (mCancel.load()) {
        delete song;
        return;
    }
    if (mHost.mainWindow != nullptr) {
        CxMessage done(kNewComposition);
        // The message carries a bare pointer: once it is posted the song is the receiver's, and
        // nothing here may touch or delete it. Without a main window nobody takes it, and the
        // branch below deletes it.
        done.AddPointer("song", song);
        done.AddInt32("reimport", mImporter->lastReimport ? 1 : 0);
        done.AddInt32("addtocomp", addToCurrent ? 1 : 0);
        mHost.mainWindow->PostMessage(&done);
    } else {
        delete song;
    }
}

// The importer is cleared first, because the track list and the preview are then rebuilt from what
// it holds.
void MidiImportPanel::Reset() {
    mImporter->Reset();
    WithViews([this] {
        mFileField->SetText("");
        mInfoLabel->SetText("File: not loaded", true);
        mTrimPopup->SetEnabled(false);
        // Nothing is loaded to import until a file is opened again.
        mImportButton->SetEnabled(false);
        mAddButton->SetEnabled(false);
        BuildTrackList();
        ShowChordPreview();
    });
}

// The common entry for the window's handlers and for the importer's onMessage. It returns true for
// a code it knows even when there was nothing to do, such as an empty path or a track that isn't
// there.
bool MidiImportPanel::HandleMessage(CxMessage* message) {
    const char* text = nullptr;
    // Stays -1 for messages without a "track" field; the two toggles look up the record before
    // they use it.
    int32 track = -1;
    message->FindInt32("track", &track);
    switch (message->what) {
    case kBrowse:
        // The file panel waits for the user: never on the window's thread.
        if (mHost.askPath)
            RunOnWorker([this] {
                // This already runs on the worker, so it goes on to OpenNow. OpenFile would start
                // a second job, which would wait for this one to end.
                const std::string chosen = mHost.askPath(mImporter->midiFolder);
                if (chosen.empty())
                    return;
                mFileField->SetText(chosen.c_str());
                OpenNow(chosen);
            });
        return true;
    case kRecents:
        if (mHost.showRecents)
            mHost.showRecents(mRecentsButton);
        return true;
    case kRecent:
    // Both codes open a path and differ only in the field that holds it: "path" for a recent file,
    // "file" for kOpen.
    case kOpen: {
        const char* field = message->what == kRecent ? "path" : "file";
        if (message->FindString(field, &text) == kCxOk && text != nullptr && text[0] != '\0') {
            mFileField->SetText(text);
            OpenFile(text);
        }
        return true;
    }
    case kName: {
        // The name message opens the file only when it carries "enterpressed" as true, which the
        // field's Enter callback adds.
        bool entered = false;
        if (message->FindBool("enterpressed", &entered) == kCxOk && entered)
            OpenFile(mFileField->Text());
        return true;
    }
    case kImport:
    case kImportInto:
        StartImport(message->what == kImportInto);
        return true;
    case kToggleImport:
        // The new state is the opposite of the record's, not the value of the box. The list is
        // rebuilt because the import state also sets the row's colours and whether its analyse and
        // convert controls are enabled. The new chords arrive later, through onAnalysed and
        // kAnalysed.
        if (ImportedMidiTrack* record = mImporter->file.TrackAt(track)) {
            mImporter->SetTrackImport(track, record->import == 0);
            WithViews([this] { BuildTrackList(); });
            mImporter->StartAnalysis();
        }
        return true;
    case kToggleAnalyse:
        // No rebuild is needed here: the flag affects nothing else in the row, and the box shows
        // its own state.
        if (ImportedMidiTrack* record = mImporter->file.TrackAt(track)) {
            mImporter->SetTrackAnalyse(track, record->analyse == 0);
            mImporter->StartAnalysis();
        }
        return true;
    case kRebuild:
    case kRebuildToo:
        WithViews([this] { BuildTrackList(); });
        return true;
    case kResetPage:
        Reset();
        return true;
    case kAnalysed:
        ShowResults();
        return true;
    default:
        // This one further code counts as handled without any action. For all others the result is
        // false, which the importer's onMessage turns into 0.
        return message->what == FourCC("MCup");
    }
}
