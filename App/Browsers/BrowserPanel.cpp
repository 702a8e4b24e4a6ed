/*
 * Builds and runs a browser panel: a header, a library's record list, toggles for record kinds and
 * a search field, all hung under one root view. The root sits either in a layer of the main window
 * or in a window of the panel's own, and opening, closing and destruction must agree on which of
 * them holds it. Controls and callbacks mostly post messages, and MessageReceived turns these into
 * changes on the panel's looper, after KindMessage has had first pick. Kind buttons, search and
 * options all end as patterns or filters set on the view, with the kind mask shared between them.
 * Options and record details open as callouts or, for records, in a second window; preferences
 * keep expressions, opened groups and the panel's place.
 */
#include "App/Browsers/BrowserPanel.h"

#include "App/Browsers/BrowserServices.h"
#include "App/Browsers/PanelLink.h"
#include "App/Browsers/RecordListView.h"
#include "App/Browsers/UITagList.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/RecordSelection.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/ApplicationKit/CxHandler.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/RenderingKit/BitmapsSVG.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxThread.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/ViewConstruct.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UICalloutView.h"
#include "Duolith/Widgets/UIImageView.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr uint32 kQuitRequest = FourCC("_QRQ");
constexpr uint32 kHeaderFace = 0x94;
constexpr int32 kHeaderIconSide = 16;
constexpr uint32 kKindFace = 0xA1;
constexpr uint32 kTitleRole = 0xF30000;
constexpr uint32 kPanelRole = 0x310000;
constexpr uint32 kCalloutColor = 0xFF3A3A3A;
constexpr uint32 kDockedLayerFlags = 0x160;
constexpr uint32 kPopupLayerFlags = 0x584;
constexpr uint32 kHelpColor = 0xFF91CCEA;
constexpr uint32 kSearchIconColor = 0xFFC8C8C8;
constexpr int32 kSearchIconSide = 16;

// The search row's magnifier: a ring (even-odd polygons of 24 corners) and a handle, on a 24 by 24 grid.
std::string SearchIconTemplate() {
    std::string d;
    // Two circles about (10, 10) go into one path. Under the even-odd rule the inner one cuts a
    // hole in the outer, which leaves a ring two units thick.
    for (const float radius : {7.0f, 5.0f}) {
        for (int32 i = 0; i < 24; ++i) {
            // Each corner is 15 degrees on from the last. For radius 7, corner 0 gives "M17.00
            // 10.00" and corner 6 gives "L10.00 17.00".
            const double angle = double(i) * 2.0 * 3.14159265358979 / 24.0;
            char point[48];
            std::snprintf(point, sizeof(point), "%s%.2f %.2f ", i == 0 ? "M" : "L",
                          10.0 + double(radius) * std::cos(angle), 10.0 + double(radius) * std::sin(angle));
            d += point;
        }
        d += "Z ";
    }
    // The %02X and %d conversions stay unfilled here: the string is handed to RenderSVGTemplate
    // together with the side and the colour. The path data put in between must therefore hold no
    // percent sign of its own.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" fill=\"#%02X%02X%02X\" height=\"%d\" width=\"%d\" "
           "viewBox=\"0 0 24 24\"><path fill-rule=\"evenodd\" d=\"" +
           d + "\"/><path d=\"M14.3 15.7 L15.7 14.3 L21.7 20.3 L20.3 21.7 Z\"/></svg>";
}
// One of these characters in the search text makes ApplySearch treat it as an expression; without
// them it is matched as plain text. So "kick" is plain, while "{name}$kick" is an expression.
constexpr const char* kSpecialCharacters = "{=$<>&|";
// A one-click notice stands three seconds, then fades over half a second.
constexpr uint64 kNoticeHold = 3000000;
constexpr uint64 kNoticeFadeOut = 500000;

// The engine's bold font at each use, not one kept for the run: that would stay the first engine's.
CxFont* BoldFont() {
    CxFontEngine* engine = CxFontEngine::Instance();
    CxFont* font = engine != nullptr ? engine->DefaultBoldFont() : nullptr;
    // The engine's cache keeps its own reference, and fonts are never freed.
    if (font != nullptr)
        font->Release();
    // The pointer comes back without a reference for the caller, so callers must not release it.
    // It is null while there is no engine.
    return font;
}

// The button carries no state of its own: a press sends the given code to the target, which has to
// handle it in MessageReceived.
UIControl* HeaderButton(const char* label, uint32 icon, uint32 code, const char* help, Context* target) {
    auto* button = new UIControl(label, code, nullptr);
    button->SetFaceStyle(kHeaderFace);
    button->SetIcon(icon, kTitleRole, kHeaderIconSide);
    button->SetSizeLimits(20, 20, 20, 20, -2, 0.5f);
    button->SetHelpText(help);
    button->SetTarget(nullptr, target);
    return button;
}

// The pattern with its "%d" replaced by the count.
std::string WithCount(const char* pattern, int32 count) {
    std::string text = pattern != nullptr ? pattern : "";
    // Only the first "%d" is replaced, and the text is not used as a format, so other percent
    // signs stay as they are. "Delete %d entries" with 3 gives "Delete 3 entries"; a pattern
    // without "%d" comes back unchanged, and a null one as an empty string.
    if (const size_t at = text.find("%d"); at != std::string::npos)
        text.replace(at, 2, std::to_string(count));
    return text;
}

UITextView* Title(const char* text) {
    auto* title = new UITextView(text, BoldFont(), kTitleRole, true);
    title->SetSizeLimits(1, 6000, 1, 6000, -2, 0.5f);
    return title;
}

// The host may leave this service unset; the default then stands in for each setting asked for
// here.
int32 Setting(const char* key, int32 defaultValue) {
    const auto& setting = BrowserServices::Get().setting;
    return setting ? setting(key, defaultValue) : defaultValue;
}

// Null when the host has set no main window service, so a caller that uses the window directly has
// to test the result first.
UIWindow* MainWindow() {
    const auto& main = BrowserServices::Get().mainWindow;
    return main ? main() : nullptr;
}

// The field messages carry the field; a commit also says Enter.
void PostFieldMessage(UITextControlWin32* field, uint32 code, bool enter) {
    // The field reaches its panel through its target, so a field whose target is not a
    // BrowserPanel posts nothing. The message holds a bare pointer and is handled later;
    // ApplySearch therefore compares it with mSearchField before reading any text through it.
    auto* panel = dynamic_cast<BrowserPanel*>(field->Target());
    if (panel == nullptr)
        return;
    CxMessage message(code);
    message.AddPointer("element", field);
    message.AddBool("enterpressed", enter);
    panel->PostMessage(&message, true, 0);
}
// Edits and commits both post kSearch, so the list follows the typing. The Enter flag makes no
// difference to the filter; it only has the handler redraw the field.
void SearchChanged(UITextControlWin32* field) {
    PostFieldMessage(field, BrowserPanel::kSearch, false);
}
void SearchDone(UITextControlWin32* field) {
    PostFieldMessage(field, BrowserPanel::kSearch, true);
}

bool SwallowMessage(void*, CxMessage*) {
    return true;
}
// The window's quit request becomes a kClose message, so closing takes the same path as the
// header's X button: MessageReceived calls Close and then raises BrowserClosed. Calling Close from
// here would leave out the event and would run on whichever thread delivered the request.
bool PostCloseToPanel(void* cookie, CxMessage*) {
    static_cast<BrowserPanel*>(cookie)->PostWhat(BrowserPanel::kClose, true, 0);
    return false;
}
// The record panel's window is kept for the next record: closing it only hides it.
bool HideOnQuit(void* cookie, CxMessage*) {
    static_cast<UIWindow*>(cookie)->Hide();
    return false;
}

// Keeps the callout inside the window with its tip on the point: the frame moves, the tip follows back.
CxPoint FitCallout(UICalloutView* frame, CxPoint tipAt, const CxRect& bounds) {
    // The frame is not yet in a window when this runs, so nothing else has measured it. Its size
    // must be settled before PointerTip is read, as the tip's place depends on the laid out frame.
    frame->RequestRelayout();
    frame->CalcSizes();
    float width = 0, height = 0;
    frame->GetPreferredSize(&width, &height);
    frame->LayoutTo(width, height);
    tipAt.y = std::max(0.0f, tipAt.y);
    const CxPoint tip = frame->PointerTip();
    float left = tipAt.x - tip.x;
    float top = tipAt.y - tip.y;
    float shiftX = 0, shiftY = 0;
    // Example: with a window 1000 wide, a frame 200 wide, its tip at x 100 and the point at x 950,
    // left is 850 and the right edge would be 1050. shiftX becomes -50, the frame goes to 800, and
    // the pointer is moved by +50 so that its tip is at 950 again.
    if (left < 0)
        shiftX = -left;
    else if (left + width > bounds.Width())
        shiftX = bounds.Width() - (left + width);
    if (top < 0)
        shiftY = -top;
    else if (top + height > bounds.Height())
        shiftY = bounds.Height() - (top + height);
    // A pointer can slide only along the side it sits on: sideways on the top or bottom, up and
    // down on the left or right. The shift is negated because the frame moved one way and the tip
    // has to go back the other.
    if (frame->PointerSide() == UICalloutView::kSideTop || frame->PointerSide() == UICalloutView::kSideBottom)
        frame->MovePointerX(-shiftX);
    else
        frame->MovePointerY(-shiftY);
    return CxPoint(left + shiftX, top + shiftY);
}

