/*
 * Turns the events of one recording pass into points on a track's controller lanes and a phrase on
 * the same track. PlaceTake drives it: controller messages go into the lanes first, then the notes
 * become a definition that is aligned, adopted by the track and processed further in place. Both
 * halves read the same event array, but lane points use composition ticks while notes use ticks
 * counted from the pass's start. What happened gathers in an Outcome, which decides PlaceTake's
 * result when no phrase is placed and from which UnlistedAlert builds its warning.
 */
#include "App/Shell/Playback/MidiRecording.h"

#include "App/PhraseEditorPanel/PhraseEditorPanel.h"

#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Core/TokenTable.h"
#include "BaseClasses/Core/VariationLibraryLookup.h"
#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

namespace MidiRecording {

namespace {

constexpr int32 kWholeBeat = 256;
constexpr int32 kMaxNotes = 100000;
// Half of int32's positive range, so a clamped tick still fits int32 once a beat's rounding is
// added.
constexpr int64 kLatestTick = int64(1) << 30;
constexpr uint32 kControlChange = 0xB0;

// The track's lane for a control change of the number, or for another status with no controller number.
MidiControllerLane* FindLane(const Track& track, uint32 status, int32 controller) {
    for (int32 i = 0; i < track.ControllerLaneCount(); ++i) {
        MidiControllerLane* lane = track.ControllerLaneAt(i);
        if (lane == nullptr)
            continue;
        // Control changes match by number alone. Other messages need both the marker for no
        // controller and an equal status, which arrives here without its channel.
        if (status == kControlChange ? lane->GetControllerNumber() == controller
                                     : lane->GetControllerNumber() == MidiControllerLane::kNotAController &&
                                           uint32(lane->GetStatus()) == status)
            return lane;
    }
    return nullptr;
}

// A lane made from the controller set's definition; null when the set has none for the message.
MidiControllerLane* LaneFromSet(Track& track, uint32 status, int32 controller, const ArticulationDB* library,
                                std::string& name) {
    if (library == nullptr || track.GetControllerSet() == 0)
        return nullptr;
    const auto set = uint32(track.GetControllerSet());
    CxString label;
    int32 number = 0, initial = 0, setStatus = 0, bytes = 0;
    for (int32 i = 0; library->GetController(i, set, &label, &number, &initial, &setStatus, &bytes) != 0;
         ++i) {
        // Seven-bit controller numbers end at 127, so a set entry above that stands for another
        // status. Its channel nibble is masked off before comparing: 0xE3 matches 0xE0.
        const bool match = status == kControlChange ? number == controller
                                                    : number > 127 && uint32(setStatus & 0xF0) == status;
        if (!match)
            continue;
        MidiControllerLane* lane = track.CreateControllerLane(status == kControlChange ? number : -1, initial,
                                                              label.Text(), int32(status), bytes);
        if (lane != nullptr)
            name = label.Text() != nullptr ? label.Text() : "";
        // The first match ends the search even when no lane could be made; the caller then notes
        // the message as unlisted.
        return lane;
    }
    return nullptr;
}

} // namespace

// Walks the events once in array order and remembers the lane found for each kind of message, so
// later events skip the search. A failed search is not remembered and runs again for the next such
// event. The outcome is added to, not cleared.
void RecordControllers(Track& track, const RecordedMidiEvent* events, int32 count,
                       const std::function<int32(uint32)>& tickOf, const ArticulationDB* controllers,
                       Outcome& outcome) {
    std::array<MidiControllerLane*, 128> byController{};
    std::array<MidiControllerLane*, 16> byStatus{};
    std::set<const MidiControllerLane*> used;
    for (int32 i = 0; events != nullptr && i < count; ++i) {
        const uint32 message = events[i].message;
        const uint32 status = message & 0xF0u;
        // Notes are left to AddRecordedNotes. Values below 0x80 are not status bytes, and 0xF0
        // covers system messages, which belong to no channel.
        if (status == 0x80 || status == 0x90 || status < 0x80 || status == 0xF0)
            continue;
        const int32 data1 = int32((message >> 8) & 0x7F);
        const int32 data2 = int32((message >> 16) & 0x7F);
        // A reference into the table, so assigning it below also fills the slot for later events.
        // The status table is indexed by the high nibble: 0xE0 uses slot 14.
        MidiControllerLane*& cached =
            status == kControlChange ? byController[size_t(data1)] : byStatus[size_t(status >> 4)];
        if (cached == nullptr) {
            cached = FindLane(track, status, data1);
            if (cached != nullptr && (cached->definition.flags & ParameterDefinition::kLaneShown) == 0) {
                cached->definition.flags |= ParameterDefinition::kLaneShown;
                outcome.lanesChanged = true;
            }
        }
        if (cached == nullptr) {
            std::string name;
            cached = LaneFromSet(track, status, data1, controllers, name);
            if (cached == nullptr) {
                // Sets hold a number once however often it occurs, so the warning does not repeat
                // it.
                if (status == kControlChange)
                    outcome.unlistedControllers.insert(data1);
                else
                    outcome.unlistedStatuses.insert(int32(status));
                continue;
            }
            cached->definition.flags |= ParameterDefinition::kLaneShown;
            outcome.lanesChanged = true;
            if (!outcome.addedLanes.empty())
                outcome.addedLanes += ", ";
            outcome.addedLanes += name;
        }
        // The first event of this take replaces only what lies at its own tick.
        if (used.insert(cached).second)
            cached->SetLastRecordedTick(-1);
        // Pitch bend joins two seven-bit halves, high half second: bytes 0 and 64 give 64 * 128 +
        // 0 = 8192, the centre, and 127 with 127 gives 16383.
        const int32 value = cached->GetStatus() == MidiControllerLane::kPitchBend && status != kControlChange
                                ? data2 * 128 + data1
                                : data2;
        cached->RecordEvent(tickOf(events[i].time), float(value));
        outcome.lanesChanged = true;
    }
    // Refreshed once after the loop rather than for every event.
    if (outcome.lanesChanged)
        track.RefreshLanesShown();
}

// The sets iterate in ascending order, controllers before statuses. Controllers 7 and 74 with
// status 0xE0 read "Ctrl 7, Ctrl 74, Status E0h".
std::string UnlistedAlert(const Outcome& outcome) {
    if (outcome.unlistedControllers.empty() && outcome.unlistedStatuses.empty())
        return std::string();
    std::string text = "The recorded stream contains control change messages\nnot found in the track "
                       "controller set:\n";
    bool first = true;
    char item[32];
    // Both loops share the first flag, so the separator also falls correctly between the last
    // controller and the first status.
    auto add = [&](const char* format, int32 value) {
        std::snprintf(item, sizeof item, format, value);
        if (!first)
            text += ", ";
        text += item;
        first = false;
    };
    for (const int32 controller : outcome.unlistedControllers)
        add("Ctrl %d", controller);
    for (const int32 status : outcome.unlistedStatuses)
        add("Status %Xh", status);
    return text + "\n";
}

void LibraryCopy(const PhraseDefinition& recorded, const char* title, const char* composer, std::time_t now,
                 PhraseDefinition& out) {
    TokenTable tokens{};
    PhraseEditorPanel::FillWindowTokens(tokens, title, composer, now);
    // Copied before the name and explanation are set, so the expanded texts replace whatever the
    // copy brought along.
    out.CopyFrom(recorded, true);
    out.name = tokens.Expand("Recorded in {title} by {composer}");
    out.explanation = tokens.Expand("Recorded at {datetime}");
}

int64 AddRecordedNotes(const RecordedMidiEvent* events, int32 count,
                       const std::function<int32(uint32)>& tickOf, int32 maxNotes, bool closeOnOff,
                       PhraseDefinition& out) {
    // The index of the latest note for each pitch, -1 for none. An index does not depend on notes
    // keeping their address while more are added.
    std::array<int32, 128> open;
    open.fill(-1);
    int64 lastEnd = -1;
    for (int32 i = 0; events != nullptr && i < count; ++i) {
        const uint32 message = events[i].message;
        const uint32 status = message & 0xF0u;
        const int32 key = int32((message >> 8) & 0x7F);
        if (status == 0x90) {
            // Skips the note but not the rest of the take, so note-offs after the limit still
            // reach the notes already held.
            if (out.CountNotes() >= maxNotes)
                continue;
            PhraseNote note;
            note.startbeat = tickOf(events[i].time);
            // Provisional: a matching note-off below overwrites it.
            note.notelength = kUnreleasedLength;
            note.noteflags = PhraseNote::kAbsolute | PhraseNote::kSemitoneOffset;
            note.noteindex = int8(key);
            note.pitch = int16(key);
            note.level = int8((message >> 16) & 0x7F);
            note.noteoffsetsteps = note.noteoffsetsemi = note.octaveoffset = 0;
            note.velocity = 1.0f;
            out.AddNote(note);
            // Relies on AddNote appending, so that the last index is the note just added.
            open[size_t(key)] = out.CountNotes() - 1;
        } else if (status == 0x80 && open[size_t(key)] >= 0) {
            // A note at tick 100 released at 356 gets length 256. Without closeOnOff the pitch
            // stays open, and another note-off at 400 stretches the same note to 300.
            PhraseNote& note = out.NoteAt(open[size_t(key)]);
            // Events out of order never give a negative length.
            note.notelength = std::max(0, tickOf(events[i].time) - note.startbeat);
            // Follows event order rather than taking a maximum; notes never released do not count.
            lastEnd = int64(note.startbeat) + note.notelength;
            if (closeOnOff)
                open[size_t(key)] = -1;
        }
    }
    return lastEnd;
}

// The definition can hold notes although 0 is returned, namely when none was released. Callers
// must therefore count the notes to tell whether the take is empty.
int32 TakeToDefinition(const Song& song, int32 startTick, const RecordedMidiEvent* events, int32 count,
                       PhraseDefinition& out) {
    if (events == nullptr || count <= 0)
        return 0;
    const int64 rate = song.GetRate() > 0 ? song.GetRate() : 48000;
    const int64 startSample = song.TickToSample(startTick);
    const auto tickOf = [&](uint32 time) {
        // Milliseconds become samples before ticks, so tempo changes within the take are followed:
        // at 48000, 500 ms lies 24000 samples after the start.
        const int64 sample = rate * int64(time) / 1000 + startSample;
        // Widened before subtracting so the difference cannot overflow; a time that converts to
        // just before the start becomes 0.
        return int32(std::clamp<int64>(int64(song.SampleToTick(sample)) - startTick, 0, kLatestTick));
    };
    const int64 lastEnd = AddRecordedNotes(events, count, tickOf, kMaxNotes, false, out);
    if (lastEnd < 0)
        return 0;
    // Adding 255 before rounding down rounds up to a whole beat: an end at 300 gives 512, one at
    // exactly 256 stays 256.
    return int32(SnapTimeFloor(Tick(lastEnd + kWholeBeat - 1), kWholeBeat));
}

// A null name counts as empty and gives " 2".
std::string NextTrackName(const char* name) {
    std::string text = name != nullptr ? name : "";
    size_t digits = text.size();
    // The cast matters because isdigit is undefined for negative char values, which non-ASCII
    // bytes can be.
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1])) != 0)
        --digits;
    if (digits == text.size())
        return text + " 2";
    // Raised as text, so a number of any length never overflows.
    size_t at = text.size();
    // Adds one from the right and carries through nines: 199 becomes 190, then 100, then 200.
    while (at > digits) {
        --at;
        if (text[at] != '9') {
            ++text[at];
            return text;
        }
        text[at] = '0';
    }
    // Reached when all the digits were nines and are now zeros, so the number grows by a leading
    // 1: 99 gives 100.
    return text.substr(0, digits) + "1" + text.substr(digits);
}

