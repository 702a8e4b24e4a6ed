// The real program: a 4-bar "Arpeggiator" phrase clicked in the song editor shows in the phrase page; a
// Generator-tab slider dragged and released, then "Apply To Selection", puts the edited generator into
// the composition as one step, which undo takes back; with "Auto-Apply" a drag applies only at release.
// The page stays with the main tab it opened over.
#include "App/Browsers/BrowserPanel.h"
#include "App/Browsers/PhraseBrowser.h"
#include "App/Browsers/RecordListView.h"
#include "App/MusicControls/SliderControl.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/Shell/Hosting/PhraseInspectorLink.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/CustomLibraryLoader.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/TimelineRulerStrip.h"
#include "App/UIPhraseInspector/GeneratorEditing.h"
#include "App/UIPhraseInspector/UIPhraseGeneratorInspector.h"
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindow.h"
#include "support/BrowserDriving.h"
#include "support/ListDriving.h"
#include "support/LooperState.h"
#include "support/ProgramHarness.h"
#include "support/ProgramSession.h"
#include "support/Screenshots.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using viewsearch::Centre;
using viewsearch::FindIn;
using viewsearch::Labelled;

// How many versions of the history carry the description.
int32 StepsNamed(const std::string& text) {
    int32 count = 0;
    for (int32 n = 0; n < TheHistory().CountVersions(); ++n) {
        std::string description;
        int32 id = 0, branch = 0;
        uint8 y, mo, d, h, mi, s;
        if (TheHistory().GetVersionInfo(n, &y, &mo, &d, &h, &mi, &s, &description, &id, &branch) >= 0 &&
            text == description)
            ++count;
    }
    return count;
}

// Under the composition's lock: an undo replaces the composition on the window's looper.
Phrase* FirstPhrase() {
    Song* song = VARNEditor::Instance()->LockCurrentSong();
    Track* track = song != nullptr ? song->TrackAt(0) : nullptr;
    Phrase* first = track != nullptr && track->TrackPhraseCount() > 0 ? track->TrackPhraseAt(0) : nullptr;
    VARNEditor::UnlockSong(song);
    return first;
}

// The click's selection is marked under the window's views and the composition's lock, and the page
// takes its phrase under the views: both read under them, in that order.
bool SelectedAndEdited(UIWindow* window, UIPhraseInspector* page, Phrase* phrase, const Phrase* edited) {
    if (!window->LockViews())
        return false;
    Song* song = VARNEditor::Instance()->LockCurrentSong();
    const bool selected = song != nullptr && phrase->selected;
    VARNEditor::UnlockSong(song);
    const bool shown = page->EditedSource() == edited;
    window->UnlockViews();
    return selected && shown;
}

CxPoint FirstLane(SongEditor* view) {
    for (int32 i = 0; i < view->CountRows(); ++i) {
        const SongEditorRow& row = view->RowAt(i);
        if (row.kind == kTrackRow) {
            const CxRect rect = view->RowWindowRect(row);
            return CxPoint(rect.left + 30, (rect.top + rect.bottom) / 2);
        }
    }
    return CxPoint(-1, -1);
}

// A 4-bar arpeggio on the first track, kept as a step; null when it could not be added.
Phrase* AddArpeggio(VARNEditor* editor, bool selected) {
    Song* song = editor->LockCurrentSong();
    const PhraseDefinition* definition = GeneratorRegistry::Global().FindPhraseGenerator("Arpeggiator");
    if (song == nullptr || definition == nullptr) {
        VARNEditor::UnlockSong(song);
        return nullptr;
    }
    auto made = std::make_unique<Phrase>(definition);
    made->SetLength(16 * 256);
    made->selected = selected;
    const bool added = song->TrackAt(0)->AdoptPhrase(std::move(made), 0) == nullptr;
    song->TrackAt(0)->Update();
    VARNEditor::UnlockSong(song);
    if (!added)
        return nullptr;
    editor->AddHistoryStep("Phrase added");
    return FirstPhrase();
}

// The arpeggio clicked where the first track's lane shows it (*lane), and the page opened on it. A
// failure names the step that did not come.
::testing::AssertionResult ClickToOpenThePage(UIWindow* window, SongEditor* view, UIPhraseInspector* page,
                                              Phrase* phrase, CxPoint* lane) {
    if (!window->LockViews())
        return ::testing::AssertionFailure() << "the views could not be locked";
    view->Refresh();
    *lane = FirstLane(view);
    window->UnlockViews();
    if (!window->UpdateNow())
        return ::testing::AssertionFailure() << "the window did not paint";
    UIDriver::Headless(window)->InjectClicks(int32(lane->x), int32(lane->y), UIDriver::kPrimary, 1, 0);
    if (!UIDriver::WaitUntil([&] {
            return PanelLinkIsShown(page->Link()) && SelectedAndEdited(window, page, phrase, phrase);
        }))
        return ::testing::AssertionFailure() << "the click did not open the page on the phrase";
    return ::testing::AssertionSuccess();
}

// The page's line naming the phrase it shows and its place; empty while it has none.
std::string PlaceLine(UIWindow* window, UIPhraseInspector* page) {
    std::string text;
    if (!window->LockViews())
        return text;
    UIView* found = FindIn(window, page->PropertiesPage(), [](UIView* candidate) {
        auto* line = dynamic_cast<UITextView*>(candidate);
        return line != nullptr && line->Text() != nullptr &&
               std::string(line->Text()).find(" selected at ") != std::string::npos;
    });
    if (found != nullptr)
        text = static_cast<UITextView*>(found)->Text();
    window->UnlockViews();
    return text;
}

float KeyRange(Phrase* phrase) {
    // The inspector writes a composition's phrase back on its looper under the composition's lock.
    Song* song = VARNEditor::Instance()->LockCurrentSong();
    const GeneratorDescriptor* generator = phrase != nullptr ? phrase->definition.generator.get() : nullptr;
    const float range =
        generator != nullptr ? generator->GetValueAt(generator->FindParameter("keyrange"), 0) : -1.0f;
    VARNEditor::UnlockSong(song);
    return range;
}

std::string Notes(const Phrase* phrase) {
    std::string text;
    for (int32 i = 0; phrase != nullptr && i < phrase->processed.CountNotes(); ++i)
        text += std::to_string(phrase->processed.NoteAt(i).startbeat) + ":" +
                std::to_string(phrase->processed.NoteAt(i).pitch) + " ";
    return text;
}

bool Settled(UIPhraseInspector* page) {
    return page->RegenerationsApplied() == page->RegenerationsRequested();
}

// The "Key Range" slider of an inspector's page, and the points of its knob and of nine tenths of its bar.
SliderControl* KeyRangeSlider(UIWindow* window, UIView* page) {
    return static_cast<SliderControl*>(FindIn(window, page, [](UIView* candidate) {
        auto* slider = dynamic_cast<SliderControl*>(candidate);
        return slider != nullptr && std::string(slider->MainText().Text()).find("Key Range") == 0;
    }));
}

