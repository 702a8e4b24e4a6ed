// The render pass's hosted instruments: every running instance of the roster, under the roster's lock.
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/RenderRest.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Core/VstAbi.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/UtilityKit/CxClock.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

constexpr uint8 kNoteOn = 0x90;
constexpr uint8 kNoteOff = 0x80;
constexpr uint8 kControl = 0xB0;
constexpr uint8 kAllNotesOff = 123;
// The tempo reported to plug-ins while no song is there to give one.
constexpr double kEngineTempo = 120.0;

// An event's kind is either 0 for note-on, 1 for note-off, or a status byte itself: kind 0 on
// channel 2 gives 0x92, and kind 0xB0 gives 0xB2. The channel must be 0..15, or it would change
// the status bits.
uint8 StatusOf(const MIDIEvent& event) {
    uint8 base = event.kind == 0 ? kNoteOn : event.kind == 1 ? kNoteOff : event.kind;
    return uint8(base | event.channel);
}

} // namespace

int32 RTAudioEngine::AttachInstrument(VSTiInstance* instance) {
    if (!instance)
        return -1;
    RenderRest::Wake();
    // Set before Start, so that a plug-in asking for the time while it starts finds a provider.
    instance->SetTimeInfoProvider(&RTAudioEngine::FillTimeInfo);
    instance->Start(SampleRate(), int32(BlockFrames()));
    return 0;
}

void RTAudioEngine::PushFormatToInstruments() {
    VSTiRoster* roster = VSTiRoster::Existing();
    if (!roster)
        return;
    // The output has opened but not yet started, so no block holds the roster: a thread that does hold it
    // (a plug-in being made) is not waited for, and its instances keep their format.
    std::unique_lock<std::recursive_mutex> guard(roster->InstanceLock(), std::try_to_lock);
    if (!guard.owns_lock())
        return;
    // The roster reports its end with a null instance, so the loop needs no count; the lock held
    // above covers the whole walk.
    for (int32 i = 0;; ++i) {
        VSTiInstance* instance = roster->InstanceAt(i, nullptr, nullptr);
        if (!instance)
            break;
        instance->Start(SampleRate(), int32(BlockFrames()));
    }
}

void RTAudioEngine::FillTimeInfo(VstTimeInfo* info, int32) {
    RTAudioEngine* engine = Get();
    // Defaults first, so a plug-in that asks when there is no engine, player or song still gets a
    // usable tempo and a 4/4 bar.
    info->flags = kVstTempoValid | kVstTimeSigValid;
    info->tempo = kEngineTempo;
    info->timeSigNumerator = 4;
    info->samplePos = 0.0;
    info->ppqPos = 0.0;
    SongPlayer* main = engine != nullptr ? engine->FirstPlayer() : nullptr;
    PlayerSong* source = main != nullptr ? main->GetSource() : nullptr;
    if (source != nullptr) {
        // Where the main song plays now, on its published tempo map: no lock, no allocation.
        const int64 at = int64(engine->OutputSampleCounter()) + main->baseSample - main->startTime;
        const int32 tick = source->SampleToTick(at);
        info->tempo = double(source->TempoAtTick(tick));
        const Song* song = source->GetSong();
        const int32 beats = song != nullptr ? song->BeatsPerBarAtTick(tick) : 0;
        // A song that is missing or gives no positive beat count falls back to 4.
        info->timeSigNumerator = beats > 0 ? beats : 4;
        info->flags |= kVstPpqPosValid;
        const bool running = main->running.load();
        // Read once, so the playing flag, the positions and the change test below agree even if
        // the transport switches meanwhile. While stopped, both positions stay 0.
        if (running) {
            info->flags |= kVstTransportPlaying;
            info->samplePos = double(at);
            info->ppqPos = double(tick) / double(Song::kTicksPerBeat);
        }
        // The exchange stores the present state and returns the one last reported, so the flag
        // goes up on the first query after a start or stop and is clear again on the next.
        if (main->timeInfoRunning.exchange(running) != running)
            info->flags |= kVstTransportChanged;
        // Divided as doubles to keep fractions of a beat, since the plug-in interface counts these
        // positions in quarter notes.
        info->barStartPos = double(main->startTick) / double(Song::kTicksPerBeat);
        info->cycleStartPos = double(main->loopStartTick) / double(Song::kTicksPerBeat);
        info->cycleEndPos = double(main->endTick) / double(Song::kTicksPerBeat);
        info->flags |= kVstBarsValid | kVstCyclePosValid;
        if (main->loop)
            info->flags |= kVstTransportCycleActive;
        info->smpteOffset = 0;
        info->smpteFrameRate = 0;
        info->samplesToNextClock = 0;
    }
    info->sampleRate = engine != nullptr ? double(engine->SampleRate()) : 48000.0;
    info->timeSigDenominator = 4;
    // Microseconds, as the clock counts; the nanoseconds flag stays clear.
    info->nanoSeconds = double(SystemTime());
}

