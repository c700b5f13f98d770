/*
 * Opens a plug-in library, resolves its ACF entry points and passes this object to the startup
 * call as the host services the plug-in calls back into. Load must succeed before Register, which
 * calls through a pointer that Load fills in.
 */
#include "AAXTestLibrary.h"

#include "AAXTestRunLoop.h"

#include <dlfcn.h>

AAXTestLibrary::~AAXTestLibrary()
{
    if (mHandle != nullptr)
    {
        // Shutdown code lives in the library, so it runs before dlclose can unmap it.
        if (mShutdown != nullptr)
            mShutdown();
        dlclose(mHandle);
    }
}

bool AAXTestLibrary::Load(const std::string& path)
{
    // RTLD_NOW makes an unresolved function fail here, not at its first call; RTLD_LOCAL keeps the
    // plug-in's symbols from libraries loaded later.
    mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (mHandle == nullptr)
    {
        mError = dlerror();
        return false;
    }
    mStartup = reinterpret_cast<ACFStartupProc>(Symbol("ACFStartup"));
    mShutdown = reinterpret_cast<ACFShutdownProc>(Symbol("ACFShutdown"));
    mRegister = reinterpret_cast<ACFRegisterPluginProc>(Symbol("ACFRegisterPlugin"));
    mCanUnloadNow = reinterpret_cast<ACFCanUnloadNowProc>(Symbol("ACFCanUnloadNow"));
    if (mStartup == nullptr || mShutdown == nullptr || mRegister == nullptr || mCanUnloadNow == nullptr)
    {
        mError = "missing ACF entry points";
        return false;
    }
    return mStartup(this) == AAX_SUCCESS;
}

void* AAXTestLibrary::Symbol(const char* name) const
{
    return mHandle != nullptr ? dlsym(mHandle, name) : nullptr;
}

AAX_Result AAXTestLibrary::Register(const AAXTestRegistrationFaults& faults)
{
    AAXRecordingCollection collection(faults);
    const AAX_Result result = mRegister(&collection);
    // Taken whatever the result, so a failed registration replaces the earlier description too.
    mDescription = collection.mDescription;
    return result;
}

AAX_Result AAXTestLibrary::HandleAssertFailure(const char*, std::int32_t, const char* note)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // A null note is stored as an empty string, so the failure still counts.
    mAssertions.emplace_back(note != nullptr ? note : "");
    return AAX_SUCCESS;
}

AAX_IRunLoop* AAXTestLibrary::GetRunLoopOfCurrentThread()
{
    return AAXTestRunLoop::Current();
}

std::vector<std::string> AAXTestLibrary::Assertions() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mAssertions;
}

void AAXTestLibrary::ClearAssertions()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mAssertions.clear();
}
