// The composition, one track or the selected phrases of one track as a Standard MIDI File: track 0
// holds the song's name, time signature, tempo and (optionally) the chords as markers, each further
// track the rendered events of one song track. Beside it two plain-text exports: the chord list and a
// dump of every track's rendered events.

#include "BaseClasses/Core/BridgeMode.h"
#include "BaseClasses/Core/StandardMidiFile.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/FileHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int32 kDivision = 96;
constexpr int32 kWholeExportEnd = 0x7FFFFF00;
constexpr int32 kGeneralMidiInstruments = 128;
constexpr int32 kDrumChannel = 9;
constexpr uint8 kNoteOn = 0x90;
constexpr uint8 kNoteOff = 0x80;
constexpr uint8 kChannelPressure = 0xD0;
constexpr uint8 kController = 0xB0;
constexpr uint8 kProgramChange = 0xC0;
constexpr uint8 kMetaTrackName = 3;
constexpr uint8 kMetaMarker = 6;
constexpr uint8 kMetaTimeSignature = 0x58;
constexpr uint8 kMetaTempo = 0x51;
constexpr int32 kMicrosecondsPerMinute = 60000000;
constexpr int32 kNotes = 128;

// The writer's state, valid while MidiFileLock is held.
FILE* gExportFile = nullptr;
Song* gExportSong = nullptr;

int32 PutByte(int32 byte) {
    return gExportFile != nullptr && std::fputc(byte & 0xFF, gExportFile) != EOF ? (byte & 0xFF) : -1;
}

int32 WriteTrackHook(int32 index) {
    return gExportSong != nullptr ? gExportSong->WriteMidiTrack(index) : 0;
}

// Song ticks as MIDI ticks from the export start: 256 per beat become 96, computed in 64 bits.
int64 MidiTime(int64 tick, int64 from) {
    return std::max<int64>(tick - from, 0) * 3 / 8;
}

int32 Delta(int64 time, int64& last) {
    const int64 delta = std::clamp<int64>(time - last, 0, 0x0FFFFFFF);
    last = time;
    return int32(delta);
}

void WriteMeta(int32 delta, uint8 type, const char* text) {
    mf_write_meta_event(delta, type, reinterpret_cast<const uint8*>(text), int32(std::strlen(text)));
}

// A marker names the section's own chord and "---" where the section sets none, so a reader sees where the
// sections left the chord open; the chord text names the chord in force and "---" only where none is.
const char* ChordLabel(const SongFragment& section, bool inForce) {
    const Chord* chord = inForce ? section.GetChord() : &section.chord;
    if (inForce ? chord == &SongFragment::DefaultChord() : section.chord.name[0] == '\0')
        return "---";
    // The scale as stored: an automatic one derived from the chord itself would name every chord a tonic.
    SongFragment* supplier = nullptr;
    const Scale* scale = section.GetScale(&supplier);
    if (supplier != nullptr)
        scale = &supplier->scale;
    return const_cast<Chord*>(chord)->FormatName(section.GetChordNotation(), scale, true, false, nullptr,
                                                 false, false, nullptr);
}

// The MIDI time at which every track of an export ends: the range's end, or the composition's end for the
// whole song, so that a file whose last bars are silent still lasts as long as the composition.
int64 ExportEndTime(const SongFragment* root, int32 from, int32 to) {
    const int64 end = to >= kWholeExportEnd && root != nullptr ? int64(root->length) : int64(to);
    return std::max<int64>(end - from, 0) * 3 / 8;
}

int64 FloorDiv(int64 value, int64 divisor) {
    const int64 quotient = value / divisor;
    return value % divisor < 0 ? quotient - 1 : quotient;
}

void AppendFormatted(std::string& text, const char* format, int32 value) {
    char line[64];
    std::snprintf(line, sizeof line, format, value);
    text += line;
}

} // namespace

