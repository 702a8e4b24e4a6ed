#include "App/Inspectors/TransportPanel.h"

#include "App/MusicControls/UIUniversalController.h"
#include "BaseClasses/Audio/SongPlayer.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <cstring>
#include <string>

namespace {

constexpr uint32 kIconColour = 0xFFE8E8E8;
// The colour manager's transport roles (role number in the upper 16 bits).
constexpr uint32 kRoleFace = 0x500000;
constexpr uint32 kRoleEdge = 0x540000;
constexpr uint32 kRoleEdgeWidth = 0x550000;
constexpr uint32 kRoleRounding = 0x530000;
constexpr uint32 kRoleShading = 0x560000;
constexpr uint32 kRoleSelectedFace = 0x580000;
constexpr uint32 kRoleSelectedEdge = 0x5C0000;
constexpr uint32 kRoleSelectedEdgeWidth = 0x5D0000;
constexpr uint32 kRoleSelectedRounding = 0x5B0000;
constexpr uint32 kRoleSelectedShading = 0x5E0000;
constexpr int32 kOpenPlacement = 25;

// The bar's pictures, drawn from small SVG bodies on a 24 x 24 grid.
constexpr const char* kIconStop = "<rect x=\"6\" y=\"6\" width=\"12\" height=\"12\"/>";
constexpr const char* kIconPlay = "<polygon points=\"7,4 20,12 7,20\"/>";
// Playing, the triangle is joined by what drives playback: a clock face for the MIDI clock, level bars
// for the audio engine.
constexpr const char* kIconPlayMidiClock =
    "<polygon points=\"3,4 14,12 3,20\"/><path fill-rule=\"evenodd\" d=\"M17.2 7.5L20.8 7.5L23.5 10.2L23.5 "
    "13.8L20.8 16.5L17.2 16.5L14.5 13.8L14.5 10.2ZM17.8 9L20.2 9L22 10.8L22 13.2L20.2 15L17.8 15L16 13.2L16 "
    "10.8Z\"/><rect x=\"18.5\" y=\"9.5\" width=\"1\" height=\"3\"/><rect x=\"18.5\" y=\"11.5\" "
    "width=\"2.5\" height=\"1\"/>";
constexpr const char* kIconPlayAudio =
    "<polygon points=\"3,4 14,12 3,20\"/><rect x=\"16\" y=\"10\" width=\"2\" height=\"4\"/><rect "
    "x=\"19\" y=\"7\" width=\"2\" height=\"10\"/><rect x=\"22\" y=\"9\" width=\"2\" height=\"6\"/>";
constexpr const char* kIconBack =
    "<rect x=\"5\" y=\"6\" width=\"2\" height=\"12\"/><polygon points=\"19,6 8,12 19,18\"/>";
constexpr const char* kIconForward =
    "<polygon points=\"5,6 16,12 5,18\"/><rect x=\"17\" y=\"6\" width=\"2\" height=\"12\"/>";
constexpr const char* kIconRecord = "<circle cx=\"12\" cy=\"12\" r=\"6\"/>";
constexpr const char* kIconRegion =
    "<rect x=\"4\" y=\"5\" width=\"2\" height=\"14\"/><rect x=\"18\" y=\"5\" width=\"2\" height=\"14\"/>"
    "<polygon points=\"9,8 15,12 9,16\"/>";
constexpr const char* kIconLoop =
    "<path fill-rule=\"evenodd\" d=\"M5 9C5 6 7 5 9 5L15 5L15 2L20 7L15 12L15 9L9 "
    "9L9 9ZM19 15C19 18 17 19 15 19L9 19L9 22L4 17L9 12L9 15L15 15Z\"/>";
constexpr const char* kIconPhrases =
    "<rect x=\"4\" y=\"7\" width=\"7\" height=\"4\"/><rect x=\"13\" y=\"13\" "
    "width=\"7\" height=\"4\"/>";
constexpr const char* kIconPhrasesMuted =
    "<rect x=\"4\" y=\"7\" width=\"7\" height=\"4\"/><rect x=\"13\" y=\"13\" "
    "width=\"7\" height=\"4\"/><polygon points=\"3,19 19,3 21,5 5,21\"/>";
constexpr const char* kIconLocal = "<circle cx=\"12\" cy=\"12\" r=\"4\"/>";

constexpr float kIndent = 10.0f;
constexpr const char* kMappingItems[] = {"Scale Notes [+semitones]", "Chord Notes [+semitones]",
                                         "Chord Notes [+Scale Steps]"};
constexpr int32 kMappingItemModes[] = {0, 1, 3};

// A row indented under the options' heading.
UIView* Indented(UIView* child) {
    auto* row = new UIView(UIView::kKindRow, "recordrow", 0, 0);
    auto* indent = new UIView(UIView::kKindNone, "indent", 0, 0);
    indent->SetSizeLimits(kIndent, kIndent, 1, 1, UIView::kWeightFixed, 0.5f);
    row->AddChildren(indent, child);
    return row;
}

// A click posts the box's message to the page, which keeps the options.
UICheckBox* OptionBox(Context* page, const char* label, uint32 code, int32 value, const char* help) {
    auto* box = new UICheckBox(label, code, nullptr, false);
    box->SetValue(value > 0 ? 1 : 0);
    box->SetHelpText(help);
    box->SetFlags(box->Flags() | UIView::kFlagHiddenTakesNoRoom);
    box->SetTarget(nullptr, page);
    return box;
}

} // namespace

