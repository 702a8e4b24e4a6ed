// What a person sees of the phrase page on a real X server: the Generator tab of a 4-bar arpeggio in the
// composition's first track, with its rhythm row, parameter controls, preview and buttons, and its
// Properties tab on "Size", each matched with its golden.
#include "App/Shell/Hosting/PhraseInspectorLink.h"
#include "App/Shell/VARNEditor.h"
#include "App/UIPhraseInspector/UIPhraseGeneratorInspector.h"
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/OnXDisplay.h"
#include "support/ProgramHarness.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include "Duolith/Windows/UILayer.h"
#include "support/XTestInput.h"
#undef Status

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// A 4-bar phrase of the generator (an arpeggio unless named) in the composition's first track,
// generated; null when it could not be added.
Phrase* AddArpeggio(bool selected, const char* generator = "Arpeggiator") {
    Song* song = VARNEditor::Instance()->LockCurrentSong();
    const PhraseDefinition* definition = GeneratorRegistry::Global().FindPhraseGenerator(generator);
    Phrase* added = nullptr;
    if (song != nullptr && definition != nullptr) {
        auto made = std::make_unique<Phrase>(definition);
        // A strum pattern is drawn from its seeds: fixed ones give the same pattern every run.
        if (std::string(generator) == "Strum Pattern Generator")
            for (GeneratorDescriptor* descriptor :
                 {made->definition.generator.get(), made->definition.rgenerator.get()})
                for (int32 i = 0; descriptor != nullptr && i < descriptor->parameterCount; ++i) {
                    descriptor->definitions[i].random.seed = uint32(1000 + i);
                    descriptor->ResetRandomState(i);
                }
        made->SetLength(16 * 256);
        made->selected = selected;
        Track* track = song->TrackAt(0);
        added = made.get();
        if (track->AdoptPhrase(std::move(made), 0) != nullptr)
            added = nullptr;
        track->Update();
    }
    if (song != nullptr)
        VARNEditor::UnlockSong(song);
    return added;
}

// Shoots the window until two shots in a row agree, matches the inspector's panel (or the frame given,
// read under the view lock) with the golden and closes the program.
void MatchSettledPanel(XvfbServer& server, ProgramHarness& program, UIWindow* window, UIInspector& page,
                       const char* golden, const std::function<CxRect()>& area = nullptr) {
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    TempFolder scratch;
    Screenshot panel, last;
    // Settled once two shots in a row agree.
    ASSERT_TRUE(WaitFor([&] {
        Screenshot shot;
        if (!window->UpdateNow() ||
            !TakeScreenshot(server.Display(), native->WindowId(), scratch.Path() + "/shot.xwd", shot))
            return false;
        window->LockViews();
        const CxRect frame = area ? area() : PanelLinkBounds(page.Link());
        window->UnlockViews();
        panel = CropScreenshot(shot, frame);
        const bool settled = panel.width > 1 && panel.height > 1 && panel.pixels == last.pixels;
        last = panel;
        return settled;
    }));
    EXPECT_EQ("", CompareWithGolden(golden, panel));

    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(program.WaitEnded());
}

// Starts the program, puts a 4-bar arpeggio selected in the first track, opens the phrase page on the tab
// of that label and matches the settled panel with the golden.
void MatchPhrasePageTab(
    const char* tab, const std::function<void(UIPhraseInspector*)>& prepare, const char* golden,
    const char* generator = "Arpeggiator",
    const std::function<CxRect(XvfbServer&, UIWindow*, UIPhraseInspector*)>& openAbove = nullptr,
    CxPoint at = CxPoint(420, 60), const std::function<CxRect(UIWindow*)>& partOfPage = nullptr) {
    ScreenProgram screen(CxRect(100, 100, 1000, 760), [](CxSettings& store) {
        store.SetInt32("panelinanimation", 0);
        store.SetInt32("paneloutanimation", 0);
    });
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    XvfbServer& server = screen.server;
    ProgramHarness& program = *screen.program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    UIPhraseInspector* page = PhraseInspectorLink::Get()->Page();
    Phrase* phrase = AddArpeggio(true, generator);
    ASSERT_NE(phrase, nullptr);
    prepare(page);
    CxMessage open(UIPhraseInspector::kOpen);
    open.AddPointer("window", window);
    open.AddPoint("pos", at);
    page->PostMessage(&open, true, 0);
    ASSERT_TRUE(WaitFor([&] { return PanelLinkIsShown(page->Link()) && page->EditedSource() == phrase; }));
    const int32 index = page->FindTabByLabel(tab);
    ASSERT_GE(index, 0);
    CxMessage select(*page->TabAt(index)->Message());
    page->PostMessage(&select, true, 0);
    ASSERT_TRUE(WaitFor([&] { return page->CurrentPage() == index; }));

    if (!openAbove) {
        // A part of the page is found anew at every shot (under the view lock): the page may still move.
        if (partOfPage)
            MatchSettledPanel(server, program, window, *page, golden, [&] { return partOfPage(window); });
        else
            MatchSettledPanel(server, program, window, *page, golden);
        return;
    }
    const CxRect area = openAbove(server, window, page);
    if (area.Width() <= 1) {
        ADD_FAILURE() << "nothing opened over the page";
        auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
        ASSERT_NE(native, nullptr);
        ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
        ASSERT_TRUE(program.WaitEnded());
        return;
    }
    MatchSettledPanel(server, program, window, *page, golden, [area] { return area; });
}

} // namespace

