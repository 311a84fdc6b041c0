// A shared library that exports no "NewInstance".
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

PLUGIN_EXPORT int NoFactoryPluginAnswer() { return 7; }
