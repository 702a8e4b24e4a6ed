// The tempo pop-up on a headless song editor: which button the fragment's tempo selects, and what the
// presets, "Other:" and the controller write into the fragment and the tempo map.
#include "App/MusicControls/NumberDragField.h"
#include "App/MusicControls/PickerLibraries.h"
#include "App/MusicControls/UITempoController.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "SongEditorFixture.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

class TempoPopupTest : public SongEditorFixture {
protected:
    void TearDown() override {
        while (window->window->CountLayers() > 0)
            window->window->CloseTopLayer(true);
        SongEditorFixture::TearDown();
    }
    UILayer* Open(float tempo) {
        EXPECT_TRUE(window->window->LockViews());
        {
            CxLockGuard hold(song.GetLock());
            song.GetRoot()->tempo = tempo;
        }
        UILayer* layer = editor->OpenTempoPopup(CxPoint(200, 60), song.GetRoot());
        window->window->UnlockViews();
        EXPECT_TRUE(window->window->UpdateNow());
        return layer;
    }
    UIControl* Button(UILayer* layer, const char* name) {
        return dynamic_cast<UIControl*>(layer->view->FindChild(name));
    }
    UITempoController* Controller(UILayer* layer) {
        return dynamic_cast<UITempoController*>(layer->view->FindChild("popupt"));
    }
};

TEST_F(TempoPopupTest, APresetTempoSelectsItsButtonAnyOtherSelectsOther) {
    const struct {
        float tempo;
        const char* selected;
    } cases[] = {{120.0f, "120"}, {117.0f, "Other:"}, {120.5f, "Other:"}, {80.0f, "80"}};
    for (const auto& c : cases) {
        UILayer* layer = Open(c.tempo);
        ASSERT_NE(layer, nullptr);
        int32 on = 0;
        for (const int32 preset : SongEditor::kTempoPresets)
            on += Button(layer, std::to_string(preset).c_str())->Value();
        on += Button(layer, "Other:")->Value();
        EXPECT_EQ(on, 1) << c.tempo;
        EXPECT_EQ(Button(layer, c.selected)->Value(), 1) << c.tempo;
        const bool other = std::string(c.selected) == "Other:";
        EXPECT_EQ(Controller(layer)->Field()->IsEnabled(), other) << c.tempo;
        if (other) {
            EXPECT_FLOAT_EQ(Controller(layer)->GetTempo(), c.tempo);
        }
        window->window->CloseTopLayer(true);
    }
}

// An audio clip keeps its duration: one second covers as many ticks as the new tempo plays in a second.
TEST_F(TempoPopupTest, APresetAndOtherSetTheTempoAndMarkTheTempoMap) {
    const int32 rate = Song::EngineSampleRate();
    std::vector<float> second(2 * size_t(rate), 0.25f);
    auto* clip = new Phrase(nullptr);
    clip->definition.SetAudioSamples(second.data(), rate);
    clip->SetLength(100);
    // The lanes paint the tracks and their clips under the views and the composition.
    Edit([&] {
        Track* audio = song.CreateAudioTrack();
        clip->track = audio;
        audio->phrases.AddItem(clip);
    });
    UILayer* layer = Open(117.0f);
    ASSERT_NE(layer, nullptr);
    ClickCentre(Button(layer, "90"));
    EXPECT_FLOAT_EQ(song.GetRoot()->tempo, 90.0f);
    EXPECT_NEAR(clip->length, 90 * 256 / 60, 1);
    EXPECT_EQ(Button(layer, "90")->Value(), 1);
    EXPECT_EQ(Button(layer, "Other:")->Value(), 0);
    EXPECT_FALSE(Controller(layer)->Field()->IsEnabled());

    // "Other:" applies the controller's tempo at once; the controller's own changes follow too.
    // The window paints the controller: it is set as its drag sets it, under the views.
    Held([&] { Controller(layer)->SetTempo(133.0f); });
    ClickCentre(Button(layer, "Other:"));
    EXPECT_FLOAT_EQ(song.GetRoot()->tempo, 133.0f);
    EXPECT_TRUE(Controller(layer)->Field()->IsEnabled());
    Held([&] { Controller(layer)->SetTempo(95.0f); });
    CxMessage changed(FourCC("PUte"));
    changed.AddPointer("tempocontroller", Controller(layer));
    SongEditor::TempoControllerChanged(editor, &changed);
    EXPECT_FLOAT_EQ(song.GetRoot()->tempo, 95.0f);
    // Each change is a step of its own for undo.
    EXPECT_EQ(steps, (std::vector<std::string>{"Tempo changed to 90", "Tempo changed to 133",
                                               "Tempo changed to 95"}));
}

} // namespace

