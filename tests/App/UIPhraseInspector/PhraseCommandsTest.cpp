// The phrase commands of the Actions page and the phrase shortcuts against a small composition: the
// clipboard with its ghost links (in memory and through the file another running copy reads, also cut
// short), repeating, moves and transpositions, gluing, renaming, conversions, inserting from the browser,
// morphing and the phrase's own history.
#include "App/UIPhraseInspector/UIPhraseInspector.h"

#include "App/Inspectors/VariationParameterList.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Phrases/GeneratorDefaults.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseClipboard.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Session/LibraryLoader.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "support/ShippedLibraries.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The code of a four-letter text named at run time.
uint32 CodeOf(const char* text) {
    const char code[5] = {text[0], text[1], text[2], text[3], 0};
    return FourCC(code);
}

struct CommandHost : PhraseInspectorHost {
    std::vector<Phrase*> SelectedPhrases() override {
        std::vector<Phrase*> selected;
        for (int32 t = 0; t < song->CountTracks(); ++t)
            for (int32 p = 0; p < song->TrackAt(t)->TrackPhraseCount(); ++p)
                if (Phrase* phrase = song->TrackAt(t)->TrackPhraseAt(p); phrase->selected)
                    selected.push_back(phrase);
        return selected;
    }
    Song* CurrentSong() override { return song; }
    Song* LockSong() override { return song; }
    void UnlockSong(Song*) override {}
    bool LockViews() override { return true; }
    void UnlockViews() override {}
    void AddHistoryStep(const char* text) override { history.push_back(text); }
    std::vector<std::unique_ptr<PhraseDefinition>> SelectedLibraryPhrases() override {
        std::vector<std::unique_ptr<PhraseDefinition>> copies;
        for (const PhraseDefinition* definition : library) {
            auto copy = std::make_unique<PhraseDefinition>();
            copy->Copy(*definition);
            copies.push_back(std::move(copy));
        }
        return copies;
    }
    // The browser's first selected record keeps its group in the library, not in its definition.
    std::unique_ptr<PhraseDefinition> FirstSelectedLibraryPhrase(std::string* group) override {
        auto selected = SelectedLibraryPhrases();
        if (group != nullptr)
            *group = libraryGroup;
        return selected.empty() ? nullptr : std::move(selected.front());
    }
    std::unique_ptr<PhraseDefinition> LibraryPhrase(const char*, const char* name) override {
        if (name == unavailable)
            return nullptr;
        const PhraseDefinition* found = GeneratorRegistry::Global().FindPhraseGenerator(name);
        if (found == nullptr)
            return nullptr;
        auto copy = std::make_unique<PhraseDefinition>();
        copy->Copy(*found);
        return copy;
    }
    int32 GeneratedLengthPreference() override { return genlength; }
    int32 BassNoteThreshold() override { return bassLimit; }
    void ShowNotice(const char* text) override { alerts.push_back(text); }
    void InvalidateMainWindow() override { ++wholeWindowRepaints; }
    int32 PlayheadTick() override { return playhead; }
    void SetPlayhead(int32 tick) override { playhead = tick; }
    Track* SelectedTrack() override { return selectedTrack; }
    std::string ClipboardFilePath() override { return clipboardFile; }
    bool LibraryHasPhrase(const char* group, const char* name) override {
        for (const auto& [storedGroup, storedName] : stored)
            if (storedGroup == group && storedName == name)
                return true;
        return false;
    }
    void StoreLibraryPhrase(std::unique_ptr<PhraseDefinition> definition, const char* group) override {
        stored.emplace_back(group, definition->name.Text());
    }
    SongFragment* ActiveView() override { return activeView; }
    void SetTimelineRange(int32 start, int32 end) override { range = {start, end}; }
    void SetTransportLoop(bool loop, bool play) override { transport.push_back({loop, play}); }
    void SelectLibraryPhrase(const char* group, const char* name) override {
        browserSelection = {group, name};
    }
    void ImportAudioAt(Track* on, int32 tick) override { imports.emplace_back(on, tick); }
    void ShowProgress(const char* text) override { progress.push_back(text); }
    std::vector<PhraseEditorElement*> SongEditorElements() override { return lanes; }
    std::vector<PhraseEditorElement*> lanes;
    std::vector<std::pair<std::string, std::string>> stored;
    SongFragment* activeView = nullptr;
    std::pair<int32, int32> range{-1, -1};
    std::vector<std::pair<bool, bool>> transport;
    std::vector<std::pair<Track*, int32>> imports;
    std::vector<std::string> progress;

    Song* song = nullptr;
    std::vector<std::string> history;
    std::vector<std::string> alerts;
    std::vector<const PhraseDefinition*> library;
    std::string libraryGroup;
    int32 bassLimit = -1;
    int32 genlength = 0;
    int32 wholeWindowRepaints = 0;
    int32 playhead = 0;
    Track* selectedTrack = nullptr;
    std::string clipboardFile;
    std::string unavailable;
    std::pair<std::string, std::string> browserSelection;
};

class PhraseCommandsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TempFolder();
        ASSERT_TRUE(LoadShippedLibraries(*folder / "VellatoneV3"));
    }
    static void TearDownTestSuite() {
        FreeLibraries();
        delete folder;
    }
    void SetUp() override {
        host.song = &song;
        song.GetRoot()->AddChild(
            songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C", "F", "G", "C", "C", "F", "G", "C"})}));
        song.GetRoot()->scale.SetByName("Major", 0);
        song.GetRoot()->scale.enabled = true;
        song.UpdateStructure();
        track = song.CreateTrack(nullptr, 0);
        inspector = std::make_unique<UIPhraseInspector>(&app, &host);
        events.Subscribe("SongStructureChanged", &HeardStructure, &heard);
        events.Subscribe("TrackContentsChanged", &HeardContents, &heard);
    }
    void TearDown() override {
        inspector.reset();
        host.lanes.clear();
    }

    // A lane showing the track, in which the page is opened as a press there opens it: the lane menu's
    // commands then act on its selection.
    void OpenInLaneOf(Track* on) {
        auto lane = std::make_unique<PhraseEditorElement>(0, PhraseEditorElement::kModeLaneNotes);
        lane->AddTrack(on);
        host.lanes.push_back(lane.get());
        CxMessage open(UIPhraseInspector::kOpen);
        open.AddPointer("track", on);
        open.AddPointer("editor", lane.get());
        ownedLanes.push_back(std::move(lane));
        inspector->MessageReceived(&open);
    }
    std::vector<std::unique_ptr<PhraseEditorElement>> ownedLanes;

    static void HeardStructure(void* cookie, Context*, void*, int32, CxMessage*) {
        static_cast<std::vector<std::string>*>(cookie)->push_back("SongStructureChanged");
    }
    static void HeardContents(void* cookie, Context*, void*, int32, CxMessage*) {
        static_cast<std::vector<std::string>*>(cookie)->push_back("TrackContentsChanged");
    }

    // A plain phrase of four quarter notes C D E F over the length, on the track at the tick.
    Phrase* AddPlain(Track* on, int32 tick, int32 length = 1024, bool select = true) {
        auto phrase = std::make_unique<Phrase>(nullptr);
        for (int32 i = 0; i < 4; ++i) {
            PhraseNote note(i * length / 4, length / 4, 60 + 2 * i, 100);
            note.noteflags |= PhraseNote::kAbsolute;
            phrase->definition.AddNote(note);
        }
        phrase->definition.name = "Tune";
        phrase->SetLength(length);
        phrase->selected = select;
        Phrase* added = phrase.get();
        return on->AdoptPhrase(std::move(phrase), tick) == nullptr ? added : nullptr;
    }
    Phrase* AddGenerated(Track* on, const char* generator, int32 tick, int32 length = 1024) {
        auto phrase = std::make_unique<Phrase>(GeneratorRegistry::Global().FindPhraseGenerator(generator));
        phrase->SetLength(length);
        phrase->selected = true;
        Phrase* added = phrase.get();
        return on->AdoptPhrase(std::move(phrase), tick) == nullptr ? added : nullptr;
    }
    Phrase* AddGhost(Track* on, Phrase* source, int32 tick, bool select = true) {
        auto ghost = std::make_unique<Phrase>(nullptr);
        ghost->source = source;
        ghost->SetLength(source->length);
        ghost->selected = select;
        Phrase* added = ghost.get();
        return on->AdoptPhrase(std::move(ghost), tick) == nullptr ? added : nullptr;
    }
    void Send(uint32 code) {
        CxMessage message(code);
        inspector->DeliverWaiting(&message);
    }
    void DeselectAll() { song.DeselectPhrasesExcept(nullptr); }
    std::vector<Phrase*> PhrasesOf(Track* on) {
        std::vector<Phrase*> phrases;
        for (int32 p = 0; p < on->TrackPhraseCount(); ++p)
            phrases.push_back(on->TrackPhraseAt(p));
        return phrases;
    }
    Phrase* PhraseAtStart(Track* on, int32 tick) {
        for (Phrase* phrase : PhrasesOf(on))
            if (phrase->start == tick)
                return phrase;
        return nullptr;
    }

    static inline TempFolder* folder = nullptr;
    Context app{"app"};
    Context events{"listener", &app};
    std::vector<std::string> heard;
    CommandHost host;
    Song song;
    Track* track = nullptr;
    std::unique_ptr<UIPhraseInspector> inspector;
};

