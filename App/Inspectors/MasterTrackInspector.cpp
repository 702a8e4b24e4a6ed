/*
 * Builds the Master Track page, shows in it the values of one structural unit of the song, and
 * routes the messages of its controls to their handlers. Song events rebuild mSelection and settle
 * mCurrent, the unit on show; Refresh then sets the rows by level, fills in the values and
 * rebuilds the actions tab. Both members hold plain pointers into the song's tree, so a pointer
 * has to be found in the tree again, under the song lock, before it is read. Edit is the path for
 * changes: it locks the main window's views first and the song second, the order Refresh uses too.
 * Step, Raise and RaiseOnApplication then record the change and announce it.
 */
#include "App/Inspectors/MasterTrackInspector.h"

#include "App/Generation/ValueSlider.h"
#include "App/Inspectors/OpenRequest.h"
#include "App/MusicControls/UIChordController.h"
#include "App/MusicControls/UITempoController.h"
#include "BaseClasses/Core/HostValues.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32 kRoleNormalText = 0xF30000;
// Opening the page collects selected units from this level down to the deepest one, whereas song
// events collect from level 0, so higher units can be shown as well.
constexpr int32 kLowestSectionLevel = 3;
constexpr int32 kDeepestLevel = 6;

constexpr const char* kHelpText =
    "Set structural unit properties, like scale, chord, tempo, signature.\nUnless you override these "
    "properties, they are inherited from higher level.\nIf you double click on a chord section, the section "
    "will be split.\nDoubleclicking between two chord sections will join them.\nUse Ctrl-click to toggle "
    "selection, Shift-click selects multiple chord sections.";
constexpr const char* kNamingHelp =
    "Select chord naming scheme from one of:\n- Note Names (C, Dm, Em...)\n- Universal Notation (I, II, "
    "III...)\n   Uppercase roman numerals indicating scale degrees.\n- Traditional Notation (I, ii, iii...)\n"
    "   This can be used with 7-degree scales only. \n   Uppercase means major or augmented triad,\n   "
    "lowercase means minor or diminished triads.\n";
constexpr const char* kClosestMatchHelp =
    "Check to adjust chord notes when the scale changes.\nThis is useful when you change the scale (e.g. "
    "from C Major to D Minor)\nto listen to your composition in another key.\nThis function works best with "
    "7-degree scales, using other scales\nmay or may not work. E.g. converting the chords of a Major scale "
    "to\nPentaton is not possible.";
// The position in this array is the notation number itself: the menu items send it and ShowLevel
// compares it with the song's chordNotation. Reordering the labels would change what stored songs
// show.
constexpr const char* kNamingLabels[] = {"Note Names (C, Dm, Em...) ", "Universal Notation (I, IIm, IIIm...)",
                                         "Traditional Notation (I, ii, iii...)"};
// Shown on the popup for a notation number outside 0 to 2, which has no entry in the menu.
constexpr const char* kHarmonicFunctionLabel = "Harmonic Function Notation (S, D, T...)";

// Shows or hides a view only where its own state differs, so a view hidden by its parent keeps its own.
void SetShown(UIView* view, bool shown) {
    if (view == nullptr)
        return;
    const bool hidden = view->IsHiddenSelf();
    if (shown && hidden)
        view->Show();
    else if (!shown && !hidden)
        view->Hide();
}

void SetEnabled(UIView* view, bool enabled) {
    // The chord and scale pickers pass the state to their parts and keep their own: they are always told.
    if (auto* chord = dynamic_cast<UIChordController*>(view)) {
        chord->SetEnabled(enabled);
        return;
    }
    if (auto* scale = dynamic_cast<ScaleController*>(view)) {
        scale->SetEnabled(enabled);
        return;
    }
    // A null view arrives here too, because a dynamic_cast of null gives null in both tests above.
    if (view != nullptr && view->IsEnabled() != enabled)
        view->SetEnabled(enabled);
}

// Any non-zero value counts as checked, and a box that already shows the wanted state is left
// alone.
void SetBox(UICheckBox* box, bool on) {
    if (box != nullptr && (box->Value() != 0) != on)
        box->SetValue(on ? 1 : 0);
}

UITextView* Label(const char* text) {
    auto* label = new UITextView(text, nullptr, kRoleNormalText, false);
    label->SetSizeLimits(-1, -1, -1, -1, -2.0f, 0.5f);
    return label;
}

// Measures one caption plus two letters of slack, so that every row given this width starts its
// control at the same place. Without a font engine, or when the measured width is zero, 100 is
// used.
float LabelWidth() {
    int32 width = 0, height = 0;
    if (CxFontEngine* fonts = CxFontEngine::Instance())
        fonts->StringWidth("Chord Naming:XX", &width, &height, nullptr);
    return float(width > 0 ? width : 100);
}

} // namespace

// Reads the stored choices, builds the tabs, and subscribes to events last, so that an event finds
// the page's controls in place.
MasterTrackInspector::MasterTrackInspector(Context* parent, MasterTrackHost host)
    : UIInspector(parent, kContextName, 1), mHost(std::move(host)) {
    mOpenProgression = GetPreferenceInt("openprgb", 0) != 0;
    mRemoveRepeated = GetPreferenceInt("remrepch", 0) != 0;
    mKeepRhythm = GetPreferenceInt("keeprhy", 0);
    SetTitle("Master Track");
    // BuildPropertiesPage has already set mPage, because Row adds to it while the page is being
    // built; this assigns the same pointer again.
    mPage = BuildPropertiesPage();
    AddPropertiesTab(mPage);
    mActions = new UIView(UIView::kKindColumn, "mastactions", 0, 0);
    AddActionsTab(mActions);
    AddHelpTab(kHelpText);
    // Four events are listened for, but only the two that announce changes to the song are
    // registered below, and the destructor unregisters the same two.
    for (const char* event :
         {"FragmentDataChanged", "SongStructureChanged", "FragmentSelectionChanged", "TimelineRangeChanged"})
        Subscribe(event, nullptr, nullptr);
    RegisterEvent("FragmentDataChanged");
    RegisterEvent("SongStructureChanged");
}

