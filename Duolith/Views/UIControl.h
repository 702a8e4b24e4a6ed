#pragma once
// A control: a view with a label, a value and a message that it sends when it acts (is pressed). Its
// preferred size follows its label; its weight is -2, so layouts give it its preferred size.

#include "CORVEX/ApplicationKit/CxInvoker.h"
#include "Duolith/Views/UIView.h"

#include <functional>

class CxMessage;

class UIControl : public UIView, public CxInvoker {
public:
    // (control, point, buttons, clicks, modifiers) -> true when the callback handled the click.
    using ControlCallback = bool (*)(UIControl* control, CxPoint point, uint32 buttons, int32 clicks,
                                     uint32 modifiers);
    using Function = std::function<void(UIControl*)>;

    static constexpr uint32 kControlViewFlags = 0xC004A;
    static constexpr uint32 kMinWidthFollowsLabel = 0x40000;
    static constexpr uint32 kMinHeightFollowsLabel = 0x80000;
    // Room around the label text inside the face.
    static constexpr float kHorizontalPadding = 6.0f;
    static constexpr float kVerticalPadding = 4.0f;

    // The message is copied into the invoker (none for null).
    UIControl(const CxRect& frame, const char* name, const char* label, const CxMessage* message,
              ControlCallback callback);
    ~UIControl() override;

    // The face colour (0xAARRGGBB or a colour role).
    UIControl* SetColor(uint32 color);
    uint32 Color() const { return mFaceColor; }
    // Replaces the label when it differs and recomputes the preferred size (not the limits).
    void SetLabel(const char* text, bool redraw);
    const char* Label() const { return mLabel.Text(); }
    // Replaces the function object that acting calls first.
    UIControl* SetCallback(Function function);
    UIControl* SetValue(int32 newValue);
    int32 Value() const { return mValue; }

    // Acts as if clicked with the buttons: the function object, else the callback, else the invoker's
    // message with "state" (the value), sent to the invoker's target or, without one, to the control's
    // window. False when the control had nothing to do or nowhere to send.
    bool Invoke(uint32 buttons = 1);

    void UpdatePreferredSize() override;
    // The face in the button roles of the colour scheme (the face colour, when set, replaces the
    // background role); pressed while the value is not 0.
    void Draw(CxBufferWindow& target, CxRect area) override;

    // Colour roles of the faces.
    static constexpr uint32 kRoleButtonBackground = 0xB00000;
    static constexpr uint32 kRoleButtonEdge = 0xB40000;
    static constexpr uint32 kRoleButtonEdgeWidth = 0xB50000;
    static constexpr uint32 kRoleButtonCornerRounding = 0xB30000;
    static constexpr uint32 kRoleButtonShading = 0xB60000;
    static constexpr uint32 kRoleSelectedButtonBackground = 0xC00000;
    static constexpr uint32 kRoleSelectedButtonEdge = 0xC40000;

private:
    void MeasureLabel();

    CxString mLabel;
    uint32 mFaceColor = 0;
    int32 mValue = 0;
    ControlCallback mCallback;
    Function mFunction;
};
