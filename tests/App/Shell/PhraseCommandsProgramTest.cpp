// The real program: two melody phrases selected with Ctrl+A, then the messages of the Actions tab's "Copy
// Phrases", "Paste Phrases To Selected Track", "Harmonize Melody..." and the page's "Auto-Harmonize": the
// copies stand at the playhead, the master track holds new chords under the melody and a "Harmony" track
// plays them; the file keeps it all, and undo steps back through the harmonisation and the paste.
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/Shell/Hosting/PhraseInspectorLink.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/Core/MIDIEventList.h"
#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindow.h"
#include "support/ModalScriptScope.h"
#include "support/ProgramHarness.h"
#include "support/ProgramSession.h"
#include "support/SongEditorDriving.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

using viewsearch::Centre;
using viewsearch::Labelled;

bool HasTrackNamed(const Song& song, const char* name) {
    for (int32 t = 0; t < song.CountTracks(); ++t)
        if (song.TrackAt(t)->GetDisplayName() == name)
            return true;
    return false;
}

std::string ChordAt(Song& song, int32 tick) {
    SongFragment* section = song.FragmentAt(tick, SongFragment::kSectionLevel);
    if (section == nullptr)
        return "";
    const char* symbol =
        section->chord.FormatName(kNotationAsStored, nullptr, true, false, nullptr, false, false, nullptr);
    return symbol != nullptr ? symbol : "";
}

// The looper that delivers the page's messages has nothing left to do.
bool LooperIdle(const Context* page) {
    const CxLooper* looper = page->Looper() != nullptr ? page->Looper() : Context::SharedLooper();
    return looper == nullptr || looper->IsIdle();
}

// Clicks the page's control of that label once the page is built, and waits until done holds: the page
// is rebuilt on the contexts' looper as the selection settles, which the window's idle probe does not see,
// so both must be idle. One press: a page built again is laid out where the window shows it.
bool ClickAction(UIWindow* window, UIPhraseInspector* page, UIView* root, const char* label,
                 const std::function<bool()>& done) {
    CxPoint centre(-1, -1);
    if (!UIDriver::WaitUntil([&] {
            if (!UIDriver::WaitIdle(window) || !LooperIdle(page) || !window->LockViews())
                return false;
            UIControl* found = Labelled(window, root, label);
            if (found != nullptr)
                centre = Centre(found);
            window->UnlockViews();
            return found != nullptr;
        }))
        return false;
    return UIDriver::Click(window, centre) && UIDriver::WaitUntil(done);
}

// Two bars of a melody on D and F, which the tonic chord does not hold, on the first track, whose MIDI
// input makes it the current track.
bool AddTwoBarsOfMelody(Song& song) {
    Track* track = song.TrackAt(0);
    if (track == nullptr)
        return false;
    track->SetMidiInputEnabled(true);
    for (int32 bar = 0; bar < 2; ++bar) {
        auto phrase = std::make_unique<Phrase>(nullptr);
        for (int32 i = 0; i < 4; ++i) {
            PhraseNote note(i * 256, 256, i % 2 == 0 ? 62 : 65, 100);
            note.noteflags |= PhraseNote::kAbsolute;
            phrase->definition.AddNote(note);
        }
        phrase->SetLength(1024);
        if (track->AdoptPhrase(std::move(phrase), bar * 1024) != nullptr)
            return false;
    }
    track->Update();
    return true;
}

// Both phrases selected as a musician does (Ctrl+A in the workspace) and the page opened over the window.
bool SelectAllAndOpenPage(UIWindow* window, UIPhraseInspector* page) {
    if (!UIDriver::WaitIdle(window) || !UIDriver::Key(window, 'A', kNativeControl) ||
        !UIDriver::WaitUntil([] { return PhraseInspectorLink::Get()->SelectedPhrases().size() == 2; }))
        return false;
    CxMessage open(UIPhraseInspector::kOpen);
    open.AddPointer("window", window);
    open.AddPoint("pos", CxPoint(500, 120));
    page->PostMessage(&open, true, 0);
    return UIDriver::WaitUntil([&] { return PanelLinkIsShown(page->Link()); }) && UIDriver::WaitIdle(window);
}

} // namespace

