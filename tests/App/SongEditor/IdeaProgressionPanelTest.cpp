// The master track's idea panel: the controls each method shows, the option bits, the chord count's
// range from the length to generate, the note of the harmonizing workflows, and a new method rebuilding
// the panel through the song editor's context.
#include "App/SongEditor/IdeaProgressionPanel.h"
#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/UIChordController.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UILabelView.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "SongEditorFixture.h"
#include "support/Screenshots.h"
#include "support/TempFolder.h"
#include "support/UIDriver.h"
#include "support/WaitFor.h"

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using IdeaProgressionPanelTest = SongEditorFixture;

TEST_F(IdeaProgressionPanelTest, EachMethodShowsItsControlsAndTheTempo) {
    song.generateBars = 8;
    song.generateBeatsPerBar = 4;
    for (const int32 method : {0, 2, 4}) {
        song.progressionMethod = method;
        std::unique_ptr<UIView> panel(BuildProgressionIdeaPanel(&song));
        auto* field = dynamic_cast<UIPopupField*>(panel->FindChild("ideamethod"));
        ASSERT_NE(field, nullptr) << method;
        EXPECT_TRUE(field->Menu()->ItemAt(method)->IsMarked()) << method;
        EXPECT_NE(panel->FindChild("ideatempo"), nullptr) << method;
        auto* count = dynamic_cast<SliderControl*>(panel->FindChild("ideachordcount"));
        EXPECT_EQ(count != nullptr, method == 2) << method;
        EXPECT_EQ(panel->FindChild("ideadiversity") != nullptr, method == 2) << method;
        if (method == 4) {
            // Only the method and the tempo.
            for (const char* other : {"ideachordrules", "ideaprogressions", "ideascale", "idearulesrow"})
                EXPECT_EQ(panel->FindChild(other), nullptr) << other;
        }
        if (count != nullptr) {
            // One chord a beat of 8 bars of 4 at most.
            EXPECT_FLOAT_EQ(count->Maximum(), 32.9f);
            EXPECT_FLOAT_EQ(count->Minimum(), 1.0f);
            // Room for "Chord Count: 32" between the end captions "1" and "32".
            panel->CalcSizes();
            EXPECT_GE(count->preferredWidth, 160.0f);
        }
    }
    // Keeping the harmonic rhythm leaves the count to the rhythm.
    song.progressionMethod = 2;
    song.keepHarmonicRhythm = 1;
    std::unique_ptr<UIView> panel(BuildProgressionIdeaPanel(&song));
    EXPECT_FALSE(panel->FindChild("ideachordcount")->IsEnabled());
}

TEST_F(IdeaProgressionPanelTest, TheOptionsToggleTheirBitsAndTheHarmonizingWorkflowsNameTheMelody) {
    song.progressionOptions = 0;
    std::unique_ptr<UIView> panel(BuildProgressionIdeaPanel(&song));
    UIMenu* menu = dynamic_cast<UIPopupField*>(panel->FindChild("ideamethod"))->Menu();
    // Rows: five methods, the separator, the two options.
    UIMenuItem* roman = menu->ItemAt(6);
    ASSERT_STREQ(roman->Label(), "Use roman numerals for chords");
    roman->GetCallback()(roman);
    EXPECT_EQ(song.progressionOptions, IdeaProgressionPanel::kRomanNumerals);
    EXPECT_TRUE(roman->IsMarked());
    menu->ItemAt(7)->GetCallback()(menu->ItemAt(7));
    roman->GetCallback()(roman);
    EXPECT_EQ(song.progressionOptions, IdeaProgressionPanel::kVoiceLeading);
    EXPECT_FALSE(roman->IsMarked());
    // The settings are saved with the composition: each change is a step, repeats merging in the history.
    EXPECT_EQ(steps, std::vector<std::string>(3, IdeaProgressionPanel::kEditedStep));

    song.workflow = 2;
    const std::string melodyName = std::string("'") + song.TrackAt(1)->GetDisplayName().Text() + "'";
    const std::pair<int32, std::string> cases[] = {{song.TrackAt(1)->GetId(), melodyName},
                                                   {9999, "'Invalid!'"}};
    for (const auto& [id, name] : cases) {
        song.melodyTrackId = id;
        std::unique_ptr<UIView> note(BuildProgressionIdeaPanel(&song));
        EXPECT_EQ(note->FindChild("ideamethod"), nullptr);
        auto* text = dynamic_cast<UITextView*>(note->ChildAt(0));
        ASSERT_NE(text, nullptr);
        EXPECT_NE(std::strstr(text->Text(), name.c_str()), nullptr) << text->Text();
    }
    song.workflow = 0;
}

