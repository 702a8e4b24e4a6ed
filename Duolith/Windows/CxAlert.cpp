#include "Duolith/Windows/CxAlert.h"

#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/UtilityKit/CallCompletion.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Views/ViewConstruct.h"
#include "Duolith/Widgets/ScreenFrame.h"
#include "Duolith/Widgets/UIImageView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/ModalScript.h"
#include "Platform/NativeWindow.h"
#include "Platform/ShutdownRequests.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr uint32 kActivated = FourCC("_ACT");
constexpr int32 kEnterKey = 13;
constexpr int32 kEscapeKey = 27;
constexpr uint32 kButtonCodes[CxAlert::kMaxButtons] = {FourCC("msg1"), FourCC("msg2"), FourCC("msg3"),
                                                       FourCC("msg4"), FourCC("msg5")};
constexpr uint32 kRootColorRole = 0xF00000;
constexpr uint32 kTextColorRole = 0xF30000;
constexpr float kMargin = 16.0f;
constexpr float kIconGap = 8.0f;
// The equal-size rule widens narrow buttons to this width.
constexpr float kNarrowButtonWidth = 80.0f;
constexpr float kNarrowButtonLimit = 100.0f;

// Icon artwork, drawn into 32 by 32 pixels: a coloured disc or triangle with a white mark, on
// transparency (the alpha is the shape's coverage, the colour the face's own, as blending takes it).
std::vector<uint32> DrawIcon(int32 kind) {
    constexpr int32 n = CxAlert::kIconSize;
    std::vector<uint32> pixels(size_t(n) * n, 0x00000000u);
    const uint32 colors[4] = {0xFF2D6CDFu, 0xFFF2B705u, 0xFFD32F2Fu, 0xFF2E9D4Fu};
    const uint32 face = colors[kind];
    const uint32 mark = kind == 1 ? 0xFF202020u : 0xFFFFFFFFu;
    for (int32 y = 0; y < n; ++y) {
        for (int32 x = 0; x < n; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            float coverage;
            if (kind == 1) {
                // Triangle pointing up: inside when below both slanted edges and above the base.
                const float half = (py - 2.0f) * 0.55f;
                const float edge = std::min(half - std::fabs(px - 16.0f), 30.0f - py);
                coverage = std::clamp(edge + 0.5f, 0.0f, 1.0f);
            } else {
                const float d = std::hypot(px - 16.0f, py - 16.0f);
                coverage = std::clamp(15.5f - d, 0.0f, 1.0f);
            }
            uint32& p = pixels[size_t(y) * n + size_t(x)];
            if (coverage > 0)
                p = (face & 0xFFFFFFu) | uint32(std::lround(coverage * 255.0f)) << 24;
            bool inMark = false;
            switch (kind) {
            case 0: // information: a dot over a bar
                inMark = (px > 14 && px < 18) && ((py > 7 && py < 11) || (py > 13 && py < 25));
                break;
            case 1: // warning: a bar over a dot
                inMark = (px > 14.5f && px < 17.5f) && ((py > 11 && py < 22) || (py > 24 && py < 27));
                break;
            case 2: // stop: a horizontal bar
                inMark = px > 8 && px < 24 && py > 14 && py < 18;
                break;
            default: // question: a hook over a dot
                inMark =
                    (py > 7 && py < 10 && px > 12 && px < 20) || (px > 17 && px < 20 && py > 7 && py < 15) ||
                    (px > 14 && px < 17 && py > 13 && py < 20) || (px > 14 && px < 17 && py > 22 && py < 25);
                break;
            }
            if (inMark && coverage > 0)
                p = mark;
        }
    }
    return pixels;
}

} // namespace

CxAlert::CxAlert(const char* title, const char* text, const char* label1, const char* label2,
                 const char* label3, const char* label4, const char* label5, uint32 flags)
    : title(title), text(text), labels{label1, label2, label3, label4, label5}, flags(flags) {}

CxAlert::~CxAlert() = default;

std::string CxAlert::WrapText(const char* source, float maxWidth) {
    const std::string all = source != nullptr ? source : "";
    CxTextLayout layout("", nullptr, 0);
    auto width = [&](const std::string& line) {
        layout.SetText(line.c_str());
        float w = 0, h = 0;
        TextMeasure::Measure(layout, &w, &h);
        return w;
    };
    std::string wrapped;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(all.find('\n', start), all.size());
        const std::string paragraph = all.substr(start, end - start);
        std::string line;
        size_t at = 0;
        while (at <= paragraph.size()) {
            size_t space = paragraph.find(' ', at);
            if (space == std::string::npos)
                space = paragraph.size();
            std::string word = paragraph.substr(at, space - at);
            // A word wider than the box (a long file name) is broken between characters, never inside
            // one: only its last piece goes on to share a line.
            while (width(word) > maxWidth) {
                size_t cut = 0;
                for (size_t next = 1; next <= word.size(); ++next) {
                    if (next < word.size() && (static_cast<unsigned char>(word[next]) & 0xC0) == 0x80)
                        continue;
                    if (cut > 0 && width(word.substr(0, next)) > maxWidth)
                        break;
                    cut = next;
                }
                if (cut == 0 || cut >= word.size())
                    break;
                if (!line.empty()) {
                    wrapped += line + "\n";
                    line.clear();
                }
                wrapped += word.substr(0, cut) + "\n";
                word.erase(0, cut);
            }
            const std::string candidate = line.empty() ? word : line + " " + word;
            if (!line.empty() && width(candidate) > maxWidth) {
                wrapped += line + "\n";
                line = word;
            } else {
                line = candidate;
            }
            at = space + 1;
        }
        wrapped += line;
        if (end >= all.size())
            break;
        wrapped += '\n';
        start = end + 1;
    }
    return wrapped;
}

