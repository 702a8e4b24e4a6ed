#include "App/Settings/LocationsPage.h"

#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <utility>

namespace {

constexpr uint32 kWindowBackground = 0xF00000;
constexpr uint32 kLabelStyle = 0xF30000;
constexpr uint32 kFieldFlags = 0x4E3;
constexpr float kFixedWeight = -2.0f;
constexpr const char* kConvertHelp =
    "You can convert MIDI files to phrases if placed in the\ncustom phrases directory. It is advised to use "
    "short\nMIDI files with just one track, but multiple tracks can be used too.";
constexpr const char* kGroupHelp = "Optional group that you can set for the converted phrases";

UIView* Gap(float width, float height, float weight) {
    auto* gap = new UIView(UIView::kKindNone, "gap", 0, 0);
    gap->SetSizeLimits(width, width, height, height, weight, 0);
    return gap;
}

} // namespace

LocationsPage::LocationsPage(LocationsPageHost host)
    : UIPanelView(CxRect(0, 0, 100, 100), "proot", kWindowBackground, 0), mHost(std::move(host)) {
    SetKind(kKindRow);
    // The page fills its tab.
    SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0);
    auto* column = new UIView(kKindColumn, "column", 1.0f, 0);
    column->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0);

    mConvertButton = new UIControl("midiconv", "Convert MIDI Files To Phrases", kConvertMessage, nullptr);
    mConvertButton->SetSizeLimits(10, 300, 10, 50, kFixedWeight, 0);
    mConvertButton->SetHelpText(kConvertHelp);
    mGroupField = new UITextControlWin32(CxRect(0, 0, 120, 0), "midiconvgrp", "Group:", -1, kFieldFlags,
                                         static_cast<const CxMessage*>(nullptr));
    mGroupField->SetSizeLimits(10, 600, 10, 50, kFixedWeight, 0);
    mGroupField->SetHelpText(kGroupHelp);
    mRelativeBox = new UICheckBox("Convert To Relative Notes", uint32(0), nullptr, false);
    mRelativeBox->SetName("midiconv2rel");
    mRelativeBox->SetValue(1);
    auto* convertRow = new UIView(kKindRow, "midiconvrow", 0, 0);
    convertRow->SetSpacing(kDefaultSpacing);
    convertRow->AddChildren(Gap(24, 1, kFixedWeight), mConvertButton, mGroupField, mRelativeBox);

    // The rest of the tab stays empty below the sections.
    auto* rest = new UIView(kKindNone, "rest", 0, 0);
    rest->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0);
    column->AddChildren(Gap(1, 16, kFixedWeight),
                        new UITextView("Custom Phrases:", nullptr, kLabelStyle, true), convertRow,
                        Gap(1, 10, kFixedWeight), rest);
    AddChildren(Gap(8, 1, 0), column, Gap(8, 1, 0));
}

LocationsPage::~LocationsPage() {
    if (UIWindow* window = mWindow.load())
        window->RemoveHandler(kConvertMessage, &LocationsPage::HandleMessage, this);
    // A conversion that is still running shows nothing more over a window that is going.
    mStopping.store(true);
    WaitIdle();
}

void LocationsPage::AttachedToWindow(UIWindow* window) {
    UIPanelView::AttachedToWindow(window);
    if (window == nullptr || mWindow.load() != nullptr)
        return;
    window->AddHandler(kConvertMessage, &LocationsPage::HandleMessage, this);
    mWindow.store(window);
}

void LocationsPage::WaitIdle() {
    std::lock_guard<std::mutex> hold(mWorkerLock);
    if (mWorker.joinable())
        mWorker.join();
}

bool LocationsPage::HandleMessage(void* cookie, CxMessage* message) {
    if (message == nullptr || message->what != kConvertMessage)
        return false;
    static_cast<LocationsPage*>(cookie)->StartConversion();
    return true;
}

void LocationsPage::StartConversion() {
    if (!mHost.convert || mBusy.exchange(true))
        return;
    // The options as they stand when the button was pressed, read under the view lock.
    std::string group;
    bool relative = true;
    UIWindow* window = mWindow.load();
    if (window != nullptr && window->LockViews()) {
        group = mGroupField->TextString().Text();
        relative = mRelativeBox->Value() != 0;
        window->UnlockViews();
    }
    std::lock_guard<std::mutex> hold(mWorkerLock);
    // A finished worker has returned: joining it takes no time.
    if (mWorker.joinable())
        mWorker.join();
    mWorker = std::thread([this, group, relative] {
        pthread_setname_np(pthread_self(), "async");
        Convert(group, relative);
        mBusy.store(false);
    });
}

void LocationsPage::Convert(const std::string& group, bool relative) {
    auto panel = [this](const char* text, const char* detail) {
        if (mHost.messagePanel && !mStopping.load())
            mHost.messagePanel(text, detail);
    };
    panel(kConvertingText, kWaitText);
    const int32 added = mHost.convert(
        group, relative, [&](const char* file) { panel(kConvertingText, file != nullptr ? file : ""); });
    char finished[96];
    std::snprintf(finished, sizeof(finished), kFinishedFormat, int(added));
    panel(kConvertingText, finished);
    if (mStopping.load())
        return;
    if (mHost.pause)
        mHost.pause(kFinishedMilliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(kFinishedMilliseconds));
    panel("", "");
}
