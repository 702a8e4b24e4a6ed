// The phrase list of a track: its order, the validation every change ends with (ghost groups, morpher
// neighbours, the removal report), adding and removing phrases, and keeping phrases on their lines.

#include "BaseClasses/Tracks/Track.h"

#include "BaseClasses/Core/AlertMessage.h"
#include "BaseClasses/Core/StepCounter.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/UtilityKit/CxThread.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Main definition flags.
constexpr uint32 kMorpher = PhraseDefinition::kForceRegenerate;
constexpr uint32 kDrawnLine = 0x40000;
constexpr uint32 kDrawnFreehand = 0x80000;
constexpr uint32 kTransposeValue = 0x800000;
constexpr int32 kMinimumBeatsPerBar = 1;

bool IsGhost(const Phrase* phrase) {
    return phrase->source != nullptr && !phrase->sourcedetached;
}

bool IsRepetitionCopy(const Phrase* phrase) {
    return phrase->source != nullptr && phrase->sourcedetached;
}

bool IsMorpher(const Phrase* phrase) {
    return (phrase->definition.flags & kMorpher) != 0;
}

int64 EndOf(const Phrase* phrase) {
    return int64(phrase->start) + phrase->SourceLength();
}

// The source that puts a phrase behind the others of its tick: a ghost's source.
const Phrase* GhostSource(const Phrase* phrase) {
    return phrase->sourcedetached ? nullptr : phrase->source;
}

constexpr int32 kMaxChain = 1 << 16;

Phrase* GhostRoot(Phrase* phrase) {
    Phrase* root = phrase->source;
    // Links are checked for loops where they are made; the walk is bounded all the same.
    for (int32 guard = 0; root != nullptr && IsGhost(root) && guard < kMaxChain; ++guard)
        root = root->source;
    return root;
}

// The morph context of a morpher: the source and target phrase in the reference fields of the first
// two points of its generator's first value slot.
void SetMorphContext(Phrase& morpher, Phrase* from, Phrase* target) {
    GeneratorDescriptor* generator = morpher.definition.generator.get();
    if (generator == nullptr)
        return;
    while (generator->slots[0].count < 2)
        generator->AppendPoint(0, generator->slots[0].count, 0.0f, 0);
    if (generator->slots[0].count < 2)
        return;
    generator->slots[0].Points()[0].owner = from;
    generator->slots[0].Points()[1].owner = target;
}

bool IsMelodicGenerator(const CxString& text) {
    static constexpr const char* kNames[] = {"Bass Generator",          "Chord Generator",
                                             "Generic Generator",       "Melody Generator",
                                             "Random Melody Generator", "Dyads Run Generator"};
    for (const char* candidate : kNames) {
        if (text == candidate)
            return true;
    }
    return false;
}

bool KeepsGeneratorOnDrums(const CxString& text) {
    return text == "Phrase Container" || text == "Rodave Variruv" || text == "Percussion Generator";
}

} // namespace

bool Track::LinkClosesCycle(const Phrase* phrase, const Phrase* source) {
    const Phrase* step = source;
    for (int32 guard = 0; step != nullptr; ++guard) {
        if (step == phrase || guard >= kMaxChain)
            return true;
        step = step->source;
    }
    return false;
}

bool Track::ComesBefore(const Phrase* a, const Phrase* b) {
    if (a->start != b->start)
        return a->start < b->start;
    const Phrase* sa = GhostSource(a);
    const Phrase* sb = GhostSource(b);
    if ((sa == nullptr) != (sb == nullptr))
        return sa == nullptr;
    // Identities are the phrase ids, which the file keeps, so a song read back has the order it was
    // written in; addresses would differ from one run to the next.
    if (sa != nullptr && sa->id != sb->id)
        return sa->id < sb->id;
    return a->id < b->id;
}

Phrase* Track::PhraseById(int32 phraseId) const {
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        StepCounter::Step();
        if (phrases.ItemAt(i)->id == phraseId)
            return phrases.ItemAt(i);
    }
    return nullptr;
}

int32 Track::DeselectPhrases() {
    int32 count = 0;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        if (phrase->selected)
            ++count;
        phrase->selected = false;
    }
    return count;
}

