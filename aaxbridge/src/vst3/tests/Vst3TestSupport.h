#pragma once
// Shared pieces of the VST3 fake-host tests: the test instrument's report file and an instance of
// the fake host on the real test instrument bundle.

#include "aaxbridge/src/vst3/CFakeHostVST3.h"
#include "aaxbridge/src/vst3/CVST3Loader.h"
#include "aaxbridge/src/vst3/tests/RecordingOwnerLink.h"
#include "aaxbridge/src/vst3/tests/TestHostSide.h"

#include "testplugins/vst3instrument/InstrumentParameters.h"
#include "testplugins/vst3instrument/TestReport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vst3test
{

namespace TI = Veltrix::TestInstrument;

// The bundle the build made.
const char* InstrumentBundle();

// The report file of this test process (its path is set in the environment before any module
// is loaded).
class Report
{
public:
    static const std::string& Path();
    static void Clear();
    static std::vector<TI::ReportRecord> Records();
    // Polls the report until pred holds (true) or the timeout passes (false).
    static bool WaitFor(const std::function<bool(const std::vector<TI::ReportRecord>&)>& pred, int timeoutMs = 5000);
    // Waits until the processor has reported `count` blocks in all; answers its blocks.
    static std::vector<TI::ReportBlock> WaitForBlocks(std::size_t count, int timeoutMs = 5000);
    // The inst number of the last processor (or single component) created.
    static std::int64_t ProcessorInst(const std::vector<TI::ReportRecord>& records);
    static std::int64_t ControllerInst(const std::vector<TI::ReportRecord>& records);
};

// One fake host on the test instrument, created and deleted on an instance thread with a run
// loop (so the loader's 50 ms timer runs) or on the calling thread without a loop (no timer).
class Instance
{
public:
    explicit Instance(bool withInstanceTimer = true, const std::string& path = InstrumentBundle());
    ~Instance();

    CFakeHostVST3& Host() { return *mHost; }
    CVST3Loader& Loader() { return *mHost->GetLoader(); }
    // One block of n samples through IFakeHost::Process (the calling thread is the real-time one).
    void Process(std::int32_t n, std::vector<AAX_CMidiPacket> packets = {});
    TestBlock& Block() { return mBlock; }
    InstanceThread* Thread() { return mThread.get(); }

private:
    std::unique_ptr<InstanceThread> mThread;
    std::unique_ptr<CFakeHostVST3> mHost;
    TestBlock mBlock;
};

} // namespace vst3test