MasterTrackInspector::~MasterTrackInspector() {
    // Deliveries end first: a notification must not find the page half gone.
    StopDeliveries();
    // The keys have to match the ones the constructor reads, or the choices would not come back
    // the next time.
    SetPreferenceInt("openprgb", mOpenProgression ? 1 : 0);
    SetPreferenceInt("remrepch", mRemoveRepeated ? 1 : 0);
    SetPreferenceInt("keeprhy", mKeepRhythm);
    UnregisterEvent("FragmentDataChanged");
    UnregisterEvent("SongStructureChanged");
}

// The flag is read and written through load and store, without taking the song lock. ShowLevel
// uses it to decide whether units below the root may have their tempo changed.
bool MasterTrackInspector::UseHostTempo() {
    return FollowHostTempo.load();
}

void MasterTrackInspector::SetUseHostTempo(bool on) {
    FollowHostTempo.store(on);
}

// Appends a named row to mPage, so the order of calls is the order on the page and mPage must
// exist first. The name is what RowOf looks up later, and a hidden row gives up its space so the
// rows below move up.
UIView* MasterTrackInspector::Row(const char* name) {
    auto* row = new UIView(UIView::kKindRow, name, 0, 0);
    row->SetFlags(row->Flags() | UIView::kFlagHiddenTakesNoRoom);
    row->SetSpacing(4);
    mPage->AddChild(row);
    return row;
}

// Gives null before the page is built or for an unknown name; SetShown accepts that and does
// nothing.
UIView* MasterTrackInspector::RowOf(const char* name) const {
    return mPage != nullptr ? mPage->FindChild(name) : nullptr;
}

// With a window, the message goes through that window's queue and is handled after the control's
// callback has returned. Without one it is handled at once, inside the caller.
void MasterTrackInspector::Post(CxMessage& message) {
    UIWindow* window = PageWindow();
    if (window != nullptr)
        window->PostMessageTo(&message, this);
    else
        MessageReceived(&message);
}

