/*
 * Parses a Standard MIDI File into note records by channel, then builds a song from them. The
 * parser reports through global hooks, which InstallModelHooks directs to the model held in gModel
 * while Read has the file lock. Notes and program changes go to the record that TrackForChannel
 * finds or adds. BuildSongFromMidiModel works on the finished model: it analyses the notes into
 * chords by beat, creates the song with its chord sections, and gives the records tracks with one
 * phrase apiece, which can be made chord-relative at the end.
 */
#include "BaseClasses/Midi/MidiFileModel.h"

#include "BaseClasses/Core/StandardMidiFile.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Harmony/ScaleLibrary.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/ScaleFinder.h"
#include "BaseClasses/Midi/MidiFileReading.h"
#include "BaseClasses/Midi/MidiHarmony.h"
#include "BaseClasses/Midi/MidiImporter.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxLock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Song ticks per beat. File times are scaled by kBeat / division: at division 480, file tick 720
// becomes 384.
constexpr int32 kBeat = 256;
// Channels count from 0 in the records, so this is General MIDI's drum channel 10.
constexpr int32 kPercussionChannel = 9;
constexpr uint32 kAbsoluteNoteFlags = PhraseNote::kAbsolute | PhraseNote::kConvertedFromAbsolute;
constexpr int32 kChordRelativeMode = 3;

// The model being read: reached by the hooks while MidiFileLock is held.
MidiFileModel* gModel = nullptr;

void InstallModelHooks() {
    Mf_error = [](const char* message) {
        gModel->AddMessage(message != nullptr ? message : "MIDI file error");
    };
    Mf_header = [](int32 format, int32 tracks, int32 division) {
        gModel->format = format;
        gModel->trackCount = tracks;
        gModel->division = division;
    };
    Mf_trackstart = [] { gModel->StartTrackChunk(); };
    Mf_noteon = [](int32 c, int32 k, int32 v) {
        if (v < 1)
            gModel->AddNoteOff(c, k, Mf_currtime);
        else
            gModel->AddNoteOn(c, k, v, Mf_currtime);
    };
    Mf_noteoff = [](int32 c, int32 k, int32) { gModel->AddNoteOff(c, k, Mf_currtime); };
    Mf_program = [](int32 c, int32 p) { gModel->SetProgram(c, p); };
    Mf_tempo = [](int32 microseconds) { gModel->SetTempo(microseconds); };
    // Read as a signed byte: 200 becomes -56, which BuildSongFromMidiModel replaces with 4, as it
    // does for any numerator under 2.
    Mf_timesig = [](int32 numerator, int32, int32, int32) { gModel->numerator = int32(int8(numerator)); };
    Mf_text = [](int32 type, int32 length, uint8* data) { gModel->SetText(type, length, data); };
}

SongFragment* NewFragment(Song* song, int32 length, int32 level) {
    auto* fragment = new SongFragment();
    fragment->length = length;
    fragment->level = level;
    fragment->song = song;
    return fragment;
}

} // namespace

MidiFileTrack::MidiFileTrack() {
    // -1 means no note yet at that pitch; 0 would be a valid index into notes.
    std::fill(std::begin(lastNote), std::end(lastNote), -1);
}

MidiFileModel::MidiFileModel(const char* path) {
    Clear();
    if (path != nullptr)
        Load(path);
}

// Load and Read do not call this. A second file read without it adds to the records of the first,
// and its notes count towards the same kMaxNotes.
void MidiFileModel::Clear() {
    records.clear();
    tempo = 120;
    numerator = 4;
    endTick = 0;
    messages.clear();
    currentRecord = -1;
    mNoteCount = 0;
    mNotesCapped = false;
}

// True means only that the bytes were read; parse errors end up in messages and do not change the
// result.
bool MidiFileModel::Load(const char* path) {
    std::vector<uint8> bytes;
    if (path == nullptr || !ReadMidiFileBytes(path, kMaxFileSize, bytes))
        return false;
    Read(bytes.data(), bytes.size());
    return true;
}

void MidiFileModel::Read(const uint8* data, size_t size) {
    if (data == nullptr || size == 0)
        return;
    // gModel and the hooks are shared by the whole process, so the lock is held until parsing
    // ends. A second read running alongside would redirect the hooks to its own model.
    std::lock_guard<std::mutex> exclusive(MidiFileLock());
    MidiFileReading reading(data, size);
    gModel = this;
    InstallModelHooks();
    reading.Run();
    gModel = nullptr;
}

