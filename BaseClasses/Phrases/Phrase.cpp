/*
 * Keeps a placed phrase's copies, lengths, mute state, magnet and transposition consistent, and
 * gives its notes their pitches. Rendering copies the chord into a working chord kept per thread,
 * prepares one harmony from it and resolves the notes against that, writing pitch and velocity and
 * widening the phrase's pitch range. Voicing doublings come after a render, because they are
 * chosen from notes that already sound. Muting, resizing and transposing tell the owning track
 * what to refresh; without a track they only store their values.
 */
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Core/TokenTable.h"

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/NoteResolution.h"
#include "BaseClasses/Phrases/PhraseTrack.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <algorithm>

namespace {

// Compared with the definition's own name, not with the name of its generator descriptor.
constexpr const char* kLockToScaleGenerator = "Piano Chord Pattern Generator";
// Source chains are short; a longer walk means the links form a cycle.
constexpr int32 kMaxSourceChain = 4096;
// Pitches outside this band are stored but leave the phrase's pitch range alone.
constexpr int32 kLowestTrackedPitch = -64;
constexpr int32 kHighestTrackedPitch = 191;

bool IsAbsoluteCurve(const PhraseDefinition& definition) {
    return (definition.flags & (PhraseDefinition::kAbsoluteCurve | PhraseDefinition::kAbsoluteCurve2)) != 0;
}

} // namespace

namespace {

// The scale every phrase starts on, made once: it reads no library.
const Scale& StartingScale() {
    // A function-local static is built on first use, and C++ makes that safe when several threads
    // get here at once.
    static const Scale scale("Major", 0, nullptr);
    return scale;
}

} // namespace

Phrase::Phrase(const PhraseDefinition* sourceDefinition)
    : chord(Chord::DefaultChord()), scale(StartingScale()) {
    // Both lists own their entries, which are deep copies or objects handed over, so this is set
    // before anything is added.
    variations.ownsItems = true;
    history.ownsItems = true;
    if (sourceDefinition != nullptr) {
        definition.Copy(*sourceDefinition);
        flattened.Copy(*sourceDefinition);
        length = sourceDefinition->length;
    }
    // Lock To Scale starts on through the global setting or through the definition's name. In a
    // copied phrase CopyCommonFields then replaces this value with the other phrase's.
    locktoscale = ModelSettings::Get(ModelSetting::kEnableLockToScaleForAllPhrases) != 0 ||
                          definition.name == kLockToScaleGenerator
                      ? 1
                      : 0;
}

// Delegating to the default constructor sets up list ownership before the copies below are added.
// Unlike Assign, this also copies `flattened`, and `historyindex` is taken even when the history
// itself is not.
Phrase::Phrase(const Phrase& other, bool copyHistory) : Phrase(nullptr) {
    CopyCommonFields(other);
    flattened.Copy(other.flattened);
    historyindex = other.historyindex;
    if (copyHistory)
        CopyHistory(other);
    CopyVariations(other);
}

std::unique_ptr<Phrase> Phrase::PhraseCopy(const Phrase& other, bool copyHistory) {
    return std::make_unique<Phrase>(other, copyHistory);
}

Phrase::~Phrase() = default;

