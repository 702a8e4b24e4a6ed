/*
 * Draws a boxed time display with a format label along its bottom edge, and turns mouse presses on
 * it into messages. A press above the label band opens a text edit, while other accepted presses
 * open a menu of formats. Either result goes out through Post as a changed copy of a message given
 * at construction. The time text is shared by SetText, Text and Draw, which take mTextMutex around
 * it. The label follows CurrentFormat and is refreshed at drawing time.
 */
#include "App/Inspectors/UITimecodeView.h"

#include "App/Inspectors/Timecode.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/FacePainter.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Windows/UIWindow.h"

#include <cmath>

namespace {

// Measured once in the constructor to fix the preferred width, so a longer or shorter time does
// not resize the view.
constexpr const char* kWidestText = "0000.00.00.00";
// The box is drawn as the transport buttons are, from the theme's roles; these stand in without a theme.
constexpr uint32 kBoxColor = 0xFF1E2226;
constexpr uint32 kEdgeColor = 0xFF5A6068;
constexpr uint32 kTimeColor = 0xFFE6EEF2;
constexpr uint32 kRoleBox = 0x500000;
constexpr uint32 kRoleRounding = 0x530000;
constexpr uint32 kRoleEdge = 0x540000;
constexpr uint32 kRoleEdgeWidth = 0x550000;
constexpr uint32 kRoleShading = 0x560000;
constexpr uint32 kRoleTime = 0x570000;
constexpr uint32 kPrimaryButton = 0x1;

// An unregistered role resolves to its own code, which is neither a colour nor a number.
uint32 RoleColour(uint32 role, uint32 fallback) {
    const uint32 colour = ColorManager::Resolve(role);
    // Role codes stay below 0x1000000, so 0x500000 gives the fallback while 0xFF1E2226 passes. A
    // colour whose alpha byte is 0 also gives the fallback.
    return colour > 0xFFFFFF ? colour : fallback;
}

uint32 RoleNumber(uint32 role, uint32 fallback) {
    const uint32 number = ColorManager::Resolve(role);
    // Here the code must lie above 0xFFFF to be told from a number: 0x550000 gives the fallback, 3
    // is used as it is.
    return number <= 0xFFFF ? number : fallback;
}

void Measure(CxTextLayout& layout, int32* width, int32* height) {
    // Without fonts the size is estimated from the byte count: the 13 characters of kWidestText
    // give 104 by 12, hence a mTextWidth of 120.
    if (!TextMeasure::FontsAvailable()) {
        *width = 8 * int32(std::string(layout.Text()).size());
        *height = 12;
        return;
    }
    float w = 0, h = 0;
    TextMeasure::Measure(layout, &w, &h);
    *width = int32(std::ceil(w));
    *height = int32(std::ceil(h));
}

} // namespace

UITimecodeView::UITimecodeView(int32 height, CxFont* font, bool primary, bool interactive,
                               const CxMessage* editMessage, const CxMessage* modeMessage)
    : UIView(CxRect(0, 0, 20, 20), "UITimecodeView", 0x48, 64, 1024, 20, 200, -2.0f, 0.0f), mHeight(height),
      mPrimary(primary), mInteractive(interactive) {
    SetSizeLimits(64, 1024, 20, 200, -2.0f, 0.0f);
    // The messages are copied, so the caller keeps its own; a null one means that the matching
    // action posts nothing.
    if (editMessage != nullptr)
        mEditMessage = std::make_unique<CxMessage>(*editMessage);
    if (modeMessage != nullptr)
        mModeMessage = std::make_unique<CxMessage>(*modeMessage);
    CxFontEngine* engine = CxFontEngine::Instance();
    mTimeFont = font;
    // The caller's font gets a reference of its own here, which balances the Release in the
    // destructor.
    if (mTimeFont != nullptr)
        mTimeFont->AddRef();
    else if (engine != nullptr)
        mTimeFont = engine->GetFont("system", 1, 20.0f, 0);
    if (engine != nullptr)
        mLabelFont = engine->GetFont("system", 0, 12.0f, 0);
    mTimeText = std::make_unique<CxTextLayout>(kWidestText, mTimeFont, 0xFF000000);
    mLabelText = std::make_unique<CxTextLayout>(primary ? "Bars" : "Frames", mLabelFont, 0xFF000000);
    int32 w = 0, h = 0;
    Measure(*mTimeText, &w, &h);
    mTextWidth = w + 16;
    Measure(*mLabelText, &w, &h);
    mLabelHeight = h;
}

UITimecodeView::~UITimecodeView() {
    // The layouts were built on these fonts, so they go before the font references are given up.
    mTimeText.reset();
    mLabelText.reset();
    if (mTimeFont != nullptr)
        mTimeFont->Release();
    if (mLabelFont != nullptr)
        mLabelFont->Release();
}

void UITimecodeView::SetText(const char* text, bool redraw) {
    {
        std::lock_guard<std::mutex> guard(mTextMutex);
        mTimeText->SetText(text != nullptr ? text : "");
    }
    // Invalidate comes after the lock is released, because Draw takes the same non-recursive
    // mutex.
    if (redraw)
        Invalidate(0);
}

