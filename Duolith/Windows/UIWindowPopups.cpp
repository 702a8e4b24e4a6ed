// The window's ready-made overlays: the pop-up panel with a pointer, the pop-up with "Cancel" and "OK",
// and the notices that fade in and out by themselves.
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/Colors/ColorArithmetic.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UICalloutView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The kRole values all stay at or below 0xFFFFFF, so with no ColorManager ResolvedColor answers a
// role with its fallback instead of taking it for a color.
constexpr uint32 kRoleHelpBackground = 0xFD0000;
constexpr uint32 kRoleHelpText = 0xFE0000;
constexpr uint32 kRoleWindowBackground = 0xF00000;
constexpr uint32 kRoleNormalText = 0xF30000;
constexpr uint32 kRoleEdgeColor = 0x3B0000;
constexpr uint32 kRoleEdgeWidth = 0x3C0000;
constexpr uint32 kRoleCornerRounding = 0x3D0000;
constexpr uint32 kFallbackText = 0xFF000000;
constexpr uint32 kFallbackBackground = 0xFF91CCEA;
constexpr uint32 kNoticeColor = 0xFF88AAEE;
constexpr uint32 kWarningNoticeColor = 0xFFEE6688;

constexpr uint32 kPopupPanelFlags = 0x496;
constexpr uint32 kPopupWithCancelFlags = 0x1584;
constexpr uint32 kNoticeFlags = 0x818;

// Between notices shown together, one below the other.
constexpr float kNoticeGap = 4.0f;
// Counted in the units of SystemTime(): a short notice lasts 300000 + 3000000 + 500000 = 3800000
// from start to end.
constexpr uint64 kNoticeFadeIn = 300000;
constexpr uint64 kNoticeFadeOut = 500000;
constexpr uint64 kNoticeHold = 3000000;
constexpr uint64 kLongNoticeHold = 6000000;
constexpr size_t kLongNotice = 100;
constexpr float kNoticeAlpha = 0.8f;

// A result whose top byte is zero counts as unresolved: 0x01000000 passes, while 0x00FFFFFF gives
// the fallback. A fully transparent color therefore cannot be had through here. The fallback
// itself is returned unchecked.
uint32 ResolvedColor(uint32 value, uint32 fallback) {
    if (ColorManager::Instance() == nullptr)
        return value > 0xFFFFFF ? value : fallback;
    const uint32 color = ColorManager::Instance()->ResolveColor(value);
    return color > 0xFFFFFF ? color : fallback;
}

// Numbers come from the same lookup as colors and are told apart by size. A role that resolves to
// 12 gives 12, and 0 is accepted too, but 0xFF808080 is above 0xFFFF and gives the fallback.
int32 ResolvedNumber(uint32 role, int32 fallback) {
    if (ColorManager::Instance() == nullptr)
        return fallback;
    const uint32 number = ColorManager::Instance()->ResolveColor(role);
    return number <= 0xFFFF ? int32(number) : fallback;
}

// The height serves as both minimum and maximum, so only the width has room to vary.
UIView* Spacer(float minWidth, float maxWidth, float height, float weight) {
    return new UIView(CxRect(0, 0, 1, 1), nullptr, 0, minWidth, maxWidth, height, height, weight, 0);
}

UIView* FixedSpacer(float width, float height) {
    return Spacer(width, width, height, UIView::kWeightFixed);
}

float TextWidth(const char* text) {
    CxFontEngine* engine = CxFontEngine::Instance();
    // With no font face to measure with, the width comes from TextMeasure instead.
    if (engine->CountFaces() == 0)
        return TextMeasure::Width(text);
    int32 width = 0, height = 0;
    engine->StringWidth(text, &width, &height, nullptr);
    return float(width);
}

// Opposite sides differ by two (0 and 2, 1 and 3), which is what the turning over in
// OpenPopupWithCancel relies on. Any other value, -1 included, means the center.
CxPoint AnchorOn(const CxRect& rect, int32 side) {
    switch (side) {
    case 0:
        return rect.RightCenter();
    case 1:
        return rect.BottomCenter();
    case 2:
        return rect.LeftCenter();
    case 3:
        return rect.TopCenter();
    default:
        return rect.Center();
    }
}

