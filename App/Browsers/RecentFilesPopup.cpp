/*
 * Builds two pop-ups of clickable entries, one for recent files and one for templates, and shows
 * them anchored in a window. Both build a named column of rows, wrap it with a title, and hand the
 * finished view tree to Show, which opens it under the view lock. The click handlers share one
 * opener and window through a shared pointer, since they run long after the building function has
 * returned. Choosing an entry posts the opener's message with the path and closes the pop-up.
 */
#include "App/Browsers/RecentFilesPopup.h"

#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

namespace FilesPopup {
namespace {

constexpr uint32 kTextRole = 0xF30000;
constexpr uint32 kLinkColor = 0xFF9BC0FF;
// Rows gives the column this name and RowsOf finds it again by it, so both must use the same
// constant.
constexpr const char* kRowsName = "filespopup";
constexpr const char* kNoneText = "None";
constexpr uint32 kAddButtonHoverRole = 0xC00000;

// Null when there is no engine or fonts are unavailable. Otherwise the caller gets a reference
// that it must release.
CxFont* LinkFont() {
    CxFontEngine* engine = CxFontEngine::Instance();
    return engine != nullptr && TextMeasure::FontsAvailable() ? engine->GetFont("systembold", 1, 0, 0)
                                                              : nullptr;
}

// A control drawn as bare left-aligned text instead of a button face. Without a font from LinkFont
// it keeps the fonts it was made with.
UIControl* Link(const std::string& text, UIControl::Function click) {
    auto* link = new UIControl(text.c_str(), std::move(click));
    link->SetName("link");
    link->SetFaceStyle(UIControl::kFaceNoFace | UIControl::kFaceDrawsLabel | UIControl::kFaceLabelLeft);
    link->SetTextColors(kLinkColor, kLinkColor);
    link->SetStyle(UIControl::kActOnRelease);
    if (CxFont* font = LinkFont()) {
        link->SetFonts(font, nullptr);
        // Gives back the reference from LinkFont once the link has been handed the font.
        font->Release();
    }
    link->SetSizeLimits(1, 6000, 1, 6000, -2, 0.5f);
    return link;
}

// What every click shares: where the open message goes and which window shows the pop-up.
struct Shared {
    Opener opener;
    // Not owned: the window must outlive the pop-up whose clicks use it.
    UIWindow* window = nullptr;
};

// Posts the opener's message with the path, then closes the pop-up (the topmost layer).
void Open(const Shared& shared, const std::string& path) {
    // A copy, so the opener's message stays as it was for later clicks. Removing "path" first
    // leaves the chosen one as the only value, even if the opener's message already carried a
    // path.
    CxMessage message(shared.opener.message);
    message.RemoveName("path");
    message.AddString("path", path.c_str());
    // Without a target the message goes to the window that shows the pop-up.
    if (shared.opener.target != nullptr)
        shared.opener.target->PostMessage(&message, true, 0);
    else
        shared.window->PostMessage(&message);
    shared.window->CloseTopLayer(true);
}

UIView* Rows() {
    auto* rows = new UIView(UIView::kKindColumn, kRowsName, 0, 0);
    rows->SetSpacing(2);
    return rows;
}

// The pop-up's column: the title, a blank line, then the rows, or "None" in their place when there are none.
UIView* Content(const char* title, UIView* rows) {
    auto* content = new UIView(UIView::kKindColumn, "filespopupcontent", 0, 0);
    content->SetSpacing(2);
    CxFontEngine* engine = CxFontEngine::Instance();
    CxFont* bold =
        engine != nullptr && TextMeasure::FontsAvailable() ? engine->GetFont("systembold", 1, 0, 0) : nullptr;
    content->AddChild(new UITextView(title != nullptr ? title : "", bold, kTextRole, true));
    if (bold != nullptr)
        bold->Release();
    auto* blank = new UIView(UIView::kKindNone, "blankline", 0, 0);
    // Rounded up to whole units: a text height of 14.2 gives a blank line of 15.
    const float line = std::ceil(TextMeasure::Height(""));
    blank->SetSizeLimits(1, 1, line, line, -2, 0);
    content->AddChild(blank);
    // Decided once, while building, so the rows must be complete before they are passed in.
    if (rows->CountChildren() == 0)
        rows->AddChild(new UITextView(kNoneText, nullptr, kTextRole, true));
    content->AddChild(rows);
    return content;
}

// Opens the pop-up with its "Cancel" button, its pointer at the right centre of the anchor.
UILayer* Show(UIWindow* window, const CxRect& anchor, UIView* content) {
    // Takes over the content: it is deleted here when the views cannot be locked, and the caller
    // gets null. After either outcome the caller must not delete it.
    if (!window->LockViews()) {
        delete content;
        return nullptr;
    }
    UILayer* layer =
        window->OpenPopupWithCancel(anchor, 0, content, nullptr, UIWindow::kPopupCancel, 0, nullptr);
    window->UnlockViews();
    return layer;
}

// Lays the pop-up out again after a row went, under the view lock.
void Refit(UIView* rows) {
    // Climbs to the outermost view, because a missing row changes the size of every column around
    // it. Rows that are not attached to a parent need no layout.
    UIView* root = rows->Parent();
    if (root == nullptr)
        return;
    while (root->Parent() != nullptr)
        root = root->Parent();
    root->RequestRelayout();
    // The sizes are recalculated before the preferred size is read; otherwise the layout would
    // still use the height with the deleted row.
    root->CalcSizes();
    float width = 0, height = 0;
    root->GetPreferredSize(&width, &height);
    root->LayoutTo(width, height);
}

} // namespace

// Shows the time in the local time zone. tm_year counts from 1900 and tm_mon from 0, so 100 and 0
// print as 2000-01.
std::string LastOpenedText(int64 time) {
    const std::time_t seconds = std::time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    std::snprintf(text, sizeof(text), "Last opened %04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// Puts the second text in brackets after two spaces: "Song" with "Pop" gives "Song  (Pop)". An
// empty second text leaves the name alone, without empty brackets.
std::string LinkText(const RecentFileEntry& entry) {
    return entry.second.empty() ? entry.name : entry.name + "  (" + entry.second + ")";
}

// Returns null when there is no window or its views cannot be locked. An empty remove function
// gives rows without a "Remove" button.
UILayer* ShowRecentFiles(UIWindow* window, const CxRect& anchor, const char* title,
                         std::vector<RecentFileEntry> entries, Opener opener,
                         std::function<void(const std::string& path)> remove) {
    if (window == nullptr)
        return nullptr;
    auto shared = std::make_shared<Shared>(Shared{std::move(opener), window});
    UIView* rows = Rows();
    for (const RecentFileEntry& entry : entries) {
        // One group holds all that belongs to an entry, its spacer included, so deleting the group
        // takes the whole row away.
        auto* group = new UIView(UIView::kKindColumn, "recentrow", 0, 0);
        // Copied for the handlers, since the entries are gone when this function returns.
        const std::string path = entry.path;
        UIControl* link = Link(LinkText(entry), [shared, path](UIControl*) { Open(*shared, path); });
        if (remove) {
            auto* line = new UIView(UIView::kKindRow, "recentline", 0, 0.5f);
            line->SetSpacing(4);
            auto* button = new UIControl("Remove", [remove, path, group, rows, window](UIControl*) {
                // Called before the view lock is taken, so the callback does not run under a lock
                // held by this click.
                remove(path);
                // The row stays when another thread keeps the views to itself.
                if (!window->LockViews())
                    return;
                // Deletion, new layout and redraw request happen under one lock, so no other
                // thread that locks the views sees the column half changed.
                rows->DeleteChild(group);
                Refit(rows);
                window->InvalidateAll();
                window->UnlockViews();
            });
            button->SetName("remove");
            button->SetStyle(UIControl::kActOnRelease);
            button->SetHelpText("Remove entry");
            line->AddChildren(button, link);
            group->AddChild(line);
        } else {
            group->AddChild(link);
        }
        if (!entry.third.empty())
            group->AddChild(new UITextView(entry.third.c_str(), nullptr, kTextRole, true));
        group->AddChild(new UITextView(LastOpenedText(entry.time).c_str(), nullptr, kTextRole, true));
        auto* spacer = new UIView(UIView::kKindNone, "spacer", 0, 0);
        // Half a text line, rounded down: a height of 15 gives 7.
        const float half = std::floor(TextMeasure::Height("") / 2);
        spacer->SetSizeLimits(1, 1, half, half, -2, 0);
        group->AddChild(spacer);
        rows->AddChild(group);
    }
    return Show(window, anchor, Content(title, rows));
}

// Like ShowRecentFiles, returns null without a window or lock. The deletion functions may each be
// empty, and an empty addCurrent leaves out the footer.
UILayer* ShowTemplates(UIWindow* window, const CxRect& anchor, const char* title,
                       std::vector<TemplateEntry> entries, Opener opener, TemplateDeletion deletion,
                       std::function<void()> addCurrent) {
    if (window == nullptr)
        return nullptr;
    auto shared = std::make_shared<Shared>(Shared{std::move(opener), window});
    UIView* rows = Rows();
    for (const TemplateEntry& entry : entries) {
        rows->AddChild(Link(entry.name, [shared, entry, deletion](UIControl*) {
            // Ctrl is tested at the moment of the click. Without a ctrlHeld function a click can
            // only open the template.
            if (deletion.ctrlHeld && deletion.ctrlHeld()) {
                if (deletion.remove)
                    deletion.remove(entry);
                // Closed before the notice is given, because CloseTopLayer takes whichever layer
                // is topmost, and that could then be one the notice opened.
                shared->window->CloseTopLayer(true);
                if (deletion.inform)
                    deletion.inform("Template deleted");
                return;
            }
            Open(*shared, entry.path);
        }));
    }
    UIView* content = Content(title, rows);
    if (addCurrent) {
        // The footer goes into the content below the rows, not among them, so it neither hides
        // "None" nor turns up in RowsOf.
        auto* footer = new UIView(UIView::kKindColumn, "templatefooter", 0, 0);
        auto* spacer = new UIView(UIView::kKindNone, "spacer", 0, 0);
        const float half = std::floor(TextMeasure::Height("") / 2);
        spacer->SetSizeLimits(1, 1, half, half, -2, 0);
        footer->AddChild(spacer);
        auto* button = new UIControl(kAddTemplateLabel, [window, addCurrent](UIControl*) {
            // Closes the pop-up first for the same reason: a layer opened by addCurrent would
            // otherwise be the topmost one and be closed in its place.
            window->CloseTopLayer(true);
            addCurrent();
        });
        button->SetName("addtemplate");
        button->SetStyle(UIControl::kActOnRelease | UIControl::kHoverTracking);
        button->SetHoverColor(kAddButtonHoverRole);
        button->SetHelpText("Make sure you set the title of the composition before saving\nit as a template. "
                            "Remove a template by Ctrl-click on the item.");
        button->SetSizeLimits(5, 2048, 5, 50, -2, 0);
        footer->AddChild(button);
        content->AddChild(footer);
    }
    return Show(window, anchor, content);
}

// Accepts the null that the two show functions can return, and gives null as well for a layer
// without a view.
UIView* RowsOf(UILayer* layer) {
    return layer != nullptr && layer->view != nullptr ? layer->view->FindChild(kRowsName) : nullptr;
}

} // namespace FilesPopup
