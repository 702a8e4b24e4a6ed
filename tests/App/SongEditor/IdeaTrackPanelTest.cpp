// A track's idea panel and the melody track's harmonization options: the arrangement choices by phrase
// count, the pooled lists and their removal, the harmonization lines by method, and the panels placed on
// the scrolling track rows without painting over the fixed rows.
#include "App/SongEditor/IdeaTrackPanel.h"
#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/UIUniversalController.h"
#include "App/SongEditor/IdeaProgressionPanel.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Core/VariationLibraryLookup.h"
#include "BaseClasses/Generators/RodaveVariruv.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/ScriptDB.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Tracks/Track.h"
#include "BaseClasses/Variations/VariationRegistry.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UILabelView.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextListItem.h"
#include "SongEditorFixture.h"
#include "support/ReceivedMessages.h"
#include "support/TempFolder.h"
#include "support/UIDriver.h"
#include "support/WaitFor.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using IdeaTrackPanelTest = SongEditorFixture;

std::vector<std::string> Labels(UIUniversalController* control) {
    std::vector<std::string> labels;
    for (int32 i = 0; i < control->CountChoices(); ++i)
        labels.emplace_back(control->ChoiceAt(i)->label.Text());
    return labels;
}

TEST(IdeaTrackPanelChoices, ArrangementChoicesFollowThePhraseCount) {
    UIUniversalController control(UIUniversalController::kKindOneValue, 0x202);
    for (const int32 count : {0, 1}) {
        IdeaTrackPanel::FillArrangementChoices(&control, count, true);
        EXPECT_EQ(Labels(&control), (std::vector<std::string>{"A...", "Random Preset", "Random Order"}))
            << count;
    }
    IdeaTrackPanel::FillArrangementChoices(&control, 2, true);
    const std::vector<std::string> two = Labels(&control);
    ASSERT_EQ(two.size(), 12u);
    EXPECT_EQ(two.front(), "AB...");
    EXPECT_EQ(two[9], "ABB...");
    EXPECT_EQ(control.LabelOfValue(-2), std::string("Random Order"));
    IdeaTrackPanel::FillArrangementChoices(&control, 9, true);
    EXPECT_EQ(Labels(&control), std::vector<std::string>{"(No Arrangement)"});
    IdeaTrackPanel::FillArrangementChoices(&control, 4, false);
    EXPECT_EQ(control.CountChoices(), 11);

    char text[32];
    IdeaTrackPanel::ItemText("Riff", 1000, text, sizeof text);
    EXPECT_STREQ(text, "Riff (3)");

    // A pooled phrase without length: "genlength" bars of the composition, beats from 100, else a bar.
    struct Length {
        int32 genLength, beatsPerBar, ticks;
    };
    for (const Length l : {Length{2, 3, 1536}, Length{104, 3, 1024}, Length{0, 4, 1024}, Length{-3, 3, 1024},
                           Length{1, 4, 1024}})
        EXPECT_EQ(IdeaTrackPanel::DefaultPhraseLength(l.genLength, l.beatsPerBar), l.ticks)
            << l.genLength << " in " << l.beatsPerBar;
}

TEST_F(IdeaTrackPanelTest, PhraseCountResetsTheArrangementAndRemovalSelectsTheNextItem) {
    Track* track = song.TrackAt(0);
    track->idea.phrasesToUse = 4;
    track->idea.arrangement = 5;
    for (int32 i = 0; i < 5; ++i) {
        auto* phrase = tracktest::ChordPhrase(2);
        phrase->Definition()->name = ("P" + std::to_string(i)).c_str();
        phrase->length = 1000;
        track->idea.possiblePhrases.AddItem(phrase);
    }
    std::unique_ptr<UIView> panel(BuildTrackIdeaPanel(track));
    auto* count = dynamic_cast<UIUniversalController*>(panel->FindChild("ideaphrasecount"));
    auto* arrangement = dynamic_cast<UIUniversalController*>(panel->FindChild("ideaarrangement"));
    ASSERT_NE(count, nullptr);
    ASSERT_NE(arrangement, nullptr);
    EXPECT_EQ(arrangement->GetValue(), 5);
    count->SelectChoice(2); // "2"
    EXPECT_EQ(track->idea.phrasesToUse, 2);
    EXPECT_EQ(track->idea.arrangement, 0);
    EXPECT_EQ(arrangement->GetValue(), 0);
    EXPECT_EQ(arrangement->CountChoices(), 12);

    auto* list = dynamic_cast<UIListView*>(panel->FindChild("ideaphrases"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->CountItems(), 5);
    EXPECT_STREQ(static_cast<UITextListItem*>(list->ItemAt(0))->Text(), "P0 (3)");
    // The phrase column comes first.
    auto* remove = dynamic_cast<UIControl*>(panel->FindChild("removei"));
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->IsEnabled());
    // The last two of five, both selected: the new last item is selected.
    list->SelectIndex(3);
    list->SelectItem(list->ItemAt(4), true, true, false);
    remove->Invoke();
    ASSERT_EQ(track->idea.possiblePhrases.CountItems(), 3);
    EXPECT_EQ(list->CountItems(), 3);
    EXPECT_EQ(list->CurrentSelection(0), 2);
    EXPECT_TRUE(remove->IsEnabled());
    list->SelectAll();
    remove->Invoke();
    EXPECT_EQ(track->idea.possiblePhrases.CountItems(), 0);
    EXPECT_FALSE(remove->IsEnabled());
}

