// Line and freehand phrases drawn on an empty song-editor lane: Ctrl drags a line from the press, Alt
// draws a freehand curve; the handles at a curve's ends drag them later. Their notes come from the curve
// through the phrase's own generator, so every change of the curve marks the phrase changed and brings
// its track up to date. On a drum lane a drawn line becomes a rhythm generator phrase as long as it.
#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include "BaseClasses/Generators/IntervalRhythms.h"
#include "BaseClasses/Generators/LineGenerators.h"
#include "BaseClasses/Generators/ProbabilisticRhythm.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "Duolith/Widgets/CursorShape.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int64 kCurvePoll = 40000;
constexpr uint32 kPhraseAdded = FourCC("Upda");
constexpr uint32 kDefinitionChanged = 0x200;
constexpr int32 kAudioTrack = 3;
constexpr int32 kDrumTrack = 1;
constexpr uint64 kLinePhrase = 0x40000;
constexpr uint64 kFreehandPhrase = 0x80000;
// A drum lane's drawn rhythm: rhythm generator, history, changed.
constexpr uint32 kDrawnRhythmFlags = 0x340;

int32 CurveTicks(float from, float to, int32 zoom) {
    return int32(float(int32((to - from) * 256.0f)) / float(zoom > 0 ? zoom : 1));
}

} // namespace

