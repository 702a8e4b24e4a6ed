#include "App/Shell/VARNEditor.h"

#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32 kPanelLayerFlags =
    UILayer::kFlagTopBand | UILayer::kFlagMouseTransparent | UILayer::kFlagPressGoesOn;
constexpr uint64 kFadeIn = 300000;
constexpr uint64 kFadeOut = 500000;
constexpr uint64 kHold = 3000000;
constexpr uint64 kLongHold = 6000000;
constexpr size_t kLongText = 100;
constexpr float kPanelAlpha = 0.8f;
constexpr uint32 kAlertAccent = 0xFFEE6688;
constexpr uint32 kInfoAccent = 0xFF88AAEE;

UIView* Spacer(float width, float height) {
    return new UIView(CxRect(0, 0, 1, 1), nullptr, 0, width, width, height, height, UIView::kWeightFixed, 0);
}

CxFont* FontOfSize(const char* role, float size) {
    if (size <= 0)
        return nullptr;
    return CxFontEngine::Instance()->GetFont(role, 1, size, 0);
}

UITextView* Label(const char* text, const char* role, float size, uint32 colour) {
    CxFont* font = FontOfSize(role, size);
    auto* label = new UITextView(text, font, colour, false);
    if (font != nullptr)
        font->Release();
    return label;
}

void LayOutAgain(UIView* root) {
    CxRect frame = root->Frame();
    root->CalcSizes();
    root->Layout(frame.Width(), frame.Height());
}

} // namespace

void VARNEditor::ShowMessagePanel(uint32 accent, int32 cornerRadius, int32 margin, const char* text,
                                  float fontSize, uint32 textColour, const char* subText, float subFontSize,
                                  uint32 subTextColour, bool autoClose) {
    UIWindow* window = mWindow;
    if (window == nullptr || text == nullptr)
        return;
    auto* root =
        new UIDividerView(CxRect(0, 0, 170, 200), "root", BlendColor(accent, 0x80FFFFFF), accent, true);
    root->cornerRadius = float(cornerRadius);
    root->borderColor = 0x80FFFFFF;
    root->borderStyle = PanelLook::kBorderBevel;
    root->SetKind(UIView::kKindColumn);
    // The older callers' sizes give the current look.
    if (fontSize == 12 && subFontSize == 8) {
        fontSize = 20;
        subFontSize = 14;
    } else if (fontSize == 16 || fontSize == 20) {
        fontSize = 24;
    }
    UITextView* label = Label(text, "systembold", fontSize, textColour);
    auto* row = new UIView(UIView::kKindRow, nullptr, 0, 0);
    row->AddChildren(Spacer(float(margin), 1), label, Spacer(float(margin), 1));
    root->AddChildren(Spacer(1, float(margin)), row,
                      Spacer(1, float(subText != nullptr ? margin / 2 : margin)));
    size_t length = std::strlen(text);
    UITextView* detail = nullptr;
    if (subText != nullptr) {
        detail = Label(subText, "system", subFontSize, subTextColour);
        auto* subRow = new UIView(UIView::kKindRow, nullptr, 1.0f, 0.5f);
        subRow->AddChildren(Spacer(20, 1), detail, Spacer(20, 1));
        subRow->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0.5f);
        root->AddChildren(subRow, Spacer(1, float(margin)));
        length += std::strlen(subText);
    }
    root->CalcSizes();
    float width = 0, height = 0;
    root->GetPreferredSize(&width, &height);
    root->ResizeTo(width, height, true);
    root->Layout(width, height);
    // The layer, its records, its close callback and its fades are set up under one hold of the view
    // lock: a CloseMessagePanel from another thread in between would free the layer under this one.
    if (!window->LockViews()) {
        delete root;
        return;
    }
    // Notices never lie on each other, unreadable, the window's own notices among them.
    const CxPoint position = window->PlaceNotice(width, height);
    const CxRect to(position.x, position.y, position.x + width, position.y + height);
    UILayer* layer =
        window->AddLayer(root, position, 0.0f, kPanelLayerFlags, 0, false, window->LayerMask(), 0);
    if (layer == nullptr) {
        window->UnlockViews();
        delete root;
        return;
    }
    {
        std::lock_guard guard(mPanelMutex);
        mPanelLayer = layer;
        mPanelText = label;
        mPanelDetail = detail;
    }
    window->KeepNotice(layer, to);
    // The records go with the layer, so a text set after the fade-out reaches no deleted view.
    layer->closeCallback = [this](UILayer* closed) {
        std::lock_guard guard(mPanelMutex);
        if (mPanelLayer == closed) {
            mPanelLayer = nullptr;
            mPanelText = mPanelDetail = nullptr;
        }
    };
    const uint64 hold = length > kLongText ? kLongHold : kHold;
    const uint64 now = uint64(SystemTime());
    const CxRect from(position.x, position.y, position.x + 20, position.y + 20);
    window->AnimateView(layer, now, kFadeIn, true, 0.0f, kPanelAlpha, false, false, from, to, false, false,
                        false);
    if (autoClose) {
        window->AnimateView(layer, now + kFadeIn, hold, false, kPanelAlpha, kPanelAlpha, false, false, from,
                            to, false, false, false);
        window->AnimateView(layer, now + kFadeIn + hold, kFadeOut, true, kPanelAlpha, 0.0f, false, false,
                            from, to, true, true, false);
    }
    window->UnlockViews();
}

