#pragma once
// The painters of the song editor's header items: framed icon buttons, the fixed rows' labels, the track
// names and the group track's colour swatches. Without a target a painter measures: it answers whether the
// item applies to its row (a text item also stores its size).

#include "App/SongEditor/SongEditorHeaderItem.h"
#include "CORVEX/UtilityKit/CxPoint.h"

namespace HeaderItemPainters {

// Button colours.
constexpr uint32 kMutedColor = 0xFFFF5050;
constexpr uint32 kMutedBySoloColor = 0xFFAF5050;
constexpr uint32 kSoloColor = 0xFF50FF50;

bool PaintTimelineLabel(SongEditorHeaderItem& item, CxBufferWindow* target);
bool PaintStructureButton(SongEditorHeaderItem& item, CxBufferWindow* target);
bool PaintMasterTrackLabel(SongEditorHeaderItem& item, CxBufferWindow* target);
bool PaintKeyboardOverrideButton(SongEditorHeaderItem& item, CxBufferWindow* target);
bool PaintVoiceLeadingButton(SongEditorHeaderItem& item, CxBufferWindow* target);
bool PaintVoicingRowButton(SongEditorHeaderItem& item, CxBufferWindow* target);
bool PaintIdeaButton(SongEditorHeaderItem& item, CxBufferWindow* target);
bool PaintGenerateButton(SongEditorHeaderItem& item, CxBufferWindow* target);
bool PaintGroupTrackLabel(SongEditorHeaderItem& item, CxBufferWindow* target);
bool PaintDisplayOptionsButton(SongEditorHeaderItem& item, CxBufferWindow* target);
bool PaintGroupOverwriteButton(SongEditorHeaderItem& item, CxBufferWindow* target);
bool PaintTrackColorSwatch(SongEditorHeaderItem& item, CxBufferWindow* target);
bool PaintGroupTrackLine(SongEditorHeaderItem& item, CxBufferWindow* target);
bool PaintMuteButton(SongEditorHeaderItem& item, CxBufferWindow* target);
bool PaintSoloButton(SongEditorHeaderItem& item, CxBufferWindow* target);
bool PaintTrackEditStateButton(SongEditorHeaderItem& item, CxBufferWindow* target);
bool PaintTrackName(SongEditorHeaderItem& item, CxBufferWindow* target);
bool PaintVstEditorButton(SongEditorHeaderItem& item, CxBufferWindow* target);
bool PaintEnvelopeButton(SongEditorHeaderItem& item, CxBufferWindow* target);
bool PaintChordVoicingLabel(SongEditorHeaderItem& item, CxBufferWindow* target);
bool PaintVoicingPreviewButton(SongEditorHeaderItem& item, CxBufferWindow* target);

// A track colour brightened by the amount in its value (at most 255), keeping its hue, saturation and
// alpha: the header tints and the group track's swatches.
uint32 BrightenTrackColor(uint32 color, int32 amount);

// The mute button's background for a track: its own mute flag, muted by another track's solo, or none
// (0 for a track that plays).
uint32 MuteButtonColor(const Track& track);
// A 14 x 14 mute button with its top-left corner at the point.
void DrawMuteButtonAt(CxBufferWindow& target, CxPoint point, bool highlighted);

} // namespace HeaderItemPainters
