/*
 * Runs the standalone host inside the test process and lets the test play the part of the audio
 * device. Process prepares the surroundings once: a temporary folder, the environment, a display
 * and JUCE. InProcessHost then starts the real host on top of them, closes its device and calls
 * the I/O manager's callback itself, through a worker thread that handles one item at a time. A
 * block clock kept by the host object ties the time stamps of sent MIDI messages to sample offsets
 * in the next block.
 */
#include "standalonevst3/tests/InProcessHost.h"

#include <cmath>

#include "basictools/Resources.h"
#include "testsupport/PrivateXServer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace StandaloneInProcess
{

using namespace Veltrix::Standalone;
using namespace Veltrix::TestInstrument;

std::string Process::sFolder;

namespace
{
std::unique_ptr<juce::ScopedJuceInitialiser_GUI>& Juce()
{
    // Held in a function's static so that Stop can destroy it at a chosen moment; JUCE must go
    // before the display it is connected to.
    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    return juce;
}
// The display the program's windows open on; DISPLAY points at it while it runs.
std::unique_ptr<Veltrix::TestSupport::PrivateXServer>& XServer()
{
    static std::unique_ptr<Veltrix::TestSupport::PrivateXServer> server;
    return server;
}
} // namespace

// The order matters: the environment is set before a host reads it, and the display is up and
// exported before JUCE starts and connects to it.
void Process::Start(bool report)
{
    // mkdtemp replaces the X's in place, so it needs a writable array and not a string literal.
    char pattern[] = "/tmp/standalone-inproc-XXXXXX";
    sFolder = ::mkdtemp(pattern);
    ::mkdir((sFolder + "/data").c_str(), 0755);
    ::mkdir((sFolder + "/data/resources").c_str(), 0755);
    ::mkdir((sFolder + "/home").c_str(), 0755);
    if (report)
        ::setenv(kReportEnvironmentVariable, ReportPath().c_str(), 1);
    ::setenv("HOME", (sFolder + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (sFolder + "/home/.config").c_str(), 1);
    // No JACK server by this name: the I/O manager opens no device the test does not drive.
    ::setenv("JACK_DEFAULT_SERVER", ("veltrix-none-" + std::to_string(::getpid())).c_str(), 1);

    Veltrix::TestSupport::PrivateXServer::Options x;
    x.exportDisplay = true;
    XServer() = std::make_unique<Veltrix::TestSupport::PrivateXServer>(x);
    std::string error;
    // A failed display is only reported here; the start-up goes on without it.
    if (!XServer()->Start(&error))
        std::fprintf(stderr, "private Xvfb: %s\n", error.c_str());

    Veltrix::Resources::GetInstance()->SetResourcesFolder(sFolder + "/data/resources");
    Juce() = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    Veltrix::TestSupport::IgnoreXErrors();
}

void Process::Stop()
{
    Juce().reset();
    XServer().reset();
    if (!std::getenv("VELTRIX_KEEP_E2E"))
        std::system(("rm -rf '" + sFolder + "'").c_str());
}

// The thread starts inside this initialiser and uses the mutex, the condition and both flags at
// once. They are declared before mThread in the class and so already exist.
AudioThread::AudioThread()
    : mThread([this] {
          std::unique_lock<std::mutex> lock(mMutex);
          for (;;)
          {
              // The condition is tested before sleeping, so work handed over before the thread got
              // here is not missed. The lock stays held while the work runs.
              mCondition.wait(lock, [this] { return mStop || mWork != nullptr; });
              if (mStop)
                  return;
              (*mWork)();
              // The null pointer is the sign of completion that Run waits for.
              mWork = nullptr;
              mCondition.notify_all();
          }
      })
{
}

AudioThread::~AudioThread()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mCondition.notify_all();
    mThread.join();
}

// Only a pointer to the work is stored, which is enough because Run returns after the work has
// finished. The work must not call Run itself: the worker holds the mutex, and it would wait for
// itself. Submit from one thread at a time.
void AudioThread::Run(const std::function<void()>& work)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mWork = &work;
    mCondition.notify_all();
    mCondition.wait(lock, [this] { return mWork == nullptr; });
}