TransportPanel::TransportPanel(Context* parent, TransportHost* host, bool hosted)
    : UIInspector(parent, "Transport", kKindProperties), mHost(host), mHosted(hosted) {
    mRecordToNewTrack = GetPreferenceInt("rec2newtrk", 0);
    // The local sequencer starts off: in a hosted instance the host leads until it is switched on.
    SongPlayer::SetLocalTransport(false);
    SetTitle("Transport");
    auto* properties = new UIView(UIView::kKindColumn, "transportprops", 0, 0);
    if (mHost != nullptr) {
        mRecordOptions = mHost->StoredRecordOptions();
        mCountInBars = mHost->CountInBars();
    }
    properties->AddChild(BuildRecordOptions());
    AddPropertiesTab(properties);
    auto* actions = new UIView(UIView::kKindColumn, "transportactions", 0, 0);
    UIControl* panic = AddActionButton("Panic! All Sounds Off!", kPanic, 180);
    panic->SetHelpText(
        "Stops playback (if running) and turns off all active notes.\nThis is the same as pressing "
        "STOP with the right mouse button.\nKeyboard shortcut: 'Esc' key ");
    panic->SetFlags(panic->Flags() | UIView::kFlagHiddenTakesNoRoom);
    actions->AddChild(panic);
    AddActionsTab(actions);
    AddHelpTab("Edit playback and record options.");
    RegisterEvent("PlaybackStarted");
    RegisterEvent("PlaybackStopped");
    Subscribe("TimelineRangeChanged", nullptr, nullptr);
    Subscribe("TrackSelectionChanged", nullptr, nullptr);
}

TransportPanel::~TransportPanel() {
    // A delivery running on the shared looper finishes before the members it uses go.
    StopDeliveries();
    // Outside the hosted instance the local sequencer button never joins the bar: it is the page's.
    if (!mHosted)
        delete mLocalButton;
    SetPreferenceInt("rec2newtrk", mRecordToNewTrack);
    UnregisterEvent("PlaybackStarted");
    UnregisterEvent("PlaybackStopped");
}

bool IsReaperTrackName(const char* name) {
    return name != nullptr &&
           (std::strstr(name, "REAPER") != nullptr || std::strstr(name, "Reaper") != nullptr);
}

UIControl* UseTransportColours(UIControl* button, bool selectedFace) {
    if (button == nullptr)
        return nullptr;
    button->SetColor(kRoleFace)->SetSelectedColor(selectedFace ? kRoleSelectedFace : 1);
    button->SetEdge(kRoleEdge, int32(kRoleEdgeWidth), int32(kRoleRounding));
    button->SetFaceParams(kRoleSelectedEdge, int32(kRoleSelectedEdgeWidth), int32(kRoleSelectedRounding));
    button->SetShading(kRoleShading, kRoleSelectedShading);
    return button;
}

UIControl* StyleTransportButton(UIControl* button, float side, bool selectedFace) {
    if (UseTransportColours(button, selectedFace) == nullptr)
        return nullptr;
    button->SetStyle(0);
    button->SetValue(0);
    button->SetFaceStyle(UIControl::kFaceImageButton);
    button->SetSizeLimits(side, side, side, side, -2, 0.5f);
    button->SetPreferredSize(side, side);
    return button;
}

UIControl* TransportPanel::MakeButton(const char* name, uint32 code, uint32 style, const char* help,
                                      const char* icon, bool selectedFace) {
    auto* button = StyleTransportButton(new UIControl(name, "", code, nullptr), mSide, selectedFace);
    button->SetStyle(style);
    button->SetHelpText(help);
    // The picture follows the theme: dark on a light face, light on a dark one.
    button->SetGlyphs(icon, nullptr, IconSide(), kIconColour, true);
    if (button->OffImage() == nullptr) {
        button->SetLabel(name, false);
        button->SetFaceStyle(UIControl::kFacePushButton);
    }
    button->SetTarget(nullptr, this);
    return button;
}

