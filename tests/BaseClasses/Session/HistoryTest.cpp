#include "BaseClasses/Session/History.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/ScrambleBuffer.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/ApplicationKit/UserNotifier.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "support/TempFolder.h"
#include "support/WaitSeconds.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int64 kSecond = 1000000;

std::vector<uint8> FileBytes(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::vector<uint8>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The ids of the history's versions in list order.
std::vector<int32> Ids(History& history) {
    std::vector<int32> ids;
    for (int32 n = 0; n < history.CountVersions(); ++n) {
        int32 id = 0;
        history.GetVersionInfo(n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &id,
                               nullptr);
        ids.push_back(id);
    }
    return ids;
}

int32 FlagsOf(const std::string& indexPath, int32 id) {
    std::vector<HistoryEntry> entries;
    const std::vector<uint8> bytes = FileBytes(indexPath);
    if (!History::ParseIndex(bytes.data(), bytes.size(), entries))
        return -1;
    for (const HistoryEntry& entry : entries) {
        if (&entry != &entries[0] && entry.id == id)
            return entry.flags;
    }
    return -1;
}

// Three tracks of three phrases with 5 + phrase + track notes each (the middle one with a flattened note),
// then a phrase without notes; a ghost of the first phrase on the second track.
void BuildTracksOfNotes(Song& song) {
    songtest::Build(
        song,
        {songtest::Node("Part", {songtest::LineOf("Line", {"C", "Am", "F", "G", "C", "Am", "F", "G"})})});
    for (int32 t = 0; t < 3; ++t) {
        Track* track = song.CreateTrack(nullptr, t == 2 ? Track::kDrumTrack : 0);
        ASSERT_NE(track, nullptr);
        for (int32 p = 0; p < 3; ++p) {
            auto* phrase = new Phrase(nullptr);
            phrase->SetLength(1024);
            for (int32 n = 0; n < 5 + p + t; ++n) {
                PhraseNote note(n * 128, 96, 48 + n + t, 90 + n);
                note.noteflags = n % 2 == 0 ? PhraseNote::kChordNote : PhraseNote::kAbsolute;
                note.noteindex = int8(n % 3);
                phrase->definition.AddNote(note);
            }
            if (p == 1)
                phrase->flattened.AddNote(PhraseNote(0, 64, 60 + t, 100));
            ASSERT_TRUE(track->AddPhrase(phrase, p * 1024));
        }
        // A phrase without notes between ones with them.
        auto* empty = new Phrase(nullptr);
        empty->SetLength(512);
        ASSERT_TRUE(track->AddPhrase(empty, 3 * 1024));
    }
    // A linked phrase writes no notes of its own.
    auto* ghost = new Phrase(nullptr);
    ghost->SetLength(1024);
    ghost->source = song.TrackAt(0)->TrackPhraseAt(0);
    ASSERT_TRUE(song.TrackAt(1)->AddPhrase(ghost, 4 * 1024));
}

class HistoryTest : public songtest::SongTest {
protected:
    void SetUp() override {
        SongTest::SetUp();
        if (const char* zone = std::getenv("TZ"))
            mZone = zone;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        settings = folder.Path() + "/Settings";
        ::mkdir(settings.c_str(), 0755);
        composition = folder.Path() + "/Song.qvCOMP";
    }
    void TearDown() override {
        if (mZone.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", mZone.c_str(), 1);
        ::tzset();
        SetFileReplaceFunction(nullptr);
        SongTest::TearDown();
    }

    void Prepare(History& history, const char* path) {
        history.SetSettingsFolder(settings.c_str());
        history.Open(path);
    }

    // One edit: the song takes the name, and a version is stored a second later.
    void Edit(History& history, const char* name, const char* description = nullptr, int64 step = kSecond) {
        song.SetName(name);
        clock.Advance(step);
        history.AddVersion(description != nullptr ? description : name, &song);
    }

    std::string NameAfterGoTo(History& history, int32 id) {
        Song target;
        if (history.GoToVersion(id, &target) != 0)
            return "(failed)";
        return target.GetName();
    }

    TempFolder folder;
    CxManualClock clock;
    std::string settings;
    std::string composition;
    std::string mZone;
    Song song;
};

TEST_F(HistoryTest, FiftyTwoLinearVersionsKeepFiftyOneAndTheIndexMatchesItsGolden) {
    History history;
    Prepare(history, composition.c_str());
    for (int32 i = 1; i <= 52; ++i)
        Edit(history, ("v" + std::to_string(i)).c_str(), ("Edit " + std::to_string(i)).c_str());
    history.Write();

    ASSERT_EQ(history.CountVersions(), 51);
    EXPECT_EQ(Ids(history).front(), 2);
    EXPECT_EQ(history.CurrentVersionId(), 52);
    EXPECT_FALSE(Exists(history.HistoryFolder() + "/1"));
    EXPECT_TRUE(Exists(history.HistoryFolder() + "/2"));
    EXPECT_TRUE(Exists(history.HistoryFolder() + "/52"));
    EXPECT_EQ(history.PreviousVersion(2), -1);

    const std::vector<uint8> index = FileBytes(history.IndexPath());
    ASSERT_EQ(index.size(), 52u * History::kEntrySize);
    const std::string golden = std::string(VELLATONE_TEST_DATA) + "/Libraries/HistoryIndex52";
    if (std::getenv("VELLATONE_WRITE_GOLDEN") != nullptr)
        WriteFileAtomically(golden.c_str(), index.data(), index.size());
    EXPECT_EQ(index, FileBytes(golden));
}

TEST_F(HistoryTest, AFirstVersionStartsTheListAndCannotBeUndone) {
    History history;
    Prepare(history, nullptr);
    EXPECT_EQ(history.CurrentVersionId(), 0);
    Edit(history, "one");
    EXPECT_EQ(history.CurrentVersionId(), 1);
    EXPECT_EQ(history.LastVersionId(), 1);
    int32 branch = -1;
    history.GetVersionInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           &branch);
    EXPECT_EQ(branch, 0);
    Song target;
    EXPECT_EQ(history.Undo(&target), -1);
    EXPECT_EQ(history.Redo(&target), -1);
    EXPECT_EQ(history.CurrentVersionId(), 1);
}

TEST_F(HistoryTest, SimpleListDiscardsTheUndoneVersionsOnANewEdit) {
    History history;
    Prepare(history, composition.c_str());
    for (const char* name : {"v1", "v2", "v3", "v4", "v5"})
        Edit(history, name, name, 11 * kSecond);
    Song target;
    ASSERT_EQ(history.Undo(&target), 0);
    ASSERT_EQ(history.Undo(&target), 0);
    EXPECT_STREQ(target.GetName(), "v3");
    EXPECT_EQ(history.CurrentVersionId(), 3);
    Song forward;
    ASSERT_EQ(history.Redo(&forward), 0);
    EXPECT_STREQ(forward.GetName(), "v4");
    ASSERT_EQ(history.Undo(&target), 0);

    Edit(history, "v6", "v6", 11 * kSecond);
    EXPECT_EQ(Ids(history), (std::vector<int32>{1, 2, 3, 6}));
    EXPECT_EQ(history.PreviousVersion(6), 3);
    EXPECT_FALSE(Exists(history.HistoryFolder() + "/4"));
    EXPECT_FALSE(Exists(history.HistoryFolder() + "/5"));
    EXPECT_EQ(NameAfterGoTo(history, 6), "v6");
}

TEST_F(HistoryTest, VersionTreeStartsABranchAndKeepsTheOlderLine) {
    History history;
    const int32 tree = 1;
    history.AttachComplexity(&tree);
    Prepare(history, composition.c_str());
    for (const char* name : {"v1", "v2", "v3", "v4", "v5"})
        Edit(history, name);
    Song target;
    ASSERT_EQ(history.Undo(&target), 0);
    ASSERT_EQ(history.Undo(&target), 0);
    Edit(history, "b6");

    EXPECT_EQ(Ids(history), (std::vector<int32>{1, 2, 3, 4, 5, 6}));
    int32 branch = 0;
    history.GetVersionInfo(5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           &branch);
    EXPECT_EQ(branch, 3);
    // A branch version reaches the disk at once.
    EXPECT_EQ(FlagsOf(history.IndexPath(), 6), HistoryEntry::kBranchStart);
    Edit(history, "b7");
    EXPECT_EQ(history.PreviousVersion(7), 6);
    EXPECT_EQ(history.NextVersion(6), 7);

    ASSERT_EQ(history.Undo(&target), 0);
    ASSERT_EQ(history.Undo(&target), 0);
    EXPECT_EQ(history.CurrentVersionId(), 3);
    ASSERT_EQ(history.Redo(&target), 0);
    EXPECT_EQ(history.CurrentVersionId(), 4);
    EXPECT_STREQ(target.GetName(), "v4");
    // The older line ends at 5: the branch's versions carry the fork point's id.
    EXPECT_EQ(history.NextVersion(5), -1);
}

TEST_F(HistoryTest, VersionsSurviveARestart) {
    {
        History history;
        Prepare(history, composition.c_str());
        for (const char* name : {"v1", "v2", "v3"})
            Edit(history, name);
        EXPECT_NE(history.ReadLastSession(), nullptr);
        // Pending versions are written when the history is closed.
        history.Close();
        EXPECT_EQ(history.ReadLastSession(), nullptr);
    }
    History restarted;
    Prepare(restarted, composition.c_str());
    ASSERT_EQ(Ids(restarted), (std::vector<int32>{1, 2, 3}));
    EXPECT_EQ(restarted.CurrentVersionId(), 3);
    ASSERT_NE(restarted.ReadLastSession(), nullptr);
    EXPECT_EQ(std::string(restarted.ReadLastSession()), composition);
    EXPECT_EQ(NameAfterGoTo(restarted, 2), "v2");
    Edit(restarted, "v4");
    EXPECT_EQ(restarted.CurrentVersionId(), 4);
    EXPECT_EQ(restarted.PreviousVersion(4), 2);
}

// A composition stored under a new name takes its versions along, from memory (untitled) or from the
// old file's history, which stays as it was; a restart opens them beside the new file.
TEST_F(HistoryTest, VersionsFollowTheCompositionToANewName) {
    const std::string renamed = folder.Path() + "/Renamed.qvCOMP";
    const std::string later = folder.Path() + "/Later.qvCOMP";
    {
        History history;
        Prepare(history, nullptr);
        for (const char* name : {"v1", "v2"})
            Edit(history, name);
        history.MoveTo(renamed.c_str());
        EXPECT_FALSE(history.IsMemoryOnly());
        Edit(history, "v3");
        history.Write();
        // Written to disk, then moved again: the images come back from the old folder.
        history.MoveTo(later.c_str());
        Edit(history, "v4");
        history.MoveTo(nullptr);
        EXPECT_FALSE(history.IsMemoryOnly());
        history.Close();
    }
    History reopened;
    Prepare(reopened, later.c_str());
    ASSERT_EQ(Ids(reopened), (std::vector<int32>{1, 2, 3, 4}));
    EXPECT_EQ(NameAfterGoTo(reopened, 1), "v1");
    EXPECT_EQ(NameAfterGoTo(reopened, 3), "v3");
    History old;
    Prepare(old, renamed.c_str());
    EXPECT_EQ(Ids(old), (std::vector<int32>{1, 2, 3}));
    EXPECT_EQ(NameAfterGoTo(old, 2), "v2");
}

// Another thread records steps while this one asks for the current version and the newest one's
// description: the answers come from the list under its lock, as copies, whole and in order.
TEST_F(HistoryTest, AskingWhileAnotherThreadRecordsSeesWholeVersions) {
    ScopedModelSetting keepAll(ModelSetting::kHistoryKeepLastNEntries, 1000);
    History history;
    Prepare(history, nullptr);
    constexpr int32 kSteps = 200;
    std::atomic<bool> recorded{false};
    std::thread recorder([&] {
        Song edited;
        for (int32 i = 1; i <= kSteps; ++i) {
            const std::string text = "Step " + std::to_string(i);
            edited.SetName(text.c_str());
            history.AddVersion(text.c_str(), &edited);
        }
        recorded.store(true);
    });
    int32 lastId = -1;
    bool ordered = true, whole = true;
    while (!recorded.load()) {
        const int32 id = history.CurrentVersionId();
        ordered = ordered && id >= lastId;
        lastId = id;
        const int32 count = history.CountVersions();
        std::string text;
        int32 versionId = 0;
        if (count > 0 && history.GetVersionInfo(count - 1, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, &text, &versionId, nullptr) == 0)
            whole = whole && text == "Step " + std::to_string(versionId);
    }
    recorder.join();
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(whole);
    EXPECT_EQ(history.CountVersions(), kSteps);
    EXPECT_EQ(history.CurrentVersionId(), kSteps);
}

TEST_F(HistoryTest, ACapturedStepHoldsTheStateItNamesAndStaysWithItsComposition) {
    const std::string other = folder.Path() + "/Other.qvCOMP";
    {
        History history;
        Prepare(history, composition.c_str());
        Edit(history, "v1");
        // Taken now, stored later: edits in between are not in it.
        song.SetName("v2");
        history.CaptureVersion("Named v2", &song);
        song.SetName("v3");
        EXPECT_TRUE(history.HasPendingSteps());
        history.StorePending();
        EXPECT_FALSE(history.HasPendingSteps());
        ASSERT_EQ(Ids(history), (std::vector<int32>{1, 2}));
        std::string description;
        history.GetVersionInfo(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &description, nullptr,
                               nullptr);
        EXPECT_EQ(description, "Named v2");
        EXPECT_EQ(NameAfterGoTo(history, 2), "v2");

        // A query stores what waits, so "changed since saved" and undo see the step at once.
        history.CaptureVersion("Named v3", &song);
        EXPECT_EQ(history.CurrentVersionId(), 3);
        Song undone;
        ASSERT_EQ(history.Undo(&undone), 0);
        EXPECT_EQ(undone.GetName(), std::string("v2"));

        // Another composition opened before the store: the step goes into the history it was taken for.
        song.SetName("v4");
        history.CaptureVersion("Named v4", &song);
        history.Open(other.c_str());
        EXPECT_EQ(history.CountVersions(), 0);
        history.Close();
    }
    History reopened;
    Prepare(reopened, composition.c_str());
    // The undo made 2 current, so the simple list replaced 3 by the new step.
    ASSERT_EQ(Ids(reopened), (std::vector<int32>{1, 2, 4}));
    EXPECT_EQ(NameAfterGoTo(reopened, 4), "v4");
}

// The window hands the storing to the history's thread: the steps reach the list and the disk in the
// order taken, with the state each named, while the composition goes on changing.
TEST_F(HistoryTest, StepsStoredInTheBackgroundKeepTheirOrderAndTheirState) {
    {
        History history;
        Prepare(history, composition.c_str());
        Edit(history, "v1");
        for (const char* name : {"v2", "v3", "v4"}) {
            song.SetName(name);
            clock.Advance(kSecond);
            history.CaptureVersion(name, &song);
            history.StoreInBackground();
        }
        song.SetName("changed after");
        // Nothing here stores: the pending steps leave only through the history's own thread.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (history.HasPendingSteps() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_FALSE(history.HasPendingSteps());
        ASSERT_EQ(Ids(history), (std::vector<int32>{1, 2, 3, 4}));
        EXPECT_EQ(NameAfterGoTo(history, 3), "v3");
        history.Close();
    }
    History reopened;
    Prepare(reopened, composition.c_str());
    ASSERT_EQ(Ids(reopened), (std::vector<int32>{1, 2, 3, 4}));
    EXPECT_EQ(NameAfterGoTo(reopened, 4), "v4");
}

// A long composition's step writes its note records on the history's thread: what is stored is byte for
// byte the image the composition writes itself, nested note lists and phrases linked to others included,
// and undo brings back exactly the version before.
TEST_F(HistoryTest, AVersionStoredInTheBackgroundIsTheCompositionsOwnImage) {
    BuildTracksOfNotes(song);
    ASSERT_FALSE(HasFatalFailure());
    Phrase* shown = song.TrackAt(0)->TrackPhraseAt(0);

    const auto image = [this] {
        CxBuffer buffer;
        EXPECT_EQ(song.Write(buffer), 0);
        return std::vector<uint8>(buffer.buffer, buffer.buffer + buffer.offset);
    };
    const auto stored = [](History& history, int32 id) {
        std::vector<uint8> bytes = FileBytes(history.HistoryFolder() + "/" + std::to_string(id));
        if (!bytes.empty())
            ScrambleBuffer(bytes.data(), uint32(bytes.size()));
        return bytes;
    };
    const auto awaitStored = [](History& history) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (history.HasPendingSteps() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return !history.HasPendingSteps();
    };

    History history;
    Prepare(history, composition.c_str());
    history.AddVersion("Composition opened", &song);
    std::vector<std::vector<uint8>> images = {image()};
    const std::vector<std::function<void()>> edits = {
        [&] { song.TrackAt(1)->SetMuted(true); },
        [&] {
            Phrase* moved = song.TrackAt(2)->TrackPhraseAt(1);
            song.TrackAt(2)->RemovePhrase(moved, false, false);
            EXPECT_TRUE(song.TrackAt(2)->AddPhrase(moved, 5 * 1024));
        },
        [&] { shown->definition.notes[2].notelength = 333; },
    };
    for (const auto& edit : edits) {
        clock.Advance(kSecond);
        song.GetLock().Lock();
        edit();
        history.CaptureVersion("Edited", &song);
        song.GetLock().Unlock();
        images.push_back(image());
        history.StoreInBackground();
        // The composition changes at once after the step; the stored version does not.
        song.SetName("changed after the step");
        ASSERT_TRUE(awaitStored(history));
        song.SetName("");
    }
    history.Write();
    ASSERT_EQ(Ids(history), (std::vector<int32>{1, 2, 3, 4}));
    for (int32 id = 1; id <= 4; ++id) {
        SCOPED_TRACE(id);
        ASSERT_GT(images[size_t(id - 1)].size(), 1000u);
        EXPECT_EQ(stored(history, id), images[size_t(id - 1)]);
    }

    // Undo reads the version before into a new composition: the composition that image reads into.
    Song undone;
    ASSERT_EQ(history.Undo(&undone), 0);
    Song expected;
    CxBuffer before(images[2].data(), int32(images[2].size()));
    ASSERT_EQ(expected.Read(before), 0);
    CxBuffer undoneImage, expectedImage;
    ASSERT_EQ(undone.Write(undoneImage), 0);
    ASSERT_EQ(expected.Write(expectedImage), 0);
    EXPECT_EQ(std::vector<uint8>(undoneImage.buffer, undoneImage.buffer + undoneImage.offset),
              std::vector<uint8>(expectedImage.buffer, expectedImage.buffer + expectedImage.offset));
    EXPECT_TRUE(undone.TrackAt(1)->GetMuteFlag());
    bool moved = false;
    for (int32 i = 0; i < undone.TrackAt(2)->TrackPhraseCount(); ++i)
        moved = moved || undone.TrackAt(2)->TrackPhraseAt(i)->start == 5 * 1024;
    EXPECT_TRUE(moved) << "the version before the last edit has the phrase moved";
    EXPECT_EQ(history.CurrentVersionId(), 3);
    history.Close();
}

// A rhythm generator's pattern: four notes a beat apart.
void FourOnsets(GeneratorDescriptor*, const ProcessTarget& target, const uint32*, const int64*) {
    PhraseDefinition& definition = target.phrase->definition;
    definition.ClearNotes();
    for (int32 tick = 0; tick < 1024; tick += 256)
        definition.AddNote(PhraseNote(tick, 200, 62, 80));
}

int64 CountWrittenNotes(const Song& song) {
    int64 notes = 0;
    for (int32 t = 0; t < song.CountTracks(); ++t) {
        const Track* track = song.TrackAt(t);
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
            const Phrase* phrase = track->TrackPhraseAt(i);
            if (phrase->source == nullptr)
                notes += phrase->definition.CountNotes() + phrase->flattened.CountNotes();
        }
    }
    return notes;
}