void Phrase::CopyCommonFields(const Phrase& other) {
    // A detached source is dropped here, so the copy stands on its own notes. That is why the
    // copy's detached flag can be cleared.
    source = other.source != nullptr && !other.sourcedetached ? other.source : nullptr;
    sourcedetached = false;
    // Files store a ghost's link as its source's id, and the track gives copies ids of their own.
    id = 0;
    // These are measurements of rendered notes, not settings. Until UpdateExtent measures again, a
    // zero `renderedend` lets EffectiveLength fall back to the plain or resized length, and -1
    // marks the longest note as unknown.
    renderedend = 0;
    leadin = 0;
    longestnote = -1;
    longestnotecount = -1;
    variationtranspose = 0;
    definition.Copy(other.definition);
    processed.Copy(other.processed);

    track = other.track;
    start = other.start;
    length = other.length;
    resizedlength = other.resizedlength;
    resizemode = other.resizemode;
    transpose = other.transpose;
    transposemode = other.transposemode;
    highestpitch = other.highestpitch;
    lowestpitch = other.lowestpitch;
    conversionmode = other.conversionmode;
    magnet = other.magnet;
    magnetsavedtranspose = other.magnetsavedtranspose;
    articulation = other.articulation;
    controllerset = other.controllerset;
    articulationset = other.articulationset;
    artihash = other.artihash;
    maskbeginning = other.maskbeginning;
    timeoffset = other.timeoffset;
    locktoscale = other.locktoscale;
    selected = other.selected;
    voicingkind = other.voicingkind;
    voicingsource = other.voicingsource;
    voicingname = other.voicingname;
    drumsounds = other.drumsounds;
    muted = other.muted;
    usechord = other.usechord;
    chord = other.chord;
    usescale = other.usescale;
    scale = other.scale;
}

void Phrase::CopyVariations(const Phrase& other) {
    variations.MakeEmpty();
    for (int32 i = 0; i < other.variations.CountItems(); ++i) {
        if (const GeneratorDescriptor* variation = other.variations.ItemAt(i))
            variations.AddItem(new GeneratorDescriptor(*variation));
    }
}

void Phrase::CopyHistory(const Phrase& other) {
    history.MakeEmpty();
    for (int32 i = 0; i < other.history.CountItems(); ++i) {
        if (const PhraseDefinition* entry = other.history.ItemAt(i)) {
            // The unique_ptr holds the entry until its copy is complete; release() then passes
            // ownership to the list.
            auto copy = std::make_unique<PhraseDefinition>();
            copy->Copy(*entry);
            history.AddItem(copy.release());
        }
    }
}

// The self check is essential: the history and variation lists are emptied before they are
// refilled, so assigning a phrase to itself would lose both.
void Phrase::Assign(const Phrase& other) {
    if (this == &other)
        return;
    CopyCommonFields(other);
    historyindex = other.historyindex;
    CopyHistory(other);
    CopyVariations(other);
}

// Whichever side has no length takes the other's. A phrase of length 0 adopts 1024 from a
// definition of that length, while a phrase of 1024 gives it to a definition of length 0. When
// both are set they stay as they are here, and the next Length() call takes the definition's.
void Phrase::SetDefinition(const PhraseDefinition& newDefinition) {
    definition.Copy(newDefinition);
    if (length == 0) {
        if (definition.length == 0)
            return;
        length = definition.length;
    }
    if (length > 0 && definition.length == 0)
        definition.length = length;
}

int32 Phrase::Length() {
    // Written only when it changes: a reader asking off the window's thread while it paints changes nothing.
    if (definition.length >= 1 && length != definition.length)
        length = definition.length;
    return length;
}

// The lengths are written together because Length() prefers a positive definition length: changing
// `length` alone would be undone by the next call.
void Phrase::SetLength(int32 ticks) {
    length = ticks;
    definition.length = ticks;
    flattened.length = ticks;
}

void Phrase::SetResizedLength(int32 ticks) {
    // Compared before the minimum is applied, so asking for exactly the natural length clears the
    // resize even when that length is below the minimum.
    if (ticks == length) {
        resizedlength = 0;
    } else {
        // With 512 ticks masked, a request for 600 becomes 768, which leaves 256 ticks audible
        // after the front cut.
        ticks = std::max(ticks, maskbeginning + kMinimumResizedSpan);
        if (ticks > 0) {
            resizedlength = ticks;
            // In this mode a generated phrase is made anew at the requested length instead of
            // being stretched. The request becomes the natural length, so no resize remains, and
            // regeneration is flagged only when the length really changes.
            if (resizemode == kResizeRegenerate && (definition.flags & PhraseDefinition::kGenerated) != 0) {
                if (length != ticks) {
                    definition.flags |= PhraseDefinition::kNeedsRegeneration;
                    length = ticks;
                    definition.length = ticks;
                    flattened.length = ticks;
                }
                resizedlength = 0;
            }
        }
    }
    // Clearing the resize changes the effective length too; ghosts and neighbours depend on it.
    if (track != nullptr) {
        track->ValidatePhrases();
        track->InvalidateAll(this, true);
    }
}