// What the two buttons of one pop-up share: whether it was answered, and whether its layer has closed
// (by a button, a press outside or its owner), so that nothing touches a closed layer.
struct PopupAnswer {
    // Set by the first press through an exchange, so later presses of either button do nothing.
    std::atomic<bool> answered{false};
    // Set by the layer's closeCallback and read by the delayed close before it uses its panel
    // pointer.
    std::atomic<bool> closed{false};
};

} // namespace

// Points the panel at anchor, in window coordinates. The children of content move into the panel
// and content itself is deleted before the lock is tried, so the caller must not use it
// afterwards, even when the result is nullptr. With content given, text and font are not used.
UILayer* UIWindow::OpenPopupPanel(CxPoint anchor, int32 mode, const CxString& text, UIView* content,
                                  uint32 color, CxFont* font) {
    const uint32 textColor = ResolvedColor(kRoleHelpText, kFallbackText);
    // A color of 0 asks for the help background; any other value may be a finished color or a
    // role.
    const uint32 background = color != 0 ? ResolvedColor(color, kFallbackBackground)
                                         : ResolvedColor(kRoleHelpBackground, kFallbackBackground);

    auto* frame = new UICalloutView(BlendColor(background, 0x20FFFFFF), background, true, 0);
    frame->cornerRadius = ResolvedNumber(kRoleCornerRounding, 8);
    frame->borderColor = BlendColor(AddSaturation(background, 100), 0x40000000);
    frame->borderWidth = 1;
    frame->borderStyle = PanelLook::kBorderSolid;
    const bool sideways = mode == 0 || mode == 2;
    frame->SetKind(sideways ? UIView::kKindRow : UIView::kKindColumn);
    frame->SetPointer(mode, 0.5f, 6.0f);
    if (mode == 1)
        frame->SetInsets(12, 12, 12, 4);
    else if (mode == 3)
        frame->SetInsets(12, 4, 12, 12);
    else
        frame->SetInsets(12, 4, 12, 4);
    UIView* target = frame;
    // A row would set the children side by side, so for modes 0 and 2 an inner column keeps them
    // stacked.
    if (sideways) {
        target = new UIView(UIView::kKindColumn, nullptr, 0, 0);
        frame->AddChild(target);
    }
    if (content == nullptr) {
        target->AddChild(new UITextView(text, font, textColor, true));
    } else {
        // Each removal makes the next child number 0, so the loop moves them in their order and
        // ends when none are left. A child leaves its old parent before it gets the new one.
        while (content->CountChildren() > 0) {
            UIView* child = content->ChildAt(0);
            content->RemoveChild(child);
            target->AddChild(child);
        }
        delete content;
    }

    // Bounds, measuring and AddLayer all run under this lock. When it is refused, no layer owns
    // the frame yet, so it is deleted here.
    if (!LockViews()) {
        delete frame;
        return nullptr;
    }
    frame->CalcSizes();
    frame->SetTarget(nullptr);
    float width = 0, height = 0;
    frame->GetPreferredSize(&width, &height);
    frame->ResizeTo(width, height, false);
    const CxRect client = Bounds();
    const CxPoint tip = frame->PointerTip();
    float x = anchor.x, y = std::max(anchor.y, 0.0f);
    // The panel is kept inside the window by sliding the pointer along it, so the tip can stay on
    // the anchor. With x = 380, tip.x = 50, width = 100 and a client width of 400, the right edge
    // would be at 430; shift becomes -30, the pointer moves by 30 to 80, and the layer starts at
    // 380 - 80 = 300 and ends at 400.
    float shift = x < 0 ? -x : 0;
    if (x - tip.x + width > client.Width())
        shift -= x - tip.x + width - client.Width();
    if (x - tip.x < 0)
        shift += tip.x - x;
    // Vertically the target point gives way instead: with a height of 100 in a client height of
    // 300, a y of 250 becomes 200.
    if (y + height > client.Height())
        y = client.Height() - height;
    frame->MoveTo(CxPoint(x, y), false);
    frame->MovePointerX(-shift);
    frame->Layout(width, height);
    // The tip must be read again after the pointer has moved, because the layer's position is the
    // target point minus the tip.
    const CxPoint movedTip = frame->PointerTip();
    UILayer* layer = AddLayer(frame, CxPoint(x - movedTip.x, y - movedTip.y), 1.0f, kPopupPanelFlags, 0,
                              false, LayerMask(), 0);
    // Unlocking before the result is tested covers both the failed and the successful way out.
    UnlockViews();
    if (layer == nullptr) {
        delete frame;
        return nullptr;
    }
    InvalidateAll();
    return layer;
}

