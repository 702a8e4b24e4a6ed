#pragma once
// The ruler over the phrase editor's piano roll: a strip of beats and bars above the notes, with the
// position marker PLAY starts from. A click on the strip moves the marker to the snapped beat under it
// and silences what the preview instrument still holds; while the preview plays the marker follows it.

#include "CORVEX/UtilityKit/CxTypes.h"
#include "Duolith/Views/UIView.h"

#include <functional>
#include <memory>

class CxTextLayout;
class PhraseEditorElement;

class PhraseRuler : public UIView {
public:
    static constexpr float kStripHeight = 32.0f;

    // The ruler holds the strip's spacer and then the piano roll (which it owns from then on).
    explicit PhraseRuler(PhraseEditorElement* editor);
    ~PhraseRuler() override;

    // Moves the marker (ticks, at least 0) and repaints the strip and the piano roll's old and new marker.
    void SetPosition(int32 tick);
    int32 Position() const { return mPosition; }
    // Where the strip's beat lines lie: the note area's left edge of the piano roll.
    float TickToX(int32 tick) const;
    // Run after a click moved the marker.
    std::function<void(int32 tick)> positionChanged;

    void Draw(CxBufferWindow& target, CxRect area) override;
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;

private:
    PhraseEditorElement* mEditor;
    int32 mPosition = 0;
    std::unique_ptr<CxTextLayout> mLayout;
};
