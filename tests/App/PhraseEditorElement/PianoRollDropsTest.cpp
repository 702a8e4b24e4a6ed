// Drags over a song-editor track row: a MIDI file's two candidates, read on a worker, previewed at the
// snapped pointer and swapped with Ctrl, taken away on leaving; a read that lands after the drag left, or
// on a row given another track, places nothing; files that give nothing leave the track as it was; a
// library phrase shows a hint instead of a preview over an existing phrase.
#include "App/PhraseEditorElement/MidiDropReader.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Midi/MidiImporter.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxThread.h"
#include "support/AbsoluteNote.h"
#include "support/BuiltinFaces.h"
#include "support/DropCacheHeld.h"
#include "support/LibraryPhraseDrag.h"
#include "support/MidiFixture.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32 kCtrl = 0x2;

TEST(PianoRollDropPaths, OnlyMidiEndingsInAnyCasePass) {
    struct Case {
        const char* path;
        bool midi;
    };
    for (const Case& c : {Case{"/x/Song.MID", true}, Case{"a.midi", true}, Case{"b.Smf", true},
                          Case{"/x/Song.mid.txt", false}, Case{"mid", false}, Case{"c.mi", false}})
        EXPECT_EQ(PhraseEditorElement::IsMidiFilePath(c.path), c.midi) << c.path;
    EXPECT_FALSE(PhraseEditorElement::IsMidiFilePath(nullptr));
}

class PianoRollDropTest : public BuiltinFacesTest {
protected:
    void SetUp() override {
        BuiltinFacesTest::SetUp();
        ModelSettings::ResetAll();
        SongEditorContext::RegisterColorRoles(manager);
        songtest::Build(song,
                        {songtest::Node("Verse", {songtest::LineOf("V1", {"C", secondChord, "C", "C"})})});
        track = song.CreateTrack(nullptr, 0);
        window = std::make_unique<TestWindow>(900, 300);
        element = new PhraseEditorElement(0, PhraseEditorElement::kModeTrackLane);
        element->SetZoom(64);
        element->SetVisibleRange(0, 4096);
        element->SetMaxRowHeight(10);
        element->SetMinRowHeight(10);
        element->SetHeight(250);
        element->SetPitchRange(72, 48);
        element->AddTrack(track);
        element->SetSnap(256);
        element->dropAlert = [this](const char* text) { alerts.push_back(text); };
        element->Rebuild();
        window->window->LockViews();
        element->MoveTo(CxPoint(0, 20), false);
        element->ResizeTo(880, 250, false);
        window->window->UnlockViews();
        window->Add(element);
    }
    void TearDown() override {
        window->window->LockViews();
        element->EndDropPreview();
        element->ClearContents();
        window->window->UnlockViews();
        window.reset();
        ASSERT_TRUE(MidiDropReader::WaitForWorkers());
        MidiImporter::FreeDropContext();
        ModelSettings::ResetAll();
        BuiltinFacesTest::TearDown();
    }
    std::string Write(const MidiFixture& fixture, const char* name = "drop.mid") {
        const std::string path = folder.Path() + "/" + name;
        fixture.Save(path);
        return path;
    }
    // A point on the row at the tick (a little past it, so the snap rounds down to it).
    CxPoint At(int32 tick) const {
        return CxPoint(element->Frame().left + float((int64(tick) * element->Zoom()) >> 8) + 2.0f,
                       element->Frame().top + 100.0f);
    }
    CxMessage FileDrag(const std::string& path, uint32 modifiers = 0) const {
        CxMessage drag(FourCC("_DRP"));
        drag.AddString("file", path.c_str());
        drag.AddInt32("modifiers", int32(modifiers));
        return drag;
    }
    void Move(CxPoint point, int32 transit, const CxMessage* drag) {
        window->window->LockViews();
        element->MouseMoved(point, transit, drag);
        window->window->UnlockViews();
    }
    // Waits until every read file has landed on the window's looper.
    void Landed() {
        ASSERT_TRUE(
            WaitUntil([this] { return element->PendingDropReads() == 0 && window->window->IsIdle(); }));
    }