TEST_F(PhraseCommandsTest, AGhostCopiedWithItsSourcePastesAsAGhostOfThePastedSourceAndAloneAsItsOwnPhrase) {
    Phrase* source = AddGenerated(track, "Arpeggiator", 0);
    ASSERT_NE(source, nullptr);
    Phrase* ghost = AddGhost(track, source, 1024);
    ASSERT_NE(ghost, nullptr);
    Track* other = song.CreateTrack(nullptr, 0);

    Send(FourCC("copy"));
    DeselectAll();
    host.playhead = 4096;
    inspector->contextTrack = other;
    Send(FourCC("past"));
    ASSERT_EQ(other->TrackPhraseCount(), 2);
    Phrase* pastedSource = PhraseAtStart(other, 4096);
    Phrase* pastedGhost = PhraseAtStart(other, 5120);
    ASSERT_NE(pastedSource, nullptr);
    ASSERT_NE(pastedGhost, nullptr);
    EXPECT_EQ(pastedGhost->source, pastedSource);
    EXPECT_EQ(pastedSource->source, nullptr);
    EXPECT_EQ(host.history.back(), "Phrases pasted");
    // The playhead moved past the pasted span; the next paste starts there.
    EXPECT_EQ(host.playhead, 4096 + 2048);

    // The ghost alone: an independent phrase with its own copy of the generator.
    DeselectAll();
    ghost->selected = true;
    Send(FourCC("copy"));
    DeselectAll();
    Send(FourCC("past"));
    Phrase* alone = PhraseAtStart(other, 6144);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->source, nullptr);
    ASSERT_NE(alone->definition.generator, nullptr);
    EXPECT_NE(alone->definition.generator.get(), source->definition.generator.get());
    EXPECT_EQ(alone->definition.generator->name, source->definition.generator->name);
    EXPECT_EQ(host.playhead, 6144 + 1024);
}

TEST_F(PhraseCommandsTest, PasteToTheSelectedTrackNeedsATrack) {
    AddPlain(track, 0);
    Send(FourCC("copy"));
    Send(FourCC("pasp"));
    EXPECT_EQ(host.alerts.back(), "Select a track to paste the phrases in");
    EXPECT_EQ(track->TrackPhraseCount(), 1);
    Track* chosen = song.CreateTrack(nullptr, 0);
    host.selectedTrack = chosen;
    host.playhead = 2048;
    Send(FourCC("pasp"));
    ASSERT_EQ(chosen->TrackPhraseCount(), 1);
    EXPECT_EQ(chosen->TrackPhraseAt(0)->start, 2048);
    EXPECT_TRUE(chosen->TrackPhraseAt(0)->selected);
}

TEST_F(PhraseCommandsTest, AnotherRunningCopyPastesThroughTheFileAndACutShortFilePastesWhatCameBefore) {
    host.clipboardFile = *folder / "clipboardphr";
    Phrase* source = AddGenerated(track, "Arpeggiator", 0);
    AddGhost(track, source, 1024);
    AddPlain(track, 2048);
    Send(FourCC("copy"));
    ASSERT_TRUE(phrase_clipboard::FileAccepted(host.clipboardFile.c_str()));

    // The other program: its own inspector and clipboard, the same file.
    CommandHost otherHost;
    otherHost.song = &song;
    otherHost.clipboardFile = host.clipboardFile;
    Track* target = song.CreateTrack(nullptr, 0);
    otherHost.selectedTrack = target;
    otherHost.playhead = 4096;
    UIPhraseInspector other(&app, &otherHost);
    CxMessage paste(FourCC("past"));
    other.MessageReceived(&paste);
    ASSERT_EQ(target->TrackPhraseCount(), 3);
    EXPECT_EQ(PhraseAtStart(target, 5120)->source, PhraseAtStart(target, 4096));
    EXPECT_EQ(PhraseAtStart(target, 6144)->definition.CountNotes(), 4);

    // Cut short inside the third chunk: the first two still paste.
    const auto size = std::filesystem::file_size(host.clipboardFile);
    std::filesystem::resize_file(host.clipboardFile, size - 16);
    Track* second = song.CreateTrack(nullptr, 0);
    otherHost.selectedTrack = second;
    otherHost.playhead = 0;
    other.MessageReceived(&paste);
    EXPECT_EQ(second->TrackPhraseCount(), 2);
    std::filesystem::remove(host.clipboardFile);
}

TEST_F(PhraseCommandsTest, TheClipboardReaderLinksOnlyToEarlierPhrasesAndDropsGhostsOfUnknownSources) {
    // Two chunks with the ids and source ids a file names (source 0: a phrase with notes of its own).
    struct Case {
        int32 firstSource, secondSource;
        size_t kept;
        bool linked;
    };
    const Case cases[] = {{1, 0, 1, false}, {2, 1, 0, false}, {0, 1, 2, true}, {0, 7, 1, false}};
    for (const Case& c : cases) {
        CxBuffer bytes;
        Phrase named[2] = {Phrase(nullptr), Phrase(nullptr)};
        const int32 sources[] = {c.firstSource, c.secondSource};
        for (int32 i = 0; i < 2; ++i) {
            Phrase chunk(nullptr);
            chunk.id = i + 1;
            chunk.definition.AddNote(PhraseNote(0, 256, 60, 100));
            chunk.SetLength(1024);
            named[i].id = sources[i];
            chunk.source = sources[i] != 0 ? &named[i] : nullptr;
            chunk.WriteChunk(bytes);
        }
        const auto read = phrase_clipboard::Read(bytes.buffer, size_t(bytes.offset));
        ASSERT_EQ(read.size(), c.kept) << c.firstSource << " " << c.secondSource;
        for (const auto& phrase : read)
            EXPECT_NE(phrase->source, phrase.get());
        if (c.kept == 2) {
            EXPECT_EQ(read[1]->source == read[0].get(), c.linked);
        }
    }
}

TEST_F(PhraseCommandsTest, DuplicatingCopiesTheOtherTracksPhrasesIntoEveryUnmutedTrack) {
    Track* second = song.CreateTrack(nullptr, 0);
    Track* muted = song.CreateTrack(nullptr, 0);
    muted->SetMuted(true);
    Phrase* source = AddPlain(track, 0);
    AddGhost(track, source, 1024);
    AddPlain(second, 2048);
    // A ghost whose source lies in the target track: its copy there plays on as a phrase of its own.
    AddGhost(second, source, 3072);
    Send(FourCC("2xpt"));
    EXPECT_EQ(muted->TrackPhraseCount(), 0);
    ASSERT_EQ(second->TrackPhraseCount(), 4);
    EXPECT_EQ(PhraseAtStart(second, 1024)->source, PhraseAtStart(second, 0));
    ASSERT_EQ(track->TrackPhraseCount(), 4);
    EXPECT_EQ(PhraseAtStart(track, 2048)->source, nullptr);
    ASSERT_NE(PhraseAtStart(track, 3072), nullptr);
    EXPECT_EQ(PhraseAtStart(track, 3072)->source, nullptr);
    EXPECT_EQ(PhraseAtStart(track, 3072)->definition.CountNotes(), source->definition.CountNotes());
    EXPECT_EQ(host.SelectedPhrases().size(), 4u);
    EXPECT_EQ(host.history.back(), "Phrases duplicated");
}

TEST_F(PhraseCommandsTest, RepeatWantsExactlyOnePhrase) {
    AddPlain(track, 0);
    AddPlain(track, 1024);
    Send(FourCC("re0G"));
    EXPECT_EQ(host.alerts.back(), "Please select exactly one phrase to repeat.");
    EXPECT_EQ(track->TrackPhraseCount(), 2);
    EXPECT_TRUE(host.history.empty());

    DeselectAll();
    Phrase* first = track->TrackPhraseAt(0);
    first->selected = true;
    track->RemovePhrase(track->TrackPhraseAt(1), true, true);
    // Without stored preferences 'repP' repeats to the line's end with ghosts.
    Send(FourCC("repP"));
    ASSERT_EQ(track->TrackPhraseCount(), 8);
    for (Phrase* phrase : PhrasesOf(track))
        if (phrase != first) {
            EXPECT_EQ(phrase->source, first);
        }
    EXPECT_EQ(host.history.back(), "Phrase repeated");
}

TEST_F(PhraseCommandsTest, MovesByABeatStopAtTheCompositionsEnds) {
    struct Case {
        int32 start;
        uint32 code;
        int32 expected;
    };
    const Case cases[] = {{200, FourCC("mvlt"), 0},     {256, FourCC("mvlt"), 0},
                          {1024, FourCC("mvlt"), 768},  {7936, FourCC("mvrt"), 7936},
                          {8000, FourCC("mvrt"), 7936}, {1024, FourCC("mvrt"), 1280}};
    for (const Case& c : cases) {
        Phrase* phrase = AddPlain(track, c.start, 256);
        ASSERT_NE(phrase, nullptr);
        Send(c.code);
        EXPECT_EQ(phrase->start, c.expected) << c.start;
        track->RemovePhrase(phrase, true, true);
    }
}

TEST_F(PhraseCommandsTest, TransposingAGhostTransposesItsSourceAndEveryGhost) {
    Phrase* source = AddPlain(track, 0, 1024, false);
    Phrase* ghost = AddGhost(track, source, 1024);
    Phrase* otherGhost = AddGhost(track, source, 2048, false);
    Phrase* stranger = AddPlain(track, 3072, 1024, false);
    Send(FourCC("mvup"));
    EXPECT_EQ(source->transpose, 1);
    EXPECT_EQ(ghost->transpose, 1);
    EXPECT_EQ(otherGhost->transpose, 1);
    EXPECT_EQ(stranger->transpose, 0);
    Send(FourCC("mvdn"));
    Send(FourCC("mvdn"));
    EXPECT_EQ(otherGhost->transpose, -1);
    Send(FourCC("resT"));
    EXPECT_EQ(source->transpose, 0);
}

