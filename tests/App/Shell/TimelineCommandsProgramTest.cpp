// The real program: the timeline commands as the 'time' shortcuts deliver them to the "Timeline"
// context, on the composition a new start opens (4/4).
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIViewLock.h"
#include "support/LooperState.h"
#include "support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TimelineCommandsProgram : public ::testing::Test {
protected:
    void SetUp() override {
        window = program.Start();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(program.WaitStarted());
        editor = VARNEditor::Instance();
        timeline = Context::Find("Timeline");
        ASSERT_NE(timeline, nullptr);
        ASSERT_NE(PlaybackControl::Get(), nullptr);
    }
    void TearDown() override { EXPECT_TRUE(program.Quit()); }

    // Delivered as the shortcut dispatcher delivers it, on the window's looper (under its lock here); then
    // the window has settled its playhead.
    void Run(const char* code) {
        const uint32 what = uint32(uint8(code[0])) << 24 | uint32(uint8(code[1])) << 16 |
                            uint32(uint8(code[2])) << 8 | uint32(uint8(code[3]));
        CxMessage message(what);
        Deliver(message);
    }
    void Deliver(CxMessage& message) {
        ASSERT_TRUE(looperstate::Under(window, [&] {
            timeline->MessageReceived(&message);
            return true;
        }));
        ASSERT_TRUE(UIDriver::WaitIdle(window));
    }
    bool MoveTo(int32 tick) {
        CxMessage move(PlaybackControl::kSetPlayhead);
        move.AddInt32("tick", tick);
        window->PostMessage(&move);
        return UIDriver::WaitUntil([&] { return Playhead() == tick; }, 20);
    }
    static int32 Playhead() { return PlaybackControl::Get()->Playhead(); }
    // The window keeps the region: the ruler sets it under the window's views, the commands on its
    // looper. Set and read under both, in that order.
    void SetRegion(int32 start, int32 end, bool enabled) {
        ASSERT_TRUE(looperstate::Under(window, [&] {
            UIViewLock views(window);
            editor->viewState.rangeStart = start;
            editor->viewState.rangeEnd = end;
            editor->viewState.rangeEnabled = enabled;
            return views.Held();
        }));
    }
    struct Region {
        int32 start = -1;
        int32 end = -1;
        bool enabled = false;
    };
    Region StoredRegion() {
        Region region;
        looperstate::Under(window, [&] {
            UIViewLock views(window);
            region = {editor->viewState.rangeStart, editor->viewState.rangeEnd,
                      editor->viewState.rangeEnabled};
            return views.Held();
        });
        return region;
    }
    int32 Length() {
        Song* song = editor->LockCurrentSong();
        if (song == nullptr)
            return -1;
        song->UpdateStructure();
        const int32 length = song->GetRoot()->length;
        VARNEditor::UnlockSong(song);
        return length;
    }
    static int32 Versions() { return TheHistory().CountVersions(); }
    // How many of the song's phrases run across one of the ticks (start before it, end after it).
    int32 Crossing(const std::vector<int32>& ticks) {
        Song* song = editor->LockCurrentSong();
        if (song == nullptr)
            return -1;
        int32 crossing = 0;
        for (int32 i = 0; i < song->CountTracks(); ++i)
            for (int32 p = 0; p < song->TrackAt(i)->TrackPhraseCount(); ++p) {
                const Phrase* phrase = song->TrackAt(i)->TrackPhraseAt(p);
                for (int32 tick : ticks)
                    if (phrase->start < tick && tick < phrase->start + phrase->length)
                        ++crossing;
            }
        VARNEditor::UnlockSong(song);
        return crossing;
    }
    // The chord sections' starts, or the bar lines of every line, of the open composition.
    std::vector<int32> Boundaries(bool bars) {
        std::vector<int32> ticks;
        Song* song = editor->LockCurrentSong();
        if (song == nullptr)
            return ticks;
        song->UpdateStructure();
        CxList found;
        const int32 level = bars ? SongFragment::kLineLevel : SongFragment::kSectionLevel;
        song->GetRoot()->CollectByLevel(found, level, level, bars);
        for (int32 i = 0; i < found.CountItems(); ++i) {
            const auto* fragment = static_cast<const SongFragment*>(found.ItemAt(i));
            const int32 step = bars ? 256 * fragment->GetBeatsPerBar() : fragment->length;
            for (int32 t = fragment->position; step > 0 && t < fragment->position + fragment->length;
                 t += step)
                ticks.push_back(t);
        }
        VARNEditor::UnlockSong(song);
        return ticks;
    }

    ProgramHarness program;
    UIWindow* window = nullptr;
    VARNEditor* editor = nullptr;
    Context* timeline = nullptr;
};

