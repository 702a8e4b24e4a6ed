// The chord rules editor page over a rules library in a temporary folder: the hint at start, new and
// duplicated sets under free names, renames that would replace another set refused, chord names checked
// against their block, weights, deletions asked first, and every edit in the set's file.
#include "App/RulesEditor/ChordRulesEditor.h"
#include "App/Inspectors/UIInspector.h"
#include "App/MusicControls/SliderControl.h"
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIViewLock.h"
#include "support/BuiltinFaces.h"
#include "support/Screenshots.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"
#include "support/TextInput.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

class ChordRulesEditorTest : public BuiltinFacesTest {
protected:
    void SetUp() override {
        BuiltinFacesTest::SetUp();
        library.reset(CreateRulesLibrary(folder.Path().c_str()));
        ChordRulesEditor::Services services;
        services.confirm = [this](const char* title, const char* text) {
            questions.push_back(std::string(title) + ": " + text);
            return answer;
        };
        services.alert = [this](const char* text) { alerts.emplace_back(text); };
        services.infoAlert = [this](const char* text) { infos.emplace_back(text); };
        services.helpShown = [this] { return helpShown; };
        services.setHelpShown = [this] { helpShown = 1; };
        editor = std::make_unique<ChordRulesEditor>([this] { return library.get(); }, services);
        window = std::make_unique<TestWindow>(900, 500);
        UIView* built = editor->Build();
        built->ResizeTo(900, 500, false);
        page = window->Add(built);
        Paint();
    }
    void TearDown() override {
        // A closed name panel is deleted on the shared looper and hands its views to the window's press
        // worker as it goes: that ends before the window does.
        Context::StopSharedLooper();
        window.reset();
        editor.reset();
        library.reset();
        BuiltinFacesTest::TearDown();
    }
    void Paint() {
        // The page is laid out as the main window's tabs lay out their pages.
        window->window->LockViews();
        page->CalcSizes();
        page->Layout(900, 500);
        window->window->UnlockViews();
        page->Invalidate(0);
        ASSERT_TRUE(window->window->UpdateNow());
    }
    void Click(UIView* view) {
        ASSERT_NE(view, nullptr);
        const CxPoint at = viewsearch::Centre(view);
        window->native->InjectClicks(int32(at.x), int32(at.y), 1, 1, 0);
        ASSERT_TRUE(window->Settle());
        Paint();
    }
    UIView* Find(const char* name) const { return page->FindChild(name); }
    std::string FileText(const std::string& setName) const {
        std::ifstream in(folder / (setName + ".qvCPRL"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The chord buttons of the column, in order, by their labels.
    std::vector<std::string> ChordLabels() const {
        std::vector<std::string> labels;
        viewsearch::FindIn(window->window, editor->RulesColumn(), [&](UIView* view) {
            if (auto* control = dynamic_cast<UIControl*>(view);
                control != nullptr && view->Name() != nullptr && std::string(view->Name()) == "chd")
                labels.emplace_back(control->Label());
            return false;
        });
        return labels;
    }
    UIControl* ChordButton(const char* label) const {
        return static_cast<UIControl*>(
            viewsearch::FindIn(window->window, editor->RulesColumn(), [&](UIView* view) {
                auto* control = dynamic_cast<UIControl*>(view);
                return control != nullptr && view->Name() != nullptr && std::string(view->Name()) == "chd" &&
                       std::string(control->Label()) == label;
            }));
    }

    StandardHarmonyLibraries harmony;
    TempFolder folder;
    std::unique_ptr<ChordRulesDB> library;
    std::unique_ptr<ChordRulesEditor> editor;
    std::unique_ptr<TestWindow> window;
    UIView* page = nullptr;
    bool answer = true;
    int32 helpShown = 0;
    std::vector<std::string> questions, alerts, infos;
};

TEST_F(ChordRulesEditorTest, StartsWithTheHintAndNewRulesTakeAFreeName) {
    auto* hint = dynamic_cast<UITextView*>(Find("ruleshint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_STREQ(hint->Text(), " \xE2\x86\x91 Select a rule set   ");
    EXPECT_FALSE(Find("rulesname")->IsEnabled());
    EXPECT_FALSE(Find("delerules")->IsEnabled());
    Click(Find("newrules"));
    ASSERT_NE(editor->Current(), nullptr);
    EXPECT_STREQ(editor->Current()->GetName(), "New Rule");
    EXPECT_TRUE(Find("rulesname")->IsEnabled());
    // Two empty cadence blocks, each a label and its add button, and the add-source-chord button.
    UIView* start = Find("startblock");
    UIView* end = Find("endblock");
    ASSERT_NE(start, nullptr);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(start->CountChildren(), 2);
    EXPECT_EQ(end->CountChildren(), 2);
    EXPECT_NE(Find("addsource"), nullptr);
    EXPECT_NE(FileText("New Rule").find("Chord Progression Rules"), std::string::npos);
    // A second new set does not replace the first; nor does a copy replace an earlier copy.
    Click(Find("newrules"));
    EXPECT_STREQ(editor->Current()->GetName(), "New Rule 2");
    EXPECT_NE(library->RuleSetByName("New Rule"), nullptr);
    editor->DuplicateRules();
    editor->SelectRuleSet("New Rule 2");
    editor->DuplicateRules();
    EXPECT_STREQ(editor->Current()->GetName(), "New Rule 2 Copy 2");
    EXPECT_NE(library->RuleSetByName("New Rule 2 Copy"), nullptr);
}

TEST_F(ChordRulesEditorTest, ARenameOntoAnotherSetsNameIsRefused) {
    editor->NewRules();
    ChordProgressionRule* first = editor->Current();
    editor->NewRules();
    ASSERT_STREQ(editor->Current()->GetName(), "New Rule 2");
    EXPECT_FALSE(editor->RenameCurrent("New Rule"));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Name already used, rename failed");
    EXPECT_EQ(library->RuleSetByName("New Rule"), first);
    EXPECT_STREQ(editor->NameField()->Text(), "New Rule 2");
    // Enter in the name field renames.
    editor->NameField()->SetText("Mine");
    EXPECT_TRUE(editor->RenameCurrent(editor->NameField()->Text()));
    EXPECT_STREQ(editor->Current()->GetName(), "Mine");
    EXPECT_EQ(library->RuleSetByName("New Rule 2"), nullptr);
    EXPECT_FALSE(FileText("Mine").empty());
    // Deleting asks first; declining keeps the set.
    answer = false;
    editor->DeleteRules();
    EXPECT_NE(library->RuleSetByName("Mine"), nullptr);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Confirm Deletion: Do you really want to delete 'Mine'?");
    answer = true;
    editor->DeleteRules();
    EXPECT_EQ(library->RuleSetByName("Mine"), nullptr);
    EXPECT_EQ(editor->Current(), nullptr);
    EXPECT_NE(Find("ruleshint"), nullptr);
}

TEST_F(ChordRulesEditorTest, ChordNamesAreCheckedAgainstTheirBlock) {
    editor->NewRules();
    Paint();
    ChordProgressionRule* set = editor->Current();
    // The add-source-chord button: a "?" source chord in red, and the one-time help.
    Click(Find("addsource"));
    ASSERT_EQ(set->rules.CountItems(), 1);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], ChordRulesEditor::kFirstAddHelp);
    UIControl* unnamed = ChordButton("?");
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->Color(), 0xFFFF4040u);
    cprule* source = set->rules.ItemAt(0);
    ASSERT_TRUE(editor->ApplyChordName(source, true, "I"));
    EXPECT_STREQ(source->from, "I");
    ASSERT_TRUE(editor->ApplyChordName(source, false, "V7"));
    editor->AddChord(ChordRulesEditor::kNext, source);
    EXPECT_EQ(infos.size(), 1u);
    cprule* second = nullptr;
    ASSERT_TRUE(set->FindRuleTo("I", "?", &second, false));
    EXPECT_FALSE(editor->ApplyChordName(second, false, "I"));
    EXPECT_FALSE(editor->ApplyChordName(second, false, "V7"));
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0], "Chord cannot be the same as the source chord");
    EXPECT_EQ(alerts[1], "Chord already added");
    EXPECT_STREQ(second->to, "?");
    // Nothing continues V7: red until it is a source chord too.
    EXPECT_EQ(ChordButton("V7")->Color(), 0xFFFF4040u);
    editor->AddChord(ChordRulesEditor::kSource, nullptr);
    cprule* fresh = nullptr;
    ASSERT_TRUE(set->FindRuleTo("?", "?", &fresh, false));
    ASSERT_TRUE(editor->ApplyChordName(fresh, true, "V7"));
    Paint();
    EXPECT_NE(ChordButton("V7")->Color(), 0xFFFF4040u);
    // Names are cut to 11 bytes, never inside a character: "IVmaj7" and five flats of 3 bytes each.
    ASSERT_TRUE(editor->ApplyChordName(second, false, "vi7add13sus4"));
    EXPECT_STREQ(second->to, "vi7add13sus");
    ASSERT_TRUE(editor->ApplyChordName(second, false, "IVmaj7\xE2\x99\xAD\xE2\x99\xAD"));
    EXPECT_STREQ(second->to, "IVmaj7\xE2\x99\xAD");
    EXPECT_NE(FileText("New Rule").find("V7"), std::string::npos);
}

