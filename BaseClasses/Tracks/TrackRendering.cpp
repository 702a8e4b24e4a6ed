// A track rendered into MIDI events for a range of ticks: its controller lanes, its articulation at the
// song's start and the notes of its phrases; and the velocity lane that mirrors the rendered notes.

#include "BaseClasses/Tracks/Track.h"

#include "BaseClasses/Core/StepCounter.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"

#include <algorithm>
#include <climits>
#include <unordered_map>
#include <vector>

namespace {

// Turns a track's state into output for one window, half-open [from, to), along two separate
// paths. For MIDI, the two event renderers bring a dirty track up to date, lock and empty the
// caller's list, then add lanes, articulation and phrases in that order, finding phrases through
// the cached phraseReach table. For audio, RefreshAudioImage snapshots clips and gain, and
// RenderAudio mixes from that snapshot alone. Velocities make a round trip: RebuildVelocityLane
// writes one point per processed note, and ApplyVelocityLane carries changed points back by the
// phrase and note index stored in them.
constexpr uint32 kLaneOneValue = 0x1;
// A one-shot request on a one-value lane: RenderLanes clears it as it sends the value.
constexpr uint32 kLaneSendAgain = 0x10000000;
constexpr int32 kKeyswitchTicks = 32;
constexpr uint8 kProgramChange = 0xC0;
// These three are compared with song->selectionPlaybackMode, so their numbers must match what the
// song stores.
constexpr int32 kAllPhrases = 0;
constexpr int32 kOnlySelected = 1;
constexpr int32 kOnlyUnselected = 2;
// RenderPhrases' own mode: the selected phrases whatever the song says.
constexpr int32 kSelectedOnly = 3;
constexpr uint32 kVelocityLaneFlags = 0xC00;

int32 TruncatedValue(float value) {
    // Written as a negated range test so that NaN, which fails both comparisons, also gives 0;
    // converting such a value to int32 would be undefined. Values in range are cut toward zero:
    // 99.9 gives 99.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return 0;
    return int32(value);
}

// A controller lane sends its value as one data byte. A lane with two data bytes splits it into
// seven low bits, then the rest: 10000 goes out as 16 and 78, since 78 * 128 + 16 = 10000.
void EmitLaneEvent(const MidiControllerLane& lane, int32 tick, float value, MIDIEventList& list) {
    const int32 v = TruncatedValue(value);
    if (lane.controllerNumber >= 0)
        list.AddEvent(tick, MIDIEventList::kControlChange, uint8(lane.controllerNumber), uint8(v));
    else if (lane.numBytes == 2)
        list.AddEvent(tick, uint8(lane.status), uint8(v & 0x7F), uint8(v >> 7));
    else
        list.AddEvent(tick, uint8(lane.status), uint8(v), 0);
}

// The last tick a phrase sounds at: its displayed span, or further when a note rings past it, so that
// a note-off past the phrase's end is still sent.
int64 SoundingEnd(const Phrase& phrase) {
    // Summed in int64, because a start near the int32 limit plus a length would overflow.
    return int64(phrase.start) + std::max(phrase.DisplayedLength(), phrase.renderedend);
}

} // namespace

void Track::RenderLanes(int32 from, int32 to, MIDIEventList& list) {
    // hostProgram counts from one, with 0 meaning that no program is chosen, so program 1 is sent
    // as 0. It is sent just in the window that starts the song.
    if (from == 0 && RunsHosted() && hostProgram != 0)
        list.AddEvent(0, kProgramChange, uint8(hostProgram - 1), 0);
    for (int32 i = 0; i < controllerLanes.CountItems(); ++i) {
        MidiControllerLane* lane = controllerLanes.ItemAt(i);
        if (lane == nullptr)
            continue;
        // Without the one-value flag the lane is a curve, and each of its points inside the window
        // becomes an event.
        if ((lane->definition.flags & kLaneOneValue) == 0) {
            int32 tick = 0;
            float value = 0.0f;
            // The points are in tick order: the window's first one is found by halving.
            for (int32 p = lane->FirstPointFrom(from); lane->GetPoint(p, &tick, &value) == 0; ++p) {
                StepCounter::Step();
                // A point exactly at to is left for the window that starts there, so adjoining
                // windows don't send it twice.
                if (tick >= to)
                    break;
                EmitLaneEvent(*lane, tick, value, list);
            }
            continue;
        }
        const bool sendAgain = (lane->definition.flags & kLaneSendAgain) != 0;
        // A one-value lane has no curve to follow, so it is sent once at the song's start, and
        // again at the start of whichever window is rendered next after a request. With the
        // request set, window 1024 to 2048 sends it at 1024, and the following window sends
        // nothing.
        if ((from < 1 && to > 0) || sendAgain) {
            lane->definition.flags &= ~kLaneSendAgain;
            EmitLaneEvent(*lane, from, lane->GetValueAt(from), list);
        }
    }
}