// Follows the links to the phrase that holds the notes; only that root's resize counts, not one
// set on a ghost along the way. In a cycle the walk stops at the step limit and uses the phrase it
// has reached.
int32 Phrase::SourceLength() const {
    const Phrase* root = this;
    for (int32 steps = 0; root->source != nullptr && steps < kMaxSourceChain; ++steps)
        root = root->source;
    if (root->resizedlength >= 1 && root->resizemode != kResizeDisable)
        return root->resizedlength;
    return root->length;
}

int32 Phrase::EffectiveLength() const {
    int32 result;
    if (source != nullptr)
        result = SourceLength();
    else if (resizedlength > 0 && resizemode != kResizeDisable)
        result = resizedlength;
    else
        result = length;
    // Notes sounding past the nominal end extend the phrase: length 1024 with `renderedend` 1100
    // gives 1100.
    return std::max(result, renderedend);
}

// Muting a selected phrase in a track mutes the whole selection of that track. An unselected
// phrase changes alone, and setting the value it already has invalidates nothing.
void Phrase::SetMuted(bool on) {
    const int32 value = on ? 1 : 0;
    if (!selected) {
        if (muted == value)
            return;
        muted = value;
        if (track != nullptr)
            track->InvalidateAll(this, true);
        return;
    }
    if (track == nullptr) {
        muted = value;
        return;
    }
    CxList others;
    track->SelectedPhrases(others);
    muted = value;
    for (int32 i = 0; i < others.CountItems(); ++i) {
        if (Phrase* phrase = static_cast<Phrase*>(others.ItemAt(i)))
            phrase->muted = value;
    }
    track->InvalidateRange(0, 0x7FFFFF, true);
}

void Phrase::SetMagnet(int32 mode) {
    // Turning the magnet on saves the transposition it may overwrite, and turning it off puts that
    // back. The -1 leaves the transposition mode alone.
    if (mode >= 1)
        magnetsavedtranspose = transpose;
    else
        SetTranspose(magnetsavedtranspose, -1);
    magnet = mode;
}

void Phrase::SetTokens(TokenTable& tokens) const {
    tokens.Set("name", definition.name.Text());
    // Whole beats, rounded down also for a negative length.
    const int32 beats = definition.length >= 0 ? definition.length / 256 : -((255 - definition.length) / 256);
    tokens.Set("length", CxString("%d", beats).Text());
}

void Phrase::SetTranspose(int32 amount, int32 mode) {
    const bool curveGenerator = (definition.flags & PhraseDefinition::kGenerated) != 0 &&
                                IsAbsoluteCurve(definition) && definition.generator != nullptr;
    if (curveGenerator) {
        if (amount < 128 && amount != transpose) {
            GeneratorDescriptor& generator = *definition.generator;
            // The curve is moved by the difference, so this must be read before `transpose` is
            // overwritten: going from 3 to 5 adds 2.0 to each point of the first slot.
            const float delta = float(amount - transpose);
            if (generator.parameterCount > 0 && generator.slots[0].Points() != nullptr) {
                ValuePoint* points = generator.slots[0].Points();
                for (int32 i = 0; i < generator.slots[0].count; ++i)
                    points[i].value += delta;
            }
            definition.flags |= PhraseDefinition::kNeedsRegeneration;
        }
        if (amount < 128)
            transpose = amount;
        // Mode 0 turns off re-voicing at render time, so the amount already moved into the curve
        // is not applied a second time.
        transposemode = 0;
    } else {
        if (amount < 128)
            transpose = amount;
        if (mode >= 0)
            transposemode = mode;
    }
    if (track != nullptr)
        track->InvalidateAll(this, true);
}