bool KnobAndEnd(UIWindow* window, SliderControl* slider, CxPoint* knob, CxPoint* end) {
    if (!window->LockViews())
        return false;
    const CxRect frame = slider->Frame();
    const float y = frame.top + slider->BarHeight() / 2;
    *knob = CxPoint(frame.left + frame.Width() * slider->Position1(), y);
    *end = CxPoint(frame.left + frame.Width() * 0.9f, y);
    window->UnlockViews();
    return true;
}

// The looper that brings the page its messages: its own, or the contexts' shared one.
CxLooper* PageLooper(Context* page) {
    return page->Looper() != nullptr ? page->Looper() : Context::SharedLooper();
}

// The page's requests answered: its looper has nothing left to do.
bool PageIdle(Context* page) {
    CxLooper* looper = PageLooper(page);
    return looper != nullptr && looper->IsIdle();
}

// Clicks the inspector's tab of that label and waits until its page shows: the page's looper, which
// swaps the pages, has nothing left to do.
bool ShowTab(UIWindow* window, UIInspector* inspector, const char* label) {
    const int32 tab = inspector->FindTabByLabel(label);
    return tab >= 0 && UIDriver::Click(window, Centre(inspector->TabAt(tab))) &&
           UIDriver::WaitUntil([&] { return inspector->CurrentPage() == tab && PageIdle(inspector); }) &&
           UIDriver::WaitIdle(window);
}

// The page opened on its Generator tab, its "Key Range" slider dragged to nine tenths and the copy
// regenerated.
bool OpenAndDragKeyRange(UIWindow* window, UIPhraseInspector* page) {
    CxMessage open(UIPhraseInspector::kOpen);
    open.AddPointer("window", window);
    open.AddPoint("pos", CxPoint(500, 120));
    page->PostMessage(&open, true, 0);
    if (!UIDriver::WaitUntil([&] { return PanelLinkIsShown(page->Link()); }) || !UIDriver::WaitIdle(window) ||
        !ShowTab(window, page, "Generator"))
        return false;
    SliderControl* slider = KeyRangeSlider(window, page->GeneratorPage());
    CxPoint knob, end;
    return slider != nullptr && KnobAndEnd(window, slider, &knob, &end) &&
           UIDriver::Drag(window, knob, end, 5) &&
           UIDriver::WaitUntil([&] { return Settled(page) && KeyRange(&page->EditedPhrase()) > 10; });
}

// Waits until the Actions tab shows the button of that label; *at is then its centre.
bool WaitForAction(UIWindow* window, UIPhraseInspector* page, const char* label, CxPoint* at) {
    return UIDriver::WaitUntil([&] {
        if (!window->LockViews())
            return false;
        UIControl* button = Labelled(window, page->ActionsPage(), label);
        if (button != nullptr)
            *at = Centre(button);
        window->UnlockViews();
        return button != nullptr;
    });
}

} // namespace

TEST(PhraseInspectorProgram, SliderDragApplyUndoAndAutoApplyAtRelease) {
    ProgramHarness program([](CxSettings& store) {
        store.SetInt32("panelinanimation", 0);
        store.SetInt32("paneloutanimation", 0);
    });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_NE(PhraseInspectorLink::Get(), nullptr);
    UIPhraseInspector* page = PhraseInspectorLink::Get()->Page();
    VARNEditor* editor = VARNEditor::Instance();
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);

    // A 4-bar arpeggio on the first track, as a drop from the browser leaves it.
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        const PhraseDefinition* definition = GeneratorRegistry::Global().FindPhraseGenerator("Arpeggiator");
        ASSERT_NE(definition, nullptr);
        auto phrase = std::make_unique<Phrase>(definition);
        phrase->SetLength(16 * 256);
        Track* track = song->TrackAt(0);
        ASSERT_EQ(track->AdoptPhrase(std::move(phrase), 0), nullptr);
        track->Update();
        VARNEditor::UnlockSong(song);
    }
    ASSERT_TRUE(window->LockViews());
    view->Refresh();
    window->UnlockViews();
    editor->AddHistoryStep("Phrase added");
    ASSERT_TRUE(window->UpdateNow());
    Phrase* phrase = FirstPhrase();
    ASSERT_NE(phrase, nullptr);
    const std::string before = Notes(phrase);

    // The click selects it; the page, out of sight, only notes the song editor's notice and is built for
    // the phrase when it opens.
    ASSERT_TRUE(window->LockViews());
    const CxPoint lane = FirstLane(view);
    window->UnlockViews();
    ASSERT_GE(lane.x, 0.0f);
    ASSERT_TRUE(UIDriver::Click(window, lane));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return SelectedAndEdited(window, page, phrase, nullptr) && PageIdle(page); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_TRUE(SelectedAndEdited(window, page, phrase, nullptr));
    ASSERT_TRUE(OpenAndDragKeyRange(window, page));
    EXPECT_TRUE(SelectedAndEdited(window, page, phrase, phrase));
    SliderControl* slider = nullptr;
    CxPoint knob, end;
    // Shaped in the copy only: the composition keeps its generator and notes.
    EXPECT_EQ(KeyRange(phrase), 3.0f);
    EXPECT_EQ(Notes(phrase), before);
    EXPECT_NE(Notes(&page->EditedPhrase()), before);

    UIControl* apply = Labelled(window, page->GeneratorPage(), "Apply To Selection");
    ASSERT_NE(apply, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(apply)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return StepsNamed("Generator copied to phrase @0.00") == 1; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(KeyRange(phrase), KeyRange(&page->EditedPhrase()));
    EXPECT_NE(Notes(phrase), before);

    // Undo brings the composition before the apply back.
    ASSERT_TRUE(UIDriver::Key(window, 'z', kNativeControl));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return FirstPhrase() != nullptr && FirstPhrase() != phrase; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(KeyRange(FirstPhrase()), 3.0f);
        VARNEditor::UnlockSong(song);
    }

    // Auto-Apply: a drag held over several moves changes nothing in the composition until its release.
    Phrase* restored = FirstPhrase();
    ASSERT_TRUE(window->LockViews());
    view->Refresh();
    window->UnlockViews();
    ASSERT_TRUE(window->UpdateNow());
    ASSERT_TRUE(UIDriver::Click(window, lane));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return SelectedAndEdited(window, page, restored, restored); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    UIControl* autoApply = Labelled(window, page->GeneratorPage(), "Auto-Apply");
    ASSERT_NE(autoApply, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(autoApply)));
    // The page's looper takes the box's state.
    ASSERT_TRUE(looperstate::WaitUntil(PageLooper(page), [&] { return page->AutoApply(); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    slider = KeyRangeSlider(window, page->GeneratorPage());
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(KnobAndEnd(window, slider, &knob, &end));
    const int32 version = TheHistory().CurrentVersionId();
    NativeWindowHeadless* native = UIDriver::Headless(window);
    native->InjectMotion(int32(knob.x), int32(knob.y), 0);
    native->InjectButton(int32(knob.x), int32(knob.y), UIDriver::kPrimary, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window->TrackingCount() > 0; }));
    for (int32 step = 1; step <= 4; ++step) {
        const float x = knob.x + (end.x - knob.x) * float(step) / 4.0f;
        const uint64 asked = page->RegenerationsRequested();
        native->InjectMotion(int32(x), int32(knob.y), 0);
        ASSERT_TRUE(
            UIDriver::WaitUntil([&] { return page->RegenerationsRequested() > asked && Settled(page); }));
        EXPECT_EQ(KeyRange(restored), 3.0f) << step;
    }
    EXPECT_EQ(TheHistory().CurrentVersionId(), version);
    native->InjectButton(int32(end.x), int32(end.y), UIDriver::kPrimary, false, 0);
    // The step after undo replaces the undone branch: one copy step again, the newest version.
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return TheHistory().CurrentVersionId() != version && LastStep() == "Generator copied to phrase @0.00";
    }));
    EXPECT_EQ(StepsNamed("Generator copied to phrase @0.00"), 1);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(KeyRange(restored), KeyRange(&page->EditedPhrase()));
    EXPECT_GT(KeyRange(restored), 10.0f);
    EXPECT_TRUE(program.Quit());
}

