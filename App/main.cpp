#include "App/Shell/AppMain.h"
#include "BaseClasses/Session/History.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/ApplicationKit/CxProgramEntry.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "Platform/ShutdownRequests.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// How long the program may take to keep the work once the display is gone, before it ends regardless.
constexpr std::chrono::seconds kDisplayLossGrace{20};

// A signal or the display's loss: the clean-up runs without questions, as a quit with "auto_save" does.
void OnShutdownRequest(ShutdownReason reason, int /*signalNumber*/) {
    const bool displayLost = reason == ShutdownReason::kDisplayLost;
    if (displayLost) {
        // Windows that can no longer be drawn may hold what the clean-up waits for.
        std::thread([] {
            std::this_thread::sleep_for(kDisplayLossGrace);
            ::_exit(0);
        }).detach();
    }
    // What the history holds reaches the disk now, whatever the clean-up then meets on its way (a question
    // still open, windows that can no longer be drawn).
    TheHistory().Write();
    if (CxApplication* application = gApplication) {
        CxMessage quit(FourCC("QWIT"));
        quit.AddBool("unasked", true);
        quit.AddBool("displaylost", displayLost);
        application->PostMessage(&quit);
    }
}

bool IsAbsolute(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

std::string Absolute(const std::string& path) {
    if (IsAbsolute(path))
        return path;
    std::vector<char> folder(4096);
    if (::getcwd(folder.data(), folder.size()) == nullptr)
        return path;
    return std::string(folder.data()) + "/" + path;
}

// The file arguments made absolute, so that one beginning with '-' is not taken for a switch and the
// history and the recovery know the file wherever the next start runs. Everything after "--" is a file;
// before it, an argument naming an existing file is one. "--" itself is dropped.
std::vector<std::string> WithFilePaths(int argc, char** argv) {
    std::vector<std::string> arguments;
    bool onlyFiles = false;
    for (int index = 0; index < argc; ++index) {
        const std::string argument = argv[index] != nullptr ? argv[index] : "";
        if (index == 0) {
            arguments.push_back(argument);
        } else if (!onlyFiles && argument == "--") {
            onlyFiles = true;
        } else if (onlyFiles || (!argument.empty() && FileExists(argument.c_str()))) {
            arguments.push_back(Absolute(argument));
        } else {
            arguments.push_back(argument);
        }
    }
    return arguments;
}

} // namespace

int main(int argc, char** argv) {
    if (!AppDisplayAvailable())
        return 1;
    std::vector<std::string> arguments = WithFilePaths(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    StartShutdownWatch(&OnShutdownRequest);
    const int result = ProgramEntry(int(arguments.size()), pointers.data(), &AppMain, &AppStartup);
    StopShutdownWatch();
    return result;
}
