// The phrase clipboard of a track: copies of a tick range or of the selection, positioned relative to
// the copied range and linked among themselves, pasted over the track or with time inserted first.

#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

bool HasNotes(const Phrase& phrase) {
    return phrase.definition.CountNotes() > 0;
}

} // namespace

// Starts a new clipboard. Ownership is switched on before emptying, so the list already owns its
// old copies when they go. PasteClipboardInserting later uses the stored length as the amount of
// time to open.
void Track::PrepareClipboard(int32 length) {
    clipboard.ownsItems = true;
    clipboard.MakeEmpty();
    clipboardLength = length;
    clipboardSources.clear();
}

// Adds the copy and its original in step, so entry i of clipboardSources is the original of
// clipboard item i; RelinkClipboard relies on that. A source outside this track cannot be among
// the copied originals, so its generators are handed over at once and the link is cut. Other links
// still point at originals until relinking.
void Track::TakeIntoClipboard(Phrase* copy, const Phrase& original) {
    if (original.source != nullptr && !phrases.HasItem(original.source)) {
        copy->source = nullptr;
        GiveSourceGenerators(*copy, *original.source);
    }
    clipboard.AddItem(copy);
    clipboardSources.push_back(&original);
}

// Runs once all copies are taken, since a ghost may precede its source in the list. If A and B are
// copied and B ghosts A, B's copy is linked to A's copy; had A been left out, B's copy would
// receive A's generators and stand alone.
void Track::RelinkClipboard() {
    for (int32 i = 0; i < clipboard.CountItems(); ++i) {
        Phrase* copy = clipboard.ItemAt(i);
        if (copy->source == nullptr)
            continue;
        const auto found = std::find(clipboardSources.begin(), clipboardSources.end(), copy->source);
        if (found != clipboardSources.end()) {
            copy->source = clipboard.ItemAt(int32(found - clipboardSources.begin()));
        } else {
            // The source is read through the link, so this must come before the link is cleared.
            GiveSourceGenerators(*copy, *copy->source);
            copy->source = nullptr;
        }
        copy->sourcedetached = false;
    }
    // The originals may go at the next edit; the clipboard must not remember them.
    clipboardSources.clear();
}

void Track::CopyRangeToClipboard(int32 at, int32 length) {
    EditLock guard(*this);
    if (!guard.IsLocked())
        return;
    PrepareClipboard(length);
    const int64 end = int64(at) + length;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        const Phrase* original = phrases.ItemAt(i);
        const int64 start = original->start;
        const int64 originalEnd = start + original->SourceLength();
        // The range is half-open: a phrase ending exactly at its start or beginning exactly at its
        // end is not taken. The 64-bit sums keep positions near the int32 limit from wrapping.
        if (start >= end || originalEnd <= at)
            continue;
        std::unique_ptr<Phrase> copy = Phrase::PhraseCopy(*original, true);
        // Cut outside the track: the splits then tell no track about a phrase it does not hold.
        copy->track = nullptr;
        if (start < at) {
            // The part before the range goes; without a part from at on there is nothing to take.
            std::unique_ptr<Phrase> rest = copy->SplitAt(at);
            if (rest == nullptr)
                continue;
            copy = std::move(rest);
        }
        if (originalEnd > end) {
            // The returned tail is dropped at once, and the copy keeps the part before the end.
            // That part may have no notes left.
            copy->SplitAt(int32(end));
            if (!HasNotes(*copy))
                continue;
        }
        // With a range of 500 ticks at 1000, a phrase starting at 800 is stored at 0 and one
        // starting at 1300 at 300.
        copy->start = int32(std::max<int64>(start - at, 0));
        TakeIntoClipboard(copy.release(), *original);
    }
    RelinkClipboard();
}

void Track::CutRangeToClipboard(int32 at, int32 length) {
    EditLock guard(*this);
    if (!guard.IsLocked())
        return;
    // The copy must be taken first, because DeleteTime changes the phrases it reads.
    CopyRangeToClipboard(at, length);
    DeleteTime(at, length);
    InvalidateAll(true);
}

void Track::CopySelectedToClipboard(int32 origin, bool withHistory) {
    EditLock guard(*this);
    if (!guard.IsLocked())
        return;
    // A selection has no range length, so a later inserting paste asks for 0 ticks of new time.
    PrepareClipboard(0);
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        const Phrase* original = phrases.ItemAt(i);
        if (!original->selected)
            continue;
        // Without a given origin, the first selected phrase in list order supplies it. A phrase at
        // 1440 measured from 960 is stored at 480, and one before the origin gets a negative
        // start.
        if (origin < kFirstSelectedOrigin)
            origin = original->start;
        Phrase* copy = Phrase::PhraseCopy(*original, withHistory).release();
        copy->track = nullptr;
        copy->start = original->start - origin;
        TakeIntoClipboard(copy, *original);
    }
    RelinkClipboard();
}

void Track::PasteClipboardCopies(int32 at) {
    CxList copies;
    // Pasting works on fresh copies, so the clipboard stays intact and can be pasted again.
    CopyPhraseList(clipboard, copies, nullptr);
    for (int32 i = 0; i < copies.CountItems(); ++i) {
        auto* copy = static_cast<Phrase*>(copies.ItemAt(i));
        if (AddPhrase(copy, int32(std::clamp<int64>(int64(copy->start) + at, INT32_MIN, INT32_MAX))))
            continue;
        // Refused: the later copies that ghost it stand alone instead.
        for (int32 j = i + 1; j < copies.CountItems(); ++j) {
            auto* later = static_cast<Phrase*>(copies.ItemAt(j));
            if (later->source == copy) {
                GiveSourceGenerators(*later, *copy);
                later->source = nullptr;
            }
        }
        delete copy;
    }
}

void Track::PasteClipboard(int32 at) {
    EditLock guard(*this);
    if (!guard.IsLocked())
        return;
    PasteClipboardCopies(at);
}

void Track::PasteClipboardInserting(int32 at) {
    EditLock guard(*this);
    if (!guard.IsLocked())
        return;
    // Time is opened before the copies go in; the other way round, the insertion would act on the
    // pasted phrases too.
    InsertTime(at, clipboardLength);
    PasteClipboardCopies(at);
}

// Spans from the earliest start to the latest end of the selected phrases: 480 to 1440 and 1920 to
// 2400 give 480 and 2400. Either pointer may be null. With nothing selected it returns false and
// still writes kNoSelectionStart and 0.
bool Track::GetSelectionRange(int32* start, int32* end) const {
    bool found = false;
    int32 first = kNoSelectionStart;
    int32 last = 0;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        const Phrase* phrase = phrases.ItemAt(i);
        if (!phrase->selected)
            continue;
        first = found ? std::min(first, phrase->start) : phrase->start;
        found = true;
        last = int32(std::max<int64>(last, int64(phrase->start) + phrase->SourceLength()));
    }
    if (start != nullptr)
        *start = first;
    if (end != nullptr)
        *end = last;
    return found;
}
