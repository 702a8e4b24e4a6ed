// The track update: the generator context of each phrase, regeneration and resolution of the phrases of
// the dirty range chord section by chord section, the track variations, and the chord and scale lookups.

#include "BaseClasses/Tracks/Track.h"

#include "BaseClasses/Core/TrackRange.h"
#include "BaseClasses/Generators/RodaveVariruv.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/NoteResolution.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// A main definition with this flag is processed after every other phrase of the update.
constexpr uint32 kProcessLast = 0x4000;
// Both flags: the phrase connects to the next phrase, whose first note it is told.
constexpr uint32 kConnectsToNext = 0x100 | 0x2000;
constexpr int32 kBeat = 256;
constexpr int32 kSectionProbe = 128;
// Windows that reach before the first and after the last section hold every note there.
constexpr int32 kOpenWindow = 1 << 28;
constexpr int32 kMagnetLookBack = 8;
constexpr int32 kMaxSections = 1 << 16;
constexpr int32 kMaxRange = Track::kWholeSong + kBeat;
// A transition phrase whose sections are transposed from its source's height toward its target's.
constexpr uint32 kMorphTransposed = 0x10000;

int32 FloorToBeat(int32 tick) {
    return int32((int64(tick) - ((int64(tick) % kBeat + kBeat) % kBeat)));
}

int32 CeilToBeat(int32 tick) {
    const int32 floor = FloorToBeat(tick);
    return floor == tick ? tick : int32(std::min<int64>(int64(floor) + kBeat, INT32_MAX));
}

Scale MakeChromaticScale(const char* name) {
    Scale scale;
    std::snprintf(scale.name, sizeof(scale.name), "%s", name);
    scale.base = 0;
    scale.count = 12;
    for (int16 i = 0; i < 12; ++i)
        scale.intervals[i] = i;
    scale.enabled = true;
    return scale;
}

Chord MakeMajorChord(const char* name) {
    Chord chord = SongFragment::DefaultChord();
    std::snprintf(chord.name, sizeof(chord.name), "%s", name);
    return chord;
}

// A render range in int32: a phrase length or position read from a file may leave no room for the margins.
int32 HeldRange(int64 length) {
    return int32(std::clamp<int64>(length, INT32_MIN, INT32_MAX));
}

// The range over the phrase's span with the open margin on both sides.
int32 OpenRange(int32 span) {
    return HeldRange(2 * int64(kOpenWindow) + std::max(span, 0));
}

bool StartsInWindow(const PhraseNote& note, int64 from, int64 to) {
    return note.startbeat >= from && note.startbeat < to;
}

// The sections of a long line lie kilobytes apart, each read for its place, its scale and its chord's
// rendering fields: asking for those of a section a few steps ahead hides the wait for each when the walk
// reaches it. A hint only: nothing is read through it.
constexpr int32 kPrefetchAhead = 16;

void PrefetchSection(const SongFragment* section) {
    if (section == nullptr)
        return;
    __builtin_prefetch(&section->position);
    __builtin_prefetch(section->scale.name);
    const Chord& chord = section->chord;
    __builtin_prefetch(chord.name);
    __builtin_prefetch(&chord.notecount);
    __builtin_prefetch(&chord.kind);
    __builtin_prefetch(chord.voicingdata + 32);
    __builtin_prefetch(&chord.base);
    __builtin_prefetch(&chord.pitches[8]);
    __builtin_prefetch(&chord.renderedcount);
    __builtin_prefetch(&chord.start);
}

// The chord section that starts where the section ends (end). Laid out, a line's sections lie end to end, so
// that is the next sibling when it starts there and holds nothing further; else the song's lookup decides.
// index keeps the section's place among its siblings from step to step (-1: unknown).
SongFragment* SectionAfter(Song& song, SongFragment* section, int64 end, int32& index) {
    SongFragment* parent = section->parent;
    if (parent != nullptr && end <= INT32_MAX) {
        if (index < 0 || parent->ChildAt(index) != section)
            index = parent->IndexOfChild(section);
        SongFragment* next =
            index >= 0 && index + 1 < parent->CountChildren() ? parent->ChildAt(index + 1) : nullptr;
        if (next != nullptr && next->position == end && next->length > 0 && next->CountChildren() == 0) {
            ++index;
            if (index + kPrefetchAhead < parent->CountChildren())
                PrefetchSection(parent->ChildAt(index + kPrefetchAhead));
            return next;
        }
    }
    index = -1;
    return song.FragmentAt(int32(std::min<int64>(end, INT32_MAX)), -1);
}

// Read by whichever thread updates a track (the render thread while playing), set by the window's.
std::atomic<ProgressCallback> gProgress{nullptr};
std::atomic<void*> gProgressCookie{nullptr};

} // namespace

void SetProgressCallback(ProgressCallback callback, void* cookie) {
    gProgressCookie.store(cookie);
    gProgress.store(callback);
}

const Chord* ChordAtPosition(const CxList& chords, int32 tick) {
    if (chords.CountItems() == 0) {
        static const Chord kDefault = MakeMajorChord("tmp");
        return &kDefault;
    }
    const Chord* found = static_cast<const Chord*>(chords.ItemAt(0));
    for (int32 i = 1; i < chords.CountItems(); ++i) {
        const auto* chord = static_cast<const Chord*>(chords.ItemAt(i));
        if (chord->start > tick)
            break;
        found = chord;
    }
    return found;
}

