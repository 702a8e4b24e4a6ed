/*
 * Builds complete Song objects that let one musical item be heard: a phrase, an instrument, a
 * chord, a scale or a progression. A builder checks its input, makes a song whose root holds
 * tempo, scale and chord, adds tracks, places phrases on them and calls InvalidateAll last. Notes
 * are written either relative to the chord, so that the chord held by the root or a section
 * decides the pitch, or as absolute pitches worked out here. The song sits in a unique_ptr until
 * it is finished, so an early null return destroys it, while a returned song belongs to the
 * caller. PlaceInBassRange and ChordPreviewPitches only compute pitches.
 */
#include "BaseClasses/Song/PreviewSongs.h"

#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Used by the previews that take no tempo and wherever the given tempo is not above zero.
constexpr float kPreviewTempo = 120.0f;
constexpr int32 kPreviewBeatsPerBar = 4;
constexpr int32 kDefaultPhraseLength = 1024;
constexpr int32 kProgressionChordLength = 512;
// Leaves 256 ticks after the 1024-tick phrase; the last note of the percussion pattern, 1152 +
// 128, ends exactly here.
constexpr int32 kInstrumentPreviewLength = 1280;
constexpr int32 kScaleStep = 128;

// Note kinds the previews write.
constexpr uint32 kChordNoteSemitones = PhraseNote::kChordNote | PhraseNote::kSemitoneOffset;
// With the hide flag a writer can ask for a fixed number of chord notes without first counting
// those the chord has.
constexpr uint32 kChordNoteHidden = kChordNoteSemitones | PhraseNote::kHideMissing;
constexpr uint32 kBassNoteHidden =
    PhraseNote::kBassNote | PhraseNote::kHideMissing | PhraseNote::kSemitoneOffset;
constexpr uint32 kSemitoneNote = PhraseNote::kFixedPitch | PhraseNote::kSemitoneOffset;
// The note index is the pitch itself here, so a later change of the song's chord is not meant to
// move it.
constexpr uint32 kAbsoluteNote = PhraseNote::kAbsolute | PhraseNote::kSemitoneOffset;

// Instrument function bits.
constexpr int32 kHarmonyFunction = 2;
constexpr int32 kBassFunction = 4;
constexpr int32 kPercussionFunction = 8;
constexpr int32 kArpeggiatedFunction = 16;
constexpr int32 kSoundFxFunction = 32;

// Relative chord notes 0 to 5: every note of most chords, the missing ones hidden.
constexpr int32 kRelativeChordNotes = 6;
// Guitar voicings strum: each string 10 ticks after the one before.
constexpr int32 kStrumStep = 10;
constexpr int32 kHighestUnloweredPitch = 67;

