// Placing, repeating, splitting and redefining phrases on a track; gluing phrases and re-expressing a
// phrase's notes relative to the chords in force where they sound.

#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Phrases/GenerationSnapshot.h"
#include "BaseClasses/Phrases/NoteResolution.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PitchToRelativeNote.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxOwningList.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_set>

namespace {

// Stands in when there is no song or fragment at a tick, or when the beats found are not positive.
constexpr int32 kDefaultBeatsPerBar = 4;
// The generated length without a usable "genlength": four beats.
constexpr int32 kDefaultGeneratedLength = 1024;
// Settings below this count bars; from here on, the excess over it counts beats.
constexpr int32 kBeatsSettingBase = 100;
// The longest generated length: the most whole beats a tick count holds.
constexpr int32 kLongestGeneratedLength = (INT32_MAX / kTicksPerBeat) * kTicksPerBeat;
constexpr const char* kGluedName = "Glued";

// Follows the source links to the phrase at the end. The set of visited phrases stops the walk if
// links form a ring, which would otherwise never end.
const Phrase* ChainEnd(const Phrase* phrase) {
    std::unordered_set<const Phrase*> seen;
    while (phrase->source != nullptr && seen.insert(phrase).second)
        phrase = phrase->source;
    return phrase;
}

int32 BeatsPerBarAt(Song* song, int32 tick) {
    SongFragment* fragment = song != nullptr ? song->FragmentAtClamped(tick, -1) : nullptr;
    const int32 beats = fragment != nullptr ? fragment->GetBeatsPerBar() : kDefaultBeatsPerBar;
    return beats > 0 ? beats : kDefaultBeatsPerBar;
}

} // namespace

// With 256 ticks to a beat and four beats to a bar, a setting of 2 means two bars, 2048 ticks, and
// 108 means eight beats, also 2048. The bar form depends on the fragment at tick, the beat form
// does not. A setting of exactly 100 gives 0, which InsertNewPhrase takes as no set length.
int32 Track::GeneratedLength(int32 tick) const {
    const int32 setting = ModelSettings::Get(ModelSetting::kGenLength);
    if (setting <= 0)
        return kDefaultGeneratedLength;
    // The setting is the user's and the beats per bar come from a file: both are held to lengths a
    // tick count can express.
    const int64 length = setting < kBeatsSettingBase
                             ? int64(setting) * BeatsPerBarAt(song, tick) * kTicksPerBeat
                             : (int64(setting) - kBeatsSettingBase) * kTicksPerBeat;
    return int32(std::min<int64>(length, kLongestGeneratedLength));
}

// Fills the span from "from" to "to" with phrases of one definition placed end to end, and trims
// the last one it created to the end of the span.
void Track::InsertNewPhrase(const PhraseDefinition& definition, int32 from, int32 to, uint8 selected,
                            bool useGhosts) {
    const bool generated = (definition.flags & PhraseDefinition::kGenerated) != 0;
    const int32 generatedLength = generated ? GeneratedLength(from) : 0;
    int32 rootBeats = kDefaultBeatsPerBar;
    if (song != nullptr && song->GetRoot() != nullptr && song->GetRoot()->GetBeatsPerBar() > 0)
        rootBeats = song->GetRoot()->GetBeatsPerBar();
    Phrase* first = nullptr;
    int64 pos = from;
    while (pos < to) {
        Phrase* reused = nullptr;
        // A phrase that starts at this very tick and has the same name fills the slot, so
        // repeating the call does not stack duplicates. Names are compared, not contents.
        for (int32 i = 0; i < phrases.CountItems() && reused == nullptr; ++i) {
            Phrase* phrase = phrases.ItemAt(i);
            if (phrase->start == pos && phrase->definition.name == definition.name)
                reused = phrase;
        }
        Phrase* created = nullptr;
        if (reused == nullptr) {
            created = new Phrase(&definition);
            // The definition's length and the phrase's own length are set together, before
            // AddPhrase, so the track receives it at its final length.
            if (generatedLength != 0) {
                created->definition.length = generatedLength;
                created->length = generatedLength;
            }
            created->selected = selected != 0;
            // A refused phrase still belongs to this method, and the filling stops there.
            if (!AddPhrase(created, int32(pos))) {
                delete created;
                break;
            }
            // The first phrase created here is the source for the later ones; a reused phrase does
            // not take that role.
            if (first != nullptr && useGhosts) {
                created->source = first;
                created->sourcedetached = false;
            }
            if (first == nullptr)
                first = created;
        }
        // A step of at least one tick, so the filling always ends.
        int32 step = generatedLength != 0 ? generatedLength : definition.length;
        if (step <= 0)
            step = rootBeats * kTicksPerBeat;
        pos += step;
        // From 0 to 2500 with a step of 1024, the third phrase starts at 2048 and is resized to
        // 452. A reused phrase keeps its length, as it was there before.
        if (pos > to) {
            if (created == nullptr)
                break;
            created->SetResizeMode(Phrase::kResizeSustain);
            created->SetResizedLength(to - created->start);
        }
    }
    SetNeedsSort(true, true);
}

