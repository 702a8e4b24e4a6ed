#pragma once
// Guards for tests that change the state of the whole process: each one remembers the state when it is
// made and puts it back when it goes, so a failed assertion, a skip or an early return leaves the next
// test the process it expects.

#include <sys/resource.h>
#include <xmmintrin.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Sets or clears environment variables; every variable touched gets its old value (or absence) back.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    ~ScopedEnvironment() {
        for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

    // Sets name to value; a null value removes the variable.
    void Set(const char* name, const char* value) {
        Remember(name);
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }

private:
    void Remember(const char* name) {
        for (const auto& saved : mSaved)
            if (saved.first == name)
                return;
        const char* old = std::getenv(name);
        mSaved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

// Puts one locale category back as it was.
class ScopedLocale {
public:
    explicit ScopedLocale(int category) : mCategory(category) {
        const char* current = std::setlocale(category, nullptr);
        mSaved = current != nullptr ? current : "C";
    }
    ~ScopedLocale() { std::setlocale(mCategory, mSaved.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    int mCategory;
    std::string mSaved;
};

// Puts one resource limit back as it was.
class ScopedResourceLimit {
public:
    explicit ScopedResourceLimit(int resource) : mResource(resource) {
        mValid = ::getrlimit(resource, &mSaved) == 0;
    }
    ~ScopedResourceLimit() {
        if (mValid)
            ::setrlimit(mResource, &mSaved);
    }
    ScopedResourceLimit(const ScopedResourceLimit&) = delete;
    ScopedResourceLimit& operator=(const ScopedResourceLimit&) = delete;

    bool IsValid() const { return mValid; }
    const struct rlimit& Saved() const { return mSaved; }

private:
    int mResource;
    struct rlimit mSaved = {};
    bool mValid = false;
};

// Puts the handling of one signal back as it was.
class ScopedSignalHandling {
public:
    explicit ScopedSignalHandling(int signal) : mSignal(signal) { ::sigaction(signal, nullptr, &mSaved); }
    ~ScopedSignalHandling() { ::sigaction(mSignal, &mSaved, nullptr); }
    ScopedSignalHandling(const ScopedSignalHandling&) = delete;
    ScopedSignalHandling& operator=(const ScopedSignalHandling&) = delete;

    void Ignore() {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(mSignal, &ignore, nullptr);
    }

private:
    int mSignal;
    struct sigaction mSaved = {};
};

// Puts the calling thread's floating-point control (MXCSR: rounding, flush-to-zero, denormals-are-zero)
// back as it was; the program's entry changes it.
class ScopedFloatingPointControl {
public:
    ScopedFloatingPointControl() : mSaved(_mm_getcsr()) {}
    ~ScopedFloatingPointControl() { _mm_setcsr(mSaved); }
    ScopedFloatingPointControl(const ScopedFloatingPointControl&) = delete;
    ScopedFloatingPointControl& operator=(const ScopedFloatingPointControl&) = delete;

private:
    unsigned int mSaved;
};
