// Position and range queries: the harmony in force at a tick, and what comes before or after a fragment.

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <algorithm>

namespace {

// Finds the fragment, scale or chord at, before or after a position, and lists or renders the
// chords of the song's leaves. The neighbour searches step a probe tick over fragment boundaries
// and ask FragmentAt again for each step, ending when it returns null or the probe can't move on.
// The chord lists and RenderAllChords work instead on the leaves that CollectSongLeaves gathers
// after updating the structure.
int32 EndOf(const SongFragment& fragment) {
    // Added in 64 bits because position plus length can pass INT32_MAX; such an end is held at
    // INT32_MAX.
    return int32(std::min<int64>(int64(fragment.position) + fragment.length, INT32_MAX));
}

// The fragment on the way up that holds a chord of its own; null when only the default applies.
SongFragment* ChordOwner(SongFragment* fragment) {
    for (SongFragment* node = fragment; node != nullptr; node = node->parent) {
        if (node->chord.IsUsable())
            return node;
    }
    return nullptr;
}

} // namespace

const Scale* Song::ScaleAtTick(int32 tick) {
    const SongFragment* fragment = FragmentAtClamped(tick, -1);
    return fragment != nullptr ? fragment->GetScale() : nullptr;
}

const Chord* Song::ChordAtTick(int32 tick) {
    const SongFragment* fragment = FragmentAtClamped(tick, -1);
    return fragment != nullptr ? fragment->GetChord() : nullptr;
}

SongFragment* Song::NextFragment(const SongFragment* fragment, int32 n) {
    if (fragment == nullptr || n < 1)
        return nullptr;
    int32 probe = EndOf(*fragment);
    for (int32 counter = n - 1;; --counter) {
        SongFragment* found = FragmentAt(probe, -1);
        if (found == nullptr || counter == 0)
            return found;
        // A found fragment that ends no later than the probe (zero length, or an end held at
        // INT32_MAX) would be found again for every remaining step, so the search gives up.
        if (EndOf(*found) <= probe)
            return nullptr;
        probe = EndOf(*found);
    }
}

SongFragment* Song::PreviousFragment(const SongFragment* fragment, int32 n) {
    if (fragment == nullptr || n < 1)
        return nullptr;
    // The tick just before the start belongs to the preceding fragment: for a start at 512 the
    // probe is 511.
    int32 probe = fragment->position - 1;
    for (int32 counter = n - 1;; --counter) {
        SongFragment* found = probe < 0 ? nullptr : FragmentAt(probe, -1);
        if (found == nullptr || counter == 0)
            return found;
        probe = found->position - 1;
    }
}

void Song::NextScaleChange(const SongFragment* fragment, Scale& out) {
    // An empty name is the caller's sign that no change was found; the other fields of out are
    // left untouched.
    out.name[0] = '\0';
    if (fragment == nullptr)
        return;
    const Scale* reference = fragment->GetScale();
    int32 probe = EndOf(*fragment);
    for (;;) {
        const SongFragment* found = FragmentAt(probe, -1);
        if (found == nullptr)
            return;
        const Scale* scale = found->GetScale();
        // Scales are compared by address, so a separate Scale object with the same content still
        // counts as a change.
        if (scale != nullptr && scale != reference) {
            out = *scale;
            return;
        }
        if (EndOf(*found) <= probe)
            return;
        probe = EndOf(*found);
    }
}

void Song::PreviousScaleChange(const SongFragment* fragment, Scale& out) {
    out.name[0] = '\0';
    if (fragment == nullptr)
        return;
    const Scale* reference = fragment->GetScale();
    int32 probe = fragment->position;
    for (;;) {
        // Decrementing first turns a fragment's start into the last tick before it, and a start at
        // 0 ends the search.
        if (--probe < 0)
            return;
        const SongFragment* found = FragmentAt(probe, -1);
        if (found == nullptr)
            return;
        const Scale* scale = found->GetScale();
        if (scale != nullptr && scale != reference) {
            out = *scale;
            return;
        }
        probe = found->position;
    }
}

void Song::PreviousChords(const SongFragment* fragment, Chord* first, Chord* second, Chord& third) {
    third = Chord();
    if (second != nullptr)
        *second = Chord();
    if (first != nullptr)
        *first = Chord();
    if (fragment == nullptr)
        return;
    // Nearest comes first: with A, B, C before the fragment, third gets C, second B and first A. A
    // null output still uses up its step, and outputs with no fragment left keep the default
    // chord.
    Chord* outputs[3] = {&third, second, first};
    int32 probe = fragment->position - 1;
    for (int32 step = 0; step < 3 && probe >= 0; ++step) {
        const SongFragment* found = FragmentAt(probe, -1);
        if (found == nullptr)
            return;
        if (outputs[step] != nullptr)
            *outputs[step] = *found->GetChord();
        probe = found->position - 1;
    }
}

namespace {

// The leaves of the non-reference parts in time order; the root alone when it has no children.
void CollectSongLeaves(Song& song, CxList& leaves) {
    SongFragment* root = song.GetRoot();
    // Must run before the children are counted, or the walk could see an outdated tree.
    song.UpdateStructure();
    if (root->CountChildren() == 0) {
        leaves.AddItem(root);
        return;
    }
    for (int32 i = 0; i < root->CountChildren(); ++i) {
        SongFragment* child = root->ChildAt(i);
        if (child->IsNotReference())
            song.CollectLeafFragments(leaves, false, child);
    }
}

} // namespace

void Song::CollectChordsWithLengths(CxOwningList<Chord>& out) {
    out.ownsItems = true;
    CxList leaves;
    CollectSongLeaves(*this, leaves);
    for (int32 i = 0; i < leaves.CountItems(); ++i) {
        const SongFragment* leaf = static_cast<const SongFragment*>(leaves.ItemAt(i));
        Chord* copy = new Chord(Chord::ChordCopy(leaf->GetChord()));
        // The length comes from the leaf, as several leaves may share one inherited chord.
        copy->length = leaf->length;
        out.AddItem(copy);
    }
}

void Song::CollectDistinctChords(CxOwningList<Chord>& out) {
    out.ownsItems = true;
    CxList leaves;
    CollectSongLeaves(*this, leaves);
    for (int32 i = 0; i < leaves.CountItems(); ++i) {
        const Chord* chord = static_cast<const SongFragment*>(leaves.ItemAt(i))->GetChord();
        bool known = false;
        for (int32 k = 0; k < out.CountItems() && !known; ++k) {
            const Chord* listed = out.ItemAt(k);
            // Only the note count and the used notes decide, so chords that differ in other fields
            // merge into the first one met. Entries already in out on entry count as known too.
            known = listed->notecount == chord->notecount &&
                    std::equal(chord->notes, chord->notes + chord->UsedNoteCount(), listed->notes);
        }
        if (!known)
            out.AddItem(new Chord(Chord::ChordCopy(chord)));
    }
}

// A chord inherited by several leaves is rendered once for each of them with that leaf's scale, so
// the last leaf's scale is the last one applied.
void Song::RenderAllChords() {
    CxList leaves;
    CollectSongLeaves(*this, leaves);
    for (int32 i = 0; i < leaves.CountItems(); ++i) {
        SongFragment* leaf = static_cast<SongFragment*>(leaves.ItemAt(i));
        // The shared default chord is never rendered in place.
        if (SongFragment* owner = ChordOwner(leaf))
            owner->chord.Render(leaf->GetScale());
    }
}
