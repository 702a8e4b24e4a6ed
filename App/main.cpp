#include "App/Shell/AppMain.h"
#include "CORVEX/ApplicationKit/CxProgramEntry.h"

int main(int argc, char** argv)
{
    return ProgramEntry(argc, argv, &AppMain, &AppStartup);
}
