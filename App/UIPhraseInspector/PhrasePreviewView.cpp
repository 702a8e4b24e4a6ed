/*
 * Paints a phrase's processed notes as bars inside a bordered box. A first pass over the notes
 * finds the pitch range and a second draws the bars, so the phrase's length and both passes are
 * read under one hold of the edit lock. The phrase and the lock are borrowed, and the lock must
 * exist whenever the phrase does.
 */
#include "App/UIPhraseInspector/PhrasePreviewView.h"

#include "BaseClasses/Phrases/Phrase.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/Fills.h"

#include <algorithm>

namespace {

constexpr CxColor kBackground = 0xFF1C1C1C;
constexpr CxColor kBeatLine = 0xFF303030;
constexpr CxColor kNote = 0xFF4FA3E0;
constexpr CxColor kBorder = 0xFF505050;
constexpr int32 kTicksPerBeat = 256;
constexpr int32 kLeastRows = 12;

} // namespace

PhrasePreviewView::PhrasePreviewView(const char* name, Phrase* phrase, std::mutex* editLock)
    : UIView(kKindNone, name, 1, 0), mPhrase(phrase), mEditLock(editLock) {
    SetPreferredSize(300, 64);
}

void PhrasePreviewView::Draw(CxBufferWindow& target, CxRect) {
    const CxRect frame = Frame();
    FillRect(target, frame, kFillCopy, kBorder);
    const CxRect inner(frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1);
    FillRect(target, inner, kFillCopy, kBackground);
    if (mPhrase == nullptr || inner.Width() < 2 || inner.Height() < 2)
        return;
    std::lock_guard guard(*mEditLock);
    const PhraseDefinition& notes = mPhrase->processed;
    // Rounds up to whole beats, with at least one, so span is never zero: a length of 600 gives
    // 855 / 256 = 3 beats and a span of 768.
    const int32 beats = std::max(1, (std::max(mPhrase->length, 1) + kTicksPerBeat - 1) / kTicksPerBeat);
    const float span = float(beats * kTicksPerBeat);
    for (int32 b = 1; b < beats; ++b) {
        const float x = inner.left + inner.Width() * float(b * kTicksPerBeat) / span;
        FillRect(target, CxRect(x, inner.top, x + 1, inner.bottom), kFillCopy, kBeatLine);
    }
    int32 low = 127, high = 0, sounding = 0;
    for (int32 i = 0; i < notes.CountNotes(); ++i) {
        const PhraseNote& note = notes.NoteAt(i);
        if (note.IsDeleted() || !note.IsSounding())
            continue;
        low = std::min<int32>(low, note.pitch);
        high = std::max<int32>(high, note.pitch);
        ++sounding;
    }
    mDrawnNotes = 0;
    if (sounding == 0)
        return;
    // At least 12 rows, the spare ones split around the notes: pitches 60 to 64 need 5, so
    // bottomPitch is 60 - 7 / 2 = 57.
    const int32 rows = std::max(kLeastRows, high - low + 1);
    const int32 bottomPitch = low - (rows - (high - low + 1)) / 2;
    const float rowHeight = inner.Height() / float(rows);
    for (int32 i = 0; i < notes.CountNotes(); ++i) {
        const PhraseNote& note = notes.NoteAt(i);
        if (note.IsDeleted() || !note.IsSounding())
            continue;
        const float x0 = inner.left + inner.Width() * std::clamp(float(note.startbeat) / span, 0.0f, 1.0f);
        const float x1 = inner.left + inner.Width() * std::clamp(float(note.End()) / span, 0.0f, 1.0f);
        const float y1 = inner.bottom - rowHeight * float(note.pitch - bottomPitch);
        const float y0 = y1 - std::max(1.0f, rowHeight - 1);
        // The right edge stops a pixel short to part touching notes, but a bar stays at least one
        // pixel wide.
        FillRect(target, CxRect(x0, y0, std::max(x0 + 1, x1 - 1), y1), kFillCopy, kNote);
        ++mDrawnNotes;
    }
}