void Track::SortPhrases() {
    // Stable, so phrases alike in every key (ids shared after a damaged file) keep the order they had.
    void** items = phrases.Items();
    auto before = [](const void* a, const void* b) {
        StepCounter::Step();
        return ComesBefore(static_cast<const Phrase*>(a), static_cast<const Phrase*>(b));
    };
    // A list read from a file, or changed at one place, is mostly in order already: one look along it
    // costs a step per phrase where sorting it costs log n more.
    if (!std::is_sorted(items, items + phrases.CountItems(), before))
        std::stable_sort(items, items + phrases.CountItems(), before);
    needsSort = 0;
    phraseReachValid = false;
}

void Track::SetNeedsSort(bool flag, bool validateNow) {
    needsSort = flag ? 1 : 0;
    phraseReachValid = false;
    if (validateNow)
        ValidatePhrases();
}

void Track::PostRemovalReport(int32 count, bool noSource, bool twoMorphers) {
    lastRemovalReport =
        CxString("%d phrase%s removed for the following reason(s):\n", count, count == 1 ? " was" : "s were");
    if (noSource)
        lastRemovalReport += "- no source phrase found for Rodave Variruv\n";
    if (twoMorphers)
        lastRemovalReport += "- two Rodave Variruvs one after the other is not allowed\n";
    if (gApplication != nullptr)
        gApplication->PostFields(kAlertMessage, {{"s:msg", lastRemovalReport.Text()}});
}

void Track::ValidatePhrases() {
    if (needsSort)
        SortPhrases();

    // Ghost groups: the earliest phrase of a group holds the notes. A phrase whose links come back to it
    // (only a damaged file can make one) stands alone.
    // Where each root lies, found once: the loop moves no phrase, and searching the list for every linked
    // copy's root made checking a long track with many copies quadratic.
    std::unordered_map<const Phrase*, int32> places;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        if (phrase->source != nullptr && LinkClosesCycle(phrase, phrase->source)) {
            phrase->source = nullptr;
            phrase->sourcedetached = false;
        }
        if (!IsGhost(phrase))
            continue;
        Phrase* root = GhostRoot(phrase);
        if (root != nullptr && root != phrase->source)
            phrase->source = root;
        if (root != nullptr && places.empty()) {
            places.reserve(size_t(phrases.CountItems()));
            for (int32 k = 0; k < phrases.CountItems(); ++k)
                places.emplace(phrases.ItemAt(k), k);
            validateRootSteps += phrases.CountItems();
        }
        const auto place = root != nullptr ? places.find(root) : places.end();
        const int32 rootIndex = place != places.end() ? place->second : -1;
        if (rootIndex > i) {
            phrase->definition.Copy(root->definition);
            phrase->flattened.Copy(root->flattened);
            phrase->source = nullptr;
            root->source = phrase;
            root->sourcedetached = false;
            needsSort = 1;
            InvalidateAll(true);
        }
    }

    lastRemovalReport.SetTo("");
    if (song == nullptr || song->GetRoot() == nullptr)
        return;
    const int32 songLength = song->GetRoot()->length;
    int32 removed = 0;
    bool noSource = false;
    bool twoMorphers = false;
    int32 i = 0;
    // A removal takes the candidate's repetition copies too, some perhaps lying before it: the walk goes
    // on at the first phrase not yet examined, which those copies leave nearer the front.
    const auto removeCandidate = [&](Phrase* candidate) {
        int32 copiesBefore = 0;
        for (int32 j = 0; j < i && !IsRepetitionCopy(candidate); ++j) {
            const Phrase* before = phrases.ItemAt(j);
            if (before->source == candidate && before->sourcedetached)
                ++copiesBefore;
        }
        RemovePhrase(candidate, true, false);
        i -= copiesBefore;
    };
    while (i < phrases.CountItems()) {
        Phrase* candidate = phrases.ItemAt(i);
        if (candidate->start > songLength) {
            removeCandidate(candidate);
            continue;
        }
        if (IsRepetitionCopy(candidate) || !IsMorpher(candidate)) {
            ++i;
            continue;
        }
        Phrase* predecessor = nullptr;
        for (int32 j = 0; j < i; ++j) {
            Phrase* before = phrases.ItemAt(j);
            if (!IsRepetitionCopy(before) && EndOf(before) == candidate->start) {
                predecessor = before;
                break;
            }
        }
        if (predecessor != nullptr && !IsMorpher(predecessor)) {
            SetMorphContext(*candidate, predecessor, nullptr);
            ++i;
            for (int32 k = i; k < phrases.CountItems(); ++k) {
                Phrase* after = phrases.ItemAt(k);
                if (!IsRepetitionCopy(after) && after->start >= EndOf(candidate) && !IsMorpher(after)) {
                    SetMorphContext(*candidate, predecessor, after);
                    break;
                }
            }
            continue;
        }
        if (predecessor != nullptr)
            twoMorphers = true;
        else
            noSource = true;
        ++removed;
        removeCandidate(candidate);
    }
    if (removed > 0)
        PostRemovalReport(removed, noSource, twoMorphers);
}