std::vector<uint32> CxAlert::IconPixels(uint32 alertFlags) {
    const uint32 bits[4] = {kAlertIconInformation, kAlertIconWarning, kAlertIconStop, kAlertIconQuestion};
    for (int32 kind = 0; kind < 4; ++kind) {
        if (alertFlags & bits[kind])
            return DrawIcon(kind);
    }
    return {};
}

void CxAlert::SetCancelButton(int32 answer) {
    cancelButton = answer;
}

int32 CxAlert::CancelAnswer() const {
    if (cancelButton >= 0 && cancelButton < kMaxButtons && (cancelButton == 0 || labels[cancelButton]))
        return cancelButton;
    int32 last = 0;
    for (int32 i = 1; i < kMaxButtons; ++i)
        if (labels[i] != nullptr)
            last = i;
    return last;
}

int32 CxAlert::CloseAnswer() const {
    return (flags & kAlertClosable) ? -1 : CancelAnswer();
}

bool CxAlert::IsAnswer(int32 answer) const {
    if (answer == -1)
        return (flags & kAlertClosable) != 0;
    return answer >= 0 && answer < kMaxButtons && (answer == 0 || labels[answer] != nullptr);
}

int32 CxAlert::Go() {
    const int32 answer = Show();
    delete this;
    return answer;
}

void CxAlert::Dismiss() {
    dismissed.store(true);
    // Before the window is stored Show sees the flag itself; after it, the completion exists.
    if (window.load() != nullptr)
        Answer(-1);
}

