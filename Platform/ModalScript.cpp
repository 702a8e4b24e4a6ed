/*
 * Holds a process-wide queue of prepared answers and a log of modals, both behind one mutex. Tests
 * push answers; a modal calls Take, which logs it and removes the front answer, then Finish with
 * the index Take gave, to fill in the outcome. Failures collect in one text, and that text being
 * non-empty is what counts as failed.
 */
#include "Platform/ModalScript.h"

#include "Platform/NativeWindow.h"

#include <deque>
#include <mutex>

namespace {

struct Script {
    std::mutex mutex;
    std::deque<ModalAnswer> answers;
    std::vector<ModalRecord> records;
    std::string failure;
};

Script& TheScript() {
    // Built on first use, which C++ guarantees happens once even when threads race, so it does not
    // depend on the start-up order of other globals.
    static Script script;
    return script;
}

void Push(ModalAnswer answer) {
    Script& s = TheScript();
    std::lock_guard guard(s.mutex);
    s.answers.push_back(std::move(answer));
}

const char* KindName(ModalKind kind) {
    switch (kind) {
    case ModalKind::kAlert:
        return "alert";
    case ModalKind::kFilePanel:
        return "file panel";
    case ModalKind::kUrl:
        break;
    }
    return "address";
}

} // namespace

void ModalScript::PushButton(int32_t answer) {
    ModalAnswer a;
    a.kind = ModalAnswer::kButton;
    a.button = answer;
    Push(std::move(a));
}

void ModalScript::PushPath(const std::string& path) {
    ModalAnswer a;
    a.kind = ModalAnswer::kPath;
    a.path = path;
    Push(std::move(a));
}

void ModalScript::PushCancel() {
    // A default ModalAnswer already has the kind kCancel.
    Push(ModalAnswer{});
}

void ModalScript::PushWindow() {
    ModalAnswer a;
    a.kind = ModalAnswer::kWindow;
    Push(std::move(a));
}

void ModalScript::Reset() {
    Script& s = TheScript();
    std::lock_guard guard(s.mutex);
    s.answers.clear();
    s.records.clear();
    s.failure.clear();
}

bool ModalScript::Failed() {
    Script& s = TheScript();
    std::lock_guard guard(s.mutex);
    return !s.failure.empty();
}

std::string ModalScript::FailureText() {
    Script& s = TheScript();
    std::lock_guard guard(s.mutex);
    return s.failure;
}

std::vector<ModalRecord> ModalScript::Records() {
    Script& s = TheScript();
    std::lock_guard guard(s.mutex);
    return s.records;
}

size_t ModalScript::PendingAnswers() {
    Script& s = TheScript();
    std::lock_guard guard(s.mutex);
    return s.answers.size();
}

bool ModalScript::InUse() {
    return CurrentWindowSystem() == WindowSystemKind::kHeadless;
}

// Logging and taking happen under one lock, so records and answers stay in step when several
// threads show modals.
ModalAnswer ModalScript::Take(ModalKind kind, const std::string& title, const std::vector<std::string>& texts,
                              size_t* record) {
    Script& s = TheScript();
    std::lock_guard guard(s.mutex);
    ModalRecord entry;
    entry.kind = kind;
    entry.title = title;
    entry.texts = texts;
    ModalAnswer answer;
    // The answer keeps its default, kCancel. An alert titled "Save" with the text "Keep changes?"
    // adds: an unscripted alert "Save": "Keep changes?". Further failures are joined with "; ", so
    // the first stays at the front.
    if (s.answers.empty()) {
        std::string why = std::string("an unscripted ") + KindName(kind) + " \"" + title + "\"";
        if (!texts.empty())
            why += ": \"" + texts.front() + "\"";
        if (!s.failure.empty())
            s.failure += "; ";
        s.failure += why;
    } else {
        answer = std::move(s.answers.front());
        s.answers.pop_front();
        entry.scripted = true;
        entry.windowShown = answer.kind == ModalAnswer::kWindow;
    }
    s.records.push_back(std::move(entry));
    // The index is read before the lock is released, while the new record is surely the last one.
    if (record != nullptr)
        *record = s.records.size() - 1;
    return answer;
}

void ModalScript::Finish(size_t record, int32_t answer, const std::string& path) {
    Script& s = TheScript();
    std::lock_guard guard(s.mutex);
    // A reset between Take and Finish leaves nothing to write.
    if (record >= s.records.size())
        return;
    s.records[record].answer = answer;
    s.records[record].path = path;
}

void ModalScript::MarkFailed(const std::string& why) {
    Script& s = TheScript();
    std::lock_guard guard(s.mutex);
    if (!s.failure.empty())
        s.failure += "; ";
    s.failure += why;
}

// Takes nothing from the queue and cannot fail the script. The record is complete at once, so it
// needs no Finish, and it is marked as scripted to set it apart from modals that lacked an answer.
void ModalScript::RecordUrl(const std::string& url) {
    Script& s = TheScript();
    std::lock_guard guard(s.mutex);
    ModalRecord entry;
    entry.kind = ModalKind::kUrl;
    entry.title = url;
    entry.texts = {url};
    entry.answer = 0;
    entry.scripted = true;
    s.records.push_back(std::move(entry));
}