TEST_F(ChordRulesEditorTest, DuplicatesWeightsAndDeletionsOfChords) {
    editor->NewRules();
    ChordProgressionRule* set = editor->Current();
    for (const char* to : {"I", "V", "vi"})
        set->rules.AddItem(new cprule("IV", to, 0.25f));
    set->start_rules.AddItem(new cprule("", "I", 0.5f));
    editor->ShowRuleSet(set);
    Paint();
    // The arrow after the source chord is drawn, pointing right: its left columns are taller than its right.
    UIView* arrow = Find("nextarrow");
    ASSERT_NE(arrow, nullptr);
    const CxRect box = arrow->Frame();
    const uint32 background = window->native->PresentedPixel(int32(box.left), int32(box.top));
    auto inked = [&](float x) {
        int32 count = 0;
        for (float y = box.top; y < box.bottom; ++y)
            count += window->native->PresentedPixel(int32(x), int32(y)) != background ? 1 : 0;
        return count;
    };
    EXPECT_GT(inked(box.left + 3), inked(box.left + 6));
    EXPECT_GT(inked(box.left + 6), 0);
    cprule* head = set->rules.ItemAt(0);
    editor->DuplicateChord(head, true);
    std::vector<cprule*> copies;
    for (int32 i = 0; i < set->rules.CountItems(); ++i)
        if (std::string(set->rules.ItemAt(i)->from) == "IV?")
            copies.push_back(set->rules.ItemAt(i));
    ASSERT_EQ(copies.size(), 3u);
    for (const cprule* copy : copies)
        EXPECT_FLOAT_EQ(copy->weight, 0.25f);
    // A start entry's copy is another start entry.
    editor->DuplicateChord(set->start_rules.ItemAt(0), false);
    ASSERT_EQ(set->start_rules.CountItems(), 2);
    EXPECT_EQ(set->rules.CountItems(), 6);
    cprule* vi = nullptr;
    ASSERT_TRUE(set->FindRuleTo("IV", "vi", &vi, false));
    editor->DuplicateChord(vi, false);
    EXPECT_TRUE(set->FindRuleTo("IV", "vi?", nullptr, false));
    // Weights: 0 stores the smallest weight, a stored 5.0 shows at the slider's end.
    ASSERT_TRUE(set->FindRuleTo("IV", "vi", &vi, false));
    editor->SetWeight(vi, 0);
    EXPECT_FLOAT_EQ(vi->weight, 0.05f);
    editor->SetWeight(vi, 20);
    EXPECT_FLOAT_EQ(vi->weight, 1.0f);
    vi->weight = 5.0f;
    editor->ShowRuleSet(set);
    Paint();
    float largest = 0;
    viewsearch::FindIn(window->window, editor->RulesColumn(), [&](UIView* view) {
        if (auto* slider = dynamic_cast<SliderControl*>(view))
            largest = std::max(largest, slider->GetValue());
        return false;
    });
    EXPECT_FLOAT_EQ(largest, 20.0f);
    // Deleting a source chord takes its whole block, after the question.
    const int32 before = set->rules.CountItems();
    answer = false;
    editor->DeleteChord(set->rules.ItemAt(0), true);
    EXPECT_EQ(set->rules.CountItems(), before);
    answer = true;
    ASSERT_TRUE(set->FindRuleTo("IV?", "I", &head, false));
    editor->DeleteChord(head, true);
    EXPECT_FALSE(set->HasRulesFrom("IV?", false));
    EXPECT_EQ(set->rules.CountItems(), before - 3);
    EXPECT_EQ(questions.back(), "Confirm Deletion: Do you really want to delete 'IV?'?");
    // An edit keeps the list where it was scrolled; another set starts at the top.
    editor->RulesColumn()->SetScrollOffset(CxPoint(0, 30));
    editor->AddChord(ChordRulesEditor::kStart, nullptr);
    EXPECT_EQ(editor->RulesColumn()->ScrollOffset().y, 30);
    editor->DuplicateRules();
    EXPECT_EQ(editor->RulesColumn()->ScrollOffset().y, 0);
}