namespace {

class SignaturePopupTest : public TempoPopupTest {
protected:
    void TearDown() override {
        SongEditor::resizeChordsForSignature = 0;
        SongEditor::keepLineLengths = 0;
        TempoPopupTest::TearDown();
    }
    UILayer* OpenSignature() {
        EXPECT_TRUE(window->window->LockViews());
        UILayer* layer = editor->OpenSignaturePopup(CxPoint(200, 60), song.GetRoot());
        window->window->UnlockViews();
        EXPECT_TRUE(window->window->UpdateNow());
        return layer;
    }
    std::vector<int32> VerseLengths() {
        SongFragment* line = song.GetRoot()->ChildAt(0)->ChildAt(0);
        std::vector<int32> lengths;
        for (int32 i = 0; i < line->CountChildren(); ++i)
            lengths.push_back(line->ChildAt(i)->length);
        return lengths;
    }
};

TEST_F(SignaturePopupTest, ThreeBeatsRescaleTheChordsAndKeepingLineLengthsGrowsTheLastOne) {
    const struct {
        int32 resize;
        int32 keep;
        std::vector<int32> lengths;
    } cases[] = {{0, 0, {1024, 1024, 1024, 1024}},
                 {1, 0, {768, 768, 768, 768}},
                 {1, 1, {768, 768, 768, 1792}},
                 // The option is inert while resizing is off.
                 {0, 1, {1024, 1024, 1024, 1024}}};
    for (const auto& c : cases) {
        // The master track paints the structure: it is reset as an edit changes it.
        Edit([&] {
            song.GetRoot()->beatsPerBar = 4;
            SongFragment* line = song.GetRoot()->ChildAt(0)->ChildAt(0);
            for (int32 i = 0; i < line->CountChildren(); ++i)
                line->ChildAt(i)->length = 1024;
            song.InvalidateAll();
            song.UpdateStructure();
        });
        SongEditor::resizeChordsForSignature = c.resize;
        SongEditor::keepLineLengths = c.keep;
        UILayer* layer = OpenSignature();
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->view->FindChild("keeplinelengths")->IsEnabled(), c.resize != 0);
        ClickCentre(Button(layer, "3"));
        EXPECT_EQ(song.GetRoot()->beatsPerBar, 3);
        EXPECT_EQ(VerseLengths(), c.lengths) << c.resize << c.keep;
        window->window->CloseTopLayer(true);
    }
}

// The pop-ups' presses run on the mouse worker while the window thread paints the sections and the player
// renders them: each edit waits for the composition's lock (and takes the view lock before it).
TEST_F(SignaturePopupTest, TempoAndSignatureClicksEditTheCompositionOnlyUnderItsLock) {
    SongEditor::resizeChordsForSignature = 1;
    UILayer* tempo = Open(120.0f);
    ASSERT_NE(tempo, nullptr);
    ExpectClickWaitsForTheSong(Held([&] { return MiddleOf(Button(tempo, "90")); }), [&] {
        return song.GetRoot()->tempo == 90.0f && song.TempoAtTick(0) == 90.0f;
    });
    window->window->CloseTopLayer(true);

    UILayer* signature = OpenSignature();
    ASSERT_NE(signature, nullptr);
    ExpectClickWaitsForTheSong(Held([&] { return MiddleOf(Button(signature, "3")); }), [&] {
        return song.GetRoot()->beatsPerBar == 3 && VerseLengths() == std::vector<int32>{768, 768, 768, 768};
    });
    EXPECT_EQ(steps.back(), "Time Signature changed");
}

