#pragma once
// A control: the base of every clickable widget. A view that carries an invoker (a message and a target),
// a label and a value. Behaviour style bits turn presses, releases and pointer movement into value
// changes and actions; an action calls the function object, else the plain callback, else posts the
// message (with "state", "buttons", "modifiers" and "mousedown") to the target or the control's window.
// The face style code chooses how UIControl::Draw paints it; colours and numbers are colour roles by
// default, resolved at every draw, so a colour scheme restyles every control at once.
//
// Labels are laid out and drawn by the font engine when it has faces; without any (tests that load no
// fonts) they are measured at a fixed pitch and not drawn.

#include "CORVEX/ApplicationKit/CxInvoker.h"
#include "CORVEX/UtilityKit/CxColor.h"
#include "Duolith/Views/UIView.h"

#include <atomic>
#include <functional>
#include <memory>

class CxBufferWindow;
class CxFont;
class CxMessage;
class CxShapeList;
class CxTextLayout;

class UIControl : public UIView, public CxInvoker {
public:
    // (control, point, buttons, clicks, modifiers) -> true when the callback handled the click.
    using ControlCallback = bool (*)(UIControl* control, CxPoint point, uint32 buttons, int32 clicks,
                                     uint32 modifiers);
    using Function = std::function<void(UIControl*)>;

    // A control's target is its invoker's (looper and handler); the view's own target stays reachable
    // as UIView::Target.
    using CxInvoker::SetTarget;
    using CxInvoker::Target;

    static constexpr uint32 kControlViewFlags = 0xC004A;
    static constexpr uint32 kMinWidthFollowsLabel = 0x40000;
    static constexpr uint32 kMinHeightFollowsLabel = 0x80000;
    static constexpr float kDefaultHorizontalPadding = 30.0f;
    static constexpr float kDefaultVerticalPadding = 8.0f;

    // Behaviour style bits.
    static constexpr uint32 kToggle = 0x1;
    static constexpr uint32 kActOnRelease = 0x4;
    static constexpr uint32 kPressAndRelease = 0x8;
    static constexpr uint32 kValueFollowsPointer = 0x10;
    static constexpr uint32 kRadio = 0x20;
    static constexpr uint32 kPressKeepsValue = 0x40;
    static constexpr uint32 kIgnoresMouse = 0x80;
    static constexpr uint32 kTwoLines = 0x100;
    static constexpr uint32 kSecondLabelLayout = 0x200;
    static constexpr uint32 kFullFaceWidth = 0x400;
    static constexpr uint32 kSecondaryKeepsLook = 0x1000;
    static constexpr uint32 kControlKeepsLook = 0x2000;
    static constexpr uint32 kHoverTracking = 0x4000;
    static constexpr uint32 kSideArrow = 0x8000;
    static constexpr uint32 kRadioActsAgain = 0x10000;
    static constexpr uint32 kRadioResetsTextColor = 0x100000;
    static constexpr uint32 kThreeStates = 0x800000;

    // Face style codes (the low seven bits) and bits.
    static constexpr uint32 kFaceImageButton = 20;
    static constexpr uint32 kFaceImagePopup = 23;
    static constexpr uint32 kFacePushButton = 33;
    static constexpr uint32 kFacePopup = 39;
    static constexpr uint32 kFaceSpin = 40;
    static constexpr uint32 kFaceCheckBox = 51;
    static constexpr uint32 kFaceImageAndLabel = 53;
    static constexpr uint32 kFaceLabelAndImage = 54;
    static constexpr uint32 kFaceRadio = 57;
    static constexpr uint32 kFaceCaptionedCheckBox = 58;
    static constexpr uint32 kFaceDrawsImages = 0x10;
    static constexpr uint32 kFaceDrawsLabel = 0x20;
    static constexpr uint32 kFaceNoFace = 0x80;
    static constexpr uint32 kFaceLabelLeft = 0x100;
    static constexpr uint32 kFaceLabelRight = 0x200;
    static constexpr uint32 kFaceOpaque = 0x400;

    // Colour roles of the faces.
    static constexpr uint32 kRoleButtonBackground = 0xB00000;
    static constexpr uint32 kRoleButtonText = 0xB20000;
    static constexpr uint32 kRoleButtonCornerRounding = 0xB30000;
    static constexpr uint32 kRoleButtonEdge = 0xB40000;
    static constexpr uint32 kRoleButtonEdgeWidth = 0xB50000;
    static constexpr uint32 kRoleButtonShading = 0xB60000;
    static constexpr uint32 kRoleSelectedButtonBackground = 0xC00000;
    static constexpr uint32 kRoleSelectedButtonText = 0xC20000;
    static constexpr uint32 kRoleSelectedButtonCornerRounding = 0xC30000;
    static constexpr uint32 kRoleSelectedButtonEdge = 0xC40000;
    static constexpr uint32 kRoleSelectedButtonEdgeWidth = 0xC50000;
    static constexpr uint32 kRoleSelectedButtonShading = 0xC60000;
    static constexpr uint32 kRoleNormalText = 0xF30000;
    static constexpr uint32 kDefaultHoverColor = 0xFF477EC1;

