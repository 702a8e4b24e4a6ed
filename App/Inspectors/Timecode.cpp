/*
 * Turns song positions in ticks into text and typed text back into ticks. Both directions leave
 * the count-in out of the shown numbers: formatting subtracts it first and parsing adds it last.
 * The beat formats work on ticks alone, while the clock and SMPTE formats go from ticks to samples
 * to milliseconds, through the song's tempo segments or, without any, a fixed tempo. The format
 * number selects the name table's row, the switch cases and the SMPTE rate, so these must stay in
 * the same order.
 */
#include "App/Inspectors/Timecode.h"

#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

constexpr int32 kTicksPerBeat = 256;
constexpr int32 kDefaultRate = 48000;
// 120 beats a minute: half a second a beat.
constexpr int64 kDefaultSamplesPerBeat = kDefaultRate / 2;

struct FormatEntry {
    const char* name;
    const char* label;
};

// The row's index is the format number, so a row moved here must also move in the switches of
// FormatTimecode and ParseTimecode.
constexpr FormatEntry kFormats[kTimecodeFormats] = {
    {"Beats.hundredths", "Beats"},
    {"Beats.ticks", "Beats"},
    {"Bars.Beats.hundredths", "Bars"},
    {"Bars.Beats.ticks", "Bars"},
    {"Bars.Beats.16ths.ticks", "Bars"},
    {"Minutes:Seconds.hundredths", "Seconds"},
    {"Minutes:Seconds.thousandths", "Seconds"},
    {"Hours:Minutes:Seconds.hundredths", "Seconds"},
    {"Hours:Minutes:Seconds.thousandths", "Seconds"},
    {"SMPTE 24 fps", "Frames 24 FPS"},
    {"SMPTE 25 fps", "Frames 25 FPS"},
    {"SMPTE 29.97 fps", "Frames 29.97 FPS"},
    {"SMPTE 30 fps", "Frames 30 FPS"},
};

// The result is at least 1, which lets FormatTimecode divide by it.
int32 BeatsPerBar(const Song* song) {
    if (song == nullptr || song->GetRoot() == nullptr)
        return 4;
    const int32 beats = song->GetRoot()->GetBeatsPerBar();
    return beats < 1 ? 4 : beats;
}

int32 CountIn(const Song* song) {
    return song != nullptr ? song->countIn : 0;
}

int32 SampleRate(const Song* song) {
    const int32 rate = song != nullptr ? song->GetRate() : 0;
    return rate > 0 ? rate : kDefaultRate;
}

// With no tempo segments 256 ticks make 24000 samples, so tick 64 gives 6000. The product is
// formed in 64 bits because it can exceed 32 for long positions.
int64 TickToSample(const Song* song, int32 tick) {
    if (song != nullptr && song->CountTempoSegments() > 0)
        return song->TickToSample(tick);
    return int64(tick) * kDefaultSamplesPerBeat / kTicksPerBeat;
}

int32 SampleToTick(const Song* song, int64 sample) {
    if (song != nullptr && song->CountTempoSegments() > 0)
        return song->SampleToTick(sample);
    // The inverse of the fallback in TickToSample: 24000 samples give 256 ticks. A partial tick is
    // dropped toward zero.
    const int64 ticks = sample * kTicksPerBeat / kDefaultSamplesPerBeat;
    return int32(
        std::clamp<int64>(ticks, std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max()));
}

// Floor division and a non-negative remainder.
int64 FloorDiv(int64 a, int64 b) {
    // C++ division rounds toward zero, so one is taken off when there is a remainder and the signs
    // differ: -1 by 4 gives -1 and not 0, while -4 by 4 divides evenly and stays -1. Bars before
    // bar 1 depend on this.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

int32 ClampToTick(int64 value) {
    return int32(
        std::clamp<int64>(value, std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max()));
}

} // namespace

const char* TimecodeFormatName(int32 format) {
    return format >= 0 && format < kTimecodeFormats ? kFormats[format].name : nullptr;
}

const char* TimecodeFormatLabel(int32 format) {
    return format >= 0 && format < kTimecodeFormats ? kFormats[format].label : nullptr;
}

