// The rhythm settings of a definition applied to the notes its rhythm generator has just written, the rest
// sections they clear, and the velocity of an accent code.

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Phrases/PhraseTrack.h"

#include <algorithm>
#include <vector>

namespace {

// Rhythm settings count sixteenth notes.
constexpr int32 kTicksPerSixteenth = 64;
// A quarter of a sixteenth; computed lengths are raised to this before the overlap limit is
// applied.
constexpr int32 kShortestSetLength = 16;
constexpr int32 kDefaultSetLength = 32;
// Rest repetitions stop at the end of a song: nothing plays after it.
constexpr int64 kSongEnd = 0x7FFFFF;

// The values are compared with the definition's stored mode, and the range checks use the first
// and last active names as bounds, so the order must stay.
enum NoteLengthMode : int32 { kNoChange, kSustain, kSetEqual, kByPercentage, kByOffset };
enum RestsMode : int32 { kNoRests, kRemoveAfter, kRemoveBefore, kClearSection };

// The fraction is dropped before the multiplication, so 2.75 gives 128 ticks, not 176, and amounts
// between -1 and 1 give 0. The 64-bit product cannot overflow.
int64 Sixteenths(float amount) {
    return int64(TruncateToInt32(amount)) * kTicksPerSixteenth;
}

int32 ClampTicks(int64 ticks) {
    return int32(std::clamp<int64>(ticks, INT32_MIN, INT32_MAX));
}

// The start of the first later note that begins at or after the note's end; the length when none does.
int64 NextOnset(const PhraseNoteArray& notes, int32 i, int32 definitionLength) {
    const int64 end = int64(notes[i].startbeat) + notes[i].notelength;
    for (int32 j = i + 1; j < notes.count; ++j) {
        // Notes that begin while this one still sounds, such as others of the same chord, are
        // passed over and do not limit it.
        if (notes[j].startbeat >= end)
            return notes[j].startbeat;
    }
    return definitionLength;
}

// Each note is measured with its old length, and start positions do not change here, so
// lengthening one note leaves the room of the later ones as it was.
void ApplyNoteLengths(PhraseDefinition& definition) {
    const int32 mode = definition.notelengthmode;
    if (mode < kSustain || mode > kByOffset)
        return;
    PhraseNoteArray& notes = definition.notes;
    const bool limited = definition.allowoverlap == 0;
    for (int32 i = 0; i < notes.count; ++i) {
        PhraseNote& note = notes[i];
        const int64 room = NextOnset(notes, i, definition.length) - note.startbeat;
        int64 wanted = 0;
        // A note at or past the definition's end has no room to be limited by.
        const bool hasRoom = room > 0;
        switch (mode) {
        case kSustain:
            // Sustain fills the gap whatever allowoverlap says: a note at 0 with length 64 and the
            // next onset at 128 becomes 128 long.
            if (hasRoom)
                note.notelength = ClampTicks(room);
            continue;
        case kSetEqual:
            // An amount of 0.5 truncates to 0 and so takes the default of 32; an amount of 1 gives
            // 64.
            wanted = Sixteenths(definition.notelengthamount);
            if (wanted == 0)
                wanted = kDefaultSetLength;
            wanted = std::max<int64>(wanted, kShortestSetLength);
            break;
        case kByPercentage:
            // The amount is used as a plain factor: 1.5 turns a length of 64 into 96.
            wanted = std::max<int64>(kShortestSetLength,
                                     TruncateToInt32(float(note.notelength) * definition.notelengthamount));
            break;
        default:
            wanted = std::max<int64>(kShortestSetLength,
                                     int64(note.notelength) + Sixteenths(definition.notelengthamount));
            break;
        }
        // This limit comes after the minimum, so a note with 8 ticks of room ends up 8 long, below
        // the shortest set length.
        if (limited && hasRoom)
            wanted = std::min(wanted, room);
        note.notelength = ClampTicks(wanted);
    }
}

// Clears the section at start and again every repeat ticks while the previous position lay below the
// length. A position past every note's end can clear nothing, so the walk stops there.
void ClearRepeated(PhraseDefinition& definition, int64 start, int32 sectionLength, bool restart,
                   bool removeWhole, int64 repeat, int64 sectionOffset) {
    int64 position = start;
    for (;;) {
        const int64 at = position + sectionOffset;
        if (at >= INT32_MIN && at <= INT32_MAX)
            definition.ClearSection(int32(at), sectionLength, restart, removeWhole);
        // The test follows the clearing, so one section at or past the length can still be
        // cleared. With start 0, repeat 128 and length 256, the positions are 0, 128 and 256,
        // provided notes reach that far.
        if (repeat <= 0 || position >= definition.length)
            return;
        // Found anew in each round because clearing removes and shortens notes. With no notes left
        // it stays at the minimum, which ends the walk.
        int64 lastEnd = INT64_MIN;
        for (const PhraseNote& note : definition.notes)
            lastEnd = std::max(lastEnd, int64(note.startbeat) + note.notelength);
        position += repeat;
        if (position + sectionOffset >= lastEnd || position > kSongEnd)
            return;
    }
}

void ApplyRests(PhraseDefinition& definition) {
    const int32 mode = definition.restsmode;
    if (mode < kRemoveAfter || mode > kClearSection)
        return;
    const int64 start = Sixteenths(definition.restsstart);
    const int32 rest = ClampTicks(Sixteenths(definition.restslength));
    // A repeat below one sixteenth truncates to 0, which means a single section.
    const int64 repeat = definition.restsrepeat > 0.0f ? Sixteenths(definition.restsrepeat) : 0;
    switch (mode) {
    case kRemoveAfter:
        ClearRepeated(definition, start, rest, false, true, repeat, 0);
        break;
    // With the position at 256 and a rest of 128, the section starts at 128 and is 127 long, so a
    // note starting at 255 is not touched.
    case kRemoveBefore:
        // The section ends one tick before the position.
        ClearRepeated(definition, start, rest > 0 ? rest - 1 : rest, false, true, repeat, -int64(rest));
        break;
    default:
        ClearRepeated(definition, start, rest, definition.restsrestart > 0, false, repeat, 0);
        break;
    }
}

// The low byte is the place within a span of four sixteenths (256 ticks), with windows around 0
// and 128 so that slightly shifted notes keep their accent. A start of 250 counts as the next
// quarter, 120 as an eighth and 64 as a sixteenth. A negative start wraps the same way: -6 also
// gives 250.
float AccentAmount(const PhraseDefinition& definition, int32 startbeat) {
    const int32 b = int32(uint32(startbeat) & 0xFFu);
    if (b <= 15 || b >= 241)
        return definition.accent4;
    if (b >= 113 && b <= 142)
        return definition.accent8;
    return definition.accent16;
}

} // namespace