// The idea tool's 'open' shows the phrase generator inspector on a generated phrase; a Generator-page
// slider dragged and "Apply Changes" clicked put the working phrase's generator into the composition as
// one step, and undo restores it; the inspector then acts as with no phrase.
TEST(PhraseInspectorProgram, TheGeneratorInspectorAppliesItsWorkingPhraseAsOneUndoableStep) {
    ProgramHarness program{&ProgramHarness::WithoutPanelAnimation};
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_NE(PhraseInspectorLink::Get(), nullptr);
    UIPhraseGeneratorInspector* inspector = PhraseInspectorLink::Get()->GeneratorInspector();
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(Context::Find("IdeaPhraseGen"), inspector);
    VARNEditor* editor = VARNEditor::Instance();
    Phrase* phrase = AddArpeggio(editor, false);
    ASSERT_NE(phrase, nullptr);

    CxMessage open(UIPhraseGeneratorInspector::kOpen);
    open.AddPointer("phrase", phrase);
    open.AddPointer("window", window);
    open.AddPoint("pos", CxPoint(500, 60));
    inspector->PostMessage(&open, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(inspector->Link()); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(ShowTab(window, inspector, "Generator"));
    SliderControl* slider = KeyRangeSlider(window, inspector->GeneratorPage());
    ASSERT_NE(slider, nullptr);
    CxPoint knob, end;
    ASSERT_TRUE(KnobAndEnd(window, slider, &knob, &end));
    ASSERT_TRUE(UIDriver::Drag(window, knob, end, 5));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!window->LockViews())
            return false;
        const bool moved = KeyRange(inspector->WorkingPhrase()) > 10;
        window->UnlockViews();
        return moved;
    }));
    EXPECT_EQ(KeyRange(phrase), 3.0f) << "the composition waits for the apply";

    UIControl* apply = Labelled(window, inspector->GeneratorPage(), "Apply Changes");
    ASSERT_NE(apply, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(apply)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return StepsNamed("Generator copied to phrase @0.00") == 1; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->LockViews());
    const float applied = KeyRange(inspector->WorkingPhrase());
    window->UnlockViews();
    EXPECT_EQ(KeyRange(phrase), applied);
    EXPECT_EQ(LastStep(), "Generator copied to phrase @0.00");

    ASSERT_TRUE(UIDriver::Key(window, 'z', kNativeControl));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return FirstPhrase() != nullptr && FirstPhrase() != phrase; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(KeyRange(FirstPhrase()), 3.0f);
        VARNEditor::UnlockSong(song);
    }
    // The phrase it was opened on is gone with the undone composition: a second apply records nothing.
    const int32 versions = TheHistory().CountVersions();
    CxMessage again(FourCC("AplP"));
    inspector->PostMessage(&again, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        UIViewLock lock(window);
        return inspector->SelectedPhrase() == nullptr;
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(TheHistory().CountVersions(), versions);
    EXPECT_TRUE(program.Quit());
}

// The points of a rhythm's first slot: "tick:length" for each.
std::string SlotZero(const GeneratorDescriptor* rhythm) {
    std::string text;
    int32 tick = 0, length = 0;
    float value = 0;
    for (int32 i = 0; rhythm != nullptr && rhythm->GetPoint(0, i, &tick, &value, &length) == 0; ++i)
        text += std::to_string(tick) + ":" + std::to_string(length) + " ";
    return text;
}

// The working phrase's rhythm generator, read under the view lock: its name and its first slot.
std::pair<std::string, std::string> WorkingRhythm(UIWindow* window, UIPhraseGeneratorInspector* inspector) {
    if (!window->LockViews())
        return {};
    const Phrase* working = inspector->WorkingPhrase();
    const GeneratorDescriptor* rhythm = working != nullptr ? working->definition.rgenerator.get() : nullptr;
    std::pair<std::string, std::string> seen{rhythm != nullptr ? rhythm->GetName() : "", SlotZero(rhythm)};
    window->UnlockViews();
    return seen;
}

// What a rhythm record becomes as the working phrase's drawn rhythm.
std::string DrawnFrom(const PhraseDefinition& record) {
    GeneratorDescriptor drawn;
    TakeDroppedRhythm(drawn, record);
    return SlotZero(&drawn);
}

// Clicks the arrow at the right end of the generator inspector's rhythm zone (the zone shown now).
bool ClickRhythmArrow(UIWindow* window, UIPhraseGeneratorInspector* inspector) {
    // A rebuild still queued would replace the zone under the click.
    if (!UIDriver::WaitUntil([&] { return PageIdle(inspector); }) || !UIDriver::WaitIdle(window))
        return false;
    // The page's scroll bar can come in over the zone's right edge, where the switch is, a moment before
    // the content narrows (when the regenerated copy makes the page taller); a click that met the bar is
    // clicked again where the switch is then, as a musician would.
    // The arrow's state changes under the window's views, as its press sets it.
    int32 wanted = 1;
    if (!viewsearch::UnderViewLock(window, [&] {
            wanted = inspector->rhythmArrowState != 0 ? 0 : 1;
            return true;
        }))
        return false;
    for (int32 attempt = 0; attempt < 3; ++attempt) {
        UIView* zone = FindIn(window, inspector->GeneratorPage(), [](UIView* candidate) {
            return candidate->Name() != nullptr && std::string(candidate->Name()) == "rhythmdrop";
        });
        if (zone == nullptr || !window->LockViews())
            return false;
        const CxRect frame = zone->Frame();
        window->UnlockViews();
        if (!UIDriver::Click(window, CxPoint(frame.right - 4, (frame.top + frame.bottom) / 2)))
            return false;
        if (viewsearch::WaitUnderViewLock(
                window, [&] { return inspector->rhythmArrowState == wanted; }, 2))
            return true;
    }
    return false;
}

