#pragma once
// A code library loaded at run time (plug-ins).

#include "CORVEX/UtilityKit/CxTypes.h"

class CxLibrary {
public:
    CxLibrary() = default;
    ~CxLibrary() { Unload(); }
    CxLibrary(const CxLibrary&) = delete;
    CxLibrary& operator=(const CxLibrary&) = delete;

    // Load options. kKeepMapped leaves the code mapped after the last unload, for libraries whose static
    // destructors or threads may still run (plug-ins).
    static constexpr uint32 kKeepMapped = 0x1;

    // 0 when loaded, -1 when the library could not be loaded (nothing is held then). A library already
    // held is unloaded first.
    int32 Load(const char* path, uint32 options = 0);
    void Unload();
    bool IsLoaded() const { return mHandle != nullptr; }
    // The address of an exported symbol; null without a library or when the symbol is missing.
    void* FindSymbol(const char* name) const;

private:
    void* mHandle = nullptr;
};
