/*
 * Sets up the control base as a check box or radio button and supplies the tick bitmaps. Each
 * constructor builds the base first and then runs Configure, which picks style, face, size flags,
 * marks and selected colour; the captioned forms add their caption last. The two marks are shared
 * by all check boxes and made once, on first use. UIControl's Draw also takes them from here for a
 * box face that has no image of its own.
 */
#include "Duolith/Views/UICheckBox.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Colors/ColorArithmetic.h"
#include "Duolith/Colors/ColorManager.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

// The tick: a short stroke down to the right and a long one up to the right, two pixels thick, with
// softer edge pixels.
constexpr const char* kTick[UICheckBox::kMarkSize] = {
    "............", //
    "..........+#", //
    ".........+##", //
    "........+##+", //
    ".+#....+##+.", //
    "+##+..+##+..", //
    ".+##++##+...", //
    "..+####+....", //
    "...+##+.....", //
    "....++......", //
    "............", //
    "............", //
};

// Both bitmaps are made together, so a reader past the call_once sees either mark ready.
struct Marks {
    CxBufferWindow* dark = nullptr;
    CxBufferWindow* light = nullptr;
};

// Renders kTick pixel by pixel: '#' is the ink at full alpha, '+' the ink at alpha 0x80, and the
// rest the background as given. The ink's own alpha is ignored, so callers pass it without one.
CxBufferWindow* MakeMark(CxColor ink, CxColor background) {
    auto* mark = new CxBufferWindow(CxRect(0, 0, UICheckBox::kMarkSize, UICheckBox::kMarkSize), 4);
    mark->clip = mark->Bounds();
    for (int32 y = 0; y < UICheckBox::kMarkSize; ++y) {
        for (int32 x = 0; x < UICheckBox::kMarkSize; ++x) {
            const char c = kTick[y][x];
            const CxColor pixel = c == '#'   ? (ink | 0xFF000000)
                                  : c == '+' ? ((ink & 0xFFFFFF) | 0x80000000)
                                             : background;
            // Copying stores the pixel's alpha in the mark itself, so the soft edge is blended
            // later, against the face the mark is drawn on.
            FillRect(*mark, CxRect(float(x), float(y), float(x + 1), float(y + 1)), kFillCopy, pixel);
        }
    }
    return mark;
}

// Made by the first check box built on any thread, never freed.
const Marks& SharedMarks() {
    static Marks marks;
    static std::once_flag made;
    // Check boxes may be built on several window threads at once; call_once makes the others wait
    // until both marks exist.
    std::call_once(made, [] {
        marks.dark = MakeMark(0x1E1C1D, 0x08FFFFFF);
        marks.light = MakeMark(0xFFFFFF, 0x00000000);
    });
    return marks;
}

} // namespace

const CxBufferWindow* UICheckBox::DarkMark() {
    return SharedMarks().dark;
}

const CxBufferWindow* UICheckBox::LightMark() {
    return SharedMarks().light;
}

UICheckBox::UICheckBox(const char* label, const CxMessage* message, ControlCallback callback, bool radio)
    : UIControl(label, message, callback) {
    Configure(radio ? kRadioStyle : kCheckBoxStyle, radio ? kFaceRadio : kFaceCheckBox, radio);
}

UICheckBox::UICheckBox(const char* label, uint32 messageCode, ControlCallback callback, bool radio)
    : UIControl(label, messageCode, callback) {
    Configure(radio ? kRadioStyle : kCheckBoxStyle, radio ? kFaceRadio : kFaceCheckBox, radio);
}

UICheckBox::UICheckBox(const CxString& label, const CxMessage* message, ControlCallback callback, bool radio)
    : UICheckBox(label.Text(), message, callback, radio) {}

UICheckBox::UICheckBox(const CxRect& frame, const char* name, const char* label, const CxMessage* message,
                       ControlCallback callback)
    : UIControl(frame, name, label, message, callback) {
    Configure(kCheckBoxStyle, kFaceCheckBox, false);
}

UICheckBox::UICheckBox(float captionWidth, const char* caption, const CxMessage* message,
                       ControlCallback callback)
    : UIControl(nullptr, message, callback) {
    // The style first: the caption's layout is made only for a style that draws it.
    Configure(kCaptionStyle, kFaceCaptionedCheckBox, false);
    SetCaption(captionWidth, caption);
}

UICheckBox::UICheckBox(float captionWidth, const char* caption, uint32 messageCode, ControlCallback callback)
    : UIControl(nullptr, messageCode, callback) {
    // The style first: the caption's layout is made only for a style that draws it.
    Configure(kCaptionStyle, kFaceCaptionedCheckBox, false);
    SetCaption(captionWidth, caption);
}

// A null or empty caption becomes ":", "Name" becomes "Name:" and "Name:" stays as it is.
void UICheckBox::SetCaption(float captionWidth, const char* caption) {
    std::string text = caption != nullptr ? caption : "";
    if (text.empty() || text.back() != ':')
        text += ':';
    SetSecondLabel(text.c_str());
    SetCaptionWidth(captionWidth);
}

void UICheckBox::Configure(uint32 style, uint32 face, bool radio) {
    SetStyle(style);
    SetFaceStyle(face);
    SetSizeLimits(-1, -1, -1, -1, kWeightFixed, 0);
    // The bits are added to the flags the base constructor set. 0x300000 covers width and height,
    // so UpdatePreferredSize sets both maxima from the content.
    SetFlags(Flags() | kMaxSizeFromContent | (radio ? kRadioMemberFlag : 0));
    const Marks& marks = SharedMarks();
    // A dark text colour gets the dark mark, a light one the light mark.
    const uint32 text = ColorLuminance(ColorManager::Resolve(kRoleButtonText));
    const uint32 selectedText = ColorLuminance(ColorManager::Resolve(kRoleSelectedButtonText));
    // Off and on marks are chosen separately, since the two text colours can differ: luminance 128
    // gets the dark mark, 129 the light one. The choice uses the colours as they resolve at
    // construction.
    SetImages(text < kDarkLuminance ? marks.dark : marks.light,
              selectedText < kDarkLuminance ? marks.dark : marks.light, marks.dark);
    SetSelectedColor(kRoleSelectedButtonBackground);
}
