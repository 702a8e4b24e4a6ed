/*
 * Three callbacks placed in the host share one heap record through a shared_ptr, so settings,
 * group and scale live until the last callback is dropped. A preview begins by resetting the group
 * for the chosen scale; the chord views made afterwards join that group, and the options field
 * edits the same settings.
 */
#include "App/Shell/Hosting/MidiImportChordPreview.h"

#include "App/ChordSelector/ChordButtonGroup.h"
#include "App/ChordSelector/ChordButtonOptions.h"
#include "App/ChordSelector/ChordButtonSettings.h"
#include "App/ChordSelector/UIChordButton.h"
#include "App/MidiImport/MidiImportPanel.h"
#include "BaseClasses/Harmony/Scale.h"

#include <memory>

namespace MidiImportChordPreview {

namespace {

struct Preview {
    ChordButtonSettings settings;
    ChordButtonGroup group;
    Scale scale;
};

} // namespace

void Install(MidiImportHost& host, const Settings& bound) {
    auto preview = std::make_shared<Preview>();
    for (int32 i = 0; i < 6; ++i)
        if (bound.values[i] != nullptr)
            preview->settings.Bind(i, bound.values[i]);
    // Called under the page window's view lock, before the old buttons go.
    host.beginChordPreview = [preview](const Scale* scale) {
        // The group is given a pointer to this copy, so it does not depend on the caller's scale
        // object. A null scale leaves the old copy untouched but hands the group null.
        if (scale != nullptr)
            preview->scale = *scale;
        preview->group.Reset(&preview->settings, nullptr, scale != nullptr ? &preview->scale : nullptr);
        preview->settings.RegisterGroup(kGroupCode, &preview->group.buttons);
    };
    host.chordView = [preview](const Chord& chord, uint32 flags) -> UIView* {
        auto* button = new UIChordButton(&chord, flags);
        button->SetGroup(&preview->group);
        preview->group.buttons.push_back(button);
        button->UpdateColor();
        return button;
    };
    host.chordOptions = [preview]() -> UIView* {
        auto* options = new ChordButtonOptions(ChordButtonOptions::kColors | ChordButtonOptions::kPreview |
                                               ChordButtonOptions::kMidiIn | ChordButtonOptions::kNameEntry);
        options->SetName("midichordoptions");
        options->SetSettings(&preview->settings);
        return options;
    };
}

} // namespace MidiImportChordPreview