TEST_F(TimelineCommandsProgram, PlayheadAndRegionMoves) {
    struct Case {
        const char* code;
        int32 from;
        int32 to;
    };
    // Beats round to the nearest beat; a step left past the start stops at 0.
    const Case playhead[] = {{"Movr", 200, 512}, {"Movl", 100, 0}, {"Movl", 700, 512},
                             {"MovR", 0, 1024},  {"MovL", 900, 0}, {"MovL", 2100, 1024}};
    for (const Case& c : playhead) {
        ASSERT_TRUE(MoveTo(c.from));
        Run(c.code);
        EXPECT_TRUE(UIDriver::WaitUntil([&] { return Playhead() == c.to; }, 20))
            << c.code << " at " << c.from << " gave " << Playhead();
    }

    SetRegion(0, 256, true);
    Run("MosL");
    EXPECT_EQ(StoredRegion().start, 0);
    EXPECT_EQ(StoredRegion().end, 0);
    EXPECT_FALSE(StoredRegion().enabled) << "a region that shrank to nothing is off";
    SetRegion(256, 512, true);
    Run("MosR");
    Run("MoSR");
    EXPECT_EQ(StoredRegion().start, 512);
    EXPECT_EQ(StoredRegion().end, 1024);
    EXPECT_TRUE(StoredRegion().enabled);
    Run("dese");
    EXPECT_FALSE(StoredRegion().enabled);
    EXPECT_EQ(StoredRegion().end, 1024) << "the bounds stay stored";
}

TEST_F(TimelineCommandsProgram, TimeEditsChangeTheSongAndRecordOnlyWhatRan) {
    const int32 length = Length();
    ASSERT_GE(length, 2048);
    int32 versions = Versions();

    ASSERT_TRUE(MoveTo(0));
    Run("Ins1");
    EXPECT_EQ(Length(), length + 256);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return Playhead() == 256; }, 20));
    EXPECT_EQ(Versions(), ++versions);
    Run("InsM");
    EXPECT_EQ(Length(), length + 256 + 1024);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return Playhead() == 256 + 1024; }, 20));
    EXPECT_EQ(Versions(), ++versions);

    // Without a region the range commands change nothing and record nothing.
    SetRegion(0, 512, false);
    for (const char* code : {"Del!", "Xtim", "2xti"})
        Run(code);
    EXPECT_EQ(Length(), length + 1280);
    EXPECT_EQ(Versions(), versions);

    SetRegion(0, 1280, true);
    Run("Del!");
    EXPECT_EQ(Length(), length);
    EXPECT_FALSE(StoredRegion().enabled);
    EXPECT_EQ(Versions(), ++versions);

    // Copy records nothing; paste inserts the copied beat at the playhead and moves past it.
    SetRegion(0, 256, true);
    Run("Ctim");
    EXPECT_EQ(Versions(), versions);
    ASSERT_TRUE(MoveTo(512));
    Run("Vtim");
    EXPECT_EQ(Length(), length + 256);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return Playhead() == 768; }, 20));
    EXPECT_EQ(Versions(), ++versions);
    Run("2xti");
    EXPECT_EQ(Length(), length + 512);
    EXPECT_EQ(Versions(), ++versions);
    Run("Xtim");
    EXPECT_EQ(Length(), length + 256);
    EXPECT_EQ(Versions(), ++versions);

    // Pasting over a span inside the song keeps its length and still ends past the pasted beat.
    SetRegion(0, 256, true);
    Run("Ctim");
    ASSERT_TRUE(MoveTo(512));
    Run("Vti2");
    EXPECT_EQ(Length(), length + 256);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return Playhead() == 768; }, 20));
    EXPECT_EQ(Versions(), ++versions);
}