// Creates the rows and controls once, whatever unit will be shown. ShowLevel later hides rows by
// their names and FillValues sets the values, so each name used here must match the one used
// there.
UIView* MasterTrackInspector::BuildPropertiesPage() {
    mPage = new UIView(UIView::kKindColumn, "mastprops", 0, 0);
    mPage->SetSpacing(4);
    const float labelWidth = LabelWidth();
    const auto hiddenTakesNoRoom = [](UIView* view) {
        view->SetFlags(view->Flags() | UIView::kFlagHiddenTakesNoRoom);
        return view;
    };
    // A box never shown that keeps its room, so that the rows without an override box line up. Hidden
    // once added: a child takes its parent's visibility when it is added.
    const auto placeholder = [](UIView* row) {
        auto* check = new UICheckBox("", uint32(0), nullptr, false);
        row->AddChild(check);
        check->Hide();
        return check;
    };
    // Makes a check box that sends its code to this page. Unlike the placeholder, it takes no room
    // when hidden.
    const auto box = [this](const char* label, uint32 code) {
        auto* check = new UICheckBox(label, code, nullptr, false);
        check->SetTarget(nullptr, this);
        check->SetFlags(check->Flags() | UIView::kFlagHiddenTakesNoRoom);
        return check;
    };

    mMultipleLabel = Label("Multiple selection!");
    hiddenTakesNoRoom(mMultipleLabel);
    Row("multiple")->AddChild(mMultipleLabel);

    UIView* nameRow = Row("name");
    mNameBox = placeholder(nameRow);
    mNameField = new UITextControlWin32(CxRect(0, 0, 100, 20), "SSname", "Name:", labelWidth, 0,
                                        static_cast<const CxMessage*>(nullptr));
    mNameField->SetHelpText("Name of this structural unit");
    mNameField->SetSizeLimits(60, 6000, -1, -1, 1.0f, 0.5f);
    // The field does not change the song from its own callback: it posts a message, so the edit
    // runs through MessageReceived like those of the other controls.
    mNameField->SetEnterCallback([this](UITextControlWin32*) {
        CxMessage message(kName);
        message.AddBool("enterpressed", true);
        Post(message);
    });
    mNameField->SetEnabled(false);
    nameRow->AddChild(mNameField);

    mComposerField = new UITextControlWin32(CxRect(0, 0, 100, 20), "SongComposer", "Composer:", labelWidth, 0,
                                            static_cast<const CxMessage*>(nullptr));
    mComposerField->SetHelpText("Name of composer");
    mComposerField->SetSizeLimits(60, 6000, -1, -1, 1.0f, 0.5f);
    mComposerField->SetEnterCallback([this](UITextControlWin32*) {
        CxMessage message(kComposer);
        message.AddBool("enterpressed", true);
        Post(message);
    });
    Row("composer")->AddChild(mComposerField);

    auto* namingMenu = new UIMenu();
    // The item's index travels in its message as the notation number, matching the order of
    // kNamingLabels.
    for (int32 i = 0; i < 3; ++i) {
        CxMessage item(kNaming);
        item.AddInt32("naming", i);
        namingMenu->AddItem(new UIMenuItem(kNamingLabels[i], &item, 0, 0));
    }
    mNamingPopup =
        new UIPopupField(CxRect(0, 0, 100, 20), "SSnaming", "Chord Naming:", UIPopupField::kSelectText,
                         labelWidth, namingMenu, UIPopupField::kSingleChoice, nullptr);
    mNamingPopup->SetHelpText(kNamingHelp);
    mNamingPopup->SetSizeLimits(60, 6000, -1, -1, 1.0f, 0.5f);
    // Shared by the naming and rules popups. The item's message already says what was picked, so a
    // copy of it is posted as it stands; items without a message are ignored.
    const auto postItem = [this](UIPopupField*, UIMenuItem* item) {
        if (item != nullptr && item->Message() != nullptr) {
            CxMessage message(*item->Message());
            Post(message);
        }
    };
    mNamingPopup->selectionFunctionObject = postItem;
    Row("naming")->AddChild(mNamingPopup);

    UIView* lengthRow = Row("length");
    placeholder(lengthRow);
    mLengthLabel = Label("Length:");
    mLengthLabel->SetName("SSlengthstr");
    mLengthLabel->SetSizeLimits(labelWidth, labelWidth, -1, -1, -2.0f, 0.5f);
    lengthRow->AddChild(mLengthLabel);
    mLengthSlider = new ValueSlider(0);
    mLengthSlider->SetName("SSlength");
    // The lower limit keeps a unit from being given no length through this slider.
    mLengthSlider->minimum = 1;
    mLengthSlider->maximum = 1000;
    mLengthSlider->step = 1;
    mLengthSlider->format.SetTo("%d");
    mLengthSlider->suffix.SetTo("Quarter Notes");
    mLengthSlider->SetValue(1);
    mLengthSlider->SetHelpText("Set length in quarter notes.\nThe change is applied immediately.");
    mLengthSlider->SetSizeLimits(60, 6000, -1, -1, 1.0f, 0.5f);
    mLengthSlider->SetCallback([this](ValueSlider* slider) { LengthChanged(slider->value); });
    mLengthSlider->SetEnabled(false);
    mLengthLabel->SetEnabled(false);
    lengthRow->AddChild(mLengthSlider);

    UIView* chordRow = Row("chord");
    placeholder(chordRow);
    UITextView* chordLabel = Label("Chord:");
    chordLabel->SetSizeLimits(labelWidth, labelWidth, -1, -1, -2.0f, 0.5f);
    chordRow->AddChild(chordLabel);
    // The whole picker: root, octave, type, bass and voicing, its keyboard picture and its own preview
    // and MIDI record toggles.
    mChordController = new UIChordController(0, kChord, kChordPreview);
    mChordController->SetName("SSchord");
    // The qualified call selects UIView's own SetTarget even if the picker declares another one.
    // It sends the picker's messages to this page.
    mChordController->UIView::SetTarget(this);
    mChordController->SetHelpText("Select the chord for this structural unit.");
    mChordController->SetEnabled(false);
    chordRow->AddChild(mChordController);

    UIView* scaleRow = Row("scale");
    mScaleOverride = box("", kScaleOverride);
    mScaleOverride->SetHelpText("Check to override higher level scale setting.");
    mScaleOverride->SetEnabled(false);
    scaleRow->AddChild(mScaleOverride);
    mScaleLabel = Label("Scale:");
    mScaleLabel->SetSizeLimits(labelWidth, labelWidth, -1, -1, -2.0f, 0.5f);
    mScaleLabel->SetEnabled(false);
    scaleRow->AddChild(mScaleLabel);
    // The whole picker: base note, scale, its keyboard picture and its own preview toggle; its picks
    // and preview reach this page through the target chain.
    mScaleController = new ScaleController(0, kScale, kScalePreview, nullptr, nullptr);
    mScaleController->SetName("SSscale");
    mScaleController->UIView::SetTarget(this);
    mScaleController->SetHelpText("Select the scale for this structural unit.");
    mScaleController->SetEnabled(false);
    scaleRow->AddChild(mScaleController);
    // The code is 0 because this box is not handled as a message: its callback hands the setting
    // straight to the host. It is an option for how chords follow a new scale, not a value stored
    // in the unit shown.
    mClosestMatch = box("Find Closest Match For Chords On The New Scale", 0);
    mClosestMatch->SetHelpText(kClosestMatchHelp);
    mClosestMatch->SetValue(mHost.closestMatch && mHost.closestMatch() ? 1 : 0);
    mClosestMatch->SetCallback([this](UIControl* control) {
        if (mHost.setClosestMatch)
            mHost.setClosestMatch(control->Value() >= 1);
    });
    mClosestMatch->SetEnabled(false);
    Row("closest")->AddChild(mClosestMatch);

    UIView* rulesRow = Row("rules");
    mRulesOverride = box("", kRuleOverride);
    mRulesOverride->SetHelpText("Check to override higher level scale setting.");
    mRulesOverride->SetEnabled(false);
    rulesRow->AddChild(mRulesOverride);
    // The menu starts empty and is filled by ShowLevel the first time a unit is shown.
    mRulesPopup =
        new UIPopupField(CxRect(0, 0, 100, 20), "SSrules", "Chord Rules:", UIPopupField::kSelectText,
                         labelWidth, new UIMenu(), UIPopupField::kSingleChoice, nullptr);
    mRulesPopup->SetHelpText(
        "Select rules for chord suggestions and chord progressions.\nMake sure the rules "
        "match the scale.");
    mRulesPopup->SetSizeLimits(60, 6000, -1, -1, 1.0f, 0.5f);
    mRulesPopup->selectionFunctionObject = postItem;
    rulesRow->AddChild(mRulesPopup);

    UIView* tempoRow = Row("tempo");
    mTempoOverride = box("", kTempoOverride);
    mTempoOverride->SetEnabled(false);
    tempoRow->AddChild(mTempoOverride);
    mTempoController = new UITempoController("SSbpm", "Tempo:", 0, kTempo, this);
    mTempoController->SetEnabled(false);
    tempoRow->AddChild(mTempoController);
    mHostTempo = box("Use Host Tempo", kHostTempo);
    mHostTempo->SetEnabled(false);
    UIView* hostTempoRow = Row("hosttempo");
    hostTempoRow->AddChild(mHostTempo);

    UIView* signatureRow = Row("signature");
    mSignatureOverride = box("", kSignatureOverride);
    mSignatureOverride->SetHelpText("Check to override higher level time signature setting.");
    mSignatureOverride->SetEnabled(false);
    signatureRow->AddChild(mSignatureOverride);
    mBeatsLabel = Label("Beats Per Bar:");
    mBeatsLabel->SetSizeLimits(labelWidth, labelWidth, -1, -1, -2.0f, 0.5f);
    mBeatsLabel->SetEnabled(false);
    signatureRow->AddChild(mBeatsLabel);
    mBeatsSlider = new ValueSlider(0);
    mBeatsSlider->SetName("SSbeats");
    // The slider offers 2 to 16 beats. Following the host is not one of its values and has a box
    // of its own.
    mBeatsSlider->minimum = 2;
    mBeatsSlider->maximum = 16;
    mBeatsSlider->step = 1;
    mBeatsSlider->format.SetTo("%d");
    mBeatsSlider->SetValue(4);
    mBeatsSlider->SetHelpText("Time signature numerator (e.g. 3 for 3/4).\nThe denumerator depends on the "
                              "tempo\nand therefore cannot be specified separately.");
    mBeatsSlider->SetSizeLimits(60, 6000, -1, -1, 1.0f, 0.5f);
    mBeatsSlider->SetCallback([this](ValueSlider* slider) { BeatsChanged(slider->value); });
    mBeatsSlider->SetEnabled(false);
    signatureRow->AddChild(mBeatsSlider);
    mHostSignature = box("Use Host Signature", kHostSignature);
    mHostSignature->SetName("SShostSBox");
    mHostSignature->SetEnabled(false);
    UIView* hostSignatureRow = Row("hostsignature");
    hostSignatureRow->AddChild(mHostSignature);
    // The two host rows are built in either case, so their box pointers stay valid, and are hidden
    // when the program does not run inside a host.
    if (!mHost.hosted) {
        hostTempoRow->Hide();
        hostSignatureRow->Hide();
    }
    return mPage;
}

