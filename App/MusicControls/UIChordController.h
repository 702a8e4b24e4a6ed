#pragma once
// UIChordController and ScaleController in their least form: a face showing the chord (over its scale)
// or the scale by name, holding the value the owner gives it and the codes it reports with. The chord
// and scale pickers proper build on these records; owners already talk to them through ShowChord,
// SetScale, SetConstrain and the chord and scale they hold.

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "Duolith/Views/UIControl.h"

class Context;

class UIChordController : public UIControl {
public:
    // changeCode goes with "chordcontroller" when the chord changes, previewCode from the preview button.
    UIChordController(const char* name, uint32 changeCode, uint32 previewCode, Context* target);

    // An empty chord (no notes) shows none.
    void ShowChord(const Chord& shown);
    void SetScale(const Scale& shownScale);
    void SetConstrain(bool on) { constrain = on; }
    // Sends the change message for the chord it holds, as a pick in the full controller does.
    void SendChange();

    Chord chord;
    Scale scale;
    int32 notation = 0;
    bool constrain = false;
    uint32 changeCode;
    uint32 previewCode;

private:
    void UpdateFace();
};

class ScaleController : public UIControl {
public:
    ScaleController(const char* name, uint32 changeCode, uint32 previewCode, Context* target);

    // A scale without notes shows none.
    void ShowScale(const Scale& shown);
    void SendChange();

    Scale scale;
    uint32 changeCode;
    uint32 previewCode;
};
