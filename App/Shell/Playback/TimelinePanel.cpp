/*
 * Builds and runs a two-section page of timeline settings and region commands, keeping its data in
 * the shell's shared view state, the song and the song editor's settings rather than in its
 * widgets. Widgets are disposable: a rebuild deletes them and makes them again from that data, so
 * pointers to them hold just until the next rebuild. Input comes back as messages through
 * MessageReceived, which changes the shared state; the events that follow bring the page up to
 * date. The song is read between a lock and an unlock, while views of a shown page are replaced
 * under the host window's view lock.
 */
#include "App/Shell/Playback/TimelinePanel.h"

#include "App/Generation/ValueSlider.h"
#include "App/Inspectors/ProgressionGeneratorControls.h"
#include "App/Inspectors/Timecode.h"
#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/UIButtonList2.h"
#include "App/MusicControls/UIUniversalController.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/ShellServices.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Song/RangeProgression.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/ApplicationKit/DataItem.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/ViewConstruct.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <vector>

namespace {

// Ticks in one beat. Region bounds, the playhead and the count-in are counted in ticks, so 4 beats
// are 1024.
constexpr int32 kBeat = 256;
constexpr float kActionWidth = 200;
// The constructor registers these and the destructor unregisters them from the same list, which
// keeps the two in step.
constexpr const char* kRaised[] = {"TimelinePositionChanged", "TimelineRangeChanged"};
// While the page is shown, SongChanged just updates the count-in control; the other events here
// cause a full rebuild.
constexpr const char* kHeard[] = {"TimelineRangeChanged",    "SongStructureChanged", "SongChanged",
                                  "TimelinePositionChanged", "PlaybackStarted",      "PlaybackStopped"};

// Measures text so that columns fit the current font. The fallback is used when there is no font
// engine or the measured width is not positive.
float TextWidth(const char* text, float fallback) {
    int32 width = 0, height = 0;
    if (CxFontEngine* fonts = CxFontEngine::Instance())
        fonts->StringWidth(text, &width, &height, nullptr);
    return width > 0 ? float(width) : fallback;
}

// The value starts at 0, which the callers treat as switched off; they take anything else as on.
int32 StateOf(CxMessage* message) {
    int32 state = 0;
    message->FindInt32("state", &state);
    return state;
}

// Falls back to 4 without a song, without a root or for a count of 0 or less. The result is
// therefore always positive, which CountInBars needs because it divides by it.
int32 RootBeatsPerBar(const Song* song) {
    const int32 beats = song != nullptr && song->GetRoot() != nullptr ? song->GetRoot()->GetBeatsPerBar() : 4;
    return beats > 0 ? beats : 4;
}

UIView* Row(const char* name) {
    auto* row = new UIView(UIView::kKindRow, name, 0, 0);
    row->SetSpacing(4);
    return row;
}

} // namespace

// Hands the stored preferences to the live view state and song editor settings, then sets up tabs,
// events and named data. The sections stay empty here; their contents come with the first Rebuild.
TimelinePanel::TimelinePanel(Context* parent, ShellServices* editor) : TimelineCommands(parent, editor) {
    SetTitle("Timeline");
    // The stored formats (held within their families as they were read) become the displays'.
    if (mEditor != nullptr) {
        mEditor->StoredView().primaryTime = options.primarytime;
        mEditor->StoredView().secondaryTime = options.secondarytime;
    }
    // The phrase editors' rulers are numbered in the primary format; the song editor shows the stored
    // display choices from the start.
    SongEditorSettings& songEditor = SongEditorSettings::Get();
    // Primary formats are numbered 0 to 4 and secondary formats 5 to 12 throughout this class; a
    // value outside its family is pulled to the nearest end.
    songEditor.primaryTime = std::clamp(options.primarytime, 0, 4);
    songEditor.barsOnly = options.displaybars != 0 ? 1 : 0;
    songEditor.structureRow = options.displaystruc != 0 ? 1 : 0;
    // The two columns are handed to the tabs once and kept. Rebuilding replaces just their
    // children, so mDisplay and mRegion stay usable between rebuilds.
    mDisplay = new UIView(UIView::kKindColumn, "timelinedisplay", 1.0f, 0);
    mDisplay->SetSpacing(4);
    mRegion = new UIView(UIView::kKindColumn, "timelineregion", 1.0f, 0);
    mRegion->SetSpacing(4);
    AddPropertiesTab(mDisplay);
    AddActionsTab(mRegion);
    AddHelpTab(
        "Edit timeline and region properties.\nWhen ticks are displayed, there are 256 ticks in one beat "
        "(quarter note).\n \nSelect a region by dragging the upper half of the timeline.\nPosition the "
        "playhead by clicking on the lower half of the timeline.\n \nZoom the timeline by Ctrl-drag or "
        "Click-and-Hold-and-drag.\nScroll the timeline by Alt-drag or by dragging the playhead.");
    for (const char* event : kHeard)
        Subscribe(event, nullptr, nullptr);
    for (const char* event : kRaised)
        RegisterEvent(event);
    // The region is read by name (the track fill and the MIDI drags ask the "Timeline" context) and
    // goes with the panel's flattened form; it lives in the main window's view state.
    if (mEditor != nullptr) {
        ShellViewState& view = mEditor->StoredView();
        // The items are given the addresses of the view state's own fields, so those fields must
        // stay in place while the items are in use. The names are lookup keys and must not change
        // with the field names.
        AddCollection(new DataItem(&view.rangeEnabled, "enable_range"));
        AddCollection(new DataItem(&view.rangeStart, "range_start"));
        AddCollection(new DataItem(&view.rangeEnd, "range_stop"));
    }
}