    // The message is copied into the invoker (none for null).
    UIControl(const CxRect& frame, const char* name, const char* label, const CxMessage* message,
              ControlCallback callback);
    // Placed by a layout: frame (0, 0, 1, 1); a new message of that code (none for 0).
    UIControl(const char* name, const char* label, uint32 messageCode, ControlCallback callback);
    // The same without a name: a new message of that code, or a copy of the message.
    UIControl(const char* label, uint32 messageCode, ControlCallback callback);
    UIControl(const char* label, const CxMessage* message, ControlCallback callback);
    // No message and no callback: acting calls the function object.
    UIControl(const char* label, Function function);
    ~UIControl() override;

    UIControl* SetStyle(uint32 bits);
    uint32 Style() const { return mStyle; }
    UIControl* SetFaceStyle(uint32 code);
    uint32 FaceStyle() const { return mFaceStyle; }
    // The face colour and its HSV form.
    UIControl* SetColor(uint32 color);
    uint32 Color() const { return mFaceColor; }
    UIControl* SetSelectedColor(uint32 color);
    UIControl* SetHoverColor(uint32 color);
    // 0 or 2 leave that colour; 1 selects the default role.
    UIControl* SetTextColors(uint32 normal, uint32 on);
    uint32 TextColor() const { return mTextColor; }
    uint32 OnTextColor() const { return mOnTextColor; }
    // The edge while the value is 0 (SetEdge) and while it is not (SetFaceParams); colour 0 and width or
    // radius -1 select the default roles.
    // A width or radius above 0xFFFF is a role code, resolved when drawn.
    UIControl* SetEdge(uint32 color, int32 width, int32 radius);
    UIControl* SetFaceParams(uint32 color, int32 width, int32 radius);
    // The roles of the shading while the value is 0 and while it is not (default: the button roles).
    UIControl* SetShading(uint32 offRole, uint32 onRole);
    uint32 EdgeColor(bool on) const { return mEdgeColor[on ? 1 : 0]; }
    // Each value of 0 or more becomes the explicit padding.
    void SetPadding(float vertical, float horizontal);
    float HorizontalPadding() const { return mHorizontalPadding; }
    float VerticalPadding() const { return mVerticalPadding; }
    UIControl* SetCaptionWidth(float width);
    // Stored, not owned.
    UIControl* SetImages(const CxBufferWindow* off, const CxBufferWindow* on, const CxBufferWindow* disabled);
    UIControl* SetOnImage(const CxBufferWindow* on);
    // Faces from a built-in icon (the icon table's code): the icon in the colour, a blue copy when
    // pressed or on. The bitmaps belong to the icon cache and live for the run. A code the table lacks
    // leaves the images as they are.
    UIControl* SetIcon(uint32 code, uint32 colour, int32 size);
    // Faces from one-colour pictures on the 24 x 24 icon grid (SVG bodies kept by their addresses), size
    // pixels square. Each paint draws them in the colour, or in a dark or light grey where the colour
    // would not stand out from the face drawn, so a theme's light faces keep them readable. A null on body
    // shows the off picture while on. Disabled, the picture shows at half opacity, or as it is with
    // keptWhenDisabled. Images set afterwards replace them.
    UIControl* SetGlyphs(const char* offBody, const char* onBody, int32 size, CxColor colour,
                         bool keptWhenDisabled = false);
    // ---- The images SetImages stored ----
    const CxBufferWindow* OffImage() const { return mOffImage; }
    const CxBufferWindow* OnImage() const { return mOnImage; }
    const CxBufferWindow* DisabledImage() const { return mDisabledImage; }
    // The face rectangle relative to the frame; a width or height of 0 or less reaches the frame's edge.
    void GetFaceRect(float* x, float* y, float* width, float* height) const;

    // Replaces the label when it differs and recomputes the preferred size; the limits follow at the next
    // size computation, so an owner's limits set after construction stay.
    void SetLabel(const char* text, bool redraw);
    const char* Label() const { return mLabel.Text(); }
    // The text shown while the value is not 0, or the caption of the second label layout.
    UIControl* SetSecondLabel(const char* text);
    const char* SecondLabel() const { return mSecondLabel.Text(); }
    // The label layout's font, and the second layout's (the first when null).
    UIControl* SetFonts(CxFont* font, CxFont* secondFont);
    // For a control whose label steps through values (popup and spin faces): a text the preferred width
    // fits as well as the label, so that the control keeps one width whichever value it shows. Null or
    // empty: the label alone.
    UIControl* SetWidestLabel(const char* text);
    // With keep on, every label set (SetLabel) that is wider than that text becomes it: the owner shows its
    // widest value once (at building) and the width stays. Turning it on forgets the text kept so far.
    UIControl* KeepWidestLabel(bool keep);
    const char* WidestLabel() const { return mWidestLabel.Text(); }
    // True while the label layout holds a shortened label.
    bool LabelTruncated() const { return mLabelTruncated; }
    // The text the label layout holds now (shortened, or the second label while on).
    const char* DrawnLabel() const;