// Each split leaves no phrase across the ticks it splits at, records its own step, and changes nothing
// else: the playhead's beat, then every chord section's start, then every bar line of the song.
TEST_F(TimelineCommandsProgram, SplitsCutThePhrasesAtThePlayheadTheChordsAndTheBars) {
    struct Case {
        const char* code;
        std::vector<int32> ticks;
    };
    // One phrase of a note a beat over the whole composition, so every split has something to cut (a
    // piece without notes goes).
    PhraseDefinition definition;
    for (int32 tick = 0; tick < Length(); tick += 256)
        definition.AddNote(PhraseNote(tick, 200, 60, -1));
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        song->UpdateStructure();
        bool added = false;
        if (song->CountTracks() > 0) {
            auto* phrase = new Phrase(&definition);
            phrase->SetLength(song->GetRoot()->length);
            added = song->TrackAt(0)->AddPhrase(phrase, 0);
        }
        VARNEditor::UnlockSong(song);
        ASSERT_TRUE(added);
    }
    // A beat added inside the second chord makes its successors' starts and the bar lines part ways.
    CxMessage beat(FourCC("Ins1"));
    ASSERT_TRUE(MoveTo(1024 + 256));
    Deliver(beat);
    ASSERT_TRUE(MoveTo(384));
    const int32 length = Length();
    const Case cases[] = {{"Divi", {384}}, {"DivC", Boundaries(false)}, {"DivB", Boundaries(true)}};
    for (const Case& c : cases) {
        ASSERT_GT(Crossing(c.ticks), 0) << c.code << ": the composition has phrases to split";
        const int32 versions = Versions();
        Run(c.code);
        EXPECT_EQ(Crossing(c.ticks), 0) << c.code;
        EXPECT_EQ(Versions(), versions + 1) << c.code;
        EXPECT_EQ(Length(), length) << c.code;
    }
}

TEST_F(TimelineCommandsProgram, InsertRowAddsItsCountOfBeatsOrBarsOnceShown) {
    const int32 length = Length();
    const int32 versions = Versions();
    ASSERT_TRUE(MoveTo(512));
    // Before the row has sent a count there is nothing to insert.
    Run("InsX");
    EXPECT_EQ(Length(), length);
    EXPECT_EQ(Versions(), versions);

    CxMessage counted(FourCC("InsX"));
    counted.AddInt32("count", 3);
    Deliver(counted);
    EXPECT_EQ(Length(), length + 3 * 256);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return Playhead() == 512 + 768; }, 20));
    EXPECT_EQ(Versions(), versions + 1);

    // Bars take the beats per bar of the section there; an out-of-range count is held to 1..1000.
    Run("bars");
    CxMessage many(FourCC("Icnt"));
    many.AddInt32("count", 0);
    Deliver(many);
    Run("InsX");
    EXPECT_EQ(Length(), length + 768 + 1024);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return Playhead() == 512 + 768 + 1024; }, 20));
    EXPECT_EQ(Versions(), versions + 2);
}

} // namespace

// An audio clip cannot be cut: a split at the playhead leaves it whole on its track.
TEST_F(TimelineCommandsProgram, ASplitAtThePlayheadLeavesAnAudioClipWhole) {
    Phrase* clip = nullptr;
    int32 audioId = -1;
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        const int32 rate = Song::EngineSampleRate();
        std::vector<float> seconds(2 * 3 * size_t(rate), 0.25f);
        clip = new Phrase(nullptr);
        clip->definition.SetAudioSamples(seconds.data(), 3 * rate);
        Track* audio = song->CreateAudioTrack();
        const bool added = audio != nullptr && audio->AddPhrase(clip, 0);
        audioId = audio != nullptr ? audio->GetId() : -1;
        VARNEditor::UnlockSong(song);
        ASSERT_TRUE(added);
    }
    ASSERT_GT(clip->Length(), 384);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(MoveTo(384));
    Run("Divi");
    Song* song = editor->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    Track* kept = song->FindTrackById(audioId);
    const int32 count = kept != nullptr ? kept->TrackPhraseCount() : -1;
    const bool same = count == 1 && kept->TrackPhraseAt(0)->definition.flags == PhraseDefinition::kAudio;
    VARNEditor::UnlockSong(song);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(same);
}