TimelinePanel::~TimelinePanel() {
    StopDeliveries();
    if (mEditor != nullptr) {
        // Clamped again on the way out, so the preferences end up within 0 to 4 and 5 to 12
        // whatever the view state held.
        options.primarytime = std::clamp(mEditor->StoredView().primaryTime, 0, 4);
        options.secondarytime = std::clamp(mEditor->StoredView().secondaryTime, 5, 12);
    }
    // The ruler's own structure switch sets the song editor's choice without this page.
    options.displaybars = SongEditorSettings::Get().barsOnly != 0 ? 1 : 0;
    // Read from the live settings and reduced to 0 or 1, as the constructor did in the other
    // direction.
    options.displaystruc = SongEditorSettings::Get().structureRow != 0 ? 1 : 0;
    for (const char* event : kRaised)
        UnregisterEvent(event);
}

// Can be null, and callers have to test for it: Rebuild then builds without a lock, and the
// SongChanged handling leaves the count-in control alone.
UIWindow* TimelinePanel::HostWindow() const {
    return const_cast<TimelinePanel*>(this)->Link().hostWindow;
}

// Turns a tick into text in the given format; a negative tick is shown as tick 0. BuildRegionPanel
// calls this while it holds the song itself, so the song lock has to nest on one thread.
CxString TimelinePanel::Formatted(int32 tick, int32 format) {
    char text[kTimecodeTextSize];
    Song* song = mEditor != nullptr ? mEditor->LockCurrentSong() : nullptr;
    PlaybackControl* playback = PlaybackControl::Get();
    // The speed comes from the playback panel, or is 1 when there is no playback control or no
    // panel.
    const int32 speed = playback != nullptr && playback->Panel() != nullptr ? playback->Panel()->Speed() : 1;
    // The song stays locked during formatting, because the formatter is handed the song itself.
    // Without a current song it gets null.
    FormatTimecode(text, sizeof(text), uint32(std::max(tick, 0)), uint32(format), song, speed);
    if (song != nullptr)
        ShellServices::UnlockSong(song);
    return CxString(text);
}

void TimelinePanel::Rebuild() {
    UIWindow* window = HostWindow();
    if (window == nullptr) {
        BuildDisplayOptions();
        BuildRegionPanel();
        return;
    }
    if (!window->LockViews())
        return;
    // Drawing is off while the old views are deleted and new ones added, so the half-built page is
    // not painted.
    window->EnableDrawing(false);
    BuildDisplayOptions();
    BuildRegionPanel();
    window->EnableDrawing(true);
    window->UnlockViews();
    // Both calls come after the unlock, when the new contents are complete. FitPanelToPage takes
    // the view locks it needs by itself.
    RefreshPanel();
    FitPanelToPage();
}