// A row is a token, its description and a heading flag. A row with an empty token carries on the
// description above it, and a row with both empty leaves a gap. ShowTokenHelp puts tokens and
// descriptions into two separate columns, so the rows stay level only because each row adds one
// view to both.
const TokenHelpRow kGenericTokens[] = {
    {"Generic tokens", "", true},
    {"{name}", "entry name", false},
    {"{group}", "physical or logical group (e.g. directory)", false},
    {"{creationdate}", "entry creation date (YYYY-MM-DD)", false},
    {"{creationdatetime}", "entry creation date and time (YYYY-MM-DD HH:MM:SS)", false},
    {"{tags}", "list of user tags", false},
    {"{fullpath}", "storage full path", false},
    {"{filename}", "storage file name", false},
    {"{filenamenoext}", "storage file name without extension", false},
    {"{position}", "entry index in the file (when multiple entries are stored)", false},
    {"", "", false},
    {"Operators", "", true},
    {"( <number> <op> <number> )", "<op>: == (equal), != (not equal), < (less than), > (greater than),",
     false},
    {"", "<= (less than or equal), >= (greater than or equal), & (binary AND)", false},
    {"( <string> <op> <string> )", "<op>: == (equals), != (not equals), $ (contains), !$ (does not contain)",
     false},
    {"( <expr> <op> <expr> )", "<op>: && (logical AND), || (logical OR)", false},
};

} // namespace

// The order matters: the preferences are readied before BuildRows reads them, the mask is full
// before BuildRows may narrow it from the stored filter, and the root exists before rows are added
// to it. The kind parameter has been moved from, so the body has to use mKind.
BrowserPanel::BrowserPanel(Context* parent, const char* name, BrowserKind kind, Database2* library,
                           uint32 layerMask)
    : Context(name, parent, true), mLibrary(library), mKind(std::move(kind)), mLayerMask(layerMask) {
    EnsurePreferences();
    RegisterEvent("BrowserOpened");
    RegisterEvent("BrowserClosed");
    if (mKind.selectionEvent != nullptr)
        RegisterEvent(mKind.selectionEvent);
    mKindMask = AllKindBits();
    BuildRoot();
    BuildRows();
}

// Joins the default mask with the bits of the kind's own filters. If the default were 1 and the
// filters had bits 2 and 4, the result would be 7. It serves both as the starting mask and as the
// limit on what a stored filter may switch on.
int32 BrowserPanel::AllKindBits() const {
    int32 bits = kDefaultKindMask;
    for (const BrowserKind::Filter& filter : mKind.filters)
        bits |= filter.bit;
    return bits;
}

BrowserPanel::~BrowserPanel() {
    // A loader asks for a regroup under the library's lock, posting to this looper: none from here on.
    if (mView != nullptr && mLibrary != nullptr) {
        CxAutoLock guard(mLibrary->lock.get());
        mView->StopRegroupRequests();
    }
    // The message handlers use the view, the layers and the windows taken down below, so
    // deliveries have to end before any of these go.
    StopDeliveries();
    if (const auto& forget = BrowserServices::Get().forgetPanel)
        forget(this);
    // The expressions are read out of the view itself, so this has to come before the library
    // drops the view further down. If the library by now holds a different view, this browser's
    // expressions are not stored.
    if (mKind.keepsExpressions && mView != nullptr && mLibrary != nullptr &&
        mLibrary->view.get() == reinterpret_cast<RecordView*>(mView)) {
        const char* display = reinterpret_cast<RecordView*>(mView)->row_pattern;
        StoreString(mKind.displayKey, display);
        StoreString(mKind.groupKey, reinterpret_cast<RecordView*>(mView)->group_pattern);
        StoreString(mKind.sortKey, reinterpret_cast<RecordView*>(mView)->sort_pattern);
        StoreString(mKind.filterKey, reinterpret_cast<RecordView*>(mView)->filter_expression);
    }
    if (mLibrary != nullptr) {
        CxMessage expanded;
        // The opened groups are part of the view's state, so they too are saved while the view
        // still exists. The old value is removed first so that one value stays under the name.
        mLibrary->SaveViewState(&expanded);
        Preferences()->RemoveName("expanded");
        Preferences()->AddMessage("expanded", expanded);
    }
    // A window closed earlier stored its place as it was hidden.
    if (mLayer == nullptr && mOwnWindow != nullptr && !mOwnWindow->IsHidden())
        StoreWindowFrame();
    // mWindow may have been destroyed before the panel, so it is looked up among the live windows
    // before anything is called on it.
    const bool windowAlive = BrowserServices::IsLiveWindow(mWindow);
    CloseLayer(mOptionsLayer);
    CloseLayer(mSelectionLayer);
    // A panel closed a moment ago may still be fading out, and its root is then held by the
    // closing layer instead of mLayer. Both cases have to detach the root before it is deleted.
    UILayer* showing = mLayer != nullptr ? mLayer : mClosingLayer;
    if (mOwnWindow != nullptr) {
        // The own window's tree holds the root.
        mOwnWindow->Quit();
    } else if (showing != nullptr) {
        // A window that went took the root with its layers.
        if (windowAlive && mWindow->LockViews()) {
            if (mWindow->HasLayer(showing)) {
                // The callback writes to members of this object, which is going away, so it is
                // dropped before the layer is removed. The false argument leaves the root
                // undeleted; the delete after the unlock takes care of it, once.
                showing->closeCallback = nullptr;
                mWindow->RemoveLayer(showing, false);
            }
            mWindow->UnlockViews();
            delete mRoot;
        }
    } else {
        delete mRoot;
    }
    if (UIWindow* window = mSelectionWindow.load())
        window->Quit();
    // The library's view goes with the browser; its list went with the root.
    if (mLibrary != nullptr && mView != nullptr) {
        CxAutoLock guard(mLibrary->lock.get());
        // Another browser may have given the library a view of its own since; that one is left in
        // place.
        if (mLibrary->view.get() == reinterpret_cast<RecordView*>(mView))
            mLibrary->view.reset();
    }
    UnregisterEvent("BrowserOpened");
    UnregisterEvent("BrowserClosed");
}

// Reading a key that is not there also stores its default, so the preferences hold the value from
// then on. A stored text longer than kMaxExpression is cut to that many bytes instead of being
// refused. The result is a copy and does not depend on the preferences staying unchanged.
std::string BrowserPanel::PreferenceString(const char* key, const char* defaultValue) {
    const char* text = nullptr;
    if (Preferences()->FindString(key, &text) == 0 && text != nullptr)
        return std::string(text, strnlen(text, size_t(kMaxExpression)));
    StoreString(key, defaultValue);
    return defaultValue != nullptr ? defaultValue : "";
}

// A null key means that the kind does not keep this value, and nothing is written. A null text is
// stored as an empty string, which a later PreferenceString finds and returns in place of the
// default.
void BrowserPanel::StoreString(const char* key, const char* text) {
    if (key == nullptr)
        return;
    Preferences()->RemoveName(key);
    Preferences()->AddString(key, text != nullptr ? text : "");
}

float BrowserPanel::PreferenceFloat(const char* key, float defaultValue) {
    float value = 0;
    // A stored NaN or infinity would spoil any layout computed from it, so it counts as not found
    // and the default is written over it.
    if (Preferences()->FindFloat(key, &value) == 0 && std::isfinite(value))
        return value;
    StoreFloat(key, defaultValue);
    return defaultValue;
}

void BrowserPanel::StoreFloat(const char* key, float value) {
    Preferences()->RemoveName(key);
    Preferences()->AddFloat(key, value);
}

// Returns the part of the default filter up to and including its first ampersand, to which a kind
// mask can be appended. A default of "{x}&7" gives "{x}&", and a mask of 5 then makes "{x}&5". A
// default without an ampersand comes back whole, and a null one as an empty string.
std::string BrowserPanel::FilterPrefix() const {
    const std::string filter = mKind.filterDefault != nullptr ? mKind.filterDefault : "";
    const size_t amp = filter.find('&');
    return amp == std::string::npos ? filter : filter.substr(0, amp + 1);
}

// Makes the root and the header only, with nothing attached to a window yet; Open decides later
// where the root goes. The header buttons target this panel, so their codes arrive in
// MessageReceived.
void BrowserPanel::BuildRoot() {
    const uint32 panel = kPanelRole;
    mRoot = new UIBackgroundView(CxRect(0, 0, kPanelWidth, 200), "root", panel, panel, true);
    mRoot->SetKind(UIView::kKindColumn);
    mRoot->SetSizeLimits(60, 1500, 1, 6000, 1, 0.5f);
    mRoot->SetSpacing(2);
    mRoot->SetTarget(this);
    mHeader = new UIView(UIView::kKindRow, "header", -2, 0.5f);
    mHeader->SetSpacing(4);
    mHeader->SetInsets(4, 4, 4, 0);
    mHeader->AddChild(HeaderButton("X", FourCC("clos"), kClose, "Close browser panel", this));
    mHeader->AddChild(Title(mKind.title));
    // This one browser gets a spacer in place of the options button. OpenOptions tests
    // mOptionsButton and returns while it is null.
    if (Name() == "VariationDB") {
        mHeader->AddChild(FixedSpacer(1, 1, -2));
    } else {
        mOptionsButton =
            HeaderButton("...", FourCC("menu"), kOptions, "Browser Group/Sort/Filter/Display Options", this);
        mOptionsButton->SetName("options");
        mHeader->AddChild(mOptionsButton);
    }
    auto* collapse = HeaderButton("-", FourCC("coll"), kCollapseAll, "Collapse all groups", this);
    // Kept as the mark for InsertHeaderButton, which places further buttons in front of it.
    mCollapseButton = collapse;
    mHeader->AddChild(collapse);
    // The filler takes the width left over in the row, so the title and buttons keep their own
    // sizes when the panel is widened.
    auto* filler = new UIView(UIView::kKindNone, "headerfill", 1, 0);
    filler->SetSizeLimits(1, 800, 1, 1, 1, 0);
    mHeader->AddChild(filler);
    mRoot->AddChild(mHeader);
}