// Passes the chord picker's request to record MIDI on to the main window. The recorded chord
// returns later as a kDelivery message, which MessageReceived gives to the picker.
void MasterTrackInspector::ForwardRecordRequest(CxMessage* message) {
    UIWindow* main = mHost.mainWindow ? mHost.mainWindow() : nullptr;
    if (main == nullptr)
        return;
    CxMessage handed(*message);
    // The copy drops the target it arrived with, so the main window gets it without a reference to
    // the earlier receiver.
    handed.target = nullptr;
    // From a window of its own the take comes back to that window, where the controller lives.
    UIWindow* own = PageWindow();
    void* given = nullptr;
    // A return window is added only when the page is in a separate window and the request names
    // none yet. With the page docked in the main window, own equals main and nothing is added. The
    // cast to CxLooper comes before the pointer loses its type, so the reader must take it back as
    // a CxLooper.
    if (own != nullptr && own != main && handed.FindPointer("recorder_window", &given) != kCxOk)
        handed.AddPointer("recorder_window", static_cast<CxLooper*>(own));
    main->PostMessage(&handed);
}

// Looks for the window in three places: the page's own, then the panel's separate window, then the
// window hosting the panel. The result is null when the panel is in none, and callers have to
// allow for that.
UIWindow* MasterTrackInspector::PageWindow() const {
    if (mPage != nullptr && mPage->Window() != nullptr)
        return mPage->Window();
    // The page is out of the panel while another tab shows; the panel's window still guards it.
    UIInspector::PanelLink& link = const_cast<MasterTrackInspector*>(this)->Link();
    return link.separateWindow != nullptr ? link.separateWindow.load() : link.hostWindow.load();
}

// Packs the request into a message so that HandleOpen runs in the window's own queue; without a
// window it is delivered directly. The fragment travels as a bare pointer and may have left the
// song by the time it arrives, so HandleOpen looks it up before using it.
void MasterTrackInspector::RequestOpen(MasterTrackInspector* inspector, SongFragment* fragment,
                                       UIWindow* window, CxPoint point) {
    if (inspector == nullptr)
        return;
    CxMessage open(kOpen);
    open.AddPoint("pos", point);
    if (fragment != nullptr)
        open.AddPointer("fragment", fragment);
    open.AddPointer("window", window);
    if (window != nullptr)
        window->PostMessageTo(&open, inspector);
    else
        inspector->Deliver(&open);
}