// With the rhythm zone's arrow clicked on, each rhythm clicked in the rhythm browser becomes the working
// phrase's drawn rhythm, also after the pages were built again for the one before; clicked off, the
// browser is let go and a rhythm clicked there changes nothing.
TEST(PhraseInspectorProgram, TheGeneratorInspectorsRhythmArrowFollowsTheRhythmBrowser) {
    ProgramHarness program{&ProgramHarness::WithoutPanelAnimation};
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    // The browsers' rows are built again once the custom folders are read.
    ASSERT_TRUE(UIDriver::WaitUntil(
        [] {
            return !CustomLibraryLoader::Phrases().IsRunning() && !CustomLibraryLoader::Rhythms().IsRunning();
        },
        ProgramHarness::kStartSeconds));
    UIPhraseGeneratorInspector* inspector = PhraseInspectorLink::Get()->GeneratorInspector();
    ASSERT_NE(inspector, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    Phrase* phrase = AddArpeggio(editor, false);
    ASSERT_NE(phrase, nullptr);
    std::string composed;
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        const PhraseDefinition* rhythm = GeneratorRegistry::Global().RhythmGeneratorAt(0);
        ASSERT_TRUE(rhythm != nullptr && rhythm->generator != nullptr);
        phrase->definition.rgenerator = std::make_unique<GeneratorDescriptor>(*rhythm->generator);
        phrase->definition.flags |= PhraseDefinition::kHasRhythmGenerator;
        composed = SlotZero(phrase->definition.rgenerator.get());
        VARNEditor::UnlockSong(song);
    }

    // Three rhythms of the musician's own in the library (a fresh one has none).
    ASSERT_NE(gRhythmDB, nullptr);
    ASSERT_TRUE(window->LockViews());
    const std::vector<std::vector<int32>> onsets = {{0, 512}, {0, 256, 768}, {128, 384, 640, 896}};
    for (size_t n = 0; n < onsets.size(); ++n) {
        auto* rhythm = new PhraseDefinition();
        rhythm->name = ("Pulse " + std::to_string(n + 1)).c_str();
        rhythm->length = 1024;
        for (const int32 tick : onsets[n]) {
            PhraseNote note;
            note.startbeat = tick;
            note.notelength = 64;
            rhythm->AddNote(note);
        }
        gRhythmDB->AddRhythm(false, rhythm, "Mine");
    }
    window->UnlockViews();

    // The rhythm browser docks at the left; the inspector opens to its right.
    ASSERT_TRUE(UIDriver::Click(window, Centre(window->FindView("RHY"))));
    auto* browser = dynamic_cast<BrowserPanel*>(Context::Find("RhythmDB"));
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return BrowserFadedIn(window, browser); }));
    // Searched for, as a musician finds them.
    ASSERT_TRUE(UIDriver::Click(window, Centre(browser->SearchField())));
    ASSERT_TRUE(UIDriver::TypeText(window, "Pulse"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return RecordRows(window, browser).size() == 3; }, 20))
        << RecordRows(window, browser).size() << " rows";
    ASSERT_TRUE(UIDriver::Key(window, 0xFF0D));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return browser->Looper()->IsIdle(); }));
    CxMessage open(UIPhraseGeneratorInspector::kOpen);
    open.AddPointer("phrase", phrase);
    open.AddPointer("window", window);
    open.AddPoint("pos", CxPoint(browser->Root()->Frame().right + 40, 60));
    inspector->PostMessage(&open, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(inspector->Link()); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(ShowTab(window, inspector, "Generator"));

    // Three rhythm rows that draw different rhythms, in the browser's order.
    std::vector<UIListItem*> rows;
    std::vector<std::string> drawn;
    ASSERT_TRUE(window->LockViews());
    UIListView* list = browser->View()->List();
    for (int32 i = 0; i < list->CountItems() && rows.size() < 3; ++i) {
        const Record2* record = RecordListView::RecordOfRow(list->ItemAt(i));
        if (record == nullptr || record->object == nullptr)
            continue;
        const std::string rhythm = DrawnFrom(*static_cast<const PhraseDefinition*>(record->object));
        if (rhythm.empty() || std::find(drawn.begin(), drawn.end(), rhythm) != drawn.end())
            continue;
        rows.push_back(list->ItemAt(i));
        drawn.push_back(rhythm);
    }
    window->UnlockViews();
    ASSERT_EQ(rows.size(), 3u);
    const auto pick = [&](size_t n) {
        if (!RevealRow(window, rows[n]))
            return std::string("reveal");
        if (!UIDriver::ClickRow(window, Centre(rows[n])))
            return std::string("click");
        if (!UIDriver::WaitIdle(window))
            return std::string("idle");
        if (!UIDriver::WaitUntil([&] { return PageIdle(inspector); }))
            return std::string("page");
        return std::string();
    };

    ASSERT_TRUE(ClickRhythmArrow(window, inspector));
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(window, [&] { return inspector->rhythmArrowState == 1; }));
    for (size_t n : {size_t(0), size_t(1)}) {
        ASSERT_EQ(pick(n), "") << n;
        ASSERT_TRUE(UIDriver::WaitUntil([&] {
            return WorkingRhythm(window, inspector) ==
                   std::make_pair(std::string(kManualEditingName), drawn[n]);
        })) << n
            << ": " << WorkingRhythm(window, inspector).second << " / " << drawn[n];
        ASSERT_TRUE(UIDriver::WaitIdle(window));
    }
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(SlotZero(phrase->definition.rgenerator.get()), composed)
            << "the composition waits for the apply";
        VARNEditor::UnlockSong(song);
    }

    ASSERT_TRUE(ClickRhythmArrow(window, inspector));
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(window, [&] { return inspector->rhythmArrowState == 0; }));
    ASSERT_EQ(pick(2), "");
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(WorkingRhythm(window, inspector).second, drawn[1]);

    // The drawn rhythm's grid: "Triplet" snaps to 170 ticks and is kept as the "rgrid" preference.
    ASSERT_TRUE(window->LockViews());
    UIView* triplet = window->FindView("Triplet", inspector->GeneratorPage());
    const CxPoint at = triplet != nullptr ? Centre(triplet) : CxPoint(-1, -1);
    window->UnlockViews();
    ASSERT_NE(triplet, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, at));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(editor->prefs.rgrid, 4);
    ASSERT_TRUE(window->LockViews());
    EXPECT_EQ(inspector->RhythmEditor() != nullptr ? inspector->RhythmEditor()->snapOverride : -1, 170);
    window->UnlockViews();
    EXPECT_TRUE(program.Quit());
}

// The seeds of a descriptor's parameters, one after another.
std::string SeedsOf(const GeneratorDescriptor* descriptor) {
    std::string text;
    for (int32 i = 0; descriptor != nullptr && i < descriptor->parameterCount; ++i)
        text += std::to_string(descriptor->definitions[i].random.seed) + " ";
    return text;
}

// Opens the popup of the generator page by a click at the right of its face and chooses the entry.
bool ChooseInPopup(UIWindow* window, UIPhraseGeneratorInspector* inspector, const char* name,
                   const std::string& entry) {
    if (!UIDriver::WaitUntil([&] { return PageIdle(inspector); }) || !UIDriver::WaitIdle(window) ||
        !window->LockViews())
        return false;
    UIView* popup = window->FindView(name, inspector->GeneratorPage());
    const CxRect face = popup != nullptr ? popup->Frame() : CxRect();
    window->UnlockViews();
    if (popup == nullptr)
        return false;
    UIDriver::Headless(window)->InjectClicks(int32(face.right - 10), int32(face.top + face.Height() / 2),
                                             UIDriver::kPrimary, 1, 0);
    return UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }) &&
           UIDriver::ChooseMenuItem(entry) && UIDriver::WaitIdle(window) &&
           UIDriver::WaitUntil([&] { return PageIdle(inspector); });
}

