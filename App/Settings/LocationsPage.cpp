/*
 * Builds the page of folder rows, MIDI conversion and plug-in application choice, and carries out
 * its actions through the callbacks and pointers of LocationsPageHost. Presses and typed paths
 * travel as window messages to LocationsMessageReceived, which works only after AttachedToWindow
 * has registered it. A conversion runs on a worker thread; mBusy, mClosing and the mAgain fields,
 * changed under mAgainLock, decide whether a press starts a run, is kept for a second one or is
 * dropped. mWorkerLock guards the thread object itself. The destructor stops the messages first
 * and then waits for the worker.
 */
#include "App/Settings/LocationsPage.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"

#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/Utf8Text.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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

// The radio group flags of the widget set: a group that reaches into sibling containers, and one taken
// from the grandparent.
constexpr uint32 kRadioNestedFlag = 0x400;
constexpr uint32 kRadioGrandparentFlag = 0x100;
// The codes registered on attaching and removed on destruction. A new message needs an entry here
// as well as a branch in LocationsMessageReceived, otherwise it never arrives there.
constexpr uint32 kHandledCodes[] = {
    LocationsPage::kConvertMessage,           LocationsPage::kThisApplicationMessage,
    LocationsPage::kOtherApplicationMessage,  LocationsPage::kBrowseApplicationMessage,
    LocationsPage::kChosenApplicationMessage, LocationsPage::kFolderEnteredMessage,
    LocationsPage::kBrowseFolderMessage,      LocationsPage::kChosenFolderMessages[0],
    LocationsPage::kChosenFolderMessages[1],  LocationsPage::kChosenFolderMessages[2]};
struct FolderRowText {
    const char* fieldName;
    const char* browseName;
    const char* help;
    const char* title;
};
// Indexed by the library number, like mFolderFields and mFolderBrowse, so the order has to follow
// kPhrases, kRhythms and kTemplates.
constexpr FolderRowText kFolderRowTexts[LocationsPage::kFolderRows] = {
    {"custphrpath", "browsephr", "Custom phrases location", "Select a directory to store custom phrases"},
    {"custrhytpath", "browserhyt", "Custom rhythms location", "Select a directory to store custom rhythms"},
    {"tracktplpath", "browsetpl", "Track templates location", "Select a directory to store track templates"},
};

// A Browse button: the folder icon on a square face one text line high; the label stays as its text for
// the tooltip's owner and the tests.
UIControl* FolderIconButton(UIControl* button) {
    constexpr int32 kIconSide = 22;
    button->SetSizeLimits(10, 300, 10, 50, kFixedWeight, 0);
    button->SetFaceStyle(UIControl::kFaceImageButton);
    button->SetIcon(FourCC("fold"), UIControl::kRoleButtonText, kIconSide);
    button->AddSizeRule(UIView::kRuleFixedWidth | UIView::kRuleFixedHeight,
                        CxFontEngine::Instance()->LineBoxHeight(nullptr, nullptr));
    return button;
}

// An empty view whose smallest and largest sizes are equal, which pins it to the given width and
// height.
UIView* Gap(float width, float height, float weight) {
    auto* gap = new UIView(UIView::kKindNone, "gap", 0, 0);
    gap->SetSizeLimits(width, width, height, height, weight, 0);
    return gap;
}

} // namespace

// The host is moved into mHost before the body runs, because FolderRow and BuildApplicationSection
// read their starting texts from it. No window is known yet, so Enter in a field posts nothing
// until the page is attached.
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
    // Relative notes are on at first, the same value StartConversion falls back to when it cannot
    // read the box.
    mRelativeBox->SetValue(1);
    auto* convertRow = new UIView(kKindRow, "midiconvrow", 0, 0);
    convertRow->SetSpacing(kDefaultSpacing);
    convertRow->AddChildren(Gap(24, 1, kFixedWeight), mConvertButton, mGroupField, mRelativeBox);

    // The rest of the tab stays empty below the sections.
    auto* rest = new UIView(kKindNone, "rest", 0, 0);
    rest->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0);
    column->AddChildren(Gap(1, 16, kFixedWeight),
                        new UITextView("Custom Phrases:", nullptr, kLabelStyle, true), FolderRow(kPhrases),
                        convertRow, Gap(1, 10, kFixedWeight));
    column->AddChildren(Gap(1, 16, kFixedWeight),
                        new UITextView("Custom Rhythm Patterns:", nullptr, kLabelStyle, true),
                        FolderRow(kRhythms), Gap(1, 10, kFixedWeight));
    column->AddChildren(Gap(1, 16, kFixedWeight),
                        new UITextView("Track Templates:", nullptr, kLabelStyle, true), FolderRow(kTemplates),
                        Gap(1, 10, kFixedWeight), BuildApplicationSection(), rest);
    AddChildren(Gap(8, 1, 0), column, Gap(8, 1, 0));
}

