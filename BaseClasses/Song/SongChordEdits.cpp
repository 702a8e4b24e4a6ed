// Chords written into the master track as new chord sections.

#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32 kPlacementGrid = 32;
constexpr int32 kLengthWithoutChordLength = 1024;

SongFragment* NewSection(const Chord& chord, int32 length, const SongFragment& line) {
    auto* section = new SongFragment();
    char name[SongFragment::kNameSize] = {};
    line.NextFreeChildName(name);
    section->SetName(name);
    section->chord = Chord::ChordCopy(&chord);
    section->chord.length = chord.length;
    section->length = length;
    return section;
}

} // namespace

void Song::InsertChordsAt(int32 tick, const CxList& chords) {
    if (chords.CountItems() == 0)
        return;
    tick = std::max(tick, 0);
    UpdateStructure();
    if (tick >= root->length)
        return;
    SongFragment* at = root->FindAt(tick, -1);
    SongFragment* line = at;
    while (line != nullptr && line->level > SongFragment::kLineLevel)
        line = line->parent;
    if (line == nullptr || line->level != SongFragment::kLineLevel || line->IsReference())
        return;
    root->ClearSelection();

    const int64 lineStart = line->position;
    const int64 lineEnd = lineStart + std::max(line->length, 0);
    const int64 from = std::max<int64>(int64(tick) / kPlacementGrid * kPlacementGrid, lineStart);

    // The new sections over [from, to), cut at the line's end.
    std::vector<SongFragment*> placed;
    int64 pos = from;
    for (int32 i = 0; i < chords.CountItems() && pos < lineEnd; ++i) {
        const auto* chord = static_cast<const Chord*>(chords.ItemAt(i));
        if (chord == nullptr)
            continue;
        const int64 wanted = chord->length > 0 ? chord->length : kLengthWithoutChordLength;
        const int64 length = std::min(wanted, lineEnd - pos);
        placed.push_back(NewSection(*chord, int32(length), *line));
        pos += length;
    }
    const int64 to = pos;

    // The old sections before, across and after the span; what lies wholly inside it leaves the tree.
    std::vector<SongFragment*> before;
    std::vector<SongFragment*> after;
    int64 start = lineStart;
    while (line->CountChildren() > 0) {
        SongFragment* child = line->ChildAt(0);
        line->RemoveChild(child);
        const int64 end = start + std::max(child->length, 0);
        if (end <= from) {
            before.push_back(child);
        } else if (start >= to) {
            after.push_back(child);
        } else if (start < from) {
            // Crossing the span's start: the head stays; a tail past the span becomes a copy of it.
            if (end > to) {
                SongFragment* tail = NewSection(child->chord, int32(end - to), *line);
                tail->scale = child->scale;
                after.push_back(tail);
            }
            child->length = int32(from - start);
            before.push_back(child);
        } else if (end > to) {
            child->length = int32(end - to);
            after.push_back(child);
        } else {
            DetachFragment(child);
        }
        start = end;
    }
    for (SongFragment* child : before)
        line->AddChild(child);
    for (SongFragment* child : placed)
        line->AddChild(child);
    for (SongFragment* child : after)
        line->AddChild(child);
    InvalidateAll();
    UpdateStructure();
}
