/*
 * Turns the callbacks of a Standard MIDI File reader into one record per channel and name, then
 * describes each record by statistics. Read holds the process-wide lock, points the global hooks
 * at this object and runs the reader; the hooks pass each event on with the chunk's running tick,
 * and FindOrCreateTrack picks the record that receives it. Read adds to what is already there, so
 * Reset belongs before reading another file. ComputeTrackStatistics is a separate pass for after a
 * read: it works on the finished note lists and fills the beat range and end tick.
 */
#include "BaseClasses/Midi/ImportedMidiFile.h"

#include "BaseClasses/Core/StandardMidiFile.h"
#include "BaseClasses/Midi/MidiFileReading.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// The file being read: reached by the hooks while MidiFileLock is held.
ImportedMidiFile* gReading = nullptr;

// Controllers 0 and 32 are bank select, 120 to 127 are channel mode messages; neither kind becomes
// part of a record.
bool IgnoredController(int32 controller) {
    return controller == 0 || controller == 32 || (controller >= 120 && controller <= 127);
}

// The hooks are plain functions without captures, so they reach the object only through gReading,
// which must be set before the reader runs. The release velocity and all of the time signature but
// its numerator are discarded here.
void InstallImportHooks() {
    Mf_error = [](const char* message) { gReading->Warn(message != nullptr ? message : "MIDI file error"); };
    Mf_header = [](int32 format, int32 tracks, int32 division) {
        gReading->Header(format, tracks, division);
    };
    Mf_trackstart = [] { gReading->TrackStart(); };
    Mf_noteon = [](int32 c, int32 k, int32 v) { gReading->NoteOn(c, k, v, Mf_currtime); };
    Mf_noteoff = [](int32 c, int32 k, int32) { gReading->NoteOff(c, k, Mf_currtime); };
    Mf_controller = [](int32 c, int32 k, int32 v) { gReading->AddController(c, k, v, Mf_currtime); };
    Mf_pitchbend = [](int32 c, int32 l, int32 m) { gReading->AddPitchBend(c, l, m, Mf_currtime); };
    Mf_program = [](int32 c, int32 p) { gReading->Program(c, p); };
    Mf_text = [](int32 type, int32 length, uint8* data) { gReading->Text(type, length, data); };
    Mf_timesig = [](int32 numerator, int32, int32, int32) { gReading->TimeSignature(numerator); };
    Mf_tempo = [](int32 microseconds) { gReading->Tempo(microseconds); };
}

// Copies at most size - 1 bytes and stops early at a zero byte, so a target of 128 holds 127
// characters and is terminated in every case. A null source or a negative length gives an empty
// name.
void CopyName(char* target, size_t size, int32 length, const uint8* bytes) {
    size_t n = 0;
    const size_t limit = std::min(size - 1, size_t(std::max(length, 0)));
    while (bytes != nullptr && n < limit && bytes[n] != 0) {
        target[n] = char(bytes[n]);
        ++n;
    }
    target[n] = '\0';
}

} // namespace

ImportedMidiTrack::ImportedMidiTrack() {
    // -1 marks a pitch without a note so far; 0 would point at the first note of the list.
    std::fill(std::begin(lastNote), std::end(lastNote), -1);
}