std::unique_ptr<Phrase> Track::AdoptPhrase(std::unique_ptr<Phrase> phrase, int32 tick) {
    if (phrase == nullptr || !AddPhrase(phrase.get(), tick))
        return phrase;
    phrase.release();
    return nullptr;
}

bool Track::AddPhrase(Phrase* phrase, int32 tick) {
    if (phrase == nullptr || song == nullptr)
        return false;
    // Already the track's: refusing it would invite the caller to delete a phrase the track owns. Phrases
    // being adopted come out of their owners' hands, so none is the track's yet (a long import adopts
    // thousands, and the look would go over the whole list for each).
    if (!adoptingPhrases && phrases.HasItem(phrase))
        return true;
    if (phrase->source != nullptr && LinkClosesCycle(phrase, phrase->source)) {
        phrase->source = nullptr;
        phrase->sourcedetached = false;
    }
    if (kind == kDrumTrack) {
        PhraseDefinition& main = phrase->definition;
        if ((main.flags & (kDrawnLine | kDrawnFreehand)) != 0) {
            main.name = "Rhythm Generator";
        } else if ((main.flags & PhraseDefinition::kGenerated) == 0) {
            phrase->RemapDrumSounds(drumMap);
        } else if (!KeepsGeneratorOnDrums(main.name)) {
            GeneratorDescriptor* generator = main.generator.get();
            if (generator != nullptr && (generator->flags & kTransposeValue) != 0)
                phrase->SetTranspose(generator->transpositionTotal, 2);
            main.flags |= PhraseDefinition::kNeedsRegeneration;
            if (generator != nullptr)
                DefineDummyGenerator(*generator);
            if (IsMelodicGenerator(main.name))
                main.name = "Rhythm Generator";
        }
    }

    SongFragment* line = song->FragmentAt(tick, -1);
    if (line == nullptr && tick < 0)
        line = song->FragmentAt(0, -1);
    // A composition without any laid-out section yet (a file of no notes) keeps the phrase at its start.
    if (line == nullptr && tick <= 0 && song->GetRoot() != nullptr && song->GetRoot()->length <= 0)
        line = song->GetRoot();
    if (line == nullptr)
        return false;

    if (phrase->Length() == 0) {
        if (!IsMorpher(phrase)) {
            const int32 beats = std::max(song->GetRoot()->GetBeatsPerBar(), kMinimumBeatsPerBar);
            phrase->SetLength(beats * Song::kTicksPerBeat);
        } else {
            if (phrases.CountItems() == 0)
                return false;
            if (needsSort)
                SortPhrases();
            int32 i = 0;
            while (i < phrases.CountItems() && EndOf(phrases.ItemAt(i)) <= tick)
                ++i;
            if (i == 0)
                return false;
            tick = int32(EndOf(phrases.ItemAt(i - 1)));
            for (int32 k = i; k < phrases.CountItems(); ++k) {
                if (phrases.ItemAt(k)->start > tick) {
                    phrase->SetLength(phrases.ItemAt(k)->start - tick);
                    break;
                }
            }
            line = song->FragmentAt(tick, -1);
            if (line == nullptr)
                return false;
        }
    }

    const int32 offset = tick - line->position;
    CxList instances;
    song->CollectFragmentInstances(line, instances);
    if (instances.CountItems() == 0)
        instances.AddItem(line);
    Phrase* first = nullptr;
    for (int32 k = 0; k < instances.CountItems(); ++k) {
        auto* instance = static_cast<SongFragment*>(instances.ItemAt(k));
        Phrase* placed = phrase;
        if (k > 0)
            placed = Phrase::PhraseCopy(*phrase, true).release();
        placed->SetStart(instance->position + offset);
        if (k == 0) {
            if (!IsGhost(placed)) {
                placed->source = nullptr;
                placed->sourcedetached = true;
            }
            first = placed;
        } else {
            placed->source = first;
            placed->sourcedetached = true;
        }
        placed->selected = phrase->selected;
        placed->track = this;
        placed->id = song->nextPhraseId++;
        if (instance->IsReference())
            placed->ClearVariations();
        phrases.AddItem(placed);
    }
    needsSort = 1;
    if (!adoptingPhrases)
        ValidatePhrases();
    InvalidateAll(true);
    return true;
}

