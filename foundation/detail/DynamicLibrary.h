// The operating system's dynamic loading, as the plug-in loader uses it.
#ifndef TRELVIK_FOUNDATION_DETAIL_DYNAMICLIBRARY_H
#define TRELVIK_FOUNDATION_DETAIL_DYNAMICLIBRARY_H

namespace trelvik::detail {

// Opaque handle of a loaded library; null when none.
typedef void* LibraryHandle;

// Loads the library at path, resolving every symbol at once and keeping its
// symbols out of the global scope. The path is handed to the loader exactly
// as given: nothing is prepended and no search path is added, so hosts should
// pass absolute paths. A null or empty path loads nothing (the system loader
// would answer the main program for those).
LibraryHandle LoadLibraryA(const char* path);
// Address of an exported symbol of the library, or null.
void* GetProcAddress(LibraryHandle library, const char* name);
// Drops one reference to the library; it is unmapped with the last one.
// Answers true on success.
bool FreeLibrary(LibraryHandle library);
// True when a file exists at path; the file is not opened.
bool FileExists(const char* path);

}  // namespace trelvik::detail

#endif