TEST_F(PhraseCommandsTest, GluingOverThreeTracksGivesOnePhrasePerTrackAndEmptiesTheSelection) {
    std::vector<Track*> tracks{track, song.CreateTrack(nullptr, 0), song.CreateTrack(nullptr, 0)};
    for (Track* on : tracks) {
        AddPlain(on, 0);
        AddPlain(on, 1024);
    }
    Send(FourCC("join"));
    for (Track* on : tracks)
        EXPECT_EQ(on->TrackPhraseCount(), 1);
    EXPECT_TRUE(host.SelectedPhrases().empty());
    EXPECT_EQ(host.history.back(), "Phrases glued");
}

TEST_F(PhraseCommandsTest, RenamingLeavesGeneratorsTheirNames) {
    Phrase* generated = AddGenerated(track, "Arpeggiator", 0);
    Phrase* plain = AddPlain(track, 1024);
    EXPECT_TRUE(inspector->RenameSelected("Hook"));
    EXPECT_EQ(generated->definition.name, "Arpeggiator");
    EXPECT_EQ(plain->definition.name, "Hook");
}

TEST_F(PhraseCommandsTest, ConversionsToRelativeNotes) {
    Phrase* generated = AddGenerated(track, "Arpeggiator", 0);
    track->RerenderPhrase(generated);
    Send(FourCC("Key2"));
    EXPECT_EQ(generated->definition.flags & PhraseDefinition::kGenerated, 0u);
    EXPECT_EQ(generated->definition.generator, nullptr);
    EXPECT_EQ(generated->conversionmode, 1);
    EXPECT_EQ(host.history.back(), "Phrases converted to relative");

    OpenInLaneOf(track);
    heard.clear();
    Send(FourCC("Conv"));
    EXPECT_EQ(heard, std::vector<std::string>{"TrackContentsChanged"});
    inspector->replaceMasterChords = 1;
    heard.clear();
    Send(FourCC("Conv"));
    EXPECT_EQ(heard, std::vector<std::string>{"SongStructureChanged"});
}

// The Generator tab edits a copy of the selected phrase; an action that changes the phrase itself has the
// copy made again, or the tab would show, and "Apply To Selection" write back, what the phrase was.
TEST_F(PhraseCommandsTest, TheGeneratorTabFollowsThePhraseAnActionChanged) {
    Phrase* phrase = AddGenerated(track, "Bass Generator", 0);
    ASSERT_NE(phrase, nullptr);
    inspector->RefreshPhrasePage();
    ASSERT_EQ(inspector->EditedSource(), phrase);
    ASSERT_NE(inspector->EditedPhrase().definition.generator, nullptr);
    EXPECT_EQ(inspector->EditedPhrase().definition.generator->name, "Bass Generator");
    std::snprintf(inspector->lastConvertToGenerator, sizeof(inspector->lastConvertToGenerator), "%s",
                  "Arpeggiator");
    Send(FourCC("C2pg"));
    ASSERT_EQ(phrase->definition.generator->name, "Arpeggiator");
    inspector->RefreshPhrasePage();
    ASSERT_NE(inspector->EditedPhrase().definition.generator, nullptr);
    EXPECT_EQ(inspector->EditedPhrase().definition.generator->name, "Arpeggiator");
}

TEST_F(PhraseCommandsTest, ConvertingToAGeneratorKeepsTheRhythmAsAManualOne) {
    Phrase* phrase = AddPlain(track, 0, 1024);
    std::snprintf(inspector->lastConvertToGenerator, sizeof(inspector->lastConvertToGenerator), "%s",
                  "Arpeggiator");
    Send(FourCC("C2pg"));
    ASSERT_NE(phrase->definition.generator, nullptr);
    EXPECT_EQ(phrase->definition.generator->name, "Arpeggiator");
    ASSERT_NE(phrase->definition.rgenerator, nullptr);
    EXPECT_EQ(phrase->definition.rgenerator->name, "Manual Editing");
    EXPECT_EQ(phrase->definition.rgenerator->length, 4);
    EXPECT_EQ(phrase->length, 1024);

    std::snprintf(inspector->lastConvertToGenerator, sizeof(inspector->lastConvertToGenerator), "%s", "Nope");
    Send(FourCC("C2pg"));
    EXPECT_EQ(host.alerts.back(), "Generator 'Nope' was not found!");
}

TEST_F(PhraseCommandsTest, ConvertingToPercussionMakesARowPerPitchPlayingItsOwnNotes) {
    track->SetKind(Track::kDrumTrack);
    auto drums = std::make_unique<Phrase>(nullptr);
    for (const auto& [start, pitch, level] : {std::tuple{0, 38, 90}, {256, 36, 100}, {512, 38, -2}})
        drums->definition.AddNote(PhraseNote(start, 128, pitch, level));
    drums->definition.name = "Beat";
    drums->SetLength(1024);
    drums->selected = true;
    Phrase* phrase = drums.get();
    ASSERT_EQ(track->AdoptPhrase(std::move(drums), 0), nullptr);
    track->Update();

    Send(FourCC("C2pr"));
    ASSERT_NE(phrase->definition.generator, nullptr);
    EXPECT_EQ(phrase->definition.generator->name, "Percussion Generator");
    EXPECT_EQ(phrase->definition.length, 1024);
    EXPECT_EQ(phrase->length, 1024);
    const CxOwningList<PercussionVoice>* rows = phrase->definition.generator->percussionVoices.get();
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->CountItems(), 2);
    struct Point {
        int32 tick, length;
        float value;
    };
    const std::vector<std::vector<Point>> expected = {{{256, 128, 100.0f}},
                                                      {{0, 128, 90.0f}, {512, 128, -2.0f}}};
    for (int32 r = 0; r < 2; ++r) {
        const PercussionVoice* row = rows->ItemAt(r);
        EXPECT_EQ(row->note, r == 0 ? 36 : 38);
        EXPECT_EQ(row->offset, 0);
        EXPECT_FALSE(row->muted || row->locked || row->editing);
        ASSERT_NE(row->rhythm, nullptr);
        EXPECT_EQ(row->rhythm->name, "Manual Editing");
        for (size_t i = 0; i <= expected[r].size(); ++i) {
            int32 tick = 0, length = 0;
            float value = 0.0f;
            const int32 found = row->rhythm->GetPoint(0, int32(i), &tick, &value, &length);
            if (i == expected[r].size()) {
                EXPECT_EQ(found, -1) << r;
                break;
            }
            EXPECT_EQ(found, 0);
            EXPECT_EQ(tick, expected[r][i].tick);
            EXPECT_EQ(length, expected[r][i].length);
            EXPECT_EQ(value, expected[r][i].value);
        }
    }
    EXPECT_NE(phrase->definition.flags & PhraseDefinition::kNeedsRegeneration, 0u);
    EXPECT_EQ(host.history.back(), "Phrases converted to percussion generators");

    // Without the library generator: the alert, and still the step and the event.
    AddPlain(track, 2048);
    phrase->selected = false;
    host.unavailable = "Percussion Generator";
    heard.clear();
    host.history.clear();
    Send(FourCC("C2pr"));
    EXPECT_EQ(host.alerts.back(), "'Percussion Generator' was not found!");
    EXPECT_EQ(host.history, std::vector<std::string>{"Phrases converted to percussion generators"});
    EXPECT_NE(std::find(heard.begin(), heard.end(), "TrackContentsChanged"), heard.end());
}

TEST_F(PhraseCommandsTest, AnInsertedGeneratorTakesTheDefaultLengthInTheBarsInForce) {
    song.GetRoot()->beatsPerBar = 3;
    song.UpdateStructure();
    const PhraseDefinition* chords = GeneratorRegistry::Global().FindPhraseGenerator("Chord Generator");
    ASSERT_NE(chords, nullptr);
    host.library = {chords};
    inspector->contextTrack = track;
    struct Case {
        int32 genlength, ticks;
    };
    for (const Case c : {Case{2, 1536}, Case{104, 1024}}) {
        host.genlength = c.genlength;
        inspector->clickPosition = 0;
        Send(FourCC("Add!"));
        ASSERT_EQ(track->TrackPhraseCount(), 1);
        EXPECT_EQ(track->TrackPhraseAt(0)->length, c.ticks) << c.genlength;
        EXPECT_EQ(inspector->clickPosition, c.ticks);
        EXPECT_EQ(host.history.back(), "Phrase 'Chord Generator' added at 0.00");
        track->RemovePhrase(track->TrackPhraseAt(0), true, true);
    }
}

