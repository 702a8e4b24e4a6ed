/*
 * Checks a Song from several sides: its fragment tree and tick-to-time map, track ids and
 * ownership, phrases across tracks, the live-key chord, and the lock that guards track changes.
 * Each test builds its own Song, fills it through the tree builders or the track calls, and reads
 * the result back. Expected ids follow from the order of the calls, so a track call added in the
 * middle of a test shifts the numbers after it. The two threaded tests hold the song's lock on the
 * test thread while another thread calls into the same song.
 */
#include "BaseClasses/Song/Song.h"

#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxThread.h"
#include "SongTestSupport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using namespace songtest;

// Adds only a suite name. The inherited fixture resets the model settings around each test and
// keeps the harmony libraries alive while chord texts are turned into chords.
class SongObjectTest : public SongTest {};

// The main road of the composition model, end to end.
TEST_F(SongObjectTest, RepeatedPartPlaysItsCopiedChordsAndTheMapCountsTime) {
    Song song;
    SongFragment* root = song.GetRoot();
    root->tempo = 120.0f;
    root->beatsPerBar = 4;
    root->AddChild(Node("Part 1", {LineOf("", {"C", "F", "G", "C"})}));
    // This node has no children of its own: the "./" name makes it a reference to Part 1, whose
    // sections it gets when the tree is updated.
    root->AddChild(Node("./Part 1", {}));
    song.InvalidateAll();

    // Part 1 is 4 x 1024 = 4096 ticks, so the copy covers 4096 to 8192 and tick 5120 is 1024 into
    // it, where its second chord, F, begins. The level -1 asks for the deepest fragment, here a
    // section.
    SongFragment* copied = song.FragmentAt(5120, -1);
    EXPECT_EQ(root->length, 8192);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->level, SongFragment::kSectionLevel);
    EXPECT_TRUE(copied->IsReference());
    EXPECT_EQ(copied->position, 5120);
    EXPECT_EQ(copied->chord.base, 5);
    EXPECT_STREQ(copied->chord.name, Chord::ChordFromText("F").name);
    EXPECT_EQ(song.FragmentAt(5120, SongFragment::kPartLevel), root->ChildAt(1));

    // No tracks: every track plays through MIDI, so the map counts microseconds.
    EXPECT_EQ(song.GetRate(), Song::kMicrosecondRate);
    // At 120 beats a minute a beat lasts half a second, and 256 ticks are one beat: 500000
    // microseconds, or 24000 samples once the map is set to 48000.
    EXPECT_EQ(song.TickToSample(256), 500000);
    song.SetTempoMapRate(nullptr, 48000);
    EXPECT_EQ(song.TickToSample(256), 24000);
    EXPECT_EQ(song.SampleToTick(24000), 256);

    // Voice leading restarting at each line leaves each line's first chord as it was.
    root->AddChild(Node("Part 2", {LineOf("", {"Am", "Dm"}), LineOf("", {"E", "Am"})}));
    song.InvalidateAll();
    song.UpdateStructure();
    root->ApplyVoiceLeading(SongFragment::kVoiceLeadingPerLine);
    for (int32 i = 0; i < 2; ++i) {
        const SongFragment* line = root->ChildAt(2)->ChildAt(i);
        // The saved octave tells whether voice leading has touched a chord. The second chord of
        // each line must have one; the first must not, even in the second line, where a chord
        // comes before it in the part.
        EXPECT_EQ(line->ChildAt(0)->chord.savedoctave, Chord::kNothingSaved) << i;
        EXPECT_NE(line->ChildAt(1)->chord.savedoctave, Chord::kNothingSaved) << i;
    }
    EXPECT_EQ(root->voiceLeadingMode, SongFragment::kVoiceLeadingPerLine);

    // Unnamed parts are named by their place.
    Song unnamed;
    for (int32 i = 0; i < 3; ++i)
        unnamed.GetRoot()->AddChild(Node("", {LineOf("", {"C"})}));
    unnamed.UpdateStructure();
    EXPECT_STREQ(unnamed.GetRoot()->ChildAt(0)->GetName(), "Part 1");
    EXPECT_STREQ(unnamed.GetRoot()->ChildAt(1)->GetName(), "Part 2");
    EXPECT_STREQ(unnamed.GetRoot()->ChildAt(2)->GetName(), "Part 3");
}