// Built once, on the first call, and shared from then on. Callers that want to change it work on a
// copy, as MajorTmpScale does.
const Scale& ChromaticScale() {
    static const Scale scale = [] {
        static constexpr int16 kChromatic[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        Scale chromatic("tmp", 12, kChromatic);
        chromatic.SetBase(0);
        return chromatic;
    }();
    return scale;
}

// The name "tmp" would make the constructor chromatic, so the major intervals are set on the record.
Scale MajorTmpScale() {
    // Starts from a copy, so the shared chromatic scale stays as it is. The count and the first
    // seven intervals are replaced together; the interval slots behind them still hold the
    // chromatic values, so the count must stay 7.
    Scale major = ChromaticScale();
    major.count = 7;
    std::copy(Scale::kMajorTable, Scale::kMajorTable + 7, major.intervals);
    return major;
}

// The chord of a preview that was given none: a three-note triad of 0, 4 and 7 semitones, without
// a bass of its own.
Chord MajorChord() {
    static constexpr int16 kTriad[3] = {0, 4, 7};
    return Chord::ChordFromNotes("Major", 3, kTriad, Chord::kKeyboardChord, Chord::kNoBass, false);
}

// Null only when there is neither an instrument nor a default to be had from the database, for
// instance before gInstrumentDB is set.
const Instrument* InstrumentOrDefault(const Instrument* instrument) {
    if (instrument != nullptr)
        return instrument;
    return gInstrumentDB != nullptr ? gInstrumentDB->DefaultInstrument() : nullptr;
}

// A new song named by the kind of preview, its root holding the context.
std::unique_ptr<Song> NewPreviewSong(const char* kind, float tempo, const Chord* chord, const Scale* scale,
                                     int32 length) {
    auto song = std::make_unique<Song>();
    song->SetName(kind);
    SongFragment* root = song->GetRoot();
    // The comparison is written so that zero, negative and not-a-number tempos all end up at 120.
    root->tempo = tempo > 0.0f ? tempo : kPreviewTempo;
    root->beatsPerBar = kPreviewBeatsPerBar;
    // A null scale gives the chromatic one here. Builders that want major as their default must
    // pass MajorTmpScale themselves.
    root->scale = scale != nullptr ? *scale : ChromaticScale();
    // The root gets a copy made by ChordCopy, so the caller's chord is only read.
    root->chord = chord != nullptr ? Chord::ChordCopy(chord) : MajorChord();
    root->length = length;
    root->position = 0;
    return song;
}

// The preview track: the next id, the instrument (or the default one), the table's name.
Track* AddPreviewTrack(Song& song, const Instrument* instrument, const char* trackName, bool guitar) {
    // A null track is passed on to the builder, which gives up and returns null.
    Track* track = song.CreateTrack(InstrumentOrDefault(instrument), 0);
    if (track == nullptr)
        return nullptr;
    track->SetName(trackName);
    // A guitar track is switched from the master voicing to its own guitar voicing. Both fields
    // are set together, since the mode is the track's and the first line turns the master's off.
    if (guitar) {
        track->SetKind(Track::kInstrumentTrack);
        track->useMasterVoicing = 0;
        track->voicingMode = Chord::kGuitarChord;
    }
    return track;
}

// Writes one note and returns it so that the caller can adjust it further, as SetPreviewLevel
// does. The slot is reset to the defaults first, so fields not set here, the level among them,
// hold default values. Index and offset are stored in eight bits; clamping them keeps an outsized
// value from wrapping round to the other sign, so 200 becomes 127 and not -56.
PhraseNote& AddNote(PhraseDefinition& definition, int32 start, int32 length, uint32 flags, int32 index,
                    int32 offsetSemitones = 0) {
    PhraseNote& note = definition.notes.InsertAt(-1);
    note = PhraseNote();
    note.startbeat = start;
    note.notelength = length;
    note.noteflags = flags;
    note.noteindex = int8(std::clamp(index, -128, 127));
    note.noteoffsetsemi = int8(std::clamp(offsetSemitones, -128, 127));
    return note;
}

// The preview velocity as a note level, as a struck key takes it (0 would be a silent note-on: 64);
// without one the note keeps the strong accent.
void SetPreviewLevel(PhraseNote& note, const PreviewVoices& voices) {
    if (voices.velocity >= 0)
        note.level = int8(voices.velocity == 0 ? 64 : std::min(voices.velocity, 127));
}

// The track takes the phrase at the tick; a phrase it refuses is deleted. False when refused.
bool PlacePhrase(Track& track, std::unique_ptr<Phrase> phrase, int32 tick) {
    // Released before the call because a phrase the track accepts belongs to the track; keeping
    // the unique_ptr would delete it a second time. Only a refusal leaves it to be deleted here.
    Phrase* placed = phrase.release();
    if (track.AddPhrase(placed, tick))
        return true;
    delete placed;
    return false;
}

// A new phrase of the length at the tick, its notes written by fill.
template <typename Fill> bool PlaceNewPhrase(Track& track, int32 tick, int32 length, Fill fill) {
    // The phrase starts without a definition to copy, and fill runs at once, before the length is
    // set and the track sees the phrase. Callers may therefore capture their locals by reference.
    auto phrase = std::make_unique<Phrase>(nullptr);
    fill(phrase->definition);
    phrase->SetLength(length);
    return PlacePhrase(track, std::move(phrase), tick);
}

// The definition's length, 1024 when it has none.
int32 PreviewLength(int32 length) {
    // The result is above zero whatever comes in, which BoundedRepetitions relies on when it
    // divides by it.
    return length > 0 ? length : kDefaultPhraseLength;
}

// At least one repetition, and no more than the song's extent holds.
int32 BoundedRepetitions(int32 repetitions, int32 length) {
    // The length must be above zero. Whole division gives the number of phrases that fit; a phrase
    // longer than the extent still counts as one. Asking for 0 or fewer repetitions gives 1.
    const int32 most = std::max(Track::kWholeSong / length, 1);
    return std::clamp(repetitions, 1, most);
}

int32 OctaveTranspose(int32 octaves) {
    // The clamp comes before the multiplication, so no octave count can overflow; the result lies
    // between -120 and 120 semitones.
    return std::clamp(octaves, -10, 10) * 12;
}

// Shared by the phrase and phrase-copy previews: repetitions of a phrase made by make, one after another.
template <typename Make>
Song* RepeatedPhraseSong(int32 length, float tempo, const Chord* chord, const Scale* scale,
                         const Instrument* instrument, int32 repetitions, bool guitar, int32 octaves,
                         const char* trackName, Make make, const DrumMap* drums = nullptr) {
    // Bounded first, because n * length becomes the song's length and i * length the start of each
    // phrase. With a length of 1024 and three repetitions the song is 3072 ticks long and the
    // phrases start at 0, 1024 and 2048.
    const int32 n = BoundedRepetitions(repetitions, length);
    std::unique_ptr<Song> song = NewPreviewSong("phrase", tempo, chord, scale, n * length);
    Track* track = AddPreviewTrack(*song, instrument, trackName, guitar);
    if (track == nullptr)
        return nullptr;
    // A drum track before the phrases arrive: placing one moves its recorded drum sounds to the map's.
    if (drums != nullptr) {
        track->SetKind(Track::kDrumTrack);
        track->SetDrumMap(*drums);
    }
    // Each round needs a phrase of its own, since the track takes over the one it accepts. Length
    // and transposition are set before placing. When the track refuses one, the loop ends and the
    // song keeps those already placed.
    for (int32 i = 0; i < n; ++i) {
        std::unique_ptr<Phrase> phrase = make();
        // A definition without a length gives a phrase without one; it gets the same length the
        // spacing was computed from.
        if (phrase->Length() <= 0)
            phrase->SetLength(length);
        phrase->SetTranspose(OctaveTranspose(octaves), 3);
        if (!PlacePhrase(*track, std::move(phrase), i * length))
            break;
    }
    song->InvalidateAll();
    return song.release();
}

// Stores no pitches, only chord note numbers 0 to 5. When strummed they start at 0, 10, 20, 30, 40
// and 50 ticks, and each keeps the full length, so the last one ends 50 ticks after the first.
void WriteRelativeChord(PhraseDefinition& definition, int32 length, bool strum) {
    for (int32 i = 0; i < kRelativeChordNotes; ++i)
        AddNote(definition, strum ? kStrumStep * i : 0, length, kChordNoteHidden, i);
}

// The chord's notes as absolute pitches in the scale, each above 67 an octave lower.
void WriteAbsoluteChord(PhraseDefinition& definition, Chord chord, const Scale& scale, bool strum) {
    // The chord is taken by value, so working out its notes cannot change the one held by the
    // song's section.
    const int32 notes = chord.UsedNoteCount();
    for (int32 j = 0; j < notes; ++j) {
        int32 pitch = chord.NotePitch(j, &scale);
        // Lowered once, not until it fits: 72 becomes 60, while 80 becomes 68 and stays there.
        if (pitch > kHighestUnloweredPitch)
            pitch -= 12;
        AddNote(definition, strum ? kStrumStep * j : 0, kProgressionChordLength, kAbsoluteNote,
                std::clamp(pitch, 0, 127));
    }
}

// The chord's bass at the lowest pitch of its pitch class at or above the floor.
void WriteBassNote(PhraseDefinition& definition, const Chord& chord, const Scale& scale, int32 floor) {
    floor = std::clamp(floor, 0, 127);
    // The remainder of a negative number is negative in C++, so 12 is added and the remainder
    // taken again to get a class from 0 to 11.
    const int32 pitchClass = ((chord.BassPitch(&scale) % 12) + 12) % 12;
    // The second term is the distance up from the floor, 0 to 11. For floor 40 and class 0 it is
    // (0 - 4 + 12) % 12 = 8, giving 48. Floor 127 with class 0 gives 132, which the next step
    // brings back to 120, below the floor but still the right class.
    int32 pitch = floor + (pitchClass - floor % 12 + 12) % 12;
    if (pitch > 127)
        pitch -= 12;
    AddNote(definition, 0, kProgressionChordLength, kAbsoluteNote, pitch);
}

// Picks a pattern by the instrument's function bits. More than one bit may be set, so the order of
// the tests decides: harmony wins over percussion, then arpeggiated, bass and sound effects. An
// instrument with none of these bits gets three successive chord notes that fill the 1024 ticks,
// 128 + 128 + 768.
void WriteInstrumentNotes(PhraseDefinition& definition, const Instrument& instrument) {
    const int32 function = instrument.function;
    if ((function & kHarmonyFunction) != 0) {
        WriteRelativeChord(definition, kDefaultPhraseLength, instrument.chord == 1);
    } else if ((function & kPercussionFunction) != 0) {
        for (int32 start : {0, 256, 512, 768, 896, 1024, 1152})
            AddNote(definition, start, 128, kChordNoteHidden, 0);
    } else if ((function & kArpeggiatedFunction) != 0) {
        // Sixteen steps of 64 ticks fill the phrase. The pattern asks for chord notes 3 and 4,
        // which a triad does not have, and these notes are written without the hide flag, unlike
        // those of the other patterns.
        static constexpr int32 kPattern[16] = {0, 3, 0, 3, 1, 4, 1, 4, 0, 3, 0, 3, 1, 4, 1, 0};
        for (int32 i = 0; i < 16; ++i)
            AddNote(definition, 64 * i, 64, kChordNoteSemitones, kPattern[i]);
    } else if ((function & kBassFunction) != 0) {
        // Each row is start, chord note and semitone offset. Over a triad of 0, 4 and 7 the sums
        // are -24, -22, -20 and -21, a line of close steps about two octaves down, although the
        // chord notes themselves lie further apart.
        static constexpr int32 kBass[4][3] = {{0, 0, -24}, {256, 1, -26}, {512, 2, -27}, {768, 2, -28}};
        for (const auto& note : kBass)
            AddNote(definition, note[0], 256, kBassNoteHidden, note[1], note[2]);
    } else if ((function & kSoundFxFunction) != 0) {
        AddNote(definition, 0, kDefaultPhraseLength, kChordNoteHidden, 0);
    } else {
        AddNote(definition, 0, 128, kChordNoteHidden, 0);
        AddNote(definition, 128, 128, kChordNoteHidden, 1);
        AddNote(definition, 256, 768, kChordNoteHidden, 2);
    }
}

} // namespace