// Cases that return 1 end the message here. Those that break let the base class see it as well,
// even after a handler has run, as with the tempo, the composer and the host boxes. A new case has
// to choose between the two.
int32 MasterTrackInspector::MessageReceived(CxMessage* message) {
    switch (message->what) {
    case kEvent:
        HandleEvent(message);
        break;
    case kReopenShown:
        // This message was posted earlier by HandleEvent, so the panel may have been closed since
        // then and is tested again. The hosting window is preferred, with the page's window as the
        // fallback, and the kKeepPosition flag goes along with the zero point.
        if (UIWindow* window = PageWindow(); window != nullptr && PanelLinkIsShown(Link()))
            OpenInspector(Link(), Link().hostWindow != nullptr ? Link().hostWindow.load() : window,
                          CxPoint(0, 0), kOpenKind | kKeepPosition);
        return 1;
    case kOpen:
        HandleOpen(message);
        return 1;
    case kPointAtRules:
    case kPointAtScale:
        // The two controls have different types, so both are cast to their common base to make the
        // conditional expression valid.
        PointAt(message->what == kPointAtRules ? static_cast<UIView*>(mRulesPopup)
                                               : static_cast<UIView*>(mScaleController));
        return 1;
    // An entry that HandleName does not accept goes on to the base class.
    case kName:
        if (HandleName(message))
            return 1;
        break;
    case kComposer:
        HandleComposer(message);
        break;
    case kNaming:
        HandleNaming(message);
        return 1;
    case kRuleSet:
        HandleRuleSet(message);
        return 1;
    case kRuleOverride:
        HandleRuleOverride(message);
        return 1;
    case kChord:
        HandleChord(message);
        return 1;
    case kScale:
        HandleScale(message);
        return 1;
    case kBaseNote:
        HandleBaseNote(message);
        return 1;
    case kScaleOverride:
        HandleScaleOverride(message);
        return 1;
    case kTempo:
        HandleTempo(message);
        break;
    case kTempoOverride:
        HandleTempoOverride(message);
        return 1;
    case kHostTempo:
        HandleHostTempo(message);
        break;
    case kSignatureOverride:
        HandleSignatureOverride(message);
        return 1;
    case kHostSignature:
        HandleHostSignature(message);
        break;
    case kSignature:
        HandleSignature(message);
        return 1;
    case UIChordController::kRecordRequest:
        ForwardRecordRequest(message);
        return 1;
    case MidiChordRecorder::kDelivery:
        MidiChordRecorder::DeliverPosted(*message, mChordController);
        return 1;
    case kChordPreview:
    case kScalePreview:
        // The main window plays (or stops) the controller's preview; passed on.
        if (mHost.preview)
            mHost.preview(message);
        break;
    case kSwap:
        // Handled, then passed on as the base class expects of it.
        HandleAction(message);
        break;
    default:
        // The section commands are tried first; HandleAction is asked only when they decline the
        // message.
        if (HandleSectionCommand(message->what) || HandleAction(message))
            return 1;
        break;
    }
    return UIInspector::MessageReceived(message);
}

// Draws attention to one control by flashing a frame around it, after bringing the properties tab
// forward.
void MasterTrackInspector::PointAt(UIView* control) {
    // The tab is selected first because the page has no window while another tab shows, and
    // without a window there would be nothing to flash.
    SelectLayerByKind(kKindProperties);
    UIWindow* window = control != nullptr ? control->Window() : nullptr;
    if (window == nullptr || !window->LockViews())
        return;
    // Still in the window once its views are held: the frame read is the one drawn.
    const bool shown = control->Window() == window;
    CxRect bounds = control->Frame();
    window->UnlockViews();
    if (!shown)
        return;
    // The frame is widened by 4 on each side so that the flash surrounds the control. It is drawn
    // after the views are unlocked, from the copied bounds.
    bounds.InsetBy(-4, -4);
    window->FlashRect(bounds, 0);
}

// Replaces mSelection with the selected units between the two levels. The old list is emptied
// before anything else, so without a song the selection ends up empty and keeps no old pointers.
void MasterTrackInspector::RebuildSelection(int32 lowest, int32 highest) {
    mSelection.MakeEmpty();
    if (!mHost.lockSong)
        return;
    Song* song = mHost.lockSong();
    if (song == nullptr)
        return;
    if (SongFragment* root = song->GetRoot())
        root->CollectSelected(mSelection, lowest, highest, false);
    mHost.unlockSong(song);
}

// Settles what to show, fills the page, and only then opens the panel, so that it appears with its
// values in place.
void MasterTrackInspector::HandleOpen(CxMessage* message) {
    RebuildSelection(kLowestSectionLevel, kDeepestLevel);
    void* pointer = nullptr;
    SongFragment* fragment = nullptr;
    if (message->FindPointer("fragment", &pointer) == kCxOk && pointer != nullptr) {
        // Only a fragment of the current song is taken.
        Song* song = mHost.lockSong ? mHost.lockSong() : nullptr;
        if (song != nullptr) {
            if (song->GetRoot() != nullptr &&
                song->GetRoot()->FindInSubtree(static_cast<SongFragment*>(pointer)) != nullptr)
                fragment = static_cast<SongFragment*>(pointer);
            mHost.unlockSong(song);
        }
    }
    // A unit outside the selection replaces it, while one inside leaves a multiple selection
    // whole. With A and B selected, opening on B keeps both, but opening on C leaves only C.
    if (fragment != nullptr && !mSelection.HasItem(fragment)) {
        mSelection.MakeEmpty();
        mSelection.AddItem(fragment);
    }
    // Passing true lets the page be filled before it has a window. A null fragment keeps the
    // current unit.
    Refresh(fragment, true);
    OpenAtRequest(*this, *message, mHost.mainWindow ? mHost.mainWindow() : nullptr, kOpenKind);
}

