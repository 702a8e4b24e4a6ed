// The in-place relayout: the rows the lane builder made keep their kinds and objects; their positions,
// sizes and colours follow the current zoom and settings, and the piano rolls take their tracks' display
// settings again (and the harmony when it changed). Rows that no longer match hand over to the full build.

#include "App/SongEditor/SongEditor.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/SongEditorSections.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "Duolith/Windows/UIWindow.h"

// Blocks are matched to sections purely by visiting order, so the k-th section reuses the k-th
// block. False means the sections outnumber the blocks, and the caller then has to rebuild. The
// row's x and y must already be set, because each block copies its position from them.
bool SongEditor::UpdateSectionBlocks(SongEditorRow& row, SongFragment* fragment) {
    chordLineHeight = masterTrackHeight - textLineHeight2;
    size_t k = 0;
    bool fits = true;
    ForEachSection(fragment, [&](SongFragment* section, bool inReference) {
        // A return here ends only the current visit, so the flag turns the remaining visits into
        // no-ops after the first mismatch.
        if (!fits)
            return;
        if (!row.sectionBlocks || k >= row.sectionBlocks->size()) {
            fits = false;
            return;
        }
        SectionBlock& block = (*row.sectionBlocks)[k++];
        const SongEditorSettings& settings = SongEditorSettings::Get();
        block.section = section;
        block.y = row.y;
        // The scale carries eight fractional bits: a distance of 1024 at a scale of 50 gives 51200
        // >> 8 = 200 pixels, placed 6 pixels in from the row's left edge. The 64-bit product keeps
        // long songs from overflowing.
        block.x = row.x + 6 + int32((int64(section->position - fragment->position) * pixelsPerBeat) >> 8);
        block.width = int32((int64(section->length) * pixelsPerBeat) >> 8);
        block.height = chordLineHeight;
        block.color = inReference ? settings.referenceSectionColor : settings.sectionColor;
        block.flags = (inReference ? SectionBlock::kInReference : 0) |
                      (FitsScale(section) ? 0 : SectionBlock::kOutOfScale);
    });
    return fits;
}