// A phrase placed from the song editor: the library's own generators take the default length, a generator
// saved in a group of the musician's keeps the length it was saved with.
TEST_F(PhraseCommandsTest, APlacedGeneratorTakesTheDefaultLengthOnlyFromTheGeneratorsGroup) {
    PhraseDefinition preset;
    preset.Copy(*GeneratorRegistry::Global().FindPhraseGenerator("Arpeggiator"));
    preset.name = "Wide Arpeggio";
    preset.length = 3 * 1024;
    host.library = {&preset};
    host.genlength = 1;
    struct Case {
        const char* group;
        int32 ticks;
    };
    for (const Case c : {Case{"Generators", 1024}, Case{"My Arpeggios", 3 * 1024}, Case{"", 3 * 1024}}) {
        host.libraryGroup = c.group;
        CxMessage drop(FourCC("AdX!"));
        drop.AddInt32("insert_pos", 0);
        drop.AddPointer("insert_track", track);
        inspector->MessageReceived(&drop);
        ASSERT_EQ(track->TrackPhraseCount(), 1) << c.group;
        EXPECT_EQ(track->TrackPhraseAt(0)->length, c.ticks) << c.group;
        track->RemovePhrase(track->TrackPhraseAt(0), true, true);
    }
}

// A generated phrase added to "Possible Phrases:" makes its generators' values the ones they start from
// when the musician takes them anew: a generator placed from the library and a phrase converted to it play
// the added phrase's values, its rhythm generator's too; a plain phrase added changes no default.
TEST_F(PhraseCommandsTest, APossiblePhraseGeneratedMakesItsValuesTheGeneratorsDefaults) {
    // The defaults are the session's: none before, none left for the next test.
    ClearGeneratorDefaults();
    struct Forget {
        ~Forget() { ClearGeneratorDefaults(); }
    } forget;
    const PhraseDefinition* arpeggiator = GeneratorRegistry::Global().FindPhraseGenerator("Arpeggiator");
    ASSERT_NE(arpeggiator, nullptr);
    ASSERT_NE(arpeggiator->rgenerator, nullptr);
    ASSERT_NE(arpeggiator->flags & PhraseDefinition::kHasRhythmGenerator, 0u);
    // The first parameter of each that holds a value gets one its kind does not start from.
    const auto retune = [](GeneratorDescriptor& descriptor, float* value) {
        for (int32 i = 0; i < descriptor.parameterCount; ++i) {
            const ParameterDefinition& definition = descriptor.definitions[size_t(i)];
            if ((definition.flags & ParameterDefinition::kHidden) != 0 ||
                definition.kind == ParameterDefinition::kKindButton ||
                definition.kind == ParameterDefinition::kKindText || definition.maximum <= definition.minimum)
                continue;
            const float old = descriptor.GetValueAt(i, 0);
            *value = old != definition.maximum ? definition.maximum : definition.minimum;
            descriptor.SetValueAt(i, 0, *value);
            return i;
        }
        return -1;
    };
    PhraseDefinition tuned;
    tuned.Copy(*arpeggiator);
    tuned.name = "Tuned Arpeggio";
    float value = 0, rhythmValue = 0;
    const int32 parameter = retune(*tuned.generator, &value);
    const int32 rhythmParameter = retune(*tuned.rgenerator, &rhythmValue);
    ASSERT_GE(parameter, 0);
    ASSERT_GE(rhythmParameter, 0);
    PhraseDefinition plain;
    plain.name = "Plain";
    plain.AddNote(PhraseNote(0, 256, 60, 100));

    Phrase* container = AddGenerated(track, "Phrase Container", 4096);
    ASSERT_NE(container, nullptr);
    inspector->RefreshPhrasePage();
    host.library = {&plain, &tuned};
    Send(FourCC("AddP"));
    container->selected = false;

    // The generator placed from the library's Generators group.
    host.library = {arpeggiator};
    host.libraryGroup = "Generators";
    inspector->contextTrack = track;
    inspector->clickPosition = 0;
    Send(FourCC("Add!"));
    Phrase* placed = track->TrackPhraseAt(0);
    ASSERT_NE(placed, nullptr);
    ASSERT_NE(placed->definition.generator, nullptr);
    ASSERT_EQ(placed->definition.generator->name, "Arpeggiator");
    EXPECT_EQ(placed->definition.generator->GetValueAt(parameter, 0), value);
    ASSERT_NE(placed->definition.rgenerator, nullptr);
    EXPECT_EQ(placed->definition.rgenerator->GetValueAt(rhythmParameter, 0), rhythmValue);
    placed->selected = false;

    // A plain phrase converted to the generator.
    Phrase* tune = AddPlain(track, 2048, 1024);
    ASSERT_NE(tune, nullptr);
    std::snprintf(inspector->lastConvertToGenerator, sizeof(inspector->lastConvertToGenerator), "%s",
                  "Arpeggiator");
    Send(FourCC("C2pg"));
    ASSERT_NE(tune->definition.generator, nullptr);
    EXPECT_EQ(tune->definition.generator->GetValueAt(parameter, 0), value);
}

TEST_F(PhraseCommandsTest, AContainerOfTheBrowserSelectionTakesTheFirstHundred) {
    std::vector<PhraseDefinition> records(120);
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].AddNote(PhraseNote(0, 256, 60 + int32(i % 12), 100));
        records[i].length = 1024;
        host.library.push_back(&records[i]);
    }
    inspector->contextTrack = track;
    Send(FourCC("IPC!"));
    ASSERT_EQ(track->TrackPhraseCount(), 1);
    const GeneratorDescriptor* container = track->TrackPhraseAt(0)->definition.generator.get();
    ASSERT_NE(container, nullptr);
    ASSERT_NE(container->phraseDefinitions, nullptr);
    EXPECT_EQ(container->phraseDefinitions->CountItems(), 100);
}

TEST_F(PhraseCommandsTest, AMorpherFillsTheGapBetweenTwoPhrases) {
    Phrase* first = AddPlain(track, 0, 1024);
    Phrase* second = AddPlain(track, 1024 + 256, 1024);
    Send(FourCC("Morp"));
    ASSERT_EQ(track->TrackPhraseCount(), 3);
    Phrase* morpher = PhraseAtStart(track, 1024);
    ASSERT_NE(morpher, nullptr);
    EXPECT_EQ(morpher->length, 256);
    EXPECT_EQ(host.history.back(), "Rodave Variruv inserted");

    // Touching phrases leave no gap: nothing.
    track->RemovePhrase(morpher, true, true);
    second->SetStart(1024);
    track->SetNeedsSort(true, true);
    first->selected = second->selected = true;
    Send(FourCC("Morp"));
    EXPECT_EQ(track->TrackPhraseCount(), 2);
}

TEST_F(PhraseCommandsTest, StepsThroughAPhrasesOwnHistoryAlwaysRecordAStep) {
    Phrase* phrase = AddGenerated(track, "Arpeggiator", 0);
    Send(FourCC("rege"));
    EXPECT_EQ(phrase->history.CountItems(), 2);
    EXPECT_EQ(phrase->historyindex, 1);
    Send(FourCC("next"));
    EXPECT_EQ(phrase->historyindex, 1);
    EXPECT_EQ(host.history.back(), "Phrase replaced");
    Send(FourCC("frst"));
    EXPECT_EQ(phrase->historyindex, 0);
    Send(FourCC("prev"));
    EXPECT_EQ(phrase->historyindex, 0);
    EXPECT_EQ(host.history.size(), 4u);
    // Clearing records no step and repaints the whole window once the views are let go.
    Send(FourCC("ClrH"));
    EXPECT_EQ(phrase->history.CountItems(), 0);
    EXPECT_EQ(host.history.size(), 4u);
    EXPECT_EQ(host.wholeWindowRepaints, 1);
}

TEST_F(PhraseCommandsTest, SavingStoresEachNameOnceAndNumbersWhatItsGroupHolds) {
    struct Case {
        std::vector<const char*> names;
        const char* rename;
        std::vector<std::string> stored;
        const char* renameAfter;
    };
    const Case cases[] = {
        {{"Tune", "Tune"}, "", {"Tune"}, ""},
        {{"midi", "midi"}, "", {"midi", "midi v1"}, ""},
        {{"A", "B", "C"}, "Take1", {"Take1", "Take2", "Take3"}, "Take4"},
    };
    // The shortcut saves what the lane last known has selected.
    OpenInLaneOf(track);
    for (const Case& c : cases) {
        for (Phrase* phrase : PhrasesOf(track))
            track->RemovePhrase(phrase, true, true);
        host.stored.clear();
        host.progress.clear();
        int32 at = 0;
        for (const char* name : c.names) {
            AddPlain(track, at)->definition.name = name;
            at += 1024;
        }
        inspector->SetPreferenceString("rename", c.rename);
        inspector->SetPreferenceString("groupname", "Mine");
        Send(FourCC("SaPs"));
        std::vector<std::string> names;
        for (const auto& [group, name] : host.stored) {
            EXPECT_EQ(group, "Mine");
            names.push_back(name);
        }
        EXPECT_EQ(names, c.stored) << c.names.front();
        // The notice shows each stored name in turn and closes at the end.
        std::vector<std::string> notice{"Saving phrases. Please wait."};
        notice.insert(notice.end(), c.stored.begin(), c.stored.end());
        notice.emplace_back("");
        EXPECT_EQ(host.progress, notice);
        const char* after = nullptr;
        inspector->EnsurePreferences()->FindString("rename", &after, 0);
        EXPECT_STREQ(after, c.renameAfter);
        // The browser shows the last record stored.
        EXPECT_EQ(host.browserSelection, (std::pair<std::string, std::string>("Mine", c.stored.back())));
    }
}

