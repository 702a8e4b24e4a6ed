#include "Duolith/Widgets/UIFilePanel.h"

#include "CORVEX/UtilityKit/CallCompletion.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/ScreenFrame.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/ModalScript.h"
#include "Platform/NativeWindow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace {

constexpr uint32 kOkCode = FourCC("fpOK");
constexpr uint32 kCancelCode = FourCC("fpCN");
constexpr uint32 kRootColorRole = 0xF00000;
constexpr uint32 kButtonColor = 0xFFB4B4B4;
constexpr int32 kEnterKey = 13;
constexpr int32 kEscapeKey = 27;
constexpr float kMargin = 12.0f;
constexpr float kFieldWidth = 480.0f;
constexpr float kButtonWidth = 80.0f;

UIView* Spacer(float width, float height, float weight) {
    return new UIView(CxRect(0, 0, 1, 1), nullptr, 0, width, width, height, height, weight, 0);
}

// '*' any run, '?' one character; ASCII case folded.
bool WildcardMatch(const char* text, const char* pattern, size_t patternLength) {
    const char* star = nullptr;
    const char* resume = nullptr;
    const char* end = pattern + patternLength;
    while (*text != 0) {
        if (pattern < end && *pattern == '*') {
            star = ++pattern;
            resume = text;
        } else if (pattern < end &&
                   (*pattern == '?' || std::tolower(static_cast<unsigned char>(*pattern)) ==
                                           std::tolower(static_cast<unsigned char>(*text)))) {
            ++pattern;
            ++text;
        } else if (star != nullptr) {
            pattern = star;
            text = ++resume;
        } else {
            return false;
        }
    }
    while (pattern < end && *pattern == '*')
        ++pattern;
    return pattern == end;
}

} // namespace

UIFilePanel::UIFilePanel(uint32 modeFlags, const char* folder, const char* fileName, const char* title,
                         CxLooper* replyTarget, const CxMessage* replyMessage, Callback callback)
    : mModeFlags(modeFlags), mFolder(folder), mFileName(fileName), mTitle(title), mReplyTarget(replyTarget),
      mReplyMessage(replyMessage != nullptr ? std::make_unique<CxMessage>(*replyMessage) : nullptr),
      mCallback(callback) {}

UIFilePanel::UIFilePanel(uint32 modeFlags, const char* folder, const char* fileName, const char* title,
                         Function function)
    : mModeFlags(modeFlags), mFolder(folder), mFileName(fileName), mTitle(title),
      mFunction(std::move(function)) {}

UIFilePanel::~UIFilePanel() = default;

void UIFilePanel::SetFilter(const char* filter) {
    mFilter = CxString(filter);
}

UIFilePanel::Kind UIFilePanel::PanelKind() const {
    if ((mModeFlags & kFlagFolder) && !(mModeFlags & kFlagNotFolder))
        return Kind::kFolder;
    if (mModeFlags & kFlagSave)
        return Kind::kSave;
    if (mModeFlags & kFlagSeveral)
        return Kind::kOpenSeveral;
    return Kind::kOpenFile;
}

std::vector<std::pair<CxString, CxString>> UIFilePanel::FilterEntries() const {
    std::vector<std::pair<CxString, CxString>> entries;
    const std::string text = mFilter.Text();
    if (text.empty())
        return entries;
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        fields.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    for (size_t i = 0; i + 1 < fields.size() && int32(entries.size()) < kMaxFilterEntries; i += 2)
        entries.emplace_back(CxString(fields[i].c_str()), CxString(fields[i + 1].c_str()));
    return entries;
}

bool UIFilePanel::MatchesPatterns(const char* fileName, const char* patterns) {
    if (fileName == nullptr || patterns == nullptr)
        return false;
    const std::string list = patterns;
    size_t start = 0;
    for (;;) {
        const size_t semicolon = list.find(';', start);
        const size_t end = semicolon == std::string::npos ? list.size() : semicolon;
        size_t first = start, last = end;
        while (first < last && list[first] == ' ')
            ++first;
        while (last > first && list[last - 1] == ' ')
            --last;
        if (last > first && WildcardMatch(fileName, list.c_str() + first, last - first))
            return true;
        if (semicolon == std::string::npos)
            return false;
        start = semicolon + 1;
    }
}