TEST_F(SongObjectTest, NewSongAndTrackIds) {
    Song song;
    EXPECT_EQ(song.CountTracks(), 0);
    EXPECT_STREQ(song.GetRoot()->GetName(), "Composition");
    EXPECT_EQ(song.GetRoot()->CountChildren(), 0);
    EXPECT_EQ(song.GetRoot()->chordNotation, 0);
    EXPECT_EQ(song.GetRoot()->voiceLeadingMode, 0);
    EXPECT_STREQ(song.GetComposer(), "Composer Name");
    EXPECT_STREQ(song.globalEnvelope.GetName(), "Global Phrase Envelope");
    EXPECT_EQ(song.globalEnvelope.parameterCount, 1);
    EXPECT_EQ(song.globalEnvelope.definitions[0].label, "Envelope Segments");
    EXPECT_EQ(song.globalEnvelope.GetValueAt(0, 5000), 72.0f);

    // Ids start at 1 and come from nextTrackId, which stands at 3 after these two calls.
    Track* first = song.CreateTrack(nullptr, 0);
    Track* second = song.CreateTrack(nullptr, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetId(), 1);
    EXPECT_EQ(second->GetId(), 2);
    EXPECT_EQ(first->GetName(), "{preset}");
    EXPECT_EQ(first->GetSong(), &song);

    // A track that arrives with a positive id keeps it and leaves nextTrackId alone, so two tracks
    // can share the id 7 for a while. The -5 below is no usable id and is replaced by the next
    // one, 3.
    Track* seven = new Track(7, nullptr, nullptr, false);
    song.AddTrack(seven);
    EXPECT_EQ(seven->GetId(), 7);
    EXPECT_EQ(song.nextTrackId, 3);
    Track* repeated = new Track(7, nullptr, nullptr, false);
    song.AddTrack(repeated);
    Track* negative = new Track(-5, nullptr, nullptr, false);
    song.AddTrack(negative);
    EXPECT_EQ(negative->GetId(), 3);
    // The earlier track in the list keeps a shared id. The later one takes the next free number,
    // 4, since 3 went to the negative track.
    song.EnsureUniqueTrackIds();
    EXPECT_EQ(seven->GetId(), 7);
    EXPECT_EQ(repeated->GetId(), 4);

    EXPECT_EQ(song.TrackAt(-1), nullptr);
    EXPECT_EQ(song.TrackAt(song.CountTracks()), nullptr);
    EXPECT_EQ(song.MidiInputTrackAt(0), nullptr);
    second->SetMidiInputEnabled(true);
    seven->SetMidiInputEnabled(true);
    // The index counts only tracks with MIDI input enabled: second is 0 and seven is 1, though
    // seven stands at 2 in the track list.
    EXPECT_EQ(song.MidiInputTrackAt(1), seven);
    song.ClearMidiInputTrack();
    EXPECT_EQ(song.MidiInputTrackAt(0), nullptr);

    // Removing hands the track to the caller, the first of two with one id only.
    repeated->SetId(1);
    std::unique_ptr<Track> removed(song.RemoveTrackById(1));
    EXPECT_EQ(removed.get(), first);
    EXPECT_EQ(song.FindTrackById(1), repeated);
    EXPECT_EQ(song.RemoveTrackById(99), nullptr);

    // A replacement takes the old track's place; the old one is the caller's.
    Track* replacement = new Track(-1, nullptr, nullptr, false);
    song.ReplaceTrack(second, replacement);
    std::unique_ptr<Track> old(second);
    EXPECT_EQ(song.TrackAt(0), replacement);
    // The -1 is replaced as in AddTrack, and 4 was the last id given out, so the replacement gets
    // 5 and not the id of the track it displaces.
    EXPECT_EQ(replacement->GetId(), 5);
}