void Phrase::SetArticulation(int32 hash, uint32 articulationWord) {
    artihash = uint32(hash);
    articulation = articulationWord;
}

namespace {

// The harmony a render of the phrase resolves against; invalid without a scale or with a chord that renders
// no pitch.
PreparedHarmony PrepareRender(const Phrase& phrase, const Chord* chord, const Scale* scale,
                              bool transposeHarmony, bool showMissingNotes) {
    if (scale == nullptr)
        return PreparedHarmony();
    // Rendering writes into the chord, so it works on a copy: one kept per thread, of the fields it reads.
    thread_local Chord working;
    // The working chord is overwritten by each call on the thread. This is harmless to earlier
    // results, because a prepared harmony holds its own copy of the pitches.
    if (chord != nullptr) {
        working.CopyRenderingFields(*chord);
    } else {
        working.CopyRenderingFields(Chord::ChordFromText("tmp"));
    }
    HarmonyRequest request;
    request.applyTranspose = transposeHarmony;
    // Absolute-curve generators keep their transposition in the generator.
    request.transposeAbsolute = transposeHarmony && !IsAbsoluteCurve(phrase.definition);
    request.mode = phrase.transposemode;
    request.amount = phrase.transpose;
    request.showHidden = showMissingNotes;
    request.renderChord = true;
    request.guitarGuard = phrase.track != nullptr && phrase.track->IsGuitarTrack();
    request.extraSemitones = phrase.variationtranspose;
    return PrepareHarmony(&working, scale, request);
}

void RenderPreparedNote(Phrase& phrase, PhraseNote& note, const PreparedHarmony& harmony) {
    const int16 pitch = ResolvePreparedNote(note, harmony);
    note.pitch = pitch;
    // A silent note still has its pitch written, but it must not reach the range, where the marker
    // value would count as a pitch.
    if (pitch == PhraseNote::kSilentPitch)
        return;
    if (pitch >= kLowestTrackedPitch && pitch <= kHighestTrackedPitch) {
        phrase.lowestpitch = std::min(phrase.lowestpitch, pitch);
        phrase.highestpitch = std::max(phrase.highestpitch, pitch);
    }
}

} // namespace

void Phrase::RenderNotes(Phrase& phrase, int32 from, int32 rangeLength, const Chord* chord,
                         const Scale* scale, bool transposeHarmony, bool showMissingNotes,
                         bool useThirdDefinition) {
    const PreparedHarmony harmony = PrepareRender(phrase, chord, scale, transposeHarmony, showMissingNotes);
    if (!harmony.valid)
        return;
    PhraseDefinition& notes = useThirdDefinition ? phrase.flattened : phrase.processed;
    // 64-bit sums keep a large start plus a large length from overflowing.
    const int64 rangeEnd = int64(from) + rangeLength;
    for (PhraseNote& note : notes.notes) {
        // Set on every note, also those outside the range; only the pitch depends on the range
        // test.
        note.velocity = 1.0f;
        // Notes already sounding when the song starts are resolved whatever the range. With the
        // phrase at -100, a note at 50 of length 80 runs from -50 to 30 and qualifies.
        const int64 songStart = int64(phrase.start) + note.startbeat;
        const bool inRange = (from <= note.NominalStart() && note.NominalStart() < rangeEnd) ||
                             (songStart < 0 && songStart + note.notelength > 0);
        if (inRange)
            RenderPreparedNote(phrase, note, harmony);
    }
}

void Phrase::RenderNoteSpan(Phrase& phrase, int32 first, int32 end, const Chord* chord, const Scale* scale,
                            bool transposeHarmony) {
    PhraseNoteArray& notes = phrase.processed.notes;
    // The span is held to the existing notes, so callers may pass indexes beyond either end.
    // Unlike RenderNotes, notes outside the span keep their velocity.
    first = std::max<int32>(first, 0);
    end = std::min<int32>(end, notes.count);
    if (first >= end)
        return;
    const PreparedHarmony harmony = PrepareRender(phrase, chord, scale, transposeHarmony, false);
    if (!harmony.valid)
        return;
    for (int32 i = first; i < end; ++i) {
        notes[i].velocity = 1.0f;
        RenderPreparedNote(phrase, notes[i], harmony);
    }
}

