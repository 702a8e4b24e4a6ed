#include "Platform/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex gMutex;
DebugOutputCapture* gCapture = nullptr;

bool DebugEnabled()
{
    static const bool enabled = [] {
        const char* value = std::getenv("VELLATONE_DEBUG");
        return value && *value;
    }();
    return enabled;
}

} // namespace

void DebugOutput(const char* text)
{
    if (!text)
        return;
    std::lock_guard guard(gMutex);
    if (gCapture) {
        gCapture->captured += text;
        return;
    }
    if (DebugEnabled())
        std::fputs(text, stderr);
}

DebugOutputCapture::DebugOutputCapture()
{
    std::lock_guard guard(gMutex);
    previous = gCapture;
    gCapture = this;
}

DebugOutputCapture::~DebugOutputCapture()
{
    std::lock_guard guard(gMutex);
    gCapture = previous;
}

std::string DebugOutputCapture::Text() const
{
    std::lock_guard guard(gMutex);
    return captured;
}

void DebugOutputCapture::Clear()
{
    std::lock_guard guard(gMutex);
    captured.clear();
}
