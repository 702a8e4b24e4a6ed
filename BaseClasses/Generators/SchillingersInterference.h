#pragma once
// "Schillinger's Interference": up to three periodic pulses on a common grid; the number of pulses that meet
// on a step chooses nothing or a strong, medium or weak event.

#include "BaseClasses/Phrases/GeneratorDescriptor.h"

void DefineSchillingersInterference(GeneratorDescriptor& descriptor);
void SchillingersInterferenceProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target,
                                     const uint32* codes, const int64* values);
