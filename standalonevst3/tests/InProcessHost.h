#pragma once
// The real host in the test process with the real instrument: the program's start-up (init and
// run, with its window on a private Xvfb), then the device closed again, so that the test's own
// audio thread is the only caller of the I/O manager's audio callback, with the format handed to
// the plug-in as a device start would. MIDI goes in through the manager's MIDI input callback.

#include "standalonevst3/src/HostIOManager.h"
#include "standalonevst3/src/Vst3Host.h"

#include "testplugins/vst3instrument/TestReport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace StandaloneInProcess
{

// Once per test program: a private Xvfb, no reachable JACK server, the JUCE message thread on the
// calling thread, and (with report) the instrument's report file in a temporary folder. Start and
// Stop run on the program's main thread (the X server ends with the thread that started it).
class Process
{
public:
    static void Start(bool report = true);
    static void Stop();
    static const std::string& Folder() { return sFolder; }
    static std::string ReportPath() { return sFolder + "/report.txt"; }

private:
    static std::string sFolder;
};

// Process as the test program's global environment: started before the first test, stopped
// after the last.
class ProcessEnvironment : public testing::Environment
{
public:
    void SetUp() override { Process::Start(); }
    void TearDown() override { Process::Stop(); }
};

// A thread that runs submitted work one item at a time and waits for nothing else: the device's
// audio thread. Run() hands it one item and waits until it finished.
class AudioThread
{
public:
    AudioThread();
    ~AudioThread();
    void Run(const std::function<void()>& work);
    std::thread::id Id() const { return mThread.get_id(); }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    const std::function<void()>* mWork = nullptr; // guarded by mMutex
    bool mStop = false;                           // guarded by mMutex
    std::thread mThread;
};

class InProcessHost
{
public:
    InProcessHost(float sampleRate, int blockSize);
    ~InProcessHost();

    bool ok() const { return mOk; }
    Veltrix::Standalone::Vst3Host& host() { return *mHost; }
    Veltrix::Standalone::HostIOManager& io() { return *mHost->GetIOManager(); }
    int BlockSize() const { return mBlockSize; }
    float SampleRate() const { return mSampleRate; }

    // One device block of `samples` through the I/O manager's callback on this thread (call it
    // from the audio thread), stereo output. Once StampBlockStart has run, the device has a block
    // clock of its own (the callback context's host time): each block starts exactly `samples`
    // after the latest block's start, however long the test took in between, so messages map to
    // offsets one to one. Before that, blocks start when their callback runs.
    void CallbackBlock(int samples);
    // The same with the test's own output channels (any count, null entries allowed).
    void Callback(float* const* outputs, int numOutputs, int samples);
    // `count` blocks on the audio thread, back to back.
    void RunBlocks(int count, int samples);
    // The same, after a StampBlockStart: blocks on the device's block clock.
    void RunBlocksOnTime(int count, int samples);
    AudioThread& Audio() { return mAudio; }

    // A block starts now: the latest block's start moves to now, messages sent next are placed
    // relative to it, and the following blocks run on the device's block clock from here.
    void StampBlockStart();
    // A message through the manager's MIDI input callback, time-stamped `offset` samples after the
    // start of the latest block (the offset it gets in the next block).
    void SendAt(std::initializer_list<std::uint8_t> bytes, int offset, juce::MidiInput* source = nullptr);
    // A message with its own time stamp (seconds on the MIDI input clock).
    void SendStamped(std::initializer_list<std::uint8_t> bytes, double seconds, juce::MidiInput* source = nullptr);

    // Stops processing (the instrument writes every queued record) and answers the report; then
    // processing resumes. ClearReport empties the file.
    std::vector<Veltrix::TestInstrument::ReportRecord> Report();
    static void ClearReport();
    // The processor's blocks since the last ClearReport.
    std::vector<Veltrix::TestInstrument::ReportBlock> Blocks();

private:
    float mSampleRate;
    int mBlockSize;
    // The device's block clock (milliseconds of the MIDI input clock): 0 until StampBlockStart.
    // Written by StampBlockStart and the callbacks, which the test runs one at a time.
    std::atomic<double> mClockMs{0.0};
    bool mOk = false;
    std::unique_ptr<Veltrix::Standalone::Vst3Host> mHost;
    std::vector<float> mLeft, mRight; // audio thread
    float* mOutputs[2] = {nullptr, nullptr};
    AudioThread mAudio;
};

} // namespace StandaloneInProcess
