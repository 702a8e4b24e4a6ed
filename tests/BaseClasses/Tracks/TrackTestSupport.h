#pragma once
// A song of chord sections with tracks and chord-relative phrases, and the events a render leaves.

#include "BaseClasses/Core/MIDIEventList.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/EngineLinks.h"
#include "BaseClasses/Tracks/Track.h"

#include <initializer_list>
#include <optional>
#include <tuple>
#include <vector>

namespace tracktest {

// Engine links for tracks on fake plug-in instances, installed while it lives: a roster that answers
// only whether the song shares an instance, and instances with no programs and no names.
class FakeEngineLinks : public EngineLinks {
public:
    explicit FakeEngineLinks(std::optional<bool> shares = std::nullopt)
        : mShares(shares), mPrevious(SetCurrent(this)) {}
    ~FakeEngineLinks() override { SetCurrent(mPrevious); }
    FakeEngineLinks(const FakeEngineLinks&) = delete;
    FakeEngineLinks& operator=(const FakeEngineLinks&) = delete;

    std::optional<bool> InstanceShared(const VSTiInstance*, const Song*) override { return mShares; }
    std::optional<int32> RegisteredInstanceId(VSTiInstance*) override { return std::nullopt; }
    int32 InstanceIndex(VSTiInstance*, Song*) override { return 0; }
    int32 ProgramCount(const VSTiInstance*) override { return 0; }
    CxString EffectName(const VSTiInstance*) override { return CxString(); }
    std::optional<int32> OpenMidiOutput(const char*) override { return std::nullopt; }
    void CloseMidiOutput(int32) override {}
    void SetMidiInputTarget(const MidiInputTarget*) override {}
    std::vector<PluginState> SaveSongPluginStates(const Song*) override { return {}; }
    void RestoreSongPluginState(Song*, int32, const char*, float, const uint8*, int32) override {}
    void FinishSongPluginStates(Song*, bool) override {}
    std::optional<PluginState> SavePluginState(VSTiInstance*) override { return std::nullopt; }
    void LoadTemplatePlugin(Track&, Song*, const char*, float, const uint8*, int32) override {}

private:
    std::optional<bool> mShares;
    EngineLinks* mPrevious;
};

// tick, status, first data byte, second data byte
using Ev = std::tuple<int32, int32, int32, int32>;

inline std::vector<Ev> Events(const MIDIEventList& list) {
    std::vector<Ev> events;
    for (int32 i = 0; i < list.CountEvents(); ++i) {
        const MIDIEvent& event = list.EventAt(i);
        events.emplace_back(event.tick, event.kind, event.number, event.value);
    }
    return events;
}

inline std::vector<int32> NoteOnPitches(const MIDIEventList& list) {
    std::vector<int32> pitches;
    for (const Ev& event : Events(list)) {
        if (std::get<1>(event) == MIDIEventList::kNoteOn)
            pitches.push_back(std::get<2>(event));
    }
    return pitches;
}

// Per bar of 1024 ticks: the chord's three notes on beats 1-3 and its bass an octave down on beat 4.
inline Phrase* ChordPhrase(int32 bars) {
    auto* phrase = new Phrase(nullptr);
    phrase->SetLength(bars * 1024);
    for (int32 bar = 0; bar < bars; ++bar) {
        for (int32 index = 0; index < 3; ++index) {
            PhraseNote note;
            note.startbeat = bar * 1024 + index * 256;
            note.notelength = 256;
            note.noteflags = PhraseNote::kChordNote;
            note.noteindex = int8(index);
            phrase->definition.AddNote(note);
        }
        PhraseNote bass;
        bass.startbeat = bar * 1024 + 768;
        bass.notelength = 256;
        bass.noteflags = PhraseNote::kBassNote;
        bass.octaveoffset = -1;
        phrase->definition.AddNote(bass);
    }
    return phrase;
}

// A song of one part holding one line with a 1024-tick section per chord, laid out.
class TrackSongTest : public songtest::SongTest {
protected:
    void BuildSong(std::initializer_list<const char*> chords) {
        song.GetRoot()->AddChild(songtest::Node("Part 1", {songtest::LineOf("Line 1", chords)}));
        song.InvalidateAll();
        song.UpdateStructure();
    }

    Track* AddTrack() { return song.CreateTrack(nullptr, 0); }

    Song song;
};

} // namespace tracktest
