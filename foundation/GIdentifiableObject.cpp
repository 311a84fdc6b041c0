/*
 * Holds the class's out-of-line virtual destructor, which sets the id back to -1.
 */
#include <trelvik/foundation/GIdentifiableObject.h>

GIdentifiableObject::~GIdentifiableObject() { id = -1; }
