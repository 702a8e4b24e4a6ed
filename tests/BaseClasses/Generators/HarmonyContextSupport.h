#pragma once
// A generation context holding chord and scale lists, as a track builds them for a phrase: each chord
// carries its start in `start`, each scale in `poolMark`.

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <deque>

struct HarmonyContext {
    HarmonyContext() {
        values[0] = int64(reinterpret_cast<intptr_t>(&chordList));
        values[1] = int64(reinterpret_cast<intptr_t>(&scaleList));
    }
    HarmonyContext(const HarmonyContext&) = delete;
    HarmonyContext& operator=(const HarmonyContext&) = delete;

    void AddChord(const char* text, int32 start) {
        chords.push_back(Chord::ChordFromText(text));
        chords.back().start = start;
        chords.back().Render(scales.empty() ? nullptr : &scales.back());
        chordList.AddItem(&chords.back());
    }
    void AddScale(const char* name, int16 base, int32 start) {
        scales.emplace_back(name, 0, nullptr);
        scales.back().SetBase(base);
        scales.back().poolMark = start;
        scaleList.AddItem(&scales.back());
    }

    uint32 codes[3] = {kContextChordList, kContextScaleList, 0};
    int64 values[3] = {0, 0, 0};
    CxList chordList;
    CxList scaleList;
    std::deque<Chord> chords;
    std::deque<Scale> scales;
};