void ImportedMidiTrack::ComputeStatistics(int32 division) {
    // A record without notes (only controllers, say) is switched off for import as well, and its
    // fields are zeroed so that nothing of an earlier pass remains.
    if (notes.empty() || division < 1) {
        import = analyse = convert = 0;
        flags = 0;
        distinctPitches = lowestPitch = highestPitch = 0;
        onsetDensity = meanLength = 0.0f;
        firstBeat = lastBeat = 0;
        description = "Empty";
        return;
    }
    const int64 d = division;
    int32 tolerated = 0;
    bool polyphonic = false;
    for (size_t i = 1; i < notes.size(); ++i) {
        const int64 overlap = notes[i - 1].tick + notes[i - 1].length - notes[i].tick;
        if (overlap > d / 3) {
            // Small overlaps are taken as legato playing. With division 96, up to 32 ticks are
            // ignored, a single overlap of 33 to 72 is forgiven, and a second one or anything
            // longer makes the record polyphonic. Two quarter notes struck together overlap by 96
            // and so decide it at once.
            if (overlap <= d / 2 + d / 4 && tolerated == 0)
                ++tolerated;
            else
                polyphonic = true;
        }
    }
    flags = polyphonic ? kPolyphonic : kMonophonic;
    bool anyLength = false;
    bool seen[128] = {};
    int32 low = 127;
    int32 high = 0;
    double lengths = 0.0;
    for (const ImportedMidiEvent& note : notes) {
        anyLength = anyLength || note.length > 0;
        seen[note.data1 & 0x7F] = true;
        low = std::min<int32>(low, note.data1);
        high = std::max<int32>(high, note.data1);
        lengths += note.length;
    }
    if (!anyLength)
        flags |= kNoLength;
    lowestPitch = low;
    highestPitch = high;
    distinctPitches = int32(std::count(std::begin(seen), std::end(seen), true));
    meanLength = float(lengths / double(notes.size()) / double(d));
    int64 anchor = notes.front().tick;
    int64 onsets = 1;
    for (size_t i = 1; i < notes.size(); ++i) {
        // Notes closer than an eighth of a beat to the anchor count as one onset, so a rolled
        // chord is not counted note by note. The anchor moves only with a new onset: at division
        // 96, notes at 0, 5, 11 and 12 give two onsets, at 0 and 12.
        if (notes[i].tick >= anchor + d / 8) {
            ++onsets;
            anchor = notes[i].tick;
        }
    }
    const int64 lastEnd = notes.back().tick + notes.back().length;
    // The span is counted from tick 0, so leading silence lowers the density. Eight onsets with
    // the end at tick 768 and division 96 give 96 * 8 / 768 = 1 per quarter note.
    onsetDensity = lastEnd > 0 ? float(double(d) * double(onsets) / double(lastEnd)) : 0.0f;
    const int64 first = notes.front().tick * ImportedMidiFile::kTicksPerBeat / d;
    const int64 last = lastEnd * ImportedMidiFile::kTicksPerBeat / d;
    // Integer division floors the start and, with 255 added, raises the end to a whole beat. At
    // division 96 a start at file tick 100 is program tick 266 and becomes 256; an end at 300 is
    // 800 and becomes 1024.
    firstBeat = int32(first / ImportedMidiFile::kTicksPerBeat * ImportedMidiFile::kTicksPerBeat);
    lastBeat = int32((last + ImportedMidiFile::kTicksPerBeat - 1) / ImportedMidiFile::kTicksPerBeat *
                     ImportedMidiFile::kTicksPerBeat);
    // The percussion channel is tested before the lengths, so it keeps its own description. For
    // both percussive cases convert becomes kKeepAbsolute, as their pitches are not to follow
    // chords; import keeps its value.
    if (IsPercussion()) {
        description = "Percussion";
        analyse = convert = 0;
    } else if ((flags & kNoLength) != 0) {
        description = "Probably percussion";
        analyse = convert = 0;
    } else {
        analyse = 1;
        convert = kChordRelative;
        description = polyphonic ? "Polyphonic" : "Monophonic";
    }
}

ImportedMidiFile::ImportedMidiFile() = default;

void ImportedMidiFile::Reset() {
    // The track pointers handed out by TrackAt and FindOrCreateTrack end here with their records.
    tracks.clear();
    tempo = 120.0f;
    beatsPerBar = 4;
    format = trackCount = 0;
    division = 96;
    endTick = 0;
    sequenceName[0] = instrumentName[0] = '\0';
    currentRecord = 0;
    firstTick = lastTick = 0;
    headerSeen = false;
    droppedWarned = false;
    warnings.clear();
}

bool ImportedMidiFile::Read(const uint8* data, size_t size) {
    // The hooks and gReading are shared by the whole process, so the lock must cover installing
    // them, the run and the clearing of gReading.
    std::lock_guard<std::mutex> exclusive(MidiFileLock());
    MidiFileReading reading(data, size);
    gReading = this;
    InstallImportHooks();
    reading.Run();
    gReading = nullptr;
    if (!headerSeen) {
        tracks.clear();
        // The reader may have reported its own error already; the general line is added only when
        // nothing else explains the failure.
        if (warnings.empty())
            Warn("No MIDI header found.");
        return false;
    }
    // No further warning is needed, since Header left one when it set the division to 0.
    if (division < 1) {
        tracks.clear();
        return false;
    }
    return true;
}

