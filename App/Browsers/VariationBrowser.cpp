/*
 * Sets up a BrowserPanel for variations and handles the messages particular to it. MakeKind gives
 * the base its keys, defaults and notify code, and the constructor adds a clear button that
 * targets this panel. KindMessage then routes a search to the list's filter, a picked record to
 * the "VariationSelected" event and the clear button to the service callbacks.
 */
#include "App/Browsers/VariationBrowser.h"

#include "App/Browsers/BrowserServices.h"
#include "App/Browsers/RecordListView.h"
#include "BaseClasses/Libraries/Database2.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/ViewConstruct.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/UIViewLock.h"

#include <string>

namespace {

// One of these anywhere in the search text makes the whole text an expression.
constexpr const char* kExpressionCharacters = "{=$<>&|";

} // namespace

// Static because its result is an argument of the base constructor, which runs before this
// object's own part exists.
BrowserKind VariationBrowser::MakeKind() {
    BrowserKind kind;
    kind.title = "Variations";
    kind.kindToken = "";
    kind.displayKey = "var_display";
    kind.displayDefault = "{name}";
    kind.groupKey = "var_group";
    kind.groupDefault = "{group}";
    kind.sortKey = "var_sort";
    kind.sortDefault = "{group}/{name}";
    kind.filterKey = "var_filter";
    kind.filterDefault = "";
    kind.notifyCode = kNotify;
    kind.kindWord = "variation";
    kind.selectionEvent = "VariationSelected";
    // No record panel, and the expressions of a run are not kept for the next.
    kind.recordPanel = false;
    kind.keepsExpressions = false;
    return kind;
}

VariationBrowser::VariationBrowser(Context* parent, const char* name, Database2* library)
    : BrowserPanel(parent, name, MakeKind(), library, 1) {
    // The base has already built the view, so the hook needs a Rebuild to reach the rows. Without
    // a hook the rows stay as the base made them.
    if (BrowserServices::Get().variationRows != nullptr && mView != nullptr) {
        mView->SetRowHook(BrowserServices::Get().variationRows);
        mView->Rebuild();
    }
    RegisterEvent("TrackContentsChanged");
    auto* clear =
        new UIControl("clearvariations", "Clear Variations From Selection", kClearVariations, nullptr);
    clear->SetHelpText("Remove all variations from the\nselected phrases in the composition.");
    clear->SetSizeLimits(10, 3000, 10, 50, -2, 0.5f);
    clear->SetTarget(nullptr, this);
    auto* row = new UIView(UIView::kKindRow, "clearrow", -2, 0);
    row->AddChildren(FixedSpacer(1, 1, -2), clear, FixedSpacer(1, 1, -2));
    // Between the list and the search row.
    UIView* root = Root();
    // Each insert pushes the search row down by one: if it was at 2, the spacers and the button
    // row take 2 to 4 and it ends at 5.
    const int32 at = root->IndexOfChild(root->FindChild("searchrow"));
    root->AddChild(FixedSpacer(1, 8, -2), at);
    root->AddChild(row, at + 1);
    root->AddChild(FixedSpacer(1, 8, -2), at + 2);
}

// Deliveries are stopped first, while KindMessage still resolves to this class; once this body has
// run, a virtual call would reach only the base.
VariationBrowser::~VariationBrowser() {
    StopDeliveries();
    UnregisterEvent("VariationSelected");
    UnregisterEvent("TrackContentsChanged");
}

// Does nothing without a field, a list in a window, or the view lock. "a=b" is passed on as the
// expression "(a=b)", while "soft" is passed as a plain name filter. Each call leaves the other
// argument empty, so the two kinds of filter are not combined.
void VariationBrowser::Search(CxMessage* message) {
    auto* field = static_cast<UITextControlWin32*>(message->GetPointer("element"));
    UIWindow* window = mView != nullptr && mView->List() != nullptr ? mView->List()->Window() : nullptr;
    if (field == nullptr || window == nullptr)
        return;
    UIViewLock lock(window);
    if (!lock.Held())
        return;
    const std::string text = field->TextString().Text();
    if (text.find_first_of(kExpressionCharacters) != std::string::npos) {
        const std::string expression = "(" + text + ")";
        mView->SetFilter("", expression.c_str(), true);
    } else {
        mView->SetFilter(text.c_str(), "", true);
    }
    if (message->GetBool("enterpressed"))
        field->Invalidate();
}

// Every service is optional. The history entry is made after the clearing, and listeners hear of
// the change last.
void VariationBrowser::ClearVariations() {
    const BrowserServices& services = BrowserServices::Get();
    if (services.clearSelectedVariations)
        services.clearSelectedVariations();
    // Recorded also when nothing was selected.
    if (services.recordHistory)
        services.recordHistory(kHistoryText);
    if (services.tracksChanged)
        services.tracksChanged();
    RaiseUnderViews("TrackContentsChanged", nullptr, 0);
}

bool VariationBrowser::KindMessage(CxMessage* message) {
    switch (message->what) {
    case kSearch:
        Search(message);
        return true;
    case kNotify: {
        auto* record = static_cast<Record2*>(message->GetPointer("record"));
        // A missing record or one without an object still raises the event, with null and a count
        // of 0, so listeners must accept null.
        void* variation = record != nullptr ? record->object : nullptr;
        RaiseUnderViews("VariationSelected", variation, variation != nullptr ? 1 : 0);
        return true;
    }
    // Taken as handled without any action, so they count as dealt with for the caller.
    case FourCC("ModA"):
    case FourCC("ModE"):
        return true;
    case kClearVariations:
        ClearVariations();
        return true;
    default:
        return false;
    }
}