// Stores for each index the furthest sounding end among the phrases up to it. Phrases ending at
// 4000, 2000 and 3500 give 4000, 4000, 4000. The values never fall, which is what lets
// RenderPhrases search them by halving even though the ends themselves are in no order.
void Track::RebuildPhraseReach() {
    const int32 count = phrases.CountItems();
    phraseReach.resize(size_t(count));
    int64 reach = INT64_MIN;
    for (int32 i = 0; i < count; ++i) {
        reach = std::max(reach, SoundingEnd(*phrases.ItemAt(i)));
        phraseReach[size_t(i)] = reach;
    }
    phraseReachValid = true;
}

void Track::RenderPhrases(int32 from, int32 to, MIDIEventList& list, int32 mode) {
    if (kind == kAudioTrack)
        return;
    // The size test catches phrases added or removed while the flag still says valid; a stale
    // table would give a wrong first index.
    if (!phraseReachValid || needsSort || phraseReach.size() != size_t(phrases.CountItems()))
        RebuildPhraseReach();
    // Every phrase before the first whose reach gets to the window ends before it.
    const auto first =
        std::lower_bound(phraseReach.begin(), phraseReach.end(), int64(from), [](int64 reach, int64 tick) {
            StepCounter::Step();
            return reach < tick;
        });
    for (auto i = int32(first - phraseReach.begin()); i < phrases.CountItems(); ++i) {
        StepCounter::Step();
        const Phrase* phrase = phrases.ItemAt(i);
        const bool selected = phrase->selected;
        if (((mode == kOnlySelected || mode == kSelectedOnly) && !selected) ||
            (mode == kOnlyUnselected && selected))
            continue;
        if (int64(phrase->start) + phrase->LeadInOffset() >= to)
            break;
        // The table only says that some phrase up to this index reaches the window, so each
        // phrase's own end must still be tested. With ends 4000, 2000 and 3500 and from at 3800,
        // the walk starts at the first phrase and this test drops the other two.
        if (SoundingEnd(*phrase) >= from)
            Phrase::RenderMidiEvents(*phrase, from, to, list);
    }
}

void Track::RenderToEvents(int32 from, int32 to, MIDIEventList* list, bool applySelectionMode) {
    // True when the dirty range overlaps the window, including when it encloses it: dirty 0 to
    // 4096 with window 1024 to 2048 passes through dirtyTo > from and dirtyFrom < to. Changes
    // wholly outside the window wait for a later call.
    if (needsSort || (dirty && ((dirtyFrom >= from && dirtyFrom < to) ||
                                (dirtyTo > from && (dirtyTo <= to || dirtyFrom < to)))))
        Update();
    // The update has already run, so a call with a null list still brings the track up to date.
    if (list == nullptr)
        return;
    // Held for the whole fill: the audio thread's TryLock fails meanwhile and it skips the track.
    if (!list->LockIfPermitted())
        return;
    list->MakeEmpty();
    RenderLanes(from, to, *list);
    // articulation packs four bytes from the top: keyswitch note, its velocity, controller number,
    // controller value. 0x18640146 plays note 24 at velocity 100 and sets controller 1 to 70. A
    // note or controller byte of 128 or more leaves out its half.
    if (from == 0 && articulation != kNoArticulation) {
        const uint32 keyswitch = articulation >> 24;
        if (keyswitch < 128) {
            list->AddEvent(0, MIDIEventList::kNoteOn, uint8(keyswitch), uint8((articulation >> 16) & 0xFF));
            // Added whatever the window's end is, so a window shorter than 32 ticks still gets the
            // note-off along with its note-on.
            list->AddEvent(kKeyswitchTicks, MIDIEventList::kNoteOff, uint8(keyswitch), 0);
        }
        const uint32 controller = (articulation >> 8) & 0xFF;
        if (controller < 128)
            list->AddEvent(0, MIDIEventList::kControlChange, uint8(controller), uint8(articulation & 0xFF));
    }
    const int32 mode = applySelectionMode && song != nullptr ? song->selectionPlaybackMode : kAllPhrases;
    RenderPhrases(from, to, *list, mode);
    list->Unlock();
}