void RTAudioEngine::RenderVSTiInstances(uint64 position, uint32 frames, float* mix, bool offlinePass) {
    VSTiRoster* roster = VSTiRoster::Existing();
    if (!roster)
        return;
    std::unique_lock<std::recursive_mutex> guard(roster->InstanceLock(), std::defer_lock);
    // An offline pass has no deadline and waits, so no block is left without its instruments. A
    // live block must not wait: if the lock is taken it skips the instruments, but notes sound
    // first so that the render thread does not go to rest.
    if (offlinePass)
        guard.lock();
    else if (!guard.try_lock()) {
        RenderRest::NoteSounding();
        return;
    }
    for (int32 i = 0;; ++i) {
        VSTiInstance* instance = roster->InstanceAt(i, nullptr, nullptr);
        if (!instance)
            break;
        if (instance->running.load()) {
            // A running plug-in may sound on its own: the render thread never rests beside it.
            RenderRest::NoteSounding();
            RenderVSTiBlock(instance, position, frames, mix);
        }
    }
}

// Adds one MIDI message to the block being built, or returns false and changes nothing when it is
// full. numEvents must have been reset for the block, as RenderVSTiBlock does.
bool RTAudioEngine::AppendVstEvent(uint8 status, uint8 data1, uint8 data2, int32 delta, int32 eventFlags) {
    auto* block = reinterpret_cast<VstEvents*>(vstEventBlock.get());
    if (block->numEvents >= kMaxVstEvents)
        return false;
    // The block holds pointers, not copies, so the records live in the engine's own array and stay
    // valid until the plug-in has taken them.
    VstMidiEvent& record = vstRecords[size_t(block->numEvents)];
    // Clears the fields not set below, so nothing from an earlier block's message reaches the
    // plug-in.
    std::memset(&record, 0, sizeof record);
    record.type = kVstMidiType;
    record.byteSize = int32(sizeof(VstMidiEvent));
    record.deltaFrames = delta;
    record.flags = eventFlags;
    record.midiData[0] = char(status);
    record.midiData[1] = char(data1);
    record.midiData[2] = char(data2);
    // The block's pointer area has room for kMaxVstEvents entries after the header.
    VstEvent** pointers = reinterpret_cast<VstEvent**>(vstEventBlock.get() + offsetof(VstEvents, events));
    pointers[block->numEvents] = reinterpret_cast<VstEvent*>(&record);
    ++block->numEvents;
    return true;
}