// The idea settings are saved with the composition: every change the panels make is a history step, the
// settings menu's commands under their own names; a copy changes nothing.
// A choice runs on the thread that pressed its pop-up, while the window paints the panel and a
// generation reads the track's settings: the phrase count and the arrangement choices it rebuilds change
// only under the views and the composition.
TEST_F(IdeaTrackPanelTest, AChoiceWaitsForTheViewsAndTheComposition) {
    Track* track = song.TrackAt(0);
    track->idea.phrasesToUse = 4;
    track->idea.arrangement = 5;
    std::unique_ptr<UIView> panel(BuildTrackIdeaPanel(track));
    auto* count = dynamic_cast<UIUniversalController*>(panel->FindChild("ideaphrasecount"));
    auto* magnet = dynamic_cast<UIUniversalController*>(panel->FindChild("ideamagnet"));
    auto* arrangement = dynamic_cast<UIUniversalController*>(panel->FindChild("ideaarrangement"));
    ASSERT_NE(count, nullptr);
    ASSERT_NE(magnet, nullptr);
    ASSERT_NE(arrangement, nullptr);
    for (auto [control, index] : {std::pair{count, 2}, std::pair{magnet, 1}}) {
        const int32 phrases = track->idea.phrasesToUse;
        const int32 forms = arrangement->CountChoices();
        std::future<void> chosen;
        {
            UIViewLock views(window->window);
            ASSERT_TRUE(views.Held());
            chosen = std::async(std::launch::async,
                                [control = control, index = index] { control->SelectChoice(index); });
            // A choice that ignored the views would be made at once.
            EXPECT_EQ(chosen.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
                << control->Name();
            EXPECT_EQ(track->idea.phrasesToUse, phrases);
            EXPECT_EQ(track->idea.magnet, 0);
            EXPECT_EQ(arrangement->CountChoices(), forms);
        }
        chosen.get();
    }
    EXPECT_EQ(track->idea.phrasesToUse, 2);
    EXPECT_EQ(track->idea.arrangement, 0);
    EXPECT_EQ(track->idea.magnet, 1);
    // Ten forms of two phrases and the two random choices.
    EXPECT_EQ(arrangement->CountChoices(), 12);
}

TEST_F(IdeaTrackPanelTest, EveryChangeOfTheSettingsIsAHistoryStep) {
    Track* track = song.TrackAt(0);
    track->idea.phrasesToUse = 2;
    for (int32 i = 0; i < 2; ++i)
        track->idea.possiblePhrases.AddItem(tracktest::ChordPhrase(2));
    std::unique_ptr<UIView> panel(BuildTrackIdeaPanel(track));
    std::unique_ptr<UIView> harmonization(BuildTrackHarmonizationPanel(track, &song, nullptr));
    const auto control = [](UIView* in, const char* name) {
        return dynamic_cast<UIUniversalController*>(in->FindChild(name));
    };
    for (const char* name : {"ideaphrasecount", "ideaarrangement", "ideamagnet"}) {
        ASSERT_NE(control(panel.get(), name), nullptr) << name;
        control(panel.get(), name)->SelectChoice(1);
    }
    ASSERT_NE(control(harmonization.get(), "harmchange"), nullptr);
    control(harmonization.get(), "harmchange")->SelectChoice(2);
    EXPECT_EQ(track->idea.chordChange, 2);
    auto* lock = dynamic_cast<UIControl*>(panel->FindChild("idealock"));
    ASSERT_NE(lock, nullptr);
    lock->SetValue(1);
    lock->Invoke();
    EXPECT_EQ(track->idea.lockToScale, 1);
    auto* list = dynamic_cast<UIListView*>(panel->FindChild("ideaphrases"));
    auto* remove = dynamic_cast<UIControl*>(panel->FindChild("removei"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(remove, nullptr);
    list->SelectIndex(0);
    remove->Invoke();
    EXPECT_EQ(track->idea.possiblePhrases.CountItems(), 1);
    EXPECT_EQ(steps, std::vector<std::string>(6, IdeaTrackPanel::kEditedStep));

    steps.clear();
    UIMenu menu;
    IdeaTrackPanel::FillSettingsMenu(&menu, track);
    for (const char* item :
         {"Copy Track Idea Settings", "Paste Track Idea Settings", "Clear Track Idea Settings"}) {
        UIMenuItem* entry = menu.FindItem(item);
        ASSERT_NE(entry, nullptr) << item;
        entry->GetCallback()(entry);
    }
    EXPECT_EQ(track->idea.possiblePhrases.CountItems(), 0);
    EXPECT_EQ(steps, (std::vector<std::string>{"Track idea settings pasted", "Track idea settings cleared"}));
}

TEST_F(IdeaTrackPanelTest, TheVariationsPerPhraseSliderHasRoomForItsNameAndValue) {
    Track* track = song.TrackAt(0);
    track->idea.variationsPerPhrase = 1.5f;
    std::unique_ptr<UIView> panel(BuildTrackIdeaPanel(track));
    auto* slider = dynamic_cast<SliderControl*>(panel->FindChild("ideapervariation"));
    ASSERT_NE(slider, nullptr);
    EXPECT_STREQ(slider->MainDisplayText().Text(), "Variations/Phrase: 1.5");
    panel->CalcSizes();
    // The bar holds its end captions in boxes of their own beside that text, whatever room the row leaves.
    int32 text = 0, low = 0, high = 0;
    CxFontEngine::Instance()->StringWidth("Variations/Phrase: 1.5", &text, nullptr, nullptr);
    CxFontEngine::Instance()->StringWidth("0", &low, nullptr, nullptr);
    CxFontEngine::Instance()->StringWidth("4", &high, nullptr, nullptr);
    EXPECT_GE(slider->preferredWidth, float(text + low + high) + 24) << text;
    EXPECT_EQ(slider->minWidth, slider->preferredWidth);
}

// The pools take the browsers' selections by "Add Selection" and the library's items by drops.
TEST_F(IdeaTrackPanelTest, LibraryItemsJoinThePoolsByAddSelectionAndByDrops) {
    std::vector<std::string> alerts;
    context.alert = [&](const char* text) { alerts.emplace_back(text); };
    std::vector<const PhraseDefinition*> phrases, rhythms;
    SongEditorSettings& settings = SongEditorSettings::Get();
    settings.librarySelection = [&](int32 library, int32 n) -> const PhraseDefinition* {
        const auto& chosen = library == 0 ? phrases : rhythms;
        return n < int32(chosen.size()) ? chosen[size_t(n)] : nullptr;
    };
    // The length of generated phrases as the phrase browser's selector has just set it.
    ModelSettings::Set(ModelSetting::kGenLength, 2);
    song.GetRoot()->beatsPerBar = 3;
    auto named = [](const char* name, int32 length) {
        auto definition = std::make_unique<PhraseDefinition>();
        const std::unique_ptr<Phrase> chord(tracktest::ChordPhrase(1));
        definition->CopyFrom(chord->definition, false);
        definition->name = name;
        definition->length = length;
        return definition;
    };
    const std::unique_ptr<PhraseDefinition> riff = named("Riff", 0), hook = named("Hook", 1000),
                                            morph = named("Rodave Variruv", 1024);
    Track* track = song.TrackAt(0);
    std::unique_ptr<UIView> panel(BuildTrackIdeaPanel(track));
    auto column = [&](const char* listName) {
        UIView* view = panel->FindChild(listName);
        while (view != nullptr && std::string(view->Name()) != "ideacolumn")
            view = view->Parent();
        return view;
    };
    auto* list = dynamic_cast<UIListView*>(panel->FindChild("ideaphrases"));
    auto* add = dynamic_cast<UIControl*>(column("ideaphrases")->FindChild("addi"));
    auto* remove = dynamic_cast<UIControl*>(column("ideaphrases")->FindChild("removei"));
    ASSERT_TRUE(list != nullptr && add != nullptr && remove != nullptr);
    auto texts = [](UIListView* shown) {
        std::vector<std::string> out;
        for (int32 i = 0; i < shown->CountItems(); ++i)
            out.emplace_back(static_cast<UITextListItem*>(shown->ItemAt(i))->Text());
        return out;
    };

    // Nothing selected in the browser.
    EXPECT_TRUE(add->IsEnabled());
    add->Invoke();
    EXPECT_EQ(alerts, std::vector<std::string>{IdeaTrackPanel::kNoPhraseSelection});
    EXPECT_EQ(list->CountItems(), 0);

    // Two selected: both join, the one without length two bars of 3/4 long, both selected.
    phrases = {riff.get(), hook.get()};
    add->Invoke();
    EXPECT_EQ(texts(list), (std::vector<std::string>{"Riff (6)", "Hook (3)"}));
    ASSERT_EQ(track->idea.possiblePhrases.CountItems(), 2);
    EXPECT_EQ(track->idea.possiblePhrases.ItemAt(0)->length, 1536);
    EXPECT_EQ(track->idea.possiblePhrases.ItemAt(0)->track, track);
    EXPECT_EQ(list->CurrentSelection(0), 0);
    EXPECT_EQ(list->CurrentSelection(1), 1);
    EXPECT_TRUE(remove->IsEnabled());
    // The morph stops the adding, after what came before it.
    phrases = {hook.get(), morph.get(), riff.get()};
    alerts.clear();
    add->Invoke();
    EXPECT_EQ(alerts, std::vector<std::string>{IdeaTrackPanel::kRodaveNotHere});
    EXPECT_EQ(track->idea.possiblePhrases.CountItems(), 3);

    // Dropped: the phrase joins and is the one selected; a drop without its phrase does nothing.
    CxMessage drop(FourCC("DRph"));
    drop.AddPointer("phrase", riff.get());
    list->MessageDropped(CxPoint(5, 5), &drop);
    EXPECT_EQ(track->idea.possiblePhrases.CountItems(), 4);
    EXPECT_EQ(list->CurrentSelection(0), 3);
    EXPECT_EQ(list->CurrentSelection(1), -1);
    CxMessage empty(FourCC("DRph"));
    list->MessageDropped(CxPoint(5, 5), &empty);
    EXPECT_EQ(track->idea.possiblePhrases.CountItems(), 4);
    // A library phrase renamed by the musician still morphs: it is refused by its generator.
    const std::unique_ptr<PhraseDefinition> renamed = named("Slow Change", 1024);
    renamed->generator = std::make_unique<GeneratorDescriptor>();
    DefinePhraseMorpher(*renamed->generator);
    alerts.clear();
    CxMessage dropMorph(FourCC("DRph"));
    dropMorph.AddPointer("phrase", renamed.get());
    list->MessageDropped(CxPoint(5, 5), &dropMorph);
    EXPECT_EQ(alerts, std::vector<std::string>{IdeaTrackPanel::kRodaveNotHere});
    EXPECT_EQ(track->idea.possiblePhrases.CountItems(), 4);

    // Rhythm patterns: the rhythm browser's selection, and drops, as copies of the definitions.
    auto* rhythmList = dynamic_cast<UIListView*>(panel->FindChild("idearhythms"));
    auto* addRhythm = dynamic_cast<UIControl*>(column("idearhythms")->FindChild("addi"));
    ASSERT_TRUE(rhythmList != nullptr && addRhythm != nullptr);
    alerts.clear();
    addRhythm->Invoke();
    EXPECT_EQ(alerts, std::vector<std::string>{IdeaTrackPanel::kNoRhythmSelection});
    rhythms = {hook.get()};
    addRhythm->Invoke();
    rhythmList->MessageDropped(CxPoint(5, 5), &drop);
    EXPECT_EQ(texts(rhythmList), (std::vector<std::string>{"Hook (3)", "Riff (0)"}));
    ASSERT_EQ(track->idea.rhythmPatterns.CountItems(), 2);
    EXPECT_NE(track->idea.rhythmPatterns.ItemAt(0), hook.get());

    // A variation dropped on its list joins as a copy.
    GeneratorDescriptor variation;
    variation.name = "Humanize";
    CxMessage dropVariation(FourCC("DRmo"));
    dropVariation.AddPointer("modificator", &variation);
    auto* variationList = dynamic_cast<UIListView*>(panel->FindChild("ideavariations"));
    ASSERT_NE(variationList, nullptr);
    variationList->MessageDropped(CxPoint(5, 5), &dropVariation);
    ASSERT_EQ(track->idea.possibleVariations.CountItems(), 1);
    EXPECT_STREQ(track->idea.possibleVariations.ItemAt(0)->GetName(), "Humanize");
    EXPECT_NE(track->idea.possibleVariations.ItemAt(0), &variation);
    EXPECT_EQ(texts(variationList), std::vector<std::string>{"Humanize"});

    settings.librarySelection = nullptr;
}

// Library items dropped on the song editor over an idea panel go to the panel, not to the rows under it.
TEST_F(IdeaTrackPanelTest, TheVariationMenuOffersThePhraseVariationsAndAddsACopy) {
    VariationRegistry registry;
    for (const auto& [name, flags] :
         std::vector<std::pair<const char*, uint32>>{{"Swing", 0},
                                                     {"Track Only", GeneratorDescriptor::kTracksOnly},
                                                     {"Audio Gain", GeneratorDescriptor::kAudioTracksOnly},
                                                     {"Humanize", 0}}) {
        auto variation = std::make_unique<GeneratorDescriptor>();
        variation->name.SetTo(name);
        variation->flags = flags;
        registry.AddVariation(std::move(variation));
    }
    ScriptDB library("/nonexistent", registry);
    gScriptDB = &library;
    VariationLibraryLookup* before = VariationLibraryLookup::Current();
    VariationLibraryLookup::SetCurrent(&library);
    Track* track = song.TrackAt(0);
    std::unique_ptr<UIView> panel(BuildTrackIdeaPanel(track));
    auto* add = dynamic_cast<UIPopupField*>(panel->FindChild("addTC"));
    ASSERT_NE(add, nullptr);
    std::vector<std::string> labels;
    for (int32 i = 0; i < add->Menu()->CountItems(); ++i)
        labels.emplace_back(add->Menu()->ItemAt(i)->Label());
    EXPECT_EQ(labels, (std::vector<std::string>{"Swing", "Humanize"}));
    UIMenuItem* humanize = add->Menu()->ItemAt(1);
    humanize->GetCallback()(humanize);
    ASSERT_EQ(track->idea.possibleVariations.CountItems(), 1);
    EXPECT_STREQ(track->idea.possibleVariations.ItemAt(0)->GetName(), "Humanize");
    // The track's copy is its own.
    const GeneratorDescriptor* prototype = nullptr;
    ASSERT_EQ(library.CreateScriptVariation("Humanize", &prototype), 0);
    EXPECT_NE(track->idea.possibleVariations.ItemAt(0), prototype);
    auto* list = dynamic_cast<UIListView*>(panel->FindChild("ideavariations"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->CountItems(), 1);
    // A name the library lacks adds nothing.
    EXPECT_EQ(IdeaTrackPanel::AddLibraryVariation(track, "Gone"), nullptr);
    VariationLibraryLookup::SetCurrent(before);
    gScriptDB = nullptr;
}

// A taking-part track's idea row grows to its panel's preferred height, keeps that height as its own and
// keeps it through a relayout (a wheel zoom), so the panel is never cut; a track left out keeps its
// 19-pixel row through it too.
TEST_F(IdeaTrackPanelTest, ATakingPartRowKeepsTheHeightItsPanelNeedsThroughARelayout) {
    Track* track = song.TrackAt(0);
    Edit([&] {
        for (int32 i = 0; i < song.CountTracks(); ++i) {
            song.TrackAt(i)->idea.rowHeight = 64;
            song.TrackAt(i)->idea.generationEnabled = i == 0 ? 1 : 0;
        }
    });
    editor->SetEditMode(4);
    Paint();
    int32 wanted = 0;
    {
        UIViewLock views(window->window);
        ASSERT_NE(TrackRow(0).ideaPanel, nullptr);
        wanted = int32(TrackRow(0).ideaPanel->preferredHeight + 12.0f);
    }
    ASSERT_GT(wanted, 64);
    EXPECT_EQ(TrackRow(0).height, wanted);
    EXPECT_EQ(track->idea.rowHeight, wanted);
    // A track left out has a row of 19 pixels.
    EXPECT_EQ(TrackRow(1).height, 19);
    Wheel(float(editor->HeaderWidth() + 40), float(Row(kRulerRow).y + 2), 1, kNativeControl);
    Paint();
    EXPECT_EQ(TrackRow(0).height, wanted);
    EXPECT_EQ(TrackRow(1).height, 19);
    // So does the relayout a track's changed properties bring.
    editor->Relayout();
    Paint();
    EXPECT_EQ(TrackRow(0).height, wanted);
    EXPECT_EQ(TrackRow(1).height, 19);
    editor->SetEditMode(0);
}

TEST_F(IdeaTrackPanelTest, DropsOnTheEditorOverAPanelReachThePanel) {
    for (int32 i = 0; i < 3; ++i)
        song.TrackAt(i)->idea.rowHeight = 300;
    song.progressionMethod = 0;
    editor->SetEditMode(4);
    Paint();
    Track* track = song.TrackAt(0);
    const int32 phrasesBefore = track->TrackPhraseCount();
    auto* list = TrackRow(0).ideaPanel != nullptr ? TrackRow(0).ideaPanel->FindChild("ideaphrases") : nullptr;
    ASSERT_NE(list, nullptr);
    const CxRect frame = list->Frame();
    const std::unique_ptr<Phrase> chord(tracktest::ChordPhrase(1));
    CxMessage drop(FourCC("DRph"));
    drop.AddPointer("phrase", &chord->definition);
    drop.AddPoint("drop_point", CxPoint(frame.left + 20, frame.top + 10));
    // Under the view lock, as the main window drops: no paint places the panels meanwhile.
    ASSERT_TRUE(window->window->LockViews());
    EXPECT_TRUE(editor->HandleDrop(&drop));
    window->window->UnlockViews();
    EXPECT_EQ(track->idea.possiblePhrases.CountItems(), 1);
    EXPECT_EQ(track->TrackPhraseCount(), phrasesBefore);

    // A scale dropped on the master track's scale field becomes the generation scale.
    UIView* field = Row(kMasterTrackRow).ideaPanel->FindChild("ideascale");
    ASSERT_NE(field, nullptr);
    Scale dropped;
    dropped.SetByName("Major", 5);
    CxMessage scale(FourCC("DRsc"));
    scale.AddPointer("scale", &dropped);
    const CxRect at = field->Frame();
    scale.AddPoint("drop_point", CxPoint(at.left + 5, at.top + 5));
    ASSERT_TRUE(window->window->LockViews());
    EXPECT_TRUE(editor->HandleDrop(&scale));
    window->window->UnlockViews();
    // Taken on the looper under the views.
    EXPECT_TRUE(WaitFor([&] {
        UIViewLock views(window->window);
        return song.generationScale.Base() == 5;
    }));
    editor->SetEditMode(0);
}

// A browser's context that keeps the 'Open' requests it is sent.
class BrowserStandIn : public Context {
public:
    explicit BrowserStandIn(const char* name) : Context(name, nullptr) {}
    ~BrowserStandIn() override { StopDeliveries(); }
    int32 MessageReceived(CxMessage* message) override {
        if (message->what == FourCC("Open")) {
            std::lock_guard<std::mutex> hold(lock);
            buttons.push_back(message->GetInt32("buttons"));
            changed.notify_all();
        }
        return 1;
    }
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(10), [&] { return buttons.size() >= count; });
    }
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int32> buttons;
};

TEST_F(IdeaTrackPanelTest, APressBelowAListsItemsOpensItsBrowser) {
    BrowserStandIn rhythms("RhythmDB");
    std::unique_ptr<UIView> panel(BuildTrackIdeaPanel(song.TrackAt(0)));
    auto* list = dynamic_cast<UIListView*>(panel->FindChild("idearhythms"));
    ASSERT_NE(list, nullptr);
    IdeaTrackPanel::RemoveFollowsSelection(list, UIListView::kEventSelected, 0);
    IdeaTrackPanel::RemoveFollowsSelection(list, UIListView::kEventEmptyPress, -1);
    ASSERT_TRUE(rhythms.WaitFor(1));
    EXPECT_EQ(rhythms.buttons, std::vector<int32>{2});
    EXPECT_STREQ(IdeaTrackPanel::LibraryOfList("ideaphrases"), "PhraseDB");
    EXPECT_STREQ(IdeaTrackPanel::LibraryOfList("ideavariations"), "VariationDB");
    EXPECT_STREQ(IdeaTrackPanel::LibraryOfList("ideaprogressionlist"), "ProgressionDB");
    EXPECT_EQ(IdeaTrackPanel::LibraryOfList("somethingelse"), nullptr);
}

TEST_F(IdeaTrackPanelTest, APossiblePhraseGoesToThePhraseGeneratorInspectorWhenPickedThere) {
    Track* track = song.TrackAt(0);
    track->idea.rowHeight = 300;
    for (int32 i = 0; i < 2; ++i) {
        Phrase* phrase = tracktest::ChordPhrase(1);
        phrase->track = track;
        track->idea.possiblePhrases.AddItem(phrase);
    }
    ReceivedMessages::Instance().Clear();
    Context inspector("IdeaPhraseGen");
    inspector.handler = &ReceivedMessages::Handle;
    std::atomic<bool> shown{false};
    context.phraseInspectorShown = [&shown] { return shown.load(); };
    bool loaded = false;
    context.openPhrase = [&](Phrase*, Track*, SongFragment*) { loaded = true; };
    editor->SetEditMode(4);
    Paint();
    Paint();
    auto* list = dynamic_cast<UIListView*>(TrackRow(0).ideaPanel->FindChild("ideaphrases"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->CountItems(), 2);
    auto press = [&](int32 index, int32 button, int32 clicks) {
        const CxRect frame = list->ItemAt(index)->Frame();
        const int32 x = int32(frame.left + 20), y = int32((frame.top + frame.bottom) / 2);
        window->native->InjectClicks(x, y, button, clicks, 0);
        ASSERT_TRUE(window->Settle());
    };
    // The phrases each 'open' names, in order (null for none).
    auto openedPhrases = [] {
        std::vector<void*> phrases;
        for (const CxMessage& open : ReceivedMessages::Instance().Of(FourCC("open"))) {
            void* phrase = nullptr;
            open.FindPointer("phrase", &phrase, 0);
            phrases.push_back(phrase);
        }
        return phrases;
    };
    Phrase* first = track->idea.possiblePhrases.ItemAt(0);
    Phrase* second = track->idea.possiblePhrases.ItemAt(1);
    // With the inspector hidden a selection asks nothing of it; a double or a right click opens it.
    press(0, 1, 1);
    EXPECT_EQ(list->CurrentSelection(0), 0);
    EXPECT_TRUE(openedPhrases().empty());
    press(1, 1, 2);
    press(0, 3, 1);
    ASSERT_TRUE(WaitUntil([&] { return openedPhrases().size() == 2; }));
    EXPECT_EQ(openedPhrases(), (std::vector<void*>{second, first}));
    const CxMessage open = ReceivedMessages::Instance().Of(FourCC("open")).back();
    CxPoint pos;
    void* where = nullptr;
    EXPECT_EQ(open.FindPoint("pos", &pos), kCxOk);
    EXPECT_EQ(pos.x, list->Frame().right);
    EXPECT_EQ(pos.y, list->Frame().top);
    EXPECT_EQ(open.FindPointer("window", &where), kCxOk);
    EXPECT_EQ(where, window->window);
    EXPECT_FALSE(loaded) << "the Phrase Editor tab keeps what it holds";

    // Shown, it follows the selection, and a press below the items empties it after opening the browser.
    shown.store(true);
    press(1, 1, 1);
    ASSERT_TRUE(WaitUntil([&] { return openedPhrases().size() >= 3; }));
    EXPECT_EQ(openedPhrases()[2], second);
    BrowserStandIn phrases("PhraseDB");
    const size_t before = openedPhrases().size();
    const CxRect last = list->ItemAt(1)->Frame();
    window->native->InjectClicks(int32(last.left + 20), int32(last.bottom + 8), 1, 1, 0);
    ASSERT_TRUE(window->Settle());
    ASSERT_TRUE(phrases.WaitFor(1));
    // A late opening of the selection may still come in behind the count taken: the empty one follows.
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<void*> opened = openedPhrases();
        return opened.size() > before && opened.back() == nullptr;
    }));
    editor->SetEditMode(0);
    context.phraseInspectorShown = nullptr;
}

