/*
 * Keeps a bounded list of texts in step with the parent's shared preferences. Add and MenuItems
 * reload the stored form before using it, so entries written by another history of the same name
 * are seen. Public methods that touch the entries take the mutex, while LoadLocked expects it to
 * be held already. MenuItems lists the entries in reverse below a title, and EntryForMenuIndex
 * undoes that mapping.
 */
#include "Duolith/Widgets/TextHistory.h"

#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/Utf8Text.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kRecentField = "recent";

} // namespace

TextHistory::TextHistory(const char* name, Context* parent) : Context(name, parent) {
    // Only the shared form is stored: the context's own nested message would be a second copy.
    skipPreferences = true;
}

TextHistory::~TextHistory() = default;

void TextHistory::Load() {
    std::lock_guard guard(mMutex);
    LoadLocked();
}

// Call with mMutex held: a std::mutex cannot be locked twice by one thread, so Add and MenuItems
// use this instead of Load.
void TextHistory::LoadLocked() {
    mEntries.clear();
    CxMessage stored;
    LoadSharedPreferences(&stored);
    for (int32 index = 0; index < mMaximum; ++index) {
        const char* text = nullptr;
        // The first missing value ends the list; an empty preference message simply leaves no
        // entries.
        if (stored.FindString(kRecentField, &text, index) != kCxOk || text == nullptr)
            break;
        const int32 length = int32(std::min<size_t>(std::strlen(text), size_t(INT32_MAX)));
        CxString entry;
        entry.SetTo(text, Utf8Text::CutLength(text, length, kMaximumEntryBytes));
        mEntries.push_back(entry);
    }
}

void TextHistory::Add(const char* text) {
    const CxString added(text);
    std::lock_guard guard(mMutex);
    LoadLocked();
    // A known text neither moves to the newest place nor causes a write.
    if (std::find(mEntries.begin(), mEntries.end(), added) != mEntries.end())
        return;
    mEntries.push_back(added);
    // With 15 entries stored, a new one makes 16 and the entry at the front, the oldest, is
    // dropped.
    while (int32(mEntries.size()) > mMaximum)
        mEntries.erase(mEntries.begin());
    CxMessage stored;
    // Starting from the stored message carries its other fields along. The old values are removed
    // first because AddString appends to a field.
    LoadSharedPreferences(&stored);
    stored.RemoveName(kRecentField);
    for (const CxString& entry : mEntries)
        stored.AddString(kRecentField, entry);
    StoreSharedPreferences(&stored);
}

std::vector<CxString> TextHistory::Entries() {
    std::lock_guard guard(mMutex);
    return mEntries;
}

std::vector<CxString> TextHistory::MenuItems() {
    std::lock_guard guard(mMutex);
    LoadLocked();
    std::vector<CxString> items{CxString(kMenuTitle)};
    for (auto entry = mEntries.rbegin(); entry != mEntries.rend(); ++entry)
        items.push_back(*entry);
    return items;
}

const char* TextHistory::EntryForMenuIndex(int32 index) {
    std::lock_guard guard(mMutex);
    const int32 count = int32(mEntries.size());
    if (index < 1 || index > count)
        return nullptr;
    // Menu index 1 is the last element: with three entries, index 1 reads mEntries[2] and index 3
    // reads mEntries[0]. The pointer refers to the entry itself, so Add and MenuItems, which
    // reload, end its validity too.
    return mEntries[size_t(count - index)].Text();
}

const char* TextHistory::ShowMenu(CxPoint point, UIWindow* window) {
    // MenuItems has released the mutex by the time it returns, so the lock is not held while the
    // menu is open and EntryForMenuIndex can take it afterwards.
    const std::vector<CxString> items = MenuItems();
    UIMenu menu;
    // Items made one by one: an entry's text is shown as it is, never read as an item string.
    auto* title = new UIMenuItem(kMenuTitle, uint32(0), 0, 0);
    title->SetEnabled(false);
    menu.AddItem(title);
    for (size_t i = 1; i < items.size(); ++i)
        menu.AddItem(new UIMenuItem(items[i].Text(), uint32(0), 0, 0));
    const CxPoint screen = window != nullptr ? window->ConvertToScreen(point) : point;
    UIMenuItem* chosen = menu.Go(screen, window);
    // No choice gives -1 and the title is item 0; both end as null.
    const int32 index = chosen != nullptr ? menu.IndexOf(chosen) : -1;
    return index >= 1 ? EntryForMenuIndex(index) : nullptr;
}
