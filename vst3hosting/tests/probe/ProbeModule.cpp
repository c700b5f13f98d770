// A minimal VST3 module for the loader tests. It records its life cycle (entry, factory, factory
// release, exit, unload) in the file named by KIT_PROBE_LOG, and refuses ModuleEntry when
// KIT_PROBE_ENTRY_FAIL is set. Its one class answers ProbeSideChannel.

#include "ProbeSideChannel.h"

#include "pluginterfaces/base/ipluginbase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Steinberg;


namespace {

void record (const char* what)
{
    const char* path = std::getenv ("KIT_PROBE_LOG");
    if (path == nullptr)
        return;
    if (FILE* f = std::fopen (path, "a"))
    {
        std::fprintf (f, "%s\n", what);
        std::fclose (f);
    }
}

// queryInterface of a probe class: its own interface I and FUnknown, nothing else.
template <class I, class T>
tresult queryOwnInterface (T* self, const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual (iid, I::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        self->addRef ();
        *obj = static_cast<I*> (self);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// release of a probe class: the last reference records `what` and deletes the object.
template <class T>
uint32 releaseAndRecord (T* self, uint32& refs, const char* what)
{
    if (--refs == 0)
    {
        record (what);
        delete self;
        return 0;
    }
    return refs;
}

class ProbeObject : public IPluginBase, public ProbeSideChannel
{
public:
    tresult PLUGIN_API initialize (FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API terminate () override { return kResultOk; }
    int answer () const override { return 42; }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return queryOwnInterface<IPluginBase> (this, iid, obj);
    }
    uint32 PLUGIN_API addRef () override { return ++mRefs; }
    uint32 PLUGIN_API release () override { return releaseAndRecord (this, mRefs, "object-release"); }

private:
    uint32 mRefs = 1;
};

class ProbeFactory : public IPluginFactory
{
public:
    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override
    {
        *info = PFactoryInfo ("Kit Probe", "", "", PFactoryInfo::kNoFlags);
        return kResultOk;
    }
    int32 PLUGIN_API countClasses () override { return 1; }
    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
    {
        if (index != 0)
            return kInvalidArgument;
        static const TUID cid = INLINE_UID (0x1A2B3C4D, 0x11112222, 0x33334444, 0x55556666);
        *info = PClassInfo (cid, PClassInfo::kManyInstances, "Audio Module Class", "Kit Probe");
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (FIDString, FIDString, void** obj) override
    {
        *obj = static_cast<IPluginBase*> (new ProbeObject);
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return queryOwnInterface<IPluginFactory> (this, iid, obj);
    }
    uint32 PLUGIN_API addRef () override { return ++mRefs; }
    uint32 PLUGIN_API release () override
    {
        // With the last reference gone, the next GetPluginFactory makes a new factory.
        if (mRefs == 1)
            gFactory = nullptr;
        return releaseAndRecord (this, mRefs, "factory-release");
    }
    static ProbeFactory* gFactory;

private:
    uint32 mRefs = 1;
};
ProbeFactory* ProbeFactory::gFactory = nullptr;

__attribute__ ((destructor)) void onUnload ()
{
    record ("unload");
}

} // namespace

extern "C" {
__attribute__ ((visibility ("default"))) bool ModuleEntry (void*)
{
    record ("entry");
    return std::getenv ("KIT_PROBE_ENTRY_FAIL") == nullptr;
}
__attribute__ ((visibility ("default"))) bool ModuleExit ()
{
    record (ProbeFactory::gFactory != nullptr ? "exit-with-factory" : "exit");
    return true;
}
__attribute__ ((visibility ("default"))) IPluginFactory* GetPluginFactory ()
{
    record ("factory");
    if (ProbeFactory::gFactory == nullptr)
        ProbeFactory::gFactory = new ProbeFactory;
    else
        ProbeFactory::gFactory->addRef ();
    return ProbeFactory::gFactory;
}
}