    // Replaces the function object that acting calls first.
    UIControl* SetCallback(Function function);
    // Stores the value and clears the pressed flag; takes no action.
    UIControl* SetValue(int32 newValue);
    int32 Value() const { return mValue; }
    bool IsPressed() const { return mPressed; }
    bool IsHovered() const { return mHovered; }
    uint32 LastButtons() const { return mLastButtons; }
    // Which arrow of a spin face is pressed (0 none, 1 upper, 2 lower); set by subclasses.
    void SetSpinState(int32 state);
    int32 SpinState() const { return mSpinState; }

    // Acts as if clicked with the buttons: the function object, else the callback, else the message with
    // "state", "buttons", "modifiers" and "mousedown" (left in the stored message), sent to the target
    // or, without one, to the control's window. False when there was nothing to do or nowhere to send.
    bool Invoke(uint32 buttons = 1);
    // Clears the other members of the control's radio group as a press does.
    void ClearRadioGroup();

    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;
    bool MouseUp(CxPoint point) override;
    void MouseMoved(CxPoint point, int32 transit, const CxMessage* drag) override;
    void UpdatePreferredSize() override;
    void Draw(CxBufferWindow& target, CxRect area) override;

    // Four small vector faces (enabled off, disabled off, enabled on, disabled on) that replace the drawn
    // face: a right-pointing triangle nine pixels high, or a soft disc nine pixels across.
    static UIControl* SetTriangleFaces(UIControl* control, CxColor color, CxColor secondColor);
    static UIControl* SetDotFaces(UIControl* control, CxColor color, CxColor secondColor);

protected:
    // The width of a text in the label's font.
    float MeasureText(const char* text) const;

private:
    enum class ActCase { kPress, kRelease, kMove };
    void Initialise(const char* label);
    // The first way of acting that exists; the message gets the case's fields.
    void Act(ActCase which, CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers);
    bool PostActionMessage(const CxMessage& message);
    void ClearRadioGroupIn(UIView* container, int32 depth);
    void ClearMember(UIControl* member);
    void MeasureLabel(float* width, float* height) const;
    void LineMetrics(float* lineHeight, float* lineBox, float* textOffset, float* ascent) const;
    void SetLayoutText(const char* text);
    void DrawLabels(CxBufferWindow& target, const CxRect& face, float lx, float ly, float sx, float sy,
                    uint32 labelColor, uint32 secondColor, bool clipToFace);
    void DrawPopupArrow(CxBufferWindow& target, const CxRect& face, CxColor color);
    void DrawSpinArrows(CxBufferWindow& target, const CxRect& face, CxColor faceColor);
    void DrawSideArrow(CxBufferWindow& target, const CxRect& face, CxColor faceColor);

    uint32 mStyle = kActOnRelease;
    uint32 mFaceStyle = kFacePushButton;
    std::unique_ptr<CxTextLayout> mLabelLayout;
    std::unique_ptr<CxTextLayout> mSecondLayout;
    float mFaceX = 0, mFaceY = 0, mFaceWidth = 0, mFaceHeight = 0;
    float mLabelOffsetX = -1, mLabelOffsetY = -1;
    float mLabelWidth = 0, mLabelHeight = 0;
    float mCaptionWidth = -1;
    CxString mLabel;
    CxString mSecondLabel;
    CxString mWidestLabel;
    bool mKeepWidestLabel = false;
    // Written under the view lock, read from any thread (a browser's toggle asked by another window).
    std::atomic<int32> mValue{0};
    bool mPressed = false;
    uint32 mLastButtons = 0;
    int32 mSpinState = 0;
    float mHorizontalPadding = kDefaultHorizontalPadding;
    float mVerticalPadding = kDefaultVerticalPadding;
    float mExplicitVerticalPadding = -1;
    float mExplicitHorizontalPadding = -1;
    uint32 mFaceColor = 1;
    uint32 mFaceHsv = 1;
    uint32 mOnColor = 1;
    uint32 mTextColor = 1;
    uint32 mOnTextColor = 1;
    uint32 mEdgeColor[2] = {0, 0};
    int32 mEdgeWidth[2] = {-1, -1};
    int32 mCornerRadius[2] = {-1, -1};
    uint32 mHoverColor = kDefaultHoverColor;
    uint32 mShadeKind[2] = {kRoleButtonShading, kRoleSelectedButtonShading};
    const CxBufferWindow* mOffImage = nullptr;
    const CxBufferWindow* mOnImage = nullptr;
    const CxBufferWindow* mDisabledImage = nullptr;
    const char* mGlyphBodies[2] = {nullptr, nullptr};
    int32 mGlyphSize = 0;
    CxColor mGlyphColour = 0;
    bool mGlyphKeptWhenDisabled = false;
    std::unique_ptr<CxShapeList> mPainters[4];
    ControlCallback mCallback = nullptr;
    bool mHovered = false;
    bool mLabelTruncated = false;
    // Set while a new label recomputes the preferred size alone.
    bool mPreferredOnly = false;
    Function mFunction;
};