// Places copies directly after the phrase up to the given tick and trims the last one. The
// selection moves from the original to the copies when asked for.
void Track::RepeatPhraseUntil(Phrase* phrase, int32 until, uint8 selected, bool useGhosts) {
    if (phrase == nullptr)
        return;
    if (selected != 0)
        phrase->selected = false;
    // The masked beginning does not count towards the distance: a source length of 1024 with 256
    // masked repeats every 768 ticks. Without a positive step the loop could not end.
    int64 step = int64(phrase->SourceLength()) - phrase->maskbeginning;
    if (step <= 0)
        return;
    int64 pos = phrase->start + step;
    while (pos < until) {
        // The copy is a bare pointer until AddPhrase accepts it, so the refusal branch has to
        // delete it.
        Phrase* copy = Phrase::PhraseCopy(*phrase, false).release();
        copy->selected = selected != 0;
        if (!AddPhrase(copy, int32(pos))) {
            delete copy;
            break;
        }
        if (useGhosts) {
            copy->source = phrase;
            copy->sourcedetached = false;
        }
        // The step is read again because placing a copy and linking it may have changed the
        // original's length.
        step = int64(phrase->SourceLength()) - phrase->maskbeginning;
        if (step <= 0)
            break;
        pos += step;
        if (pos > until) {
            copy->SetResizeMode(Phrase::kResizeSustain);
            copy->SetResizedLength(until - copy->start);
        }
    }
    SetNeedsSort(true, true);
}

// Returns the second half, now owned by the track, or null when there was nothing to split off or
// the track refused it.
Phrase* Track::SplitPhrase(Phrase* phrase, int32 tick) {
    if (phrase == nullptr || !phrases.HasItem(phrase))
        return nullptr;
    std::unique_ptr<Phrase> second = phrase->SplitAt(tick);
    // A first half left without notes is removed, even if no second half came out. Callers must
    // not count on the phrase they passed still being on the track.
    if (phrase->definition.CountNotes() == 0)
        RemovePhrase(phrase, true, true);
    if (second == nullptr)
        return nullptr;
    // The unique_ptr keeps ownership through the attempt, so a refused half is freed on return; it
    // is released once the track has it.
    if (!AddPhrase(second.get(), tick))
        return nullptr;
    InvalidateAll(true);
    return second.release();
}

void Track::SetPhraseDefinition(Phrase* phrase, const PhraseDefinition& definition, bool clearHistory) {
    if (phrase == nullptr)
        return;
    // An edit to a linked phrase is an edit to its source. The source, or the phrase itself when
    // unlinked, and the phrases whose chain ends there all get the definition, so linked copies
    // stay alike.
    const Phrase* root = phrase->source != nullptr ? phrase->source : phrase;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* each = phrases.ItemAt(i);
        if (each != root && ChainEnd(each) != root)
            continue;
        each->SetDefinition(definition);
        if (clearHistory)
            each->ClearHistory();
        else
            each->UpdateHistoryState();
        InvalidateAll(true);
    }
    ValidatePhrases();
}

// Forces a fresh result from the phrase's generators in its present place: marks it for
// regeneration, reseeds, gathers the chords it covers, processes it and renders its notes. A
// phrase of another track is ignored, since the chord context used is this track's.
void Track::RerenderPhrase(Phrase* phrase) {
    if (phrase == nullptr || phrase->track != this)
        return;
    PhraseDefinition& definition = phrase->definition;
    definition.flags |= PhraseDefinition::kNeedsRegeneration;
    if (definition.generator != nullptr)
        definition.generator->Reseed();
    if (definition.rgenerator != nullptr && (definition.flags & PhraseDefinition::kHasRhythmGenerator) != 0)
        definition.rgenerator->Reseed();
    // An inverted, empty pitch range: MIDI pitches lie below 256 and above -256, so the old
    // extremes cannot outlast the new notes.
    phrase->lowestpitch = 256;
    phrase->highestpitch = -256;
    SongFragment* first = song != nullptr ? song->FragmentAtClamped(phrase->start, -1) : nullptr;
    // The last tick inside the phrase is looked up, hence the minus one: a phrase at 1024 of
    // length 1024 ends at 2047, and 2048 may belong to the next fragment.
    SongFragment* last =
        song != nullptr ? song->FragmentAtClamped(phrase->start + phrase->SourceLength() - 1, -1) : nullptr;
    if (first != nullptr) {
        // contextKeys and contextValues are members shared with SnapshotContextForPhrase and
        // filled anew for each phrase, so they must be collected right before Process reads them.
        CollectChordsForPhrase(contextKeys, contextValues, first, last, *phrase);
        phrase->Process(contextKeys, contextValues);
        ResetScaleCache();
        Chord chord;
        const Scale* scale = nullptr;
        ChordAndScaleForPhrase(chord, scale, first, *phrase);
        Phrase::RenderNotes(*phrase, 0, phrase->Length(), &chord, scale, true, false, false);
    }
    InvalidateAll(true);
}