TEST_F(SongObjectTest, MidiOnlyAndAlternateHeights) {
    Song song;
    // The playback preview track joins the list directly: AddTrack would give it a regular id.
    Track* preview = new Track(Track::kPreviewTrackId, nullptr, &song, false);
    preview->SetInstrumentKind(2);
    song.tracks.AddItem(preview);
    // The preview track has instrument kind 2, which turns the answer to false when a regular
    // track has it below. Under the preview id it is left out of the question.
    EXPECT_TRUE(song.IsMidiOnly());
    Track* track = song.CreateTrack(nullptr, 0);
    EXPECT_TRUE(song.IsMidiOnly());
    track->SetInstrumentKind(2);
    EXPECT_FALSE(song.IsMidiOnly());
    song.InvalidateAll();
    song.UpdateStructure();
    EXPECT_EQ(song.GetRate(), Song::EngineSampleRate());

    track->alternateHeight = 90;
    song.SetAlternateTrackHeights(true);
    EXPECT_EQ(track->height, 90);
    song.SetAlternateTrackHeights(false);
    EXPECT_EQ(track->height, Track::kDefaultRowHeight);

    track->SetNoteViewFlag(true);
    preview->SetNoteViewFlag(true);
    preview->SetKind(Track::kDrumTrack);
    // Both tracks carry the note view flag, yet only the regular one is counted.
    EXPECT_EQ(song.CountNoteViewTracks(), 1);
}

TEST_F(SongObjectTest, PhrasesOverAllTracks) {
    Song song;
    Track* first = song.CreateTrack(nullptr, 0);
    Track* second = song.CreateTrack(nullptr, 0);
    Phrase* a = new Phrase(nullptr);
    Phrase* b = new Phrase(nullptr);
    Phrase* c = new Phrase(nullptr);
    a->id = 10;
    b->id = 11;
    // Shares its id with b on purpose: the lookup below must return the first match in track and
    // phrase order, which is b.
    c->id = 11;
    first->phrases.AddItem(a);
    second->phrases.AddItem(b);
    second->phrases.AddItem(c);
    Phrase outside(nullptr);

    EXPECT_TRUE(song.ContainsPhrase(c));
    EXPECT_FALSE(song.ContainsPhrase(&outside));
    EXPECT_EQ(song.FindPhraseById(11), b);
    EXPECT_EQ(song.FindPhraseById(12), nullptr);
    EXPECT_EQ(second->TrackPhraseAt(1), c);
    EXPECT_EQ(second->TrackPhraseAt(2), nullptr);

    a->selected = b->selected = c->selected = true;
    EXPECT_EQ(song.DeselectPhrasesExcept(first), 2);
    EXPECT_TRUE(a->selected);
    // The result counts phrases that were really deselected. b and c were cleared by the call
    // before, so only a is left to count.
    EXPECT_EQ(song.DeselectPhrasesExcept(nullptr), 1);
    EXPECT_FALSE(a->selected);
}

TEST_F(SongObjectTest, RenamingTheSongRenamesTheRootWithinItsField) {
    Song song;
    song.SetName("Night Song");
    EXPECT_STREQ(song.GetRoot()->GetName(), "Night Song");
    const std::string longName(300, 'x');
    song.SetName(longName.c_str());
    EXPECT_EQ(std::string(song.GetName()), longName);
    // The song keeps all 300 characters, while the root's name is a fixed field: it is cut to
    // kNameSize - 1 characters, which leaves room for the terminating zero.
    EXPECT_EQ(std::strlen(song.GetRoot()->GetName()), size_t(SongFragment::kNameSize - 1));
}

TEST_F(SongObjectTest, ChordOverrideTakesTheHeldKeys) {
    Song song;
    Chord chord = Chord::ChordFromText("C");
    // No key table is set yet. That gives an empty chord, the same as a table in which no key is
    // down.
    song.ChordOverride(&chord);
    EXPECT_EQ(chord.notecount, 0);
    uint8 keys[128] = {};
    // The song keeps the pointer, so keys pressed in this array later are seen without setting it
    // again.
    song.liveKeys = keys;
    chord = Chord::ChordFromText("C");
    song.ChordOverride(&chord);
    EXPECT_EQ(chord.notecount, 0);
    keys[62] = keys[65] = keys[69] = 1;
    song.ChordOverride(&chord);
    // The lowest held key gives the base: 62 modulo 12 is 2, a D. Notes are counted from it, so
    // key 65 becomes 65 - 62 = 3, the minor third.
    EXPECT_EQ(chord.base, 2);
    EXPECT_EQ(chord.notecount, 3);
    EXPECT_EQ(chord.notes[1], 3);
    EXPECT_STREQ(chord.name, Chord::ChordFromText("Dm").name);
}

