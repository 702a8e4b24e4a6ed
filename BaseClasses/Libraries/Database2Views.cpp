// Database2: the record views of the browsers, their stored open groups and the selection marks.
#include "BaseClasses/Libraries/Database2.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "BaseClasses/Libraries/GeneratorMenus.h"
#include "BaseClasses/Libraries/RecordView.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"

namespace {

// One factory serves every Database2 in the process; it is atomic so that one thread can set it
// while another creates a view.
std::atomic<Database2::ViewFactory> sViewFactory{nullptr};

} // namespace

void Database2::SetViewFactory(ViewFactory factory) {
    sViewFactory.store(factory);
}

// Without a factory a plain RecordView is made. The library owns the view, so the returned pointer
// lasts until the next successful call replaces it.
RecordView* Database2::CreateView(int32 options, int32 code, Context* target) {
    ViewFactory factory = sViewFactory.load();
    std::unique_ptr<RecordView> made =
        factory != nullptr ? factory(this, options, code, target) : std::make_unique<RecordView>(this);
    // A factory may decline by returning null; the library then keeps the view it already had.
    if (made == nullptr)
        return nullptr;
    made->view_options = options;
    made->message_code = code;
    made->target = target;
    // A loader reads `view` under the lock to have it regrouped.
    CxAutoLock guard(lock.get());
    // The swap destroys the previous view while the lock is held, so a thread that reads `view`
    // under the lock meets the old view or the new one, never one half replaced.
    view = std::move(made);
    return view.get();
}

void Database2::RefreshViewLater() {
    CxAutoLock guard(lock.get());
    // Test and call share one hold of the lock, otherwise CreateView could replace the view
    // between them.
    if (guard.IsLocked() && view != nullptr)
        view->RegroupOnOwnThread();
}

// Rebuilds expanded_groups from the view groups and writes it to the message. A null message still
// refreshes the list; in states 1 and 2 the list ends up empty, since IsGroupExpanded answers
// those without it.
void Database2::SaveViewState(CxMessage* message) {
    expanded_groups.MakeEmpty();
    if (message != nullptr)
        message->AddInt32("state", forget_expanded_groups);
    if (forget_expanded_groups != 0)
        return;
    for (int32 i = 0; i < view_group_list.CountItems(); ++i) {
        const ViewGroup* group = view_group_list.ItemAt(i);
        if (group->expanded != 0)
            expanded_groups.AddItem(new CxString(group->path));
    }
    if (message == nullptr)
        return;
    for (int32 i = 0; i < expanded_groups.CountItems(); ++i)
        message->AddString("grp", expanded_groups.ItemAt(i)->Text());
}

void Database2::LoadViewState(const CxMessage* message) {
    if (message == nullptr)
        return;
    int32 state = 0;
    // 0 keeps the stored open groups, 1 starts every group closed, 2 open; anything else is taken as 0.
    if (message->FindInt32("state", &state) != 0 || state < 0 || state > 2)
        state = 0;
    forget_expanded_groups = state;
    if (state != 0)
        return;
    const char* text = nullptr;
    // FindString fails once the index passes the last stored "grp", which ends the loop;
    // kMaxStoredGroups bounds it for a message with more.
    for (int32 i = 0; i < kMaxStoredGroups && message->FindString("grp", &text, i) == 0; ++i) {
        if (text == nullptr)
            break;
        // Cuts to the same length as LibraryGroupKey; strnlen also stops the scan there on a
        // longer text.
        const size_t length = strnlen(text, kLibraryPathSize - 1);
        expanded_groups.AddItem(new CxString(std::string(text, length).c_str()));
    }
}

bool Database2::IsGroupExpanded(const char* path) const {
    if (forget_expanded_groups == 1)
        return false;
    if (forget_expanded_groups == 2)
        return true;
    if (path == nullptr)
        return false;
    // Paths are compared byte for byte, case included. The list holds text copies rather than
    // ViewGroup pointers, because GroupAndSort clears the view groups on each regrouping.
    for (int32 i = 0; i < expanded_groups.CountItems(); ++i) {
        if (std::strcmp(expanded_groups.ItemAt(i)->Text(), path) == 0)
            return true;
    }
    return false;
}

