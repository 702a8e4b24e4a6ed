/*
 * Maintains a tree of song fragments: it links children to parents, names and colours them, turns
 * nodes into paths and back, and searches, selects and prints subtrees. Insertions follow one
 * order: the child enters the list, Attach then sets its parent, level and song, and the colour
 * rules run last because they read that level and the new child count. Recursive walks carry the
 * current node as an argument, and null stands for the fragment they were called on. Tick searches
 * use the positions and lengths stored in the nodes, and the faster one also relies on the child
 * count recorded by the song's layout.
 */
#include "BaseClasses/Song/SongFragment.h"

#include "BaseClasses/Song/SongFragmentList.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "CORVEX/UtilityKit/CxColor.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <cstdio>
#include <cstring>
#include <string_view>

SongFragment::SongFragment() {
    // The two arrays have no initialisers in the class, so without this a new fragment's name
    // would be read uninitialised by IsReference and strcmp.
    std::memset(name, 0, sizeof(name));
    std::memset(parentName, 0, sizeof(parentName));
}

// Each delete runs this destructor again one level down, so the whole subtree goes. Nothing here
// takes the fragment out of its parent's list: call RemoveChild before deleting an attached
// fragment, or the parent keeps a dangling pointer and deletes it again.
SongFragment::~SongFragment() {
    if (children) {
        for (int32 i = 0; i < children->CountItems(); ++i)
            delete children->ItemAt(i);
        children->MakeEmpty();
    }
}

// Counts the bytes to keep first, then moves them in one go and terminates. A null source gives an
// empty name, while a null target or a capacity below 1 writes nothing.
void SongFragment::CopyName(char* target, int32 capacity, const char* source) {
    if (target == nullptr || capacity < 1)
        return;
    int32 count = 0;
    if (source != nullptr) {
        while (count < capacity - 1 && source[count] != '\0') {
            const uint8 c = uint8(source[count]);
            if (c < 0x20 || c == 0x7F)
                break;
            ++count;
        }
        // A cut inside a UTF-8 character drops the character's first bytes too.
        if (count == capacity - 1 && source[count] != '\0') {
            // Steps back over continuation bytes (10xxxxxx) to the lead byte of the last character
            // and compares the bytes kept with the number that lead byte calls for. With capacity
            // 4 and "ab" followed by the bytes E2 82 AC, count is 3, the lead E2 needs 3 bytes but
            // only 1 fits, so count falls to 2 and the result is "ab".
            int32 lead = count;
            while (lead > 0 && (uint8(source[lead - 1]) & 0xC0) == 0x80)
                --lead;
            if (lead > 0 && uint8(source[lead - 1]) >= 0xC0) {
                const uint8 first = uint8(source[lead - 1]);
                const int32 needed = first >= 0xF0 ? 4 : (first >= 0xE0 ? 3 : 2);
                if (count - (lead - 1) < needed)
                    count = lead - 1;
            }
        }
        // memmove rather than memcpy, so a source that overlaps the target, such as the fragment's
        // own name, is still copied correctly.
        std::memmove(target, source, size_t(count));
    }
    target[count] = '\0';
}

void SongFragment::SetName(const char* text) {
    CopyName(name, kNameSize, text);
}

SongFragmentList& SongFragment::EnsureChildren() {
    if (!children)
        children = std::make_unique<SongFragmentList>();
    return *children;
}

int32 SongFragment::CountChildren() const {
    return children ? children->CountItems() : 0;
}

SongFragment* SongFragment::ChildAt(int32 index) const {
    return children ? children->ItemAt(index) : nullptr;
}

int32 SongFragment::IndexOfChild(const SongFragment* child) const {
    return children ? children->IndexOf(child) : -1;
}

void SongFragment::AddChild(SongFragment* child) {
    if (child == nullptr)
        return;
    EnsureChildren().AddItem(child);
    Attach(child);
}

void SongFragment::InsertChildBefore(SongFragment* child, const SongFragment* anchor) {
    if (child == nullptr)
        return;
    SongFragmentList& list = EnsureChildren();
    const int32 index = list.IndexOf(anchor);
    // The index was looked up before the child went in, so it is still the anchor's own slot, and
    // the anchor moves up by one.
    list.AddItem(child, index < 0 ? list.CountItems() : index);
    Attach(child);
}

void SongFragment::InsertChildAfter(SongFragment* child, const SongFragment* anchor) {
    if (child == nullptr)
        return;
    SongFragmentList& list = EnsureChildren();
    const int32 index = list.IndexOf(anchor);
    // A missing anchor gives -1, so index + 1 is 0 and the child becomes the first, with no
    // separate case.
    list.AddItem(child, index + 1);
    Attach(child);
}

