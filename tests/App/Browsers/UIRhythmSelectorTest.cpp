// The rhythm selector: a dropped phrase becomes the parameter's rhythm, one onset per start, shown in the
// view over whole beats and named on the drop zone; a drop without a phrase changes nothing; a dropped MIDI
// file gives its first phrase once read.
#include "App/Browsers/UIRhythmSelector.h"

#include "App/Browsers/BrowserServices.h"
#include "App/PhraseEditorElement/MidiDropReader.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "BaseClasses/Midi/MidiImporter.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/CxMessage.h"

#include "support/BuiltinFaces.h"
#include "support/MidiFixture.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

PhraseNote Note(int32 start, int32 length, int16 pitch) {
    PhraseNote note(start, length, pitch, -1);
    note.level = 3;
    return note;
}

CxMessage PhraseDrag(PhraseDefinition* definition) {
    CxMessage drag(UIRhythmSelector::kPhraseDrag);
    drag.AddPointer("phrase", definition);
    drag.AddBool("delete_phrase", true);
    return drag;
}

TEST(UIRhythmSelectorTest, ADroppedChordBecomesOneOnsetAndTheViewSpansWholeBeats) {
    GeneratorDescriptor descriptor;
    descriptor.InitValue(0, 1.0f);
    UIRhythmSelector selector("Rhythm");
    int32 calls = 0;
    selector.changed = [&](UIRhythmSelector*) { ++calls; };
    selector.SetRhythmSlot(&descriptor, 0);

    // A four-note chord at tick 0 and one note at 256: 1.5 beats long.
    auto* dropped = new PhraseDefinition();
    dropped->name = "Chordy";
    dropped->length = 384;
    for (int16 pitch : {60, 64, 67, 71})
        dropped->AddNote(Note(0, pitch == 67 ? 200 : 100, pitch));
    dropped->AddNote(Note(256, 128, 60));
    CxMessage drag = PhraseDrag(dropped);
    ASSERT_TRUE(selector.Dropped(&drag));
    EXPECT_EQ(calls, 1);
    EXPECT_STREQ(selector.RhythmName(), "Chordy");
    Phrase* shown = selector.RhythmView()->PhraseAt(0);
    ASSERT_NE(shown, nullptr);
    PhraseDefinition rhythm;
    descriptor.PointsToNotes(0, rhythm);
    ASSERT_EQ(rhythm.CountNotes(), 2);
    EXPECT_EQ(rhythm.NoteAt(0).startbeat, 0);
    EXPECT_EQ(rhythm.NoteAt(0).notelength, 200) << "the chord's longest note";
    EXPECT_EQ(rhythm.NoteAt(1).startbeat, 256);
    EXPECT_EQ(selector.RhythmView()->VisibleStart(), 0);
    EXPECT_EQ(selector.RhythmView()->VisibleEnd(), 512);
    EXPECT_STREQ(selector.RhythmView()->GetChord().name, "rhythm");

    // A phrase drag without a phrase leaves everything.
    CxMessage empty(UIRhythmSelector::kPhraseDrag);
    EXPECT_FALSE(selector.Dropped(&empty));
    EXPECT_EQ(calls, 1);
    EXPECT_STREQ(selector.RhythmName(), "Chordy");
}

} // namespace

namespace {

// A MIDI file dropped from the desktop is read on a worker; on the window's looper its first track with a
// phrase gives the rhythm; a file whose tracks hold no notes changes nothing and says so; a control bound
// to another parameter before the file arrived leaves both parameters alone.
class UIRhythmSelectorFileTest : public BuiltinFacesTest {
protected:
    void SetUp() override {
        BuiltinFacesTest::SetUp();
        BrowserServices::Get().alert = [this](const char* text) {
            std::lock_guard guard(alertLock);
            alerts.emplace_back(text);
        };
        window = std::make_unique<TestWindow>(400, 200);
        selector = window->Add(new UIRhythmSelector("Rhythm"));
        selector->changed = [this](UIRhythmSelector*) { ++calls; };
        descriptor.InitValue(0, 1.0f);
        other.InitValue(0, 1.0f);
        selector->SetRhythmSlot(&descriptor, 0);
        MidiFixture::SaveRhythmDropFiles(empty, notes);
    }
    void TearDown() override {
        window.reset();
        ASSERT_TRUE(MidiDropReader::WaitForWorkers());
        BrowserServices::Get() = BrowserServices();
        MidiImporter::FreeDropContext();
        BuiltinFacesTest::TearDown();
    }
    // The drop zone's handler under the view lock, as the window calls it; then waits for the landing.
    bool DropFile(const std::string& path, const std::function<void()>& meanwhile = nullptr) {
        CxMessage drop(UIRhythmSelector::kFileDrop);
        drop.AddString("file", path.c_str());
        window->window->LockViews();
        const bool taken = selector->Dropped(&drop);
        if (meanwhile)
            meanwhile();
        window->window->UnlockViews();
        EXPECT_TRUE(
            WaitUntil([this] { return selector->PendingFileDrops() == 0 && window->window->IsIdle(); }));
        return taken;
    }
    std::vector<std::string> Alerts() {
        std::lock_guard guard(alertLock);
        return alerts;
    }
    static int32 Onsets(GeneratorDescriptor& from) {
        PhraseDefinition rhythm;
        from.PointsToNotes(0, rhythm);
        return rhythm.CountNotes();
    }

    TempFolder folder;
    const std::string empty = folder / "empty.mid";
    const std::string notes = folder / "notes.mid";
    std::unique_ptr<TestWindow> window;
    UIRhythmSelector* selector = nullptr;
    GeneratorDescriptor descriptor;
    GeneratorDescriptor other;
    std::atomic<int32> calls{0};
    std::mutex alertLock;
    std::vector<std::string> alerts;
};

TEST_F(UIRhythmSelectorFileTest, ADroppedMidiFileGivesItsFirstPhraseOrSaysItsTracksAreEmpty) {
    const int32 before = Onsets(descriptor);
    EXPECT_TRUE(DropFile(empty));
    EXPECT_EQ(Alerts(), std::vector<std::string>{"empty.mid:\nEmpty tracks found in MIDI file"});
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Onsets(descriptor), before);

    EXPECT_TRUE(DropFile(notes));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Onsets(descriptor), 2);
    EXPECT_STREQ(selector->RhythmName(), "notes.mid");
}

TEST_F(UIRhythmSelectorFileTest, AControlBoundElsewhereBeforeTheFileArrivesTakesNothing) {
    const int32 before = Onsets(descriptor);
    const int32 otherBefore = Onsets(other);
    EXPECT_TRUE(DropFile(notes, [this] { selector->SetRhythmSlot(&other, 0); }));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Onsets(descriptor), before);
    EXPECT_EQ(Onsets(other), otherBefore);
    EXPECT_TRUE(Alerts().empty());
}

} // namespace
