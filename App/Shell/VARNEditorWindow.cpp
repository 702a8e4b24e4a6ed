#include "App/Inspectors/NoteInspector.h"
#include "App/Shell/Hosting/LaneNoteInspector.h"
#include "App/Shell/VARNEditor.h"

#include "App/Shell/MainWindowFrame.h"
#include "App/Shell/ProgramIcon.h"

#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Song/AudioPhraseLengths.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "CORVEX/UtilityKit/CxThread.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint32 kWindowKind = 1;
// How long an audio device that could not be opened stays named on the splash.
constexpr int64 kDeviceErrorPause = 2000000;
constexpr int32 kIconSize = 64;
constexpr uint32 kWindowFlags = 0x20003F;
constexpr uint32 kRootColor = 0xF00000;
constexpr uint32 kSplashColor = 0xFF49CEFF;
constexpr uint32 kSplashLayerFlags = UILayer::kFlagMouseTransparent | UILayer::kFlagPressGoesOn;
constexpr uint32 kQuitMessage = FourCC("QWIT");
constexpr auto kMixerRound = std::chrono::milliseconds(50);

// A one-line summary of a longer message, for the start-up log and the error output.
std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

UIView* Spacer(float width, float height) {
    return new UIView(CxRect(0, 0, 1, 1), nullptr, 0, width, width, height, height, UIView::kWeightFixed, 0);
}

CxFont* Font(const char* role) {
    CxFontEngine* engine = CxFontEngine::Instance();
    return engine->GetFont(role, 1, float(engine->DefaultSize()), 0);
}

void ReleaseFont(CxFont* font) {
    if (font != nullptr)
        font->Release();
}

// The window's close request asks the application to clean up; the window stays until the clean-up
// closes it (or a Cancel keeps it).
bool CloseRequested(void* /*cookie*/, CxMessage* /*message*/) {
    if (gApplication != nullptr)
        gApplication->PostWhat(kQuitMessage);
    return false;
}

// Destroyed from outside, the window can show no question: the work is kept as a signal keeps it, and the
// program ends.
bool WindowDestroyed(void* /*cookie*/, CxMessage* /*message*/) {
    if (gApplication != nullptr) {
        CxMessage quit(kQuitMessage);
        quit.AddBool("unasked", true);
        gApplication->PostMessage(&quit);
    }
    return true;
}

} // namespace

void VARNEditor::OpenWindow(CxApplication* application) {
    mApplication = application;
    mWindow = new UIWindow(mFrame, "editorwindow", kProductTitle, kWindowKind, kWindowFlags, 0);
    mSharedWindow.store(mWindow);
    mWindow->AddHandler(kCxAnyMessage, &VARNEditor::EditorMessageReceived, this);
    mWindow->AddHandler(kQuitRequested, &CloseRequested, this);
    mWindow->AddHandler(kWindowDestroyedMessage, &WindowDestroyed, this);
    UIWindow::SetUndeliveredDropFunction(&VARNEditor::FreeDroppedPhrase);
    mWindow->SetLayerMask(1);
    const std::vector<uint32> icon = ProgramIconPixels(kIconSize);
    if (!icon.empty())
        mWindow->SetIcon(icon.data(), kIconSize, kIconSize);
    // The plain root fills the window until the pages replace it.
    auto* root = new UIPanelView(CxRect(0, 0, mFrame.Width(), mFrame.Height()), "tmproot", kRootColor, 0);
    root->SetSizeLimits(mFrame.Width(), mFrame.Width(), mFrame.Height(), mFrame.Height(), 1.0f, 0.5f);
    root->SetPreferredSize(mFrame.Width(), mFrame.Height());
    mWindow->SetRootView(root, 0, 1, 0);
    mWindow->SetTitle(kProductTitle);
    onTitleChanged = [this](const char* title) {
        if (mWindow != nullptr)
            mWindow->SetTitle(title);
    };
    mWindow->Show();
    mWindow->ResizeTo(mFrame.Width(), mFrame.Height());
    mWindow->MoveTo(CxPoint(mFrame.left, mFrame.top));
    mWindow->Activate();
    OpenSplash();
    // The engine renders from the start; its output opens once the preferences are read.
    if (RTAudioEngine::Get() == nullptr) {
        mAudioEngine = std::make_unique<RTAudioEngine>();
        // "JACK" is offered and opens only once a server has answered.
        mAudioEngine->InitJack();
    }
    if (mHosted) {
        mMixerStop = true;
    } else {
        mMixerStop = false;
        StartMixer();
    }
}