// Opens the panel beside anchorRect on the given side, or centered on it for -1. The callback runs
// for "OK" only, and at most once; "Cancel" and closing by other means do not call it. The buttons
// value picks which buttons appear, and with neither bit set there is no button row. A borderColor
// of 0 takes the edge color role.
UILayer* UIWindow::OpenPopupWithCancel(const CxRect& anchorRect, int32 side, UIView* content,
                                       const char* title, uint32 buttons, uint32 borderColor,
                                       PopupCallback callback) {
    auto* frame = new UICalloutView(kRoleWindowBackground, 0);
    frame->cornerRadius = ResolvedNumber(kRoleCornerRounding, 8);
    frame->borderColor = borderColor != 0 ? borderColor : ResolvedColor(kRoleEdgeColor, 0xFF808080);
    frame->borderWidth = ResolvedNumber(kRoleEdgeWidth, 2);
    frame->borderStyle = PanelLook::kBorderSolid;
    frame->SetKind(UIView::kKindColumn);

    // Only nullptr means untitled; an empty string still gets a heading and the smaller inset that
    // goes with it.
    const bool titled = title != nullptr;
    if (titled) {
        CxFont* bold = CxFontEngine::Instance()->GetFont("systembold", 1, -22, 0);
        auto* heading = new UITextView(title, bold, kRoleNormalText, true);
        // GetFont may give nullptr. The reference is given back only after the heading has been
        // built with the font.
        if (bold != nullptr)
            bold->Release();
        heading->SetSizeLimits(1, 6000, 1, 6000, UIView::kWeightFixed, 0);
        UIView* row = new UIView(UIView::kKindRow, nullptr, 0, 0);
        row->AddChild(heading);
        UIView* box = new UIView(UIView::kKindColumn, nullptr, 0, 0);
        if (content != nullptr)
            box->AddChild(content);
        frame->AddChildren(row, box);
    } else if (content != nullptr) {
        frame->AddChild(content);
    }

    // Shared by the button handlers, a pending close and the layer's closeCallback, so it lasts
    // until the last of them is gone, whichever that is.
    auto answer = std::make_shared<PopupAnswer>();
    if (buttons & (kPopupOk | kPopupCancel)) {
        UIView* row = new UIView(UIView::kKindRow, nullptr, 0, 0);
        // This stretchable spacer comes first, so that it takes up the spare width ahead of the
        // buttons.
        row->AddChild(Spacer(1, 2000, 1, 0));
        // One measure, the longer label with padding, serves both buttons.
        const float buttonWidth = TextWidth("____Cancel____");
        // The layer closes on the animation thread's next pass, not inside the button's own press.
        auto closeLater = [this, answer](UIView* panel) {
            auto close = [this, answer, panel](uint64) {
                // By the time this runs the panel may already be deleted, so closed is tested
                // before the pointer is used for the lookup.
                if (!answer->closed.load()) {
                    if (UILayer* layer = FindLayer(panel))
                        RemoveLayer(layer, true);
                }
                // Returning false ends the animation after this one run.
                return false;
            };
            // If no animation can be added, nothing would close the panel later, so it is closed
            // right here.
            if (AddAnimation(0, close) == nullptr)
                close(0);
        };
        auto addButton = [&](const char* label, bool ok) {
            auto* button =
                new UIControl(label, [answer, ok, callback, closeLater, frame](UIControl* pressed) {
                    // The flag is taken before the callback runs, so a second press during the
                    // callback is already ignored. The close is requested only after the callback
                    // has returned.
                    if (answer->answered.exchange(true))
                        return;
                    if (ok && callback)
                        callback(pressed);
                    closeLater(frame);
                });
            button->SetName(label);
            button->AddSizeRule(0x100, buttonWidth);
            button->FixSizeToPreferred();
            row->AddChild(button);
        };
        if (buttons & kPopupCancel)
            addButton("Cancel", false);
        if (buttons & kPopupOk)
            addButton("OK", true);
        frame->AddChildren(FixedSpacer(1, 2), row);
    }

    // This first measure only serves to choose the side. The insets depend on that choice, so the
    // size is taken again below.
    frame->CalcSizes();
    frame->SetTarget(nullptr);
    const CxRect client = Bounds();
    float width = 0, height = 0;
    frame->GetPreferredSize(&width, &height);
    // The side asked for, turned over when the panel would leave the window.
    CxPoint anchor = AnchorOn(anchorRect, side);
    frame->SetPointer(side, 0, 12.0f);
    CxPoint tip = frame->PointerTip();
    // Each side is turned over at most once, without testing the other side. For side 0 with
    // anchor.x = 350, tip.x = 0, width = 120 and a client width of 400, the edge would reach 470,
    // so side becomes 2. Side -1 matches no branch.
    if (side == 0 && anchor.x - tip.x + width > client.Width())
        side = 2;
    else if (side == 1 && anchor.y - tip.y + height > client.Height())
        side = 3;
    else if (side == 2 && anchor.x - tip.x - width < 0)
        side = 0;
    else if (side == 3 && anchor.y - tip.y - height < 0)
        side = 1;
    // A turned side starts from the opposite edge of anchorRect, so both the anchor and the
    // pointer are set anew.
    anchor = AnchorOn(anchorRect, side);
    frame->SetPointer(side, 0, side == -1 ? 0.0f : 12.0f);
    // The edge that carries the pointer gets the wide inset, 26 or 16 against 10, to keep the
    // content clear of it.
    switch (side) {
    case 0:
        frame->SetInsets(26, titled ? 2 : 10, 10, 10);
        break;
    case 1:
        frame->SetInsets(10, 16, 10, 10);
        break;
    case 2:
        frame->SetInsets(10, titled ? 2 : 10, 26, 10);
        break;
    case 3:
        frame->SetInsets(10, 10, 10, 16);
        break;
    default:
        frame->SetInsets(10, 10, 10, 10);
        break;
    }
    frame->CalcSizes();
    frame->GetPreferredSize(&width, &height);
    // A centered panel has a pointer of size 0, so the anchor becomes its corner: width 201 around
    // x = 200 gives 200 - 100 = 100.
    if (side == -1)
        anchor = CxPoint(anchorRect.Center().x - std::floor(width / 2),
                         anchorRect.Center().y - std::floor(height / 2));
    frame->ResizeTo(width, height, false);
    tip = frame->PointerTip();
    // As in OpenPopupPanel, overflow moves the pointer within the panel, here on both axes. With
    // anchor.y = 380, tip.y = 50, height = 100 and a client height of 400, sy is -30 and the panel
    // moves up by 30.
    float sx = anchor.x < 0 ? -anchor.x : 0;
    float sy = 0;
    if (anchor.y < 0) {
        sy = -anchor.y;
        anchor.y = 0;
    }
    if (anchor.x - tip.x + width > client.Width())
        sx -= anchor.x - tip.x + width - client.Width();
    if (anchor.y - tip.y + height > client.Height())
        sy -= anchor.y - tip.y + height - client.Height();
    frame->MovePointerX(-sx);
    frame->MovePointerY(-sy);
    tip = frame->PointerTip();
    const CxPoint position(anchor.x - tip.x, anchor.y - tip.y);
    frame->MoveTo(position, false);
    frame->Layout(width, height);
    UILayer* layer = AddLayer(frame, position, 1.0f, kPopupWithCancelFlags, 0, false, LayerMask(), 0);
    if (layer == nullptr) {
        delete frame;
        return nullptr;
    }
    // It captures the shared answer and not the frame, so it does not depend on the panel still
    // being there.
    layer->closeCallback = [answer](UILayer*) { answer->closed.store(true); };
    InvalidateAll();
    return layer;
}

