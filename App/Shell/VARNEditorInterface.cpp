#include "App/Shell/AppMain.h"
#include "App/Shell/Hosting/LaneNoteInspector.h"
#include "App/Shell/VARNEditor.h"

#include "App/Browsers/PhraseBrowser.h"
#include "App/Browsers/RhythmBrowser.h"
#include "App/ChordSelector/ChordPalette.h"
#include "App/Inspectors/TransportPanel.h"
#include "App/Inspectors/UIInspector.h"
#include "App/MusicControls/UIChordController.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/Settings/HistoryPage.h"
#include "App/Settings/SupportPage.h"
#include "App/Shell/Commands/ChordSelectorCommands.h"
#include "App/Shell/Commands/GeneratorMenus.h"
#include "App/Shell/Commands/ProgressionToRegion.h"
#include "App/Shell/Hosting/BrowserHosting.h"
#include "App/Shell/Hosting/MasterTrackHosting.h"
#include "App/Shell/Hosting/PhraseInspectorLink.h"
#include "App/Shell/Hosting/PluginHosting.h"
#include "App/Shell/Hosting/SongEditorChordButtons.h"
#include "App/Shell/Hosting/SongEditorTopBarHosting.h"
#include "App/Shell/Hosting/TrackInspectorLink.h"
#include "App/Shell/Hosting/VariationParameterEditor.h"
#include "App/Shell/Hosting/VersionHistoryPanels.h"
#include "App/Shell/Pages/AppearanceSettingsPage.h"
#include "App/Shell/Pages/AudioSettingsPage.h"
#include "App/Shell/Pages/FilePage.h"
#include "App/Shell/Pages/MidiSettingsPage.h"
#include "App/Shell/Pages/MiscellaneousSettingsPage.h"
#include "App/Shell/Pages/PluginSettingsPage.h"
#include "App/Shell/Pages/PreviewSettingsPage.h"
#include "App/Shell/Pages/ShortcutsPage.h"
#include "App/Shell/Pages/SoundFontSettingsPage.h"
#include "App/Shell/Playback/BridgeHosting.h"
#include "App/Shell/Playback/ChordPreviews.h"
#include "App/Shell/Playback/MetronomePanel.h"
#include "App/Shell/Playback/MidiTransport.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Playback/SongMetronome.h"
#include "App/Shell/Playback/TimelinePanel.h"
#include "App/Shell/Services/InspectorOptions.h"
#include "App/Shell/Services/RecentFiles.h"
#include "App/Shell/Services/ShortcutRegistry.h"
#include "App/SongEditor/NoteAccentPopup.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Midi/MidiImporter.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/ApplicationKit/CxTimerList.h"
#include "CORVEX/RenderingKit/BitmapsSVG.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UIFilePanel.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Widgets/UITextListItem.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/Folders.h"
#include "Platform/OpenUrl.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

namespace {

// A stored zoom as the song editor takes it: whole, at least 1; a value a damaged file gives that is not
// a number or out of all measure counts as 1 or as the largest.
int32 StoredZoom(float zoom) {
    if (!std::isfinite(zoom) || zoom < 1.0f)
        return 1;
    return int32(std::min(zoom, 100000.0f));
}

float StoredScroll(float offset) {
    return std::isfinite(offset) ? std::clamp(offset, 0.0f, 1.0e7f) : 0.0f;
}

constexpr uint32 kOpenArgument = FourCC("Oarg");
constexpr uint32 kOpenLastSession = FourCC("OPLA");
constexpr uint32 kRecoverSession = FourCC("RECO");
constexpr uint32 kCloseSplash = FourCC("SPcl");
// Between the credits button and the credits below it.
constexpr float kCreditsGap = 4;
constexpr const char* kOpenElsewhereReason = "The composition is open in another Vellatone instance.";
constexpr const char* kOpenElsewhereNotice =
    "The composition is open in another Vellatone instance: its history is shown but not written here, "
    "and saving it there is refused. Save it under another name to keep your changes.";
constexpr uint32 kOpenFile = FourCC("Open");
constexpr uint32 kStartupNotice = FourCC("WMSG");
constexpr uint32 kOpenChordSelector = FourCC("PAL!");
constexpr uint32 kPageColor = 0xF00000;
constexpr int64 kLoadErrorPause = 2000000;

constexpr const char* kBrowserContexts[] = {"ScaleDB",  "ChordDB",        "ProgressionDB",
                                            "PhraseDB", "VariationDB",    "InstrumentDB",
                                            "RhythmDB", "TrackTemplateDB"};

uint32 CodeOf(const char* text) {
    return (uint32(uint8(text[0])) << 24) | (uint32(uint8(text[1])) << 16) | (uint32(uint8(text[2])) << 8) |
           uint32(uint8(text[3]));
}

// An open book: the guided tour's button at the tab strip's top right corner.
constexpr const char* kTutorialPicture =
    "<path fill-rule=\"evenodd\" d=\"M2 5C5 4 9 4 11.25 6L11.25 20C9 18 5 18 2 19ZM12.75 6C15 4 19 4 22 5L22 "
    "19C19 18 15 18 12.75 20Z\"/>";

// The tour's corner button; its faces are drawn once and kept for the run, so the button never outlives
// them. Without faces it shows its label.
UIControl* TutorialCornerButton() {
    constexpr float kWidth = 32;
    constexpr float kHeight = 20;
    constexpr int32 kSide = 16;
    auto face = [](uint32 colour) {
        const std::string text =
            std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" fill=\"#%02X%02X%02X\" height=\"%d\" "
                        "width=\"%d\" viewBox=\"0 0 24 24\">") +
            kTutorialPicture + "</svg>";
        return RenderSVGTemplate(text.c_str(), kIconKindColourFirst, kSide, kSide, colour);
    };
    static const CxBufferWindow* const off = face(0xFFD8D8D8);
    static const CxBufferWindow* const on = face(0xFF1E96FF);
    auto* button =
        new UIControl("tutorialcorner", "Quick Start Tutorial", SupportPage::kTutorialMessage, nullptr);
    button->SetHelpText("Show Quick Start Tutorial");
    button->SetStyle(4);
    if (off != nullptr) {
        button->SetFaceStyle(UIControl::kFaceImageButton);
        button->SetImages(off, on != nullptr ? on : off, nullptr);
    }
    button->SetSizeLimits(kWidth, kWidth, kHeight, kHeight, UIView::kWeightFixed, 0.5f);
    button->SetPreferredSize(kWidth, kHeight);
    return button;
}

// A page whose content a later part of the program fills.
UIView* Page(const char* name) {
    auto* page = new UIPanelView(CxRect(0, 0, 100, 100), name, kPageColor, 0);
    page->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0.5f);
    return page;
}

// The composition in a scroll view: its bars scroll the editor, and resizing the horizontal knob zooms.
UIView* SongEditorScroller(SongEditor* editor) {
    constexpr float kBarStep = 23.0f;
    constexpr uint32 kZoomingBarStyle = UIScrollBar::kStyleZoomHandles | UIScrollBar::kStyleOwnPageLength;
    auto* scroller = new UIScrollView(0, "scrollg", UIScrollView::kBarBottomOrRight,
                                      UIScrollView::kBarBottomOrRight, editor, nullptr);
    scroller->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0.5f);
    scroller->cornerColor = kPageColor;
    if (UIScrollBar* bar = scroller->ScrollBar(0)) {
        bar->SetSteps(kBarStep, 0, 0);
        bar->SetStyle(kZoomingBarStyle);
        bar->resizeCallback = &SongEditor::ZoomFromScrollBarCallback;
        bar->resizeCookie = editor;
    }
    if (UIScrollBar* bar = scroller->ScrollBar(1))
        bar->SetSteps(kBarStep, 0, 0);
    return scroller;
}

constexpr float kRootMinWidth = 400, kRootMinHeight = 100;

// Until the song editor's top bar takes them, the transport bar, the position displays and the meter top
// the Composition tab.
UIView* WithTransportBar(UIView* content) {
    PlaybackControl* playback = PlaybackControl::Get();
    if (playback == nullptr)
        return content;
    auto* page = new UIView(UIView::kKindColumn, "compositiontab", 1.0f, 0.5f);
    page->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0.5f);
    auto* songEditor = dynamic_cast<SongEditorContext*>(Context::Find("songeditor"));
    page->AddChild(playback->BuildTopBar(songEditor != nullptr ? songEditor->BuildBrowserBar() : nullptr));
    page->AddChild(content);
    return page;
}

