/*
 * Builds ready-made descriptors for single variations by running the matching setup function on a
 * new object, without going through the registry. It also turns note levels into velocity factors
 * for a phrase.
 */
#include "BaseClasses/Variations/TrackControllers.h"

#include "BaseClasses/Variations/VariationSetups.h"

#include <algorithm>

namespace {

// Takes the setup as a function pointer so that the create functions differ only in which one they
// pass.
std::unique_ptr<GeneratorDescriptor> Controller(void (*setup)(GeneratorDescriptor&)) {
    auto controller = std::make_unique<GeneratorDescriptor>();
    setup(*controller);
    return controller;
}

} // namespace

std::unique_ptr<GeneratorDescriptor> CreateExpressionController() {
    return Controller(SetupExpression);
}

std::unique_ptr<GeneratorDescriptor> CreateAudioGainController() {
    return Controller(SetupAudioGain);
}

std::unique_ptr<GeneratorDescriptor> CreateTransposeController() {
    return Controller(SetupTranspose);
}

std::unique_ptr<GeneratorDescriptor> CreateStaccatoLegatoController() {
    return Controller(SetupStaccatoLegato);
}

std::unique_ptr<GeneratorDescriptor> CreateStrummingController() {
    return Controller(SetupGuitarStrumming);
}

std::unique_ptr<GeneratorDescriptor> CreateSwingController() {
    return Controller(SetupSwing);
}

// Reads only the level and overwrites the velocity, so a second run gives the same result.
void LevelsToVelocityFactors(Phrase& phrase, bool rendered) {
    PhraseDefinition& container = rendered ? phrase.flattened : phrase.processed;
    for (PhraseNote& note : container.notes) {
        float factor;
        switch (note.level) {
        case -1:
            factor = 1.0f;
            break;
        case -2:
            factor = 0.8f;
            break;
        case -3:
            factor = 0.6f;
            break;
        default:
            // Level 127 gives 1.0 and level 64 about 0.5. A negative level other than the three
            // accents is raised to 0 by the clamp.
            factor = float(note.level) / 127.0f;
            break;
        }
        note.velocity = std::clamp(factor, 0.0f, 1.0f);
    }
}
