// Processing of a phrase: what the stored definition becomes before it is resolved and played. Links take
// their source's notes, generators run when a regeneration is due, the resize mode fits the result to the
// resized length; also the transpose searches, freezing and the variation list.

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/HarmonySection.h"
#include "BaseClasses/Phrases/Phrase.h"

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseTrack.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace {

// A main definition with this flag also lets its generators run (with the regeneration request).
constexpr uint32 kGenerateAlways = 0x1000;
// Notes at or beyond this start are placeholders that a pattern cut keeps.
constexpr int32 kFarPlaceholderStart = 0x7FFF0000;
// Rhythm patterns longer than this many beats are held to it, so tick counts stay within 32 bits.
constexpr int64 kMaxPatternBeats = 65536;
// Notes ending up to this many ticks before the natural end still count as reaching it and are
// sustained.
constexpr int32 kSustainThreshold = 16;
// Nothing plays after the end of a song, so repetitions stop there: a damaged length cannot make millions
// of copies.
constexpr int32 kSongEnd = 0x7FFFFF;
// Most semitones TransposeToPitch moves away from 0, upward or downward.
constexpr int32 kUpwardTrials = 60;
// The same limit for TransposeRangeToPitch.
constexpr int32 kRangeTrials = 48;

// Generators with these exact names run on drum tracks too; with another name, the drum track gets
// dummy notes instead.
bool KeepsNotesOnDrumTrack(const PhraseDefinition& definition) {
    return definition.name == "Phrase Container" || definition.name == "Rodave Variruv" ||
           definition.name == "Percussion Generator";
}

// A beat is 256 ticks, so a rhythm of 4 beats gives 1024. The clamp holds the product to 16777216
// ticks either way.
int32 PatternTicks(const GeneratorDescriptor& rhythm) {
    const int64 beats = std::clamp<int64>(rhythm.length, -kMaxPatternBeats, kMaxPatternBeats);
    return int32(beats * 256);
}

// Callers add in 64 bits and come back through here, so a sum out of range stops at the limit
// instead of wrapping.
int32 ClampTicks(int64 ticks) {
    return int32(std::clamp<int64>(ticks, INT32_MIN, INT32_MAX));
}

// Cuts the notes at the tick: later starts go, longer notes end there.
void CutNotesAt(PhraseDefinition& notes, int32 end) {
    // With the end at 512, a note at 400 of length 200 is shortened to 112 and a note at 512 goes.
    // Notes are marked here and removed after the loop, so the array does not change while it is
    // walked.
    for (PhraseNote& note : notes.notes) {
        if (note.IsDeleted())
            continue;
        if (note.startbeat >= end)
            note.noteflags = PhraseNote::kDeleted;
        else if (int64(note.startbeat) + note.notelength > end)
            note.notelength = end - note.startbeat;
    }
    notes.RemoveMarkedNotes();
}

// Appends the notes present on entry again at period, 2 x period, ... below total, each copy ending at
// total at the latest; the first copy that would start at or after total ends the repetition.
void RepeatUpTo(PhraseDefinition& notes, int32 period, int32 total) {
    if (period <= 0 || total <= period)
        return;
    // Taken before anything is appended, so the copies are not copied again.
    const int32 entry = notes.CountNotes();
    if (entry == 0)
        return;
    const int64 repeatEnd = std::min(total, kSongEnd + 1);
    // Rounded up so that a partial last repetition counts. The number only sizes the reservation
    // below, which is capped at 1 << 22 notes.
    const int64 copies = (repeatEnd + period - 1) / period;
    notes.EnsureCapacity(int32(std::min<int64>(int64(entry) * copies, 1 << 22)));
    // With period 512 and total 1280, a note at 0 of length 400 is repeated at 512 and at 1024,
    // where it is cut to 256. A note at 300 is repeated at 812; its next copy would start at 1324,
    // which ends the repetition. Stopping there relies on the notes being ordered by start.
    for (int64 offset = period; offset < repeatEnd; offset += period) {
        for (int32 i = 0; i < entry; ++i) {
            // Copied by value, because adding a note can move the storage a reference would point
            // into.
            PhraseNote copy = notes.notes[i];
            if (copy.IsDeleted())
                continue;
            const int64 at = int64(copy.startbeat) + offset;
            if (at >= total)
                return;
            copy.startbeat = int32(at);
            if (at + copy.notelength > total)
                copy.notelength = int32(total - at);
            notes.AddNote(copy);
        }
    }
}

// Steps the transpose away from 0, one semitone at a time toward the target, until the highest sounding
// pitch (height of a trial, 0 when nothing sounds) reaches or passes it; then takes the nearer of the last
// two steps, the lower one on a tie. Empty when a step measures nothing.
template <typename HeightFn>
std::optional<int32> NearestTransposeStep(float target, int32 heightAtZero, int32 trials,
                                          const HeightFn& height) {
    // The direction is fixed by the height at 0 and never turns during the search.
    const bool upward = target > float(heightAtZero);
    int32 previous = 0;
    int32 previousHeight = heightAtZero;
    int32 last = previous;
    int32 lastHeight = previousHeight;
    for (int32 step = 1; step <= trials; ++step) {
        previous = last;
        previousHeight = lastHeight;
        last = upward ? step : -step;
        lastHeight = height(last);
        if (lastHeight == 0)
            return std::nullopt;
        if (upward ? float(lastHeight) >= target : float(lastHeight) <= target)
            break;
    }
    const float lastDistance = std::abs(float(lastHeight) - target);
    const float previousDistance = std::abs(float(previousHeight) - target);
    // On equal distances the step with the higher pitch is kept: for target 66, heights of 65 and
    // then 67 give the step that reached 67. When the trials run out before the target is reached,
    // the last two steps are compared the same way.
    if (previousDistance < lastDistance || (previousDistance == lastDistance && previousHeight > lastHeight))
        return previous;
    return last;
}

} // namespace