// The signature's buttons pressed again and again while another thread has the window paint the editor,
// whose sections they rescale: each press edits under the views and the composition's lock and records
// its step (ThreadSanitizer reports an edit outside them).
TEST_F(SignaturePopupTest, SignatureClicksWhileTheWindowPaintsRescaleTheSectionsWhole) {
    SongEditor::resizeChordsForSignature = 1;
    Edit([&] { song.GetRoot()->beatsPerBar = 4; });
    UILayer* signature = OpenSignature();
    ASSERT_NE(signature, nullptr);
    std::vector<CxPoint> buttons;
    {
        UIViewLock views(window->window);
        buttons = {MiddleOf(Button(signature, "3")), MiddleOf(Button(signature, "4"))};
    }
    ClickWhilePainting(buttons, 6);
    CxLockGuard hold(song.GetLock());
    EXPECT_EQ(song.GetRoot()->beatsPerBar, 4);
    // 4 to 3 and back three times: each way whole beats, so the sections come back to one bar each.
    EXPECT_EQ(VerseLengths(), (std::vector<int32>{1024, 1024, 1024, 1024}));
}

TEST_F(SignaturePopupTest, TheSameSignatureStillRecordsAStepAndThreeToFourDropsChordsPastTheLine) {
    Edit([&] { song.GetRoot()->beatsPerBar = 4; });
    UILayer* layer = OpenSignature();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(Held([&] { return Button(layer, "4")->Value(); }), 1);
    ClickCentre(Button(layer, "4"));
    EXPECT_EQ(steps, (std::vector<std::string>{"Time Signature changed"}));

    // Four sections of a 3/4 bar in a 3072-tick line, to 4/4 keeping the length: three remain.
    SongFragment* line = song.GetRoot()->ChildAt(0)->ChildAt(0);
    Edit([&] {
        for (int32 i = 0; i < line->CountChildren(); ++i)
            line->ChildAt(i)->length = 768;
    });
    // The window paints the sections: they change under its locks, the rows rebuilt before they are let go.
    Edit([&] {
        SongEditor::ResizeChordsForSignature(line, 3, 4, true);
        song.InvalidateAll();
        song.UpdateStructure();
        editor->Refresh();
    });
    EXPECT_EQ(VerseLengths(), (std::vector<int32>{1024, 1024, 1024}));
}

} // namespace