void VARNEditor::OpenAudioOutput(const std::function<void(const char* text, int32 kind)>& report) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (engine == nullptr || mHosted)
        return;
    // The gain the Audio page's slider shows is the one the mix is played at from the first block.
    engine->SetMasterGain(prefs.master_gain);
    const char* api = prefs.hostapi.Length() > 0 ? prefs.hostapi.Text() : "ALSA";
    const char* device = prefs.audiodevice.Text();
    int32 rate = prefs.samplerate > 0 ? prefs.samplerate : 0;
    int32 ms = prefs.millisecs > 0 ? prefs.millisecs : 0;
    // The old built-in low-latency driver: the low-latency output at the device's own rate and buffer.
    if (std::strcmp(api, "Internal ASIO") == 0) {
        api = "ASIO";
        rate = 0;
        ms = 0;
    }
    // VELLATONE_AUDIO=null paces the output without sound, =none opens none, for this start only
    // (benches and reviews on machines without sound); the stored choice stays.
    const char* forced = std::getenv("VELLATONE_AUDIO");
    const bool silent =
        forced != nullptr && (std::strcmp(forced, "null") == 0 || std::strcmp(forced, "none") == 0);
    if (silent) {
        api = std::strcmp(forced, "null") == 0 ? "Null" : "None";
        device = "";
    }
    char text[512];
    std::snprintf(
        text, sizeof(text),
        "Setting audio output: API='%s', device='%s', sample rate=%d, millisecs=%d, ASIO channel=%d", api,
        device, int(rate), int(ms), int(prefs.asiochannel));
    if (report)
        report(text, 0);
    if (mApplication != nullptr) {
        char detail[300];
        if (rate >= 1)
            std::snprintf(detail, sizeof(detail), "%s @ %d Hz", device, int(rate));
        else
            std::snprintf(detail, sizeof(detail), "%s", device);
        mApplication->ReportProgress(CxString("Setting audio device..."), CxString(detail));
    }
    // The stored output, else its API's first device, else a silent one that keeps time: the engine says
    // once what failed and why ("Audio Error").
    int32 status = silent ? engine->SetDevice(api, device, rate, ms, prefs.asiochannel, true)
                          : engine->OpenOutputOrSilence(api, device, rate, ms, prefs.asiochannel);
    // The device that failed stays named on the splash for a moment, and so does the one that plays.
    if (status == 1) {
        if (report)
            report(FirstLine(engine->FallbackText()).c_str(), 3 + 0x100);
        if (mApplication != nullptr)
            mApplication->ReportProgress(CxString("Error When Setting Audio Device:"), CxString(device));
        Snooze(kDeviceErrorPause);
    } else if (status == 0 && engine->UsedFirstDevice()) {
        if (report)
            report("Could not set audio output device", 3 + 0x100);
        if (mApplication != nullptr)
            mApplication->ReportProgress(CxString("Error When Setting Audio Device:"), CxString(device));
        Snooze(kDeviceErrorPause);
        CxString usedApi, usedDevice;
        engine->GetCurrentDevice(&usedApi, &usedDevice);
        if (mApplication != nullptr)
            mApplication->ReportProgress(CxString("Default Audio Device Set:"), usedDevice);
        Snooze(kDeviceErrorPause);
    } else if (status != 0) {
        if (report)
            report("Could not set audio output device", 3 + 0x100);
    } else if (report) {
        report(nullptr, 1);
    }
    if (SF2Synth* synth = SF2Synth::Existing())
        synth->SetSampleRate(int(engine->SampleRate()));
    // Clips read from now on are held at the output's rate.
    Song* song = LockCurrentSong();
    ReloadAudioClipsAtRate(song, int32(engine->SampleRate()));
    UnlockSong(song);
    CxString usedApi, usedDevice;
    engine->GetCurrentDevice(&usedApi, &usedDevice);
    if (status == 0 && !silent) {
        prefs.hostapi = usedApi;
        prefs.audiodevice = usedDevice;
    }
}