const Scale* ScaleAtPosition(const CxList& scales, int32 tick) {
    if (scales.CountItems() == 0) {
        thread_local Scale chromatic;
        chromatic = MakeChromaticScale("tmp");
        return &chromatic;
    }
    const Scale* found = static_cast<const Scale*>(scales.ItemAt(0));
    for (int32 i = 1; i < scales.CountItems(); ++i) {
        const auto* scale = static_cast<const Scale*>(scales.ItemAt(i));
        if (scale->poolMark > tick)
            break;
        found = scale;
    }
    return found;
}

SongFragment* Track::SectionAt(int32 tick) const {
    return song != nullptr ? song->FragmentAt(tick, -1) : nullptr;
}

const Chord* Track::ChordAt(int32 tick, bool noDefault) {
    SongFragment* fragment = song != nullptr ? song->FragmentAtClamped(tick, -1) : nullptr;
    if (fragment != nullptr)
        return fragment->GetChord();
    static const Chord kMajor = MakeMajorChord("Major");
    return noDefault ? nullptr : &kMajor;
}

const Scale* Track::ScaleAt(int32 tick, bool noDefault) {
    SongFragment* fragment = song != nullptr ? song->FragmentAtClamped(tick, -1) : nullptr;
    if (fragment != nullptr)
        return fragment->GetScale();
    static const Scale kNone = MakeChromaticScale("None");
    return noDefault ? nullptr : &kNone;
}

void Track::ChordAndScaleForPhrase(Chord& chordOut, const Scale*& scaleOut, SongFragment* section,
                                   const Phrase& phrase) {
    Chord live;
    chordOut = *ChordInForce(live, scaleOut, section, phrase);
}

const Chord* Track::ChordInForce(Chord& live, const Scale*& scaleOut, SongFragment* section,
                                 const Phrase& phrase, const Chord* sectionChord, const Scale* sectionScale) {
    const Chord* inForce = sectionChord != nullptr ? sectionChord
                           : section != nullptr    ? section->GetChord()
                                                   : nullptr;
    if (inForce == nullptr)
        inForce = &SongFragment::DefaultChord();
    if (song != nullptr && song->chordOverrideEnabled != 0) {
        song->ChordOverride(&live);
        if (live.notecount > 0)
            inForce = &live;
    }
    scaleOut = sectionScale != nullptr ? sectionScale
               : section != nullptr    ? section->GetScale()
                                       : &SongFragment::DefaultScale();
    if (phrase.usescale != 0)
        scaleOut = &phrase.scale;
    if (phrase.usechord != 0)
        inForce = &phrase.chord;
    return inForce;
}

Chord* Track::ContextChordFor(SongFragment& section, const Chord* chord) {
    // The section's own chord is the entry itself, its position set to the section's start (written only
    // when it moved, so that updates after the first leave the song's chords alone): copying a whole chord
    // per section made the first update of a long composition pay for memory the size of the song for every
    // phrase. A chord the section inherits, or the default one, stands for several sections, so each of
    // those gets a copy of its own with its own position.
    if (chord == &section.chord) {
        if (section.chord.start != section.position)
            section.chord.start = section.position;
        return &section.chord;
    }
    if (chordsInUse >= int32(chordPool.size()))
        chordPool.push_back(std::make_unique<Chord>());
    Chord* entry = chordPool[size_t(chordsInUse++)].get();
    *entry = chord != nullptr ? *chord : SongFragment::DefaultChord();
    entry->start = section.position;
    ++contextChordCopies;
    return entry;
}

void Track::ResetScaleCache() {
    scaleCache.ReleaseAll();
    chordsInUse = 0;
}

int32 Track::CollectChordsForPhrase(uint32* keys, int64* values, SongFragment* first, SongFragment* last,
                                    const Phrase& phrase) {
    int32 n = 0;
    auto put = [&](uint32 key, int64 value) {
        if (n < kContextSize - 1) {
            keys[n] = key;
            values[n] = value;
            ++n;
        }
    };
    put(kContextGuitar, IsGuitarTrack() ? 1 : 0);
    put(kContextSignature, first != nullptr ? first->GetBeatsPerBar() : 4);
    // Held to the playable range: a composition file may store any number, and one past int64 cannot be
    // converted.
    put(kContextTempo,
        first != nullptr ? int64(std::clamp(first->GetTempo(), Song::kMinTempo, Song::kMaxTempo)) : 120);
    put(kContextBarOrigin, song != nullptr && first != nullptr ? song->BarOriginAtTick(first->position) : 0);
    put(kContextPosition, phrase.start);
    put(kContextLength, phrase.SourceLength());
    if (first != nullptr && first->parent != nullptr && first->parent->level == SongFragment::kLineLevel) {
        const SongFragment* line = first->parent;
        const int64 phraseEnd = int64(phrase.start) + phrase.SourceLength();
        const int64 lineEnd = int64(line->position) + line->length;
        if (phraseEnd == lineEnd) {
            put(kContextLineEnd, 1);
            const SongFragment* part = line->parent;
            if (part != nullptr && lineEnd == int64(part->position) + part->length) {
                put(kContextVerseEnd, 1);
                const SongFragment* top = part->parent;
                if (top != nullptr && lineEnd == int64(top->position) + top->length)
                    put(kContextChapterEnd, 1);
            }
        }
    }

    chordList.MakeEmpty();
    scaleList.MakeEmpty();
    collectedSections.clear();
    const Scale* previousScale = nullptr;
    SongFragment* section = first;
    int32 siblingIndex = -1;
    const int64 phraseEnd = int64(phrase.start) + phrase.SourceLength();
    for (int32 guard = 0; section != nullptr && guard < kMaxSections; ++guard) {
        const Chord* chord = section->GetChord();
        const Scale* scale = section->GetScale();
        if (section == first || scale != previousScale ||
            (scale != nullptr && std::strcmp(scale->name, "Auto") == 0)) {
            Scale* copy = scaleCache.Acquire();
            *copy = scale != nullptr ? *scale : SongFragment::DefaultScale();
            copy->poolMark = section->position;
            scaleList.AddItem(copy);
        }
        const bool derived = scale != nullptr && std::strcmp(scale->name, "Auto") == 0;
        collectedSections.push_back(
            CollectedSection{section, chord, derived ? nullptr : scale, section->position, section->length});
        previousScale = scale;
        chordList.AddItem(ContextChordFor(*section, chord));
        if (last == nullptr || section == last)
            break;
        const int64 end = int64(section->position) + section->length;
        if (section->length <= 0 || end >= phraseEnd || end > INT32_MAX)
            break;
        section = SectionAfter(*song, section, end, siblingIndex);
    }
    put(kContextChordList, int64(reinterpret_cast<intptr_t>(&chordList)));
    put(kContextScaleList, int64(reinterpret_cast<intptr_t>(&scaleList)));
    keys[n] = 0;
    return n;
}