void Phrase::AddVoicingDoublings(Phrase& phrase, const Chord& chord) {
    AddVoicingDoublings(phrase, chord, 0, phrase.processed.CountNotes());
}

void Phrase::AddVoicingDoublings(Phrase& phrase, const Chord& chord, int32 first, int32 end) {
    if (chord.voicingdoublings[0] == Chord::kDoublingsEnd || chord.pitchcount <= 0)
        return;
    PhraseDefinition& notes = phrase.processed;
    // Fixed before anything is added, so the new doublings are not doubled in turn.
    const int32 existing = std::min(end, notes.CountNotes());
    const int32 n = std::min(chord.pitchcount, Chord::kMaxNotes);
    bool added = false;
    for (int32 i = std::max(first, 0); i < existing; ++i) {
        // Taken by value, because adding notes may reallocate the array and leave a reference
        // dangling.
        const PhraseNote note = notes.notes[i];
        if ((note.noteflags & PhraseNote::kChordNote) == 0 || note.IsDeleted() ||
            note.pitch == PhraseNote::kSilentPitch)
            continue;
        // Wraps negative indexes too: with four chord notes, index -1 gives slot 3 and index 5
        // gives slot 1.
        const int32 slot = ((note.noteindex % n) + n) % n;
        // A voiced slot packs the chord note it plays in bits 16..23; -1 is a slot without a voicing entry.
        if (chord.voicedslots[slot] == -1)
            continue;
        const int32 entry = (chord.voicedslots[slot] >> 16) & 0xFF;
        int32 offsets[31];
        const int32 count = chord.DoublingOffsets(entry, offsets);
        for (int32 k = 0; k < count && k < 31; ++k) {
            PhraseNote copy = note;
            copy.noteflags |= PhraseNote::kDerived;
            copy.octaveoffset = int8(offsets[k] + note.octaveoffset);
            notes.AddNote(copy);
            added = true;
        }
    }
    // Sorting waits until the loop is done, since it would move notes under the index being
    // walked.
    if (added)
        notes.SortNotes();
}

void Phrase::ResetPitchRange() {
    // An inverted range, so the first tracked pitch rendered replaces both ends.
    lowestpitch = 256;
    highestpitch = -256;
}

void Phrase::MergePitchRange(int16* low, int16* high) const {
    if (low != nullptr)
        *low = *low == kUnsetPitchRange ? lowestpitch : std::min(*low, lowestpitch);
    if (high != nullptr)
        *high = *high == kUnsetPitchRange ? highestpitch : std::max(*high, highestpitch);
}

// Measures anew from the sounding processed notes, without the band limit applied while rendering.
// When nothing sounds, the range stays inverted at 200 and -200, and that is also what gets merged
// into the caller's values.
void Phrase::ComputePitchRange(int16* low, int16* high) {
    int16 lowest = 200;
    int16 highest = -200;
    for (const PhraseNote& note : processed.notes) {
        if (!note.IsSounding())
            continue;
        lowest = std::min(lowest, note.pitch);
        highest = std::max(highest, note.pitch);
    }
    lowestpitch = lowest;
    highestpitch = highest;
    MergePitchRange(low, high);
}

void Phrase::RunSecondPassVariations(const uint32* codes, const int64* values) {
    for (int32 i = 0; i < variations.CountItems(); ++i) {
        GeneratorDescriptor* variation = variations.ItemAt(i);
        // The others belong to ApplyVariations, which runs before the resize; these run after it
        // and so see the notes already fitted to the resized length.
        if (variation != nullptr && (variation->flags & GeneratorDescriptor::kSecondPass) != 0)
            variation->Process(this, codes, values);
    }
}