Song* CreatePhrasePreviewSong(const PhraseDefinition* definition, float tempo, const Chord* chord,
                              const Scale* scale, const Instrument* instrument, int32 repetitions,
                              bool guitar, int32 octaves) {
    if (definition == nullptr)
        return nullptr;
    // The definition is read while the song is being built: every repetition makes a new Phrase
    // from it through the captured pointer, which is not used after the call returns.
    return RepeatedPhraseSong(PreviewLength(definition->length), tempo, chord, scale, instrument, repetitions,
                              guitar, octaves, "PhPreviewTrack",
                              [definition] { return std::make_unique<Phrase>(definition); });
}

// Plays copies, so the given phrase is only read and may sit on a track of another song. The
// definition's length goes first, then the phrase's own, then 1024. A drum map, when given, turns
// the preview track into a drum track.
Song* CreatePhraseCopyPreviewSong(const Phrase* phrase, float tempo, const Chord* chord, const Scale* scale,
                                  const Instrument* instrument, int32 repetitions, bool guitar, int32 octaves,
                                  const DrumMap* drums) {
    if (phrase == nullptr)
        return nullptr;
    const int32 length =
        PreviewLength(phrase->definition.length > 0 ? phrase->definition.length : phrase->length);
    return RepeatedPhraseSong(
        length, tempo, chord, scale, instrument, repetitions, guitar, octaves, "PhIPreviewTrack",
        [phrase] {
            std::unique_ptr<Phrase> copy = Phrase::PhraseCopy(*phrase, false);
            // The copy names the original's track; its transposition would mark that
            // track dirty.
            copy->track = nullptr;
            return copy;
        },
        drums);
}

