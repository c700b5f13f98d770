#pragma once
// The bridge's native AAX process procedure (real-time thread): each instance's block goes to its
// fake host, or is copied input to output when the instance is bypassed and the plug-in has no
// bypass parameter of its own. An instance without a plug-in outputs silence.

// The AAX native process procedure: an array of context pointers given as begin and end.
void AAXBridge_AlgorithmProcessFunction(void* const inInstancesBegin[], const void* inInstancesEnd);
