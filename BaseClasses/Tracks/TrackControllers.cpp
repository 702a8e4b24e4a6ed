/*
 * Builds configured generator descriptors, fits a new track with the controllers its settings ask
 * for, and turns note levels into velocities. The factories share one helper that runs a setup
 * function on a fresh descriptor and hands ownership to the caller. ApplyNewTrackDefaults adds the
 * controller lanes first, then a transpose variation, and finally adjusts an expression variation
 * the track already holds. The velocity conversion is independent of these and works on the notes
 * of a single phrase.
 */
#include "BaseClasses/Tracks/TrackControllers.h"

#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Tracks/Track.h"
#include "BaseClasses/Variations/VariationSetups.h"

#include <algorithm>

namespace {

std::unique_ptr<GeneratorDescriptor> Controller(void (*setup)(GeneratorDescriptor&)) {
    auto controller = std::make_unique<GeneratorDescriptor>();
    setup(*controller);
    return controller;
}

constexpr int32 kMidiVolume = 7;
constexpr int32 kMidiPan = 10;
constexpr int32 kShownAsLane = 2;

void SetLaneShown(ParameterDefinition& definition, bool shown) {
    if (shown)
        definition.flags |= ParameterDefinition::kLaneShown;
    else
        definition.flags &= ~ParameterDefinition::kLaneShown;
}

// A setting of 0 adds no lane and 2 adds one marked as shown. Other values add the lane but leave
// its flag as CreateControllerLane set it.
void AddDefaultLane(Track& track, int32 controller, int32 setting) {
    if (setting == 0)
        return;
    MidiControllerLane* lane =
        track.CreateControllerLane(controller, -1, nullptr, MidiControllerLane::kControlChange, 1);
    if (lane != nullptr && setting == kShownAsLane)
        SetLaneShown(lane->definition, true);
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

void ApplyNewTrackDefaults(Track& track) {
    AddDefaultLane(track, kMidiVolume, ModelSettings::Get(ModelSetting::kAddMidiVolumeToNewTracks));
    AddDefaultLane(track, kMidiPan, ModelSettings::Get(ModelSetting::kAddMidiPanToNewTracks));

    const int32 transpose = ModelSettings::Get(ModelSetting::kAddTransposeToNewTracks);
    const bool pitched = track.GetKind() != Track::kAudioTrack && track.GetKind() != Track::kDrumTrack &&
                         track.GetInstrumentKind() != Track::kAudioInstrument;
    if (transpose != 0 && pitched) {
        std::unique_ptr<GeneratorDescriptor> controller = CreateTransposeController();
        // The flag is set while the descriptor is still owned here, before release() passes it to
        // the track. The count check guards the access to the second definition.
        if (transpose == kShownAsLane && controller->parameterCount > 1)
            SetLaneShown(controller->definitions[1], true);
        track.InsertVariation(controller.release(), -1);
    }

    // Nothing is added here: the first variation with this exact name has its flag set or cleared.
    // Unlike the settings above, any nonzero value means shown.
    const bool showExpression = ModelSettings::Get(ModelSetting::kAddExpressionSliderToNewTracks) != 0;
    for (int32 i = 0; i < track.VariationCount(); ++i) {
        GeneratorDescriptor* variation = track.VariationAt(i);
        if (variation != nullptr && variation->name == "Expression") {
            if (variation->parameterCount > 0)
                SetLaneShown(variation->definitions[0], showExpression);
            break;
        }
    }
}

// Overwrites the velocity of each note in the flattened or the processed container, as rendered
// selects. Levels -1, -2 and -3 are codes for fixed factors; others are divided by 127, so 64
// gives about 0.504.
void Phrase::LevelsToVelocityFactors(Phrase& phrase, bool rendered) {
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
            factor = float(note.level) / 127.0f;
            break;
        }
        // The clamp catches levels outside the scale: 200 becomes 1, and a negative level without
        // its own case, such as -4, becomes 0.
        note.velocity = std::clamp(factor, 0.0f, 1.0f);
    }
}
