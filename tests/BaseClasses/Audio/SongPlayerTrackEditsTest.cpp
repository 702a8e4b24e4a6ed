// The render thread reads the tracks of the song it plays while the interface changes them: tracks
// added, muted, given an instrument, removed and deleted under the song lock. A block reads each track
// whole or not at all, never one that is gone (ThreadSanitizer and AddressSanitizer watch), and never
// waits for the interface.
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Audio/SongClockPlayback.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Core/MIDIEventList.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "OfflineRenderSupport.h"
#include "RootNotePhrase.h"
#include "tools/sf2gen/SoundFontBuilder.h"

#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "BaseClasses/Tracks/TrackTestSupport.h"
#include "support/TempFolder.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

class SongPlayerTrackEditsTest : public tracktest::TrackSongTest {
protected:
    void SetUp() override {
        TrackSongTest::SetUp();
        const std::string path = temp / "Test.sf2";
        const std::vector<uint8> bytes = SoundFontBuilder::TestSoundFont();
        ASSERT_EQ(WriteFileAtomically(path.c_str(), bytes.data(), bytes.size()), int64(bytes.size()));
        delete SF2Synth::Existing();
        CxMessage soundFonts(FourCC("sfnt"));
        SF2Synth* synth = SF2Synth::Get(0.5f, 0, 0, &soundFonts, 48000);
        ASSERT_EQ(synth->ProgramSelect(synth->LoadSoundFont(path.c_str()), 0, 0, 0), 0);
    }
    void TearDown() override {
        delete SF2Synth::Existing();
        TrackSongTest::TearDown();
    }

    static void SoundFontOn(Track* track, uint8 channel) {
        track->SetInstrumentKind(Track::kSoundFontInstrument);
        track->GetInstrument().kind = Instrument::kSoundFont;
        track->SetMidiChannel(channel);
    }

    struct Queued {
        uint64 time;
        uint8 status;
        uint8 data2;
    };
    // Everything queued for the synthesiser since the last call.
    static std::vector<Queued> TakeQueue() {
        std::vector<Queued> out;
        SF2Synth::Existing()->Queue().Drain(
            UINT64_MAX,
            [](void* context, const SynthQueueEntry& e) {
                static_cast<std::vector<Queued>*>(context)->push_back({e.time, e.status, e.data2});
            },
            &out, true);
        return out;
    }

    // The note-ons queued for the synthesiser since the last call, on the channel (counted from 0).
    static int32 TakeNoteOns(uint8 channel) {
        int32 count = 0;
        struct Count {
            int32* count;
            uint8 channel;
        } counting{&count, channel};
        SF2Synth::Existing()->Queue().Drain(
            UINT64_MAX,
            [](void* context, const SynthQueueEntry& e) {
                auto* c = static_cast<Count*>(context);
                if (e.status == 0x90 && e.data2 != 0 && e.channel == c->channel)
                    ++*c->count;
            },
            &counting, true);
        return count;
    }

    // The interface's edits on their own thread, each under the song lock as the inspectors make them, for
    // 150 rounds: ten tracks added (the list outgrows its inline slots and moves), each set up, the kept
    // track changed, then the ten removed and deleted. At the end the kept track is unmuted and editing
    // cleared.
    std::future<void> EditTracks(Track* kept, std::atomic<bool>& editing,
                                 std::function<void(Track* track, int32 round, int32 i)> setUp,
                                 std::function<void(int32 round)> changeKept) {
        return std::async(std::launch::async, [this, kept, &editing, setUp, changeKept] {
            for (int32 round = 0; round < 150; ++round) {
                std::vector<int32> added;
                {
                    CxAutoLock guard(song.GetLock());
                    for (int32 i = 0; i < 10; ++i) {
                        Track* track = song.CreateTrack(nullptr, 0);
                        setUp(track, round, i);
                        added.push_back(track->GetId());
                    }
                    changeKept(round);
                    kept->SetMuted(round % 2 == 0);
                }
                std::this_thread::yield();
                CxAutoLock guard(song.GetLock());
                for (int32 id : added)
                    std::unique_ptr<Track>(song.RemoveTrackById(id)).reset();
            }
            CxAutoLock guard(song.GetLock());
            kept->SetMuted(false);
            editing = false;
        });
    }

    TempFolder temp;
};

