// Song-wide time edits: inserting and deleting time over the tracks, the global envelope and the tree,
// repeating and exchanging ranges on every track, and the count-in.

#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32 kEnvelopeSlot = 0;

// The first chord section of the first line of the first part, where a count-in section lives.
SongFragment* FirstSection(SongFragment& root) {
    SongFragment* part = root.ChildAt(0);
    SongFragment* line = part != nullptr ? part->ChildAt(0) : nullptr;
    SongFragment* section = line != nullptr ? line->ChildAt(0) : nullptr;
    return section != nullptr && section->level == SongFragment::kSectionLevel ? section : nullptr;
}

bool IsCountInSection(const SongFragment* section) {
    return section != nullptr && std::strcmp(section->GetName(), Song::kCountInName) == 0;
}

} // namespace

void Song::InsertTime(int32 at, int32 length) {
    for (int32 i = 0; i < tracks.CountItems(); ++i)
        tracks.ItemAt(i)->InsertTime(at, length);
    globalEnvelope.InsertTime(kEnvelopeSlot, at, length);
}

void Song::DeleteTracksTime(int32 at, int32 length) {
    for (int32 i = 0; i < tracks.CountItems(); ++i)
        tracks.ItemAt(i)->DeleteTime(at, length);
    globalEnvelope.DeleteTime(kEnvelopeSlot, at, length);
}

void Song::DeleteTime(int32 from, int32 length) {
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return;
    UpdateStructure();
    from = std::max(from, 0);
    if (from >= root->length || length < 1)
        return;
    if (int64(from) + length > root->length)
        length = root->length - from;
    DeleteTracksTime(from, length);
    DeleteTreeTime(from, length);
}

void Song::DuplicateTime(int32 at, int32 length) {
    for (int32 i = 0; i < tracks.CountItems(); ++i)
        tracks.ItemAt(i)->DuplicateRange(at, length);
}

void Song::RepeatTime(int32 at, int32 length) {
    for (int32 i = 0; i < tracks.CountItems(); ++i)
        tracks.ItemAt(i)->DuplicateRangeLinked(at, length);
}

void Song::SwapRanges(int32 startA, int32 lengthA, int32 startB, int32 lengthB) {
    for (int32 i = 0; i < tracks.CountItems(); ++i)
        tracks.ItemAt(i)->ExchangeRanges(startA, lengthA, startB, lengthB);
}

void Song::SetCountIn(int32 ticks, bool keepContentAtBars) {
    ticks = std::max(ticks, 0);
    if (ticks == countIn)
        return;
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return;
    if (keepContentAtBars) {
        UpdateStructure();
        SongFragment* section = FirstSection(*root);
        if (ticks == 0) {
            // The count-in's time goes, with the count-in section when there is one.
            if (countIn > 0)
                DeleteTime(0, countIn);
        } else if (section != nullptr && !section->parent->IsReference()) {
            // The content moves by what the count-in section gains or loses, so it stays at its bar
            // whatever the section held before.
            int32 previous = 0;
            if (IsCountInSection(section)) {
                previous = section->length;
                section->length = ticks;
            } else {
                auto* countInSection = new SongFragment();
                countInSection->SetName(kCountInName);
                countInSection->length = ticks;
                countInSection->color = section->color;
                countInSection->chord = section->chord;
                section->parent->InsertChildBefore(countInSection, section);
            }
            if (ticks > previous)
                InsertTime(0, ticks - previous);
            else if (ticks < previous)
                DeleteTracksTime(0, previous - ticks);
            InvalidateAll();
        }
        InvalidateFragmentLayout();
        UpdateStructure();
    }
    countIn = ticks;
}