bool Track::CollectChordsForPhrase(Phrase& phrase, const uint32*& codes, const int64*& values) {
    SongFragment* first = SectionAt(phrase.start);
    if (first == nullptr && phrase.start < 0)
        first = SectionAt(0);
    if (first == nullptr)
        return false;
    SongFragment* last = SectionAt(phrase.start + phrase.SourceLength() - kSectionProbe);
    CollectChordsForPhrase(contextKeys, contextValues, first, last, phrase);
    codes = contextKeys;
    values = contextValues;
    return true;
}

Phrase* Track::NextPhraseAfter(int32 index, const Phrase& phrase) const {
    const int64 phraseEnd = int64(phrase.start) + phrase.SourceLength();
    for (int32 k = index + 1; k < phrases.CountItems(); ++k) {
        if (phrases.ItemAt(k)->start >= phraseEnd)
            return phrases.ItemAt(k);
    }
    return nullptr;
}

void Track::AppendConnectionKeys(int32 end, const int64 connection[4]) {
    if (connection[0] <= 0 || end >= kContextSize - 5)
        return;
    static constexpr uint32 kKeys[4] = {kContextNextPitch, kContextNextFlags, kContextNextIndex,
                                        kContextNextOffset};
    for (int32 k = 0; k < 4; ++k) {
        contextKeys[end] = kKeys[k];
        contextValues[end++] = connection[k];
    }
    contextKeys[end] = 0;
}

void Track::VoiceForTrack(Chord& chord, const Scale* scale) const {
    // A track that plays guitar chords sounds the guitar shape of the chord, without the master voicing.
    if (!IsGuitarTrack())
        return;
    Chord voiced;
    chord.RenderVoiced(scale, &voiced);
    chord = voiced;
    chord.SetVoicing(CxString(""));
}

void Track::RunEnvelopeVariations(Phrase& phrase) {
    for (int32 i = 0; i < variations.CountItems(); ++i) {
        GeneratorDescriptor* variation = variations.ItemAt(i);
        if (variation != nullptr && (variation->flags & GeneratorDescriptor::kTrackRangeMode) == 0)
            variation->Process(&phrase, contextKeys, contextValues);
    }
}

