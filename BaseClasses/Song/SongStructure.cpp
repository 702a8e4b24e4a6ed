// Structure upkeep: the lazy update of the fragment tree, the lookups by tick, invalidation and the
// change marks of the chord sections.

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_set>

void Song::NameUnnamedChild(SongFragment& child, const SongFragment& parent, int32 index) {
    char base[SongFragment::kNameSize];
    if (parent.level == SongFragment::kRootLevel) {
        std::snprintf(base, sizeof(base), "Part 1");
    } else if (parent.level == SongFragment::kPartLevel) {
        std::snprintf(base, sizeof(base), "Line 1");
    } else {
        SongFragment::CopyName(base, SongFragment::kNameSize - 1, parent.name);
        std::strcat(base, "A");
    }
    const size_t last = std::strlen(base) - 1;
    const int32 counted = int32(uint8(base[last])) + index;
    if (counted <= '~') {
        base[last] = char(counted);
        child.SetName(base);
        return;
    }
    char numbered[SongFragment::kNameSize + 16];
    base[last] = '\0';
    std::snprintf(numbered, sizeof(numbered), "%s%d", base, int(index + 1));
    child.SetName(numbered);
}

void Song::UpdateStructure() {
    const bool structureWasDirty = structureDirty != 0;
    const bool layoutWasDirty = layoutDirty != 0;
    if (structureWasDirty) {
        // Empty branches go first, references kept: one just read has no length before it is resolved.
        // Then the names, so references copy their sources under the names those keep; then the
        // references, and what is still empty (a reference without source) goes. The lengths are laid
        // out again first: a reference whose source has left the tree keeps an emptied child list,
        // which only the layout turns into its length of 0.
        // Reference copies are made anew, so a remembered lookup may name a copy about to go.
        lastFragment = nullptr;
        PruneEmptyChildren(root.get(), true);
        LayoutFragment(root.get());
        root->UpdateReferences(nullptr, root.get());
        LayoutFragment(root.get());
        PruneEmptyChildren(root.get(), false);
        structureDirty = 0;
        layoutDirty = 1;
    }
    if (layoutDirty) {
        LayoutFragment(root.get());
        layoutDirty = 0;
    }
    if (structureWasDirty || layoutWasDirty || tempoMapDirty || tempoMapRebuildWanted.exchange(false)) {
        RebuildTempoMap();
        tempoMapDirty = 0;
    }
}

int32 Song::PruneEmptyChildren(SongFragment* fragment, bool keepReferences) {
    if (fragment->Children() == nullptr)
        return fragment->length;
    int64 sum = 0;
    for (int32 i = 0; i < fragment->CountChildren(); ++i) {
        SongFragment* child = fragment->ChildAt(i);
        const bool reference = child->IsReference();
        const int32 childLength = reference ? child->length : PruneEmptyChildren(child, keepReferences);
        if (childLength == 0 && !(reference && keepReferences)) {
            fragment->RemoveChild(child);
            DetachFragment(child);
            --i;
            continue;
        }
        sum += childLength;
    }
    return int32(std::clamp<int64>(sum, 0, INT32_MAX));
}

int32 Song::ComputeFragmentLength(SongFragment* fragment) {
    return PruneEmptyChildren(fragment != nullptr ? fragment : root.get(), false);
}

int64 Song::PlaceChildren(SongFragment* fragment, void (Song::*visit)(SongFragment*)) {
    int64 sum = 0;
    // Whether the lookups may search the children by halving: each child starts where the one before it
    // ends, which a negative length or a position held to the tick range would break.
    bool inOrder = true;
    for (int32 i = 0; i < fragment->CountChildren(); ++i) {
        SongFragment* child = fragment->ChildAt(i);
        if (child->name[0] == '\0')
            NameUnnamedChild(*child, *fragment, i);
        child->song = this;
        child->level = fragment->level + 1;
        child->position = int32(std::clamp<int64>(fragment->position + sum, INT32_MIN, INT32_MAX));
        (this->*visit)(child);
        sum += child->length;
        if (child->length < 0 || int64(fragment->position) + sum > INT32_MAX)
            inOrder = false;
    }
    fragment->laidOutChildren = inOrder ? fragment->CountChildren() : -1;
    return sum;
}

