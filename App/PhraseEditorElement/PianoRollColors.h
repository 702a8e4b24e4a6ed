#pragma once
// The theme roles the piano roll and the song editor paint with, by role number; the song editor context
// registers them with their names and defaults. Resolved at every paint, so a changed theme shows at once.

#include "CORVEX/UtilityKit/CxTypes.h"
#include "Duolith/Colors/ColorManager.h"

namespace PianoRollColors {

constexpr uint32 kTimelineSelectedRangeActive = 0x03;
constexpr uint32 kTimelineSelectedRangeInactive = 0x04;
constexpr uint32 kTimelinePlayhead = 0x09;
constexpr uint32 kPhraseSelectionActive = 0x0A;
constexpr uint32 kPhraseSelectionInactive = 0x0B;
constexpr uint32 kPhraseUnselected = 0x0C;
constexpr uint32 kPhraseSelectedNote = 0x0D;
constexpr uint32 kPhraseUnselectedLabel = 0x0E;
constexpr uint32 kPhraseSelectedLabel = 0x0F;
constexpr uint32 kTrackHeader = 0x10;
constexpr uint32 kTrackHeaderSelectedActive = 0x11;
constexpr uint32 kTrackHeaderSelectedInactive = 0x12;
constexpr uint32 kTrackTitle = 0x13;
constexpr uint32 kTrackTitleSelectedActive = 0x14;
constexpr uint32 kTrackTitleSelectedInactive = 0x15;
constexpr uint32 kTrackHeaderButtonBackground = 0x16;
constexpr uint32 kTrackHeaderButtonGraphics = 0x17;
constexpr uint32 kTrackHeaderButtonSelectedBackground = 0x18;
constexpr uint32 kTrackHeaderButtonSelectedGraphics = 0x19;
constexpr uint32 kContinuousEnvelope = 0x1A;
constexpr uint32 kMidiController = 0x1B;
constexpr uint32 kVerticalBarSelected = 0x1C;
constexpr uint32 kVerticalBarUnselected = 0x1D;
constexpr uint32 kSliderBackground = 0x1E;
constexpr uint32 kSliderSelection = 0x1F;
constexpr uint32 kWorkspace = 0x20;
constexpr uint32 kWorkspaceGrid = 0x21;
constexpr uint32 kWorkspaceGridBeat = 0x22;
constexpr uint32 kWorkspaceShadedKey = 0x23;
constexpr uint32 kChordNoteRow = 0x25;
constexpr uint32 kChordRootRow = 0x26;
constexpr uint32 kChordNoteTransposedRow = 0x27;
constexpr uint32 kChordRootTransposedRow = 0x28;
constexpr uint32 kRubberBand = 0x29;
constexpr uint32 kAbsoluteNote = 0x2A;
constexpr uint32 kChordNote = 0x2B;
constexpr uint32 kScaleNote = 0x2C;
constexpr uint32 kOutOfScaleNote = 0x2D;
constexpr uint32 kNoteUnselectedLabel = 0x2E;
constexpr uint32 kNoteSelectedLabel = 0x2F;
constexpr uint32 kSliderLabel = 0x37;
constexpr uint32 kTrackSeparatorLine = 0x38;
constexpr uint32 kTrackSeparatorWidth = 0x5F;

// The colour of a role; a role holding a number gives that number.
inline uint32 Role(uint32 role) {
    return ColorManager::Resolve(role << 16);
}

// Separators are 1 to 3 pixels high: the "Track Separator Width" number plus one.
inline int32 SeparatorThickness() {
    // An unregistered role resolves to its own code, which is no number.
    const uint32 width = Role(kTrackSeparatorWidth);
    if (width > 0xFFFF)
        return 1;
    return width >= 2 ? 3 : int32(width) + 1;
}

} // namespace PianoRollColors
