#pragma once
// What the harmony model asks of the scale library: its scales by index and by name. The library proper
// implements it; tests install a MemoryScaleLibrary. One process-wide instance is reached through
// Current(); without one every lookup fails (FindScale can still give the built-in default).

#include "CORVEX/UtilityKit/CxTypes.h"

class Scale;

class ScaleLibrary {
public:
    virtual ~ScaleLibrary() = default;

    // The scale of the record at that index; null past the last.
    virtual const Scale* ScaleAt(int32 index) const = 0;
    // The scale of that name, or null; with useDefault the built-in default (C major) instead of null.
    virtual const Scale* FindScale(const char* name, bool useDefault) const;
    // Copies the scale of that name (chord part included) into out; 0 found, -1 not found (out unchanged).
    virtual int32 GetScale(const char* name, Scale& out) const;

    // "Major" on C, alive until the process ends.
    static const Scale& DefaultScale();

    static ScaleLibrary* Current();
    static void SetCurrent(ScaleLibrary* library);

    // Installs a library for the guard's lifetime and puts the previous one back afterwards.
    class Scoped {
    public:
        explicit Scoped(ScaleLibrary* library) : previous_(Current()) { SetCurrent(library); }
        ~Scoped() { SetCurrent(previous_); }
        Scoped(const Scoped&) = delete;
        Scoped& operator=(const Scoped&) = delete;

    private:
        ScaleLibrary* previous_;
    };
};