// The musician's way to the phrase commands: the Actions tab clicked open, "Extract 2 Selected Phrases To
// New Track", "Copy Phrases", "Paste Phrases To Selected Track", "Harmonize Melody..." and the page's
// "Auto-Harmonize" clicked; undo takes them back one by one.
TEST(PhraseCommandsProgram, ActionsClickedExtractCopyPasteAndHarmonize) {
    ProgramHarness program{&ProgramHarness::WithoutPanelAnimation};
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    UIPhraseInspector* page = PhraseInspectorLink::Get()->Page();
    int32 tracks = 0;
    {
        HeldSong held;
        ASSERT_NE(held.song, nullptr);
        ASSERT_TRUE(AddTwoBarsOfMelody(*held.song));
        tracks = held.song->CountTracks();
    }
    VARNEditor::Instance()->AddHistoryStep("Phrases added");
    ASSERT_TRUE(SelectAllAndOpenPage(window, page));
    const int32 actions = page->FindTabByLabel("Actions");
    ASSERT_GE(actions, 0);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->LockViews());
    const CxPoint tab = Centre(page->TabAt(actions));
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(window, tab));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return page->CurrentPage() == actions; }));

    ASSERT_TRUE(ClickAction(window, page, page->ActionsPage(), "Extract 2 Selected Phrases To New Track",
                            [] { return LastStep() == "Phrases extracted into new track"; }));
    const int32 extracted = TheHistory().CurrentVersionId();
    {
        HeldSong held;
        ASSERT_EQ(held.song->CountTracks(), tracks + 1);
        Track* added = held.song->TrackAt(1);
        ASSERT_EQ(added->TrackPhraseCount(), 2);
        EXPECT_EQ(added->TrackPhraseAt(1)->start, 1024);
    }

    ASSERT_TRUE(ClickAction(window, page, page->ActionsPage(), "Copy Phrases", [&] {
        return Labelled(window, page->ActionsPage(), "Paste Phrases To Selected Track") != nullptr;
    }));
    PlaybackControl::Get()->SetPlayhead(2048, false, false);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return PlaybackControl::Get()->Playhead() == 2048; }));
    // The page hears the move: its actions insert and split there now.
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return page->clickPosition == 2048; }));
    ASSERT_TRUE(ClickAction(window, page, page->ActionsPage(), "Paste Phrases To Selected Track",
                            [] { return LastStep() == "Phrases pasted"; }));
    {
        HeldSong held;
        int32 phrases = 0;
        for (int32 t = 0; t < held.song->CountTracks(); ++t)
            phrases += held.song->TrackAt(t)->TrackPhraseCount();
        EXPECT_EQ(phrases, 6);
    }
    const int32 pasted = TheHistory().CurrentVersionId();

    // The pasted copies, still selected, harmonised from the Harmonization tab the button opens.
    ASSERT_TRUE(ClickAction(window, page, page->ActionsPage(), "Harmonize Melody...", [&] {
        UIViewLock lock(window);
        return page->HarmonizationPage() != nullptr &&
               page->CurrentPage() == page->FindTabByLabel("Harmonization");
    }));
    ASSERT_TRUE(ClickAction(window, page, page->HarmonizationPage(), "Auto-Harmonize", [] {
        return LastStep() == "Auto-Harmonizing";
    })) << LastStep();
    {
        HeldSong held;
        EXPECT_TRUE(HasTrackNamed(*held.song, "Harmony"));
    }

    ASSERT_TRUE(UIDriver::Key(window, 'z', kNativeControl));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CurrentVersionId() == pasted; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(UIDriver::Key(window, 'z', kNativeControl));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CurrentVersionId() == extracted; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(UIDriver::Key(window, 'z', kNativeControl));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        HeldSong held;
        return held.song != nullptr && held.song->CountTracks() == tracks;
    }));
    EXPECT_TRUE(program.Quit());
}