CxString UIFilePanel::InitialPath() const {
    CxString path = mFolder;
    if (mFileName.Length() == 0)
        return path;
    if (path.Length() > 0 && path.LastChar() != '/')
        path += '/';
    path += mFileName;
    return path;
}

CxString UIFilePanel::ResolvePath(const CxString& typed) const {
    if (typed.Length() == 0 || typed.FirstChar() == '/' || mFolder.Length() == 0)
        return typed;
    CxString path = mFolder;
    if (path.LastChar() != '/')
        path += '/';
    path += typed;
    return path;
}

bool UIFilePanel::CallFunction() {
    if (mResult != kChosen || !mFunction)
        return false;
    mFunction(this);
    return true;
}

int32 UIFilePanel::RunModal(UIWindow* owner) {
    if (ModalScript::InUse()) {
        size_t record = 0;
        const ModalAnswer answer =
            ModalScript::Take(ModalKind::kFilePanel, mTitle.Text(),
                              {mFolder.Text(), mFileName.Text(), mFilter.Text()}, &record);
        if (answer.kind != ModalAnswer::kWindow) {
            mResult = kCancelled;
            if (answer.kind == ModalAnswer::kPath && !answer.path.empty()) {
                mResult = kChosen;
                mResultPath = CxString(answer.path.c_str());
            } else if (answer.kind != ModalAnswer::kCancel) {
                ModalScript::MarkFailed(std::string("an answer the file panel \"") + mTitle.Text() +
                                        "\" cannot take");
            }
            ModalScript::Finish(record, mResult, mResult == kChosen ? mResultPath.Text() : "");
            return mResult;
        }
        RunWindow(owner);
        ModalScript::Finish(record, mResult, mResult == kChosen ? mResultPath.Text() : "");
        return mResult;
    }
    if (CurrentWindowSystem() == WindowSystemKind::kNone) {
        mResult = kCancelled;
        return mResult;
    }
    return RunWindow(owner);
}