// The child's parent, level and song stay as they were, so a parent pointer alone does not prove
// membership; Holds checks the list for that reason.
bool SongFragment::RemoveChild(SongFragment* child) {
    return children && children->RemoveItem(child);
}

// Expects the child to be in the list already. Only the child's own level and song are written;
// nodes below it keep theirs.
void SongFragment::Attach(SongFragment* child, bool deriveColor) {
    child->parent = this;
    child->level = level + 1;
    child->song = song;
    if (deriveColor)
        ApplyColorRules(child);
}

uint32 SongFragment::DrawColor() {
    uint8 red = 0;
    uint8 green = 0;
    uint8 blue = 0;
    // The step 39 shares no factor with 256, so all 256 hues come up before one repeats. From 0
    // the hues run 0, 39, 78 and on to 234, then 273 wraps to 17.
    HsvToRgb(uint8(hueCounter & 0xFF), kColorSaturation, kColorValue, red, green, blue);
    hueCounter += kHueStep;
    return MakeColor(0xFF, red, green, blue);
}

void SongFragment::ApplyColorRules(SongFragment* child) {
    // Zero marks a colour not chosen yet, so a colour that is already set survives being attached
    // again.
    if (child->color != 0)
        return;
    if (child->level == kLineLevel) {
        // This node is the line's part.
        if (color == 0 && parent != nullptr)
            color = parent->DrawColor();
        // The line is already counted here, so an even count means the second, fourth and so on,
        // which get the tint. This agrees with the odd zero-based indexes tinted further down when
        // lines are appended in order.
        child->color = color;
        // A part not yet in a tree has no colour to give: the layout colours the line later.
        if (child->color != 0 && CountChildren() % 2 == 0)
            child->color = BlendColor(child->color, kLineTint);
    } else if (child->level == kPartLevel) {
        if (parent != nullptr) {
            child->color = parent->DrawColor();
            for (int32 i = 0; i < child->CountChildren(); ++i) {
                SongFragment* line = child->ChildAt(i);
                line->color = i % 2 == 1 ? BlendColor(child->color, kLineTint) : child->color;
            }
        } else {
            // Below the root: the song's layout colours the part and its lines later.
            for (int32 i = 0; i < child->CountChildren(); ++i)
                child->ChildAt(i)->color = 0;
        }
    }
}

bool SongFragment::HasChildNamed(const char* text) const {
    if (text == nullptr)
        return false;
    for (int32 i = 0; i < CountChildren(); ++i) {
        if (std::strcmp(ChildAt(i)->name, text) == 0)
            return true;
    }
    return false;
}

void SongFragment::NextFreeChildName(char* out, int32 capacity) const {
    if (out == nullptr || capacity < 1 || level >= kSectionLevel)
        return;
    char candidate[kNameSize];
    // Letters are tried first under a line; when all 26 are taken, control falls through to the
    // numbered form with "A%d".
    if (level == kLineLevel) {
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            candidate[0] = letter;
            candidate[1] = '\0';
            if (!HasChildNamed(candidate)) {
                CopyName(out, capacity, candidate);
                return;
            }
        }
    }
    const char* format = level == kRootLevel ? "Part %d" : (level == kPartLevel ? "Line %d" : "A%d");
    // The children hold at most CountChildren() names, so one of the first count + 1 numbers is free.
    for (int32 number = 1; number <= CountChildren() + 1; ++number) {
        std::snprintf(candidate, sizeof(candidate), format, int(number));
        if (!HasChildNamed(candidate)) {
            CopyName(out, capacity, candidate);
            return;
        }
    }
}

void SongFragment::RenumberChildren() {
    for (int32 i = 0; i < CountChildren(); ++i) {
        SongFragment* child = ChildAt(i);
        // A reference's name says which fragment it stands for, so overwriting it would break the
        // link. It still uses up an index: a part, a reference and a part become "Part 1", the
        // unchanged reference and "Part 3".
        if (child->IsReference())
            continue;
        if (level == kRootLevel)
            std::snprintf(child->name, sizeof(child->name), "Part %d", int(i + 1));
        else if (level == kPartLevel)
            std::snprintf(child->name, sizeof(child->name), "Line %d", int(i + 1));
        else if (i < 26)
            std::snprintf(child->name, sizeof(child->name), "%c", char('A' + i));
        else
            // Past Z the letters would leave the alphabet: A1, A2, ... as NextFreeChildName counts on.
            std::snprintf(child->name, sizeof(child->name), "A%d", int(i - 25));
    }
}

CxString& SongFragment::GetPath(CxString& out) const {
    if (parent == nullptr) {
        out.SetTo("/");
        return out;
    }
    // Filled from this node upwards and read backwards to get root-first order. The eight slots
    // bound the walk; on a deeper chain the nodes nearest the root are the ones left out.
    const SongFragment* chain[8];
    int32 depth = 0;
    for (const SongFragment* node = this; node->parent != nullptr; node = node->parent) {
        if (depth == 8)
            break;
        chain[depth++] = node;
    }
    out.SetTo("");
    for (int32 i = depth - 1; i >= 0; --i) {
        out += "/";
        out += chain[i]->name;
    }
    return out;
}

