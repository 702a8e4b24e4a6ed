/*
 * Shows a modal panel in which the user types or picks a path, and keeps the choice as a result
 * code and a path. RunModal blocks its caller; Run starts a looper that calls RunModal, then posts
 * the reply and calls the callback. RunWindow builds the window and waits, while the window's
 * looper handles buttons, keys, list events and filter changes. Once the wait has begun, the panel
 * ends through Answer, whose first call wins and wakes the waiter. Folder, entries and filter
 * index belong to the window's looper while the window is up.
 */
#include "Duolith/Widgets/UIFilePanel.h"

#include "CORVEX/UtilityKit/CallCompletion.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Views/ViewConstruct.h"
#include "Duolith/Widgets/ScreenFrame.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextListItem.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/ModalScript.h"
#include "Platform/NativeWindow.h"
#include "Platform/ShutdownRequests.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

namespace {

constexpr uint32 kOkCode = FourCC("fpOK");
constexpr uint32 kCancelCode = FourCC("fpCN");
constexpr uint32 kListEventCode = FourCC("fpLE");
constexpr uint32 kFilterCode = FourCC("fpFI");
constexpr uint32 kGoCode = FourCC("GO!!");
constexpr float kListHeight = 300.0f;
constexpr uint32 kRootColorRole = 0xF00000;
constexpr int32 kEnterKey = 13;
constexpr int32 kEscapeKey = 27;
constexpr float kMargin = 12.0f;
constexpr float kFieldWidth = 480.0f;
constexpr float kButtonWidth = 80.0f;
constexpr float kStatusHeight = 18.0f;
constexpr uint32 kStatusColor = 0xFFFF9080;

// '*' any run, '?' one character; ASCII case folded.
bool WildcardMatch(const char* text, const char* pattern, size_t patternLength) {
    // Keeps one point to return to: star is the pattern after the last '*', resume the text where
    // its run ends. For "a.tar.gz" against "*.gz" the first dot fits, 't' fails on 'g', and the
    // run grows until ".gz" matches. Earlier stars need no retry, because the latest one can
    // absorb whatever they would have taken.
    const char* star = nullptr;
    const char* resume = nullptr;
    const char* end = pattern + patternLength;
    while (*text != 0) {
        // The star is tested before the literal comparison; otherwise a '*' in the text would use
        // it up as an ordinary character.
        if (pattern < end && *pattern == '*') {
            star = ++pattern;
            resume = text;
        } else if (pattern < end &&
                   (*pattern == '?' || std::tolower(static_cast<unsigned char>(*pattern)) ==
                                           std::tolower(static_cast<unsigned char>(*text)))) {
            ++pattern;
            ++text;
        } else if (star != nullptr) {
            // Mismatch after a star: let its run swallow one more character and try the rest of
            // the pattern again.
            pattern = star;
            text = ++resume;
        } else {
            return false;
        }
    }
    // The text is used up, and stars that remain can match an empty run, so "abc" fits "abc*".
    while (pattern < end && *pattern == '*')
        ++pattern;
    return pattern == end;
}

bool LessNoCase(const CxString& a, const CxString& b) {
    const char* x = a.Text();
    const char* y = b.Text();
    for (; *x != 0 && *y != 0; ++x, ++y) {
        // The cast matters for bytes above 127: tolower is undefined for negative values other
        // than EOF.
        const int cx = std::tolower(static_cast<unsigned char>(*x));
        const int cy = std::tolower(static_cast<unsigned char>(*y));
        if (cx != cy)
            return cx < cy;
    }
    // One name is the start of the other, and the shorter sorts first: "abc" before "abcd".
    if (*x != *y)
        return *x == 0;
    // Names that differ only in case still get a fixed order, so "Readme" comes before "readme"
    // however the folder delivers them.
    return std::strcmp(a.Text(), b.Text()) < 0;
}

// The list's notification has no cookie: the panel is found by its list.
std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
}
// Maps a list to its panel from the building of the list in RunWindow until the wait is over. Hold
// RegistryMutex around each access, since notifications and RunWindow may be on different threads.
std::map<UIListView*, UIFilePanel*>& Registry() {
    static std::map<UIListView*, UIFilePanel*> panels;
    return panels;
}

