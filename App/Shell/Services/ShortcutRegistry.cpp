/*
 * Keeps focus groups and shortcut entries in two lists, finds the command for a key or MIDI note,
 * and saves and restores the assignments as a message. Entries must be registered before an
 * archive is read, because reading one only changes entries that already exist. FindByKey and
 * FindByMidiNote differ only in the test they give Lookup, which narrows the list by current group
 * and global flag and stops once the dispatcher has handled a command. Where several entries fit,
 * the one registered first is taken.
 */
#include "App/Shell/Services/ShortcutRegistry.h"

#include "CORVEX/UtilityKit/CxFile.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "Duolith/Windows/KeyState.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32 kEditGroup = FourCC("edit");
constexpr uint32 kBackspace = 8;
constexpr uint32 kDelete = 127;

// Backspace and Delete are one key for lookup.
bool SameKey(uint32 a, uint32 b) {
    return a == b || (a == kBackspace && b == kDelete) || (a == kDelete && b == kBackspace);
}

// Handing out the pointer itself lets Reset empty it and Get fill it again. A reference taken from
// Get before a Reset is invalid afterwards.
std::unique_ptr<ShortcutRegistry>& Instance() {
    static std::unique_ptr<ShortcutRegistry> registry;
    return registry;
}

// Stored keys of commands whose default key has since changed.
uint32 AdjustedKey(uint32 action, uint32 key) {
    // Applied only to keys read from an archive: a stored 'M' for this action becomes '-', while
    // another stored key is kept as it is.
    if (action == FourCC("2New") && key == 'M')
        return '-';
    if (action == FourCC("FLME") && key == 'F')
        return 'M';
    return key;
}

} // namespace

ShortcutRegistry& ShortcutRegistry::Get() {
    std::unique_ptr<ShortcutRegistry>& registry = Instance();
    if (!registry)
        registry = std::make_unique<ShortcutRegistry>();
    return *registry;
}

void ShortcutRegistry::Reset() {
    Instance().reset();
}

void ShortcutRegistry::AddFocusGroup(uint32 id, const char* name) {
    auto* entry = new FocusGroupEntry;
    entry->id = id;
    entry->name = name;
    mGroups.AddItem(entry);
}

bool ShortcutRegistry::SetFocusGroup(uint32 id) {
    if (id == mCurrentGroup)
        return false;
    const int32 count = mGroups.CountItems();
    if (id == kNextFocusGroup && count > 0) {
        // Wraps at the end: with three groups and the last one current, (2 + 1) % 3 gives 0. If
        // that is the edit group, one more step is taken the same way.
        int32 next = (mCurrentIndex + 1) % count;
        if (mGroups.ItemAt(next)->id == kEditGroup)
            next = (next + 1) % count;
        id = mGroups.ItemAt(next)->id;
    }
    mCurrentGroup = id;
    // An id that is not registered still becomes current, with index 0, so a later step to the
    // next group counts from the first one.
    mCurrentIndex = 0;
    for (int32 i = 0; i < count; ++i) {
        if (mGroups.ItemAt(i)->id == id) {
            mCurrentIndex = i;
            break;
        }
    }
    return true;
}

const char* ShortcutRegistry::GetFocusGroupName(uint32 id) const {
    for (int32 i = 0; i < mGroups.CountItems(); ++i) {
        if (mGroups.ItemAt(i)->id == id)
            return mGroups.ItemAt(i)->name.Text();
    }
    return "Global";
}

void ShortcutRegistry::AddShortcut(uint32 focusGroup, uint32 action, bool global, const char* name,
                                   uint32 key, uint32 modifiers, uint32 midiNote) {
    auto* entry = new ShortcutEntry;
    entry->focusGroup = focusGroup;
    entry->action = action;
    entry->global = global ? 1 : 0;
    entry->name = name;
    entry->key = key;
    entry->modifiers = modifiers;
    entry->midiNote = midiNote;
    // The list takes ownership. Duplicates are not looked for, and the position in the list
    // decides which of two fitting entries is found first.
    mShortcuts.AddItem(entry);
}