TEST_F(IdeaTrackPanelTest, VariationRowsCarryTheirControlsAndGoWithTheirVariation) {
    // The main window's builder stands in as one control row under each variation, aimed at the target.
    std::vector<Context*> targets;
    SongEditorSettings& settings = SongEditorSettings::Get();
    settings.variationControls = [&](UIListItem* item, GeneratorDescriptor*, Context* target) {
        targets.push_back(target);
        auto* controls = new UIView(UIView::kKindColumn, "parameters", 0, 0);
        controls->SetSizeLimits(100, 100, 20, 20, -2, 0);
        item->ListView()->AddViewItem(controls, -1, item);
    };
    Track* track = song.TrackAt(0);
    for (const char* name : {"Swing", "Humanize"}) {
        auto* variation = new GeneratorDescriptor();
        variation->name = name;
        track->idea.possibleVariations.AddItem(variation);
    }
    std::unique_ptr<UIView> panel(BuildTrackIdeaPanel(track));
    auto* list = dynamic_cast<UIListView*>(panel->FindChild("ideavariations"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->CountItems(), 4);
    EXPECT_EQ(targets, (std::vector<Context*>{context.variationActions, context.variationActions}));
    EXPECT_STREQ(context.variationActions->Name().Text(), "variation_actions");
    EXPECT_EQ(list->ItemAt(2)->Data(), track->idea.possibleVariations.ItemAt(1));
    // The control row of "Humanize" selected: Remove takes the variation with both its rows.
    list->SelectIndex(3);
    UIView* column = list;
    while (column != nullptr && std::string(column->Name()) != "ideacolumn")
        column = column->Parent();
    ASSERT_NE(column, nullptr);
    auto* remove = dynamic_cast<UIControl*>(column->FindChild("removei"));
    ASSERT_NE(remove, nullptr);
    remove->Invoke();
    ASSERT_EQ(track->idea.possibleVariations.CountItems(), 1);
    EXPECT_STREQ(track->idea.possibleVariations.ItemAt(0)->GetName(), "Swing");
    EXPECT_EQ(list->CountItems(), 2);
    EXPECT_FALSE(remove->IsEnabled());
    settings.variationControls = nullptr;
}

TEST_F(IdeaTrackPanelTest, ParameterMessagesReachOnlyVariationsATrackStillHolds) {
    std::vector<void*> applied;
    SongEditorSettings& settings = SongEditorSettings::Get();
    settings.variationMessage = [&](UIWindow*, CxMessage* message) {
        void* named = nullptr;
        message->FindPointer("mod", &named);
        applied.push_back(named);
        return true;
    };
    auto* held = new GeneratorDescriptor();
    song.TrackAt(1)->idea.possibleVariations.AddItem(held);
    GeneratorDescriptor gone;
    for (GeneratorDescriptor* variation : {held, &gone}) {
        CxMessage moved(FourCC("MO!!"));
        moved.AddPointer("mod", variation);
        moved.AddInt32("cont", 0);
        moved.AddFloat("value", 3.0f);
        EXPECT_EQ(context.variationActions->MessageReceived(&moved), 1);
    }
    CxMessage other(FourCC("abcd"));
    EXPECT_EQ(context.variationActions->MessageReceived(&other), 1);
    EXPECT_EQ(applied, std::vector<void*>{held});
    // The value the track's variation took is saved with the composition.
    EXPECT_EQ(steps, std::vector<std::string>{IdeaTrackPanel::kEditedStep});
    settings.variationMessage = nullptr;
}

TEST_F(IdeaTrackPanelTest, HarmonizationLinesFollowTheMethod) {
    Track* track = song.TrackAt(0);
    struct Case {
        int32 method;
        std::vector<const char*> shown, hidden;
    } cases[] = {
        {0,
         {"harmmethod", "harmchange", "harmsecondary", "harmdominant", "harmstart", "harmend"},
         {"harmrules", "harmsixth", "harmexpected"}},
        {1,
         {"harmmethod", "harmrules", "harmchange", "harmsixth", "harmexpected", "harmstart"},
         {"harmsecondary", "harmdominant"}},
    };
    auto labelWidth = [](UIView* panel, const char* name) {
        UIView* control = panel->FindChild(name);
        auto* label = control != nullptr ? dynamic_cast<UILabelView*>(control->Parent()) : nullptr;
        return label != nullptr ? label->RequestedLabelWidth() : -2.0f;
    };
    for (const Case& c : cases) {
        track->idea.harmonizationAlgorithm = c.method;
        std::unique_ptr<UIView> panel(BuildTrackHarmonizationPanel(track, &song, nullptr));
        for (const char* name : c.shown)
            EXPECT_NE(panel->FindChild(name), nullptr) << c.method << " " << name;
        for (const char* name : c.hidden)
            EXPECT_EQ(panel->FindChild(name), nullptr) << c.method << " " << name;
        // The labels opening the lines share the widest one's column; the others keep their own width.
        const float column = labelWidth(panel.get(), "harmmethod");
        EXPECT_GT(column, 60.0f);
        for (const char* name : {"harmchange", c.method == 0 ? "harmsecondary" : "harmsixth", "harmstart"})
            EXPECT_EQ(labelWidth(panel.get(), name), column) << name;
        EXPECT_EQ(labelWidth(panel.get(), "harmend"), -1.0f);
    }
    // Without rule sets the name is emptied; a start of 0 has no choice.
    track->idea.ruleSetName = "Gone";
    track->idea.startWith = 0;
    std::unique_ptr<UIView> panel(BuildTrackHarmonizationPanel(track, &song, nullptr));
    EXPECT_STREQ(track->idea.ruleSetName.Text(), "");
    EXPECT_EQ(dynamic_cast<UIUniversalController*>(panel->FindChild("harmstart"))->CurrentLabel(), nullptr);
    auto* end = dynamic_cast<UIUniversalController*>(panel->FindChild("harmend"));
    end->SelectChoice(2);
    EXPECT_EQ(track->idea.endWith, 0x400);

    // A set the library lacks gives way to the composition's, which is shown and kept.
    TempFolder folder;
    std::unique_ptr<ChordRulesDB> rules(CreateRulesLibrary(folder.Path().c_str()));
    song.GetRoot()->ruleSetName.SetTo("Default Minor Scale Rules");
    track->idea.ruleSetName = "Gone";
    std::unique_ptr<UIView> ruled(BuildTrackHarmonizationPanel(track, &song, rules.get()));
    auto* set = dynamic_cast<UIUniversalController*>(ruled->FindChild("harmrules"));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->CountChoices(), rules->CountRecords());
    EXPECT_STREQ(track->idea.ruleSetName.Text(), "Default Minor Scale Rules");
    EXPECT_STREQ(set->CurrentLabel(), "Default Minor Scale Rules");
}

