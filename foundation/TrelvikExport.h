// Symbol export of the shared library: everything is hidden unless marked.
#ifndef TRELVIK_FOUNDATION_TRELVIKEXPORT_H
#define TRELVIK_FOUNDATION_TRELVIKEXPORT_H

#if defined(__GNUC__)
#define TRELVIK_API __attribute__((visibility("default")))
#else
#define TRELVIK_API
#endif

#endif
