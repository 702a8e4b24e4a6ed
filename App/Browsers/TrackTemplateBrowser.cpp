#include "App/Browsers/TrackTemplateBrowser.h"

#include "App/Browsers/RecordListView.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIListView.h"

BrowserKind TrackTemplateBrowser::MakeKind() {
    BrowserKind kind;
    kind.title = "Track Templates";
    kind.kindToken = nullptr;
    kind.displayKey = "trk_name";
    kind.displayDefault = "{name}";
    kind.groupKey = "trk_group";
    kind.groupDefault = "{group}";
    kind.sortKey = "trk_sort";
    kind.sortDefault = "{group}/{name}";
    kind.filterKey = "trk_filter";
    // No kinds to filter: the filter holds for every template.
    kind.filterDefault = "1";
    kind.notifyCode = 0;
    kind.kindWord = "track template";
    kind.selectionEvent = nullptr;
    kind.ownTokens = {{"Track template specific tokens", "", true}, {"", "", false}};
    return kind;
}

TrackTemplateBrowser::TrackTemplateBrowser(Context* parent, const char* name, Database2* library)
    : BrowserPanel(parent, name, MakeKind(), library, 1) {
    // A row drags out as a template for the song editor, not as a phrase.
    if (View() != nullptr && View()->List() != nullptr)
        View()->List()->SetDragMessageHook([](UIListView*, UIListItem* item, CxMessage* message) {
            FillDragMessage(RecordListView::RecordOfRow(item), message);
        });
}

void TrackTemplateBrowser::FillDragMessage(Record2* record, CxMessage* message) {
    if (record == nullptr || message == nullptr)
        return;
    message->MakeEmpty();
    message->what = kDropTemplate;
    message->AddPointer("record", record);
}

int32 TrackTemplateBrowser::MessageReceived(CxMessage* message) {
    // Choosing or double-clicking a template has no effect of its own.
    if (message->what == kEvent || message->what == kSelected)
        return 0;
    return BrowserPanel::MessageReceived(message);
}
