/*
 * Fills tracks with phrases laid along the song's leaf fragments, and edits the fragment tree
 * those leaves belong to. Both fills empty the track, collect the leaves, add phrases at their
 * ticks and then have the track bring its line instances up to date. The insertions and the
 * rebuild change the tree first and call StructureChanged afterwards, so that the song's layout
 * agrees with the tree again. The rebuild goes furthest: it detaches the chord sections, deletes
 * what held them, lays out new parts and lines, and inserts the old sections by tick.
 */
#include "App/SongGenerator/SongGenerator.h"

#include "BaseClasses/Core/PhraseLibraryLookup.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/LibraryVariation.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongFragmentList.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32 kTicksPerBeat = Song::kTicksPerBeat;

// The chord phrase every fill lays down; an empty definition when the library has none.
void ChordPhraseDefinition(PhraseDefinition* definition) {
    // Without a current lookup the definition stays as its constructor left it, and the fills
    // still place phrases built from it.
    if (const PhraseLibraryLookup* phrases = PhraseLibraryLookup::Current())
        phrases->GetPhrase("Chord Generator", "Generators", definition);
}

// The list holds untyped pointers, hence the cast. The result borrows the fragments from the tree,
// so it goes stale when one of them is deleted.
std::vector<SongFragment*> LeafChords(Song* song) {
    CxList leaves;
    song->CollectLeafFragments(leaves, false, nullptr);
    std::vector<SongFragment*> out;
    for (int32 i = 0; i < leaves.CountItems(); ++i)
        out.push_back(static_cast<SongFragment*>(leaves.ItemAt(i)));
    return out;
}

// The track owns the phrase once AddPhrase returns true, and the pointer is released then. On
// false the unique_ptr still owns it and deletes it on return.
bool AddToTrack(Track* track, std::unique_ptr<Phrase> phrase, int32 tick) {
    if (!track->AddPhrase(phrase.get(), tick))
        return false;
    phrase.release();
    return true;
}

// The test is by name alone: a variation of that name already on the track keeps its values,
// whatever is passed here. When the library yields none, the track is left as it was.
void AddVariationOnce(Track* track, const char* name, std::initializer_list<float> values) {
    for (int32 i = 0; i < track->VariationCount(); ++i)
        if (std::strcmp(track->VariationAt(i)->GetName(), name) == 0)
            return;
    if (std::unique_ptr<GeneratorDescriptor> variation = LibraryVariation(name, values)) {
        track->InsertVariation(variation.release(), -1);
        track->InvalidateRange(0, Track::kWholeSong, true);
    }
}

// An empty fragment of one bar of the beats per bar in force at the fragment.
SongFragment* EmptyBar(const SongFragment* fragment) {
    auto* bar = new SongFragment();
    bar->length = fragment->GetBeatsPerBar() * kTicksPerBeat;
    return bar;
}

void ClearColors(SongFragment* fragment) {
    fragment->color = 0;
    for (int32 i = 0; i < fragment->CountChildren(); ++i)
        ClearColors(fragment->ChildAt(i));
}

// Null is accepted because callers pass a fragment's song pointer on unchecked. The invalidations
// come before the update.
void StructureChanged(Song* song) {
    if (song == nullptr)
        return;
    song->InvalidateAll();
    song->InvalidateFragmentLayout();
    song->UpdateStructure();
}

// Null for a missing fragment or one without a parent. Parts and lines are cloned with their
// content; a fragment of another level gives an empty bar instead.
SongFragment* InsertCopy(SongFragment* fragment, bool after) {
    SongFragment* parent = fragment != nullptr ? fragment->parent : nullptr;
    if (parent == nullptr)
        return nullptr;
    char name[SongFragment::kNameSize] = {};
    parent->NextFreeChildName(name, sizeof(name));
    const bool deep =
        fragment->level == SongFragment::kPartLevel || fragment->level == SongFragment::kLineLevel;
    SongFragment* copy = deep ? fragment->Clone() : EmptyBar(fragment);
    copy->SetName(name);
    // The copy and its lines take their colours from where they now stand.
    ClearColors(copy);
    if (after)
        parent->InsertChildAfter(copy, fragment);
    else
        parent->InsertChildBefore(copy, fragment);
    // The song is read from the copy after the insertion, since EmptyBar assigns none.
    StructureChanged(copy->song);
    return copy;
}

} // namespace