void Track::AdoptPhrases(std::vector<std::unique_ptr<Phrase>>& adopted) {
    adoptingPhrases = true;
    for (auto& phrase : adopted) {
        if (phrase == nullptr)
            continue;
        const int32 at = phrase->start;
        phrase = AdoptPhrase(std::move(phrase), at);
    }
    adoptingPhrases = false;
    needsSort = 1;
    ValidatePhrases();
}

void Track::UnlinkFromSong(Phrase* removed) {
    // A phrase that goes leaves no phrase pointing at it, on this track or any other.
    auto unlink = [removed](Track& track) {
        for (int32 i = 0; i < track.phrases.CountItems(); ++i) {
            Phrase* other = track.phrases.ItemAt(i);
            if (other->source == removed) {
                other->source = nullptr;
                other->sourcedetached = false;
            }
        }
    };
    if (song == nullptr) {
        unlink(*this);
        return;
    }
    for (int32 t = 0; t < song->CountTracks(); ++t)
        unlink(*song->TrackAt(t));
    if (!song->tracks.HasItem(this))
        unlink(*this);
}

Phrase* Track::RemovePhrase(Phrase* phrase, bool remove, bool validate) {
    CxAutoLock hold(song != nullptr ? &song->GetLock() : nullptr);
    if (song != nullptr && !hold.IsLocked())
        return nullptr;
    if (phrase == nullptr || !phrases.HasItem(phrase))
        return nullptr;

    if (IsRepetitionCopy(phrase)) {
        phrases.RemoveItem(phrase);
    } else {
        phrases.RemoveItem(phrase);
        for (int32 i = 0; i < phrases.CountItems();) {
            Phrase* copy = phrases.ItemAt(i);
            if (copy->source == phrase && copy->sourcedetached) {
                phrases.RemoveItem(i);
                UnlinkFromSong(copy);
                delete copy;
                continue;
            }
            ++i;
        }
    }

    // The first ghost takes over the notes; the others follow it.
    Phrase* heir = nullptr;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* ghost = phrases.ItemAt(i);
        if (ghost->source != phrase || ghost->sourcedetached)
            continue;
        if (heir == nullptr) {
            ghost->definition.CopyFrom(phrase->definition, true);
            ghost->source = nullptr;
            heir = ghost;
        } else {
            ghost->source = heir;
        }
    }
    // Anything else still linked to it (other tracks' copies) stands alone now.
    UnlinkFromSong(phrase);

    Phrase* result = phrase;
    if (remove) {
        delete phrase;
        result = nullptr;
    }
    if (validate) {
        needsSort = 1;
        ValidatePhrases();
    }
    InvalidateAll(true);
    return result;
}

void Track::SplitPhraseAt(int32 tick) {
    bool split = false;
    // Gathered first: removing an emptied left part moves the list up under a walk by index, and the
    // phrase after it would be passed over.
    std::vector<Phrase*> across;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        // An empty phrase has nothing to cut: it stays whole rather than shortened.
        if (phrase->start < tick && int64(tick) < EndOf(phrase) && phrase->definition.CountNotes() > 0)
            across.push_back(phrase);
    }
    for (Phrase* phrase : across) {
        // A removal before may have taken this one with it.
        if (phrases.IndexOf(phrase) < 0)
            continue;
        std::unique_ptr<Phrase> second = phrase->SplitAt(tick);
        // Only a part the cut left without notes goes: an audio clip or an empty phrase is not cut.
        if (second == nullptr)
            continue;
        if (phrase->definition.CountNotes() == 0)
            RemovePhrase(phrase, true, true);
        Phrase* half = second.release();
        if (!AddPhrase(half, tick))
            delete half;
        split = true;
    }
    if (split)
        InvalidateAll(true);
}