// The span the pitch search renders: the source's length for a link, else the resized length where
// resizing applies, else the phrase's own.
int32 Phrase::GenerationLength() const {
    if (source != nullptr)
        return source->SourceLength();
    if (resizedlength >= 1 && resizemode != kResizeDisable)
        return resizedlength;
    return length;
}

// Fills processed from the definition. A link first takes its source's notes, and is done unless
// it has to generate for itself. A phrase that is not generated, or has no regeneration due, is
// simply copied. Otherwise the rhythm generator runs first and the main generator after it, both
// writing into the definition, which is then copied to processed.
void Phrase::Process(const uint32* codes, const int64* values) {
    ResetPitchRange();

    if (source != nullptr) {
        PhraseTrack* sourceTrack = source->track;
        // A source later on the same track has its processed notes set back to its stored ones, so
        // the link does not pick up what an earlier pass left in them.
        if (sourceTrack == track && source->start > start)
            source->processed.CopyFrom(source->definition, true);
        // The source's track has not been updated yet, so its processed notes cannot be used; the
        // phrase is handed to its own track for later and its notes stay as they are.
        if (sourceTrack != nullptr && sourceTrack != track && !sourceTrack->IsUpdated() && track != nullptr) {
            track->DeferPhrase(this);
            return;
        }
        // With an absolute curve the link takes the source's stored definition and generates its
        // own notes from it, instead of copying the processed ones.
        if ((definition.flags & (PhraseDefinition::kAbsoluteCurve | PhraseDefinition::kAbsoluteCurve2)) !=
            0) {
            definition.CopyFrom(source->definition, true);
            // Set after the copy, so that the request holds whatever the copy brought along.
            definition.flags |= PhraseDefinition::kNeedsRegeneration;
        } else {
            const PhraseDefinition& from = inhibitvariations != 0 ? source->prevariation : source->processed;
            definition.CopyFrom(from, true);
            processed.CopyFrom(from, true);
            // The source's voicing doublings are made again when this phrase renders.
            if (inhibitvariations == 0)
                processed.RemoveDerivedNotes();
            // Velocities go back to 1 in both definitions, so the source's dynamics are not
            // carried into the link.
            for (PhraseNote& note : definition.notes)
                note.velocity = 1.0f;
            for (PhraseNote& note : processed.notes)
                note.velocity = 1.0f;
            const GeneratorDescriptor* sourceGenerator = source->definition.generator.get();
            // When the source's generator shares its settings with links, a generated link goes on
            // with those settings and makes its own notes. Otherwise the copied notes are the
            // result.
            const bool takesGenerator =
                (definition.flags & PhraseDefinition::kGenerated) != 0 && sourceGenerator != nullptr &&
                (sourceGenerator->flags & GeneratorDescriptor::kLinkedTakeSettings) != 0;
            if (!takesGenerator)
                return;
            if (definition.generator == nullptr)
                definition.generator = std::make_unique<GeneratorDescriptor>();
            definition.generator->Assign(*sourceGenerator);
            definition.flags |= PhraseDefinition::kNeedsRegeneration;
        }
    }

    if ((definition.flags & PhraseDefinition::kGenerated) == 0) {
        processed.CopyFrom(definition, false);
        return;
    }
    // The shared rhythm the rhythm generator refers to (or, for a shared rhythm itself, its own id).
    const GeneratorDescriptor* shared = nullptr;
    const int32 sharedId = definition.rgenerator == nullptr ? 0
                           : definition.rgenerator->referencedRhythmId > 0
                               ? definition.rgenerator->referencedRhythmId
                               : definition.rgenerator->sharedRhythmId;
    if (sharedId >= 1 && track != nullptr)
        shared = track->FindSharedRhythm(sharedId);
    // A changed rhythm, the phrase's own or the shared one it refers to, makes the phrase due even
    // when its own flags ask for nothing. When it is not due, the notes made last time stand.
    const bool due = (definition.flags & (PhraseDefinition::kNeedsRegeneration | kGenerateAlways)) != 0 ||
                     (definition.rgenerator != nullptr &&
                      (definition.rgenerator->flags & GeneratorDescriptor::kChangedRegenerate) != 0) ||
                     (shared != nullptr && (shared->flags & GeneratorDescriptor::kChangedRegenerate) != 0);
    if (!due) {
        processed.CopyFrom(definition, false);
        return;
    }
    if (definition.generator == nullptr)
        return;

    // Remembers that the chord tables came from the track, so that its scale cache is reset at the
    // end, once both generators have read them.
    bool ownTable = false;
    // The two tables belong together: if either is missing, both are dropped and collected again
    // from the track.
    if ((codes == nullptr || values == nullptr) && track != nullptr) {
        codes = nullptr;
        values = nullptr;
        ownTable = track->CollectChordsForPhrase(*this, codes, values);
    }

    if (definition.rgenerator != nullptr) {
        definition.rgenerator->Process(this, codes, values);
        PhraseDefinition::ApplyRhythmSettings(*this, nullptr);
        const int32 pattern = PatternTicks(*definition.rgenerator);
        if (pattern != 0) {
            // The rhythm is first trimmed to one pattern, then repeated over the phrase. A pattern
            // of 1024 ticks in a phrase of 4096 is repeated at 1024, 2048 and 3072.
            definition.FitNotesToLength(pattern, false);
            for (PhraseNote& note : definition.notes) {
                if (note.startbeat >= pattern && note.startbeat < kFarPlaceholderStart)
                    note.noteflags = PhraseNote::kDeleted;
            }
            definition.RemoveMarkedNotes();
            int32 total;
            // A length set by the definition takes precedence and is written back to the phrase;
            // otherwise the phrase keeps its length and the pattern fills that.
            if (definition.length > 0) {
                length = definition.length;
                total = definition.length;
            } else {
                total = length != 0 ? length : definition.length;
            }
            definition.RepeatNotes(pattern, total);
        }
    }

    // Comes after the rhythm step, so the main generator finds the rhythm's notes already in the
    // definition.
    if (track != nullptr && track->GetKind() == PhraseTrack::kDrumTrack && !KeepsNotesOnDrumTrack(definition))
        definition.SetDrumDummyNotes();
    else
        definition.generator->Process(this, codes, values);

    // The request is met, so the next call keeps these notes unless another condition makes the
    // phrase due.
    definition.flags &= ~PhraseDefinition::kNeedsRegeneration;
    processed.CopyFrom(definition, false);
    if (ownTable)
        track->ResetScaleCache();
}