// Adds the slash only where it is missing: "/" and "etc" give "/etc", "/home" and "a" give
// "/home/a". An empty folder is treated as the root.
std::string JoinFolder(const CxString& folder, const char* name) {
    std::string path = folder.Text();
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

// A final newline adds no empty line, but one in the middle does: "a\n\nb" gives "a", "" and "b",
// and JoinPaths then refuses the list.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

// The reply message is copied, so the caller's own may go away. The reply target is kept as a
// pointer and has to live until the reply is posted.
UIFilePanel::UIFilePanel(uint32 modeFlags, const char* folder, const char* fileName, const char* title,
                         CxLooper* replyTarget, const CxMessage* replyMessage, Callback callback)
    : mModeFlags(modeFlags), mFolder(folder), mFileName(fileName), mTitle(title), mReplyTarget(replyTarget),
      mReplyMessage(replyMessage != nullptr ? std::make_unique<CxMessage>(*replyMessage) : nullptr),
      mCallback(callback) {}

// The function given here is called by CallFunction; neither RunModal nor the looper's route calls
// it.
UIFilePanel::UIFilePanel(uint32 modeFlags, const char* folder, const char* fileName, const char* title,
                         Function function)
    : mModeFlags(modeFlags), mFolder(folder), mFileName(fileName), mTitle(title),
      mFunction(std::move(function)) {}

UIFilePanel::~UIFilePanel() = default;

void UIFilePanel::SetFilter(const char* filter) {
    mFilter = CxString(filter);
}

// The order of the tests settles mixed flags: folder before save, save before several. A panel
// with both the save and the several flag is thus a save panel and answers with one path.
// kFlagNotFolder cancels the folder flag.
UIFilePanel::Kind UIFilePanel::PanelKind() const {
    if ((mModeFlags & kFlagFolder) && !(mModeFlags & kFlagNotFolder))
        return Kind::kFolder;
    if (mModeFlags & kFlagSave)
        return Kind::kSave;
    if (mModeFlags & kFlagSeveral)
        return Kind::kOpenSeveral;
    return Kind::kOpenFile;
}

// Splits "Text:*.txt;*.md:All:*" at the colons into label and pattern pairs, here two. The
// position in the result is also the menu index and mFilterIndex, so the order must stay the same
// for all three.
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
    // A last label without patterns is dropped, and pairs beyond kMaxFilterEntries are ignored.
    for (size_t i = 0; i + 1 < fields.size() && int32(entries.size()) < kMaxFilterEntries; i += 2)
        entries.emplace_back(CxString(fields[i].c_str()), CxString(fields[i + 1].c_str()));
    return entries;
}

// Tries the patterns of a list such as "*.jpg; *.png" one after another, trimming spaces around
// each. Empty pieces are skipped, so an empty list matches nothing here; ListFolder therefore
// tests for an empty list itself and shows every file.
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

// Folder "/a" and name "b" give "/a/b". Without a name the folder stands alone, and without a
// folder the bare name does.
CxString UIFilePanel::InitialPath() const {
    CxString path = mFolder;
    if (mFileName.Length() == 0)
        return path;
    if (path.Length() > 0 && path.LastChar() != '/')
        path += '/';
    path += mFileName;
    return path;
}

// A relative name belongs to the folder now listed, not the one the panel started in: "notes.txt"
// typed while "/home/a" is listed gives "/home/a/notes.txt". Absolute and empty input come back
// unchanged. Until the first window is built mCurrentFolder is empty and the starting folder is
// used.
CxString UIFilePanel::ResolvePath(const CxString& typed) const {
    const CxString& folder = mCurrentFolder.Length() > 0 ? mCurrentFolder : mFolder;
    if (typed.Length() == 0 || typed.FirstChar() == '/' || folder.Length() == 0)
        return typed;
    CxString path = folder;
    if (path.LastChar() != '/')
        path += '/';
    path += typed;
    return path;
}

// Runs the function only after a chosen result; false tells the caller that nothing ran. The
// function is kept, so a second call runs it again.
bool UIFilePanel::CallFunction() {
    if (mResult != kChosen || !mFunction)
        return false;
    mFunction(this);
    return true;
}

// Takes the answer from one of three sources: a running script, an immediate cancel when no window
// system exists, or the real window.
int32 UIFilePanel::RunModal(UIWindow* owner) {
    if (ModalScript::InUse()) {
        size_t record = 0;
        const ModalAnswer answer =
            ModalScript::Take(ModalKind::kFilePanel, mTitle.Text(),
                              {mFolder.Text(), mFileName.Text(), mFilter.Text()}, &record);
        // The kWindow answer asks for the real window even under a script; the other kinds are
        // settled here without one.
        if (answer.kind != ModalAnswer::kWindow) {
            mResult = kCancelled;
            if (answer.kind == ModalAnswer::kPath && TakeScriptedPath(answer.path)) {
                mResult = kChosen;
            } else if (answer.kind != ModalAnswer::kCancel) {
                // A path that TakeScriptedPath refuses also ends up here, since its kind is not
                // kCancel. The result stays cancelled and the script is marked as failed.
                ModalScript::MarkFailed(std::string("an answer the file panel \"") + mTitle.Text() +
                                        "\" cannot take");
            }
            ModalScript::Finish(record, mResult, mResult == kChosen ? mResultPath.Text() : "");
            return mResult;
        }
        RunWindow(owner);
        // The path is reported only with a chosen result, because after a cancel mResultPath can
        // still hold the path of an earlier run.
        ModalScript::Finish(record, mResult, mResult == kChosen ? mResultPath.Text() : "");
        return mResult;
    }
    // With no window system nobody could answer, so waiting would never end.
    if (CurrentWindowSystem() == WindowSystemKind::kNone) {
        mResult = kCancelled;
        return mResult;
    }
    return RunWindow(owner);
}

