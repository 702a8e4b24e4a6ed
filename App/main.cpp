#include "App/Shell/AppMain.h"
#include "CORVEX/ApplicationKit/CxProgramEntry.h"

int main(int argc, char** argv) {
    if (!AppDisplayAvailable())
        return 1;
    return ProgramEntry(argc, argv, &AppMain, &AppStartup);
}