// The index is looked up anew at each call, so buttons inserted one after another stand in the
// order of the calls, with the collapse button after them.
void BrowserPanel::InsertHeaderButton(UIView* button) {
    mHeader->AddChild(button, mHeader->IndexOfChild(mCollapseButton));
}

void BrowserPanel::BuildRows() {
    // A width that is absent, zero or negative is replaced by the standard one, so later readers
    // of the preference find a usable number.
    if (Preferences()->GetInt32("panel_width") <= 0) {
        Preferences()->RemoveName("panel_width");
        Preferences()->AddInt32("panel_width", kPanelWidth);
    }
    // Without a library the panel keeps its header and has no list, filter buttons or search
    // field. Methods that can be reached by message therefore test mView or mLibrary before using
    // them.
    if (mLibrary == nullptr)
        return;
    mView = dynamic_cast<RecordListView*>(
        mLibrary->CreateView(RecordListView::kOptionReportsSelected, int32(mKind.notifyCode), this));
    if (mView == nullptr)
        return;
    CxMessage expanded;
    // The opened groups are handed to the library before the group pattern is applied, which is
    // what makes the groups they refer to.
    if (Preferences()->FindMessage("expanded", &expanded) == 0)
        mLibrary->LoadViewState(&expanded);
    // Row, group and sort patterns go in before the filter. Grouping and sorting are set with
    // their last flag false and only the closing SetFilter passes true, while a single change made
    // later from the options passes true by itself. ResetOptions keeps the same order.
    mView->SetRowPattern(PreferenceString(mKind.displayKey, mKind.displayDefault).c_str());
    const std::string group = PreferenceString(mKind.groupKey, mKind.groupDefault);
    mLibrary->ApplyViewPattern(mView, group.c_str(), false);
    mView->SetSortPattern(PreferenceString(mKind.sortKey, mKind.sortDefault).c_str(), false);
    mView->SetFilter("", PreferenceString(mKind.filterKey, mKind.filterDefault).c_str(), true);
    const std::string prefix = FilterPrefix();
    const char* filter = mView->filter_expression;
    // The mask is recovered from the filter text so that the toggles match what the list shows.
    // With the prefix "{x}&", kind bits of 7 and a stored "{x}&13", the number 13 is cut to 5. A
    // number too large for int32 is clamped first and leaves all kind bits on. A filter that does
    // not begin with the prefix leaves the mask full.
    if (!prefix.empty() && std::strncmp(filter, prefix.c_str(), prefix.size()) == 0)
        // Only the kind bits count: a stored number out of range (or negative) keeps those it has.
        mKindMask = int32(std::clamp(std::strtol(filter + prefix.size(), nullptr, 10), 0L, 0x7FFFFFFFL)) &
                    AllKindBits();

    auto* listRow = new UIView(UIView::kKindRow, "listrow", 1, 0);
    listRow->SetSizeLimits(1, 6000, 40, 6000, 1, 0);
    listRow->AddChildren(FixedSpacer(1, 1, -2), mView->Scroller(), FixedSpacer(1, 1, -2));
    mRoot->AddChild(listRow);
    mView->placed = 1;
    // The hook captures nothing and finds its record and library from the list and row it is
    // given. When there is no image service, record object or image, the outputs stay as the
    // caller set them; the bitmap and its owned flag are changed together.
    mView->List()->SetDragImageHook(
        [](UIListView* list, UIListItem* item, CxBufferWindow** bitmap, bool* owned, CxPoint* hot, CxPoint) {
            const auto& image = BrowserServices::Get().dragImage;
            Record2* record = RecordListView::RecordOfRow(item);
            if (!image || record == nullptr || record->object == nullptr)
                return;
            if (CxBufferWindow* made = image(RecordListView::LibraryOfList(list), record, hot)) {
                *bitmap = made;
                *owned = true;
            }
        });
    mView->List()->SetDragMessageHook([](UIListView*, UIListItem* item, CxMessage* message) {
        Record2* record = RecordListView::RecordOfRow(item);
        // A record without an object has nothing to drop: the drag carries no record.
        if (record == nullptr || record->object == nullptr || message == nullptr)
            return;
        const auto& build = BrowserServices::Get().dragMessage;
        // The host's service writes the drag message in its own form. Without one the bare record
        // pointer is sent, so a receiver must use it while the record still exists.
        if (build)
            build(record, message);
        else
            message->AddPointer("databaseui", record);
    });

    if (!mKind.filters.empty()) {
        auto* row = new UIView(UIView::kKindRow, "filterrow", -2, 0);
        row->SetSpacing(4);
        row->AddChild(FixedSpacer(1, 1, -2));
        // Many kinds take several rows of buttons, stacked in one column.
        UIView* stack = nullptr;
        // A filtersPerRow of zero or less means a single row however many filters there are. This
        // test also keeps the modulo below from dividing by zero, since the stack is made only for
        // a positive number.
        if (mKind.filtersPerRow > 0 && int32(mKind.filters.size()) > mKind.filtersPerRow) {
            stack = new UIView(UIView::kKindColumn, "filterrows", -2, 0);
            stack->SetSpacing(4);
            row->AddChild(stack);
        }
        UIView* line = row;
        for (const BrowserKind::Filter& filter : mKind.filters) {
            // The number of buttons made so far decides where a new row begins. With seven filters
            // at three to a row, rows begin at buttons 0, 3 and 6 and hold three, three and one.
            if (stack != nullptr && int32(mKindButtons.size()) % mKind.filtersPerRow == 0) {
                line = new UIView(UIView::kKindRow, nullptr, -2, 0);
                line->SetSpacing(4);
                stack->AddChild(line);
            }
            // Each toggle carries its own bit in its message, so one handler serves them all; it
            // reads the toggle's new state from the same message.
            CxMessage message(kKindFilter);
            message.AddInt32("filter", filter.bit);
            auto* button = new UIControl(filter.label, &message, nullptr);
            button->SetStyle(UIControl::kToggle);
            button->SetSizeLimits(10, 300, 10, 20, -2, 0.5f);
            button->SetHelpText(filter.help);
            button->SetFaceStyle(kKindFace);
            // The toggles take their first value from the mask, so the stored filter has to be
            // read before they are made.
            button->SetValue((mKindMask & filter.bit) != 0 ? 1 : 0);
            button->SetTarget(nullptr, this);
            line->AddChild(button);
            mKindButtons.push_back(button);
        }
        row->AddChild(FixedSpacer(1, 1, -2));
        mRoot->AddChild(row);
    }
    auto* search = new UIView(UIView::kKindRow, "searchrow", -2, 0);
    search->SetSpacing(4);
    search->AddChild(FixedSpacer(1, 1, -2));
    const std::string icon = SearchIconTemplate();
    // When the icon can't be rendered the row is built without it, and the search works the same.
    if (CxBufferWindow* magnifier =
            RenderSVGTemplate(icon.c_str(), 0, kSearchIconSide, kSearchIconSide, kSearchIconColor)) {
        auto* image = new UIImageView(CxRect(0, 0, kSearchIconSide, kSearchIconSide), "search", magnifier,
                                      true, CxPoint(0, 0), CxRect(), 0, 0);
        image->SetSizeLimits(kSearchIconSide, kSearchIconSide, kSearchIconSide, kSearchIconSide, -2, 0.5f);
        search->AddChild(image);
    }
    mSearchField = new UITextControlWin32(CxRect(0, 0, 160, 0), "search", nullptr, -1, 0x4E3, &SearchDone,
                                          &SearchChanged);
    mSearchField->SetText("");
    mSearchField->SetSizeLimits(80, 2000, 20, 20, 0, 0.5f);
    mSearchField->SetHelpText("Search by entered text");
    mSearchField->SetTarget(this);
    UITextControlWin32* field = mSearchField;
    // Picking an earlier search from the history counts as pressing Enter: it posts the same
    // kSearch message as a commit. The lambda keeps a bare field pointer, which lasts as long as
    // the history belongs to that field.
    mSearchField->SetHistory("searchbytext", this, [field](TextHistory*) { SearchDone(field); });
    search->AddChild(mSearchField);
    search->AddChild(FixedSpacer(5, 1, -2));
    mRoot->AddChild(search);
    mRoot->AddChild(FixedSpacer(1, 6, -2));
}

void BrowserPanel::SetPopupHelp(bool on) {
    CxMessage message(kPopupHelp);
    message.AddBool("on", on);
    PostMessage(&message, true, 0);
}