// A single path is taken as it stands: it is not resolved against a folder, and the question about
// replacing a file is not asked. For several files the lines pass through JoinPaths, so the result
// has the same form as one chosen in the window.
bool UIFilePanel::TakeScriptedPath(const std::string& answer) {
    if (answer.empty())
        return false;
    if (PanelKind() != Kind::kOpenSeveral) {
        mResultPath = CxString(answer.c_str());
        return true;
    }
    // The script names several files one per line.
    CxString joined;
    if (!JoinPaths(SplitLines(answer), &joined))
        return false;
    mResultPath = joined;
    return true;
}

// Returns "..", then the folders, then the files, both groups sorted without regard to case. An
// error on opening is passed out through failed, and the list still has its ".." unless the folder
// is the root.
std::vector<UIFilePanel::FolderEntry> UIFilePanel::ListFolder(const char* folder, const char* patterns,
                                                              bool foldersOnly, std::error_code* failed) {
    namespace fs = std::filesystem;
    std::vector<FolderEntry> folders;
    std::vector<FolderEntry> files;
    const std::string where = folder != nullptr && folder[0] != 0 ? folder : "/";
    std::error_code error;
    // A folder the user may not read is an error to report, not an empty folder.
    fs::directory_iterator it(where, error);
    // Reports the error from opening only; one met later while stepping ends the loop and keeps
    // the entries read so far.
    if (failed != nullptr)
        *failed = error;
    int32 seen = 0;
    // The limit counts entries read, including hidden and filtered ones, so it bounds the time
    // spent in a huge folder and not just the length of the result.
    for (; !error && it != fs::directory_iterator() && seen < kMaxFolderEntries;
         it.increment(error), ++seen) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code typeError;
        // A link to a folder counts as a folder. An entry whose type cannot be read yields false
        // and is treated as a file.
        const bool isFolder = it->is_directory(typeError);
        if (isFolder)
            folders.push_back({CxString(name.c_str()), true});
        else if (!foldersOnly &&
                 (patterns == nullptr || patterns[0] == 0 || MatchesPatterns(name.c_str(), patterns)))
            files.push_back({CxString(name.c_str()), false});
    }
    auto byName = [](const FolderEntry& a, const FolderEntry& b) { return LessNoCase(a.name, b.name); };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    std::vector<FolderEntry> entries;
    if (where != "/")
        entries.push_back({CxString(".."), true});
    entries.insert(entries.end(), folders.begin(), folders.end());
    entries.insert(entries.end(), files.begin(), files.end());
    return entries;
}

// Ends every path with a newline, the last one too: "/a" and "/b" become "/a\n/b\n". An empty
// path, or one that contains a newline and would later read as two, refuses the whole list. On
// false, out is left unchanged.
bool UIFilePanel::JoinPaths(const std::vector<std::string>& paths, CxString* out) {
    std::string text;
    for (const std::string& path : paths) {
        if (path.empty() || path.find('\n') != std::string::npos)
            return false;
        text += path;
        text += '\n';
    }
    if (text.empty())
        return false;
    *out = CxString(text.c_str());
    return true;
}

// Uses the last path of a result with several: "/a/x\n/b/y\n" gives "/b". A bare name gives an
// empty string, and so does "/x", whose only slash is at position 0. A backslash is looked for
// only when there is no slash.
CxString UIFilePanel::DirectoryOf(const char* result) {
    std::string text = result != nullptr ? result : "";
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    const size_t line = text.rfind('\n');
    if (line != std::string::npos)
        text = text.substr(line + 1);
    size_t cut = text.rfind('/');
    if (cut == std::string::npos)
        cut = text.rfind('\\');
    return CxString(cut == std::string::npos ? "" : text.substr(0, cut).c_str());
}

// Returns without waiting for the answer, so the panel must stay alive until the callback has been
// called.
void UIFilePanel::Run(UIWindow* owner) {
    mResult = kCancelled;
    mOwner = owner;
    auto* looper = new CxLooper("filepanell");
    mLooper = looper;
    // The handler and mLooper are in place before the go code is posted, because LooperMessage
    // depends on both.
    looper->AddHandler(kCxAnyMessage, &UIFilePanel::LooperMessage, this);
    looper->Run();
    looper->PostWhat(kGoCode);
}

