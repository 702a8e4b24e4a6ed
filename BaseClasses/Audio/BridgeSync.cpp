#include "BaseClasses/Audio/BridgeSync.h"

#include "BaseClasses/Audio/BridgeSharedBlock.h"
#include "BaseClasses/Core/HostValues.h"

#include <cmath>

namespace {

constexpr int32 kPlaying = 2;
constexpr int32 kLoopActive = 4;
// Host positions beyond this are not real, and stay far from int64's end in the block arithmetic.
constexpr double kMaxPosition = 9007199254740992.0; // 2^53
constexpr double kMaxQuarter = 1.0e9;
constexpr int32 kMaxFrames = 1 << 20;

double Finite(double value, double limit) {
    if (!std::isfinite(value))
        return 0.0;
    return value > limit ? limit : value < -limit ? -limit : value;
}

} // namespace

double BridgeSync::Snap(double quarter) {
    const double whole = std::floor(quarter + 0.00005);
    if (quarter + 0.00005 - whole < 0.0001)
        return std::floor(quarter + 0.0001);
    return quarter;
}

int64 BridgeSync::HostPosition(double samplePos) {
    return int64(std::trunc(Finite(samplePos, kMaxPosition) + 0.4));
}

int64 BridgeSync::TakeStartSong() {
    if (mStartTick.load() == -1)
        mStartTick = mHost->PlayheadTick();
    return mHost->TickToSample(mStartTick.load());
}