void UIWindow::ShowNotice(const char* text) {
    ShowNoticeIn(text, kNoticeColor);
}

void UIWindow::ShowWarningNotice(const char* text) {
    ShowNoticeIn(text, kWarningNoticeColor);
}

// Adds the notice with alpha 0 and queues three animations on it: fade in, hold, fade out. It
// returns without waiting for them.
void UIWindow::ShowNoticeIn(const char* text, uint32 color) {
    auto* panel =
        new UIBackgroundView(CxRect(0, 0, 170, 200), "root", BlendColor(color, 0x80FFFFFF), color, true);
    panel->cornerRadius = 8;
    panel->borderColor = 0x80FFFFFF;
    panel->borderStyle = PanelLook::kBorderBevel;
    panel->SetKind(UIView::kKindColumn);
    CxFontEngine* engine = CxFontEngine::Instance();
    CxFont* bold = engine->GetFont("systembold", 1, float(engine->DefaultSize() + 4), 0);
    UIView* row = new UIView(UIView::kKindRow, nullptr, 0, 0);
    row->AddChildren(FixedSpacer(10, 1), new UITextView(text, bold, 0xFF000000, true), FixedSpacer(10, 1));
    if (bold != nullptr)
        bold->Release();
    panel->AddChildren(FixedSpacer(1, 10), row, FixedSpacer(1, 10));

    panel->CalcSizes();
    float width = 0, height = 0;
    panel->GetPreferredSize(&width, &height);
    panel->ResizeTo(width, height, false);
    panel->Layout(width, height);
    // Placing, adding and recording happen under one lock, so that two notices shown at once
    // cannot pick the same spot.
    if (!LockViews()) {
        delete panel;
        return;
    }
    const CxPoint position = PlaceNotice(width, height);
    UILayer* layer = AddLayer(panel, position, 0, kNoticeFlags, 0, false, LayerMask(), 0);
    if (layer == nullptr) {
        UnlockViews();
        delete panel;
        return;
    }
    KeepNotice(layer, CxRect(position.x, position.y, position.x + width, position.y + height));
    // The length is in bytes, not characters. Exactly 100 bytes still gets the short hold, and so
    // does a null text.
    const uint64 hold = text != nullptr && std::strlen(text) > kLongNotice ? kLongNoticeHold : kNoticeHold;
    // All three animations count from this one reading, so each starts where the one before ends:
    // at 0, 300000 and, for a short notice, 3300000.
    const uint64 now = uint64(SystemTime());
    const CxRect none;
    AnimateView(layer, now, kNoticeFadeIn, true, 0, kNoticeAlpha, false, false, none, none, false, false,
                false);
    AnimateView(layer, now + kNoticeFadeIn, hold, false, 0, 0, false, false, none, none, false, false, false);
    // Without the fade-out nothing would take the notice away, so when it cannot be added the
    // layer is removed at once, after unlocking.
    const bool fades = AnimateView(layer, now + kNoticeFadeIn + hold, kNoticeFadeOut, true, kNoticeAlpha, 0,
                                   false, false, none, none, true, true, false) != nullptr;
    UnlockViews();
    if (!fades)
        RemoveLayer(layer, true);
}