// A version copies the note lists changed since the version before and shares the others' copies: every
// way a list changes (its accessors, the pointers const queries hand out, the count set in place, a copy
// or exchange of as many notes, a generator, an undo, phrases adopted from elsewhere) is copied, and each
// version's data file holds the composition's own image.
TEST_F(HistoryTest, AVersionCopiesTheNoteListsChangedSinceTheLastAndSharesTheRest) {
    BuildTracksOfNotes(song);
    ASSERT_FALSE(HasFatalFailure());
    Phrase* first = song.TrackAt(0)->TrackPhraseAt(0);  // 5 notes
    Phrase* second = song.TrackAt(0)->TrackPhraseAt(1); // 6 notes and a flattened one
    Phrase* third = song.TrackAt(1)->TrackPhraseAt(0);  // 6 notes
    first->definition.SelectNote(1);

    const auto image = [this] {
        CxBuffer buffer;
        EXPECT_EQ(song.Write(buffer), 0);
        return std::vector<uint8>(buffer.buffer, buffer.buffer + buffer.offset);
    };
    History history;
    Prepare(history, composition.c_str());
    history.AddVersion("Composition opened", &song);
    EXPECT_EQ(history.LastCapturedNoteCopies(), CountWrittenNotes(song));

    // Read from another composition's image, as an import's phrases come.
    Song other;
    {
        CxBuffer buffer;
        ASSERT_EQ(song.Write(buffer), 0);
        CxBuffer in(buffer.buffer, buffer.offset);
        ASSERT_EQ(other.Read(in), 0);
    }
    constexpr int64 kEvery = -1;
    struct Case {
        const char* name;
        std::function<void()> edit;
        int64 copied; // kEvery: every note written
    };
    const Case cases[] = {
        {"nothing", [] {}, 0},
        {"a track muted", [&] { song.TrackAt(1)->SetMuted(true); }, 0},
        {"a controller lane's point",
         [&] {
             MidiControllerLane* lane = song.TrackAt(2)->CreateControllerLane(7, 100, "Volume", 0xB0, 2);
             ASSERT_NE(lane, nullptr);
             lane->AddPoint(256, 0.5f, nullptr, 0);
         },
         0},
        {"a phrase moved",
         [&] {
             Phrase* moved = song.TrackAt(2)->TrackPhraseAt(1);
             song.TrackAt(2)->RemovePhrase(moved, false, false);
             ASSERT_TRUE(song.TrackAt(2)->AddPhrase(moved, 5 * 1024));
         },
         0},
        {"a note's field through the list", [&] { first->definition.notes[2].notelength = 333; }, 5},
        {"a note through NoteAt", [&] { first->definition.NoteAt(3).velocity = 0.25f; }, 5},
        {"every note through a loop",
         [&] {
             for (PhraseNote& note : second->definition.notes)
                 note.startbeat += 8;
         },
         6},
        {"a note inserted", [&] { first->definition.InsertNote(PhraseNote(900, 50, 70, 90), false); }, 6},
        {"a note removed", [&] { first->definition.RemoveNote(0); }, 5},
        {"the count cut in place", [&] { first->definition.notes.count = 4; }, 4},
        {"the count set back in place", [&] { first->definition.notes.count = 5; }, 5},
        {"the flattened notes", [&] { second->flattened.NoteAt(0).notelength = 77; }, 1},
        {"a copy of as many other notes", [&] { second->definition.notes.CopyFrom(third->definition.notes); },
         6},
        {"two lists of as many notes exchanged",
         [&] {
             third->definition.notes[0].notelength = 5;
             std::swap(second->definition.notes, third->definition.notes);
         },
         12},
        {"a selected note written through the listed pointer",
         [&] {
             const PhraseDefinition& seen = first->definition;
             CxList selected;
             ASSERT_EQ(seen.ListSelected(&selected), 1);
             static_cast<PhraseNote*>(selected.ItemAt(0))->notelength = 11;
         },
         5},
        {"an onset's note written through the listed pointer",
         [&] {
             const PhraseDefinition& seen = third->definition;
             CxList onset;
             seen.ListNotesAtOnset(onset, 0);
             ASSERT_GT(onset.CountItems(), 0);
             static_cast<PhraseNote*>(onset.ItemAt(0))->notelength = 13;
         },
         6},
        {"a rhythm generated into a definition",
         [&] {
             Phrase generated(nullptr);
             generated.SetLength(1024);
             generated.definition.flags = PhraseDefinition::kGenerated;
             generated.definition.rgenerator = std::make_unique<GeneratorDescriptor>();
             generated.definition.rgenerator->process = FourOnsets;
             generated.definition.rgenerator->length = 4;
             const uint32 codes[] = {kContextSignature, 0};
             const int64 values[] = {4, 0};
             generated.RunRhythmGenerator(codes, values, &third->definition);
             third->definition.DetachGenerator();
             ASSERT_EQ(third->definition.CountNotes(), 4);
         },
         4},
        {"a phrase's chord and scale and a section's chord changed",
         [&] {
             first->chord.base = 5;
             first->usechord = 1;
             first->scale.base = 7;
             SongFragment* section = song.FragmentAt(2 * 1024, -1);
             ASSERT_NE(section, nullptr);
             section->chord.base = 9;
             section->scale.base = 2;
         },
         0},
        {"a phrase removed before others", // the later lists move up in the version's table
         [&] {
             std::unique_ptr<Phrase> removed(song.TrackAt(0)->TrackPhraseAt(2));
             ASSERT_EQ(removed->definition.CountNotes(), 7);
             song.TrackAt(0)->RemovePhrase(removed.get(), false, false);
             ASSERT_EQ(third->definition.CountNotes(), 4);
             third->definition.NoteAt(0).notelength = 21;
         },
         4},
        {"a track renamed and a new track given a copy of a phrase",
         [&] {
             song.TrackAt(2)->SetName("Renamed");
             Track* added = song.CreateTrack(nullptr, 0);
             ASSERT_NE(added, nullptr);
             ASSERT_TRUE(added->AddPhrase(Phrase::PhraseCopy(*first, false).release(), 0));
         },
         5},
        {"undone", [&] { ASSERT_EQ(history.Undo(&song), 0); }, kEvery},
        {"undone and redone",
         [&] {
             ASSERT_EQ(history.Undo(&song), 0);
             ASSERT_EQ(history.Redo(&song), 0);
         },
         kEvery},
        {"an import's phrases adopted",
         [&] {
             std::vector<std::unique_ptr<Phrase>> adopted;
             Track* from = other.TrackAt(0);
             for (Phrase* phrase = from->TrackPhraseAt(0); phrase != nullptr;
                  phrase = from->TrackPhraseAt(0)) {
                 from->RemovePhrase(phrase, false, false);
                 phrase->start += 4 * 1024;
                 adopted.emplace_back(phrase);
             }
             song.TrackAt(0)->AdoptPhrases(adopted);
             for (const auto& refused : adopted)
                 ASSERT_EQ(refused, nullptr);
         },
         5 + 6 + 1 + 7},
    };
    int32 id = history.CurrentVersionId();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.Advance(kSecond);
        c.edit();
        if (HasFatalFailure())
            return;
        song.GetLock().Lock();
        history.CaptureVersion(c.name, &song);
        song.GetLock().Unlock();
        history.StorePending();
        // The pointers above are the composition's until an undo replaces its phrases.
        if (c.copied == kEvery) {
            first = song.TrackAt(0)->TrackPhraseAt(0);
            second = song.TrackAt(0)->TrackPhraseAt(1);
            third = song.TrackAt(1)->TrackPhraseAt(0);
        }
        EXPECT_EQ(history.LastCapturedNoteCopies(), c.copied == kEvery ? CountWrittenNotes(song) : c.copied);
        EXPECT_NE(history.CurrentVersionId(), id);
        id = history.CurrentVersionId();
        history.Write();
        std::vector<uint8> stored = FileBytes(history.HistoryFolder() + "/" + std::to_string(id));
        ASSERT_FALSE(stored.empty());
        ScrambleBuffer(stored.data(), uint32(stored.size()));
        EXPECT_TRUE(stored == image()) << "the version's data file holds another image";
    }
    history.Close();
}