// The steps build on each other. Lengths are set before rotation, and rests are cleared after it,
// so the gaps stay where the settings place them. Accents are chosen from the resulting positions,
// before humanizing shifts them.
void PhraseDefinition::ApplyRhythmSettings(Phrase& phrase, PhraseDefinition* target) {
    PhraseDefinition& definition = target != nullptr ? *target : phrase.definition;
    if (definition.dottednotes > 0)
        definition.MakeDottedPairs(definition.dottednotes);
    ApplyNoteLengths(definition);
    if (definition.rotate != 0.0f && definition.length > 0) {
        // The setting is a percentage of the length: 25 with a length of 1024 rotates by 256
        // ticks.
        const int32 amount = TruncateToInt32(definition.rotate / 100.0f * float(definition.length));
        definition.RotateNotes(amount, definition.length, definition.rotatesnap);
    }
    ApplyRests(definition);
    if (definition.accent4 != 0.0f || definition.accent8 != 0.0f || definition.accent16 != 0.0f) {
        for (PhraseNote& note : definition.notes) {
            const float amount = AccentAmount(definition, note.startbeat);
            if (amount == 0.0f)
                continue;
            // A negative level is an accent code, so it is resolved to a velocity before the
            // amount is added. The factor 1.27 maps 100 to 127: a level of 80 with an accent of 10
            // becomes 92.
            const int64 level =
                int64(Phrase::AccentVelocity(phrase, note.level)) + TruncateToInt32(amount * 1.27f);
            note.level = int8(std::clamp<int64>(level, 0, 127));
            note.velocity = 1.0f;
        }
    }
    if (definition.humanizepositions != 0.0f || definition.humanizelengths != 0.0f ||
        definition.humanizevelocities != 0.0f) {
        definition.Humanize(definition.humanizepositions, definition.humanizelengths,
                            definition.humanizevelocities, nullptr);
        definition.RemoveDuplicateNotes();
    }
}