// Handles the four subscribed events and ignores others. Changes to the song refresh the page only
// when they concern the unit shown; changes of the selection always do.
void MasterTrackInspector::HandleEvent(CxMessage* message) {
    const char* name = nullptr;
    if (message->FindString("name", &name) != kCxOk || name == nullptr)
        return;
    void* object = nullptr;
    message->FindPointer("object", &object);
    const bool dataChange =
        std::strcmp(name, "FragmentDataChanged") == 0 || std::strcmp(name, "SongStructureChanged") == 0;
    const bool selectionChange =
        std::strcmp(name, "FragmentSelectionChanged") == 0 || std::strcmp(name, "TimelineRangeChanged") == 0;
    if (!dataChange && !selectionChange)
        return;
    // Collected again on each event, since the tree may have changed and old pointers may no
    // longer belong to it.
    RebuildSelection(0, kDeepestLevel);
    // Compares pointers only and does not read the unit, which may already be gone.
    if (mCurrent != nullptr && !mSelection.HasItem(mCurrent))
        mCurrent = nullptr;
    if (dataChange) {
        // A changed unit becomes the one shown only if it is selected.
        if (object != nullptr && mSelection.HasItem(object))
            mCurrent = static_cast<SongFragment*>(object);
        // An event without an object may concern anything, so it refreshes too. An event for some
        // other unit is skipped: with A shown, a change to an unselected B leaves the page alone.
        if (object == nullptr || mCurrent == object)
            Refresh(nullptr, false);
    } else {
        // An object that is not selected is passed as null, and Refresh then keeps the current
        // unit or takes the only one selected.
        SongFragment* shown =
            object != nullptr && mSelection.HasItem(object) ? static_cast<SongFragment*>(object) : nullptr;
        Refresh(shown, false);
    }
    // The panel is reopened through a posted message, not from inside the event's delivery, and
    // kReopenShown tests again that it is still shown.
    if (PanelLinkIsShown(Link()))
        PostWhat(kReopenShown, true, 0);
}

// Brings the whole page in line with the song. The window's views are locked first and the song
// second; the song is released before the actions tab is rebuilt, and the window last. Unless the
// page is being opened, a page without a window is not refreshed at all.
void MasterTrackInspector::Refresh(SongFragment* fragment, bool open) {
    UIWindow* window = PageWindow();
    if (window == nullptr && !open)
        return;
    // During opening the page may not be in a window yet, so the main window's views are locked in
    // its place.
    if (window == nullptr && mHost.mainWindow)
        window = mHost.mainWindow();
    if (window != nullptr) {
        // When the views cannot be locked, the function leaves before the song is locked or
        // drawing is turned off, so there is nothing to undo.
        if (!window->LockViews())
            return;
        // Drawing stays off until the end, so the user does not see the rows change one by one.
        window->EnableDrawing(false);
    }
    Song* song = mHost.lockSong ? mHost.lockSong() : nullptr;
    SongFragment* root = song != nullptr ? song->GetRoot() : nullptr;
    if (fragment != nullptr)
        mCurrent = fragment;
    // A fragment an undo has taken away is never read.
    if (mCurrent != nullptr && (root == nullptr || root->FindInSubtree(mCurrent) == nullptr))
        mCurrent = nullptr;
    // Runs from the end because removing an item moves the later ones down; going forward would
    // skip the item after each removal.
    for (int32 i = mSelection.CountItems() - 1; i >= 0; --i) {
        if (root == nullptr ||
            root->FindInSubtree(static_cast<SongFragment*>(mSelection.ItemAt(i))) == nullptr)
            mSelection.RemoveItem(i);
    }

    if (mSelection.CountItems() < 2) {
        SetShown(mMultipleLabel, false);
    } else {
        char text[96];
        std::snprintf(text, sizeof(text), kMultipleFormat, int(mSelection.CountItems()));
        mMultipleLabel->SetText(text, true);
        SetShown(mMultipleLabel, true);
    }
    // A single selected unit takes precedence, even over a fragment passed in by the caller.
    if (mSelection.CountItems() == 1)
        mCurrent = static_cast<SongFragment*>(mSelection.ItemAt(0));
    SetShown(RowOf("hosttempo"), mHost.hosted);
    SetShown(RowOf("hostsignature"), mHost.hosted);

    // With no unit to show, the values are reset and the controls disabled, so nothing left from
    // the previous unit can be read or edited. The length goes to 1, the lowest value of its
    // slider.
    if (mCurrent == nullptr) {
        mNameField->SetText("");
        mComposerField->SetText("");
        mLengthSlider->SetValue(1);
        mScaleController->ShowScale(Scale());
        mChordController->ShowChord(Chord());
        for (UIView* view : std::initializer_list<UIView*>{
                 mNameField, mComposerField, mLengthSlider, mLengthLabel, mNamingPopup, mScaleController,
                 mClosestMatch, mChordController, mTempoOverride, mBeatsSlider, mScaleOverride,
                 mSignatureOverride, mScaleLabel})
            SetEnabled(view, false);
        mTempoController->SetEnabled(false);
        SetBox(mTempoOverride, false);
        SetBox(mScaleOverride, false);
        SetBox(mSignatureOverride, false);
        if (mHost.hosted) {
            SetBox(mHostTempo, false);
            SetBox(mHostSignature, false);
            SetEnabled(mHostTempo, false);
            SetEnabled(mHostSignature, false);
        }
    } else {
        // The order matters: ShowLevel enables controls by level and by whether the unit is a
        // reference, then FillValues narrows that by what the unit defines itself. The scale
        // picker of a unit with an inherited scale is enabled by the first call and disabled again
        // by the second.
        ShowLevel(mCurrent);
        FillValues(mCurrent);
    }
    if (song != nullptr)
        mHost.unlockSong(song);
    // Runs after the song lock taken above is released, but while the window's views are still
    // held, so the new controls are not drawn half built.
    RebuildActions();
    if (window != nullptr) {
        window->UnlockViews();
        window->EnableDrawing(true);
    }
}