// Walks the whole context tree below root, including whatever lies under a browser. Each browser
// is only posted a message, so the caller may be on a thread other than the browsers' own.
void BrowserPanel::SetPopupHelpUnder(Context* root, bool on) {
    if (root == nullptr)
        return;
    for (Context* child : root->Children()) {
        if (auto* browser = dynamic_cast<BrowserPanel*>(child))
            browser->SetPopupHelp(on);
        SetPopupHelpUnder(child, on);
    }
}

// True means that the record exists and is shown or about to be: from another thread the selection
// is merely posted, so the caller must not expect the row to be selected on return. False means
// there is no view, library or name, or no such record.
bool BrowserPanel::SelectStored(const char* name, const char* group) {
    if (mView == nullptr || mLibrary == nullptr || name == nullptr ||
        mLibrary->FindByName(name, group) == nullptr)
        return false;
    // The list is regrouped and its row selected on this browser's looper, the list's one writer: a store
    // runs on the thread of the page or editor that made it.
    CxLooper* looper = Looper();
    if (looper != nullptr && looper->ThreadId() != CurrentThreadId()) {
        CxMessage message(kSelectStored);
        message.AddString("name", name);
        if (group != nullptr)
            message.AddString("group", group);
        PostMessage(&message, true, 0);
        return true;
    }
    ShowStored(name, group);
    return true;
}

void BrowserPanel::ShowStored(const char* name, const char* group) {
    // The records are looked through and marked while a loader may append to them; the views are taken
    // after the library's lock, as a rebuild takes them.
    CxAutoLock guard(mLibrary->lock.get());
    // The regroup comes first so that a record stored just now has a row to select. The record
    // pointer is found and used under the same lock, so it can't go stale in between.
    mView->Regroup();
    if (Record2* record = mView->FindNamed(name, group))
        mView->SelectRecord(record, true);
}

// A panel that is fading out counts as closed, because Close clears mLayer before the fade ends. A
// toggle during the fade therefore opens the panel again.
bool BrowserPanel::IsOpen() const {
    return mLayer != nullptr || (mOwnWindow != nullptr && !mOwnWindow->IsHidden());
}

void BrowserPanel::Raise(const char* event) {
    RaiseUnderViews(event, this, 0);
}

// Both the generated flag and the exact name are needed, so a phrase a user happens to give this
// name is not taken for the divider.
bool BrowserPanel::IsDividerEntry(const Record2* record, const PhraseDefinition* definition) {
    return record != nullptr && definition != nullptr &&
           (definition->flags & PhraseDefinition::kGenerated) != 0 &&
           std::strcmp(record->name, "Rodave Variruv") == 0;
}

// Returns a new view that belongs to the caller until it is added to a parent. The built-in text
// is used when there is no definition or its explanation is empty.
UIView* BrowserPanel::DividerExplanation(const PhraseDefinition* definition) {
    return new UITextView(definition != nullptr && definition->explanation.Length() > 0
                              ? definition->explanation.Text()
                              : "Rodave Variruv can be inserted\nbetween two phrases.",
                          nullptr, 0xF30000, true);
}

void BrowserPanel::RaiseUnderViews(const char* event, void* object, int32 state) {
    // Subscribers lock the main window's views while the event's walk holds its lock, and the views
    // raise events while they hold theirs: taking the views first keeps one order, so neither waits on
    // the other.
    UIViewLock lock(MainWindow());
    RaiseEvent(event, Name().Text(), object, state, nullptr, false);
}

// Shows the root in one of two ways, chosen by the setting at each opening: as a fading layer of
// the given window, or in a window of the panel's own that is made once and then reused. A window
// lock that can't be had ends the opening early.
void BrowserPanel::Open(UIWindow* window, bool left) {
    if (mRoot == nullptr || window == nullptr)
        return;
    mLeft = left;
    mWindow = window;
    const bool separate = Setting("open_browsers_in_separate_window", 0) != 0;
    if (!mBuilt)
        mBuilt = true;
    // The panel's size is known before it is placed: placed at the least width, a browser in a window of
    // its own had its rows cut, and the next browser, docked or in its own window, opened over its right
    // part.
    if (UIWindow* holder = mRoot->Window()) {
        // The root may still hang in a fading layer or in the own window, whose thread could be
        // drawing it; its views are then measured under that window's lock. A root in no window
        // needs no lock.
        UIViewLock lock(holder);
        if (lock.Held()) {
            mRoot->RequestRelayout();
            mRoot->CalcSizes();
        }
    } else {
        mRoot->RequestRelayout();
        mRoot->CalcSizes();
    }
    const auto& place = BrowserServices::Get().placePanel;
    // Without a placing service the panel opens at the left edge, 64 down and 400 high, at the
    // standard width.
    CxRect frame = place ? place(this, left) : CxRect(0, 64, kPanelWidth, 64 + 400);
    {
        // A fade-out still running ends now: the root goes into the new layer or the own window, never
        // into two windows at once.
        UIViewLock lock(window);
        if (!lock.Held())
            return;
        // The layer may have gone by itself meanwhile, so it is looked up before use. Its callback
        // is taken off because mClosingLayer is cleared by hand below, and the false argument
        // keeps the root alive for its next place.
        if (mClosingLayer != nullptr && window->HasLayer(mClosingLayer)) {
            mClosingLayer->closeCallback = nullptr;
            window->StopLayerAnimation(mClosingLayer);
            window->RemoveLayer(mClosingLayer, false);
        }
        mClosingLayer = nullptr;
    }
    if (!separate) {
        UIViewLock lock(window);
        if (!lock.Held())
            return;
        mRoot->RequestRelayout();
        mRoot->CalcSizes();
        mRoot->MoveTo(CxPoint(frame.left, frame.top), false);
        mRoot->LayoutTo(frame.Width(), frame.Height());
        // A setting of zero or less becomes 1. The value is cast to an unsigned number below,
        // where a negative one would turn into an enormous duration.
        const int64 fadeIn = std::max<int64>(1, Setting("panelinanimation", 100000));
        mLayer = window->AddLayer(mRoot, CxPoint(frame.left, frame.top), 0.0f, kDockedLayerFlags, 0, false,
                                  mLayerMask);
        if (mLayer != nullptr) {
            // The view goes back to the panel when the layer closes.
            mLayer->closeCallback = [this](UILayer*) { mLayer = nullptr; };
            // The same rectangle serves as start and end of the animation, so the panel changes
            // only in opacity, from the 0 it was added with up to 1, and does not move.
            const CxRect laid = mRoot->Frame();
            if (window->AnimateLayer(mLayer, uint64(fadeIn), true, 0.0f, 1.0f, false, false, laid, laid,
                                     false, false, false) == nullptr)
                window->SetLayerFlags(mLayer, kDockedLayerFlags);
            window->InvalidateAll();
        }
        return;
    }
    // The placed frame counts only when the window is first made. After that Close merely hides
    // the window and this shows it again, so it comes back where the user left it, with the root
    // still inside.
    if (mOwnWindow == nullptr) {
        const bool onTop = Setting("open_browsers_window_on_top", 0) != 0;
        mOwnWindow = new UIWindow(CxRect(frame.left, frame.top, frame.left + 16, frame.top + 16),
                                  Name().Text(), mKind.title, onTop ? 3 : 6, 0x100033, 0);
        mOwnWindow->AddHandler(kCxAnyMessage, &SwallowMessage, nullptr);
        mOwnWindow->AddHandler(kQuitRequest, &PostCloseToPanel, this);
        mOwnWindow->SetHelpMode(Setting("enable_help", 0) != 0 ? 2 : 0, nullptr, nullptr);
        mOwnWindow->SetRootView(mRoot);
        mOwnWindow->ResizeTo(frame.Width(), frame.Height());
    }
    mOwnWindow->Show();
    mOwnWindow->Activate();
}

// Hides the own window and fades out the docked layer, whichever is there. The root survives both
// ways and is ready for the next Open.
void BrowserPanel::Close() {
    if (mOwnWindow != nullptr) {
        // Stored now: the browser usually goes at quitting, with its window long hidden.
        if (!mOwnWindow->IsHidden())
            StoreWindowFrame();
        mOwnWindow->Hide();
    }
    if (mLayer == nullptr || mWindow == nullptr)
        return;
    UIWindow* window = mWindow;
    UIViewLock lock(window);
    if (!lock.Held() || !window->HasLayer(mLayer))
        return;
    // The place is stored while the root still stands in its shown layer, before the host is told
    // to forget the panel and the fade begins.
    StoreFrame();
    if (const auto& forget = BrowserServices::Get().forgetPanel)
        forget(this);
    UILayer* layer = mLayer;
    // The root stays the panel's: the layer is removed without deleting it, at the end of the fade.
    mClosingLayer = layer;
    layer->closeCallback = [this](UILayer*) { mClosingLayer = nullptr; };
    // From here on IsOpen says no, although the layer is still visible. mClosingLayer keeps track
    // of it so that Open or the destructor can end the fade early.
    mLayer = nullptr;
    const CxRect frame = mRoot->Frame();
    const int64 fadeOut = std::max<int64>(1, Setting("paneloutanimation", 200000));
    // The fade is what removes the layer at its end. If no animation could be started nothing else
    // would do so, and the layer is taken out at once, again without deleting the root.
    if (window->AnimateLayer(layer, uint64(fadeOut), true, 1.0f, 0.0f, false, false, frame, frame, true,
                             false, false) == nullptr)
        window->RemoveLayer(layer, false);
    window->InvalidateAll();
}

