// Structure edits of the fragment tree: splitting, deep copies, making a repeat independent and
// rescaling lines to a new number of beats per bar.

#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongFragmentList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A fragment that leaves the tree goes to its song's detached list, so its address is not reused while
// the song lives; outside a song nothing else can know it.
void Discard(SongFragment* fragment, Song* song) {
    if (song != nullptr)
        song->DetachFragment(fragment);
    else
        delete fragment;
}

int32 ScaleTick(int64 tick, int32 oldBeats, int32 newBeats) {
    const int64 scaled = tick * newBeats / oldBeats;
    return SnapTimeRound(int32(std::clamp<int64>(scaled, INT32_MIN / 2, INT32_MAX / 2)), kTicksPerBeat);
}

// Reference names inside a copy of a repeat are cleared, so the layout gives them names of their own.
void ClearReferenceNames(SongFragment& node) {
    for (int32 i = 0; i < node.CountChildren(); ++i) {
        SongFragment* child = node.ChildAt(i);
        if (child->IsReference())
            child->name[0] = '\0';
        ClearReferenceNames(*child);
    }
}

} // namespace

void SongFragment::CopyMembers(const SongFragment& source) {
    if (&source == this)
        return;
    std::memcpy(name, source.name, sizeof(name));
    std::memcpy(parentName, source.parentName, sizeof(parentName));
    parent = source.parent;
    level = source.level;
    song = source.song;
    selected = source.selected;
    displayFlag = source.displayFlag;
    collapsed = source.collapsed;
    scale = source.scale;
    tempo = source.tempo;
    beatsPerBar = source.beatsPerBar;
    length = source.length;
    position = source.position;
    color = source.color;
    hueCounter = source.hueCounter;
    chord = source.chord;
    chordNotation = source.chordNotation;
    voiceLeadingMode = source.voiceLeadingMode;
    previousChord = source.previousChord;
    scaleSource = source.scaleSource;
    scaleChanged = source.scaleChanged;
    tempoSource = source.tempoSource;
    tempoChanged = source.tempoChanged;
    beatsPerBarSource = source.beatsPerBarSource;
    beatsPerBarChanged = source.beatsPerBarChanged;
    ruleSetName = source.ruleSetName;
}

int32 SongFragment::Split(int32 offset, SongFragment** out) {
    if (offset < 1 || offset >= length || parent == nullptr || IsReference())
        return 0;
    auto* right = new SongFragment();
    char newName[kNameSize] = {};
    parent->NextFreeChildName(newName);
    right->SetName(newName);
    right->level = level;
    right->song = song;
    right->chord = chord;
    right->scale = scale;
    right->tempo = tempo;
    right->beatsPerBar = beatsPerBar;
    right->length = length - offset;
    right->position = position + offset;

    // The children from the offset on follow the new half; one across the offset is cut first. Their
    // places are counted from their lengths, which stay right while positions wait for the next layout.
    int64 childStart = 0;
    for (int32 i = 0; i < CountChildren(); ++i) {
        SongFragment* child = ChildAt(i);
        const int64 childEnd = childStart + std::max(child->length, 0);
        if (childStart < offset && childEnd > offset)
            child->Split(int32(offset - childStart));
        childStart += std::max(child->length, 0);
    }
    childStart = 0;
    for (int32 i = 0; i < CountChildren();) {
        SongFragment* child = ChildAt(i);
        const int32 childLength = std::max(child->length, 0);
        if (childStart >= offset) {
            RemoveChild(child);
            right->AddChild(child);
        } else {
            ++i;
        }
        childStart += childLength;
    }

    length = offset;
    parent->InsertChildAfter(right, this);
    if (out != nullptr)
        *out = right;
    if (song != nullptr) {
        song->InvalidateAll();
        song->InvalidateFragmentLayout();
        song->UpdateStructure();
    }
    return 1;
}

SongFragment* SongFragment::Clone(const SongFragment* source) const {
    if (source == nullptr)
        source = this;
    auto* copy = new SongFragment();
    copy->CopyMembers(*source);
    copy->selected = 0;
    copy->collapsed = 0;
    for (int32 i = 0; i < source->CountChildren(); ++i)
        copy->AddChild(Clone(source->ChildAt(i)));
    return copy;
}

void SongFragment::MakeUnique() {
    SongFragment* copy = Clone();
    SongFragment* owner = parent;
    if (owner == nullptr || owner->Children() == nullptr || owner->IndexOfChild(this) < 0) {
        delete copy;
        return;
    }
    char newName[kNameSize] = {};
    owner->NextFreeChildName(newName);
    if (owner->HasChildNamed(newName)) {
        char base[kNameSize];
        std::memcpy(base, newName, sizeof(base));
        for (int32 number = 1; number <= owner->CountChildren() + 1; ++number) {
            std::snprintf(newName, sizeof(newName), "%.100s %d", base, int(number));
            if (!owner->HasChildNamed(newName))
                break;
        }
    }
    copy->SetName(newName);
    if (IsReference())
        ClearReferenceNames(*copy);
    const int32 index = owner->IndexOfChild(this);
    owner->Children()->ReplaceItem(index, copy);
    owner->Attach(copy);
    Song* owningSong = copy->song;
    // This fragment is gone from here on: nothing below may touch its members.
    Discard(this, owningSong);
    if (owningSong != nullptr) {
        owningSong->InvalidateAll();
        owningSong->UpdateStructure();
    }
}

void SongFragment::ScaleTime(int32 oldBeats, int32 newBeats, bool keepLength) {
    if (level >= kSectionLevel || oldBeats <= 0)
        return;
    if (level < kLineLevel) {
        for (int32 i = 0; i < CountChildren(); ++i)
            ChildAt(i)->ScaleTime(oldBeats, newBeats, keepLength);
        return;
    }
    const int32 count = CountChildren();
    if (count == 0)
        return;
    const int32 oldLength = length;
    // A line rounded down to nothing would vanish with its phrases, and an emptied song reads back as
    // damaged: a line with content keeps at least a beat.
    const int32 newLength =
        std::max(ScaleTick(oldLength, oldBeats, newBeats), oldLength > 0 ? kTicksPerBeat : 0);
    std::vector<SongFragment*> sections;
    for (int32 i = 0; i < count; ++i) {
        SongFragment* child = ChildAt(i);
        child->position = ScaleTick(child->position, oldBeats, newBeats);
        sections.push_back(child);
    }
    const int64 firstPosition = sections.front()->position;
    for (size_t i = 0; i < sections.size(); ++i) {
        const int64 next =
            i + 1 < sections.size() ? int64(sections[i + 1]->position) : firstPosition + newLength;
        sections[i]->length = int32(std::clamp<int64>(next - sections[i]->position, INT32_MIN, INT32_MAX));
    }
    // Sections squeezed to nothing go; so does everything past the old length when the line keeps it.
    auto drop = [this](SongFragment* section) {
        RemoveChild(section);
        Discard(section, song);
    };
    for (SongFragment* section : sections) {
        if (section->length <= 0)
            drop(section);
    }
    if (!keepLength || CountChildren() == 0)
        return;
    if (newBeats < oldBeats) {
        SongFragment* first = ChildAt(0);
        SongFragment* last = ChildAt(CountChildren() - 1);
        last->length = int32(int64(oldLength) + first->position - last->position);
        return;
    }
    int64 total = 0;
    for (int32 i = 0; i < CountChildren();) {
        SongFragment* section = ChildAt(i);
        if (total >= oldLength) {
            drop(section);
            continue;
        }
        if (total + section->length > oldLength)
            section->length = int32(oldLength - total);
        total += section->length;
        ++i;
    }
}
