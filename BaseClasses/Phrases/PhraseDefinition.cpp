/*
 * Holds the record side of a phrase definition: deep copying, editing the note list, and numbered
 * access to the rhythm settings. The note list is kept in start order; InsertNote relies on that
 * order to find its place, and SortNotes restores it after edits that move starts. Removal takes
 * two steps: the marking methods only set a flag, and RemoveMarkedNotes later closes the gaps,
 * while InsertNote may refill a marked slot in between. Settings travel as raw 32-bit words, so
 * copying and the chunk code handle ints and floats alike.
 */
#include "BaseClasses/Phrases/PhraseDefinition.h"

#include "BaseClasses/Phrases/GeneratorDescriptor.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Takes the bits, not the number: 0.5f gives 0x3F000000, where a cast to uint32 would give 0.
// FloatFromImage is the exact inverse.
uint32 FloatImage(float value) {
    uint32 image;
    std::memcpy(&image, &value, sizeof(image));
    return image;
}

float FloatFromImage(uint32 image) {
    float value;
    std::memcpy(&value, &image, sizeof(value));
    return value;
}

std::unique_ptr<float[]> CopyFloats(const float* values, int64 count) {
    if (values == nullptr || count <= 0)
        return nullptr;
    std::unique_ptr<float[]> copy(new float[size_t(count)]);
    std::copy(values, values + count, copy.get());
    return copy;
}

// The note order: start, then note index, then the step offset (the semitone offset when neither has a
// step offset), then the octave.
bool NoteBefore(const PhraseNote& a, const PhraseNote& b) {
    if (a.startbeat != b.startbeat)
        return a.startbeat < b.startbeat;
    if (a.noteindex != b.noteindex)
        return a.noteindex < b.noteindex;
    // Semitone offsets decide only when both step offsets are 0. Two notes with step offset 2 skip
    // them and go straight to the octave; step offsets 0 and 2 are ordered by the steps alone.
    if (a.noteoffsetsteps == 0 && b.noteoffsetsteps == 0) {
        if (a.noteoffsetsemi != b.noteoffsetsemi)
            return a.noteoffsetsemi < b.noteoffsetsemi;
    } else if (a.noteoffsetsteps != b.noteoffsetsteps) {
        return a.noteoffsetsteps < b.noteoffsetsteps;
    }
    return a.octaveoffset < b.octaveoffset;
}

} // namespace

// Constructor and destructor are defined here because the header only forward-declares
// GeneratorDescriptor, and the unique_ptr members need the complete type to delete it.
PhraseDefinition::PhraseDefinition() = default;
PhraseDefinition::~PhraseDefinition() = default;

void PhraseDefinition::CopyFrom(const PhraseDefinition& source, bool withGenerators) {
    // Without this exit the resets below would delete the very generators that are to be copied.
    if (this == &source)
        return;
    length = source.length;
    name = source.name;
    group = source.group;
    explanation.SetTo("");
    spare = source.spare;
    // Flags come over whole, so a copy made without generators can still carry kGenerated; test
    // the pointers, not the flag, before using a generator.
    flags = source.flags;
    notes.CopyFrom(source.notes);

    generator.reset();
    rgenerator.reset();
    if (withGenerators) {
        if (source.generator != nullptr)
            generator = std::make_unique<GeneratorDescriptor>(*source.generator);
        if (source.rgenerator != nullptr)
            rgenerator = std::make_unique<GeneratorDescriptor>(*source.rgenerator);
    }

    // The loop starts at word 2, so reserved1 keeps the value this definition already had.
    for (int32 word = 2; word <= kSettingsWordCount; ++word)
        SetSettingsWord(word, source.SettingsWord(word));

    audiofile = source.audiofile;
    // The copy gets its own sample buffer, although the pointer type allows sharing. The product
    // is formed in 64 bits so that channels times frames cannot overflow an int32.
    samples = CopyFloats(source.samples.get(), int64(source.channels) * source.frames);
    // A peak table that exists must hold peakcount + 2 floats, because that many are read here.
    peaks = CopyFloats(source.peaks.get(), int64(source.peakcount) + 2);
    channels = source.channels;
    frames = source.frames;
    peakcount = source.peakcount;
}