namespace {

bool SortedByStart(const PhraseNoteArray& notes) {
    for (int32 i = 1; i < notes.count; ++i) {
        if (notes[i].startbeat < notes[i - 1].startbeat)
            return false;
    }
    return true;
}

// The first note at or after the tick (relative to the phrase) of notes sorted by start.
int32 FirstNoteFrom(const PhraseNoteArray& notes, int64 tick) {
    int32 low = 0;
    int32 high = notes.count;
    while (low < high) {
        const int32 middle = low + (high - low) / 2;
        if (notes[middle].startbeat < tick)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// FirstNoteFrom for a tick at or after the one whose first note was hint: the sections of a phrase follow
// one another, so stepping on from the last section's end makes the walk over a long phrase linear.
int32 FirstNoteFromHint(const PhraseNoteArray& notes, int64 tick, int32 hint, int64& steps) {
    if (hint < 0 || hint > notes.count || (hint > 0 && notes[hint - 1].startbeat >= tick))
        return FirstNoteFrom(notes, tick);
    while (hint < notes.count && notes[hint].startbeat < tick) {
        ++hint;
        ++steps;
    }
    return hint;
}

// Pitches as RenderNotes counts them in a phrase's range.
void WidenPitchRange(Phrase& phrase, const PhraseNote& note) {
    constexpr int32 kLowestTracked = -64;
    constexpr int32 kHighestTracked = 191;
    if (note.IsDeleted() || note.pitch == PhraseNote::kSilentPitch || note.pitch < kLowestTracked ||
        note.pitch > kHighestTracked)
        return;
    phrase.lowestpitch = std::min(phrase.lowestpitch, note.pitch);
    phrase.highestpitch = std::max(phrase.highestpitch, note.pitch);
}

// A voicing that lists a chord note in more than one octave sounds the further octaves.
bool HasDoublings(const Chord& chord) {
    return chord.voicingdoublings[0] != Chord::kDoublingsEnd;
}

bool HoldsDoublings(const PhraseNoteArray& notes) {
    return std::any_of(notes.begin(), notes.end(), [](const PhraseNote& note) {
        return !note.IsDeleted() && (note.noteflags & PhraseNote::kDerived) != 0;
    });
}

// Adds the chord's doublings of the processed notes [first, end) and returns how many were added; the
// caller resolves them.
int32 AddSectionDoublings(Phrase& phrase, const Chord& chord, const Scale* scale, int32 first, int32 end) {
    // The doublings follow the voiced slots, which only a render of the chord fills.
    Chord voiced(chord);
    voiced.Render(scale);
    const int32 before = phrase.processed.notes.count;
    Phrase::AddVoicingDoublings(phrase, voiced, first, end);
    return phrase.processed.notes.count - before;
}

} // namespace

bool Track::TakesEnvelopeVariations(const Phrase& phrase, bool deferred) const {
    // A linked copy of a phrase of this track has them already, through its source's notes.
    if (!deferred && phrase.source != nullptr && phrase.source->track == this && !phrase.sourcedetached)
        return false;
    for (int32 i = 0; i < variations.CountItems(); ++i) {
        const GeneratorDescriptor* variation = variations.ItemAt(i);
        if (variation != nullptr && variation->process != nullptr &&
            (variation->flags & (GeneratorDescriptor::kTrackRangeMode | GeneratorDescriptor::kBypassed)) == 0)
            return true;
    }
    return false;
}

bool Track::SectionsRenderInPlace(const Phrase& phrase, bool deferred) const {
    // Rendering resolves each note on its own; only variations, a resize and Lock To Scale make a section's
    // notes depend on the whole phrase being rendered against that section's harmony.
    if (phrase.locktoscale != 0 || !SortedByStart(phrase.processed.notes) ||
        TakesEnvelopeVariations(phrase, deferred))
        return false;
    for (int32 i = 0; i < phrase.variations.CountItems(); ++i) {
        const GeneratorDescriptor* variation = phrase.variations.ItemAt(i);
        if (variation != nullptr && variation->process != nullptr &&
            (variation->flags & (GeneratorDescriptor::kSecondPass | GeneratorDescriptor::kBypassed)) == 0)
            return false;
    }
    return phrase.resizemode == Phrase::kResizeDisable || phrase.resizedlength == phrase.processed.length ||
           phrase.resizedlength < 1 || phrase.source != nullptr;
}

bool Track::MorphSourceAndTarget(const Phrase& phrase, const Phrase*& source, const Phrase*& target) const {
    source = nullptr;
    target = nullptr;
    const GeneratorDescriptor* generator = phrase.definition.generator.get();
    if ((phrase.definition.flags & kMorphTransposed) == 0 || phrase.source != nullptr ||
        generator == nullptr || IsGuitarTrack())
        return false;
    source = MorphSource(*generator);
    target = MorphTarget(*generator);
    return source != nullptr;
}

void Track::RenderWithMorphTransposition(Phrase& phrase, const Phrase* source, const Phrase* target,
                                         int64 sectionFrom, int64 sectionLength,
                                         const std::function<void()>& render) {
    // The section's part sounds transposed so that its highest note lies where the line from the source's
    // highest note to the target's passes at the section's start; the phrase keeps its own transpose.
    const int64 distance = target != nullptr ? int64(target->start) - source->start : 0;
    const bool measured = source->highestpitch >= source->lowestpitch && target != nullptr &&
                          target->highestpitch >= target->lowestpitch;
    if (distance <= 0 || !measured || sectionLength <= 0) {
        render();
        return;
    }
    const int32 savedTranspose = phrase.transpose;
    const int32 savedMode = phrase.transposemode;
    const int16 savedLowest = phrase.lowestpitch;
    const int16 savedHighest = phrase.highestpitch;
    const double along =
        std::clamp(double(int64(phrase.start) + sectionFrom - source->start) / double(distance), 0.0, 1.0);
    const auto height =
        float(source->highestpitch + along * (int32(target->highestpitch) - int32(source->highestpitch)));
    const int32 best = phrase.TransposeRangeToPitch(
        int32(std::clamp<int64>(sectionFrom, INT32_MIN, INT32_MAX)),
        int32(std::min<int64>(sectionLength, INT32_MAX)), height, kTransposePhrase);
    // The search's trial renders are no part of the phrase's range.
    phrase.lowestpitch = savedLowest;
    phrase.highestpitch = savedHighest;
    phrase.transpose = best;
    phrase.transposemode = kTransposePhrase;
    render();
    phrase.transpose = savedTranspose;
    phrase.transposemode = savedMode;
}

void Track::RenderSections(Phrase& phrase, SongFragment* first, Chord& chord, const Scale* scale,
                           bool deferred) {
    // Every note against the first section's harmony, then each later section's notes against its own.
    // The phrase's pitch range holds every note under the first harmony and each note as it ends.
    const int32 span = phrase.SourceLength();
    const int64 phraseEnd = int64(phrase.start) + span;
    // A Lock To Scale phrase leads each section's chord on from the voicing the section before took, so its
    // chord notes keep their height across the changes.
    Chord ledVoicing;
    bool led = false;
    const Phrase* morphSource = nullptr;
    const Phrase* morphTarget = nullptr;
    const bool morph = deferred && MorphSourceAndTarget(phrase, morphSource, morphTarget);
    // The morph's search renders trial transpositions over a section's span, so those phrases take the path
    // that starts each section from the kept copy.
    const bool inPlace = !morph && SectionsRenderInPlace(phrase, deferred);
    // Set once the whole phrase took a section's doublings: the copies kept for later sections drop them.
    bool doubled = false;
    // Doublings come from this update's harmony; copies an edit took into the phrase's notes go first.
    if (HoldsDoublings(phrase.processed.notes))
        phrase.processed.RemoveDerivedNotes();
    auto renderAll = [&](Chord& sectionChord, const Scale* sectionScale) {
        sectionNotesRendered += phrase.processed.notes.count;
        Phrase::RenderNotes(phrase, -kOpenWindow, OpenRange(span), &sectionChord, sectionScale, true, false,
                            false);
        // In place, each section adds the doublings of its own notes.
        if (!inPlace && HasDoublings(sectionChord) &&
            AddSectionDoublings(phrase, sectionChord, sectionScale, 0, phrase.processed.notes.count) > 0) {
            doubled = true;
            Phrase::RenderNotes(phrase, -kOpenWindow, OpenRange(span), &sectionChord, sectionScale, true,
                                false, false);
        }
        if (phrase.locktoscale != 0) {
            Phrase::RenderLockedToScale(phrase, -kOpenWindow, OpenRange(span), &sectionChord, sectionScale,
                                        led ? &ledVoicing : nullptr, &ledVoicing);
            led = true;
        }
    };
    auto render = [&](int64 sectionFrom, int64 sectionLength, const std::function<void()>& step) {
        if (morph)
            RenderWithMorphTransposition(phrase, morphSource, morphTarget, sectionFrom, sectionLength, step);
        else
            step();
    };
    render(int64(first->position) - phrase.start, first->length, [&] { renderAll(chord, scale); });
    const int16 firstLowest = phrase.lowestpitch;
    const int16 firstHighest = phrase.highestpitch;
    // Only the path that starts each section from the kept copy reads it.
    if (!inPlace) {
        scratchDefinition.CopyFrom(phrase.processed, true);
        if (doubled)
            scratchDefinition.RemoveDerivedNotes();
    }
    phrase.prevariation.CopyFrom(phrase.processed, true);
    phrase.prevariation.length = span;
    if (doubled)
        phrase.prevariation.RemoveDerivedNotes();
    if (inPlace && HasDoublings(chord)) {
        // The first section's notes: all of them when the phrase ends within it.
        const int64 firstEnd = int64(first->position) + first->length;
        const int32 end = first->length <= 0 || firstEnd >= phraseEnd || song == nullptr
                              ? phrase.processed.notes.count
                              : FirstNoteFrom(phrase.processed.notes, firstEnd - phrase.start);
        const int32 added = AddSectionDoublings(phrase, chord, scale, 0, end);
        if (added > 0)
            Phrase::RenderNoteSpan(phrase, 0, end + added, &chord, scale, true);
    }
    phrase.ApplyVariations(contextKeys, contextValues);
    phrase.ApplyResize();
    const bool envelopes = TakesEnvelopeVariations(phrase, deferred);
    if (envelopes)
        RunEnvelopeVariations(phrase);

    SongFragment* section = first;
    int64 sectionEnd = int64(section->position) + section->length;
    if (section->length <= 0 || sectionEnd >= phraseEnd || song == nullptr)
        return;
    if (!inPlace)
        workDefinition.CopyFrom(phrase.processed, true);
    Chord sectionChord;
    bool rendered = false;
    int32 siblingIndex = -1;
    int32 noteCursor = -1;
    // Entries only from a collection that started at this phrase's first section.
    size_t collectedIndex =
        !collectedSections.empty() && collectedSections[0].section == first ? 1 : collectedSections.size();
    for (int32 guard = 0; guard < kMaxSections; ++guard) {
        // The collection walked these sections in the same order, from the same first one: where it
        // reached, its entries stand for the sections (each section of a long song read again is a cache
        // miss for every track).
        const CollectedSection* known = collectedIndex < collectedSections.size() &&
                                                collectedSections[collectedIndex].position == sectionEnd
                                            ? &collectedSections[collectedIndex++]
                                            : nullptr;
        if (known == nullptr)
            collectedIndex = collectedSections.size();
        else if (collectedIndex + kPrefetchAhead < collectedSections.size())
            PrefetchSection(collectedSections[collectedIndex + kPrefetchAhead].section);
        section = known != nullptr ? known->section : SectionAfter(*song, section, sectionEnd, siblingIndex);
        const int32 sectionLength = known != nullptr     ? known->length
                                    : section != nullptr ? section->length
                                                         : 0;
        if (section == nullptr || sectionLength <= 0)
            break;
        rendered = true;
        const int64 start = known != nullptr ? int64(known->position) : int64(section->position);
        sectionEnd = start + sectionLength;
        const bool lastSection = sectionEnd >= phraseEnd;
        const int64 windowFrom = start - phrase.start;
        const int64 windowTo = lastSection ? int64(kOpenWindow) + span : sectionEnd - phrase.start;
        const Scale* sectionScale = nullptr;
        if (inPlace) {
            // The notes are sorted and nothing but rendering changes them: the section's notes are the ones
            // to render, where they lie, against the chord in force read where it is kept.
            const Chord* inForce = ChordInForce(sectionChord, sectionScale, section, phrase,
                                                known != nullptr ? known->chord : nullptr,
                                                known != nullptr ? known->scale : nullptr);
            const int32 firstNote =
                FirstNoteFromHint(phrase.processed.notes, windowFrom, noteCursor, sectionNoteSteps);
            const int32 endNote =
                FirstNoteFromHint(phrase.processed.notes, windowTo, firstNote, sectionNoteSteps);
            noteCursor = endNote;
            sectionNotesRendered += endNote - firstNote;
            render(windowFrom, sectionLength,
                   [&] { Phrase::RenderNoteSpan(phrase, firstNote, endNote, inForce, sectionScale, true); });
            if (HasDoublings(*inForce)) {
                // The copies sort in among the section's notes, so the next section starts after them.
                const int32 added = AddSectionDoublings(phrase, *inForce, sectionScale, firstNote, endNote);
                if (added > 0) {
                    Phrase::RenderNoteSpan(phrase, firstNote, endNote + added, inForce, sectionScale, true);
                    noteCursor = endNote + added;
                }
            }
        } else {
            ChordAndScaleForPhrase(sectionChord, sectionScale, section, phrase);
            phrase.processed.CopyFrom(scratchDefinition, true);
            render(windowFrom, sectionLength, [&] { renderAll(sectionChord, sectionScale); });
            phrase.ApplyVariations(contextKeys, contextValues);
            phrase.ApplyResize();
            if (envelopes)
                RunEnvelopeVariations(phrase);
            for (PhraseNote& note : workDefinition.notes) {
                if (StartsInWindow(note, windowFrom, windowTo))
                    note.noteflags = PhraseNote::kDeleted;
            }
            workDefinition.RemoveMarkedNotes();
            for (const PhraseNote& note : phrase.processed.notes) {
                if (!note.IsDeleted() && StartsInWindow(note, windowFrom, windowTo))
                    workDefinition.InsertNote(note, false);
            }
        }
        if (lastSection)
            break;
    }
    if (inPlace) {
        if (rendered)
            phrase.processed.RemoveMarkedNotes();
        return;
    }
    phrase.processed.CopyFrom(workDefinition, true);
    if (rendered) {
        phrase.lowestpitch = firstLowest;
        phrase.highestpitch = firstHighest;
        for (const PhraseNote& note : phrase.processed.notes)
            WidenPitchRange(phrase, note);
    }
}

bool Track::ProcessPhrase(Phrase& phrase, int32 index, int32& from, int32& to) {
    SongFragment* first = SectionAt(phrase.start);
    if (first == nullptr && phrase.start < 0)
        first = SectionAt(0);
    if (first == nullptr)
        return false;
    SongFragment* last = SectionAt(phrase.start + phrase.SourceLength() - kSectionProbe);
    Chord chord;
    const Scale* scale = nullptr;
    ChordAndScaleForPhrase(chord, scale, first, phrase);
    // A phrase that leads into the next one is told that phrase's first note: the next phrase is
    // processed ahead and resolved over its first section.
    bool connect = false;
    int64 connection[4] = {60, 0, 0, 0};
    if ((phrase.definition.flags & kConnectsToNext) == kConnectsToNext) {
        Phrase* next = NextPhraseAfter(index, phrase);
        SongFragment* nextFirst = next != nullptr ? SectionAt(next->start) : nullptr;
        if (nextFirst != nullptr) {
            connect = true;
            Chord nextChord;
            const Scale* nextScale = nullptr;
            ChordAndScaleForPhrase(nextChord, nextScale, nextFirst, *next);
            SongFragment* nextLast = SectionAt(next->start + next->SourceLength() - 1);
            CollectChordsForPhrase(contextKeys, contextValues, nextFirst, nextLast, *next);
            next->Process(contextKeys, contextValues);
            if (!deferredPhrases.HasItem(next)) {
                next->prevariation.CopyFrom(next->processed, true);
                next->ApplyVariations(contextKeys, contextValues);
                next->ApplyResize();
                RunEnvelopeVariations(*next);
                Phrase::RenderNotes(
                    *next, -kOpenWindow,
                    HeldRange(int64(nextFirst->position) - next->start + nextFirst->length + kOpenWindow),
                    &nextChord, nextScale, true, false, false);
                const PhraseNoteArray& notes = next->processed.notes;
                if (notes.count > 0) {
                    const PhraseNote& note = notes[0];
                    connection[0] = note.pitch;
                    connection[1] = int64(note.noteflags);
                    connection[2] = note.noteindex;
                    connection[3] = note.noteoffsetsteps;
                }
                to = int32(std::max<int64>(
                    to, std::min<int64>(int64(next->start) + next->SourceLength(), kMaxRange)));
            }
            ResetScaleCache();
        }
    }
    const int32 end = CollectChordsForPhrase(contextKeys, contextValues, first, last, phrase);
    if (connect)
        AppendConnectionKeys(end, connection);

    phrase.Process(contextKeys, contextValues);
    if (deferredPhrases.HasItem(&phrase))
        return false;
    phrase.ApplyMaskAndOffset();

    if (phrase.magnet == Phrase::kMagnetMinimizeDistance || phrase.magnet == Phrase::kMagnetApproachAverage) {
        const Phrase* previous = nullptr;
        int32 bestDistance = 1000000;
        int16 low = kUnsetPitch;
        int16 high = kUnsetPitch;
        phrase.ComputePitchRange(&low, &high);
        for (int32 k = index - 1; k >= 0 && k >= index - kMagnetLookBack; --k) {
            const Phrase* candidate = phrases.ItemAt(k);
            if (int64(candidate->start) + candidate->SourceLength() != phrase.start)
                continue;
            const int32 distance = std::abs(int32(candidate->highestpitch) - int32(high));
            if (distance < bestDistance) {
                bestDistance = distance;
                previous = candidate;
            }
        }
        phrase.RunMagnet(previous, &chord, scale, nullptr);
    } else if (phrase.magnet != Phrase::kMagnetOff && song != nullptr) {
        phrase.RunMagnet(nullptr, &chord, scale, ownEnvelope != 0 ? &phraseEnvelope : &song->globalEnvelope);
    }

    phrase.ResetPitchRange();
    RenderSections(phrase, first, chord, scale, false);
    phrase.RunSecondPassVariations(contextKeys, contextValues);
    ResetScaleCache();
    from = std::min<int32>(from, phrase.start);
    to = int32(std::max<int64>(to, std::min<int64>(int64(phrase.start) + phrase.SourceLength(), kMaxRange)));
    phrase.MergePitchRange(&lowestPitch, &highestPitch);
    return true;
}

bool Track::ProcessDeferredPhrase(Phrase& phrase, int32& from, int32& to) {
    SongFragment* first = SectionAt(phrase.start);
    if (first == nullptr && phrase.start < 0)
        first = SectionAt(0);
    if (first == nullptr)
        return false;
    SongFragment* last = SectionAt(phrase.start + phrase.SourceLength() - kSectionProbe);
    Chord chord;
    const Scale* scale = nullptr;
    ChordAndScaleForPhrase(chord, scale, first, phrase);
    CollectChordsForPhrase(contextKeys, contextValues, first, last, phrase);
    phrase.Process(contextKeys, contextValues);
    if (deferredPhrases.HasItem(&phrase))
        return false;
    phrase.ResetPitchRange();
    RenderSections(phrase, first, chord, scale, true);
    ResetScaleCache();
    from = std::min<int32>(from, phrase.start);
    to = int32(std::max<int64>(to, std::min<int64>(int64(phrase.start) + phrase.SourceLength(), kMaxRange)));
    phrase.MergePitchRange(&lowestPitch, &highestPitch);
    return true;
}

void Track::Update() {
    if (kind == kAudioTrack || dirty == 0)
        return;
    EditLock hold(*this);
    if (!hold.IsLocked())
        return;
    int32 from = FloorToBeat(dirtyFrom);
    int32 to = CeilToBeat(dirtyTo);
    if (ProgressCallback progress = gProgress.load(); progress != nullptr && regenerate != 0)
        progress(from, to, this, gProgressCookie.load());
    lowestPitch = kUnsetPitch;
    highestPitch = kUnsetPitch;
    if (needsSort)
        SortPhrases();

    lastPhrases.MakeEmpty();
    std::vector<const Phrase*> reprocessed;
    // The bounds grow with every phrase processed, so a phrase lying inside a long one is reached too.
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        if (int64(phrase->start) + phrase->LeadInOffset() >= to)
            break;
        if (int64(phrase->start) + phrase->DisplayedLength() < from)
            continue;
        if ((phrase->definition.flags & kProcessLast) != 0) {
            lastPhrases.AddItem(phrase);
            continue;
        }
        if (ProcessPhrase(*phrase, i, from, to))
            reprocessed.push_back(phrase);
    }
    for (int32 i = 0; i < lastPhrases.CountItems(); ++i) {
        auto* phrase = static_cast<Phrase*>(lastPhrases.ItemAt(i));
        if (ProcessDeferredPhrase(*phrase, from, to))
            reprocessed.push_back(phrase);
    }
    lastPhrases.MakeEmpty();

    // The whole-track variations change the processed notes in place, so they see only the phrases made
    // anew above: a phrase they reached without its being reprocessed would take their change once more.
    std::sort(reprocessed.begin(), reprocessed.end());
    rangePhrases.MakeEmpty();
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        if (std::binary_search(reprocessed.begin(), reprocessed.end(), phrase))
            rangePhrases.AddItem(phrase);
    }
    bool recompute = false;
    TrackRange range;
    range.phrases = &rangePhrases;
    range.firstTick = from;
    range.endTick = to;
    for (int32 i = 0; i < variations.CountItems(); ++i) {
        GeneratorDescriptor* variation = variations.ItemAt(i);
        if (variation == nullptr || (variation->flags & GeneratorDescriptor::kBypassed) != 0 ||
            (variation->flags & GeneratorDescriptor::kTrackRangeMode) == 0)
            continue;
        variation->flags |= GeneratorDescriptor::kRunningOverRange;
        ProcessTarget target;
        target.range = &range;
        variation->Process(target, nullptr, nullptr);
        if ((variation->flags & GeneratorDescriptor::kTransposedTrack) != 0) {
            if (lowestPitch != kUnsetPitch)
                lowestPitch = int16(lowestPitch + variation->transpositionTotal);
            if (highestPitch != kUnsetPitch)
                highestPitch = int16(highestPitch + variation->transpositionTotal);
        } else if ((variation->flags & GeneratorDescriptor::kRecomputePitchRange) != 0) {
            recompute = true;
        }
    }

    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        phrase->UpdateExtent();
        phrase->processed.ResolveSamePitchOverlaps();
    }
    RebuildPhraseReach();
    if (recompute) {
        lowestPitch = kUnsetPitch;
        highestPitch = kUnsetPitch;
        for (int32 i = 0; i < phrases.CountItems(); ++i) {
            Phrase* phrase = phrases.ItemAt(i);
            if (phrase->start <= to && int64(phrase->start) + phrase->DisplayedLength() >= from) {
                int16 low = kUnsetPitch;
                int16 high = kUnsetPitch;
                phrase->ComputePitchRange(&low, &high);
                phrase->MergePitchRange(&lowestPitch, &highestPitch);
            }
        }
    }
    dirty = 0;
}