// Uses the same four keys as the fallback in StoreFrame, so a docked panel stored that way and a
// panel in its own window share one remembered place and size.
void BrowserPanel::StoreWindowFrame() {
    const CxRect frame = mOwnWindow->Frame();
    StoreFloat("posx", frame.left);
    StoreFloat("posy", frame.top);
    StoreFloat("posw", frame.Width());
    StoreFloat("posh", frame.Height());
}

// A host that places panels itself also stores them, and then nothing is written here. Without
// that service the root's frame goes into the preferences.
void BrowserPanel::StoreFrame() {
    const auto& store = BrowserServices::Get().storeFrame;
    if (store) {
        store(this);
        return;
    }
    const CxRect frame = mRoot->Frame();
    StoreFloat("posx", frame.left);
    StoreFloat("posy", frame.top);
    StoreFloat("posw", frame.Width());
    StoreFloat("posh", frame.Height());
}

// Callouts and notices should appear where the user is looking: in the own window while it shows,
// otherwise in the main window, and failing that in the window the panel was last opened in. The
// result can still be null before a first Open.
UIWindow* BrowserPanel::PanelHost() const {
    if (mOwnWindow != nullptr && !mOwnWindow->IsHidden())
        return mOwnWindow;
    UIWindow* main = MainWindow();
    return main != nullptr ? main : mWindow;
}

// The order is that of OpenOptions: 0 group, 1 sort, 2 display, 3 second line. Other indexes give
// null, as do all four once the options layer has closed.
UITextControlWin32* BrowserPanel::OptionField(int32 index) const {
    return index >= 0 && index < 4 ? mFields[index] : nullptr;
}

// On failure the user gets a notice, and out keeps its old value, so callers have to stop when
// this returns false.
bool BrowserPanel::FieldText(UITextControlWin32* field, std::string* out) {
    const CxString text = field->TextString();
    if (text.Length() > kMaxExpression) {
        if (UIWindow* host = PanelHost())
            host->ShowWarningNotice("The expression is too long (at most 127 characters).");
        return false;
    }
    *out = text.Text();
    return true;
}

void BrowserPanel::ApplySearch(UITextControlWin32* field) {
    // The pointer came by message and may be that of a field long gone, so it is only compared
    // until it proves to be the search field.
    if (mView == nullptr || field == nullptr || field != mSearchField)
        return;
    std::string text;
    if (!FieldText(field, &text))
        return;
    const std::string prefix = FilterPrefix();
    char filter[512];
    // Plain text goes to the view as search text, beside a filter that holds only the kinds. With
    // prefix "{x}&", mask 5 and the text "kick", the view gets "kick" and "({x}&5)".
    if (text.find_first_of(kSpecialCharacters) == std::string::npos) {
        if (!prefix.empty())
            std::snprintf(filter, sizeof(filter), "(%s%d)", prefix.c_str(), mKindMask);
        else
            std::snprintf(filter, sizeof(filter), "%d", mKindMask);
        mView->SetFilter(text.c_str(), filter, true);
    } else {
        // An expression is joined to the kinds instead: "{name}$kick" becomes
        // "({x}&5)&&({name}$kick)". The parentheses keep an || in the user's text from getting
        // round the kind test. The joined text is measured again because the prefix and mask add
        // to a text that was within the limit by itself.
        std::snprintf(filter, sizeof(filter), "(%s%d)&&(%s)", prefix.c_str(), mKindMask, text.c_str());
        if (std::strlen(filter) > size_t(kMaxExpression)) {
            if (UIWindow* host = PanelHost())
                host->ShowWarningNotice("The expression is too long (at most 127 characters).");
            return;
        }
        mView->SetFilter("", filter, true);
    }
}

// Switches one kind on or off and rebuilds the filter from the prefix and the new mask. Taking bit
// 2 out of mask 7 leaves 5, which gives "{x}&5" for the prefix "{x}&". The mask is kept as a
// member so that the next search uses the same kinds.
void BrowserPanel::ApplyKindFilter(int32 bit, int32 state) {
    if (mView == nullptr)
        return;
    if (state >= 1)
        mKindMask |= bit;
    else
        mKindMask &= ~bit;
    char filter[256];
    std::snprintf(filter, sizeof(filter), "%s%d", FilterPrefix().c_str(), mKindMask);
    mView->SetFilter(nullptr, filter, true);
}

// The exchange hands the pointer to one caller only, so two threads can't both remove the same
// layer. An empty slot is simply ignored, which lets callers close without asking first.
void BrowserPanel::CloseLayer(std::atomic<UILayer*>& layer) {
    UILayer* closing = layer.exchange(nullptr);
    if (closing == nullptr)
        return;
    // The layer may lie in either window, or be gone already. It is only compared by HasLayer
    // until a window owns up to it, and the window has to be live before it is locked. Unlike the
    // panel's root, the callout's view is deleted with its layer.
    for (UIWindow* window : {mOwnWindow, MainWindow()}) {
        if (!BrowserServices::IsLiveWindow(window))
            continue;
        UIViewLock lock(window);
        if (lock.Held() && window->HasLayer(closing)) {
            window->RemoveLayer(closing, true);
            return;
        }
    }
}

// Builds the callout from the expressions now in force and hangs it under the options button. One
// that is already open is closed first, so mFields refers to a single set of fields.
void BrowserPanel::OpenOptions() {
    UIWindow* host = PanelHost();
    if (host == nullptr || mView == nullptr || mOptionsButton == nullptr)
        return;
    CloseLayer(mOptionsLayer);
    const bool own = host == mOwnWindow;
    auto* frame = new UICalloutView(kCalloutColor, 0);
    frame->SetName("browseroptions");
    frame->SetKind(UIView::kKindColumn);
    frame->SetInsets(10, 2, 10, 10);
    frame->SetSpacing(4);
    frame->SetPointer(UICalloutView::kSideTop, 0, 12);
    frame->cornerRadius = 8;
    frame->borderColor = 0xFF000000;
    frame->borderStyle = PanelLook::kBorderSolid;
    frame->borderWidth = 2;
    frame->SetTarget(this);
    frame->AddChild(FixedSpacer(1, 2, -2));
    auto* titleRow = new UIView(UIView::kKindRow, "optionstitle", -2, 0);
    titleRow->AddChild(Title("Browser Options"));
    mInfoButton = HeaderButton("?", FourCC("info"), kInfo,
                               "Information about the tokens\nthat can be used in expressions", this);
    mInfoButton->SetName("tokeninfo");
    titleRow->AddChild(mInfoButton);
    frame->AddChild(titleRow);
    // The row pattern holds both display lines, divided by the first bar. "{name}|{tags}" fills
    // the two fields with "{name}" and "{tags}"; without a bar the whole pattern goes into the
    // first and the second stays empty.
    const std::string display = mView->row_pattern;
    const size_t bar = display.find('|');
    // The order of these four is fixed: ApplyOptionField reads the display lines from places 2 and
    // 3, and ResetOptions writes its defaults by the same indexes.
    struct Field {
        const char* label;
        uint32 code;
        std::string text;
        const char* help;
    } const fields[4] = {
        {"Group By:", kGroupField, mView->group_pattern, "Enter expression to use for making groups"},
        {"Sort By:", kSortField, mView->sort_pattern, "Enter expression to use for sorting"},
        {"Display As:", kDisplayField, display.substr(0, bar),
         "Enter expression to display for each entry.\nYou can use special tokens, denoted with {...}, like "
         "{name}.\nFor a list of tokens please see the help above."},
        {"  (2nd line):", kSecondLineField, bar == std::string::npos ? "" : display.substr(bar + 1),
         "Optional second line for displaying an entry"},
    };
    for (int32 i = 0; i < 4; ++i) {
        auto* field = new UITextControlWin32(CxRect(0, 0, own ? 110.0f : 160.0f, 0), "", fields[i].label,
                                             own ? 70.0f : 90.0f, i == 0 ? 0x4E3 : 0xE3, nullptr, nullptr);
        field->SetText(fields[i].text.c_str());
        field->SetHelpText(fields[i].help);
        field->SetSizeLimits(10, 300, 10, 50, -2, 0.5f);
        const uint32 code = fields[i].code;
        // The callback posts the change instead of making it, so the view is altered on the
        // panel's looper. The callout may close before the message is handled, which is why
        // ApplyOptionField looks the sender up among mFields first.
        field->SetEnterCallback([this, code](UITextControlWin32* sender) {
            CxMessage message(code);
            message.AddPointer("element", sender);
            message.AddBool("enterpressed", true);
            PostMessage(&message, true, 0);
        });
        mFields[i] = field;
        frame->AddChild(field);
    }
    auto* reset = new UIControl("resetbrow", "Reset All Browser Options", kReset, nullptr);
    reset->SetHelpText("Reset browser options to their default values");
    reset->SetSizeLimits(82, 2000, 10, 24, 0, 0.5f);
    reset->SetTarget(nullptr, this);
    frame->AddChild(reset);

    UIViewLock lock(host);
    // No window has taken the frame yet, so it is deleted here along with the fields in it.
    if (!lock.Held()) {
        delete frame;
        return;
    }
    CxRect button = mOptionsButton->Frame();
    const CxPoint anchor(button.left + std::round(button.Width() / 2), button.bottom);
    const CxPoint at = FitCallout(frame, anchor, host->Bounds());
    UILayer* options = host->AddLayer(frame, at, 1.0f, kPopupLayerFlags, 0, false, host->LayerMask());
    mOptionsLayer = options;
    if (options != nullptr) {
        // A layer the window closes forgets the fields with it.
        options->closeCallback = [this](UILayer*) {
            mOptionsLayer = nullptr;
            std::fill(std::begin(mFields), std::end(mFields), nullptr);
            mInfoButton = nullptr;
        };
    }
    host->InvalidateAll();
}

