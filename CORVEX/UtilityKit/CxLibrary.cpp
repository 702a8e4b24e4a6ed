#include "CORVEX/UtilityKit/CxLibrary.h"

#include <dlfcn.h>

int32 CxLibrary::Load(const char* path)
{
    Unload();
    if (!path)
        return kCxError;
    mHandle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    return mHandle ? kCxOk : kCxError;
}

void CxLibrary::Unload()
{
    if (mHandle) {
        dlclose(mHandle);
        mHandle = nullptr;
    }
}

void* CxLibrary::FindSymbol(const char* name) const
{
    if (!mHandle || !name)
        return nullptr;
    return dlsym(mHandle, name);
}
