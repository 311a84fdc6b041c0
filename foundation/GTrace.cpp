/*
 * Every trace call is accepted and discarded, since the body is empty.
 */
#include <trelvik/foundation/GTrace.h>

void GTrace(const char* /*format*/, ...) {}
