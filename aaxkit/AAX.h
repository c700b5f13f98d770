#pragma once
// The AAX kit: the project's own layer in place of the AAX SDK library, which is not available
// on this platform. It holds the AAX types, the interfaces a host implements and a plug-in calls
// (descriptions, controller, transport, MIDI nodes, view container, host services), the base
// classes a plug-in derives from (AAX_CEffectParameters, AAX_CEffectGUI), parameters with tapers
// and display delegates, and the exported ACF entry points.
//
// Contract between an AAX host and a plug-in built on this kit
// ------------------------------------------------------------
// Loading and registration
//   - The host dlopens the plug-in library and resolves the ACF entry points (AAX_Exports.h).
//     ACFStartup(hostServices) comes first and gives the kit the host's services (assertions,
//     the run loop of a thread); ACFShutdown comes last, after every object is deleted.
//   - ACFRegisterPlugin(collection) calls the plug-in's GetEffectDescriptions with the host's
//     collection. Every descriptor object (collection, effect, component, property map) is
//     implemented by the host and lives as long as the collection; the plug-in only calls them.
//     ACFRegisterComponent answers AAX_SUCCESS: every component is registered by
//     ACFRegisterPlugin. ACFGetClassFactory answers AAX_ERROR_UNIMPLEMENTED: the factories reach
//     the host through AddProcPtr. ACFCanUnloadNow answers AAX_SUCCESS when no effect-parameters
//     or effect-GUI object of the kit is alive, 1 otherwise. ACFGetSDKVersion gives
//     kAAXKitVersion.
// Instances
//   - The host creates the effect-parameters object with the factory registered under
//     kAAX_ProcPtrID_Create_EffectParameters, on its instance thread, and deletes it there.
//   - Every other call of AAX_IEffectParameters runs on the host's data-model thread:
//     Initialize(controller) first, then ResetFieldData once for each private-data field (in
//     field order, with the declared size), then parameter updates, notifications, chunk calls,
//     GenerateCoefficients, Uninitialize last.
//   - Parameter values: a plug-in asks for a change with SetParameterNormalizedValue; the kit's
//     parameter posts it to the host's automation delegate (AAX_IAutomationDelegate), and the host
//     delivers it later, queued on its data-model thread, as UpdateParameterNormalizedValue, and
//     then calls GenerateCoefficients. Touch and release are posted the same way.
//   - Packets: GenerateCoefficients dispatches every dirty packet through the controller's
//     PostPacket(field, data, size); the host copies the bytes into that data-in port's buffer
//     before the next block that starts after the call.
//   - Chunks: AAX_SPlugInChunk. fSize counts the whole chunk, header (56 bytes) included. The host
//     calls GetChunkSize(id) and then GetChunk(id, chunk) with a chunk of at least that many
//     bytes; the plug-in writes fSize and the data, never more than the size it answered. The host
//     fills fVersion, the four ids and fName only from what the plug-in wrote (fVersion, fName) and
//     from its own records (ids). For SetChunk the host passes a chunk of which fSize bytes are
//     readable (as saved); fChunkID is the chunk's id.
//   - The controls-state chunk 'elck' ("Complete Controls State", version 1) holds, little
//     endian: a uint32 count, then per parameter a uint16 id length, the id bytes and the
//     normalized value as a 64-bit IEEE double. Restoring it validates the whole chunk first and
//     then asks for each known parameter's value with SetParameterNormalizedValue.
// Processing
//   - The host calls the native process procedure on its real-time thread with an array of
//     context pointers (begin, end). A context is an array of pointer-sized entries, one per
//     field index declared by the component descriptor: audio in/out: float* const* (one pointer
//     per channel); audio buffer length: const int32_t*; sample rate: const float*; MIDI node:
//     AAX_IMIDINode*; data-in port and private data: a buffer of the declared size.
// GUI
//   - The host creates the effect-GUI object with the factory registered under
//     kAAX_ProcPtrID_Create_EffectGUI after the effect-parameters object, and calls every
//     AAX_IEffectGUI operation on its GUI thread: Initialize, SetViewContainer(container) when it
//     shows the view, SetViewContainer(nullptr) when it takes it away, TimerWakeup periodically,
//     Uninitialize, then deletion before the effect-parameters object is deleted.
//   - On Linux the view container's type is AAX_eViewContainer_Type_X11 and GetPtr answers the
//     X11 window id (cast to a pointer) of the host window the plug-in embeds into.
// Run loops (timers and file descriptors)
//   - AAX_IHostServices::GetRunLoopOfCurrentThread answers the run loop of the calling host
//     thread (null when it has none); its timers fire on that thread. This plays the part of a
//     thread-bound system timer.
//   - A run loop also watches file descriptors (AddFd/RemoveFd with an AAX_IFdTarget): while a
//     descriptor is readable or hung up, OnFdReadable(fd) is called on the loop's thread, once per
//     pass of the loop (level-triggered), so a plug-in's editor can serve its X connection there.
//     The descriptor stays the plug-in's; the loop neither reads nor closes it, and stops polling
//     one it finds closed.
//   - AddTimer, RemoveTimer, AddFd and RemoveFd are called on the loop's own thread; elsewhere
//     they answer AAX_ERROR_INVALID_ARGUMENT and change nothing. Since callbacks run on that
//     thread too, a removal never overlaps a running callback of another target, and once
//     RemoveTimer/RemoveFd returns the target is not called again, even when the removal is made
//     from inside a callback of the same pass. The target must outlive its registration.
// Failures
//   - Results are AAX_Result values (AAX_Types.h). AAX assertions (AAX_ASSERT) go to the host's
//     HandleAssertFailure and the call goes on. No C++ exception crosses the boundary in either
//     direction.

#include "aaxkit/AAX_Types.h"