// Makes one library's row and files its two controls under the library number, where FolderField,
// FolderBrowse and ShowFolder look them up.
UIView* LocationsPage::FolderRow(int32 library) {
    const FolderRowText& texts = kFolderRowTexts[library];
    // The three Browse buttons share one code, so the message has to carry the number of its row.
    CxMessage pressed(kBrowseFolderMessage);
    pressed.AddInt32("library", library);
    UIControl* browse =
        FolderIconButton(new UIControl(CxRect(0, 0, 1, 1), texts.browseName, "Browse...", &pressed, nullptr));
    auto* field = new UITextControlWin32(CxRect(0, 0, 490, 0), texts.fieldName, nullptr, 0, kFieldFlags,
                                         static_cast<const CxMessage*>(nullptr));
    field->SetSizeLimits(10, 600, 10, 50, 1.0f, 0);
    field->SetHelpText(texts.help);
    if (mHost.folder)
        field->SetText(mHost.folder(library).c_str());
    // Enter arrives on the window thread, which must not wait for a loader: the looper makes the change.
    field->SetEnterCallback([this, library](UITextControlWin32* typed) {
        const std::string text = typed->TextString().Text();
        // Loaded when Enter arrives, since the row is built before there is a window. An empty
        // text is dropped as well, so clearing a field does not change the folder.
        UIWindow* window = mWindow.load();
        if (text.empty() || window == nullptr)
            return;
        CxMessage entered(kFolderEnteredMessage);
        entered.AddInt32("library", library);
        entered.AddString("file", text.c_str());
        window->PostMessage(&entered);
    });
    mFolderFields[library] = field;
    mFolderBrowse[library] = browse;
    auto* row = new UIView(kKindRow, nullptr, 0, 0);
    row->SetSizeLimits(1, 6000, 1, 30, 0, 0);
    row->SetSpacing(kDefaultSpacing);
    row->AddChildren(browse, field);
    return row;
}

// Null for a number outside the rows, which ShowFolder relies on to ignore a wrong library.
UITextControlWin32* LocationsPage::FolderField(int32 library) const {
    return library >= 0 && library < kFolderRows ? mFolderFields[library] : nullptr;
}

UIControl* LocationsPage::FolderBrowse(int32 library) const {
    return library >= 0 && library < kFolderRows ? mFolderBrowse[library] : nullptr;
}

// Brings a field up to date with the host's folder. Without a window the text is set directly;
// with one it is set only under the view lock, and when the lock is refused the field keeps its
// old text.
void LocationsPage::ShowFolder(int32 library) {
    UITextControlWin32* field = FolderField(library);
    UIWindow* window = mWindow.load();
    if (field == nullptr || !mHost.folder)
        return;
    // Asked before the views are locked, so the host's callback does not run under that lock.
    const std::string text = mHost.folder(library);
    if (window == nullptr) {
        field->SetText(text.c_str());
    } else if (window->LockViews()) {
        field->SetText(text.c_str());
        window->UnlockViews();
    }
}

