#pragma once
// A clickable text: it takes its hover colour while the pointer is over it, and a click on it calls its
// callback, or else posts its message to its target, or else opens its address (its own text when it has
// none): a mail when the address holds '@', otherwise a web address through OpenUrl.

#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Widgets/UITextView.h"

#include <functional>
#include <memory>

class CxMessage;

class UILinkView : public UITextView {
public:
    using Callback = std::function<void(UILinkView*)>;
    // A label's flags plus the pointer's moves and clicks.
    static constexpr uint32 kLinkFlags = 0xC304A;

    UILinkView(const CxString& text, CxFont* font, uint32 color, uint32 hover);
    // The message (null: none) is copied.
    UILinkView(const char* text, const CxMessage* message, CxFont* font, uint32 color);
    UILinkView(const char* text, const char* address, CxFont* font, uint32 color, uint32 hover, bool lineBox);
    UILinkView(const char* text, bool lineBox);
    ~UILinkView() override;

    void SetCallback(Callback callback) { mCallback = std::move(callback); }
    const CxString& Address() const { return mAddress; }

    void Draw(CxBufferWindow& target, CxRect area) override;
    // Only while hovered; the first of callback, message and address that is set acts.
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;

    // Filled behind the text when not 0, as given (not resolved as a colour role).
    uint32 linkBackground = 0;

private:
    CxString mAddress;
    std::unique_ptr<CxMessage> mMessage;
    Callback mCallback;
};