UIView* TransportPanel::BuildTransportBar(int32 fontSizeDelta) {
    if (mBar != nullptr)
        return mBar;
    mSide = kButtonSide + (fontSizeDelta > 0 ? 2.0f * float(fontSizeDelta) : 0.0f);
    constexpr uint32 kToggle = UIControl::kToggle;
    constexpr uint32 kStaysOn = UIControl::kRadio;
    constexpr uint32 kRightNeutral = UIControl::kSecondaryKeepsLook;
    mLocalButton = MakeButton("Local", kLocal, kToggle,
                              "Enable/disable the local sequencer.\nWhen disabled, the VST host controls the "
                              "transport,\nwhen enabled, transport is independent from the host.",
                              kIconLocal, false);
    mStopButton = MakeButton("STOP", kStop, 0,
                             "Stop playback.\nJump to the beginning if already stopped.\nIt is also a PANIC! "
                             "button if you press\nwith the right mouse button.",
                             kIconStop, true);
    mPlay =
        MakeButton("PLAY", kPlay, kStaysOn | kRightNeutral,
                   "Start playback from the current timeline position\ntill the end of the composition. When "
                   "timeline region\nexists only the region will be played back.\n\nRight click will open "
                   "the transport inspector with more options.",
                   kIconPlay, true);
    mBack =
        MakeButton("BACKWARD", kBackward, 0,
                   "Click once to jump to the beginning of timeline selection.\nA second click will jump to "
                   "the beginning of composition.",
                   kIconBack, true);
    mForw = MakeButton(
        "FORWARD", kForward, 0,
        "Click once to jump to the end of timeline selection.\nA second click will jump to the end "
        "of composition.",
        kIconForward, true);
    mRec =
        MakeButton("REC", kRecord, kStaysOn | kRightNeutral,
                   "Record from MIDI input to the currently selected track.\nThe whole recording is put into "
                   "one phrase and converted\nto relative form automatically depending on the settings.\n\n"
                   "Right click will open the transport inspector with more options.",
                   kIconRecord, true);
    mPlaySel = MakeButton("PLAYSEL", kRegionPlay, kToggle | kRightNeutral,
                          "Play or record in selected timeline region\n\nRight click will open the transport "
                          "inspector with more options.",
                          kIconRegion, false);
    mLoopButton =
        MakeButton("LOOP", kLoop, kToggle | kRightNeutral,
                   "Enable/disable loop playback mode\n\nRight click will open the transport inspector "
                   "with more options.",
                   kIconLoop, false);
    mPhraseButton =
        MakeButton("PLSP", kPhrasePlay, kToggle | kRightNeutral,
                   "Playback of selected/unselected phrases only.\nOFF: play back all phrases\nSelected "
                   "state 1: play back only selected phrases\nSelected state 2: mute selected phrases "
                   "during playback",
                   kIconPhrases, false);
    auto* bar = new UIView(UIView::kKindRow, "transportbar", 0, 0);
    bar->SetSpacing(-1);
    auto spacer = [](float width) {
        auto* view = new UIView(UIView::kKindNone, "spacer", 0, 0);
        view->SetSizeLimits(width, width, 1, 1, -2, 0.5f);
        return view;
    };
    // Only the hosted instance has a local sequencer: elsewhere the button stays out of the bar.
    if (mHosted)
        bar->AddChild(mLocalButton);
    bar->AddChild(spacer(16));
    bar->AddChildren(mStopButton, mPlay, mBack, mForw, mRec);
    bar->AddChild(spacer(10));
    bar->AddChildren(mPlaySel, mLoopButton, mPhraseButton);
    bar->SetTarget(this);
    RefreshRecordButton();
    if (mHosted)
        for (UIControl* button : {mLoopButton, mPlaySel, mPlay, mStopButton, mPhraseButton, mForw, mBack})
            button->SetEnabled(false);
    mLoopButton->SetValue(mLoop ? 1 : 0);
    mBar = bar;
    RegionChanged();
    mPlaySel->SetValue(mRegionPlay ? 1 : 0);
    return bar;
}

void TransportPanel::EnterBridgeMode() {
    if (mHosted)
        return;
    mHosted = true;
    mLocal = 0;
    SongPlayer::SetLocalTransport(false);
    if (mHost != nullptr)
        mHost->HostLeads(true);
    if (mBar == nullptr)
        return;
    // The switch leads the bar as it does in a hosted instance; the bar owns it from now on.
    mBar->AddChild(mLocalButton, 0, 1);
    mLocalButton->SetValue(0);
    for (UIControl* button : {mLoopButton, mPlaySel, mPlay, mStopButton, mPhraseButton, mForw, mBack, mRec})
        button->SetEnabled(false);
    mBar->RequestRelayout();
    if (UIView* parent = mBar->Parent()) {
        parent->RequestRelayout();
        parent->LayoutTo(parent->Frame().Width(), parent->Frame().Height());
        parent->Invalidate(0);
    }
}

bool TransportPanel::IsRightClick(const CxMessage* message) {
    int32 buttons = 1;
    return message->FindInt32("buttons", &buttons, 0) == kCxOk && buttons == 2;
}

