#pragma once
// Harmony of an imported MIDI file: the file is cut into beats, each beat weighs the pitch classes that
// sound in it, beats merge into chord spans, each span is named with a chord of the chord library, and
// the library scales that fit the whole are ranked. The same per-beat machinery serves the importer and
// the conversion of MIDI files into phrases, which collect notes and name chords by rules of their own.
//
// A run fills a result of its own and reports whether it completed; a cancelled run's result is thrown
// away by its caller, so nobody reads a half-made chord list.

#include "BaseClasses/Harmony/Chord.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class ImportedMidiFile;
class Scale;

// A request to stop long work (the analysis, the building of a composition, its phrase detection), looked
// at inside every loop, so that a cancel ends the work within milliseconds. Made from the caller's flag,
// which may be null. A test may give a function called at every look, before the flag is read.
class ImportCancel {
public:
    ImportCancel(const std::atomic<bool>* flag = nullptr) : mFlag(flag) {}
    ImportCancel(const std::atomic<bool>* flag, const std::function<void()>* onLook)
        : mFlag(flag), mOnLook(onLook) {}
    bool Requested() const {
        if (mOnLook != nullptr && *mOnLook)
            (*mOnLook)();
        return mFlag != nullptr && mFlag->load(std::memory_order_relaxed);
    }
    // Whether a function is called at every look.
    bool Watched() const { return mOnLook != nullptr && *mOnLook; }

private:
    const std::atomic<bool>* mFlag = nullptr;
    const std::function<void()>* mOnLook = nullptr;
};

using ChordList = CxOwningList<Chord>;
using ScaleList = CxOwningList<Scale>;

struct HarmonySegment {
    // A segment merged into another.
    static constexpr int32 kDead = -1;
    // Below this many ticks one absent pitch class is tolerated by IsSegmentCompatible.
    static constexpr int32 kToleratedWeight = 64;

    int32 span = 0;
    int32 weight[12] = {};
    int32 count = 0;
    int16 lowest = -1;
    int16 sortedClass[12] = {};
    // 32 bits: long merged spans with many voices overflow 16.
    int32 sortedWeight[12] = {};
    Chord chord;

    bool IsLive() const { return span != kDead; }
    void AddNote(int32 pitch, int32 duration);
    void Sort();
    // Adds the other's sorted weights and re-sorts; span and chord stay.
    void AddWeights(const HarmonySegment& other);
    void Absorb(HarmonySegment& other);
};

bool IsSegmentCompatible(const HarmonySegment& a, const HarmonySegment& b);
// "m:ss.hh" of beats at the tempo.
std::string FormatDuration(int32 beats, float tempo);

struct MidiHarmonyOptions {
    bool trimSilence = false;
    // Ticks before a beat within which a note start counts for that beat.
    int32 imprecision = 24;
    // ScaleFinder's candidate mode: 0 major and minor, 1 their families, 2 all.
    uint32 scaleDetection = 0;
};

struct MidiHarmonyResult {
    MidiHarmonyResult();
    ChordList chords; // each with start and length in ticks
    ScaleList scales; // best first
    std::string message;
    std::string info; // the file information line
    int32 firstTick = 0;
    int32 lastTick = 0;
    bool canTrim = false;
    // Takes the other's content.
    void Swap(MidiHarmonyResult& other);
};

// The importer's analysis over the records marked for import and analysis. False (result incomplete)
// when a cancel was requested.
bool AnalyseMidiHarmony(const ImportedMidiFile& file, const MidiHarmonyOptions& options, ImportCancel cancel,
                        MidiHarmonyResult& result);

// The conversion's analysis: every note outside the percussion channel spread over the beats it covers.
// Notes are (channel, pitch, start, length) in file ticks. Fills the live segments' chords and returns
// the segments (dead ones included) and the best scale.
struct ConversionNote {
    int32 channel;
    int32 pitch;
    int64 start;
    int32 length;
};
class MidiConversionHarmony {
public:
    // False when the division is below 1 or the file spans more beats than a composition holds.
    bool Analyse(const ConversionNote* notes, size_t count, int32 division);
    int32 beats = 0;
    std::unique_ptr<HarmonySegment[]> segments;
    int64 totals[12] = {};
    int32 rootCounts[12] = {};
};

// Beats an analysis works on at most: a small file must not claim gigabytes of segments.
constexpr int32 kMaxHarmonyBeats = 65536;