// Handles two cases: a panel in a window of its own resizes that window, while a panel that is a
// layer of the host window is moved and resized inside it. Neither case makes the panel smaller.
void TimelinePanel::FitPanelToPage() {
    PanelLink& link = Link();
    UIBackgroundView* panel = link.panelView;
    UIWindow* host = link.hostWindow;
    if (panel == nullptr || host == nullptr || !PanelLinkIsShown(link))
        return;
    if (UIWindow* own = link.separateWindow) {
        float width = 0, height = 0;
        {
            // The inner block ends this lock before ResizeTo is called; width and height are
            // declared outside so that they survive it.
            UIViewLock lock(own);
            if (!lock.Held())
                return;
            // The layout must be requested and calculated before the preferred size is asked for,
            // or the size would not reflect the rows just built.
            panel->RequestRelayout();
            panel->CalcSizes();
            panel->GetPreferredSize(&width, &height);
            const CxRect frame = panel->Frame();
            if (width <= frame.Width() && height <= frame.Height())
                return;
            // Takes the larger value for each side, so growing one does not shrink the other: a
            // frame of 300 by 400 with a preferred size of 280 by 460 becomes 300 by 460.
            width = std::max(width, frame.Width());
            height = std::max(height, frame.Height());
        }
        own->ResizeTo(width, height);
        return;
    }
    UIViewLock lock(host);
    if (!lock.Held() || link.layer == nullptr)
        return;
    panel->RequestRelayout();
    panel->CalcSizes();
    float width = 0, height = 0;
    panel->GetPreferredSize(&width, &height);
    const CxRect frame = panel->Frame();
    const CxRect bounds = host->Bounds();
    // Never shrunk below what the user made it; never taller or wider than the window.
    width = std::min(std::max(width, frame.Width()), std::max(frame.Width(), bounds.Width()));
    // With a frame height of 500, a preferred height of 900 and a window of 700, the result is
    // 700. If the frame is already 800 high, the limit is 800 and the height stays as it is.
    height = std::min(std::max(height, frame.Height()), std::max(frame.Height(), bounds.Height()));
    if (width <= frame.Width() && height <= frame.Height())
        return;
    // Moved back inside the window when it would reach past its edge.
    const float left = std::max(0.0f, std::min(frame.left, bounds.Width() - width));
    // The new size decides the position: in a window 700 high, a panel at top 300 growing to 500
    // moves up to 200. The outer maximum keeps the corner at 0 or more when the panel is larger
    // than the window.
    const float top = std::max(0.0f, std::min(frame.top, bounds.Height() - height));
    if (left != frame.left || top != frame.top)
        host->MoveLayerTo(link.layer, CxPoint(left, top));
    host->ResizeLayer(link.layer, width, height);
}

// An indented child is put in a row of its own behind a spacer 10 wide, and that row is added to
// the section in its place.
void TimelinePanel::Add(UIView* section, UIView* child, bool indented) {
    if (!indented) {
        section->AddChild(child);
        return;
    }
    UIView* row = Row("indent");
    row->AddChild(FixedSpacer(10, 1, UIView::kWeightFixed));
    row->AddChild(child);
    section->AddChild(row);
}