void RTAudioEngine::RenderVSTiBlock(VSTiInstance* instance, uint64 position, uint32 frames, float* mix) {
    if (!instance || frames == 0)
        return;
    frames = std::min<uint32>(frames, uint32(VSTiInstance::kMaxFrames));
    auto* block = reinterpret_cast<VstEvents*>(vstEventBlock.get());
    // Resetting the count is enough to start afresh; stale pointers past it are not read.
    block->numEvents = 0;
    block->reserved = 0;

    // Appends one record and keeps the held-note table; an all-notes-off releases every held key of its
    // channel. False when the block is full.
    auto deliver = [&](uint8 status, uint8 data1, uint8 data2, int32 delta, int32 eventFlags) {
        if (!AppendVstEvent(status, data1, data2, delta, eventFlags))
            return false;
        uint8* held = instance->heldNotes[status & 0x0F];
        uint8 key = data1 & 0x7F;
        // A note-on with velocity 0 is a note-off by MIDI's rule.
        const uint8 kind =
            (status & 0xF0) == kNoteOn && (data2 & 0x7F) == 0 ? uint8(kNoteOff) : uint8(status & 0xF0);
        switch (kind) {
        case kNoteOn:
            // The table counts presses, so a key struck twice needs two releases. The count stops
            // at 255 instead of wrapping to 0, which would make a held key look free.
            if (held[key] < 255)
                ++held[key];
            break;
        case kNoteOff:
            // A stray note-off for a key that is not held must not take the count below 0.
            if (held[key] > 0)
                --held[key];
            break;
        case kControl:
            // Sends one note-off per counted press, so a key struck twice gets two. If the block
            // fills up, the loop stops and the remaining counts stay in the table.
            if (data1 == kAllNotesOff)
                for (int32 k = 0; k < 128; ++k)
                    while (held[k] > 0 &&
                           AppendVstEvent(uint8(kNoteOff | (status & 0x0F)), uint8(k), 0, 0, eventFlags))
                        --held[k];
            break;
        default:
            break;
        }
        return true;
    };

    // The live queue first: what a player pressed comes before what was timed for the block.
    LiveEvent pressed;
    // Looked at first and removed just after delivery, so an event that finds the block full stays
    // at the head of the queue for the next one.
    while (instance->liveEvents.Peek(pressed)) {
        if (!deliver(uint8(pressed.status | pressed.channel), pressed.number, pressed.value, 0,
                     kVstMidiEventIsRealtime))
            break;
        instance->liveEvents.Pop();
    }
    MIDIEventList& live = instance->timedEvents;
    // If a preview or another thread holds the list, its events stay there for a later block; the
    // render thread does not wait.
    if (live.TryLock()) {
        const uint64 end = position + frames;
        while (live.CountEvents() > 0) {
            const MIDIEvent& event = live.EventAt(0);
            // Stops at the first event due after the block, which relies on the list being in time
            // order. With position 48000 and 512 frames, an event at 48100 gets offset 100, one at
            // 47900 gets 0, and one at 48512 waits.
            if (uint64(event.time) >= end)
                break;
            int32 delta = event.time == 0 ? 0 : int32(std::max<int64>(0, event.time - int64(position)));
            if (!deliver(StatusOf(event), event.number, event.value, delta,
                         event.time == 0 ? kVstMidiEventIsRealtime : 0))
                break;
            // Removed last, because event refers to the list's own entry and is read until here.
            live.RemoveAt(0);
        }
        live.Unlock();
    }
    MIDIEventList& scheduled = instance->blockEvents;
    if (scheduled.TryLock()) {
        scheduled.baseTime = int64(position);
        for (int32 i = 0; i < scheduled.CountEvents(); ++i) {
            const MIDIEvent& event = scheduled.EventAt(i);
            uint8 status = StatusOf(event);
            // A note-off from this list goes out with velocity 0; those from the live queue and
            // the timed list keep their own.
            uint8 value = (status & 0xF0) == kNoteOff ? 0 : event.value;
            // These events belong to this block, so a time outside it is moved to its nearest
            // edge: in 512 frames, an offset of 600 becomes 511.
            int32 delta = int32(std::clamp<int64>(event.time - scheduled.baseTime, 0, int64(frames) - 1));
            if (!deliver(status, event.number, value, delta, 0))
                break;
        }
        scheduled.MakeEmpty();
        scheduled.Unlock();
    }
    // The events have to reach the plug-in before the audio call of the same block, since their
    // offsets count from that block's start.
    if (block->numEvents > 0)
        instance->ProcessEvents(block);

    float* outputs[2] = {scratchLeft.get(), scratchRight.get()};
    // Cleared first, so a plug-in that leaves a buffer unwritten adds silence and not the output
    // of the instrument before it.
    std::fill(outputs[0], outputs[0] + frames, 0.0f);
    std::fill(outputs[1], outputs[1] + frames, 0.0f);
    instance->ProcessReplacing(nullptr, outputs, int32(frames));

    const float* left = outputs[0];
    // A plug-in with one output feeds the same samples to both sides.
    const float* right = instance->numOutputs == 1 ? outputs[0] : outputs[1];
    // Read once, so a gain changed from another thread takes effect at a block's edge and both
    // channels of a frame get the same value.
    const float gain = instance->gain.load(std::memory_order_relaxed);
    // Starting from the stored peaks makes them a running maximum over many blocks until something
    // else lowers them.
    float peakLeft = instance->peakLeft.load(std::memory_order_relaxed);
    float peakRight = instance->peakRight.load(std::memory_order_relaxed);
    for (uint32 i = 0; i < frames; ++i) {
        float l = gain == 1.0f ? left[i] : left[i] * gain;
        float r = gain == 1.0f ? right[i] : right[i] * gain;
        peakLeft = std::max(peakLeft, l);
        peakRight = std::max(peakRight, r);
        // Added to the interleaved mix, never assigned, because other instruments' sound is
        // already in it; the caller provides the starting contents.
        mix[2 * i] += l;
        mix[2 * i + 1] += r;
    }
    instance->peakLeft.store(peakLeft, std::memory_order_relaxed);
    instance->peakRight.store(peakRight, std::memory_order_relaxed);
}