void FillTrackWithMasterChords(Song* song, Track* track, bool link) {
    if (song == nullptr || track == nullptr)
        return;
    track->RemovePhrasesInRange(0, Track::kWholeSong);
    const std::vector<SongFragment*> leaves = LeafChords(song);
    PhraseDefinition definition;
    ChordPhraseDefinition(&definition);
    // The first phrase the track accepts becomes the source of the links. If an add fails this
    // stays null, and the next leaf supplies the candidate.
    Phrase* first = nullptr;
    for (SongFragment* leaf : leaves) {
        auto phrase = std::make_unique<Phrase>(&definition);
        phrase->SetResizeMode(Phrase::kResizeSustain);
        phrase->SetResizedLength(leaf->length);
        if (link && first != nullptr) {
            phrase->source = first;
            phrase->sourcedetached = false;
        }
        // Taken before the move, which leaves the unique_ptr empty; the address is kept only if
        // the track accepted the phrase.
        Phrase* placed = phrase.get();
        if (AddToTrack(track, std::move(phrase), leaf->position) && first == nullptr)
            first = placed;
    }
    // The repetitions of each line receive their copies.
    track->SyncLineInstances();
}

void FillTrackWithJoinedChords(Song* song, Track* track, bool magnet) {
    if (song == nullptr || track == nullptr)
        return;
    track->RemovePhrasesInRange(0, Track::kWholeSong);
    // No joining across line or chord boundaries; a transpose the musician can set later.
    AddVariationOnce(track, "Join Notes", {1.0f, 1.0f});
    AddVariationOnce(track, "Transpose", {0.0f});
    const std::vector<SongFragment*> leaves = LeafChords(song);
    PhraseDefinition definition;
    ChordPhraseDefinition(&definition);
    // A magnet fill without leaves also ends here, with nothing placed, so front() and back()
    // below are not called on an empty vector.
    if (!magnet || leaves.empty()) {
        for (SongFragment* leaf : leaves) {
            auto phrase = std::make_unique<Phrase>(&definition);
            phrase->SetLength(leaf->length);
            AddToTrack(track, std::move(phrase), leaf->position);
        }
        track->SyncLineInstances();
        return;
    }
    const int32 from = leaves.front()->position;
    // The sum is made in 64 bits so that it cannot overflow. The loop places a whole beat at each
    // step: a range of two and a half beats gets three phrases, the last reaching half a beat past
    // the end.
    const int64 to = int64(leaves.back()->position) + leaves.back()->length;
    for (int64 tick = from; tick < to; tick += kTicksPerBeat) {
        auto phrase = std::make_unique<Phrase>(&definition);
        phrase->SetLength(kTicksPerBeat);
        phrase->magnetsavedtranspose = phrase->transpose;
        phrase->magnet = Phrase::kMagnetMinimizeDistance;
        AddToTrack(track, std::move(phrase), int32(tick));
    }
    track->SyncLineInstances();
}

SongFragment* InsertFragmentAfter(SongFragment* fragment) {
    return InsertCopy(fragment, true);
}

SongFragment* InsertFragmentBefore(SongFragment* fragment) {
    return InsertCopy(fragment, false);
}

SongFragment* InsertFragmentReferenceAfter(SongFragment* fragment) {
    SongFragment* parent = fragment != nullptr ? fragment->parent : nullptr;
    if (parent == nullptr)
        return nullptr;
    SongFragment* repeat = nullptr;
    if (fragment->level == SongFragment::kPartLevel || fragment->level == SongFragment::kLineLevel) {
        repeat = fragment->CopyAsReference();
        // A repetition of a repetition repeats what that one repeats.
        if (fragment->IsReference()) {
            repeat->SetName(fragment->GetName());
        } else {
            const std::string name = std::string("./") + fragment->GetName();
            repeat->SetName(name.c_str());
        }
    } else {
        repeat = EmptyBar(fragment);
    }
    repeat->color = 0;
    parent->InsertChildAfter(repeat, fragment);
    Song* song = repeat->song;
    StructureChanged(song);
    if (song != nullptr)
        song->ValidateAllTracks();
    return repeat;
}

