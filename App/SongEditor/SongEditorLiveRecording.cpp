// The live view of a running MIDI recording: the notes of the take so far, drawn over the record track's
// piano roll in the roll's own coordinates, so they land where the finished phrase will.

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/Fills.h"

#include <algorithm>

// Takes the callback by value and moves it in, so it is kept here and not called until
// PrepareLiveRecording. Hiding drops the collected notes at once.
void SongEditor::SetLiveRecording(bool shown, LiveSource source) {
    mLiveShown = shown;
    mLiveSource = std::move(source);
    if (!mLiveShown)
        mLiveNotes.clear();
}

// Runs ahead of DrawLiveRecording to take a fresh snapshot. The resets come first, so if a
// condition fails mLiveTrack stays -1 and no row draws. Otherwise the source fills mLiveNotes and
// returns the id of the track they belong to.
void SongEditor::PrepareLiveRecording() {
    mLiveDrawn = 0;
    mLiveTrack = -1;
    mLiveNotes.clear();
    if (mLiveShown && mLiveSource && editMode == 0 && song != nullptr)
        mLiveTrack = mLiveSource(*song, mLiveNotes);
}

void SongEditor::DrawLiveRecording(CxBufferWindow& target, const SongEditorRow& row) {
    PhraseEditorElement* element = row.pianoRoll;
    if (mLiveTrack < 0 || row.kind != kTrackRow || row.track == nullptr || row.track->GetId() != mLiveTrack ||
        element == nullptr || !target.clip.IsValid())
        return;
    const CxRect frame = element->Frame();
    const float left = element->NoteAreaLeft() + element->margin;
    const float base = frame.bottom - element->margin - float(element->verticalScroll);
    const float rowHeight = std::max(1.0f, element->RowHeight());
    const int32 zoom = std::max(1, element->Zoom());
    const int32 first = element->VisibleStart();
    for (const LiveNote& note : mLiveNotes) {
        // Zoom is in 256ths of a pixel per time unit: 480 units past first at zoom 128 give 480 *
        // 128 >> 8 = 240 pixels. The product is 64-bit so long distances don't overflow.
        const float x0 = left + float(int64(note.start - first) * zoom >> 8);
        const float x1 = std::max(x0 + 2, left + float(int64(note.end - first) * zoom >> 8));
        // Pitch counts upwards from the bottom row: 4 rows up at height 10 puts y1 40 above base,
        // and y0 9 above that, leaving a one-pixel gap.
        const float y1 = base - float(note.pitch - element->BottomPitch()) * rowHeight;
        const float y0 = y1 - std::max(2.0f, rowHeight - 1);
        const CxRect body = CxRect(x0, y0, x1, y1) & target.clip;
        if (!body.IsValid())
            continue;
        FillRect(target, body, kFillCopy, kLiveNoteColor);
        ++mLiveDrawn;
    }
}
