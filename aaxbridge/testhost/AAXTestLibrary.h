#pragma once
// A plug-in library loaded by path through its ACF entry points, as an AAX host loads it, with
// the host services the test host gives it (assertions are recorded; each test-host thread has
// its run loop).

#include "AAXRecordingCollection.h"
#include "aaxkit/AAX_Exports.h"
#include "aaxkit/AAX_IHostServices.h"

#include <mutex>
#include <string>
#include <vector>

class AAXTestLibrary : public AAX_IHostServices
{
public:
    AAXTestLibrary() = default;
    ~AAXTestLibrary() override;

    // dlopen + ACFStartup; false with Error() set.
    bool Load(const std::string& path);
    // ACFRegisterPlugin with a recording collection.
    AAX_Result Register(const AAXTestRegistrationFaults& faults = {});
    const AAXTestDescription& Description() const { return mDescription; }
    const std::string& Error() const { return mError; }
    void* Symbol(const char* name) const;
    AAX_Result CanUnloadNow() const { return mCanUnloadNow(); }

    AAX_Result HandleAssertFailure(const char* file, std::int32_t line, const char* note) override;
    AAX_IRunLoop* GetRunLoopOfCurrentThread() override;
    std::vector<std::string> Assertions() const;
    void ClearAssertions();

private:
    void* mHandle = nullptr;
    std::string mError;
    ACFStartupProc mStartup = nullptr;
    ACFShutdownProc mShutdown = nullptr;
    ACFRegisterPluginProc mRegister = nullptr;
    ACFCanUnloadNowProc mCanUnloadNow = nullptr;
    AAXTestDescription mDescription;
    mutable std::mutex mMutex;            // mAssertions: any thread
    std::vector<std::string> mAssertions;
};
