// One sitting of a musician, through the program's windows only: the key set and chords typed onto the
// master track, a library phrase dragged onto a track, a track added from a template made of it whose
// phrase is given a generator and shaped in the phrase inspector, a chord picked in the chord selector,
// notes moved and lengthened in the Phrase Editor tab, playback, undo and redo, the composition saved
// through the file panel and exported as MIDI and WAVE, and the next start finding it as it was left. The
// model is read to check each step, never called to make one happen.
#include "support/MusicianSession.h"
#include "App/Browsers/PanelLink.h"
#include "App/Browsers/PhraseBrowser.h"
#include "App/Browsers/RecordListView.h"
#include "App/ChordSelector/ChordPalette.h"
#include "App/Inspectors/NoteInspector.h"
#include "App/Inspectors/TrackInspector.h"
#include "App/MidiImport/MidiImportPanel.h"
#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/UIItemSelector.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"
#include "App/Shell/Hosting/PhraseInspectorLink.h"
#include "App/Shell/Hosting/TrackInspectorLink.h"
#include "App/Shell/Playback/AudioExport.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/CustomLibraryLoader.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorRow.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Core/MIDIEventList.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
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
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIPopupField.h"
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
#include "support/TrackPageDriving.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using viewsearch::Centre;

using namespace session;

// The control of that name in the window's top layer, once it is there.
// The names of the window's layers' views, bottom first, for a failure's message.
std::string LayerNames(UIWindow* window) {
    std::string names;
    if (!window->LockViews())
        return names;
    for (int32 i = 0; i < window->CountLayers(); ++i) {
        const UILayer* layer = window->LayerAt(i);
        names += std::string(layer->view != nullptr ? layer->view->Name() : "-") + " ";
    }
    window->UnlockViews();
    return names;
}

// The view's frame as text, for a failure's message.
std::string FrameText(UIWindow* window, UIView* view) {
    if (view == nullptr || !window->LockViews())
        return "-";
    const CxRect f = view->Frame();
    window->UnlockViews();
    return std::to_string(int(f.left)) + "," + std::to_string(int(f.top)) + "-" +
           std::to_string(int(f.right)) + "," + std::to_string(int(f.bottom));
}

// The named control of the topmost layer that takes the pointer: a help bubble shown over a pop-up while
// the test waits lets the pointer through and is passed over.
UIControl* InTopLayer(UIWindow* window, const char* name) {
    UIControl* found = nullptr;
    UIDriver::WaitUntil([&] {
        if (!window->LockViews())
            return false;
        UILayer* top = nullptr;
        for (int32 i = window->CountLayers() - 1; i >= 0 && top == nullptr; --i)
            if ((window->LayerAt(i)->flags & UILayer::kFlagMouseTransparent) == 0)
                top = window->LayerAt(i);
        found = top != nullptr && top->view != nullptr ? dynamic_cast<UIControl*>(top->view->FindChild(name))
                                                       : nullptr;
        window->UnlockViews();
        return found != nullptr;
    });
    return found;
}

