// An object that carries an id for the host.
#ifndef TRELVIK_FOUNDATION_GIDENTIFIABLEOBJECT_H
#define TRELVIK_FOUNDATION_GIDENTIFIABLEOBJECT_H

#include <trelvik/foundation/TrelvikExport.h>

// The id is -1 while unset, and again once the object is destroyed.
class TRELVIK_API GIdentifiableObject {
public:
    GIdentifiableObject() : id(-1) {}
    GIdentifiableObject(const GIdentifiableObject&) = default;
    GIdentifiableObject& operator=(const GIdentifiableObject&) = default;
    virtual ~GIdentifiableObject();

    void SetId(long newId) { id = newId; }
    long GetId() const { return id; }

protected:
    long id;
};

#endif
