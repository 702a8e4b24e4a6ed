// The track update: the generator context of each phrase, regeneration and resolution of the phrases of
// the dirty range chord section by chord section, the track variations, and the chord and scale lookups.

#include "BaseClasses/Tracks/Track.h"

#include "BaseClasses/Core/TrackRange.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"

#include <algorithm>
#include <climits>
#include <cstring>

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
constexpr uint32 kLateVariation = 1u << 21;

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

ProgressCallback gProgress = nullptr;
void* gProgressCookie = nullptr;

} // namespace

void SetProgressCallback(ProgressCallback callback, void* cookie) {
    gProgress = callback;
    gProgressCookie = cookie;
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
    const Chord* inForce = section != nullptr ? section->GetChord() : nullptr;
    chordOut = inForce != nullptr ? *inForce : SongFragment::DefaultChord();
    if (song != nullptr && song->chordOverrideEnabled != 0) {
        Chord live;
        song->ChordOverride(&live);
        if (live.notecount > 0)
            chordOut = live;
    }
    scaleOut = section != nullptr ? section->GetScale() : &SongFragment::DefaultScale();
    if (phrase.usescale != 0)
        scaleOut = &phrase.scale;
    if (phrase.usechord != 0)
        chordOut = phrase.chord;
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
    put(kContextTempo, first != nullptr ? int64(first->GetTempo()) : 120);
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
    const Scale* previousScale = nullptr;
    SongFragment* section = first;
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
        previousScale = scale;
        if (chordsInUse >= int32(chordPool.size()))
            chordPool.push_back(std::make_unique<Chord>());
        Chord* entry = chordPool[size_t(chordsInUse++)].get();
        *entry = chord != nullptr ? *chord : SongFragment::DefaultChord();
        entry->start = section->position;
        chordList.AddItem(entry);
        if (last == nullptr || section == last)
            break;
        const int64 end = int64(section->position) + section->length;
        if (section->length <= 0 || end >= phraseEnd || end > INT32_MAX)
            break;
        section = song->FragmentAt(int32(end), -1);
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

void Track::RunEnvelopeVariations(Phrase& phrase) {
    for (int32 i = 0; i < variations.CountItems(); ++i) {
        GeneratorDescriptor* variation = variations.ItemAt(i);
        if (variation != nullptr && (variation->flags & GeneratorDescriptor::kTrackRangeMode) == 0)
            variation->Process(&phrase, contextKeys, contextValues);
    }
}

void Track::RenderSections(Phrase& phrase, SongFragment* first, Chord& chord, const Scale* scale) {
    // Every note against the first section's harmony, then each later section's notes against its own:
    // the phrase is processed again for each of them and keeps the notes that start inside it.
    const int32 span = phrase.SourceLength();
    const int64 phraseEnd = int64(phrase.start) + span;
    auto renderAll = [&](Chord& sectionChord, const Scale* sectionScale) {
        Phrase::RenderNotes(phrase, -kOpenWindow, OpenRange(span), &sectionChord, sectionScale, true, false,
                            false);
        if (phrase.locktoscale != 0)
            Phrase::RenderLockedToScale(phrase, -kOpenWindow, OpenRange(span), &sectionChord, sectionScale,
                                        nullptr);
    };
    renderAll(chord, scale);
    scratchDefinition.CopyFrom(phrase.processed, true);
    phrase.prevariation.CopyFrom(phrase.processed, true);
    phrase.prevariation.length = span;
    phrase.ApplyVariations(contextKeys, contextValues);
    phrase.ApplyResize();

    SongFragment* section = first;
    int64 sectionEnd = int64(section->position) + section->length;
    if (section->length <= 0 || sectionEnd >= phraseEnd || song == nullptr)
        return;
    workDefinition.CopyFrom(phrase.processed, true);
    Chord sectionChord;
    for (int32 guard = 0; guard < kMaxSections; ++guard) {
        section = song->FragmentAt(int32(std::min<int64>(sectionEnd, INT32_MAX)), -1);
        if (section == nullptr || section->length <= 0)
            break;
        const int64 start = int64(section->position);
        sectionEnd = start + section->length;
        const bool lastSection = sectionEnd >= phraseEnd;
        const int64 windowFrom = start - phrase.start;
        const int64 windowTo = lastSection ? int64(kOpenWindow) + span : sectionEnd - phrase.start;
        const Scale* sectionScale = nullptr;
        ChordAndScaleForPhrase(sectionChord, sectionScale, section, phrase);
        phrase.processed.CopyFrom(scratchDefinition, true);
        renderAll(sectionChord, sectionScale);
        phrase.ApplyVariations(contextKeys, contextValues);
        phrase.ApplyResize();
        for (PhraseNote& note : workDefinition.notes) {
            if (StartsInWindow(note, windowFrom, windowTo))
                note.noteflags = PhraseNote::kDeleted;
        }
        workDefinition.RemoveMarkedNotes();
        for (const PhraseNote& note : phrase.processed.notes) {
            if (!note.IsDeleted() && StartsInWindow(note, windowFrom, windowTo))
                workDefinition.InsertNote(note, false);
        }
        if (lastSection)
            break;
    }
    phrase.processed.CopyFrom(workDefinition, true);
}

void Track::ProcessPhrase(Phrase& phrase, int32 index, int32& from, int32& to) {
    SongFragment* first = SectionAt(phrase.start);
    if (first == nullptr && phrase.start < 0)
        first = SectionAt(0);
    if (first == nullptr)
        return;
    SongFragment* last = SectionAt(phrase.start + phrase.SourceLength() - kSectionProbe);
    Chord chord;
    const Scale* scale = nullptr;
    ChordAndScaleForPhrase(chord, scale, first, phrase);
    // A phrase that leads into the next one is told that phrase's first note: the next phrase is
    // processed ahead and resolved over its first section.
    bool connect = false;
    int64 connection[4] = {60, 0, 0, 0};
    if ((phrase.definition.flags & kConnectsToNext) == kConnectsToNext) {
        const int64 phraseEnd = int64(phrase.start) + phrase.SourceLength();
        Phrase* next = nullptr;
        for (int32 k = index + 1; k < phrases.CountItems() && next == nullptr; ++k) {
            if (phrases.ItemAt(k)->start >= phraseEnd)
                next = phrases.ItemAt(k);
        }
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
    int32 end = CollectChordsForPhrase(contextKeys, contextValues, first, last, phrase);
    if (connect && connection[0] > 0 && end < kContextSize - 5) {
        static constexpr uint32 kKeys[4] = {kContextNextPitch, kContextNextFlags, kContextNextIndex,
                                            kContextNextOffset};
        for (int32 k = 0; k < 4; ++k) {
            contextKeys[end] = kKeys[k];
            contextValues[end++] = connection[k];
        }
        contextKeys[end] = 0;
    }

    phrase.Process(contextKeys, contextValues);
    if (deferredPhrases.HasItem(&phrase))
        return;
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
    RenderSections(phrase, first, chord, scale);
    if (!(phrase.source != nullptr && phrase.source->track == this && !phrase.sourcedetached))
        RunEnvelopeVariations(phrase);
    phrase.RunSecondPassVariations(contextKeys, contextValues);
    ResetScaleCache();
    from = std::min<int32>(from, phrase.start);
    to = int32(std::max<int64>(to, std::min<int64>(int64(phrase.start) + phrase.SourceLength(), kMaxRange)));
    phrase.MergePitchRange(&lowestPitch, &highestPitch);
}

void Track::ProcessDeferredPhrase(Phrase& phrase, int32& from, int32& to) {
    SongFragment* first = SectionAt(phrase.start);
    if (first == nullptr && phrase.start < 0)
        first = SectionAt(0);
    if (first == nullptr)
        return;
    SongFragment* last = SectionAt(phrase.start + phrase.SourceLength() - kSectionProbe);
    Chord chord;
    const Scale* scale = nullptr;
    ChordAndScaleForPhrase(chord, scale, first, phrase);
    CollectChordsForPhrase(contextKeys, contextValues, first, last, phrase);
    phrase.Process(contextKeys, contextValues);
    if (deferredPhrases.HasItem(&phrase))
        return;
    phrase.ResetPitchRange();
    RenderSections(phrase, first, chord, scale);
    RunEnvelopeVariations(phrase);
    ResetScaleCache();
    from = std::min<int32>(from, phrase.start);
    to = int32(std::max<int64>(to, std::min<int64>(int64(phrase.start) + phrase.SourceLength(), kMaxRange)));
    phrase.MergePitchRange(&lowestPitch, &highestPitch);
}

void Track::Update() {
    if (kind == kAudioTrack || dirty == 0)
        return;
    CxAutoLock hold(lock);
    if (!hold.IsLocked())
        return;
    int32 from = FloorToBeat(dirtyFrom);
    int32 to = CeilToBeat(dirtyTo);
    if (gProgress != nullptr && regenerate != 0)
        gProgress(from, to, this, gProgressCookie);
    lowestPitch = kUnsetPitch;
    highestPitch = kUnsetPitch;
    if (needsSort)
        SortPhrases();

    lastPhrases.MakeEmpty();
    const int32 first = from;
    const int32 end = to;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        if (int64(phrase->start) + phrase->LeadInOffset() >= end)
            break;
        if (int64(phrase->start) + phrase->DisplayedLength() < first)
            continue;
        if ((phrase->definition.flags & kProcessLast) != 0) {
            lastPhrases.AddItem(phrase);
            continue;
        }
        ProcessPhrase(*phrase, i, from, to);
    }
    for (int32 i = 0; i < lastPhrases.CountItems(); ++i)
        ProcessDeferredPhrase(*static_cast<Phrase*>(lastPhrases.ItemAt(i)), from, to);
    lastPhrases.MakeEmpty();

    bool recompute = false;
    TrackRange range;
    range.phrases = &phrases;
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
    CxAutoLock hold(lock);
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
        if (touches) {
            SongFragment* first = SectionAt(phrase->start);
            if (first == nullptr && phrase->start < 0)
                first = SectionAt(0);
            if (first != nullptr) {
                Chord chord;
                const Scale* scale = nullptr;
                ChordAndScaleForPhrase(chord, scale, first, *phrase);
                SongFragment* last = SectionAt(phrase->start + phrase->SourceLength() - kSectionProbe);
                CollectChordsForPhrase(contextKeys, contextValues, first, last, *phrase);
                const int32 span = phrase->SourceLength();
                Phrase::RenderNotes(*phrase, -kOpenWindow, OpenRange(span), &chord, scale, true, false,
                                    false);
                SongFragment* section = first;
                for (int32 guard = 0; guard < kMaxSections && section != nullptr && section->length > 0;
                     ++guard) {
                    const int64 next = int64(section->position) + section->length;
                    if (next >= int64(phrase->start) + span)
                        break;
                    section = song->FragmentAt(int32(next), -1);
                    if (section == nullptr)
                        break;
                    ChordAndScaleForPhrase(chord, scale, section, *phrase);
                    Phrase::RenderNotes(*phrase, section->position - phrase->start, section->length, &chord,
                                        scale, true, false, false);
                }
                // Rendering left every note at full velocity; the levels give the notes just rendered (the
                // processed ones) their velocities back.
                Phrase::LevelsToVelocityFactors(*phrase, false);
                ResetScaleCache();
            }
        }
        phrase->MergePitchRange(&lowestPitch, &highestPitch);
    }
}
