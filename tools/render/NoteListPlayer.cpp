/*
 * Feeds a fixed event list into the synthesiser's queue, block by block. Cue rewinds and arms the
 * player, and the next block fixes the start position that event times are added to. Playing ends
 * once all events are queued and the tail has passed.
 */
#include "tools/render/NoteListPlayer.h"

#include "BaseClasses/Audio/SF2Synth.h"

NoteListPlayer::NoteListPlayer(std::vector<TimedMidiEvent> list, uint64 tail)
    : events(std::move(list)), tailFrames(tail) {}

void NoteListPlayer::Cue() {
    nextEvent = 0;
    started = false;
    running = true;
}

void NoteListPlayer::RenderBlock(uint64 position, uint32 frames, float*, float*, float*) {
    if (!running.load())
        return;
    SF2Synth* synth = SF2Synth::Get();
    if (!started) {
        started = true;
        startPosition = position;
        synth->SetQueueTimeBase(position);
    }
    const uint64 blockEnd = position + frames;
    // An event exactly at blockEnd waits for the next block.
    while (nextEvent < events.size() && startPosition + events[nextEvent].time < blockEnd) {
        const TimedMidiEvent& event = events[nextEvent++];
        synth->QueueEvent(startPosition + event.time, event.status, event.channel, event.data1, event.data2);
    }
    const uint64 last = events.empty() ? 0 : events.back().time;
    if (nextEvent == events.size() && blockEnd >= startPosition + last + tailFrames)
        running = false;
}