    // The chord of the second bar (1024..2048).
    const char* secondChord = "C";
    TempFolder folder;
    Song song;
    Track* track = nullptr;
    std::unique_ptr<TestWindow> window;
    PhraseEditorElement* element = nullptr;
    std::vector<std::string> alerts;
};

TEST_F(PianoRollDropTest, AMidiFileFollowsThePointerAndSwapsWithCtrl) {
    MidiFixture fixture;
    fixture.Note(0, 0, 60, 96).Note(96, 0, 64, 96).Note(192, 0, 67, 96);
    const std::string path = Write(fixture, "Song.MID");
    CxMessage drag = FileDrag(path);
    Move(At(512), UIView::kTransitEntered, &drag);
    Landed();
    ASSERT_TRUE(alerts.empty()) << alerts.front();
    ASSERT_EQ(track->TrackPhraseCount(), 1);
    Phrase* first = track->TrackPhraseAt(0);
    EXPECT_EQ(first, element->dropPreview);
    EXPECT_EQ(first->start, 512);
    EXPECT_EQ(first->definition.CountNotes(), 3);

    // Ctrl swaps in the harmony-analysed candidate where the pointer now is; releasing it swaps back.
    CxMessage withCtrl = FileDrag(path, kCtrl);
    Move(At(768), UIView::kTransitInside, &withCtrl);
    ASSERT_EQ(track->TrackPhraseCount(), 1);
    EXPECT_EQ(track->TrackPhraseAt(0), element->dropPreviewAlt);
    EXPECT_EQ(track->TrackPhraseAt(0)->start, 768);
    Move(At(1024), UIView::kTransitInside, &drag);
    EXPECT_EQ(track->TrackPhraseAt(0), element->dropPreview);
    EXPECT_EQ(track->TrackPhraseAt(0)->start, 1024);
}