void TransportPanel::SetLoop(bool on) {
    mLoop = on;
    if (mLoopButton != nullptr)
        mLoopButton->SetValue(on ? 1 : 0);
}

void TransportPanel::SetRegionPlay(bool on) {
    mRegionPlay = on;
    if (mPlaySel != nullptr)
        mPlaySel->SetValue(on ? 1 : 0);
}

void TransportPanel::ShowPlaying(bool on) {
    if (mPlay != nullptr && mPlay->Value() != (on ? 1 : 0)) {
        mPlay->SetValue(on ? 1 : 0);
        mPlay->Invalidate(0);
    }
}

void TransportPanel::ShowPlayClock(bool midiClock) {
    // A button without pictures keeps its label.
    if (mPlay == nullptr || mPlay->OffImage() == nullptr)
        return;
    // The window thread may be drawing the button.
    UIWindow* window = mPlay->Window();
    const bool locked = window != nullptr && window->LockViews();
    mPlay->SetGlyphs(kIconPlay, midiClock ? kIconPlayMidiClock : kIconPlayAudio, IconSide(), kIconColour,
                     true);
    mPlay->Invalidate(0);
    if (locked)
        window->UnlockViews();
}

void TransportPanel::ShowRecording(bool on) {
    if (mRec != nullptr && mRec->Value() != (on ? 1 : 0)) {
        mRec->SetValue(on ? 1 : 0);
        mRec->Invalidate(0);
    }
}

void TransportPanel::RegionChanged() {
    int32 start = 0, end = 0;
    const bool valid = mHost != nullptr && mHost->Region(&start, &end);
    // Region play is what PLAYSEL shows: once the region goes it is off, and a new region does not play
    // alone behind a button that shows off.
    if (!valid)
        mRegionPlay = false;
    if (mPlaySel == nullptr)
        return;
    mPlaySel->SetEnabled(valid && !(mHosted && mLocal == 0));
    if (!valid && mPlaySel->Value() != 0) {
        mPlaySel->SetValue(0);
        mPlaySel->Invalidate(0);
    }
}

void TransportPanel::OpenPanelUnder(UIControl* button) {
    if (button == nullptr || mBar == nullptr || mBar->Window() == nullptr)
        return;
    const CxRect frame = button->Frame();
    CxMessage open(kOpen);
    open.AddPoint("pos", CxPoint(frame.left, frame.bottom));
    open.AddPointer("window", mBar->Window());
    PostMessage(&open, true, 0);
}

void TransportPanel::Jump(bool forward) {
    if (mHost == nullptr)
        return;
    const int32 playhead = mHost->Playhead();
    int32 start = 0, end = 0;
    const bool region = mHost->Region(&start, &end);
    if (!forward) {
        if (region && start < playhead)
            mHost->MovePlayhead(start, false);
        else
            mHost->MovePlayhead(0, true);
        return;
    }
    if (region && end > playhead)
        mHost->MovePlayhead(end, false);
    else
        mHost->MovePlayhead(mHost->CompositionEnd(), true);
}

void TransportPanel::SwitchLocalSequencer() {
    if (mHost == nullptr)
        return;
    const bool on = mLocal == 0;
    if (!on)
        mHost->TogglePlayback(false);
    mHost->ResetMainPlayer(!on);
    if (on)
        mHost->SilenceAll();
    mLocal = on ? 1 : 0;
    // From the next host block the window's transport leads, or the host again.
    SongPlayer::SetLocalTransport(on);
    if (mHosted)
        mHost->HostLeads(!on);
    for (UIControl* button :
         {mMetronomeButton, mLoopButton, mPlaySel, mPlay, mStopButton, mPhraseButton, mForw, mBack})
        if (button != nullptr)
            button->SetEnabled(on);
    RefreshRecordButton();
    if (on)
        RegionChanged();
    if (on && mHosted && mHost->AnyReaperTrack()) {
        Context* app = Context::Find("app");
        const int32 left = app != nullptr ? app->GetPreferenceInt("ReaperAudioWarn", kHostAudioWarnings) : 0;
        if (left >= 1) {
            mHost->ShowNotice(kHostAudioWarning);
            app->SetPreferenceInt("ReaperAudioWarn", left - 1);
        }
    }
}

void TransportPanel::RefreshRecordButton() {
    // The take goes to the track whose MIDI input is on: without one it would be lost.
    if (mRec == nullptr)
        return;
    // Asked of the composition first: its lock is never taken under the view lock's holder's feet. The
    // button is changed under the view lock, as the press that lets a track take input and the shared
    // looper both get here while the window thread draws it.
    const bool enabled = !(mHosted && mLocal == 0) && (mHost == nullptr || mHost->AnyTrackTakesMidiInput());
    UIWindow* window = mRec->Window();
    const bool locked = window != nullptr && window->LockViews();
    mRec->SetEnabled(enabled);
    if (locked)
        window->UnlockViews();
}

