#pragma once
// Ends the program asks for from outside: SIGTERM, SIGHUP and SIGINT (a logout, a shutdown, `kill`,
// Ctrl+C in the terminal) and the loss of the X display. None of them may end the process on the spot,
// since the musician's work has to be kept first. The signal handler only notes the request and wakes a
// watcher thread through an eventfd; the watcher, an ordinary thread, hands it to the program's callback.
// The display's loss comes from the thread whose X connection failed, which cannot go back into Xlib: it
// reports the loss and then waits for the program to end.

#include <cstdint>

enum class ShutdownReason : std::int32_t { kNone = 0, kSignal = 1, kDisplayLost = 2 };

// Called on the watcher thread, once per reason (a repeated signal is not reported again).
using ShutdownCallback = void (*)(ShutdownReason reason, int signalNumber);

// Installs the signal handlers and starts the watcher. False when it was running already or the system
// gave no eventfd or thread (the signals then keep their default action).
bool StartShutdownWatch(ShutdownCallback callback);
// Stops the watcher and gives the signals their default action back.
void StopShutdownWatch();
// Whether the watcher runs: the display's loss is only reported to a running one.
bool ShutdownWatchRunning();

// The first reason noted since the watch started, and its signal (0 for the display).
ShutdownReason PendingShutdown();
int PendingShutdownSignal();

// For the X connection's fatal-error handler: notes the loss and wakes the watcher. Safe from any thread.
void ReportDisplayLost();

// Boxes that wait for a person (alerts, file panels). Once a shutdown request has come, nobody may be
// there to answer: the watcher ends every open box as a cancel would, before the program hears of the
// request, and a box opened afterwards answers at once. The clean-up then never waits behind a question.
using ModalEnd = void (*)(void* box);
// Notes an open box with what ends it (called on the watcher thread, at most once, never after
// LeaveModalWait returned). False, and nothing noted, when the shutdown has begun: the box answers at once.
bool EnterModalWait(void* box, ModalEnd end);
void LeaveModalWait(void* box);
// Ends every open box and refuses new ones until the watch starts again (the watcher's own first step).
void EndModalWaits();
// Whether boxes are refused now.
bool ModalWaitsEnded();
