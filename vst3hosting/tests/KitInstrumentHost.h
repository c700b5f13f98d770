/*
 * Loads a module, creates its plug-in and drives it through a wrapper. open ends by applying the
 * format, which leaves the plug-in resumed and ready for render. Both setFormat and render use the
 * wrapper directly, so they need an open that succeeded. close ends the wrapper before it unloads
 * the module, since the plug-in's code lives in that library.
 */
#pragma once
// The kit hosting one VST3 module end to end (module, factory, wrapper), for the tests and the
// benchmark.

#include "vst3hosting/BaseWrapper.h"
#include "vst3hosting/PluginInstance.h"
#include "vst3hosting/PluginModule.h"

#include <string>
#include <vector>

namespace kittest {

struct MidiAt
{
    int offset;
    unsigned char bytes[3];
};

class KitInstrumentHost
{
public:
    ~KitInstrumentHost () { close (); }

    bool open (const std::string& path, float sampleRate, int blockSize)
    {
        if (!module.load (path))
        {
            error = module.getError ();
            return false;
        }
        Steinberg::Vst::BaseWrapper::SVST3Config config;
        if (!Steinberg::Vst::createPluginInstance (module.getFactory (), config))
        {
            error = "no audio module class";
            return false;
        }
        // owned takes over the reference that new starts with and adds none, so clearing this
        // pointer in close can destroy the wrapper.
        wrapper = Steinberg::owned (new Steinberg::Vst::BaseWrapper (config));
        if (!wrapper->init ())
        {
            error = "init failed";
            return false;
        }
        setFormat (sampleRate, blockSize);
        return true;
    }
    // The host's format change: suspend, buses, rate, block size, set-up, resume.
    void setFormat (float sampleRate, int blockSize)
    {
        wrapper->suspend ();
        wrapper->setupBuses ();
        wrapper->_setSampleRate (sampleRate);
        wrapper->_setBlockSize (blockSize);
        wrapper->setupProcessing ();
        wrapper->resume ();
    }
    void render (float** outputs, int frames, const MidiAt* midi, int count)
    {
        // Messages are queued first, so that the processing call below finds them for its block.
        for (int i = 0; i < count; ++i)
        {
            Steinberg::Vst::Event e {};
            e.sampleOffset = midi[i].offset;
            char bytes[3] = {static_cast<char> (midi[i].bytes[0]), static_cast<char> (midi[i].bytes[1]),
                             static_cast<char> (midi[i].bytes[2])};
            wrapper->processMidiEvent (e, bytes);
        }
        wrapper->_processReplacing (nullptr, outputs, frames);
    }
    void close ()
    {
        // After an explicit close the wrapper is null, so the destructor's second call skips term.
        if (wrapper)
        {
            wrapper->term ();
            wrapper = nullptr;
        }
        module.unload ();
    }

    Steinberg::Vst::PluginModule module;
    Steinberg::IPtr<Steinberg::Vst::BaseWrapper> wrapper;
    std::string error;
};

} // namespace kittest
