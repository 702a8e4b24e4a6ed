#pragma once
// A hatched field that takes dragged messages of its accepted codes: green hatching while an acceptable
// message hovers over it, red while another does, grey otherwise. It carries an optional centred label,
// or else an arrow switch at its right edge whose on and off states call two owner-supplied functions.

#include "CORVEX/UtilityKit/CxColor.h"
#include "Duolith/Views/UIView.h"

#include <functional>
#include <memory>

class CxTextLayout;

class UIDropZone : public UIView {
public:
    static constexpr uint32 kDropZoneViewFlags = 0x4A;
    static constexpr CxColor kHatchColor = 0xFF999999;
    static constexpr CxColor kAcceptColor = 0xFF44FF44;
    static constexpr CxColor kRejectColor = 0xFFFF4444;
    static constexpr int32 kSwitchSize = 20;
    // Feedback while something is dragged over the zone.
    static constexpr int32 kFeedbackNone = 0;
    static constexpr int32 kFeedbackAccept = 1;
    static constexpr int32 kFeedbackReject = 2;

    using OnFunction = std::function<void(UIDropZone*)>;
    // The bool is true when a click or SetState switched it off, false when the zone is being destroyed.
    using OffFunction = std::function<void(UIDropZone*, bool)>;

    // Each non-zero code goes into the first free accepted code; a fifth is dropped.
    UIDropZone(const char* label, uint32 code1, uint32 code2, uint32 code3, uint32 code4);
    UIDropZone(uint32 code1, uint32 code2, uint32 code3, uint32 code4);
    // Reports the switch off once more when it is on.
    ~UIDropZone() override;

    // Only meaningful for a zone with a label.
    void SetLabel(const char* text);
    void SetState(int32 state);
    int32 State() const { return mState; }
    int32 Feedback() const { return mFeedback; }
    bool HasSwitch() const { return mHasSwitch; }
    // The hatching colour the feedback selects.
    CxColor CurrentHatchColor() const;

    void Draw(CxBufferWindow& target, CxRect area) override;
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;
    void MouseMoved(CxPoint point, int32 transit, const CxMessage* drag) override;
    void MessageDropped(CxPoint point, CxMessage* message) override;
    void UpdatePreferredSize() override;

    // Set by the owner.
    OnFunction switchedOn;
    OffFunction switchedOff;
    uint32 backgroundColor = 0xB00000;
    uint32 edgeColor = 0xB40000;
    uint32 textColor = 0xB20000;

private:
    void Initialise(uint32 code1, uint32 code2, uint32 code3, uint32 code4);

    int32 mState = 0;
    int32 mFeedback = kFeedbackNone;
    std::unique_ptr<CxTextLayout> mLabel;
    float mLabelWidth = 0;
    float mLabelHeight = 0;
    bool mHasSwitch = true;
};
