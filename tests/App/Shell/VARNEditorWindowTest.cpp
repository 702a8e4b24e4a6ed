// The main window object's own window: its splash and its message panels, on the headless system.
#include "App/Shell/Services/ShortcutRegistry.h"
#include "App/Shell/VARNEditor.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/TempFolder.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct EditorWindow : ::testing::Test {
    void SetUp() override {
        colors.BuildScheme();
        ColorManager::Install(&colors);
        CxFontEngine::ResetInstance();
        CxFontEngine::Instance()->LoadBuiltinFaces();
        CxFontEngine::Instance()->RegisterFunction("system", "Roboto");
        store = std::make_unique<CxSettings>("settings", folder.Path().c_str(), false);
        editor = std::make_unique<VARNEditor>(store.get(), nullptr, false, false);
        editor->OpenWindow(&application);
        window = editor->GetWindow();
        ASSERT_NE(UIDriver::FindWindow("editorwindow"), nullptr);
        ASSERT_TRUE(window->UpdateNow());
    }
    void TearDown() override {
        editor.reset();
        ShortcutRegistry::Reset();
        CxFontEngine::ResetInstance();
        ColorManager::Install(nullptr);
    }
    std::string Line(int32 line) {
        if (!window->LockViews())
            return "(locked)";
        UITextView* label = editor->SplashStatus(line);
        const std::string text = label != nullptr ? label->Text() : "(none)";
        window->UnlockViews();
        return text;
    }

    TempFolder folder;
    ColorManager colors;
    CxApplication application{"application/x-vnd-test"};
    std::unique_ptr<CxSettings> store;
    std::unique_ptr<VARNEditor> editor;
    UIWindow* window = nullptr;
};

TEST_F(EditorWindow, OpensCentredWithTheSplashReportingEachStage) {
    EXPECT_EQ(window->Frame(), CxRect(360, 140, 1560, 940));
    EXPECT_EQ(std::string(window->Title()), "Vellatone Music Prototyping v3.64 (x64)");
    EXPECT_EQ(window->WindowKind(), 1u);
    EXPECT_EQ(window->WindowFlags(), 0x20003Fu);
    EXPECT_EQ(window->LayerMask(), 1u);
    ASSERT_NE(editor->SplashLayer(), nullptr);
    EXPECT_EQ(Line(0), "Initializing...");
    EXPECT_EQ(Line(1), "");

    // The splash sits in the middle of the window in its light blue.
    NativeWindowHeadless* native = UIDriver::Headless(window);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const uint32_t middle = native->PresentedPixel(600, 410);
    EXPECT_GT(middle & 0xFF, 0xC0u) << std::hex << middle;
    EXPECT_LT((middle >> 16) & 0xFF, 0xC0u) << std::hex << middle;

    application.ReportProgress(CxString("Loading libraries..."), CxString("DB"));
    EXPECT_EQ(Line(0), "Loading libraries...");
    EXPECT_EQ(Line(1), "DB");
    // "-" leaves its line as it is; an empty text clears it.
    application.ReportProgress(CxString("-"), CxString(""));
    EXPECT_EQ(Line(0), "Loading libraries...");
    EXPECT_EQ(Line(1), "");

    editor->CloseSplash();
    EXPECT_EQ(editor->SplashLayer(), nullptr);
    EXPECT_EQ(window->CountLayers(), 0);
    // Reports after the close go nowhere.
    application.ReportProgress(CxString("Late"), CxString("-"));
    EXPECT_EQ(Line(0), "(none)");
}

TEST_F(EditorWindow, ThePreviewInstrumentStageShowsOnTheSplashAndIsReportedDone) {
    std::vector<std::pair<std::string, int32>> reports;
    editor->InitializePreviewInstruments(
        [&](const char* text, int32 kind) { reports.emplace_back(text != nullptr ? text : "(null)", kind); });
    EXPECT_EQ(Line(0), "Initializing Preview Instruments...");
    EXPECT_EQ(Line(1), "");
    EXPECT_EQ(reports, (std::vector<std::pair<std::string, int32>>{{"Initializing preview instruments", 0},
                                                                   {"(null)", 1}}));
}

// Before the pages are built the window holds none of the lists the refreshers fill: each does nothing
// and leaves the view lock free for the next holder.
TEST_F(EditorWindow, RefreshersWithoutTheirListsDoNothingAndLeaveTheLockFree) {
    UIView* root = window->RootView();
    editor->RefreshSoundFontList();
    editor->RefreshPluginList();
    editor->RefreshAppearanceList();
    editor->RefreshInstrumentPickers();
    std::atomic<bool> locked{false};
    std::thread other([&] {
        if (window->ViewLock().try_lock_for(std::chrono::seconds(5))) {
            locked = true;
            window->ViewLock().unlock();
        }
    });
    other.join();
    EXPECT_TRUE(locked);
    EXPECT_EQ(window->RootView(), root);
    EXPECT_EQ(window->FindView("SF2list"), nullptr);
}