void VARNEditor::OpenSplash() {
    auto* root = new UIDividerView(CxRect(0, 0, 170, 200), "root", BlendColor(kSplashColor, 0x80FFFFFF),
                                   kSplashColor, true);
    root->cornerRadius = 16;
    root->borderColor = 0x80FFFFFF;
    root->borderStyle = PanelLook::kBorderBevel;
    root->SetKind(UIView::kKindColumn);
    root->SetSizeLimits(320, 400, 1, 6000, 1.0f, 0.5f);
    root->SetSpacing(4);
    auto* name = new UITextView(CxString("[c:000000][=36][l][f:Zuviv]Vellatone[/f][/l][/=]"), nullptr,
                                0xF30000, false);
    CxFont* system = Font("system");
    auto* version = new UITextView("Version 3.64 (x64) built Jan 24 2019", system, 0xFF000000, false);
    ReleaseFont(system);
    auto* column = new UIView(UIView::kKindColumn, nullptr, -2.0f, 0.5f);
    column->SetSpacing(1);
    column->AddChildren(name, version);
    root->AddChildren(Spacer(1, 10), column, Spacer(1, 20));
    CxFont* bold = Font("systembold");
    auto* line1 = new UITextView("Initializing...", bold, 0xFF000000, false);
    ReleaseFont(bold);
    auto* line2 = new UITextView("", nullptr, 0xFF000000, false);
    for (UITextView* line : {line1, line2}) {
        auto* row = new UIView(UIView::kKindRow, nullptr, 1.0f, 0.0f);
        row->AddChildren(Spacer(20, 1), line, Spacer(20, 1));
        root->AddChild(row);
    }
    root->AddChild(Spacer(1, 20));
    root->CalcSizes();
    float width = 0, height = 0;
    root->GetPreferredSize(&width, &height);
    root->ResizeTo(width, height, false);
    root->Layout(width, height);
    // The window may not have reported its size yet: the frame it opens at counts.
    const CxPoint position(std::round((mFrame.Width() - width) * 0.5f),
                           std::round((mFrame.Height() - height) * 0.5f));
    UILayer* layer = nullptr;
    {
        // The lines are read under the view lock (the progress display, the window's clean-up).
        UIViewLock views(mWindow);
        layer = mWindow->AddLayer(root, position, 1.0f, kSplashLayerFlags, 0, false, mWindow->LayerMask(), 0);
        if (layer != nullptr) {
            mSplashLine1 = line1;
            mSplashLine2 = line2;
            // Closing the layer in any way forgets the labels, so no report writes into deleted views.
            layer->closeCallback = [this](UILayer*) {
                mSplashLayer.store(nullptr);
                mSplashLine1 = mSplashLine2 = nullptr;
            };
            mSplashLayer.store(layer);
        }
    }
    if (layer == nullptr) {
        delete root;
        return;
    }
    if (mApplication == nullptr)
        return;
    mApplication->SetProgressHook(
        [this](CxString first, CxString second, uint64) {
            UIWindow* window = mWindow;
            if (window == nullptr || !window->LockViews())
                return;
            if (mSplashLayer.load() != nullptr) {
                if (std::strcmp(first.Text(), "-") != 0 && mSplashLine1 != nullptr)
                    mSplashLine1->SetTextString(first, true);
                if (std::strcmp(second.Text(), "-") != 0 && mSplashLine2 != nullptr)
                    mSplashLine2->SetTextString(second, true);
                if (UILayer* shown = mSplashLayer.load(); shown != nullptr && shown->view != nullptr)
                    window->RequestLayerRelayout(shown, shown->view);
            }
            window->UnlockViews();
        },
        0);
}