bool ImportedMidiFile::ReadFile(const char* path) {
    std::vector<uint8> bytes;
    if (!ReadMidiFileBytes(path, kMaxFileSize, bytes)) {
        Warn("The requested MIDI file could not be opened.");
        return false;
    }
    return Read(bytes.data(), bytes.size());
}

void ImportedMidiFile::ComputeTrackStatistics() {
    int64 first = std::numeric_limits<int32>::max();
    int64 last = 0;
    for (const auto& track : tracks) {
        track->ComputeStatistics(division);
        // endTick only grows and stays in file ticks, unlike firstTick and lastTick, which are
        // program ticks.
        for (const ImportedMidiEvent& note : track->notes)
            endTick = std::max(endTick, note.tick + note.length);
        first = std::min<int64>(first, track->firstBeat);
        last = std::max<int64>(last, track->lastBeat);
    }
    firstTick = int32(first);
    lastTick = int32(last);
    // Without records `first` would still be its int32 maximum; an empty range is reported as 0 to
    // 0.
    if (lastTick == 0)
        firstTick = 0;
}

int32 ImportedMidiFile::CountImported() const {
    return int32(std::count_if(tracks.begin(), tracks.end(), [](const auto& t) { return t->import != 0; }));
}

// Tries the current record, then any record with this channel and one of the chunk's names, then
// makes a new one. When channels 0 and 1 alternate in a chunk, channel 1 makes a second record and
// becomes current, and the next event on channel 0 finds its first record by name. Records are
// held by pointer, so a returned one stays valid when the list grows.
ImportedMidiTrack* ImportedMidiFile::FindOrCreateTrack(int32 channel) {
    if (currentRecord >= 0 && currentRecord < CountTracks()) {
        ImportedMidiTrack* current = tracks[size_t(currentRecord)].get();
        if (current->channel < 0)
            current->channel = channel;
        if (current->channel == channel)
            return current;
        for (const auto& track : tracks)
            if (track->channel == channel && (track->name == sequenceName || track->name == instrumentName))
                return track.get();
    }
    auto track = std::make_unique<ImportedMidiTrack>();
    track->channel = channel;
    track->name = sequenceName[0] != '\0' ? sequenceName : instrumentName;
    tracks.push_back(std::move(track));
    currentRecord = CountTracks() - 1;
    return tracks.back().get();
}

void ImportedMidiFile::TrackStart() {
    sequenceName[0] = instrumentName[0] = '\0';
    // With no current record the search by name is skipped too, so the first event of a chunk
    // opens a new record even if an earlier chunk had the same channel and name.
    currentRecord = -1;
}

// Judges the start tick only. At division 96 the first tick dropped is 3145728, which is program
// tick 8388608. The warning is given once until Reset.
bool ImportedMidiFile::DropBeyondRange(int64 now) {
    if (division < 1 || ToProgramTicks(now) < kMaxProgramTick)
        return false;
    if (!droppedWarned)
        Warn("Events after the end of the composition's time range were dropped.");
    droppedWarned = true;
    return true;
}

void ImportedMidiFile::NoteOn(int32 channel, int32 pitch, int32 velocity, int64 now) {
    // By MIDI convention a note-on with velocity 0 is a note-off.
    if (velocity < 1) {
        NoteOff(channel, pitch, now);
        return;
    }
    if (division < 1 || DropBeyondRange(now))
        return;
    ImportedMidiTrack* track = FindOrCreateTrack(channel);
    const int32 key = pitch & 0x7F;
    const int32 i = track->lastNote[key];
    // The pitch is struck again while its last note is open: that note ends here and a new one
    // starts. If both start at the same tick they are merged into one note with the louder
    // velocity, as a length of 0 would keep the first one open.
    if (i >= 0 && size_t(i) < track->notes.size() && track->notes[size_t(i)].length == 0) {
        ImportedMidiEvent& open = track->notes[size_t(i)];
        open.length = int32(std::clamp<int64>(now - open.tick, 0, std::numeric_limits<int32>::max()));
        if (open.length == 0) {
            open.data2 = uint8(std::max<int32>(open.data2, velocity & 0x7F));
            return;
        }
    }
    track->notes.push_back({now, 0, ImportedMidiEvent::kNote, uint8(key), uint8(velocity & 0x7F)});
    track->lastNote[key] = int32(track->notes.size() - 1);
}