namespace {

class ScalePopupTest : public TempoPopupTest {
protected:
    void TearDown() override {
        SongEditor::findClosestMatchForChords = 1;
        SongEditorSettings::Get().preferenceSlot = nullptr;
        TempoPopupTest::TearDown();
    }
    UILayer* OpenScale() {
        EXPECT_TRUE(window->window->LockViews());
        UILayer* layer = editor->OpenScalePopup(CxPoint(200, 60), song.GetRoot());
        window->window->UnlockViews();
        EXPECT_TRUE(window->window->UpdateNow());
        return layer;
    }
    std::vector<std::pair<int32, std::string>> FirstChords() {
        std::vector<std::pair<int32, std::string>> chords;
        for (int32 tick : {0, 1024, 2048}) {
            Chord chord = song.FragmentAt(tick, -1)->chord;
            chord.FromScaleDegrees(song.FragmentAt(tick, -1)->GetScale(), false);
            chords.emplace_back(chord.base, chord.name);
        }
        return chords;
    }
};

TEST_F(ScalePopupTest, AModeSelectsItsButtonAndTheChordsFollowTheNewKeyByDegree) {
    Edit([&] { song.GetRoot()->scale.SetByName("Dorian", 0); });
    UILayer* layer = OpenScale();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(Button(layer, "Dorian")->Value(), 1);
    EXPECT_EQ(Button(layer, "Other:")->Value(), 0);
    EXPECT_FALSE(layer->view->FindChild("UISC")->IsEnabled());
    window->window->CloseTopLayer(true);

    Edit([&] { song.GetRoot()->scale.SetByName("Major", 0); });
    layer = OpenScale();
    ClickCentre(Button(layer, "note2"));
    EXPECT_EQ(song.GetRoot()->scale.Base(), 2);
    ClickCentre(Button(layer, "Minor"));
    EXPECT_STREQ(song.GetRoot()->scale.name, "Minor");
    EXPECT_EQ(song.GetRoot()->scale.Base(), 2);
    using Chords = std::vector<std::pair<int32, std::string>>;
    EXPECT_EQ(FirstChords(), (Chords{{2, "Minor"}, {7, "Minor"}, {9, "Minor"}}));

    // With the box off the chords stay where they are.
    SongEditor::findClosestMatchForChords = 0;
    const Chords before = FirstChords();
    ClickCentre(Button(layer, "note0"));
    EXPECT_EQ(FirstChords(), before);
    // Every change of the scale is a step for undo.
    ASSERT_EQ(steps.size(), 3u);
    for (const std::string& step : steps)
        EXPECT_EQ(step.rfind("Scale changed to '", 0), 0u) << step;
    EXPECT_NE(steps[1].find("Minor"), std::string::npos) << steps[1];
}

// Notes sounding in the old key are not ended by the events rebuilt for the new one: a new base note or
// scale ends the notes of every track.
TEST_F(ScalePopupTest, ANewKeyEndsTheNotesEveryTrackIsSounding) {
    RTAudioEngine engine;
    VSTiInstance instance("/nonexistent/plugin.so", 0);
    Edit([&] {
        for (int32 i = 0; i < 2; ++i) {
            Track* track = song.TrackAt(i);
            track->SetInstrumentKind(Track::kVstInstrument);
            track->GetInstrument().kind = Instrument::kVSTi;
            track->GetInstrument().vsti = &instance;
            track->SetMidiChannel(uint8(3 + i));
        }
    });
    UILayer* layer = OpenScale();
    ASSERT_NE(layer, nullptr);
    const auto allNotesOff = [&] {
        std::vector<std::pair<int32, int32>> sent;
        EXPECT_TRUE(instance.timedEvents.TryLock());
        for (int32 i = 0; i < instance.timedEvents.CountEvents(); ++i)
            sent.emplace_back(instance.timedEvents.EventAt(i).channel,
                              instance.timedEvents.EventAt(i).number);
        instance.timedEvents.Unlock();
        return sent;
    };
    ClickCentre(Button(layer, "note2"));
    ASSERT_EQ(song.GetRoot()->scale.Base(), 2);
    EXPECT_EQ(allNotesOff(), (std::vector<std::pair<int32, int32>>{{2, 123}, {3, 123}}));
    ClickCentre(Button(layer, "Minor"));
    ASSERT_STREQ(song.GetRoot()->scale.name, "Minor");
    EXPECT_EQ(allNotesOff().size(), 4u);
    window->window->CloseTopLayer(true);
    Edit([&] {
        for (int32 i = 0; i < 2; ++i)
            song.TrackAt(i)->GetInstrument().vsti = nullptr;
    });
}

TEST_F(ScalePopupTest, TheClosestMatchBoxShowsAndChangesTheStoredSetting) {
    int32 stored = 0;
    SongEditorSettings::Get().preferenceSlot = [&stored](const char* key) -> int32* {
        return std::string(key) == "find_closest_match_for_chords" ? &stored : nullptr;
    };
    UILayer* layer = OpenScale();
    ASSERT_NE(layer, nullptr);
    auto* box = dynamic_cast<UIControl*>(layer->view->FindChild("closestmatch"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Value(), 0);
    // Off: a new key leaves the chords as they are.
    using Chords = std::vector<std::pair<int32, std::string>>;
    const Chords before = FirstChords();
    ClickCentre(Button(layer, "note2"));
    EXPECT_EQ(FirstChords(), before);
    ClickCentre(box);
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(SongEditor::findClosestMatchForChords, 1) << "the run's own value is left alone";
    ClickCentre(Button(layer, "note4"));
    EXPECT_NE(FirstChords(), before);
}

// The "Other:" menu lists the scale library as its record menus do: the scales of a group in that group's
// submenu, the scale in force marked there and named on the field.
TEST_F(ScalePopupTest, TheOtherMenuGroupsTheLibrarysScales) {
    std::vector<std::string> asked;
    PickerLibraries::Get().scaleMenu = [&asked](UIMenu* menu, const CxMessage& templateMessage,
                                                const char* selected) {
        asked.emplace_back(selected != nullptr ? selected : "");
        auto* group = new UIMenu();
        for (const char* name : {"Chromatic", "Whole Tone"}) {
            CxMessage message(templateMessage);
            message.AddString("name", name);
            auto* item = new UIMenuItem(name, &message, 0, 0);
            item->SetMarked(selected != nullptr && std::string(selected) == name);
            group->AddItem(item);
        }
        CxMessage major(templateMessage);
        major.AddString("name", "Major");
        menu->AddItem(new UIMenuItem("Major", &major, 0, 0));
        menu->AddSubmenu("Symmetric", group);
        return 3;
    };
    Edit([&] { song.GetRoot()->scale.SetByName("Chromatic", 0); });
    UILayer* layer = OpenScale();
    PickerLibraries::Get().scaleMenu = nullptr;
    ASSERT_NE(layer, nullptr);
    auto* field = dynamic_cast<UIPopupField*>(layer->view->FindChild("UISC"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(asked, std::vector<std::string>{"Chromatic"});
    UIMenu* menu = field->Menu();
    ASSERT_EQ(menu->CountItems(), 2);
    UIMenu* group = menu->ItemAt(1)->Submenu();
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(menu->ItemAt(1)->Label(), "Symmetric");
    ASSERT_NE(menu->FindMarkedItem(), nullptr);
    EXPECT_EQ(menu->FindMarkedItem(), group->ItemAt(0));
    const CxMessage* message = group->ItemAt(0)->Message();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->what, uint32(FourCC("scal")));
    EXPECT_TRUE(field->IsEnabled());
}

TEST_F(ScalePopupTest, ThePresetsSayWhatTheySet) {
    UILayer* layer = OpenScale();
    ASSERT_NE(layer, nullptr);
    const std::pair<const char*, const char*> cases[] = {
        {"Major", "Set scale"},
        {"Minor", "Set scale to Natural Minor"},
        {"Harmonic Minor", "Set scale to Harmonic Minor"},
        {"Dorian", "Set scale to Dorian"},
        {"Major+Minor Set", "Set scale to Major+Minor Set"},
        {"Other:", "Select scale from the menu"},
    };
    for (const auto& [name, help] : cases) {
        UIControl* button = Button(layer, name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_STREQ(button->HelpText(), help) << name;
    }
    // The seven modes share a row, so their labels keep only a narrow inset (down to the button's own
    // minimum beside its label); the presets keep the usual one.
    if (CxFontEngine::Instance()->CountFaces() == 0)
        GTEST_SKIP() << "no font faces installed";
    const auto margin = [&](const char* name) {
        int32 width = 0, height = 0;
        CxTextLayout(name).GetSize(&width, &height);
        EXPECT_TRUE(window->window->LockViews());
        const float preferred = Button(layer, name)->preferredWidth;
        window->window->UnlockViews();
        return preferred - float(width);
    };
    EXPECT_FLOAT_EQ(margin("Major"), UIControl::kDefaultHorizontalPadding);
    for (const char* mode : {"Ionian", "Mixolydian", "Locrian"})
        EXPECT_LE(margin(mode), 10.0f) << mode;
}

} // namespace