CxString UITimecodeView::Text() const {
    std::lock_guard<std::mutex> guard(mTextMutex);
    return CxString(mTimeText->Text());
}

int32 UITimecodeView::CurrentFormat() const {
    // A format source takes precedence; the defaults 2 and 8 each fall within the menu range of
    // their kind of view.
    if (mFormatSource)
        return mFormatSource();
    return mPrimary ? 2 : 8;
}

void UITimecodeView::UpdatePreferredSize() {
    SetPreferredSize(float(mTextWidth), float(mHeight));
    float minW = 0, maxW = 0, minH = 0, maxH = 0, weight = 0, align = 0;
    GetSizeLimits(&minW, &maxW, &minH, &maxH, &weight, &align);
    // Only the minimum height is replaced, by mHeight; the other limits are read back and kept.
    SetSizeLimits(minW, maxW, float(mHeight), maxH, weight, align);
    ApplySizeRules();
}

void UITimecodeView::Draw(CxBufferWindow& target, CxRect) {
    const CxRect frame = Frame();
    DrawControlFace(target, frame, RoleNumber(kRoleEdgeWidth, 1), RoleColour(kRoleEdge, kEdgeColor),
                    RoleNumber(kRoleRounding, 0), RoleColour(kRoleBox, kBoxColor), 0,
                    int32(RoleNumber(kRoleShading, 0)), false, true);
    if (!TextMeasure::FontsAvailable())
        return;
    std::lock_guard<std::mutex> guard(mTextMutex);
    // A format without a label leaves the previous label text in place.
    if (const char* label = TimecodeFormatLabel(CurrentFormat()))
        mLabelText->SetText(label);
    int32 w = 0, h = 0;
    Measure(*mTimeText, &w, &h);
    const uint32 timeColour = RoleColour(kRoleTime, kTimeColor);
    mTimeText->SetColor(timeColour);
    // Rounding down keeps the offset whole: a text 87 wide in a frame 120 wide starts at 16, not
    // 16.5.
    mTimeText->Draw(target, CxPoint(frame.left + std::floor((frame.Width() - float(w)) / 2), frame.top - 2));
    Measure(*mLabelText, &w, &h);
    // The label takes the time's colour with its alpha replaced: 0xFFE6EEF2 becomes 0xA0E6EEF2.
    mLabelText->SetColor((timeColour & 0x00FFFFFF) | 0xA0000000);
    mLabelText->Draw(target, CxPoint(frame.left + std::floor((frame.Width() - float(w)) / 2),
                                     frame.bottom - float(mLabelHeight)));
}

void UITimecodeView::Post(CxMessage* message) {
    UIWindow* window = Window();
    if (message == nullptr || window == nullptr)
        return;
    window->PostMessageTo(message, Target());
}

void UITimecodeView::MouseDown(CxPoint point, uint32 buttons, int32, uint32) {
    if (!mInteractive)
        return;
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    const CxRect frame = Frame();
    // Only the primary button alone edits. The band excluded here has the height used to place the
    // label in Draw: with a bottom of 50 and a label 14 high, y must be below 36.
    if ((buttons & kPrimaryButton) && buttons == kPrimaryButton &&
        point.y < frame.bottom - float(mLabelHeight)) {
        const CxRect screen = window->ConvertRectToScreen(frame);
        window->StartTextEdit(
            screen, Text().Text(),
            [this, window](CxString text, bool accepted) {
                // An accepted text is only posted, not stored in mTimeText; the display changes
                // when SetText is called.
                if (accepted && mEditMessage != nullptr) {
                    CxMessage message(*mEditMessage);
                    // Any "tc" already in the copied message is removed first, so the new text
                    // does not join an old value.
                    message.RemoveName("tc");
                    message.AddString("tc", text.Text());
                    Post(&message);
                }
                (void)window;
                Invalidate(0);
            },
            nullptr, true, mTimeFont, true);
        return;
    }
    UIMenu menu;
    const int32 first = mPrimary ? 0 : 5;
    const int32 last = mPrimary ? 4 : 12;
    const int32 current = CurrentFormat();
    for (int32 format = first; format <= last; ++format) {
        auto* item = new UIMenuItem(TimecodeFormatName(format), uint32(0), 0, 0);
        // A current format outside this view's range leaves every item unmarked.
        item->SetMarked(format == current);
        menu.AddItem(item);
    }
    UIMenuItem* chosen = menu.Go(window->ConvertToScreen(point), window);
    if (chosen != nullptr && mModeMessage != nullptr) {
        CxMessage message(*mModeMessage);
        message.RemoveName("mode");
        // The value is the item's place in the menu, not the format number. The two ranges start
        // at 0 and 5, so a receiver has to know which kind of view posted it.
        message.AddInt32("mode", menu.IndexOf(chosen));
        Post(&message);
    }
}