bool UIFilePanel::LooperMessage(void* cookie, CxMessage* message) {
    auto* panel = static_cast<UIFilePanel*>(cookie);
    if (message == nullptr || message->what != kGoCode)
        return true;
    // Blocks this looper until the panel is answered; the reply and the callback follow in that
    // order.
    panel->RunModal(panel->mOwner);
    if (panel->mReplyTarget != nullptr && panel->mReplyMessage) {
        CxMessage& reply = *panel->mReplyMessage;
        // The caller's message, or an earlier run, may already carry these names; removing them
        // first leaves one value under each.
        reply.RemoveName("result");
        reply.RemoveName("fullpathandfile");
        reply.RemoveName("paneldirectory");
        panel->mResultDirectory = DirectoryOf(panel->mResultPath.Text());
        reply.AddInt32("result", panel->mResult);
        reply.AddString("fullpathandfile", panel->mResultPath.Text());
        reply.AddString("paneldirectory", panel->mResultDirectory.Text());
        panel->mReplyTarget->PostMessage(&reply);
    }
    // The looper goes when its loop ends; the callback may delete the panel.
    CxLooper* looper = panel->mLooper;
    panel->mLooper = nullptr;
    if (panel->mCallback != nullptr)
        panel->mCallback(panel, panel->mResult);
    if (looper != nullptr)
        looper->Quit();
    return true;
}