// The bridge's thread tells the main window of the host's signature and sample rate: one 'host' each,
// with its one field.
TEST_F(EditorWindow, TheHostsSignatureAndSampleRateArePostedToTheWindow) {
    struct Seen {
        std::mutex mutex;
        std::vector<std::pair<std::string, int32>> fields;
    } seen;
    window->AddHandler(
        FourCC("host"),
        [](void* cookie, CxMessage* message) {
            auto* out = static_cast<Seen*>(cookie);
            std::lock_guard<std::mutex> guard(out->mutex);
            for (const char* field : {"sig", "srate"})
                if (int32 value = 0; message->FindInt32(field, &value) == kCxOk)
                    out->fields.emplace_back(field, value);
            return true;
        },
        &seen);
    std::thread bridge([] {
        VARNEditor::PostHostSignature(3);
        VARNEditor::PostHostSampleRate(44100);
    });
    bridge.join();
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        std::lock_guard<std::mutex> guard(seen.mutex);
        return seen.fields.size() >= 2;
    }));
    std::lock_guard<std::mutex> guard(seen.mutex);
    EXPECT_EQ(seen.fields, (std::vector<std::pair<std::string, int32>>{{"sig", 3}, {"srate", 44100}}));
}

// Loaders close the panel from their own threads while the window thread may be showing the next one
// and the animation thread fading one out: the close must never reach a freed layer (ASan watches) and
// no panel may be left behind once the last close has run.
TEST_F(EditorWindow, ClosingThePanelFromAnotherThreadWhileTheWindowShowsOneIsSafe) {
    editor->CloseSplash();
    CxManualClock clock;
    struct Shown {
        VARNEditor* editor = nullptr;
        std::atomic<int32> count{0};
        std::atomic<UILayer*> layer{nullptr};
    } shown;
    shown.editor = editor.get();
    window->AddHandler(
        FourCC("tsPN"),
        [](void* cookie, CxMessage*) {
            auto* out = static_cast<Shown*>(cookie);
            const bool autoClose = out->count.load() % 2 == 0;
            out->editor->ShowMessagePanel(0xFF88AAEE, 8, 10, "Loading Phrases...", 12, 0xFF000000,
                                          "Please wait.", 8, 0xFF000000, autoClose);
            out->layer.store(out->editor->MessagePanelLayer());
            out->count.fetch_add(1);
            return true;
        },
        &shown);
    for (int32 round = 0; round < 24; ++round) {
        CxMessage show(FourCC("tsPN"));
        ASSERT_EQ(window->PostMessage(&show), kCxOk);
        // Closes race the show on the window thread and, every other round, its fade-out.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (shown.count.load() <= round && std::chrono::steady_clock::now() < limit) {
            editor->CloseMessagePanel();
            clock.Advance(400000);
        }
        ASSERT_EQ(shown.count.load(), round + 1);
        editor->CloseMessagePanel();
        EXPECT_EQ(editor->MessagePanelLayer(), nullptr) << "round " << round;
        EXPECT_EQ(editor->MessagePanelText(), nullptr) << "round " << round;
        EXPECT_FALSE(window->HasLayer(shown.layer.load())) << "round " << round;
    }
    editor->SetStatusText("after the closes");
    EXPECT_TRUE(UIDriver::WaitIdle(window));
}