UIView* LocationsPage::BuildApplicationSection() {
    auto* section = new UIView(kKindColumn, "appsection", 0, 0);
    // Without a setting to read, the page shows this application as chosen; any value but 0 means
    // the same.
    const bool own = mHost.useThisApplication == nullptr || *mHost.useThisApplication != 0;
    auto* thisOne = new UICheckBox("Use this application", kThisApplicationMessage, nullptr, true);
    thisOne->SetName("usethisapp");
    thisOne->SetHelpText("The Vellatone VST plug-in will connect to this standalone application");
    auto* other = new UICheckBox("Use other application: ", kOtherApplicationMessage, nullptr, true);
    other->SetName("useotherapp");
    other->SetHelpText("The Vellatone VST plug-in can use another version of the Vellatone application.\n"
                       "Please set the path to the application to be used.");
    // One radio group over two containers: the first reaches into its siblings, the second takes its
    // group from its row's parent.
    thisOne->SetFlags(thisOne->Flags() | kRadioNestedFlag);
    other->SetFlags(other->Flags() | kRadioGrandparentFlag);
    thisOne->SetValue(own ? 1 : 0);
    other->SetValue(own ? 0 : 1);
    mApplicationBrowse =
        FolderIconButton(new UIControl("browseapp", "Browse...", kBrowseApplicationMessage, nullptr));
    mApplicationField = new UITextControlWin32(CxRect(0, 0, 490, 0), "otherapppath", nullptr, 0, kFieldFlags,
                                               static_cast<const CxMessage*>(nullptr));
    // It gives way in a narrow window rather than widen every page of the tabs.
    mApplicationField->SetSizeLimits(10, 600, 10, 50, 1.0f, 0);
    mApplicationField->SetHelpText("Path to standalone executable used by the VST plug-in");
    if (mHost.otherApplication != nullptr)
        mApplicationField->SetText(mHost.otherApplication->c_str());
    // As the folder rows: the path the looper keeps and writes is changed there, not on the window thread
    // that brings Enter.
    mApplicationField->SetEnterCallback([this](UITextControlWin32* field) {
        const std::string text = field->TextString().Text();
        UIWindow* window = mWindow.load();
        if (text.empty() || window == nullptr)
            return;
        // A typed path uses the message of a chosen one, so both end in SetOtherApplication.
        CxMessage entered(kChosenApplicationMessage);
        entered.AddString("file", text.c_str());
        window->PostMessage(&entered);
    });
    // The path can be edited only while the other application is chosen; ChooseApplication keeps
    // this up after each switch.
    mApplicationField->SetEnabled(!own);
    mApplicationBrowse->SetEnabled(!own);
    auto* row = new UIView(kKindRow, "otherapprow", 0, 0);
    row->SetSpacing(kDefaultSpacing);
    row->AddChildren(other, mApplicationBrowse, mApplicationField);
    section->AddChildren(
        Gap(1, 16, kFixedWeight),
        new UITextView("Application binary used by the Vellatone VST plug-in:", nullptr, kLabelStyle, true),
        thisOne, row, Gap(1, 10, kFixedWeight));
    return section;
}

std::string LocationsPage::CutPath(const std::string& text) {
    return CutText(text, kPathLimit);
}

// The limit counts bytes, and a text of exactly that many is returned unchanged.
std::string LocationsPage::CutText(const std::string& text, size_t limit) {
    if (text.size() <= limit)
        return text;
    // Stray continuation bytes count one each, so a malformed path is never cut to nothing.
    const int32 length = static_cast<int32>(std::min<size_t>(text.size(), INT32_MAX));
    return text.substr(0, Utf8Text::CutLength(text.data(), length, static_cast<int32>(limit)));
}

// Writes the other application's path to the file, replacing what it held. Does nothing when the
// host gives no file name or no path string.
void LocationsPage::WriteApplicationFile() const {
    if (mHost.applicationFile.empty() || mHost.otherApplication == nullptr)
        return;
    // Failures are not reported: the plug-in then starts this program.
    if (FILE* file = std::fopen(mHost.applicationFile.c_str(), "wb")) {
        // One byte more than the text, so the terminating zero is written too; an empty path still
        // gives a file of one byte.
        std::fwrite(mHost.otherApplication->c_str(), 1, mHost.otherApplication->size() + 1, file);
        std::fclose(file);
    }
}

// Cuts the path first and then uses the stored result for both the field and the file, so the
// three hold the same text.
void LocationsPage::SetOtherApplication(const std::string& path) {
    if (mHost.otherApplication == nullptr)
        return;
    *mHost.otherApplication = CutPath(path);
    if (mApplicationField != nullptr)
        mApplicationField->SetText(mHost.otherApplication->c_str());
    WriteApplicationFile();
}