// Levels of 0 and above are velocities already. Codes -1 to -3 are looked up by label in the
// track's "Expression" controller; without that controller, NoteLevelToVelocity decides.
uint8 Phrase::AccentVelocity(const Phrase& phrase, int8 level) {
    if (level >= 0)
        return uint8(level);
    const GeneratorDescriptor* expression =
        phrase.track != nullptr ? phrase.track->FindController("Expression") : nullptr;
    if (expression == nullptr)
        return uint8(NoteLevelToVelocity(level));
    static constexpr const char* kAccentLabels[] = {"Strong Accent", "Medium Accent", "Weak Accent"};
    // Keeps the label index below within 0..2; codes under -3 get the fixed 100.
    if (expression->parameterCount <= 0 || level < -3)
        return 100;
    const char* wanted = kAccentLabels[-level - 1];
    for (int32 i = 0; i < expression->parameterCount; ++i) {
        if (expression->definitions[i].label == wanted) {
            // Read at the phrase's start, not the note's, so equal codes in a phrase give equal
            // velocities. A value of 50 becomes 63.
            const float value = expression->GetValueAt(i, phrase.start);
            return uint8(uint32(TruncateToInt32(value * 1.27f)) & 0xFFu);
        }
    }
    return 100;
}

// The section runs from start up to, but not including, start + length. Notes that overlap it are
// deleted whole, cut short, or, with restart, sounded again from its end.
void PhraseDefinition::ClearSection(int32 start, int32 length, bool restart, bool removeWhole) {
    if (length == 0)
        return;
    const int64 sectionEnd = int64(start) + length;
    // Restarted copies go in after the walk, so indexes stay valid while it marks.
    std::vector<PhraseNote> restarted;
    bool marked = false;
    for (PhraseNote& note : notes) {
        if (note.IsDeleted())
            continue;
        const int64 b = note.startbeat;
        const int64 e = b + note.notelength;
        if (b >= sectionEnd || e <= start)
            continue;
        if (b >= start) {
            // A note ending exactly at the section's end passes this test when restarting, and is
            // deleted below because nothing of it is left.
            if (e < sectionEnd || removeWhole || !restart) {
                note.noteflags = PhraseNote::kDeleted;
                marked = true;
                continue;
            }
            // For a section of 128..256, a note over 192..320 becomes 256..320.
            note.startbeat = int32(sectionEnd);
            note.notelength = int32(e - sectionEnd);
            if (note.notelength <= 0) {
                note.noteflags = PhraseNote::kDeleted;
                marked = true;
            }
            continue;
        }
        if (removeWhole) {
            note.noteflags = PhraseNote::kDeleted;
            marked = true;
            continue;
        }
        // A note over 64..320 with the section 128..256 keeps 64..128; with restart, a copy covers
        // 256..320.
        note.notelength = int32(start - b);
        if (e > sectionEnd && restart) {
            PhraseNote copy = note;
            copy.startbeat = int32(sectionEnd);
            copy.notelength = int32(e - sectionEnd);
            restarted.push_back(copy);
        }
    }
    // Only what this call took out goes: a note's stale rendered pitch says nothing about its place here.
    if (marked)
        RemoveMarkedNotes();
    for (const PhraseNote& copy : restarted)
        InsertNote(copy, false);
}