void Track::AnchorPhrasesToLines() {
    anchors.clear();
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        SongFragment* line =
            song != nullptr ? song->FragmentAtNoUpdate(phrase->start, SongFragment::kLineLevel) : nullptr;
        anchors.push_back({phrase, line, line != nullptr ? phrase->start - line->position : 0});
    }
}

void Track::RelocatePhrasesToLines() {
    CxList doomed;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        SongFragment* line = nullptr;
        int32 offset = 0;
        bool known = false;
        for (const LineAnchor& anchor : anchors) {
            if (anchor.phrase == phrase) {
                line = anchor.line;
                offset = anchor.offset;
                known = true;
                break;
            }
        }
        // Fragments that leave the tree are kept by the song until it goes, so a gone line's address is
        // never another line's.
        const bool inTree = known && line != nullptr && song != nullptr && song->GetRoot() != nullptr &&
                            song->GetRoot()->FindInSubtree(line) != nullptr;
        if (!known)
            continue;
        if (!inTree) {
            doomed.AddItem(phrase);
            continue;
        }
        phrase->start = line->position + offset;
        if (int64(phrase->start) >= int64(line->position) + line->length)
            doomed.AddItem(phrase);
    }
    anchors.clear();
    if (doomed.CountItems() > 0) {
        for (int32 i = 0; i < doomed.CountItems(); ++i) {
            auto* phrase = static_cast<Phrase*>(doomed.ItemAt(i));
            phrases.RemoveItem(phrase);
            UnlinkFromSong(phrase);
            delete phrase;
        }
        if (song != nullptr) {
            song->InvalidateAll();
            song->InvalidateFragmentLayout();
        }
    }
    needsSort = 1;
    ValidatePhrases();
}

void Track::SyncLineInstances() {
    if (song == nullptr)
        return;
    bool added = false;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        if (IsRepetitionCopy(phrase))
            continue;
        SongFragment* fragment = song->FragmentAt(phrase->start, -1);
        if (fragment == nullptr && phrase->start < 0)
            fragment = song->FragmentAt(0, -1);
        if (fragment == nullptr)
            continue;
        const int32 offset = phrase->start - fragment->position;
        CxList instances;
        song->CollectFragmentInstances(fragment, instances);
        for (int32 k = 0; k < instances.CountItems(); ++k) {
            const int32 target = static_cast<SongFragment*>(instances.ItemAt(k))->position + offset;
            bool present = false;
            for (int32 j = 0; j < phrases.CountItems() && !present; ++j) {
                const Phrase* other = phrases.ItemAt(j);
                present = other->start == target &&
                          (other == phrase || (IsRepetitionCopy(other) && other->source == phrase));
            }
            if (present)
                continue;
            Phrase* copy = Phrase::PhraseCopy(*phrase, false).release();
            copy->start = target;
            copy->source = phrase;
            copy->sourcedetached = true;
            copy->track = this;
            copy->selected = phrase->selected;
            phrases.AddItem(copy);
            added = true;
        }
    }
    if (!added) {
        ValidatePhrases();
        return;
    }
    needsSort = 1;
    ValidatePhrases();
    InvalidateAll(true);
}

void Track::ExpandPhraseContainer(Phrase* phrase) {
    if (phrase == nullptr || !phrases.HasItem(phrase))
        return;
    GeneratorDescriptor* generator = phrase->definition.generator.get();
    if (generator == nullptr || (generator->flags & GeneratorDescriptor::kNestedMaterial) == 0 ||
        generator->phrases == nullptr)
        return;
    CxOwningList<Phrase>& nested = *generator->phrases;
    // Taken out first: the nested list no longer owns them, and a refused one is deleted here.
    std::vector<Phrase*> taken;
    while (nested.CountItems() > 0)
        taken.push_back(static_cast<Phrase*>(nested.RemoveItem(int32(0))));
    for (Phrase* inner : taken) {
        if (inner != nullptr && !AddPhrase(inner, inner->start))
            delete inner;
    }
    RemovePhrase(phrase, true, true);
}

void Track::ApplyTimingOptions(Phrase* phrase, bool normalise, bool align) {
    if (phrase == nullptr)
        return;
    if (normalise)
        phrase->DetectTempo();
    if (align)
        phrase->AlignToBeats();
}