// Runs only the rhythm generator, writing into the definition, and passes a copy to target when
// one is given. Trimming and repeating the pattern happens only when the caller supplies both
// chord tables; without them the track's tables are used, or none when there is no track.
void Phrase::RunRhythmGenerator(const uint32* codes, const int64* values, PhraseDefinition* target) {
    if (definition.rgenerator == nullptr)
        return;
    GeneratorDescriptor& rhythm = *definition.rgenerator;
    if (codes != nullptr && values != nullptr) {
        rhythm.Process(this, codes, values);
        const int32 pattern = PatternTicks(rhythm);
        if (pattern != 0) {
            definition.FitNotesToLength(pattern, false);
            for (PhraseNote& note : definition.notes) {
                if (note.startbeat >= pattern && note.startbeat < kFarPlaceholderStart)
                    note.noteflags = PhraseNote::kDeleted;
            }
            definition.RemoveMarkedNotes();
            if (definition.length > 0)
                length = definition.length;
            definition.RepeatNotes(pattern, length);
        }
    } else if (track == nullptr) {
        rhythm.Process(this, nullptr, nullptr);
    } else {
        const uint32* ownCodes = nullptr;
        const int64* ownValues = nullptr;
        const bool ownTable = track->CollectChordsForPhrase(*this, ownCodes, ownValues);
        rhythm.Process(this, ownCodes, ownValues);
        if (ownTable)
            track->ResetScaleCache();
    }
    // The settings below are applied to the target, so it needs the rhythm's notes first.
    if (target != nullptr && target != &definition)
        target->Copy(definition);
    PhraseDefinition::ApplyRhythmSettings(*this, target);
}