// Recreates the properties tab from the view state, the song editor settings and the song. The
// popup, field and count-in members point at deleted views from the first deletion until they are
// assigned again further down.
void TimelinePanel::BuildDisplayOptions() {
    while (mDisplay->CountChildren() > 0)
        mDisplay->DeleteChild(mDisplay->ChildAt(0));
    mCountIn = nullptr;
    // One label width, measured on a long label, is shared by the popups, the labelled fields and
    // the count-in, which lines up their input parts.
    const float labelWidth = TextWidth("Secondary Format: x", 120);
    const float fieldWidth = TextWidth("00:00:00.0000", 90);
    auto& view = mEditor->StoredView();
    // This corrects the shared view state itself, not a copy, so other readers see the clamped
    // formats too.
    view.primaryTime = std::clamp(view.primaryTime, 0, 4);
    view.secondaryTime = std::clamp(view.secondaryTime, 5, 12);
    // Makes the menu of one format family and adds the field to the section itself, unlike
    // timeField below, whose caller adds the result.
    const auto popup = [&](bool primary) {
        auto* menu = new UIMenu();
        const int32 first = primary ? 0 : 5;
        const int32 current = primary ? view.primaryTime : view.secondaryTime;
        // Items are added in format order without gaps. The selection callback depends on this,
        // since it works out the format from the item's index.
        for (int32 format = first; format <= (primary ? 4 : 12); ++format) {
            auto* item = new UIMenuItem(TimecodeFormatName(format), uint32(0), 0, 0);
            item->SetMarked(format == current);
            menu->AddItem(item);
        }
        auto* field =
            new UIPopupField(CxRect(0, 0, labelWidth + 160, 20), "PosMode",
                             primary ? "Primary Format:" : "Secondary Format:", primary ? "Timebase" : "Time",
                             labelWidth, menu, UIPopupField::kSingleChoice, nullptr);
        field->SetHelpText(primary
                               ? "Set primary timebase\nexpressed in measures, beats and ticks"
                               : "Set secondary timebase.\nThere are several time and timecode formats to "
                                 "choose from.");
        // The index counts from the start of the family, so the third secondary item is 2 + 5 =
        // format 7. The callback captures primary and first by value because it runs long after
        // this function has returned.
        field->selectionFunctionObject = [this, primary, first](UIPopupField* chosen, UIMenuItem* item) {
            if (item != nullptr && chosen->Menu() != nullptr)
                SetFormat(primary, first + chosen->Menu()->IndexOf(item));
        };
        field->UpdateLabel();
        mDisplay->AddChild(field);
        return field;
    };
    const int32 playhead = Playhead();
    const auto timeField = [&](const char* name, const char* label, uint32 code, const CxString& text) {
        auto* field =
            new UITextControlWin32(CxRect(0, 0, fieldWidth, 20), name, label, label ? labelWidth : 0, 0,
                                   static_cast<const CxMessage*>(nullptr));
        field->SetSizeLimits(fieldWidth, 6000, -1, -1, label ? 1.0f : 0.5f, 0.5f);
        // During playback the two position fields show a placeholder and are disabled, while the
        // region bounds remain editable.
        field->SetText(mPlaying && (code == kPrimaryTime || code == kSecondaryTime) ? "Playback..."
                                                                                    : text.Text());
        if (mPlaying && (code == kPrimaryTime || code == kSecondaryTime))
            field->SetEnabled(false);
        // The message carries just the field's code and the Enter flag. TypedPosition later reads
        // the text from the field that the code stands for, so each code must match its member
        // there.
        field->SetEnterCallback([this, code](UITextControlWin32* done) {
            CxMessage message(code);
            message.AddBool("enterpressed", true);
            if (UIWindow* window = done->Window())
                window->PostMessageTo(&message, this);
        });
        return field;
    };
    mPrimaryPopup = popup(true);
    mPrimaryField =
        timeField("primarytime", "Primary Time:", kPrimaryTime, Formatted(playhead, view.primaryTime));
    mDisplay->AddChild(mPrimaryField);
    mSecondaryPopup = popup(false);
    mSecondaryField = timeField("secondarytime", "Secondary Time:", kSecondaryTime,
                                Formatted(playhead, view.secondaryTime));
    mDisplay->AddChild(mSecondaryField);

    const auto box = [&](const char* text, uint32 code, bool on, const char* help) {
        mDisplay->AddChild(GeneratorControls::Box(text, code, on, help, this));
    };
    // The live settings are read here, not the stored options, because the song editor can change
    // them without going through this page.
    const SongEditorSettings& editor = SongEditorSettings::Get();
    box("Display Bars Only", kBarsOnly, editor.barsOnly != 0,
        "You can decide to display only bars on the timeline, or bars.beats");
    box("Display Structure", kStructure, editor.structureRow != 0,
        "You can display the part and line names at the top.");
    box("Region Enabled", kRegionEnabled, view.rangeEnabled, "Enable region on the timeline");

    UIView* region = Row("regionbounds");
    // Both bounds are shown in the primary format, the same one TypedPosition uses to parse them.
    mStartField =
        timeField("regionstart", "Region:", kRegionStart, Formatted(view.rangeStart, view.primaryTime));
    region->AddChild(mStartField);
    region->AddChild(new UITextView("-", nullptr, UIControl::kRoleNormalText, false));
    mEndField = timeField("regionend", nullptr, kRegionEnd, Formatted(view.rangeEnd, view.primaryTime));
    region->AddChild(mEndField);
    mDisplay->AddChild(region);

    mCountIn = new UIUniversalController(UIUniversalController::kKindOneValue,
                                         UIUniversalController::kPopup | UIUniversalController::kRowOneLine);
    mCountIn->SetName("countin");
    mCountIn->SetLabel("Count In:")->SetLabelWidth(labelWidth);
    mCountIn->AddChoice("None", 0)->AddChoice("1 Bar", 1)->AddChoice("2 Bars", 2);
    mCountIn->SetValue(CountInBars());
    mCountIn->SetHelpText("Preroll/precount in bars.");
    // Assigned after SetValue above, so filling in the current count-in cannot ask the user to
    // change it.
    mCountIn->changeFunction = [this](UIUniversalController* control, int32) {
        AskCountIn(control->GetValue());
    };
    mDisplay->AddChild(mCountIn);
}