// The buffers hold eight blocks per channel, so CallbackBlock may be given up to eight times the
// block size: 2048 samples for a block size of 256. If the start-up fails, the constructor returns
// early and ok() stays false; check it before using io().
InProcessHost::InProcessHost(float sampleRate, int blockSize)
    : mSampleRate(sampleRate), mBlockSize(blockSize), mLeft(static_cast<std::size_t>(blockSize) * 8),
      mRight(static_cast<std::size_t>(blockSize) * 8)
{
    mOutputs[0] = mLeft.data();
    mOutputs[1] = mRight.data();
    mHost = std::make_unique<Vst3Host>();
    // The options are changed between init and run, which is where they take effect for the
    // start-up.
    mHost->init();
    mHost->MutableOptions().pluginPath = VELTRIX_INSTALL_TREE "/data/x64/Sylvandor ZEPHORINS.vst3";
    // As a program started with its device given: a first start here would open the modal
    // settings dialog, which nobody in these tests closes.
    mHost->MutableOptions().deviceOptionsGiven = true;
    if (mHost->run() != 0 || mHost->GetIOManager() == nullptr || mHost->GetPlugin() == nullptr)
        return;
    // Whatever device opened, the test's thread is the device from here on.
    io().mAudioDeviceManager.closeAudioDevice();
    io().GetMidiBuffer().Reset(sampleRate);
    mHost->SetProcessFormat(sampleRate, blockSize);
    mOk = mHost->IsReady();
}

InProcessHost::~InProcessHost()
{
    if (mHost)
        mHost->quit();
}

void InProcessHost::CallbackBlock(int samples)
{
    Callback(mOutputs, 2, samples);
}

// Moves the clock on before the call, so the first block after a stamp starts one block length
// after it. At 48000 Hz, 480 samples turn a start of 5000 ms into 5010 ms, passed on as
// 5,010,000,000 ns. While the clock is 0, no host time is passed.
void InProcessHost::Callback(float* const* outputs, int numOutputs, int samples)
{
    juce::AudioIODeviceCallbackContext context{};
    std::uint64_t hostTimeNs = 0;
    const double previousMs = mClockMs.load();
    if (previousMs > 0.0)
    {
        const double startMs = previousMs + 1000.0 * samples / mSampleRate;
        mClockMs.store(startMs);
        hostTimeNs = static_cast<std::uint64_t>(std::llround(startMs * 1.0e6));
        context.hostTimeNs = &hostTimeNs;
    }
    io().audioDeviceIOCallbackWithContext(nullptr, 0, outputs, numOutputs, samples, context);
}

void InProcessHost::RunBlocks(int count, int samples)
{
    mAudio.Run([&] {
        for (int i = 0; i < count; ++i)
            CallbackBlock(samples);
    });
}

void InProcessHost::RunBlocksOnTime(int count, int samples)
{
    RunBlocks(count, samples);
}

void InProcessHost::StampBlockStart()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    // The clock and the MIDI buffer get the same instant; two separate readings would shift every
    // message by their difference.
    mClockMs.store(now);
    io().GetMidiBuffer().SetBlockStartTime(now);
}

void InProcessHost::SendAt(std::initializer_list<std::uint8_t> bytes, int offset, juce::MidiInput* source)
{
    const double start = io().GetMidiBuffer().GetBlockStartTime() * 0.001;
    // Half a sample is added so that rounding in the time conversions cannot move the message to a
    // neighbouring offset. Offset 10 at 48000 Hz is stamped 10.5 / 48000 s, about 0.219 ms after
    // the block start.
    SendStamped(bytes, start + (offset + 0.5) / mSampleRate, source);
}

void InProcessHost::SendStamped(std::initializer_list<std::uint8_t> bytes, double seconds, juce::MidiInput* source)
{
    const std::vector<std::uint8_t> data(bytes);
    const juce::MidiMessage message(data.data(), static_cast<int>(data.size()), seconds);
    io().handleIncomingMidiMessage(source, message);
}

std::vector<ReportRecord> InProcessHost::Report()
{
    // The file is read while processing is stopped, when the queued records have been written.
    // Reading does not empty it, so a later call returns the same records again, plus new ones.
    mHost->StopProcessing();
    std::vector<ReportRecord> records = ReadReportFile(Process::ReportPath());
    mHost->SetProcessFormat(mSampleRate, mBlockSize);
    return records;
}

void InProcessHost::ClearReport()
{
    std::ofstream(Process::ReportPath(), std::ios::trunc);
}

std::vector<ReportBlock> InProcessHost::Blocks()
{
    return CollectReportBlocks(Report());
}

} // namespace StandaloneInProcess