// Fits the processed notes to the resized length. The length processed has on entry is the natural
// one, and length always takes it; resizedlength keeps the size shown.
void Phrase::ApplyResize() {
    const int32 natural = processed.length;
    length = natural;
    // Nothing to fit: resizing is off, the size is natural or unset, or the phrase is a link. The
    // resized length then falls back to the natural one.
    if (resizemode == kResizeDisable || resizedlength == natural || resizedlength < 1 || source != nullptr) {
        resizedlength = natural;
        return;
    }
    int32 target = resizedlength;
    processed.length = target;
    switch (resizemode) {
    case kResizeScale: {
        const int32 masked = maskbeginning;
        // The part before the mask is not squeezed away, and at least kMinimumResizedSpan ticks
        // are left after it.
        target = std::max(target, ClampTicks(int64(masked) + kMinimumResizedSpan));
        resizedlength = target;
        processed.length = target;
        float factor = 1.0f;
        // A span of 0 or less before the end has nothing to scale by.
        if (masked < 1) {
            if (natural > 0)
                factor = float(target) / float(natural);
        } else if (int64(natural) - masked > 0) {
            // Scaling is anchored at the mask, which stays in place. With natural 1024, mask 256
            // and target 640, the factor is 384 / 768 = 0.5, so a note at 512 of length 256 moves
            // to 384 with length 128.
            factor = float(int64(target) - masked) / float(int64(natural) - masked);
        }
        // Written as a negation so that a factor that is not a number also falls back to 1.
        if (!(factor > 0.0f))
            factor = 1.0f;
        for (PhraseNote& note : processed.notes) {
            if (note.IsDeleted())
                continue;
            note.startbeat =
                ClampTicks(int64(masked) + TruncateToInt32(float(int64(note.startbeat) - masked) * factor));
            note.notelength = TruncateToInt32(float(note.notelength) * factor);
            // A note that rang past the natural end would also ring past the scaled one, so it is
            // cut there.
            if (target > masked && int64(note.startbeat) + note.notelength > target)
                note.notelength = target - note.startbeat;
        }
        break;
    }
    // A longer target is filled with copies of the natural length, a shorter one cuts. With a
    // natural length of 0 there is no period to repeat by, so a longer target leaves the notes
    // alone.
    case kResizeRepeat:
        if (target > natural && natural != 0)
            RepeatUpTo(processed, natural, target);
        else if (target < natural)
            CutNotesAt(processed, target);
        break;
    case kResizeSustain:
        // With natural 1024 and target 1536, a note at 768 of length 250 ends at 1018, past the
        // threshold of 1008, and is lengthened to 768. A note ending at 1000 keeps its length.
        if (target > natural) {
            for (PhraseNote& note : processed.notes) {
                if (!note.IsDeleted() &&
                    int64(note.startbeat) + note.notelength >= natural - kSustainThreshold)
                    note.notelength = ClampTicks(int64(target) - note.startbeat);
            }
        } else if (target < natural) {
            CutNotesAt(processed, target);
        }
        break;
    // Only cuts what passes the target; nothing is stretched or repeated to fill a longer span.
    case kResizeRegenerate:
        CutNotesAt(processed, target);
        break;
    default:
        break;
    }
}