int32 TransportPanel::MessageReceived(CxMessage* message) {
    if (HandleRecordOption(message))
        return 1;
    const bool right = IsRightClick(message);
    int32 state = 0;
    const bool hasState = message->FindInt32("state", &state, 0) == kCxOk;
    switch (message->what) {
    case kEvent: {
        const char* name = nullptr;
        message->FindString("name", &name, 0);
        if (name != nullptr && std::strcmp(name, "TimelineRangeChanged") == 0) {
            RegionChanged();
        } else if (name != nullptr && std::strcmp(name, "TrackSelectionChanged") == 0) {
            RefreshRecordButton();
        }
        return UIInspector::MessageReceived(message);
    }
    case kOpen:
        OpenInspectorAsRequested(Link(), message, kOpenPlacement);
        return 1;
    case kLiveInputSwitched:
        RefreshRecordButton();
        return 1;
    case kPlay:
        if (right) {
            OpenPanelUnder(mPlay);
            return 1;
        }
        // While the host leads its transport alone starts the main player (PLAY is greyed): a start asked
        // for by a key or another panel would show playing while the host stands still.
        if (mHost != nullptr && !HostLeads()) {
            mHost->StartPlayback();
            mHost->RaiseEvent("PlaybackStarted");
        }
        return 1;
    case kRegionPlay:
        if (right) {
            OpenPanelUnder(mPlay);
            return 1;
        }
        mRegionPlay = hasState ? state != 0 : !mRegionPlay;
        if (mPlaySel != nullptr)
            mPlaySel->SetValue(mRegionPlay ? 1 : 0);
        if (mHost != nullptr && mHost->IsPlaying() && message->GetInfo("buttons") == kCxOk) {
            int32 start = 0, end = 0;
            if (mRegionPlay && mHost->Region(&start, &end))
                mHost->SetPlayerRange(start, end);
            else
                mHost->SetPlayerRange(0, -1);
        }
        return 1;
    case kLoop:
        if (right) {
            OpenPanelUnder(mPlay);
            return 1;
        }
        mLoop = hasState ? state != 0 : !mLoop;
        if (mLoopButton != nullptr)
            mLoopButton->SetValue(mLoop ? 1 : 0);
        if (mHost != nullptr && mHost->IsPlaying())
            mHost->SetPlayerLoop(mLoop);
        return 1;
    case kPhrasePlay:
        if (right) {
            OpenPanelUnder(mPhraseButton);
            return 1;
        }
        mPhrasePlayMode = (mPhrasePlayMode + 1) % 3;
        if (mPhraseButton != nullptr) {
            // Each on state has its own picture: playing only the selected phrases, or muting them. The
            // window thread draws it meanwhile.
            UIWindow* window = mPhraseButton->Window();
            const bool locked = window != nullptr && window->LockViews();
            if (mPhraseButton->OffImage() != nullptr)
                mPhraseButton->SetGlyphs(kIconPhrases,
                                         mPhrasePlayMode == 2 ? kIconPhrasesMuted : kIconPhrases, IconSide(),
                                         kIconColour, true);
            mPhraseButton->SetValue(mPhrasePlayMode);
            mPhraseButton->Invalidate(0);
            if (locked)
                window->UnlockViews();
        }
        if (mHost != nullptr)
            mHost->SetPhrasePlayMode(mPhrasePlayMode);
        return 1;
    case kRecord:
        if (right) {
            OpenPanelUnder(mPlay);
            return 1;
        }
        // Pressed while the composition plays, the take starts there; a take already running is kept. The
        // host's transport leads no take (RECORD is greyed).
        if (mHost != nullptr && !HostLeads() && !mHost->IsRecording()) {
            mHost->StartRecording();
            mHost->RaiseEvent("PlaybackStarted");
        }
        return 1;
    case kStop:
        // While the host leads, a stop here would show stopped while the host's next block starts the
        // player again: the transport stays the host's (the right button still silences).
        if (mHost != nullptr && HostLeads() && mHost->IsPlaying()) {
            if (right)
                mHost->Panic();
        } else if (mHost != nullptr) {
            mHost->TogglePlayback(false);
            ShowPlaying(false);
            ShowRecording(false);
            mHost->RaiseEvent("PlaybackStopped");
            if (right)
                mHost->Panic();
        }
        return 1;
    case kStopJump:
        if (mHost != nullptr && !(HostLeads() && mHost->IsPlaying())) {
            const bool wasPlaying = mHost->IsPlaying();
            mHost->TogglePlayback(true);
            ShowRecording(false);
            mHost->RaiseEvent(wasPlaying ? "PlaybackStopped" : "PlaybackStarted");
        }
        return 1;
    case kPanic:
        if (mHost != nullptr) {
            // While the host leads, its transport alone stops the composition: a stop here would show
            // stopped while the host's next block plays on, so the panic only silences.
            if (mHost->IsPlaying() && !HostLeads()) {
                mHost->TogglePlayback(false);
                ShowPlaying(false);
                ShowRecording(false);
                mHost->RaiseEvent("PlaybackStopped");
            }
            mHost->Panic();
        }
        return 1;
    case kBackward:
        Jump(false);
        return 1;
    case kForward:
        Jump(true);
        return 1;
    case kStopped: {
        int32 position = 0;
        if (message->FindInt32("newpos", &position, 0) == kCxOk) {
            if (mPendingStop >= 0) {
                position = mPendingStop;
                mPendingStop = -1;
            }
            if (mHost != nullptr)
                mHost->MovePlayhead(position, false);
        }
        ShowPlaying(false);
        if (mHost != nullptr)
            mHost->RaiseEvent("PlaybackStopped");
        // A recording started after the stop this reports keeps its button.
        if (mHost == nullptr || !mHost->IsPlaying())
            ShowRecording(false);
        if (mHost != nullptr)
            mHost->FinishRecording();
        return 1;
    }
    case kLocal:
        SwitchLocalSequencer();
        return 1;
    case kSpeed: {
        int32 speed = 1;
        if (message->FindInt32("speed", &speed, 0) != kCxOk)
            return 1;
        mSpeed = ClampSpeed(speed);
        if (mSpeedSelector != nullptr)
            mSpeedSelector->SetValue(mSpeed.load());
        // An opened composition's count-in is shown, not asked about.
        if (int32 bars = 0; message->FindInt32("countin", &bars, 0) == kCxOk && mCountIn != nullptr)
            mCountIn->SetValue(bars);
        if (mHost != nullptr)
            mHost->SetSpeed(mSpeed.load());
        return 1;
    }
    default:
        return UIInspector::MessageReceived(message);
    }
}