// Copies the chord context of a phrase into out, so that it outlives the next use of the shared
// buffers. On false, out is untouched.
bool Track::SnapshotContextForPhrase(const Phrase& phrase, int32 chordLimit, GenerationSnapshot& out) {
    if (song == nullptr)
        return false;
    SongFragment* first = song->FragmentAtClamped(phrase.start, -1);
    if (first == nullptr)
        return false;
    SongFragment* last = song->FragmentAtClamped(phrase.start + phrase.SourceLength() - 1, -1);
    CollectChordsForPhrase(contextKeys, contextValues, first, last, phrase);
    out.CopyFrom(contextKeys, contextValues, chordLimit);
    ResetScaleCache();
    return true;
}

// Reaches the phrases linked directly to this one; a copy of a copy is not followed.
void Track::ResizeLinkedCopies(Phrase* phrase) {
    if (phrase == nullptr)
        return;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        if (phrases.ItemAt(i)->source == phrase)
            phrases.ItemAt(i)->SetResizedLength(phrase->SourceLength());
    }
    InvalidateAll(true);
}

// Rewrites each note from the pitch it sounds at now into a form relative to the chord and scale
// there. Every note is first resolved to a pitch and then described again in the given mode.
// Generated phrases are left alone.
void Track::ConvertNotesToRelative(int32 mode, Phrase& phrase) {
    if ((phrase.definition.flags & PhraseDefinition::kGenerated) != 0)
        return;
    phrase.MarkAnticipatedNotes();
    SongFragment* fragment = nullptr;
    for (int32 i = 0; i < phrase.definition.CountNotes(); ++i) {
        PhraseNote& note = phrase.definition.NoteAt(i);
        // An anticipated note takes the chord of the beat it anticipates.
        const int64 t = int64(phrase.start) + note.startbeat + phrase.timeoffset - note.startoffset;
        // For a phrase at 1024 with no time offset, a note at 960 with startoffset -64 gives 2048,
        // so it is read against the chord starting there. The sum is made in 64 bits and clamped
        // to a tick.
        const int32 tick = int32(std::clamp<int64>(t, INT32_MIN, INT32_MAX));
        // The fragment is kept while notes stay inside it, its end excluded, and looked up again
        // otherwise. A note that falls in no fragment has no chord to relate to and is passed
        // over.
        if (fragment == nullptr || tick < fragment->position ||
            int64(tick) >= int64(fragment->position) + fragment->length)
            fragment = song != nullptr ? song->FragmentAt(tick, -1) : nullptr;
        if (fragment == nullptr)
            continue;
        Chord chord = *fragment->GetChord();
        const Scale* scale = fragment->GetScale();
        // The chord is a local copy, so the track's own voicing can replace it without touching
        // the fragment.
        if (useMasterVoicing == 0 && voicingMode == 1) {
            Chord voiced;
            chord.RenderVoiced(scale, &voiced);
            chord = voiced;
        }
        const int16 pitch = ResolveNotePitch(note, &chord, scale, true, false, phrase.transposemode,
                                             phrase.transpose, true, IsGuitarTrack());
        note.pitch = pitch;
        note.pitch2 = pitch;
        PitchToRelativeNote(mode, pitch, scale, &chord, &note.noteflags, &note.noteindex,
                            &note.noteoffsetsteps, &note.noteoffsetsemi, &note.octaveoffset);
        note.noteflags |= PhraseNote::kConvertedFromAbsolute;
    }
    // The resolved pitches already contain the transpose. If it stayed at 2, a note resolved to 62
    // would sound at 64.
    phrase.SetTranspose(0, 2);
}

void Track::ConvertPhraseToRelative(int32 mode, Phrase* phrase) {
    if (phrase != nullptr)
        ConvertNotesToRelative(mode, *phrase);
}

