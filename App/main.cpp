#include "App/Shell/AppMain.h"
#include "BaseClasses/Session/History.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/ApplicationKit/CxProgramEntry.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "Platform/ShutdownRequests.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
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

constexpr const char* kProgramVersion = "3.64";

constexpr const char* kUsage =
    "Usage: vellatone [FILE.qvCOMP] [--snapshot=FILE.png [--snapshot-after=MS]]\n"
    "       vellatone -vst\n"
    "       vellatone --help | --version\n"
    "\n"
    "Sketch and arrange music. FILE.qvCOMP is the composition to open.\n"
    "\n"
    "  -vst                  run for the companion plug-in: its host plays the tracks\n"
    "  --snapshot=FILE.png   write the main window's picture to FILE.png, then quit\n"
    "  --snapshot-after=MS   take that picture MS milliseconds after the start (1000)\n"
    "  --help                show this text and exit\n"
    "  --version             show the program's name and version and exit\n"
    "\n"
    "The data folder is the documents folder's VellatoneV3 (VELLATONE_DOCUMENTS moves the documents\n"
    "folder). The sound output is chosen under Settings > Audio.\n";

bool BeginsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool IsKnownSwitch(const char* argument, int index) {
    // The companion plug-in's switch counts only first, as it is checked at start.
    if (index == 1 && BeginsWith(argument, "-vst"))
        return true;
    return BeginsWith(argument, "--snapshot=") || BeginsWith(argument, "--snapshot-after=");
}

// The answers that need no window: -1 to start the program, else the exit status.
int AnswerCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--") == 0)
            break;
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argument, "--version") == 0) {
            std::printf("Vellatone %s\n", kProgramVersion);
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--") == 0)
            break;
        // A file whose name begins with '-' is opened, not refused.
        if (argument[0] == '-' && !IsKnownSwitch(argument, i) && !FileExists(argument)) {
            std::fprintf(stderr, "vellatone: unknown switch '%s' (vellatone --help lists them)\n", argument);
            return 2;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (const int answered = AnswerCommandLine(argc, argv); answered >= 0)
        return answered;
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