TEST(PhraseCommandsProgram, CopyPasteHarmonizeSaveAndUndo) {
    ModalScriptScope script;
    ProgramHarness program{&ProgramHarness::WithoutPanelAnimation};
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    UIPhraseInspector* page = PhraseInspectorLink::Get()->Page();
    VARNEditor* editor = VARNEditor::Instance();
    std::string chordBefore;
    {
        HeldSong held;
        ASSERT_NE(held.song, nullptr);
        ASSERT_TRUE(AddTwoBarsOfMelody(*held.song));
        chordBefore = ChordAt(*held.song, 0);
    }
    editor->AddHistoryStep("Phrases added");
    ASSERT_TRUE(SelectAllAndOpenPage(window, page));

    // The Actions page is rebuilt on the contexts' own looper as the selection settles, which the window's
    // idle probe does not see: its buttons' messages go to the page as their presses send them.
    const auto send = [page](uint32 code) {
        CxMessage message(code);
        page->PostMessage(&message, true, 0);
    };
    send(FourCC("copy"));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return Labelled(window, page->ActionsPage(), "Paste Phrases To Selected Track") != nullptr; }));
    PlaybackControl::Get()->SetPlayhead(2048, false, false);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return PlaybackControl::Get()->Playhead() == 2048; }));
    send(FourCC("pasp"));
    ASSERT_TRUE(UIDriver::WaitUntil([] { return LastStep() == "Phrases pasted"; }));
    // The playhead moves on past the pasted span.
    EXPECT_TRUE(UIDriver::WaitUntil([] { return PlaybackControl::Get()->Playhead() == 2048 + 2048; }));
    const int32 pastedVersion = TheHistory().CurrentVersionId();
    {
        HeldSong held;
        Track* track = held.song->TrackAt(0);
        ASSERT_EQ(track->TrackPhraseCount(), 4);
        EXPECT_EQ(track->TrackPhraseAt(2)->start, 2048);
        EXPECT_EQ(track->TrackPhraseAt(3)->start, 3072);
    }

    send(FourCC("Harm"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        UIViewLock lock(window);
        return page->HarmonizationPage() != nullptr &&
               page->CurrentPage() == page->FindTabByLabel("Harmonization");
    }));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return Labelled(window, page->HarmonizationPage(), "Auto-Harmonize") != nullptr; }));
    send(FourCC("Har!"));
    ASSERT_TRUE(UIDriver::WaitUntil([] { return LastStep() == "Auto-Harmonizing"; }));
    std::string chordAfter;
    {
        HeldSong held;
        EXPECT_TRUE(HasTrackNamed(*held.song, "Harmony"));
        chordAfter = ChordAt(*held.song, 0);
        EXPECT_NE(chordAfter, chordBefore);
        EXPECT_FALSE(chordAfter.empty());
    }

    const std::string songPath = program.Documents() + "/Harmonized.qvCOMP";
    script.Path(songPath);
    ASSERT_TRUE(ClickFileAction(window, "Save Composition As..."));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(songPath); }));
    {
        Song saved;
        ASSERT_EQ(saved.Load(songPath.c_str()), 0);
        EXPECT_TRUE(HasTrackNamed(saved, "Harmony"));
        EXPECT_EQ(saved.TrackAt(0)->TrackPhraseCount(), 4);
        EXPECT_EQ(ChordAt(saved, 0), chordAfter);
    }

    ASSERT_TRUE(UIDriver::Key(window, 'z', kNativeControl));
    ASSERT_TRUE(UIDriver::WaitUntil([] {
        HeldSong held;
        return held.song != nullptr && !HasTrackNamed(*held.song, "Harmony");
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(TheHistory().CurrentVersionId(), pastedVersion);
    ASSERT_TRUE(UIDriver::Key(window, 'z', kNativeControl));
    ASSERT_TRUE(UIDriver::WaitUntil([] {
        HeldSong held;
        return held.song != nullptr && held.song->TrackAt(0)->TrackPhraseCount() == 2;
    }));
    EXPECT_TRUE(program.Quit());
}

namespace {

// The song editor's lane that shows the track; null when none does (under the window's view lock).
PhraseEditorElement* LaneOf(SongEditor* view, const Track* track) {
    for (PhraseEditorElement* lane : view->PianoRolls())
        if (lane->CountTracks() == 1 && lane->HasTrack(track))
            return lane;
    return nullptr;
}

} // namespace

// A click on a phrase of the first track opens the page in that lane: its "Split" works on that lane's
// selection alone; once the track and its lane are gone the page never touches the destroyed lane.
TEST(PhraseCommandsProgram, ThePageWorksInTheLaneClickedAndNeverInOneDestroyed) {
    ProgramHarness program{&ProgramHarness::WithoutPanelAnimation};
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    UIPhraseInspector* page = PhraseInspectorLink::Get()->Page();
    SongEditor* view = VARNEditor::Instance()->SongEditorView();
    ASSERT_NE(view, nullptr);
    Track* first = nullptr;
    Track* second = nullptr;
    Phrase* clicked = nullptr;
    Phrase* elsewhere = nullptr;
    {
        HeldSong held;
        ASSERT_NE(held.song, nullptr);
        while (held.song->CountTracks() < 2)
            held.song->CreateTrack(nullptr, 0);
        first = held.song->TrackAt(0);
        second = held.song->TrackAt(1);
        for (Track* on : {first, second}) {
            auto phrase = std::make_unique<Phrase>(nullptr);
            for (int32 beat = 0; beat < 8; ++beat) {
                PhraseNote note(beat * 256, 256, 60, 100);
                note.noteflags |= PhraseNote::kAbsolute;
                phrase->definition.AddNote(note);
            }
            phrase->SetLength(2048);
            Phrase* added = phrase.get();
            ASSERT_EQ(on->AdoptPhrase(std::move(phrase), 0), nullptr);
            (on == first ? clicked : elsewhere) = added;
        }
    }
    ASSERT_TRUE(window->LockViews());
    view->Refresh();
    window->UnlockViews();
    VARNEditor::Instance()->AddHistoryStep("Phrases added");
    ASSERT_TRUE(window->UpdateNow());
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    ASSERT_TRUE(window->LockViews());
    PhraseEditorElement* lane = LaneOf(view, first);
    const CxRect block = lane != nullptr ? lane->PhraseRect(clicked) : CxRect();
    window->UnlockViews();
    ASSERT_NE(lane, nullptr);
    ASSERT_TRUE(block.IsValid());
    // Pressed and let go at once: a click, which opens the page, not a hold, which would drag.
    NativeWindowHeadless* native = UIDriver::Headless(window);
    ASSERT_NE(native, nullptr);
    const int32 x = int32((block.left + block.right) / 2), y = int32((block.top + block.bottom) / 2);
    native->InjectClicks(x, y, UIDriver::kPrimary, 1, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(page->Link()); }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!window->LockViews())
            return false;
        const bool opened = page->ContextElement() == lane;
        window->UnlockViews();
        return opened && LooperIdle(page);
    }));
    const int32 click = page->clickPosition;
    ASSERT_GT(click, 0);
    ASSERT_LT(click, 2048);

    // Both phrases selected in the composition; the lane's split leaves the other track's whole.
    {
        HeldSong held;
        clicked->selected = true;
        elsewhere->selected = true;
    }
    CxMessage split(FourCC("Cut!"));
    page->PostMessage(&split, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return LastStep() == "Phrases split"; }));
    {
        HeldSong held;
        EXPECT_EQ(first->TrackPhraseCount(), 2);
        EXPECT_EQ(second->TrackPhraseCount(), 1);
    }

    // The track removed and the lanes built anew: the page never follows the destroyed lane, and the lane
    // menu's deselection, with no lane left, deselects nothing.
    std::unique_ptr<Track> removed;
    {
        // As the program edits the track list: under the view lock the pages read it by, then the song's.
        ASSERT_TRUE(window->LockViews());
        HeldSong held;
        removed.reset(held.song->RemoveTrackById(first->GetId()));
    }
    window->UnlockViews();
    ASSERT_NE(removed, nullptr);
    ASSERT_TRUE(window->LockViews());
    view->Refresh();
    const auto& lanes = view->PianoRolls();
    const bool laneGone = std::find(lanes.begin(), lanes.end(), lane) == lanes.end();
    PhraseEditorElement* context = page->ContextElement();
    window->UnlockViews();
    removed.reset();
    ASSERT_TRUE(laneGone);
    EXPECT_EQ(context, nullptr);
    CxMessage deselect(FourCC("Dese"));
    page->PostMessage(&deselect, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return LooperIdle(page); }));
    {
        UIViewLock lock(window);
        HeldSong held;
        EXPECT_TRUE(elsewhere->selected);
    }
    EXPECT_TRUE(program.Quit());
}