SongFragment* SongFragment::FindByPath(const char* path) {
    if (path == nullptr)
        return nullptr;
    // strnlen bounds the read at kMaxPathLength even when no terminator comes earlier.
    std::string_view rest(path, strnlen(path, size_t(kMaxPathLength)));
    if (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    SongFragment* node = this;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        SongFragment* found = nullptr;
        for (int32 i = 0; i < node->CountChildren() && found == nullptr; ++i) {
            SongFragment* child = node->ChildAt(i);
            if (component == std::string_view(child->name))
                found = child;
        }
        if (found == nullptr)
            return nullptr;
        node = found;
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return node;
}

CxString& SongFragment::GetDisplayPath(CxString& out) const {
    const SongFragment* chain[8];
    int32 depth = 0;
    // Unlike GetPath, this includes the root, as the loop stops at a null node and not at a node
    // without a parent.
    for (const SongFragment* node = this; node != nullptr && depth < 8; node = node->parent)
        chain[depth++] = node;
    out.SetTo("");
    for (int32 i = depth - 1; i >= 0; --i) {
        out += chain[i]->name;
        if (i > 0)
            out += "\xE2\x96\xB8";
    }
    return out;
}

// Compares addresses only and never dereferences the target, so a null target just searches the
// whole subtree and gives null.
SongFragment* SongFragment::FindInSubtree(const SongFragment* target, SongFragment* node) {
    if (node == nullptr)
        node = this;
    if (node == target)
        return node;
    for (int32 i = 0; i < node->CountChildren(); ++i) {
        if (SongFragment* found = FindInSubtree(target, node->ChildAt(i)))
            return found;
    }
    return nullptr;
}

// The target must be null or a live fragment, since its parent is read. A yes is usually found
// within a few steps up; a no always costs the full subtree search, because reaching the top
// without meeting this fragment also ends in the fallback.
bool SongFragment::Holds(const SongFragment* target) {
    // A removed child keeps its parent, so each step up is checked against the parent's children; a
    // damaged chain (a cycle, a parent not holding its child) falls back to the search.
    constexpr int32 kDeepest = 256;
    const SongFragment* node = target;
    for (int32 depth = 0; node != nullptr && depth < kDeepest; ++depth) {
        if (node == this)
            return true;
        const SongFragment* up = node->parent;
        // Membership is tested before stepping up; otherwise a fragment already removed from the
        // tree would still count as held.
        if (up == nullptr || up->children == nullptr || !up->children->HasItem(node))
            break;
        node = up;
    }
    return target != nullptr && FindInSubtree(target) != nullptr;
}

SongFragment* SongFragment::FindByName(const char* text, SongFragment* node) {
    if (node == nullptr)
        node = this;
    if (text == nullptr)
        return nullptr;
    if (std::strcmp(node->name, text) == 0)
        return node;
    for (int32 i = 0; i < node->CountChildren(); ++i) {
        if (SongFragment* found = FindByName(text, node->ChildAt(i)))
            return found;
    }
    return nullptr;
}

void SongFragment::CollectByLevel(CxList& out, int32 lowestLevel, int32 highestLevel, bool includeReferences,
                                  SongFragment* node) {
    if (node == nullptr)
        node = this;
    // Both level bounds are inclusive, and matches are appended to whatever the list already
    // holds. A skipped reference does not end the walk: its children are still visited and may be
    // collected.
    if (node->level >= lowestLevel && node->level <= highestLevel &&
        (includeReferences || node->IsNotReference()))
        out.AddItem(node);
    for (int32 i = 0; i < node->CountChildren(); ++i)
        CollectByLevel(out, lowestLevel, highestLevel, includeReferences, node->ChildAt(i));
}

void SongFragment::CollectSelected(CxList& out, int32 lowestLevel, int32 highestLevel, bool includeReferences,
                                   SongFragment* node) {
    if (node == nullptr)
        node = this;
    if (node->selected != 0 && node->level >= lowestLevel && node->level <= highestLevel &&
        (includeReferences || node->IsNotReference()))
        out.AddItem(node);
    for (int32 i = 0; i < node->CountChildren(); ++i)
        CollectSelected(out, lowestLevel, highestLevel, includeReferences, node->ChildAt(i));
}

void SongFragment::ForEach(const std::function<void(SongFragment*)>& callback, SongFragment* node) {
    if (!callback)
        return;
    if (node == nullptr)
        node = this;
    // Runs before the children are read, so the callback may change the node's child list, but it
    // must not delete the node, which is used again right after.
    callback(node);
    for (int32 i = 0; i < node->CountChildren(); ++i)
        ForEach(callback, node->ChildAt(i));
}

SongFragment* SongFragment::FindAt(int32 tick, int32 wantedLevel) {
    // The end is exclusive and summed in 64 bits, so a fragment near the top of the tick range
    // does not overflow. Position 0 with length 256 holds ticks 0 to 255.
    if (tick < position || int64(tick) >= int64(position) + length)
        return nullptr;
    if (wantedLevel >= 0 && wantedLevel == level)
        return this;
    SongFragment* result = this;
    for (int32 i = 0; i < CountChildren(); ++i) {
        // No early exit: where children overlap, the last one holding the tick wins. If no child
        // holds it, this node is the answer, even when its level is not the wanted one.
        if (SongFragment* found = ChildAt(i)->FindAt(tick, wantedLevel))
            result = found;
    }
    return result;
}

SongFragment* SongFragment::FindAtLaidOut(int32 tick, int32 wantedLevel, int64* steps) {
    if (tick < position || int64(tick) >= int64(position) + length)
        return nullptr;
    if (wantedLevel >= 0 && wantedLevel == level)
        return this;
    const int32 count = CountChildren();
    // The recorded count starts at -1, which no real count equals, so a node never laid out takes
    // the plain walk. Adding a child to a laid-out node also makes the counts differ until the
    // next layout.
    if (count != laidOutChildren) {
        SongFragment* result = this;
        for (int32 i = 0; i < count; ++i) {
            if (steps != nullptr)
                ++*steps;
            if (SongFragment* found = ChildAt(i)->FindAtLaidOut(tick, wantedLevel, steps))
                result = found;
        }
        return result;
    }
    // End to end in order, a child ends where the next begins: only the last child that starts at or
    // before the tick can hold it, and the children after it start beyond it.
    int32 low = 0;
    int32 high = count;
    // Children below low start at or before the tick and those from high on start after it. With
    // starts 0, 1024, 2048 and tick 1500, middle 1 sets low to 2, middle 2 sets high to 2, and
    // child low - 1 = 1 is the candidate.
    while (low < high) {
        const int32 middle = low + (high - low) / 2;
        if (steps != nullptr)
            ++*steps;
        if (ChildAt(middle)->position <= tick)
            low = middle + 1;
        else
            high = middle;
    }
    // The tick lies before the first child, or there are no children, so this node itself is the
    // deepest holder.
    if (low == 0)
        return this;
    SongFragment* found = ChildAt(low - 1)->FindAtLaidOut(tick, wantedLevel, steps);
    // The candidate may end before the tick, for instance when this node is longer than its
    // children together; the answer is then this node, as in FindAt.
    return found != nullptr ? found : this;
}

int32 SongFragment::ContentLength() const {
    if (!children)
        return length;
    int64 sum = 0;
    for (int32 i = 0; i < CountChildren(); ++i) {
        const SongFragment* child = ChildAt(i);
        // A reference is not descended into; its stored length counts even if its copied children
        // add up to something else.
        sum += child->IsReference() ? child->length : child->ContentLength();
    }
    // The 64-bit sum is clamped, so very long content gives INT32_MAX instead of wrapping to a
    // negative length.
    return sum > INT32_MAX ? INT32_MAX : int32(sum);
}

void SongFragment::ClearSelection(SongFragment* node) {
    ForEach([](SongFragment* each) { each->selected = 0; }, node);
}

void SongFragment::SelectAll(SongFragment* node) {
    ForEach([](SongFragment* each) { each->selected = 1; }, node);
}

void SongFragment::SelectRange(int32 from, int32 to, SongFragment* node) {
    ForEach(
        [from, to](SongFragment* each) {
            // Touching ends do not count: for the range 256 to 512, a fragment covering 0 to 256
            // and one starting at 512 both stay out. Nodes outside the range keep their flag, so
            // call ClearSelection first for a fresh selection.
            if (int64(each->position) + each->length > from && each->position < to)
                each->selected = 1;
        },
        node);
}

void SongFragment::DumpTree(CxString& out, int32 depth) const {
    for (int32 i = 0; i < depth; ++i)
        out += "  ";
    // The name takes at most 127 bytes, and the 96 extra bytes leave room for the fixed text and
    // the three numbers at their widest.
    char line[kNameSize + 96];
    // Shifting by 8 divides by the 256 ticks of a beat, rounding down: position 1024 prints as 4,
    // and a length of 300 prints as 1.
    std::snprintf(line, sizeof(line), "%s (pos=%d, len=%d, color=0x%X)\n", name, int(position >> 8),
                  int(length >> 8), unsigned(color));
    out += line;
    for (int32 i = 0; i < CountChildren(); ++i)
        ChildAt(i)->DumpTree(out, depth + 1);
}
