#pragma once
// What a command prints on its standard output (at most 64 KiB), for tests that ask the X server's own
// tools about a window as a window manager would read it.

#include <cstdio>
#include <string>

inline std::string ToolOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t read = 0;
        while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0 && output.size() < 65536)
            output.append(buffer, read);
        pclose(pipe);
    }
    return output;
}