// A definition flagged kForceRegenerate overrides the requested mode.
void Phrase::SetResizeMode(int32 mode) {
    resizemode = (definition.flags & PhraseDefinition::kForceRegenerate) != 0 ? kResizeRegenerate : mode;
}

// Makes the notes fill total from a pattern of period ticks; a total shorter than one pattern cuts
// it instead. When both are equal, nothing changes.
void PhraseDefinition::RepeatNotes(int32 period, int32 total) {
    if (total >= period)
        RepeatUpTo(*this, period, total);
    else
        CutNotesAt(*this, total);
}

// Trims the notes to the range from 0 to fitLength, with the definition's own length standing in
// for a value below 1. Returns whether a note was changed or removed.
bool PhraseDefinition::FitNotesToLength(int32 fitLength, bool dropEarly) {
    if (fitLength < 1)
        fitLength = length;
    bool changed = false;
    for (PhraseNote& note : notes) {
        if (note.IsDeleted())
            continue;
        // The start without its shift decides whether a note begins too early, so a note merely
        // shifted ahead of 0 is not trimmed.
        const int64 nominal = int64(note.startbeat) - note.startoffset;
        if (nominal < 0) {
            changed = true;
            if (dropEarly) {
                note.noteflags = PhraseNote::kDeleted;
                continue;
            }
            // The part before 0 is taken off the length and the nominal start becomes 0, with the
            // shift kept. A note at -20 with offset 10 has a nominal start of -30: length 100
            // becomes 70 and the start becomes 10.
            note.notelength = ClampTicks(note.notelength + nominal);
            note.startbeat = note.startoffset;
            if (note.notelength <= 0) {
                note.noteflags = PhraseNote::kDeleted;
                continue;
            }
        }
        const int64 end = int64(note.startbeat) + note.notelength;
        if (end <= fitLength)
            continue;
        changed = true;
        if (note.startbeat < fitLength)
            note.notelength = fitLength - note.startbeat;
        else
            note.noteflags = PhraseNote::kDeleted;
    }
    RemoveMarkedNotes();
    return changed;
}

