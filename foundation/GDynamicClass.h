// Plug-in objects made by shared libraries, and plug-in objects without one.
#ifndef TRELVIK_FOUNDATION_GDYNAMICCLASS_H
#define TRELVIK_FOUNDATION_GDYNAMICCLASS_H

#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/TrelvikExport.h>

// Base of the plug-in classes. A plug-in library exports a function named
// "NewInstance", taking no arguments and returning a new object derived from
// GDynamicClass (or null); see GDynamicClassFactory. Load keeps the library
// loaded for as long as the object lives and Unload releases both.
class TRELVIK_API GDynamicClass : public GObj {
public:
    GDynamicClass();
    ~GDynamicClass() override;

    GDynamicClass(const GDynamicClass&) = delete;
    GDynamicClass& operator=(const GDynamicClass&) = delete;

    virtual const char* ___GetClassName();
    virtual int GetType();
    virtual const char* GetName();
    // 0 keeps the library loaded after Unload has deleted the object (for a
    // plug-in that leaves code or data behind that must stay mapped).
    virtual int MayBeUnload();

    // Bookkeeping for the host; nothing here acts on the count.
    void AddRef() { ++refCount; }
    void Release() { --refCount; }
    int RefCount() const { return refCount; }

    const char* GetDllName() const { return path; }
    int IsLoaded() const { return module ? 1 : 0; }
    void* GetLibrary() const { return module; }

    // 1 when a file exists at path (it is not opened), else 0.
    static int TestExists(const char* path);
    // Loads the library at path and asks its "NewInstance" for an object.
    // On success *out holds the object, which keeps the library handle and a
    // copy of the path, and the result is 1. Otherwise *out is null, no
    // library stays loaded and the result is 0. The path goes to the system
    // loader unchanged, without any search path: pass an absolute path.
    static int Load(GDynamicClass** out, const char* path);
    // Deletes *p and then releases its library, unless the object had no
    // library or its MayBeUnload answered 0; *p becomes null. Nothing for null.
    static void Unload(GDynamicClass** p);

protected:
    // Replaces the path copy (null clears it).
    void SetDllName(const char* dllName);

    void* module;
    char* path;
    int refCount;
};

// Signature of a plug-in library's "NewInstance" export.
typedef GDynamicClass* (*GDynamicClassFactory)();

// A plug-in object that no library made: it carries a name, a library name
// and a type, and is never loaded.
class TRELVIK_API GDummyDynamicClass : public GDynamicClass {
public:
    GDummyDynamicClass(const char* name, const char* dllName, int type);
    ~GDummyDynamicClass() override;

    const char* ___GetClassName() override;
    int GetType() override;
    const char* GetName() override;

protected:
    char* name;
    int type;
};

#endif