// Places the phrase itself, not a copy, so one already on a track is turned away with null. A null
// result leaves the phrase with the caller; once the track accepts it, it belongs to the song. The
// chord sits in a section two levels below the root, inside a part and a line.
Song* CreatePhraseInLinePreviewSong(Phrase* phrase, float tempo, const Chord* chord, const Scale* scale,
                                    const Instrument* instrument, int32 repetitions, bool guitar) {
    if (phrase == nullptr || phrase->track != nullptr)
        return nullptr;
    const int32 length = PreviewLength(phrase->Length());
    // The song and its section cover all the repetitions, even though the phrase is placed once,
    // at the start.
    const int32 total = BoundedRepetitions(repetitions, length) * length;
    std::unique_ptr<Song> song = NewPreviewSong("phrase", tempo, chord, scale, total);
    SongFragment* root = song->GetRoot();
    auto* part = new SongFragment();
    part->SetName("Part");
    root->AddChild(part);
    auto* line = new SongFragment();
    line->SetName("Line");
    part->AddChild(line);
    auto* section = new SongFragment();
    section->SetName("chd");
    section->chord = root->chord;
    section->length = total;
    line->AddChild(section);

    Track* track = AddPreviewTrack(*song, instrument, "PhIRPreviewTrack", guitar);
    if (track == nullptr)
        return nullptr;
    if (phrase->Length() <= 0)
        phrase->SetLength(length);
    // Handing the same object over again would not place it twice, so it plays once.
    track->AddPhrase(phrase, 0);
    song->InvalidateAll();
    return song.release();
}

Song* CreateInstrumentPreviewSong(const Instrument* instrument, const Chord* chord) {
    std::unique_ptr<Song> song =
        NewPreviewSong("scale", kPreviewTempo, chord, nullptr, kInstrumentPreviewLength);
    // The same test that makes WriteInstrumentNotes strum, so guitar voicing and strummed notes go
    // together; change both or neither.
    const bool guitar =
        instrument != nullptr && (instrument->function & kHarmonyFunction) != 0 && instrument->chord == 1;
    Track* track = AddPreviewTrack(*song, instrument, "InstPreviewTrack", guitar);
    if (track == nullptr)
        return nullptr;
    // The phrase is placed even without an instrument, but then holds no notes.
    PlaceNewPhrase(*track, 0, kDefaultPhraseLength, [instrument](PhraseDefinition& definition) {
        if (instrument != nullptr)
            WriteInstrumentNotes(definition, *instrument);
    });
    song->InvalidateAll();
    return song.release();
}

