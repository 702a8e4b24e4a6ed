// Through the program's windows: a rule set "Mine" made on the "Chord Rules Editor" page with a start
// chord and a next chord, a note Ctrl+clicked into the first section's chord in the voicing track, and the
// composition saved: the file holds the changed chord with its "Custom" voicing, the rules folder the set.
#include "App/PhraseEditorElement/ChordVoicingEditorElement.h"
#include "App/RulesEditor/ChordRulesEditor.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Platform/NativeWindow.h"
#include "support/ModalScriptScope.h"
#include "support/ProgramHarness.h"
#include "support/ProgramSession.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace {

using viewsearch::Centre;

bool ShowTab(UIWindow* window, const char* name) {
    if (!window->LockViews())
        return false;
    const bool shown =
        ProgramHarness::SelectTabNamed(dynamic_cast<UITabView*>(window->FindView("tabgroup2")), name);
    window->UnlockViews();
    return shown && UIDriver::WaitIdle(window);
}

// The centre of the chord button of the column labelled so; false when there is none.
bool ChordButtonCentre(UIWindow* window, ChordRulesEditor* editor, const char* label, int32 nth,
                       CxPoint* at) {
    if (!window->LockViews())
        return false;
    int32 seen = 0;
    UIView* found = viewsearch::FindIn(window, editor->RulesColumn(), [&](UIView* view) {
        auto* control = dynamic_cast<UIControl*>(view);
        return control != nullptr && view->Name() != nullptr && std::string(view->Name()) == "chd" &&
               std::string(control->Label()) == label && seen++ == nth;
    });
    if (found != nullptr)
        *at = Centre(found);
    window->UnlockViews();
    return found != nullptr;
}

// A double click on the "?" chord, the name typed into the panel, Enter.
bool NameChord(UIWindow* window, ChordRulesEditor* editor, const char* name) {
    CxPoint at;
    if (!UIDriver::WaitUntil([&] { return ChordButtonCentre(window, editor, "?", 0, &at); }) ||
        !UIDriver::DoubleClick(window, at) ||
        !UIDriver::WaitUntil([&] { return window->FindViewInLayers("chdname") != nullptr; }))
        return false;
    auto* field = dynamic_cast<UITextControlWin32*>(window->FindViewInLayers("chdname"));
    if (field == nullptr || !UIDriver::Click(window, Centre(field)))
        return false;
    for (int32 i = 0; i < 4; ++i)
        UIDriver::Key(window, 0xFF08);
    return UIDriver::TypeText(window, name) && UIDriver::Key(window, 0xFF0D) && UIDriver::WaitIdle(window);
}

std::string FindFile(const std::string& root, const std::string& name) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.path().filename() == name)
            return entry.path().string();
    return "";
}

