// One sitting of a musician, through the program's windows only: the key set and chords typed onto the
// master track, a library phrase dragged onto a track and its generator changed, a chord picked in the
// chord selector, the phrase opened in the Phrase Editor tab, playback, undo and redo, the composition
// saved through the file panel and exported as MIDI and WAVE, and the next start finding it as it was
// left. The model is read to check each step, never called to make one happen.
#include "support/MusicianSession.h"
#include "App/Browsers/PanelLink.h"
#include "App/Browsers/PhraseBrowser.h"
#include "App/Browsers/RecordListView.h"
#include "App/ChordSelector/ChordPalette.h"
#include "App/Inspectors/NoteInspector.h"
#include "App/MidiImport/MidiImportPanel.h"
#include "App/MusicControls/SliderControl.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"
#include "App/Shell/AudioExport.h"
#include "App/Shell/CustomLibraryLoader.h"
#include "App/Shell/PhraseInspectorLink.h"
#include "App/Shell/PlaybackControl.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorRow.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Core/MIDIEventList.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Midi/ImportedMidiFile.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UILevelMeter.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Platform/ModalScript.h"
#include "Platform/NativeWindow.h"
#include "support/BrowserDriving.h"
#include "support/ChordSelectorDriving.h"
#include "support/ExportSupport.h"
#include "support/HistorySteps.h"
#include "support/ListDriving.h"
#include "support/ModalScriptScope.h"
#include "support/ProgramHarness.h"
#include "support/ProgramSession.h"
#include "support/Screenshots.h"
#include "support/SongEditorDriving.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using viewsearch::Centre;

using namespace session;

// The control of that name in the window's top layer, once it is there.
UIControl* InTopLayer(UIWindow* window, const char* name) {
    UIControl* found = nullptr;
    UIDriver::WaitUntil([&] {
        if (!window->LockViews())
            return false;
        UILayer* top = window->CountLayers() > 0 ? window->LayerAt(window->CountLayers() - 1) : nullptr;
        found = top != nullptr && top->view != nullptr ? dynamic_cast<UIControl*>(top->view->FindChild(name))
                                                       : nullptr;
        window->UnlockViews();
        return found != nullptr;
    });
    return found;
}

// A press on the nth chord section, "Keyboard" in the chord entry menu it opens, the text typed into the
// field and Enter.
bool TypeChords(UIWindow* window, SongEditor* view, size_t nth, const char* text) {
    if (!UIDriver::Click(window, SectionPoint(window, view, nth)))
        return false;
    UIView* keyboard = nullptr;
    if (!UIDriver::WaitUntil([&] {
            if (!window->LockViews())
                return false;
            UIView* menu = window->FindViewInLayers("chordentrymenu");
            keyboard = menu != nullptr ? menu->FindChild("Keyboard") : nullptr;
            window->UnlockViews();
            return keyboard != nullptr;
        }) ||
        !window->LockViews())
        return false;
    const CxPoint centre = Centre(keyboard);
    window->UnlockViews();
    return UIDriver::Click(window, centre) &&
           UIDriver::WaitUntil([&] { return window->TextEditState() == UIWindow::kTextEditOpen; }) &&
           UIDriver::TypeText(window, text) && UIDriver::Key(window, 0xFF0D);
}

// A press and its release injected together, so the window finds the button up before a hold could
// begin.
void QuickClick(UIWindow* window, CxPoint at) {
    NativeWindowHeadless* native = UIDriver::Headless(window);
    native->InjectMotion(int32(at.x), int32(at.y), 0);
    native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, true, 0);
    native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, false, 0);
}

// The headless window's picture as the musician sees it at a step, kept with the others of the session.
void KeepPicture(UIWindow* window, const std::string& name) {
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const Screenshot shot = ScreenshotFromPng(UIDriver::Headless(window)->Snapshot());
    ASSERT_GT(shot.width, 0);
    EXPECT_TRUE(SaveScreenshot(name, shot));
}

// The main window's message panel shows the text.
bool PanelShows(VARNEditor* editor, const char* text) {
    UITextView* shown = editor->MessagePanelText();
    return shown != nullptr && std::string(shown->Text()) == text;
}