// Sets the transpose for one trial of a search. Generated phrases with an absolute curve are
// transposed by moving the curve itself, so they need a regeneration before the change is heard;
// others just store the values, and a negative mode keeps the present one.
void Phrase::SetTrialTranspose(int32 trial, int32 mode) {
    const bool curve =
        (definition.flags & PhraseDefinition::kGenerated) != 0 &&
        (definition.flags & (PhraseDefinition::kAbsoluteCurve | PhraseDefinition::kAbsoluteCurve2)) != 0;
    if (curve) {
        // The points already contain the present transpose, so only the difference is added: going
        // from 3 to 5 raises them by 2, and successive trials do not pile up.
        const int32 delta = trial - transpose;
        GeneratorDescriptor* generator = definition.generator.get();
        if (delta != 0 && generator != nullptr) {
            ValuePoint* points = generator->slots[0].Points();
            for (int32 i = 0; points != nullptr && i < generator->slots[0].count; ++i)
                points[i].value += float(delta);
        }
        if (delta != 0)
            definition.flags |= PhraseDefinition::kNeedsRegeneration;
        transpose = trial;
        transposemode = 0;
        return;
    }
    transpose = trial;
    if (mode >= 0)
        transposemode = mode;
}

// Transposes the phrase so that its highest sounding note comes nearest the target, and returns
// the transpose it leaves set. The harmony at the phrase start is used for the whole span.
int32 Phrase::TransposeToPitch(float target, int32 mode) {
    if (processed.CountNotes() == 0)
        return 0;
    // The search replaces the transpose: it starts from none, and a search that cannot measure leaves
    // none; one whose trial measured nothing keeps that trial.
    SetTrialTranspose(0, mode);
    if (track == nullptr)
        return 0;
    track->InvalidateAll(this, true);
    const HarmonySection* fragment = track->HarmonyAt(start, -1);
    if (fragment == nullptr)
        return 0;
    const int32 span = GenerationLength();
    auto height = [&](int32 trial) {
        SetTrialTranspose(trial, mode);
        track->InvalidateAll(this, true);
        // Raised when the trial moved a curve: the notes have to be made anew before rendering, or
        // the old pitches would be measured.
        if ((definition.flags & PhraseDefinition::kNeedsRegeneration) != 0) {
            Process(nullptr, nullptr);
            track->ResetScaleCache();
        }
        RenderNotes(*this, 0, span, fragment->SectionChord(), fragment->SectionScale(), true, false, false);
        int32 highest = 0;
        for (const PhraseNote& note : processed.notes) {
            if (note.IsSounding())
                highest = std::max<int32>(highest, note.pitch);
        }
        return highest;
    };
    const int32 heightAtZero = height(0);
    // A height of 0 means nothing sounds, so there is no pitch to steer by.
    if (heightAtZero == 0)
        return 0;
    const std::optional<int32> step = NearestTransposeStep(target, heightAtZero, kUpwardTrials, height);
    if (!step)
        return 0;
    const int32 chosen = *step;
    // The processed notes sound the transposition kept, not the last trial.
    height(chosen);
    transpose = chosen;
    track->InvalidateAll(this, true);
    return chosen;
}

