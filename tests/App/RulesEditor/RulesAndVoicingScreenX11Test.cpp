// What a person sees on a real X server of the "Chord Rules Editor" page with a small rule set, and of the
// song editor's voicing track over the first sections, matched with their goldens.
#include "App/PhraseEditorElement/ChordVoicingEditorElement.h"
#include "App/RulesEditor/ChordRulesEditor.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorRow.h"
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "Duolith/Widgets/UITabView.h"
#include "Platform/NativeWindowX11.h"
#include "support/ProgramHarness.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

namespace {

Screenshot WindowShot(ScreenProgram& screen, UIWindow* window, const std::string& file) {
    EXPECT_TRUE(WaitFor([&] { return window->IsIdle(); }));
    EXPECT_TRUE(window->UpdateNow());
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    Screenshot shot;
    if (native != nullptr) {
        EXPECT_TRUE(
            WaitFor([&] { return TakeScreenshot(screen.server.Display(), native->WindowId(), file, shot); }));
    }
    return shot;
}

} // namespace

TEST(RulesAndVoicingScreenTest, TheRulesPageAndTheVoicingTrackAsDrawn) {
    ScreenProgram screen(CxRect(100, 100, 1100, 700));
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    UIWindow* window = screen.Start();
    ASSERT_NE(window, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    ChordRulesEditor* rules = editor->RulesEditor();
    ASSERT_NE(rules, nullptr);
    TempFolder scratch;

    // A set with a start chord, an end chord and two source chords, one of them red (nothing continues it).
    ASSERT_TRUE(window->LockViews());
    ProgramHarness::SelectTabNamed(dynamic_cast<UITabView*>(window->FindView("tabgroup2")),
                                   "Chord Rules Editor");
    rules->NewRules();
    ChordProgressionRule* set = rules->Current();
    set->start_rules.AddItem(new cprule("", "I", 1.0f));
    set->end_rules.AddItem(new cprule("I", "", 1.0f));
    for (const char* to : {"IV", "V", "vi"})
        set->rules.AddItem(new cprule("I", to, 0.5f));
    set->rules.AddItem(new cprule("V", "I", 0.8f));
    set->rules.AddItem(new cprule("V", "V7", 0.3f));
    rules->ShowRuleSet(set);
    window->UnlockViews();
    const Screenshot page = WindowShot(screen, window, scratch.Path() + "/rules.xwd");
    ASSERT_GT(page.width, 10);
    ASSERT_TRUE(window->LockViews());
    const CxRect pageFrame = window->FindView("ruleseditorpage")->Frame();
    // The list takes the page down to its bottom rather than end in an empty page under a short list.
    const CxRect list = window->FindView("rules")->Frame();
    window->UnlockViews();
    EXPECT_GE(list.bottom, pageFrame.bottom - 20) << list.bottom << " " << pageFrame.bottom;
    EXPECT_EQ("", CompareWithGolden("rules-editor", CropScreenshot(page, pageFrame)));

    // The voicing track over the default composition's first sections.
    ASSERT_TRUE(window->LockViews());
    ProgramHarness::SelectTabNamed(dynamic_cast<UITabView*>(window->FindView("tabgroup2")), "Composition");
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    view->SetShowVoicingRow(true);
    view->Refresh();
    window->UnlockViews();
    // The window builds the track's editor as it lays the rows out, under its views.
    ASSERT_TRUE(WaitFor([&] {
        if (!window->IsIdle() || !window->LockViews())
            return false;
        const bool built = view->VoicingEditor() != nullptr;
        window->UnlockViews();
        return built;
    }));
    // The track's one-time explanation and the rules page's help are closed: the track is what is shown.
    ASSERT_TRUE(WaitFor([&] { return window->CountLayers() > 0; }));
    ASSERT_TRUE(window->LockViews());
    while (window->CountLayers() > 0)
        window->CloseTopLayer(true);
    window->UnlockViews();
    const Screenshot whole = WindowShot(screen, window, scratch.Path() + "/voicing.xwd");
    ASSERT_GT(whole.width, 10);
    ASSERT_TRUE(window->LockViews());
    const SongEditorRow* row = view->FindRow(kChordVoicingRow);
    ASSERT_NE(row, nullptr);
    const CxRect frame = view->Frame();
    const CxRect strip(frame.left, frame.top + float(row->y), std::min(frame.right, frame.left + 700),
                       frame.top + float(row->y + row->height));
    window->UnlockViews();
    EXPECT_EQ("", CompareWithGolden("voicing-track", CropScreenshot(whole, strip)));

    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(screen.program->WaitEnded());
}