void Track::UpdateRange(int32 from, int32 to) {
    if (kind == kAudioTrack)
        return;
    EditLock hold(*this);
    if (!hold.IsLocked())
        return;
    lowestPitch = kUnsetPitch;
    highestPitch = kUnsetPitch;
    if (needsSort)
        SortPhrases();
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        if (phrase->start >= to)
            break;
        const int64 end = int64(phrase->start) + phrase->Length();
        if (end < from)
            continue;
        const bool touches = (phrase->start <= dirtyFrom && dirtyFrom < end) ||
                             (phrase->start <= dirtyTo && dirtyTo < end) ||
                             (phrase->start >= dirtyFrom && end <= dirtyTo);
        if (touches)
            ResolvePhraseAgain(*phrase, i);
        phrase->MergePitchRange(&lowestPitch, &highestPitch);
    }
}

void Track::ResolvePhraseAgain(Phrase& phrase, int32 index) {
    SongFragment* first = SectionAt(phrase.start);
    if (first == nullptr && phrase.start < 0)
        first = SectionAt(0);
    if (first == nullptr)
        return;
    Chord chord;
    const Scale* scale = nullptr;
    ChordAndScaleForPhrase(chord, scale, first, phrase);
    VoiceForTrack(chord, scale);
    SongFragment* last = SectionAt(phrase.start + phrase.SourceLength() - kSectionProbe);
    const int32 keysEnd = CollectChordsForPhrase(contextKeys, contextValues, first, last, phrase);
    // Told the next phrase's first note as it plays now, without processing that phrase again.
    if ((phrase.definition.flags & kConnectsToNext) == kConnectsToNext) {
        const Phrase* next = NextPhraseAfter(index, phrase);
        if (next != nullptr && SectionAt(next->start) != nullptr) {
            int64 connection[4] = {60, 0, 0, 0};
            const PhraseNoteArray& notes = next->processed.notes;
            if (notes.count > 0) {
                connection[0] = notes[0].pitch;
                connection[1] = int64(notes[0].noteflags);
                connection[2] = notes[0].noteindex;
                connection[3] = notes[0].noteoffsetsteps;
            }
            AppendConnectionKeys(keysEnd, connection);
        }
    }
    // The range is the new harmony's alone: kept, it would hold every height the phrase had under earlier
    // chords.
    phrase.ResetPitchRange();
    // Every note against the first section's harmony, then each later section's notes against its own; a
    // Lock To Scale phrase leads each section's chord on from the voicing of the section before.
    Chord ledVoicing;
    bool led = false;
    auto resolve = [&](int32 from, int32 length) {
        Phrase::RenderNotes(phrase, from, length, &chord, scale, true, false, false);
        if (phrase.locktoscale != 0) {
            Phrase::RenderLockedToScale(phrase, from, length, &chord, scale, led ? &ledVoicing : nullptr,
                                        &ledVoicing);
            led = true;
        }
    };
    const int32 span = phrase.SourceLength();
    resolve(-kOpenWindow, OpenRange(span));
    // As in the update, the range holds every note under the first harmony and each note as it ends.
    const int16 firstLowest = phrase.lowestpitch;
    const int16 firstHighest = phrase.highestpitch;
    bool later = false;
    SongFragment* section = first;
    int32 siblingIndex = -1;
    for (int32 guard = 0; guard < kMaxSections && section != nullptr && section->length > 0; ++guard) {
        const int64 next = int64(section->position) + section->length;
        if (next >= int64(phrase.start) + span)
            break;
        section = SectionAfter(*song, section, next, siblingIndex);
        if (section == nullptr)
            break;
        ChordAndScaleForPhrase(chord, scale, section, phrase);
        VoiceForTrack(chord, scale);
        const int64 sectionEnd = int64(section->position) + section->length;
        // The last section holds every note up to the phrase's end, as in the update.
        const int64 windowTo =
            sectionEnd >= int64(phrase.start) + span ? int64(kOpenWindow) + span : sectionEnd - phrase.start;
        later = true;
        resolve(section->position - phrase.start,
                HeldRange(windowTo - (int64(section->position) - phrase.start)));
    }
    if (later) {
        phrase.lowestpitch = firstLowest;
        phrase.highestpitch = firstHighest;
        for (const PhraseNote& note : phrase.processed.notes)
            WidenPitchRange(phrase, note);
    }
    // Rendering left every note at full velocity; the levels give the notes their velocities back.
    Phrase::LevelsToVelocityFactors(phrase, false);
    ResetScaleCache();
}
