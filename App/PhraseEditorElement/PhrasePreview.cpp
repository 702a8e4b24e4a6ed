#include "App/PhraseEditorElement/PhrasePreview.h"

#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32 kGround = 0xFF202830;
constexpr uint32 kNote = 0xFF7FC8F0;
constexpr uint32 kRhythm = 0xFFF0C060;
constexpr int32 kLargest = 4096;
constexpr int32 kTicksPerBeat = 256;

CxBufferWindow* NewBitmap(int32 width, int32 height) {
    if (width < 1 || height < 1 || width > kLargest || height > kLargest)
        return nullptr;
    auto* bitmap = new CxBufferWindow(CxRect(0, 0, float(width), float(height)), 4);
    auto* pixels = reinterpret_cast<uint32*>(bitmap->Pixels());
    std::fill(pixels, pixels + size_t(width) * size_t(height), kGround);
    return bitmap;
}

void FillBox(CxBufferWindow& bitmap, int32 left, int32 top, int32 right, int32 bottom, uint32 color) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, bitmap.Width());
    bottom = std::min(bottom, bitmap.Height());
    auto* pixels = reinterpret_cast<uint32*>(bitmap.Pixels());
    for (int32 y = top; y < bottom; ++y)
        std::fill(pixels + size_t(y) * size_t(bitmap.Width()) + size_t(left),
                  pixels + size_t(y) * size_t(bitmap.Width()) + size_t(std::max(left, right)), color);
}

int32 SpanOf(const PhraseDefinition& definition) {
    int32 span = definition.length > 0 ? definition.length : 4 * kTicksPerBeat;
    for (int32 i = 0; i < definition.notes.count; ++i)
        span = std::max(span, definition.notes[i].End());
    return std::max(span, 1);
}

// A note's row: its pitch when sounding, else its chord index and octave (relative notes).
int32 RowOf(const PhraseNote& note) {
    if (note.pitch > 0 && note.pitch <= 127 && (note.noteflags & PhraseNote::kFixedPitch) != 0)
        return note.pitch;
    return 60 + int32(note.octaveoffset) * 12 + int32(note.noteindex) * 3 + int32(note.noteoffsetsemi);
}

} // namespace

CxBufferWindow* RenderPhrasePreview(const PhraseDefinition& definition, int32 width, int32 height) {
    CxBufferWindow* bitmap = NewBitmap(width, height);
    if (bitmap == nullptr || definition.notes.count == 0)
        return bitmap;
    const int32 span = SpanOf(definition);
    int32 low = 127, high = 0;
    for (int32 i = 0; i < definition.notes.count; ++i) {
        const int32 row = std::clamp(RowOf(definition.notes[i]), 0, 127);
        low = std::min(low, row);
        high = std::max(high, row);
    }
    const int32 rows = high - low + 3;
    const int32 barHeight = std::max(1, height / std::max(rows, 1));
    for (int32 i = 0; i < definition.notes.count; ++i) {
        const PhraseNote& note = definition.notes[i];
        const int32 row = std::clamp(RowOf(note), 0, 127);
        const int32 left = int32(int64(std::max(note.startbeat, 0)) * width / span);
        const int32 right = std::max(left + 1, int32(int64(std::max(note.End(), 0)) * width / span) - 1);
        const int32 top = height - (row - low + 2) * height / rows;
        FillBox(*bitmap, left, top, right, top + barHeight, kNote);
    }
    return bitmap;
}

CxBufferWindow* RenderRhythmPreview(const PhraseDefinition& definition, int32 width, int32 height) {
    CxBufferWindow* bitmap = NewBitmap(width, height);
    if (bitmap == nullptr)
        return bitmap;
    const int32 span = SpanOf(definition);
    for (int32 i = 0; i < definition.notes.count; ++i) {
        const PhraseNote& note = definition.notes[i];
        const int32 left = int32(int64(std::max(note.startbeat, 0)) * width / span);
        const int32 right = std::max(left + 1, int32(int64(std::max(note.End(), 0)) * width / span) - 1);
        // Accents -1 (strong) to -3 (weak), or a velocity level.
        const int32 level =
            note.level < 0 ? 127 - (-note.level - 1) * 32 : std::clamp(int32(note.level), 1, 127);
        const int32 top = height - level * (height - 2) / 127;
        FillBox(*bitmap, left, top, right, height - 1, kRhythm);
    }
    return bitmap;
}
