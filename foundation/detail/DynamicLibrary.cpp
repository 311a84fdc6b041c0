/*
 * Thin wrappers over the POSIX loader calls dlopen, dlsym and dlclose, plus an access check. Null
 * or empty arguments are answered with failure before any system call is made.
 */
#include <trelvik/foundation/detail/DynamicLibrary.h>

#include <dlfcn.h>
#include <unistd.h>

namespace trelvik::detail {

LibraryHandle LoadLibraryA(const char* path) {
    if (!path || !*path)
        return nullptr;
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void* GetProcAddress(LibraryHandle library, const char* name) {
    if (!library || !name)
        return nullptr;
    return dlsym(library, name);
}

bool FreeLibrary(LibraryHandle library) {
    if (!library)
        return false;
    // dlclose answers 0 on success, so any other result maps to false.
    return dlclose(library) == 0;
}

bool FileExists(const char* path) {
    if (!path || !*path)
        return false;
    return access(path, F_OK) == 0;
}

}  // namespace trelvik::detail
