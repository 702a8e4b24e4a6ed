#pragma once
// UITempoController: the tempo row used wherever a tempo in beats per minute is set: an optional label,
// a NumberDragField showing the tempo ("120.00 BPM") and a "Tap Tempo" button that sets the tempo from the
// rhythm of the user's presses. Every change calls the change function and posts the controller's
// message ("tempocontroller", and "tempo" after a change on the field) to its window; owners read the
// value with GetTempo and set it with SetTempo, which reports nothing.

#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxTypes.h"
#include "Duolith/Views/UIPanelView.h"

#include <functional>

class Context;
class CxMessage;
class NumberDragField;
class UIControl;
class UITextView;

class UITempoController : public UIPanelView {
public:
    // Options: no tap button; the short label "Tap".
    static constexpr uint32 kNoTapButton = 0x1;
    static constexpr uint32 kShortTapLabel = 0x2;
    // A gap above this ends a tap series (inclusive bound), in microseconds.
    static constexpr int64 kTapSeriesGap = 3000000;
    static constexpr int32 kTapTimes = 5;
    using MessageCallback = bool (*)(void* cookie, CxMessage* message);

    // First layout: always a tap button, range 20..1200, children 4 pixels apart.
    UITempoController(const CxRect& frame, const char* name, const char* label, float labelWidth, uint32 code,
                      MessageCallback callback, void* cookie);
    // Second layout: placed by the parent's layout, the message addressed to the target (null: the
    // view's own target).
    UITempoController(const char* name, const char* label, uint32 options, uint32 code, Context* target);
    // Third layout: no name, no code, range 10..600.
    UITempoController(const char* label, uint32 options);
    ~UITempoController() override;

    void SetTempo(float bpm);
    float GetTempo() const;
    // Passes the state on to the label, the field and the tap button; the row's own state stays.
    void SetEnabled(bool enabled) override;
    // The tap button's callback; true always, so that the button sends nothing of its own.
    static bool TapTempo(UIControl* control, CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers);
    // One tap at the time given (microseconds); what TapTempo does with the current clock's time.
    void Tap(int64 now);

    NumberDragField* Field() const { return mField; }
    UIControl* TapButton() const { return mTapButton; }
    UITextView* LabelView() const { return mLabel; }
    uint32 Code() const { return mCode; }
    int32 TapCount() const { return mTapCount; }

    // Called with the controller before each change message is posted.
    std::function<void(UITempoController*)> changeFunction;

private:
    void Build(const char* label, float minimum, float maximum, float spacing, float labelMinWidth);
    void SendChange(UIView* sender, bool withTempo);

    uint32 mOptions = 0;
    NumberDragField* mField = nullptr;
    uint32 mCode = 0;
    MessageCallback mCallback = nullptr;
    void* mCookie = nullptr;
    Context* mTarget = nullptr;
    UIControl* mTapButton = nullptr;
    UITextView* mLabel = nullptr;
    int64 mTapTimes[kTapTimes] = {};
    int32 mTapCount = 0;
};
