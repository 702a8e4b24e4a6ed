#pragma once
// The application's main function and its handler for every message code.

#include "App/Shell/Playback/BridgeHosting.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class CxApplication;
class CxMessage;

// True when windows can be opened (an X display, or VELLATONE_PLATFORM=headless); otherwise says on
// stderr that the program needs an X display and returns false.
bool AppDisplayAvailable();

// The program's own start-up initialiser (before any window exists): resets the pop-up help timer's
// shared state. 0 on success.
int32 AppStartup();

// Sets the signature, registers AppMessageReceived for every code, notes "-vst", connects the alerts
// reported from below the user interface (the audio engines' among them) to the alert window, runs the
// application's loop until the clean-up has ended it, resets the shell for another start and returns 0, or 1
// when the start-up failed.
int32 AppMain(CxApplication* application);

// The application's handler (the cookie is the application). '_ARG' keeps the first argument after the
// program path as the file to open when it does not begin with '-' (a running program opens it once its
// changes are settled) and notes "--snapshot=FILE.png" and "--snapshot-after=MS". '_RTR' runs the
// start-up (StartUp). 'QWIT' runs the clean-up (CleanUp), which may be cancelled; with "unasked" (a
// signal) or "displaylost" set it asks nothing. 'Alrt' shows "msg"
// under "title" (with "savefailure", the box of a failed save: see ShowSaveFailure). 'panl' runs the
// "filepanel" it carries (and owns) and calls its function on a choice; 'save', 'open' and 'opnD' run a panel
// and post the chosen path as "file" in a message of the code "message" to "looper" (to "handler" with
// "handlerdata" when given).
bool AppMessageReceived(void* cookie, CxMessage* message);

// The "Save Error" box of a failed save, shown by the application with the text. It stays until it is
// answered or a later save succeeds (EndSaveFailure), which also drops one still waiting to be shown: a
// box saying the work is not saved never stands beside work that is.
void ShowSaveFailure(const char* text);
void EndSaveFailure();