void MidiFileModel::StartTrackChunk() {
    trackName[0] = '\0';
    instrumentName[0] = '\0';
}

void MidiFileModel::AddMessage(const char* text) {
    // Nothing shows the messages; a corrupt file must not grow them without end.
    if (messages.size() < 8192)
        messages += text;
}

// Adds a record when neither the current one nor a search by channel and name finds a match, so
// the result is never null. Records are held by unique_ptr, so the pointer survives growth of the
// vector; only a new record becomes current.
MidiFileTrack* MidiFileModel::TrackForChannel(int32 channel) {
    if (MidiFileTrack* current = TrackAt(currentRecord); current != nullptr && current->channel == channel)
        return current;
    for (const auto& record : records)
        if (record->channel == channel && (record->name == trackName || record->name == instrumentName))
            return record.get();
    auto record = std::make_unique<MidiFileTrack>();
    record->channel = channel;
    if (trackName[0] != '\0')
        record->name = trackName;
    else if (instrumentName[0] != '\0')
        record->name = instrumentName;
    records.push_back(std::move(record));
    currentRecord = CountTracks() - 1;
    return records.back().get();
}

void MidiFileModel::AddNoteOn(int32 channel, int32 pitch, int32 velocity, int64 time) {
    if (mNoteCount >= kMaxNotes) {
        if (!mNotesCapped)
            AddMessage("Too many notes; the rest of the file is left out.\n");
        mNotesCapped = true;
        return;
    }
    MidiFileTrack* record = TrackForChannel(channel);
    if (record->notes.size() == record->notes.capacity())
        record->notes.reserve(record->notes.size() + MidiFileTrack::kNoteBlock);
    MidiNoteEvent event;
    event.start = time;
    event.pitch = uint8(pitch & 0x7F);
    event.velocity = uint8(velocity & 0x7F);
    record->notes.push_back(event);
    // A second note-on at the same pitch replaces the index, so the next note-off sets the length
    // of the newer note.
    record->lastNote[event.pitch] = int32(record->notes.size() - 1);
    ++mNoteCount;
}

void MidiFileModel::AddNoteOff(int32 channel, int32 pitch, int64 time) {
    MidiFileTrack* record = TrackForChannel(channel);
    const int32 index = record->lastNote[pitch & 0x7F];
    if (index < 0 || size_t(index) >= record->notes.size())
        return;
    MidiNoteEvent& note = record->notes[size_t(index)];
    note.length = int32(std::clamp<int64>(time - note.start, 0, 0x7FFFFFFF));
}

// The first program in a record stays; a different later one brings a single warning per record.
void MidiFileModel::SetProgram(int32 channel, int32 program) {
    MidiFileTrack* record = TrackForChannel(channel);
    if (record->program == -1) {
        record->program = program;
    } else if (record->program != program && record->programWarned == 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Multiple program changes in channel #%d!\n", channel);
        AddMessage(text);
        record->programWarned = 1;
    }
}

// Whole beats per minute, fraction dropped: 500000 gives 120, 700000 gives 85. Each call
// overwrites the value before, so one tempo stands for the whole song.
void MidiFileModel::SetTempo(int32 microsecondsPerQuarter) {
    // A tempo of 0 microseconds gives no tempo: the one in force stays.
    if (microsecondsPerQuarter > 0)
        tempo = 60000000 / microsecondsPerQuarter;
}

void MidiFileModel::SetText(int32 type, int32 length, const uint8* bytes) {
    char* target = type == 3 ? trackName : type == 4 ? instrumentName : nullptr;
    if (target == nullptr)
        return;
    size_t n = 0;
    const size_t limit = std::min<size_t>(kNameSize - 1, size_t(std::max(length, 0)));
    while (bytes != nullptr && n < limit && bytes[n] != 0) {
        target[n] = char(bytes[n]);
        ++n;
    }
    target[n] = '\0';
}

