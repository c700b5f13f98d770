/*
 * Connects the tests with the instrument through a report file, whose path travels in an
 * environment variable, and wraps a fake host in an Instance. The Report functions read the file
 * anew on each poll until a condition holds or time runs out. Instance creates and destroys its
 * host on the same thread, either the caller's or an InstanceThread.
 */
#include "aaxbridge/src/vst3/tests/Vst3TestSupport.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace vst3test
{

const char* InstrumentBundle()
{
    return VST3_TEST_INSTRUMENT_BUNDLE;
}

namespace
{
// Names the report file in the environment before main runs, so the module sees it whenever it
// is loaded.
struct ReportEnvironment
{
    std::string path;
    // The process id in the default name keeps parallel test processes apart. A path given from
    // outside is used as it is and not removed at exit; either way the file starts out empty.
    ReportEnvironment()
    {
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir != nullptr ? dir : "/tmp") + "/vst3bridge-report-" + std::to_string(getpid()) + ".txt";
        // A child process of a test gets its own file through the environment it is given.
        if (const char* given = std::getenv(TI::kReportEnvironmentVariable))
        {
            path = given;
            owned = false;
        }
        else
        {
            setenv(TI::kReportEnvironmentVariable, path.c_str(), 1);
        }
        std::ofstream(path, std::ios::trunc);
    }
    ~ReportEnvironment()
    {
        if (owned)
            std::remove(path.c_str());
    }
    bool owned = true;
};
ReportEnvironment& Environment()
{
    // A function-local static is built on first use, so Path also works from another file's static
    // initialisers.
    static ReportEnvironment environment;
    return environment;
}
// Exists for its initialiser, which forces Environment to run at start-up.
const bool kReportReady = (Environment(), true);
} // namespace

const std::string& Report::Path()
{
    return Environment().path;
}

void Report::Clear()
{
    std::ofstream(Path(), std::ios::trunc);
}

std::vector<TI::ReportRecord> Report::Records()
{
    return TI::ReadReportFile(Path());
}

bool Report::WaitFor(const std::function<bool(const std::vector<TI::ReportRecord>&)>& pred, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true)
    {
        // Tested before the deadline, so the predicate runs at least once even with a timeout of
        // 0.
        if (pred(Records()))
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<TI::ReportBlock> Report::WaitForBlocks(std::size_t count, int timeoutMs)
{
    std::vector<TI::ReportBlock> blocks;
    // The result is not passed on: after a timeout the blocks found so far are returned, so
    // callers check the size. count must be at least 1, because the predicate reads blocks[count -
    // 1].
    WaitFor(
        [&](const std::vector<TI::ReportRecord>& records) {
            blocks = TI::CollectReportBlocks(records, ProcessorInst(records));
            return blocks.size() >= count && blocks[count - 1].end.tag == "end";
        },
        timeoutMs);
    return blocks;
}

std::int64_t Report::ProcessorInst(const std::vector<TI::ReportRecord>& records)
{
    // The last matching record wins, so after several creations the newest instance is meant; -1
    // means none was created. A "single" class counts as processor and controller alike.
    std::int64_t inst = -1;
    for (const TI::ReportRecord& record : records)
        if (record.tag == "create" && (record.raw("class") == "processor" || record.raw("class") == "single"))
            inst = record.inst();
    return inst;
}

std::int64_t Report::ControllerInst(const std::vector<TI::ReportRecord>& records)
{
    std::int64_t inst = -1;
    for (const TI::ReportRecord& record : records)
        if (record.tag == "create" && (record.raw("class") == "controller" || record.raw("class") == "single"))
            inst = record.inst();
    return inst;
}

Instance::Instance(bool withInstanceTimer, const std::string& path)
{
    auto create = [&] {
        mHost = std::make_unique<CFakeHostVST3>(nullptr, path);
        mHost->Init();
    };
    if (withInstanceTimer)
    {
        // Run returns only after create has finished, so mHost is set when Setup is called below
        // on the constructing thread.
        mThread = std::make_unique<InstanceThread>();
        mThread->Run(create);
    }
    else
    {
        create();
    }
    mHost->Setup();
}

Instance::~Instance()
{
    auto destroy = [&] {
        mHost->Quit();
        mHost.reset();
    };
    // The host goes away on the thread that created it, while that thread's loop still runs.
    if (mThread)
        mThread->Run(destroy);
    else
        destroy();
}

void Instance::Process(std::int32_t n, std::vector<AAX_CMidiPacket> packets)
{
    mBlock.midiIn.SetPackets(std::move(packets));
    mHost->Process(mBlock.Context(n));
    // Empties the node, so these packets cannot be played again by a later block.
    mBlock.midiIn.SetPackets({});
}

} // namespace vst3test
