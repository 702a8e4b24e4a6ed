#pragma once
// The answers the program's modal boxes (alerts, questions, file panels) take while the headless window
// system runs, queued by tests, and a record of every modal shown, in order, with its title and texts.
// Under the headless system nothing ever waits for a user: a modal takes the next queued answer at once,
// and one with nothing queued answers as if cancelled and marks the script as failed, so the test that
// forgot to script it fails instead of hanging. An answer of the kind kWindow opens the modal's real
// window instead, for tests that drive it with injected input.
//
// Any thread may call every function; the script is one for the process.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class ModalKind { kAlert, kFilePanel, kUrl };

struct ModalAnswer {
    enum Kind { kButton, kPath, kCancel, kWindow };
    Kind kind = kCancel;
    // kButton: the box's answer (0 to 4 for the buttons, -1 for a close).
    int32_t button = 0;
    // kPath: the file panel's chosen path.
    std::string path;
};

struct ModalRecord {
    ModalKind kind = ModalKind::kAlert;
    std::string title;
    // An alert: its text, then its button labels in order. A file panel: its folder, file name and
    // filter. An address: the address.
    std::vector<std::string> texts;
    // An alert's answer (0 to 4, -1 closed); a file panel's result (0 a path chosen, -1 cancelled).
    int32_t answer = -1;
    // A file panel's chosen path.
    std::string path;
    // False when nothing was queued for it.
    bool scripted = false;
    // It opened its real window.
    bool windowShown = false;
};

class ModalScript {
public:
    // ---- Tests ----
    static void PushButton(int32_t answer);
    static void PushPath(const std::string& path);
    static void PushCancel();
    static void PushWindow();
    // Forgets the queued answers, the records and the failure.
    static void Reset();
    // A modal came without an answer queued, or its answer did not fit it.
    static bool Failed();
    // Why, for the test's message (empty when not failed).
    static std::string FailureText();
    static std::vector<ModalRecord> Records();
    static size_t PendingAnswers();

    // ---- Modals ----
    // Whether modals are answered from the script now: the headless window system runs.
    static bool InUse();
    // Records the modal and takes its answer: the next queued one, or kCancel (marked failed) when none
    // is. The record's index comes back for Finish.
    static ModalAnswer Take(ModalKind kind, const std::string& title, const std::vector<std::string>& texts,
                            size_t* record);
    // The modal's final answer, written into its record.
    static void Finish(size_t record, int32_t answer, const std::string& path = std::string());
    // Marks the script as failed: an answer that does not fit the modal (a path for an alert, a button it
    // does not have).
    static void MarkFailed(const std::string& why);
    // Records an address the program would have opened.
    static void RecordUrl(const std::string& url);
};