int32 Song::WriteMidiTempoTrack() {
    SongFragment* root = GetRoot();
    WriteMeta(0, kMetaTrackName, GetName());
    // The meta events of track 0 after the name, in time order: each tempo or signature change of the
    // tempo map where it starts (those before the export start at time 0), then the chord markers.
    struct Meta {
        int64 time;
        uint8 type;
        int32 value; // the numerator of a signature, the microseconds per quarter of a tempo
        std::string text;
    };
    std::vector<Meta> metas;
    int32 lastNumerator = 0;
    int32 lastMicroseconds = 0;
    auto addChanges = [&](int64 time, int32 beats, float bpm, bool always) {
        const int32 numerator = beats < 1 ? 4 : std::min(beats, 255);
        // At least 1 BPM, so that the division never fails.
        const int32 microseconds = kMicrosecondsPerMinute / std::max(int32(bpm), 1);
        if (always || lastNumerator != numerator)
            metas.push_back({time, kMetaTimeSignature, numerator, {}});
        if (always || lastMicroseconds != microseconds)
            metas.push_back({time, kMetaTempo, microseconds, {}});
        lastNumerator = numerator;
        lastMicroseconds = microseconds;
    };
    const TempoMapPin map(*this);
    int32 first = 0;
    for (int32 i = 1; i < map.CountItems(); ++i)
        if (map.ItemAt(i)->start <= exportFrom)
            first = i;
    if (map.IsEmpty()) {
        addChanges(0, root->GetBeatsPerBar(), root->GetTempo(), true);
    } else {
        for (int32 i = first; i < map.CountItems(); ++i) {
            const TempoSegment& segment = *map.ItemAt(i);
            if (segment.start >= exportTo)
                break;
            addChanges(MidiTime(segment.start, exportFrom), segment.beatsPerBar, segment.tempo, i == first);
        }
    }
    if (ModelSettings::Get(ModelSetting::kExportChordsAsMarkers) != 0) {
        CxList sections;
        root->CollectByLevel(sections, SongFragment::kSectionLevel, SongFragment::kSectionLevel, true);
        for (int32 i = 0; i < sections.CountItems(); ++i) {
            auto* section = static_cast<SongFragment*>(sections.ItemAt(i));
            if (int64(section->position) + section->length < exportFrom)
                continue;
            metas.push_back(
                {MidiTime(section->position, exportFrom), kMetaMarker, 0, ChordLabel(*section, false)});
        }
    }
    std::stable_sort(metas.begin(), metas.end(),
                     [](const Meta& a, const Meta& b) { return a.time < b.time; });
    int64 last = 0;
    for (const Meta& meta : metas) {
        const int32 delta = Delta(meta.time, last);
        if (meta.type == kMetaMarker) {
            WriteMeta(delta, kMetaMarker, meta.text.c_str());
        } else if (meta.type == kMetaTempo) {
            const uint8 bytes[] = {uint8(meta.value >> 16), uint8(meta.value >> 8), uint8(meta.value)};
            mf_write_meta_event(delta, kMetaTempo, bytes, 3);
        } else {
            const uint8 bytes[] = {uint8(meta.value), 2, 24, 8};
            mf_write_meta_event(delta, kMetaTimeSignature, bytes, 4);
        }
    }
    return Delta(std::max(ExportEndTime(root, exportFrom, exportTo), last), last);
}

