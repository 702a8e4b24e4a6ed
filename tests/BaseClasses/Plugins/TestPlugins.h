#pragma once
// The project's test plug-ins (tests/plugins) and their dispatcher logs.

#include "CORVEX/UtilityKit/CxLibrary.h"

#include <string>
#include <vector>

inline std::string TestPluginPath(const char* name) {
    return std::string(VELLATONE_TEST_PLUGINS) + "/lib" + name + ".so";
}

struct LoggedCall {
    int opcode;
    int index;
    long long value;
};

// Opens the same library the host loaded (the loader hands back the loaded copy) to read its log.
class TestPluginLog {
public:
    explicit TestPluginLog(const char* name) {
        library.Load(TestPluginPath(name).c_str());
        count = reinterpret_cast<int (*)()>(library.FindSymbol("vt_test_log_count"));
        entry = reinterpret_cast<int (*)(int, int*, long long*)>(library.FindSymbol("vt_test_log_entry"));
        clear = reinterpret_cast<void (*)()>(library.FindSymbol("vt_test_log_clear"));
        Clear();
    }
    void Clear() {
        if (clear)
            clear();
    }
    std::vector<LoggedCall> Calls() const {
        std::vector<LoggedCall> calls;
        for (int i = 0; count && i < count(); ++i) {
            LoggedCall call{};
            call.opcode = entry(i, &call.index, &call.value);
            calls.push_back(call);
        }
        return calls;
    }
    std::vector<int> Opcodes() const {
        std::vector<int> opcodes;
        for (const LoggedCall& call : Calls())
            opcodes.push_back(call.opcode);
        return opcodes;
    }
    int Count(int opcode) const {
        int n = 0;
        for (int op : Opcodes())
            n += op == opcode;
        return n;
    }
    void* Symbol(const char* name) const { return library.FindSymbol(name); }

private:
    CxLibrary library;
    int (*count)() = nullptr;
    int (*entry)(int, int*, long long*) = nullptr;
    void (*clear)() = nullptr;
};