// Recreates the actions tab. The generator controls appear just for an enabled region of at least
// one beat in an open song; the remove and boundary commands need an enabled, non-empty region,
// and the rest is offered without one.
void TimelinePanel::BuildRegionPanel() {
    // The count survives the rebuild.
    if (mInsertSlider != nullptr)
        mInsertCount = mInsertSlider->value;
    while (mRegion->CountChildren() > 0)
        mRegion->DeleteChild(mRegion->ChildAt(0));
    ClearActionButtons();
    // These controls are not recreated when there is no usable region, so their pointers must not
    // keep the deleted views. Null tells GenerateIntoRegion that no rule set can be chosen.
    mRulePopup = nullptr;
    mCountSlider = mDiversitySlider = nullptr;
    mInsertSlider = nullptr;
    const auto& view = mEditor->StoredView();
    const int32 start = view.rangeStart, end = view.rangeEnd;
    const int32 beats = RangeProgression::BeatsIn(start, end);
    const int32 primary = std::clamp(view.primaryTime, 0, 4);
    const auto button = [&](const char* label, uint32 code, const char* help) {
        UIControl* control = AddActionButton(label, code, kActionWidth);
        control->SetHelpText(help);
        mRegion->AddChild(control);
        return control;
    };
    // The lock is held over the whole generator block, which reads the root, the bar length and
    // the neighbouring chords.
    Song* song = mEditor->LockCurrentSong();
    if (song != nullptr && view.rangeEnabled && start < end && start >= 0 && beats >= 1) {
        char label[kTimecodeTextSize + 40];
        // The temporary string from Formatted lives until the end of this statement, long enough
        // for its text to be copied into the label.
        std::snprintf(label, sizeof(label), "Generate Progression From %s", Formatted(start, primary).Text());
        button(label, kGenerate, GeneratorControls::kGenerateHelp);
        // The song's own rule set is the starting choice and is asked for only while no name is
        // held, so a name already chosen survives rebuilds.
        if (mChoices.ruleSetName.Length() == 0 && song->GetRoot() != nullptr)
            song->GetRoot()->GetRuleSetName(mChoices.ruleSetName);
        mRulePopup = GeneratorControls::RuleSetPopup("timelinerules", GeneratorControls::kRule,
                                                     mChoices.ruleSetName, this);
        Add(mRegion, mRulePopup, true);
        // One chord a bar until the user chose a number.
        if (mChoices.chordCount == 0)
            mChoices.chordCount = beats / std::max(1, song->BeatsPerBarAtTick(start));
        // At most one chord per beat: shortening the region to 3 beats lowers a count of 4 to 3,
        // and the lower number is what is kept.
        mChoices.chordCount = std::min(mChoices.chordCount, beats);
        mCountSlider = GeneratorControls::ChordCountSlider("timelinecount", beats, mChoices.chordCount,
                                                           kChordCount, this);
        Add(mRegion, mCountSlider, true);
        mDiversitySlider = GeneratorControls::DiversitySlider("timelinediversity", mChoices.diversity,
                                                              GeneratorControls::kDiversity, this);
        Add(mRegion, mDiversitySlider, true);
        const auto box = [&](const char* text, uint32 code, bool on, const char* help) {
            Add(mRegion, GeneratorControls::Box(text, code, on, help, this), true);
        };
        box(GeneratorControls::kAllowReturnText, GeneratorControls::kAllowReturn, mChoices.allowReturn,
            GeneratorControls::kAllowReturnHelp);
        // The end is counted in beats from the start, as GenerateIntoRegion does it: a start of
        // 512 and 8 beats give 512 + 2048 = 2560. The following chord is looked up at that tick,
        // not at the stored range end.
        const int32 regionEnd = start + kBeat * beats;
        // Brings the structure up to date before the root's length is read, since that length
        // decides whether anything follows the region.
        song->UpdateStructure();
        const int32 songLength = song->GetRoot() != nullptr ? song->GetRoot()->length : 0;
        if (start > 0) {
            // The last tick before the region belongs to the previous chord. A region starting at
            // 0 has none, and an empty name leaves the box out.
            const CxString previous = GeneratorControls::ChordNameAt(*song, start - 1);
            if (previous.Length() > 0)
                box(CxString("Connect To Previous Chord (%s)", previous.Text()).Text(),
                    GeneratorControls::kConnectPrevious, mChoices.connectPrevious,
                    GeneratorControls::kConnectPreviousHelp);
        }
        if (regionEnd < songLength) {
            const CxString next = GeneratorControls::ChordNameAt(*song, regionEnd);
            if (next.Length() > 0)
                box(CxString("Connect To Next Chord (%s)", next.Text()).Text(),
                    GeneratorControls::kConnectNext, mChoices.connectNext,
                    GeneratorControls::kConnectNextHelp);
        }
        mRegion->AddChild(FixedSpacer(1, 4, UIView::kWeightFixed));
    }
    // Outside the block above, because the song may have been locked although the region did not
    // qualify.
    if (song != nullptr)
        ShellServices::UnlockSong(song);
    // A looser test than the generator's: no song and no minimum number of beats is asked for
    // here.
    if (view.rangeEnabled && start < end) {
        char help[160];
        // Counts whole beats by integer division, so 1000 ticks are given as 3.
        std::snprintf(
            help, sizeof(help),
            "Deletes the selected region on the timeline including phrases.\nThe composition will be "
            "shorter by %d beats.",
            int((end - start) / kBeat));
        // The codes of this and the following split buttons are not handled in this class;
        // MessageReceived passes them on to TimelineCommands.
        button("Remove Region", FourCC("Del!"), help);
        button("Split Phrases At Region Boundaries", FourCC("DivR"),
               "Split phrases at the boundaries of the selected\nregion on the timeline. This affects all "
               "tracks.");
    }
    button("Split Phrases At Chord Boundaries", FourCC("DivC"),
           "Split phrases at master track chord boundaries in the selected track and selected region on the "
           "timeline.\nWithout a valid region, the whole track is processed.\nWhen no track is selected, all "
           "tracks are processed.");
    button(
        "Split Phrases At Bar Boundaries", FourCC("DivB"),
        "Make bar-sized phrases in the selected track and selected region on the timeline.\nWithout a valid "
        "region, the whole track is processed.\nWhen no track is selected, all tracks are processed.");

    const int32 playhead = Playhead();
    UIView* insert = Row("insertrow");
    // The Insert button tells the commands the row's count along with the request.
    auto* add = new UIControl("Insert", [this](UIControl* pressed) {
        // The count is read when the button is pressed, not when it is built; the slider does not
        // exist yet at this point. Without a slider the remembered mInsertCount is sent.
        CxMessage message(kInsertCounted);
        message.AddInt32("count", mInsertSlider != nullptr ? mInsertSlider->value : mInsertCount);
        if (UIWindow* window = pressed->Window())
            window->PostMessageTo(&message, this);
    });
    add->SetName("insertbutton");
    add->SetHelpText("Insert beats or bars at the timeline position.");
    insert->AddChild(add);
    mInsertSlider = new ValueSlider(0);
    mInsertSlider->SetName("insertcount");
    mInsertSlider->minimum = 1;
    mInsertSlider->maximum = 1000;
    mInsertSlider->step = 1;
    mInsertSlider->arrowStep = 1;
    mInsertSlider->format.SetTo("%d");
    mInsertSlider->SetValue(InsertCount());
    mInsertSlider->SetHelpText("Set length in beats or bars to extend the composition with.");
    mInsertSlider->SetSizeLimits(50, 80, -1, -1, 0.0f, 0.5f);
    insert->AddChild(mInsertSlider);
    auto* units = new UIButtonList2(UIButtonList2::kOneRow, true, false, 0, 2, 120, false, true);
    // The pair works as a choice: InsertUnit() is 0 for beats and 1 for bars, and the matching
    // toggle starts pressed.
    for (const auto& [label, code, on] : {std::tuple{"Beats", kInsertBeats, InsertUnit() == 0},
                                          std::tuple{"Bars", kInsertBars, InsertUnit() == 1}}) {
        auto* unit = new UIControl(label, code, nullptr);
        unit->SetTarget(nullptr, this);
        unit->SetStyle(UIControl::kToggle);
        unit->SetValue(on ? 1 : 0);
        units->AddChild(unit);
    }
    insert->AddChild(units);
    // This text and the split button's label below are fixed when built; they follow the playhead
    // because a position event rebuilds the shown page.
    insert->AddChild(new UITextView(CxString("At %s", Formatted(playhead, primary).Text()).Text(), nullptr,
                                    UIControl::kRoleNormalText, false));
    mRegion->AddChild(insert);
    char split[kTimecodeTextSize + 32];
    std::snprintf(split, sizeof(split), "Split Phrases At %s", Formatted(playhead, primary).Text());
    button(split, FourCC("Divi"),
           "Splits phrases at the timeline position.\nPlease note that generators are turned to ordinary "
           "phrases.");
}

