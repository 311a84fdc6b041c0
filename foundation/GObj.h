#ifndef TRELVIK_FOUNDATION_GOBJ_H
#define TRELVIK_FOUNDATION_GOBJ_H
#include <cstdint>
#include <trelvik/foundation/TrelvikExport.h>
class TRELVIK_API GObj {
public:
    explicit GObj(unsigned long tag = 0);
    virtual ~GObj();
    std::uint32_t tag;
};
#endif
