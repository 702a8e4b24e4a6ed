/*
 * Builds the support page and connects its buttons to an update service, the mail and web openers
 * of the host, and the release notes. Presses and check results both arrive as window messages at
 * Handle, which passes them to the On... methods or opens an address. The service reports through
 * Deliver, which posts to the window or parks the result until AttachedToWindow has one. One mutex
 * guards the service and another the parked result. Methods copy what they need from the service
 * under its lock and touch views or call the host after releasing it.
 */
#include "App/Settings/SupportPage.h"

#include "App/Settings/ReleaseNotes.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"
#include "net/SupportMail.h"
#include "net/UpdateChecker.h"

#include <cstdio>
#include <strings.h>
#include <utility>

namespace {

constexpr uint32 kWindowBackground = 0xF00000;
constexpr uint32 kNormalText = 0xF30000;
constexpr uint32 kSeparatorColor = 0xFF7A7A7A;
constexpr uint32 kHeadingColor = 0xFFF9D190;
constexpr uint32 kContinuationColor = 0xFF90D1F9;

// AttachedToWindow registers these codes and the destructor removes them, so both must walk this
// one list. A new case in Handle is not reached until its code is added here. The credits,
// tutorial and full history buttons send codes that are not in it, so this page does not act on
// them.
constexpr uint32 kHandledMessages[] = {SupportPage::kCheckMessage,          SupportPage::kBugReportMessage,
                                       SupportPage::kFeatureRequestMessage, SupportPage::kForumMessage,
                                       SupportPage::kWikiMessage,           SupportPage::kSetIntervalMessage,
                                       UpdateService::kResultMessage};

constexpr const char* kIntervalHelp = "You can check for updates regularly.\nInternet connection is "
                                      "required.\nNo information is sent from your "
                                      "machine.";
constexpr const char* kWikiHelp = "Press this button to open your web browser with the Vellatone Wiki, which "
                                  "replaces the pdf manual.";
constexpr const char* kBugHelp = "Press this button to send us bug report in e-mail.\nPlease provide as much "
                                 "information as possible.\nScreenshots, crash dumps, screen capture ;) are "
                                 "welcome.";
constexpr const char* kFeatureHelp = "Press this button to request a feature in Vellatone.";
constexpr const char* kForumHelp = "Press this button to open the support forum in a web browser.";

UIView* Row(const char* name) {
    auto* row = new UIView(UIView::kKindRow, name, 0, 0);
    row->SetSpacing(UIView::kDefaultSpacing);
    return row;
}

// Minimum and maximum height are the same, which fixes the height while the width may stretch from
// 1 to 6000.
UIView* Spacer(float height) {
    auto* spacer = new UIView(UIView::kKindNone, "spacer", 0, 0);
    spacer->SetSizeLimits(1, 6000, height, height, 0, 0);
    return spacer;
}

UIView* Separator() {
    auto* line = new UIPanelView(CxRect(0, 0, 1, 2), "separator", kSeparatorColor, 0);
    line->SetSizeLimits(1, 6000, 2, 2, 0, 0);
    return line;
}

UITextView* Label(const char* text, uint32 color) {
    return new UITextView(text, nullptr, color, true);
}

UIControl* Button(const char* name, const char* label, uint32 message, float minWidth, float maxWidth,
                  const char* help) {
    auto* button = new UIControl(name, label, message, nullptr);
    button->SetSizeLimits(minWidth, maxWidth, 10, 60, UIView::kWeightFixed, 0);
    button->SetHelpText(help);
    return button;
}

// The heading with the button that opens the whole list over the window.
UIView* History() {
    UIView* row = Row("historyheading");
    UITextView* heading = Label("[*1.2]History[/*]", kNormalText);
    heading->SetSizeLimits(1, 6000, -1, -1, UIView::kWeightFixed, 0.5f);
    row->AddChildren(heading,
                     Button("fullhistorybutton", "Full Version History", SupportPage::kFullHistoryMessage,
                            160, 2300, "Show every line of the version history in a panel."));
    return row;
}

// The result carries text markup for the label. snprintf cuts it at 255 characters, so a much
// longer name or version would lose the end of the line.
std::string VersionLine() {
    char text[256];
    std::snprintf(text, sizeof(text), "[f:Zuviv][*2]%s%s[/*][/f] Version %s built %s   ",
                  SupportPage::kProductName, "", SupportPage::kVersionText, SupportPage::kBuildDate);
    return text;
}

} // namespace

// mHost has to be filled before Build, which reads the interval from it. The service's callback
// captures this page's address, so the page must stay where it was constructed for as long as the
// service exists.
SupportPage::SupportPage(UpdateSettings settings, SupportPageHost host)
    : UIPanelView(CxRect(0, 0, 1, 1), "proot", kWindowBackground, 0), mHost(std::move(host)) {
    mService = std::make_unique<UpdateService>(std::move(settings),
                                               [this](const CxMessage& message) { Deliver(message); });
    Build();
}

