/*
 * Defines the process-wide bridge flag, which starts out false.
 */
#include "BaseClasses/Plugins/VstBridgeMode.h"

std::atomic<bool> VstBridgeMode{false};