// Tries the handlers in order: events, opening, generating, the display settings, the generator
// settings, and finally TimelineCommands for what is left. A result of 1 means the message was
// dealt with here.
int32 TimelinePanel::MessageReceived(CxMessage* message) {
    if (message == nullptr)
        return 0;
    const uint32 code = message->what;
    if (code == FourCC("Evnt")) {
        const char* name = nullptr;
        if (message->FindString("name", &name) == kCxOk && name != nullptr) {
            // The flag is updated before the rebuild below, which uses it to disable the position
            // fields, and also while the page is hidden, so that it is right when the page opens.
            if (std::strcmp(name, "PlaybackStarted") == 0)
                mPlaying = true;
            else if (std::strcmp(name, "PlaybackStopped") == 0)
                mPlaying = false;
            if (std::strcmp(name, "SongChanged") == 0) {
                // The control is null until the first build, and changing it needs the view lock.
                // If the lock cannot be had, the control keeps its old value.
                if (mCountIn != nullptr && HostWindow() != nullptr && HostWindow()->LockViews()) {
                    mCountIn->SetValue(CountInBars());
                    HostWindow()->UnlockViews();
                }
            } else if (PanelLinkIsShown(Link())) {
                Rebuild();
            }
        }
        // Goes straight to UIInspector, bypassing the TimelineCommands handler that other messages
        // reach at the end.
        return UIInspector::MessageReceived(message);
    }
    if (code == FourCC("open")) {
        if (!PanelLinkIsShown(Link())) {
            // A hidden page ignores events, so its contents may be out of date and are built
            // before it is opened. A request to open a page already shown is consumed without
            // effect.
            Rebuild();
            OpenInspectorAsRequested(Link(), message, kOpenKind);
        }
        return 1;
    }
    if (code == kGenerate) {
        GenerateIntoRegion();
        return 1;
    }
    // The order matters: a message taken by HandleDisplayMessage is not offered to the generator
    // settings. The slider pointers passed on may be null when no region is usable.
    if (HandleDisplayMessage(message) ||
        GeneratorControls::HandleSetting(message, mChoices, mCountSlider, mDiversitySlider))
        return 1;
    return TimelineCommands::MessageReceived(message);
}

