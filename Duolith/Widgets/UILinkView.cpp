/*
 * Adds a hover colour, an optional background and a click action to a text view. The constructors
 * differ in which action they store, and MouseDown takes the first one present. Draw fills the
 * background before the base class paints the text over it.
 */
#include "Duolith/Widgets/UILinkView.h"

#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Platform/OpenUrl.h"

#include <cmath>
#include <cstring>
#include <string>

UILinkView::UILinkView(const CxString& text, CxFont* font, uint32 color, uint32 hover)
    : UITextView(text, font, color, true) {
    SetFlags(Flags() | kLinkFlags);
    hoverColor = hover;
}

UILinkView::UILinkView(const char* text, const CxMessage* message, CxFont* font, uint32 color)
    : UITextView(text, font, color, true) {
    SetFlags(Flags() | kLinkFlags);
    if (message != nullptr)
        mMessage = std::make_unique<CxMessage>(*message);
}

UILinkView::UILinkView(const char* text, const char* address, CxFont* font, uint32 color, uint32 hover,
                       bool lineBox)
    : UITextView(text, font, color, lineBox), mAddress(address != nullptr ? address : "") {
    SetFlags(Flags() | kLinkFlags);
    hoverColor = hover;
}

UILinkView::UILinkView(const char* text, bool lineBox) : UITextView(text, lineBox) {
    SetFlags(Flags() | kLinkFlags);
}

// Defined here, where CxMessage is a complete type, as the unique_ptr member needs for deleting
// it.
UILinkView::~UILinkView() = default;

void UILinkView::Draw(CxBufferWindow& target, CxRect area) {
    if (linkBackground != 0) {
        const CxPoint scroll = ScrollOffset();
        CxRect frame = mFrame;
        // Rounds the scroll to whole pixels with halves going down: 10.5 gives 10 and 10.6 gives
        // 11. Only a copy of the frame is moved.
        frame.OffsetBy(-std::floor(scroll.x + 0.499f), -std::floor(scroll.y + 0.499f));
        FillRect(target, frame, kFillBlend, linkBackground);
    }
    UITextView::Draw(target, area);
}

void UILinkView::MouseDown(CxPoint, uint32, int32, uint32) {
    if (!IsHovered())
        return;
    if (mCallback) {
        mCallback(this);
        return;
    }
    if (mMessage != nullptr) {
        // Posting a copy leaves the stored message as it was for the next click. Without a target
        // nothing is posted, yet the hover is still cleared.
        CxMessage copy(*mMessage);
        if (Context* target = Target())
            target->PostMessage(&copy, true, 0);
        // The next move over the link shows it hovered again.
        SetHovered(false);
        Invalidate(0);
        return;
    }
    const std::string address = mAddress.Length() > 0 ? mAddress.Text() : Text();
    if (address.find('@') != std::string::npos)
        OpenMailTo(address, nullptr, nullptr);
    else
        OpenUrl(address);
}
