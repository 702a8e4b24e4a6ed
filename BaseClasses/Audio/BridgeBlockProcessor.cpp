/*
 * Builds the MIDI event records of one port for one host block. Process first settles the block's
 * position on the shared sample counter, then silences the main player's notes if an export holds
 * it. After that either HostLed or TransportLed walks the player list, depending on whose
 * transport leads, and TakeClockEvents adds the clock's messages last. Everything goes into the
 * same caller-owned array behind the events already counted there. The port positions, the play
 * state and the due list carry over between calls, so calls must not overlap.
 */
#include "BaseClasses/Audio/BridgeBlockProcessor.h"

#include "BaseClasses/Audio/BridgeSharedBlock.h"
#include "BaseClasses/Midi/MidiClock.h"

#include <algorithm>

namespace {

constexpr uint8 kControl = 0xB0;
constexpr uint8 kAllNotesOff = 123;

// Once the array is full, further events are dropped and the count stays at capacity.
void Append(int32* eventCount, VstMidiEvent* events, int32 capacity, const VstMidiEvent& event) {
    if (*eventCount < 0)
        *eventCount = 0;
    if (*eventCount >= capacity)
        return;
    events[(*eventCount)++] = event;
}

} // namespace

void BridgeBlockProcessor::Process(bool hostPlaying, int64 hostSample, int32 offset, int32 frames,
                                   int32* eventCount, VstMidiEvent* events, int32 capacity, int32 port) {
    // The port check also keeps the array index and the bit shift below in range.
    if (mEngine == nullptr || eventCount == nullptr || events == nullptr || port < 0 || port >= kPortCount ||
        frames < 0)
        return;
    *eventCount = std::clamp(*eventCount, 0, capacity);
    mEngine->PurgeDisposedPlayers();

    // The first port in step with the counter moves it on; the others take it as it is, so the counter
    // advances once per host block.
    const uint64 counter = mEngine->OutputSampleCounter();
    // Take blocks of 512 on ports 0 and 1 with the counter at 0: both first calls only adopt 0. In
    // the next block the port that comes first matches, moves the counter and itself to 512, and
    // the other then differs and adopts 512. A port that joins late starts at the current counter
    // in the same way.
    int64& q = mPortPositions[port];
    if (q == -1) {
        q = int64(counter);
    } else if (uint64(q) == counter) {
        mEngine->SetOutputSampleCounter(counter + uint64(frames));
        q = int64(counter + uint64(frames));
    } else {
        q = int64(counter);
    }
    const uint64 position = uint64(q);

    // The notes the main player left sounding on this port go once, as the export takes it.
    const bool held = mEngine->MainPlayerHeld();
    const uint32 portBit = 1u << port;
    if (held && (mHeldPorts & portBit) == 0)
        for (uint8 channel = 0; channel < 16; ++channel)
            Append(eventCount, events, capacity,
                   BridgeBlock::MakeMidiEvent(0, uint8(kControl | channel), kAllNotesOff, 0));
    // Clearing the bit once the main player is released lets the next export silence this port
    // again.
    mHeldPorts = held ? mHeldPorts | portBit : mHeldPorts & ~portBit;

    if (!mEngine->ApplicationTransportLeads())
        HostLed(hostPlaying, hostSample, position, offset, frames, eventCount, events, capacity, port);
    else
        TransportLed(position, offset, frames, eventCount, events, capacity, port);
    TakeClockEvents(position, offset, frames, eventCount, events, capacity, port);
}