// Follows the same steps as RenderToEvents with the phrase choice fixed, so a change to the order
// or the articulation there belongs here too. Both consume the lanes' send-again requests.
void Track::RenderSelectedToEvents(int32 from, int32 to, MIDIEventList* list) {
    if (needsSort || (dirty && ((dirtyFrom >= from && dirtyFrom < to) ||
                                (dirtyTo > from && (dirtyTo <= to || dirtyFrom < to)))))
        Update();
    if (list == nullptr || !list->LockIfPermitted())
        return;
    list->MakeEmpty();
    RenderLanes(from, to, *list);
    if (from == 0 && articulation != kNoArticulation) {
        const uint32 keyswitch = articulation >> 24;
        if (keyswitch < 128) {
            list->AddEvent(0, MIDIEventList::kNoteOn, uint8(keyswitch), uint8((articulation >> 16) & 0xFF));
            list->AddEvent(kKeyswitchTicks, MIDIEventList::kNoteOff, uint8(keyswitch), 0);
        }
        const uint32 controller = (articulation >> 8) & 0xFF;
        if (controller < 128)
            list->AddEvent(0, MIDIEventList::kControlChange, uint8(controller), uint8(articulation & 0xFF));
    }
    RenderPhrases(from, to, *list, kSelectedOnly);
    list->Unlock();
}

namespace {

// The phrase whose definition holds a clip's samples: the end of its chain of sources.
const Phrase* ClipRoot(const Phrase* phrase) {
    // The step limit ends the walk if the source links form a cycle.
    for (int32 guard = 0; phrase->source != nullptr && guard < (1 << 16); ++guard)
        phrase = phrase->source;
    return phrase;
}

bool SameGain(const GeneratorDescriptor* live, const GeneratorDescriptor* copy) {
    // With one side missing, the pointers are equal only when both are null, meaning no gain on
    // either side.
    if (live == nullptr || copy == nullptr)
        return live == copy;
    if (((live->flags ^ copy->flags) & GeneratorDescriptor::kTrackRangeMode) != 0 ||
        live->definitions[0].flags != copy->definitions[0].flags)
        return false;
    for (int32 i = 0;; ++i) {
        int32 liveTick = 0;
        int32 copyTick = 0;
        float liveValue = 0.0f;
        float copyValue = 0.0f;
        const int32 liveFound = live->GetPoint(0, i, &liveTick, &liveValue, nullptr);
        const int32 copyFound = copy->GetPoint(0, i, &copyTick, &copyValue, nullptr);
        // Differing results mean that one curve ran out of points before the other.
        if (liveFound != copyFound || liveTick != copyTick || liveValue != copyValue)
            return false;
        if (liveFound < 0)
            return true;
    }
}

} // namespace

// Compares the live clips and gain with the snapshot. Samples are compared by address, so a clip's
// new audio is noticed when it arrives in a new buffer. A linked phrase counts with its own start
// but its root's samples.
bool Track::AudioImageStale() const {
    if (audioImage == nullptr)
        return true;
    const std::vector<AudioClipImage>& clips = audioImage->clips;
    if (clips.size() != size_t(phrases.CountItems()))
        return true;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        const Phrase* phrase = phrases.ItemAt(i);
        const PhraseDefinition& definition = ClipRoot(phrase)->definition;
        const AudioClipImage& clip = clips[size_t(i)];
        if (clip.start != phrase->start || clip.samples.get() != definition.samples.get() ||
            clip.frames != definition.frames || clip.channels != definition.channels)
            return true;
    }
    return !SameGain(variations.ItemAt(0), audioImage->gain.get());
}