// A menu's choice runs on the thread that pressed the field, while the window paints and a generation
// reads these settings: it changes them only under the views and the composition.
TEST_F(IdeaProgressionPanelTest, AMenuChoiceWaitsForTheViewsAndTheComposition) {
    song.progressionOptions = 0;
    song.progressionMethod = 0;
    std::unique_ptr<UIView> panel(BuildProgressionIdeaPanel(&song));
    UIMenu* menu = dynamic_cast<UIPopupField*>(panel->FindChild("ideamethod"))->Menu();
    for (UIMenuItem* item : {menu->ItemAt(6), menu->ItemAt(2)}) {
        const int32 options = song.progressionOptions;
        const int32 method = song.progressionMethod;
        std::future<void> chosen;
        {
            UIViewLock views(window->window);
            ASSERT_TRUE(views.Held());
            chosen = std::async(std::launch::async, [item] { item->GetCallback()(item); });
            // A choice that ignored the views would be made at once.
            EXPECT_EQ(chosen.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
                << item->Label();
            EXPECT_EQ(song.progressionOptions, options) << item->Label();
            EXPECT_EQ(song.progressionMethod, method) << item->Label();
        }
        chosen.get();
    }
    EXPECT_EQ(song.progressionOptions, IdeaProgressionPanel::kRomanNumerals);
    EXPECT_EQ(song.progressionMethod, 2);
    EXPECT_TRUE(menu->ItemAt(2)->IsMarked());
    EXPECT_FALSE(menu->ItemAt(0)->IsMarked());
}

// The scale field's pick reaches the song editor's context as a message: the generation scale it writes is
// saved with the composition, so it changes under the composition's lock (a save may be reading it) and is
// a step.
TEST_F(IdeaProgressionPanelTest, AScalePickedInTheIdeaColumnWaitsForTheCompositionAndIsAStep) {
    song.progressionMethod = 0;
    song.generationScale.SetByName("Major", 0);
    editor->SetEditMode(4);
    Paint();
    CxMessage chosen(IdeaProgressionPanel::kScaleChanged);
    {
        UIViewLock views(window->window);
        UIView* panel = Row(kMasterTrackRow).ideaPanel;
        ASSERT_NE(panel, nullptr);
        auto* field = dynamic_cast<ScaleController*>(panel->FindChild("ideascale"));
        ASSERT_NE(field, nullptr);
        field->scale.SetByName("Major", 7);
        chosen.AddPointer("scalecontroller", field);
    }
    const size_t steps = StepCount();
    std::future<int32> taken;
    {
        CxAutoLock held(song.GetLock());
        ASSERT_TRUE(held.IsLocked());
        taken = std::async(std::launch::async, [&] { return context.MessageReceived(&chosen); });
        // A pick that ignored the composition's lock would be taken at once.
        EXPECT_EQ(taken.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
        EXPECT_EQ(song.generationScale.Base(), 0);
    }
    EXPECT_EQ(taken.get(), 1);
    EXPECT_EQ(song.generationScale.Base(), 7);
    EXPECT_EQ(StepCount(), steps + 1);
    editor->SetEditMode(0);
    Paint();
}

TEST_F(IdeaProgressionPanelTest, ChordRulesOfferTheLibrarysSetsAndTheTwoSwitches) {
    TempFolder folder;
    std::unique_ptr<ChordRulesDB> rules(CreateRulesLibrary(folder.Path().c_str()));
    song.progressionMethod = 2;
    // A name the library lacks falls back to the default set, which is marked and shown.
    std::snprintf(song.ruleSetName, sizeof song.ruleSetName, "%s", "Gone");
    song.keepHarmonicRhythm = 0;
    std::unique_ptr<UIView> panel(BuildProgressionIdeaPanel(&song, rules.get()));
    auto* field = dynamic_cast<UIPopupField*>(panel->FindChild("ideachordrules"));
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->SecondLabel(), "Chord Rules:");
    EXPECT_STREQ(song.ruleSetName, "Default Major Scale Rules");
    UIMenu* menu = field->Menu();
    const int32 sets = rules->CountRecords();
    ASSERT_GE(sets, 2);
    ASSERT_EQ(menu->CountItems(), sets + 3);
    int32 marked = -1;
    for (int32 i = 0; i < sets; ++i)
        if (menu->ItemAt(i)->IsMarked())
            marked = i;
    ASSERT_GE(marked, 0);
    // Another set moves the mark and the name.
    const int32 other = marked == 0 ? 1 : 0;
    menu->ItemAt(other)->GetCallback()(menu->ItemAt(other));
    EXPECT_STREQ(song.ruleSetName, rules->RuleSetAt(other)->GetName());
    EXPECT_TRUE(menu->ItemAt(other)->IsMarked());
    EXPECT_FALSE(menu->ItemAt(marked)->IsMarked());
    // "Keep harmonic rhythm" toggles; the count slider follows at the next build.
    UIMenuItem* keep = menu->ItemAt(sets + 1);
    ASSERT_STREQ(keep->Label(), "Keep harmonic rhythm");
    keep->GetCallback()(keep);
    EXPECT_EQ(song.keepHarmonicRhythm, 1);
    EXPECT_TRUE(keep->IsMarked());
    EXPECT_TRUE(panel->FindChild("ideachordcount")->IsEnabled());
    EXPECT_EQ(steps, std::vector<std::string>(2, IdeaProgressionPanel::kEditedStep));
}

TEST_F(IdeaProgressionPanelTest, ALongRuleSetNameIsCutBetweenCharacters) {
    TempFolder folder;
    std::unique_ptr<ChordRulesDB> rules(CreateRulesLibrary(folder.Path().c_str()));
    std::string name;
    for (int32 i = 0; i < 100; ++i)
        name += "\xC3\xA9";
    auto* set = new ChordProgressionRule();
    set->SetName(name.c_str());
    rules->StoreRuleSet(set);
    song.progressionMethod = 2;
    std::unique_ptr<UIView> panel(BuildProgressionIdeaPanel(&song, rules.get()));
    UIMenu* menu = dynamic_cast<UIPopupField*>(panel->FindChild("ideachordrules"))->Menu();
    UIMenuItem* item = nullptr;
    for (int32 i = 0; i < menu->CountItems() && item == nullptr; ++i)
        if (menu->ItemAt(i)->Label() != nullptr &&
            std::string(menu->ItemAt(i)->Label()).rfind("\xC3\xA9", 0) == 0)
            item = menu->ItemAt(i);
    ASSERT_NE(item, nullptr);
    item->GetCallback()(item);
    // 127 bytes would end inside the 64th character: 63 whole ones stay.
    EXPECT_EQ(std::string(song.ruleSetName), name.substr(0, 126));
}

TEST_F(IdeaProgressionPanelTest, TheSpecifiedProgressionsAreListedAndRemovedWithTheirItems) {
    for (const char* name : {"One", "Two", "Three"}) {
        ChordProgression* progression = ChordProgression::CopyFrom(nullptr);
        progression->name = name;
        song.progressionList.AddItem(progression);
    }
    for (const int32 method : {0, 2, 4}) {
        song.progressionMethod = method;
        std::unique_ptr<UIView> panel(BuildProgressionIdeaPanel(&song));
        EXPECT_EQ(panel->FindChild("ideaprogressionlist"), nullptr) << method;
    }
    song.progressionMethod = 3;
    std::unique_ptr<UIView> panel(BuildProgressionIdeaPanel(&song));
    auto* list = dynamic_cast<UIListView*>(panel->FindChild("ideaprogressionlist"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->CountItems(), 3);
    auto* remove = dynamic_cast<UIControl*>(panel->FindChild("removei"));
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->IsEnabled());
    list->SelectIndex(0);
    list->SelectItem(list->ItemAt(2), true, true, false);
    list->FlushNotification();
    EXPECT_TRUE(remove->IsEnabled());
    remove->Invoke();
    ASSERT_EQ(song.progressionList.CountItems(), 1);
    EXPECT_STREQ(song.progressionList.ItemAt(0)->GetName(), "Two");
    EXPECT_EQ(list->CountItems(), 1);
    EXPECT_FALSE(remove->IsEnabled());

    // "Add Selection": copies of the browser's selected progressions join, the list's selection stays.
    std::vector<std::string> alerts;
    context.alert = [&](const char* text) { alerts.emplace_back(text); };
    std::vector<const ChordProgression*> selected;
    SongEditorSettings::Get().progressionSelection = [&](int32 n) -> const ChordProgression* {
        return n < int32(selected.size()) ? selected[size_t(n)] : nullptr;
    };
    auto* add = dynamic_cast<UIControl*>(panel->FindChild("addi"));
    ASSERT_NE(add, nullptr);
    add->Invoke();
    EXPECT_EQ(alerts, std::vector<std::string>{IdeaProgressionPanel::kNoSelection});
    EXPECT_EQ(song.progressionList.CountItems(), 1);
    std::unique_ptr<ChordProgression> blues(ChordProgression::CopyFrom(nullptr));
    blues->name = "Blues";
    blues->AddChord(Chord());
    std::unique_ptr<ChordProgression> pop(ChordProgression::CopyFrom(nullptr));
    pop->name = "Pop";
    selected = {blues.get(), pop.get()};
    list->SelectIndex(0);
    add->Invoke();
    ASSERT_EQ(song.progressionList.CountItems(), 3);
    EXPECT_STREQ(song.progressionList.ItemAt(1)->GetName(), "Blues");
    EXPECT_NE(song.progressionList.ItemAt(1), blues.get());
    EXPECT_EQ(song.progressionList.ItemAt(1)->CountChords(), 1);
    EXPECT_EQ(list->CountItems(), 3);
    EXPECT_EQ(list->CurrentSelection(0), 0);
    EXPECT_EQ(list->CurrentSelection(1), -1);
    SongEditorSettings::Get().progressionSelection = nullptr;
}

TEST_F(IdeaProgressionPanelTest, ANewMethodRebuildsThePanelInTheMasterTracksIdeaColumn) {
    song.progressionMethod = 0;
    editor->SetEditMode(4);
    Paint();
    const SongEditorRow& master = Row(kMasterTrackRow);
    ASSERT_NE(master.ideaPanel, nullptr);
    EXPECT_GE(master.height, int32(master.ideaPanel->preferredHeight + 12.0f) - 1);
    auto* field = dynamic_cast<UIPopupField*>(master.ideaPanel->FindChild("ideamethod"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(master.ideaPanel->FindChild("ideachordcount"), nullptr);
    UIMenuItem* rules = field->Menu()->ItemAt(2);
    rules->GetCallback()(rules);
    EXPECT_EQ(song.progressionMethod, 2);
    EXPECT_TRUE(WaitFor([&] {
        if (!window->window->LockViews())
            return false;
        const SongEditorRow* row = editor->FindRow(kMasterTrackRow);
        const bool rebuilt = row != nullptr && row->ideaPanel != nullptr &&
                             row->ideaPanel->FindChild("ideachordcount") != nullptr;
        window->window->UnlockViews();
        return rebuilt;
    }));
    Paint();
    // The rule method's sliders stay inside the row.
    Screenshot shot;
    shot.pixels = window->native->PresentedImage(&shot.width, &shot.height);
    ASSERT_TRUE(SaveScreenshot("idea-progression-panel", shot));
    const SongEditorRow& rebuilt = Row(kMasterTrackRow);
    for (const char* name : {"ideachordcount", "ideadiversity", "ideatempo"})
        EXPECT_LE(rebuilt.ideaPanel->FindChild(name)->Frame().bottom,
                  editor->Frame().top + float(rebuilt.y + rebuilt.height))
            << name;
    editor->SetEditMode(0);
    Paint();
    EXPECT_EQ(Row(kMasterTrackRow).ideaPanel, nullptr);
}

} // namespace

namespace {

// The scale field of the scale methods: an unusable scale gives way to the composition's, the labels line
// up, and only the panel's own field sets the generation scale.
TEST_F(IdeaProgressionPanelTest, TheScaleMethodsShowTheGenerationScale) {
    song.GetRoot()->scale.SetByName("Minor", 2);
    for (const int32 method : {0, 1, 2, 3}) {
        song.progressionMethod = method;
        song.generationScale = Scale();
        std::unique_ptr<UIView> panel(BuildProgressionIdeaPanel(&song));
        auto* field = dynamic_cast<ScaleController*>(panel->FindChild("ideascale"));
        ASSERT_EQ(field != nullptr, method <= 2) << method;
        if (field == nullptr)
            continue;
        EXPECT_STREQ(song.generationScale.name, song.GetRoot()->scale.name) << method;
        EXPECT_EQ(song.generationScale.Base(), 2) << method;
        EXPECT_STREQ(field->scale.name, song.GetRoot()->scale.name) << method;
        auto* scaleLabel = dynamic_cast<UILabelView*>(field->Parent());
        auto* tempoLabel = dynamic_cast<UILabelView*>(panel->FindChild("ideatempo")->Parent());
        ASSERT_TRUE(scaleLabel != nullptr && tempoLabel != nullptr);
        EXPECT_GT(scaleLabel->RequestedLabelWidth(), 60.0f);
        EXPECT_EQ(scaleLabel->RequestedLabelWidth(), tempoLabel->RequestedLabelWidth());
    }
    song.progressionMethod = 0;
    std::unique_ptr<UIView> panel(BuildProgressionIdeaPanel(&song));
    auto* field = dynamic_cast<ScaleController*>(panel->FindChild("ideascale"));
    ASSERT_NE(field, nullptr);
    field->scale.SetByName("Major", 7);
    CxMessage chosen(IdeaProgressionPanel::kScaleChanged);
    chosen.AddPointer("scalecontroller", field);
    EXPECT_TRUE(IdeaProgressionPanel::TakeScale(&song, panel.get(), chosen));
    EXPECT_EQ(song.generationScale.Base(), 7);
    // A field of an earlier panel, or another code, changes nothing.
    ScaleController stale(ScaleController::kCompact | ScaleController::kNoKeyboard,
                          IdeaProgressionPanel::kScaleChanged, 0, nullptr, nullptr);
    stale.SetName("ideascale");
    stale.scale.SetByName("Major", 3);
    CxMessage old(IdeaProgressionPanel::kScaleChanged);
    old.AddPointer("scalecontroller", &stale);
    EXPECT_FALSE(IdeaProgressionPanel::TakeScale(&song, panel.get(), old));
    CxMessage other(FourCC("xxxx"));
    other.AddPointer("scalecontroller", field);
    EXPECT_FALSE(IdeaProgressionPanel::TakeScale(&song, panel.get(), other));
    EXPECT_EQ(song.generationScale.Base(), 7);
}

} // namespace

// In the idea column the scale field is the compact picker: a click on its scale opens the library's
// scales and one on its base note the notes; each pick becomes the generation scale as a step. It has no
// preview toggle.
TEST_F(IdeaProgressionPanelTest, TheScaleFieldsMenusSetTheGenerationScale) {
    song.progressionMethod = 0;
    song.generationScale.SetByName("Major", 0);
    editor->SetEditMode(4);
    Paint();
    // The field is looked up afresh each time: a step may rebuild the panel.
    const auto field = [&]() -> ScaleController* {
        const SongEditorRow* master = editor->FindRow(kMasterTrackRow);
        UIView* view = master != nullptr && master->ideaPanel != nullptr
                           ? master->ideaPanel->FindChild("ideascale")
                           : nullptr;
        return dynamic_cast<ScaleController*>(view);
    };
    ASSERT_TRUE(window->window->LockViews());
    ScaleController* shown = field();
    const bool full = shown != nullptr && shown->ScalePopup() != nullptr;
    const bool noPreview = full && shown->PreviewButton() == nullptr && shown->Keyboard() == nullptr;
    window->window->UnlockViews();
    ASSERT_TRUE(full) << "the field is the scale picker";
    EXPECT_TRUE(noPreview);
    const auto pick = [&](bool base, const char* item) {
        ASSERT_TRUE(window->window->LockViews());
        ScaleController* picker = field();
        UIView* part = picker == nullptr ? nullptr
                       : base            ? static_cast<UIView*>(picker->BaseSelector())
                                         : static_cast<UIView*>(picker->ScalePopup());
        const bool placed = part != nullptr && part->Frame().Width() > 0;
        const CxPoint at = placed ? part->Frame().Center() : CxPoint();
        window->window->UnlockViews();
        ASSERT_TRUE(placed);
        ASSERT_NE(PressForMenu(at), nullptr);
        ASSERT_TRUE(UIDriver::ChooseMenuItem(item));
        ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 0; }));
    };
    const auto generation = [&] {
        UIViewLock views(window->window);
        CxLockGuard hold(song.GetLock());
        return std::make_pair(std::string(song.generationScale.name), int32(song.generationScale.Base()));
    };
    ASSERT_NO_FATAL_FAILURE(pick(false, "Minor"));
    EXPECT_TRUE(WaitFor([&] { return generation() == std::make_pair(std::string("Minor"), int32(0)); }));
    ASSERT_NO_FATAL_FAILURE(pick(true, "D"));
    EXPECT_TRUE(WaitFor([&] { return generation() == std::make_pair(std::string("Minor"), int32(2)); }));
    EXPECT_TRUE(WaitFor([&] { return StepCount() >= 2; }));
    editor->SetEditMode(0);
    Paint();
}

// The settings' master track height reaches the open editor; in the idea tool it waits for the return.
TEST_F(IdeaProgressionPanelTest, TheSettingsMasterTrackHeightAppliesAtOnce) {
    editor->SetMasterTrackHeight(90);
    Paint();
    EXPECT_EQ(Row(kMasterTrackRow).height, 90);
    // Never below a chord line and a text line.
    editor->SetMasterTrackHeight(1);
    Paint();
    const int32 least = Row(kMasterTrackRow).height;
    EXPECT_GT(least, 1);
    EXPECT_LT(least, 90);
    editor->SetEditMode(4);
    Paint();
    const int32 panel = Row(kMasterTrackRow).height;
    editor->SetMasterTrackHeight(95);
    Paint();
    EXPECT_EQ(Row(kMasterTrackRow).height, panel);
    editor->SetEditMode(0);
    Paint();
    EXPECT_EQ(Row(kMasterTrackRow).height, 95);
}