void BridgeBlockProcessor::HostLed(bool hostPlaying, int64 hostSample, uint64 position, int32 offset,
                                   int32 frames, int32* eventCount, VstMidiEvent* events, int32 capacity,
                                   int32 port) {
    if (!hostPlaying && mHostPlaying) {
        for (uint8 channel = 0; channel < 16; ++channel)
            Append(eventCount, events, capacity,
                   BridgeBlock::MakeMidiEvent(0, uint8(kControl | channel), kAllNotesOff, 0));
    }
    // The start is found by comparing with the state the previous call left, so mHostPlaying may
    // be overwritten only after this.
    const bool started = hostPlaying && !mHostPlaying;
    mHostPlaying = hostPlaying;
    const bool tempoChanged = mTempoChanged.load();
    for (int32 i = 0; i < mEngine->CountPlayers();) {
        BridgeBlockPlayer* player = mEngine->PlayerAt(i);
        if (player->DisposeRequested()) {
            if (mEngine->DisposePlayerAt(i))
                continue; // the same index holds the next player now
            ++i;
            continue;
        }
        if (i == 0 && mEngine->MainPlayerHeld()) {
            ++i;
            continue;
        }
        // The main player (index 0) follows the host: it renders only while the host plays, at the
        // host's own sample position. The others carry on while the host is stopped, timed by the
        // engine's counter. When the engine is bridged, a player is called even if it is not
        // running.
        if ((i != 0 || hostPlaying) && (player->IsRunning() || mEngine->IsBridged()))
            player->RenderBridgeBlock(started, tempoChanged, i == 0, i == 0 ? hostSample : int64(position),
                                      frames, eventCount, events, capacity, port, offset);
        ++i;
    }
    mTempoChanged = false;
}

void BridgeBlockProcessor::TransportLed(uint64 position, int32 offset, int32 frames, int32* eventCount,
                                        VstMidiEvent* events, int32 capacity, int32 port) {
    for (int32 i = 0; i < mEngine->CountPlayers();) {
        BridgeBlockPlayer* player = mEngine->PlayerAt(i);
        const bool stopPending = player->PortStopPending(port);
        if (player->DisposeRequested() && stopPending) {
            if (mEngine->DisposePlayerAt(i))
                continue;
            ++i;
            continue;
        }
        // A main player that has stopped is still rendered while this port waits for its
        // note-offs.
        if (i == 0) {
            if (mEngine->MainPlayerHeld()) {
                // The export's: rendered offline alone.
            } else if (player->IsRunning() || stopPending) {
                // A fresh start is timed by the first port alone.
                if (player->IsFresh()) {
                    // Other ports skip a fresh player, so none of them renders it before its start
                    // time is set.
                    if (port == 0) {
                        player->SetStartTime(int64(position));
                        player->RenderBridgeBlock(true, false, false, int64(position), frames, eventCount,
                                                  events, capacity, port, offset);
                    }
                } else {
                    player->RenderBridgeBlock(false, false, false, int64(position), frames, eventCount,
                                              events, capacity, port, offset);
                }
            }
        } else if (player->IsRunning()) {
            player->RenderBridgeBlock(false, false, false, int64(position), frames, eventCount, events,
                                      capacity, port, offset);
        }
        ++i;
    }
}

void BridgeBlockProcessor::TakeClockEvents(uint64 position, int32 offset, int32 frames, int32* eventCount,
                                           VstMidiEvent* events, int32 capacity, int32 port) {
    if (mClock == nullptr)
        return;
    const bool hostLed = !mEngine->ApplicationTransportLeads();
    // The taken slots sit in the member list until ReleaseTaken at the end, so no path between the
    // two may return early.
    mClock->TakeDueEvents(int64(position), int64(position + uint64(frames)), mDue, uint32(port));
    for (int32 i = 0; i < mDue.CountItems(); ++i) {
        auto* slot = static_cast<MidiClockSlot*>(mDue.ItemAt(i));
        // A slot with status 0 sends nothing but is still released below.
        if (slot->status != 0) {
            // An overdue slot goes out at the start of the block. For position 1000, time 1040
            // gives 40, or 104 when the host leads with offset 64; time 990 gives 0, or 64.
            int32 delta = slot->time >= int64(position) ? int32(slot->time - int64(position)) : 0;
            if (hostLed)
                delta += offset;
            // The mask keeps the channel within the low four bits of the status byte: 0x90 with
            // channel 17 becomes 0x91.
            Append(eventCount, events, capacity,
                   BridgeBlock::MakeMidiEvent(delta, uint8(slot->status | (slot->channel & 15)), slot->data1,
                                              slot->data2));
        }
    }
    // Consumed whether forwarded or not: the clock frees the slots under its lock.
    mClock->ReleaseTaken(mDue);
}