// The first view of the name below the view.
template <typename T> T* Named(UIView* view, const char* name) {
    if (view == nullptr)
        return nullptr;
    if (view->Name() != nullptr && std::string(view->Name()) == name)
        if (auto* found = dynamic_cast<T*>(view))
            return found;
    for (int32 i = 0; i < view->CountChildren(); ++i)
        if (T* found = Named<T>(view->ChildAt(i), name))
            return found;
    return nullptr;
}

TEST_F(PhraseCommandsTest, AFreshHarmonizationPageShowsTheDefaultsAndTheButtonPassesThem) {
    Send(FourCC("Harm"));
    ASSERT_NE(inspector->HarmonizationPage(), nullptr);
    // Nothing selected: only the hint.
    EXPECT_EQ(Named<UIPopupField>(inspector->HarmonizationPage(), "algo"), nullptr);

    AddPlain(track, 0, 4096);
    inspector->BuildHarmonizationPanel();
    UIView* page = inspector->HarmonizationPage();
    const std::pair<const char*, const char*> shown[] = {
        {"algo", "Basic Functional"}, {"chrdpos", "On Bars"}, {"allow23and6", "Often (75%)"},
        {"allowdom7", "No"},          {"startwith", "I"},     {"endwith", "I"},
        {"invertchrd", "None"}};
    for (const auto& [name, text] : shown) {
        auto* field = Named<UIPopupField>(page, name);
        ASSERT_NE(field, nullptr) << name;
        EXPECT_STREQ(field->Label(), text) << name;
    }
    EXPECT_EQ(Named<UIPopupField>(page, "expectedness"), nullptr);
    auto* box = Named<UICheckBox>(page, "addharmony");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Value(), 1);

    // The rules algorithm shows its own options instead.
    CxMessage algorithm(FourCC("HrmA"));
    algorithm.AddInt32("algo", 1);
    inspector->MessageReceived(&algorithm);
    page = inspector->HarmonizationPage();
    EXPECT_EQ(Named<UIPopupField>(page, "allow23and6"), nullptr);
    ASSERT_NE(Named<UIPopupField>(page, "allow6th7th"), nullptr);
    EXPECT_STREQ(Named<UIPopupField>(page, "allow6th7th")->Label(), "Both 6th and 7th");

    for (const auto& [code, value] : {std::pair{FourCC("StrW"), 4}, std::pair{FourCC("EndW"), 512}}) {
        CxMessage option(code);
        option.AddInt32("opt", value);
        inspector->MessageReceived(&option);
    }
    Send(FourCC("Har!"));
    EXPECT_EQ(inspector->lastHarmonization.startEnd, 516u);
    EXPECT_EQ(inspector->lastHarmonization.algorithm, 1);
    EXPECT_EQ(host.history.back(), "Auto-Harmonizing");
    bool harmonyTrack = false;
    for (int32 t = 0; t < song.CountTracks(); ++t)
        harmonyTrack = harmonyTrack || song.TrackAt(t)->GetDisplayName() == "Harmony";
    EXPECT_TRUE(harmonyTrack);
}

} // namespace

TEST_F(PhraseCommandsTest, ExtractingCopiesTheSelectionOntoANewTrackAfterTheLastOne) {
    Track* middle = song.CreateTrack(nullptr, 0);
    Track* last = song.CreateTrack(nullptr, 0);
    last->SetKind(Track::kDrumTrack);
    Phrase* source = AddGenerated(track, "Arpeggiator", 0);
    Phrase* ghost = AddGhost(track, source, 1024);
    Phrase* plain = AddPlain(last, 2048);
    AddPlain(middle, 0, 1024, false);
    ASSERT_NE(ghost, nullptr);
    ASSERT_NE(plain, nullptr);

    Send(FourCC("ExtN"));
    ASSERT_EQ(song.CountTracks(), 4);
    Track* added = song.TrackAt(3);
    EXPECT_EQ(added->GetKind(), track->GetKind()) << "the first track's instrument";
    ASSERT_EQ(added->TrackPhraseCount(), 3);
    Phrase* copiedSource = PhraseAtStart(added, 0);
    Phrase* copiedGhost = PhraseAtStart(added, 1024);
    ASSERT_NE(copiedSource, nullptr);
    ASSERT_NE(copiedGhost, nullptr);
    ASSERT_NE(PhraseAtStart(added, 2048), nullptr);
    EXPECT_EQ(copiedGhost->source, copiedSource) << "the ghost follows its source's copy";
    for (Phrase* copy : PhrasesOf(added))
        EXPECT_FALSE(copy->selected);
    EXPECT_EQ(track->TrackPhraseCount(), 2) << "the originals stay";
    EXPECT_EQ(host.history.back(), "Phrases extracted into new track");

    // Nothing selected: no track, no step.
    DeselectAll();
    const size_t steps = host.history.size();
    Send(FourCC("ExtN"));
    EXPECT_EQ(song.CountTracks(), 4);
    EXPECT_EQ(host.history.size(), steps);
}

TEST_F(PhraseCommandsTest, TheSelectionsSpanBecomesTheTimelineRangeAndMayStartTheTransport) {
    Track* other = song.CreateTrack(nullptr, 0);
    // Nothing selected: neither the range nor the transport changes.
    Send(FourCC("PTmL"));
    EXPECT_EQ(host.range, std::make_pair(-1, -1));
    EXPECT_TRUE(host.transport.empty());

    AddPlain(track, 512, 1024);
    AddPlain(other, 2048, 512);
    AddPlain(other, 4096, 512, false);
    struct Case {
        uint32 code;
        bool loop, play;
    };
    for (const Case c : {Case{FourCC("PTmR"), false, false}, Case{FourCC("PTmP"), false, true},
                         Case{FourCC("PTmL"), true, true}}) {
        host.range = {-1, -1};
        host.transport.clear();
        Send(c.code);
        EXPECT_EQ(host.range, std::make_pair(512, 2560));
        EXPECT_EQ(host.transport, (std::vector<std::pair<bool, bool>>{{c.loop, c.play}}));
    }
}

TEST_F(PhraseCommandsTest, AutoTransposeEvensOutTheMiddlePhrases) {
    Phrase* first = AddPlain(track, 0);
    Phrase* middle = AddPlain(track, 1024);
    Phrase* last = AddPlain(track, 2048);
    last->SetTranspose(12, -1);
    track->InvalidateAll(last, true);
    track->Update();
    Send(FourCC("Auto"));
    EXPECT_EQ(first->transpose, 0);
    EXPECT_EQ(last->transpose, 12);
    EXPECT_EQ(middle->transpose, 6) << "halfway along the line from the first's highest note to the last's";
    EXPECT_EQ(host.history.back(), "Phrases autotransposed");
}

TEST_F(PhraseCommandsTest, TheNearestNoteOptionLeavesPlainChordAndScaleNotes) {
    OpenInLaneOf(track);
    for (const int32 nearest : {0, 1}) {
        SCOPED_TRACE(nearest);
        Phrase* phrase = AddPlain(track, 0);
        // C# over C major is neither a chord nor a scale note: it keeps a semitone unless snapped.
        phrase->definition.AddNote(PhraseNote(128, 64, 61, 100));
        phrase->definition.SortNotes();
        inspector->nearestNotesOption = nearest;
        Send(FourCC("Conv"));
        int32 offsets = 0;
        for (int32 i = 0; i < phrase->definition.CountNotes(); ++i)
            offsets += phrase->definition.NoteAt(i).noteoffsetsemi != 0 ? 1 : 0;
        EXPECT_EQ(offsets > 0, nearest == 0);
        track->RemovePhrase(phrase, true, true);
    }
}

TEST_F(PhraseCommandsTest, AFillCoversOnlyTheSectionTheSongEditorShows) {
    song.GetRoot()->AddChild(songtest::Node("Part 2", {songtest::LineOf("Line 2", {"C", "G", "C", "G"})}));
    song.InvalidateStructure();
    song.UpdateStructure();
    SongFragment* second = song.GetRoot()->ChildAt(song.GetRoot()->CountChildren() - 1);
    ASSERT_NE(second, nullptr);
    ASSERT_STREQ(second->GetName(), "Part 2");
    const int32 from = second->position;
    const int32 to = from + second->ContentLength();
    ASSERT_GT(from, 0);
    const PhraseDefinition* chords = GeneratorRegistry::Global().FindPhraseGenerator("Chord Generator");
    ASSERT_NE(chords, nullptr);
    host.library = {chords};
    inspector->contextTrack = track;
    host.activeView = second;
    Send(FourCC("Fil!"));
    ASSERT_GT(track->TrackPhraseCount(), 0);
    for (Phrase* phrase : PhrasesOf(track)) {
        EXPECT_GE(phrase->start, from);
        EXPECT_LE(phrase->start + phrase->Length(), to);
    }
    EXPECT_EQ(host.history.back(), "Track filled with phrases");
}