int32 PhraseDefinition::InsertNote(const PhraseNote& note, bool monophonic) {
    // The argument may refer to a note of this very list, which the insertion can move or
    // overwrite.
    const PhraseNote copy = note;
    const int32 n = notes.count;
    // First slot of the deleted run directly before the insertion place; any live note starting at
    // or before the new one resets it. With starts 0, deleted, deleted, 480, a note at 240 ends
    // with freeSlot 1 and k 3, and goes into slot 1 without moving anything.
    int32 freeSlot = -1;
    int32 k = n;
    for (int32 i = 0; i < n; ++i) {
        if (notes[i].IsDeleted()) {
            if (freeSlot < 0)
                freeSlot = i;
        } else if (copy.startbeat < notes[i].startbeat) {
            k = i;
            break;
        } else {
            freeSlot = -1;
        }
    }
    const auto cutBefore = [&](int32 index) {
        if (!monophonic || index < 0)
            return;
        PhraseNote& previous = notes[index];
        // A previous note at 0 with length 480 is cut to 240 by a new note at 240; one that ends
        // earlier keeps its length.
        if (copy.startbeat < previous.startbeat + previous.notelength)
            previous.notelength = copy.startbeat - previous.startbeat;
    };
    const auto replacesPrevious = [&](int32 index) {
        return monophonic && index > 0 && notes[index - 1].startbeat == copy.startbeat;
    };

    if (freeSlot >= 0) {
        if (replacesPrevious(freeSlot)) {
            notes[freeSlot - 1] = copy;
            return freeSlot - 1;
        }
        notes[freeSlot] = copy;
        if (freeSlot > 0)
            cutBefore(freeSlot - 1);
        return freeSlot;
    }
    // No free slot was found, so the note at k - 1, if there is one, is live and starts at or
    // before the new one.
    if (replacesPrevious(k)) {
        notes[k - 1] = copy;
        return k - 1;
    }
    notes.Insert(copy, k);
    if (k > 0)
        cutBefore(k - 1);
    return k;
}

bool PhraseDefinition::SortNotes() {
    if (notes.count < 2)
        return false;
    bool ordered = true;
    for (int32 i = 1; i < notes.count && ordered; ++i)
        ordered = notes[i - 1].startbeat <= notes[i].startbeat;
    if (ordered)
        return false;
    // Stable, so notes equal in every key keep their insertion order on every standard library.
    std::stable_sort(notes.begin(), notes.end(), NoteBefore);
    return true;
}

// Nothing is re-sorted here: a negative delta can move the shifted notes ahead of those before
// from.
void PhraseDefinition::ShiftNotesFrom(int32 from, int32 delta) {
    for (int32 i = std::max(from, 0); i < notes.count; ++i)
        notes[i].startbeat += delta;
}

// The last note is the one that ends latest, not the one with the highest index: with notes 0 to
// 1920 and 480 to 960, both results are 0. Ties keep the lower index, and an empty list leaves
// both at -1.
void PhraseDefinition::FindFirstLastNotes(int32& first, int32& last) const {
    first = -1;
    last = -1;
    int32 smallestStart = kFarAway;
    int32 greatestEnd = -kFarAway;
    for (int32 i = 0; i < notes.count; ++i) {
        if (notes[i].startbeat < smallestStart) {
            smallestStart = notes[i].startbeat;
            first = i;
        }
        if (notes[i].End() > greatestEnd) {
            greatestEnd = notes[i].End();
            last = i;
        }
    }
}

int32 PhraseDefinition::FindNoteAt(int32 tick) const {
    for (int32 i = 0; i < notes.count; ++i) {
        if (notes[i].startbeat == tick)
            return i;
    }
    return -1;
}

int32 PhraseDefinition::HighestPitch() const {
    return HighestPitchInRange(INT32_MIN, -1);
}

// Without a sounding note this answers 127 and HighestPitch answers 0, so the lowest can exceed
// the highest.
int32 PhraseDefinition::LowestPitch() const {
    int32 lowest = 127;
    for (const PhraseNote& note : notes) {
        if (note.IsSounding() && note.pitch < lowest)
            lowest = note.pitch;
    }
    return lowest;
}