// The smallest window every page fits: the pages' narrowest width, raised so that every tab label shows,
// at the height the pages need at that width (where the top bars take more lines). Called with the views
// held, after the first layout built the labels, and again whenever the pages' needs change: the limits
// of the last fit are no need of the pages.
void FitMainWindowLimits(UIWindow* window, UIView* root) {
    constexpr float kLargest = 6000.0f;
    const CxRect bounds = window->Bounds();
    root->SetSizeLimits(kRootMinWidth, -1, kRootMinHeight, -1, -100.0f, 0.5f);
    root->CalcSizes();
    float width = root->minWidth;
    for (const char* name : {"tabgroup2", "stabgroup"})
        if (auto* tabs = dynamic_cast<UITabView*>(window->FindView(name)))
            width = std::max(width, tabs->LabelsWidth());
    width = std::ceil(width);
    root->LayoutTo(width, bounds.Height());
    root->CalcSizes();
    const float height = std::ceil(root->minHeight);
    root->SetSizeLimits(width, -1, height, -1, -100.0f, 0.5f);
    window->SetSizeLimits(width, kLargest, height, kLargest);
    const float fitW = std::max(width, bounds.Width()), fitH = std::max(height, bounds.Height());
    root->LayoutTo(fitW, fitH);
    if (fitW > bounds.Width() || fitH > bounds.Height())
        window->ResizeTo(fitW, fitH);
}

// The inspector contexts keep their options in their preference messages; the contexts named by the
// pages that own them.
struct InspectorContext : Context {
    InspectorContext(const char* name, Context* parent, const char* title)
        : Context(name, parent), title(title) {}
    std::string title;
};

} // namespace

const char* VARNEditor::StartupNotice(int32 number) {
    switch (number) {
    case 1:
        return "Welcome to Vellatone V3!";
    case 2:
        return "Vellatone was updated to v3.64";
    case 3:
        return "Vellatone was updated to v3.64\nControl key pressed, skipped loading last composition";
    case 4:
        return "Alt key pressed, audio is disabled\nPlease set audio under the 'Settings'/'Audio' tab";
    case 5:
        return "Control key pressed, skipped loading last composition";
    case 6:
        return "An update is available!";
    default:
        return nullptr;
    }
}

UIView* VARNEditor::BuildMainTabs(bool /*ctrlHeld*/) {
    auto* root = new UIPanelView(CxRect(0, 0, mFrame.Width(), mFrame.Height()), "root", kPageColor, 0);
    root->SetKind(UIView::kKindRow);
    root->SetSpacing(0);
    root->SetSizeLimits(kRootMinWidth, 6000, kRootMinHeight, 6000, 1.0f, 0.5f);
    auto* tabs = new UITabView(CxRect(0, 0, 100, 100), "tabgroup2", 8);
    tabs->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0.5f);
    tabs->AddTab("Composition", WithTransportBar(BuildCompositionPage()), -1, nullptr);
    tabs->AddTab("Phrase Editor", BuildPhraseEditorPage(), -1, nullptr);
    tabs->AddTab("Chord Rules Editor", BuildRulesEditorPage(), -1, nullptr);
    InstallVoicingEditor();
    tabs->AddTab("MIDI Import", BuildMidiImportPage(), -1, nullptr);
    const HistoryPage history = BuildHistoryPage(&VARNEditor::HistoryListNotify);
    mHistoryList = history.list;
    std::copy(std::begin(history.buttons), std::end(history.buttons), std::begin(mHistoryButtons));
    tabs->AddTab("History", history.root, -1, &VARNEditor::HistoryTabShown);
    auto* settingsTabs = new UITabView(CxRect(0, 0, 100, 100), "stabgroup", 0);
    settingsTabs->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0.5f);
    // Each page fills the area and scrolls along a side the window is too small for.
    const auto addPage = [settingsTabs](const char* name, UIView* page) {
        settingsTabs->AddTab(name, UIScrollView::Fitted("pagescroller", page), -1, nullptr);
    };
    if (!mHosted) {
        addPage("MIDI", BuildMidiPage(this));
        addPage("Audio", BuildAudioPage(this).root);
        addPage("VSTi", BuildPluginPage(this));
        addPage("Soundfonts", BuildSoundFontPage(this));
    }
    addPage("Preview", BuildPreviewPage(this));
    addPage("Locations", BuildLocationsPage());
    addPage("Miscellaneous", BuildMiscellaneousPage(this));
    addPage("User Interface", BuildAppearancePage(this));
    addPage("Keyboard Shortcuts", BuildShortcutsPage(this));
    tabs->AddTab("Settings", settingsTabs, -1, nullptr);
    SupportPageHost support;
    support.interval = &prefs.updchkint;
    support.openUrl = [](const std::string& url) { return OpenUrl(url); };
    support.startupUpdateFound = [this](const std::string&) {
        // The start shows one notice: the welcome or another one posted goes first, and the support page
        // offers the update all the same.
        if (mPostedNotice != 0)
            return;
        CxMessage message(kStartupNotice);
        message.AddInt32("msg", 6);
        if (mWindow != nullptr)
            mWindow->PostMessage(&message);
    };
    mSupportPage = BuildSupportPage(mSettings, std::move(support));
    tabs->AddTab("Support", mSupportPage, -1, nullptr);
    OfferQuickStartTutorial();
    tabs->SetSelectionCallback(&VARNEditor::MainTabChanged);
    tabs->cornerView = TutorialCornerButton();
    tabs->AddChild(tabs->cornerView);
    root->AddChild(tabs);
    mMainTabs = tabs;
    return root;
}