// Versions in memory are held as written and scrambled on their way into their data files: whichever
// write puts a version on disk (the first step's at once, a later explicit write, one after a failed
// attempt, an untitled history kept for recovery, a history moved with its composition), the file holds
// the scrambled image, scrambled once, and undo reads the same state before and after the write.
TEST_F(HistoryTest, EveryDataFileHoldsTheScrambledImageWhicheverWriteMadeIt) {
    const auto image = [this] {
        CxBuffer buffer;
        EXPECT_EQ(song.Write(buffer), 0);
        return std::vector<uint8>(buffer.buffer, buffer.buffer + buffer.offset);
    };
    struct Case {
        const char* name;
        bool untitled;
        std::function<void(History&)> write; // puts the pending versions on disk
    };
    const std::string moved = folder.Path() + "/Moved.qvCOMP";
    const Case cases[] = {
        {"written when asked", false, [](History& history) { history.Write(); }},
        {"written after a failed attempt", false,
         [](History& history) {
             SetFileReplaceFunction([](const char*, const char*) { return -1; });
             history.Write();
             SetFileReplaceFunction(nullptr);
             history.Write();
         }},
        {"kept for recovery", true, [](History& history) { EXPECT_TRUE(history.SecureForRecovery()); }},
        {"moved with its composition", false, [&](History& history) { history.MoveTo(moved.c_str()); }},
    };
    RecordingNotifier alerts;
    UserNotifier::Scoped scoped(&alerts);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        History history;
        Prepare(history, c.untitled ? nullptr : composition.c_str());
        std::vector<std::vector<uint8>> images;
        for (const char* name : {"v1", "v2", "v3"}) {
            Edit(history, name);
            images.push_back(image());
        }
        // Within the write interval the later versions are still in memory.
        EXPECT_EQ(NameAfterGoTo(history, 2), "v2");
        c.write(history);
        const std::string where = history.HistoryFolder();
        for (int32 id = 1; id <= 3; ++id) {
            SCOPED_TRACE(id);
            std::vector<uint8> bytes = FileBytes(where + "/" + std::to_string(id));
            ASSERT_GT(bytes.size(), 4u);
            EXPECT_NE(bytes[4] & 0x80, 0) << "the data file is scrambled";
            ScrambleBuffer(bytes.data(), uint32(bytes.size()));
            EXPECT_EQ(bytes, images[size_t(id - 1)]);
        }
        EXPECT_EQ(NameAfterGoTo(history, 2), "v2");
        Song undone;
        ASSERT_EQ(history.Undo(&undone), 0);
        EXPECT_EQ(std::string(undone.GetName()), "v1");
        history.Close();
        for (const std::string& path : {composition, moved, history.RecoveryPathForUntitled()})
            std::filesystem::remove_all(path + ".history");
    }
}