// The range is half-open: from 480 with length 480 covers ticks 480 to 959, and length 0 matches
// no note.
int32 PhraseDefinition::HighestPitchInRange(int32 from, int32 rangeLength) const {
    int32 highest = 0;
    for (const PhraseNote& note : notes) {
        // A negative length stands for the whole definition.
        if (rangeLength >= 0 && (note.startbeat < from || int64(note.startbeat) >= int64(from) + rangeLength))
            continue;
        if (note.IsSounding() && note.pitch > highest)
            highest = note.pitch;
    }
    return highest;
}

void PhraseDefinition::RemoveMarkedNotes() {
    RemoveWhere([](const PhraseNote& note) { return note.IsDeleted(); });
}

void PhraseDefinition::RemoveSilentNotes() {
    RemoveWhere([](const PhraseNote& note) { return !note.IsSounding(); });
}

// Marking overwrites all flags of a note, so the earlier ones cannot be recovered. A note starting
// exactly at to is left alone.
void PhraseDefinition::MarkNotesInRange(int32 from, int32 to) {
    for (PhraseNote& note : notes) {
        if (from <= note.startbeat && note.startbeat < to)
            note.noteflags = PhraseNote::kDeleted;
    }
}

// The result counts every note without a positive length, including those marked before.
int32 PhraseDefinition::MarkEmptyNotes() {
    int32 marked = 0;
    for (PhraseNote& note : notes) {
        if (note.notelength <= 0) {
            note.noteflags = PhraseNote::kDeleted;
            ++marked;
        }
    }
    return marked;
}

void PhraseDefinition::MarkNoteRemoved(int32 index) {
    // An index outside the list is ignored rather than clamped, since clamping would delete some
    // other note.
    if (index >= 0 && index < notes.count)
        notes[index].noteflags = PhraseNote::kDeleted;
}

// The word numbers are the stored file order and must match SetSettingsWord case by case. A new
// word also needs kSettingsWordCount, SwapContents and the chunk code extended.
uint32 PhraseDefinition::SettingsWord(int32 word) const {
    switch (word) {
    case 1:
        return uint32(reserved1);
    case 2:
        return uint32(notelengthmode);
    case 3:
        return uint32(allowoverlap);
    case 4:
        return FloatImage(notelengthamount);
    case 5:
        return uint32(restsmode);
    case 6:
        return uint32(restsrestart);
    case 7:
        return FloatImage(restsstart);
    case 8:
        return FloatImage(restslength);
    case 9:
        return FloatImage(restsrepeat);
    case 10:
        return uint32(reserved10);
    case 11:
        return uint32(rotatesnap);
    case 12:
        return FloatImage(rotate);
    case 13:
        return FloatImage(accent4);
    case 14:
        return FloatImage(accent8);
    case 15:
        return FloatImage(accent16);
    case 16:
        return FloatImage(humanizepositions);
    case 17:
        return FloatImage(humanizelengths);
    case 18:
        return FloatImage(humanizevelocities);
    case 19:
        return uint32(dottednotes);
    default:
        return 0;
    }
}

// Values are stored as they come, without range checks, and an unknown word number changes
// nothing.
void PhraseDefinition::SetSettingsWord(int32 word, uint32 image) {
    switch (word) {
    case 1:
        reserved1 = int32(image);
        break;
    case 2:
        notelengthmode = int32(image);
        break;
    case 3:
        allowoverlap = int32(image);
        break;
    case 4:
        notelengthamount = FloatFromImage(image);
        break;
    case 5:
        restsmode = int32(image);
        break;
    case 6:
        restsrestart = int32(image);
        break;
    case 7:
        restsstart = FloatFromImage(image);
        break;
    case 8:
        restslength = FloatFromImage(image);
        break;
    case 9:
        restsrepeat = FloatFromImage(image);
        break;
    case 10:
        reserved10 = int32(image);
        break;
    case 11:
        rotatesnap = int32(image);
        break;
    case 12:
        rotate = FloatFromImage(image);
        break;
    case 13:
        accent4 = FloatFromImage(image);
        break;
    case 14:
        accent8 = FloatFromImage(image);
        break;
    case 15:
        accent16 = FloatFromImage(image);
        break;
    case 16:
        humanizepositions = FloatFromImage(image);
        break;
    case 17:
        humanizelengths = FloatFromImage(image);
        break;
    case 18:
        humanizevelocities = FloatFromImage(image);
        break;
    case 19:
        dottednotes = int32(image);
        break;
    default:
        break;
    }
}