// A press on the nth chord section, "Keyboard" in the chord entry menu it opens, the text typed into the
// field and Enter.
::testing::AssertionResult TypeChords(UIWindow* window, SongEditor* view, size_t nth, const char* text) {
    // The section clicked, to tell whether the composition's sections were made anew under the entry.
    auto sectionNow = [&] {
        HeldSong held;
        const std::vector<SongFragment*> sections =
            held.song != nullptr ? Sections(*held.song) : std::vector<SongFragment*>();
        return sections.size() > nth ? sections[nth] : nullptr;
    };
    const SongFragment* clicked = sectionNow();
    if (!UIDriver::Click(window, SectionPoint(window, view, nth)))
        return ::testing::AssertionFailure() << "the section's click was not taken";
    UIView* keyboard = nullptr;
    if (!UIDriver::WaitUntil([&] {
            if (!window->LockViews())
                return false;
            UIView* menu = window->FindViewInLayers("chordentrymenu");
            keyboard = menu != nullptr ? menu->FindChild("Keyboard") : nullptr;
            window->UnlockViews();
            return keyboard != nullptr;
        }))
        return ::testing::AssertionFailure() << "no chord entry menu with \"Keyboard\"";
    if (!window->LockViews())
        return ::testing::AssertionFailure() << "no view lock";
    const CxPoint centre = Centre(keyboard);
    window->UnlockViews();
    if (!UIDriver::Click(window, centre))
        return ::testing::AssertionFailure() << "the click on \"Keyboard\" was not taken";
    if (!UIDriver::WaitUntil([&] { return window->TextEditState() == UIWindow::kTextEditOpen; })) {
        UIView* now = nullptr;
        if (window->LockViews()) {
            UIView* menu = window->FindViewInLayers("chordentrymenu");
            now = menu != nullptr ? menu->FindChild("Keyboard") : nullptr;
            window->UnlockViews();
        }
        return ::testing::AssertionFailure()
               << "no text edit opened; pressed " << centre.x << "," << centre.y << " Keyboard now "
               << FrameText(window, now) << " same " << (now == keyboard) << " edit "
               << int(window->TextEditState()) << " layers " << LayerNames(window) << " section kept "
               << (sectionNow() == clicked);
    }
    // What kept the window from settling, for a failure's message.
    auto busy = [&] {
        return std::string(" (events ") + std::to_string(UIDriver::Headless(window)->PendingEvents()) +
               ", worker idle " + std::to_string(window->MouseWorkerIdle()) + ", looper idle " +
               std::to_string(window->IsIdle()) + ", paint pending " +
               std::to_string(window->HasPendingPaint()) + ", edit " +
               std::to_string(int(window->TextEditState())) + ", layers " + LayerNames(window) + ")";
    };
    if (!UIDriver::TypeText(window, text))
        return ::testing::AssertionFailure() << "the window did not settle after typing " << text << busy();
    if (!UIDriver::Key(window, 0xFF0D))
        return ::testing::AssertionFailure()
               << "the window did not settle after Enter behind " << text << busy();
    return ::testing::AssertionSuccess();
}

// A press and its release given in one call, so the window finds the button up before a hold could
// begin, however long the test's thread waits between its steps on a loaded machine.
void QuickClick(UIWindow* window, CxPoint at) {
    UIDriver::Headless(window)->InjectClicks(int32(at.x), int32(at.y), UIDriver::kPrimary, 1, 0);
}

// The headless window's picture as the musician sees it at a step, kept with the others of the session.
void KeepPicture(UIWindow* window, const std::string& name) {
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const Screenshot shot = ScreenshotFromPng(UIDriver::Headless(window)->Snapshot());
    ASSERT_GT(shot.width, 0);
    EXPECT_TRUE(SaveScreenshot(name, shot));
}

// A click on the control of that label inside the view.
bool ClickLabelled(UIWindow* window, UIView* root, const char* label) {
    UIControl* control = viewsearch::Labelled(window, root, label);
    return control != nullptr && UIDriver::Click(window, CentreOf(window, control)) &&
           UIDriver::WaitIdle(window);
}

// A click on the inspector's tab of that label, once its page shows where it stays: the panel moves and
// resizes to the page's own frame over a few animation steps, and a press read before the last of them
// lands where a button was.
bool ShowTab(UIWindow* window, UIInspector* inspector, const char* label) {
    const int32 tab = inspector->FindTabByLabel(label);
    return tab >= 0 && UIDriver::Click(window, CentreOf(window, inspector->TabAt(tab))) &&
           UIDriver::WaitUntil([&] { return inspector->CurrentPage() == tab; }) && UIDriver::WaitUntil([&] {
               return viewsearch::UnderViewLock(
                   window, [&] { return !window->IsLayerAnimating(inspector->Link().layer); });
           }) &&
           UIDriver::WaitIdle(window);
}

// The panel's close box clicked, once the panel has gone.
bool ClosePanel(UIWindow* window, UIInspector::PanelLink& link) {
    UIView* closeBox = viewsearch::FindIn(window, link.panelView,
                                          [](UIView* each) { return std::string(each->Name()) == "close"; });
    return closeBox != nullptr && UIDriver::Click(window, CentreOf(window, closeBox)) &&
           UIDriver::WaitUntil(
               [&] { return viewsearch::UnderViewLock(window, [&] { return !PanelLinkIsShown(link); }); }) &&
           UIDriver::WaitIdle(window);
}