// Returns true when a new image was put in place. The image is built before the lock is taken, so
// the lock covers only the exchange of pointers.
bool Track::RefreshAudioImage() {
    if (!AudioImageStale())
        return false;
    auto image = std::make_unique<AudioImage>();
    image->clips.reserve(size_t(phrases.CountItems()));
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        const Phrase* phrase = phrases.ItemAt(i);
        const PhraseDefinition& definition = ClipRoot(phrase)->definition;
        image->clips.push_back({phrase->start, definition.channels, definition.frames, definition.samples});
    }
    // A copy of its own, so later edits to the live gain reach RenderAudio only through another
    // refresh.
    if (const GeneratorDescriptor* gain = variations.ItemAt(0))
        image->gain = std::make_unique<GeneratorDescriptor>(*gain);
    // Without a song RenderAudio returns at once, so no reader has to be kept out.
    if (song == nullptr) {
        audioImage = std::move(image);
        return true;
    }
    {
        // No block is under way while the images change places; the old one goes after the lock.
        const auto guard = song->tracks.LockForChange();
        audioImage.swap(image);
    }
    return true;
}

void Track::RenderAudio(int64 startSample, float* buffer, int32 frames) {
    if (song == nullptr || buffer == nullptr || frames <= 0 || audioImage == nullptr)
        return;
    const AudioImage& image = *audioImage;
    const int64 endSample = startSample + frames;
    float startGain = 1.0f;
    float endGain = 1.0f;
    if (const GeneratorDescriptor* gain = image.gain.get()) {
        // In track range mode the first point's value is a constant gain, or 1 when there is no
        // point. Otherwise the gain is read at both ends of the block; the end value is taken at
        // the sample where the next block starts, so consecutive blocks meet at the same gain.
        if ((gain->flags & GeneratorDescriptor::kTrackRangeMode) != 0) {
            float value = 1.0f;
            if (gain->GetPoint(0, 0, nullptr, &value, nullptr) >= 0)
                startGain = endGain = value;
        } else {
            startGain = gain->GetValueAt(0, song->SampleToTick(startSample));
            endGain = gain->GetValueAt(0, song->SampleToTick(endSample));
        }
    }
    for (const AudioClipImage& clip : image.clips) {
        const int64 clipStart = song->TickToSample(clip.start);
        // Ending the walk here relies on the clips being in start order, which they take from the
        // phrase list.
        if (clipStart > endSample)
            break;
        // The offset passed on is negative when the clip begins inside the block: a clip at 1000
        // in a block from 900 gives -100.
        if (clipStart < endSample && startSample < clipStart + clip.frames)
            PhraseDefinition::MixSamples(clip.samples.get(), clip.channels, clip.frames,
                                         startSample - clipStart, buffer, frames, startGain, endGain);
    }
}

// Levels of 0 and up are velocities already. Levels -1 to -3 are accents: 100, 80 and 60 by
// default, or parameter 1 to 3 of the Expression variation at that tick, scaled by 1.27, so 80
// gives 101.
int32 Track::LevelVelocity(int8 level, int32 tick) const {
    if (level >= 0)
        return level;
    // Keeps the accent table's index within 0 to 2.
    if (level < -3)
        return level;
    const GeneratorDescriptor* expression = FindVariation("Expression");
    if (expression == nullptr) {
        static constexpr int32 kAccents[] = {100, 80, 60};
        return kAccents[-level - 1];
    }
    return TruncatedValue(expression->GetValueAt(-level, tick) * 1.27f);
}

