/*
 * Defines the shared host values once, with their starting state.
 */
#include "BaseClasses/Core/HostValues.h"

std::atomic<float> HostTempo{0.0f};
std::atomic<int32> HostBeatsPerBar{0};
std::atomic<uint8> HostConnected{0};
std::atomic<bool> FollowHostTempo{true};
