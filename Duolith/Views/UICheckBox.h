#pragma once
// A control set up as a toggling check box or as a radio button (a member of its parent's radio
// group), with check marks chosen to contrast with the scheme's button text colours. Everything it does
// comes from the control base and the faces it selects.

#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIControl.h"

class UICheckBox : public UIControl {
public:
    static constexpr uint32 kCheckBoxStyle = kToggle;
    static constexpr uint32 kRadioStyle = kRadio;
    static constexpr uint32 kCaptionStyle = 0x201;
    static constexpr uint32 kRadioMemberFlag = 0x4;
    static constexpr uint32 kMaxSizeFromContent = 0x300000;
    static constexpr int32 kMarkSize = 12;
    // Below this luminance a text colour is dark and gets the dark mark.
    static constexpr uint32 kDarkLuminance = 129;

    UICheckBox(const char* label, const CxMessage* message, ControlCallback callback, bool radio);
    UICheckBox(const char* label, uint32 messageCode, ControlCallback callback, bool radio);
    UICheckBox(const CxString& label, const CxMessage* message, ControlCallback callback, bool radio);
    UICheckBox(const CxRect& frame, const char* name, const char* label, const CxMessage* message,
               ControlCallback callback);
    // A captioned check box: the caption (with ":" added when it lacks one) is its second label.
    UICheckBox(float captionWidth, const char* caption, const CxMessage* message, ControlCallback callback);
    UICheckBox(float captionWidth, const char* caption, uint32 messageCode, ControlCallback callback);

    // The two shared 12 x 12 marks: a near-black one on white at alpha 8, and a white one on transparency.
    static const CxBufferWindow* DarkMark();
    static const CxBufferWindow* LightMark();

private:
    void Configure(uint32 style, uint32 face, bool radio);
    void SetCaption(float captionWidth, const char* caption);
};