TEST_F(HistoryTest, RepeatedStarStepsMergeOnlyWithinTwoSecondsOfTheFullTime) {
    struct Case {
        const char* name;
        int64 gap;
        int32 versions;
    };
    const Case cases[] = {
        {"one second", kSecond, 1},
        {"three seconds", 3 * kSecond, 2},
        {"a day and a second", 86401 * kSecond, 2},
    };
    for (const Case& c : cases) {
        History history;
        Prepare(history, nullptr);
        Edit(history, "first", "*Phrase generator parameter changed");
        Edit(history, "second", "*Phrase generator parameter changed", c.gap);
        EXPECT_EQ(history.CountVersions(), c.versions) << c.name;
        EXPECT_EQ(NameAfterGoTo(history, history.CurrentVersionId()), "second") << c.name;
    }
    // Descriptions of more than 63 characters never merge.
    History history;
    Prepare(history, nullptr);
    const std::string longText = "*" + std::string(69, 'x');
    Edit(history, "a", longText.c_str());
    Edit(history, "b", longText.c_str());
    EXPECT_EQ(history.CountVersions(), 2);
    std::string stored;
    history.GetVersionInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &stored, nullptr,
                           nullptr);
    EXPECT_EQ(stored, longText.substr(0, 63));
}

TEST_F(HistoryTest, AMergeIntoAWrittenVersionMakesItsDataPendingAgain) {
    History history;
    Prepare(history, composition.c_str());
    Edit(history, "first", "*drag");
    // A step that may still merge waits for a write that is asked for.
    EXPECT_FALSE(Exists(history.HistoryFolder() + "/1"));
    history.Write();
    ASSERT_TRUE(Exists(history.HistoryFolder() + "/1"));
    Edit(history, "second", "*drag");
    ASSERT_EQ(history.CountVersions(), 1);
    history.Write();
    History reread;
    Prepare(reread, composition.c_str());
    EXPECT_EQ(NameAfterGoTo(reread, 1), "second");
}

TEST_F(HistoryTest, AFailedReadLeavesTheCurrentVersion) {
    History history;
    Prepare(history, composition.c_str());
    for (const char* name : {"v1", "v2", "v3"})
        Edit(history, name);
    history.Write();

    std::remove((history.HistoryFolder() + "/1").c_str());
    Song target;
    EXPECT_EQ(history.GoToVersion(1, &target), -1);
    EXPECT_EQ(history.CurrentVersionId(), 3);

    const uint8 junk[] = {12, 0, 0, 0, 'J', 'U', 'N', 'K', 0, 0, 0, 0};
    ASSERT_EQ(WriteBufferToFile((history.HistoryFolder() + "/2").c_str(), junk, sizeof(junk)), 12);
    EXPECT_NE(history.Undo(&target), 0);
    EXPECT_EQ(history.CurrentVersionId(), 3);
    EXPECT_EQ(history.GoToVersion(99, &target), -1);
}

TEST_F(HistoryTest, AFailedWriteKeepsTheDataPendingAndReportsIt) {
    RecordingNotifier alerts;
    UserNotifier::Scoped scoped(&alerts);
    History history;
    Prepare(history, composition.c_str());
    SetFileReplaceFunction([](const char*, const char*) { return -1; });
    Edit(history, "v1");
    ASSERT_FALSE(alerts.Alerts().empty());
    EXPECT_EQ(alerts.Alerts().front().title, "History Error");
    EXPECT_FALSE(Exists(history.HistoryFolder() + "/1"));
    EXPECT_EQ(NameAfterGoTo(history, 1), "v1");

    SetFileReplaceFunction(nullptr);
    history.Write();
    EXPECT_TRUE(Exists(history.HistoryFolder() + "/1"));
    History reread;
    Prepare(reread, composition.c_str());
    EXPECT_EQ(NameAfterGoTo(reread, 1), "v1");
}

TEST_F(HistoryTest, OpeningWhereNoFolderCanBeMadeReportsNothingButWritesDo) {
    RecordingNotifier alerts;
    UserNotifier::Scoped scoped(&alerts);
    History history;
    const std::string unreachable = folder.Path() + "/missing/Song.qvCOMP";
    Prepare(history, unreachable.c_str());
    EXPECT_TRUE(alerts.Alerts().empty());
    EXPECT_FALSE(history.IsMemoryOnly());
    Edit(history, "v1");
    ASSERT_FALSE(alerts.Alerts().empty());
    EXPECT_EQ(alerts.Alerts().front().text, "Could not create data file:\n" + unreachable + ".history/1");
    EXPECT_EQ(NameAfterGoTo(history, 1), "v1");
}

TEST_F(HistoryTest, RemovalsKeepTheCurrentVersionAndItsAncestry) {
    History history;
    Prepare(history, composition.c_str());
    for (const char* name : {"v1", "v2", "v3", "v4"})
        Edit(history, name);
    history.DeleteVersion(4);
    EXPECT_EQ(history.CountVersions(), 4);
    history.DeleteVersion(2);
    EXPECT_EQ(Ids(history), (std::vector<int32>{1, 3, 4}));
    EXPECT_FALSE(Exists(history.HistoryFolder() + "/2"));

    Song target;
    ASSERT_EQ(history.GoToVersion(1, &target), 0);
    EXPECT_EQ(history.DeleteVersionsBefore(3), -1);
    EXPECT_EQ(history.CountVersions(), 3);
    ASSERT_EQ(history.GoToVersion(4, &target), 0);
    EXPECT_EQ(history.DeleteVersionsBefore(3), 0);
    EXPECT_EQ(Ids(history), (std::vector<int32>{3, 4}));
    EXPECT_EQ(history.PreviousVersion(3), -1);

    History reread;
    Prepare(reread, composition.c_str());
    EXPECT_EQ(Ids(reread), (std::vector<int32>{3, 4}));
}