void BridgeSync::Process(VstTimeInfo& time, int32 frames, int32 incomingCount, VstMidiEvent* events,
                         int32* eventCount, int32 capacity, int32 client) {
    if (mHost == nullptr || !mHost->IsReady())
        return;
    frames = frames < 0 ? 0 : frames > kMaxFrames ? kMaxFrames : frames;
    double quarter = Finite(time.ppqPos, kMaxQuarter);
    const double cycleStart = Finite(time.cycleStartPos, kMaxQuarter);
    const double cycleEnd = Finite(time.cycleEndPos, kMaxQuarter);
    const double tempo = Finite(time.tempo, 1.0e6);

    // Hosts that start a little after 0 count as starting at 0.
    int64 host = HostPosition(time.samplePos);
    if (host >= 1 && host <= 4) {
        frames += int32(host);
        host = 0;
        quarter = 0.0;
    }

    if (mHostTempo.load() <= 0.0f) {
        float taken = float(tempo);
        if (!(taken > 0.0f && taken <= kMaxTempo))
            taken = kDefaultTempo;
        mHostTempo = taken;
        mHost->RebuildTempoMap();
    }

    // The numerator is the bar's beat count (3/4 has 3, 6/8 has 6). The raw field is compared, so a
    // field out of range does not post again on every block.
    const int32 beats = time.timeSigNumerator;
    if (beats != mLastBeatsField) {
        mLastBeatsField = beats;
        const int32 stored = beats >= 1 && beats <= 12 ? beats : kDefaultBeatsPerBar;
        if (stored != mHostBeatsPerBar.load()) {
            mHostBeatsPerBar = stored;
            mHost->PostHostChange("sig", stored);
        }
    }

    const int32 rate = int32(std::trunc(Finite(time.sampleRate, 1.0e9) + 0.4));
    if (rate >= kMinSampleRate && rate <= kMaxSampleRate && rate != mHost->EngineSampleRate()) {
        mHost->SetEngineSampleRate(rate);
        mHost->PostHostChange("srate", rate);
    }

    if (client == 0 && events != nullptr) {
        const int32 count = BridgeBlock::ClampEventCount(incomingCount);
        for (int32 i = 0; i < count; ++i) {
            const uint8 status = uint8(events[i].midiData[0]);
            if (status >= 0x80 && status < 0xF0)
                mHost->MidiInput(uint32(status) | uint32(uint8(events[i].midiData[1])) << 8 |
                                 uint32(uint8(events[i].midiData[2])) << 16);
        }
    }

    const bool playing = (time.flags & kPlaying) != 0;
    const bool relative = mRelativeSync.load();
    int64 song = 0;
    int32 offset = 0;
    int32 count = frames;
    if (!playing) {
        mAnchorHost = -1;
        mAnchorSong = 0;
        mBlockSongPosition = 0;
    } else if (mAnchorHost == -1) {
        // Each start takes the playhead where it is now, when the musician chose so.
        if (relative && mResetStartOnPlay.load())
            mStartTick = -1;
        if (host < 0) {
            // The host starts in a pre-roll: only the part from host position 0 on is rendered.
            if (host + count <= 0) {
                mLastHost = host;
                mLastQuarter = quarter;
                time.ppqPos = quarter;
                return;
            }
            offset = int32(-host);
            count = int32(frames + host);
            mAnchorSong = mRelativeOffset = relative ? TakeStartSong() : 0;
            mAnchorHost = 0;
        } else {
            if (relative) {
                mAnchorSong = TakeStartSong();
                mRelativeOffset = mAnchorSong - host;
            } else {
                quarter = Snap(quarter);
                mAnchorSong = SongOfQuarter(quarter);
                mRelativeOffset = 0;
            }
            mAnchorHost = host;
        }
        mBlockSongPosition = song = mAnchorSong;
    } else if (host < mLastHost) {
        // The host jumped back; only the first client moves the song.
        if (client == 0) {
            mAnchorHost = host;
            if (relative) {
                mAnchorSong = host + mRelativeOffset;
            } else {
                quarter = Snap(quarter);
                mAnchorSong = SongOfQuarter(quarter);
            }
            mBlockSongPosition = song = mAnchorSong;
        }
    } else if (FollowHostTempo.load() && tempo > 0.0 && tempo <= kMaxTempo &&
               std::fabs(double(mHostTempo.load()) - tempo) > kTempoTolerance) {
        mHostTempo = float(tempo);
        mHost->RebuildTempoMap();
        mHost->RaiseTempoChanged();
        // The window follows with what may not change on this thread: the audio clips' tick lengths.
        mHost->PostHostChange("tempo", int32(std::lround(tempo)));
        mAnchorSong = relative ? host + mRelativeOffset : SongOfQuarter(quarter);
        mAnchorHost = host;
        mBlockSongPosition = song = mAnchorSong;
    } else {
        int64 block = host + mAnchorSong - mAnchorHost;
        mBlockSongPosition = block;
        if (client == 0) {
            const bool loop = (time.flags & kLoopActive) != 0 && cycleEnd > cycleStart;
            const int64 loopEnd = loop ? SongOfQuarter(cycleEnd) : 0;
            if (loop && quarter >= cycleEnd) {
                // Already past the loop end: the song restarts at the loop start with this block.
                mAnchorSong = block = SongOfQuarter(cycleStart);
                mAnchorHost = host;
                quarter = cycleStart;
            } else if (loop && block < loopEnd && loopEnd < block + frames) {
                // The loop end lies inside the block: render up to it, then go on from the loop start.
                mHost->Render(true, block, 0, int32(loopEnd - block), eventCount, events, capacity, client);
                offset = int32(loopEnd - block);
                count = frames - offset;
                block = SongOfQuarter(cycleStart);
                mAnchorSong = block + count;
                mAnchorHost = host + frames;
                quarter = cycleStart;
            } else if (quarter < mLastQuarter || quarter > mLastQuarter + 1.0) {
                mAnchorHost = host;
                mAnchorSong = relative ? host + mRelativeOffset : SongOfQuarter(quarter);
                block = mAnchorSong;
            }
            mBlockSongPosition = block;
        }
        song = block;
    }

    mLastHost = host;
    mLastQuarter = quarter;
    time.ppqPos = quarter;
    mHost->Render(playing, client == 0 ? song : host, offset, count, eventCount, events, capacity, client);
}
