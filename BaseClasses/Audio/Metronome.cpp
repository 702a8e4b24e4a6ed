/*
 * Writes clicks as ordinary phrases, so the metronome needs no playback code of its own.
 * FillMetronomeTrack walks the song line by line, gives each line that is not a reference a phrase
 * from ClickPhrase, then sets name, velocities and instrument. CreateMetronomeSong first builds a
 * minimal song with one part and then fills its track the same way.
 */
#include "BaseClasses/Audio/Metronome.h"

#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"

#include <cstring>
#include <memory>

namespace {

constexpr int32 kLineLevel = 2;
constexpr int32 kWholeSong = 0x7FFFFF;
constexpr int8 kStrongLevel = -1;
constexpr int8 kWeakLevel = -3;
// Value slots of the "Expression" variation; slot 2 is not touched here.
constexpr int32 kExpressionAmount = 0;
constexpr int32 kExpressionStrong = 1;
constexpr int32 kExpressionWeak = 3;
constexpr float kFullExpression = 127.0f;
constexpr int32 kDefaultOctave = 5;

std::unique_ptr<Phrase> ClickPhrase(int32 length, int32 beatsPerBar, uint8 strongKey, uint8 weakKey) {
    auto phrase = std::make_unique<Phrase>(nullptr);
    PhraseDefinition& definition = phrase->definition;
    definition.length = length;
    definition.ClearNotes();
    definition.EnsureCapacity(1);
    definition.flags = metronome::kDefinitionFlags;
    // The shift divides by 256 and drops a partial beat: a length of 1000 gives 3 beats.
    const int32 beats = length >> 8;
    // A bar length of zero or less falls back to 4, which also keeps the modulo below from
    // dividing by zero.
    const int32 bar = beatsPerBar > 0 ? beatsPerBar : 4;
    definition.EnsureCapacity(beats > 0 ? beats : 1);
    for (int32 beat = 0; beat < beats; ++beat) {
        // Beats count from the phrase's own start, so each phrase opens on a strong click. With 3
        // beats per bar and 8 beats, the clicks at 0, 3 and 6 are strong.
        const bool strong = beat % bar == 0;
        PhraseNote note;
        note.startbeat = beat * Song::kTicksPerBeat;
        note.startoffset = 0;
        note.notelength = metronome::kClickLength;
        note.velocity = 1.0f;
        note.noteflags = PhraseNote::kAbsolute;
        // Keys are expected in 0 to 127, as the note index is a signed byte.
        note.noteindex = int8(strong ? strongKey : weakKey);
        note.noteoffsetsteps = 0;
        note.noteoffsetsemi = 0;
        note.octaveoffset = 0;
        note.level = strong ? kStrongLevel : kWeakLevel;
        definition.AddNote(note);
    }
    phrase->SetLength(length);
    phrase->SetResizeMode(Phrase::kResizeScale);
    return phrase;
}

void AddClickPhrases(Song* song, Track* track, uint8 strongKey, uint8 weakKey) {
    // Old phrases go first, so filling a track twice does not leave two sets of clicks.
    track->ClearPhrasesInRange(0, kWholeSong);
    int32 tick = 0;
    // Each step jumps to the end of the line found: one at 0 of length 2048 leads to tick 2048. A
    // line of length zero ends the walk, since it would be found again forever.
    for (SongFragment* line = song->FragmentAt(tick, kLineLevel); line != nullptr && line->length > 0;
         line = song->FragmentAt(tick, kLineLevel)) {
        // A line that repeats another gets that line's copy from AddPhrase.
        if (!line->IsReference()) {
            // The metre is read once, at the line's start, and holds for its whole phrase.
            const int32 bar = song->BeatsPerBarAtTick(line->position);
            std::unique_ptr<Phrase> phrase = ClickPhrase(line->length, bar, strongKey, weakKey);
            track->AdoptPhrase(std::move(phrase), line->position);
        }
        tick = line->position + line->length;
    }
}

} // namespace

void FillMetronomeTrack(Song* song, Track* track, const Instrument* instrument, uint8 strongKey,
                        uint8 weakKey, int32 strongVelocity, int32 weakVelocity) {
    if (song == nullptr || track == nullptr)
        return;
    AddClickPhrases(song, track, strongKey, weakKey);
    track->SetName("Metronome");
    // Only the first variation is looked at. If it is missing or has another name, the two
    // velocities are not used.
    if (GeneratorDescriptor* expression = track->VariationAt(0);
        expression != nullptr && std::strcmp(expression->GetName(), "Expression") == 0) {
        expression->SetValueAt(kExpressionAmount, 0, kFullExpression);
        expression->SetValueAt(kExpressionStrong, 0, float(strongVelocity));
        expression->SetValueAt(kExpressionWeak, 0, float(weakVelocity));
    }
    if (instrument != nullptr) {
        const int32 channel = instrument->kind == Instrument::kSoundFont ? metronome::kSoundFontChannel
                                                                         : int32(instrument->Channel());
        track->SetInstrument(instrument, channel);
    }
}

Song* CreateMetronomeSong(int32 beats, float tempo, int32 beatsPerBar, const Instrument* instrument,
                          uint8 strongKey, uint8 weakKey, int32 strongVelocity, int32 weakVelocity) {
    if (beats <= 0)
        return nullptr;
    auto song = std::make_unique<Song>();
    song->SetName("metronome");
    SongFragment* root = song->GetRoot();
    root->tempo = tempo;
    root->beatsPerBar = beatsPerBar;
    root->scale.SetByName("Major", 0);
    const int32 length = beats * Song::kTicksPerBeat;
    auto* part = new SongFragment();
    part->length = length;
    part->position = 0;
    part->chord = Chord::ChordFromText("tmp");
    // A negative octave, as read from the parsed chord, is replaced by 5.
    if (part->chord.Octave() < 0)
        part->chord.SetOctave(kDefaultOctave);
    root->AddChild(part);
    root->length = length;
    root->position = 0;
    // The fragments' fields were written directly, so the song is invalidated before a track is
    // made on it.
    song->InvalidateAll();
    Track* track = song->CreateTrack(instrument, 0);
    // On this return the unique_ptr deletes the song; only the release below passes it to the
    // caller.
    if (track == nullptr)
        return nullptr;
    FillMetronomeTrack(song.get(), track, instrument, strongKey, weakKey, strongVelocity, weakVelocity);
    return song.release();
}