Song* CreateChordPreviewSong(const Chord* chord, const void* /*unused*/, const Instrument* instrument) {
    // EnsureOctave works on a copy, leaving the caller's chord as it was. The copy also goes into
    // the song's root, where the relative notes written below find their pitches.
    Chord previewed = chord != nullptr ? Chord::ChordCopy(chord) : MajorChord();
    previewed.EnsureOctave();
    std::unique_ptr<Song> song =
        NewPreviewSong("chord", kPreviewTempo, &previewed, nullptr, kDefaultPhraseLength);
    Track* track = AddPreviewTrack(*song, instrument, "ChdPreviewTrack", false);
    if (track == nullptr)
        return nullptr;
    // Counted on the very chord the root holds, so each index names an existing note and the hide
    // flag is not needed.
    const int32 notes = previewed.UsedNoteCount();
    PlaceNewPhrase(*track, 0, kDefaultPhraseLength, [notes](PhraseDefinition& definition) {
        // The notes sound together for 896 of the 1024 ticks, leaving 128 ticks of silence at the
        // end.
        for (int32 i = 0; i < notes; ++i)
            AddNote(definition, 0, 896, kChordNoteSemitones, i);
    });
    song->InvalidateAll();
    return song.release();
}

// Plays the scale up to the octave and back down. A missing scale or one without intervals gives
// null, so the first interval can be read without a further check.
Song* CreateScalePreviewSong(const Scale* scale, const void* /*unused*/, const Instrument* instrument) {
    if (scale == nullptr || scale->UsedIntervalCount() == 0)
        return nullptr;
    const int32 n = scale->UsedIntervalCount();
    // One step for each interval up, one for the octave and one for each interval down. Seven
    // intervals make 15 notes, 2 * 128 * 7 + 128 = 1920 ticks.
    const int32 length = 2 * kScaleStep * n + kScaleStep;
    std::unique_ptr<Song> song = NewPreviewSong("scale", kPreviewTempo, nullptr, nullptr, length);
    Track* track = AddPreviewTrack(*song, instrument, "SclPreviewTrack", false);
    if (track == nullptr)
        return nullptr;
    const int32 base = scale->Base();
    PlaceNewPhrase(*track, 0, length, [&](PhraseDefinition& definition) {
        constexpr int32 kMiddleC = 60;
        // The index carries the distance from the scale's base and the semitone offset carries the
        // 60. With base 0 and the major intervals the run is 60, 62, 64, 65, 67, 69, 71, then 72,
        // then the first seven backwards.
        for (int32 i = 0; i < n; ++i)
            AddNote(definition, kScaleStep * i, kScaleStep, kSemitoneNote, base + scale->intervals[i],
                    kMiddleC);
        AddNote(definition, kScaleStep * n, kScaleStep, kSemitoneNote, base + 12 + scale->intervals[0],
                kMiddleC);
        for (int32 j = 0; j < n; ++j)
            AddNote(definition, kScaleStep * (n + 1 + j), kScaleStep, kSemitoneNote,
                    base + scale->intervals[n - 1 - j], kMiddleC);
    });
    song->InvalidateAll();
    return song.release();
}

Song* CreateProgressionPreviewSong(const ChordProgression* progression, const Song* source,
                                   const Instrument* chordInstrument, const Instrument* bassInstrument,
                                   int32 mode, int32 bassFloor, bool guitar, bool chordRelative,
                                   const Scale* scale) {
    if (progression == nullptr || progression->CountChords() == 0)
        return nullptr;
    // An unknown mode falls back to plain chords, and so does the live track mode when the source
    // song has no MIDI input track whose instrument could be used.
    if (mode < kProgressionChords || mode > kProgressionLiveTracksWithBass)
        mode = kProgressionChords;
    if (mode == kProgressionLiveTracks && (source == nullptr || source->MidiInputTrackAt(0) == nullptr))
        mode = kProgressionChords;
    // Past this many the chords would run beyond the song's extent.
    const int32 chords = std::min(progression->CountChords(), Track::kWholeSong / kProgressionChordLength);

    const Scale rootScale = scale != nullptr ? *scale : MajorTmpScale();
    std::unique_ptr<Song> song =
        NewPreviewSong("progression", kPreviewTempo, nullptr, &rootScale, kProgressionChordLength * chords);
    SongFragment* root = song->GetRoot();
    // One section for each chord, 512 ticks apart. They must all be in place before any phrase is
    // written: the code below takes the chord of phrase i from child i of the root.
    for (int32 i = 0; i < chords; ++i) {
        auto* section = new SongFragment();
        section->chord = Chord::ChordCopy(progression->ChordAt(i));
        // A chord with a fixed octave keeps it; the others are given one so that their notes have
        // definite pitches.
        if (!section->chord.HasFixedOctave())
            section->chord.EnsureOctave();
        section->scale.name[0] = '\0';
        section->length = kProgressionChordLength;
        section->position = kProgressionChordLength * i;
        root->AddChild(section);
    }

    // Writes one phrase per chord. Relative notes leave the pitch to the section's chord, absolute
    // ones are worked out now from that chord and the root scale. The bass, when wanted, is a
    // second phrase at the same tick on the same track.
    auto addChordPhrases = [&](Track& track, bool relative, bool withBass) {
        for (int32 i = 0; i < chords; ++i) {
            const Chord& chord = root->ChildAt(i)->chord;
            const int32 tick = kProgressionChordLength * i;
            PlaceNewPhrase(track, tick, kProgressionChordLength, [&](PhraseDefinition& definition) {
                if (relative)
                    WriteRelativeChord(definition, kProgressionChordLength, guitar);
                else
                    WriteAbsoluteChord(definition, chord, rootScale, guitar);
            });
            if (withBass) {
                PlaceNewPhrase(track, tick, kProgressionChordLength, [&](PhraseDefinition& definition) {
                    WriteBassNote(definition, chord, rootScale, bassFloor);
                });
            }
        }
    };

    if (mode == kProgressionChords || mode == kProgressionChordsAndBass) {
        Track* track = AddPreviewTrack(*song, chordInstrument, "ProgPreviewTrack", guitar);
        if (track == nullptr)
            return nullptr;
        addChordPhrases(*track, chordRelative, false);
        if (mode == kProgressionChordsAndBass) {
            Track* bass = AddPreviewTrack(*song, bassInstrument, "BassPreview", false);
            if (bass == nullptr)
                return nullptr;
            // Here the bass has a track and instrument of its own, so the chord track was filled
            // without it.
            for (int32 i = 0; i < chords; ++i) {
                const Chord& chord = root->ChildAt(i)->chord;
                PlaceNewPhrase(*bass, kProgressionChordLength * i, kProgressionChordLength,
                               [&](PhraseDefinition& definition) {
                                   WriteBassNote(definition, chord, rootScale, bassFloor);
                               });
            }
        }
    } else if (source != nullptr) {
        // Adds one preview track for each MIDI input track of the source, with that track's
        // instrument, until the source returns null. The chords are relative here whatever
        // chordRelative says.
        for (int32 k = 0;; ++k) {
            const Track* live = source->MidiInputTrackAt(k);
            if (live == nullptr)
                break;
            Track* track = AddPreviewTrack(*song, &live->GetInstrument(), "ProgPreviewTrack3", guitar);
            if (track == nullptr)
                return nullptr;
            addChordPhrases(*track, true, mode == kProgressionLiveTracksWithBass);
        }
    }
    song->InvalidateAll();
    return song.release();
}