// The same notes under two names: the upper-case ending is a MIDI file, the one ending in .txt is not.
TEST_F(PianoRollDropTest, AnUpperCaseEndingPreviewsAndATextEndingIsLeftAlone) {
    MidiFixture notes;
    notes.Note(0, 0, 60, 96);
    CxMessage text = FileDrag(Write(notes, "Song.mid.txt"));
    Move(At(256), UIView::kTransitEntered, &text);
    Landed();
    EXPECT_EQ(track->TrackPhraseCount(), 0);
    EXPECT_EQ(element->dropPreview, nullptr);
    Move(At(256), UIView::kTransitExited, &text);
    CxMessage upper = FileDrag(Write(notes, "Song.MID"));
    Move(At(256), UIView::kTransitEntered, &upper);
    Landed();
    EXPECT_EQ(track->TrackPhraseCount(), 1);
    EXPECT_NE(element->dropPreview, nullptr);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(PianoRollDropTest, LeavingTakesThePreviewAwayAndEmptyOrBrokenFilesChangeNothing) {
    MidiFixture notes;
    notes.Note(0, 0, 60, 96);
    CxMessage drag = FileDrag(Write(notes));
    Move(At(256), UIView::kTransitEntered, &drag);
    Landed();
    ASSERT_EQ(track->TrackPhraseCount(), 1);
    Move(At(256), UIView::kTransitExited, &drag);
    EXPECT_EQ(track->TrackPhraseCount(), 0);
    EXPECT_EQ(element->dropPreview, nullptr);

    // Sixteen tracks of nothing but names: no candidate.
    MidiFixture empty;
    for (int32 t = 0; t < 16; ++t)
        empty.Chunk().Name("empty");
    CxMessage emptyDrag = FileDrag(Write(empty, "empty.mid"));
    Move(At(256), UIView::kTransitEntered, &emptyDrag);
    Landed();
    // Moving on over the row reads it no more.
    Move(At(512), UIView::kTransitInside, &emptyDrag);
    Landed();
    // Each names the file it speaks of.
    EXPECT_EQ(alerts,
              std::vector<std::string>{"empty.mid:\n" + std::string(PhraseEditorElement::kEmptyMidiAlert)});
    EXPECT_EQ(track->TrackPhraseCount(), 0);

    const std::string broken = folder.Path() + "/broken.mid";
    std::ofstream(broken, std::ios::binary) << "MThd\x00\x00\x00\x06garbage";
    CxMessage brokenDrag = FileDrag(broken);
    Move(At(256), UIView::kTransitEntered, &brokenDrag);
    Landed();
    ASSERT_EQ(alerts.size(), 2u);
    // The importer's own alert: the reader's account of the file.
    EXPECT_EQ(alerts[1], "broken.mid:\npremature EOF");
    EXPECT_EQ(track->TrackPhraseCount(), 0);
    EXPECT_FALSE(element->dropPreviewActive);
}

TEST_F(PianoRollDropTest, AReadStillUnderWayLandsOnlyWhereItIsStillWanted) {
    MidiFixture fixture;
    fixture.Note(0, 0, 60, 96).Note(96, 0, 64, 96);
    const std::string path = Write(fixture);

    // Moved on while the file is still being read: the preview lands where the pointer is by then.
    {
        DropCacheHeld cache(path);
        ASSERT_TRUE(cache.held);
        CxMessage drag = FileDrag(path);
        Move(At(256), UIView::kTransitEntered, &drag);
        Move(At(768), UIView::kTransitInside, &drag);
        EXPECT_EQ(track->TrackPhraseCount(), 0);
        EXPECT_EQ(element->PendingDropReads(), 1);
    }
    Landed();
    ASSERT_EQ(track->TrackPhraseCount(), 1);
    EXPECT_EQ(track->TrackPhraseAt(0)->start, 768);
    EXPECT_TRUE(element->dropPreviewActive);
    {
        CxMessage drag = FileDrag(path);
        Move(At(768), UIView::kTransitExited, &drag);
    }
    EXPECT_EQ(track->TrackPhraseCount(), 0);

    // The drag left before the read ended: nothing lands.
    {
        DropCacheHeld cache(path);
        CxMessage drag = FileDrag(path);
        Move(At(1024), UIView::kTransitEntered, &drag);
        Move(At(1024), UIView::kTransitExited, &drag);
    }
    Landed();
    EXPECT_EQ(track->TrackPhraseCount(), 0);

    // The row was given another track while the dragged file was read: neither track takes it.
    Track* other = song.CreateTrack(nullptr, 0);
    {
        DropCacheHeld cache(path);
        CxMessage drag = FileDrag(path);
        Move(At(1536), UIView::kTransitEntered, &drag);
        window->window->LockViews();
        element->ClearContents();
        element->AddTrack(other);
        window->window->UnlockViews();
    }
    Landed();
    EXPECT_EQ(track->TrackPhraseCount(), 0);
    EXPECT_EQ(other->TrackPhraseCount(), 0);
    EXPECT_TRUE(alerts.empty());
}

// A read lands in the track under the composition's lock: while another thread keeps the composition to
// itself (it is being torn down), the landing places nothing; the next move places the preview.
TEST_F(PianoRollDropTest, AReadLandingWhileTheCompositionIsWithheldPlacesNothing) {
    MidiFixture fixture;
    fixture.Note(0, 0, 60, 96);
    const std::string path = Write(fixture);
    CxMessage drag = FileDrag(path);
    song.GetLock().SetExclusiveThread(CurrentThreadId());
    Move(At(512), UIView::kTransitEntered, &drag);
    Landed();
    song.GetLock().SetExclusiveThread(0);
    EXPECT_EQ(track->TrackPhraseCount(), 0);
    EXPECT_FALSE(element->dropPreviewActive);
    Move(At(768), UIView::kTransitInside, &drag);
    Landed();
    ASSERT_EQ(track->TrackPhraseCount(), 1);
    EXPECT_EQ(track->TrackPhraseAt(0)->start, 768);
}

TEST_F(PianoRollDropTest, ALibraryPhraseOverAnExistingPhraseShowsTheHintInsteadOfAPreview) {
    auto* existing = new Phrase(nullptr);
    existing->SetLength(1024);
    existing->definition.AddNote(Absolute(60, 0, 256));
    ASSERT_TRUE(track->AddPhrase(existing, 2048));
    element->Rebuild();
    LibraryPhraseDrag library(64);
    PhraseDefinition& dragged = library.phrase;
    const CxMessage& drag = library.drag;

    Move(At(256), UIView::kTransitEntered, &drag);
    ASSERT_EQ(track->TrackPhraseCount(), 2);
    EXPECT_TRUE(element->dropPreviewActive);
    window->window->LockViews();
    const CxRect block = element->PhraseRect(existing);
    window->window->UnlockViews();
    ASSERT_GT(block.Width(), 0.0f);
    Move(CxPoint((block.left + block.right) / 2, (block.top + block.bottom) / 2), UIView::kTransitInside,
         &drag);
    EXPECT_EQ(track->TrackPhraseCount(), 1);
    EXPECT_FALSE(element->dropPreviewActive);
    EXPECT_EQ(element->dropHintTarget, existing);
    // Back on empty space: a fresh preview, no hint.
    Move(CxPoint(At(512).x, (block.top + block.bottom) / 2), UIView::kTransitInside, &drag);
    EXPECT_EQ(track->TrackPhraseCount(), 2);
    EXPECT_EQ(element->dropHintTarget, nullptr);
    Move(At(512), UIView::kTransitExited, &drag);
    EXPECT_EQ(track->TrackPhraseCount(), 1);

    EXPECT_STREQ(PhraseEditorElement::DropHintText(true, true),
                 "Replace Rhythm\n(Press Ctrl to add 'Apply Rhythm' instead)");
    EXPECT_STREQ(PhraseEditorElement::DropHintText(true, false), "Add 'Apply Rhythm'");
    EXPECT_STREQ(PhraseEditorElement::DropHintText(false, true), "Replace Phrase");

    dragged.name = "Rodave Variruv";
    Move(At(256), UIView::kTransitEntered, &drag);
    EXPECT_EQ(track->TrackPhraseCount(), 1);
    EXPECT_FALSE(element->dropPreviewActive);
}

TEST_F(PianoRollDropTest, ThePreviewTakesThePointersKeyUnlessDroppedPhrasesKeepTheirsAndTheEndRefitsTheRows) {
    int32 keepPitch = 1;
    // The window paints with the settings: they change under its view lock.
    window->window->LockViews();
    PianoRollSettings::Get().preferenceSlot = [&keepPitch](const char* key) -> int32* {
        return std::strcmp(key, "resetxpose") == 0 ? &keepPitch : nullptr;
    };
    window->window->UnlockViews();
    LibraryPhraseDrag library(50);
    const CxMessage& drag = library.drag;
    for (const int32 keep : {1, 0}) {
        keepPitch = keep;
        Move(At(256), UIView::kTransitEntered, &drag);
        ASSERT_EQ(track->TrackPhraseCount(), 1) << keep;
        Phrase* preview = track->TrackPhraseAt(0);
        window->window->LockViews();
        const int32 key = element->RowPitchAtY(At(256).y, true);
        window->window->UnlockViews();
        ASSERT_GT(key, 50);
        EXPECT_EQ(preview->transpose != 0, keep == 0) << keep;
        // Leaving ends the preview; the rows are fitted again at the next paint.
        window->window->LockViews();
        element->MouseMoved(At(256), UIView::kTransitExited, &drag);
        EXPECT_EQ(element->TopPitch(), 0);
        window->window->UnlockViews();
        EXPECT_EQ(track->TrackPhraseCount(), 0);
    }
    // A melody generator's phrase keeps the key it was made in.
    library.phrase.generator = std::make_unique<GeneratorDescriptor>();
    library.phrase.generator->name = "Melody Generator";
    Move(At(256), UIView::kTransitEntered, &drag);
    ASSERT_EQ(track->TrackPhraseCount(), 1);
    ASSERT_NE(track->TrackPhraseAt(0)->definition.generator, nullptr);
    EXPECT_EQ(track->TrackPhraseAt(0)->transpose, 0);
    Move(At(1024), UIView::kTransitInside, &drag);
    EXPECT_EQ(track->TrackPhraseAt(0)->transpose, 0);
    Move(At(1024), UIView::kTransitExited, &drag);
    window->window->LockViews();
    PianoRollSettings::Get().preferenceSlot = nullptr;
    window->window->UnlockViews();
}

// A row with no track keeps the preview among its own phrases, and it still follows the pointer; the row
// gives up following its bounds' height only while the preview is held.
TEST_F(PianoRollDropTest, ARowWithoutATrackMovesItsPreviewAndGetsItsHeightBackAtTheEnd) {
    window->window->LockViews();
    element->ClearContents();
    element->SetFlagBits(PhraseEditorElement::kHeightFollowsBounds, true);
    window->window->UnlockViews();
    LibraryPhraseDrag library(64);
    const CxMessage& drag = library.drag;
    Move(At(256), UIView::kTransitEntered, &drag);
    ASSERT_EQ(element->CountPhrases(), 1);
    EXPECT_EQ(element->Flags64() & PhraseEditorElement::kHeightFollowsBounds, 0u);
    Move(At(1024), UIView::kTransitInside, &drag);
    ASSERT_EQ(element->CountPhrases(), 1);
    EXPECT_EQ(element->PhraseAt(0)->start, 1024);
    // Drawn against the row's harmony: the note has a pitch.
    EXPECT_EQ(element->PhraseAt(0)->processed.CountNotes(), 1);
    Move(At(1024), UIView::kTransitExited, &drag);
    EXPECT_EQ(element->CountPhrases(), 0);
    EXPECT_NE(element->Flags64() & PhraseEditorElement::kHeightFollowsBounds, 0u);
}

// Ending with nothing placed (a library phrase held over another, as the window ends the drag before it
// delivers the drop) still hides the hint and refits the rows, and selects and announces nothing.
TEST_F(PianoRollDropTest, EndingWithoutAPlacedCandidateSelectsNothing) {
    auto* existing = new Phrase(nullptr);
    existing->SetLength(1024);
    existing->definition.AddNote(Absolute(60, 0, 256));
    ASSERT_TRUE(track->AddPhrase(existing, 2048));
    element->Rebuild();
    element->Invalidate(0);
    ASSERT_TRUE(window->window->UpdateNow());
    window->window->LockViews();
    const CxRect block = element->PhraseRect(existing);
    window->window->UnlockViews();
    const CxPoint over((block.left + block.right) / 2, (block.top + block.bottom) / 2);
    LibraryPhraseDrag library(64);
    Move(over, UIView::kTransitEntered, &library.drag);
    EXPECT_EQ(element->dropHintTarget, existing);
    ASSERT_NE(element->dropPreview, nullptr);
    ASSERT_FALSE(element->dropPreviewActive);
    window->window->LockViews();
    element->selectionBroadcastRequested = 0;
    element->EndDropPreview();
    EXPECT_EQ(element->TopPitch(), 0);
    window->window->UnlockViews();
    EXPECT_EQ(element->dropPreview, nullptr);
    EXPECT_EQ(element->dropHintTarget, nullptr);
    EXPECT_EQ(element->selectionBroadcastRequested, 0);
    EXPECT_FALSE(existing->selected);
    ASSERT_EQ(track->TrackPhraseCount(), 1);
}

// The pointer passing over the row without a drag ends no preview: the rows stay as they were laid out
// (a refit there moved the rows under a press that followed the move).
TEST_F(PianoRollDropTest, APointerPassingWithoutADragLeavesTheRowsAsLaidOut) {
    element->Invalidate(0);
    ASSERT_TRUE(window->window->UpdateNow());
    const int16 top = element->TopPitch();
    ASSERT_NE(top, 0);
    Move(At(256), UIView::kTransitEntered, nullptr);
    Move(At(512), UIView::kTransitInside, nullptr);
    Move(At(512), UIView::kTransitExited, nullptr);
    EXPECT_EQ(element->TopPitch(), top);
}

// A compact row set for it only marks whether the drag over it is one it takes, hatched in green or red:
// no preview, whatever the drag carries.
TEST_F(PianoRollDropTest, ACompactRowOnlyHighlightsTheDragOverIt) {
    MidiFixture fixture;
    fixture.Note(0, 0, 60, 96);
    CxMessage file = FileDrag(Write(fixture));
    CxMessage other(FourCC("XXxx"));
    window->window->LockViews();
    element->SetFlagBits(PhraseEditorElement::kDropHatching | PhraseEditorElement::kRhythmRow, true);
    window->window->UnlockViews();
    const CxRect frame = element->Frame();
    const int32 x = int32(frame.left) + 40;
    const int32 y = int32((frame.top + frame.bottom) / 2);
    const uint32 before = window->native->PresentedPixel(x, y);
    struct Case {
        const CxMessage* drag;
        int32 entered;
        uint32 hatch;
    };
    for (const Case& c :
         {Case{&file, 1, element->dropAcceptColor}, Case{&other, 2, element->dropRejectColor}}) {
        Move(At(256), UIView::kTransitEntered, c.drag);
        EXPECT_EQ(element->dropHighlight, c.entered);
        Move(At(512), UIView::kTransitInside, c.drag);
        element->Invalidate(0);
        ASSERT_TRUE(window->window->UpdateNow());
        // Somewhere along the hatch's diagonal lines the row takes its colour.
        bool tinted = false;
        for (int32 dx = 0; dx < 12 && !tinted; ++dx) {
            const uint32 pixel = window->native->PresentedPixel(x + dx, y);
            tinted = pixel != before && ((pixel ^ c.hatch) & 0xFF00) == 0;
        }
        EXPECT_TRUE(tinted) << c.entered;
        Landed();
        EXPECT_EQ(track->TrackPhraseCount(), 0);
        EXPECT_FALSE(element->dropPreviewActive);
        Move(At(512), UIView::kTransitExited, c.drag);
        EXPECT_EQ(element->dropHighlight, 0);
    }
}

// The preview snaps to the row's snap, to the tick while the drag holds Shift.
TEST_F(PianoRollDropTest, ShiftMovesThePreviewByTicks) {
    LibraryPhraseDrag library(64);
    CxMessage& drag = library.drag;
    drag.AddInt32("modifiers", 0);
    Move(At(512), UIView::kTransitEntered, &drag);
    ASSERT_EQ(track->TrackPhraseCount(), 1);
    EXPECT_EQ(track->TrackPhraseAt(0)->start, 512);
    // At() lies 2 pixels, 8 ticks at this zoom, past the tick.
    drag.ReplaceInt32("modifiers", 0x1);
    Move(At(768), UIView::kTransitInside, &drag);
    EXPECT_EQ(track->TrackPhraseAt(0)->start, 768 + 8);
    drag.ReplaceInt32("modifiers", 0);
    Move(At(768), UIView::kTransitInside, &drag);
    EXPECT_EQ(track->TrackPhraseAt(0)->start, 768);
}

// The bars go C, F, C, C.
class PianoRollDropHarmonyTest : public PianoRollDropTest {
protected:
    PianoRollDropHarmonyTest() { secondChord = "F"; }
    StandardHarmonyLibraries libraries;
};

// A library phrase's preview is rendered against the harmony where it now lies, whether or not it takes
// the pointer's key; rows of 2 pixels or less never transpose it.
TEST_F(PianoRollDropHarmonyTest, AMovedLibraryPreviewTakesTheHarmonyOfItsNewPlace) {
    int32 keepPitch = 1;
    // The window paints with the settings: they change under its view lock.
    window->window->LockViews();
    PianoRollSettings::Get().preferenceSlot = [&keepPitch](const char* key) -> int32* {
        return std::strcmp(key, "resetxpose") == 0 ? &keepPitch : nullptr;
    };
    window->window->UnlockViews();
    LibraryPhraseDrag library(0);
    PhraseNote& root = library.phrase.NoteAt(0);
    root.noteflags = PhraseNote::kChordNote;
    root.noteindex = 0;
    const CxMessage& drag = library.drag;
    auto pitchClass = [this] {
        EXPECT_EQ(track->TrackPhraseCount(), 1);
        const Phrase* preview = track->TrackPhraseAt(0);
        EXPECT_EQ(preview->processed.CountNotes(), 1);
        return preview->processed.CountNotes() == 1 ? preview->processed.NoteAt(0).pitch % 12 : -1;
    };
    Move(At(256), UIView::kTransitEntered, &drag);
    EXPECT_EQ(pitchClass(), 0);
    Move(At(1024 + 256), UIView::kTransitInside, &drag);
    EXPECT_EQ(track->TrackPhraseAt(0)->start, 1024 + 256);
    EXPECT_EQ(pitchClass(), 5);
    Move(At(2048 + 256), UIView::kTransitInside, &drag);
    EXPECT_EQ(pitchClass(), 0);
    Move(At(256), UIView::kTransitExited, &drag);

    // Rows too low to aim at: the phrase keeps its own key, and is still rendered where it goes.
    window->window->LockViews();
    keepPitch = 0;
    element->SetMaxRowHeight(2);
    element->SetMinRowHeight(2);
    element->Rebuild();
    window->window->UnlockViews();
    element->Invalidate(0);
    ASSERT_TRUE(window->window->UpdateNow());
    ASSERT_LE(element->RowHeight(), 2.0f);
    Move(At(256), UIView::kTransitEntered, &drag);
    Move(At(1024 + 256), UIView::kTransitInside, &drag);
    EXPECT_EQ(track->TrackPhraseAt(0)->transpose, 0);
    EXPECT_EQ(pitchClass(), 5);
    window->window->LockViews();
    PianoRollSettings::Get().preferenceSlot = nullptr;
    window->window->UnlockViews();
}

} // namespace

// A reader destroyed while its worker reads lets the window go on at once; whoever then frees what the
// worker reads waits for it, and nothing lands.
TEST_F(PianoRollDropTest, AWorkerOutlivingItsReaderIsWaitedForAndLandsNothing) {
    MidiFixture fixture;
    fixture.Chunk().Note(0, 0, 60, 96);
    const std::string path = Write(fixture);
    int32 landed = 0;
    {
        DropCacheHeld cache(path);
        ASSERT_TRUE(cache.held);
        auto reader = std::make_unique<MidiDropReader>();
        MidiDropReader::Job job;
        job.path = path;
        job.relative = true;
        job.chords = true;
        reader->Read(window->window, job, [&landed](MidiDropReader::Result&) { ++landed; });
        ASSERT_TRUE(WaitUntil([&reader] { return reader->Queued() == 0; })) << "the worker took the file";
        reader.reset();
        EXPECT_FALSE(MidiDropReader::WaitForWorkers(20000)) << "the worker waits for the held cache";
    }
    EXPECT_TRUE(MidiDropReader::WaitForWorkers());
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(landed, 0);
}