TEST_F(IdeaTrackPanelTest, TrackPanelsScrollUnderTheFixedRowsAndTheWorkflowChoosesThem) {
    for (int32 i = 0; i < 3; ++i)
        song.TrackAt(i)->idea.rowHeight = 300;
    song.TrackAt(2)->idea.generationEnabled = 0;
    song.workflow = 2;
    song.melodyTrackId = song.TrackAt(1)->GetId();
    editor->SetEditMode(4);
    Paint();
    // Placing the panels again in a paint that changes nothing asks for no further paint.
    Paint();
    EXPECT_FALSE(window->window->HasPendingPaint());
    const SongEditorRow& first = TrackRow(0);
    ASSERT_NE(first.ideaPanel, nullptr);
    EXPECT_NE(first.ideaPanel->FindChild("ideaphrasecount"), nullptr);
    EXPECT_EQ(first.ideaPanel->FindChild("harmmethod"), nullptr);
    // The melody track generated then harmonized: both panels.
    const SongEditorRow& melody = TrackRow(1);
    ASSERT_NE(melody.ideaPanel, nullptr);
    EXPECT_NE(melody.ideaPanel->FindChild("ideaphrasecount"), nullptr);
    EXPECT_NE(melody.ideaPanel->FindChild("harmmethod"), nullptr);
    EXPECT_EQ(TrackRow(2).ideaPanel, nullptr);

    // The fixed rows' pixels, the idea column included, stay as they were while the panels slide up.
    const SongEditorRow& master = Row(kMasterTrackRow);
    const float fixedBottom = float(master.y + master.height);
    auto sample = [&] {
        std::vector<uint32> pixels;
        for (float y = fixedBottom - 30; y < fixedBottom; y += 7)
            for (float x = 2; x < kWidth - 2; x += 23)
                pixels.push_back(window->native->PresentedPixel(int32_t(x), int32_t(y)));
        return pixels;
    };
    const std::vector<uint32> before = sample();
    editor->ScrollTo(CxPoint(0, 90));
    Paint();
    const SongEditorRow& scrolled = TrackRow(0);
    ASSERT_LT(scrolled.ideaPanel->Frame().top, fixedBottom - 30);
    EXPECT_EQ(sample(), before);
    // A paint of a small part elsewhere leaves the whole shown panel pressable.
    UIView* menuButton = scrolled.ideaPanel->FindChild("ideamenu");
    ASSERT_NE(menuButton, nullptr);
    const CxRect button = menuButton->Frame();
    const CxPoint buttonCentre((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    ASSERT_GT(buttonCentre.y, fixedBottom);
    window->window->Invalidate(CxRect(kWidth - 40, kHeight - 40, kWidth - 30, kHeight - 30), 0);
    ASSERT_TRUE(window->window->UpdateNow());
    EXPECT_EQ(window->window->HitTest(buttonCentre, false, true), menuButton);
    // A press over the fixed rows does not reach the panel under them.
    const CxRect frame = scrolled.ideaPanel->Frame();
    UIView* hit = window->window->HitTest(CxPoint(frame.left + 20, fixedBottom - 5), false, true);
    for (UIView* view = hit; view != nullptr; view = view->Parent())
        EXPECT_NE(view, scrolled.ideaPanel);
    // The master track's panel over it takes its own presses.
    UIView* masterPanel = Row(kMasterTrackRow).ideaPanel;
    ASSERT_NE(masterPanel, nullptr);
    EXPECT_NE(masterPanel->Flags() & UIView::kFlagEndsHitSearch, 0u);
    UIView* tempo = masterPanel->FindChild("ideatempo");
    ASSERT_NE(tempo, nullptr);
    const CxRect tempoFrame = tempo->Frame();
    UIView* tempoHit = window->window->HitTest(
        CxPoint((tempoFrame.left + tempoFrame.right) / 2, (tempoFrame.top + tempoFrame.bottom) / 2), false,
        true);
    EXPECT_TRUE(tempoHit != nullptr && tempo->IsInSubtree(tempoHit))
        << (tempoHit ? tempoHit->Name() : "none");
    editor->SetEditMode(0);
    Paint();
    EXPECT_EQ(TrackRow(0).ideaPanel, nullptr);
}

// The lanes are built again on the looper (here twice: two changes in a row) while a slider of a track's
// idea panel is being dragged on the mouse worker: the panel taken out goes only once the drag has ended,
// and the drag still sets what its slider sets.
TEST_F(IdeaTrackPanelTest, APanelTakenOutWhileItsSliderIsDraggedGoesOnlyAfterTheDrag) {
    Track* track = song.TrackAt(0);
    track->idea.variationsPerPhrase = 1.0f;
    editor->SetEditMode(4);
    Paint();
    UIView* panel = TrackRow(0).ideaPanel;
    ASSERT_NE(panel, nullptr);
    auto* slider = dynamic_cast<SliderControl*>(panel->FindChild("ideapervariation"));
    ASSERT_NE(slider, nullptr);
    // Near the left end of the bar, which runs along the slider's top; the drag ends well right of it.
    CxPoint press;
    float right = 0;
    {
        UIViewLock views(window->window);
        const CxRect frame = slider->Frame();
        press = CxPoint(frame.left + 3, frame.top + 2);
        right = frame.right + 40;
        ASSERT_EQ(window->window->HitTest(press, false, true), slider);
    }
    steps.clear();
    window->native->InjectMotion(int32(press.x), int32(press.y), 0);
    window->native->InjectButton(int32(press.x), int32(press.y), 1, true, 0);
    ASSERT_TRUE(WaitUntil([&] { return window->window->TrackingCount() > 0; }));
    for (int32 i = 0; i < 2; ++i) {
        UIViewLock views(window->window);
        editor->Refresh();
    }
    // The drag reaches the far end before the button comes up: the tracking loop has read the pointer
    // there once a poll began after the move (the value itself is the press worker's until it ends).
    const int32 polls = window->native->PointerPolls();
    window->native->InjectMotion(int32(right), int32(press.y), 0);
    EXPECT_TRUE(WaitUntil(
        [&] { return window->native->PendingEvents() == 0 && window->native->PointerPolls() > polls + 1; }));
    window->native->InjectButton(int32(right), int32(press.y), 1, false, 0);
    ASSERT_TRUE(window->Settle());
    ASSERT_TRUE(WaitUntil([&] { return window->window->TrackingCount() == 0; }));
    EXPECT_FLOAT_EQ(track->idea.variationsPerPhrase, 4.0f);
    // The whole drag is one change of what the composition saves.
    EXPECT_EQ(StepCount(), 1u);
    EXPECT_EQ(steps, std::vector<std::string>{IdeaTrackPanel::kEditedStep});
    Paint();
    ASSERT_NE(TrackRow(0).ideaPanel, nullptr);
    EXPECT_NE(TrackRow(0).ideaPanel->FindChild("ideapervariation"), nullptr);
    editor->SetEditMode(0);
    Paint();
}

// A click on the bar of an idea slider, or a wheel step over it, changes what the composition saves: each
// is a step, and the change waits for the composition a generation may be reading meanwhile.
TEST_F(IdeaTrackPanelTest, AClickOrAWheelStepOnAnIdeaSliderIsAStepMadeUnderTheComposition) {
    Track* track = song.TrackAt(0);
    track->idea.variationsPerPhrase = 0.0f;
    // The rule method shows the chord count, whose range reaches 16 chords.
    song.progressionMethod = 2;
    song.generateBars = 4;
    song.generateBeatsPerBar = 4;
    song.chordCount = 1;
    editor->SetEditMode(4);
    Paint();
    struct Case {
        const char* name;
        int32 row;
        std::function<float()> value;
    };
    const Case cases[] = {
        // Read under the composition's lock, under which the mouse worker writes them.
        {"ideapervariation", -1,
         [&] {
             CxAutoLock held(song.GetLock());
             return track->idea.variationsPerPhrase;
         }},
        {"ideachordcount", kMasterTrackRow,
         [&] {
             CxAutoLock held(song.GetLock());
             return float(song.chordCount);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CxPoint press;
        SliderControl* slider = nullptr;
        {
            UIViewLock views(window->window);
            UIView* panel = c.row < 0 ? TrackRow(0).ideaPanel : Row(c.row).ideaPanel;
            ASSERT_NE(panel, nullptr);
            slider = dynamic_cast<SliderControl*>(panel->FindChild(c.name));
            ASSERT_NE(slider, nullptr);
            // Three quarters along the bar, which runs along the slider's top.
            const CxRect frame = slider->Frame();
            press = CxPoint(std::floor(frame.left + frame.Width() * 0.75f), frame.top + 2);
            ASSERT_EQ(window->window->HitTest(press, false, true), slider);
        }
        const float before = c.value();
        const size_t steps = StepCount();
        {
            CxAutoLock held(song.GetLock());
            ASSERT_TRUE(held.IsLocked());
            window->native->InjectClicks(int32(press.x), int32(press.y), 1, 1, 0);
            // A click that ignored the composition's lock would change it at once.
            EXPECT_FALSE(UIDriver::WaitUntil([&] { return c.value() != before; }, 1));
        }
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return c.value() > before && !slider->IsTracking(); }));
        ASSERT_TRUE(window->Settle());
        EXPECT_EQ(StepCount(), steps + 1);
        // A wheel step down takes it back a little, as a step of its own.
        const float clicked = c.value();
        Wheel(press.x, press.y, -1, 0);
        EXPECT_LT(c.value(), clicked);
        EXPECT_EQ(StepCount(), steps + 2);
    }
    editor->SetEditMode(0);
    Paint();
}

// "Remove" runs on the thread that pressed it and deletes what a generation or a save of the composition
// may be reading: it waits for the views and the composition, and is a step.
TEST_F(IdeaTrackPanelTest, RemovingFromAPoolWaitsForTheViewsAndTheComposition) {
    Track* track = song.TrackAt(0);
    for (int32 i = 0; i < 2; ++i)
        track->idea.possiblePhrases.AddItem(tracktest::ChordPhrase(2));
    for (int32 i = 0; i < 2; ++i)
        song.progressionList.AddItem(ChordProgression::CopyFrom(nullptr));
    song.progressionMethod = 3;
    struct Case {
        const char* list;
        std::unique_ptr<UIView> panel;
        std::function<int32()> count;
    };
    Case cases[] = {
        {"ideaphrases", std::unique_ptr<UIView>(BuildTrackIdeaPanel(track)),
         [&] { return track->idea.possiblePhrases.CountItems(); }},
        {"ideaprogressionlist", std::unique_ptr<UIView>(BuildProgressionIdeaPanel(&song)),
         [&] { return song.progressionList.CountItems(); }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.list);
        auto* list = dynamic_cast<UIListView*>(c.panel->FindChild(c.list));
        ASSERT_NE(list, nullptr);
        // The list's own button, in the nearest view around the list that holds one.
        UIView* around = list->Parent();
        while (around != nullptr && around->FindChild("removei") == nullptr)
            around = around->Parent();
        ASSERT_NE(around, nullptr);
        auto* remove = dynamic_cast<UIControl*>(around->FindChild("removei"));
        ASSERT_NE(remove, nullptr);
        list->SelectIndex(0);
        const size_t steps = StepCount();
        std::future<void> removed;
        {
            UIViewLock views(window->window);
            ASSERT_TRUE(views.Held());
            removed = std::async(std::launch::async, [remove] { remove->Invoke(); });
            // A removal that ignored the views would delete at once.
            EXPECT_EQ(removed.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
            EXPECT_EQ(c.count(), 2);
        }
        removed.get();
        EXPECT_EQ(c.count(), 1);
        EXPECT_EQ(StepCount(), steps + 1);
    }
}

// A drop on a pool arrives on the thread of the drag and adds to what a generation or a save of the
// composition may be reading: it waits for the composition, and is a step.
TEST_F(IdeaTrackPanelTest, ADropOnAPoolWaitsForTheComposition) {
    Track* track = song.TrackAt(0);
    std::unique_ptr<UIView> panel(BuildTrackIdeaPanel(track));
    const std::unique_ptr<Phrase> riff(tracktest::ChordPhrase(2));
    GeneratorDescriptor variation;
    variation.name = "Humanize";
    CxMessage phraseDrop(FourCC("DRph"));
    phraseDrop.AddPointer("phrase", riff->Definition());
    CxMessage variationDrop(FourCC("DRmo"));
    variationDrop.AddPointer("modificator", &variation);
    struct Case {
        const char* list;
        CxMessage* drop;
        std::function<int32()> count;
    };
    const Case cases[] = {
        {"ideaphrases", &phraseDrop, [&] { return track->idea.possiblePhrases.CountItems(); }},
        {"ideavariations", &variationDrop, [&] { return track->idea.possibleVariations.CountItems(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        auto* list = dynamic_cast<UIListView*>(panel->FindChild(c.list));
        ASSERT_NE(list, nullptr);
        const size_t steps = StepCount();
        std::future<void> dropped;
        {
            CxAutoLock held(song.GetLock());
            ASSERT_TRUE(held.IsLocked());
            dropped = std::async(std::launch::async, [&] { list->MessageDropped(CxPoint(5, 5), c.drop); });
            // A drop that ignored the composition's lock would add at once.
            EXPECT_EQ(dropped.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
            EXPECT_EQ(c.count(), 0);
        }
        dropped.get();
        EXPECT_EQ(c.count(), 1);
        EXPECT_EQ(StepCount(), steps + 1);
    }
}

} // namespace