TEST_F(HistoryTest, TemporaryEditingLeavesOneVersion) {
    History history;
    history.EndTemporary();
    Prepare(history, composition.c_str());
    Edit(history, "v1");
    history.BeginTemporary();
    EXPECT_TRUE(history.IsMemoryOnly());
    for (const char* name : {"n1", "n2", "n3"})
        Edit(history, name);
    history.EndTemporary();
    EXPECT_FALSE(history.IsMemoryOnly());
    EXPECT_EQ(history.CurrentVersionId(), 1);
    Edit(history, "v2", "Note editing finished", 11 * kSecond);
    EXPECT_EQ(Ids(history), (std::vector<int32>{1, 5}));
    History reread;
    Prepare(reread, composition.c_str());
    EXPECT_EQ(Ids(reread), (std::vector<int32>{1, 5}));
    EXPECT_EQ(NameAfterGoTo(reread, 5), "v2");
}

TEST_F(HistoryTest, VersionsRemovedWhileTemporaryLeaveTheDiskWithTheNextWrite) {
    History history;
    Prepare(history, composition.c_str());
    for (const char* name : {"v1", "v2", "v3"})
        Edit(history, name);
    history.Write();
    Song target;
    ASSERT_EQ(history.Undo(&target), 0);
    ASSERT_EQ(history.Undo(&target), 0);
    // The first note edit after the undo discards versions 2 and 3 while nothing touches the disk.
    history.BeginTemporary();
    Edit(history, "n1");
    history.EndTemporary();
    Edit(history, "v4", "Note editing finished");
    history.Write();
    EXPECT_EQ(Ids(history), (std::vector<int32>{1, 5}));
    for (const int32 gone : {2, 3, 4})
        EXPECT_FALSE(Exists(history.HistoryFolder() + "/" + std::to_string(gone))) << gone;
    EXPECT_TRUE(Exists(history.HistoryFolder() + "/1"));
    EXPECT_TRUE(Exists(history.HistoryFolder() + "/5"));
    History reread;
    Prepare(reread, composition.c_str());
    EXPECT_EQ(Ids(reread), (std::vector<int32>{1, 5}));
}