TEST_F(PhraseCommandsTest, AContainerDroppedOnADrumTrackPlaysTwoPlainBeats) {
    const PhraseDefinition* prototype = GeneratorRegistry::Global().FindPhraseGenerator("Phrase Container");
    ASSERT_NE(prototype, nullptr);
    ASSERT_NE(prototype->generator, nullptr);
    // As the library keeps it: a container of two phrases.
    PhraseDefinition container;
    container.Copy(*prototype);
    GeneratorDescriptor& generator = *container.generator;
    generator.phraseDefinitions = std::make_unique<CxOwningList<PhraseDefinition>>();
    generator.phraseDefinitions->ownsItems = true;
    for (int32 i = 0; i < 2; ++i) {
        auto* held = new PhraseDefinition();
        held->AddNote(PhraseNote(0, 256, 60, 100));
        held->length = 1024;
        generator.phraseDefinitions->AddItem(held);
    }
    host.library = {&container};
    track->SetKind(Track::kDrumTrack);
    CxMessage drop(FourCC("AdX!"));
    drop.AddInt32("insert_pos", 0);
    drop.AddPointer("insert_track", track);
    inspector->MessageReceived(&drop);
    ASSERT_EQ(track->TrackPhraseCount(), 1);
    const auto* contained = track->TrackPhraseAt(0)->definition.generator->phraseDefinitions.get();
    ASSERT_NE(contained, nullptr);
    const auto hits = [](const PhraseDefinition& definition, int32 pitch) {
        std::vector<int32> ticks;
        for (int32 i = 0; i < definition.CountNotes(); ++i)
            if (definition.NoteAt(i).noteindex == pitch)
                ticks.push_back(definition.NoteAt(i).startbeat);
        return ticks;
    };
    const PhraseDefinition& first = *contained->ItemAt(0);
    const PhraseDefinition& second = *contained->ItemAt(1);
    EXPECT_EQ(first.name, "BeatGM_Basic1");
    EXPECT_EQ(hits(first, 36), (std::vector<int32>{0, 512, 640}));
    EXPECT_EQ(hits(second, 36), (std::vector<int32>{0, 640}));
    for (const PhraseDefinition* beat : {&first, &second}) {
        EXPECT_EQ(hits(*beat, 40), (std::vector<int32>{256, 768}));
        EXPECT_EQ(hits(*beat, 42), (std::vector<int32>{0, 128, 256, 384, 512, 640, 768, 896}));
        EXPECT_EQ(beat->NoteAt(0).noteflags, 0x4010u);
        EXPECT_EQ(beat->NoteAt(0).notelength, 64);
        for (int32 i = 1; i < beat->CountNotes(); ++i)
            EXPECT_LE(beat->NoteAt(i - 1).startbeat, beat->NoteAt(i).startbeat) << "sorted";
    }
}

TEST_F(PhraseCommandsTest, AudioImportsAskTheMainWindowForTheTrackAndPosition) {
    track->SetKind(Track::kAudioTrack);
    inspector->contextTrack = track;
    inspector->clickPosition = 768;
    Send(FourCC("Aud!"));
    CxMessage lane(FourCC("ImpA"));
    lane.AddPointer("track", track);
    lane.AddInt32("position", 2048);
    inspector->MessageReceived(&lane);
    // A track no longer in the composition is never handed on.
    Track stray(99, nullptr, nullptr, false);
    CxMessage gone(FourCC("ImpA"));
    gone.AddPointer("track", &stray);
    inspector->MessageReceived(&gone);
    EXPECT_EQ(host.imports, (std::vector<std::pair<Track*, int32>>{{track, 768}, {track, 2048}}));
}

TEST_F(PhraseCommandsTest, TheVariationsTabAddsEditsAndMutesThePhrasesVariations) {
    Phrase* phrase = AddPlain(track, 0);
    inspector->RefreshPhrasePage();
    const int32 before = phrase->CountVariations();
    CxMessage unknown(FourCC("TCon"));
    unknown.AddString("name", "No Such Variation");
    inspector->MessageReceived(&unknown);
    EXPECT_EQ(phrase->CountVariations(), before);
    EXPECT_TRUE(host.history.empty());

    CxMessage add(FourCC("TCon"));
    add.AddString("name", "Transpose");
    inspector->MessageReceived(&add);
    ASSERT_EQ(phrase->CountVariations(), before + 1);
    EXPECT_EQ(host.history.back(), "Phrase variation 'Transpose' added");
    EXPECT_EQ(heard.back(), "TrackContentsChanged");
    const int32 index = phrase->CountVariations() - 1;
    GeneratorDescriptor* added = phrase->VariationAt(index);
    ASSERT_GT(added->parameterCount, 0);

    const auto parameter = [&](uint32 code) {
        CxMessage message(code);
        message.AddPointer("phrase", phrase);
        message.AddInt32("ctrl", index);
        message.AddInt32("cont", 0);
        return message;
    };
    // A drag changes the value at once; only its release records a step.
    const size_t steps = host.history.size();
    CxMessage drag = parameter(FourCC("pc!!"));
    drag.AddFloat("value", 3);
    drag.AddInt32("event", 0);
    inspector->MessageReceived(&drag);
    EXPECT_EQ(added->GetValueAt(0, 0), 3.0f);
    EXPECT_NE(added->definitions[0].flags & ParameterDefinition::kChanged, 0u);
    EXPECT_EQ(host.history.size(), steps);
    CxMessage release = parameter(FourCC("pc!!"));
    release.AddFloat("value", 4);
    release.AddInt32("event", 1);
    inspector->MessageReceived(&release);
    EXPECT_EQ(host.history.back(), "*Phrase variation parameter changed");

    // A rhythm selector's notice: its drop wrote the points already; the notes are told of, no step.
    heard.clear();
    added->definitions[0].flags &= ~ParameterDefinition::kChanged;
    const size_t beforeRhythm = host.history.size();
    CxMessage rhythm = parameter(FourCC("U!!!"));
    inspector->MessageReceived(&rhythm);
    EXPECT_EQ(added->GetValueAt(0, 0), 4.0f);
    EXPECT_NE(added->definitions[0].flags & ParameterDefinition::kChanged, 0u);
    EXPECT_EQ(heard, std::vector<std::string>{"TrackContentsChanged"});
    EXPECT_EQ(host.history.size(), beforeRhythm);

    heard.clear();
    CxMessage envelope = parameter(FourCC("pcte"));
    envelope.AddInt32("state", 1);
    inspector->MessageReceived(&envelope);
    EXPECT_NE(added->definitions[0].flags & ParameterDefinition::kLaneShown, 0u);
    EXPECT_EQ(added->definitions[0].flags & ParameterDefinition::kOneValue, 0u);
    EXPECT_EQ(host.history.back(), "Phrase variation envelope mode changed");
    EXPECT_EQ(heard, std::vector<std::string>{"SongStructureChanged"});

    // The lane's switch is saved with the composition: a step, the structure told.
    heard.clear();
    CxMessage hide = parameter(FourCC("pcS!"));
    hide.AddInt32("state", 0);
    inspector->MessageReceived(&hide);
    EXPECT_EQ(added->definitions[0].flags & ParameterDefinition::kLaneShown, 0u);
    EXPECT_EQ(host.history.back(), "Phrase variation slider hidden");
    EXPECT_EQ(heard, std::vector<std::string>{"SongStructureChanged"});
    const size_t switched = host.history.size();
    // A check box stores the off or the on value, a step each time; a touch alone steps only when let go.
    CxMessage off = parameter(FourCC("pctc"));
    off.AddInt32("state", 0);
    inspector->MessageReceived(&off);
    EXPECT_EQ(added->GetValueAt(0, 0), added->definitions[0].minimum);
    CxMessage on = parameter(FourCC("pctc"));
    on.AddInt32("state", 1);
    inspector->MessageReceived(&on);
    EXPECT_EQ(added->GetValueAt(0, 0), added->definitions[0].maximum);
    EXPECT_EQ(host.history.size(), switched + 2);
    for (int32 event : {0, 1}) {
        CxMessage touched = parameter(FourCC("U!!!"));
        touched.AddInt32("event", event);
        inspector->MessageReceived(&touched);
    }
    EXPECT_EQ(host.history.size(), switched + 3);
    EXPECT_EQ(added->GetValueAt(0, 0), added->definitions[0].maximum) << "a touch keeps the value";

    CxMessage mute = parameter(FourCC("EnaV"));
    inspector->MessageReceived(&mute);
    EXPECT_NE(added->flags & GeneratorDescriptor::kBypassed, 0u);
    EXPECT_EQ(host.history.back(), "*Phrase variation muted/unmuted");

    // A row of a phrase outside the composition is passed on untouched.
    Phrase outside(nullptr);
    outside.InsertVariation(*added, 0);
    const size_t left = host.history.size();
    CxMessage stale(FourCC("EnaV"));
    stale.AddPointer("phrase", &outside);
    stale.AddInt32("ctrl", 0);
    inspector->MessageReceived(&stale);
    EXPECT_EQ(host.history.size(), left);
    EXPECT_NE(outside.VariationAt(0)->flags & GeneratorDescriptor::kBypassed, 0u) << "still as copied";
}

