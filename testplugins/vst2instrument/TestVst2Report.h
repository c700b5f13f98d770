#pragma once
// The test instrument's window for the tests: what a test sets before the next effect is created
// and what the last created effect saw. A test reaches these through the module's exported C
// functions (dlopen the same file, dlsym the names below), so the host under test and the test
// share one loaded copy of the module.
//
// Threads: the instrument writes the report on whichever thread calls it (the host's
// data-model, real-time or GUI thread); a test reads it after those calls have returned.

#include <cstdint>

extern "C" {

struct ZephorinsTestVst2Config
{
    std::int32_t numInputs;      // default 0
    std::int32_t numOutputs;     // default 2
    std::int32_t uniqueID;       // default 'ZTv2'
    std::int32_t vendorVersion;  // default 0x010203
    std::int32_t chunkSize;      // bytes of the state chunk, at least 64; default 1000
    char vendor[64];             // default "Veltrix"
};

struct ZephorinsTestVst2MidiSeen
{
    std::int32_t deltaFrames;
    std::int32_t flags;
    std::int32_t byteSize;
    unsigned char data[4];
};

enum : std::int32_t
{
    kZephorinsTestVst2MaxOpcodes = 1024,
    kZephorinsTestVst2MaxMidi = 4096,
    kZephorinsTestVst2Params = 4
};

struct ZephorinsTestVst2Report
{
    // Answers of the host callback while the effect was being created.
    std::intptr_t hostVersion;
    std::intptr_t hostVersionWithoutEffect;  // asked with a null effect
    std::intptr_t hostBlockSizeAtCreation;
    char hostVendor[80];
    char hostProduct[80];

    // Every dispatcher call, in order, with its value argument.
    std::int32_t opcodeCount;
    std::int32_t opcodes[kZephorinsTestVst2MaxOpcodes];
    std::intptr_t opcodeValues[kZephorinsTestVst2MaxOpcodes];

    float sampleRate;        // last effSetSampleRate
    std::intptr_t blockSize; // last effSetBlockSize, 0 before
    std::int32_t resumed;    // mains state: 1 on, 0 off

    // Processing: counts and what the last block saw.
    std::int32_t processCalls;
    std::int32_t lastSampleFrames;
    std::int32_t maxSampleFrames;
    std::int32_t lastBlockEventLists;   // effProcessEvents calls before the last block
    std::int32_t midiSeenCount;         // events read at process time, all blocks
    ZephorinsTestVst2MidiSeen midiSeen[kZephorinsTestVst2MaxMidi];
    std::int32_t sentMidiCount;         // MIDI events handed to audioMasterProcessEvents
    std::int32_t sentSysexCount;

    // The time information the host answered in the last block.
    std::int32_t timeAsked;
    std::int32_t timeFlags;
    double timeSamplePos;
    double timeSampleRate;
    double timePpqPos;
    double timeTempo;
    std::int32_t timeSigNumerator;
    std::int32_t timeSigDenominator;

    // Parameters and state.
    float params[kZephorinsTestVst2Params];
    std::int32_t setParameterCalls;
    std::int32_t lastSetParameterIndex;
    std::int32_t chunksRestored;
    std::int32_t chunksRejected;
    std::intptr_t lastSetChunkSize;
    // The two bytes just after the last chunk handed to effSetChunk, as a plug-in that reads
    // its chunk as texts with strlen would meet them (-1 when there was no data).
    std::int32_t lastSetChunkBytesAfter[2];

    // Editor.
    std::uintptr_t editorParent;   // the window handle given to effEditOpen
    std::uintptr_t editorWindow;   // the X11 window the editor made, 0 when closed
    std::int32_t editorOpens;
    std::int32_t editorCloses;
    std::int32_t editorIdles;
    std::int32_t editorXEvents;
    std::int32_t canDoCockosAsked;
};

// Exported by the module.
typedef void (*ZephorinsTestVst2ConfigureProc)(const ZephorinsTestVst2Config* config);
typedef const ZephorinsTestVst2Report* (*ZephorinsTestVst2ReportProc)();
// Calls audioMasterAutomate for the last created effect; answers the host's answer.
typedef std::intptr_t (*ZephorinsTestVst2AutomateProc)(std::int32_t index, float value);
// Calls audioMasterSizeWindow; answers the host's answer.
typedef std::intptr_t (*ZephorinsTestVst2SizeWindowProc)(std::int32_t width, std::int32_t height);
// Sends one 3-byte MIDI message through audioMasterProcessEvents at once.
typedef std::intptr_t (*ZephorinsTestVst2SendMidiProc)(unsigned char status, unsigned char data1,
                                                      unsigned char data2);

} // extern "C"
