/*
 * Takes the process from its raw arguments to a finished run. The start messages are queued before
 * appMain is called, so they are already waiting when it takes over.
 */
#include "CORVEX/ApplicationKit/CxProgramEntry.h"

#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxRandom.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Platform/Folders.h"
#include "Platform/ProcessSetup.h"

#include <string>

int32 ProgramEntry(int argc, char** argv, CxAppMainFunction appMain, CxStartupFunction startup) {
    SetFlushToZeroMode();
    IgnoreBrokenPipes();
    // A failed RandomInit keeps startup from running.
    if (RandomInit() != 0 || (startup != nullptr && startup() != 0))
        return kStartupFailed;

    auto* application = new CxApplication("application/x-vnd-app");

    CxString path(argc > 0 && argv[0] ? argv[0] : "");
    std::string folder = Folders::ProgramFolder();
    CxString programFolder = folder.empty() ? path.BeforeLast('/') : CxString(folder.c_str());
    std::string arguments;
    // Arguments "a" and "b c" become "a b c", which loses their boundaries; the message built
    // below keeps each one separate.
    for (int index = 1; index < argc; ++index) {
        if (index > 1)
            arguments += ' ';
        arguments += argv[index] ? argv[index] : "";
    }
    application->SetCommandLine(path.Text(), programFolder.Text(), arguments.c_str());

    if (argc > 1) {
        CxMessage message(kArgumentsReceived);
        // Starts at 0, so the program's own path is included, as it is in argc.
        for (int index = 0; index < argc; ++index)
            message.AddString("argv", argv[index]);
        message.AddInt32("argc", argc);
        application->PostMessage(&message);
    }
    application->PostWhat(kReadyToRun);

    int32 result = appMain ? appMain(application) : 0;
    delete application;
    return result;
}