// Moves a pitch by whole octaves into the twelve semitones from low upwards. For pitch 60 and low
// 40 the classes are 0 and 4, so the result is 36 + 0 + 12 = 48; pitch 64 gives 40 itself. With
// low from 0 to 116 the result is already within 0 to 127 and the clamp changes nothing.
int32 PlaceInBassRange(int32 pitch, int32 low) {
    const int32 pitchClass = ((pitch % 12) + 12) % 12;
    const int32 lowClass = ((low % 12) + 12) % 12;
    const int32 placed = (low - lowClass) + pitchClass + (pitchClass < lowClass ? 12 : 0);
    return std::clamp(placed, 0, 127);
}

namespace {

// A chord button preview's track on the channel and MIDI output (none: the default output).
Track* AddVoiceTrack(Song& song, const Instrument* instrument, const char* name, int32 channel,
                     const std::string& port, bool strum = false) {
    Track* track = AddPreviewTrack(song, instrument, name, strum);
    if (track != nullptr) {
        // A channel outside 1 to 16 is moved to the nearer end before it is narrowed to eight
        // bits.
        track->SetMidiChannel(uint8(std::clamp(channel, 1, 16)));
        if (!port.empty())
            track->SetMidiPortName(port.c_str());
    }
    return track;
}

// The bass sounds through the bass preview instrument, unless the active track plays or there is none.
bool OwnBassInstrument(uint32 options, const PreviewVoices& voices) {
    return (options & kPreviewOptionActiveTrack) == 0 && voices.bass != nullptr;
}

// When this is null too, AddPreviewTrack puts the default instrument in its place.
const Instrument* BassInstrument(uint32 options, const PreviewVoices& voices) {
    return OwnBassInstrument(options, voices) ? voices.bass : voices.chord;
}

} // namespace