UIView* VARNEditor::BuildCompositionPage() {
    SongEditorChordButtons::Install();
    SongEditorSettings& view = SongEditorSettings::Get();
    view.fontSizeDelta = settings.font_size_delta;
    view.masterTrackDefaultHeight = settings.newcomp_default_master_track_height;
    view.maxChordFontSize = settings.master_track_maximum_font_size;
    view.noteHeight = prefs.noteheight2;
    view.overlap = prefs.overlap;
    view.trackHeaderTheme = prefs.trkhdr_theme;
    view.focusGroup = [] { return ShortcutRegistry::Get().GetFocusGroup(); };
    view.setFocusGroup = [](uint32 group) { return ShortcutRegistry::Get().SetFocusGroup(group); };
    view.librarySelection = &VARNEditor::BrowserSelectionAt;
    view.progressionSelection = &VARNEditor::ProgressionSelectionAt;
    view.variationControls = [](UIListItem* item, GeneratorDescriptor* variation, Context* target) {
        BuildVariationParameterEditor(item, variation, target);
    };
    view.variationMessage = [](UIWindow* window, CxMessage* message) {
        return GeneratorMenus::Handle(window, message, GeneratorMenus::CurrentCompositionGuard());
    };
    view.voicingNoteShading = settings.voicing_track_note_shading;
    view.voicingAllNoteNames = settings.voicing_track_show_all_note_names;
    view.voicingChordPreview = settings.voicing_track_chord_preview;
    view.voicingExplanationShown = settings.voicing_track_explanation_displayed;
    view.voicingExplanationSeen = [] {
        if (VARNEditor* editor = VARNEditor::Instance())
            editor->settings.voicing_track_explanation_displayed = 1;
    };
    view.quickSuggestionPlacement = settings.quick_suggestion_placement;
    view.midiInputChosen = [this] { return prefs.ChoosesMidiInput(); };
    view.runsHosted = RunsHosted.load();
    view.preferenceSlot = [this](const char* key) -> int32* {
        const std::pair<const char*, int32*> slots[] = {
            {"snap", &prefs.snap},
            {"grid", &prefs.grid},
            {"transpose_mode", &prefs.transpose_mode},
            {"resize_mode", &prefs.resize_mode},
            {"enablepreview", &prefs.enablepreview},
            {"phrasepreview", &prefs.phrasepreview},
            {"notepreview", &prefs.notepreview},
            {"pe_algo", &prefs.pe_algo},
            {"useappsnap4frag", &prefs.useappsnap4frag},
            {"resetxpose", &prefs.resetxpose},
            {"disablescrl", &prefs.disablescrl},
            {"db_display", &settings.db_display},
            {"disable_auto_layout_during_phrase_dragging",
             &settings.disable_auto_layout_during_phrase_dragging},
            {"voicing_track_note_shading", &settings.voicing_track_note_shading},
            {"voicing_track_show_all_note_names", &settings.voicing_track_show_all_note_names},
            {"voicing_track_chord_preview", &settings.voicing_track_chord_preview},
            {"find_closest_match_for_chords", &settings.find_closest_match_for_chords},
            {"highlight_c_note", &settings.highlight_c_note},
            {"show_history_for_phrases", &settings.show_history_for_phrases},
            {"invert_piano_roll_scrolling_direction", &settings.invert_piano_roll_scrolling_direction},
            {"clickmove", &prefs.clickmove},
            {"deselect_other_phrases", &prefs.deselect_other_phrases}};
        for (const auto& [name, slot] : slots)
            if (std::strcmp(name, key) == 0)
                return slot;
        return nullptr;
    };
    PianoRollSettings& roll = PianoRollSettings::Get();
    roll = {prefs.velo0sat,
            prefs.velo64sat,
            prefs.velo128sat,
            prefs.velo0bri,
            prefs.velo64bri,
            prefs.velo128bri,
            prefs.noteshp,
            prefs.pesnap,
            prefs.pegrid,
            prefs.snap,
            prefs.grid,
            settings.highlight_c_note != 0,
            settings.show_history_for_phrases != 0,
            view.focusGroup};
    roll.reverseWheel = settings.invert_piano_roll_scrolling_direction != 0;
    roll.clickMove = prefs.clickmove != 0;
    roll.deselectOtherPhrases = prefs.deselect_other_phrases != 0;
    roll.preferenceSlot = view.preferenceSlot;
    UIView* page = Page("compositionpage");
    page->SetKind(UIView::kKindColumn);
    auto* context = new SongEditorContext(mAppContext);
    mSongEditor = new SongEditor();
    mSongEditor->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0.5f);
    mSongEditor->SetTarget(context);
    context->SetEditorView(mSongEditor);
    context->recordStep = [this](const char* text) { AddHistoryStep(text); };
    // Note editing's steps fold into its closing step: the history keeps them in memory meanwhile.
    context->historyGroup = [](bool open) {
        if (open)
            TheHistory().BeginTemporary();
        else
            TheHistory().EndTemporary();
    };
    // Note editing's copy, cut and delete keys act on every lane; copied notes go to the phrase clipboard.
    context->noteCommands = context->NoteCommands();
    context->notesCopied = [](std::unique_ptr<Phrase> phrase) {
        PhraseInspectorLink* link = PhraseInspectorLink::Get();
        if (link != nullptr && link->Page() != nullptr)
            link->Page()->TakeClipboardPhrase(std::move(phrase));
    };
    context->notesToPaste = []() -> std::unique_ptr<Phrase> {
        PhraseInspectorLink* link = PhraseInspectorLink::Get();
        const Phrase* first =
            link != nullptr && link->Page() != nullptr ? link->Page()->ClipboardPhraseAt(0) : nullptr;
        return first != nullptr ? Phrase::PhraseCopy(*first, false) : nullptr;
    };
    context->alert = [this](const char* text) { ShowAlert(text); };
    // Under the song editor's context its options are kept apart from the tab's inspector of the same name.
    mLaneNotes = std::make_unique<LaneNoteInspector>(context, context);
    context->laneNotes = [this](CxMessage* message) { return mLaneNotes->Handle(message); };
    context->clearNoteInspector = [this] { mLaneNotes->Clear(); };
    context->closeNoteInspector = [this] { mLaneNotes->Close(); };
    context->allNotesOff = [this] {
        RTAudioEngine* engine = RTAudioEngine::Get();
        if (engine != nullptr && mSongEditor != nullptr && mSongEditor->GetSong() != nullptr)
            engine->SongAllNotesOff(mSongEditor->GetSong());
    };
    context->previewPhrase = [](Phrase* phrase, Track* track) {
        if (RTAudioEngine* engine = RTAudioEngine::Get(); engine != nullptr && track != nullptr)
            engine->PreviewPhrase(track, phrase);
    };
    context->browserPreviews = [this] {
        // The browser's toggle is a view of the main window: read under its lock.
        auto* browser = dynamic_cast<PhraseBrowser*>(Context::Find("PhraseDB"));
        if (browser == nullptr || browser->PreviewToggle() == nullptr || mWindow == nullptr ||
            !mWindow->LockViews())
            return false;
        const bool on = browser->PreviewToggle()->Value() > 0;
        mWindow->UnlockViews();
        return on;
    };
    context->inform = [this](const char* text) { ShowInfoAlert(text); };
    context->choosePath = [this](bool save, const char* title, const char* name, const char* filter,
                                 std::function<void(const std::string&)> chosen) {
        AskPathForSongEditor(save, title, name, filter, std::move(chosen));
    };
    context->openPhrase = [this](Phrase* phrase, Track* track, SongFragment*) {
        if (mWindow == nullptr || !mWindow->LockViews())
            return;
        PhraseEditorPanel::EditSongEditorPhrase(mPhraseEditorPanel, phrase, track, phrase->start);
        mWindow->UnlockViews();
        SelectMainTab("Phrase Editor");
    };
    context->phraseInspectorShown = [] {
        PhraseInspectorLink* link = PhraseInspectorLink::Get();
        UIPhraseGeneratorInspector* inspector = link != nullptr ? link->GeneratorInspector() : nullptr;
        return inspector != nullptr && PanelLinkIsShown(inspector->Link());
    };
    // Live moves go to the transport at once; a settled one through the window's looper, which owns the
    // saved view state.
    context->playheadSink = [this](int32 tick, bool live) {
        PlaybackControl* playback = PlaybackControl::Get();
        if (live && playback != nullptr) {
            playback->SetPlayhead(tick, true, false);
        } else if (mWindow != nullptr) {
            CxMessage move(PlaybackControl::kSetPlayhead);
            move.AddInt32("tick", tick);
            mWindow->PostMessage(&move);
        }
    };
    context->timecodeSink = [](int32 tick) {
        if (PlaybackControl* playback = PlaybackControl::Get())
            playback->ShowTimecode(tick);
    };
    context->playing = [] { return IsPlaybackRunning(); };
    context->barLengthChanged = [this](int32 beatsPerBar) { FitBarGridsToSignature(uint32(beatsPerBar)); };
    context->regionChanged = [this, context] {
        viewState.rangeStart = context->regionStart;
        viewState.rangeEnd = context->regionEnd;
        viewState.rangeEnabled = context->regionEnabled;
        mAppContext->RaiseEvent("TimelineRangeChanged", nullptr, nullptr, 0, nullptr, false);
    };
    context->regionDragged = [](int32 start, int32 end, bool released) {
        if (PlaybackControl* playback = PlaybackControl::Get())
            playback->RegionDrawn(start, end, released);
    };
    // The editing modes, snap and grid sit in a bar over the editor.
    InstallSongEditorTopBar(this, context);
    page->AddChild(context->BuildTopBar());
    page->AddChild(SongEditorScroller(mSongEditor));
    mSongEditor->SetSong(GetSong());
    return page;
}