void BrowserPanel::ApplyOptionField(uint32 code, CxMessage* message) {
    auto* element = static_cast<UITextControlWin32*>(message->GetPointer("element"));
    bool enter = false;
    // Only a field of the open options layer counts, docked as well as in the own window.
    if (element == nullptr || message->FindBool("enterpressed", &enter) != 0 || !enter || mView == nullptr ||
        mOptionsLayer == nullptr ||
        std::find(std::begin(mFields), std::end(mFields), element) == std::end(mFields))
        return;
    std::string text;
    if (!FieldText(element, &text))
        return;
    switch (code) {
    case kGroupField:
        mLibrary->ApplyViewPattern(mView, text.c_str(), true);
        break;
    case kSortField:
        mView->SetSortPattern(text.c_str(), true);
        break;
    case kFilterField:
        mView->SetFilter(nullptr, text.c_str(), true);
        break;
    // Either display field lands here, and both are read whichever of them was entered, because
    // the view takes them as one pattern: "{name}" and "{tags}" make "{name}|{tags}", and an empty
    // second line adds no bar. Two texts that each fit can be too long together, hence the second
    // length test.
    default: {
        std::string first, second;
        if (!FieldText(mFields[2], &first) || !FieldText(mFields[3], &second))
            return;
        std::string display = first;
        if (!second.empty())
            display += "|" + second;
        if (display.size() > size_t(kMaxExpression)) {
            if (UIWindow* host = PanelHost())
                host->ShowWarningNotice("The expression is too long (at most 127 characters).");
            return;
        }
        mView->SetRowPattern(display.c_str(), true);
        if (UIWindow* host = PanelHost())
            host->InvalidateAll();
        break;
    }
    }
}

// A kind may name separate reset values for the display and the filter; where they are null its
// ordinary defaults apply. The list is set first, and the fields follow if the callout is open.
void BrowserPanel::ResetOptions() {
    if (mView == nullptr)
        return;
    const char* display = mKind.resetDisplay != nullptr ? mKind.resetDisplay : mKind.displayDefault;
    mView->SetRowPattern(display);
    mLibrary->ApplyViewPattern(mView, mKind.groupDefault, false);
    mView->SetSortPattern(mKind.sortDefault, false);
    mView->SetFilter("", mKind.resetFilter != nullptr ? mKind.resetFilter : mKind.filterDefault, true);
    mKindMask = mKind.resetMask;
    if (mOptionsLayer != nullptr && mFields[0] != nullptr) {
        mFields[0]->SetText(mKind.groupDefault);
        mFields[1]->SetText(mKind.sortDefault);
        mFields[2]->SetText(display);
        mFields[3]->SetText("");
    }
}

// Joins the kind's own tokens, the generic ones and the examples, with an empty row between the
// parts. The heading for the examples appears only when there are some.
std::vector<TokenHelpRow> BrowserPanel::TokenHelpRows() const {
    std::vector<TokenHelpRow> rows = mKind.ownTokens;
    rows.push_back({"", "", false});
    rows.insert(rows.end(), std::begin(kGenericTokens), std::end(kGenericTokens));
    if (!mKind.examples.empty()) {
        rows.push_back({"", "", false});
        rows.push_back({"Examples", "", true});
        rows.insert(rows.end(), mKind.examples.begin(), mKind.examples.end());
    }
    return rows;
}

void BrowserPanel::ShowTokenHelp(UIView* anchor) {
    UIWindow* main = MainWindow();
    if (main == nullptr)
        return;
    // The help hangs under the application's context when there is one, so that browsers share it:
    // opening it from a second browser finds and closes the one opened from the first.
    Context* app = Context::Find("app");
    Context* parent = app != nullptr ? app : this;
    if (PanelLink* open = PanelLink::FindOpen(parent, "tokenhelp"))
        open->PostWhat(PanelLink::kClose, true, 0);
    CxPoint point;
    if (anchor != nullptr)
        point = CxPoint(anchor->Frame().right, anchor->Frame().top);
    auto* root = new UIBackgroundView(CxRect(0, 0, 300, 200), "root", 0xFFC8E5F4, kHelpColor, true);
    root->cornerRadius = 8;
    root->borderColor = 0x80FFFFFF;
    root->borderStyle = PanelLook::kBorderBevel;
    root->SetKind(UIView::kKindColumn);
    // Not of a fixed size: in a window lower than the rows the panel takes the window's height.
    root->SetSizeLimits(120, 6000, 1, 6000, 0, 0);
    // Not of a fixed size either, so that the panel may be widened by the bar beside the rows.
    auto* table = new UIView(UIView::kKindRow, "tokentable", 0, 0);
    table->SetInsets(20, 10, 20, 10);
    auto* tokens = new UIView(UIView::kKindColumn, "tokens", -2, 0);
    auto* descriptions = new UIView(UIView::kKindColumn, "descriptions", -2, 0);
    tokens->SetSpacing(1);
    descriptions->SetSpacing(1);
    // Both columns get a view for each row, even when its text is empty; skipping one would shift
    // the texts below it against the other column.
    for (const TokenHelpRow& row : TokenHelpRows()) {
        auto* left = new UITextView(row.token, row.heading ? BoldFont() : nullptr, 0xFF000000, true);
        auto* right = new UITextView(row.heading ? "" : row.description, nullptr, 0xFF101010, true);
        left->SetSizeLimits(1, 6000, 1, 6000, -2, 1);
        right->SetSizeLimits(1, 6000, 1, 6000, -2, 0);
        tokens->AddChild(left);
        descriptions->AddChild(right);
    }
    table->AddChildren(tokens, FixedSpacer(12, 1, -2), descriptions);
    // In a window lower than the rows they scroll (the link gives the panel the window's height).
    root->AddChild(UIScrollView::Fitted("tokenscroller", table));
    auto* link = new PanelLink(parent, "tokenhelp");
    // Opened from the options panel, which lies in the upper band: in the ordinary band it would be drawn
    // under that panel.
    link->flags = PanelLink::kCloseMark | PanelLink::kFadeIn | PanelLink::kFadeOut | PanelLink::kUpperBand;
    link->SetView(root);
    link->Show(main, point, 6, 1.0f, main->LayerMask());
}

// Fills the panel of a single record. The tag list edits the record's own tag set, so a record
// that has none is given one first and keeps it afterwards.
void BrowserPanel::BuildRecordBody(UIView* body, Record2* record) {
    if (record == nullptr)
        return;
    if (record->taglist == nullptr)
        record->taglist = new TagSet();
    auto* tags = new UITagList(nullptr, record->taglist, mKind.userTagsOnly, record);
    // The regroup is posted and not run from inside the callback, so it comes after the tag list
    // has finished handling the change.
    tags->onChanged = [this] { PostWhat(FourCC("TgCh"), true, 0); };
    body->AddChild(tags);
    body->AddChild(FixedSpacer(1, 4, -2));
}

