#pragma once
// The host callback every plug-in receives with its entry point: the host's answers to the plug-in's
// requests (version, capabilities, time, window size, display updates).

#include "BaseClasses/Core/VstAbi.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class VSTiInstance;

constexpr uint32 kVstProgramNotice = FourCC("VstP");
constexpr int32 kHostVersion = 2400;

VstIntPtr VSTiHostCallback(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value, void* ptr,
                           float opt);

// The instance whose entry point is running: a plug-in that calls back from inside its entry point has
// not handed its effect over yet. Set just before the entry point and cleared after construction.
void SetLoadingInstance(VSTiInstance* instance);
VSTiInstance* LoadingInstance();

// Set in a child process that tries a plug-in's entry or editor first: there the callback leaves the
// windows alone, since the child shares the parent's display connections.
void SetProbingChild();
bool ProbingChild();