// The Generator tab of the phrase generator inspector as a musician works it: the "Rhythm:" menu gives the
// working phrase another rhythm generator and the "Length:" menu its rhythm length, a rhythm dragged from
// the rhythm browser onto the zone becomes its drawn rhythm, "Regenerate!" gives it new seeds and "Preview"
// is a toggle that plays it and stops it. The composition's phrase waits for "Apply Changes".
TEST(PhraseInspectorProgram, TheGeneratorInspectorsRhythmRowAndButtonsWorkThroughTheWindow) {
    ProgramHarness program{&ProgramHarness::WithoutPanelAnimation};
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_TRUE(UIDriver::WaitUntil(
        [] {
            return !CustomLibraryLoader::Phrases().IsRunning() && !CustomLibraryLoader::Rhythms().IsRunning();
        },
        ProgramHarness::kStartSeconds));
    UIPhraseGeneratorInspector* inspector = PhraseInspectorLink::Get()->GeneratorInspector();
    ASSERT_NE(inspector, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    Phrase* phrase = AddArpeggio(editor, false);
    ASSERT_NE(phrase, nullptr);
    std::string composed;
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        const PhraseDefinition* rhythm = GeneratorRegistry::Global().RhythmGeneratorAt(0);
        ASSERT_TRUE(rhythm != nullptr && rhythm->generator != nullptr);
        phrase->definition.rgenerator = std::make_unique<GeneratorDescriptor>(*rhythm->generator);
        phrase->definition.flags |= PhraseDefinition::kHasRhythmGenerator;
        composed = phrase->definition.rgenerator->GetName();
        VARNEditor::UnlockSong(song);
    }
    // A rhythm of the musician's own in the library.
    ASSERT_NE(gRhythmDB, nullptr);
    ASSERT_TRUE(window->LockViews());
    auto* pulse = new PhraseDefinition();
    pulse->name = "Pulse Drop";
    pulse->length = 1024;
    for (const int32 tick : {0, 384, 640}) {
        PhraseNote note;
        note.startbeat = tick;
        note.notelength = 64;
        pulse->AddNote(note);
    }
    const std::string dropped = DrawnFrom(*pulse);
    gRhythmDB->AddRhythm(false, pulse, "Mine");
    window->UnlockViews();

    ASSERT_TRUE(UIDriver::Click(window, Centre(window->FindView("RHY"))));
    auto* browser = dynamic_cast<BrowserPanel*>(Context::Find("RhythmDB"));
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return BrowserFadedIn(window, browser); }));
    ASSERT_TRUE(UIDriver::Click(window, Centre(browser->SearchField())));
    ASSERT_TRUE(UIDriver::TypeText(window, "Pulse Drop"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return RecordRows(window, browser).size() == 1; }, 20));
    ASSERT_TRUE(UIDriver::Key(window, 0xFF0D));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return browser->Looper()->IsIdle(); }));
    CxMessage open(UIPhraseGeneratorInspector::kOpen);
    open.AddPointer("phrase", phrase);
    open.AddPointer("window", window);
    open.AddPoint("pos", CxPoint(browser->Root()->Frame().right + 40, 60));
    inspector->PostMessage(&open, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(inspector->Link()); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(ShowTab(window, inspector, "Generator"));

    // Another rhythm generator from the "Rhythm:" menu.
    std::string other;
    ASSERT_TRUE(window->LockViews());
    for (int32 i = 0;
         inspector->RhythmPopup() != nullptr && i < inspector->RhythmPopup()->Menu()->CountItems(); ++i) {
        const char* name = ChosenRhythmName(inspector->RhythmPopup(), i);
        UIMenuItem* item = inspector->RhythmPopup()->Menu()->ItemAt(i);
        if (name != nullptr && composed != name && std::string(name) != kManualEditingName && other.empty())
            other = item->Label();
    }
    window->UnlockViews();
    ASSERT_FALSE(other.empty());
    ASSERT_TRUE(ChooseInPopup(window, inspector, "rgens", other));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return WorkingRhythm(window, inspector).first == other; }))
        << WorkingRhythm(window, inspector).first;

    // Two beats repeating from the "Length:" menu, which then shows it.
    ASSERT_TRUE(ChooseInPopup(window, inspector, "RErhytlen", "2 Beats Repeating"));
    const auto rhythmLength = [&] {
        UIViewLock lock(window);
        const Phrase* working = inspector->WorkingPhrase();
        return working != nullptr && working->definition.rgenerator != nullptr
                   ? working->definition.rgenerator->length
                   : -1;
    };
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return rhythmLength() == 2; })) << rhythmLength();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PageIdle(inspector); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    {
        UIViewLock lock(window);
        auto* length = dynamic_cast<UIControl*>(window->FindView("RErhytlen", inspector->GeneratorPage()));
        ASSERT_NE(length, nullptr);
        EXPECT_STREQ(length->Label(), "2 Beats Repeating");
    }

    // The rhythm dragged from the browser onto the zone.
    UIListItem* row = nullptr;
    ASSERT_TRUE(window->LockViews());
    UIListView* list = browser->View()->List();
    for (int32 i = 0; i < list->CountItems() && row == nullptr; ++i)
        if (const Record2* record = RecordListView::RecordOfRow(list->ItemAt(i));
            record != nullptr && std::string(record->name) == "Pulse Drop")
            row = list->ItemAt(i);
    window->UnlockViews();
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(RevealRow(window, row));
    ASSERT_TRUE(window->LockViews());
    UIView* zone = window->FindView("rhythmdrop", inspector->GeneratorPage());
    const CxPoint from = Centre(row);
    const CxPoint onto = zone != nullptr ? CxPoint(zone->Frame().left + 6, Centre(zone).y) : CxPoint();
    window->UnlockViews();
    ASSERT_NE(zone, nullptr);
    ASSERT_TRUE(UIDriver::DragFromRow(window, from, onto, 6));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return WorkingRhythm(window, inspector) == std::make_pair(std::string(kManualEditingName), dropped);
    })) << WorkingRhythm(window, inspector).second
        << " / " << dropped;
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PageIdle(inspector); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // "Regenerate!": new seeds for the working phrase's generator.
    const auto seeds = [&] {
        UIViewLock lock(window);
        const Phrase* working = inspector->WorkingPhrase();
        return SeedsOf(working != nullptr ? working->definition.generator.get() : nullptr);
    };
    const std::string before = seeds();
    UIControl* regenerate = Labelled(window, inspector->GeneratorPage(), "Regenerate!");
    ASSERT_NE(regenerate, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(regenerate)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return seeds() != before; }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PageIdle(inspector); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // "Preview": a square toggle, lit while the phrase plays; pressed again it stops it.
    ASSERT_TRUE(window->LockViews());
    auto* preview = dynamic_cast<UIControl*>(window->FindView("previewm", inspector->GeneratorPage()));
    const CxRect previewFrame = preview != nullptr ? preview->Frame() : CxRect();
    const bool toggle = preview != nullptr && preview->Style() == UIControl::kToggle;
    window->UnlockViews();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(toggle);
    EXPECT_EQ(previewFrame.Width(), 23);
    EXPECT_EQ(previewFrame.Height(), 23);
    const auto previewValue = [&] {
        UIViewLock lock(window);
        return preview->Value();
    };
    ASSERT_TRUE(UIDriver::Click(window, Centre(preview)));
    EXPECT_TRUE(UIDriver::WaitUntil([] { return PhraseInspectorLink::Get()->PhrasePreviewTick() >= 0; }, 20));
    EXPECT_EQ(previewValue(), 1);
    ASSERT_TRUE(UIDriver::Click(window, Centre(preview)));
    EXPECT_TRUE(UIDriver::WaitUntil([] { return PhraseInspectorLink::Get()->PhrasePreviewTick() < 0; }));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return previewValue() == 0; }));

    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(std::string(phrase->definition.rgenerator->GetName()), composed)
            << "the composition waits for the apply";
        VARNEditor::UnlockSong(song);
    }
    EXPECT_TRUE(program.Quit());
}

