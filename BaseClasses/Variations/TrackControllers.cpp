#include "BaseClasses/Variations/TrackControllers.h"

#include "BaseClasses/Variations/VariationSetups.h"

namespace {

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