void BrowserPanel::OpenRecordPanel(CxPoint pos, bool openLeft) {
    UIWindow* main = MainWindow();
    if (main == nullptr || mView == nullptr)
        return;
    // The tag list belongs to the callout that is closed here, so the pointer to it is dropped
    // before a new panel is built.
    CloseLayer(mSelectionLayer);
    mTagList = nullptr;
    // The selection at this moment decides the content: none gives a title alone, one gives that
    // record's body, and several give their common tags and the buttons that act on the whole
    // selection.
    CxList selected;
    mLibrary->CollectSelected(&selected);
    const bool separate = Setting("open_browsers_in_separate_window", 0) != 0;
    auto* frame = new UICalloutView(kCalloutColor, 0);
    frame->SetName("recordpanel");
    frame->SetKind(UIView::kKindRow);
    // A window's edge needs neither the pointer nor the rounding.
    frame->SetPointer(openLeft ? UICalloutView::kSideRight : UICalloutView::kSideLeft, 0.5f,
                      separate ? 0 : 12);
    frame->cornerRadius = separate ? 0 : 8;
    frame->borderColor = 0xFF000000;
    frame->borderStyle = PanelLook::kBorderSolid;
    frame->borderWidth = 2;
    frame->SetTarget(this);
    auto* column = new UIView(UIView::kKindColumn, "recordcolumn", -2, 0);
    auto* titleRow = new UIView(UIView::kKindRow, "recordtitle", -2, 0);
    if (separate) {
        // A window of its own has no press outside to close it.
        UIControl* close = HeaderButton("X", FourCC("clos"), kCloseSelection, "Close preview panel", this);
        close->SetName("closepanel");
        titleRow->AddChild(close);
    } else {
        titleRow->AddChild(FixedSpacer(8, 1, -2));
    }
    char title[64 + kRecordNameSize];
    const int32 count = selected.CountItems();
    if (count == 1)
        CopyCutUtf8(title, static_cast<Record2*>(selected.ItemAt(0))->name, kRecordNameSize);
    else
        std::snprintf(title, sizeof(title), "%s",
                      WithCount(count == 0 ? mKind.noneSelected : mKind.severalSelected, count).c_str());
    titleRow->AddChild(Title(title));
    column->AddChild(titleRow);
    auto* body = new UIView(UIView::kKindColumn, "recordbody", -2, 0);
    body->SetInsets(10, 2, 10, 10);
    body->SetSpacing(4);
    if (count == 1) {
        BuildRecordBody(body, static_cast<Record2*>(selected.ItemAt(0)));
    } else if (count > 1) {
        body->AddChild(FixedSpacer(240, 1, -2));
        mTagList = new UITagList("Common Tags:", selected, mKind.userTagsOnly);
        mTagList->onChanged = [this] { PostWhat(FourCC("TgCh"), true, 0); };
        body->AddChild(mTagList);
        body->AddChild(FixedSpacer(1, 4, -2));
        auto* strip = new UIControl("removetags", "Remove All Tags From Selection", kRemoveTags, nullptr);
        strip->SetHelpText("Remove all tags from the selection.");
        strip->SetTarget(nullptr, this);
        body->AddChild(strip);
        auto* remove =
            new UIControl(mKind.removeName, WithCount(mKind.removeLabel, count).c_str(), kRemove, nullptr);
        remove->SetHelpText(mKind.removeHelp);
        remove->SetTarget(nullptr, this);
        body->AddChild(remove);
    }
    column->AddChild(body);
    // The narrow spacer goes on the side where the pointer is: last when the panel opens to the
    // left, first when it opens to the right. A separate window has no pointer and gets none.
    frame->AddChildren(openLeft || separate ? nullptr : FixedSpacer(2, 1, -2), column,
                       openLeft && !separate ? FixedSpacer(2, 1, -2) : nullptr);
    if (separate) {
        // The position is in the main window's coordinates, while a window of its own is placed on
        // the screen.
        ShowRecordWindow(frame, main->ConvertToScreen(pos));
        return;
    }
    // The setting went off while a record was shown in its window: one record panel at a time.
    if (UIWindow* window = mSelectionWindow.load())
        window->Hide();
    UIViewLock lock(main);
    if (!lock.Held()) {
        delete frame;
        return;
    }
    const CxPoint at = FitCallout(frame, pos, main->Bounds());
    UILayer* selection = main->AddLayer(frame, at, 1.0f, kPopupLayerFlags, 0, false, main->LayerMask());
    mSelectionLayer = selection;
    // A press outside can close the layer without passing through this panel's methods, so the
    // callback clears both pointers into it.
    if (selection != nullptr)
        selection->closeCallback = [this](UILayer*) {
            mSelectionLayer = nullptr;
            mTagList = nullptr;
        };
    main->InvalidateAll();
}

// Shows the frame in the record window, made at the first call and reused later with only its root
// replaced. The frame belongs to the window from then on.
void BrowserPanel::ShowRecordWindow(UIView* frame, CxPoint screen) {
    screen.y -= 100;
    // Other threads ask for the window (whether a record is shown in it): it is handed over built.
    UIWindow* window = mSelectionWindow.load();
    const bool created = window == nullptr;
    if (created) {
        const bool onTop = Setting("open_inspector_windows_on_top", 0) != 0;
        window = new UIWindow(CxRect(screen.x, screen.y, screen.x + 16, screen.y + 16), "inspector",
                              "Inspector", onTop ? 3 : 6, 0x100033, 0);
        window->AddHandler(kCxAnyMessage, &SwallowMessage, nullptr);
        window->AddHandler(kQuitRequest, &HideOnQuit, window);
        window->SetHelpMode(Setting("enable_help", 0) != 0 ? 2 : 0, nullptr, nullptr);
    }
    // The frame is measured before it enters the window, since the size found here sets the
    // window's limits as well as its size.
    float width = 0, height = 0;
    frame->RequestRelayout();
    frame->CalcSizes();
    frame->GetPreferredSize(&width, &height);
    // The panel being replaced goes with the window's old root: nothing may point into it by now.
    if (created)
        window->SetRootView(frame);
    else
        window->ReplaceRootView(frame);
    {
        UIViewLock lock(window);
        if (lock.Held())
            frame->LayoutTo(width, height);
    }
    // The least and greatest sizes are equal, so the user can't resize the window. They are set
    // before ResizeTo, because the limits of the record shown before would otherwise still apply
    // to the new size.
    window->SetSizeLimits(width, width, height, height);
    // Only a new window is moved to the given point; a reused one stays where the user put it
    // while records change inside it.
    if (created) {
        window->MoveTo(screen);
        mSelectionWindow = window;
    }
    window->ResizeTo(width, height);
    window->InvalidateAll();
    if (window->IsHidden())
        window->Show();
}

// Runs the change on the open record panel, be it a layer or a window, with that window's views
// locked. The result tells whether it ran. The call has returned before this does, so the function
// may refer to the caller's locals, but it must not keep the view.
bool BrowserPanel::WithRecordPanel(const std::function<void(UIView* panel)>& change) {
    UIWindow* main = MainWindow();
    if (mSelectionLayer != nullptr) {
        if (main == nullptr || !BrowserServices::IsLiveWindow(main))
            return false;
        UIViewLock lock(main);
        // Read again under the lock: the layer may have closed between the first test and the lock
        // being taken.
        UILayer* layer = mSelectionLayer;
        if (!lock.Held() || layer == nullptr || !main->HasLayer(layer) || layer->view == nullptr)
            return false;
        change(layer->view);
        return true;
    }
    UIWindow* window = mSelectionWindow;
    if (window == nullptr || window->IsHidden())
        return false;
    UIViewLock lock(window);
    UIView* root = lock.Held() ? window->RootView() : nullptr;
    if (root == nullptr)
        return false;
    change(root);
    return true;
}

// Accepts every record here. RemoveSelected asks it twice, once while wording the question and
// again before each deletion, so an answer has to hold for both.
bool BrowserPanel::Removable(const Record2* /*record*/) const {
    return true;
}

void BrowserPanel::RemoveSelected() {
    CloseLayer(mSelectionLayer);
    if (mView == nullptr)
        return;
    // The lambda captures nothing, yet it has to call a method of this object. A static local can
    // be used without a capture, and it is set anew at each call.
    static const BrowserPanel* sAsking = nullptr;
    sAsking = this;
    const CxString question =
        BuildSelectionQuestion(mView, "Do you really want to delete", mKind.kindWord,
                               [](const Record2* record) { return sAsking->Removable(record); });
    if (question.Length() == 0)
        return;
    // A non-zero answer leaves the records as they are. The selection is collected only after the
    // question, so what is deleted is what is selected once the user has answered.
    if (UIWindow::AskOkCancel(MainWindow(), "Confirm Deletion", question.Text()))
        return;
    // Notices are off while the records go, so the list isn't worked through for each one; the
    // single Regroup at the end brings it up to date. They have to be on again before that.
    mLibrary->SetNotifyEnabled(false);
    CxList selected;
    mLibrary->CollectSelected(&selected);
    for (int32 i = 0; i < selected.CountItems(); ++i) {
        auto* record = static_cast<Record2*>(selected.ItemAt(i));
        if (Removable(record))
            mLibrary->DeleteRecord(record);
    }
    mLibrary->SetNotifyEnabled(true);
    mView->Regroup();
}

// Strips the user's tags from the selected records after a question. Records that have no tag set
// are passed over and not marked as changed.
void BrowserPanel::RemoveSelectedTags() {
    if (mView == nullptr)
        return;
    const CxString question =
        BuildSelectionQuestion(mView, "Do you really want to remove all tags from", mKind.kindWord, nullptr);
    if (question.Length() == 0)
        return;
    if (UIWindow::AskOkCancel(MainWindow(), "Confirm Removal", question.Text()))
        return;
    CxList selected;
    mLibrary->CollectSelected(&selected);
    for (int32 i = 0; i < selected.CountItems(); ++i) {
        auto* record = static_cast<Record2*>(selected.ItemAt(i));
        if (record->taglist == nullptr)
            continue;
        record->taglist->RemoveUserTags();
        record->is_dirty = 1;
    }
    // The dirty marks are set in the loop before this call, so the save finds which of the
    // selected records were changed.
    mLibrary->SaveRecords(&selected);
    // An open panel for several records still lists the common tags from before, so its own list
    // is emptied and drawn up again.
    if (mTagList != nullptr && mTagList->Tags() != nullptr) {
        mTagList->Tags()->Clear();
        mTagList->Rebuild();
    }
    mView->Regroup();
}

// The notice opens at the middle of the anchor's lower edge: an anchor at x 100 that is 20 wide
// puts it at 110. Without a host window or an anchor nothing is shown.
void BrowserPanel::ShowNotice(UIView* anchor, const char* text) {
    UIWindow* host = PanelHost();
    if (host == nullptr || anchor == nullptr)
        return;
    const CxRect frame = anchor->Frame();
    UILayer* layer = host->OpenPopupPanel(CxPoint(std::round(frame.left + frame.Width() / 2), frame.bottom),
                                          1, CxString(text), nullptr, 0, nullptr);
    if (layer == nullptr)
        return;
    // The window fades the notice out and closes it at its deadline (a click closes it sooner, and its
    // animation with it); nothing here touches the layer later.
    const uint64 deadline = uint64(SystemTime()) + kNoticeHold;
    const CxRect none;
    host->AnimateView(layer, deadline, kNoticeFadeOut, true, 1.0f, 0.0f, false, false, none, none, true, true,
                      false);
}

