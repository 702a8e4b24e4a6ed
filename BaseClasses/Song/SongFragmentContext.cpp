// The context lookups by inheritance and the voice-leading pass.

#include "BaseClasses/Core/HostValues.h"
#include "BaseClasses/Harmony/ScaleLibrary.h"
#include "BaseClasses/Song/SongFragment.h"

#include <cstring>

namespace {

// Answers what scale, chord, tempo, meter, notation and rule set apply at a fragment by climbing
// parent links to the nearest one with a value of its own. When none has one, a default, the
// host's value or an unset result comes back. A scale named "Auto" is derived from the chord in
// force instead of being returned as stored. The voice-leading pass uses the scale lookup and,
// unlike the lookups, changes chords in the tree.
constexpr float kDefaultTempo = 120.0f;
constexpr int32 kDefaultBeatsPerBar = 4;
constexpr const char* kAutoScaleName = "Auto";

// The derived "Auto" scale. One per thread, so a lookup on the render thread never rewrites the scale
// the user-interface thread is reading; each thread still reuses its own between lookups.
struct AutoScale {
    Scale scale;
    bool derived = false;
};
thread_local AutoScale tAutoScale;

} // namespace

const Scale& SongFragment::DefaultScale() {
    return ScaleLibrary::DefaultScale();
}

const Chord& SongFragment::DefaultChord() {
    static const Chord chord = [] {
        static constexpr int16 kTriad[3] = {0, 4, 7};
        return Chord::ChordFromNotes("tmp", 3, kTriad, Chord::kKeyboardChord, Chord::kNoBass, false);
    }();
    return chord;
}

const Chord* SongFragment::GetChord() const {
    for (const SongFragment* node = this; node != nullptr; node = node->parent) {
        if (node->chord.IsUsable())
            return &node->chord;
    }
    return &DefaultChord();
}

// Writes source only when a fragment supplies the scale, so the caller presets it to tell the
// default apart. An "Auto" result points at this thread's shared copy, which the next such lookup
// on the thread overwrites.
const Scale* SongFragment::GetScale(SongFragment** source) const {
    const SongFragment* supplier = nullptr;
    for (const SongFragment* node = this; node != nullptr && supplier == nullptr; node = node->parent) {
        if (node->scale.IsUsable())
            supplier = node;
    }
    if (supplier == nullptr)
        return &DefaultScale();
    if (source != nullptr)
        *source = const_cast<SongFragment*>(supplier);
    if (std::strcmp(supplier->scale.name, kAutoScaleName) != 0)
        return &supplier->scale;
    AutoScale& autoScale = tAutoScale;
    if (!autoScale.derived) {
        autoScale.scale = supplier->scale;
        autoScale.derived = true;
    }
    // The chord is looked up from this fragment, not from the supplier, so one "Auto" scale high
    // in the tree can give each section its own notes.
    autoScale.scale.SetFromChord(*GetChord());
    return &autoScale.scale;
}

float SongFragment::GetTempo(SongFragment** source) const {
    for (const SongFragment* node = this; node != nullptr; node = node->parent) {
        if (node->tempo > 0.0f) {
            if (source != nullptr)
                *source = const_cast<SongFragment*>(node);
            return node->tempo;
        }
        // kFollowHost ends the climb, while an unset 0 lets it go on. Under a part at 96, a line
        // at 0 gets 96, but a line at kFollowHost gets the host tempo.
        if (node->tempo == float(kFollowHost))
            break;
    }
    return HostTempoOrDefault(HostTempo.load(std::memory_order_relaxed));
}

float SongFragment::HostTempoOrDefault(float host) {
    // A host value of 1 or less counts as absent: 0 gives 120, 90 stays 90.
    return host > 1.0f ? host : kDefaultTempo;
}

int32 SongFragment::GetBeatsPerBar(SongFragment** source) const {
    for (const SongFragment* node = this; node != nullptr; node = node->parent) {
        if (node->beatsPerBar > 0) {
            if (source != nullptr)
                *source = const_cast<SongFragment*>(node);
            return node->beatsPerBar;
        }
        if (node->beatsPerBar == kFollowHost)
            break;
    }
    const int32 host = HostBeatsPerBar.load(std::memory_order_relaxed);
    return host > 0 ? host : kDefaultBeatsPerBar;
}

int32 SongFragment::GetChordNotation() const {
    for (const SongFragment* node = this; node != nullptr; node = node->parent) {
        // Zero is a real notation here, so only negative values pass the question to the parent.
        if (node->chordNotation >= 0)
            return node->chordNotation;
    }
    return kNotationInherit;
}

CxString& SongFragment::GetRuleSetName(CxString& out, SongFragment** source) const {
    for (const SongFragment* node = this; node != nullptr; node = node->parent) {
        if (node->ruleSetName.Length() > 0) {
            out = node->ruleSetName;
            if (source != nullptr)
                *source = const_cast<SongFragment*>(node);
            return out;
        }
    }
    out.SetTo("");
    return out;
}

// Recursion stays on the same object and changes only node, so previousChord carries the chain
// from section to section across the whole walk. A null node starts a new chain at this fragment.
void SongFragment::ApplyVoiceLeading(int32 mode, SongFragment* node) {
    if (node == nullptr) {
        previousChord = Chord();
        node = this;
    }
    // Emptying previousChord on entering a line or part makes its first chord start afresh, not
    // lead on from the one before.
    if ((node->level == kLineLevel && mode == kVoiceLeadingPerLine) ||
        (node->level == kPartLevel && mode == kVoiceLeadingPerPart))
        previousChord = Chord();
    for (int32 i = 0; i < node->CountChildren(); ++i)
        ApplyVoiceLeading(mode, node->ChildAt(i));
    if (node->level == kSectionLevel && node->chord.IsUsable()) {
        if (mode == kVoiceLeadingOff) {
            if (previousChord.notecount != 0)
                node->chord.AutoVoiceLead(false, node->chord, nullptr);
            previousChord = node->chord;
        } else {
            static const Scale kChromatic("tmp", 0, nullptr);
            const Scale* scale = node->GetScale();
            if (scale == nullptr)
                scale = &kChromatic;
            // The first chord of a chain is only the reference: its copy is rendered, and the
            // section's own chord is left alone.
            if (previousChord.notecount == 0) {
                previousChord = node->chord;
                previousChord.Render(scale);
            } else {
                // Lead, render, then store: the next section must be led from the voicing this one
                // ended up with.
                node->chord.AutoVoiceLead(true, previousChord, scale);
                node->chord.Render(scale);
                previousChord = node->chord;
            }
        }
    }
    voiceLeadingMode = mode;
}