void VARNEditor::ShowAlert(const char* text) {
    const float size = float(CxFontEngine::Instance()->DefaultSize());
    ShowMessagePanel(kAlertAccent, 8, 10, text != nullptr ? text : "", size, 0xFF000000, nullptr, 0, 0, true);
}

void VARNEditor::ShowInfoAlert(const char* text) {
    const float size = float(CxFontEngine::Instance()->DefaultSize());
    ShowMessagePanel(kInfoAccent, 8, 10, text != nullptr ? text : "", size, 0xFF000000, nullptr, 0, 0, true);
}

void VARNEditor::CloseMessagePanel() {
    // Under the view lock the record cannot go stale: the panel's close callback clears it under the
    // same lock, so the layer read here is still the window's and no new layer has taken its address.
    // The mutex itself, as RemoveLayer decides by its own rules whether a closing window may close it.
    UIWindow* window = mWindow;
    if (window == nullptr)
        return;
    std::lock_guard guard(window->ViewLock());
    // The notice takes no presses and holds no edit: what the person is typing or pressing elsewhere
    // goes on.
    if (UILayer* layer = MessagePanelLayer(); layer != nullptr && window->HasLayer(layer))
        window->CloseLayerOnItsOwn(layer, true);
}

void VARNEditor::CloseMessagePanel(UILayer* layer) {
    UIWindow* window = mWindow;
    if (window == nullptr || layer == nullptr)
        return;
    std::lock_guard guard(window->ViewLock());
    if (window->HasLayer(layer))
        window->CloseLayerOnItsOwn(layer, true);
}

void VARNEditor::SetStatusText(const char* text) {
    UIWindow* window = mWindow;
    if (window == nullptr || !window->LockViews())
        return;
    if (UITextView* label = MessagePanelText())
        label->SetText(text != nullptr ? text : "", true);
    window->UnlockViews();
}

void VARNEditor::SetHintText(const char* text) {
    UIWindow* window = mWindow;
    if (window == nullptr || !window->LockViews())
        return;
    if (UITextView* label = MessagePanelDetail()) {
        label->SetText(text != nullptr ? text : "", true);
        label->UpdatePreferredSize();
        if (UIView* row = label->Parent(); row != nullptr && row->Parent() != nullptr)
            LayOutAgain(row->Parent());
    }
    window->UnlockViews();
}

UILayer* VARNEditor::MessagePanelLayer() const {
    std::lock_guard guard(mPanelMutex);
    return mPanelLayer;
}

UITextView* VARNEditor::MessagePanelText() const {
    std::lock_guard guard(mPanelMutex);
    return mPanelText;
}

UITextView* VARNEditor::MessagePanelDetail() const {
    std::lock_guard guard(mPanelMutex);
    return mPanelDetail;
}