// Measures which transpose brings the highest note starting in the range nearest the target. The
// harmony is read at the start of the range, not of the phrase.
int32 Phrase::TransposeRangeToPitch(int32 from, int32 rangeLength, float target, int32 mode) {
    if (processed.CountNotes() == 0 || track == nullptr)
        return 0;
    const int32 savedTranspose = transpose;
    const int32 savedMode = transposemode;
    const HarmonySection* fragment = track->HarmonyAt(ClampTicks(int64(start) + from), -1);
    if (fragment == nullptr)
        return 0;
    const int64 rangeEnd = int64(from) + rangeLength;
    auto height = [&](int32 trial) {
        SetTrialTranspose(trial, mode);
        track->InvalidateAll(this, true);
        RenderNotes(*this, from, rangeLength, fragment->SectionChord(), fragment->SectionScale(), true, false,
                    false);
        int32 highest = 0;
        for (const PhraseNote& note : processed.notes) {
            // Notes are picked by their start: one that began before the range and rings into it
            // does not count.
            if (note.IsSounding() && note.startbeat >= from && note.startbeat < rangeEnd)
                highest = std::max<int32>(highest, note.pitch);
        }
        return highest;
    };
    const int32 heightAtZero = height(0);
    const int32 best =
        heightAtZero == 0 ? 0 : NearestTransposeStep(target, heightAtZero, kRangeTrials, height).value_or(0);
    // Only a measurement: the caller decides whether to set the result, so the user's transpose comes
    // back, and the track renders the phrase again over what the trials left.
    SetTrialTranspose(savedTranspose, savedMode);
    // Written directly, because SetTrialTranspose ignores a negative mode and sets 0 for a phrase
    // with an absolute curve.
    transposemode = savedMode;
    track->InvalidateAll(this, true);
    return best;
}

// Turns a generated phrase into plain notes: the processed ones if the definition asks for that,
// else those already stored. The history is emptied too, so no earlier state can be restored over
// the frozen notes.
void Phrase::FreezeProcessed() {
    if ((definition.flags & PhraseDefinition::kGenerated) == 0)
        return;
    if ((definition.flags & PhraseDefinition::kFreezeProcessed) != 0)
        definition.Copy(processed);
    ClearHistory();
    historyindex = 0;
    definition.DetachGenerator();
}

void Phrase::ClearVariations() {
    variations.MakeEmpty();
}

int32 Phrase::CountVariations() const {
    return variations.CountItems();
}

// The list gets its own copy, and the returned pointer refers to that copy. It must not be deleted
// by the caller and ends when the variation is removed.
GeneratorDescriptor* Phrase::InsertVariation(const GeneratorDescriptor& variation, int32 index) {
    auto* copy = new GeneratorDescriptor(variation);
    variations.AddItem(copy, index);
    return copy;
}

// Takes over the object itself instead of copying it; a null one adds nothing and returns null.
GeneratorDescriptor* Phrase::AdoptVariation(std::unique_ptr<GeneratorDescriptor> variation, int32 index) {
    GeneratorDescriptor* placed = variation.release();
    if (placed != nullptr)
        variations.AddItem(placed, index);
    return placed;
}

GeneratorDescriptor* Phrase::VariationAt(int32 index) const {
    return variations.ItemAt(index);
}

void Phrase::RemoveVariation(int32 index) {
    if (index < 0 || index >= variations.CountItems())
        return;
    // The list hands back an untyped pointer, so the cast is needed for the destructor to run.
    delete static_cast<GeneratorDescriptor*>(variations.RemoveItem(index));
}

void Phrase::MoveVariationUp(int32 index) {
    if (index < 1 || index >= variations.CountItems())
        return;
    // Taking the item out does not delete it; it goes back in one place earlier.
    void* item = variations.RemoveItem(index);
    variations.AddItem(item, index - 1);
}

void Phrase::MoveVariationDown(int32 index) {
    // The last entry has nowhere to go.
    if (index < 0 || index + 1 >= variations.CountItems())
        return;
    void* item = variations.RemoveItem(index);
    // Once the item is out, its successor has moved to index, so index + 1 places it just after
    // that one.
    variations.AddItem(item, index + 1);
}

// Runs the variations in list order, each working on what the ones before it left in the phrase.
// Those marked kSecondPass are passed over, yet the returned number counts the whole list.
int32 Phrase::ApplyVariations(const uint32* codes, const int64* values) {
    const int32 count = variations.CountItems();
    for (int32 i = 0; i < count; ++i) {
        GeneratorDescriptor* variation = variations.ItemAt(i);
        if (variation != nullptr && (variation->flags & GeneratorDescriptor::kSecondPass) == 0)
            variation->Process(this, codes, values);
    }
    return count;
}
