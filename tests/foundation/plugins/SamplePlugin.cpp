// A plug-in library whose "NewInstance" makes a SamplePlugin object. The two
// further exports let a test steer the object: where its destructor reports
// and what its MayBeUnload answers.
#include <trelvik/foundation/GDynamicClass.h>

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int* destroyedFlag = nullptr;
int mayBeUnload = 1;

class SamplePlugin : public GDynamicClass {
public:
    ~SamplePlugin() override {
        if (destroyedFlag)
            *destroyedFlag += 1;
    }
    const char* ___GetClassName() override { return "SamplePlugin"; }
    int GetType() override { return 42; }
    const char* GetName() override { return "sample"; }
    int MayBeUnload() override { return mayBeUnload; }
};

}  // namespace

PLUGIN_EXPORT GDynamicClass* NewInstance() { return new SamplePlugin(); }

PLUGIN_EXPORT void SamplePluginReportDestruction(int* flag) { destroyedFlag = flag; }

PLUGIN_EXPORT void SamplePluginSetMayBeUnload(int answer) { mayBeUnload = answer; }
