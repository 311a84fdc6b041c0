// Intrusive reference count for objects that delete themselves.
#ifndef TRELVIK_FOUNDATION_GPOINTER_H
#define TRELVIK_FOUNDATION_GPOINTER_H

#include <trelvik/foundation/TrelvikExport.h>

// Starts at 0. The Release that takes the count from 1 to 0 deletes the
// object, so it must have been made with new. A Release at 0 only drives the
// count negative.
class TRELVIK_API GPointer {
public:
    GPointer() : refCount(0) {}
    GPointer(const GPointer&) = default;
    GPointer& operator=(const GPointer&) = default;
    virtual ~GPointer();

    virtual void AddRef();
    virtual void Release();
    virtual int RefCount();

protected:
    int refCount;
};

#endif