// "Preview In Song" plays the composition over the phrase with the edited settings lent to it; STOP on
// the transport gives the phrase its own settings back, and nothing the history keeps ever held the lent
// ones: a step taken while it plays stops it first.
TEST(PhraseInspectorProgram, PreviewInSongLendsTheEditUntilTheTransportStops) {
    ProgramHarness program{&ProgramHarness::WithoutPanelAnimation};
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    UIPhraseInspector* page = PhraseInspectorLink::Get()->Page();
    VARNEditor* editor = VARNEditor::Instance();
    Phrase* phrase = AddArpeggio(editor, true);
    ASSERT_NE(phrase, nullptr);
    ASSERT_TRUE(OpenAndDragKeyRange(window, page));
    const float edited = KeyRange(&page->EditedPhrase());

    UIControl* inSong = Labelled(window, page->GeneratorPage(), "Preview In Song");
    ASSERT_NE(inSong, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(inSong)));
    PlaybackControl* playback = PlaybackControl::Get();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return playback->IsPlaying() && KeyRange(phrase) == edited; }));
    EXPECT_EQ(playback->PlaybackStartTick(), 0);
    // The ruler over the preview follows the playhead from the phrase's start.
    auto rulerTick = [&] {
        int32 tick = -1;
        if (window->LockViews()) {
            if (TimelineRuler* ruler = page->PreviewRuler())
                tick = ruler->Position();
            window->UnlockViews();
        }
        return tick;
    };
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return rulerTick() > 0; }, 20));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    playback->TogglePlayback(false);
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return !page->CompositionPreviewArmed() && KeyRange(phrase) == 3.0f; }));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return rulerTick() == 0; })) << "stopped by the transport";
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    // The phrase alone: the ruler follows its own player; a second press leaves it where it stopped.
    UIControl* alone = Labelled(window, page->GeneratorPage(), "Preview");
    ASSERT_NE(alone, nullptr);
    // The page enables it on its own thread once it hears the transport stopped: a musician presses it
    // when it shows enabled.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return alone->IsEnabled(); }));
    ASSERT_TRUE(UIDriver::Click(window, Centre(alone)));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return rulerTick() > 0; }, 20));
    ASSERT_TRUE(UIDriver::Click(window, Centre(alone)));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const int32 stoppedAt = rulerTick();
    EXPECT_GT(stoppedAt, 0);
    ASSERT_TRUE(window->LockViews());
    EXPECT_FALSE(page->PreviewRuler()->Strip()->FollowerActive());
    window->UnlockViews();

    // Again, and a step taken meanwhile: the version it keeps has the phrase's own settings.
    ASSERT_TRUE(UIDriver::Click(window, Centre(inSong)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return KeyRange(phrase) == edited; }));
    editor->AddHistoryStep("Something else");
    EXPECT_EQ(KeyRange(phrase), 3.0f);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !playback->IsPlaying(); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(UIDriver::Key(window, 'z', kNativeControl));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return FirstPhrase() != nullptr && FirstPhrase() != phrase; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const Phrase* undone = FirstPhrase();
    ASSERT_TRUE(UIDriver::Key(window, 'y', kNativeControl));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return FirstPhrase() != nullptr && FirstPhrase() != undone; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(KeyRange(FirstPhrase()), 3.0f);
        VARNEditor::UnlockSong(song);
    }
    EXPECT_TRUE(program.Quit());
}

// The page opened over the Composition tab stays with that tab: the double click that takes the phrase
// to the Phrase Editor tab leaves it neither drawn nor pressed there; back on the Composition tab it shows
// again; asked to open over the Phrase Editor tab, it follows there.
TEST(PhraseInspectorProgram, ThePageStaysWithTheMainTabItOpenedOverUntilAskedElsewhere) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    UIPhraseInspector* page = PhraseInspectorLink::Get()->Page();
    VARNEditor* editor = VARNEditor::Instance();
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    Phrase* phrase = AddArpeggio(editor, false);
    ASSERT_NE(phrase, nullptr);
    // Pressed and let go at once: the page opens, no drag begins.
    CxPoint lane;
    ASSERT_TRUE(ClickToOpenThePage(window, view, page, phrase, &lane));
    NativeWindowHeadless* native = UIDriver::Headless(window);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    auto pageAt = [&](CxPoint point) {
        if (!window->LockViews())
            return false;
        int32 layer = -1, modal = -1;
        UIView* hit = window->ViewAtInLayers(point, false, false, &layer, &modal);
        bool inPage = false;
        for (UIView* each = hit; each != nullptr && !inPage; each = each->Parent())
            inPage = each == page->Link().panelView;
        window->UnlockViews();
        return inPage;
    };
    auto tabArea = [&](CxRect area) {
        EXPECT_TRUE(UIDriver::WaitIdle(window));
        native->InjectMotion(int32(lane.x), int32(lane.y), 0);
        EXPECT_TRUE(UIDriver::WaitIdle(window));
        return CropScreenshot(ScreenshotFromPng(native->Snapshot()), area);
    };
    const CxRect frame = PanelLinkBounds(page->Link());
    const CxPoint centre((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    ASSERT_TRUE(pageAt(centre));
    const Screenshot pageDrawn = tabArea(frame);

    ASSERT_TRUE(UIDriver::DoubleClick(window, lane));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->SelectedMainTab() == "Phrase Editor"; }));
    // Each press of the double click asks the page to open; both requests are answered by now.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PageIdle(page); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_TRUE(PanelLinkIsShown(page->Link()));
    EXPECT_FALSE(pageAt(centre));
    // Where the page was, the Phrase Editor tab's own picture.
    const Screenshot there = tabArea(frame);
    ASSERT_GT(there.width, 0);
    ASSERT_EQ(there.pixels.size(), pageDrawn.pixels.size());
    size_t same = 0;
    for (size_t i = 0; i < there.pixels.size(); ++i)
        same += there.pixels[i] == pageDrawn.pixels[i] ? 1 : 0;
    EXPECT_LT(same * 2, there.pixels.size()) << same << " pixels as the page draws them";

    editor->SelectMainTab("Composition");
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_TRUE(pageAt(centre));

    // Asked to open while the Phrase Editor tab shows, the page comes over it.
    editor->SelectMainTab("Phrase Editor");
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    CxMessage open(UIPhraseInspector::kOpen);
    open.AddPointer("window", window);
    open.AddPoint("pos", CxPoint(frame.left, frame.top));
    page->PostMessage(&open, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return pageAt(centre); }));

    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
}

