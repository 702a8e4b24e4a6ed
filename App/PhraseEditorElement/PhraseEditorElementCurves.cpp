// Line and freehand phrases drawn on an empty song-editor lane: Ctrl drags a line from the press, Alt
// draws a freehand curve. Their notes come from the curve through the phrase's own generator, so every
// change of the curve marks the phrase changed and brings its track up to date.
#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include "BaseClasses/Generators/LineGenerators.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "Duolith/Windows/UIWindow.h"

#include <cmath>
#include <memory>

namespace {

constexpr int64 kCurvePoll = 40000;
constexpr uint32 kPhraseAdded = FourCC("Upda");
constexpr uint32 kDefinitionChanged = 0x200;
constexpr int32 kAudioTrack = 3;
constexpr int32 kDrumTrack = 1;

int32 CurveTicks(float from, float to, int32 zoom) {
    return int32(float(int32((to - from) * 256.0f)) / float(zoom > 0 ? zoom : 1));
}

} // namespace

void PhraseEditorElement::CurveChanged(Phrase* phrase) {
    phrase->definition.flags |= kDefinitionChanged;
    if (Track* track = LaneTrackOf(phrase)) {
        track->InvalidateAll(true);
        track->Update();
    }
    SetDirty();
}

void PhraseEditorElement::FollowPointer(CxPoint press, const std::function<bool(CxPoint now)>& step) {
    UIWindow* window = TargetWindow();
    if (window == nullptr)
        return;
    CxPoint now = press;
    uint32 held = 0;
    window->GetMouse(&now, &held);
    while (held != 0 && window->IsValid()) {
        if (window->LockViews()) {
            const bool changed = step(now);
            window->UnlockViews();
            if (changed)
                Redraw(false);
        }
        window->PumpPendingMessages();
        UIWindow::SnoozeTracking(kCurvePoll);
        window->GetMouse(&now, &held);
    }
}

void PhraseEditorElement::DragLinePoint(CxPoint press, Phrase* phrase, int32 index) {
    GeneratorDescriptor* curve = phrase->definition.generator.get();
    if (curve == nullptr || curve->parameterCount < 1 || index < 0 || index >= curve->slots[0].count)
        return;
    Track* track = LaneTrackOf(phrase);
    const int32 transpose = track != nullptr ? track->GetTranspose() : 0;
    int32 pointTick = 0;
    float pointValue = 0.0f;
    int32 pointLength = 0;
    curve->GetPoint(0, index, &pointTick, &pointValue, &pointLength);
    const int32 startTick = phrase->start + pointTick;
    // A drum lane keeps the pitch of the press.
    const int32 drumPitch = RowPitchAtY(press.y, false) - transpose;
    float lastX = press.x;
    int32 lastPitch = int32(pointValue);
    FollowPointer(press, [&](CxPoint now) {
        const int32 pitch = (flags & kDrumStyle) != 0 ? drumPitch : RowPitchAtY(now.y, false) - transpose;
        // Positions below the lowest pitch are skipped.
        if (pitch < 0 || (now.x == lastX && pitch == lastPitch))
            return false;
        lastX = now.x;
        lastPitch = pitch;
        ValuePoint& point = curve->slots[0].Points()[index];
        point.tick = (startTick - phrase->start) + CurveTicks(press.x, now.x, zoom);
        point.value = float(pitch);
        CurveChanged(phrase);
        return true;
    });
}

void PhraseEditorElement::DrawFreehandCurve(CxPoint press, Phrase* phrase) {
    GeneratorDescriptor* curve = phrase->definition.generator.get();
    if (curve == nullptr || curve->parameterCount < 1)
        return;
    Track* track = LaneTrackOf(phrase);
    const float transpose = track != nullptr ? float(track->GetTranspose()) : 0.0f;
    CxPoint last = press;
    FollowPointer(press, [&](CxPoint now) {
        if (std::fabs(now.x - last.x) <= 1.0f && std::fabs(now.y - last.y) <= 1.0f)
            return false;
        const float value = PitchAtY(now.y, false) - transpose;
        if (value < 0.0f)
            return false;
        last = now;
        int32 firstTick = 0;
        float firstValue = 0.0f;
        int32 length = 0;
        curve->GetPoint(0, 0, &firstTick, &firstValue, &length);
        curve->AppendPoint(0, firstTick + CurveTicks(press.x, now.x, zoom), value, 0);
        CurveChanged(phrase);
        return true;
    });
}

bool PhraseEditorElement::DrawCurvePhrase(CxPoint point, bool freehand, uint32 modifiers) {
    Track* track = CurrentTrack();
    if (track == nullptr || track->GetKind() == kAudioTrack || (freehand && track->GetKind() == kDrumTrack))
        return false;
    // A drum lane's line becomes a rhythm generator phrase, which this lane does not draw.
    if (track->GetKind() == kDrumTrack)
        return false;
    const float transpose = float(track->GetTranspose());
    const float value =
        freehand ? PitchAtY(point.y, false) - transpose : float(RowPitchAtY(point.y, false)) - transpose;
    if (value < 0.0f || value > 127.0f)
        return false;
    const int32 tick = TickAtX(point.x, EffectiveSnap(modifiers), true);
    auto made = std::make_unique<Phrase>(nullptr);
    if (freehand)
        DefineFreehandGenerator(made->definition);
    else
        DefineLineGenerator(made->definition);
    GeneratorDescriptor* curve = made->definition.generator.get();
    if (curve == nullptr || curve->parameterCount < 1)
        return false;
    curve->ClearPoints(0);
    // A line's two ends start together at the press; a freehand curve starts with its first point.
    const float start = freehand ? value : std::floor(value);
    curve->AppendPoint(0, 0, start, 0);
    if (!freehand)
        curve->AppendPoint(0, 0, start, 0);
    Phrase* phrase = made.get();
    UIWindow* window = TargetWindow();
    if (window == nullptr || !window->LockViews())
        return false;
    DeselectPhrases(nullptr);
    phrase->selected = true;
    const bool added = track->AddPhrase(phrase, tick);
    if (added) {
        made.release();
        CurveChanged(phrase);
    }
    window->UnlockViews();
    if (!added)
        return false;
    Redraw(false);
    dragLoopActive = 1;
    if (freehand)
        DrawFreehandCurve(point, phrase);
    else
        DragLinePoint(point, phrase, 1);
    dragLoopActive = 0;
    // The song editor starts no phrase drag of its own after the drawing.
    clickHandled = 1;
    if (userContext != nullptr) {
        userContext->PostWhat(kPhraseAdded, true, 0);
        RecordEdit(kEditPhraseDrawn);
    }
    Redraw(false);
    return true;
}
