#include "App/Shell/AppMain.h"
#include "CORVEX/ApplicationKit/CxProgramEntry.h"

#include <cstdio>
#include <cstring>

namespace {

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
        if (argument[0] == '-' && !IsKnownSwitch(argument, i)) {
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
    return ProgramEntry(argc, argv, &AppMain, &AppStartup);
}
