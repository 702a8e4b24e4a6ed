#pragma once
// The track controllers: the track variations the program creates by itself, each a fresh descriptor set
// up exactly as the registry entry of the same name. The caller owns the result until a track takes it.

#include "BaseClasses/Variations/GeneratorDescriptor.h"

#include <memory>

class Phrase;

std::unique_ptr<GeneratorDescriptor> CreateExpressionController();
std::unique_ptr<GeneratorDescriptor> CreateAudioGainController();
std::unique_ptr<GeneratorDescriptor> CreateTransposeController();
std::unique_ptr<GeneratorDescriptor> CreateStaccatoLegatoController();
std::unique_ptr<GeneratorDescriptor> CreateStrummingController();
std::unique_ptr<GeneratorDescriptor> CreateSwingController();

// Every note of the phrase's processed notes (its rendered notes, `flattened`, with rendered set) gets the
// velocity factor of its level: 1.0, 0.8 and 0.6 for the strong, medium and weak accents, else level / 127,
// held to 0..1. The track calls it on each phrase it re-renders, right after rendering.
void LevelsToVelocityFactors(Phrase& phrase, bool rendered);