SupportPage::~SupportPage() {
    {
        // The service goes before the rest of the page because its callback uses the page's window
        // pointer, pending message and mutex. Deliver does not take this lock, so a result
        // delivered meanwhile cannot block on it.
        std::lock_guard guard(mServiceMutex);
        mService.reset();
    }
    // Without a window no handler was ever added. Otherwise each is removed with the same code,
    // function and cookie it was added with.
    if (UIWindow* window = mWindow.load())
        for (uint32 code : kHandledMessages)
            window->RemoveHandler(code, &SupportPage::HandleMessage, this);
}

// A null store gives the defaults of UpdateSettings itself; with a store, each key that is not set
// falls back to the value passed beside it.
UpdateSettings SupportPage::ReadUpdateSettings(CxSettings* store) {
    UpdateSettings settings;
    if (store == nullptr)
        return settings;
    settings.host = store->GetString(UpdateSettings::kHostKey, UpdateSettings::kDefaultHost);
    settings.port = store->GetInt32(UpdateSettings::kPortKey, UpdateSettings::kDefaultPort);
    settings.path = store->GetString(UpdateSettings::kPathKey, UpdateSettings::kDefaultPath);
    settings.betaPath = store->GetString(UpdateSettings::kBetaPathKey, UpdateSettings::kDefaultBetaPath);
    settings.downloadUrl = store->GetString(UpdateSettings::kDownloadUrlKey, "");
    settings.wikiUrl = store->GetString(UpdateSettings::kWikiUrlKey, "");
    settings.forumUrl = store->GetString(UpdateSettings::kForumUrlKey, "");
    settings.supportEmail = store->GetString(UpdateSettings::kSupportEmailKey, "");
    return settings;
}

// Runs once, from the constructor, before there is a window. Only the views that later code needs
// are kept in members; the others are reachable just through the view tree.
void SupportPage::Build() {
    SetKind(kKindColumn)->SetSpacing(4)->SetInsets(16, 16, 16, 16);

    UIView* notice = Row("notice");
    UITextView* legal = Label(kLegalNotice, kNormalText);
    legal->SetSizeLimits(1, 6000, -1, -1, kWeightFixed, 0.5f);
    notice->AddChildren(legal, Button("credits", "More © ", kCreditsMessage, 1, 6000, nullptr));

    auto* menu = new UIMenu();
    // A host without an interval counts as 0 here. If the current value equals none of the
    // choices, no item is marked.
    const int32 current = mHost.interval != nullptr ? *mHost.interval : 0;
    for (const IntervalChoice& choice : kIntervals) {
        CxMessage message(kSetIntervalMessage);
        // The address travels with the choice as an identity: Handle compares it with the host's
        // interval and ignores a choice made for another one.
        message.AddPointer("ptr", mHost.interval);
        message.AddInt32("value", choice.seconds);
        auto* item = new UIMenuItem(choice.label, &message, 0, 0);
        item->SetMarked(choice.seconds == current);
        menu->AddItem(item);
    }
    mIntervalPopup = new UIPopupField(CxRect(0, 0, 300, 22), "updchkint",
                                      "Automatically Check For Updates:", UIPopupField::kSelectText, 0, menu,
                                      UIPopupField::kSingleChoice, nullptr);
    mIntervalPopup->SetSizeLimits(10, 3000, 10, 50, kWeightFixed, 0);
    mIntervalPopup->SetHelpText(kIntervalHelp);

    UIView* check = Row("updaterow");
    mCheckButton =
        Button("updatebutton", UpdateStatus::kCheckLabel, kCheckMessage, 160, 6000, UpdateStatus::kCheckHelp);
    mStatusLabel = Label(" ", kNormalText);
    mStatusLabel->SetName("updatestatus");
    mStatusLabel->SetSizeLimits(1, 6000, 1, 6000, kWeightFixed, 0.5f);
    check->AddChildren(mCheckButton, mStatusLabel);

    UIView* feedback = Row("feedbackrow");
    feedback->AddChildren(
        Button("bugreport", "Send Bug Report", kBugReportMessage, 160, 2300, kBugHelp),
        Button("featurerequest", "Send Feature Request", kFeatureRequestMessage, 160, 2300, kFeatureHelp));
    UIView* forum = Row("forumrow");
    forum->AddChild(Button("forum", "Support Forum", kForumMessage, 160, 2300, kForumHelp));
    UIView* wiki = Row("wikirow");
    wiki->AddChildren(Button("wiki", "Browse Wiki Pages", kWikiMessage, 160, 6000, kWikiHelp),
                      Button("tutorialbutton", "Quick Start Tutorial", kTutorialMessage, 160, 6000,
                             "Show Quick Start Tutorial"));

    mHistoryList = new UIListView(CxRect(0, 0, 260, 50), "historylist", 0, nullptr);
    mHistoryList->SetSizeLimits(260, 6000, 50, 6000, 1.0f, 0);
    auto* scroller = new UIScrollView(0, "histscroller", 0, 2, mHistoryList, nullptr);
    scroller->SetSizeLimits(260, 6000, 50, 6000, 1.0f, 0);
    scroller->ScrollBar(1)->SetSteps(23, 0, 0);
    // Needs mHistoryList, so it has to come after the list is created.
    BuildReleaseNotes();

    AddChildren(Label("[*1.2]Version[/*]", kNormalText), Separator(),
                Label(VersionLine().c_str(), kNormalText), notice, mIntervalPopup, check, wiki, Spacer(10),
                Label("[*1.2]Feedback[/*]", kNormalText), Separator(), feedback, forum, Spacer(10), History(),
                Separator(), scroller);
}

