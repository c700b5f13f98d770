#pragma once
// The bridge's AAX description: one effect (an instrument with a MIDI input, a MIDI output and
// transport) registered once, when the host registers the library.

#include "aaxkit/AAX_Types.h"

#include <string>

class AAX_ICollection;
class AAX_IComponentDescriptor;

// Called by the kit's registration entry point (declared by the kit in AAX_Exports.h):
// AAX_Result GetEffectDescriptions(AAX_ICollection* collection);

// Declares the context fields, MIDI nodes and properties of the algorithm component and its
// native process procedure.
void AAXBridge_DescribeAlgorithmComponent(AAX_IComponentDescriptor& component);

// Starts the bridge's use of the logger from "log.conf" when the resource folders hold one;
// answers the file's path (empty when none was found, and then the logger is left as it is).
// Each successful start is balanced by AAXBridge_StopLogging.
std::string AAXBridge_StartLogging();
void AAXBridge_StopLogging();
