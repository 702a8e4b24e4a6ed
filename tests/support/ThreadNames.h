#pragma once
// The names the process's threads carry, as the system shows them (what a debugger or top lists).

#include <filesystem>
#include <fstream>
#include <string>

// The threads of this process that carry the name.
inline int CountThreadsNamed(const std::string& name) {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            ++count;
    }
    return count;
}