TEST_F(SongPlayerTrackEditsTest, TracksChangedAndDeletedWhileBlocksRenderAreReadWholeOrNotAtAll) {
    BuildSong({"C", "F", "G", "C"});
    song.GetRoot()->tempo = 120.0f;
    song.InvalidateAll();
    Track* kept = AddTrack();
    SoundFontOn(kept, 2);
    ASSERT_TRUE(kept->AddPhrase(RootNotes({0, 256, 512, 768, 1024, 1280, 1536, 1792}, 4096), 0));

    RTAudioEngine engine;
    engine.SetFormat(48000, 480);
    SongPlayer player(&song, false, false, false);
    // Looped over the whole song, so the render plays on for as long as the edits go.
    player.Cue(0, 0, 4096, true);
    std::vector<float> mix(2 * 480);
    uint64 b = 0;
    auto block = [&] {
        player.RenderBlock(b, 480, mix.data(), nullptr, nullptr);
        player.MixAudioTracks(b, 480, mix.data());
        b += 480;
    };

    // Given an instrument each, the kept track muted every other round.
    std::atomic<bool> editing{true};
    std::future<void> edits = EditTracks(
        kept, editing, [](Track* track, int32, int32 i) { SoundFontOn(track, uint8(3 + i % 10)); },
        [](int32) {});
    std::future<int32> render = std::async(std::launch::async, [&] {
        int32 blocks = 0;
        for (; editing.load() || blocks < 100; ++blocks)
            block();
        return blocks;
    });
    ASSERT_EQ(render.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the render waited";
    edits.get();
    EXPECT_GE(render.get(), 100);
    EXPECT_EQ(song.CountTracks(), 1);

    // The kept track plays on once the edits are over: a whole pass of the song has its eight notes.
    (void)TakeNoteOns(1);
    for (int32 i = 0; i < 900; ++i)
        block();
    EXPECT_GE(TakeNoteOns(1), 8);
}

// An audio track's clips edited under the song lock while blocks mix them: a clip added over another,
// one moved out of the loop and back, one reloaded with new samples, one removed and deleted. Every
// clip sounds one value over the whole loop, so a block that reads the clips whole hears one sum of
// them in every frame; the render never waits.
TEST_F(SongPlayerTrackEditsTest, AudioClipsEditedWhileBlocksMixAreReadWholeOrNotAtAll) {
    BuildSong({"C", "F", "G", "C"});
    song.GetRoot()->tempo = 120.0f;
    song.InvalidateAll();
    Track* track = song.CreateAudioTrack();
    // Four seconds: longer than the loop of 1024 ticks (two seconds), wherever a block starts in it.
    constexpr int32 kClipFrames = 4 * 48000;
    // Filled once: the edits copy them, so the rounds spend their time on the edits themselves.
    const std::vector<float> ones(2 * size_t(kClipFrames), 1.0f), twos(ones.size(), 2.0f),
        fours(ones.size(), 4.0f);
    auto setSamples = [](Phrase* clip, const std::vector<float>& stereo) {
        clip->definition.SetAudioSamples(stereo.data(), kClipFrames);
    };
    auto addClip = [&](const std::vector<float>& stereo) {
        auto* clip = new Phrase(nullptr);
        setSamples(clip, stereo);
        clip->start = 0;
        clip->track = track;
        track->phrases.AddItem(clip, 0);
        return clip;
    };
    Phrase* first = addClip(ones);

    RTAudioEngine engine;
    engine.SetFormat(48000, 480);
    SongPlayer player(&song, false, false, false);
    player.Cue(0, 0, 1024, true);
    std::vector<float> scratch(2 * 480);
    std::vector<float> mix(2 * 480);
    uint64 b = 0;
    // The sum the block heard in every frame, or -1 when its frames differ.
    auto block = [&] {
        player.RenderBlock(b, 480, scratch.data(), nullptr, nullptr);
        std::fill(mix.begin(), mix.end(), 0.0f);
        player.MixAudioTracks(b, 480, mix.data());
        b += 480;
        for (float value : mix) {
            if (value != mix[0])
                return -1.0f;
        }
        return mix[0];
    };

    std::atomic<bool> editing{true};
    std::future<void> edits = std::async(std::launch::async, [&] {
        for (int32 round = 0; round < 200; ++round) {
            Phrase* second = nullptr;
            {
                CxAutoLock guard(song.GetLock());
                second = addClip(twos);
            }
            {
                CxAutoLock guard(song.GetLock());
                track->phrases.RemoveItem(first);
                first->start = 4096;
                track->phrases.AddItem(first);
            }
            {
                CxAutoLock guard(song.GetLock());
                setSamples(second, fours);
            }
            {
                CxAutoLock guard(song.GetLock());
                track->phrases.RemoveItem(second);
                delete second;
                track->phrases.RemoveItem(first);
                first->start = 0;
                track->phrases.AddItem(first, 0);
            }
            std::this_thread::yield();
        }
        editing = false;
    });
    std::future<std::vector<float>> render = std::async(std::launch::async, [&] {
        std::vector<float> heard;
        for (int32 blocks = 0; editing.load() || blocks < 100; ++blocks) {
            const float value = block();
            if (value != 0.0f && value != 1.0f && value != 2.0f && value != 3.0f && value != 4.0f)
                heard.push_back(value);
        }
        return heard;
    });
    ASSERT_EQ(render.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the render waited";
    edits.get();
    EXPECT_EQ(render.get(), std::vector<float>{}) << "blocks that heard part of an edit";

    // Once the edits are over the first clip alone plays.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    float last = block();
    while (last != 1.0f && std::chrono::steady_clock::now() < end)
        last = block();
    EXPECT_EQ(last, 1.0f);
}

// The MIDI clock's timer thread renders its windows while the interface changes the tracks under the
// song lock: tracks added with a channel and a port that belong together, changed together, muted and
// removed. It reads the tracks only while it holds the song, so every track it plays has the channel
// and port of one edit, and none it plays is gone.
TEST_F(SongPlayerTrackEditsTest, TheMidiClockReadsEachTrackWholeWhileTheInterfaceChangesThem) {
    BuildSong({"C", "F", "G", "C"});
    Track* kept = AddTrack();
    ASSERT_TRUE(kept->AddPhrase(RootNotes({0, 256, 512, 768}, 1024), 0));
    auto route = [](Track* track, uint8 channel) {
        track->SetMidiChannel(channel);
        track->midiPort = channel + 10;
    };
    route(kept, 1);

    RTAudioEngine engine;
    engine.SetFormat(48000, 480);
    SongPlayer player(&song, false, false, false);
    PlayerClockSong clock(player);

    std::atomic<bool> editing{true};
    std::future<void> edits = EditTracks(
        kept, editing, [&](Track* track, int32 round, int32 i) { route(track, uint8(2 + (round + i) % 15)); },
        [&](int32 round) { route(kept, uint8(1 + round % 16)); });
    struct Seen {
        int32 windows = 0;
        int32 torn = 0;
    };
    std::future<Seen> windows = std::async(std::launch::async, [&] {
        Seen seen;
        for (; editing.load() || seen.windows < 20; ++seen.windows) {
            clock.RenderRange(0, 1024);
            // Each message queued asks its track's channel and port again, as the window's do.
            for (int32 message = 0; message < 64; ++message) {
                for (int32 track = 0; track < clock.CountTracks(); ++track) {
                    if (clock.TrackInstrumentKind(track) == MidiClockSong::InstrumentKind::kMidiDevice &&
                        clock.TrackOutputPort(track) != uint32(clock.TrackMidiChannel(track)) + 10)
                        ++seen.torn;
                    (void)clock.IsTrackMuted(track);
                }
            }
            for (int32 track = 0; track < clock.CountTracks(); ++track) {
                (void)clock.TakeTrackNotesOff(track);
                clock.ResetTrackPlayback(track);
            }
        }
        return seen;
    });
    ASSERT_EQ(windows.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    edits.get();
    const Seen seen = windows.get();
    EXPECT_GE(seen.windows, 20);
    EXPECT_EQ(seen.torn, 0);

    // The last window has the kept track alone, unmuted, with its four notes.
    clock.RenderRange(0, 1024);
    ASSERT_EQ(clock.CountTracks(), 1);
    EXPECT_FALSE(clock.IsTrackMuted(0));
    EXPECT_EQ(clock.TrackOutputPort(0), uint32(clock.TrackMidiChannel(0)) + 10);
    int32 noteOns = 0;
    for (int32 i = 0; i < clock.CountTrackEvents(0); ++i)
        noteOns += clock.TrackEventAt(0, i)->kind == MIDIEventList::kNoteOn ? 1 : 0;
    EXPECT_EQ(noteOns, 4);
}

// An export's blocks may wait for the song, and so read the tracks with the song held, under which the
// interface removes and deletes them; a cue on another thread resets the tracks with the song held too.
// Neither reads a track after it is gone (AddressSanitizer and ThreadSanitizer watch).
TEST_F(SongPlayerTrackEditsTest, AnExportAndACueReadNoTrackDeletedMeanwhile) {
    BuildSong({"C", "F", "G", "C"});
    song.GetRoot()->tempo = 120.0f;
    song.InvalidateAll();
    Track* kept = AddTrack();
    SoundFontOn(kept, 2);
    ASSERT_TRUE(kept->AddPhrase(RootNotes({0, 256, 512, 768, 1024, 1280, 1536, 1792}, 4096), 0));

    RTAudioEngine engine;
    engine.SetFormat(48000, 480);
    engine.SetOffline(true);
    SongPlayer player(&song, false, false, false);
    player.Cue(0, 0, 4096, true);
    std::vector<float> mix(2 * 480);
    uint64 b = 0;

    std::atomic<bool> editing{true};
    std::future<void> edits = EditTracks(
        kept, editing,
        [](Track* track, int32 round, int32 i) {
            SoundFontOn(track, uint8(3 + i % 10));
            (void)track->AddPhrase(RootNotes({0, 128}, 512), (round + i) % 4 * 512);
        },
        [](int32) {});
    std::future<int32> render = std::async(std::launch::async, [&] {
        int32 blocks = 0;
        for (; editing.load() || blocks < 100; ++blocks, b += 480) {
            if (blocks % 40 == 39)
                player.Cue(0, 0, 4096, true);
            player.RenderBlock(b, 480, mix.data(), nullptr, nullptr);
            player.MixAudioTracks(b, 480, mix.data());
        }
        return blocks;
    });
    ASSERT_EQ(render.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    edits.get();
    EXPECT_GE(render.get(), 100);
    EXPECT_EQ(song.CountTracks(), 1);

    // The kept track plays on: a whole pass of the song has its eight notes.
    (void)TakeNoteOns(1);
    for (int32 i = 0; i < 900; ++i, b += 480)
        player.RenderBlock(b, 480, mix.data(), nullptr, nullptr);
    EXPECT_GE(TakeNoteOns(1), 8);
    engine.SetOffline(false);
}

// A block that finds the track list being changed (held here as an edit holds it) returns at once and
// plays none of the tracks; what fell due in it comes with the next block: the end of a note, and a note
// that began in it, late rather than lost.
TEST_F(SongPlayerTrackEditsTest, ABlockThatFindsTheListBeingChangedSkipsItsTracksAndOwesItsNotes) {
    BuildSong({"C", "F", "G", "C"});
    song.GetRoot()->tempo = 120.0f;
    song.InvalidateAll();
    Track* track = AddTrack();
    SoundFontOn(track, 2);
    ASSERT_TRUE(track->AddPhrase(RootNotes({0, 256, 512}, 2048), 0));

    RTAudioEngine engine;
    engine.SetFormat(48000, 480);
    SongPlayer player(&song, false, false, false);
    player.Cue(0, 0, -1, false);
    uint64 b = 0;
    std::vector<Queued> queued;
    auto blocks = [&](int32 count) {
        for (int32 i = 0; i < count; ++i, b += 480) {
            player.RenderBlock(b, 480, nullptr, nullptr, nullptr);
            for (const Queued& q : TakeQueue())
                queued.push_back(q);
        }
    };
    blocks(48);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].status, 0x90);

    // Tick 256 (sample 24,000, block 50) ends the first note and begins the second.
    std::promise<void> held;
    std::promise<void> release;
    std::thread edit([&] {
        ASSERT_TRUE(song.tracks.TryHoldForRender());
        held.set_value();
        release.get_future().wait();
        song.tracks.ReleaseForRender();
    });
    held.get_future().wait();
    std::future<void> skipped = std::async(std::launch::async, [&] { blocks(5); });
    const bool returned = skipped.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    const size_t whileHeld = queued.size();
    release.set_value();
    edit.join();
    skipped.get();
    ASSERT_TRUE(returned) << "the render waited for the track list";
    EXPECT_EQ(whileHeld, 1u);

    blocks(60);
    std::vector<Queued> ons;
    std::vector<Queued> offs;
    for (auto q = queued.begin() + 1; q != queued.end(); ++q)
        (q->status == 0x90 && q->data2 != 0 ? ons : offs).push_back(*q);
    ASSERT_FALSE(offs.empty());
    EXPECT_EQ(offs[0].time, 53u * 480) << "the first note's end, at the first block after the release";
    ASSERT_EQ(ons.size(), 2u);
    EXPECT_EQ(ons[0].time, 53u * 480) << "tick 256's note, begun late rather than lost";
    EXPECT_EQ(ons[1].time, 48000u) << "tick 512's note";
}

} // namespace
