#pragma once
// The side channel between the AAX bridge and the instrument's editor.
//
// This header is shared by the bridge and the instrument's module: both include it, so the two
// classes are declared once. Their type information is exported (default visibility) even in
// modules built with hidden visibility, so that the bridge's dynamic_cast from the editor's
// IPlugView to AAXHostNotifier finds the same type on both sides of the module boundary.
//
// Parameter flags the bridge reads beside the VST3 ones (they are the instrument's own bits):
//   kVeltrixParamNotExposed (0x400): the parameter gets no AAX parameter;
//   kVeltrixParamNotScanned (0x800): the loader's parameter scan passes it over (it is neither a
//   program-change nor a bypass parameter for the bridge).

#include <cstdint>

#if defined(__GNUC__)
#define VELTRIX_SIDE_CHANNEL_EXPORT __attribute__((visibility("default")))
#else
#define VELTRIX_SIDE_CHANNEL_EXPORT
#endif

namespace Veltrix
{

inline constexpr std::int32_t kVeltrixParamNotExposed = 0x400;
inline constexpr std::int32_t kVeltrixParamNotScanned = 0x800;

// Implemented by the bridge. The editor reports the mouse gestures on one of its parameter
// controls, so the AAX host can run its own gestures (automation touch, the host's
// parameter menus) on the matching AAX parameter.
class VELTRIX_SIDE_CHANNEL_EXPORT IAAXHost
{
public:
    enum MouseEventKind : std::int32_t
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseDrag = 2
    };

    virtual void OnParameterMouseEvent(std::uint32_t parameterId, std::int32_t eventKind) = 0;

protected:
    virtual ~IAAXHost() = default;
};

// Base of the instrument's editor view. The bridge finds it by run-time type identification on
// the view it creates and writes mAAXHost once the editor is attached; the editor reads it on
// its own thread (the GUI thread) and must cope with null (no AAX host, e.g. another VST3 host).
class VELTRIX_SIDE_CHANNEL_EXPORT AAXHostNotifier
{
public:
    // Written by the bridge on the GUI thread, read by the editor on the same thread.
    IAAXHost* mAAXHost = nullptr;

    virtual ~AAXHostNotifier() = default;

    // For the editor: reports a gesture when an AAX host is attached.
    void NotifyParameterMouseEvent(std::uint32_t parameterId, std::int32_t eventKind)
    {
        if (mAAXHost != nullptr)
            mAAXHost->OnParameterMouseEvent(parameterId, eventKind);
    }
};

} // namespace Veltrix