int32 TransportPanel::ClampSpeed(int32 speed) {
    return speed < -4 || speed > 4 || speed == 0 || speed == -1 ? 1 : speed;
}

const char* TransportPanel::MappingLabel(int32 mode) {
    static constexpr const char* kLabels[] = {"Scale+semitones", "Chord+semitones", "Chord+Scale/semi",
                                              "Chord+Scale Steps"};
    return mode >= 0 && mode <= 3 ? kLabels[mode] : kLabels[3];
}

UIView* TransportPanel::BuildRecordOptions() {
    auto* view = new UIView(UIView::kKindColumn, "recordoptions", 0, 0);
    view->SetSpacing(4);
    view->SetTarget(this);

    auto* speedRow = new UIView(UIView::kKindRow, "speedrow", 0, 0);
    auto* speedLabel = new UITextView("Playback Speed:", nullptr, UIControl::kRoleNormalText, false);
    speedLabel->SetSizeLimits(1, 1024, 1, 1024, UIView::kWeightFixed, 0.5f);
    // The arrows step the speed and a click opens its list.
    mSpeedSelector = new UIMenuSelector2(
        "", nullptr, nullptr, UIMenuSelector2::kStepper | UIMenuSelector2::kClickOpensMenu, nullptr);
    mSpeedSelector->SetName("speedselector");
    for (const auto& [label, value] :
         {std::pair{"1/4", -4}, {"1/3", -3}, {"1/2", -2}, {"1x", 1}, {"2x", 2}, {"3x", 3}, {"4x", 4}})
        mSpeedSelector->AddItem(label, value);
    mSpeedSelector->SetValue(mSpeed.load());
    const float speedWidth = 3.0f * UIMenu::TextWidth("1/4");
    mSpeedSelector->SetSizeLimits(speedWidth, speedWidth, 10, 50, UIView::kWeightFixed, 0.5f);
    CxMessage speed(kSpeedChosen);
    speed.AddPointer("menuselector", mSpeedSelector);
    mSpeedSelector->SetMessage(&speed);
    mSpeedSelector->SetTarget(nullptr, this);
    mSpeedSelector->SetHelpText("Playback speed setting");
    speedRow->AddChildren(speedLabel, mSpeedSelector);
    view->AddChild(speedRow);

    // The count-in: the composition's, in bars; a change asks whether the content keeps its bars.
    mCountIn = new UIUniversalController(UIUniversalController::kKindOneValue, UIUniversalController::kPopup);
    mCountIn->SetName("countin");
    mCountIn->SetLabel("Count In:");
    mCountIn->AddChoice("None", 0)->AddChoice("1 Bar", 1)->AddChoice("2 Bars", 2);
    mCountIn->SetValue(mCountInBars);
    mCountIn->SetHelpText("Preroll/precount in bars.");
    mCountIn->changeFunction = [this](UIUniversalController* control, int32) {
        CxMessage message(kCountIn);
        message.AddInt32("bars", control->GetValue());
        PostMessage(&message, true, 0);
    };
    view->AddChild(mCountIn);

    view->AddChild(new UITextView("MIDI Record Options:", nullptr, UIControl::kRoleNormalText, false));
    view->AddChild(Indented(OptionBox(
        this, "Start recording to new track when loop ends", kNewTrackPerPass, mRecordToNewTrack,
        "If you set 'loop' during MIDI recording you can decide\nto create a new track each time the loop "
        "ends\nand you can continue recording in the new track.\nPrevious tracks are muted.")));
    view->AddChild(
        Indented(OptionBox(this, "Convert Notes To Relative Form", kConvert, mRecordOptions.convertToRelative,
                           "Detect chords in the recording and\noptionally replace master track "
                           "chords.\nConvert the notes to scale or chord relative\nform using "
                           "the mapping algorithm below.")));
    auto* menu = new UIMenu();
    for (int32 i = 0; i < 3; ++i) {
        CxMessage message(kMapping);
        message.AddInt32("value", kMappingItemModes[i]);
        menu->AddItem(new UIMenuItem(kMappingItems[i], &message, 0, 0));
    }
    const float labelWidth = UIMenu::TextWidth("Mapping:") + 8;
    mMappingPopup = new UIPopupField(CxRect(0, 0, 240, 22), "RecMode", "Mapping:", "", labelWidth, menu,
                                     UIPopupField::kSingleChoice, nullptr);
    mMappingPopup->SetSizeLimits(140, 800, 10, 50, UIView::kWeightFixed, 0.5f);
    mMappingPopup->SetTarget(nullptr, this);
    mMappingPopup->SetHelpText(
        "Set note conversion options.\nThere are 4 choices:\n• Scale Notes [+semitones]: notes will be "
        "relative to scale notes.\n   If necessary a semitone offset is applied for out-of-scale notes.\n"
        "   Keyboard shortcut: '1'\n• Chord Notes [+semitones]: notes will be relative to chord notes.\n"
        "   If necessary a semitone offset is applied for non-chord notes\n   Keyboard shortcut: '2'\n"
        "• Chord Notes [+Scale Steps]: notes will be expressed in chord notes+scale steps.\n   If necessary "
        "a semitone offset is applied for out-of-scale notes.\n   Keyboard shortcut: '4'");
    view->AddChild(Indented(mMappingPopup));
    mReplaceBox = OptionBox(this, "Replace Master Track Chords", kReplaceChords, mRecordOptions.replaceChords,
                            "Master track chords will be replaced\nby chords detected in the phrase\nUse "
                            "with caution.");
    view->AddChild(Indented(mReplaceBox));
    CxMessage nearest(kRecordFlag);
    nearest.AddString("option", "nearest");
    mNearestBox = new UICheckBox("Set Notes To Nearest Scale/Chord Note", &nearest, nullptr, false);
    mNearestBox->SetValue(mRecordOptions.nearestNotes > 0 ? 1 : 0);
    mNearestBox->SetHelpText("When enabled, all notes will be\nUse with caution.");
    mNearestBox->SetFlags(mNearestBox->Flags() | UIView::kFlagHiddenTakesNoRoom);
    mNearestBox->SetTarget(nullptr, this);
    view->AddChild(Indented(mNearestBox));

    // What else a recording does: lanes, the library, the phrases it replaces, timing.
    struct Flag {
        const char* label;
        const char* option;
        int32 value;
        const char* help;
    };
    const Flag flags[] = {
        {"Record Controllers Into Lanes", "controllers", mRecordOptions.recordControllers,
         "Control changes and other channel messages are recorded\ninto the track's controller lanes."},
        {"Store Recorded Phrase In Library", "library", mRecordOptions.storeInLibrary,
         "Every recorded phrase is also stored in the phrase library\nin the group \"Recorded\"."},
        {"Remove Existing Phrases", "remove", mRecordOptions.removeExisting,
         "Phrases of the track in the recorded range are removed."},
        {"Detect&Adjust Beat Intervals In Recording", "adjust", mRecordOptions.adjustBeatIntervals,
         "The recording's beat intervals are detected\nand the notes adjusted to them."},
        {"Align Recorded Phrase To Beats", "align", mRecordOptions.alignToBeats,
         "The recorded phrase is moved so that it starts on a beat."},
    };
    for (const Flag& flag : flags) {
        CxMessage message(kRecordFlag);
        message.AddString("option", flag.option);
        auto* box = new UICheckBox(flag.label, &message, nullptr, false);
        box->SetValue(flag.value > 0 ? 1 : 0);
        box->SetHelpText(flag.help);
        box->SetFlags(box->Flags() | UIView::kFlagHiddenTakesNoRoom);
        box->SetTarget(nullptr, this);
        view->AddChild(Indented(box));
    }
    auto* quantize = new UIMenu();
    const char* choices[] = {"Do Not Add", "1/4", "1/8", "1/16", "1/32", "1/64"};
    for (int32 i = 0; i < 6; ++i) {
        CxMessage message(kQuantizeChoice);
        message.AddInt32("value", i);
        auto* item = new UIMenuItem(choices[i], &message, 0, 0);
        item->SetMarked(i == mRecordOptions.quantize);
        quantize->AddItem(item);
    }
    const float quantizeLabel = UIMenu::TextWidth("Add 'Quantize' Controller:") + 8;
    auto* quantizePopup = new UIPopupField(CxRect(0, 0, quantizeLabel + 100, 22), "RecQuantize",
                                           "Add 'Quantize' Controller:", "", quantizeLabel, quantize,
                                           UIPopupField::kSingleChoice, nullptr);
    quantizePopup->SetSizeLimits(quantizeLabel + 60, 800, 10, 50, UIView::kWeightFixed, 0.5f);
    quantizePopup->SetTarget(nullptr, this);
    quantizePopup->SetHelpText("A 'Quantize' variation is added to every recorded phrase.");
    quantizePopup->UpdateLabel();
    view->AddChild(Indented(quantizePopup));

    auto* spacer = new UIView(UIView::kKindNone, "spacer", 0, 0);
    spacer->SetSizeLimits(1, 1, 1, 1, UIView::kWeightFixed, 0.5f);
    view->AddChild(spacer);
    ShowMapping();
    return view;
}