UIView* VARNEditor::BuildPhraseEditorPage() {
    PhraseEditorPanelState& panel = mPhraseEditorPanel;
    panel.noteMapping = prefs.pe_algo;
    panel.noteColoring = PhraseEditorPanel::NoteColoringFromSetting(prefs.pe_color_notes);
    panel.autoExtendPhrase = uint32(prefs.pe_auto_extend_phrase);
    panel.persistName = uint32(prefs.pe_persist);
    panel.autoIncrementName = uint32(prefs.pe_autoinc);
    panel.showNoteParameters = uint32(prefs.pe_show_parameters);
    panel.showAllNoteNames = uint32(prefs.pe_show_all_keyboard_notes);
    panel.shadeChordNotes = uint32(prefs.pe_shade_chord_notes);
    panel.shadeScaleNotes = uint32(prefs.pe_shade_scale_notes);
    panel.storeSetting = [this](const char* key, int32 value) {
        static const std::pair<const char*, int32 EditorPreferences::*> kKept[] = {
            {"pe_persist", &EditorPreferences::pe_persist},
            {"pe_autoinc", &EditorPreferences::pe_autoinc},
            {"pe_algo", &EditorPreferences::pe_algo},
            {"pesnap", &EditorPreferences::pesnap},
            {"pegrid", &EditorPreferences::pegrid},
            {"pe_color_notes", &EditorPreferences::pe_color_notes},
            {"pe_show_parameters", &EditorPreferences::pe_show_parameters},
            {"pe_auto_extend_phrase", &EditorPreferences::pe_auto_extend_phrase},
            {"pe_show_all_keyboard_notes", &EditorPreferences::pe_show_all_keyboard_notes},
            {"pe_shade_chord_notes", &EditorPreferences::pe_shade_chord_notes},
            {"pe_shade_scale_notes", &EditorPreferences::pe_shade_scale_notes},
        };
        for (const auto& [name, field] : kKept)
            if (std::strcmp(name, key) == 0)
                prefs.*field = value;
    };
    panel.phraseLibrary = [] { return gPhraseDB; };
    panel.confirm = [this](const char* caption, const char* text) {
        return !UIWindow::AskOkCancel(mWindow, caption, text);
    };
    panel.shareClipboard = [this] { return settings.allow_copy_paste_between_applications != 0; };
    panel.clipboardFolder = Folders::DataFolder() + "/Settings";
    panel.toCompositionClipboard = [this](std::unique_ptr<Phrase> phrase) {
        PhraseInspectorLink* link = PhraseInspectorLink::Get();
        if (link == nullptr || link->Page() == nullptr)
            return;
        // The inspector's clipboard is read by pastes on the window's threads.
        UIViewLock views(mWindow, UIViewLock::kWait, true);
        link->Page()->TakeClipboardPhrase(std::move(phrase));
    };
    panel.fromCompositionClipboard = [this]() -> std::unique_ptr<Phrase> {
        PhraseInspectorLink* link = PhraseInspectorLink::Get();
        if (link == nullptr || link->Page() == nullptr)
            return nullptr;
        UIViewLock views(mWindow, UIViewLock::kWait, true);
        const Phrase* first = link->Page()->ClipboardPhraseAt(0);
        return first != nullptr ? Phrase::PhraseCopy(*first, false) : nullptr;
    };
    panel.song = [this] { return GetSong(); };
    panel.alert = [this](const char* text) { ShowAlert(text); };
    panel.recordStep = [this](const char* text) { AddHistoryStep(text); };
    panel.showComposition = [this] { SelectMainTab("Composition"); };
    panel.trackChanged = [](Track* track) {
        if (Context* songEditor = Context::Find("songeditor"))
            songEditor->RaiseEvent("TrackContentsChanged", nullptr, track, 1, nullptr, false);
    };
    panel.inspectorParent = mAppContext;
    panel.inform = [this](const char* text) { ShowInfoAlert(text); };
    panel.recordLooper = [this]() -> CxLooper* { return mSharedWindow.load(); };
    auto metronome = [] {
        return dynamic_cast<OptionsContext<MetronomeOptions>*>(
            Context::Find(MetronomeOptions::kPhraseEditorContextName));
    };
    panel.songPlaying = [] { return IsPlaybackRunning(); };
    panel.tempo = [metronome] { return metronome() != nullptr ? metronome()->options.tempo : 120.0f; };
    panel.setTempo = [metronome](float bpm) {
        if (metronome() != nullptr)
            metronome()->options.tempo = bpm;
    };
    panel.metronomeEnabled = [metronome] { return metronome() != nullptr && metronome()->options.enabled; };
    panel.setMetronomeEnabled = [metronome](bool on) {
        if (metronome() != nullptr)
            metronome()->options.enabled = on;
    };
    panel.openMetronomePage = [](UIControl* button) {
        if (PlaybackControl* playback = PlaybackControl::Get())
            if (MetronomePanel* page = playback->MetronomePage(true))
                page->OpenUnder(button);
    };
    panel.metronomeSong = [metronome]() -> Song* {
        return metronome() != nullptr ? CreatePhraseEditorMetronomeSong(metronome()->options, 4) : nullptr;
    };
    panel.recordHintShown = [metronome] {
        return metronome() != nullptr && metronome()->GetPreferenceInt("recmsgshown", 0) != 0;
    };
    panel.setRecordHintShown = [metronome] {
        if (metronome() != nullptr)
            metronome()->SetPreferenceInt("recmsgshown", 1);
    };
    PianoRollSettings::Get().noteConversion = prefs.pe_algo;
    PianoRollSettings::Get().enablePreview = prefs.enablepreview != 0;
    PianoRollSettings::Get().notePreview = uint32(prefs.notepreview);
    panel.previewInstrument = [this](int32 index, int32* channel) -> const Instrument* {
        // Once the start-up loaded the previews, the page lists and plays those the program holds, as the
        // browsers and the chord previews do.
        if (mPreviews.Loaded()) {
            uint8 own = 1;
            const Instrument* instrument =
                PreviewInstrumentFor(nullptr, index < 0 ? index : -1, mPreviews, &own);
            *channel = std::clamp(int32(own), 1, 16);
            return instrument;
        }
        const int32 which = index == -2   ? EditorPreferences::kScalePreview
                            : index == -3 ? EditorPreferences::kRhythmPreview
                            : index == -4 ? EditorPreferences::kBassPreview
                                          : EditorPreferences::kChordPreview;
        const PreviewChannel& chosen = prefs.previews[which];
        *channel = std::clamp(chosen.channel, 1, 16);
        if (gInstrumentDB == nullptr || chosen.instrument.Length() == 0)
            return nullptr;
        return gInstrumentDB->FindInstrument(chosen.group.Text(), chosen.instrument.Text());
    };
    panel.sendProgramChanges = [this](Song* song) { SendTrackProgramChanges(this, song); };
    PhraseEditorElement::SetAccentPopupOpener(&NoteAccentPopup::ShowNoteAccentPopup);
    PhraseEditorElement::SetEditRecorder([](Context*, int32 kind) {
        if (VARNEditor* editor = VARNEditor::Instance())
            editor->AddHistoryStep(PhraseEditorElement::EditStepName(kind));
    });
    panel.fontSizeDelta = settings.font_size_delta;
    UIView* page = PhraseEditorPanel::Build(panel);
    PhraseEditorPanel::MakeCommandReceiver(panel, mAppContext);
    panel.phraseEditor->SetMaxRowHeight(prefs.noteheight2);
    panel.phraseEditor->SetOverlapLanes(uint32(prefs.overlap));
    return page;
}

void VARNEditor::RemoveInterfaceHooks() {
    UIChordController::DefaultVoicingEditor() = nullptr;
    // The piano roll keeps these two in atomics: a reader on another thread sees the old one or none.
    PhraseEditorElement::SetEditRecorder(nullptr);
    PhraseEditorElement::SetAccentPopupOpener(nullptr);
    PianoRollSettings& roll = PianoRollSettings::Get();
    roll.preferenceSlot = nullptr;
    roll.focusGroup = nullptr;
    SongEditorSettings& view = SongEditorSettings::Get();
    view.preferenceSlot = nullptr;
    view.midiInputChosen = nullptr;
    view.voicingExplanationSeen = nullptr;
    view.variationMessage = nullptr;
    view.variationControls = nullptr;
    view.progressionSelection = nullptr;
    view.librarySelection = nullptr;
    view.setFocusGroup = nullptr;
    view.focusGroup = nullptr;
}

void VARNEditor::MainTabChanged(UITabView* /*view*/, int32 index) {
    // Each main tab has its own bit of the window's layer mask: a panel opened over one tab is neither
    // drawn nor pressed over another, and shows again when its tab comes back.
    VARNEditor* editor = VARNEditor::Instance();
    if (editor != nullptr && editor->GetWindow() != nullptr && index >= 0 && index < 32)
        editor->GetWindow()->SetLayerMask(1u << uint32(index));
    ShortcutRegistry& shortcuts = ShortcutRegistry::Get();
    ChordPalette* palette = ChordPalette::Instance();
    // The tour explains the composition page: its button is shown there only.
    UIView* corner =
        editor != nullptr && editor->MainTabs() != nullptr ? editor->MainTabs()->cornerView : nullptr;
    if (corner != nullptr && index == 0 && corner->IsHiddenSelf())
        corner->Show();
    else if (corner != nullptr && index != 0 && !corner->IsHiddenSelf())
        corner->Hide();
    if (index == 0) {
        // Back on the composition, the selector edits the master-track section it edited before (its
        // handler checks that the section is still in the song).
        if (palette != nullptr && palette->LastFragment() != nullptr)
            palette->Open(palette->LastFragment(), false, CxPoint(-1, -1));
        shortcuts.SetFocusGroup(CodeOf("work"));
    } else if (index == 1) {
        // On the phrase editor its chords preview the edited phrase in the editor's harmony.
        if (palette != nullptr && editor != nullptr) {
            PhraseEditorPanelState& panel = editor->PhraseEditorPanelData();
            const Scale* scale =
                panel.scaleController != nullptr ? panel.scaleController->GetScale() : nullptr;
            const Chord* chord =
                panel.chordController != nullptr ? panel.chordController->GetChord() : nullptr;
            palette->OpenForPhraseEditor(scale, chord, false, CxPoint(-1, -1));
        }
        shortcuts.SetFocusGroup(CodeOf("edit"));
    }
}

