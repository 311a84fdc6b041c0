// A plug-in library whose "NewInstance" makes nothing.
#include <trelvik/foundation/GDynamicClass.h>

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

PLUGIN_EXPORT GDynamicClass* NewInstance() { return nullptr; }