void BrowserPanel::ShowLoaderWaiting(const char* text) {
    const auto& waiting = BrowserServices::Get().showWaiting;
    if (waiting)
        waiting(text, "Please wait.", true);
}

UIControl* BrowserPanel::CommandButton(const char* name, const char* label, uint32 code, const char* help,
                                       Context* target) {
    auto* button = new UIControl(name, label, code, nullptr);
    button->SetHelpText(help);
    button->SetTarget(nullptr, target);
    return button;
}

// Makes an edit field whose Enter posts the given code with the field's pointer, in the same form
// as the option fields. The callback holds this panel, so the field must not outlive it. The
// caller adds the field to a parent.
UITextControlWin32* BrowserPanel::RecordField(const char* name, const char* label, const char* text,
                                              uint32 code, const char* help, float labelWidth, uint32 flags) {
    auto* field =
        new UITextControlWin32(CxRect(0, 0, 180, 0), name, label, labelWidth, flags, nullptr, nullptr);
    field->SetText(text);
    field->SetHelpText(help);
    field->SetSizeLimits(10, 300, 10, 50, -2, 0.5f);
    field->SetEnterCallback([this, code](UITextControlWin32* sender) {
        CxMessage message(code);
        message.AddPointer("element", sender);
        message.AddBool("enterpressed", true);
        PostMessage(&message, true, 0);
    });
    return field;
}

// Brings a toggle in the open record panel into line with a value changed elsewhere. With no panel
// open, or no control of that name in it, nothing happens.
void BrowserPanel::SetPanelToggle(const char* name, int32 value) {
    WithRecordPanel([name, value](UIView* panel) {
        auto* toggle = dynamic_cast<UIControl*>(panel->FindChild(name));
        // An equal value is left alone, which spares a redraw.
        if (toggle != nullptr && toggle->Value() != value) {
            toggle->SetValue(value);
            toggle->Invalidate(0);
        }
    });
}

// The mark has to be set before SaveModified, which takes no record and so goes by the marks. The
// regroup follows because an edit can move the record to another group or place.
void BrowserPanel::SaveEditedRecord(Record2* record) {
    if (record == nullptr || mLibrary == nullptr)
        return;
    record->is_dirty = 1;
    mLibrary->SaveModified();
    if (mView != nullptr)
        mView->Regroup();
}

// Made here and not by HeaderButton because the button needs a name of its own, "reload".
void BrowserPanel::AddReloadButton(const char* help) {
    auto* reload = new UIControl("reload", ">", kReload, nullptr);
    reload->SetFaceStyle(kHeaderFace);
    reload->SetIcon(FourCC("hist"), kTitleRole, kHeaderIconSide);
    reload->SetSizeLimits(20, 20, 20, 20, -2, 0.5f);
    reload->SetHelpText(help);
    reload->SetTarget(nullptr, this);
    InsertHeaderButton(reload);
}

// Rereads the custom folder under the loader's lock, with a waiting notice on screen. Without a
// lock service it simply goes ahead. The given function runs on the calling thread, so the panel
// handles no other message until it is done.
void BrowserPanel::ReloadCustom(bool rhythms, const char* reloading, const char* waiting,
                                const std::function<void(const char* folder)>& reload) {
    ShowLoaderWaiting(reloading);
    const BrowserServices& services = BrowserServices::Get();
    // The lock is only tried, never waited for: waiting would hold up this looper for as long as
    // the start-up loader reads.
    std::mutex* lock = services.loaderLock ? services.loaderLock(rhythms) : nullptr;
    if (lock != nullptr && !lock->try_lock()) {
        // The start-up loader still reads: say so, and let the notice close by itself.
        ShowLoaderWaiting(waiting);
        return;
    }
    const char* folder = services.customFolder ? services.customFolder(rhythms) : nullptr;
    // An empty folder name is passed on as null, so the function has a single case for "no folder
    // set".
    reload(folder != nullptr && folder[0] != 0 ? folder : nullptr);
    // Released before the regroup, so the loader isn't kept waiting while the list is rebuilt.
    if (lock != nullptr)
        lock->unlock();
    if (mView != nullptr)
        mView->Regroup();
    if (services.closeWaiting)
        services.closeWaiting();
}

// Returns whether the message was used up. Nothing is used up here, so the common handling goes
// ahead.
bool BrowserPanel::KindMessage(CxMessage* /*message*/) {
    return false;
}

// The kind's own handler is asked first and can take any message, even one of the codes handled
// below. What neither knows goes on to Context.
int32 BrowserPanel::MessageReceived(CxMessage* message) {
    if (message == nullptr)
        return 0;
    if (KindMessage(message))
        return 0;
    switch (message->what) {
    case kStopPreview:
        StopPreview();
        return 0;
    case RecordListView::kRenameGroupMessage: {
        const char* path = message->GetString("path");
        const char* name = message->GetString("name");
        if (mLibrary == nullptr || mView == nullptr || path == nullptr || name == nullptr || name[0] == 0)
            return 0;
        mLibrary->RenameGroup(path, name);
        // The renamed group gets its new row only when the pattern is applied again, so the scroll
        // to that name has to come after it.
        mLibrary->ApplyViewPattern(mView, mView->group_pattern, true);
        UIViewLock lock(mView->List() != nullptr ? mView->List()->Window() : nullptr);
        if (lock.Held())
            mView->ScrollToGroupRow(name);
        return 0;
    }
    // The same message opens a closed panel and closes an open one, and the matching event goes
    // out afterwards. A message without a window falls back on the main window.
    case kOpenClose: {
        auto* window = static_cast<UIWindow*>(message->GetPointer("window"));
        if (window == nullptr)
            window = MainWindow();
        if (!IsOpen()) {
            Open(window, message->GetInt32("buttons") == 1);
            Raise("BrowserOpened");
        } else {
            Close();
            Raise("BrowserClosed");
        }
        return 0;
    }
    // Unlike kOpenClose this leaves an open panel as it is and raises no second event.
    case kOpen:
        if (!IsOpen()) {
            auto* window = static_cast<UIWindow*>(message->GetPointer("window"));
            Open(window != nullptr ? window : MainWindow(), message->GetInt32("buttons") == 1);
            Raise("BrowserOpened");
        }
        return 0;
    case kClose:
        Close();
        Raise("BrowserClosed");
        return 0;
    // The record panel may be in its window or in a layer, so both are dealt with; the window is
    // only hidden and serves the next record.
    case kCloseSelection:
        if (UIWindow* window = mSelectionWindow.load())
            window->Hide();
        CloseLayer(mSelectionLayer);
        return 0;
    case kLayerMovedMessage:
        StoreFrame();
        return 0;
    // Snapping to a side makes sense only for a docked panel, so it is skipped while there is no
    // layer.
    case kMoveLeft:
    case kMoveRight: {
        const auto& snap = BrowserServices::Get().snapPanel;
        if (snap && mLayer != nullptr)
            snap(this, message->what == kMoveLeft);
        return 0;
    }
    case kSearch: {
        auto* field = static_cast<UITextControlWin32*>(message->GetPointer("element"));
        // A list that is in no window isn't on show, and the search is then dropped.
        if (field == nullptr || mView == nullptr || mView->List() == nullptr ||
            mView->List()->Window() == nullptr)
            return 0;
        ApplySearch(field);
        if (message->GetBool("enterpressed"))
            field->Invalidate();
        return 0;
    }
    case kKindFilter:
        ApplyKindFilter(message->GetInt32("filter"), message->GetInt32("state"));
        return 0;
    case kOptions:
        OpenOptions();
        return 0;
    case kInfo:
        ShowTokenHelp(mInfoButton);
        return 0;
    case kGroupField:
    case kSortField:
    case kFilterField:
    case kDisplayField:
    case kSecondLineField:
        ApplyOptionField(message->what, message);
        return 0;
    case kReset:
        ResetOptions();
        return 0;
    case kProperties: {
        if (!mKind.recordPanel)
            return 0;
        bool openLeft = false;
        message->FindBool("openleft", &openLeft);
        OpenRecordPanel(message->GetPoint("pos"), openLeft);
        return 0;
    }
    case kRemove:
        RemoveSelected();
        return 0;
    case kRemoveTags:
        RemoveSelectedTags();
        return 0;
    case FourCC("TgCh"):
        if (mView != nullptr)
            mView->Regroup();
        return 0;
    case kPopupHelp: {
        // The windows are this looper's to make: read here, never beside their creation.
        const uint32 mode = message->GetBool("on") ? 2 : 0;
        if (mOwnWindow != nullptr)
            mOwnWindow->SetHelpMode(mode, nullptr, nullptr);
        if (UIWindow* records = mSelectionWindow.load())
            records->SetHelpMode(mode, nullptr, nullptr);
        return 0;
    }
    // The strings belong to the message, so they are used at once and not kept. The group is
    // optional and is passed as null when it was not sent.
    case kSelectStored: {
        const char* name = nullptr;
        const char* group = nullptr;
        if (mView != nullptr && message->FindString("name", &name) == 0 && name != nullptr)
            ShowStored(name, message->FindString("group", &group) == 0 ? group : nullptr);
        return 0;
    }
    // These concern the rows alone and are handed to the view unchanged.
    case kCollapseAll:
    case RecordView::kRegroupMessage:
    case RecordView::kGroupsOpenedMessage:
        if (mView != nullptr)
            mView->HandleMessage(message);
        return 0;
    default:
        return Context::MessageReceived(message);
    }
}
