/*
 * Shows the release notes as a scrolling list in a panel, with a second panel beside a pressed
 * "More" button for one line's detail. Handle receives the messages, parses the notes afresh and
 * passes them to the function for the list or for the detail. A line's index ties the two
 * together: it travels in the button's message and is looked up again in the new parse, so both
 * parses must give the same lines. Which panels are open is not stored here but found by panel
 * name under the application context.
 */
#include "App/Shell/Hosting/VersionHistoryPanels.h"

#include "App/Browsers/PanelLink.h"
#include "App/Shell/Services/SettingsPageParts.h"
#include "App/Shell/Services/ShellServices.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstring>

namespace VersionHistoryPanels {
namespace {

constexpr const char* kFullName = "fullhistory";
constexpr const char* kLineName = "history";
constexpr uint32 kBlack = 0xFF000000;
constexpr uint32 kTextRole = 0xF30000;
// The room the scroll bars take, and what the list leaves free around it in the window.
constexpr float kBarRoom = 16.0f;
constexpr float kWindowMargin = 40.0f;

// The line panel remembers its line, so that a second press of the same "More" only closes it.
class LinePanel : public PanelLink {
public:
    LinePanel(Context* parent, int32 shownLine) : PanelLink(parent, kLineName), line(shownLine) {}
    // Holds -1 when the message that opened the panel named no line.
    const int32 line;
};

void CloseLinePanel(Context* app) {
    if (PanelLink* open = PanelLink::FindOpen(app, kLineName))
        open->PostWhat(PanelLink::kClose, true, 0);
}

// Closing the list takes its line's panel with it: the detail means nothing without its row.
class FullPanel : public PanelLink {
public:
    FullPanel(Context* parent, Context* app) : PanelLink(parent, kFullName), mApp(app) {}
    // The line panel is told to close first, then the base class gets the message, as it does
    // every other one.
    int32 MessageReceived(CxMessage* message) override {
        if (message != nullptr && message->what == kClose)
            CloseLinePanel(mApp);
        return PanelLink::MessageReceived(message);
    }

private:
    Context* mApp;
};

UIView* LineRow(const ReleaseNotes::Line& line, int32 index) {
    auto* row = new UIView(UIView::kKindRow, "historyline", 0, 0.5f);
    row->SetSpacing(4);
    if (!line.heading) {
        auto* bullet = new UITextView("•", nullptr, kBlack, true);
        bullet->SetSizeLimits(8, 8, 1, 6000, -2, 0.5f);
        row->AddChild(bullet);
    }
    auto* text = new UITextView(line.text.c_str(), nullptr, kBlack, true);
    text->SetSizeLimits(1, 6000, 1, 6000, 1, 0.5f);
    row->AddChild(text);
    if (line.hasDetail) {
        CxMessage more(kMoreMessage);
        more.AddString("page", kMorePage);
        more.AddInt32("line", index);
        const std::string name = "more" + std::to_string(index);
        auto* button = new UIControl(CxRect(0, 0, 1, 1), name.c_str(), "More", &more, nullptr);
        // The address exists only after construction, so it is added to the message the button
        // holds, not to the local one. ShowHistoryLineInfo uses it to place the note.
        button->Message()->AddPointer("button", button);
        button->SetSizeLimits(1, 6000, 10, 60, -2, 0.5f);
        row->AddChild(button);
    }
    return row;
}

} // namespace

// Returns true only when the list was opened; closing an open one and missing arguments both give
// false.
bool ToggleFullHistory(Context* app, UIWindow* window, const std::vector<ReleaseNotes::Line>& lines) {
    if (app == nullptr || window == nullptr)
        return false;
    if (PanelLink* open = PanelLink::FindOpen(app, kFullName)) {
        open->PostWhat(PanelLink::kClose, true, 0);
        return false;
    }
    auto* root = new UIBackgroundView(CxRect(0, 0, 300, 200), "root", kBackground, kBackground, true);
    root->SetKind(UIView::kKindColumn);
    root->SetInsets(0, 0, 0, 0);
    root->SetSpacing(0);
    auto* column = new UIView(UIView::kKindColumn, "historylines", UIView::kWeightFixed, 0);
    column->SetInsets(20, 10, 20, 10);
    column->SetSpacing(4);
    for (size_t index = 0; index < lines.size(); ++index)
        column->AddChild(LineRow(lines[index], int32(index)));
    // A full set of release notes is taller than any window: the lines scroll inside a view that fits,
    // with bars only when they do not fit.
    column->CalcSizes();
    float width = 0, height = 0;
    column->GetPreferredSize(&width, &height);
    const CxRect bounds = window->Bounds();
    // In a window of 800 by 600 the limits are 760 and 560. A list of 500 by 900 is too tall, so
    // both bars get the visible mode and the view becomes 516 wide, with room for a bar, and 560
    // high.
    const bool fits = width <= bounds.Width() - kWindowMargin && height <= bounds.Height() - kWindowMargin;
    const uint32 bars = fits ? UIScrollView::kBarHidden : UIScrollView::kBarBottomOrRight;
    auto* scroller = new UIScrollView(UIScrollView::kMovedTarget, kScrollerName, bars, bars, column, nullptr);
    scroller->ScrollBar(1)->SetSteps(23, 0, 0);
    const float room = fits ? 0.0f : kBarRoom;
    // The lower bound of 1 keeps the size positive in a window smaller than the margin.
    const float fitWidth = std::max(1.0f, std::min(width + room, bounds.Width() - kWindowMargin));
    const float fitHeight = std::max(1.0f, std::min(height + room, bounds.Height() - kWindowMargin));
    scroller->SetSizeLimits(fitWidth, fitWidth, fitHeight, fitHeight, UIView::kWeightFixed, 0);
    root->AddChild(scroller);
    auto* link = new FullPanel(app, app);
    link->flags = PanelLink::kCloseMark | PanelLink::kFadeIn | PanelLink::kFadeOut;
    link->SetView(root);
    link->Show(window, CxPoint(), PanelLink::kPlaceCentred, 1.0f, window->LayerMask());
    return true;
}

// Returns true only when a note is put up. A message without a button is refused, while one
// without a line still gets the fallback text.
bool ShowHistoryLineInfo(Context* app, UIWindow* window, const std::vector<ReleaseNotes::Line>& lines,
                         const CxMessage* message) {
    if (app == nullptr || window == nullptr || message == nullptr)
        return false;
    int32 line = -1;
    message->FindInt32("line", &line, 0);
    void* button = nullptr;
    if (message->FindPointer("button", &button, 0) != kCxOk || button == nullptr)
        return false;
    if (PanelLink* open = PanelLink::FindOpen(app, kLineName)) {
        open->PostWhat(PanelLink::kClose, true, 0);
        auto* shown = dynamic_cast<LinePanel*>(open);
        if (shown == nullptr || shown->line == line)
            return false;
    }
    // The button may have gone with its panel between the press and now.
    auto* pressed = static_cast<UIView*>(button);
    if (!window->LockViews())
        return false;
    // The frame is read only if the window still contains the view, and under the same lock as
    // that check. It is copied out so that the lock can be released before the note is built.
    const bool present = window->ContainsView(pressed);
    const CxRect frame = present ? pressed->Frame() : CxRect();
    window->UnlockViews();
    if (!present)
        return false;

    // The index comes from a message, so its range is checked before it is used; -1 or a line
    // without detail gives the fallback text.
    const bool known = line >= 0 && size_t(line) < lines.size() && lines[size_t(line)].hasDetail;
    const std::string text = known ? lines[size_t(line)].detail : "No additional info";
    // A note over the list: the list keeps its colours and its buttons, and a press elsewhere puts both
    // away.
    ShowNoteBeside(new LinePanel(app, line), window, frame, text, kBackground, kTextRole);
    return true;
}

// Gives the line whose note is open, or -1 when there is none.
int32 OpenLine(Context* app) {
    auto* open = dynamic_cast<LinePanel*>(PanelLink::FindOpen(app, kLineName));
    return open != nullptr ? open->line : -1;
}

// The result says whether the message was meant for these panels, not whether one opened: a "More"
// press that only closes a note still returns true.
bool Handle(ShellServices* editor, CxMessage* message) {
    if (editor == nullptr || message == nullptr)
        return false;
    if (message->what == kShowFullHistory) {
        ToggleFullHistory(editor->ApplicationContext(), editor->GetWindow(),
                          ReleaseNotes::Lines(ReleaseNotes::Text()));
        return true;
    }
    const char* page = nullptr;
    // The message code alone is not enough: the "page" string must match too, otherwise the
    // message is left for another handler.
    if (message->what != kMoreMessage || message->FindString("page", &page, 0) != kCxOk || page == nullptr ||
        std::strcmp(page, kMorePage) != 0)
        return false;
    ShowHistoryLineInfo(editor->ApplicationContext(), editor->GetWindow(),
                        ReleaseNotes::Lines(ReleaseNotes::Text()), message);
    return true;
}

} // namespace VersionHistoryPanels