// A weight bar is drawn whole in the 8 pixels its row gives it: framed at the top and the bottom alike,
// and nothing over its filled part, where a number would be cut to a sliver.
TEST_F(ChordRulesEditorTest, AWeightBarIsDrawnWholeInItsEightPixels) {
    editor->NewRules();
    ChordProgressionRule* set = editor->Current();
    set->start_rules.AddItem(new cprule("", "I", 0.5f));
    editor->ShowRuleSet(set);
    Paint();
    SliderControl* bar = nullptr;
    viewsearch::FindIn(window->window, editor->RulesColumn(), [&](UIView* view) {
        bar = dynamic_cast<SliderControl*>(view);
        return bar != nullptr;
    });
    ASSERT_NE(bar, nullptr);
    const CxRect box = bar->Frame();
    ASSERT_FLOAT_EQ(box.Height(), 8);
    const auto pixel = [&](float x, float y) { return window->native->PresentedPixel(int32(x), int32(y)); };
    // The filled half: from just inside the frame to a little before the knob at the middle.
    const float fillLeft = box.left + 2, fillRight = box.left + box.Width() / 2 - 3;
    const uint32 fill = pixel(fillLeft, box.top + 1);
    int32 unframed = 0, overdrawn = 0;
    for (float x = fillLeft; x < fillRight; ++x) {
        unframed += pixel(x, box.bottom - 1) != pixel(x, box.top) || pixel(x, box.bottom - 1) == fill ? 1 : 0;
        for (float y = box.top + 1; y < box.bottom - 1; ++y)
            overdrawn += pixel(x, y) != fill ? 1 : 0;
    }
    EXPECT_EQ(unframed, 0);
    EXPECT_EQ(overdrawn, 0);
}