// The notes of a MIDI file as (beat position in 96ths, pitch), in order.
std::vector<std::pair<int64, int32>> MidiNotes(const std::string& path) {
    ImportedMidiFile file;
    std::vector<std::pair<int64, int32>> notes;
    if (!file.ReadFile(path.c_str()))
        return notes;
    for (const auto& track : file.tracks)
        for (const ImportedMidiEvent& note : track->notes)
            notes.emplace_back(note.tick * 96 / file.division, note.data1);
    std::sort(notes.begin(), notes.end());
    return notes;
}

bool CustomFoldersLoaded() {
    return UIDriver::WaitUntil(
        [] {
            return !CustomLibraryLoader::Phrases().IsRunning() && !CustomLibraryLoader::Rhythms().IsRunning();
        },
        ProgramHarness::kStartSeconds);
}

class MusicianSessionTest : public ::testing::Test {
protected:
    ProgramHarness program{&ProgramHarness::WithoutPanelAnimation};
};

TEST_F(MusicianSessionTest, ASketchMadeSavedAndExportedIsFoundAgainAtTheNextStart) {
    ModalScriptScope script;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_TRUE(CustomFoldersLoaded());
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    KeepPicture(window, "session-1");

    // The part's key set from the scale label of the composition: A, then "Minor".
    const CxPoint scaleLabel = ScaleLabelPoint(window, view, 0);
    ASSERT_TRUE(UIDriver::Click(window, scaleLabel));
    for (const char* name : {"note9", "Minor"}) {
        UIControl* button = InTopLayer(window, name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(window->LockViews());
        const CxPoint at = Centre(button);
        window->UnlockViews();
        ASSERT_TRUE(UIDriver::Click(window, at));
        ASSERT_TRUE(UIDriver::WaitIdle(window));
    }
    {
        HeldSong held;
        EXPECT_STREQ(held.song->GetRoot()->scale.name, "Minor");
        EXPECT_EQ(held.song->GetRoot()->scale.Base(), 9);
    }
    // The pop-up is dismissed with a click on the empty space beside the lanes.
    const int32 layersWithPopup = window->CountLayers();
    ASSERT_TRUE(UIDriver::Click(window, CxPoint(1000, 650)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window->CountLayers() < layersWithPopup; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // The chords typed into the first section's entry field: four sections from the start.
    ASSERT_TRUE(TypeChords(window, view, 0, "Dm7 G7 Cmaj7 A7"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        HeldSong held;
        return held.song != nullptr && ChordNames(*held.song, 4).size() == 4 &&
               ChordNames(*held.song, 4)[3] == "A7";
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    {
        HeldSong held;
        EXPECT_EQ(ChordNames(*held.song, 4), (std::vector<std::string>{"Dm7", "G7", "Cmaj7", "A7"}));
    }

    // A bass phrase from the browser dragged onto the first track.
    PhraseBrowser* browser = dynamic_cast<PhraseBrowser*>(Context::Find("PhraseDB"));
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(window->FindView("PHR"))));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return BrowserFadedIn(window, browser); }));
    ASSERT_TRUE(UIDriver::Click(window, Centre(browser->SearchField())));
    ASSERT_TRUE(UIDriver::TypeText(window, "bass"));
    ASSERT_TRUE(UIDriver::Key(window, 0xFF0D));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return browser->Looper()->IsIdle(); }));
    UIListItem* row = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!window->LockViews())
            return false;
        UIListView* list = browser->View()->List();
        for (int32 i = 0; i < list->CountItems() && row == nullptr; ++i)
            if (RecordListView::RecordOfRow(list->ItemAt(i)) != nullptr)
                row = list->ItemAt(i);
        window->UnlockViews();
        return row != nullptr;
    }));
    ASSERT_TRUE(RevealRow(window, row));
    Track* first = nullptr;
    {
        HeldSong held;
        ASSERT_GE(held.song->CountTracks(), 1);
        first = held.song->TrackAt(0);
    }
    CxPoint from, to;
    ASSERT_TRUE(window->LockViews());
    from = Centre(row);
    // The browser lies over the first bars of the lanes: the phrase goes to the third.
    const bool onScreen = TrackDropPoint(view, first, 2048, &to);
    const bool covered = browser->Root()->Frame().Contains(to);
    window->UnlockViews();
    ASSERT_TRUE(onScreen);
    ASSERT_FALSE(covered);
    const int32 versionsBeforeDrop = TheHistory().CountVersions();
    ASSERT_TRUE(UIDriver::DragFromRow(window, from, to, 6));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CountVersions() > versionsBeforeDrop; }))
        << NewestHistoryStep();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    {
        HeldSong held;
        ASSERT_EQ(first->TrackPhraseCount(), 1);
        EXPECT_EQ(first->TrackPhraseAt(0)->Start(), 2048);
        // The phrase follows the harmony: every note it plays in a section is a note of that section's
        // chord.
        first->Update();
        MIDIEventList events;
        first->RenderToEvents(0, 8 * 1024, &events, false);
        const std::vector<SongFragment*> sections = Sections(*held.song);
        int32 notes = 0;
        for (int32 i = 0; i < events.CountEvents(); ++i) {
            const MIDIEvent& event = events.EventAt(i);
            if ((event.kind & 0xF0) != 0x90 || event.value == 0)
                continue;
            ++notes;
            for (SongFragment* section : sections) {
                if (event.tick >= section->position && event.tick < section->position + section->length) {
                    EXPECT_NE(section->chord.PitchClassMask() & (1u << (event.number % 12)), 0u)
                        << "pitch " << int(event.number) << " at " << event.tick << " over "
                        << section->chord.shortname;
                }
            }
        }
        EXPECT_GT(notes, 3);
    }
    ASSERT_TRUE(UIDriver::Click(window, Centre(window->FindView("PHR"))));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return browser->Layer() == nullptr; }));
    KeepPicture(window, "session-3");
    const std::string afterDrop = CurrentImage();

    // A click on the phrase opens the phrase inspector; a slider of its generator moved, then "Apply To
    // Selection": the phrase's generator changes, as one step.
    UIPhraseInspector* page = PhraseInspectorLink::Get()->Page();
    ASSERT_TRUE(window->LockViews());
    const CxRect block = first->TrackPhraseCount() > 0 && !view->PianoRolls().empty()
                             ? view->PianoRolls().front()->PhraseRect(first->TrackPhraseAt(0))
                             : CxRect();
    window->UnlockViews();
    ASSERT_GT(block.Width(), 10.0f);
    // Pressed and let go at once, as a quick click is: no hold, so no drag.
    QuickClick(window, CxPoint(block.left + 20, (block.top + block.bottom) / 2));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(page->Link()); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const int32 generatorTab = page->FindTabByLabel("Generator");
    ASSERT_GE(generatorTab, 0);
    ASSERT_TRUE(UIDriver::Click(window, Centre(page->TabAt(generatorTab))));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return page->CurrentPage() == generatorTab; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    std::string notesBefore;
    {
        HeldSong held;
        notesBefore = GeneratedNotes(*first->TrackPhraseAt(0));
    }
    // The bass generator's note length, from "Medium" to "Long".
    UIControl* longer = viewsearch::Labelled(window, page->GeneratorPage(), "Long");
    ASSERT_NE(longer, nullptr);
    ASSERT_TRUE(window->LockViews());
    const CxPoint longCentre = Centre(longer);
    window->UnlockViews();
    const uint64 asked = page->RegenerationsRequested();
    ASSERT_TRUE(UIDriver::Click(window, longCentre));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return page->RegenerationsRequested() > asked &&
               page->RegenerationsApplied() == page->RegenerationsRequested();
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    UIControl* apply = viewsearch::Labelled(window, page->GeneratorPage(), "Apply To Selection");
    ASSERT_NE(apply, nullptr);
    ASSERT_TRUE(window->LockViews());
    const CxPoint applyCentre = Centre(apply);
    const CxRect bounds = window->Bounds();
    window->UnlockViews();
    ASSERT_TRUE(bounds.Contains(applyCentre)) << applyCentre.x << "," << applyCentre.y;
    ASSERT_TRUE(UIDriver::Click(window, applyCentre));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return NewestHistoryStep() == "Generator copied to phrase @8.00";
    })) << NewestHistoryStep();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const std::string afterGenerator = CurrentImage();
    {
        HeldSong held;
        EXPECT_NE(GeneratedNotes(*first->TrackPhraseAt(0)), notesBefore);
    }
    // Its close box.
    UIView* closeBox = viewsearch::FindIn(window, page->Link().panelView,
                                          [](UIView* each) { return std::string(each->Name()) == "close"; });
    ASSERT_NE(closeBox, nullptr);
    ASSERT_TRUE(window->LockViews());
    const CxPoint closeCentre = Centre(closeBox);
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(window, closeCentre));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !PanelLinkIsShown(page->Link()); }));

    // The third section clicked, the chord selector opened with F10, "6" from its Chord List.
    ASSERT_TRUE(UIDriver::Click(window, SectionPoint(window, view, 2)));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const int32 versionsBeforeSelector = TheHistory().CountVersions();
    ASSERT_TRUE(UIDriver::Key(window, kKeySymF10));
    UIWindow* selector = UIDriver::FindWindow("chordpalette");
    ASSERT_NE(selector, nullptr);
    ChordPalette* palette = VARNEditor::Instance()->GetChordSelector();
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return !selector->IsHidden() && palette->EditedFragment() != nullptr; }));
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    {
        HeldSong held;
        ASSERT_EQ(palette->EditedFragment(), Sections(*held.song)[2]);
    }
    ASSERT_TRUE(ClickButton(selector, "listchord", "6")) << [&] {
        std::string labels;
        for (UIChordButton* button : FindButtons(selector, "listchord"))
            labels += std::string(button->LabelText()) + "|";
        return labels;
    }();
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(TheHistory().CountVersions(), versionsBeforeSelector + 1);
    {
        HeldSong held;
        EXPECT_EQ(ChordNames(*held.song, 4), (std::vector<std::string>{"Dm7", "G7", "C6", "A7"}));
    }
    KeepPicture(selector, "session-5");
    selector->PostWhat(FourCC("_QRQ"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return selector->IsHidden(); }));
    const std::string afterSelector = CurrentImage();

    // A double click on the phrase opens it in the Phrase Editor tab, where the Note inspector opens on
    // a note, and the phrase is applied back to the composition. The section's chord entry menu, open since
    // the section was clicked, is dismissed with Escape.
    ASSERT_TRUE(UIDriver::Key(window, 0xFF1B));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window->FindViewInLayers("chordentrymenu") == nullptr; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->LockViews());
    const CxRect phraseBlock = view->PianoRolls().front()->PhraseRect(first->TrackPhraseAt(0));
    window->UnlockViews();
    // The double click's first press opens the phrase inspector with its left edge on the beat nearest
    // the press, and a page too tall to fit below the phrase moves it up over the lane: pressed just
    // left of a beat line, the second press still finds the phrase.
    const CxPoint onPhrase(phraseBlock.left + float(view->Zoom()) - 3,
                           (phraseBlock.top + phraseBlock.bottom) / 2);
    ASSERT_TRUE(UIDriver::DoubleClick(window, onPhrase));
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return VARNEditor::Instance()->SelectedMainTab() == "Phrase Editor"; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    PhraseEditorPanelState& tab = VARNEditor::Instance()->PhraseEditorPanelData();
    auto* roll = dynamic_cast<PhraseEditorElement*>(window->FindView("manualeditor"));
    ASSERT_NE(roll, nullptr);
    ASSERT_NE(tab.editedPhrase, nullptr);
    Phrase* edited = tab.editedPhrase.get();
    ASSERT_GE(edited->flattened.CountNotes(), 2);
    EXPECT_EQ(tab.sourcePhrase, first->TrackPhraseAt(0));
    // The tab fits its rows to the phrase when it first draws: the notes are found where that put them.
    ASSERT_TRUE(window->UpdateNow());
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->LockViews());
    float l = 0, t = 0, r = 0, b = 0;
    roll->NoteRect(edited, edited->flattened.NoteAt(0), &l, &t, &r, &b);
    window->UnlockViews();
    // A secondary press on the first note selects it and opens the Note inspector on it.
    ASSERT_TRUE(UIDriver::Click(window, CxPoint(l + (r - l) / 3, (t + b) / 2), UIDriver::kSecondary));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(tab.noteInspector->Link()); }));
    EXPECT_EQ(tab.noteInspector->CountNotes(), 1);
    EXPECT_NE(edited->flattened.NoteAt(0).noteflags & PhraseNote::kSelected, 0);
    KeepPicture(window, "session-6");
    // Applied as it is: the phrase comes back as a version of its own, as one step.
    ASSERT_NE(tab.applyButton, nullptr);
    const int32 versionsBeforeApply = TheHistory().CountVersions();
    ASSERT_TRUE(window->LockViews());
    const CxPoint applyTab = Centre(tab.applyButton);
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(window, applyTab));
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return VARNEditor::Instance()->SelectedMainTab() == "Composition"; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(TheHistory().CountVersions(), versionsBeforeApply + 1);
    const std::string afterNotes = CurrentImage();
    EXPECT_NE(afterNotes, afterSelector);

    // Played from where the click on the phrase put the playhead: it moves on; stopped.
    PlaybackControl* control = PlaybackControl::Get();
    ASSERT_NE(control, nullptr);
    const int32 playFrom = control->Playhead();
    EXPECT_GE(playFrom, 2048);
    UILevelMeter* meter = control->Meter();
    ASSERT_NE(meter, nullptr);
    ASSERT_TRUE(UIDriver::Key(window, ' '));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return control->IsPlaying() && control->Playhead() > playFrom + 256; }, 20));
    // The transport's meter shows the mix while it plays.
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return meter->Level(0) > 0.0f || meter->Level(1) > 0.0f; }, 20));
    ASSERT_TRUE(UIDriver::Key(window, ' '));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying(); }, 20));
    EXPECT_EQ(CurrentImage(), afterNotes);

    // Three undos and a redo: the notes edited, the chord picked and the generator applied go; the
    // generator comes back.
    for (int32 undo = 0; undo < 3; ++undo) {
        const int32 version = TheHistory().CurrentVersionId();
        ASSERT_TRUE(UIDriver::Key(window, 'z', kNativeControl));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CurrentVersionId() != version; })) << undo;
        ASSERT_TRUE(UIDriver::WaitIdle(window));
    }
    auto redo = [&] {
        const int32 version = TheHistory().CurrentVersionId();
        return UIDriver::Key(window, 'y', kNativeControl) &&
               UIDriver::WaitUntil([&] { return TheHistory().CurrentVersionId() != version; }) &&
               UIDriver::WaitIdle(window);
    };
    EXPECT_EQ(CurrentImage(), afterDrop);
    ASSERT_TRUE(redo());
    EXPECT_EQ(CurrentImage(), afterGenerator);

    // Redone to the notes edited, then saved as "My Song" through the file panel's "Save Composition
    // As...".
    ASSERT_TRUE(redo());
    EXPECT_EQ(CurrentImage(), afterSelector);
    ASSERT_TRUE(redo());
    EXPECT_EQ(CurrentImage(), afterNotes);
    const std::string songPath = program.Documents() + "/My Song.qvCOMP";
    script.Path(songPath);
    ASSERT_TRUE(ClickFileAction(window, "Save Composition As..."));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(songPath); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_NE(std::string(window->Title()).find("My Song"), std::string::npos) << window->Title();
    {
        Song saved;
        ASSERT_EQ(saved.Load(songPath.c_str()), 0);
        EXPECT_EQ(Image(saved), afterNotes);
    }
    // Kept with the session's pictures: the README's picture of the main window is made from it.
    std::error_code ignored;
    std::filesystem::copy_file(songPath, std::string(VELLATONE_SCREENSHOTS) + "/session-song.qvCOMP",
                               std::filesystem::copy_options::overwrite_existing, ignored);

    // The mix exported as a WAVE file: not silent.
    const std::string wave = program.Documents() + "/My Song.wav";
    const int32 exports = AudioExport::CompletedExports();
    script.Path(wave);
    ASSERT_TRUE(ClickFileAction(window, "Export As WAV..."));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return AudioExport::CompletedExports() == exports + 1; }, 60));
    ASSERT_TRUE(AudioExport::WaitEnded(60));
    EXPECT_GT(WavePeakSample(wave), 100);
    // Four bars at 120 beats a minute, 16-bit stereo: at least the composition's eight seconds.
    EXPECT_GT(std::filesystem::file_size(wave), 44u + 4u * 44100u * 8u);

    // Quit, start again: the last composition opens as it was left.
    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
    window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    EXPECT_EQ(CurrentImage(), afterNotes);
    KeepPicture(window, "session-10");
    {
        HeldSong held;
        EXPECT_STREQ(held.song->GetRoot()->scale.name, "Minor");
        EXPECT_EQ(held.song->GetRoot()->scale.Base(), 9);
    }
    auto* view2 = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view2, nullptr);
    VARNEditor* editor = VARNEditor::Instance();

    // Bad input changes nothing. A corrupt composition dropped on the window: the notice, the same
    // composition.
    const std::string corrupt = program.Documents() + "/Broken.qvCOMP";
    std::ofstream(corrupt) << "not a composition at all";
    const std::string title = window->Title();
    UIDriver::Headless(window)->InjectDrop(400, 400, {corrupt});
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelShows(editor, "Error loading composition!"); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(CurrentImage(), afterNotes);
    EXPECT_EQ(window->Title(), title);
    // A chord name that does not parse: the notice, no step.
    const int32 versions = TheHistory().CountVersions();
    ASSERT_TRUE(TypeChords(window, view2, 1, "Xq9"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelShows(editor, "Chord name(s) not recognized: Xq9"); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(TheHistory().CountVersions(), versions);
    EXPECT_EQ(CurrentImage(), afterNotes);

    // The composition exported as a MIDI file from the file panel.
    const std::string midi = program.Documents() + "/My Song.mid";
    script.Path(midi);
    ASSERT_TRUE(ClickFileAction(window, "Export MIDI File"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(midi); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // MIDI import: a text file under a MIDI name is refused with its notice; the exported file comes in as
    // a new composition with the same notes.
    auto* importPanel = dynamic_cast<MidiImportPanel*>(window->RootView()->FindChild("midiimportpage"));
    ASSERT_NE(importPanel, nullptr);
    const std::string text = program.Documents() + "/notes.mid";
    std::ofstream(text) << "these are words, not notes";
    script.Path(text).Button(0);
    ASSERT_TRUE(ClickFileAction(window, "Import MIDI File"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return ModalScript::PendingAnswers() == 0; }));
    importPanel->WaitIdle();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(ModalScriptScope::Records().back().title, "MIDI Import Warnings And Errors");
    EXPECT_FALSE(importPanel->ImportButton()->IsEnabled());
    EXPECT_EQ(CurrentImage(), afterNotes);

    // Now on the import tab, whose "Open..." asks for the file again.
    Song* before = editor->GetSong();
    UIControl* open = nullptr;
    ASSERT_TRUE(window->LockViews());
    if (UIView* row = importPanel->FindChild("midifilerow"))
        for (int32 i = 0; i < row->CountChildren() && open == nullptr; ++i)
            if (auto* button = dynamic_cast<UIControl*>(row->ChildAt(i));
                button != nullptr && button->Label() != nullptr && std::string(button->Label()) == "Open...")
                open = button;
    const CxPoint openCentre = open != nullptr ? Centre(open) : CxPoint(-1, -1);
    window->UnlockViews();
    ASSERT_NE(open, nullptr);
    script.Path(midi);
    ASSERT_TRUE(UIDriver::Click(window, openCentre));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return !importPanel->Busy() && importPanel->ImportButton()->IsEnabled(); }, 30));
    importPanel->WaitIdle();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->LockViews());
    const CxPoint import = Centre(importPanel->ImportButton());
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(window, import));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->GetSong() != before; }, 30));
    importPanel->WaitIdle();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const std::string again = program.Documents() + "/Imported again.mid";
    {
        HeldSong held;
        ASSERT_NE(held.song, nullptr);
        ASSERT_EQ(held.song->ExportMidiFile(again.c_str(), 0, 0), 0);
    }
    EXPECT_EQ(MidiNotes(again), MidiNotes(midi));
    EXPECT_FALSE(MidiNotes(midi).empty());
    ASSERT_TRUE(program.Quit());
}

} // namespace