void TransportPanel::ShowMapping() {
    if (mMappingPopup == nullptr)
        return;
    UIMenu* menu = mMappingPopup->Menu();
    for (int32 i = 0; menu != nullptr && i < menu->CountItems(); ++i)
        if (UIMenuItem* item = menu->ItemAt(i))
            item->SetMarked(i == MappingMenuIndex(mRecordOptions.mapping));
    mMappingPopup->SetLabel(MappingLabel(mRecordOptions.mapping));
    const bool converting = mRecordOptions.convertToRelative > 0;
    mMappingPopup->SetEnabled(converting);
    if (mReplaceBox != nullptr)
        mReplaceBox->SetEnabled(converting);
    mMappingPopup->Invalidate(0);
}

void TransportPanel::RecordOptionChanged() {
    if (mHost != nullptr)
        mHost->RecordOptionsChanged(mRecordOptions);
}

bool TransportPanel::HandleRecordOption(CxMessage* message) {
    int32 state = 0;
    const bool hasState = message->FindInt32("state", &state, 0) == kCxOk;
    switch (message->what) {
    case kSpeedChosen: {
        void* selector = nullptr;
        if (message->FindPointer("menuselector", &selector, 0) != kCxOk || selector == nullptr ||
            selector != mSpeedSelector)
            return true;
        mSpeed = ClampSpeed(mSpeedSelector->Value());
        if (mHost != nullptr)
            mHost->SetSpeed(mSpeed.load());
        return true;
    }
    case kMapping: {
        int32 mode = 3;
        if (message->FindInt32("value", &mode, 0) != kCxOk || mode < 0 || mode > 3)
            return true;
        mRecordOptions.mapping = mode;
        ShowMapping();
        RecordOptionChanged();
        return true;
    }
    case kReplaceChords:
        mRecordOptions.replaceChords = hasState ? state : 0;
        RecordOptionChanged();
        return true;
    case kConvert:
        mRecordOptions.convertToRelative = hasState ? state : 0;
        ShowMapping();
        RecordOptionChanged();
        return true;
    case kNewTrackPerPass:
        mRecordToNewTrack = hasState ? state : 0;
        return true;
    case kQuantizeChoice: {
        int32 choice = 0;
        if (message->FindInt32("value", &choice, 0) == kCxOk && choice >= 0 && choice < 6) {
            mRecordOptions.quantize = choice;
            RecordOptionChanged();
        }
        return true;
    }
    case kRecordFlag: {
        const char* option = nullptr;
        if (message->FindString("option", &option, 0) != kCxOk || option == nullptr || !hasState)
            return true;
        const std::string name = option;
        int32* field = name == "nearest"       ? &mRecordOptions.nearestNotes
                       : name == "controllers" ? &mRecordOptions.recordControllers
                       : name == "library"     ? &mRecordOptions.storeInLibrary
                       : name == "remove"      ? &mRecordOptions.removeExisting
                       : name == "adjust"      ? &mRecordOptions.adjustBeatIntervals
                       : name == "align"       ? &mRecordOptions.alignToBeats
                                               : nullptr;
        if (field != nullptr) {
            *field = state;
            RecordOptionChanged();
        }
        return true;
    }
    case kCountIn: {
        int32 bars = 0;
        if (message->FindInt32("bars", &bars, 0) == kCxOk && mHost != nullptr)
            mHost->ChangeCountIn(bars);
        return true;
    }
    default:
        return false;
    }
}