// A choice that gates the slider after it: an item ending with ':' unlocks it; a value past the last
// item reads the end of the text, which is the last item's.
TEST_F(PhraseCommandsTest, AGatingChoiceReadsItsItemAndPastTheLastTheTextsEnd) {
    SetParameterSliderFactory([](const ParameterSliderSpec& spec) -> UIView* {
        return new UIControl(spec.caption, spec.message.what, nullptr);
    });
    Phrase* phrase = AddPlain(track, 0);
    for (const char* text :
         {"Lengths|Equal|By Percentage:|By Offset", "Lengths|Equal|By Percentage:|Slider:"}) {
        GeneratorDescriptor gated;
        gated.name = "Gated";
        ParameterDefinition choice;
        choice.key = "mode";
        choice.label = text;
        choice.kind = kParameterChoice;
        choice.flags = ParameterDefinition::kOneValue | kParameterGatesNext;
        choice.maximum = 2;
        gated.AddParameter(choice, 0);
        ParameterDefinition slider;
        slider.key = "amount";
        slider.label = "Amount";
        slider.kind = kParameterSlider;
        slider.flags = ParameterDefinition::kOneValue;
        gated.AddParameter(slider, 0.5f);
        while (phrase->CountVariations() > 0)
            phrase->RemoveVariation(0);
        phrase->InsertVariation(gated, -1);
        inspector->RefreshPhrasePage();
        GeneratorDescriptor* row = phrase->VariationAt(0);
        const auto companion = [&] {
            return reinterpret_cast<UIView*>(uintptr_t(row->definitions[1].extra));
        };
        ASSERT_NE(companion(), nullptr) << text;
        EXPECT_FALSE(companion()->IsEnabled()) << "item 0 \"Equal\" keeps it locked";
        const bool lastEndsWithColon = std::string(text).back() == ':';
        for (const auto& [value, enabled] : std::vector<std::pair<float, bool>>{
                 {1, true}, {2, lastEndsWithColon}, {1, true}, {9, lastEndsWithColon}}) {
            CxMessage chosen(FourCC("pctm"));
            chosen.AddPointer("phrase", phrase);
            chosen.AddInt32("ctrl", 0);
            chosen.AddInt32("cont", 0);
            chosen.AddFloat("val", value);
            inspector->MessageReceived(&chosen);
            EXPECT_EQ(companion()->IsEnabled(), enabled) << text << " " << value;
        }
        EXPECT_EQ(host.history.back(), "*Phrase variation parameter changed");
    }
}

// The song editor's lanes as the tests build, rebuild and destroy them; the page is opened in one as a
// press on it opens it.
class PhraseContextLaneTest : public PhraseCommandsTest {
protected:
    PhraseEditorElement* AddLane(const std::vector<Track*>& shown) {
        auto lane = std::make_unique<PhraseEditorElement>(0, PhraseEditorElement::kModeLaneNotes);
        for (Track* each : shown)
            lane->AddTrack(each);
        host.lanes.push_back(lane.get());
        owned.push_back(std::move(lane));
        return owned.back().get();
    }
    void Destroy(PhraseEditorElement* lane) {
        std::erase(host.lanes, lane);
        std::erase_if(owned, [lane](const auto& each) { return each.get() == lane; });
    }
    void OpenIn(PhraseEditorElement* lane, Track* on, Phrase* phrase, int32 click) {
        CxMessage open(UIPhraseInspector::kOpen);
        open.AddPoint("pos", CxPoint(10, 10));
        open.AddInt32("click_pos", click);
        open.AddPointer("track", on);
        open.AddPointer("phrase", phrase);
        open.AddPointer("editor", lane);
        inspector->MessageReceived(&open);
    }
    void SelectionChanged(void* object) {
        CxMessage changed(UIPhraseInspector::kEvent);
        changed.AddString("name", "songeditor:PhraseSelectionChanged");
        changed.AddPointer("object", object);
        inspector->MessageReceived(&changed);
    }
    std::vector<std::unique_ptr<PhraseEditorElement>> owned;
};

TEST_F(PhraseContextLaneTest, ALanesActionsWorkOnItsSelectionWithGhostsAndWithoutLinkedCopies) {
    Track* other = song.CreateTrack(nullptr, 0);
    Phrase* phrase = AddPlain(track, 0);
    Phrase* ghost = AddGhost(track, phrase, 2048);
    Phrase* linked = AddGhost(track, phrase, 4096);
    ASSERT_NE(linked, nullptr);
    linked->sourcedetached = true;
    Phrase* elsewhere = AddPlain(other, 0);
    PhraseEditorElement* lane = AddLane({track});
    AddLane({other});

    // Nothing opened yet: the main window's selection.
    EXPECT_EQ(inspector->CollectedPhrases(), host.SelectedPhrases());
    OpenIn(lane, track, phrase, 512);
    EXPECT_EQ(inspector->CollectedPhrases(), (std::vector<Phrase*>{phrase, ghost}));

    // Split at the click: the other track's selected phrase is not the lane's.
    Send(FourCC("Cut!"));
    EXPECT_EQ(track->TrackPhraseCount(), 4);
    EXPECT_EQ(other->TrackPhraseCount(), 1);
    EXPECT_EQ(host.history.back(), "Phrases split");

    // Deselecting from the lane leaves the other track's selection.
    Send(FourCC("Dese"));
    for (Phrase* each : PhrasesOf(track))
        EXPECT_FALSE(each->selected);
    EXPECT_TRUE(elsewhere->selected);

    // A phrase added from the lane's menu is its only selected one; the other lane keeps its own.
    ghost->selected = true;
    host.library = {&phrase->definition};
    OpenIn(lane, track, nullptr, 6144);
    Send(FourCC("Add!"));
    ASSERT_EQ(track->TrackPhraseCount(), 5);
    EXPECT_FALSE(ghost->selected);
    EXPECT_TRUE(elsewhere->selected);
    EXPECT_EQ(inspector->CollectedPhrases().size(), 1u);
}

// A split before a phrase's first note leaves no empty first part on the track, from the lane's menu at
// the click and from the shortcut at the playhead alike.
TEST_F(PhraseContextLaneTest, ASplitBeforeTheFirstNoteLeavesNoEmptyPhrase) {
    struct Case {
        uint32 code;
        int32 at;
        std::vector<int32> starts;
    };
    for (const Case& c : {Case{FourCC("Cut!"), 256, {256}}, Case{FourCC("Splt"), 256, {256}},
                          Case{FourCC("Cut!"), 768, {0, 768}}}) {
        SCOPED_TRACE(c.at);
        Track* on = song.CreateTrack(nullptr, 0);
        auto phrase = std::make_unique<Phrase>(nullptr);
        for (int32 start : {512, 768}) {
            PhraseNote note(start, 256, 60, 100);
            note.noteflags |= PhraseNote::kAbsolute;
            phrase->definition.AddNote(note);
        }
        phrase->SetLength(1024);
        phrase->selected = true;
        Phrase* placed = phrase.get();
        ASSERT_EQ(on->AdoptPhrase(std::move(phrase), 0), nullptr);
        DeselectAll();
        placed->selected = true;
        host.playhead = c.at;
        OpenIn(AddLane({on}), on, placed, c.at);
        Send(c.code);
        std::vector<int32> starts;
        for (Phrase* each : PhrasesOf(on)) {
            starts.push_back(each->start);
            EXPECT_GT(each->definition.CountNotes(), 0) << each->start;
        }
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(host.history.back(), "Phrases split");
    }
}

TEST_F(PhraseContextLaneTest, ALaneRebuiltAwayIsNeverTouchedAndItsSuccessorTakesOver) {
    Track* other = song.CreateTrack(nullptr, 0);
    Phrase* phrase = AddPlain(track, 0);
    Phrase* elsewhere = AddPlain(other, 0);
    PhraseEditorElement* lane = AddLane({track});
    OpenIn(lane, track, phrase, 512);
    ASSERT_EQ(inspector->ContextElement(), lane);

    // Destroyed by a rebuild that shows the track nowhere: the actions fall back to the selection.
    Destroy(lane);
    EXPECT_EQ(inspector->ContextElement(), nullptr);
    EXPECT_EQ(inspector->CollectedPhrases(), (std::vector<Phrase*>{phrase, elsewhere}));

    // The rebuilt lane of the phrase's track is the page's again.
    PhraseEditorElement* rebuilt = AddLane({track});
    EXPECT_EQ(inspector->ContextElement(), rebuilt);
    EXPECT_EQ(inspector->CollectedPhrases(), (std::vector<Phrase*>{phrase}));
    Destroy(rebuilt);

    // A later lane built where the held one stood is a different lane.
    alignas(PhraseEditorElement) static unsigned char storage[sizeof(PhraseEditorElement)];
    auto* first = new (storage) PhraseEditorElement(0, PhraseEditorElement::kModeLaneNotes);
    first->AddTrack(track);
    host.lanes = {first};
    OpenIn(first, track, phrase, 0);
    ASSERT_EQ(inspector->ContextElement(), first);
    first->~PhraseEditorElement();
    auto* successor = new (storage) PhraseEditorElement(0, PhraseEditorElement::kModeLaneNotes);
    successor->AddTrack(other);
    ASSERT_EQ(static_cast<void*>(successor), static_cast<void*>(first));
    EXPECT_EQ(inspector->ContextElement(), nullptr);
    host.lanes.clear();
    successor->~PhraseEditorElement();
}

TEST_F(PhraseContextLaneTest, ASelectionEventMovesTheContextToTheLaneShowingItsPhrasesTrack) {
    Track* other = song.CreateTrack(nullptr, 0);
    Phrase* phrase = AddPlain(track, 0);
    Phrase* elsewhere = AddPlain(other, 0);
    PhraseEditorElement* lane = AddLane({track});
    PhraseEditorElement* otherLane = AddLane({other});
    OpenIn(lane, track, phrase, 0);
    ASSERT_EQ(inspector->ContextElement(), lane);

    SelectionChanged(elsewhere);
    EXPECT_EQ(inspector->ContextElement(), otherLane);
    EXPECT_EQ(inspector->CollectedPhrases(), (std::vector<Phrase*>{elsewhere}));
    // No phrase named, or a pointer the composition does not hold: the lane stays.
    SelectionChanged(nullptr);
    EXPECT_EQ(inspector->ContextElement(), otherLane);
    Phrase stray(nullptr);
    SelectionChanged(&stray);
    EXPECT_EQ(inspector->ContextElement(), otherLane);
    SelectionChanged(phrase);
    EXPECT_EQ(inspector->ContextElement(), lane);

    // A group lane showing both keeps the context for either; with nothing selected the page's track is
    // the live input's (a one-track lane's own track).
    PhraseEditorElement* group = AddLane({track, other});
    other->SetMidiInputEnabled(true);
    DeselectAll();
    OpenIn(group, nullptr, nullptr, 0);
    EXPECT_EQ(inspector->ContextElement(), group);
    EXPECT_EQ(inspector->contextTrack, other);
    SelectionChanged(phrase);
    EXPECT_EQ(inspector->ContextElement(), group);
    OpenIn(lane, nullptr, nullptr, 0);
    EXPECT_EQ(inspector->contextTrack, track);
}