void VARNEditor::CloseSplash() {
    if (mApplication != nullptr)
        mApplication->ClearProgressHook();
    if (UILayer* layer = mSplashLayer.load(); layer != nullptr && mWindow != nullptr)
        mWindow->RemoveLayer(layer, true);
}

void VARNEditor::StartMixer() {
    mMixerThread = std::thread([this] { MixerLoop(); });
}

void VARNEditor::MixerLoop() {
    // Named so that its processor time can be told apart from the others'.
    pthread_setname_np(pthread_self(), "mixer");
    std::unique_lock lock(mMixerMutex);
    for (;;) {
        // Created waiting: rounds run once the pages are up and while a level meter takes the peaks, so
        // the thread costs nothing otherwise.
        mMixerSignal.wait(lock, [this] { return mMixerStop || (mMixerResumed && mOutputPeaks); });
        if (mMixerStop)
            return;
        if (mMixerSignal.wait_for(lock, kMixerRound, [this] { return mMixerStop; }))
            return;
        mMixerTurns.fetch_add(1);
        RTAudioEngine* engine = RTAudioEngine::Get();
        if (engine == nullptr || !mOutputPeaks)
            continue;
        const float left = engine->masterPeakLeft.exchange(0.0f);
        const float right = engine->masterPeakRight.exchange(0.0f);
        // Called without the lock, so the handler may replace itself.
        const std::function<void(float, float)> handler = mOutputPeaks;
        lock.unlock();
        handler(left, right);
        lock.lock();
    }
}

void VARNEditor::SetOutputPeaksHandler(std::function<void(float left, float right)> handler) {
    {
        std::lock_guard guard(mMixerMutex);
        mOutputPeaks = std::move(handler);
    }
    mMixerSignal.notify_all();
}

void VARNEditor::ResumeMixer() {
    {
        std::lock_guard guard(mMixerMutex);
        mMixerResumed = true;
    }
    mMixerSignal.notify_all();
}

void VARNEditor::StopMixer() {
    {
        std::lock_guard guard(mMixerMutex);
        mMixerStop = true;
    }
    mMixerSignal.notify_all();
    if (mMixerThread.joinable())
        mMixerThread.join();
}

void VARNEditor::CloseWindow() {
    if (mWindow == nullptr)
        return;
    CloseSplash();
    mWindow->SetLockThread(CurrentThreadId());
    mFrame = mWindow->Frame();
    if (mSettings != nullptr) {
        CxSettings::Guard guard(CxSettings::SharedLock());
        mSettings->ReplaceRect(kMainWindowFrameKey, mFrame);
    }
    PhraseEditorPanel::ReleaseNoteInspector(mPhraseEditorPanel);
    if (mLaneNotes != nullptr)
        mLaneNotes->Inspector()->ReleaseFromWindow();
    mWindow->LockViews();
    // Layers still open close with the window, after this object: their callbacks must not reach it.
    for (int32 i = 0; i < mWindow->CountLayers(); ++i) {
        if (UILayer* layer = mWindow->LayerAt(i))
            layer->closeCallback = nullptr;
    }
    mSplashLayer.store(nullptr);
    mSplashLine1 = mSplashLine2 = nullptr;
    {
        std::lock_guard guard(mPanelMutex);
        mPanelLayer = nullptr;
        mPanelText = mPanelDetail = nullptr;
    }
    mMainTabs = nullptr;
    mWindow->UnlockViews();
    mWindow->SetLockThread(0);
    // The looper may be delivering a message that reads mWindow: it is let go once the looper has ended
    // (Quit waits for that from any other thread).
    UIWindow* window = mWindow;
    window->Quit();
    mWindow = nullptr;
    mSharedWindow.store(nullptr);
}