void SongEditor::BuildTrackViews(SongFragment* fragment) {
    if (song == nullptr || fragment == nullptr)
        return;
    // The range starts crossed, low above high, so that a range no note has filled can be
    // recognised below.
    int16 keyLow = 130;
    int16 keyHigh = 0;
    int32 timelineWidth = 0;
    int32 y = 0;
    // Stays -1 unless the loop reaches a group track row, which works out the real level.
    keyZoomLevel = -1;
    anyGroupedTrack = 0;
    UIWindow* window = Window();
    const bool windowLocked = window != nullptr && window->LockViews();
    // Only noted under the view lock; the full build runs after that lock's scope has closed.
    bool handOver = false;
    {
        CxAutoLock guard(viewLock);
        if (!guard.IsLocked()) {
            // The window lock is not scoped, so this early exit has to release it by hand.
            if (windowLocked)
                window->UnlockViews();
            return;
        }
        if (rows.empty()) {
            handOver = true;
        } else {
            // Runs ahead of the loop because the group track row needs the key range of all
            // tracks.
            RegenerateTracks(&keyLow, &keyHigh, false);
            if (keyHigh < keyLow) {
                keyLow = 48;
                keyHigh = 72;
            }
            const int32 rowX = int32(float(headerWidth) + timelineOffsetX);
            // A length of 4096 at a scale of 50 gives 800 pixels, plus 6 to match the inset of the
            // section blocks.
            const int32 rowWidth = int32((int64(fragment->length) * pixelsPerBeat) >> 8) + 6;
            int32 top = 0;
            for (SongEditorRow& row : rows) {
                row.x = rowX;
                row.width = rowWidth;
                row.y = y;
                switch (row.kind) {
                case kStructureRow:
                    row.height = rulerHeight / 2;
                    break;
                case kRulerRow:
                    row.height = rulerHeight;
                    break;
                case kMasterTrackRow:
                    // Remembers where the master row starts, so the tracks area height leaves out
                    // the rows above it.
                    top = y;
                    row.height = masterTrackHeight;
                    if (row.width > 0) {
                        timelineTicks = fragment->length;
                        timelineWidth = row.width;
                    }
                    if (!UpdateSectionBlocks(row, fragment))
                        handOver = true;
                    break;
                case kChordVoicingRow:
                    row.height = ClampRowHeight(voicingRowHeight);
                    if (row.voicingEditor != nullptr)
                        ConfigureVoicingElement(row, fragment);
                    break;
                case kTrackRow:
                    if (row.track != nullptr) {
                        // Forces the top byte to full, so 0x00336699 becomes 0xFF336699.
                        row.color = row.track->GetColor() | 0xFF000000u;
                        // As the build sizes it: a track left out of the idea tool has a one-line row
                        // there, and keeps its idea height for when it takes part again.
                        row.height = editMode != 4 ? ClampRowHeight(row.track->GetHeight())
                                     : row.track->idea.generationEnabled != 0
                                         ? ClampRowHeight(row.track->idea.rowHeight)
                                         : 19;
                        if (row.pianoRoll != nullptr) {
                            // Needs the final row height, and comes before the harmony and the
                            // rebuild so that the roll is rebuilt from current settings.
                            ConfigureTrackElement(row.pianoRoll, row.track, fragment, row.height);
                            if (harmonyDirty != 0)
                                FeedHarmony(row.pianoRoll, fragment);
                            row.pianoRoll->Rebuild();
                        }
                    }
                    break;
                case kControllerLaneRow:
                    if (row.lane != nullptr)
                        row.height = std::max(1, row.lane->definition.rowHeight);
                    // A lane is tinted as its track is, whose colour may have changed since the build.
                    if (row.track != nullptr)
                        row.color = row.track->GetColor() | 0xFF000000u;
                    break;
                case kEnvelopeLaneRow:
                    if (row.controller != nullptr && row.parameterIndex < row.controller->parameterCount)
                        row.height =
                            std::max(1, row.controller->definitions[size_t(row.parameterIndex)].rowHeight);
                    if (row.track != nullptr)
                        row.color = row.track->GetColor() | 0xFF000000u;
                    break;
                case kGroupTrackRow:
                    // The range found before the loop is stored here, together with the zoom level
                    // derived from it.
                    keyZoomLevel = KeyZoomLevelFor(keyLow, keyHigh);
                    keyRangeLow = keyLow;
                    keyRangeHigh = keyHigh;
                    row.height = groupTrackHeight;
                    if (row.pianoRoll != nullptr) {
                        ConfigureGroupElement(row.pianoRoll, fragment, row.height);
                        if (harmonyDirty != 0)
                            FeedHarmony(row.pianoRoll, fragment);
                        row.pianoRoll->Rebuild();
                    }
                    break;
                default:
                    break;
                }
                // The break inside the switch leaves only the switch; this one stops the loop.
                // Rows already changed stay so until the full build.
                if (handOver)
                    break;
                // Placed only now, because the switch has just settled the row's height.
                if (row.pianoRoll != nullptr)
                    PlaceElement(row.pianoRoll, row);
                y += row.height;
            }
            if (!handOver) {
                tracksAreaHeight = y - top;
                contentHeight = y;
                contentWidth = int32(float(timelineWidth) + 20.0f + float(headerWidth) + timelineOffsetX);
                // Cleared only after every row has been passed, so each piano roll gets the new
                // harmony and a hand-over leaves the flag set for the build.
                harmonyDirty = 0;
            }
        }
    }
    // The window's views are still locked here if that lock was obtained, so the build finishes
    // before they are released.
    if (handOver)
        BuildLanes(fragment);
    if (windowLocked)
        window->UnlockViews();
}