// "Convert To Relative Form" with the master track's chords replaced: a low D under C E G is the chord's
// bass below the main window's "Treat Lowest Note As Bass If Below:", a chord tone when that says never.
TEST_F(PhraseContextLaneTest, ConvertingWithTheMasterTracksChordsTakesTheBassSetting) {
    struct Case {
        int32 threshold;
        int16 bass;
    };
    for (const Case c : {Case{48, 2}, Case{-1, -1}}) {
        SCOPED_TRACE(c.threshold);
        host.bassLimit = c.threshold;
        auto phrase = std::make_unique<Phrase>(nullptr);
        for (int16 pitch : {38, 60, 64, 67}) {
            PhraseNote note(0, 1024, pitch, 100);
            note.noteflags |= PhraseNote::kAbsolute;
            phrase->definition.AddNote(note);
        }
        phrase->SetLength(1024);
        phrase->selected = true;
        Phrase* held = phrase.get();
        ASSERT_EQ(track->AdoptPhrase(std::move(phrase), 0), nullptr);
        PhraseEditorElement* lane = AddLane({track});
        OpenIn(lane, track, held, 0);
        inspector->replaceMasterChords = 1;
        Send(FourCC("Conv"));
        const Chord* chord = song.ChordAtTick(0);
        ASSERT_NE(chord, nullptr);
        EXPECT_EQ(chord->base, 0);
        EXPECT_EQ(chord->bass, c.bass);
        track->RemovePhrase(held, true, true);
        Destroy(lane);
    }
}

// The lane menu's commands act on the lane's selection: with no lane known they have nothing to act on and
// change and record nothing, whatever the main window has selected.
TEST_F(PhraseContextLaneTest, WithoutALaneTheLaneCommandsLeaveTheSelectionAlone) {
    Phrase* first = AddPlain(track, 0);
    AddPlain(track, 1024);
    Phrase* ghost = AddGhost(track, first, 2048);
    ASSERT_NE(AddGenerated(track, "Phrase Container", 4096), nullptr);
    inspector->clickPosition = 512;
    ASSERT_EQ(inspector->ContextElement(), nullptr);
    const auto run = [&](std::initializer_list<const char*> codes) {
        for (const char* code : codes) {
            Send(CodeOf(code));
            EXPECT_TRUE(host.history.empty()) << code << " recorded " << host.history.back();
            host.history.clear();
        }
    };
    run({"Abso", "Rest", "Conv", "Rndr", "Alig", "Dete", "Save", "SaPs", "Ungh", "Brek"});
    EXPECT_EQ(ghost->source, first);
    EXPECT_TRUE(host.stored.empty());
    EXPECT_TRUE(host.progress.empty());
    // The lane menu's deselection deselects nothing without its lane.
    Send(FourCC("Dese"));
    EXPECT_TRUE(first->selected);
    EXPECT_TRUE(ghost->selected);
    // The phrases as they were; then the edits that would remove or replace them.
    run({"Cut!", "Join", "Remo"});
    EXPECT_EQ(track->TrackPhraseCount(), 4);
}

// Select All: the lane's tracks when a lane is known; without one, the current track's phrases in the
// section the song editor shows ("Select All Phrases Of All Tracks" needs the lane).
TEST_F(PhraseContextLaneTest, SelectAllTakesTheLanesTracksOrTheCurrentTracksShownSection) {
    song.GetRoot()->AddChild(songtest::Node("Part 2", {songtest::LineOf("Line 2", {"C", "G", "C", "G"})}));
    song.InvalidateStructure();
    song.UpdateStructure();
    SongFragment* second = song.GetRoot()->ChildAt(song.GetRoot()->CountChildren() - 1);
    ASSERT_NE(second, nullptr);
    Track* other = song.CreateTrack(nullptr, 0);
    track->SetMidiInputEnabled(true);
    Phrase* early = AddPlain(track, 0, 1024, false);
    Phrase* shown = AddPlain(track, second->position, 1024, false);
    Phrase* elsewhere = AddPlain(other, second->position, 1024, false);
    ASSERT_NE(elsewhere, nullptr);
    host.activeView = second;
    const auto selected = [&] {
        return std::vector<bool>{early->selected, shown->selected, elsewhere->selected};
    };
    Send(FourCC("SeA3"));
    EXPECT_EQ(selected(), (std::vector<bool>{false, false, false})) << "no lane: nothing";
    Send(FourCC("seal"));
    EXPECT_EQ(selected(), (std::vector<bool>{false, true, false})) << "the current track's shown section";
    host.activeView = nullptr;
    DeselectAll();
    Send(FourCC("seal"));
    EXPECT_EQ(selected(), (std::vector<bool>{true, true, false})) << "the whole composition shown";

    PhraseEditorElement* lane = AddLane({other});
    OpenIn(lane, other, nullptr, 0);
    for (const char* code : {"seal", "SeA3"}) {
        DeselectAll();
        Send(CodeOf(code));
        EXPECT_EQ(selected(), (std::vector<bool>{false, false, true})) << code;
    }
}

// The shortcut unghosts every ghost the main window has selected, not only the lane's.
TEST_F(PhraseContextLaneTest, TheUnghostShortcutTakesTheWholeSelection) {
    Track* other = song.CreateTrack(nullptr, 0);
    Phrase* phrase = AddPlain(track, 0, 1024, false);
    Phrase* ghost = AddGhost(track, phrase, 2048);
    Phrase* otherGhost = AddGhost(other, phrase, 0);
    PhraseEditorElement* lane = AddLane({other});
    OpenIn(lane, other, otherGhost, 0);
    Send(FourCC("ungh"));
    EXPECT_EQ(ghost->source, nullptr);
    EXPECT_EQ(otherGhost->source, nullptr);
    EXPECT_EQ(host.history.back(), "Phrases unghosted");
}

// "Copy" and "Cut" with nothing selected leave nothing to paste.
TEST_F(PhraseCommandsTest, CopyingOrCuttingNothingEmptiesTheClipboard) {
    Phrase* phrase = AddPlain(track, 0);
    for (const char* code : {"copy", "cut "}) {
        phrase->selected = true;
        Send(FourCC("copy"));
        ASSERT_EQ(inspector->CountClipboardPhrases(), 1);
        DeselectAll();
        Send(CodeOf(code));
        EXPECT_EQ(inspector->CountClipboardPhrases(), 0) << code;
        EXPECT_EQ(track->TrackPhraseCount(), 1) << code;
    }
}

TEST_F(PhraseContextLaneTest, UnghostingFromALaneTurnsOnlyThatLanesGhostsIntoPhrases) {
    Track* other = song.CreateTrack(nullptr, 0);
    Phrase* phrase = AddPlain(track, 0);
    Phrase* ghost = AddGhost(track, phrase, 2048);
    Phrase* otherGhost = AddGhost(other, phrase, 0);
    PhraseEditorElement* lane = AddLane({track});
    AddLane({other});
    OpenIn(lane, track, ghost, 2048);
    Send(FourCC("Ungh"));
    EXPECT_EQ(ghost->source, nullptr);
    EXPECT_EQ(otherGhost->source, phrase);
    EXPECT_EQ(host.history.back(), "Phrases unghosted");
}

TEST_F(PhraseContextLaneTest, RemovingATracksPhrasesTakesOnlyTheShownSectionOfTheLanesTrack) {
    song.GetRoot()->AddChild(songtest::Node("Part 2", {songtest::LineOf("Line 2", {"C", "G", "C", "G"})}));
    song.InvalidateStructure();
    song.UpdateStructure();
    SongFragment* second = song.GetRoot()->ChildAt(song.GetRoot()->CountChildren() - 1);
    ASSERT_NE(second, nullptr);
    Track* other = song.CreateTrack(nullptr, 0);
    Phrase* before = AddPlain(track, 0);
    AddPlain(track, second->position);
    AddPlain(other, second->position);
    PhraseEditorElement* lane = AddLane({track});
    OpenIn(lane, nullptr, nullptr, 0);
    inspector->contextTrack = nullptr;
    host.activeView = second;
    Send(FourCC("ReAT"));
    EXPECT_EQ(PhrasesOf(track), std::vector<Phrase*>{before});
    EXPECT_EQ(other->TrackPhraseCount(), 1);
    EXPECT_EQ(host.history.back(), "Phrases removed");
    // Every track, over the whole composition.
    host.activeView = nullptr;
    Send(FourCC("ReA3"));
    EXPECT_EQ(track->TrackPhraseCount(), 0);
    EXPECT_EQ(other->TrackPhraseCount(), 0);
    EXPECT_EQ(host.history.back(), "All phrases removed");
}