// Late note-offs are not dropped like other late events, since a note that started in range still
// needs its end. At division 96 the limit is 3145727, so a note from 3145000 released at 4000000
// gets length 727.
void ImportedMidiFile::NoteOff(int32 channel, int32 pitch, int64 now) {
    if (division < 1)
        return;
    ImportedMidiTrack* track = FindOrCreateTrack(channel);
    const int32 i = track->lastNote[pitch & 0x7F];
    if (i < 0 || size_t(i) >= track->notes.size())
        return;
    ImportedMidiEvent& note = track->notes[size_t(i)];
    // Notes end inside the composition's range, so no length can run past it.
    const int64 limit = kMaxProgramTick * division / kTicksPerBeat;
    note.length =
        int32(std::clamp<int64>(std::min(now, limit) - note.tick, 0, std::numeric_limits<int32>::max()));
}

void ImportedMidiFile::AddController(int32 channel, int32 controller, int32 value, int64 now) {
    if (IgnoredController(controller) || division < 1 || DropBeyondRange(now))
        return;
    // Control changes and pitch bends share this list in order of arrival and are told apart by
    // status.
    FindOrCreateTrack(channel)->controllers.push_back(
        {now, 0, ImportedMidiEvent::kController, uint8(controller & 0x7F), uint8(value & 0x7F)});
}

void ImportedMidiFile::AddPitchBend(int32 channel, int32 low, int32 high, int64 now) {
    if (division < 1 || DropBeyondRange(now))
        return;
    FindOrCreateTrack(channel)->controllers.push_back(
        {now, 0, ImportedMidiEvent::kPitchBend, uint8(low & 0x7F), uint8(high & 0x7F)});
}

void ImportedMidiFile::Program(int32 channel, int32 program) {
    if (division < 1)
        return;
    ImportedMidiTrack* track = FindOrCreateTrack(channel);
    // The first program of a record is kept; a different one later only causes a warning, once per
    // record.
    if (track->program < 0)
        track->program = program;
    if (track->program != program && track->programWarned == 0) {
        char line[64];
        std::snprintf(line, sizeof line, "Multiple program changes in channel #%d!\n", channel);
        Warn(line);
        track->programWarned = 1;
    }
}

void ImportedMidiFile::Text(int32 type, int32 length, const uint8* bytes) {
    // Text types 3 and 4 are the track name and instrument name events of the file format; other
    // text is ignored.
    if (type == 3) {
        CopyName(sequenceName, sizeof sequenceName, length, bytes);
    } else if (type == 4) {
        CopyName(instrumentName, sizeof instrumentName, length, bytes);
        // The name can arrive after the notes that opened the record, so a last record that is
        // still unnamed receives it now.
        if (!tracks.empty() && (tracks.back()->name.empty() || tracks.back()->name == "Track"))
            tracks.back()->name = instrumentName;
    }
}

void ImportedMidiFile::Header(int32 fileFormat, int32 chunks, int32 fileDivision) {
    headerSeen = true;
    format = fileFormat;
    trackCount = chunks;
    division = fileDivision;
    // The header word with its top bit set counts SMPTE frames, not ticks per quarter note.
    if (division < 1 || division >= 0x8000) {
        // 0 makes the division checks in the event methods discard whatever follows, and makes
        // Read return false; the warning still shows the value from the file.
        division = 0;
        char line[96];
        std::snprintf(line, sizeof line,
                      "Unsupported MIDI time division %d: only ticks per quarter note can be read.",
                      fileDivision);
        Warn(line);
    }
}

// Converts to beats per minute: 500000 gives 120. Each event replaces the one before, so the last
// tempo read stays.
void ImportedMidiFile::Tempo(int32 microsecondsPerQuarter) {
    // A tempo of 0 microseconds names no tempo: the previous one stays.
    if (microsecondsPerQuarter > 0)
        tempo = float(60000000.0 / double(microsecondsPerQuarter));
}

void ImportedMidiFile::TimeSignature(int32 numerator) {
    beatsPerBar = int32(int8(uint8(numerator)));
}

void ImportedMidiFile::Warn(const std::string& line) {
    // At most a page of text: a damaged file can report an error per byte.
    constexpr size_t kMaxWarnings = 8192;
    if (warnings.size() >= kMaxWarnings)
        return;
    warnings += line;
    warnings += '\n';
}