// The first click on a phrase after the start opens the page, fading in as it does by default, on its
// "General" tab with the rows in place.
TEST(PhraseInspectorProgram, TheFirstPageOpenedShowsTheGeneralRows) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    UIPhraseInspector* page = PhraseInspectorLink::Get()->Page();
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    Phrase* phrase = AddArpeggio(VARNEditor::Instance(), false);
    ASSERT_NE(phrase, nullptr);
    CxPoint lane;
    ASSERT_TRUE(ClickToOpenThePage(window, view, page, phrase, &lane));
    NativeWindowHeadless* native = UIDriver::Headless(window);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PageIdle(page); }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        UIViewLock views(window);
        UILayer* layer = page->Link().layer.load();
        return layer != nullptr && !window->IsLayerAnimating(layer);
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window) && window->UpdateNow());
    ASSERT_TRUE(window->LockViews());
    const CxRect panel = PanelLinkBounds(page->Link());
    UIView* name = FindIn(window, page->PropertiesPage(), [](UIView* candidate) {
        return candidate->Name() != nullptr && std::string(candidate->Name()) == "PHname";
    });
    const bool shown = name != nullptr && name->IsShownThroughParents();
    const CxRect field = name != nullptr ? name->Frame() : CxRect();
    // Every row shown lies whole in its parent and in the panel.
    std::vector<std::string> misplaced;
    std::function<void(UIView*)> walk = [&](UIView* view) {
        for (int32 i = 0; i < view->CountChildren(); ++i) {
            UIView* child = view->ChildAt(i);
            if (!child->IsShownThroughParents() || child->Frame().Width() <= 1)
                continue;
            const CxRect inner = child->Frame();
            const CxRect outer = view->Frame();
            if (inner.top < outer.top || inner.bottom > outer.bottom || inner.bottom > panel.bottom)
                misplaced.emplace_back(child->Name() != nullptr ? child->Name() : "-");
            walk(child);
        }
    };
    walk(page->PropertiesPage());
    const int32 current = page->CurrentPage();
    const int32 properties = page->FindTabByLabel("Properties");
    window->UnlockViews();
    const Screenshot shot = CropScreenshot(ScreenshotFromPng(native->Snapshot()), panel);
    EXPECT_TRUE(SaveScreenshot("phrase-inspector-first-page-opened", shot));
    ASSERT_EQ(current, properties);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(shown);
    EXPECT_GT(field.Height(), 10.0f);
    EXPECT_GE(field.top, panel.top);
    EXPECT_LE(field.bottom, panel.bottom);
    EXPECT_TRUE(misplaced.empty()) << ::testing::PrintToString(misplaced);
    ASSERT_TRUE(program.Quit());
}

// The page's first line says which phrase it shows and where: a phrase moved two beats on says so
// where it lies now; entering note editing, which leaves no phrase selected, closes the page.
TEST(PhraseInspectorProgram, ThePageFollowsAMovedPhraseAndClosesForNoteEditing) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    UIPhraseInspector* page = PhraseInspectorLink::Get()->Page();
    VARNEditor* editor = VARNEditor::Instance();
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    Phrase* phrase = AddArpeggio(editor, false);
    ASSERT_NE(phrase, nullptr);
    CxPoint lane;
    ASSERT_TRUE(ClickToOpenThePage(window, view, page, phrase, &lane));
    ASSERT_TRUE(window->LockViews());
    const float beat = float(view->Zoom());
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const auto header = [&] { return PlaceLine(window, page); };
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !header().empty(); }));
    const std::string before = header();

    // Moved on by about two beats (as the snap in force places it): the page names the new place.
    // Pressed away from the click that opened the page, so that no double click is made of the two.
    const CxPoint from(lane.x + 24, lane.y);
    ASSERT_TRUE(UIDriver::Drag(window, from, CxPoint(from.x + 2 * beat, from.y), 4));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        Song* song = editor->LockCurrentSong();
        const bool moved = song != nullptr && song->TrackAt(0)->TrackPhraseCount() == 1 &&
                           song->TrackAt(0)->TrackPhraseAt(0)->start > 0;
        VARNEditor::UnlockSong(song);
        return moved;
    }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PageIdle(page); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return header() != before && !header().empty(); }))
        << "still: " << header();

    // Note editing from the top bar's mode pop-up: no phrase is selected, the page goes.
    CxPoint at;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!window->LockViews())
            return false;
        UIView* face = window->FindView("emodebutton");
        const bool there = face != nullptr && face->IsShownThroughParents();
        if (there)
            at = Centre(face);
        window->UnlockViews();
        return there;
    }));
    ASSERT_TRUE(UIDriver::Click(window, at));
    CxPoint item;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!window->LockViews())
            return false;
        UIView* choice = window->FindViewInLayers("Note Editing");
        if (choice != nullptr)
            item = Centre(choice);
        window->UnlockViews();
        return choice != nullptr;
    }));
    ASSERT_TRUE(UIDriver::Click(window, item));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return !PanelLinkIsShown(page->Link()); }));
    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
}

// A phrase picked in the phrase browser with its one-click replace on takes the selected phrase's place:
// the page shows what the phrase now is.
TEST(PhraseInspectorProgram, ThePageShowsWhatAOneClickReplaceMadeOfThePhrase) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_TRUE(UIDriver::WaitUntil(
        [] {
            return !CustomLibraryLoader::Phrases().IsRunning() && !CustomLibraryLoader::Rhythms().IsRunning();
        },
        ProgramHarness::kStartSeconds));
    UIPhraseInspector* page = PhraseInspectorLink::Get()->Page();
    VARNEditor* editor = VARNEditor::Instance();
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    Phrase* phrase = AddArpeggio(editor, false);
    ASSERT_NE(phrase, nullptr);
    CxPoint lane;
    ASSERT_TRUE(ClickToOpenThePage(window, view, page, phrase, &lane));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const auto header = [&] { return PlaceLine(window, page); };
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return header().find("Arpeggiator") != std::string::npos; }))
        << header();

    // "PHR" opens the browser; one-click replace on, "bass" searched, its first record clicked.
    auto* browser = dynamic_cast<PhraseBrowser*>(Context::Find("PhraseDB"));
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(window->FindView("PHR"))));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return BrowserFadedIn(window, browser); }));
    ASSERT_TRUE(UIDriver::Click(window, Centre(browser->ReplaceToggle())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return browser->ReplaceToggle()->Value() != 0; }));
    ASSERT_TRUE(SearchFor(window, browser, "bass"));
    UIListItem* row = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return (row = FirstRecordRow(window, browser)) != nullptr; }));
    // Its group opened, the record's row is clicked.
    ASSERT_TRUE(RevealRow(window, row));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(UIDriver::ClickRow(window, Centre(row)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        Song* song = editor->LockCurrentSong();
        const GeneratorDescriptor* generator =
            song != nullptr && song->TrackAt(0)->TrackPhraseCount() == 1
                ? song->TrackAt(0)->TrackPhraseAt(0)->definition.generator.get()
                : nullptr;
        const bool replaced = generator == nullptr || std::string(generator->GetName()) != "Arpeggiator";
        VARNEditor::UnlockSong(song);
        return replaced;
    }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PageIdle(page); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_TRUE(UIDriver::WaitUntil([&] {
        const std::string shown = header();
        return !shown.empty() && shown.find("Arpeggiator") == std::string::npos;
    })) << "still: "
        << header();
    ASSERT_TRUE(program.Quit());
}