void VARNEditor::InstallStartingComposition() {
    // A default.qvCOMP of the data folder is the starting composition when it can be read.
    auto* song = new Song();
    if (song->Load("default.qvCOMP") == 0 && song->CountTracks() > 0) {
        song->SetName("Untitled");
        song->SetComposer(prefs.last_comp.c_str());
        song->SetFilePath(nullptr);
    } else {
        delete song;
        song = NewDefaultComposition();
    }
    History& history = TheHistory();
    history.ClearUntitled();
    history.Open(nullptr);
    DeleteSong(SetSongPointer(song));
    song->ClearMidiInputTrack();
    // Its first version and its saved mark come now, before the window takes a key: an edit made while
    // the start goes on is a change after them, not part of what counts as unchanged.
    AddHistoryStep("Composition opened");
    mSavedVersion = history.CurrentVersionId();
}

int32 VARNEditor::SetUpUserInterface(CxApplication* application, bool ctrlHeld, bool audioDisabled) {
    AttachPreferencesToApplicationContext();
    InstallStartingComposition();
    if (application != nullptr)
        application->ReportProgress(CxString("Setting up user interface..."), CxString(""));
    // The inspectors and browsers under "app" keep their preferences through it.
    InstallBrowserServices(this);
    for (const char* name : kBrowserContexts)
        mPageContexts.push_back(MakeBrowserContext(name, mAppContext));
    // The start-up works inside the data folder: its "Templates" folder is relative.
    mFilePage = new FilePage(mAppContext, mWindow, "Templates");
    mPageContexts.push_back(mFilePage);
    mMidiImporter = new MidiImporter(MidiImporter::kContextName, mAppContext, true);
    mPageContexts.push_back(mMidiImporter);
    mPageContexts.push_back(CreateMasterTrackInspector(this));
    mPageContexts.push_back(CreateStructureInspector(this));
    mPageContexts.push_back(new OptionsContext<NoteOptions>(mAppContext));
    mPageContexts.push_back(new TimelinePanel(mAppContext, this));
    InstallPlaybackControl(this);
    InstallTrackInspector(this);
    InstallPhraseInspector(this);
    mPageContexts.push_back(new OptionsContext<MetronomeOptions>(mAppContext));
    mPageContexts.push_back(new OptionsContext<MetronomeOptions>(MetronomeOptions::kPhraseEditorContextName,
                                                                 mAppContext, MetronomeOptions(true)));
    CreateChordSelector();
    if (mWindow != nullptr) {
        mWindow->SetHelpMode(prefs.enable_help != 0 ? 2 : 0, nullptr, nullptr);
        UIInspector::SetPopupHelpUnder(mAppContext, prefs.enable_help != 0);
        if (mWindow->LockViews()) {
            mWindow->EnableDrawing(false);
            UIView* root = BuildMainTabs(ctrlHeld);
            // The window keeps the frame it opened with; sized to the pages first, it would jump.
            mWindow->ReplaceRootView(root);
            FitMainWindowLimits(mWindow, root);
            if (auto* songEditor = dynamic_cast<SongEditorContext*>(mAppContext->FindByName("songeditor"))) {
                songEditor->ApplyBrowserIcons(nullptr);
                LinkChordSelector(songEditor);
            }
            mWindow->SetDefaultTarget(mAppContext);
            mWindow->EnableDrawing(true);
            mWindow->UnlockViews();
        }
    }
    // Known before the update check starts, whose answer adds no second notice.
    const bool updated = prefs.lastver != "3.64";
    int32 notice = 0;
    if (mSettings != nullptr && mSettings->GetInt32("firsttimeV2", 1) >= 1)
        notice = 1;
    else if (updated)
        notice = ctrlHeld ? 3 : 2;
    else if (audioDisabled)
        notice = 4;
    else if (ctrlHeld)
        notice = 5;
    mPostedNotice = notice;
    // In the background: the start never waits for the update server.
    if (!ctrlHeld && mSupportPage != nullptr)
        mSupportPage->StartStartupCheck(&prefs.updlastchk, prefs.updchkint);
    ResumeMixer();
    UpdateWindowTitle();

    const char* fileName = application != nullptr ? application->OpenedFilePath().Text() : "";
    const char* recovered = TheHistory().ReadLastSession();
    const std::string lastSession = mSettings != nullptr ? mSettings->GetString("lastsession", "") : "";
    const bool kept = recovered != nullptr && recovered[0] != '\0';
    // Until the work the last run kept is brought back (never, at a start that does not offer it), it
    // stays as it was found: a quit before then leaves it, and the note naming it, for the next start.
    if (kept)
        TheHistory().LeaveKeptWork();
    if (ctrlHeld || mHosted) {
        CloseSplash();
        CompositionOpened(false);
    } else if (fileName != nullptr && fileName[0] != '\0') {
        // Work the last run kept comes back first, whatever the command line names: the file then
        // replaces it only once the musician has settled it, as any other opening does.
        if (kept) {
            CxMessage recover(kRecoverSession);
            recover.AddString("filename", recovered);
            mWindow->PostMessage(&recover);
        }
        if (!kept || std::string(recovered) != fileName) {
            CxMessage open(kOpenArgument);
            open.AddString("filename", fileName);
            open.AddBool("afterrecovery", kept);
            mWindow->PostMessage(&open);
        }
    } else if (kept) {
        CxMessage open(kRecoverSession);
        open.AddString("filename", recovered);
        mWindow->PostMessage(&open);
    } else if (prefs.open_last != 0 && !lastSession.empty()) {
        CxMessage open(kOpenLastSession);
        open.AddString("filename", lastSession.c_str());
        mWindow->PostMessage(&open);
    } else {
        CloseSplash();
        CompositionOpened(false);
    }

    if (notice != 0 && mWindow != nullptr) {
        CxMessage message(kStartupNotice);
        message.AddInt32("msg", notice);
        mWindow->PostMessage(&message);
    }
    return 0;
}

void VARNEditor::FitWindowToPages() {
    UIWindow* window = GetWindow();
    if (window == nullptr || !window->LockViews())
        return;
    if (UIView* root = window->RootView())
        FitMainWindowLimits(window, root);
    window->UnlockViews();
}

void VARNEditor::ToggleFilePanel(CxPoint below) {
    UIWindow* window = GetWindow();
    FilePage* page = GetFilePage();
    if (window == nullptr || page == nullptr)
        return;
    // The page opens and closes its panel where its buttons' messages reach it, one at a time.
    CxMessage toggle(FilePage::kToggle);
    toggle.AddPoint("pos", below);
    toggle.AddPointer("window", window);
    window->PostMessageTo(&toggle, page);
}

namespace {

// The device pages' own codes, after the transport and the audio output choices have passed them on.
bool HandleDevicePageMessage(VARNEditor* editor, CxMessage* message) {
    return HandleMidiPageMessage(editor, message) || HandleSoundFontPageMessage(editor, message) ||
           HandlePluginPageMessage(editor, message) || HandleAudioPageMessage(editor, message);
}

} // namespace