void Track::RebuildVelocityLane() {
    if (velocityLane == nullptr) {
        // An audio instrument gets no lane created for it.
        if (instrumentKind == kAudioInstrument)
            return;
        velocityLane = std::make_unique<MidiControllerLane>();
        velocityLane->SetChannelMessage(MidiControllerLane::kNoteOn, 1, -1, "Note On Velocity");
        velocityLane->definition.flags = kVelocityLaneFlags;
    }
    velocityLane->ClearPoints();
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        const PhraseNoteArray& notes = phrase->processed.notes;
        for (int32 n = 0; n < notes.count; ++n) {
            const PhraseNote& note = notes[n];
            const int64 tick = int64(phrase->start) + note.startbeat;
            const auto at = int32(std::clamp<int64>(tick, INT32_MIN, INT32_MAX));
            // The phrase and note index stored here are what ApplyVelocityLane matches on, so the
            // lane has to be rebuilt once notes are added, removed or reordered.
            velocityLane->AddPoint(at, float(LevelVelocity(note.level, at)), phrase, uint16(n));
        }
    }
}

void Track::ApplyVelocityLane(int32 from, int32 to) {
    if (velocityLane == nullptr)
        return;
    // The notes of the phrases in the range get one slot each in a table, and every point is looked at
    // once to fill its note's slot: the first point a note owns is its own.
    struct NoteSlots {
        int32 first;
        int32 count;
    };
    std::unordered_map<const void*, NoteSlots> slotsOf;
    int32 slotCount = 0;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        // Both ends are inclusive here, unlike the render windows.
        if (phrase->start > to || int64(phrase->start) + phrase->Length() < from)
            continue;
        const int32 notes = phrase->processed.notes.count;
        // Slots run on from phrase to phrase: with 3 and 5 notes the phrases start at slots 0 and
        // 3, and note 2 of the second is slot 5.
        slotsOf.emplace(phrase, NoteSlots{slotCount, notes});
        slotCount += notes;
    }
    std::vector<const ValuePoint*> own(size_t(slotCount), nullptr);
    const ValuePoint* points = velocityLane->points.Points();
    for (int32 p = 0; p < velocityLane->points.count; ++p) {
        StepCounter::Step();
        const auto found = slotsOf.find(points[p].owner);
        // Drops points of phrases outside the range, and points whose index is past the phrase's
        // notes, which would otherwise land in the next phrase's slots.
        if (found == slotsOf.end() || points[p].noteIndex >= found->second.count)
            continue;
        const ValuePoint*& slot = own[size_t(found->second.first + points[p].noteIndex)];
        if (slot == nullptr)
            slot = &points[p];
    }

    bool changed = false;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        const auto found = slotsOf.find(phrase);
        if (found == slotsOf.end())
            continue;
        bool phraseChanged = false;
        PhraseNoteArray& notes = phrase->processed.notes;
        for (int32 n = 0; n < notes.count; ++n) {
            StepCounter::Step();
            PhraseNote& note = notes[n];
            const int64 tick = int64(phrase->start) + note.startbeat;
            // Only the note's own point: a note the lane has no point for keeps its velocity.
            const ValuePoint* point = own[size_t(found->second.first + n)];
            if (tick < from || tick > to || point == nullptr)
                continue;
            // Holding the value to 0 to 127 makes it fit int8 and keeps it from turning negative,
            // which LevelVelocity would read as an accent.
            const int32 value = std::clamp(TruncatedValue(point->value), 0, 127);
            // Compared with the velocity the level stands for, not the level itself: an accent of
            // -2 sounding at 80 whose point still says 80 stays an accent. Only a moved point
            // makes it a fixed velocity.
            if (value != LevelVelocity(note.level, int32(tick))) {
                note.level = int8(value);
                phraseChanged = true;
            }
        }
        if (phraseChanged) {
            phrase->ProcessedToEditBase();
            // A generated phrase keeps its definition; for others the flattened notes replace it
            // before the phrase is converted to edited.
            if ((phrase->definition.flags & PhraseDefinition::kGenerated) == 0)
                phrase->definition.CopyFrom(phrase->flattened, false);
            phrase->ConvertToEdited(true);
            changed = true;
        }
    }
    // One invalidation after the loop covers every changed phrase.
    if (changed)
        InvalidateAll(true);
}