// "Convert To Phrase Generator:" with "Chord Generator" chosen, on a phrase over each of a Dm7 and an A7
// bar: both bars sound the generated chords.
TEST(PhraseCommandsProgram, PhrasesConvertedToTheChordGeneratorSoundOverEachChordOfTheirBars) {
    ProgramHarness program{&ProgramHarness::WithoutPanelAnimation};
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    UIPhraseInspector* page = PhraseInspectorLink::Get()->Page();
    const char* chords[] = {"Dm7", "A7"};
    {
        HeldSong held;
        ASSERT_NE(held.song, nullptr);
        Track* track = held.song->TrackAt(0);
        ASSERT_NE(track, nullptr);
        track->SetMidiInputEnabled(true);
        for (int32 bar = 1; bar <= 2; ++bar) {
            SongFragment* section = held.song->FragmentAt(bar * 1024, SongFragment::kSectionLevel);
            ASSERT_NE(section, nullptr);
            section->chord = Chord::ChordFromText(chords[bar - 1]);
            auto phrase = std::make_unique<Phrase>(nullptr);
            for (int32 i = 0; i < 4; ++i) {
                PhraseNote note(i * 256, 256, 60 + 2 * i, 100);
                note.noteflags |= PhraseNote::kAbsolute;
                phrase->definition.AddNote(note);
            }
            phrase->SetLength(1024);
            ASSERT_EQ(track->AdoptPhrase(std::move(phrase), bar * 1024), nullptr);
        }
        held.song->InvalidateAll();
        track->Update();
    }
    VARNEditor::Instance()->AddHistoryStep("Phrases added");
    ASSERT_TRUE(SelectAllAndOpenPage(window, page));
    const int32 actions = page->FindTabByLabel("Actions");
    ASSERT_GE(actions, 0);
    ASSERT_TRUE(window->LockViews());
    const CxPoint tab = Centre(page->TabAt(actions));
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(window, tab));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return page->CurrentPage() == actions; }));
    // As the page's generator choice stores it, under the window's views the page rebuilds its rows by.
    ASSERT_TRUE(window->LockViews());
    std::snprintf(page->lastConvertToGenerator, sizeof(page->lastConvertToGenerator), "%s",
                  "Chord Generator");
    window->UnlockViews();
    ASSERT_TRUE(ClickAction(window, page, page->ActionsPage(), "Convert To Phrase Generator:", [] {
        return LastStep() == "Phrases converted to phrase generators";
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    HeldSong held;
    Track* track = held.song->TrackAt(0);
    ASSERT_EQ(track->TrackPhraseCount(), 2);
    for (int32 i = 0; i < 2; ++i) {
        ASSERT_NE(track->TrackPhraseAt(i)->definition.generator, nullptr);
        EXPECT_EQ(track->TrackPhraseAt(i)->definition.generator->name, "Chord Generator");
    }
    held.song->RenderRange(0, 4096, 0, true);
    int32 perBar[4] = {0, 0, 0, 0};
    const MIDIEventList& list = track->GetEventList();
    for (int32 i = 0; i < list.CountEvents(); ++i)
        if (list.EventAt(i).kind == MIDIEventList::kNoteOn && list.EventAt(i).tick >= 0 &&
            list.EventAt(i).tick < 4096)
            ++perBar[list.EventAt(i).tick / 1024];
    EXPECT_GE(perBar[1], 4) << chords[0];
    EXPECT_GE(perBar[2], 4) << chords[1];
}

// The idea tool's possible phrases: a generator phrase double-clicked in its track's list opens the
// "Phrase Generator" panel on it, and a parameter shaped there goes back into the pool with "Apply
// Changes" (the composition's own phrases stay as they are).
TEST(PhraseCommandsProgram, APossibleGeneratorPhraseIsShapedInThePhraseGeneratorPanel) {
    ProgramHarness program{&ProgramHarness::WithoutPanelAnimation};
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    UIPhraseGeneratorInspector* generator = PhraseInspectorLink::Get()->GeneratorInspector();
    ASSERT_NE(generator, nullptr);
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    const PhraseDefinition* arpeggio = GeneratorRegistry::Global().FindPhraseGenerator("Arpeggiator");
    ASSERT_NE(arpeggio, nullptr);
    // The first plain slider of the generator, moved to its top.
    int32 parameter = -1;
    for (int32 i = 0; i < arpeggio->generator->parameterCount && parameter < 0; ++i)
        if (const ParameterDefinition& one = arpeggio->generator->definitions[i];
            one.kind == 0 && (one.flags & 0x40) == 0)
            parameter = i;
    ASSERT_GE(parameter, 0);
    const float top = arpeggio->generator->definitions[parameter].maximum;
    ASSERT_NE(arpeggio->generator->GetValueAt(parameter, 0), top);
    Phrase* pooled = nullptr;
    ASSERT_TRUE(window->LockViews());
    {
        HeldSong held;
        ASSERT_NE(held.song, nullptr);
        Track* track = held.song->TrackAt(0);
        pooled = new Phrase(arpeggio);
        pooled->SetLength(1024);
        pooled->track = track;
        track->idea.possiblePhrases.AddItem(pooled);
    }
    view->Refresh();
    view->SetEditMode(4);
    window->UnlockViews();
    window->InvalidateAll();

    CxPoint item;
    ASSERT_TRUE(WaitForTheOnePossiblePhrase(window, view, &item));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(UIDriver::DoubleClick(window, item));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        UIViewLock lock(window);
        return PanelLinkIsShown(generator->Link()) && generator->SelectedPhrase() == pooled &&
               generator->WorkingPhrase() != nullptr && LooperIdle(generator);
    }));
    EXPECT_NE(VARNEditor::Instance()->SelectedMainTab(), "Phrase Editor");

    CxMessage shaped(FourCC("ge!!"));
    shaped.AddPointer("phrase", generator->WorkingPhrase());
    shaped.AddInt32("cont", parameter);
    shaped.AddFloat("value", top);
    generator->PostMessage(&shaped, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        UIViewLock lock(window);
        return generator->WorkingPhrase()->definition.generator->GetValueAt(parameter, 0) == top;
    }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return LooperIdle(generator); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    // Its "Generator" tab clicked open, then its "Apply Changes".
    const int32 tab = generator->FindTabByLabel("Generator");
    ASSERT_GE(tab, 0);
    ASSERT_TRUE(window->LockViews());
    const CxPoint tabCentre = Centre(generator->TabAt(tab));
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(window, tabCentre));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return generator->CurrentPage() == tab; }));
    CxPoint apply(-1, -1);
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!UIDriver::WaitIdle(window) || !LooperIdle(generator))
            return false;
        UIViewLock lock(window);
        UIControl* button = Labelled(window, generator->GeneratorPage(), "Apply Changes");
        if (button != nullptr && button->Frame().Width() > 1)
            apply = Centre(button);
        return apply.x >= 0;
    }));
    ASSERT_TRUE(UIDriver::Click(window, apply));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        HeldSong held;
        return pooled->definition.generator->GetValueAt(parameter, 0) == top;
    }));
    {
        HeldSong held;
        EXPECT_EQ(held.song->TrackAt(0)->TrackPhraseCount(), 0);
    }
    ASSERT_TRUE(window->LockViews());
    view->SetEditMode(0);
    window->UnlockViews();
    EXPECT_TRUE(program.Quit());
}
