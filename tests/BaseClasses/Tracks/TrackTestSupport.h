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

// Engine links for tracks on fake plug-in instances, installed while it lives: no engine runs, and the
// roster answers only whether the song shares an instance.
class FakeEngineLinks : public NoEngineLinks {
public:
    explicit FakeEngineLinks(std::optional<bool> shares = std::nullopt)
        : mShares(shares), mPrevious(SetCurrent(this)) {}
    ~FakeEngineLinks() override { SetCurrent(mPrevious); }
    FakeEngineLinks(const FakeEngineLinks&) = delete;
    FakeEngineLinks& operator=(const FakeEngineLinks&) = delete;

    std::optional<bool> InstanceShared(const VSTiInstance*, const Song*) override { return mShares; }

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