int32 CxAlert::Show() {
    size_t record = 0;
    bool scripted = false;
    if (ModalScript::InUse()) {
        std::vector<std::string> texts{text != nullptr ? text : ""};
        for (int32 i = 0; i < kMaxButtons; ++i)
            if (labels[i] != nullptr)
                texts.emplace_back(labels[i]);
        const ModalAnswer scriptAnswer =
            ModalScript::Take(ModalKind::kAlert, title != nullptr ? title : "", texts, &record);
        if (scriptAnswer.kind != ModalAnswer::kWindow) {
            int32 answer = CloseAnswer();
            if (scriptAnswer.kind == ModalAnswer::kButton && IsAnswer(scriptAnswer.button))
                answer = scriptAnswer.button;
            else if (scriptAnswer.kind != ModalAnswer::kCancel)
                ModalScript::MarkFailed(std::string("an answer the alert \"") + (title ? title : "") +
                                        "\" does not have");
            ModalScript::Finish(record, answer);
            return answer;
        }
        scripted = true;
    } else if (CurrentWindowSystem() == WindowSystemKind::kNone) {
        // Nobody could answer: the text is told where it can be read, and the alert declines.
        std::fprintf(stderr, "%s: %s\n", title != nullptr ? title : "", text != nullptr ? text : "");
        return CloseAnswer();
    }
    // The program is ending on a signal or the display's loss: nobody answers, and nothing may wait.
    if (ModalWaitsEnded()) {
        if (scripted)
            ModalScript::Finish(record, -1);
        return -1;
    }
    if (owner != nullptr)
        owner->BlockInput(true);
    // A dialog of our own: a back-buffer of its own size, not one that covers a whole screen.
    auto* alertWindow =
        new UIWindow(CxRect(100, 100, 200, 200), "alert", title, 1, UIWindow::kFlagSmallBackBuffer, 0);
    alertWindow->AddHandler(kCxAnyMessage, &CxAlert::HandleMessage, this);
    alertWindow->AddHandler(kQuitRequested, &CxAlert::HandleQuitRequest, this);

    UIView* root = new UIPanelView(CxRect(0, 0, 100, 100), "root", kRootColorRole, 0);
    root->SetKind(UIView::kKindRow)->SetSpacing(0);
    root->AddChild(FixedSpacer(kMargin, 1, 0), -1, 1);
    const std::vector<uint32> icon = IconPixels(flags);
    if (!icon.empty()) {
        // Blended over the alert's panel: copied, the corners outside the disc showed as black.
        root->AddChild(new UIImageView(CxRect(0, 0, kIconSize, 48), "icon", icon.data(), kIconSize, kIconSize,
                                       0, CxPoint(0, 16), CxRect(), -1, -1, 0, 0),
                       -1, 1);
        root->AddChild(FixedSpacer(kIconGap, 1, 0), -1, 1);
    }
    UIView* column = new UIView(UIView::kKindColumn, nullptr, 0, 0);
    column->SetSpacing(0);
    UIView* buttonRow = new UIView(UIView::kKindRow, "buttons", UIView::kWeightFixed, 1);
    buttonRow->SetSizeLimits(10, 3000, 10, 3000, UIView::kWeightFixed, 1);
    std::vector<UIControl*> buttons;
    for (int32 i = 0; i < kMaxButtons; ++i) {
        if (i > 0 && labels[i] == nullptr)
            continue;
        const CxMessage message(kButtonCodes[i]);
        const CxString name("button%d", i + 1);
        auto* button = new UIControl(CxRect(0, 0, 1, 1), name.Text(), labels[i], &message, nullptr);
        button->SetColor(kButtonColor)->SetSizeLimits(10, 300, 10, 300, UIView::kWeightFixed, 0);
        buttonRow->AddChild(button, -1, 1);
        buttons.push_back(button);
    }
    column->AddChild(FixedSpacer(1, kMargin, UIView::kWeightFixed), -1, 1);
    const std::string shown = WrapText(text, kTextWidth);
    column->AddChild(new UITextView(CxRect(0, 0, -1, -1), "text", shown.c_str(), 0, kTextColorRole, 0), -1,
                     1);
    column->AddChild(FixedSpacer(1, kMargin, UIView::kWeightFixed), -1, 1);
    column->AddChild(buttonRow, -1, 1);
    column->AddChild(FixedSpacer(1, kMargin, UIView::kWeightFixed), -1, 1);
    root->AddChild(column, -1, 1);
    root->AddChild(FixedSpacer(kMargin, 1, 0), -1, 1);

    if (flags & kAlertEqualButtons) {
        float width = 0, height = 0;
        for (UIControl* button : buttons) {
            // Adding the button to its row marked its size for recomputation; measure it now.
            button->UpdatePreferredSize();
            float w = 0, h = 0;
            button->GetPreferredSize(&w, &h);
            width = std::max(width, w);
            height = std::max(height, h);
        }
        // Narrow rows get the common width of 80, even a widest button of 90.
        if (width < kNarrowButtonLimit)
            width = kNarrowButtonWidth;
        for (UIControl* button : buttons)
            button->SetSizeLimits(width, width, height, height, UIView::kWeightFixed, 0);
    }

    alertWindow->SetRootView(root, 0, 1, 0);

    int32 answer = -1;
    result = &answer;
    completion = new CallCompletion();

    root->CalcSizes();
    float w = 0, h = 0;
    root->GetPreferredSize(&w, &h);
    CxRect screen;
    GetScreenFrame(screen);
    alertWindow->MoveTo(CxPoint(std::floor((screen.Width() - w) / 2), std::floor((screen.Height() - h) / 2)));

    window.store(alertWindow);
    if (dismissed.load() ||
        !EnterModalWait(this, [](void* alert) { static_cast<CxAlert*>(alert)->Dismiss(); }))
        Answer(-1);
    alertWindow->Show();
    alertWindow->Activate();

    completion->Wait();
    LeaveModalWait(this);

    // The window is ended here and only here: the handlers only answer, so a granted close and a
    // pressed button can never both end it.
    window.store(nullptr);
    if (PendingShutdown() == ShutdownReason::kDisplayLost) {
        // Ending a window waits for its thread, which waits where the lost display left it: the window
        // is left to the process's end, without its calls into this alert.
        alertWindow->RemoveHandler(kCxAnyMessage, &CxAlert::HandleMessage, this);
        alertWindow->RemoveHandler(kQuitRequested, &CxAlert::HandleQuitRequest, this);
    } else {
        alertWindow->Quit();
    }
    delete completion;
    completion = nullptr;
    result = nullptr;
    if (owner != nullptr)
        owner->BlockInput(false);
    if (scripted)
        ModalScript::Finish(record, answer);
    return answer;
}

void CxAlert::Answer(int32 answer) {
    if (answered.exchange(true))
        return;
    *result = answer;
    completion->Signal();
}

bool CxAlert::HandleMessage(void* cookie, CxMessage* message) {
    auto* alert = static_cast<CxAlert*>(cookie);
    UIWindow* shown = alert->window.load();
    if (shown == nullptr || message == nullptr)
        return true;
    for (int32 i = 0; i < kMaxButtons; ++i) {
        if (message->what == kButtonCodes[i]) {
            alert->Answer(i);
            return true;
        }
    }
    if (message->what == kKeyDownMessage) {
        int32 key = 0;
        if (message->FindInt32("key", &key) == kCxOk) {
            if (key == kEscapeKey)
                alert->Answer(alert->CloseAnswer());
            else if (key == kEnterKey)
                alert->Answer(0);
        }
        return true;
    }
    if (message->what == kActivated) {
        bool active = false;
        if (message->FindBool("active", &active) != kCxOk || !active)
            shown->Activate();
    }
    return true;
}

bool CxAlert::HandleQuitRequest(void* cookie, CxMessage*) {
    auto* alert = static_cast<CxAlert*>(cookie);
    if (alert->window.load() != nullptr)
        alert->Answer(alert->CloseAnswer());
    // Refused either way: Go closes the window once the wait is over, so the looper must not end it.
    return false;
}