// The first notice is centered and later ones go below the lowest. In a client height of 600, a
// notice 40 high gets y = 280 and ends at 320; the next starts at 324. When there is no room left
// below, those shown are closed and the new one takes the center.
CxPoint UIWindow::PlaceNotice(float width, float height) {
    const CxRect client = Bounds();
    CxPoint position(std::floor((client.Width() - width) / 2), std::floor((client.Height() - height) / 2));
    // Stays -1 when no notice is recorded, and then the centered position stands.
    float lowest = -1;
    for (const auto& [layer, place] : mNoticeLayers)
        lowest = std::max(lowest, place.bottom);
    if (lowest >= 0 && lowest + kNoticeGap + height <= client.Height()) {
        position.y = std::max(position.y, lowest + kNoticeGap);
    } else if (lowest >= 0) {
        // The loop walks a copy, so closing a layer may change mNoticeLayers meanwhile.
        const auto shown = mNoticeLayers;
        for (const auto& [layer, place] : shown)
            CloseLayerOnItsOwn(layer, true);
    }
    return position;
}

// A layer the window no longer has is not recorded, as its place would push later notices down.
void UIWindow::KeepNotice(UILayer* layer, const CxRect& place) {
    if (layer != nullptr && HasLayer(layer))
        mNoticeLayers.emplace_back(layer, place);
}