TEST(PhraseInspectorScreenTest, GeneratorTabOfAnArpeggio) {
    MatchPhrasePageTab(
        "Generator", [](UIPhraseInspector*) {}, "phrase-inspector-generator");
}

TEST(PhraseInspectorScreenTest, PropertiesOfAnArpeggioOnTheSizeTab) {
    MatchPhrasePageTab(
        "Properties", [](UIPhraseInspector* page) { page->selectedPropertyTab = 1; },
        "phrase-inspector-properties");
}

// The page's other tabs, and Properties on its first inner tab, each as a freshly opened page shows it.
TEST(PhraseInspectorScreenTest, TheGeneralActionsVariationsAndHelpTabsOfAnArpeggio) {
    struct Case {
        const char* tab;
        int32 propertyTab;
        const char* golden;
    };
    for (const Case& c :
         {Case{"Properties", 0, "phrase-inspector-general"}, Case{"Actions", -1, "phrase-inspector-actions"},
          Case{"Variations", -1, "phrase-inspector-variations"}, Case{"Help", -1, "phrase-inspector-help"}}) {
        SCOPED_TRACE(c.golden);
        MatchPhrasePageTab(
            c.tab,
            [&](UIPhraseInspector* page) {
                if (c.propertyTab >= 0)
                    page->selectedPropertyTab = c.propertyTab;
            },
            c.golden);
    }
}

// The phrase generator inspector on a 4-bar arpeggio with its "Rhythm Processing:" section open.
TEST(PhraseInspectorScreenTest, GeneratorInspectorWithItsRhythmSectionOpen) {
    ScreenProgram screen(CxRect(100, 100, 1000, 900), &ProgramHarness::WithoutPanelAnimation);
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    ProgramHarness& program = *screen.program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    UIPhraseGeneratorInspector* inspector = PhraseInspectorLink::Get()->GeneratorInspector();
    Phrase* phrase = AddArpeggio(false);
    ASSERT_NE(phrase, nullptr);
    inspector->rhythmProcessingOpen = 1;
    CxMessage open(UIPhraseGeneratorInspector::kOpen);
    open.AddPointer("phrase", phrase);
    open.AddPointer("window", window);
    open.AddPoint("pos", CxPoint(420, 20));
    inspector->PostMessage(&open, true, 0);
    ASSERT_TRUE(WaitFor(
        [&] { return PanelLinkIsShown(inspector->Link()) && inspector->SelectedPhrase() == phrase; }));
    const int32 index = inspector->FindTabByLabel("Generator");
    ASSERT_GE(index, 0);
    CxMessage select(*inspector->TabAt(index)->Message());
    inspector->PostMessage(&select, true, 0);
    ASSERT_TRUE(WaitFor([&] { return inspector->CurrentPage() == index; }));
    MatchSettledPanel(screen.server, program, window, *inspector, "phrase-generator-inspector");
}