void PhraseEditorElement::CurveChanged(Phrase* phrase) {
    const bool editedNotes = mode == kModePhraseEditor || mode == kModeLaneNotes;
    Track* track = LaneTrackOf(phrase);
    auto regenerate = [&] {
        phrase->definition.flags |= kDefinitionChanged;
        if (track == nullptr)
            return;
        track->InvalidateAll(true);
        if (editedNotes)
            track->UpdateRange(0, 0x7fffff);
        track->Update();
    };
    regenerate();
    // The phrase follows its curve in whole beats, and is made anew once more: where notes are edited by
    // its edited notes, elsewhere by its main ones.
    if (editedNotes ? FitPhrasesToNotes() : FitPhrasesToMainNotes())
        regenerate();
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

void PhraseEditorElement::DragPitchCurve(CxPoint press, Phrase* phrase) {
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

bool PhraseEditorElement::DrawCurvePhrase(CxPoint point, bool freehand, uint32 modifiers,
                                          bool probabilistic) {
    Track* track = CurrentTrack();
    if (track == nullptr || track->GetKind() == kAudioTrack || (freehand && track->GetKind() == kDrumTrack))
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
    // The window leaves the moves to the loop while it runs.
    window->AddTracking(1);
    dragLoopActive = 1;
    SetCursorShape(kCursorPencil);
    if (freehand)
        DragPitchCurve(point, phrase);
    else
        DragLinePoint(point, phrase, 1);
    SetCursorShape(kCursorArrow);
    dragLoopActive = 0;
    window->AddTracking(-1);
    if (!freehand && track->GetKind() == kDrumTrack && window->LockViews()) {
        LineToRhythmPhrase(phrase, track, probabilistic, int32(start));
        window->UnlockViews();
    }
    // The song editor starts no phrase drag of its own after the drawing.
    clickHandled = 1;
    if (userContext != nullptr) {
        userContext->PostWhat(kPhraseAdded, true, 0);
        RecordEdit(kEditPhraseDrawn);
    }
    RequestSelectionBroadcast(phrase);
    Redraw(false);
    return true;
}

void PhraseEditorElement::LineToRhythmPhrase(Phrase* phrase, Track* track, bool probabilistic, int32 pitch) {
    PhraseDefinition& definition = phrase->definition;
    int32 end = 0;
    if (const GeneratorDescriptor* curve = definition.generator.get(); curve != nullptr)
        for (int32 i = 0; i < curve->slots[0].count; ++i)
            end = std::max(end, curve->slots[0].Points()[i].tick);
    // A click without a drag still leaves a beat to play.
    const int32 length = std::max(256, SnapTimeRound(end, 256));
    auto rhythm = std::make_unique<GeneratorDescriptor>();
    if (probabilistic) {
        DefineProbabilisticRhythm(*rhythm);
    } else {
        DefineSubdivision(*rhythm);
        // Longer rhythms are divided more often.
        const int32 divisions = length < 1024   ? 6
                                : length < 1280 ? 7
                                : length < 1536 ? 8
                                : length < 1792 ? 9
                                : length < 2048 ? 10
                                                : 12;
        rhythm->InitValue(1, float(divisions));
    }
    if (length > 2048)
        rhythm->length = 8;
    definition.rgenerator = std::move(rhythm);
    auto dummy = std::make_unique<GeneratorDescriptor>();
    DefineDummyGenerator(*dummy);
    definition.generator = std::move(dummy);
    definition.flags = kDrawnRhythmFlags;
    definition.name = "Rhythm Generator";
    definition.length = length;
    phrase->SetLength(length);
    phrase->SetTranspose(pitch - 60, 1);
    track->InvalidateAll(true);
    track->Update();
    SetDirty();
}

int32 PhraseEditorElement::CurveLastPoint(const GeneratorDescriptor& curve, bool freehand) {
    const int32 count = curve.slots[0].count;
    if (!freehand || curve.parameterCount < 1)
        return count - 1;
    // The freehand process keeps the farthest drawn point; before its first run every point counts.
    const float kept = curve.definitions[0].randomLow2;
    return kept >= 1.0f && int32(kept) < count ? int32(kept) : count - 1;
}

bool PhraseEditorElement::CurvePointAt(Phrase* phrase, int32 index, CxPoint* at) const {
    const GeneratorDescriptor* curve = phrase->definition.generator.get();
    if (curve == nullptr || curve->parameterCount < 1 || index < 0 || index >= curve->slots[0].count)
        return false;
    const ValuePoint& point = curve->slots[0].Points()[index];
    const Track* first = tracks.empty() ? nullptr : tracks.front();
    const int32 transpose = first != nullptr ? first->GetTranspose() : 0;
    PhraseNote probe;
    probe.startbeat = point.tick;
    probe.notelength = 16;
    probe.pitch = int16(std::clamp(int32(point.value) + transpose, -1000, 1000));
    float left = 0, top = 0, right = 0, bottom = 0;
    NoteRect(phrase, probe, &left, &top, &right, &bottom);
    const bool freehand = (phrase->definition.flags & kFreehandPhrase) != 0;
    // A freehand curve's points lie where the pointer drew them, between the rows.
    at->x = left;
    at->y = freehand ? PitchToY(point.value + float(transpose)) : top + std::floor(rowHeight / 2.0f);
    return true;
}

CxRect PhraseEditorElement::CurveHandleRect(CxPoint centre) const {
    const float side = std::min(10.0f, rowHeight);
    const float half = std::floor(side / 2.0f);
    return CxRect(centre.x - half, centre.y - half, centre.x - half + side, centre.y - half + side);
}

int32 PhraseEditorElement::CurveHandleAt(Phrase* phrase, CxPoint point) const {
    const uint64 shape = phrase->definition.flags & (kLinePhrase | kFreehandPhrase);
    const GeneratorDescriptor* curve = phrase->definition.generator.get();
    if (shape == 0 || curve == nullptr || curve->parameterCount < 1 || curve->slots[0].count < 1)
        return -1;
    const int32 last = CurveLastPoint(*curve, shape == kFreehandPhrase);
    for (const int32 index : {0, last}) {
        CxPoint centre;
        if (!CurvePointAt(phrase, index, &centre))
            continue;
        const CxRect handle = CurveHandleRect(centre);
        if (point.x >= handle.left && point.x < handle.right && point.y >= handle.top &&
            point.y < handle.bottom)
            return index;
    }
    return -1;
}

void PhraseEditorElement::DragFreehandEndpoint(CxPoint press, Phrase* phrase, int32 index) {
    GeneratorDescriptor* curve = phrase->definition.generator.get();
    if (curve == nullptr || curve->parameterCount < 1)
        return;
    const int32 count = curve->slots[0].count;
    if (index < 0 || index >= count)
        return;
    // The other end stays where it is and the curve stretches about it.
    const int32 anchor = index < 1 ? CurveLastPoint(*curve, true) : 0;
    if (anchor == index)
        return;
    const std::vector<ValuePoint> started(curve->slots[0].Points(), curve->slots[0].Points() + count);
    const int32 pressStart = phrase->start;
    Track* track = LaneTrackOf(phrase);
    const float transpose = track != nullptr ? float(track->GetTranspose()) : 0.0f;
    const ValuePoint fixed = started[size_t(anchor)];
    const ValuePoint dragged = started[size_t(index)];
    float lastX = press.x;
    float lastValue = dragged.value;
    FollowPointer(press, [&](CxPoint now) {
        const float pitch = PitchAtY(now.y, false);
        const float value = pitch - transpose;
        if (pitch < 0.0f || (now.x == lastX && value == lastValue) || curve->slots[0].count != count)
            return false;
        lastX = now.x;
        lastValue = value;
        // Ticks stay relative to the phrase start at the press, whatever the fitting did since.
        const int32 shift = pressStart - phrase->start;
        const int32 tick = dragged.tick + CurveTicks(press.x, now.x, zoom);
        const float valueScale =
            dragged.value != fixed.value ? (value - fixed.value) / (dragged.value - fixed.value) : 0.0f;
        const float tickScale = dragged.tick != fixed.tick ? (float(tick - fixed.tick) / 256.0f) /
                                                                 (float(dragged.tick - fixed.tick) / 256.0f)
                                                           : 0.0f;
        ValuePoint* points = curve->slots[0].Points();
        for (int32 i = 0; i < count; ++i) {
            const ValuePoint& from = started[size_t(i)];
            if (i == index) {
                // The dragged end goes where the pointer is, also when it started level with the fixed end
                // (no height to scale) or at its tick.
                points[i].tick = shift + tick;
                points[i].value = value;
                continue;
            }
            points[i].tick =
                shift +
                (i == anchor ? from.tick : int32(float(from.tick - fixed.tick) * tickScale) + fixed.tick);
            if (i != anchor)
                points[i].value = (from.value - fixed.value) * valueScale + fixed.value;
        }
        CurveChanged(phrase);
        return true;
    });
}
