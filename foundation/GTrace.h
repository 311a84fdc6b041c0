// The kernel's trace function.
#ifndef TRELVIK_FOUNDATION_GTRACE_H
#define TRELVIK_FOUNDATION_GTRACE_H

#include <trelvik/foundation/TrelvikExport.h>

// Receives the diagnostic texts of the mesh and solid operations (a printf
// format and its arguments). It outputs nothing: the kernel keeps no log and
// no error state, and results alone tell success from failure.
TRELVIK_API void GTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif
