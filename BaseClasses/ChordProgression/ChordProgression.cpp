/*
 * Holds a named list of chords, copies it, measures it in ticks and turns it into text. In these
 * methods a chord enters through AddChord as a copy and is deleted by Clear or RemoveChordAt.
 * Assign is built on Clear and AddChord, and CopyFrom on Assign, so the way one chord is copied is
 * settled in AddChord. TotalLength counts a chord without length as 0, while ChordIndexAt gives it
 * kDefaultSpan ticks.
 */
#include "BaseClasses/ChordProgression/ChordProgression.h"

#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Harmony/Scale.h"

#include <algorithm>
#include <vector>

ChordProgression::ChordProgression() {
    chords.ownsItems = true;
}

ChordProgression* ChordProgression::CopyFrom(const ChordProgression* source) {
    auto* copy = new ChordProgression();
    copy->Assign(source, false);
    return copy;
}

void ChordProgression::Assign(const ChordProgression* source, bool keepLengths) {
    if (source == this)
        return;
    std::vector<int32> lengths;
    if (keepLengths) {
        for (int32 i = 0; i < CountChords(); ++i)
            lengths.push_back(ChordAt(i)->length);
    }
    // Deletes the old chords, so their lengths had to be taken before.
    Clear();
    if (source == nullptr)
        return;
    name = source->name;
    for (int32 i = 0; i < source->CountChords(); ++i) {
        AddChord(*source->ChordAt(i));
        if (keepLengths) {
            const int32 n = int32(lengths.size());
            // Old lengths 256 and 512 with four source chords give 256, 512, 512, 512.
            ChordAt(i)->length = n == 0 ? 0 : lengths[size_t(std::min(i, n - 1))];
        }
    }
}

void ChordProgression::Clear() {
    chords.MakeEmpty();
}

void ChordProgression::SetName(const char* text) {
    if (text != nullptr)
        name.SetTo(text);
}

void ChordProgression::AddChord(const Chord& chord) {
    auto* copy = new Chord(Chord::ChordCopy(&chord));
    // ChordCopy starts a fresh working state; the length and start belong to the progression's chord.
    copy->length = chord.length;
    copy->start = chord.start;
    chords.AddItem(copy);
}

void ChordProgression::RemoveChordAt(int32 index) {
    if (index < 0 || index >= CountChords())
        return;
    delete static_cast<Chord*>(chords.RemoveItem(index));
}

int32 ChordProgression::TotalLength() const {
    // Summed in 64 bits, so that many long chords stop at the int32 limit instead of wrapping
    // round.
    int64 total = 0;
    for (int32 i = 0; i < CountChords(); ++i)
        total += ChordAt(i)->length;
    return int32(std::clamp<int64>(total, INT32_MIN, INT32_MAX));
}

int32 ChordProgression::ChordIndexAt(int32 tick) const {
    if (tick < 0)
        return -1;
    int64 start = 0;
    for (int32 i = 0; i < CountChords(); ++i) {
        const int32 length = ChordAt(i)->length;
        // Lengths 256, 0, 256 give the spans 0 to 255, 256 to 767 and 768 to 1023, so tick 300
        // yields 1 and tick 1024 yields -1.
        const int64 span = length > 0 ? length : kDefaultSpan;
        if (tick < start + span)
            return i;
        start += span;
    }
    return -1;
}

void ChordProgression::ResolveDegrees(const Scale* scale) {
    for (int32 i = 0; i < CountChords(); ++i)
        ChordAt(i)->FromScaleDegrees(scale, false);
}

const char* ChordProgression::FormatChordList(CxString& target) const {
    target.SetTo("");
    for (int32 i = 0; i < CountChords(); ++i) {
        if (i > 0)
            target += " - ";
        target +=
            ChordAt(i)->FormatName(kNotationAsStored, nullptr, true, false, nullptr, false, true, nullptr);
    }
    // The text belongs to target and lasts only while target is unchanged.
    return target.Text();
}

CxString ChordProgression::FormatChordLabels() const {
    CxString out;
    for (int32 i = 0; i < CountChords(); ++i) {
        if (i > 0)
            out += " - ";
        out += ChordAt(i)->FormatLabel(kNotationAsStored, nullptr, true, false, nullptr, false, true, nullptr,
                                       1.0f);
    }
    return out;
}