// Makes one view row for each release note row, in text order. Headings stand alone, notes get a
// bullet, and continuations get an indent and their own colour.
void SupportPage::BuildReleaseNotes() {
    CxFont* headingFont = CxFontEngine::Instance()->DefaultBoldFont();
    for (const ReleaseNotes::Row& note : ReleaseNotes::Rows(ReleaseNotes::Text())) {
        auto* row = new UIView(kKindRow, "note", 0, 0);
        row->SetSpacing(0);
        // Each case must set this, since the size limits after the switch are applied through it.
        // A new RowKind without a case would reach that line with a null pointer.
        UITextView* text = nullptr;
        switch (note.kind) {
        case ReleaseNotes::RowKind::kHeading:
            text = new UITextView(note.text.c_str(), headingFont, kHeadingColor, true);
            row->AddChild(text);
            break;
        case ReleaseNotes::RowKind::kNote: {
            UITextView* bullet = Label("•", kNormalText);
            // Fixed at 8 wide, so the text of all notes starts at the same position.
            bullet->SetSizeLimits(8, 8, -1, -1, kWeightFixed, 0);
            text = Label(note.text.c_str(), kNormalText);
            row->AddChildren(bullet, text);
            break;
        }
        case ReleaseNotes::RowKind::kContinuation:
            text = Label(note.text.c_str(), kContinuationColor);
            // The spacer's stretching width is replaced by a fixed one, which turns it into the
            // indent.
            row->AddChildren(
                Spacer(1)->SetSizeLimits(kContinuationIndent, kContinuationIndent, 1, 1, kWeightFixed, 0),
                text);
            break;
        }
        text->SetSizeLimits(1, 6000, -1, -1, -4.0f, 0);
        mHistoryList->AddViewItem(row, -1, nullptr);
    }
}

SupportPage* BuildSupportPage(CxSettings* settings, SupportPageHost host) {
    return new SupportPage(SupportPage::ReadUpdateSettings(settings), std::move(host));
}

// Only the first window counts. A later call returns at once, so the handlers are not registered
// twice.
void SupportPage::AttachedToWindow(UIWindow* window) {
    if (window == nullptr || mWindow.load() != nullptr)
        return;
    // Handlers come before the window is published in mWindow, so a result that Deliver posts
    // already finds its handler.
    for (uint32 code : kHandledMessages)
        window->AddHandler(code, &SupportPage::HandleMessage, this);
    // Storing the window and posting the parked result happen under one lock. Deliver therefore
    // either parks before this point, and the result is posted below, or sees the window and posts
    // itself. Without the lock a result could be parked just after the check and stay there.
    std::lock_guard guard(mPendingMutex);
    mWindow.store(window);
    // A result that came before the page had a window.
    if (mPending)
        window->PostMessage(&*mPending);
    mPending.reset();
}

// Does not touch the views or the service: it only posts, and the result is applied when the
// window hands the message to Handle.
void SupportPage::Deliver(const CxMessage& message) {
    std::lock_guard guard(mPendingMutex);
    if (UIWindow* window = mWindow.load()) {
        window->PostMessage(&message);
        return;
    }
    // There is room for one result, so a second one arriving before the window replaces the first.
    mPending = message;
}

// A missing time or an interval of 0 or less means no automatic check, and the stored time is left
// alone.
bool SupportPage::StartStartupCheck(int32* lastCheck, int32 interval) {
    if (lastCheck == nullptr || interval <= 0)
        return false;
    // The service works on an unsigned copy, which is written back whether or not a check started.
    // The conversion keeps the bits both ways: -2 becomes 4294967294 and returns as -2.
    uint32 last = uint32(*lastCheck);
    bool started = false;
    {
        std::lock_guard guard(mServiceMutex);
        started = mService->StartStartupCheck(&last, uint32(interval));
    }
    *lastCheck = int32(last);
    return started;
}

