/*
 * Loads plug-in objects from shared libraries and ties each object to the library that made it.
 * Load opens the library, calls its "NewInstance" export and stores the library handle and a
 * private copy of the path in the returned object. Unload reverses this: it deletes the object
 * first, then releases the library unless the object's MayBeUnload returned 0. GDummyDynamicClass
 * carries a name, a library name and a type but has no library and is never loaded.
 */
#include <trelvik/foundation/GDynamicClass.h>

#include <trelvik/foundation/detail/DynamicLibrary.h>

#include <cstring>

namespace {

// Returns a new[] copy including the terminator, which the owner frees with delete[]; null passes
// through as null.
char* CopyText(const char* text) {
    if (!text)
        return nullptr;
    const std::size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

}  // namespace

GDynamicClass::GDynamicClass() : GObj(0), module(nullptr), path(nullptr), refCount(0) {}

GDynamicClass::~GDynamicClass() {
    delete[] path;
    path = nullptr;
}

const char* GDynamicClass::___GetClassName() { return "GDynamicClass"; }

int GDynamicClass::GetType() { return 0; }

const char* GDynamicClass::GetName() { return ""; }

int GDynamicClass::MayBeUnload() { return 1; }

void GDynamicClass::SetDllName(const char* dllName) {
    // The copy is made before the old path is freed, so passing the current GetDllName() text
    // still works.
    char* copy = CopyText(dllName);
    delete[] path;
    path = copy;
}

int GDynamicClass::TestExists(const char* p) {
    return trelvik::detail::FileExists(p) ? 1 : 0;
}

int GDynamicClass::Load(GDynamicClass** out, const char* p) {
    *out = nullptr;
    trelvik::detail::LibraryHandle library = trelvik::detail::LoadLibraryA(p);
    if (!library)
        return 0;
    auto factory = reinterpret_cast<GDynamicClassFactory>(
        trelvik::detail::GetProcAddress(library, "NewInstance"));
    GDynamicClass* object = factory ? factory() : nullptr;
    if (!object) {
        // A missing export or a null object means failure: the library is released so that nothing
        // stays loaded.
        trelvik::detail::FreeLibrary(library);
        return 0;
    }
    object->module = library;
    object->SetDllName(p);
    *out = object;
    return 1;
}

void GDynamicClass::Unload(GDynamicClass** p) {
    if (!*p)
        return;
    GDynamicClass* object = *p;
    void* library = object->module;
    // MayBeUnload is virtual, so it must be asked before the object is deleted.
    const int mayUnload = object->MayBeUnload();
    // The destructor is plug-in code: it must run before the library goes.
    delete object;
    if (library && mayUnload != 0)
        trelvik::detail::FreeLibrary(library);
    *p = nullptr;
}

GDummyDynamicClass::GDummyDynamicClass(const char* n, const char* dllName, int t)
    : GDynamicClass(), name(CopyText(n)), type(t) {
    SetDllName(dllName);
}

GDummyDynamicClass::~GDummyDynamicClass() {
    delete[] name;
    name = nullptr;
}

const char* GDummyDynamicClass::___GetClassName() { return "GDummyDynamicClass"; }

int GDummyDynamicClass::GetType() { return type; }

const char* GDummyDynamicClass::GetName() { return name; }
