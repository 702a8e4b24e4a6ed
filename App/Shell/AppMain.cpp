#include "App/Shell/AppMain.h"

#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/HelpTimer.h"
#include "Duolith/Windows/AlertNotifier.h"

std::atomic<bool> RunsHosted{false};

namespace {

constexpr const char* kSignature = "x-vnd.Vellatone";
constexpr const char* kHostedSwitch = "-vst";

bool BeginsWithHostedSwitch(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    for (const char* expected = kHostedSwitch; *expected; ++expected, ++text)
        if (*text != *expected)
            return false;
    return true;
}

} // namespace

int32 AppStartup() {
    return HelpTimerReset();
}

int32 AppMain(CxApplication* application)
{
    application->SetSignature(kSignature);
    application->AddHandler(kCxAnyMessage, &AppMessageReceived, application);
    RunsHosted.store(BeginsWithHostedSwitch(application->ArgumentText().Text()));
    // Alerts reported from below the user interface are shown in the alert window while the program runs.
    AlertNotifier alerts;
    UserNotifier::Scoped alertsShown(&alerts);
    application->Run();
    return 0;
}

bool AppMessageReceived(void* cookie, CxMessage* message)
{
    auto* application = static_cast<CxApplication*>(cookie);
    switch (message->what) {
    case kArgumentsReceived: {
        const char* first = nullptr;
        if (message->FindString("argv", &first, 1) == kCxOk && first[0] != '-')
            application->SetOpenedFilePath(first);
        return true;
    }
    case kReadyToRun:
        application->PostQuitRequest();
        return true;
    default:
        return false;
    }
}