int32 Song::WriteMidiTrack(int32 index) {
    if (index == 0)
        return WriteMidiTempoTrack();
    Track* track = nullptr;
    if (exportTrackId >= 0) {
        track = FindTrackById(exportTrackId);
    } else {
        track = TrackAt(index - 1);
        if (track != nullptr && (track->GetId() == Track::kPreviewTrackId || track->IsMuted()))
            track = nullptr;
    }
    if (track == nullptr)
        return int32(std::clamp<int64>(ExportEndTime(GetRoot(), exportFrom, exportTo), 0, 0x0FFFFFFF));

    MIDIEventList& list = track->GetEventList();
    track->InvalidateRange(0, Track::kWholeSong, true);
    if (exportMode == 0)
        track->RenderToEvents(0, Track::kWholeSong, &list, false);
    else
        track->RenderSelectedToEvents(0, Track::kWholeSong, &list);

    const Instrument& instrument = track->GetInstrument();
    int32 channel = std::clamp(int32(track->GetMidiChannel()) - 1, 0, 15);
    const bool soundFontDrums =
        instrument.kind == Instrument::kSoundFont && track->GetKind() == Track::kDrumTrack;
    if (soundFontDrums)
        channel = kDrumChannel;
    WriteMeta(0, kMetaTrackName, track->GetDisplayName().Text());
    if (gVSTBridgeMode.load() == 0) {
        // A SoundFont's bank and program mean the same elsewhere only when its library file is a full
        // General MIDI set; a small SoundFont's program would pick a wrong sound in another player.
        const bool programs =
            (instrument.kind == Instrument::kMidi && channel != kDrumChannel) ||
            (instrument.kind == Instrument::kSoundFont && gInstrumentDB != nullptr &&
             gInstrumentDB->CountInstrumentsInFileOf(&instrument) >= kGeneralMidiInstruments);
        if (programs) {
            if (instrument.bank_msb >= 0) {
                const uint8 data[] = {0, uint8(instrument.bank_msb & 0x7F)};
                mf_write_midi_event(0, kController, channel, data, 2);
            }
            if (instrument.bank_lsb >= 0) {
                const uint8 data[] = {32, uint8(instrument.bank_lsb & 0x7F)};
                mf_write_midi_event(0, kController, channel, data, 2);
            }
            if (int8(instrument.program) >= 0) {
                const uint8 data[] = {uint8(instrument.program & 0x7F)};
                mf_write_midi_event(0, kProgramChange, channel, data, 1);
            }
        }
    }

    bool sounding[kNotes] = {};
    int32 startedAt[kNotes] = {};
    int64 last = 0;
    int64 lastWritten = 0;
    CxAutoLock hold(list.Lock());
    for (int32 i = 0; i < list.CountEvents(); ++i) {
        const MIDIEvent& event = list.EventAt(i);
        if (event.tick < exportFrom || event.tick >= exportTo)
            continue;
        const int64 time = MidiTime(event.tick, exportFrom);
        const uint8 note = uint8(event.number & 0x7F);
        const uint8 data[] = {note, uint8(event.value & 0x7F)};
        const uint8 status = uint8(event.kind & 0xF0);
        if (event.kind == 0 || status == kNoteOn) {
            if (!sounding[note]) {
                sounding[note] = true;
                startedAt[note] = event.tick;
                mf_write_midi_event(Delta(time, last), kNoteOn, channel, data, 2);
            } else if (startedAt[note] != event.tick) {
                mf_write_midi_event(Delta(time, last), kNoteOff, channel, data, 2);
                mf_write_midi_event(0, kNoteOn, channel, data, 2);
            } else {
                continue;
            }
        } else if (event.kind == 1 || status == kNoteOff) {
            if (!sounding[note])
                continue;
            sounding[note] = false;
            mf_write_midi_event(Delta(time, last), kNoteOff, channel, data, 2);
        } else if (status == kChannelPressure) {
            mf_write_midi_event(Delta(time, last), kChannelPressure, channel, data, 1);
        } else if (status >= 0x80 && status < 0xF0) {
            mf_write_midi_event(Delta(time, last), status, channel, data, 2);
        } else {
            continue;
        }
        lastWritten = time;
    }
    // Notes still sounding end at the export's end; the whole song's at the composition's end, or at the
    // last written event where a phrase sounds past it.
    const int64 end = exportTo >= kWholeExportEnd
                          ? std::max(lastWritten, ExportEndTime(GetRoot(), exportFrom, exportTo))
                          : std::max<int64>((int64(exportTo) - exportFrom) * 3 - 3, 0) / 8;
    bool first = true;
    for (int32 note = 0; note < kNotes; ++note) {
        if (!sounding[note])
            continue;
        const uint8 data[] = {uint8(note), 0};
        mf_write_midi_event(first ? Delta(std::max(end, last), last) : 0, kNoteOff, channel, data, 2);
        first = false;
    }
    // The end of the track comes at the export's end, never before its last event.
    return Delta(std::max(ExportEndTime(GetRoot(), exportFrom, exportTo), last), last);
}

