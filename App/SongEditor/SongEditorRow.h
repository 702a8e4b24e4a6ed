#pragma once
// The song editor's rows: one record per row of the view, top to bottom, refilled in place by the row
// builders; drawing, hit tests and header clicks walk them. The master-track row holds one section
// block per chord section.

#include "App/SongEditor/SongEditorHeaderItem.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <memory>
#include <vector>

class ChordVoicingEditorElement;
class GeneratorDescriptor;
class MidiControllerLane;
class PhraseEditorElement;
class SongFragment;
class Track;
class UIView;

enum SongEditorRowKind : int32 {
    kTrackRow = 0,
    kRulerRow = 1,
    kMasterTrackRow = 2,
    kEnvelopeLaneRow = 3,
    kControllerLaneRow = 4,
    kStructureRow = 6,
    kChordVoicingRow = 7,
    kGroupTrackRow = 1000,
};

// One chord section of the master-track row, in content pixels.
struct SectionBlock {
    // The section lies in a reference part or line.
    static constexpr uint32 kInReference = 0x1;
    // No chord, no scale, or a chord with a note outside the scale.
    static constexpr uint32 kOutOfScale = 0x4;

    SongFragment* section = nullptr;
    int32 x = 0;
    int32 y = 0;
    int32 width = 0;
    int32 height = 0;
    uint32 color = 0;
    uint32 flags = 0;
    // Relative to the block's top-left corner; written by the master-track painter, read by the pointer
    // handling. Empty when no label is drawn.
    CxRect scaleLabelRect;
    CxRect tempoLabelRect;
    CxRect signatureLabelRect;
};

struct SongEditorRow {
    int32 kind = kTrackRow;
    Track* track = nullptr;
    GeneratorDescriptor* controller = nullptr;
    int32 parameterIndex = 0;
    MidiControllerLane* lane = nullptr;
    // Owned by the view's piano-roll list.
    PhraseEditorElement* pianoRoll = nullptr;
    // Owned by the view.
    ChordVoicingEditorElement* voicingEditor = nullptr;
    UIView* ideaPanel = nullptr;
    // The size the painter last laid the panel out for (a layout asks the window for a paint).
    float ideaLayoutWidth = -1;
    float ideaLayoutHeight = -1;
    int32 startTick = 0;
    int32 lengthTicks = 0;
    // The master-track row's blocks; null on other rows, and on a song or part without lines.
    std::unique_ptr<std::vector<SectionBlock>> sectionBlocks;
    int32 dragScratch = 0;
    // A track row's own header items; the other rows' items live in lists of the view.
    std::unique_ptr<HeaderItemList> header;
    int32 x = 0;
    int32 y = 0;
    int32 width = 0;
    int32 height = 0;
    int32 minHeight = 0;
    uint32 color = 0xFFFFFFFF;

    // The fixed rows stay at the top while the others scroll under them.
    bool IsFixed() const {
        return kind == kStructureRow || kind == kRulerRow || kind == kMasterTrackRow ||
               kind == kChordVoicingRow;
    }
};