// Decides which rows exist for a unit of this level and which controls may be used at all. Larger
// level numbers are deeper in the song, and the root stands for the song itself.
void MasterTrackInspector::ShowLevel(SongFragment* f) {
    const int32 level = f->level;
    const bool song = level == SongFragment::kRootLevel;
    const bool reference = f->IsReference();
    // The limits for the name and length rows overlap at the line level, so a line shows both. The
    // chord row starts at the section level, exactly where the closest-match row ends.
    SetShown(RowOf("name"), level <= SongFragment::kLineLevel);
    mNameField->SetLabel(song ? "Title:" : "Name:");
    SetShown(RowOf("composer"), song);
    SetEnabled(mComposerField, song);
    SetShown(RowOf("naming"), song);
    SetEnabled(mNamingPopup, song);
    // The root has nothing above it to override, so its override boxes are hidden, not just
    // disabled.
    SetShown(mRulesOverride, !song);
    SetShown(mScaleOverride, !song);
    SetShown(mTempoOverride, !song);
    SetShown(mSignatureOverride, !song);
    SetShown(RowOf("length"), level >= SongFragment::kLineLevel);
    SetShown(RowOf("chord"), level >= SongFragment::kSectionLevel);
    SetShown(RowOf("closest"), level < SongFragment::kSectionLevel);
    if (mHost.hosted) {
        SetShown(RowOf("hosttempo"), song);
        SetShown(RowOf("hostsignature"), song);
    }
    if (song) {
        // A number outside 0 to 2 gets the harmonic function label and leaves all three items
        // unmarked in the loop below.
        const int32 notation = f->chordNotation;
        mNamingPopup->SetLabel(notation >= 0 && notation <= 2 ? kNamingLabels[notation]
                                                              : kHarmonicFunctionLabel);
        for (int32 i = 0; i < 3; ++i)
            if (UIMenuItem* item = mNamingPopup->Menu()->ItemAt(i))
                item->SetMarked(i == notation);
    }
    CxString wanted;
    // The root shows the name stored in itself; lower units ask GetRuleSetName, because their own
    // field is empty when they do not override it.
    if (song)
        wanted = f->ruleSetName;
    else
        f->GetRuleSetName(wanted);
    if (mRulesPopup->Menu()->CountItems() == 0) {
        // The rules library loads after the page is built: its sets are listed once it has them.
        CxString first(wanted);
        // The call takes its string by reference and may change it, so it is given a copy and the
        // name compared below stays as it was.
        FillRuleSetMenu(mRulesPopup->Menu(), kRuleSet, first);
    }
    // Items are matched by the name in their message, not by their text. A rule set that is not in
    // the menu leaves no item marked.
    for (int32 i = 0; i < mRulesPopup->Menu()->CountItems(); ++i) {
        UIMenuItem* item = mRulesPopup->Menu()->ItemAt(i);
        const char* name = nullptr;
        const bool named = item->Message() != nullptr &&
                           item->Message()->FindString("rulename", &name) == kCxOk && name != nullptr &&
                           wanted == name;
        item->SetMarked(named);
    }
    mRulesPopup->UpdateLabel();

    // A reference can be renamed only when its parent exists and is not a reference itself, so
    // only the topmost unit of a referenced branch has an editable name.
    const bool nameEnabled = !reference || (f->parent != nullptr && f->parent->IsNotReference());
    SetEnabled(mNameField, nameEnabled);
    SetEnabled(mLengthSlider, !reference && level > SongFragment::kPartLevel);
    SetEnabled(mLengthLabel, !reference && level > SongFragment::kPartLevel);
    for (UIView* view : std::initializer_list<UIView*>{mScaleController, mClosestMatch, mChordController,
                                                       mScaleOverride, mScaleLabel, mRulesOverride})
        SetEnabled(view, !reference);
    // While the host's tempo is in use, only the root keeps its tempo controls; units below it
    // cannot set one of their own.
    const bool hostTempoInUse = mHost.hosted && UseHostTempo();
    const bool tempoEnabled = !reference && (!hostTempoInUse || song);
    mTempoController->SetEnabled(tempoEnabled);
    SetEnabled(mTempoOverride, tempoEnabled);
    SetEnabled(mBeatsSlider, !reference);
    SetEnabled(mBeatsLabel, !reference);
    SetEnabled(mSignatureOverride, !reference);
    if (mHost.hosted) {
        SetEnabled(mHostTempo, !hostTempoInUse || song);
        SetEnabled(mHostSignature, !hostTempoInUse || song);
    }
}

