#pragma once
// Loads the reference host module (JUCE's own VST3 hosting) with dlopen, RTLD_LOCAL, so that its
// SDK copy stays apart from the kit's.

#include "JuceReferenceHost.h"

#include <dlfcn.h>
#include <string>

namespace kittest {

class JuceReference
{
public:
    explicit JuceReference (const std::string& modulePath)
    {
        mHandle = dlopen (modulePath.c_str (), RTLD_NOW | RTLD_LOCAL);
        if (mHandle == nullptr)
        {
            const char* e = dlerror ();
            mError = e != nullptr ? e : "dlopen failed";
            return;
        }
        open = reinterpret_cast<JuceRefOpenFunc> (dlsym (mHandle, "juceRefOpen"));
        numOutputs = reinterpret_cast<JuceRefNumOutputsFunc> (dlsym (mHandle, "juceRefNumOutputs"));
        numParams = reinterpret_cast<JuceRefNumParamsFunc> (dlsym (mHandle, "juceRefNumParams"));
        setParam = reinterpret_cast<JuceRefSetParamFunc> (dlsym (mHandle, "juceRefSetParam"));
        process = reinterpret_cast<JuceRefProcessFunc> (dlsym (mHandle, "juceRefProcess"));
        close = reinterpret_cast<JuceRefCloseFunc> (dlsym (mHandle, "juceRefClose"));
        if (!open || !numOutputs || !numParams || !setParam || !process || !close)
            mError = "reference module lacks an entry point";
    }
    ~JuceReference ()
    {
        // JUCE keeps process-wide singletons alive until exit; the module stays loaded.
    }
    bool ok () const { return mError.empty (); }
    const std::string& error () const { return mError; }

    JuceRefOpenFunc open = nullptr;
    JuceRefNumOutputsFunc numOutputs = nullptr;
    JuceRefNumParamsFunc numParams = nullptr;
    JuceRefSetParamFunc setParam = nullptr;
    JuceRefProcessFunc process = nullptr;
    JuceRefCloseFunc close = nullptr;

private:
    void* mHandle = nullptr;
    std::string mError;
};

} // namespace kittest