TEST_F(HistoryTest, AWriteKeepsAsManyPastStatesAsTheSettingSays) {
    const ModelSetting keep = ModelSettings::Find("history_keep_last_N_entries");
    ASSERT_EQ(keep, ModelSetting::kHistoryKeepLastNEntries);
    EXPECT_EQ(ModelSettings::Default(keep), 50);
    ScopedModelSetting eight(keep, 8);
    History history;
    Prepare(history, composition.c_str());
    for (int32 i = 1; i <= 12; ++i)
        Edit(history, ("v" + std::to_string(i)).c_str());
    history.Write();
    // The cut version, 12 - 8 = 4, stays with its descendants.
    EXPECT_EQ(Ids(history), (std::vector<int32>{4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_FALSE(Exists(history.HistoryFolder() + "/3"));
    {
        ScopedModelSetting none(keep, 0);
        Edit(history, "v13");
        history.Write();
        EXPECT_EQ(Ids(history), (std::vector<int32>{13}));
    }
}

// The bound holds whatever ids the versions have: after an undo and a new edit the list's ids have gaps,
// and a version tree's other branches count too.
TEST_F(HistoryTest, AWriteBoundsTheHistoryWhateverItsIds) {
    ScopedModelSetting eight(ModelSetting::kHistoryKeepLastNEntries, 8);
    for (const int32 tree : {0, 1}) {
        SCOPED_TRACE(tree != 0 ? "version tree" : "list");
        History history;
        history.AttachComplexity(&tree);
        Prepare(history, composition.c_str());
        for (int32 i = 1; i <= 30; ++i) {
            Edit(history, ("v" + std::to_string(i)).c_str());
            if (i % 3 == 0 && i < 30) {
                Song target;
                ASSERT_EQ(history.Undo(&target), 0);
            }
        }
        history.Write();
        EXPECT_LE(history.CountVersions(), 9);
        EXPECT_EQ(NameAfterGoTo(history, history.CurrentVersionId()), "v30");
        // The data files on disk are those the list names.
        int32 files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(history.HistoryFolder()))
            files += entry.path().filename() != "index" ? 1 : 0;
        EXPECT_EQ(files, history.CountVersions());
        history.Close();
        std::filesystem::remove_all(composition + ".history");
    }
}

// A step that may add nothing (a composition opened again) adds no version while the current one holds
// the same composition; once it differs it does.
TEST_F(HistoryTest, AnOpeningThatChangesNothingAddsNoVersion) {
    song.SetName("As saved");
    {
        History history;
        Prepare(history, composition.c_str());
        history.AddVersion("Composition opened", &song);
        history.Close();
    }
    for (int32 start = 0; start < 3; ++start) {
        History history;
        Prepare(history, composition.c_str());
        clock.Advance(kSecond);
        history.CaptureVersion("Composition opened", &song, true);
        EXPECT_EQ(history.CountVersions(), 1);
        history.Close();
    }
    History history;
    Prepare(history, composition.c_str());
    song.SetName("Changed elsewhere");
    history.CaptureVersion("Composition opened", &song, true);
    EXPECT_EQ(history.CountVersions(), 2);
    EXPECT_EQ(NameAfterGoTo(history, history.CurrentVersionId()), "Changed elsewhere");
}

TEST_F(HistoryTest, TheTimeStampIsLocalTimeWithTheYearFrom1900) {
    clock.Set((13348540800LL + 2 * 365 * 86400 + 86400 + 45296) * kSecond); // 2026-01-01 12:34:56
    History history;
    Prepare(history, nullptr);
    song.SetName("x");
    history.AddVersion("Dated", &song);
    uint8 year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    ASSERT_EQ(
        history.GetVersionInfo(0, &year, &month, &day, &hour, &minute, &second, nullptr, nullptr, nullptr),
        0);
    EXPECT_EQ(year, 126);
    EXPECT_EQ(month, 1);
    EXPECT_EQ(day, 1);
    EXPECT_EQ(hour, 12);
    EXPECT_EQ(minute, 34);
    EXPECT_EQ(second, 56);
    EXPECT_EQ(
        history.GetVersionInfo(1, &year, &month, &day, &hour, &minute, &second, nullptr, nullptr, nullptr),
        -1);
}

TEST_F(HistoryTest, ClearUntitledEmptiesTheFolderBesideTheSettings) {
    const std::string untitled = folder.Path() + "/Untitled.qvCOMP.history";
    ::mkdir(untitled.c_str(), 0755);
    ::mkdir((untitled + "/sub").c_str(), 0755);
    const uint8 byte = 1;
    WriteBufferToFile((untitled + "/1").c_str(), &byte, 1);
    WriteBufferToFile((untitled + "/sub/2").c_str(), &byte, 1);
    History history;
    history.SetSettingsFolder(settings.c_str());
    history.ClearUntitled();
    EXPECT_TRUE(Exists(untitled));
    EXPECT_FALSE(Exists(untitled + "/1"));
    EXPECT_FALSE(Exists(untitled + "/sub"));
}

std::vector<uint8> ValidIndex() {
    std::vector<HistoryEntry> entries(3);
    entries[0].id = 2;
    entries[0].branch = 3;
    entries[1].id = 1;
    entries[2].id = 2;
    std::strcpy(entries[2].description, "Edit");
    return History::FormatIndex(entries);
}

TEST_F(HistoryTest, TheIndexReaderRefusesWhatDoesNotHoldTogether) {
    struct Case {
        const char* name;
        size_t at;
        int32 value; // the byte written at `at`; -1 appends a byte, -2 cuts the last byte
        bool accepted;
    };
    const Case cases[] = {
        {"valid", 0, 2, true},
        {"a byte appended", 0, -1, false},
        {"a byte short", 0, -2, false},
        {"no NUL at byte 94", 96 + 94, 'x', false},
        {"a length in byte 8", 96 + 8, 1, false},
        {"a pointer in byte 23", 192 + 23, 1, false},
        {"a header with a pointer", 16, 1, false},
        {"a duplicate id", 96, 2, false},
        {"an id at the next id", 192, 3, false},
        {"a current id not listed", 0, 7, false},
        {"no next id", 4, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8> bytes = ValidIndex();
        if (c.value == -1)
            bytes.push_back(0);
        else if (c.value == -2)
            bytes.pop_back();
        else
            bytes[c.at] = uint8(c.value);
        std::vector<HistoryEntry> entries;
        EXPECT_EQ(History::ParseIndex(bytes.data(), bytes.size(), entries), c.accepted) << c.name;
    }
    std::vector<HistoryEntry> entries;
    EXPECT_FALSE(History::ParseIndex(nullptr, 0, entries));
    const std::vector<uint8> header = ValidIndex();
    EXPECT_FALSE(History::ParseIndex(header.data(), 95, entries));
}

TEST_F(HistoryTest, ABrokenIndexStartsAnewAboveTheDataFilesLeft) {
    {
        History history;
        Prepare(history, composition.c_str());
        for (const char* name : {"v1", "v2", "v3"})
            Edit(history, name);
        history.Close();
    }
    const std::string index = composition + ".history/index";
    std::vector<uint8> bytes = FileBytes(index);
    bytes.resize(bytes.size() - 5);
    ASSERT_EQ(WriteBufferToFile(index.c_str(), bytes.data(), uint32(bytes.size())), int32(bytes.size()));
    History history;
    Prepare(history, composition.c_str());
    EXPECT_EQ(history.CountVersions(), 0);
    Edit(history, "fresh");
    EXPECT_EQ(history.CurrentVersionId(), 4);
    EXPECT_EQ(FileBytes(index).size(), 2u * History::kEntrySize);
}

// The child stores versions until it is killed, telling the parent each id once it is on disk.
[[noreturn]] void SaveVersionsUntilKilled(CxManualClock& clock, const std::string& composition,
                                          int writeEnd) {
    History history;
    // No "LastSession.txt": every flushed file slows the loop down, and this one is not what is tested.
    history.SetSettingsFolder(nullptr);
    history.Open(composition.c_str());
    Song song;
    for (;;) {
        song.SetName(("v" + std::to_string(history.LastVersionId() + 1)).c_str());
        // Far enough apart that every step writes.
        clock.Advance(11 * kSecond);
        history.AddVersion("Edit", &song);
        const int32 id = history.CurrentVersionId();
        if (::write(writeEnd, &id, sizeof(id)) != sizeof(id))
            ::_exit(2);
    }
}

TEST_F(HistoryTest, KillingTheProgramWhileItSavesLosesAtMostTheVersionBeingWritten) {
    ScopedModelSetting keep(ModelSetting::kHistoryKeepLastNEntries, 8);
    std::mt19937 random(20261217);
    // A version takes some tens of milliseconds to reach the disk (every file is flushed).
    std::uniform_int_distribution<int32> delay(0, 150000);
    // The newest version known to be on disk: acknowledged by the child, or seen in the index.
    int32 saved = 0;
    const std::string index = composition + ".history/index";
    for (int32 round = 0; round < 200; ++round) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeEnds[0]);
            SaveVersionsUntilKilled(clock, composition, pipeEnds[1]);
        }
        ::close(pipeEnds[1]);
        ::usleep(useconds_t(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;
        int32 id = 0;
        while (::read(pipeEnds[0], &id, sizeof(id)) == sizeof(id))
            saved = std::max(saved, id);
        ::close(pipeEnds[0]);

        const std::vector<uint8> bytes = FileBytes(index);
        if (saved == 0 && bytes.empty())
            continue;
        std::vector<HistoryEntry> entries;
        ASSERT_TRUE(History::ParseIndex(bytes.data(), bytes.size(), entries)) << "round " << round;
        std::set<int32> listed;
        for (size_t i = 1; i < entries.size(); ++i) {
            listed.insert(entries[i].id);
            ASSERT_TRUE(Exists(composition + ".history/" + std::to_string(entries[i].id)))
                << "round " << round << " id " << entries[i].id;
        }
        // Every saved version the purge keeps is listed, and at most the one being written besides. A
        // version that reached the index unacknowledged counts as saved from then on.
        for (int32 kept = std::max(1, saved - 7); kept <= saved; ++kept)
            ASSERT_EQ(listed.count(kept), 1u) << "round " << round << " id " << kept;
        if (!listed.empty()) {
            ASSERT_LE(*listed.rbegin(), saved + 1) << "round " << round;
            saved = std::max(saved, *listed.rbegin());
        }
    }
    ASSERT_GT(saved, 0);
    History history;
    Prepare(history, composition.c_str());
    EXPECT_EQ(NameAfterGoTo(history, saved), "v" + std::to_string(saved));
}

// Two programs on one composition: the second reads the first's versions but writes nothing into its
// history, so ids never collide and the first's index stays its own; nor does the second take the
// first's "LastSession.txt" for the trace of an abnormal end.
TEST_F(HistoryTest, ASecondProgramOnOneCompositionReadsItsHistoryAndWritesNothingThere) {
    auto first = std::make_unique<History>();
    Prepare(*first, composition.c_str());
    Edit(*first, "v1");
    Edit(*first, "v2");
    first->Write();
    EXPECT_FALSE(first->OpenedElsewhere());
    const std::vector<uint8> index = FileBytes(first->IndexPath());

    History second;
    Prepare(second, composition.c_str());
    EXPECT_TRUE(second.OpenedElsewhere());
    EXPECT_EQ(second.ReadLastSession(), nullptr);
    ASSERT_EQ(Ids(second), (std::vector<int32>{1, 2}));
    EXPECT_EQ(NameAfterGoTo(second, 1), "v1");
    Edit(second, "other", "Other edit", 11 * kSecond);
    second.Write();
    EXPECT_EQ(FileBytes(first->IndexPath()), index);
    EXPECT_FALSE(Exists(first->HistoryFolder() + "/3"));
    // Kept at its end, the second's versions go to an untitled history of its own (the first's untitled
    // history may take the shared one), which a file of its own names for the next start.
    EXPECT_TRUE(second.KeepForRecovery());
    EXPECT_EQ(FileBytes(first->IndexPath()), index);
    const std::string own = folder.Path() + "/Untitled-" + std::to_string(::getpid()) + ".qvCOMP";
    EXPECT_TRUE(Exists(own + ".history/index"));
    EXPECT_FALSE(Exists(folder.Path() + "/Untitled.qvCOMP.history/index"));
    EXPECT_TRUE(second.IsRecoveryPathForUntitled(own.c_str()));

    Edit(*first, "v3", nullptr, 11 * kSecond);
    first->Close();
    first.reset();
    // Once the first has ended, the next program is the history's own again.
    {
        History third;
        Prepare(third, composition.c_str());
        EXPECT_FALSE(third.OpenedElsewhere());
        ASSERT_EQ(Ids(third), (std::vector<int32>{1, 2, 3}));
        EXPECT_EQ(NameAfterGoTo(third, 3), "v3");
        ASSERT_NE(third.ReadLastSession(), nullptr);
        EXPECT_EQ(std::string(third.ReadLastSession()), composition);
        third.Close();
    }
    // "LastSession.txt" gone with the first's end, the next start finds what the second kept.
    History fourth;
    fourth.SetSettingsFolder(settings.c_str());
    ASSERT_NE(fourth.ReadLastSession(), nullptr);
    EXPECT_EQ(std::string(fourth.ReadLastSession()), own);
    fourth.Open(own.c_str());
    EXPECT_EQ(NameAfterGoTo(fourth, fourth.LastVersionId()), "other");
    fourth.Close();
    EXPECT_EQ(fourth.ReadLastSession(), nullptr);
}

// The copies are as private as the composition: a 0600 composition gets 0600 files in a 0700 folder
// whatever the umask, a 0644 one readable files in a folder others may enter.
TEST_F(HistoryTest, HistoryFilesTakeTheCompositionsPermissions) {
    const mode_t umaskBefore = ::umask(022);
    struct Case {
        mode_t composition;
        mode_t files;
        mode_t folder;
    };
    for (const Case& c : {Case{0600, 0600, 0700}, Case{0644, 0644, 0755}, Case{0640, 0640, 0750}}) {
        const std::string path = folder.Path() + "/Mode" + std::to_string(c.composition) + ".qvCOMP";
        ASSERT_EQ(WriteFileAtomically(path.c_str(), "x", 1, int32(c.composition)), 1);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        ASSERT_EQ(info.st_mode & 07777, c.composition);
        History history;
        Prepare(history, path.c_str());
        Edit(history, "v1");
        Edit(history, "v2");
        history.Write();
        for (const std::string& file :
             {history.IndexPath(), history.HistoryFolder() + "/1", history.HistoryFolder() + "/2"}) {
            ASSERT_EQ(::stat(file.c_str(), &info), 0) << file;
            EXPECT_EQ(info.st_mode & 07777, c.files) << file;
        }
        ASSERT_EQ(::stat(history.HistoryFolder().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.folder) << path;
        history.Close();
    }
    ::umask(umaskBefore);
}

// The modes of the entries of a folder and of the folder itself.
std::vector<std::pair<std::string, mode_t>> ModesIn(const std::string& path) {
    std::vector<std::pair<std::string, mode_t>> modes;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        modes.emplace_back(".", info.st_mode & 07777);
    for (const auto& entry : std::filesystem::directory_iterator(path))
        if (::stat(entry.path().c_str(), &info) == 0)
            modes.emplace_back(entry.path().filename().string(), info.st_mode & 07777);
    return modes;
}

// Versions kept in the data folder, where the composition's own history cannot take them (another
// program holds it), are as private as the composition they keep, and stay so when the next start goes
// on writing there.
TEST_F(HistoryTest, AKeptCopyTakesTheModeOfTheCompositionItKeeps) {
    const mode_t umaskBefore = ::umask(022);
    ASSERT_EQ(WriteFileAtomically(composition.c_str(), "x", 1, 0600), 1);
    History holder;
    Prepare(holder, composition.c_str());
    Edit(holder, "v1");
    std::string kept;
    {
        History second;
        Prepare(second, composition.c_str());
        ASSERT_TRUE(second.OpenedElsewhere());
        Edit(second, "kept", "Kept edit", 11 * kSecond);
        ASSERT_TRUE(second.KeepForRecovery());
        kept = folder.Path() + "/Untitled-" + std::to_string(::getpid()) + ".qvCOMP";
    }
    const auto expectPrivate = [&](const char* when) {
        const auto modes = ModesIn(kept + ".history");
        ASSERT_GE(modes.size(), 3u) << when;
        for (const auto& [name, mode] : modes)
            EXPECT_EQ(mode, name == "." ? 0700u : 0600u) << when << ": " << name;
    };
    expectPrivate("kept");
    History next;
    Prepare(next, kept.c_str());
    EXPECT_EQ(NameAfterGoTo(next, next.LastVersionId()), "kept");
    Edit(next, "later", "Later edit", 11 * kSecond);
    next.Write();
    EXPECT_TRUE(Exists(kept + ".history/" + std::to_string(next.LastVersionId())));
    expectPrivate("written on");
    next.Close();
    ::umask(umaskBefore);
}

// A name that leaves no room for ".history" within the file system's limit of one name keeps its
// versions beside it under a shortened name, cut at a character's start, and says so once; the next
// opening finds them there. A name one byte shorter has its folder as usual.
TEST_F(HistoryTest, ALongNameKeepsItsVersionsUnderAShortenedNameAndSaysSoOnce) {
    RecordingNotifier alerts;
    UserNotifier::Scoped scoped(&alerts);
    std::string accented;
    for (int32 i = 0; i < 124; ++i)
        accented += "\xc3\xa9";
    struct Case {
        std::string name;
        bool shortened;
    };
    for (const Case& c :
         {Case{std::string(240, 'n') + ".qvCOMP", false}, Case{std::string(241, 'n') + ".qvCOMP", true},
          Case{std::string(248, 'n') + ".qvCOMP", true}, Case{accented + ".qvCOMP", true}}) {
        SCOPED_TRACE(c.name.size());
        const std::string path = folder.Path() + "/" + c.name;
        ASSERT_EQ(WriteFileAtomically(path.c_str(), "x", 1), 1);
        const size_t told = alerts.Alerts().size();
        History history;
        Prepare(history, path.c_str());
        EXPECT_FALSE(history.IsMemoryOnly());
        const std::string name = history.HistoryFolder().substr(folder.Path().size() + 1);
        EXPECT_EQ(name == c.name + ".history", !c.shortened) << name;
        EXPECT_LE(name.size(), 255u);
        if (c.shortened) {
            const size_t cut = name.rfind('~');
            ASSERT_NE(cut, std::string::npos);
            EXPECT_EQ(c.name.compare(0, cut, name, 0, cut), 0);
            EXPECT_NE(uint8(c.name[cut]) & 0xC0, 0x80) << "cut inside a character";
        }
        Edit(history, "v1");
        Edit(history, "v2", nullptr, 11 * kSecond);
        history.Open(nullptr);
        history.Open(path.c_str());
        EXPECT_EQ(Ids(history), (std::vector<int32>{1, 2}));
        EXPECT_EQ(NameAfterGoTo(history, 2), "v2");
        EXPECT_TRUE(Exists(history.IndexPath()));
        history.Close();
        ASSERT_EQ(alerts.Alerts().size(), told + (c.shortened ? 1 : 0));
        if (c.shortened) {
            EXPECT_EQ(alerts.Alerts().back().title, "History");
            EXPECT_NE(alerts.Alerts().back().text.find(path), std::string::npos);
        }
    }
}

// A save killed with SIGKILL leaves its temporary file; the next opening of the composition removes
// such files of processes that no longer run, beside the composition and in its history, and nothing
// else: not a running program's, not other names, not other folders.
TEST_F(HistoryTest, TemporaryFilesOfAKilledSaveGoWithTheNextOpening) {
    const std::string other = folder.Path() + "/Other";
    ::mkdir(other.c_str(), 0755);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The save stops just before its temporary file takes the composition's place.
        static int readyEnd = -1;
        readyEnd = ready[1];
        SetFileReplaceFunction([](const char*, const char*) {
            const char byte = 1;
            if (::write(readyEnd, &byte, 1) != 1)
                ::_exit(3);
            for (;;)
                ::pause();
            return -1;
        });
        const std::string bytes(100000, 'x');
        WriteFileAtomically(composition.c_str(), bytes.data(), bytes.size());
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::string killed;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        if (entry.path().filename().string().rfind("Song.qvCOMP.tmp-" + std::to_string(child) + "-", 0) == 0)
            killed = entry.path().string();
    }
    ASSERT_FALSE(killed.empty());
    EXPECT_EQ(FileBytes(killed).size(), 100000u);
    // A running program's temporary file, one of the history folder, and names of other forms.
    const std::string running = folder.Path() + "/Live.qvCOMP.tmp-" + std::to_string(::getppid()) + "-7";
    const std::string inHistory = composition + ".history/index.tmp-" + std::to_string(child) + "-9";
    const std::string notOurs = folder.Path() + "/notes.tmp-" + std::to_string(child);
    const std::string elsewhere = other + "/Song.qvCOMP.tmp-" + std::to_string(child) + "-2";
    ::mkdir((composition + ".history").c_str(), 0755);
    for (const std::string& path : {running, inHistory, notOurs, elsewhere})
        ASSERT_EQ(WriteFileAtomically(path.c_str(), "x", 1), 1);

    History history;
    Prepare(history, composition.c_str());
    EXPECT_FALSE(Exists(killed));
    EXPECT_FALSE(Exists(inHistory));
    EXPECT_TRUE(Exists(running));
    EXPECT_TRUE(Exists(notOurs));
    EXPECT_TRUE(Exists(elsewhere));
}

// A continuous edit ("*" steps within two seconds) reaches the disk as one version, written once,
// even when its first step comes when a write is due.
TEST_F(HistoryTest, AContinuousEditIsWrittenOnce) {
    static std::atomic<int32> writes{0};
    static std::string watched;
    History history;
    Prepare(history, composition.c_str());
    Edit(history, "v1");
    watched = history.HistoryFolder() + "/2";
    writes = 0;
    SetFileReplaceFunction([](const char* from, const char* to) {
        if (watched == to)
            ++writes;
        return ::rename(from, to);
    });
    clock.Advance(20 * kSecond);
    for (int32 i = 0; i < 5; ++i)
        Edit(history, ("drag" + std::to_string(i)).c_str(), "*Volume changed");
    EXPECT_EQ(Ids(history), (std::vector<int32>{1, 2}));
    EXPECT_EQ(writes.load(), 0);
    // The index never lists a version whose data is not there.
    std::vector<HistoryEntry> listed;
    std::vector<uint8> bytes = FileBytes(history.IndexPath());
    ASSERT_TRUE(History::ParseIndex(bytes.data(), bytes.size(), listed));
    EXPECT_EQ(listed.size(), 2u);
    Edit(history, "v3", "Track added", 11 * kSecond);
    EXPECT_EQ(writes.load(), 1);
    history.Write();
    EXPECT_EQ(writes.load(), 1);
    SetFileReplaceFunction(nullptr);
    History reread;
    Prepare(reread, composition.c_str());
    EXPECT_EQ(NameAfterGoTo(reread, 2), "drag4");
}

// The ids the index file lists, in its order; empty when it does not parse.
std::vector<int32> ListedIds(const std::string& indexPath) {
    std::vector<HistoryEntry> entries;
    const std::vector<uint8> bytes = FileBytes(indexPath);
    std::vector<int32> ids;
    if (!History::ParseIndex(bytes.data(), bytes.size(), entries))
        return ids;
    for (size_t i = 1; i < entries.size(); ++i)
        ids.push_back(entries[i].id);
    return ids;
}

// A step within the write interval of the last write is held in memory; with no later step to carry it,
// the history's own thread writes it once the interval has passed, a continuous edit's step as well.
TEST_F(HistoryTest, AHeldVersionReachesTheDiskOnceItsIntervalHasPassed) {
    History history;
    Prepare(history, composition.c_str());
    Edit(history, "opened");
    const int64 written = SystemTime();
    EXPECT_EQ(history.HeldWriteDue(), 0);
    Edit(history, "muted", "Track muted", 2 * kSecond);
    EXPECT_EQ(history.HeldWriteDue(), written + History::kWriteInterval * kSecond);
    EXPECT_EQ(ListedIds(history.IndexPath()), (std::vector<int32>{1}));
    // Nothing is written before its time.
    clock.Advance((History::kWriteInterval - 2) * kSecond - 1);
    EXPECT_EQ(ListedIds(history.IndexPath()), (std::vector<int32>{1}));
    clock.Advance(1);
    EXPECT_TRUE(PollUntil([&] { return ListedIds(history.IndexPath()) == std::vector<int32>{1, 2}; }));
    EXPECT_EQ(history.HeldWriteDue(), 0);

    // A continuous edit: its step stays pending at a write while it may still merge, and goes at the
    // interval all the same; what merges into it later goes at the next.
    clock.Advance(20 * kSecond);
    Edit(history, "drag0", "*Volume changed");
    const int64 drag = SystemTime();
    for (int32 i = 1; i < History::kWriteInterval; ++i)
        Edit(history, ("drag" + std::to_string(i)).c_str(), "*Volume changed");
    EXPECT_EQ(ListedIds(history.IndexPath()), (std::vector<int32>{1, 2}));
    EXPECT_EQ(history.HeldWriteDue(), drag + History::kWriteInterval * kSecond);
    clock.Advance(kSecond);
    EXPECT_TRUE(PollUntil([&] { return ListedIds(history.IndexPath()) == std::vector<int32>{1, 2, 3}; }));
    Edit(history, "drag10", "*Volume changed", 0);
    EXPECT_EQ(Ids(history), (std::vector<int32>{1, 2, 3}));
    EXPECT_EQ(history.HeldWriteDue(), SystemTime() + History::kWriteInterval * kSecond);
    const auto onDisk = [&](int32 id) {
        History reader;
        reader.SetSettingsFolder((folder.Path() + "/Reader").c_str());
        reader.Open(composition.c_str());
        return NameAfterGoTo(reader, id);
    };
    EXPECT_EQ(onDisk(2), "muted");
    EXPECT_EQ(onDisk(3), "drag9");
    clock.Advance(History::kWriteInterval * kSecond);
    EXPECT_TRUE(PollUntil([&] { return onDisk(3) == "drag10"; }));
}

// The number of past states bounds an untitled history as well, whose versions live in memory.
TEST_F(HistoryTest, AnUntitledHistoryKeepsAsManyPastStatesAsTheSettingSays) {
    ScopedModelSetting ten(ModelSetting::kHistoryKeepLastNEntries, 10);
    History history;
    Prepare(history, nullptr);
    for (int32 i = 1; i <= 30; ++i)
        Edit(history, ("v" + std::to_string(i)).c_str());
    EXPECT_EQ(history.CountVersions(), 11);
    EXPECT_EQ(NameAfterGoTo(history, 30), "v30");
    EXPECT_EQ(NameAfterGoTo(history, 20), "v20");
}

// An end that keeps the work: the pending versions of a composition with a file reach its history and
// an untitled one's go to the untitled history folder; "LastSession.txt" stays, and the next start finds
// the last version there. Starting a new untitled composition does not empty what waits for recovery.
TEST_F(HistoryTest, AKeptHistoryIsRecoveredAtTheNextStart) {
    for (const bool untitled : {false, true}) {
        std::string recorded;
        {
            History history;
            Prepare(history, untitled ? nullptr : composition.c_str());
            Edit(history, "v1");
            Edit(history, "v2");
            // Within the write interval: both still pending.
            EXPECT_TRUE(history.KeepForRecovery());
            EXPECT_EQ(history.CountVersions(), -1);
        }
        History restarted;
        restarted.SetSettingsFolder(settings.c_str());
        const char* last = restarted.ReadLastSession();
        ASSERT_NE(last, nullptr) << untitled;
        recorded = last;
        EXPECT_EQ(recorded, untitled ? restarted.RecoveryPathForUntitled() : composition);
        EXPECT_EQ(restarted.IsRecoveryPathForUntitled(recorded.c_str()), untitled);
        restarted.ClearUntitled();
        restarted.Open(nullptr);
        restarted.Open(recorded.c_str());
        ASSERT_EQ(restarted.LastVersionId(), 2) << untitled;
        EXPECT_EQ(NameAfterGoTo(restarted, restarted.LastVersionId()), "v2");
        if (untitled) {
            // Once recovered, a new untitled composition empties the folder.
            restarted.ClearUntitled();
            restarted.Open(nullptr);
            EXPECT_FALSE(Exists(recorded + ".history/index"));
        }
        restarted.Close();
        EXPECT_EQ(restarted.ReadLastSession(), nullptr);
    }
}

// A start that does not offer the work the last run kept leaves that work and the note naming it as it
// found them, whatever it opens and however it ends; untitled work of its own goes beside them under a name
// of its own, and comes back once the kept work is settled.
TEST_F(HistoryTest, AStartThatLeavesTheKeptWorkKeepsItsOwnBesideIt) {
    for (const bool ownWork : {false, true}) {
        SCOPED_TRACE(ownWork ? "keeping work of its own" : "closing");
        {
            History history;
            Prepare(history, nullptr);
            Edit(history, "kept");
            ASSERT_TRUE(history.KeepForRecovery());
        }
        const std::string note = settings + "/LastSession.txt";
        const std::string keptIndex = folder.Path() + "/Untitled.qvCOMP.history/index";
        const std::vector<uint8> noteBytes = FileBytes(note);
        const std::vector<uint8> indexBytes = FileBytes(keptIndex);
        const std::string own = folder.Path() + "/Untitled-" + std::to_string(::getpid()) + ".qvCOMP";
        {
            History skipping;
            skipping.SetSettingsFolder(settings.c_str());
            ASSERT_NE(skipping.ReadLastSession(), nullptr);
            skipping.LeaveKeptWork();
            skipping.ClearUntitled();
            skipping.Open(nullptr);
            skipping.Open(composition.c_str());
            Edit(skipping, "file");
            skipping.ClearUntitled();
            skipping.Open(nullptr);
            if (ownWork) {
                Edit(skipping, "own");
                EXPECT_TRUE(skipping.KeepForRecovery());
            } else {
                skipping.Close();
            }
        }
        EXPECT_EQ(FileBytes(note), noteBytes);
        EXPECT_EQ(FileBytes(keptIndex), indexBytes);
        EXPECT_EQ(Exists(own + ".history/index"), ownWork);

        History next;
        next.SetSettingsFolder(settings.c_str());
        ASSERT_NE(next.ReadLastSession(), nullptr);
        EXPECT_EQ(std::string(next.ReadLastSession()), next.RecoveryPathForUntitled());
        next.Open(next.RecoveryPathForUntitled().c_str());
        EXPECT_EQ(NameAfterGoTo(next, next.LastVersionId()), "kept");
        // Settled: a new untitled composition over it.
        next.ClearUntitled();
        next.Open(nullptr);
        next.Close();
        const char* after = next.ReadLastSession();
        EXPECT_EQ(after != nullptr ? std::string(after) : std::string(), ownWork ? own : std::string());
        if (ownWork) {
            next.Open(own.c_str());
            EXPECT_EQ(NameAfterGoTo(next, next.LastVersionId()), "own");
            next.Close();
            std::filesystem::remove_all(own + ".history");
        }
    }
}

} // namespace

// Undo reads the version before an edit into a fresh composition, as the window installs it: whatever the
// edit, that composition writes the very image the edited one wrote before the edit, and redo the image
// after it.
TEST_F(HistoryTest, UndoRestoresTheImageBeforeEachKindOfEditAndRedoTheOneAfter) {
    BuildTracksOfNotes(song);
    ASSERT_FALSE(HasFatalFailure());
    const auto image = [](Song& of) {
        CxBuffer buffer;
        EXPECT_EQ(of.Write(buffer), 0);
        return std::vector<uint8>(buffer.buffer, buffer.buffer + buffer.offset);
    };
    History history;
    Prepare(history, composition.c_str());
    history.AddVersion("Composition opened", &song);
    const auto phrase = [this](int32 track, int32 index) {
        return song.TrackAt(track)->TrackPhraseAt(index);
    };
    const struct {
        const char* name;
        std::function<void()> edit;
    } cases[] = {
        {"a track muted", [&] { song.TrackAt(1)->SetMuted(true); }},
        {"a phrase moved",
         [&] {
             Phrase* moved = phrase(2, 1);
             song.TrackAt(2)->RemovePhrase(moved, false, false);
             ASSERT_TRUE(song.TrackAt(2)->AddPhrase(moved, 6 * 1024));
         }},
        {"a note lengthened", [&] { phrase(0, 0)->definition.NoteAt(2).notelength = 333; }},
        {"a note inserted", [&] { phrase(1, 2)->definition.InsertNote(PhraseNote(900, 50, 70, 90), false); }},
        {"a note removed", [&] { phrase(0, 1)->definition.RemoveNote(0); }},
        {"the flattened notes changed", [&] { phrase(0, 1)->flattened.NoteAt(0).notelength = 77; }},
        {"a phrase transposed and its chord set",
         [&] {
             phrase(1, 0)->transpose = 3;
             phrase(1, 0)->usechord = 1;
             phrase(1, 0)->chord = Chord::ChordFromText("Dm7");
         }},
        {"a phrase deleted",
         [&] {
             Phrase* gone = phrase(2, 0);
             song.TrackAt(2)->RemovePhrase(gone, false, false);
             delete gone;
         }},
        {"a track added", [&] { ASSERT_NE(song.CreateTrack(nullptr, 0), nullptr); }},
        {"a section's chord changed",
         [&] {
             SongFragment* section = song.FragmentAt(2 * 1024, -1);
             ASSERT_NE(section, nullptr);
             section->chord = Chord::ChordFromText("E7");
         }},
        {"the composition renamed", [&] { song.SetName("Renamed"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock.Advance(kSecond);
        const std::vector<uint8> before = image(song);
        c.edit();
        if (HasFatalFailure())
            return;
        const std::vector<uint8> after = image(song);
        ASSERT_NE(before, after) << "the edit changed nothing written";
        song.GetLock().Lock();
        history.CaptureVersion(c.name, &song);
        song.GetLock().Unlock();
        history.StorePending();
        Song restored;
        ASSERT_EQ(history.Undo(&restored), 0);
        EXPECT_TRUE(image(restored) == before) << "undo restored another composition";
        Song redone;
        ASSERT_EQ(history.Redo(&redone), 0);
        EXPECT_TRUE(image(redone) == after) << "redo restored another composition";
    }
    history.Close();
}