// Returns true for the codes that belong to the display section, even when nothing had to be done,
// and false to let the caller go on.
bool TimelinePanel::HandleDisplayMessage(CxMessage* message) {
    auto& view = mEditor->StoredView();
    switch (message->what) {
    case kPrimaryTime:
    case kSecondaryTime:
    case kRegionStart:
    case kRegionEnd: {
        bool enter = false;
        message->FindBool("enterpressed", &enter);
        // A field message without the Enter flag is consumed but does not move anything.
        if (enter)
            TypedPosition(message->what);
        return true;
    }
    case kBarsOnly:
        // Sets the live setting and the stored option together to 0 or 1, then tells listeners and
        // redraws the song editor.
        SongEditorSettings::Get().barsOnly = options.displaybars = StateOf(message) != 0 ? 1 : 0;
        Raise("TimelineRangeChanged", false);
        if (SongEditor* editor = mEditor->SongEditorView())
            editor->Refresh();
        return true;
    case kStructure:
        SongEditorSettings::Get().structureRow = options.displaystruc = StateOf(message) != 0 ? 1 : 0;
        Raise("SongStructureChanged", false);
        if (SongEditor* editor = mEditor->SongEditorView())
            editor->Refresh();
        return true;
    case kRegionEnabled:
        // The switch passes the bounds on unchanged, so turning the region off and on does not
        // lose them.
        SetRegion(view.rangeStart, view.rangeEnd, StateOf(message) != 0);
        return true;
    case kPrimaryFormat:
    case kSecondaryFormat: {
        int32 mode = 0;
        // The mode counts from 0 within its family, so a secondary mode of 2 means format 7.
        // SetFormat subtracts the same 5 when it sends a mode out.
        if (message->FindInt32("mode", &mode, 0) == kCxOk)
            SetFormat(message->what == kPrimaryFormat, message->what == kPrimaryFormat ? mode : mode + 5);
        return true;
    }
    default:
        return false;
    }
}

// Reads the field named by the code and either moves the playhead or sets one region bound. The
// region bounds are parsed in the primary format, like the primary time.
void TimelinePanel::TypedPosition(uint32 code) {
    auto& view = mEditor->StoredView();
    UITextControlWin32* field = code == kPrimaryTime     ? mPrimaryField
                                : code == kSecondaryTime ? mSecondaryField
                                : code == kRegionStart   ? mStartField
                                                         : mEndField;
    if (field == nullptr)
        return;
    const CxString text = field->TextString();
    const int32 format =
        code == kSecondaryTime ? std::clamp(view.secondaryTime, 5, 12) : std::clamp(view.primaryTime, 0, 4);
    Song* song = mEditor->LockCurrentSong();
    // Parsed while the song is locked, because the parser is given the song. The lock is released
    // before the playhead or the region changes.
    const int32 tick = ParseTimecode(text.Text(), format, song);
    if (song != nullptr)
        ShellServices::UnlockSong(song);
    if (code == kPrimaryTime || code == kSecondaryTime) {
        MovePlayhead(tick);
        return;
    }
    // The typed bound is kept; a region left empty is off.
    const int32 start = code == kRegionStart ? tick : view.rangeStart;
    // The bound that was not typed keeps its value. With an enabled region of 0 to 1024, typing
    // 2048 as the start gives 2048 to 1024, which is passed on as off. Typing never switches a
    // region on.
    const int32 end = code == kRegionEnd ? tick : view.rangeEnd;
    SetRegion(start, end, view.rangeEnabled && start < end);
}

// Stores a format of one family and informs its displays: the top bar through a window message,
// listeners through an event, then the song editor and this page.
void TimelinePanel::SetFormat(bool primary, int32 format) {
    auto& view = mEditor->StoredView();
    int32& slot = primary ? view.primaryTime : view.secondaryTime;
    const int32 chosen = primary ? std::clamp(format, 0, 4) : std::clamp(format, 5, 12);
    bool changed = false;
    {
        // The transport's displays read the format as the window paints them.
        UIViewLock views(mEditor->GetWindow());
        // Compared before the slot is overwritten. The result limits just the song editor's
        // refresh; the message and the event go out even when the format stays the same.
        changed = slot != chosen;
        slot = chosen;
        if (primary)
            SongEditorSettings::Get().primaryTime = chosen;
    }
    // The top bar's displays follow through the window, whose handler refreshes them.
    if (UIWindow* window = mEditor->GetWindow()) {
        CxMessage refresh(primary ? kPrimaryFormat : kSecondaryFormat);
        // Sent as a position within the family, so format 7 goes out as 2.
        refresh.AddInt32("mode", primary ? chosen : chosen - 5);
        refresh.AddBool(kFromTimeline, true);
        window->PostMessage(&refresh);
    }
    mEditor->ApplicationContext()->RaiseEvent("TimelinePositionChanged", nullptr, nullptr, Playhead(),
                                              nullptr, false);
    if (changed)
        if (SongEditor* editor = mEditor->SongEditorView())
            editor->Refresh();
    if (PanelLinkIsShown(Link()))
        Rebuild();
}

