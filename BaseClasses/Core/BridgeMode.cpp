/*
 * Holds the process-wide atomic flag's single definition, starting at zero.
 */
#include "BaseClasses/Core/BridgeMode.h"

std::atomic<uint8_t> gVSTBridgeMode{0};