// Switches between the two applications. The file exists for the other application only: choosing
// this one removes it, choosing the other writes it again from the path that was kept meanwhile.
void LocationsPage::ChooseApplication(bool own) {
    if (mHost.useThisApplication != nullptr)
        *mHost.useThisApplication = own ? 1 : 0;
    mApplicationField->SetEnabled(!own);
    mApplicationBrowse->SetEnabled(!own);
    if (own) {
        if (!mHost.applicationFile.empty())
            std::remove(mHost.applicationFile.c_str());
        return;
    }
    // The first switch with no path yet starts from the host's own path. SetOtherApplication
    // writes the file itself, hence the else.
    if (mHost.otherApplication != nullptr && mHost.otherApplication->empty())
        SetOtherApplication(mHost.ownPath);
    else
        WriteApplicationFile();
}

// The order matters. The handlers go first, so that no message starts another conversion after the
// wait. mStopping is set before WaitIdle, or a remembered press would make the worker run once
// more while the destructor waits. The join cannot be left out, as the worker uses this object
// until it returns; a conversion in progress is not cut short.
LocationsPage::~LocationsPage() {
    if (UIWindow* window = mWindow.load())
        for (const uint32 code : kHandledCodes)
            window->RemoveHandler(code, &LocationsPage::LocationsMessageReceived, this);
    // A conversion that is still running shows nothing more over a window that is going.
    mStopping.store(true);
    WaitIdle();
}

void LocationsPage::AttachedToWindow(UIWindow* window) {
    UIPanelView::AttachedToWindow(window);
    // Only the first window counts: a null one or a later call changes nothing, so each handler is
    // registered once and the destructor removes it from that same window.
    if (window == nullptr || mWindow.load() != nullptr)
        return;
    for (const uint32 code : kHandledCodes)
        window->AddHandler(code, &LocationsPage::LocationsMessageReceived, this);
    // Stored after the handlers are in place, so the Enter callbacks cannot post a message that
    // nobody handles yet.
    mWindow.store(window);
}

// Returns once no worker is left; with none started, or one already joined, it returns at once.
// The worker's loop and Convert take mAgainLock but not mWorkerLock, so holding the latter during
// the join does not block them. It must not be called from the worker, since a thread cannot join
// itself.
void LocationsPage::WaitIdle() {
    std::lock_guard<std::mutex> hold(mWorkerLock);
    if (mWorker.joinable())
        mWorker.join();
}

// True means that the code belongs to this page, even when the message lacked a usable value or
// the host has no callback for it. False is left for a null message and foreign codes.
bool LocationsPage::LocationsMessageReceived(void* cookie, CxMessage* message) {
    if (message == nullptr)
        return false;
    auto* page = static_cast<LocationsPage*>(cookie);
    switch (message->what) {
    case kConvertMessage:
        page->StartConversion();
        return true;
    case kThisApplicationMessage:
    case kOtherApplicationMessage:
        page->ChooseApplication(message->what == kThisApplicationMessage);
        return true;
    case kBrowseApplicationMessage:
        if (page->mHost.chooseApplication)
            page->mHost.chooseApplication(
                page->mHost.otherApplication != nullptr ? *page->mHost.otherApplication : std::string());
        return true;
    case kFolderEnteredMessage:
    case kBrowseFolderMessage: {
        int32 library = -1;
        message->FindInt32("library", &library);
        // The number indexes kFolderRowTexts and the host's folders, so one outside the rows goes
        // no further.
        if (library < 0 || library >= kFolderRows)
            return true;
        const char* file = nullptr;
        if (message->what == kBrowseFolderMessage) {
            if (page->mHost.chooseFolder)
                page->mHost.chooseFolder(library, page->mHost.folder ? page->mHost.folder(library) : "",
                                         kFolderRowTexts[library].title);
        } else if (message->FindString("file", &file) == kCxOk && file != nullptr && file[0] != '\0' &&
                   page->mHost.changeFolder) {
            // The last argument tells the two ways apart: true for a path typed into the field,
            // false for one that arrives in a kChosenFolderMessages message.
            page->mHost.changeFolder(library, file, true);
        }
        return true;
    }
    case kChosenApplicationMessage: {
        const char* file = nullptr;
        if (message->FindString("file", &file) == kCxOk && file != nullptr && file[0] != '\0')
            page->SetOtherApplication(file);
        return true;
    }
    default:
        // These messages carry no library number: the position of the code in
        // kChosenFolderMessages is the number.
        for (int32 library = 0; library < kFolderRows; ++library) {
            const char* file = nullptr;
            if (message->what != kChosenFolderMessages[library])
                continue;
            if (message->FindString("file", &file) == kCxOk && file != nullptr && file[0] != '\0' &&
                page->mHost.changeFolder)
                page->mHost.changeFolder(library, file, false);
            return true;
        }
        return false;
    }
}

