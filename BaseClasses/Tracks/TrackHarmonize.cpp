// Harmonising the melody of one track into one part of the master track.

#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <memory>

namespace {

constexpr int32 kRulesAlgorithm = 1;

// A phrase that starts inside the span, however far it reaches, or one that reaches into the span from
// the left and ends inside it.
bool IsInSpan(Phrase& phrase, int32 spanStart, int32 spanEnd) {
    const int32 start = phrase.Start();
    const int64 end = int64(start) + phrase.Length();
    if (start < spanStart)
        return end > spanStart && end <= spanEnd;
    return start < spanEnd;
}

} // namespace

void Track::Harmonize(SongFragment* source, SongFragment* target, CxString* message) {
    if (song == nullptr || source == nullptr || target == nullptr)
        return;
    const int32 spanStart = source->position;
    const int32 spanEnd = int32(int64(spanStart) + source->length);

    CxList melodyPhrases;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        if (phrase != nullptr && IsInSpan(*phrase, spanStart, spanEnd))
            melodyPhrases.AddItem(phrase);
    }
    if (melodyPhrases.IsEmpty()) {
        const CxString shown = GetDisplayName();
        if (message != nullptr)
            *message += CxString("No phrases found to harmonize in track '%s'!\n", shown.Text());
        return;
    }
    std::unique_ptr<Phrase> melody = MergePhrases(melodyPhrases);
    if (melody == nullptr)
        return;

    // The former children leave the tree for the song's detached list, so nothing that still records
    // them points at freed memory.
    while (target->CountChildren() > 0) {
        SongFragment* child = target->ChildAt(target->CountChildren() - 1);
        target->RemoveChild(child);
        song->DetachFragment(child);
    }
    // Chord sections go under a line: a part gets a new line for them, a line takes them directly.
    SongFragment* receiver = target;
    while (receiver->level < SongFragment::kLineLevel) {
        auto* child = new SongFragment();
        child->position = target->position;
        child->length = target->length;
        receiver->AddChild(child);
        receiver = child;
    }

    const int32 algorithm = idea.harmonizationAlgorithm;
    const int32 sevenths =
        algorithm == kRulesAlgorithm ? idea.allowSixthAndSeventh : idea.allowDominantSeventh;
    song->Harmonize(algorithm, source->GetScale(), idea.ruleSetName.Text(), melody.get(),
                    uint32(idea.startWith) | uint32(idea.endWith), idea.chordChange, 0,
                    idea.allowSecondaryChords, sevenths, idea.expectedness, receiver, message);

    song->InvalidateAll();
    song->InvalidateFragmentLayout();
    song->UpdateStructure();
    song->RefreshChangeMarks();
}