void Song::LayoutFragment(SongFragment* fragment) {
    if (fragment == nullptr)
        fragment = root.get();
    SongFragment* parent = fragment->parent;
    if (fragment->color == 0 && parent != nullptr) {
        if (fragment->level == SongFragment::kPartLevel) {
            fragment->color = parent->DrawColor();
        } else if (fragment->level == SongFragment::kLineLevel) {
            fragment->color = parent->color;
            if (parent->IndexOfChild(fragment) % 2 == 1)
                fragment->color = BlendColor(fragment->color, SongFragment::kLineTint);
        }
    }
    if (fragment->Children() == nullptr)
        return;
    const int64 sum = PlaceChildren(fragment, &Song::LayoutFragment);
    fragment->length = int32(std::clamp<int64>(sum, 0, INT32_MAX));
}

SongFragment* Song::FragmentAt(int32 tick, int32 wantedLevel) {
    UpdateStructure();
    int64 steps = 0;
    SongFragment* found = root->FindAtLaidOut(tick, wantedLevel, &steps);
    lastFragment = found;
    fragmentLookupSteps.fetch_add(steps, std::memory_order_relaxed);
    return found;
}

SongFragment* Song::FragmentAtClamped(int32 tick, int32 wantedLevel) {
    UpdateStructure();
    if (root->length <= 0)
        return nullptr;
    const int64 last = int64(root->position) + root->length - 1;
    return FragmentAt(int32(std::clamp<int64>(tick, root->position, last)), wantedLevel);
}

SongFragment* Song::FragmentAtNoUpdate(int32 tick, int32 wantedLevel) const {
    // With the layout current the lookup halves its way down instead of looking at every part: placing a
    // chord a bar into a long composition would cost each placement the count of its parts.
    if (structureDirty != 0 || layoutDirty != 0)
        return root->FindAt(tick, wantedLevel);
    int64 steps = 0;
    SongFragment* found = root->FindAtLaidOut(tick, wantedLevel, &steps);
    fragmentLookupSteps.fetch_add(steps, std::memory_order_relaxed);
    return found;
}

void Song::CollectFragmentInstances(SongFragment* fragment, CxList& out) {
    UpdateStructure();
    if (fragment != nullptr && root->Holds(fragment))
        out.AddItem(fragment);
}

void Song::CollectLeafFragments(CxList& out, bool flag, SongFragment* fragment) {
    (void)flag;
    UpdateStructure();
    if (fragment == nullptr)
        fragment = root.get();
    if (fragment->CountChildren() == 0) {
        out.AddItem(fragment);
        return;
    }
    for (int32 i = 0; i < fragment->CountChildren(); ++i) {
        SongFragment* child = fragment->ChildAt(i);
        if (child->IsReference())
            continue;
        if (child->CountChildren() == 0)
            out.AddItem(child);
        else
            CollectLeafFragments(out, flag, child);
    }
}

void Song::InvalidateAll() {
    structureDirty = 1;
    layoutDirty = 1;
    lastFragment = nullptr;
    for (int32 i = 0; i < tracks.CountItems(); ++i)
        tracks.ItemAt(i)->InvalidateRange(0, Track::kWholeSong, true);
    SetRenderSlot(0);
    renderFrom[0] = renderFrom[1] = 0;
    renderTo[0] = renderTo[1] = 0;
    root->ApplyVoiceLeading(root->voiceLeadingMode);
}

void Song::InvalidateFragmentLayout() {
    layoutDirty = 1;
    lastFragment = nullptr;
}

void Song::DetachFragment(SongFragment* fragment) {
    if (fragment == nullptr)
        return;
    if (lastFragment != nullptr && fragment->FindInSubtree(lastFragment) != nullptr)
        lastFragment = nullptr;
    fragment->parent = nullptr;
    detachedFragments.AddItem(fragment);
}

void Song::RefreshChangeMarks() {
    CxList sections;
    root->CollectByLevel(sections, SongFragment::kSectionLevel, SongFragment::kSectionLevel, true);
    // Per value (scale, tempo, beats per bar): the source the lookups last gave and the last one marked.
    SongFragment* sources[3] = {nullptr, nullptr, nullptr};
    SongFragment* marked[3] = {nullptr, nullptr, nullptr};
    for (int32 i = 0; i < sections.CountItems(); ++i) {
        SongFragment* section = static_cast<SongFragment*>(sections.ItemAt(i));
        section->GetScale(&sources[0]);
        section->GetTempo(&sources[1]);
        section->GetBeatsPerBar(&sources[2]);
        SongFragment** marks[3] = {&section->scaleSource, &section->tempoSource, &section->beatsPerBarSource};
        uint8* changed[3] = {&section->scaleChanged, &section->tempoChanged, &section->beatsPerBarChanged};
        const bool firstOfLine = section->parent == nullptr || section->parent->IndexOfChild(section) == 0;
        for (int32 value = 0; value < 3; ++value) {
            *marks[value] = nullptr;
            *changed[value] = 0;
            if (marked[value] == nullptr || sources[value] != marked[value]) {
                *marks[value] = sources[value];
                *changed[value] = 1;
                marked[value] = sources[value];
            } else if (firstOfLine) {
                *marks[value] = sources[value];
            }
        }
    }
}