// Works out the pitches a chord preview sounds, on a copy of the chord. The octave has to be
// settled before Render, which fills the notes read below. BuildChordPreviewSong uses the same
// default scale, so both agree when none is given.
ChordPreviewNotes ChordPreviewPitches(uint32 options, const Chord& chord, const Scale* scale,
                                      const PreviewVoices& voices) {
    ChordPreviewNotes notes;
    const Scale inScale = scale != nullptr ? *scale : MajorTmpScale();
    Chord copy = Chord::ChordCopy(&chord);
    const CxString voicing = copy.VoicingText();
    const bool voiced = voicing.Length() > 0;
    if (voiced)
        copy.SetVoicing(voicing);
    if (!copy.HasFixedOctave())
        copy.SetOctave(5);
    copy.Render(&inScale);
    const bool rootPosition = (options & kPreviewOptionRootPosition) != 0;
    // Bounds the count by the size of the rendered array, since it is used as an index limit.
    const int32 count = std::clamp(copy.renderedcount, 0, Chord::kRenderedSize);
    for (int32 i = 0; i < count; ++i) {
        int32 pitch = copy.rendered[i];
        // A plain chord is folded note by note, which may change its inversion: 64, 67, 71 becomes
        // 64, 67, 59. A voiced chord or one in root position must keep its shape, so it is moved
        // as a whole, an octave down when the octave setting is 0. Notes that fold onto the same
        // pitch are kept twice.
        if (!rootPosition && !voiced) {
            if (pitch > kHighestUnloweredPitch)
                pitch -= 12;
        } else if (voices.octave == 0) {
            pitch -= 12;
        }
        notes.pitches.push_back(std::clamp(pitch, 0, 127));
    }
    // A chord with a voicing gets no separate bass. The limit of 115 leaves room for the eleven
    // semitones above it, up to 126, so the final clamp never alters the bass note's pitch class.
    if ((options & kPreviewOptionChordAndBass) != 0 && !voiced)
        notes.bass = PlaceInBassRange(copy.BassPitch(&inScale), std::clamp(voices.bassLow, 0, 115));
    return notes;
}

Song* BuildChordPreviewSong(uint32 options, const Chord& chord, const Scale* scale,
                            const PreviewVoices& voices, int32 length) {
    if ((options & kPreviewOptionSources) == 0 ||
        (options & (kPreviewOptionChord | kPreviewOptionChordAndBass)) == 0)
        return nullptr;
    // At least 2, because the notes last one tick less than the phrase and need a length of 1 or
    // more.
    length = std::clamp(length, 2, Track::kWholeSong);
    const ChordPreviewNotes notes = ChordPreviewPitches(options, chord, scale, voices);
    const Scale inScale = scale != nullptr ? *scale : MajorTmpScale();
    std::unique_ptr<Song> song = NewPreviewSong("chord", voices.tempo, &chord, &inScale, length);
    Track* chords =
        AddVoiceTrack(*song, voices.chord, "PrPreviewTrack1", voices.chordChannel, voices.chordPort);
    if (chords == nullptr)
        return nullptr;
    // The pitches are already final and go in as absolute notes, so the chord in the song's root
    // does not decide them.
    PlaceNewPhrase(*chords, 0, length, [&](PhraseDefinition& definition) {
        for (int32 pitch : notes.pitches)
            SetPreviewLevel(AddNote(definition, 0, length - 1, kAbsoluteNote, pitch), voices);
    });
    // A negative bass means there is none, and no second track is made.
    if (notes.bass >= 0) {
        // On the chord's instrument the bass takes the chord's channel and output too.
        const bool own = OwnBassInstrument(options, voices);
        Track* bass = AddVoiceTrack(*song, BassInstrument(options, voices), "BassPreview",
                                    own ? voices.bassChannel : voices.chordChannel,
                                    own ? voices.bassPort : voices.chordPort);
        if (bass == nullptr)
            return nullptr;
        PlaceNewPhrase(*bass, 0, length, [&](PhraseDefinition& definition) {
            SetPreviewLevel(AddNote(definition, 0, length - 1, kAbsoluteNote, notes.bass), voices);
        });
    }
    song->InvalidateAll();
    return song.release();
}

Song* BuildPhraseOverChordSong(uint32 options, const PhraseDefinition* phrase, int32 transpose,
                               int32 transposeMode, const Chord& chord, const Scale* scale,
                               const PreviewVoices& voices) {
    if ((options & kPreviewOptionSources) == 0 || phrase == nullptr)
        return nullptr;
    const int32 length = std::clamp(PreviewLength(phrase->length), 1, Track::kWholeSong);
    const Scale inScale = scale != nullptr ? *scale : MajorTmpScale();
    Chord over = Chord::ChordCopy(&chord);
    // Only a chord without a fixed octave follows the octave setting: 4 when it is 0, otherwise 5.
    if (!over.HasFixedOctave())
        over.SetOctave(voices.octave == 0 ? 4 : 5);
    std::unique_ptr<Song> song = NewPreviewSong("phrase", voices.tempo, &over, &inScale, length);
    Track* track = AddVoiceTrack(*song, voices.chord, "PrPreviewTrack2", voices.chordChannel,
                                 voices.chordPort, voices.strum);
    if (track == nullptr)
        return nullptr;
    auto placed = std::make_unique<Phrase>(phrase);
    placed->SetLength(length);
    placed->selected = false;
    placed->SetTranspose(transpose, transposeMode);
    // The phrase is all this song has to play, so a refusal gives null and not an empty song.
    if (!PlacePhrase(*track, std::move(placed), 0))
        return nullptr;
    song->InvalidateAll();
    return song.release();
}