// Works in two steps: the chords are generated into a local progression under a plain song lock,
// then laid into the song inside RunEdit. The song is not locked while the outcome is reported in
// between.
void TimelinePanel::GenerateIntoRegion() {
    const auto& view = mEditor->StoredView();
    const int32 start = view.rangeStart;
    const int32 beats = RangeProgression::BeatsIn(start, view.rangeEnd);
    const char* name = GeneratorControls::MarkedRuleSet(mRulePopup);
    // The region is checked again because it can have changed since the button was built. A
    // missing popup or no marked rule set also ends the attempt.
    if (!view.rangeEnabled || start < 0 || beats < 1 || name == nullptr)
        return;
    const RangeGeneratorOptions generator = GeneratorControls::OptionsOf(
        mChoices, name, mCountSlider != nullptr ? int32(mCountSlider->GetValue()) : mChoices.chordCount);
    ChordProgression progression;
    // Starts as kNoRuleSet, so having no current song ends quietly below in the same way as having
    // no rule set.
    int32 status = RangeProgression::kNoRuleSet;
    if (Song* song = mEditor->LockCurrentSong()) {
        status = RangeProgression::Generate(*song, gChordRulesDB, generator, start, start + kBeat * beats,
                                            progression);
        ShellServices::UnlockSong(song);
    }
    if (status == RangeProgression::kNoRuleSet)
        return;
    GeneratorControls::ReportStatus(
        status, [this](const char* text) { mEditor->ShowInfoAlert(text); },
        [this](const char* text) { mEditor->ShowAlert(text); });
    int32 placed = 0;
    // The lambda writes to the local variable placed, so RunEdit has to finish running it before
    // it returns. A failed generation also gets this far; the number of chords placed decides what
    // follows.
    RunEdit([&](Song* song) {
        song->LinkPhrasesToLines();
        placed = RangeProgression::LayOverRange(*song, progression, start, beats);
        if (placed > 0) {
            // The master track's generator keeps its new chords selected; the region's leaves none.
            song->GetRoot()->ClearSelection();
            // The structure and tracks are updated after the chords are in, and before the views
            // and the changed range are invalidated.
            song->UpdateStructureAndTracks();
            song->InvalidateAll();
            song->InvalidateRange(start, start + kBeat * beats, true);
        }
    });
    // Only chords that reached the song are a step.
    if (placed == 0)
        return;
    Record("Progression generated to region");
    mEditor->ApplicationContext()->RaiseEvent("SongStructureChanged", nullptr, nullptr, 0, nullptr, false);
}

// Locks the song by itself and returns 0 without one, so it can be called while the page is being
// built.
int32 TimelinePanel::CountInBars() {
    Song* song = mEditor->LockCurrentSong();
    if (song == nullptr)
        return 0;
    // Ticks become beats, then bars: 2048 / 256 / 4 = 2, and in a song with 3 beats to the bar 768
    // / 256 / 3 = 1. Partial bars are dropped, and longer count-ins are shown as 2 because that is
    // the last choice.
    const int32 bars = song->countIn / kBeat / RootBeatsPerBar(song);
    ShellServices::UnlockSong(song);
    return std::clamp(bars, 0, 2);
}

void TimelinePanel::AskCountIn(int32 bars) {
    // The transport's question and its answer: Yes keeps the content at its bars, No sets the count-in
    // alone; either is applied and recorded there, off the window's thread.
    if (PlaybackControl* playback = PlaybackControl::Get()) {
        playback->ChangeCountIn(bars);
        return;
    }
    // Without a playback control nobody can be asked, so the count-in alone is changed, as for the
    // answer No.
    SetCountIn(bars, false);
}

void TimelinePanel::SetCountIn(int32 bars, bool keep) {
    Song* song = mEditor->LockCurrentSong();
    if (song == nullptr)
        return;
    // The reverse of CountInBars: 2 bars of 3 beats are 2 * 256 * 3 = 1536 ticks. Bars outside 0
    // to 2 are clamped first.
    const int32 ticks = std::clamp(bars, 0, 2) * kBeat * RootBeatsPerBar(song);
    const bool changed = ticks != song->countIn;
    if (changed)
        song->SetCountIn(ticks, keep);
    ShellServices::UnlockSong(song);
    // Choosing the current value again raises no event and records no step. The event goes out
    // after the unlock, since listeners such as this page lock the song themselves.
    if (!changed)
        return;
    Raise("SongStructureChanged", false);
    if (SongEditor* editor = mEditor->SongEditorView())
        editor->Refresh();
    Record("Count in changed");
}