bool VARNEditor::EditorMessageReceived(void* cookie, CxMessage* message) {
    auto* editor = static_cast<VARNEditor*>(cookie);
    switch (message->what) {
    case kOpenArgument:
    case kOpenLastSession:
    case kRecoverSession:
        editor->HandleOpenMessage(message);
        return true;
    case kCloseSplash:
        editor->CloseSplash();
        return true;
    case kKeyDownMessage: {
        int32 key = 0, modifiers = 0, character = 0;
        message->FindInt32("key", &key);
        message->FindInt32("modifiers", &modifiers);
        message->FindInt32("char", &character);
        // Keys the window's own routing leaves go on to the transport (Space, Escape).
        return editor->RouteKeyPress(key, modifiers, character) || HandlePlaybackMessage(message);
    }
    case kVstEditorKey: {
        // A key a plug-in's editor window hands on comes back as this window's own key-down.
        int32 key = 0, modifiers = 0;
        if (message->FindInt32("key", &key) == kCxOk && editor->GetWindow() != nullptr) {
            message->FindInt32("modifiers", &modifiers);
            editor->GetWindow()->PostKeyDown(uint32(key), uint32(modifiers));
        }
        return true;
    }
    case SupportPage::kCreditsMessage: {
        UIView* button = editor->GetWindow() != nullptr ? editor->GetWindow()->FindView("credits") : nullptr;
        // Right-aligned under the button, so that the button stays free to close them again.
        const CxPoint corner = button != nullptr
                                   ? CxPoint(button->Frame().right, button->Frame().bottom + kCreditsGap)
                                   : CxPoint();
        ToggleCredits(editor->ApplicationContext(), editor->GetWindow(), corner);
        return true;
    }
    case kOpenChordSelector:
        if (ChordPalette* selector = editor->GetChordSelector())
            selector->ShowWindow();
        return true;
    case kStartupNotice: {
        int32 number = 0;
        message->FindInt32("msg", &number);
        if (const char* text = StartupNotice(number)) {
            const char* second = number == 6 ? "Click on 'Download Update' under the 'Support' tab" : nullptr;
            editor->ShowMessagePanel(0xFF000000, 16, 20, text, 20, 0xFFFFFFFF, second, 14, 0xFFCCCCCC, true);
        }
        return true;
    }
    default:
        // The version history's "More" shares its code with the settings pages' hint buttons.
        return VersionHistoryPanels::Handle(editor, message) || editor->HandleCompositionCommand(message) ||
               editor->HandleHistoryCommand(message) || editor->HandleDropCommand(message) ||
               editor->HandleWindowCommand(message) || HandleMiscellaneousMessage(editor, message) ||
               HandlePreviewPageMessage(editor, message) || HandlePlaybackMessage(message) ||
               (PlaybackControl::Get() != nullptr && HandleDevicePageMessage(editor, message)) ||
               HandleMidiTransportMessage(editor, message) || OpenEditedRecord(editor, message) ||
               CloseAllPanels(editor->mAppContext, message) || HandleHistoryComment(editor, message) ||
               HandleHostChange(editor, message) || HandleMainWindowPluginMessage(editor, message) ||
               ChordPreviews::HandlePreviewCommand(editor, message) ||
               ChordSelectorCommands::Handle(editor, message) ||
               GeneratorMenus::Handle(editor->mWindow, message, GeneratorMenus::CurrentCompositionGuard()) ||
               ProgressionToRegion::Handle(editor, editor->mWindow, message) ||
               PhraseEditorPanel::HandleMessage(editor->mPhraseEditorPanel, message);
    }
}

void VARNEditor::HandleOpenMessage(CxMessage* message) {
    const char* path = nullptr;
    if (message->FindString(message->what == kOpenFile ? "file" : "filename", &path) != kCxOk ||
        path == nullptr)
        return;
    const char* status = message->what == kOpenLastSession  ? "Loading last session..."
                         : message->what == kRecoverSession ? "Recovering last session..."
                                                            : "Loading composition...";
    if (mApplication != nullptr)
        mApplication->ReportProgress(CxString(status), CxString(path));
    const std::string file(path);
    if (message->what == kOpenArgument) {
        bool afterRecovery = false;
        message->FindBool("afterrecovery", &afterRecovery);
        if (afterRecovery) {
            // The question comes over the recovered work, not behind the splash.
            CloseSplash();
            if (!PromptSaveChanges())
                return;
        }
        // A file that cannot be read is named with the reason, as the Open panel names it; the
        // composition shown stays.
        if (const std::string failure = ProbeComposition(file.c_str()); !failure.empty()) {
            CloseSplash();
            if (!afterRecovery)
                CompositionOpened(false);
            ShowAlert(failure.c_str());
            return;
        }
    }
    if (message->what != kRecoverSession) {
        OpenComposition(file.c_str());
        CloseSplash();
        return;
    }
    const bool recovered = RecoverComposition(file.c_str());
    if (mApplication != nullptr)
        mApplication->ReportProgress(
            CxString(recovered ? "Recovery successful!" : "Recovery not successful!"), CxString(""));
    // The outcome stays on the splash a moment; the window goes on meanwhile.
    if (mWindow == nullptr) {
        CloseSplash();
        return;
    }
    mSplashCloser = std::make_shared<CxTimerList>();
    mSplashCloser->AddTimer(
        [](void* window, uint32, uint32) {
            static_cast<UIWindow*>(window)->PostWhat(kCloseSplash);
            return false;
        },
        mWindow, 1, uint64(std::max<int64>(recoveryNoticeMicros.load(), 1)), 0, 0);
}

int32 VARNEditor::CompositionOpened(bool recordOpening) {
    Song* song = GetSong();
    if (song == nullptr)
        return 0;
    if (RTAudioEngine* engine = RTAudioEngine::Get()) {
        engine->RetireAllPlayers();
        engine->AddPlayer(new SongPlayer(song, false, false, true), 0);
    }
    SendTrackProgramChanges(this, song);
    RestoreCompositionViewState(song, prefs.compstaterestored);
    // Another composition may have no track taking the keyboard's notes: the record button follows.
    if (mWindow != nullptr)
        mWindow->PostWhat(TransportPanel::kLiveInputSwitched);
    if (recordOpening) {
        // Opened as the history last held it: no version is added for a start that changes nothing.
        AddHistoryStepUnlessUnchanged("Composition opened");
        mSavedVersion = TheHistory().CurrentVersionId();
    }
    return TheHistory().LastVersionId();
}

namespace {

// The transport shows the speed and has the player take it.
void PostTransportSpeed(TransportPanel* transport, int32 speed) {
    CxMessage message(TransportPanel::kSpeed);
    message.AddInt32("speed", speed);
    transport->PostMessage(&message, true, 0);
}

} // namespace

void VARNEditor::RestoreCompositionViewState(Song* song, int32 restore) {
    if (song == nullptr)
        return;
    if (restore == 0 || song->restoreViewState == 0) {
        // The speed in force stays, and the opened composition plays at it.
        if (PlaybackControl* playback = PlaybackControl::Get())
            if (TransportPanel* transport = playback->Panel())
                PostTransportSpeed(transport, transport->Speed());
        return;
    }
    const bool rangeEnabled =
        song->rangeStart >= 0 && song->rangeStart < song->rangeEnd && song->rangeEnd > 0;
    {
        // The window thread paints the time formats and the range from the view state.
        UIViewLock lock(mWindow);
        viewState.rangeStart = song->rangeStart;
        viewState.rangeEnd = song->rangeEnd;
        viewState.rangeEnabled = rangeEnabled;
        viewState.loop = song->loopOn != 0;
        viewState.rangePlayback = song->rangePlayback != 0 && rangeEnabled;
        viewState.playhead = song->playhead;
        viewState.primaryTime = song->primaryTimeFormat;
        viewState.secondaryTime = song->secondaryTimeFormat;
        viewState.speed = song->speedSetting;
        viewState.zoom = StoredZoom(song->zoom);
        // The transport's buttons show the composition's loop and region play (a new composition's reset
        // switched them off); region play is offered only over a valid region.
        if (PlaybackControl* playback = PlaybackControl::Get(); playback != nullptr && playback->Panel()) {
            playback->Panel()->SetLoop(viewState.loop);
            playback->Panel()->SetRegionPlay(viewState.rangePlayback);
            playback->Panel()->RegionChanged();
        }
    }
    if (RTAudioEngine* engine = RTAudioEngine::Get()) {
        if (SongPlayer* player = engine->FirstPlayer()) {
            player->SetLoop(-1, viewState.loop);
            if (viewState.rangePlayback)
                player->SetRange(viewState.rangeStart, viewState.rangeEnd);
            else
                player->SetRange(0, -1);
        }
    }
    // The speed it was played at, then the playhead where it was left; the transport tells the song
    // editor.
    if (PlaybackControl* playback = PlaybackControl::Get()) {
        if (TransportPanel* transport = playback->Panel())
            PostTransportSpeed(transport, song->speedSetting);
        playback->SetPlayhead(song->playhead, false, false);
    }
    mPendingEditorView = song;
    if (mWindow != nullptr && mWindow->LockViews()) {
        ApplyStoredEditorView(song);
        mWindow->UnlockViews();
    }
    RestoreStoredInstruments(*song);
}

