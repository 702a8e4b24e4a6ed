#pragma once
// UIChordController and ScaleController in their least form: a face showing the chord (over its scale)
// or the scale by name, holding the value the owner gives it and the codes it reports with. The chord
// and scale pickers proper build on these records; owners already talk to them through ShowChord,
// SetScale, SetConstrain and the chord and scale they hold.

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "Duolith/Views/UIControl.h"

#include <functional>

class Context;
class CxMessage;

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

    // Values of the root and bass choices: a pitch class 0..11, -2 - d the scale degree d, -102 - d the
    // lowered degree d; the bass also -1 for none. Values below -999 are the menus' headers.
    static constexpr int32 kHeaderValues = -999;
    static constexpr int32 kNoBassValue = -1;
    // The octave choice: -1..9 as shown, anything else "Octave Not Specified".
    static constexpr int32 kOctaveUnsetValue = -100;
    // Each changes the chord, calls onChange and posts the change code with "chordcontroller" and its
    // own fields ("note" or "bass" with "relnotemod", "octave").
    void OnRootSelected(int32 value);
    void OnBassSelected(int32 value);
    void OnOctaveSelected(int32 value);
    std::function<void(UIChordController*)> onChange;

    Chord chord;
    Scale scale;
    int32 notation = 0;
    bool constrain = false;
    uint32 changeCode;
    uint32 previewCode;

private:
    void UpdateFace();
    // onChange, then the change message (none for change code 0) with the fields set by fill.
    void Notify(const std::function<void(CxMessage&)>& fill);
};

class ScaleController : public UIControl {
public:
    ScaleController(const char* name, uint32 changeCode, uint32 previewCode, Context* target);

    // A scale without notes shows none; one named "None" is held and shown as "Chromatic".
    void ShowScale(const Scale& shown);
    void SendChange();

    Scale scale;
    uint32 changeCode;
    uint32 previewCode;
};