bool RestructureComposition(Song* song, int32 barsPerLine, int32 linesPerPart) {
    SongFragment* root = song != nullptr ? song->GetRoot() : nullptr;
    if (root == nullptr || barsPerLine <= 0 || linesPerPart <= 0)
        return false;
    song->UpdateStructure();
    // The beats per bar in force: the root may inherit them or follow the host (0 or -2 raw).
    const int32 beatsPerBar = root->GetBeatsPerBar();
    if (beatsPerBar <= 0)
        return false;
    // Kept now because the parts are deleted below, while the number of new parts and lines
    // depends on the old length.
    const int32 oldLength = root->length;

    // Repetitions become independent copies first, lines then parts, so every chord below is real.
    for (const int32 level : {SongFragment::kLineLevel, SongFragment::kPartLevel}) {
        // Making one reference unique changes the tree, so the collected list is dropped and
        // gathered again. The loop ends with a pass that finds no reference.
        for (bool found = true; found;) {
            found = false;
            CxList fragments;
            root->CollectByLevel(fragments, level, level, true);
            for (int32 i = 0; i < fragments.CountItems() && !found; ++i) {
                auto* fragment = static_cast<SongFragment*>(fragments.ItemAt(i));
                if (fragment->IsReference()) {
                    fragment->MakeUnique();
                    song->UpdateStructure();
                    found = true;
                }
            }
        }
    }

    // The chord sections leave their lines; the lines and parts go.
    CxList sectionList;
    root->CollectByLevel(sectionList, SongFragment::kSectionLevel, SongFragment::kSectionLevel, true);
    std::vector<SongFragment*> sections;
    for (int32 i = 0; i < sectionList.CountItems(); ++i) {
        auto* section = static_cast<SongFragment*>(sectionList.ItemAt(i));
        // Detaching has to come before the parts are deleted, so that the sections are no longer
        // in the tree being freed. Until InsertFragment takes them, the vector is what holds them.
        if (section->parent != nullptr)
            section->parent->RemoveChild(section);
        section->parent = nullptr;
        sections.push_back(section);
    }
    while (root->CountChildren() > 0) {
        SongFragment* part = root->ChildAt(0);
        root->RemoveChild(part);
        delete part;
    }

    const int64 lineLength = int64(barsPerLine) * beatsPerBar * kTicksPerBeat;
    const int64 beatsPerPart = int64(barsPerLine) * linesPerPart * beatsPerBar;
    // Both divisions round up. With 4 beats per bar, 4 bars per line and 4 lines per part, a part
    // has 64 beats; an old length of 99.5 beats counts as 100 and gives (100 + 63) / 64 = 2 parts.
    const int64 oldBeats = (int64(oldLength) + kTicksPerBeat - 1) / kTicksPerBeat;
    const int64 partCount = (oldBeats + beatsPerPart - 1) / beatsPerPart;
    int64 tick = 0;
    char name[SongFragment::kNameSize];
    for (int64 p = 1; p <= partCount; ++p) {
        auto* part = new SongFragment();
        std::snprintf(name, sizeof(name), "Part %d", int(p));
        part->SetName(name);
        root->AddChild(part);
        // Lines stop once the old length is covered, so the last part may be shorter. In the
        // example above lines of 16 beats give 4 in the first part and 3 in the second, 112 beats
        // in all.
        for (int32 l = 1; l <= linesPerPart && tick < oldLength; ++l) {
            auto* line = new SongFragment();
            std::snprintf(name, sizeof(name), "Line %d", int(l));
            line->SetName(name);
            line->length = int32(lineLength);
            part->AddChild(line);
            // One section spans the whole line, so the new layout covers the old length before the
            // old chords are inserted into it.
            auto* section = new SongFragment();
            section->SetName("A");
            section->length = int32(lineLength);
            line->AddChild(section);
            tick += lineLength;
        }
    }
    StructureChanged(song);

    int64 at = 0;
    for (SongFragment* section : sections) {
        // Read before the insertion, so that the next tick does not depend on what InsertFragment
        // does with the section.
        const int32 length = section->length;
        song->InsertFragment(int32(at), section);
        at += length;
    }
    StructureChanged(song);
    return true;
}

// The walk goes up to the root. The only line of a part can go if the root holds a second real
// part: the part counts 1, the root 2. References do not count as company.
bool CanRemoveFragment(const SongFragment* fragment) {
    if (fragment == nullptr || fragment->parent == nullptr)
        return false;
    if (fragment->IsReference())
        return true;
    for (const SongFragment* ancestor = fragment->parent; ancestor != nullptr; ancestor = ancestor->parent)
        if (CountRealChildren(ancestor) > 1)
            return true;
    return false;
}

void MakeFragmentIndependent(SongFragment* fragment) {
    if (fragment == nullptr || fragment->parent == nullptr || fragment->parent->Children() == nullptr)
        return;
    // Fetched before MakeUnique, so that the refresh does not rely on the fragment afterwards.
    Song* song = fragment->song;
    fragment->MakeUnique();
    StructureChanged(song);
}

// Counts direct children, not deeper ones; null gives 0.
int32 CountRealChildren(const SongFragment* fragment) {
    int32 count = 0;
    for (int32 i = 0; fragment != nullptr && i < fragment->CountChildren(); ++i)
        if (fragment->ChildAt(i)->IsNotReference())
            ++count;
    return count;
}

// Zeroes the whole subtree and does not call StructureChanged, so refreshing the song is left to
// the caller.
void ClearFragmentLengths(SongFragment* fragment) {
    if (fragment == nullptr)
        return;
    fragment->length = 0;
    for (int32 i = 0; i < fragment->CountChildren(); ++i)
        ClearFragmentLengths(fragment->ChildAt(i));
}