// The popup pressed on its face, the entry of the path ("Sub>Item") chosen from the menu that opens and the
// button let go. A press a relayout overtook opens nothing: it is made again where the field now is.
template <typename Field> bool ChooseFromPopup(UIWindow* window, Field* popup, const std::string& path) {
    NativeWindowHeadless* native = UIDriver::Headless(window);
    for (int32 attempt = 0; popup != nullptr && attempt < 3; ++attempt) {
        if (!UIDriver::WaitIdle(window) || !window->LockViews())
            return false;
        const CxPoint middle = FaceMiddle(popup);
        window->UnlockViews();
        const int32 x = int32(middle.x), y = int32(middle.y);
        native->InjectMotion(x, y, 0);
        native->InjectButton(x, y, UIDriver::kPrimary, true, 0);
        const bool opened = UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() > 0; }, 2);
        const bool chosen = opened && UIDriver::ChooseMenuItem(path);
        native->InjectButton(x, y, UIDriver::kPrimary, false, 0);
        if (opened)
            return chosen && UIDriver::WaitIdle(window);
    }
    return false;
}

// The song editor's editing mode button clicked and the mode of that label chosen in its pop-up.
bool ChooseEditingMode(UIWindow* window, const char* label) {
    if (!UIDriver::Click(window, CentreOf(window, window->FindView("emodebutton"))))
        return false;
    UIView* item = nullptr;
    if (!UIDriver::WaitUntil([&] {
            if (!window->LockViews())
                return false;
            UIView* panel = window->FindViewInLayers("editing modes");
            item = panel != nullptr ? panel->FindChild(label) : nullptr;
            window->UnlockViews();
            return item != nullptr;
        }))
        return false;
    const int32 layers = window->CountLayers();
    return UIDriver::Click(window, CentreOf(window, item)) &&
           UIDriver::WaitUntil([&] { return window->CountLayers() < layers; }) && UIDriver::WaitIdle(window);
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
        ASSERT_NE(button, nullptr) << name << " not in the top layer; layers: " << LayerNames(window);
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
    ASSERT_TRUE(SearchFor(window, browser, "bass"));
    UIListItem* row = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return (row = FirstRecordRow(window, browser)) != nullptr; }));
    ASSERT_TRUE(RevealRow(window, row));
    // Previewed before it is dragged: with the header's one-click preview on, a click on the row plays
    // that phrase; the toggle turned off again stops it.
    ASSERT_TRUE(UIDriver::Click(window, CentreOf(window, browser->PreviewToggle())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return browser->PreviewToggle()->Value() > 0; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->LockViews());
    const Record2* picked = RecordListView::RecordOfRow(row);
    const CxPoint onRow = Centre(row);
    window->UnlockViews();
    ASSERT_NE(picked, nullptr);
    QuickClick(window, onRow);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return browser->PreviewPlaying(); }));
    EXPECT_EQ(PlayedPhraseName(browser->PreviewKey()), std::string(picked->name));
    ASSERT_TRUE(UIDriver::Click(window, CentreOf(window, browser->PreviewToggle())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !browser->PreviewPlaying(); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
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
    const int32 dragsBeforeDrop = window->DragsStarted();
    ASSERT_TRUE(UIDriver::DragFromRow(window, from, to, 6));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CountVersions() > versionsBeforeDrop; }))
        << NewestHistoryStep();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const int32 versionsAfterDrop = TheHistory().CountVersions();
    const int32 dragsStarted = window->DragsStarted() - dragsBeforeDrop;
    {
        HeldSong held;
        ASSERT_EQ(first->TrackPhraseCount(), 1) << [&] {
            // The history is read under the song's lock, held here: the phrases tell what the drop did.
            std::string told = "versions " + std::to_string(versionsBeforeDrop) + " before the drop, " +
                               std::to_string(versionsAfterDrop) + " after; drags started " +
                               std::to_string(dragsStarted) + ";";
            for (int32 i = 0; i < first->TrackPhraseCount(); ++i)
                told += " '" + std::string(first->TrackPhraseAt(i)->definition.name.Text()) + "' at " +
                        std::to_string(first->TrackPhraseAt(i)->Start());
            return told;
        }();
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
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return BrowserClosed(window, browser); }));
    KeepPicture(window, "session-3");

    // A track from a track template: the first track kept as the template "Bass Line" from its track
    // page, opened by a secondary press on its header, then "Add New Track From Template" with the
    // template chosen in the menu below it.
    TrackInspector* trackPage = TrackInspectorLink::Get()->Page();
    ASSERT_TRUE(UIDriver::Click(window, TrackHeaderPoint(window, view, first), UIDriver::kSecondary));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return viewsearch::UnderViewLock(window, [&] {
            return PanelLinkIsShown(trackPage->Link()) && trackPage->CurrentTrack() == first;
        });
    }));
    // Each press on the page waits for the page's own thread, which builds the tabs again after opening
    // and after each action: a press on a button it then replaces is lost.
    ASSERT_TRUE(SettlePage(window, trackPage));
    ASSERT_TRUE(ShowTab(window, trackPage, "Actions"));
    ASSERT_TRUE(SettlePage(window, trackPage));
    ASSERT_TRUE(ClickLabelled(window, trackPage->ActionsView(), "Save As Track Template..."));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return trackPage->TemplateForm() != nullptr; }));
    ASSERT_TRUE(SettlePage(window, trackPage));
    // The name field holds the track's name, all of it selected once the edit opens: typing replaces it.
    ASSERT_TRUE(
        UIDriver::Click(window, CentreOf(window, trackPage->TemplateForm()->FindChild("templatename"))));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window->TextEditState() == UIWindow::kTextEditOpen; }));
    ASSERT_TRUE(UIDriver::TypeText(window, "Bass Line"));
    ASSERT_TRUE(UIDriver::Key(window, 0xFF0D));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window->TextEditState() != UIWindow::kTextEditOpen; }));
    ASSERT_TRUE(SettlePage(window, trackPage));
    const int32 versionsBeforeTemplate = TheHistory().CountVersions();
    ASSERT_TRUE(ClickLabelled(window, trackPage->TemplateForm(), "OK"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return trackPage->TemplateForm() == nullptr; }));
    ASSERT_TRUE(SettlePage(window, trackPage));
    ASSERT_NE(TemplateNamed("Bass Line"), nullptr);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    // Keeping a template is no change of the composition.
    EXPECT_EQ(TheHistory().CountVersions(), versionsBeforeTemplate);
    ASSERT_TRUE(ChooseFromPopup(window, trackPage->TemplatePopup(true), "Templates>Bass Line"));
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return trackPage->ChosenTemplate(true) == TemplateNamed("Bass Line"); }));
    ASSERT_TRUE(SettlePage(window, trackPage));
    ASSERT_TRUE(ClickLabelled(window, trackPage->ActionsView(), "Add New Track From Template"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return NewestHistoryStep() == "Track template 'Bass Line' added";
    })) << NewestHistoryStep();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    Track* templated = nullptr;
    {
        HeldSong held;
        ASSERT_GE(held.song->CountTracks(), 2);
        templated = held.song->TrackAt(held.song->CountTracks() - 1);
        // The template keeps the track's phrases.
        ASSERT_EQ(templated->TrackPhraseCount(), 1);
        EXPECT_EQ(templated->TrackPhraseAt(0)->Start(), 2048);
    }
    EXPECT_TRUE(viewsearch::UnderViewLock(window, [&] { return trackPage->CurrentTrack() == templated; }));
    ASSERT_TRUE(ClosePanel(window, trackPage->Link()));

    // The new track's phrase clicked: the phrase inspector. On its Actions tab the phrase is given the
    // generator chosen from the menu of "Convert To Phrase Generator:", as one step.
    UIPhraseInspector* page = PhraseInspectorLink::Get()->Page();
    ASSERT_TRUE(window->UpdateNow());
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    CxRect block;
    ASSERT_TRUE(PhraseBlock(window, view, templated, 0, &block));
    ASSERT_GT(block.Width(), 10.0f);
    // Pressed and let go at once, as a quick click is: no hold, so no drag.
    const CxPoint phraseClick(block.left + 20, (block.top + block.bottom) / 2);
    ASSERT_EQ(WaitUntilPointReaches(window, view, phraseClick), "");
    QuickClick(window, phraseClick);
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return viewsearch::UnderViewLock(window, [&] {
            return PanelLinkIsShown(page->Link()) && page->EditedSource() == templated->TrackPhraseAt(0);
        });
    })) << LaneStateAt(window, view, templated, phraseClick)
        << ", page shown "
        << viewsearch::UnderViewLock(window, [&] { return PanelLinkIsShown(page->Link()); });
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    // As on the track page, each press waits for the page's own thread to have built the tab again.
    auto convertedStep = [] { return NewestHistoryStep() == "Phrases converted to phrase generators"; };
    ASSERT_TRUE(SettlePage(window, page));
    ASSERT_TRUE(ShowTab(window, page, "Actions"));
    ASSERT_TRUE(SettlePage(window, page));
    auto* generators = dynamic_cast<UIItemSelector*>(viewsearch::FindIn(
        window, page->ActionsPage(), [](UIView* each) { return std::string(each->Name()) == "convertto"; }));
    ASSERT_NE(generators, nullptr);
    ASSERT_TRUE(ChooseFromPopup(window, generators, "Arpeggiator"));
    ASSERT_TRUE(SettlePage(window, page));
    ASSERT_TRUE(ClickLabelled(window, page->ActionsPage(), "Convert To Phrase Generator:"));
    UIDriver::WaitUntil(convertedStep);
    ASSERT_TRUE(convertedStep()) << NewestHistoryStep();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    {
        HeldSong held;
        const GeneratorDescriptor* generator = templated->TrackPhraseAt(0)->definition.generator.get();
        ASSERT_NE(generator, nullptr);
        EXPECT_EQ(std::string(generator->GetName()), "Arpeggiator");
    }
    const std::string afterConvert = CurrentImage();

    // On the Generator tab its "Key Range" slider dragged, then "Apply To Selection": the phrase plays
    // other notes, as one step.
    ASSERT_TRUE(SettlePage(window, page));
    ASSERT_TRUE(ShowTab(window, page, "Generator"));
    ASSERT_TRUE(SettlePage(window, page));
    const std::string notesBefore = FirstPhraseNotes(templated);
    SliderControl* keyRange = NamedSlider(window, page->GeneratorPage(), "Key Range");
    CxPoint knob, far;
    ASSERT_TRUE(KnobAndFar(window, keyRange, &knob, &far));
    const uint64 asked = page->RegenerationsRequested();
    ASSERT_TRUE(UIDriver::Drag(window, knob, far, 5));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return page->RegenerationsRequested() > asked &&
               page->RegenerationsApplied() == page->RegenerationsRequested();
    }));
    ASSERT_TRUE(SettlePage(window, page));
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
    EXPECT_NE(FirstPhraseNotes(templated), notesBefore);
    ASSERT_TRUE(ClosePanel(window, page->Link()));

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

    // The section's chord entry menu, open since the section was clicked, is dismissed with Escape.
    ASSERT_TRUE(UIDriver::Key(window, 0xFF1B));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window->FindViewInLayers("chordentrymenu") == nullptr; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // In the piano roll of the lanes ("Note Editing" from the editing mode button) the bass phrase's first
    // note is dragged a beat later and another a beat longer by its right edge, each one step.
    const int32 beforeNoteEditing = TheHistory().CountVersions();
    ASSERT_TRUE(ChooseEditingMode(window, "Note Editing"));
    PhraseEditorElement* lane = LaneOf(window, view, first);
    ASSERT_NE(lane, nullptr);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return lane->Mode() == PhraseEditorElement::kModeLaneNotes; }));
    ASSERT_TRUE(window->UpdateNow());
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    Phrase* bass = first->TrackPhraseAt(0);
    NoteEdits plan;
    std::string bassNotes;
    // The phrase may still be rendered again after the preview and the mode change: the plan is read
    // once its notes allow one.
    UIDriver::WaitUntil(
        [&] {
            // Between looks the program runs: a look held back-to-back would keep the song lock from the
            // threads that render the phrase.
            if (!UIDriver::WaitIdle(window))
                return false;
            HeldSong held;
            plan = PlanNoteEdits(*bass);
            bassNotes.clear();
            for (int32 i = 0; i < bass->flattened.CountNotes(); ++i)
                bassNotes += std::to_string(bass->flattened.NoteAt(i).startbeat) + "/" +
                             std::to_string(bass->flattened.NoteAt(i).notelength) + "/" +
                             std::to_string(bass->flattened.NoteAt(i).pitch) + " ";
            bassNotes += std::string(bass->definition.name.Text()) + " at " + std::to_string(bass->Start());
            return plan.found;
        },
        10);
    ASSERT_TRUE(plan.found) << bassNotes;
    const PhraseNote moved = plan.moved;
    const PhraseNote lengthened = plan.lengthened;
    const int32 movedFrom = plan.movedFrom;
    const int32 movedToAt = plan.movedTo;
    const int32 lengthenedStart = plan.lengthenedStart;
    const int32 longerLength = plan.longerLength;
    int32 movedTo = -1;
    const float beat = float(lane->Zoom());
    const CxRect noteBefore = NoteBox(window, lane, bass, moved.startbeat, moved.pitch);
    ASSERT_GT(noteBefore.Width(), 3.0f);
    const CxPoint grip(noteBefore.left + 1, (noteBefore.top + noteBefore.bottom) / 2);
    int32 steps = TheHistory().CountVersions();
    // Up a row and a half: the row it lands in is whichever pitch the lane shows there.
    const float up = plan.direction == 0 ? noteBefore.Height() * 1.5f : 0.0f;
    ASSERT_TRUE(UIDriver::Drag(window, grip, CxPoint(grip.x + float(plan.direction) * beat, grip.y - up), 4));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CountVersions() == steps + 1; }))
        << NewestHistoryStep();
    EXPECT_EQ(NewestHistoryStep(), "Notes moved");
    int32 movedPitch = moved.pitch;
    if (plan.direction == 0) {
        HeldSong held;
        const PhraseDefinition& now = first->TrackPhraseAt(0)->flattened;
        for (int32 i = 0; i < now.CountNotes(); ++i)
            if (now.NoteAt(i).startbeat == moved.startbeat && now.NoteAt(i).pitch != moved.pitch)
                movedPitch = now.NoteAt(i).pitch;
        ASSERT_NE(movedPitch, moved.pitch) << "the note did not change its pitch";
    }
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const std::string afterMoved = CurrentImage();
    bass = first->TrackPhraseAt(0);
    const CxRect shorter = NoteBox(window, lane, bass, lengthenedStart - bass->Start(), lengthened.pitch);
    ASSERT_GT(shorter.Width(), 3.0f);
    const CxPoint edge(shorter.right - 1, (shorter.top + shorter.bottom) / 2);
    steps = TheHistory().CountVersions();
    ASSERT_TRUE(UIDriver::Drag(window, edge, CxPoint(edge.x + beat, edge.y), 4));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CountVersions() == steps + 1; }))
        << NewestHistoryStep() << "; pressed at " << edge.x << "," << edge.y << " on the note at "
        << lengthenedStart << " of pitch " << lengthened.pitch << ", notes now " << [&] {
               HeldSong held;
               std::string notes;
               const PhraseDefinition& now = first->TrackPhraseAt(0)->flattened;
               for (int32 i = 0; i < now.CountNotes(); ++i)
                   notes += std::to_string(now.NoteAt(i).startbeat) + "/" +
                            std::to_string(now.NoteAt(i).notelength) + "/" +
                            std::to_string(now.NoteAt(i).pitch) + " ";
               return notes;
           }();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    // The composition's phrase holds the moved note a beat on and the longer one.
    {
        HeldSong held;
        bass = first->TrackPhraseAt(0);
        movedTo = movedToAt - bass->Start();
        EXPECT_EQ(NoteLength(*bass, movedTo, movedPitch), moved.notelength);
        EXPECT_EQ(NoteLength(*bass, movedFrom - bass->Start(), moved.pitch), -1);
        EXPECT_EQ(NoteLength(*bass, lengthenedStart - bass->Start(), lengthened.pitch), longerLength);
    }
    const std::string afterNoteEdits = CurrentImage();
    EXPECT_NE(afterNoteEdits, afterSelector);
    // Back in phrase editing the note edits end as a step of their own.
    steps = TheHistory().CountVersions();
    ASSERT_TRUE(ChooseEditingMode(window, "Phrase Editing"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        PhraseEditorElement* now = LaneOf(window, view, first);
        return now != nullptr && now->Mode() == PhraseEditorElement::kModeTrackLane;
    }));
    ASSERT_TRUE(window->UpdateNow());
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    // The note edits fold into that one step.
    EXPECT_GT(steps, beforeNoteEditing);
    EXPECT_EQ(TheHistory().CountVersions(), beforeNoteEditing + 1);
    EXPECT_EQ(NewestHistoryStep(), "Note editing finished");
    const std::string afterNoteEditing = CurrentImage();

    // A double click on the phrase opens it in the Phrase Editor tab; with both edited notes selected the
    // Note inspector shows them; the phrase is applied back to the composition.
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
    // The phrase inspector that the first press opened stays with the Composition tab: not drawn here.
    {
        UIPhraseInspector* inspector = PhraseInspectorLink::Get()->Page();
        ASSERT_TRUE(window->LockViews());
        const UILayer* layer = inspector->Link().layer;
        const bool drawn = layer != nullptr && layer->ShownUnder(window->LayerMask());
        window->UnlockViews();
        EXPECT_FALSE(drawn);
    }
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
    // The moved note clicked, the longer one added with Ctrl, a secondary press on it: the Note inspector.
    const CxRect movedBox = NoteBox(window, roll, edited, movedTo, movedPitch);
    const CxRect longerBox =
        NoteBox(window, roll, edited, lengthenedStart - first->TrackPhraseAt(0)->Start(), lengthened.pitch);
    ASSERT_GT(movedBox.Width(), 4.0f);
    ASSERT_GT(longerBox.Width(), 4.0f);
    QuickClick(window, CxPoint(movedBox.left + 2, (movedBox.top + movedBox.bottom) / 2));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const CxPoint onLonger(longerBox.left + 2, (longerBox.top + longerBox.bottom) / 2);
    UIDriver::Headless(window)->InjectMotion(int32(onLonger.x), int32(onLonger.y), kNativeControl);
    UIDriver::Headless(window)->InjectButton(int32(onLonger.x), int32(onLonger.y), UIDriver::kPrimary, true,
                                             kNativeControl);
    UIDriver::Headless(window)->InjectButton(int32(onLonger.x), int32(onLonger.y), UIDriver::kPrimary, false,
                                             kNativeControl);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(UIDriver::Click(window, onLonger, UIDriver::kSecondary));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return viewsearch::UnderViewLock(window, [&] { return PanelLinkIsShown(tab.noteInspector->Link()); });
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    {
        ASSERT_TRUE(window->LockViews());
        std::vector<std::pair<int32, int32>> shown;
        for (const NoteInspector::NoteRef& ref : tab.noteInspector->Notes())
            if (ref.phrase != nullptr && ref.index < ref.phrase->flattened.CountNotes())
                shown.emplace_back(ref.phrase->flattened.NoteAt(ref.index).startbeat,
                                   ref.phrase->flattened.NoteAt(ref.index).notelength);
        window->UnlockViews();
        std::sort(shown.begin(), shown.end());
        std::vector<std::pair<int32, int32>> expected = {
            {movedTo, moved.notelength}, {lengthenedStart - first->TrackPhraseAt(0)->Start(), longerLength}};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected);
    }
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

    // Two undos and a redo: the phrase applied from the Phrase Editor tab and the note editing go, both
    // note edits together, back to the chord chosen in the selector; the note edits come back as one.
    for (int32 undo = 0; undo < 2; ++undo) {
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
    EXPECT_EQ(CurrentImage(), afterSelector);
    ASSERT_TRUE(redo());
    EXPECT_EQ(CurrentImage(), afterNoteEditing);

    // Redone to the phrase applied, then saved as "My Song" through the file panel's "Save Composition
    // As...".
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

    // The mix exported as a WAVE file: its panel shows the progress over the window while it runs (held
    // there to look), then goes; the file is not silent.
    const std::string wave = program.Documents() + "/My Song.wav";
    const int32 exports = AudioExport::CompletedExports();
    {
        ExportProgressGate gate;
        script.Path(wave);
        ASSERT_TRUE(ClickFileAction(window, "Export As WAV..."));
        ASSERT_TRUE(gate.WaitHeld(60));
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        ExportPanelShown shown;
        ASSERT_TRUE(ReadExportPanel(window, &shown));
        EXPECT_TRUE(shown.titled);
        EXPECT_TRUE(shown.cancel);
        const std::vector<int32> seen = gate.Percentages();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(shown.progress, std::to_string(seen.back()) + " %");
        KeepPicture(window, "session-9-export");
        gate.Release();
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return AudioExport::CompletedExports() == exports + 1; }, 60));
        ASSERT_TRUE(AudioExport::WaitEnded(60));
        const std::vector<int32> all = gate.Percentages();
        EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
        EXPECT_EQ(all.back(), 100);
    }
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!window->LockViews())
            return false;
        const bool gone = window->FindViewInLayers("exportpanel") == nullptr;
        window->UnlockViews();
        return gone;
    }));
    EXPECT_GT(WavePeakSample(wave), 100);
    // Four bars at 120 beats a minute, 16-bit stereo: at least the composition's eight seconds.
    EXPECT_GT(std::filesystem::file_size(wave), 44u + 4u * 44100u * 8u);

    // Quit, start again: the last composition opens as it was left.
    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
    window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    // As at the first start, the custom folders' loading has ended before the window is used.
    ASSERT_TRUE(CustomFoldersLoaded());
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
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return MessagePanelShows(
            window, "Error loading composition!\nBroken.qvCOMP: It is not a composition, or it is damaged.");
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(CurrentImage(), afterNotes);
    EXPECT_EQ(window->Title(), title);
    // A chord name that does not parse: the notice, and the typed text as a step that changes nothing.
    const int32 versions = TheHistory().CountVersions();
    ASSERT_TRUE(TypeChords(window, view2, 1, "Xq9"));
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return MessagePanelShows(window, "Chord name(s) not recognized: Xq9"); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CountVersions() == versions + 1; }));
    EXPECT_EQ(CurrentImage(), afterNotes);

    // The file panel answered with a folder the program may not write in, not even as root (the kernel's
    // own folder takes no new files): the box names the file and the system's reason; the composition
    // keeps its file and its title.
    const std::string denied = "/sys/My Song.qvCOMP";
    ASSERT_FALSE(std::ofstream(denied).is_open()) << "this system lets anyone write in /sys";
    script.Path(denied).Button(0);
    ASSERT_TRUE(ClickFileAction(window, "Save Composition As..."));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return ModalScript::PendingAnswers() == 0 && !ModalScript::Records().empty() &&
               ModalScript::Records().back().title == "Save Error";
    }));
    {
        const ModalRecord box = ModalScript::Records().back();
        ASSERT_FALSE(box.texts.empty());
        const std::string lead = "The composition could not be saved!\n" + denied + "\n";
        EXPECT_EQ(box.texts[0].rfind(lead, 0), 0u) << box.texts[0];
        EXPECT_GT(box.texts[0].size(), lead.size()) << "no reason given";
    }
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(window->Title(), title);
    EXPECT_EQ(CurrentImage(), afterNotes);
    {
        HeldSong held;
        EXPECT_EQ(std::string(held.song->GetFilePath()), songPath);
    }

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
    auto hitAt = [&](CxPoint at) {
        std::string text = "none";
        if (!window->LockViews())
            return text;
        int32 layer = -1;
        UIView* hit = window->ViewAtInLayers(at, false, false, &layer, nullptr);
        if (layer < 0 && window->RootView() != nullptr)
            hit = window->ViewAt(at, window->RootView()->Frame().LeftTop(), window->RootView(), 0, nullptr,
                                 false, false, 0);
        if (hit != nullptr)
            text = std::string(hit->Name() != nullptr ? hit->Name() : "?") + " same " +
                   std::to_string(hit == open) + " layer " + std::to_string(layer);
        window->UnlockViews();
        return text;
    };
    const std::string openBefore = hitAt(openCentre) + " frame " + FrameText(window, open);
    ASSERT_TRUE(UIDriver::Click(window, openCentre));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return !importPanel->Busy() && importPanel->ImportButton()->IsEnabled(); }, 30))
        << "pressed " << openCentre.x << "," << openCentre.y << " on " << openBefore << "; now "
        << hitAt(openCentre) << " frame " << FrameText(window, open) << " tab "
        << VARNEditor::Instance()->SelectedMainTab() << " busy " << importPanel->Busy() << " layers "
        << LayerNames(window);
    importPanel->WaitIdle();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->LockViews());
    const CxPoint import = Centre(importPanel->ImportButton());
    window->UnlockViews();
    // The typed chords left a step since the save: the import asks first, and No lets them go.
    script.Button(1);
    ASSERT_TRUE(UIDriver::Click(window, import));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->GetSong() != before; }, 30));
    EXPECT_EQ(ModalScriptScope::Records().back().title, "Composition Changed");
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
