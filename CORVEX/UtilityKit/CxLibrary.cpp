#include "CORVEX/UtilityKit/CxLibrary.h"

#include <dlfcn.h>

int32 CxLibrary::Load(const char* path)
{
    Unload();
    if (!path)
        return kCxError;
    handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    return handle ? kCxOk : kCxError;
}

void CxLibrary::Unload()
{
    if (handle) {
        dlclose(handle);
        handle = nullptr;
    }
}

void* CxLibrary::FindSymbol(const char* name) const
{
    if (!handle || !name)
        return nullptr;
    return dlsym(handle, name);
}