// The rows are built again off the mouse worker (twice: a name's Enter on the window thread rebuilds them,
// and the next edit again) while a weight slider of theirs is being dragged on the mouse worker: the rows
// taken out go only once the drag has ended, and the drag still sets its entry's weight.
TEST_F(ChordRulesEditorTest, RowsRebuiltWhileTheirSliderIsDraggedGoOnlyAfterTheDrag) {
    editor->NewRules();
    ChordProgressionRule* set = editor->Current();
    ASSERT_NE(set, nullptr);
    editor->AddChord(ChordRulesEditor::kStart, nullptr);
    Paint();
    ASSERT_EQ(set->start_rules.CountItems(), 1);
    cprule* entry = set->start_rules.ItemAt(0);
    auto* slider = static_cast<SliderControl*>(
        viewsearch::FindIn(window->window, editor->RulesColumn(),
                           [](UIView* view) { return dynamic_cast<SliderControl*>(view); }));
    ASSERT_NE(slider, nullptr);
    CxRect bar;
    ASSERT_TRUE(viewsearch::UnderViewLock(window->window, [&] {
        bar = slider->Frame();
        return true;
    }));
    const int32 y = int32(std::floor((bar.top + bar.bottom) / 2));
    window->native->InjectMotion(int32(bar.left) + 2, y, 0);
    window->native->InjectButton(int32(bar.left) + 2, y, 1, true, 0);
    ASSERT_TRUE(WaitUntil([&] { return window->window->TrackingCount() > 0; }));
    for (int32 i = 0; i < 2; ++i) {
        UIViewLock views(window->window);
        editor->ShowRuleSet(set);
    }
    // The drag reaches the far end before the button comes up: the tracking loop has read the pointer
    // there once a poll began after the move (the weight itself is the press worker's until it ends).
    const int32 polls = window->native->PointerPolls();
    window->native->InjectMotion(int32(bar.right) + 40, y, 0);
    EXPECT_TRUE(WaitUntil(
        [&] { return window->native->PendingEvents() == 0 && window->native->PointerPolls() > polls + 1; }));
    window->native->InjectButton(int32(bar.right) + 40, y, 1, false, 0);
    ASSERT_TRUE(window->Settle());
    ASSERT_TRUE(WaitUntil([&] { return window->window->TrackingCount() == 0; }));
    EXPECT_FLOAT_EQ(entry->weight, 1.0f);
    Paint();
    EXPECT_EQ(ChordLabels(), std::vector<std::string>{"?"});
}