// Shows the values in effect, inherited ones included, and uses the override boxes to tell which
// of them the unit defines itself. The caller holds the song lock and runs ShowLevel first.
void MasterTrackInspector::FillValues(SongFragment* f) {
    const bool reference = f->IsReference();
    mNameField->SetText(f->GetName());
    Song* song = f->song;
    mComposerField->SetText(song != nullptr ? song->GetComposer() : "");
    mLengthSlider->SetValue(f->length / Song::kTicksPerBeat);

    const Scale* inEffect = f->GetScale();
    // The unit's own scale comes first, then the inherited one, then an empty one. The picker goes
    // by HasNotes and the box below by IsUsable, so a scale that has notes without being usable
    // would be shown with its box unchecked.
    mScaleController->ShowScale(f->scale.HasNotes() ? f->scale : (inEffect != nullptr ? *inEffect : Scale()));
    const bool ownScale = f->scale.IsUsable();
    SetBox(mScaleOverride, ownScale);
    SetEnabled(mScaleController, ownScale && !reference);
    SetEnabled(mScaleLabel, ownScale && !reference);
    SetEnabled(mClosestMatch, ownScale && !reference);

    // An empty name means that the rule set is inherited, and the popup then shows it without
    // letting it be changed.
    const bool ownRules = f->ruleSetName.Length() > 0;
    SetBox(mRulesOverride, ownRules);
    SetEnabled(mRulesPopup, ownRules);

    const Chord* chord = f->GetChord();
    // A negative notation number is replaced by 0, the note names. The picker gets notation and
    // scale before the chord, so the chord is shown with the right ones.
    if (SongFragment* root = song != nullptr ? song->GetRoot() : nullptr)
        mChordController->notation = root->GetChordNotation() < 0 ? 0 : root->GetChordNotation();
    mChordController->SetScale(inEffect != nullptr ? *inEffect : Scale());
    mChordController->ShowChord(chord != nullptr ? *chord : Chord());
    // For a reference the picker stays disabled, as ShowLevel left it. Otherwise it is enabled
    // only when the unit has a usable chord of its own.
    if (!reference)
        SetEnabled(mChordController, f->chord.IsUsable());

    const float tempo = f->GetTempo();
    // Without a positive tempo the controller keeps the number it had.
    if (tempo > 0)
        mTempoController->SetTempo(tempo);
    // The stored tempo has three meanings: a positive number is the unit's own, kFollowHost means
    // the host's, and anything else is inherited. A song set to follow the host but opened outside
    // one falls into the last case. Own and host tempo both check the override box, but only the
    // first leaves the tempo controller usable.
    if (f->tempo > 0) {
        SetBox(mTempoOverride, true);
        mTempoController->SetEnabled(!reference);
        if (mHost.hosted) {
            SetBox(mHostTempo, false);
            SetEnabled(mHostTempo, true);
        }
    } else if (f->tempo == SongFragment::kFollowHost && mHost.hosted) {
        SetBox(mTempoOverride, true);
        SetBox(mHostTempo, true);
        SetEnabled(mHostTempo, true);
        mTempoController->SetEnabled(false);
    } else {
        SetBox(mTempoOverride, false);
        mTempoController->SetEnabled(false);
        SetBox(mHostTempo, false);
        SetEnabled(mHostTempo, false);
    }

    mBeatsSlider->SetValue(f->GetBeatsPerBar());
    // The stored beats per bar follow the same three cases as the tempo. With 3 stored, the
    // override box is checked and the slider enabled; when the value is inherited, the slider
    // still shows the number in effect but is disabled.
    if (f->beatsPerBar > 0) {
        SetBox(mSignatureOverride, true);
        SetEnabled(mBeatsSlider, !reference);
        SetEnabled(mBeatsLabel, !reference);
        if (mHost.hosted) {
            SetBox(mHostSignature, false);
            SetEnabled(mHostSignature, true);
        }
    } else if (f->beatsPerBar == SongFragment::kFollowHost && mHost.hosted) {
        SetBox(mSignatureOverride, true);
        SetBox(mHostSignature, true);
        SetEnabled(mHostSignature, true);
        SetEnabled(mBeatsSlider, false);
        SetEnabled(mBeatsLabel, false);
    } else {
        SetBox(mSignatureOverride, false);
        SetEnabled(mBeatsSlider, false);
        SetEnabled(mBeatsLabel, false);
        SetBox(mHostSignature, false);
        SetEnabled(mHostSignature, false);
    }

    // This has to come last: the branches above may have cleared a box for a root without a value
    // of its own, and here they are checked again and locked.
    if (f->parent == nullptr) {
        // The song's root always defines its scale, tempo and signature.
        SetBox(mScaleOverride, true);
        SetEnabled(mScaleOverride, false);
        SetEnabled(mScaleLabel, true);
        SetEnabled(mScaleController, !reference);
        SetEnabled(mClosestMatch, !reference);
        SetBox(mSignatureOverride, true);
        SetEnabled(mSignatureOverride, false);
        SetBox(mTempoOverride, true);
        SetEnabled(mTempoOverride, false);
    }
}

// Runs one change on the song with the main window's views and the song both locked, and returns
// what the change reported. It returns false without calling edit when a lock fails, the song has
// no root or the fragment has left the song. Callers use the result to decide on a history step
// and events, as GenerateIntoRange does.
bool MasterTrackInspector::Edit(SongFragment* fragment,
                                const std::function<bool(Song* song, SongFragment* fragment)>& edit) {
    if (!mHost.lockSong)
        return false;
    UIWindow* main = mHost.mainWindow ? mHost.mainWindow() : nullptr;
    // Views before song, as in Refresh. Two threads taking the locks in opposite orders could wait
    // for each other forever. They are released in reverse order.
    if (main != nullptr && !main->LockViews())
        return false;
    Song* song = mHost.lockSong();
    bool changed = false;
    if (song != nullptr && song->GetRoot() != nullptr) {
        // Null stands for the root. Any other pointer is looked up first, since the unit may have
        // been removed after the caller got hold of it.
        SongFragment* target =
            fragment == nullptr ? song->GetRoot() : song->GetRoot()->FindInSubtree(fragment);
        if (target != nullptr)
            changed = edit(song, target);
    }
    if (song != nullptr)
        mHost.unlockSong(song);
    if (main != nullptr)
        main->UnlockViews();
    return changed;
}

// Announces a change from this page's own context and names the unit it concerns, then tells the
// song editor. HandleEvent uses the object to decide whether the page needs a refresh.
void MasterTrackInspector::Raise(const char* event, void* object, bool self) {
    RaiseEvent(event, nullptr, object, 0, nullptr, self);
    if (mHost.songEditorChanged)
        mHost.songEditorChanged();
}

// Raises the event on the parent context, for changes that are not tied to one unit. No object is
// sent, and HandleEvent takes a data change without one as a reason to refresh. The song editor is
// told even when there is no parent.
void MasterTrackInspector::RaiseOnApplication(const char* event, bool self) {
    Context* app = Parent();
    if (app != nullptr)
        app->RaiseEvent(event, nullptr, nullptr, 0, nullptr, self);
    if (mHost.songEditorChanged)
        mHost.songEditorChanged();
}

// To be called only after an edit that changed something; otherwise the history would gain a step
// that undoes nothing.
void MasterTrackInspector::Step(const char* text) {
    if (mHost.addHistoryStep)
        mHost.addHistoryStep(text);
}