char* FormatSMPTE(char* out, size_t size, int64 hundredths, int32 fps) {
    if (out == nullptr || size == 0)
        return out;
    if (hundredths < 0)
        hundredths = 0;
    // 29 stands for 29.97 drop frame, which numbers its frames as if there were 30 in a second.
    const int64 rate = fps == 29 ? 30 : (fps > 0 ? fps : 30);
    int64 frames = fps == 29 ? hundredths * 2997 / 10000 : hundredths * rate / 100;
    // Ten minutes hold 17982 real frames and skip 18 numbers. At 6007 hundredths there are 1800
    // real frames; (1800 - 2) / 1798 adds one skip of 2, and 1802 reads 00:01:00:02. At 60000
    // hundredths 17982 frames become 18000, which reads 00:10:00:00.
    if (fps == 29) {
        // Drop-frame numbering: frames 00 and 01 are skipped at every minute but each tenth.
        const int64 tens = frames / 17982;
        const int64 rest = frames % 17982;
        frames += 18 * tens;
        if (rest >= 2)
            frames += 2 * ((rest - 2) / 1798);
    }
    const int64 seconds = frames / rate;
    std::snprintf(out, size, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 ":%02" PRId64, seconds / 3600,
                  (seconds % 3600) / 60, seconds % 60, frames % rate);
    return out;
}

int64 TimecodeToMilliseconds(int64 hours, int64 minutes, int64 seconds, int64 frames, int32 fps) {
    // Frames are divided by the nominal rate, so 15 frames at 29 or 30 are 500 ms.
    const int64 rate = fps == 29 || fps <= 0 ? 30 : fps;
    return (hours * 3600 + minutes * 60 + seconds) * 1000 + frames * 1000 / rate;
}

char* FormatTimecode(char* out, size_t size, uint32 tick, uint32 format, const Song* song, int32 speed) {
    if (out == nullptr || size == 0)
        return out;
    if (speed == 0)
        speed = 1;
    const int32 perBar = BeatsPerBar(song);
    // The unsigned tick is read as signed, so a position before tick 0 arrives as a negative
    // number. With a count-in of 1024, tick 1024 becomes 0 and shows as bar 1, beat 1.
    const int32 pos = int32(int64(int32(tick)) - CountIn(song));
    if (format >= uint32(kTimecodeFormats)) {
        std::snprintf(out, size, "???");
        return out;
    }
    if (format <= 4) {
        // Shift and mask round down for negative positions too, so the rest stays within 0..255.
        // Position -1 is beat -1 with rest 255, which in 4-beat bars shows as 0.4.255; position
        // 1100 is beat 4 with rest 76 and shows as 2.1.076.
        const int32 beat = pos >> 8;
        const int32 rest = pos & 0xFF;
        const int64 bar = FloorDiv(beat, perBar) + 1;
        const int64 inBar = beat - (bar - 1) * perBar + 1;
        switch (format) {
        case 0:
            std::snprintf(out, size, "%.2f", double(float(pos) * 0.00390625f + 1.0f));
            break;
        case 1:
            std::snprintf(out, size, "%d.%03d", beat + 1, rest);
            break;
        case 2:
            std::snprintf(out, size, "%" PRId64 ".%" PRId64 ".%02d", bar, inBar,
                          int32(float(rest) * 0.00390625f * 100.0f));
            break;
        case 3:
            std::snprintf(out, size, "%" PRId64 ".%" PRId64 ".%03d", bar, inBar, rest);
            break;
        default:
            // A beat has four 16ths of 64 ticks, the 16th counted from 1 and the ticks from 0: a
            // rest of 200 shows as 04.08.
            std::snprintf(out, size, "%04" PRId64 ".%02" PRId64 ".%02d.%02d", bar, inBar, rest / 64 + 1,
                          rest % 64);
            break;
        }
        return out;
    }
    const int64 rate = SampleRate(song);
    int64 ms = TickToSample(song, pos) * 1000 / rate;
    // The sign comes from the position and the digits from the magnitude, because a negative
    // remainder would put a minus sign into each field.
    const bool negative = pos < 0;
    if (negative)
        ms = -ms;
    if (ms < 0)
        ms = 0;
    const char* sign = negative ? "-" : "";
    if (format <= 8) {
        const int64 hours = ms / 3600000;
        // Formats 5 and 6 have no hour field, so their minutes run past 59: 3725000 ms shows as
        // 62:05 there and as 01:02:05 in formats 7 and 8.
        const int64 minutes = format <= 6 ? ms / 60000 : (ms % 3600000) / 60000;
        const int64 seconds = (ms % 60000) / 1000;
        switch (format) {
        case 5:
            std::snprintf(out, size, "%s%" PRId64 ":%02" PRId64 ".%02" PRId64, sign, minutes, seconds,
                          (ms % 1000) / 10);
            break;
        case 6:
            std::snprintf(out, size, "%s%" PRId64 ":%02" PRId64 ".%03" PRId64, sign, minutes, seconds,
                          ms % 1000);
            break;
        case 7:
            std::snprintf(out, size, "%s%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%02" PRId64, sign, hours,
                          minutes, seconds, (ms % 1000) / 10);
            break;
        default:
            std::snprintf(out, size, "%s%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%03" PRId64, sign, hours,
                          minutes, seconds, ms % 1000);
            break;
        }
        return out;
    }
    int64 hundredths = ms / 10;
    // Positive codes multiply and negative ones divide: 1000 hundredths become 2000 at speed 2 and
    // 500 at speed -2.
    if (speed >= 1)
        hundredths *= speed;
    else
        hundredths /= -int64(speed);
    static constexpr int32 kRates[] = {24, 25, 29, 30};
    char smpte[kTimecodeTextSize];
    FormatSMPTE(smpte, sizeof(smpte), hundredths, kRates[format - 9]);
    // FormatSMPTE raises negative times to zero, so it gets the magnitude and the sign is put in
    // front here.
    std::snprintf(out, size, "%s%s", sign, smpte);
    return out;
}