Song* BuildProgressionPreviewSong(uint32 options, const ChordProgression* progression, const Scale* scale,
                                  const PreviewVoices& voices, const PhraseDefinition* phrase) {
    if ((options & kPreviewOptionSources) == 0 || progression == nullptr || progression->CountChords() == 0)
        return nullptr;
    const bool withBass = (options & kPreviewOptionChordAndBass) != 0;
    const bool chordKinds = (options & (kPreviewOptionChord | kPreviewOptionChordAndBass)) != 0;
    // The chord options take precedence: the phrase matters only when neither of them is set, and
    // then it must exist, because its length is read just below.
    if (!chordKinds && ((options & kPreviewOptionPhraseKinds) == 0 || phrase == nullptr))
        return nullptr;
    constexpr int32 kTemplateNotes = 7;
    // The first chord alone decides whether the progression's own lengths count. Lengths 256, 0,
    // 1024 give sections of 256, 512 and 1024 ticks at 0, 256 and 768. Lengths 0, 256, 1024 are
    // all ignored, and each chord lasts phraseLength.
    const bool ownLengths = progression->ChordAt(0)->length > 0;
    const int32 phraseLength = chordKinds ? kProgressionChordLength
                                          : std::clamp(PreviewLength(phrase->length), 1, Track::kWholeSong);
    const Scale rootScale = scale != nullptr ? *scale : MajorTmpScale();

    // The sections first, so that the song's length is known; the total stays inside the song's extent.
    struct Placed {
        Chord chord;
        int32 position;
        int32 length;
    };
    std::vector<Placed> placed;
    int32 total = 0;
    for (int32 i = 0; i < progression->CountChords(); ++i) {
        const Chord* source = progression->ChordAt(i);
        const int32 length = !ownLengths          ? phraseLength
                             : source->length > 0 ? source->length
                                                  : kProgressionChordLength;
        // Written as a subtraction so that a long chord cannot overflow the sum. The first chord
        // that does not fit ends the progression; shorter ones after it are not tried.
        if (total > Track::kWholeSong - length)
            break;
        Chord chord = Chord::ChordCopy(source);
        if (!chord.HasFixedOctave())
            chord.SetOctave(voices.octave == 0 ? 4 : 5);
        // The position is the sum of the lengths before it, so the sections follow one another
        // without a gap.
        placed.push_back(Placed{chord, total, length});
        total += length;
    }
    std::unique_ptr<Song> song = NewPreviewSong("progression", voices.tempo, nullptr, &rootScale, total);
    song->GetRoot()->beatsPerBar = kPreviewBeatsPerBar;
    for (const Placed& entry : placed) {
        auto* section = new SongFragment();
        section->chord = entry.chord;
        section->scale.name[0] = '\0';
        section->length = entry.length;
        section->position = entry.position;
        song->GetRoot()->AddChild(section);
    }

    if (!chordKinds) {
        // The phrase over and over while the progression lasts, each copy its own.
        Track* phrases = AddVoiceTrack(*song, voices.chord, "PrPreviewTrack2", voices.chordChannel,
                                       voices.chordPort, voices.strum);
        if (phrases == nullptr)
            return nullptr;
        // Copies start as long as there is progression left, and the last one is not shortened. A
        // phrase of 1000 ticks over a total of 2560 starts at 0, 1000 and 2000 and ends at 3000.
        for (int32 at = 0; at < total; at += phraseLength) {
            auto copy = std::make_unique<Phrase>(phrase);
            copy->SetLength(phraseLength);
            copy->selected = false;
            if (!PlacePhrase(*phrases, std::move(copy), at))
                break;
        }
        song->InvalidateAll();
        return song.release();
    }
    Track* chords = AddVoiceTrack(*song, voices.chord, "PrPreviewTrack1", voices.chordChannel,
                                  voices.chordPort, voices.strum);
    if (chords == nullptr)
        return nullptr;
    // All seven notes are asked for by number; the section at the same position supplies the
    // chord, and notes it lacks are hidden. Each note lasts one tick less than its section, and
    // strumming delays the seventh by 60 ticks.
    for (const Placed& entry : placed) {
        PlaceNewPhrase(*chords, entry.position, entry.length, [&](PhraseDefinition& definition) {
            for (int32 i = 0; i < kTemplateNotes; ++i)
                AddNote(definition, voices.strum ? kStrumStep * i : 0, entry.length - 1, kChordNoteHidden, i);
        });
    }
    if (withBass) {
        Track* bass = AddVoiceTrack(*song, BassInstrument(options, voices), "BassPreview", voices.bassChannel,
                                    voices.bassPort);
        if (bass == nullptr)
            return nullptr;
        for (const Placed& entry : placed) {
            // The bass is fixed as an absolute pitch from the entry's own chord, which already has
            // its octave, and moved into the range that begins at bassLow.
            const int32 pitch = PlaceInBassRange(entry.chord.BassPitch(&rootScale), voices.bassLow);
            PlaceNewPhrase(*bass, entry.position, entry.length, [&](PhraseDefinition& definition) {
                AddNote(definition, 0, entry.length - 1, kAbsoluteNote, pitch);
            });
        }
    }
    song->InvalidateAll();
    return song.release();
}
