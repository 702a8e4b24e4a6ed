/*
 * Holds at most one dlopen handle; loading drops the old one first, even if the new load fails.
 */
#include "CORVEX/UtilityKit/CxLibrary.h"

#include <dlfcn.h>

int32 CxLibrary::Load(const char* path, uint32 options) {
    Unload();
    if (!path)
        return kCxError;
    // Unresolved functions fail the load here, not at their first call.
    int mode = RTLD_NOW | RTLD_LOCAL;
    if (options & kKeepMapped)
        mode |= RTLD_NODELETE;
    mHandle = dlopen(path, mode);
    return mHandle ? kCxOk : kCxError;
}

void CxLibrary::Unload() {
    if (mHandle) {
        dlclose(mHandle);
        mHandle = nullptr;
    }
}

void* CxLibrary::FindSymbol(const char* name) const {
    if (!mHandle || !name)
        return nullptr;
    return dlsym(mHandle, name);
}