int32 Song::WriteMidiFile(const char* filePath, int32 songTracks) {
    std::lock_guard<std::mutex> exclusive(MidiFileLock());
    FILE* file = std::fopen(NativePath(filePath).c_str(), "wb");
    if (file == nullptr)
        return -1;
    gExportFile = file;
    gExportSong = this;
    int32 (*previousPut)(int32) = Mf_putc;
    int32 (*previousTrack)(int32) = Mf_writetrack;
    void (*previousError)(const char*) = Mf_error;
    Mf_putc = PutByte;
    Mf_writetrack = WriteTrackHook;
    // A reader's error hook may point into a model that is gone; a failed byte shows in ferror below.
    Mf_error = nullptr;
    mf_write(1, songTracks + 1, kDivision, file);
    Mf_putc = previousPut;
    Mf_writetrack = previousTrack;
    Mf_error = previousError;
    gExportFile = nullptr;
    gExportSong = nullptr;
    const bool failed = std::ferror(file) != 0;
    return std::fclose(file) != 0 || failed ? -1 : 0;
}

int32 Song::ExportMidiFile(const char* filePath, int32 from, int32 to) {
    UpdateStructure();
    exportTrackId = -1;
    exportMode = 0;
    exportFrom = from < to ? from : 0;
    exportTo = from < to ? to : kWholeExportEnd;
    return WriteMidiFile(filePath, CountTracks());
}

int32 Song::ExportTrackMidiFile(const char* filePath, int32 trackId, int32 from, int32 to) {
    exportTrackId = trackId;
    exportMode = 0;
    exportFrom = from < to ? from : 0;
    exportTo = from < to ? to : kWholeExportEnd;
    return WriteMidiFile(filePath, 1);
}

int32 Song::ExportSelectedPhrasesMidiFile(const char* filePath, Track* track) {
    if (track == nullptr)
        return -1;
    exportTrackId = track->GetId();
    exportMode = 1;
    bool found = false;
    int64 first = 0;
    int64 end = 0;
    for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
        const Phrase* phrase = track->TrackPhraseAt(i);
        if (!phrase->selected)
            continue;
        first = found ? std::min<int64>(first, phrase->Start()) : phrase->Start();
        end = found ? std::max<int64>(end, int64(phrase->Start()) + phrase->SourceLength())
                    : int64(phrase->Start()) + phrase->SourceLength();
        found = true;
    }
    exportFrom = found ? int32(first) : kWholeExportEnd;
    exportTo = found ? int32(std::min<int64>(end, INT32_MAX)) : 0;
    return WriteMidiFile(filePath, 1);
}

CxString Song::FormatBarBeatTick(int32 tick) const {
    constexpr int64 kBeat = kTicksPerBeat;
    const int32 rootBeats = root->GetBeatsPerBar();
    int64 beats = rootBeats >= 1 ? rootBeats : 4;
    int64 anchor = countIn;
    int64 bars = 0;
    // Bars already counted end where the signature changes; the new bar length counts from there.
    const TempoMapPin map(*this);
    for (int32 i = 0; i < map.CountItems(); ++i) {
        const TempoSegment& segment = *map.ItemAt(i);
        if (segment.start > tick)
            break;
        const int64 segmentBeats = std::max(segment.beatsPerBar, 1);
        if (segmentBeats == beats)
            continue;
        if (segment.start > anchor) {
            const int64 barLength = beats * kBeat;
            bars += (segment.start - anchor + barLength - 1) / barLength;
            anchor = segment.start;
        }
        beats = segmentBeats;
    }
    const int64 barLength = beats * kBeat;
    const int64 offset = tick - anchor;
    const int64 bar = FloorDiv(offset, barLength);
    const int64 within = offset - bar * barLength;
    char text[48];
    std::snprintf(text, sizeof text, "%d.%d.%03d", int32(bars + bar + 1), int32(within / kBeat + 1),
                  int32(within % kBeat));
    return CxString(text);
}

