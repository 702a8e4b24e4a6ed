// Overlapping notes of one pitch are gathered into groups; each note of a group gets a lane byte (low four
// bits the lane index, high four bits the lane count) so that the painter draws it in a slice of its row.

#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Tracks/Track.h"

#include <algorithm>

// Spreads notes that sound together at one pitch over lanes, in three passes run by
// UpdateOverlapLanes. It first wipes the old marks and phrase links, then compares each shown
// phrase with its partners to build groups, and finally turns each group into lane bytes. Between
// the passes the state sits in the notes themselves: editref1 points to the group and editref2 to
// the phrase. The groups belong to a vector local to UpdateOverlapLanes, so group links mean
// nothing once it returns. A group takes 31 notes and ignores duplicates and further ones.
struct PhraseEditorElement::OverlapGroup {
    static constexpr int32 kMaxNotes = 31;
    int32 count = 0;
    PhraseNote* notes[kMaxNotes] = {};
    int32 starts[kMaxNotes] = {};

    bool Holds(const PhraseNote* note) const {
        return std::find(notes, notes + count, note) != notes + count;
    }
    void Add(PhraseNote* note, int32 start) {
        if (count < kMaxNotes && !Holds(note)) {
            notes[count] = note;
            starts[count] = start;
            ++count;
        }
    }
};

namespace {

// The working links of a note during one collection: its group and its phrase.
PhraseEditorElement::OverlapGroup*& GroupOf(PhraseNote& note) {
    return reinterpret_cast<PhraseEditorElement::OverlapGroup*&>(note.editref1);
}

Phrase*& PhraseOf(PhraseNote& note) {
    return reinterpret_cast<Phrase*&>(note.editref2);
}

} // namespace

void PhraseEditorElement::UpdateOverlapLanes() {
    const int32 layer = LaneLayer();
    // Cleared before the lanes are laid out: an edit that marks them meanwhile has them laid out again.
    if ((flags & (kDrumStyle | kRhythmRow)) != 0 || overlapLanes == 0 ||
        overlapLanesDirty[layer].exchange(0) == 0)
        return;
    const std::vector<Phrase*> shown = mode == kModePhraseEditor ? phrases : ShownPhrases();
    auto clear = [layer](PhraseDefinition& definition) {
        definition.ClearEditorMarks(layer == 1 ? 1 : 0);
        for (PhraseNote& note : definition.notes)
            note.editref2 = nullptr;
    };
    // Stale phrase links must be gone before collection, since AssignOverlapLanes reads a null
    // link as a note without an owner. The phrase editor wipes the processed notes as well as the
    // shown ones.
    for (Phrase* phrase : shown) {
        clear(ShownDefinition(phrase));
        if (mode == kModePhraseEditor)
            clear(phrase->processed);
    }
    std::vector<std::unique_ptr<OverlapGroup>> groups;
    for (Phrase* phrase : shown)
        CollectOverlapGroups(groups, phrase);
    AssignOverlapLanes(groups);
}

