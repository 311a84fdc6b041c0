/*
 * Counts references and deletes the object when the last one goes.
 */
#include <trelvik/foundation/GPointer.h>

GPointer::~GPointer() = default;

void GPointer::AddRef() { ++refCount; }

void GPointer::Release() {
    if (refCount-- == 1)
        delete this;
}

int GPointer::RefCount() { return refCount; }