// Starts a conversion, or deals with a press made while one runs. During the work a press is
// dropped; once the worker is closing the panel it is remembered and run by the same worker. mBusy
// is set before the thread exists, so a second press cannot start another.
void LocationsPage::StartConversion() {
    if (!mHost.convert)
        return;
    // The options as they stand when the button was pressed, read under the view lock.
    std::string group;
    // These values stand when there is no window or its views cannot be locked: no group, relative
    // notes.
    bool relative = true;
    UIWindow* window = mWindow.load();
    if (window != nullptr && window->LockViews()) {
        group = mGroupField->TextString().Text();
        relative = mRelativeBox->Value() != 0;
        window->UnlockViews();
    }
    {
        // Testing and setting mBusy share this lock with the end of the worker's loop. Otherwise a
        // press could be remembered just after the worker had looked at mAgain for the last time,
        // and would be lost.
        std::lock_guard<std::mutex> again(mAgainLock);
        if (mBusy.load()) {
            if (mClosing && !mStopping.load()) {
                // One press is remembered, not a queue: a second one in the same phase replaces
                // the options of the first, and a single further run follows.
                mAgain = true;
                mAgainGroup = group;
                mAgainRelative = relative;
            }
            return;
        }
        mBusy.store(true);
    }
    std::lock_guard<std::mutex> hold(mWorkerLock);
    // A finished worker has returned: joining it takes no time.
    if (mWorker.joinable())
        mWorker.join();
    // The lambda holds its own copies of the options and is mutable because a repeated run
    // overwrites them.
    mWorker = std::thread([this, group, relative]() mutable {
        pthread_setname_np(pthread_self(), "async");
        for (;;) {
            Convert(group, relative);
            // Held to the end of the pass, so clearing mClosing and deciding about mAgain are one
            // step to StartConversion. If a press came during closing, mAgain is true: its options
            // are copied, mBusy stays true and Convert runs again. If none came, mBusy becomes
            // false before the thread ends, and the next press may start a new one.
            std::lock_guard<std::mutex> again(mAgainLock);
            mClosing = false;
            // When the page is going, a remembered press is discarded with the run that just
            // ended.
            if (!mAgain || mStopping.load()) {
                mAgain = false;
                mBusy.store(false);
                return;
            }
            mAgain = false;
            group = mAgainGroup;
            relative = mAgainRelative;
        }
    });
}

// One run on the worker thread: shows the waiting text, then each file the host reports, then the
// number added, and after a pause clears the panel with empty texts.
void LocationsPage::Convert(const std::string& group, bool relative) {
    // mStopping is tested at every call, so the panel falls silent in the middle of a run while
    // the host's conversion goes on to its end.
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
    // Skips the pause when the page is going, so the destructor does not wait for a text that is
    // no longer shown.
    if (mStopping.load())
        return;
    // A host may supply its own wait; without one the worker sleeps for the same time.
    if (mHost.pause)
        mHost.pause(kFinishedMilliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(kFinishedMilliseconds));
    {
        // Set before the panel is cleared: a press made as soon as the panel disappears finds
        // mBusy still true, and only mClosing gets it remembered instead of dropped.
        std::lock_guard<std::mutex> again(mAgainLock);
        mClosing = true;
    }
    panel("", "");
}
