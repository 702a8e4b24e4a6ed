#include "Platform/DebugOutput.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex gMutex;
DebugOutputCapture* gCapture = nullptr;
std::atomic<bool> gDiagnosticLogging{false};

bool DebugEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("VELLATONE_DEBUG");
        return value && *value;
    }();
    return enabled;
}

} // namespace

void DebugOutput(const char* text) {
    if (!text)
        return;
    std::lock_guard guard(gMutex);
    if (gCapture) {
        gCapture->captured += text;
        return;
    }
    if (DebugEnabled() || gDiagnosticLogging.load())
        std::fputs(text, stderr);
}

void SetDiagnosticLogging(bool on) {
    gDiagnosticLogging.store(on);
}

bool DiagnosticLogging() {
    return gDiagnosticLogging.load();
}

void DiagnosticLog(const char* format, ...) {
    if (!gDiagnosticLogging.load() || format == nullptr)
        return;
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    DebugOutput(line);
}

void DebugOutputIndent(int level) {
    static const char kSpaces[] = "                                                                ";
    const int levels = std::clamp(level, 0, 32);
    if (levels > 0)
        DebugOutput(kSpaces + (64 - 2 * levels));
}

DebugOutputCapture::DebugOutputCapture() {
    std::lock_guard guard(gMutex);
    previous = gCapture;
    gCapture = this;
}

DebugOutputCapture::~DebugOutputCapture() {
    std::lock_guard guard(gMutex);
    gCapture = previous;
}

std::string DebugOutputCapture::Text() const {
    std::lock_guard guard(gMutex);
    return captured;
}

void DebugOutputCapture::Clear() {
    std::lock_guard guard(gMutex);
    captured.clear();
}