TEST(RulesAndVoicingSessionTest, ARuleSetAndAVoicingTrackEditAreSavedWhereTheyBelong) {
    ModalScriptScope script;
    ProgramHarness program{&ProgramHarness::WithoutPanelAnimation};
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* main = VARNEditor::Instance();
    ChordRulesEditor* rules = main->RulesEditor();
    ASSERT_NE(rules, nullptr);

    // The rules page: "New Rules", renamed "Mine" with Enter.
    ASSERT_TRUE(ShowTab(window, "Chord Rules Editor"));
    ASSERT_TRUE(UIDriver::Click(window, Centre(window->FindView("newrules"))));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return rules->Current() != nullptr; }));
    ASSERT_TRUE(UIDriver::Click(window, Centre(rules->NameField())));
    for (int32 i = 0; i < 12; ++i)
        UIDriver::Key(window, 0xFF08);
    ASSERT_TRUE(UIDriver::TypeText(window, "Mine"));
    ASSERT_TRUE(UIDriver::Key(window, 0xFF0D));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return rules->Current() != nullptr && std::string(rules->Current()->GetName()) == "Mine"; }));

    // A start chord, then a source chord I with the next chord V.
    ASSERT_TRUE(window->LockViews());
    const CxPoint startAdd = Centre(window->FindView("startblock")->FindChild("addnext"));
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(window, startAdd));
    ASSERT_TRUE(NameChord(window, rules, "I"));
    ASSERT_TRUE(UIDriver::Click(window, Centre(window->FindView("addsource"))));
    ASSERT_TRUE(NameChord(window, rules, "I"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return rules->Current()->HasRulesFrom("I", false); }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!window->LockViews())
            return false;
        UIView* add = nullptr;
        viewsearch::FindIn(window, rules->RulesColumn(), [&](UIView* view) {
            if (view->Name() != nullptr && std::string(view->Name()) == "addnext")
                add = view;
            return false;
        });
        const CxPoint at = add != nullptr ? Centre(add) : CxPoint();
        window->UnlockViews();
        return add != nullptr && UIDriver::Click(window, at);
    }));
    ASSERT_TRUE(NameChord(window, rules, "V"));
    ChordProgressionRule* mine = rules->Current();
    EXPECT_TRUE(mine->FindStartRule("I", nullptr));
    EXPECT_TRUE(mine->FindRuleTo("I", "V", nullptr, false));

    // The first section's chord set through the model, then a Ctrl+click in the voicing track adds a note.
    ASSERT_TRUE(ShowTab(window, "Composition"));
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    SongFragment* section = nullptr;
    {
        HeldSong held;
        ASSERT_NE(held.song, nullptr);
        section = held.song->FragmentAt(0, -1);
        ASSERT_NE(section, nullptr);
        section->chord.ChangeChord(Chord::ChordFromText("Am"), false);
        section->chord.SetVoicing(CxString());
        section->selected = 1;
    }
    ASSERT_TRUE(window->LockViews());
    view->SetShowVoicingRow(true);
    view->Refresh();
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    CxPoint at;
    int32 pitch = -1;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!window->LockViews())
            return false;
        ChordVoicingEditorElement* element = view->VoicingEditor();
        bool ready = element != nullptr && element->CountChordSpans() > 0;
        if (ready) {
            // A row that is no tone of Am, inside the rows shown.
            const HarmonySpan& span = element->ChordSpanAt(0);
            for (int32 n = element->ContentBottom() + 1; n < element->ContentTop() && pitch < 0; ++n)
                if (n >= 0 && n < 128 && span.degreeByPitch[n] == 0 && n % 12 == 7)
                    pitch = n;
            ready = pitch >= 0;
            if (ready)
                at = CxPoint(std::floor(element->TickToX(span.start + span.length / 2)),
                             std::floor(element->RowTop(pitch) + element->RowHeight() / 2));
        }
        window->UnlockViews();
        return ready;
    }));
    // The track's one-time explanation may still lie over it: a first click closes it, then the click
    // reaches the track.
    bool added = false;
    for (int32 attempt = 0; attempt < 3 && !added; ++attempt) {
        ASSERT_TRUE(UIDriver::Click(window, at, UIDriver::kPrimary, kNativeControl));
        added = UIDriver::WaitUntil(
            [&] {
                HeldSong held;
                return section->chord.UsedNoteCount() == 4;
            },
            2);
    }
    ASSERT_TRUE(added);

    // Saved through the file panel.
    const std::string songPath = program.Documents() + "/Voiced.qvCOMP";
    script.Path(songPath);
    ASSERT_TRUE(ClickFileAction(window, "Save Composition As..."));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(songPath); }));
    {
        Song saved;
        ASSERT_EQ(saved.Load(songPath.c_str()), 0);
        SongFragment* first = saved.FragmentAt(0, -1);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->chord.UsedNoteCount(), 4);
        // G over A: the minor seventh joined the chord.
        EXPECT_TRUE(first->chord.HasInterval(10)) << first->chord.name;
        EXPECT_EQ(std::string(first->chord.voicing.Text()).rfind("Custom@", 0), 0u)
            << first->chord.voicing.Text();
    }
    EXPECT_FALSE(FindFile(program.Documents(), "Mine.qvCPRL").empty());
    EXPECT_TRUE(program.Quit());
}

} // namespace