// Builds the window, waits for Answer and takes everything down again, on the caller's thread. The
// view pointers are valid only in between, which is why other methods test them for null.
int32 UIFilePanel::RunWindow(UIWindow* owner) {
    // Clears what an earlier run left, so the same panel can be run again.
    mAnswered.store(false);
    mPendingResult = kCancelled;
    mPendingPath = CxString();
    // The program is ending on a signal or the display's loss: nobody chooses, and nothing may wait.
    if (ModalWaitsEnded()) {
        mResult = kCancelled;
        return mResult;
    }
    auto* window = new UIWindow(
        CxRect(100, 100, 200, 200), "filepanel", mTitle.Text(), 1,
        UIWindow::kFlagSmallBackBuffer | UIWindow::kFlagUserSizesWidth | UIWindow::kFlagUserSizesHeight, 0);
    window->AddHandler(kCxAnyMessage, &UIFilePanel::HandleMessage, this);
    window->AddHandler(kQuitRequested, &UIFilePanel::HandleQuitRequest, this);

    UIView* root = new UIPanelView(CxRect(0, 0, 100, 100), "root", kRootColorRole, 0);
    root->SetKind(UIView::kKindColumn)->SetSpacing(0);
    root->AddChild(FixedSpacer(1, kMargin, UIView::kWeightFixed), -1, 1);
    UIView* fieldRow = new UIView(UIView::kKindRow, "fieldrow", UIView::kWeightFixed, 1);
    fieldRow->AddChild(FixedSpacer(kMargin, 1, UIView::kWeightFixed), -1, 1);
    const char* label = PanelKind() == Kind::kFolder ? "Folder:" : "File name:";
    mPathField =
        new UITextControlWin32(CxRect(0, 0, kFieldWidth, 24), "path", label, -1,
                               UITextControlWin32::kFlagBorder, static_cast<const CxMessage*>(nullptr));
    mPathField->SetText(InitialPath().Text());
    // Enter in the field answers as OK does; a press elsewhere only ends the edit.
    mPathField->SetEnterCallback([](UITextControlWin32* field) {
        // Posting the code instead of accepting directly lets the window's looper do the work
        // after the field's callback has returned.
        if (UIWindow* shown = field->Window(); shown != nullptr && shown->TextEditEndedByEnter())
            shown->PostWhat(kOkCode);
    });
    mPathField->SetSizeLimits(kFieldWidth, kFieldWidth, 10, 300, UIView::kWeightFixed, 0);
    fieldRow->AddChild(mPathField, -1, 1);
    fieldRow->AddChild(FixedSpacer(kMargin, 1, UIView::kWeightFixed), -1, 1);
    root->AddChild(fieldRow, -1, 1);
    root->AddChild(FixedSpacer(1, kMargin, UIView::kWeightFixed), -1, 1);

    // The folder's list: a click puts a file's name into the field, a double click enters a folder or
    // chooses a file; several files are chosen with Ctrl and Shift.
    mCurrentFolder = mFolder.Length() > 0 ? mFolder : CxString("/");
    // Index 0 agrees with the menu below, where the first filter is the marked one.
    mFilterIndex = 0;
    UIView* listRow = new UIView(UIView::kKindRow, "listrow", UIView::kWeightFixed, 1);
    listRow->AddChild(FixedSpacer(kMargin, 1, UIView::kWeightFixed), -1, 1);
    const uint32 listFlags = PanelKind() == Kind::kOpenSeveral ? 0u : UIListView::kSingleSelection;
    mList = new UIListView(CxRect(0, 0, kFieldWidth, kListHeight), "folderlist", listFlags, &ListNotify);
    mList->SetSizeLimits(kFieldWidth, kFieldWidth, kListHeight, kListHeight, UIView::kWeightFixed, 0);
    {
        // The list must be registered before the window is shown, or ListNotify would find no
        // panel for its events.
        std::lock_guard guard(RegistryMutex());
        Registry()[mList] = this;
    }
    listRow->AddChild(mList, -1, 1);
    listRow->AddChild(FixedSpacer(kMargin, 1, UIView::kWeightFixed), -1, 1);
    root->AddChild(listRow, -1, 1);
    UIView* statusRow = new UIView(UIView::kKindRow, "statusrow", UIView::kWeightFixed, 1);
    statusRow->AddChild(FixedSpacer(kMargin, 1, UIView::kWeightFixed), -1, 1);
    mStatus =
        new UITextView(CxRect(0, 0, kFieldWidth, kStatusHeight), "status", "", nullptr, kStatusColor, false);
    mStatus->SetSizeLimits(kFieldWidth, kFieldWidth, kStatusHeight, kStatusHeight, UIView::kWeightFixed, 0);
    statusRow->AddChild(mStatus, -1, 1);
    root->AddChild(statusRow, -1, 1);
    root->AddChild(FixedSpacer(1, kMargin / 2, UIView::kWeightFixed), -1, 1);

    const std::vector<std::pair<CxString, CxString>> filters = FilterEntries();
    mFilterField = nullptr;
    // Folder mode lists no files, so a filter would have nothing to act on.
    if (PanelKind() != Kind::kFolder && !filters.empty()) {
        auto* menu = new UIMenu();
        for (size_t i = 0; i < filters.size(); ++i)
            menu->AddItem((new UIMenuItem(filters[i].first.Text(), kFilterCode, 0, 0))->SetMarked(i == 0));
        UIView* filterRow = new UIView(UIView::kKindRow, "filterrow", UIView::kWeightFixed, 1);
        filterRow->AddChild(FixedSpacer(kMargin, 1, UIView::kWeightFixed), -1, 1);
        mFilterField =
            new UIPopupField(CxRect(0, 0, kFieldWidth, 24), "filter", "Files of type:", nullptr, 0, menu,
                             UIPopupField::kSingleChoice | UIPopupField::kOpenAnywhere, nullptr);
        mFilterField->SetSizeLimits(kFieldWidth, kFieldWidth, 10, 300, UIView::kWeightFixed, 0);
        // Only the index travels in the message; the refill happens on the window's looper, which
        // owns the entries.
        mFilterField->selectionFunctionObject = [window](UIPopupField* field, UIMenuItem* item) {
            CxMessage chosen(kFilterCode);
            chosen.AddInt32("index", field->Menu() != nullptr ? field->Menu()->IndexOf(item) : 0);
            window->PostMessage(&chosen);
        };
        mFilterField->UpdateLabel();
        filterRow->AddChild(mFilterField, -1, 1);
        filterRow->AddChild(FixedSpacer(kMargin, 1, UIView::kWeightFixed), -1, 1);
        root->AddChild(filterRow, -1, 1);
        root->AddChild(FixedSpacer(1, kMargin, UIView::kWeightFixed), -1, 1);
    }

    UIView* buttonRow = new UIView(UIView::kKindRow, "buttons", UIView::kWeightFixed, 1);
    // This spacer may grow to 3000 while the buttons have a fixed weight, so it takes the spare
    // width and pushes them to the right.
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
        // The scheme's own button face, so the label keeps the contrast the scheme gives it.
        button->SetSizeLimits(kButtonWidth, kButtonWidth, 10, 300, UIView::kWeightFixed, 0);
        buttonRow->AddChild(button, -1, 1);
        buttonRow->AddChild(FixedSpacer(kMargin, 1, UIView::kWeightFixed), -1, 1);
    }
    root->AddChild(buttonRow, -1, 1);
    root->AddChild(FixedSpacer(1, kMargin, UIView::kWeightFixed), -1, 1);
    window->SetRootView(root, 0, 1, 0);
    // Has to follow SetRootView: mWindow is not set yet, so FillList reaches the window through
    // the list.
    FillList(mCurrentFolder);

    // Must exist before EnterModalWait and before mWindow is set, because from then on Answer can
    // be called, and it signals this object.
    mCompletion = new CallCompletion();
    root->CalcSizes();
    float w = 0, h = 0;
    root->GetPreferredSize(&w, &h);
    CxRect screen;
    GetScreenFrame(screen);
    // Centred across the screen, with a third of the spare height above: a panel 500 high on a
    // screen of 900 starts at 133.
    window->MoveTo(CxPoint(std::floor((screen.Width() - w) / 2), std::floor((screen.Height() - h) / 3)));
    if (owner != nullptr)
        owner->BlockInput(true);
    // HandleMessage, HandleQuitRequest and ListNotify ignore what arrives while mWindow is null,
    // so this opens the panel for events.
    mWindow.store(window);
    // The function passed in cancels the panel if the program ends during the wait. A false return
    // means it is ending already; answering here makes the Wait below return at once.
    if (!EnterModalWait(
            this, [](void* panel) { static_cast<UIFilePanel*>(panel)->Answer(kCancelled, CxString()); }))
        Answer(kCancelled, CxString());
    window->Show();
    window->Activate();

    mCompletion->Wait();
    // Done before the completion is deleted, so a late end of the program cannot signal it through
    // Answer.
    LeaveModalWait(this);

    // Closes the panel for events first; then the list's entry goes, then the window, and last the
    // completion that its handlers could signal.
    mWindow.store(nullptr);
    {
        std::lock_guard guard(RegistryMutex());
        Registry().erase(mList);
    }
    if (PendingShutdown() == ShutdownReason::kDisplayLost) {
        // Ending a window waits for its thread, which waits where the lost display left it: the window
        // is left to the process's end, without its calls into this panel.
        window->RemoveHandler(kCxAnyMessage, &UIFilePanel::HandleMessage, this);
        window->RemoveHandler(kQuitRequested, &UIFilePanel::HandleQuitRequest, this);
    } else {
        window->Quit();
    }
    mPathField = nullptr;
    mList = nullptr;
    mFilterField = nullptr;
    mStatus = nullptr;
    // An empty list also tells FillList in a later run that there is nothing to keep.
    mEntries.clear();
    delete mCompletion;
    mCompletion = nullptr;
    if (owner != nullptr)
        owner->BlockInput(false);
    // After a cancel mResultPath keeps its previous value, so callers must look at the result
    // first.
    mResult = mPendingResult;
    if (mResult == kChosen)
        mResultPath = mPendingPath;
    return mResult;
}