// Waits up to a second for the flag; false when it stayed clear.
bool WaitFor(std::mutex& mutex, std::condition_variable& changed, const bool& flag,
             std::chrono::milliseconds limit = std::chrono::milliseconds(1000)) {
    std::unique_lock<std::mutex> hold(mutex);
    // The flag is taken by reference and read again under the mutex at each wake-up, so neither a
    // spurious wake-up nor a notification sent before the wait began gives a wrong answer.
    return changed.wait_for(hold, limit, [&flag] { return flag; });
}

TEST_F(SongObjectTest, SongLockWaitsForItsHolder) {
    Song song;
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    Track* created = nullptr;
    // Declared outside the block so that it can be joined after the guard has let go of the song's
    // lock. Joining while the guard is held would wait forever.
    std::thread other;
    {
        CxAutoLock guard(song.GetLock());
        ASSERT_TRUE(guard.IsLocked());
        other = std::thread([&] {
            // The call is made before the test's own mutex is taken. Blocking on the song's lock
            // with that mutex held would keep WaitFor from ever returning.
            Track* track = song.CreateTrack(nullptr, 0);
            std::lock_guard<std::mutex> hold(mutex);
            created = track;
            done = true;
            changed.notify_all();
        });
        // The other thread waits while this one holds the lock; a short look is enough to see it has not
        // returned, and the lock is released before it can.
        EXPECT_FALSE(WaitFor(mutex, changed, done, std::chrono::milliseconds(50)));
    }
    EXPECT_TRUE(WaitFor(mutex, changed, done));
    other.join();
    EXPECT_NE(created, nullptr);
    EXPECT_EQ(song.CountTracks(), 1);
}

TEST_F(SongObjectTest, OtherThreadsReturnAtOnceOnceTheDestructorBegan) {
    Song* song = new Song();
    SongFragment* root = song->GetRoot();
    root->AddChild(Node("Part 1", {LineOf("", {"C"})}));
    // The lock is part of the song, so this reference is good only while the destructor is still
    // held up by the guard below.
    CxLock& lock = song->GetLock();
    std::thread destroyer;
    {
        CxAutoLock guard(lock);
        ASSERT_TRUE(guard.IsLocked());
        destroyer = std::thread([song] { delete song; });
        // The destructor restricts the lock, then waits for this holder.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Deleting starts on another thread at a time of its own, so the test polls until the lock
        // names an exclusive thread. The deadline turns a destructor that never gets there into a
        // failed assertion instead of a hang.
        while (lock.ExclusiveThread() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_NE(lock.ExclusiveThread(), 0u);
        // Starts as a non-null value that is never dereferenced, so the null expected below can
        // only have come from the refused call.
        Track* created = reinterpret_cast<Track*>(1);
        Track* removed = reinterpret_cast<Track*>(1);
        std::thread caller([&] {
            created = song->CreateTrack(nullptr, 0);
            removed = song->RemoveTrackById(1);
            song->AddTrack(nullptr);
        });
        // Joined while the guard still holds the lock: the join ends only because the calls are
        // refused at once. If one of them waited for the lock, the test would hang here.
        caller.join();
        EXPECT_EQ(created, nullptr);
        EXPECT_EQ(removed, nullptr);
        EXPECT_EQ(song->CountTracks(), 0);
        // Even the holder's own locked calls are refused while another thread destroys the song.
        EXPECT_EQ(song->CreateTrack(nullptr, 0), nullptr);
    }
    // The guard has to be gone first, since the destructor waits for it. From here on neither the
    // song nor its lock may be touched.
    destroyer.join();
}

} // namespace
