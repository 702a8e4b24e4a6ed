#pragma once
// UITimecodeView: one song position as text in a framed box, with the unit of its format under it. A
// click on the time lets the user type a position (posting the edit message with "tc"); any other click
// opens the menu of the display's formats (posting the mode message with "mode", the item's index). The
// primary display shows and offers the beat formats 0..4, the secondary one the time formats 5..12.

#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIView.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CxFont;
class CxMessage;
class CxTextLayout;

class UITimecodeView : public UIView {
public:
    // The format the display shows now (the timeline's primary or secondary setting).
    using FormatSource = std::function<int32()>;

    UITimecodeView(int32 height, CxFont* font, bool primary, bool interactive, const CxMessage* editMessage,
                   const CxMessage* modeMessage);
    ~UITimecodeView() override;

    // Replaces the time text; with redraw the view asks its window to repaint it.
    void SetText(const char* text, bool redraw);
    CxString Text() const;
    void SetFormatSource(FormatSource source) { mFormatSource = std::move(source); }
    bool IsPrimary() const { return mPrimary; }

    void Draw(CxBufferWindow& target, CxRect area) override;
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;
    void UpdatePreferredSize() override;

private:
    int32 CurrentFormat() const;
    void Post(CxMessage* message);

    std::unique_ptr<CxMessage> mEditMessage;
    std::unique_ptr<CxMessage> mModeMessage;
    CxFont* mTimeFont = nullptr;
    CxFont* mLabelFont = nullptr;
    int32 mHeight = 0;
    int32 mTextWidth = 0;
    int32 mLabelHeight = 0;
    bool mPrimary = true;
    bool mInteractive = true;
    mutable std::mutex mTextMutex;
    std::unique_ptr<CxTextLayout> mTimeText;
    std::unique_ptr<CxTextLayout> mLabelText;
    FormatSource mFormatSource;
};