Song* BuildSongFromMidiModel(MidiFileModel& model, bool convertToRelative) {
    const int32 d = model.division;
    if (d < 1)
        return nullptr;
    std::vector<ConversionNote> notes;
    int64 end = 0;
    for (const auto& record : model.records)
        for (const MidiNoteEvent& note : record->notes) {
            notes.push_back({record->channel, note.pitch, note.start, note.length});
            end = std::max(end, note.start + note.length);
        }
    MidiConversionHarmony harmony;
    // A tiny file may claim a huge length: beyond the analysis's beat limit nothing is built.
    if (!harmony.Analyse(notes.data(), notes.size(), d)) {
        model.AddMessage("The MIDI file is too long to convert.\n");
        return nullptr;
    }
    model.endTick = int32(std::min<int64>(end, 0x7FFFFFFF));
    const int32 n = harmony.beats;
    const int32 length = n * kBeat;

    Scale best;
    if (const ScaleLibrary* scales = ScaleLibrary::Current())
        ScaleFinder::BestScaleForNotes(*scales, harmony.totals, &best, harmony.rootCounts);

    std::unique_ptr<Song> song(NewMidiSkeletonSong("Imported", length));
    SongFragment* root = song->GetRoot();
    // Tempos outside 10..300 fall back to 120: 100000 microseconds per quarter gives 600, so 120
    // is used.
    root->tempo = model.tempo >= 10 && model.tempo <= 300 ? float(model.tempo) : 120.0f;
    root->beatsPerBar = model.numerator < 2 ? 4 : model.numerator;
    if (best.IsUsable())
        root->scale = best;
    else
        root->scale.SetByName("None", 0);
    root->scale.TonicChord(root->chord);
    song->InvalidateAll();
    song->UpdateStructure();
    for (int32 i = 0; i < n; ++i) {
        const HarmonySegment& segment = harmony.segments[size_t(i)];
        if (!segment.IsLive())
            continue;
        // span counts the beats after the first: span 3 at beat 4 gives a section of 1024 ticks at
        // position 1024.
        SongFragment* chordSection =
            NewFragment(song.get(), (segment.span + 1) * kBeat, SongFragment::kSectionLevel);
        chordSection->chord = segment.chord;
        chordSection->tempo = -1.0f;
        chordSection->beatsPerBar = -1;
        song->InsertFragment(i * kBeat, chordSection);
    }

    for (const auto& record : model.records) {
        const Instrument* instrument = nullptr;
        if (gInstrumentDB != nullptr) {
            CxAutoLock guard(gInstrumentDB->lock.get());
            // A database without a lock is used as it is. If the lock exists but is not obtained,
            // instrument stays null and is passed to CreateTrack that way.
            if (gInstrumentDB->lock == nullptr || guard.IsLocked()) {
                instrument = gInstrumentDB->FindGeneralMidiProgram(record->program);
                if (instrument == nullptr)
                    instrument = gInstrumentDB->DefaultInstrument();
            }
        }
        Track* track = song->CreateTrack(instrument, 0);
        if (track == nullptr)
            continue;
        track->SetName("{preset}");
        track->SetMidiChannel(uint8(record->channel + 1));
        record->track = track;
        auto phrase = std::make_unique<Phrase>(nullptr);
        PhraseDefinition& definition = *phrase->Definition();
        definition.name.SetTo("midi");
        definition.length = length;
        for (const MidiNoteEvent& event : record->notes) {
            PhraseNote note;
            // Multiplying before dividing keeps the precision: 100 * 256 / 480 is 53, while 100 /
            // 480 would already be 0.
            note.startbeat = int32(event.start * kBeat / d);
            // The cast comes first because the product can leave the int32 range: 10000000 * 256
            // is 2560000000.
            note.notelength = int32(int64(event.length) * kBeat / d);
            note.noteflags = kAbsoluteNoteFlags;
            note.pitch2 = event.pitch;
            note.noteindex = int8(event.pitch);
            note.level = int8(event.velocity);
            definition.AddNote(note);
        }
        definition.SortNotes();
        const int32 shift = definition.AlignToBeats();
        // The shift from AlignToBeats is both the phrase's start and the position at which the
        // track adopts it, so the two must stay equal.
        phrase->start = shift;
        phrase->SetLength(definition.length);
        (void)track->AdoptPhrase(std::move(phrase), shift);
    }
    // Runs as a second pass over the records. Percussion keeps absolute notes, since its keys
    // select drums rather than pitches.
    if (convertToRelative)
        for (const auto& record : model.records) {
            if (record->channel == kPercussionChannel || record->track == nullptr)
                continue;
            for (int32 i = 0; i < record->track->TrackPhraseCount(); ++i)
                record->track->ConvertPhraseToRelative(kChordRelativeMode, record->track->TrackPhraseAt(i));
        }
    // Ownership passes to the caller; the null returns above come before a song has been created.
    return song.release();
}