// Can be called from the window's looper and from the end of the program's modal waits; the atomic
// exchange lets one caller through. Result and path are written before Signal, so the waiter finds
// both complete.
void UIFilePanel::Answer(int32 result, const CxString& path) {
    if (mAnswered.exchange(true))
        return;
    mPendingResult = result;
    mPendingPath = path;
    mCompletion->Signal();
}

// Serves the OK button and the Enter key. It either answers, opens a typed folder through Choose,
// or leaves the panel open.
void UIFilePanel::AcceptTyped() {
    if (mPathField == nullptr)
        return;
    const CxString typed = mPathField->TextString();
    // An untouched text such as "a.txt; b.txt" stands for the selected rows, whose full paths are
    // answered. Once the user edits it, the text is read as one path.
    if (PanelKind() == Kind::kOpenSeveral && typed.Length() > 0 && typed == mShownSelection) {
        // The rows chosen in the list, as the field shows them.
        CxString joined;
        if (JoinPaths(SelectedPaths(), &joined))
            Answer(kChosen, joined);
        return;
    }
    // OK with nothing typed chooses nothing, except the listed folder in folder mode: the panel stays.
    if (typed.Length() == 0) {
        if (PanelKind() == Kind::kFolder)
            Answer(kChosen, mCurrentFolder);
        return;
    }
    Choose(ResolvePath(typed));
}

// Decides what a full path means in the panel's mode. Folder mode answers at once without looking
// at what is there. In the other modes a folder is entered, and anything else is answered, in save
// mode perhaps after a question.
void UIFilePanel::Choose(const CxString& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path.Text(), error);
    const bool isFolder = !error && fs::is_directory(status);
    if (PanelKind() == Kind::kFolder) {
        Answer(kChosen, path);
        return;
    }
    if (isFolder) {
        EnterFolder(path);
        return;
    }
    if (PanelKind() == Kind::kOpenSeveral) {
        CxString joined;
        // Even one file gets the trailing newline, so a reader of several files meets a single
        // format.
        if (JoinPaths({path.Text()}, &joined))
            Answer(kChosen, joined);
        return;
    }
    // Asked only in save mode for a path that exists, and skipped when kFlagNameLeadsOthers is
    // set. Declining leaves the panel open.
    if (PanelKind() == Kind::kSave && (mModeFlags & kFlagNameLeadsOthers) == 0 && !error &&
        fs::exists(status)) {
        const std::string name = fs::path(path.Text()).filename().string();
        const std::string question = "\"" + name + "\" already exists.\nDo you want to replace it?";
        // True: the user declined.
        if (UIWindow::AskYesNo(mWindow.load(), "Confirm Save As", question.c_str()))
            return;
    }
    Answer(kChosen, path);
}