// Notices shown one after the other never lie on each other: each still shown has the next one under it,
// and where the window has no room left below, the one before gives way.
TEST_F(EditorWindow, NoticesShownTogetherDoNotCoverEachOther) {
    editor->CloseSplash();
    CxManualClock clock;
    const int32 before = window->CountLayers();
    const auto frameOf = [&](UILayer* layer) {
        const UIView* view = window->GetLayerInfo(layer, nullptr, nullptr, nullptr, nullptr);
        return view != nullptr ? view->Frame() : CxRect();
    };
    editor->ShowMessagePanel(0xFF88AAEE, 8, 10, "Loading Track Templates...", 12, 0xFF000000, "Please wait.",
                             8, 0xFF000000, false);
    UILayer* first = editor->MessagePanelLayer();
    ASSERT_NE(first, nullptr);
    const CxRect firstFrame = frameOf(first);
    editor->ShowAlert("Save Error. Error When Exporting Text!");
    UILayer* second = editor->MessagePanelLayer();
    ASSERT_EQ(window->CountLayers(), before + 2);
    EXPECT_TRUE(window->HasLayer(first));
    const CxRect secondFrame = frameOf(second);
    EXPECT_GE(secondFrame.top, firstFrame.top + firstFrame.Height());
    // The window's own notices take their places among the panels.
    window->ShowWarningNotice("Nothing to drag!");
    ASSERT_EQ(window->CountLayers(), before + 3);
    const CxRect thirdFrame = frameOf(window->LayerAt(window->CountLayers() - 1));
    EXPECT_GE(thirdFrame.top, secondFrame.top + secondFrame.Height());
    // Until the window's bottom: then the notice before goes, and the new one is shown whole.
    for (int32 i = 0; i < 40; ++i) {
        if (i % 3 == 0)
            window->ShowNotice("Chord preview instrument not found.");
        editor->ShowInfoAlert("Panic! All sounds muted.");
    }
    const CxRect client = window->Bounds();
    EXPECT_LT(window->CountLayers(), before + 40);
    for (int32 i = 0; i < window->CountLayers(); ++i) {
        const CxRect frame = frameOf(window->LayerAt(i));
        EXPECT_LE(frame.top + frame.Height(), client.Height()) << i;
        for (int32 j = i + 1; j < window->CountLayers(); ++j) {
            const CxRect other = frameOf(window->LayerAt(j));
            const bool apart =
                frame.top + frame.Height() <= other.top || other.top + other.Height() <= frame.top;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    }
    ASSERT_NE(editor->MessagePanelText(), nullptr);
    EXPECT_STREQ(editor->MessagePanelText()->Text(), "Panic! All sounds muted.");
}

TEST_F(EditorWindow, APanelsRecordsGoWithItsLayerSoLateTextsReachNoDeletedView) {
    editor->CloseSplash();
    CxManualClock clock;
    editor->ShowMessagePanel(0xFF88AAEE, 8, 10, "Loading Track Templates...", 12, 0xFF000000, "Please wait.",
                             8, 0xFF000000, false);
    ASSERT_NE(editor->MessagePanelLayer(), nullptr);
    ASSERT_NE(editor->MessagePanelDetail(), nullptr);
    editor->SetStatusText("Loading Phrases...");
    editor->SetHintText("3 of 9");
    EXPECT_STREQ(editor->MessagePanelText()->Text(), "Loading Phrases...");
    EXPECT_STREQ(editor->MessagePanelDetail()->Text(), "3 of 9");
    editor->CloseMessagePanel();
    EXPECT_EQ(editor->MessagePanelLayer(), nullptr);
    EXPECT_EQ(editor->MessagePanelText(), nullptr);
    editor->CloseMessagePanel();
    editor->SetStatusText("after the close");

    // A notice fades out by itself after 0.3 + 3 + 0.5 s; a long one stays 6 s.
    editor->ShowAlert("File open error.");
    UILayer* notice = editor->MessagePanelLayer();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(editor->MessagePanelDetail(), nullptr);
    clock.Advance(3700000);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return window->HasLayer(notice) && editor->MessagePanelLayer() == notice; }));
    clock.Advance(200000);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->MessagePanelLayer() == nullptr; }));
    EXPECT_FALSE(window->HasLayer(notice));
    editor->SetStatusText("after the fade");
    editor->SetHintText("after the fade");

    editor->ShowInfoAlert(std::string(101, 'x').c_str());
    UILayer* longNotice = editor->MessagePanelLayer();
    clock.Advance(3900000);
    EXPECT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_TRUE(window->HasLayer(longNotice));
    clock.Advance(3000000);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->MessagePanelLayer() == nullptr; }));
}

// A notice closed by its loader or fading out by itself takes no edit with it: a chord name being typed
// while "Error loading composition!" fades stays open with what was typed, unheard.
TEST_F(EditorWindow, ANoticeGoingLeavesAnOpenEditOpen) {
    editor->CloseSplash();
    CxManualClock clock;
    std::atomic<int32> ended{0};
    window->StartTextEdit(
        CxRect(20, 30, 220, 50), "Xq", [&](CxString, bool) { ended.fetch_add(1); }, nullptr, false, nullptr,
        false);
    ASSERT_EQ(window->TextEditState(), UIWindow::kTextEditOpen);
    editor->ShowMessagePanel(0xFF88AAEE, 8, 10, "Loading Track Templates...", 12, 0xFF000000, "Please wait.",
                             8, 0xFF000000, false);
    editor->CloseMessagePanel();
    editor->ShowAlert("Error loading composition!");
    UILayer* notice = editor->MessagePanelLayer();
    ASSERT_NE(notice, nullptr);
    clock.Advance(4000000);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !window->HasLayer(notice); }));
    EXPECT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(window->TextEditState(), UIWindow::kTextEditOpen);
    EXPECT_EQ(ended.load(), 0);
    window->EndTextEdit(false);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return ended.load() == 1; }));
}

TEST_F(EditorWindow, TheMixerThreadRunsOnlyForAMeterAndEndsAtOnce) {
    // Created waiting: no round runs before the pages resume it, nor without a meter to feed.
    std::atomic<int32> fed{0};
    editor->SetOutputPeaksHandler([&](float, float) { fed.fetch_add(1); });
    EXPECT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(editor->MixerTurns(), 0);
    editor->ResumeMixer();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return fed.load() >= 2; }));
    editor->SetOutputPeaksHandler(nullptr);
    const int64 turns = editor->MixerTurns();
    EXPECT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_LE(editor->MixerTurns(), turns + 1);
    // The destructor's stop ends the thread without waiting for a round.
    editor.reset();
    EXPECT_EQ(UIWindow::FindByName("editorwindow"), nullptr);
}

} // namespace