void VARNEditor::ApplyStoredEditorView(Song* song) {
    // Applied once, when the song editor shows the composition the view state came with.
    if (song == nullptr || song != mPendingEditorView || mSongEditor == nullptr ||
        mSongEditor->GetSong() != song)
        return;
    mPendingEditorView = nullptr;
    mSongEditor->SetZoom(StoredZoom(song->zoom), true);
    mSongEditor->ScrollTo(CxPoint(StoredScroll(song->scrollX), StoredScroll(song->scrollY)));
    auto* context = dynamic_cast<SongEditorContext*>(Context::Find("songeditor"));
    if (context != nullptr && song->activeViewPath[0] != '\0' && song->GetRoot() != nullptr)
        if (SongFragment* shown = song->GetRoot()->FindByPath(song->activeViewPath); shown != nullptr)
            context->activeFragment = shown;
    mSongEditor->Refresh();
}

namespace {

// True when the fragment is one of the tree's (compared by address only: the song editor's pointer may
// name a fragment of a composition that is gone).
bool InFragmentTree(const SongFragment* tree, const SongFragment* wanted) {
    if (tree == wanted)
        return true;
    for (int32 i = 0; tree->children != nullptr && i < tree->children->CountItems(); ++i)
        if (InFragmentTree(tree->children->ItemAt(i), wanted))
            return true;
    return false;
}

} // namespace

void VARNEditor::AddHistoryStep(const char* text) {
    RecordHistoryStep(text, false);
}

void VARNEditor::AddHistoryStepUnlessUnchanged(const char* text) {
    RecordHistoryStep(text, true);
}

void VARNEditor::RecordHistoryStep(const char* text, bool unlessUnchanged) {
    BeforeCompositionChange();
    // Rendering the lanes' edited notes into their tracks rewrites phrases the window thread draws under
    // the view lock: it is taken first (view lock, then the song's), unless this thread already holds the
    // song's lock, which must never wait for the view lock.
    Song* current = GetSong();
    UIWindow* window = mWindow;
    const bool viewsLocked = window != nullptr && current != nullptr &&
                             !current->GetLock().IsHeldByCurrentThread() && window->LockViews();
    struct ViewsHeld {
        UIWindow* window;
        ~ViewsHeld() {
            if (window != nullptr)
                window->UnlockViews();
        }
    } held{viewsLocked ? window : nullptr};
    Song* song = LockCurrentSong();
    if (song == nullptr)
        return;
    // Some instruments' states are too big to keep in every version; the song's next write has them again.
    if (prefs.histvsti == 0)
        song->writePluginStates = 0;
    // Notes edited in the lanes are rendered into their tracks before the version is written.
    if (mSongEditor != nullptr && mSongEditor->EditMode() == 1)
        song->RefreshAllTracks();
    if (held.window != nullptr) {
        held.window->UnlockViews();
        held.window = nullptr;
    }
    // The version and the saved file open on the part or line the song editor shows.
    auto* editorContext = dynamic_cast<SongEditorContext*>(Context::Find("songeditor"));
    const SongFragment* shown = editorContext != nullptr ? editorContext->activeFragment : nullptr;
    if (shown != nullptr && song->GetRoot() != nullptr && InFragmentTree(song->GetRoot(), shown)) {
        CxString path;
        shown->GetPath(path);
        if (path.Length() < int32(sizeof(song->activeViewPath)))
            std::snprintf(song->activeViewPath, sizeof(song->activeViewPath), "%s", path.Text());
        else
            song->activeViewPath[0] = '\0';
    }
    // The image is taken now, so the step holds the state it names; the list takes it on the looper once
    // the window has shown the edit. Any history call before then stores it first, and opening another
    // composition stores it into this one's history.
    TheHistory().CaptureVersion(text, song, unlessUnchanged);
    UnlockSong(song);
    if (mWindow == nullptr) {
        TheHistory().StorePending();
        return;
    }
    mWindow->AfterNextPresent([window = mWindow] { window->PostWhat(kStoreHistorySteps); });
}

bool VARNEditor::CompositionChanged() const {
    return TheHistory().CurrentVersionId() != mSavedVersion;
}

void VARNEditor::OpenComposition(const char* path, bool withoutPlugins) {
    auto* song = new Song();
    song->HoldBackPlugins(withoutPlugins);
    History& history = TheHistory();
    const bool loaded = path != nullptr && song->Load(path) == 0;
    // The audio files its clips could not be loaded from (the reader emptied the list first).
    const CxString audioErrors = loaded ? PhraseDefinition::LoadErrorText() : CxString();
    // A composition read only in part opens under no name: saving it asks where, so the file it came from
    // stays as it is unless the user chooses to replace it.
    const bool repaired = loaded && song->ReadRepaired();
    if (repaired) {
        song->SetFilePath(nullptr);
        history.ClearUntitled();
    }
    if (!loaded) {
        if (mApplication != nullptr)
            mApplication->ReportProgress(CxString("Error loading composition!"), CxString("-"));
        Snooze(kLoadErrorPause);
        CloseSplash();
        delete song;
        song = NewDefaultComposition();
        song->SetFilePath(nullptr);
        history.ClearUntitled();
        history.Open(nullptr);
    }
    if (mWindow != nullptr && !mWindow->LockViews()) {
        delete song;
        return;
    }
    Song* previous = SetSongPointer(song);
    if (loaded)
        history.Open(song->GetFilePath());
    RefreshAfterSongChange();
    if (mWindow != nullptr)
        mWindow->UnlockViews();
    DeleteSong(previous);
    CompositionOpened();
    UpdateWindowTitle();
    if (repaired)
        ShowAlert((RecentFileName(path) +
                   ": The composition file is damaged: what could be read was opened. Save it under a new "
                   "name to keep the file as it is.")
                      .c_str());
    else if (loaded && history.OpenedElsewhere())
        ShowAlert(kOpenElsewhereNotice);
    else if (loaded && !song->HeldBackPluginStates().empty())
        ShowInfoAlert("The composition was opened without its VST plug-ins. Their settings are kept and "
                      "saved with it.");
    if (audioErrors.Length() > 0)
        ShowAlert(audioErrors.Text());
}

bool VARNEditor::RecoverComposition(const char* path) {
    History& history = TheHistory();
    const std::string file = path != nullptr ? path : "";
    const bool untitled = history.IsRecoveryPathForUntitled(file.c_str());
    history.TakeKeptWork();
    history.Open(file.c_str());
    auto* song = new Song();
    // The last version stored, else the one that was current when the history was last written.
    int32 version = history.LastVersionId();
    bool read = version >= 1 && history.GoToVersion(version, song) == 0;
    if (!read) {
        version = history.CurrentVersionId();
        read = version >= 1 && history.GoToVersion(version, song) == 0;
    }
    if (!read) {
        delete song;
        // Nothing of the history can be read: the file as it is, or the untitled composition kept.
        if (untitled) {
            history.Open(nullptr);
            CompositionOpened();
        } else
            OpenComposition(file.c_str());
        return false;
    }
    song->SetFilePath(untitled ? nullptr : file.c_str());
    if (mWindow != nullptr && !mWindow->LockViews()) {
        delete song;
        return false;
    }
    Song* previous = SetSongPointer(song);
    RefreshAfterSongChange();
    if (mWindow != nullptr)
        mWindow->UnlockViews();
    DeleteSong(previous);
    song->ClearMidiInputTrack();
    if (RTAudioEngine* engine = RTAudioEngine::Get())
        engine->AddPlayer(new SongPlayer(song, false, false, true), 0);
    SendTrackProgramChanges(this, song);
    RestoreCompositionViewState(song, prefs.compstaterestored);
    if (mWindow != nullptr)
        mWindow->PostWhat(TransportPanel::kLiveInputSwitched);
    // The file does not hold what was recovered: it counts as changed until it is saved.
    mSavedVersion = -1;
    UpdateWindowTitle();
    return true;
}

namespace {

// Another composition starts with an empty loop, region play off and the playhead at its start; a
// composition that stores its own view state puts them back afterwards.
void ResetTransportForNewSong(UIWindow* window) {
    PlaybackControl* playback = PlaybackControl::Get();
    auto* context = dynamic_cast<SongEditorContext*>(Context::Find("songeditor"));
    if (window != nullptr && window->LockViews()) {
        if (context != nullptr) {
            context->regionStart = context->regionEnd = 0;
            context->regionEnabled = false;
        }
        if (playback != nullptr && playback->Panel() != nullptr) {
            playback->Panel()->SetLoop(false);
            playback->Panel()->SetRegionPlay(false);
        }
        window->UnlockViews();
    }
    if (RTAudioEngine* engine = RTAudioEngine::Get()) {
        if (SongPlayer* player = engine->FirstPlayer()) {
            player->SetLoop(-1, false);
            player->SetRange(0, -1);
        }
    }
    if (playback != nullptr) {
        playback->SetPlayhead(0, false, false);
    } else if (SongEditor* view = context != nullptr ? context->EditorView() : nullptr) {
        view->SetPlayhead(0, false, true);
    }
}

} // namespace