void UIFilePanel::EnterFolder(const CxString& folder) {
    // Folds ".." by text alone: "/home/a/.." becomes "/home/", and the loop cuts it to "/home".
    // The root keeps its single slash. For a linked folder this leads back to the folder that
    // holds the link.
    std::string path = std::filesystem::path(folder.Text()).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // One that cannot be read leaves the panel where it was, saying why.
    if (!FillList(CxString(path.c_str())))
        return;
    // In folder mode the field follows the list; in save mode it gets the starting name again;
    // otherwise it is emptied, as the old name belonged to the folder just left.
    if (mPathField != nullptr) {
        if (PanelKind() == Kind::kFolder)
            mPathField->SetText(mCurrentFolder.Text());
        else if (PanelKind() == Kind::kSave)
            mPathField->SetText(mFileName.Text());
        else
            mPathField->SetText("");
    }
    // Forgets the old selection, so text typed in the new folder is not taken for rows chosen in
    // the last one.
    mShownSelection = CxString();
}

// Copies the text while the views are locked, which permits calls from outside the window's
// looper. Without a window the result is empty.
CxString UIFilePanel::StatusText() const {
    UIWindow* window = mStatus != nullptr ? mStatus->Window() : nullptr;
    if (window == nullptr || !window->LockViews())
        return CxString();
    const CxString text(mStatus->Text());
    window->UnlockViews();
    return text;
}

// Reads the folder and refills the list. False means that the folder could not be read and the
// previous one stays listed; callers then leave the field alone.
bool UIFilePanel::FillList(const CxString& folder) {
    UIWindow* window = mWindow.load();
    if (window == nullptr)
        window = mList != nullptr ? mList->Window() : nullptr;
    const std::vector<std::pair<CxString, CxString>> filters = FilterEntries();
    // The pointer aims into filters, which must therefore outlive ListFolder. With no filters the
    // index 0 is out of range and null lets every file through.
    const char* patterns = mFilterIndex >= 0 && mFilterIndex < int32(filters.size())
                               ? filters[size_t(mFilterIndex)].second.Text()
                               : nullptr;
    std::error_code failed;
    std::vector<FolderEntry> entries =
        ListFolder(folder.Text(), patterns, PanelKind() == Kind::kFolder, &failed);
    // The first folder is listed even so: its ".." is the way on.
    const bool keep = failed && mEntries.size() > 0 && !(folder == mCurrentFolder);
    std::string status;
    if (failed) {
        // The root has no file name, so the message shows the whole path instead.
        const std::string name = std::filesystem::path(folder.Text()).filename().string();
        status = "The folder \"" + (name.empty() ? std::string(folder.Text()) : name) +
                 "\" cannot be opened: " + failed.message() + ".";
    }
    // Folder and entries change even when the views cannot be locked, so ResolvePath still works
    // with the new folder.
    if (!keep) {
        mCurrentFolder = folder;
        mEntries = std::move(entries);
    }
    if (mList == nullptr || window == nullptr || !window->LockViews())
        return !keep;
    // Also runs after success, when the empty text wipes an earlier error.
    if (mStatus != nullptr)
        mStatus->SetText(status.c_str(), false);
    if (keep) {
        window->UnlockViews();
        return false;
    }
    // Holds back updates while rows are removed and added one by one; a single Invalidate follows.
    mList->SetAutoUpdate(false);
    mList->RemoveAllItems();
    for (size_t i = 0; i < mEntries.size(); ++i) {
        const FolderEntry& entry = mEntries[i];
        const std::string text = entry.folder ? std::string(entry.name.Text()) + "/" : entry.name.Text();
        // The row carries its entry's index plus one, so that null can mean no entry. Readers
        // check for 1 to the number of entries and subtract one.
        mList->AddTextItem(text.c_str(), -1, nullptr, nullptr)->SetData(reinterpret_cast<void*>(i + 1));
    }
    mList->SetAutoUpdate(true);
    mList->ScrollTo(CxPoint(0, 0));
    mList->Invalidate();
    window->UnlockViews();
    return true;
}

// Gives the full paths of the selected files and skips folders, which have no place in an answer
// of several files. Empty without a window or a selected file.
std::vector<std::string> UIFilePanel::SelectedPaths() const {
    std::vector<std::string> paths;
    UIWindow* window = mList != nullptr ? mList->Window() : nullptr;
    if (window == nullptr || !window->LockViews())
        return paths;
    for (int32 n = 0; UIListItem* item = mList->SelectedItem(n); ++n) {
        const size_t index = reinterpret_cast<size_t>(item->Data());
        if (index >= 1 && index <= mEntries.size() && !mEntries[index - 1].folder)
            paths.push_back(JoinFolder(mCurrentFolder, mEntries[index - 1].name.Text()));
    }
    window->UnlockViews();
    return paths;
}

