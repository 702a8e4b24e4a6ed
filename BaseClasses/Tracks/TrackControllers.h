#pragma once
// The track controllers: the track variations the program creates by itself, each a fresh descriptor set
// up exactly as the registry entry of the same name. The caller owns the result until a track takes it.

#include "BaseClasses/Phrases/GeneratorDescriptor.h"

#include <memory>

class Track;

std::unique_ptr<GeneratorDescriptor> CreateExpressionController();
std::unique_ptr<GeneratorDescriptor> CreateAudioGainController();
std::unique_ptr<GeneratorDescriptor> CreateTransposeController();
std::unique_ptr<GeneratorDescriptor> CreateStaccatoLegatoController();
std::unique_ptr<GeneratorDescriptor> CreateStrummingController();
std::unique_ptr<GeneratorDescriptor> CreateSwingController();

// The new-track defaults for a track the user adds, a track the MIDI import builds and the first track of a
// new composition, from the "add_..._to_new_tracks" settings: MIDI Volume and Pan lanes, a Transpose
// controller (never on drum or audio tracks), and whether the Expression slider is shown as a lane.
void ApplyNewTrackDefaults(Track& track);