int32 Song::ExportChordText(const char* filePath) {
    if (filePath == nullptr)
        return -1;
    UpdateStructure();
    CxList sections;
    root->CollectByLevel(sections, SongFragment::kSectionLevel, SongFragment::kSectionLevel, true);
    std::string text;
    const Scale* previousScale = nullptr;
    bool first = true;
    int32 previousTempo = 0;
    int32 previousBeats = 0;
    for (int32 i = 0; i < sections.CountItems(); ++i) {
        const auto* section = static_cast<const SongFragment*>(sections.ItemAt(i));
        const std::string position = std::string(FormatBarBeatTick(section->position).Text()) + "  ";
        text += position;
        // Scales are compared as the objects that set them, not by content: a part that sets the same
        // scale again starts a line of its own.
        SongFragment* supplier = nullptr;
        const Scale* scale = section->GetScale(&supplier);
        const Scale* setBy = supplier != nullptr ? &supplier->scale : scale;
        const int32 tempo = int32(section->GetTempo());
        const int32 beats = section->GetBeatsPerBar();
        bool changed = false;
        const bool scaleChanged = scale != nullptr && (first || setBy != previousScale);
        if (scaleChanged) {
            Scale named(*scale);
            text += named.ReadableName();
            text += "   ";
            changed = true;
        }
        if (first || tempo != previousTempo) {
            AppendFormatted(text, "Tempo=%d BPM   ", tempo);
            changed = true;
        }
        if (first || beats != previousBeats) {
            AppendFormatted(text, "Signature=%d/X   ", beats);
            changed = true;
        }
        if (changed)
            text += "\r\n" + position;
        text += ChordLabel(*section, true);
        text += "\r\n";
        previousScale = setBy;
        previousTempo = tempo;
        previousBeats = beats;
        first = false;
    }
    return WriteBufferToFile(filePath, text.data(), uint32(text.size())) == int32(text.size()) ? 0 : -1;
}

int32 Song::DumpEventsText(const char* filePath) {
    if (filePath == nullptr)
        return -1;
    UpdateStructure();
    FILE* file = std::fopen(NativePath(filePath).c_str(), "wb");
    if (file == nullptr)
        return -1;
    const int32 songLength = root->length;
    for (int32 i = 0; i < CountTracks(); ++i) {
        Track* track = TrackAt(i);
        MIDIEventList& list = track->GetEventList();
        track->InvalidateRange(0, Track::kWholeSong, true);
        track->RenderToEvents(0, Track::kWholeSong, &list, false);
        const int32 channel = int32(track->GetMidiChannel()) - 1;
        std::fprintf(file, "Track %d: midi_channel=%d  length=%d (%d beats)\n", i, channel, songLength,
                     songLength / kTicksPerBeat);
        const Instrument& instrument = track->GetInstrument();
        // An audio track plays through no instrument.
        if (instrument.kind == Instrument::kAudio)
            std::fprintf(file, "%d: PRGCHG  ch%d  data[0]=%u\n", 0, channel, 0u);
        else if (channel != kDrumChannel)
            std::fprintf(file, "%d: PRGCHG  ch%d  data[0]=%u\n", 0, channel,
                         unsigned(uint8(instrument.program)));
        CxAutoLock hold(list.Lock());
        int64 previous = 0;
        for (int32 e = 0; e < list.CountEvents(); ++e) {
            const MIDIEvent& event = list.EventAt(e);
            const long delta = long((int64(event.tick) - previous) * kDivision / kTicksPerBeat);
            previous = event.tick;
            // Rendered events carry their status byte: 0x9n is a note-on as much as type 0 is.
            const bool noteOn = event.kind == 0 || (event.kind & 0xF0) == kNoteOn;
            std::fprintf(file, "%ld: %s  ch%d  data[0]=%u  data[1]=%u\n", delta,
                         noteOn ? "note on" : "note off", channel, unsigned(event.number),
                         unsigned(event.value));
        }
    }
    const bool failed = std::ferror(file) != 0;
    return std::fclose(file) != 0 || failed ? -1 : 0;
}