namespace {

// The id the phrase's rhythm generator follows under the flag (a track or a phrase); none when the phrase
// has no generator, no rhythm generator, not that flag or no point to name the id.
std::optional<int32> FollowedId(const Phrase& phrase, uint32 flag) {
    const GeneratorDescriptor* rhythm = phrase.definition.rgenerator.get();
    if (phrase.definition.generator == nullptr || rhythm == nullptr || (rhythm->flags & flag) == 0)
        return std::nullopt;
    const ValueSlot& slot = rhythm->slots[0];
    if (slot.count <= 0 || slot.Points() == nullptr)
        return std::nullopt;
    return slot.Points()[0].tick;
}

bool Overlaps(const Phrase& phrase, int64 from, int64 to) {
    const int64 start = phrase.start;
    return start < to && start + phrase.SourceLength() > from;
}

} // namespace

bool Song::RegenerateWhere(const std::function<bool(const Track&, const Phrase&)>& wanted) {
    int32 first = -1;
    for (int32 t = 0; t < tracks.CountItems(); ++t) {
        Track& track = *tracks.ItemAt(t);
        for (int32 i = 0; i < track.TrackPhraseCount(); ++i) {
            Phrase& phrase = *track.TrackPhraseAt(i);
            if (!wanted(track, phrase))
                continue;
            phrase.definition.flags |= PhraseDefinition::kNeedsRegeneration;
            track.InvalidateAll(&phrase, true);
            if (first < 0)
                first = t;
        }
    }
    // The regenerated phrases' tracks and every later one, whose phrases may read them.
    for (int32 t = std::max(first, 0); first >= 0 && t < tracks.CountItems(); ++t)
        tracks.ItemAt(t)->Update();
    return first >= 0;
}

bool Song::InvalidateChordDependentPhrases(SongFragment* fragment) {
    if (fragment == nullptr)
        return false;
    if (fragment->chord.IsUsable())
        fragment->chord.Render(fragment->GetScale());
    const int64 from = fragment->position;
    const int64 to = from + fragment->length;
    return RegenerateWhere([from, to](const Track&, const Phrase& phrase) {
        const GeneratorDescriptor* generator = phrase.definition.generator.get();
        return generator != nullptr && (generator->flags & GeneratorDescriptor::kDependsOnChords) != 0 &&
               Overlaps(phrase, from, to);
    });
}

bool Song::InvalidateFollowers(Phrase* phrase, Track* track) {
    Track* owner = nullptr;
    for (int32 t = 0; phrase != nullptr && owner == nullptr && t < tracks.CountItems(); ++t) {
        if (tracks.ItemAt(t)->ContainsPhrase(phrase))
            owner = tracks.ItemAt(t);
    }
    if ((phrase != nullptr && owner == nullptr) || (phrase == nullptr && track == nullptr))
        return false;
    const int32 followedTrack = owner != nullptr ? owner->GetId() : track->GetId();
    std::unordered_set<int32> followedPhrases;
    if (owner != nullptr) {
        followedPhrases.insert(phrase->id);
    } else {
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
            followedPhrases.insert(track->TrackPhraseAt(i)->id);
    }
    const int64 from = phrase != nullptr ? int64(phrase->start) : 0;
    const int64 to = phrase != nullptr ? from + phrase->SourceLength() : 0;
    return RegenerateWhere([&](const Track& candidateTrack, const Phrase& candidate) {
        if (owner != nullptr ? !Overlaps(candidate, from, to) : &candidateTrack == track)
            return false;
        const std::optional<int32> byTrack = FollowedId(candidate, GeneratorDescriptor::kFollowsTrack);
        const std::optional<int32> byPhrase = FollowedId(candidate, GeneratorDescriptor::kFollowsPhrase);
        return (byTrack && *byTrack == followedTrack) || (byPhrase && followedPhrases.count(*byPhrase) != 0);
    });
}