bool ShortcutRegistry::Dispatch(const ShortcutEntry& entry) {
    // Without a dispatcher the command counts as not handled, so Lookup goes on to its later
    // passes.
    return mDispatcher ? mDispatcher(entry.focusGroup, entry.action) : false;
}

void ShortcutRegistry::Lookup(const std::function<bool(const ShortcutEntry&)>& matches) {
    // The current group's own entries, then its global ones: a pass ends at its first match, and the
    // lookup ends when that command was handled.
    for (int32 global = 0; global <= 1; ++global) {
        for (int32 i = 0; i < mShortcuts.CountItems(); ++i) {
            const ShortcutEntry& entry = *mShortcuts.ItemAt(i);
            if (entry.focusGroup != mCurrentGroup || entry.global != global || !matches(entry))
                continue;
            if (Dispatch(entry))
                return;
            // The command was declined, so this pass ends without trying its other matches. After
            // the group's own entries come its global ones, then the loop below.
            break;
        }
    }
    // The last pass covers the global entries of all groups, the current one included. Its first
    // match ends the lookup, handled or not.
    for (int32 i = 0; i < mShortcuts.CountItems(); ++i) {
        const ShortcutEntry& entry = *mShortcuts.ItemAt(i);
        if (entry.global == 1 && matches(entry)) {
            Dispatch(entry);
            return;
        }
    }
}

void ShortcutRegistry::FindByKey(uint32 key, uint32 modifiers) {
    // Drops bits other than Shift, Ctrl, Alt and Option: 0x12 becomes 2, which fits an entry for
    // Ctrl. The entry's own modifiers are compared unmasked, so they must hold only these four
    // bits.
    modifiers &= kShortcutModifierMask;
    Lookup([key, modifiers](const ShortcutEntry& entry) {
        return SameKey(entry.key, key) && entry.modifiers == modifiers;
    });
}

void ShortcutRegistry::FindByMidiNote(uint32 note) {
    Lookup([note](const ShortcutEntry& entry) { return entry.midiNote == note; });
}

CxString ShortcutRegistry::GetShortcutText(const ShortcutEntry& entry) const {
    if (entry.key == 0 && entry.modifiers == 0 && entry.midiNote == 0)
        return CxString("<Unassigned>");
    struct Modifier {
        uint32 bit;
        const char* name;
    };
    // Fixes the order of the names whatever the bit values are: modifiers 3 gives Ctrl+Shift, not
    // Shift+Ctrl.
    static constexpr Modifier kOrder[] = {{kShortcutOption, "Option"},
                                          {kShortcutCtrl, "Ctrl"},
                                          {kShortcutAlt, "Alt"},
                                          {kShortcutShift, "Shift"}};
    std::string text;
    for (const Modifier& modifier : kOrder) {
        if ((entry.modifiers & modifier.bit) == 0)
            continue;
        if (!text.empty())
            text += '+';
        text += modifier.name;
    }
    if (!text.empty())
        text += '+';
    char name[kKeyNameSize];
    GetKeyName(int32(entry.key), name);
    text += name;
    return CxString(text.c_str());
}

CxString ShortcutRegistry::CheckConflict(uint32 focusGroup, uint32 key, uint32 modifiers) const {
    auto first = [&](auto&& condition) -> const ShortcutEntry* {
        for (int32 i = 0; i < mShortcuts.CountItems(); ++i) {
            const ShortcutEntry* entry = mShortcuts.ItemAt(i);
            if (entry->key == key && entry->modifiers == modifiers && condition(*entry))
                return entry;
        }
        return nullptr;
    };
    if (first([&](const ShortcutEntry& e) { return e.focusGroup == focusGroup && e.global == 0; }))
        return CxString("Shortcut already exists in same focus group!");
    if (first([&](const ShortcutEntry& e) { return e.focusGroup == focusGroup && e.global == 1; }))
        return CxString("Global shortcut already exists in same focus group!");
    // Global entries of the same group were ruled out above, so the group named here is a
    // different one. A non-global entry of another group is no conflict.
    if (const ShortcutEntry* global = first([](const ShortcutEntry& e) { return e.global == 1; })) {
        std::string text = std::string("Shortcut already exists globally in '") +
                           GetFocusGroupName(global->focusGroup) + "'!";
        return CxString(text.c_str());
    }
    return CxString();
}