// Without a placed phrase the result tells whether a lane changed. Results are added to the
// caller's outcome without clearing it, so pass a fresh one for each take.
bool PlaceTake(Song& song, Track** track, int32 startTick, const RecordedMidiEvent* events, int32 count,
               const Options& options, Outcome* outcome) {
    if (track == nullptr || *track == nullptr || events == nullptr || count <= 0)
        return false;
    Outcome local;
    Outcome& result = outcome != nullptr ? *outcome : local;
    Track* target = *track;
    if (options.recordControllers) {
        const int64 rate = song.GetRate() > 0 ? song.GetRate() : 48000;
        const int64 startSample = song.TickToSample(startTick);
        // Unlike the notes' conversion, the start tick is not subtracted: lanes take positions in
        // the composition.
        const auto tickOf = [&](uint32 time) {
            return int32(std::clamp<int64>(song.SampleToTick(rate * int64(time) / 1000 + startSample), 0,
                                           kLatestTick));
        };
        RecordControllers(*target, events, count, tickOf, options.controllers, result);
    }
    PhraseDefinition definition;
    const int32 length = TakeToDefinition(song, startTick, events, count, definition);
    // Tests the notes, not the length, because a take whose keys were never released has length 0
    // and is still placed.
    if (definition.CountNotes() == 0)
        return result.lanesChanged;
    definition.length = std::max(length, kWholeBeat);
    definition.name.SetTo("MIDI");
    // Done before the new phrase is adopted, which would otherwise lie in the cleared range
    // itself.
    if (options.removeExisting)
        target->RemovePhrasesInRange(startTick, startTick + definition.length);
    // A take may start between beats (a recording from a playhead off the grid): the notes are counted
    // from the beat before, so the phrase lies on the beat grid.
    const int32 base = int32(SnapTimeFloor(Tick(startTick), kWholeBeat));
    // With a start at 300 the base is 256 and the notes move by 44, so they sound where they were
    // played.
    for (int32 i = 0; i < definition.CountNotes(); ++i)
        definition.NoteAt(i).startbeat += startTick - base;
    const int32 offset = definition.AlignToBeats();
    auto phrase = std::make_unique<Phrase>(&definition);
    // Kept because the owning pointer is empty once moved into the track.
    Phrase* placed = phrase.get();
    phrase->SetStart(base + offset);
    // A non-null return means the track did not take the phrase; placed must not be used after
    // that.
    if (target->AdoptPhrase(std::move(phrase), base + offset) != nullptr)
        return result.lanesChanged;
    Track::ApplyTimingOptions(placed, options.adjustBeatIntervals, options.alignToBeats);
    if (options.convertToRelative) {
        if (options.replaceChords)
            target->CreateChordSectionsFromPhrase(options.mapping, placed, options.mergeEqualChords,
                                                  options.bassLimit);
        else
            target->ConvertPhraseToRelative(options.mapping, placed);
        // The nearest scale or chord note is the relative note without its semitone offset.
        if (options.nearestNotes)
            placed->definition.ClearSemitoneOffsets();
    }
    // Set after adoption, so the early returns leave the outcome's phrase untouched.
    result.phrase = placed;
    // Choice 0 and values out of range add nothing. The variation counts from zero, so choice 1, a
    // quarter, is stored as 0 and choice 5 as 4.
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
        // If no track can be inserted, the current one keeps its input and *track stays as it is,
        // so the next pass lands there too.
        Track* next = song.InsertTrack(&target->GetInstrument(), 0, target);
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
