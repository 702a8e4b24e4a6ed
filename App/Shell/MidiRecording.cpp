/*
 * Turns recorded MIDI events into a phrase on a track. PlaceTake drives the work: TakeToDefinition
 * converts event times to ticks from the take's start, AddRecordedNotes pairs note-ons with
 * note-offs, and the resulting phrase is aligned, adopted by the track and optionally quantized.
 * When recording goes on with a track per pass, the input then moves to a newly inserted track.
 */
#include "App/Shell/MidiRecording.h"

#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Core/VariationLibraryLookup.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>

namespace MidiRecording {

namespace {

constexpr int32 kWholeBeat = 256;
constexpr int32 kMaxNotes = 100000;
constexpr int64 kLatestTick = int64(1) << 30;

} // namespace

// Returns the end of the note closed by the last matching note-off, or -1 when there was none. A
// note never released keeps kUnreleasedLength.
int64 AddRecordedNotes(const RecordedMidiEvent* events, int32 count,
                       const std::function<int32(uint32)>& tickOf, int32 maxNotes, bool closeOnOff,
                       PhraseDefinition& out) {
    // For each key, the index in out of its latest note, or -1. A repeated note-on replaces the
    // index. Unless closeOnOff is set, a second note-off sets the same note's length again.
    std::array<int32, 128> open;
    open.fill(-1);
    int64 lastEnd = -1;
    for (int32 i = 0; events != nullptr && i < count; ++i) {
        const uint32 message = events[i].message;
        const uint32 status = message & 0xF0u;
        const int32 key = int32((message >> 8) & 0x7F);
        if (status == 0x90) {
            // When full, new notes are dropped but the loop goes on, so notes already taken still
            // get their lengths.
            if (out.CountNotes() >= maxNotes)
                continue;
            PhraseNote note;
            note.startbeat = tickOf(events[i].time);
            note.notelength = kUnreleasedLength;
            note.noteflags = PhraseNote::kAbsolute | PhraseNote::kSemitoneOffset;
            note.noteindex = int8(key);
            note.pitch = int16(key);
            note.level = int8((message >> 16) & 0x7F);
            note.noteoffsetsteps = note.noteoffsetsemi = note.octaveoffset = 0;
            note.velocity = 1.0f;
            out.AddNote(note);
            open[size_t(key)] = out.CountNotes() - 1;
        } else if (status == 0x80 && open[size_t(key)] >= 0) {
            PhraseNote& note = out.NoteAt(open[size_t(key)]);
            // Events out of order never give a negative length.
            note.notelength = std::max(0, tickOf(events[i].time) - note.startbeat);
            lastEnd = int64(note.startbeat) + note.notelength;
            if (closeOnOff)
                open[size_t(key)] = -1;
        }
    }
    return lastEnd;
}

int32 TakeToDefinition(const Song& song, int32 startTick, const RecordedMidiEvent* events, int32 count,
                       PhraseDefinition& out) {
    if (events == nullptr || count <= 0)
        return 0;
    // Event times are milliseconds: at 48000, 500 is 24000 samples after the start. The product is
    // 64-bit because a long take would overflow 32 bits.
    const int64 rate = song.GetRate() > 0 ? song.GetRate() : 48000;
    const int64 startSample = song.TickToSample(startTick);
    const auto tickOf = [&](uint32 time) {
        const int64 sample = rate * int64(time) / 1000 + startSample;
        return int32(std::clamp<int64>(int64(song.SampleToTick(sample)) - startTick, 0, kLatestTick));
    };
    const int64 lastEnd = AddRecordedNotes(events, count, tickOf, kMaxNotes, false, out);
    // The notes stay in out even so; PlaceTake then gives a take of held notes one beat.
    if (lastEnd < 0)
        return 0;
    // Rounds up to a whole beat: an end at 600 gives 768, and 512 stays 512.
    return int32(SnapTimeFloor(Tick(lastEnd + kWholeBeat - 1), kWholeBeat));
}

// "Bass" becomes "Bass 2", "Take 19" becomes "Take 20" and "Take 99" becomes "Take 100".
std::string NextTrackName(const char* name) {
    std::string text = name != nullptr ? name : "";
    size_t digits = text.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1])) != 0)
        --digits;
    if (digits == text.size())
        return text + " 2";
    // Raised as text, so a number of any length never overflows.
    size_t at = text.size();
    while (at > digits) {
        --at;
        if (text[at] != '9') {
            ++text[at];
            return text;
        }
        text[at] = '0';
    }
    // Reached only when every digit was 9 and is now 0.
    text.insert(digits, "1");
    return text;
}

bool PlaceTake(Song& song, Track** track, int32 startTick, const RecordedMidiEvent* events, int32 count,
               const Options& options) {
    if (track == nullptr || *track == nullptr || events == nullptr || count <= 0)
        return false;
    Track* target = *track;
    PhraseDefinition definition;
    const int32 length = TakeToDefinition(song, startTick, events, count, definition);
    if (definition.CountNotes() == 0)
        return false;
    definition.length = std::max(length, kWholeBeat);
    definition.name.SetTo("MIDI");
    if (options.removeExisting)
        target->RemovePhrasesInRange(startTick, startTick + definition.length);
    // A loop pass starts where the timeline thread took it, a little past the loop's start: the notes are
    // counted from the beat before, so the phrase lies on the beat grid.
    const int32 base = int32(SnapTimeFloor(Tick(startTick), kWholeBeat));
    // A start at 1030 has its base at 1024, so each note moves 6 later and keeps its place in the
    // song.
    for (int32 i = 0; i < definition.CountNotes(); ++i)
        definition.NoteAt(i).startbeat += startTick - base;
    // The phrase start below moves by the returned offset, so this comes before the phrase is
    // built from the definition.
    const int32 offset = definition.AlignToBeats();
    auto phrase = std::make_unique<Phrase>(&definition);
    Phrase* placed = phrase.get();
    phrase->SetStart(base + offset);
    // Ownership passes to the track, and a non-null result means the phrase was not placed. On
    // success the raw pointer reaches it for the quantizing.
    if (target->AdoptPhrase(std::move(phrase), base + offset) != nullptr)
        return false;
    // Choice 0 means none; choice 3 sets the script's value to 2. Without the script the take
    // stays unquantized.
    if (options.quantize > 0 && options.quantize < kQuantizeChoices) {
        const GeneratorDescriptor* prototype = nullptr;
        VariationLibraryLookup* scripts = VariationLibraryLookup::Current();
        if (scripts != nullptr && scripts->CreateScriptVariation("Quantize", &prototype) == 0 &&
            prototype != nullptr) {
            GeneratorDescriptor* variation = placed->InsertVariation(*prototype, placed->CountVariations());
            if (variation != nullptr)
                variation->SetValueAt(0, 0, float(options.quantize - 1));
        }
    }
    target->ValidatePhrases();
    target->InvalidateRange(0, 0x7FFFFF, true);
    target->Update();
    if (options.stillArmed && options.newTrackPerPass) {
        Track* next = song.InsertTrack(&target->GetInstrument(), 0, target);
        // If no track could be inserted, the caller's track stays the target and keeps its input.
        if (next != nullptr) {
            next->SetName(NextTrackName(target->GetDisplayName().Text()).c_str());
            // The input moves with the pass: switching it off clears the engine's target, so it goes first.
            target->SetMidiInputEnabled(false);
            next->SetMidiInputEnabled(true);
            target->SetMuted(true);
            *track = next;
        }
    }
    return true;
}

} // namespace MidiRecording