void ShortcutRegistry::ArchiveTo(CxMessage* message) const {
    // Each entry adds one value to all six fields, so an index means the same entry in each of
    // them. Leaving a value out would shift those of the later entries.
    for (int32 i = 0; i < mShortcuts.CountItems(); ++i) {
        const ShortcutEntry& entry = *mShortcuts.ItemAt(i);
        message->AddInt32("focusID", int32(entry.focusGroup));
        message->AddInt32("actionID", int32(entry.action));
        message->AddInt32("global", entry.global);
        message->AddInt32("key", int32(entry.key));
        message->AddInt32("modi", int32(entry.modifiers));
        message->AddInt32("midi", int32(entry.midiNote));
    }
}

ShortcutEntry* ShortcutRegistry::Find(uint32 focusGroup, uint32 action) const {
    for (int32 i = 0; i < mShortcuts.CountItems(); ++i) {
        ShortcutEntry* entry = mShortcuts.ItemAt(i);
        if (entry->focusGroup == focusGroup && entry->action == action)
            return entry;
    }
    return nullptr;
}

void ShortcutRegistry::UnarchiveFrom(const CxMessage& message) {
    int32 focus = 0;
    // The first index without a focusID ends the loop, even if other fields hold more values.
    for (int32 i = 0; message.FindInt32("focusID", &focus, i) == kCxOk; ++i) {
        int32 action = 0, global = 0, key = 0, modifiers = 0, midi = 0;
        // A hand-made archive may lack values of some index: such an index is not applied.
        if (message.FindInt32("actionID", &action, i) != kCxOk ||
            message.FindInt32("global", &global, i) != kCxOk || message.FindInt32("key", &key, i) != kCxOk ||
            message.FindInt32("modi", &modifiers, i) != kCxOk || message.FindInt32("midi", &midi, i) != kCxOk)
            continue;
        ShortcutEntry* entry = Find(uint32(focus), uint32(action));
        if (entry == nullptr)
            continue;
        entry->key = AdjustedKey(entry->action, uint32(key));
        entry->modifiers = uint32(modifiers);
        entry->midiNote = uint32(midi);
        entry->global = global;
    }
}

int32 ShortcutRegistry::ExportToFile(const char* path) const {
    CxMessage archive(0);
    ArchiveTo(&archive);
    const uint32 size = archive.FlattenedSize();
    // The extra byte keeps the buffer from being empty; only size bytes are written to the file.
    std::vector<uint8> image(size_t(size) + 1, 0);
    if (archive.Flatten(image.data(), size) != kCxOk)
        return -1;
    return WriteFileAtomically(path, image.data(), size) == int64(size) ? 0 : -1;
}

int32 ShortcutRegistry::ImportFromFile(const char* path) {
    CxFile file(path, kCxFileReadOnly);
    if (file.InitCheck() != kCxOk || !file.IsFile())
        return -1;
    const int64 size = file.GetSize();
    if (size <= 0 || size > kMaxFileSize)
        return -1;
    void* block = nullptr;
    int64 got = -1;
    CxMessage archive;
    // The byte count must equal the size measured before, and the limit above keeps it within
    // uint32. The whole archive is parsed before an entry is touched.
    const bool read =
        file.ReadAll(&block, &got) == kCxOk && got == size && archive.Unflatten(block, uint32(got)) == kCxOk;
    // Runs after a failure too; block starts as null, which free accepts.
    std::free(block);
    if (!read)
        return -1;
    UnarchiveFrom(archive);
    return 0;
}