// A double click names a chord in a panel of its own: Enter there renames the chord, rebuilds the rows and
// closes the panel, whose field the Enter came from (its views go once nothing of the field runs).
TEST_F(ChordRulesEditorTest, TheNamePanelsEnterRenamesTheChordAndClosesThePanel) {
    editor->NewRules();
    editor->AddChord(ChordRulesEditor::kStart, nullptr);
    Paint();
    UIControl* chord = ChordButton("?");
    ASSERT_NE(chord, nullptr);
    const CxPoint at = viewsearch::Centre(chord);
    window->native->InjectClicks(int32(at.x), int32(at.y), 1, 2, 0);
    ASSERT_TRUE(window->Settle());
    UIView* field = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (field = window->window->FindViewInLayers("chdname")) != nullptr; }));
    ASSERT_TRUE(window->window->UpdateNow());
    // An inspector panel of its own that neither slides in nor out, whatever the preferences say.
    UIInspector* panel = editor->NameEntryPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_STREQ(panel->Title(), "Enter Chord Name");
    EXPECT_EQ(panel->FadeInTime(), 0);
    EXPECT_EQ(panel->FadeOutTime(), 0);
    Screenshot shot;
    shot.width = 900;
    shot.height = 500;
    for (int32 y = 0; y < shot.height; ++y)
        for (int32 x = 0; x < shot.width; ++x)
            shot.pixels.push_back(window->native->PresentedPixel(x, y));
    EXPECT_TRUE(SaveScreenshot("rules-editor-name-panel", shot));
    Click(field);
    ASSERT_TRUE(WaitUntil([&] { return window->window->TextEditState() == UIWindow::kTextEditOpen; }));
    for (int32 i = 0; i < 3; ++i)
        textinput::Key(window->native, textinput::kBackSpace);
    textinput::TypeText(window->native, "IV");
    textinput::Key(window->native, textinput::kReturn);
    ASSERT_TRUE(WaitUntil([&] { return window->window->FindViewInLayers("chordpanel") == nullptr; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window->window));
    EXPECT_TRUE(WaitUntil([&] { return editor->NameEntryPanel() == nullptr; })) << "deleted once closed";
    Paint();
    EXPECT_EQ(ChordLabels(), std::vector<std::string>{"IV"});
    EXPECT_STREQ(editor->Current()->start_rules.ItemAt(0)->to, "IV");
}

} // namespace