void PhraseEditorElement::CollectOverlapGroups(std::vector<std::unique_ptr<OverlapGroup>>& groups,
                                               Phrase* phrase) {
    std::vector<Phrase*> partners;
    const int32 start = phrase->Start();
    const int32 end = start + phrase->SourceLength();
    // The phrase editor compares with the phrase at index 0, which may be this very phrase, so
    // notes inside one phrase can share lanes. On tracks a phrase is not its own partner, and just
    // overlaps between phrases count.
    if (mode == kModePhraseEditor) {
        if (Phrase* edited = PhraseAt(0))
            partners.push_back(edited);
    } else {
        for (Track* track : tracks) {
            for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
                Phrase* other = track->TrackPhraseAt(i);
                // Leaving the loop here relies on the track holding its phrases in order of start.
                if (other->Start() >= end)
                    break;
                if (other != phrase && other->Start() < end && start < other->Start() + other->SourceLength())
                    partners.push_back(other);
            }
        }
    }
    if (partners.empty())
        return;
    PhraseDefinition& notes = ShownDefinition(phrase);
    for (int32 i = 0; i < notes.CountNotes(); ++i) {
        PhraseNote& a = notes.NoteAt(i);
        if (a.pitch < 0 || a.IsDeleted())
            continue;
        PhraseOf(a) = phrase;
        const int32 sa = start + a.startbeat;
        const int32 ea = sa + a.notelength;
        for (Phrase* partner : partners) {
            PhraseDefinition& others = ShownDefinition(partner);
            for (int32 j = 0; j < others.CountNotes(); ++j) {
                PhraseNote& b = others.NoteAt(j);
                if (&b == &a || b.pitch < 0 || b.pitch != a.pitch || b.IsDeleted())
                    continue;
                const int32 sb = partner->Start() + b.startbeat;
                const int32 eb = sb + b.notelength;
                // Note ends are exclusive. With a at 0 to 480, b starting at 480 does not overlap,
                // while b starting at 479 does.
                if (!((sb >= sa && sb < ea) || (sb < sa && eb > sa)))
                    continue;
                // A note without a group joins its partner's or opens a new one. If both already
                // have different groups, the two are merged, so chains of overlaps end up in one
                // group.
                if (GroupOf(a) == nullptr) {
                    OverlapGroup* group = GroupOf(b);
                    if (group == nullptr) {
                        groups.push_back(std::make_unique<OverlapGroup>());
                        group = groups.back().get();
                    }
                    group->Add(&a, sa);
                    group->Add(&b, sb);
                    GroupOf(a) = group;
                } else {
                    OverlapGroup* other = GroupOf(b);
                    if (other != nullptr && other != GroupOf(a))
                        MergeOverlapGroups(other, GroupOf(a), groups);
                    GroupOf(a)->Add(&b, sb);
                }
                GroupOf(b) = GroupOf(a);
                PhraseOf(b) = partner;
            }
        }
    }
}

void PhraseEditorElement::MergeOverlapGroups(OverlapGroup* drop, OverlapGroup* keep,
                                             std::vector<std::unique_ptr<OverlapGroup>>& groups) {
    for (int32 i = 0; i < drop->count; ++i) {
        keep->Add(drop->notes[i], drop->starts[i]);
        GroupOf(*drop->notes[i]) = keep;
    }
    // A full group refuses notes that still link to it, so walking its list is not enough. The
    // shown phrases are searched for leftover links before the erase below frees the group.
    for (Phrase* phrase : ShownPhrases()) {
        PhraseDefinition& notes = ShownDefinition(phrase);
        for (int32 i = 0; i < notes.CountNotes(); ++i) {
            if (GroupOf(notes.NoteAt(i)) == drop)
                GroupOf(notes.NoteAt(i)) = keep;
        }
    }
    groups.erase(std::remove_if(groups.begin(), groups.end(),
                                [drop](const auto& group) { return group.get() == drop; }),
                 groups.end());
}

void PhraseEditorElement::AssignOverlapLanes(std::vector<std::unique_ptr<OverlapGroup>>& groups) {
    const int32 layer = LaneLayer();
    for (const auto& group : groups) {
        if (group->count < 2 || PhraseOf(*group->notes[0]) == nullptr ||
            PhraseOf(*group->notes[1]) == nullptr)
            continue;
        // On tracks a lane stands for a phrase, numbered in order of first appearance in the
        // group, so notes of one phrase share a lane. In the phrase editor each listed note has
        // its own.
        std::vector<Phrase*> order;
        if (mode != kModePhraseEditor) {
            for (int32 i = 0; i < group->count; ++i) {
                Phrase* owner = PhraseOf(*group->notes[i]);
                if (std::find(order.begin(), order.end(), owner) == order.end())
                    order.push_back(owner);
            }
        }
        // A lane byte holds at most 15 lanes: later notes or phrases share the last one.
        const int32 count =
            std::min(kMaxLanes, mode == kModePhraseEditor ? group->count : int32(order.size()));
        for (int32 i = 0; i < group->count; ++i) {
            int32 index = i;
            if (mode != kModePhraseEditor)
                index =
                    int32(std::find(order.begin(), order.end(), PhraseOf(*group->notes[i])) - order.begin());
            index = std::min(index, count - 1);
            // Index 2 of 3 lanes gives 2 + 16 * 3 = 50, or 0x32.
            PhraseNote& note = *group->notes[i];
            (layer == 1 ? note.editmark2 : note.editmark1) = uint8(index + 16 * count);
        }
    }
}