// The strum grid's "Options" clicked: the pop-up of velocities, keyswitches and bulk edits over the grid,
// pointing at its button.
TEST(PhraseInspectorScreenTest, StrumOptionsOverTheStrumGrid) {
    MatchPhrasePageTab(
        "Generator", [](UIPhraseInspector*) {}, "strum-options", "Strum Pattern Generator",
        [](XvfbServer& server, UIWindow* window, UIPhraseInspector* page) {
            XTestInput input(server.Display());
            if (!input.Available()) {
                ADD_FAILURE() << "no XTEST";
                return CxRect();
            }
            // The tab may still be built again as the opening settles (the pop-up closes with the copy it
            // was opened for): the page's looper idle, the button found where the hit test finds it, and
            // a press that met a rebuild given again.
            CxRect button;
            for (int32 attempt = 0; attempt < 3 && page->StrumOptionsLayer() == nullptr; ++attempt) {
                const bool settled = WaitFor([&] {
                    const CxLooper* looper =
                        page->Looper() != nullptr ? page->Looper() : Context::SharedLooper();
                    if ((looper != nullptr && !looper->IsIdle()) || !window->LockViews())
                        return false;
                    UIView* options = page->GeneratorPage() != nullptr
                                          ? page->GeneratorPage()->FindChild("strumoptions")
                                          : nullptr;
                    button = options != nullptr ? options->Frame() : CxRect();
                    const CxPoint centre((button.left + button.right) / 2, (button.top + button.bottom) / 2);
                    UIView* hit = options != nullptr
                                      ? window->ViewAtInLayers(centre, false, false, nullptr, nullptr)
                                      : nullptr;
                    while (hit != nullptr && hit != options)
                        hit = hit->Parent();
                    window->UnlockViews();
                    return options != nullptr && hit == options;
                });
                if (!settled)
                    continue;
                const CxPoint centre((button.left + button.right) / 2, (button.top + button.bottom) / 2);
                input.MoveTo(window, centre);
                input.Click(window, centre);
                WaitFor([&] { return page->StrumOptionsLayer() != nullptr; }, 3);
            }
            if (page->StrumOptionsLayer() == nullptr) {
                ADD_FAILURE() << "the Options button opened nothing";
                return CxRect();
            }
            // The pop-up over the grid; the phrase preview beside it is left out, as its notes come from a
            // generation that differs from run to run.
            // The pop-up's body without its pointer: the pointer is above or below the body as the button
            // has room below it or not, which the page's settling can change.
            window->LockViews();
            UILayer* layer = page->StrumOptionsLayer();
            CxRect shown;
            for (int32 i = 0; layer != nullptr && layer->view != nullptr && i < layer->view->CountChildren();
                 ++i)
                shown = i == 0 ? layer->view->ChildAt(i)->Frame() : shown | layer->view->ChildAt(i)->Frame();
            window->UnlockViews();
            return shown;
        },
        CxPoint(40, 40));
}

// The strum grid of a strum pattern: its header with the dice and menu icons, the string numbers, each
// event's cells drawn by state, its direction arrow and its mute button.
TEST(PhraseInspectorScreenTest, TheStrumGridOfAStrumPattern) {
    MatchPhrasePageTab(
        "Generator", [](UIPhraseInspector*) {}, "strum-grid", "Strum Pattern Generator", nullptr,
        CxPoint(420, 60),
        [](UIWindow* window) {
            UIView* header = window->FindView("strumheader");
            UIView* grid = window->FindView("strumgrid");
            return header != nullptr && grid != nullptr ? header->Frame() | grid->Frame() : CxRect();
        });
}

// The percussion rows of a "Percussion Generator" phrase: each row's icon buttons (the locked row's
// "Regenerate!" dimmed, the muted row's speaker pressed), its offset and note pop-ups and its rhythm strip
// (hand-drawn rhythms, the same every run).
TEST(PhraseInspectorScreenTest, ThePercussionRowsOfAPercussionGenerator) {
    MatchPhrasePageTab(
        "Generator",
        [](UIPhraseInspector*) {
            Song* song = VARNEditor::Instance()->LockCurrentSong();
            Phrase* phrase = song != nullptr && song->TrackAt(0)->TrackPhraseCount() > 0
                                 ? song->TrackAt(0)->TrackPhraseAt(0)
                                 : nullptr;
            GeneratorDescriptor* generator = phrase != nullptr ? phrase->definition.generator.get() : nullptr;
            if (generator != nullptr) {
                generator->percussionVoices = std::make_unique<CxOwningList<PercussionVoice>>();
                generator->percussionVoices->ownsItems = true;
                const std::pair<int16, std::vector<int32>> rows[] = {
                    {42, {0, 128, 256, 384, 512, 640, 768, 896}}, {38, {256, 768}}, {36, {0, 512, 640}}};
                for (const auto& [note, ticks] : rows) {
                    auto* voice = new PercussionVoice();
                    voice->note = note;
                    voice->locked = voice->muted = note == 38;
                    voice->rhythm = std::make_unique<GeneratorDescriptor>();
                    DefineManualEditingGenerator(*voice->rhythm);
                    voice->rhythm->length = 0;
                    for (int32 tick : ticks)
                        voice->rhythm->SetPoint(0, tick, 1.0f, 64);
                    generator->percussionVoices->AddItem(voice);
                }
                phrase->definition.flags |= PhraseDefinition::kNeedsRegeneration;
                song->TrackAt(0)->InvalidateAll(phrase, true);
                song->TrackAt(0)->Update();
            }
            VARNEditor::UnlockSong(song);
            ASSERT_NE(generator, nullptr);
        },
        "percussion-rows", "Percussion Generator", nullptr, CxPoint(420, 60),
        [](UIWindow* window) {
            UIView* rows = window->FindView("percussioneditor");
            return rows != nullptr ? rows->Frame() : CxRect();
        });
}
