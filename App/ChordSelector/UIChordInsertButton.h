#pragma once
// UIChordInsertButton ("ADDER"): the narrow plus sign between the progression strip's chords. A click asks
// the strip to insert the current chord there; a secondary click makes the place the permanent insertion
// point, where chords chosen one after another line up, and a second one (or a click) ends it. Hovering
// shows what the clicks do.

#include "Duolith/Views/UIView.h"

#include <functional>

class UILayer;

class UIChordInsertButton : public UIView {
public:
    // Closes its hint; a button leaving the window closes it before it goes, as it cannot once detached.
    void CloseHint();
    using Callback = std::function<void(UIChordInsertButton*)>;

    // Style bits.
    static constexpr uint32 kStartsHighlighted = 0x1;
    static constexpr uint32 kKeepsHighlight = 0x2;
    static constexpr uint32 kHintOnce = 0x4;
    static constexpr uint32 kHintOnceRight = 0x8;
    static constexpr float kWidth = 12.0f;

    explicit UIChordInsertButton(uint32 style);
    // A copy of the other's style, callbacks and hint state; not highlighted, not permanent, no hint open.
    explicit UIChordInsertButton(const UIChordInsertButton& other);
    ~UIChordInsertButton() override;

    void Draw(CxBufferWindow& target, CxRect area) override;
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;
    void MouseMoved(CxPoint point, int32 transit, const CxMessage* drag) override;

    bool IsHighlighted() const { return hover || permanent; }
    bool IsPermanent() const { return permanent; }
    // Sets or clears the permanent insertion point without telling anyone (the strip keeps one).
    void SetPermanent(bool on);
    uint32 Style() const { return style; }
    void SetStyle(uint32 newStyle) { style = newStyle; }
    bool HintOpen() const { return hintLayer != nullptr; }
    // With a hint-once style, the hint the button shows once it is on screen (under the view lock, not
    // while the window paints: opening a layer then would hold up the paint).
    void ShowFirstHint();

    int64 ownerValue = 0;
    Callback onClick;
    // With the button when the permanent point was set, with null when it was cleared.
    Callback onPermanent;

private:
    void OpenHint(const char* first, const char* second);

    uint32 style = 0;
    UILayer* hintLayer = nullptr;
    bool hover = false;
    bool hintShown = false;
    bool permanent = false;
};
