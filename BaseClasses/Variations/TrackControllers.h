#pragma once
// The track controllers: the track variations the program creates by itself, each a fresh descriptor set
// up exactly as the registry entry of the same name. The caller owns the result until a track takes it.

#include "BaseClasses/Variations/GeneratorDescriptor.h"

#include <memory>

std::unique_ptr<GeneratorDescriptor> CreateExpressionController();
std::unique_ptr<GeneratorDescriptor> CreateAudioGainController();
std::unique_ptr<GeneratorDescriptor> CreateTransposeController();
std::unique_ptr<GeneratorDescriptor> CreateStaccatoLegatoController();
std::unique_ptr<GeneratorDescriptor> CreateStrummingController();
std::unique_ptr<GeneratorDescriptor> CreateSwingController();