// "AutoTranspose" over phrases on two tracks: the selection is put in time order, so the page goes on to
// inspect the earliest of them rather than the first track's.
TEST(PhraseInspectorProgram, AutoTransposeLeavesThePageOnTheEarliestPhrase) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    UIPhraseInspector* page = PhraseInspectorLink::Get()->Page();
    VARNEditor* editor = VARNEditor::Instance();
    Phrase* later = nullptr;
    Phrase* earliest = nullptr;
    Phrase* last = nullptr;
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        const PhraseDefinition* definition = GeneratorRegistry::Global().FindPhraseGenerator("Arpeggiator");
        ASSERT_NE(definition, nullptr);
        Track* second = song->CountTracks() > 1 ? song->TrackAt(1) : song->CreateTrack(nullptr, 0);
        auto add = [&](Track* track, int32 start) {
            auto made = std::make_unique<Phrase>(definition);
            made->SetLength(4 * 256);
            made->selected = true;
            Phrase* phrase = made.get();
            EXPECT_EQ(track->AdoptPhrase(std::move(made), start), nullptr);
            track->Update();
            return phrase;
        };
        // Within the new composition's four bars.
        later = add(song->TrackAt(0), 1024);
        earliest = add(second, 0);
        last = add(second, 2048);
        VARNEditor::UnlockSong(song);
    }
    editor->AddHistoryStep("Phrases added");
    CxMessage open(UIPhraseInspector::kOpen);
    open.AddPointer("window", window);
    open.AddPoint("pos", CxPoint(500, 60));
    page->PostMessage(&open, true, 0);
    // The page's looper takes the phrase it inspects.
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return PanelLinkIsShown(page->Link()) &&
               looperstate::Under(PageLooper(page), [&] { return page->CurrentPhrase() == later; });
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(ShowTab(window, page, "Actions"));
    CxPoint at(-1, -1);
    ASSERT_TRUE(WaitForAction(window, page, "AutoTranspose", &at));
    const int32 steps = StepsNamed("Phrases autotransposed");
    ASSERT_TRUE(UIDriver::Click(window, at));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return StepsNamed("Phrases autotransposed") == steps + 1; }));
    ASSERT_TRUE(looperstate::WaitUntil(PageLooper(page), [&] {
        return PageIdle(page) && page->CurrentPhrase() == earliest;
    })) << "the page still inspects the first track's phrase";
    EXPECT_EQ(PhraseInspectorLink::Get()->SelectedPhrases().front(), earliest);
    // Another selection is listed in track order again.
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        last->selected = false;
        VARNEditor::UnlockSong(song);
    }
    EXPECT_EQ(PhraseInspectorLink::Get()->SelectedPhrases().front(), later);
}

// An arpeggio on a drum track, shown in the page, converted by the Actions tab's "Convert To 'Percussion
// Generator'": the Generator tab edits the converted phrase, a row of controls for each of its pitches
// (it kept editing the arpeggio's copy, the rows never shown).
TEST(PhraseInspectorProgram, APhraseConvertedToPercussionShowsItsRowsOnTheGeneratorTab) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    UIPhraseInspector* page = PhraseInspectorLink::Get()->Page();
    VARNEditor* editor = VARNEditor::Instance();
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        song->TrackAt(0)->SetKind(Track::kDrumTrack);
        VARNEditor::UnlockSong(song);
    }
    Phrase* phrase = AddArpeggio(editor, true);
    ASSERT_NE(phrase, nullptr);
    CxMessage open(UIPhraseInspector::kOpen);
    open.AddPointer("window", window);
    open.AddPoint("pos", CxPoint(500, 60));
    page->PostMessage(&open, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return PanelLinkIsShown(page->Link()) && SelectedAndEdited(window, page, phrase, phrase); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(ShowTab(window, page, "Generator"));
    ASSERT_TRUE(ShowTab(window, page, "Actions"));
    // Read in the composition: a later step may follow the conversion's before it is looked at.
    auto converted = [editor] {
        Song* song = editor->LockCurrentSong();
        if (song == nullptr)
            return false;
        const Phrase* first = FirstPhrase();
        const GeneratorDescriptor* generator = first != nullptr ? first->definition.generator.get() : nullptr;
        const bool done = generator != nullptr && std::string(generator->GetName()) == "Percussion Generator";
        VARNEditor::UnlockSong(song);
        return done;
    };
    // One press, where the settled window shows the button: the tab stays laid out as it is shown.
    CxPoint at(-1, -1);
    ASSERT_TRUE(WaitForAction(window, page, "Convert To 'Percussion Generator'", &at));
    ASSERT_TRUE(UIDriver::Click(window, at));
    UIDriver::WaitUntil(converted);
    ASSERT_TRUE(converted());
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PageIdle(page) && Settled(page); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(ShowTab(window, page, "Generator"));

    int32 rowsMade = 0;
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        const GeneratorDescriptor* generator = FirstPhrase()->definition.generator.get();
        rowsMade = generator != nullptr && generator->percussionVoices != nullptr
                       ? generator->percussionVoices->CountItems()
                       : 0;
        VARNEditor::UnlockSong(song);
    }
    ASSERT_GT(rowsMade, 0);
    int32 copied = -1;
    {
        std::lock_guard edit(page->EditLock());
        const GeneratorDescriptor* copy = page->EditedPhrase().definition.generator.get();
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->GetName(), "Percussion Generator");
        copied = copy->percussionVoices != nullptr ? copy->percussionVoices->CountItems() : 0;
    }
    EXPECT_EQ(copied, rowsMade);
    ASSERT_TRUE(window->LockViews());
    int32 rows = 0;
    std::function<void(UIView*)> count = [&](UIView* view) {
        if (view->Name() != nullptr && std::string(view->Name()) == "percussionrow")
            ++rows;
        for (int32 i = 0; i < view->CountChildren(); ++i)
            count(view->ChildAt(i));
    };
    count(page->GeneratorPage());
    window->UnlockViews();
    EXPECT_EQ(rows, rowsMade);
    EXPECT_TRUE(program.Quit());
}

// The phrase page expands names with the window's tokens as the Phrase Editor tab and recording do: a
// composition without a composer gives "Composer", not an empty text.
TEST(PhraseInspectorProgram, ThePagesTokensNameTheCompositionAndItsComposer) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    ASSERT_NE(program.Start(), nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    auto named = [&](const char* composer) {
        Song* song = editor->LockCurrentSong();
        if (song == nullptr)
            return std::string("(no composition)");
        song->SetName("Night Song");
        song->SetComposer(composer);
        VARNEditor::UnlockSong(song);
        return PhraseInspectorLink::Get()->ExpandTokens("{title} by {composer}");
    };
    EXPECT_EQ(named(""), "Night Song by Composer");
    EXPECT_EQ(named("Ann"), "Night Song by Ann");
    EXPECT_TRUE(program.Quit());
}