// Joins the names as "a.txt; b.txt" for the field. The text is compared but never split again, so
// a name that contains "; " does no harm.
CxString UIFilePanel::SelectedNames() const {
    std::string text;
    UIWindow* window = mList != nullptr ? mList->Window() : nullptr;
    if (window == nullptr || !window->LockViews())
        return CxString();
    for (int32 n = 0; UIListItem* item = mList->SelectedItem(n); ++n) {
        const size_t index = reinterpret_cast<size_t>(item->Data());
        if (index < 1 || index > mEntries.size() || mEntries[index - 1].folder)
            continue;
        if (!text.empty())
            text += "; ";
        text += mEntries[index - 1].name.Text();
    }
    window->UnlockViews();
    return CxString(text.c_str());
}

void UIFilePanel::ListEvent(int32 event, int32 index) {
    UIWindow* window = mList != nullptr ? mList->Window() : nullptr;
    if (window == nullptr || !window->LockViews())
        return;
    // The event waited in the queue and the list may have been refilled since, so the index is
    // checked again.
    UIListItem* item = index >= 0 && index < mList->CountItems() ? mList->ItemAt(index) : nullptr;
    const size_t entryIndex = item != nullptr ? reinterpret_cast<size_t>(item->Data()) : 0;
    // Unlocked before acting, since the branches below call methods that take the lock themselves.
    window->UnlockViews();
    if (entryIndex < 1 || entryIndex > mEntries.size())
        return;
    // A copy, because EnterFolder replaces mEntries while the entry's values are still in use.
    const FolderEntry entry = mEntries[entryIndex - 1];
    const CxString path(JoinFolder(mCurrentFolder, entry.name.Text()).c_str());
    // A double click enters a folder in every mode. For ".." the path is "/home/a/..", which
    // EnterFolder folds to "/home".
    if (event == UIListView::kEventInvoked) {
        if (entry.folder)
            EnterFolder(path);
        else
            Choose(path);
        return;
    }
    if (event != UIListView::kEventSelected || mPathField == nullptr)
        return;
    if (entry.folder) {
        if (PanelKind() == Kind::kFolder)
            mPathField->SetText(path.Text());
        return;
    }
    if (PanelKind() == Kind::kOpenSeveral) {
        // Remembered as shown, so AcceptTyped can tell an untouched selection from typed text.
        mShownSelection = SelectedNames();
        mPathField->SetText(mShownSelection.Text());
    } else {
        // The bare name is enough: ResolvePath puts the listed folder in front of it.
        mPathField->SetText(entry.name.Text());
    }
}

// Choosing the current filter again does nothing, which keeps the selection and scroll position
// that a refill would lose.
void UIFilePanel::FilterChosen(int32 index) {
    if (index < 0 || index >= int32(FilterEntries().size()) || index == mFilterIndex)
        return;
    mFilterIndex = index;
    FillList(mCurrentFolder);
}

// Called by the list with no cookie, so it finds the panel in the registry and passes the event on
// as a message. Events before mWindow is set or after the wait are dropped.
void UIFilePanel::ListNotify(UIListView* list, int32 event, int32 index) {
    UIFilePanel* panel = nullptr;
    {
        std::lock_guard guard(RegistryMutex());
        auto found = Registry().find(list);
        if (found != Registry().end())
            panel = found->second;
    }
    UIWindow* window = panel != nullptr ? panel->mWindow.load() : nullptr;
    if (window == nullptr)
        return;
    // The window's looper keeps the panel's state: the list is refilled there, not inside its own call.
    CxMessage message(kListEventCode);
    message.AddInt32("event", event);
    message.AddInt32("index", index);
    window->PostMessage(&message);
}

// Runs the panel's logic on the window's looper, one message at a time, so the entries need no
// lock of their own.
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
    case kListEventCode: {
        // The press that reported the event still runs on the mouse worker inside the row, which a
        // refill would delete: the event waits until the press is over.
        if (UIWindow* window = panel->mWindow.load(); window != nullptr && !window->MouseWorkerIdle()) {
            window->PostMessage(message);
            break;
        }
        // If the index is missing it stays -1, which ListEvent treats as no row.
        int32 event = 0, index = -1;
        message->FindInt32("event", &event);
        message->FindInt32("index", &index);
        panel->ListEvent(event, index);
        break;
    }
    case kFilterCode: {
        int32 index = 0;
        message->FindInt32("index", &index);
        panel->FilterChosen(index);
        break;
    }
    case kKeyDownMessage: {
        int32 key = 0;
        // Enter and Escape in the window act like OK and Cancel. If Enter also arrives through the
        // field, the second answer is ignored by Answer.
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

// Closing the window counts as a cancel, and the false return keeps the window in place until
// RunWindow takes it down.
bool UIFilePanel::HandleQuitRequest(void* cookie, CxMessage*) {
    auto* panel = static_cast<UIFilePanel*>(cookie);
    if (panel->mWindow.load() != nullptr)
        panel->Answer(kCancelled, CxString());
    // RunWindow ends the window itself once the wait is over.
    return false;
}
