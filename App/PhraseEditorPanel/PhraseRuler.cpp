/*
 * Draws a beat strip with a position marker above the piano roll and turns presses on the strip
 * into marker moves. The strip is a child view that passes its presses to the ruler, which
 * converts the x position to a tick, snaps it and keeps it within the phrase. The position is held
 * here and copied to the editor's markerTick, so both markers agree as long as changes go through
 * SetPosition. Zoom and left edge are read from the editor on each use.
 */
#include "App/PhraseEditorPanel/PhraseRuler.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorElement/PianoRollColors.h"
#include "App/SongEditor/TimelineRuler.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>

namespace {

constexpr uint32 kMarkerColor = 0xFFE04040;
constexpr float kMarkerHalfWidth = 5.0f;

// The strip's place in the column: presses on it are the ruler's.
class RulerStrip : public UIView {
public:
    RulerStrip() : UIView(UIView::kKindNone, "rulerstrip", 0.0f, 0.0f) { SetFlags(Flags() | kFlagMouseHook); }
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override {
        if (Parent() != nullptr)
            Parent()->MouseDown(point, buttons, clicks, modifiers);
    }
};

} // namespace

// The editor is dereferenced at once, so it must not be null. Adding the strip first puts it above
// the piano roll in the column.
PhraseRuler::PhraseRuler(PhraseEditorElement* editor)
    : UIView(UIView::kKindColumn, "phraseruler", 1.0f, 0.5f), mEditor(editor) {
    SetSpacing(0);
    // Room for the strip and the piano roll's own least height.
    SetSizeLimits(10, 6000, kStripHeight + editor->minHeight, 6000, 1.0f, 0.5f);
    auto* strip = new RulerStrip();
    strip->SetSizeLimits(10, 6000, kStripHeight, kStripHeight, 0.0f, 0.0f);
    AddChild(strip);
    AddChild(editor);
    mLayout = std::make_unique<CxTextLayout>("1", nullptr, 0xFF000000);
}

// Defined here because the header only declares CxTextLayout, and the unique_ptr needs the full
// type to delete it.
PhraseRuler::~PhraseRuler() = default;

float PhraseRuler::TickToX(int32 tick) const {
    // Zoom is pixels per 256 ticks: at zoom 40, tick 128 gives 5120 >> 8, or 20 pixels. The 64-bit
    // product keeps late ticks from overflowing.
    const int32 zoom = std::max(1, mEditor->Zoom());
    // The piano roll's marker is placed from tick 0 at its note area's edge; the strip keeps to it.
    return mEditor->NoteAreaLeft() + mEditor->margin + float((int64(tick) * zoom) >> 8);
}

void PhraseRuler::SetPosition(int32 tick) {
    tick = std::max(tick, 0);
    // Taken before markerTick changes, as the old place could not be found afterwards. A rectangle
    // with right below left means there is no marker to repaint.
    const CxRect before = mEditor->MarkerRect();
    mPosition = tick;
    mEditor->markerTick = tick;
    if (UIWindow* window = Window()) {
        const CxRect frame = Frame();
        window->Invalidate(CxRect(frame.left, frame.top, frame.right, frame.top + kStripHeight), 0);
        if (before.right >= before.left)
            window->Invalidate(before, 0);
        const CxRect after = mEditor->MarkerRect();
        if (after.right >= after.left)
            window->Invalidate(after, 0);
    }
}

void PhraseRuler::Draw(CxBufferWindow& target, CxRect /*area*/) {
    const CxRect frame = Frame();
    TimelineRulerSpec spec;
    spec.area = CxRect(frame.left, frame.top, frame.right, frame.top + kStripHeight);
    spec.leftMargin = 0.0f;
    spec.scroll = mEditor->NoteAreaLeft() + mEditor->margin - frame.left;
    spec.firstTick = 0;
    spec.lengthTicks = mEditor->VisibleEnd();
    spec.pixelsPerBeat = std::max(1, mEditor->Zoom());
    DrawTimelineRuler(target, spec, *mLayout);
    // The marker: a small downward triangle on the strip's lower edge.
    const float x = TickToX(mPosition);
    const float bottom = frame.top + kStripHeight - 1.0f;
    // The rows narrow from 11 pixels to 3, and the one-pixel fill after the loop forms the tip.
    for (int32 row = 0; row < int32(kMarkerHalfWidth); ++row) {
        const float half = kMarkerHalfWidth - float(row);
        const float y = bottom - kMarkerHalfWidth + float(row);
        FillRect(target, CxRect(x - half, y, x + half + 1.0f, y + 1.0f), kFillCopy, kMarkerColor);
    }
    FillRect(target, CxRect(x, bottom - 1.0f, x + 1.0f, bottom + 1.0f), kFillCopy, kMarkerColor);
}

void PhraseRuler::MouseDown(CxPoint point, uint32 /*buttons*/, int32 /*clicks*/, uint32 modifiers) {
    const CxRect frame = Frame();
    if (point.y >= frame.top + kStripHeight)
        return;
    const int32 zoom = std::max(1, mEditor->Zoom());
    const float x = point.x - (mEditor->NoteAreaLeft() + mEditor->margin);
    const int32 tick = int32(int64(x * float(kTicksPerBeat)) / zoom);
    const int32 snap = std::max(1, mEditor->EffectiveSnap(modifiers));
    const int32 end = std::max(mEditor->VisibleEnd(), 0);
    // A press left of the notes gives a negative tick and lands on 0; one past the end lands on
    // VisibleEnd. SetPosition itself does not run positionChanged, so moves made by code stay
    // silent.
    SetPosition(std::clamp(SnapTimeRound(tick, snap), 0, end));
    if (positionChanged)
        positionChanged(mPosition);
}