void VARNEditor::SetSong(Song* song, const char* historyText) {
    // A rhythm heard over the composition that goes is not heard over the new one.
    if (Context* rhythms = Context::Find("RhythmDB"))
        rhythms->PostWhat(RhythmBrowser::kStopPreview, true, 0);
    History& history = TheHistory();
    history.ClearUntitled();
    history.Open(nullptr);
    Song* previous = SetSongPointer(song);
    if (song != nullptr) {
        song->ClearMidiInputTrack();
        if (RTAudioEngine* engine = RTAudioEngine::Get())
            engine->AddPlayer(new SongPlayer(song, false, false, true), 0);
        SendTrackProgramChanges(this, song);
    }
    {
        // The window thread paints the time formats and the range from the view state. The formats are
        // the musician's choice of display, not the composition's: they stay.
        UIViewLock lock(mWindow);
        const int32 primary = viewState.primaryTime;
        const int32 secondary = viewState.secondaryTime;
        viewState = ViewState();
        viewState.primaryTime = primary;
        viewState.secondaryTime = secondary;
    }
    ResetTransportForNewSong(mWindow);
    RestoreCompositionViewState(song, prefs.compstaterestored);
    // A composition that brought its view state keeps the speed it was left at.
    if (PlaybackControl* playback = PlaybackControl::Get(); playback != nullptr && song != nullptr) {
        // Read under the composition's lock: the transport may already be setting its speed.
        int32 speed = 0;
        {
            const CxAutoLock held(song->GetLock());
            speed = prefs.compstaterestored != 0 && song->restoreViewState != 0 ? song->speedSetting
                                                                                : song->speedFactor;
        }
        playback->CompositionOpened(speed);
    }
    if (historyText != nullptr)
        AddHistoryStep(historyText);
    mSavedVersion = history.CurrentVersionId();
    if (mWindow != nullptr && mWindow->LockViews()) {
        // The ruler draws the region the composition brought, or none.
        if (auto* context = dynamic_cast<SongEditorContext*>(Context::Find("songeditor"))) {
            context->regionStart = viewState.rangeStart;
            context->regionEnd = viewState.rangeEnd;
            context->regionEnabled = viewState.rangeEnabled;
        }
        RefreshAfterSongChange();
        mWindow->UnlockViews();
    }
    UpdateWindowTitle();
    DeleteSong(previous);
}

void VARNEditor::ReplaceSong(Song* previous, Song* restored) {
    if (restored == nullptr)
        return;
    if (previous != nullptr)
        restored->SetFilePath(previous->GetFilePath());
    SetSongPointer(restored);
    if (RTAudioEngine* engine = RTAudioEngine::Get())
        engine->AddPlayer(new SongPlayer(restored, false, false, true), 0);
    SendTrackProgramChanges(this, restored);
    if (previous != nullptr)
        previous->GetLock().Unlock();
    if (mWindow != nullptr && mWindow->LockViews()) {
        if (mSongEditor != nullptr)
            mSongEditor->KeepLaneKeysAtNextSong();
        RefreshAfterSongChange();
        mWindow->UnlockViews();
    }
    UpdateWindowTitle();
    DeleteSong(previous);
}

namespace {

// Writes the song to its file; the caller holds its lock. A composition whose history another instance
// holds is that instance's to save.
int32 WriteCompositionFile(Song* song, std::string* failure) {
    const char* file = song->GetFilePath();
    if (file == nullptr) {
        *failure = "The composition has no file.";
        return -1;
    }
    const History& history = TheHistory();
    if (history.OpenedElsewhere() && history.HistoryFolder() == History::HistoryFolderFor(file)) {
        *failure = std::string(file) + "\n" + kOpenElsewhereReason;
        return -1;
    }
    errno = 0;
    if (song->Save(nullptr) == 0)
        return 0;
    const int error = errno != 0 ? errno : EIO;
    *failure = std::string(file) + "\n" + std::strerror(error);
    return -1;
}

} // namespace

int32 VARNEditor::SaveCompositionUnasked() {
    mLastSaveFailure.clear();
    Song* song = LockCurrentSong();
    if (song == nullptr)
        return -1;
    const int32 status = WriteCompositionFile(song, &mLastSaveFailure);
    if (status == 0)
        TheHistory().Write();
    UnlockSong(song);
    if (status == 0) {
        mSavedVersion = TheHistory().CurrentVersionId();
        EndSaveFailure();
    }
    return status;
}

void VARNEditor::ReportSaveFailure() const {
    ShowSaveFailure(("The composition could not be saved!\n" + mLastSaveFailure).c_str());
}

int32 VARNEditor::SaveComposition() {
    mLastSaveFailure.clear();
    // A composition without a file asks where it goes, as Save As does.
    std::string path;
    if (GetSong() != nullptr && CurrentFilePath().empty()) {
        UIFilePanel panel(UIFilePanel::kFlagSave, CompositionFolder(this).c_str(),
                          CompositionFileName(this, ".qvCOMP").c_str(), "Save Composition", nullptr);
        panel.SetFilter("Compositions (*.qvCOMP):*.qvCOMP:All Files:*.*");
        if (panel.RunModal(mWindow) != UIFilePanel::kChosen)
            return -1;
        path = panel.ResultPath();
        if (!UIFilePanel::MatchesPatterns(path.c_str(), "*.qvCOMP"))
            path += ".qvCOMP";
    }
    BeforeCompositionChange();
    Song* song = LockCurrentSong();
    if (song == nullptr)
        return -1;
    if (!path.empty())
        song->SetFilePath(path.c_str());
    const int32 status = WriteCompositionFile(song, &mLastSaveFailure);
    if (status != 0 && !path.empty())
        song->SetFilePath(nullptr);
    if (status == 0 && path.empty())
        TheHistory().Write();
    UnlockSong(song);
    // A composition that had no file goes on with its versions there, as Save As does.
    if (status == 0 && !path.empty())
        TakeHistoryToSavedFile(path);
    if (status == 0) {
        mSavedVersion = TheHistory().CurrentVersionId();
        EndSaveFailure();
        UpdateWindowTitle();
    }
    return status;
}

void VARNEditor::RevertToSavedVersion() {
    History& history = TheHistory();
    if (history.IndexOfVersion(mSavedVersion) < 0)
        return;
    history.DeleteVersionsAfter(mSavedVersion, 0);
    history.Write();
}

void VARNEditor::RefreshAfterSongChange() {
    if (mWindow == nullptr)
        return;
    // The new composition, or version, may have another track taking the keyboard's notes, or none.
    mWindow->PostWhat(TransportPanel::kLiveInputSwitched);
    if (!mWindow->LockViews())
        return;
    mWindow->EnableDrawing(false);
    Song* song = GetSong();
    // The selected phrases were the replaced composition's.
    if (auto* context = dynamic_cast<SongEditorContext*>(Context::Find("songeditor")))
        context->selectedPhrases.clear();
    if (mSongEditor != nullptr)
        mSongEditor->SetSong(song);
    ApplyStoredEditorView(song);
    PhraseEditorPanel::RefreshPreviewInstrumentMenu(mPhraseEditorPanel);
    mAppContext->RaiseEvent("SongChanged", nullptr, nullptr, 0, nullptr, false);
    mAppContext->RaiseEvent("SongStructureChanged", nullptr, nullptr, 0, nullptr, false);
    mAppContext->RaiseEvent("TrackSelectionChanged", nullptr,
                            song != nullptr ? static_cast<void*>(song->MidiInputTrackAt(0)) : nullptr, 0,
                            nullptr, false);
    // The next move finds the view under the pointer afresh: the one it was over may be gone.
    mWindow->ForgetMouseViewsIn(mWindow->RootView());
    mWindow->EnableDrawing(true);
    mWindow->UnlockViews();
}

void VARNEditor::RefreshSoundFontList() {
    if (mWindow == nullptr || !mWindow->LockViews())
        return;
    // The list belongs to the SoundFont page; a window without it has nothing to refresh.
    FillSoundFontList(dynamic_cast<UIListView*>(mWindow->FindView("SF2list")));
    mWindow->UnlockViews();
}