// Merges the listed phrases into one that spans from the earliest start to the latest end. The
// work goes in passes: measure and freeze, gather the notes at absolute pitch, remove the
// originals, then place the result and make it relative again where possible. The list must hold
// Phrase pointers; fewer than two do nothing.
void Track::GluePhrases(const CxList& list) {
    if (list.CountItems() < 2)
        return;
    auto glued = std::make_unique<Phrase>(nullptr);
    int64 start = INT32_MAX;
    int64 end = INT32_MIN;
    for (int32 i = 0; i < list.CountItems(); ++i) {
        auto* phrase = static_cast<Phrase*>(list.ItemAt(i));
        start = std::min<int64>(start, phrase->start);
        end = std::max<int64>(end, int64(phrase->start) + phrase->Length());
        phrase->FreezeProcessed();
    }
    glued->start = int32(start);
    glued->SetLength(int32(std::clamp<int64>(end - start, 0, INT32_MAX)));
    bool convertBack = true;
    int32 mode = 3;
    for (int32 i = 0; i < list.CountItems(); ++i) {
        auto* phrase = static_cast<Phrase*>(list.ItemAt(i));
        // This has to be asked before ConvertToAbsolute, after which the distinction is lost. One
        // phrase with absolute notes keeps the whole result absolute; otherwise the mode of the
        // last phrase in the list is used.
        if (phrase->definition.HasAbsoluteNotes())
            convertBack = false;
        else
            mode = phrase->conversionmode;
        phrase->ConvertToAbsolute();
        // Notes count from their own phrase's start, so they move by its distance from the common
        // start: with a common start of 1024 and a phrase at 3072, a note at 256 lands at 2304.
        const int32 shift = int32(phrase->start - start);
        for (int32 n = 0; n < phrase->definition.CountNotes(); ++n) {
            PhraseNote note = phrase->definition.NoteAt(n);
            if (note.IsDeleted())
                continue;
            note.startbeat += shift;
            glued->definition.InsertNote(note, false);
        }
    }
    for (int32 i = 0; i < list.CountItems(); ++i) {
        auto* phrase = static_cast<Phrase*>(list.ItemAt(i));
        // Removing one phrase can take others with it, and the list may name phrases that are not
        // here, so each is checked first.
        if (phrases.HasItem(phrase))
            RemovePhrase(phrase, true, true);
    }
    glued->definition.name.SetTo(kGluedName);
    Phrase* placed = glued.get();
    if (!AddPhrase(placed, placed->start))
        return;
    glued.release();
    placed->conversionmode = mode;
    // The conversion reads the chords at the phrase's place in the song, so it comes after
    // placing.
    if (convertBack && (placed->definition.flags & PhraseDefinition::kGenerated) == 0)
        ConvertNotesToRelative(mode, *placed);
    InvalidateAll(true);
}

// Turns the harmony heard in a phrase into chord sections of the song and then ties the phrase's
// notes to those chords.
void Track::CreateChordSectionsFromPhrase(int32 mode, Phrase* phrase, bool mergeEqual, int16 bassLimit) {
    if (phrase == nullptr || song == nullptr || ChordLibrary::Current() == nullptr)
        return;
    const int32 beats = BeatsPerBarAt(song, phrase->start);
    CxOwningList<Chord> detected;
    detected.ownsItems = true;
    // The second argument is the beat within the bar at which the phrase starts: at tick 1536,
    // with 256 ticks to a beat and four beats, 6 % 4 = 2, the third beat.
    phrase->DetectChords(beats, (phrase->start / kTicksPerBeat) % beats, *ChordLibrary::Current(), detected,
                         mergeEqual, bassLimit);
    song->LinkPhrasesToLines();
    // Section positions count from the beat the phrase starts in, so a phrase at 1100 puts a chord
    // with start 0 at 1024.
    const int32 beatStart = SnapTimeFloor(phrase->start, kTicksPerBeat);
    for (int32 i = 0; i < detected.CountItems(); ++i) {
        const Chord* chord = detected.ItemAt(i);
        auto* section = new SongFragment();
        section->level = SongFragment::kSectionLevel;
        section->song = song;
        // The chord is copied into the section because the detected list frees its own chords when
        // this method returns.
        section->chord = *chord;
        section->length = chord->length;
        section->tempo = -1.0f;
        section->beatsPerBar = -1;
        song->InsertFragment(beatStart + chord->start, section);
    }
    song->InvalidateAll();
    song->UpdateStructureAndTracks();
    // Comes last, so the notes are read against the sections just inserted and not the chords that
    // were there before.
    ConvertNotesToRelative(mode, *phrase);
}