void Database2::CollectSelected(CxList* out) const {
    if (out == nullptr)
        return;
    out->MakeEmpty();
    for (int32 i = 0; i < record_list.CountItems(); ++i) {
        Record2* record = record_list.ItemAt(i);
        if (record->is_selected != 0)
            out->AddItem(record);
    }
}

// Changes the marks alone: no record becomes dirty and no listener is notified.
void Database2::SelectAll(bool selected) {
    for (int32 i = 0; i < record_list.CountItems(); ++i)
        record_list.ItemAt(i)->is_selected = selected ? 1 : 0;
}

void Database2::AddColumnKey(const char* key) {
    if (key == nullptr)
        return;
    // The lock spans the test and the insertion, so two threads adding the same key cannot both
    // find it absent.
    CxLockGuard guard(*lock);
    if (!column_keys.HasString(key))
        column_keys.AddItem(new CxString(key));
}

// Builds the items in column_keys order with "None" and "Any" in front. The "file" key is slotted
// in before the first key that sorts after it, so its place is alphabetical only as far as
// column_keys is sorted.
std::vector<GeneratorMenuItem> Database2::BuildKeyMenu(void* context, uint32 code, const char* current,
                                                       KeyMenuFlags flags) const {
    std::vector<GeneratorMenuItem> items;
    const auto add = [&](const char* key) {
        GeneratorMenuItem item;
        item.label = key;
        item.name = key;
        // With code 0 the items carry no message and serve as labels and marks only.
        if (code != 0) {
            auto message = std::make_shared<CxMessage>(code);
            message->AddPointer("context", context);
            message->AddString("name", key);
            item.message = std::move(message);
        }
        item.marked = current != nullptr && std::strcmp(current, key) == 0;
        items.push_back(std::move(item));
    };
    const auto separator = [&] {
        GeneratorMenuItem item;
        item.kind = GeneratorMenuItem::Kind::kSeparator;
        items.push_back(std::move(item));
    };
    if (flags.none) {
        add("None");
        separator();
    }
    if (flags.any) {
        add("Any");
        separator();
    }
    bool groupListed = false;
    bool filePlaced = !flags.file;
    for (int32 i = 0; i < column_keys.CountItems(); ++i) {
        const char* key = column_keys.ItemAt(i)->Text();
        // With keys "artist", "group", "name", the test first holds at "group", giving "artist",
        // "file", "group", "name".
        if (!filePlaced && CompareNoCase(key, "file") > 0) {
            add("file");
            filePlaced = true;
        }
        if (std::strcmp(key, "name") == 0 && !flags.name)
            continue;
        // "group" and "group2" share one entry: whichever comes first is listed and the other is
        // dropped.
        if (std::strcmp(key, "group") == 0 || std::strcmp(key, "group2") == 0) {
            if (groupListed)
                continue;
            groupListed = true;
        }
        if (flags.file && CompareNoCase(key, "file") == 0) {
            // The library's own "file" tag stands where the file key is placed.
            if (filePlaced)
                continue;
            filePlaced = true;
        }
        add(key);
    }
    // Reached when no key sorts after "file", or there are no keys.
    if (!filePlaced)
        add("file");
    const bool anyMarked =
        std::any_of(items.begin(), items.end(), [](const GeneratorMenuItem& item) { return item.marked; });
    if (items.empty()) {
        GeneratorMenuItem none;
        none.label = "<no items found>";
        items.push_back(std::move(none));
    } else if (!anyMarked) {
        // Nothing matched `current`, so the first real item takes the mark; separators are passed
        // over. With flags.none set, an unknown key therefore shows as "None".
        for (GeneratorMenuItem& item : items) {
            if (item.kind == GeneratorMenuItem::Kind::kItem) {
                item.marked = true;
                break;
            }
        }
    }
    return items;
}