int32 SupportPage::UpdateState() {
    std::lock_guard guard(mServiceMutex);
    return mService->Status().State();
}

// The service lock is held for the whole wait, so a button press or UpdateState blocks until it
// ends. Deliver must go on using only the pending lock, or a check that is delivering its result
// could never finish.
void SupportPage::WaitForCheck() {
    std::lock_guard guard(mServiceMutex);
    mService->WaitForCheck();
}

bool SupportPage::HandleMessage(void* cookie, CxMessage* message) {
    return static_cast<SupportPage*>(cookie)->Handle(message);
}

// True means the message was consumed here; false reports it as not handled, as for an unknown
// code or an interval choice that is not this page's.
bool SupportPage::Handle(CxMessage* message) {
    switch (message->what) {
    case kCheckMessage:
        OnCheckPressed();
        return true;
    case UpdateService::kResultMessage:
        OnResult(*message);
        return true;
    case kBugReportMessage:
    case kFeatureRequestMessage: {
        std::string address;
        {
            std::lock_guard guard(mServiceMutex);
            address = mService->Settings().supportEmail;
        }
        OpenMail(message->what == kBugReportMessage
                     ? SupportMail::BugReport(address, UpdateChecker::kOwnVersion)
                     : SupportMail::FeatureRequest(address, UpdateChecker::kOwnVersion));
        return true;
    }
    case kForumMessage:
    case kWikiMessage: {
        std::string url;
        {
            std::lock_guard guard(mServiceMutex);
            url =
                message->what == kForumMessage ? mService->Settings().forumUrl : mService->Settings().wikiUrl;
        }
        Open(url);
        return true;
    }
    case kSetIntervalMessage: {
        // Only this page's own choice is stored: the pointer names the interval it was given.
        void* target = nullptr;
        int32 value = 0;
        // The null test comes first so that a message without a target cannot match a host without
        // an interval. The Find calls return 0 when the field was found.
        if (mHost.interval == nullptr || message->FindPointer("ptr", &target) != 0 ||
            target != mHost.interval || message->FindInt32("value", &value) != 0)
            return false;
        // The interval is a plain int32 owned by the host, so a thread that may read it at the
        // same moment has to use an atomic access as well.
        std::atomic_ref<int32>(*mHost.interval).store(value);
        return true;
    }
    default:
        return false;
    }
}

// One button serves two purposes, and the service's state decides which. The press and the
// download address are read under one lock so that they belong to the same state; the browser is
// opened after it is released.
void SupportPage::OnCheckPressed() {
    UpdateStatus::Press press;
    std::string download;
    {
        std::lock_guard guard(mServiceMutex);
        press = mService->Press();
        download = mService->DownloadUrl();
    }
    if (press == UpdateStatus::Press::kOpenDownloadPage)
        Open(download);
}

void SupportPage::OnResult(const CxMessage& message) {
    UpdateStatus status;
    {
        std::lock_guard guard(mServiceMutex);
        // A result the service does not accept changes nothing on the page and is not reported to
        // the host.
        if (!mService->Apply(message))
            return;
        status = mService->Status();
    }
    ShowStatus(status);
    // The host is told only when a startup check finds a newer version. After a check the user
    // started, the button and label are the whole answer.
    if (message.GetBool("startup") && status.State() == UpdateStatus::kNewer && mHost.startupUpdateFound)
        mHost.startupUpdateFound(status.LatestVersion());
}

// Views may be changed only between LockViews and UnlockViews. If there is no window or the lock
// fails, this update is dropped and not repeated, though the service keeps the status.
void SupportPage::ShowStatus(const UpdateStatus& status) {
    UIWindow* window = mWindow.load();
    if (window == nullptr || !window->LockViews())
        return;
    mStatusLabel->SetText(status.Label().c_str(), true);
    mCheckButton->SetLabel(status.ButtonLabel().c_str(), true);
    mCheckButton->SetHelpText(status.ButtonHelp().c_str());
    window->UnlockViews();
}

void SupportPage::Open(const std::string& url) {
    // Only web pages, so that a setting cannot make the page open a file or start a mail; the host's
    // opener holds every address to the program's one rule for what may be opened.
    const bool web =
        ::strncasecmp(url.c_str(), "http://", 7) == 0 || ::strncasecmp(url.c_str(), "https://", 8) == 0;
    if (web && mHost.openUrl)
        mHost.openUrl(url);
}

void SupportPage::OpenMail(const std::string& mailto) {
    if (mailto.empty())
        return;
    // Mail goes straight to the host because Open would refuse a mailto address. The general
    // opener is used only when the host has no mail opener; with neither, nothing happens.
    if (mHost.openMailTo)
        mHost.openMailTo(mailto);
    else if (mHost.openUrl)
        mHost.openUrl(mailto);
}
