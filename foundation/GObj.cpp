#include <trelvik/foundation/GObj.h>
GObj::GObj(unsigned long t) : tag(static_cast<std::uint32_t>(t)) {}
GObj::~GObj() = default;