int32 ParseTimecode(const char* text, int32 format, const Song* song) {
    if (text == nullptr || format < 0 || format >= kTimecodeFormats)
        return 0;
    int64 ticks = 0;
    if (format == 0) {
        const double value = std::strtod(text, nullptr);
        // The clamp keeps the conversion to a 64-bit integer in range. "2.5" gives (2.5 - 1) * 256
        // = 384 ticks.
        const double clamped = std::clamp(value, -8388608.0, 8388608.0);
        ticks = int64((clamped - 1.0) * kTicksPerBeat);
    } else {
        // Up to four digit runs; each saturates instead of overflowing.
        constexpr int64 kFieldLimit = int64(1) << 40;
        int64 fields[4] = {0, 0, 0, 0};
        int32 count = 0;
        for (const char* p = text; *p != '\0' && count < 4;) {
            // Whatever is not a digit merely separates fields, so "2:3" and "2.3" read alike.
            // Fields that are not typed stay 0.
            if (!std::isdigit(static_cast<unsigned char>(*p))) {
                ++p;
                continue;
            }
            int64 value = 0;
            for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
                value = std::min(kFieldLimit, value * 10 + (*p - '0'));
            fields[count++] = value;
        }
        const int64 a = fields[0], b = fields[1], c = fields[2], d = fields[3];
        const int64 perBar = BeatsPerBar(song);
        // Beats are counted from 1 through the whole song: "2.3" in 4-beat bars is beat 7. A
        // missing beat counts as the first of its bar.
        const int64 beat = (a - 1) * perBar + std::max<int64>(b, 1);
        // A value of -1 after the switch means that a beat format has already set the ticks.
        int64 ms = -1;
        switch (format) {
        case 1:
            ticks = (a - 1) * kTicksPerBeat + std::min<int64>(b, 255);
            break;
        case 2:
            ticks = (beat - 1) * kTicksPerBeat + kTicksPerBeat * std::min<int64>(c, 99) / 100;
            break;
        case 3:
            ticks = (beat - 1) * kTicksPerBeat + std::min<int64>(c, 255);
            break;
        case 4:
            ticks =
                (beat - 1) * kTicksPerBeat + (std::clamp<int64>(c, 1, 4) - 1) * 64 + std::min<int64>(d, 63);
            break;
        case 5:
            ms = (60 * a + b) * 1000 + 10 * c;
            break;
        case 6:
            ms = (60 * a + b) * 1000 + c;
            break;
        case 7:
            ms = (3600 * a + 60 * b + c) * 1000 + 10 * d;
            break;
        case 8:
            ms = (3600 * a + 60 * b + c) * 1000 + d;
            break;
        default: {
            static constexpr int32 kRates[] = {24, 25, 29, 30};
            ms = TimecodeToMilliseconds(a, b, c, d, kRates[format - 9]);
            break;
        }
        }
        if (ms >= 0) {
            // Beyond a day of samples no 32-bit tick is reached anyway.
            const int64 limited = std::min<int64>(ms, int64(1) << 36);
            ticks = SampleToTick(song, limited * SampleRate(song) / 1000);
        }
    }
    // The ticks are brought into the 32-bit range first, so that adding the count-in cannot
    // overflow the 64-bit sum, and the sum is then clamped again.
    return ClampToTick(
        std::clamp<int64>(ticks, std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max()) +
        CountIn(song));
}
