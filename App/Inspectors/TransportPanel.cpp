#include "App/Inspectors/TransportPanel.h"

#include "CORVEX/RenderingKit/BitmapsSVG.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Windows/UIWindow.h"

#include <cstring>
#include <string>

namespace {

constexpr uint32 kIconColour = 0xFFE8E8E8;
constexpr uint32 kFaceColour = 0xFF2E3338;
constexpr uint32 kOnColour = 0xFF2F8F4F;
constexpr int32 kOpenPlacement = 25;

// The bar's pictures, drawn from small SVG bodies on a 24 x 24 grid.
constexpr const char* kIconStop = "<rect x=\"6\" y=\"6\" width=\"12\" height=\"12\"/>";
constexpr const char* kIconPlay = "<polygon points=\"7,4 20,12 7,20\"/>";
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
constexpr const char* kIconLocal = "<circle cx=\"12\" cy=\"12\" r=\"4\"/>";

std::string IconText(const char* body) {
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" fill=\"#%02X%02X%02X\" height=\"%d\" "
                       "width=\"%d\" viewBox=\"0 0 24 24\">") +
           body + "</svg>";
}

} // namespace

TransportPanel::TransportPanel(Context* parent, TransportHost* host, bool hosted)
    : UIInspector(parent, "Transport", kKindProperties), mHost(host), mHosted(hosted) {
    mRecordToNewTrack = GetPreferenceInt("rec2newtrk", 0);
    SetTitle("Transport");
    auto* properties = new UIView(UIView::kKindColumn, "transportprops", 0, 0);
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

UIControl* TransportPanel::MakeButton(const char* name, uint32 code, uint32 style, const char* help,
                                      const char* icon) {
    auto* button = new UIControl(name, "", code, nullptr);
    button->SetStyle(style);
    button->SetFaceStyle(UIControl::kFaceImageButton);
    button->SetColor(kFaceColour)->SetSelectedColor(kOnColour);
    button->SetSizeLimits(mSide, mSide, mSide, mSide, -2, 0.5f);
    button->SetPreferredSize(mSide, mSide);
    button->SetHelpText(help);
    button->SetValue(0);
    const int32 size = int32(mSide * 0.75f);
    const std::string text = IconText(icon);
    CxBufferWindow* image = RenderSVGTemplate(text.c_str(), 0, size, size, kIconColour);
    if (image != nullptr) {
        mImages.emplace_back(image);
        button->SetImages(image, image, image);
    } else {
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
                              kIconLocal);
    mStopButton = MakeButton("STOP", kStop, 0,
                             "Stop playback.\nJump to the beginning if already stopped.\nIt is also a PANIC! "
                             "button if you press\nwith the right mouse button.",
                             kIconStop);
    mPlay =
        MakeButton("PLAY", kPlay, kStaysOn | kRightNeutral,
                   "Start playback from the current timeline position\ntill the end of the composition. When "
                   "timeline region\nexists only the region will be played back.\n\nRight click will open "
                   "the transport inspector with more options.",
                   kIconPlay);
    mBack =
        MakeButton("BACKWARD", kBackward, 0,
                   "Click once to jump to the beginning of timeline selection.\nA second click will jump to "
                   "the beginning of composition.",
                   kIconBack);
    mForw = MakeButton(
        "FORWARD", kForward, 0,
        "Click once to jump to the end of timeline selection.\nA second click will jump to the end "
        "of composition.",
        kIconForward);
    mRec =
        MakeButton("REC", kRecord, kStaysOn | kRightNeutral,
                   "Record from MIDI input to the currently selected track.\nThe whole recording is put into "
                   "one phrase and converted\nto relative form automatically depending on the settings.\n\n"
                   "Right click will open the transport inspector with more options.",
                   kIconRecord);
    mPlaySel = MakeButton("PLAYSEL", kRegionPlay, kToggle | kRightNeutral,
                          "Play or record in selected timeline region\n\nRight click will open the transport "
                          "inspector with more options.",
                          kIconRegion);
    mLoopButton =
        MakeButton("LOOP", kLoop, kToggle | kRightNeutral,
                   "Enable/disable loop playback mode\n\nRight click will open the transport inspector "
                   "with more options.",
                   kIconLoop);
    mPhraseButton =
        MakeButton("PLSP", kPhrasePlay, kToggle | kRightNeutral,
                   "Playback of selected/unselected phrases only.\nOFF: play back all phrases\nSelected "
                   "state 1: play back only selected phrases\nSelected state 2: mute selected phrases "
                   "during playback",
                   kIconPhrases);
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
    // The take goes to the track whose MIDI input is on; in a host only the local sequencer records.
    mRec->SetEnabled(!mHosted);
    if (mHosted)
        for (UIControl* button : {mLoopButton, mPlaySel, mPlay, mStopButton, mPhraseButton, mForw, mBack})
            button->SetEnabled(false);
    mLoopButton->SetValue(mLoop ? 1 : 0);
    mBar = bar;
    RegionChanged();
    mPlaySel->SetValue(mRegionPlay ? 1 : 0);
    return bar;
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

void TransportPanel::ShowRecording(bool on) {
    if (mRec != nullptr && mRec->Value() != (on ? 1 : 0)) {
        mRec->SetValue(on ? 1 : 0);
        mRec->Invalidate(0);
    }
}

void TransportPanel::RegionChanged() {
    int32 start = 0, end = 0;
    const bool valid = mHost != nullptr && mHost->Region(&start, &end);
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
        mHost->Panic();
    mLocal = on ? 1 : 0;
    for (UIControl* button :
         {mMetronomeButton, mLoopButton, mPlaySel, mPlay, mStopButton, mPhraseButton, mForw, mBack})
        if (button != nullptr)
            button->SetEnabled(on);
    if (mRec != nullptr)
        mRec->SetEnabled(on);
    if (on)
        RegionChanged();
    if (on && mHosted && (mHost->AnyTrackNameContains("REAPER") || mHost->AnyTrackNameContains("Reaper"))) {
        Context* app = Context::Find("app");
        const int32 left = app != nullptr ? app->GetPreferenceInt("ReaperAudioWarn", kHostAudioWarnings) : 0;
        if (left >= 1) {
            mHost->ShowNotice(kHostAudioWarning);
            app->SetPreferenceInt("ReaperAudioWarn", left - 1);
        }
    }
}

int32 TransportPanel::MessageReceived(CxMessage* message) {
    const bool right = IsRightClick(message);
    int32 state = 0;
    const bool hasState = message->FindInt32("state", &state, 0) == kCxOk;
    switch (message->what) {
    case kEvent: {
        const char* name = nullptr;
        message->FindString("name", &name, 0);
        if (name != nullptr && std::strcmp(name, "TimelineRangeChanged") == 0) {
            RegionChanged();
        } else if (name != nullptr && std::strcmp(name, "TrackSelectionChanged") == 0 && mRec != nullptr) {
            void* object = nullptr;
            message->FindPointer("object", &object, 0);
            mRec->SetEnabled(!(mHosted && mLocal == 0));
        }
        return UIInspector::MessageReceived(message);
    }
    case kOpen:
        OpenInspectorAsRequested(Link(), message, kOpenPlacement);
        return 1;
    case kPlay:
        if (right) {
            OpenPanelUnder(mPlay);
            return 1;
        }
        if (mHost != nullptr) {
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
        if (mPhraseButton != nullptr)
            mPhraseButton->SetValue(mPhrasePlayMode);
        if (mHost != nullptr)
            mHost->SetPhrasePlayMode(mPhrasePlayMode);
        return 1;
    case kRecord:
        if (right) {
            OpenPanelUnder(mPlay);
            return 1;
        }
        if (mHost != nullptr && !mHost->IsPlaying()) {
            mHost->StartRecording();
            mHost->RaiseEvent("PlaybackStarted");
        }
        return 1;
    case kStop:
        if (mHost != nullptr) {
            mHost->TogglePlayback(false);
            ShowPlaying(false);
            ShowRecording(false);
            mHost->RaiseEvent("PlaybackStopped");
            if (right)
                mHost->Panic();
        }
        return 1;
    case kStopJump:
        if (mHost != nullptr) {
            const bool wasPlaying = mHost->IsPlaying();
            mHost->TogglePlayback(true);
            ShowRecording(false);
            mHost->RaiseEvent(wasPlaying ? "PlaybackStopped" : "PlaybackStarted");
        }
        return 1;
    case kPanic:
        if (mHost != nullptr) {
            if (mHost->IsPlaying()) {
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
        if (mHost != nullptr)
            mHost->SetSpeed(mSpeed);
        return 1;
    }
    default:
        return UIInspector::MessageReceived(message);
    }
}

int32 TransportPanel::ClampSpeed(int32 speed) {
    return speed < -4 || speed > 4 || speed == 0 || speed == -1 ? 1 : speed;
}