int32 UIFilePanel::RunWindow(UIWindow* owner) {
    mAnswered.store(false);
    mPendingResult = kCancelled;
    mPendingPath = CxString();
    auto* window = new UIWindow(CxRect(100, 100, 200, 200), "filepanel", mTitle.Text(), 1,
                                UIWindow::kFlagSmallBackBuffer, 0);
    window->AddHandler(kCxAnyMessage, &UIFilePanel::HandleMessage, this);
    window->AddHandler(kQuitRequested, &UIFilePanel::HandleQuitRequest, this);

    UIView* root = new UIPanelView(CxRect(0, 0, 100, 100), "root", kRootColorRole, 0);
    root->SetKind(UIView::kKindColumn)->SetSpacing(0);
    root->AddChild(Spacer(1, kMargin, UIView::kWeightFixed), -1, 1);
    UIView* fieldRow = new UIView(UIView::kKindRow, "fieldrow", UIView::kWeightFixed, 1);
    fieldRow->AddChild(Spacer(kMargin, 1, UIView::kWeightFixed), -1, 1);
    const char* label = PanelKind() == Kind::kFolder ? "Folder:" : "File name:";
    mPathField =
        new UITextControlWin32(CxRect(0, 0, kFieldWidth, 24), "path", label, -1,
                               UITextControlWin32::kFlagBorder, static_cast<const CxMessage*>(nullptr));
    mPathField->SetText(InitialPath().Text());
    mPathField->SetSizeLimits(kFieldWidth, kFieldWidth, 10, 300, UIView::kWeightFixed, 0);
    fieldRow->AddChild(mPathField, -1, 1);
    fieldRow->AddChild(Spacer(kMargin, 1, UIView::kWeightFixed), -1, 1);
    root->AddChild(fieldRow, -1, 1);
    root->AddChild(Spacer(1, kMargin, UIView::kWeightFixed), -1, 1);

    UIView* buttonRow = new UIView(UIView::kKindRow, "buttons", UIView::kWeightFixed, 1);
    buttonRow->AddChild(new UIView(CxRect(0, 0, 1, 1), nullptr, 0, 1, 3000, 1, 1, 1, 0), -1, 1);
    const char* okLabel =
        PanelKind() == Kind::kSave ? "Save" : (PanelKind() == Kind::kFolder ? "Choose" : "Open");
    const struct {
        const char* name;
        const char* label;
        uint32 code;
    } buttons[] = {{"ok", okLabel, kOkCode}, {"cancel", "Cancel", kCancelCode}};
    for (const auto& b : buttons) {
        const CxMessage message(b.code);
        auto* button = new UIControl(CxRect(0, 0, 1, 1), b.name, b.label, &message, nullptr);
        button->SetColor(kButtonColor)
            ->SetSizeLimits(kButtonWidth, kButtonWidth, 10, 300, UIView::kWeightFixed, 0);
        buttonRow->AddChild(button, -1, 1);
        buttonRow->AddChild(Spacer(kMargin, 1, UIView::kWeightFixed), -1, 1);
    }
    root->AddChild(buttonRow, -1, 1);
    root->AddChild(Spacer(1, kMargin, UIView::kWeightFixed), -1, 1);
    window->SetRootView(root, 0, 1, 0);

    mCompletion = new CallCompletion();
    root->CalcSizes();
    float w = 0, h = 0;
    root->GetPreferredSize(&w, &h);
    CxRect screen;
    GetScreenFrame(screen);
    window->MoveTo(CxPoint(std::floor((screen.Width() - w) / 2), std::floor((screen.Height() - h) / 3)));
    if (owner != nullptr)
        owner->BlockInput(true);
    mWindow.store(window);
    window->Show();
    window->Activate();

    mCompletion->Wait();

    mWindow.store(nullptr);
    window->Quit();
    mPathField = nullptr;
    delete mCompletion;
    mCompletion = nullptr;
    if (owner != nullptr)
        owner->BlockInput(false);
    mResult = mPendingResult;
    if (mResult == kChosen)
        mResultPath = mPendingPath;
    return mResult;
}

void UIFilePanel::Answer(int32 result, const CxString& path) {
    if (mAnswered.exchange(true))
        return;
    mPendingResult = result;
    mPendingPath = path;
    mCompletion->Signal();
}

void UIFilePanel::AcceptTyped() {
    if (mPathField == nullptr)
        return;
    const CxString typed = mPathField->TextString();
    // OK with nothing typed chooses nothing: the panel stays.
    if (typed.Length() == 0)
        return;
    Answer(kChosen, ResolvePath(typed));
}

bool UIFilePanel::HandleMessage(void* cookie, CxMessage* message) {
    auto* panel = static_cast<UIFilePanel*>(cookie);
    if (panel->mWindow.load() == nullptr || message == nullptr)
        return true;
    switch (message->what) {
    case kOkCode:
        panel->AcceptTyped();
        break;
    case kCancelCode:
        panel->Answer(kCancelled, CxString());
        break;
    case kKeyDownMessage: {
        int32 key = 0;
        if (message->FindInt32("key", &key) == kCxOk) {
            if (key == kEnterKey)
                panel->AcceptTyped();
            else if (key == kEscapeKey)
                panel->Answer(kCancelled, CxString());
        }
        break;
    }
    default:
        break;
    }
    return true;
}

bool UIFilePanel::HandleQuitRequest(void* cookie, CxMessage*) {
    auto* panel = static_cast<UIFilePanel*>(cookie);
    if (panel->mWindow.load() != nullptr)
        panel->Answer(kCancelled, CxString());
    // RunWindow ends the window itself once the wait is over.
    return false;
}
