// The metronome settings pages in the real program: the right click on the Metronome button opens the
// composition's page with the stored defaults, the channel stays hidden outside the hosted instance, a
// velocity moved while playing reaches the hidden metronome track at once, and a note waits for the
// next start.
#include "App/Inspectors/TransportPanel.h"
#include "App/MusicControls/InstrumentController.h"
#include "App/MusicControls/SliderControl.h"
#include "App/Shell/Playback/MetronomePanel.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Playback/SongMetronome.h"
#include "App/Shell/Services/InspectorOptions.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Audio/Metronome.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "support/ProgramHarness.h"
#include "support/ViewSearch.h"
#include "tools/sf2gen/SoundFontBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

CxPoint Centre(UIView* view) {
    const CxRect frame = view->Frame();
    return CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
}

// The strong-accent parameter of the metronome track's "Expression" variation and its first note.
struct TrackState {
    float strong = -1;
    int32 firstNote = -1;
    int32 muted = -1;
};

TrackState MetronomeTrack() {
    TrackState state;
    Song* song = LockCurrentSong(VARNEditor::Instance());
    if (song == nullptr)
        return state;
    if (Track* track = song->FindTrackById(metronome::kTrackId)) {
        state.muted = track->IsMuted() ? 1 : 0;
        if (const GeneratorDescriptor* expression = track->VariationAt(0))
            state.strong = expression->GetValueAt(1, 0);
        if (track->TrackPhraseCount() > 0 && track->TrackPhraseAt(0)->definition.CountNotes() > 0)
            state.firstNote = track->TrackPhraseAt(0)->definition.NoteAt(0).noteindex;
    }
    UnlockSong(song);
    return state;
}

TEST(MetronomePanelProgram, TheButtonOpensThePageAndVelocitiesActAtOnce) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    PlaybackControl* control = PlaybackControl::Get();
    ASSERT_NE(control, nullptr);
    MetronomePanel* page = control->MetronomePage(false);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(control->MetronomePage(true), nullptr);
    EXPECT_EQ(control->MetronomeButton(), page->Button());

    // The defaults of a fresh start.
    EXPECT_EQ(page->NoteSelector(true)->Value(), 49);
    EXPECT_EQ(page->NoteSelector(false)->Value(), 49);
    EXPECT_EQ(int32(page->VelocitySlider(true)->GetValue()), 120);
    EXPECT_EQ(int32(page->VelocitySlider(false)->GetValue()), 80);
    EXPECT_STREQ(page->Options().instr_nam.Text(), "Click");

    // The right click opens the page and leaves the toggle as it was.
    ASSERT_TRUE(UIDriver::Click(window, Centre(page->Button()), UIDriver::kSecondary));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(page->Link()); }, 20));
    EXPECT_EQ(page->Button()->Value(), 0);
    EXPECT_TRUE(page->ChannelPopup()->IsHidden()) << "the channel is for the hosted instance only";

    CxMessage play(TransportPanel::kPlay);
    window->PostMessage(&play);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->IsPlaying(); }, 20));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return MetronomeTrack().strong == 120.0f; }, 20));
    EXPECT_EQ(MetronomeTrack().firstNote, 49);
    EXPECT_EQ(MetronomeTrack().muted, 1) << "the metronome is off";

    // While playing, the switch mutes and unmutes the track at once.
    ASSERT_TRUE(UIDriver::Click(window, Centre(page->Button())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return MetronomeTrack().muted == 0; }, 20));
    ASSERT_TRUE(UIDriver::Click(window, Centre(page->Button())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return MetronomeTrack().muted == 1; }, 20));

    // While playing: the velocity reaches the track at once, the note only at the next start.
    // The shown page's controls are painted from under the window's views: set under them, as a press
    // sets them.
    ASSERT_TRUE(window->LockViews());
    page->VelocitySlider(true)->SetValue(100, 0);
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return MetronomeTrack().strong == 100.0f; }, 20));
    ASSERT_TRUE(window->LockViews());
    page->NoteSelector(true)->SetValue(60);
    window->UnlockViews();
    CxMessage note(MetronomePanel::kStrongNote);
    page->PostMessage(&note, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return page->Options().strong_note == 60; }, 20));
    EXPECT_EQ(MetronomeTrack().firstNote, 49);

    CxMessage stop(TransportPanel::kStop);
    window->PostMessage(&stop);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying(); }, 20));
    window->PostMessage(&play);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->IsPlaying(); }, 20));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return MetronomeTrack().firstNote == 60; }, 20));
    window->PostMessage(&stop);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying(); }, 20));
    EXPECT_TRUE(program.Quit());
}

TEST(MetronomePanelProgram, ThePhraseEditorPageOffersTwoToSixteenBeatsPerBar) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    MetronomePanel* page = PlaybackControl::Get()->MetronomePage(true);
    ASSERT_NE(page, nullptr);
    UIMenu* menu = page->BeatsPopup()->Menu();
    ASSERT_EQ(menu->CountItems(), 15);
    EXPECT_TRUE(menu->ItemAt(2)->IsMarked()) << "the stored 4";
    CxMessage beats(MetronomePanel::kBeatsPerBar);
    beats.AddInt32("sig", 3);
    page->PostMessage(&beats, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return page->Options().sig == 3; }, 20));
    EXPECT_TRUE(program.Quit());
}

// A stored beats per bar the popup does not offer shows "4" marked; the page keeps the stored value.
TEST(MetronomePanel, AStoredBeatsPerBarOutsideTheMenuShowsFour) {
    for (const int32 stored : {1, 20}) {
        Context app{"app"};
        OptionsContext<MetronomeOptions> options(MetronomeOptions::kPhraseEditorContextName, &app,
                                                 MetronomeOptions(true));
        options.options.sig = stored;
        auto* page = new MetronomePanel(&app, &options, false);
        UIMenu* menu = page->BeatsPopup()->Menu();
        std::vector<std::string> marked;
        for (int32 i = 0; i < menu->CountItems(); ++i)
            if (menu->ItemAt(i)->IsMarked())
                marked.push_back(menu->ItemAt(i)->Label());
        EXPECT_EQ(marked, std::vector<std::string>{"4"}) << stored;
        EXPECT_EQ(page->Options().sig, stored);
        delete page;
    }
}

// The program's end deletes the options' context before the page, whose shared looper may still bring it
// an edit: that edit, of whichever kind, finds the record gone and changes nothing.
TEST(MetronomePanel, AnEditAfterTheOptionsContextHasGoneChangesNothing) {
    for (const bool phraseEditor : {false, true}) {
        Context app{"app"};
        auto* options = new OptionsContext<MetronomeOptions>(
            phraseEditor ? MetronomeOptions::kPhraseEditorContextName : MetronomeOptions::kContextName, &app,
            MetronomeOptions(phraseEditor));
        options->options.strong_velocity = 90;
        auto* page = new MetronomePanel(&app, options, false);
        EXPECT_EQ(page->Options().strong_velocity, 90);
        delete options;

        CxMessage toggle(MetronomePanel::kToggle), channel(MetronomePanel::kChannel),
            beats(MetronomePanel::kBeatsPerBar), instrument(MetronomePanel::kInstrument),
            note(MetronomePanel::kStrongNote), velocity(MetronomePanel::kStrongVelocity);
        toggle.AddInt32("state", 1);
        channel.AddInt32("channel", 5);
        beats.AddInt32("sig", 3);
        instrument.AddString("group", "Drums");
        instrument.AddString("preset", "Kit");
        page->NoteSelector(true)->SetValue(60);
        page->VelocitySlider(true)->SetValue(30, SliderControl::kSilent);
        for (CxMessage* edit : {&toggle, &channel, &beats, &instrument, &note, &velocity})
            EXPECT_EQ(page->DeliverWaiting(edit), 1) << phraseEditor;
        const MetronomeOptions shown = page->Options();
        EXPECT_EQ(shown.phraseEditor, phraseEditor);
        EXPECT_EQ(shown.strong_velocity, MetronomeOptions().strong_velocity)
            << "the defaults, not the record";
        EXPECT_FALSE(shown.enabled);
        delete page;
    }
}

// The Phrase Editor tab's metronome toggle: a right click opens its settings page under it and leaves the
// switch off; a left click switches the metronome on.
TEST(MetronomePanelProgram, TheRightClickedPhraseEditorToggleOpensItsPage) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    MetronomePanel* page = PlaybackControl::Get()->MetronomePage(true);
    ASSERT_NE(page, nullptr);
    editor->SelectMainTab("Phrase Editor");
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    UIControl* toggle = editor->PhraseEditorPanelData().metronomeButton;
    ASSERT_NE(toggle, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(toggle), UIDriver::kSecondary));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(page->Link()); }, 20));
    EXPECT_EQ(toggle->Value(), 0);
    EXPECT_FALSE(page->Options().enabled);
    EXPECT_TRUE(page->ChannelPopup()->IsHidden());
    ASSERT_TRUE(UIDriver::Click(window, Centre(toggle)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return page->Options().enabled; }, 20));
    EXPECT_EQ(toggle->Value(), 1);
    EXPECT_TRUE(program.Quit());
}

// The accent notes of the Phrase Editor tab's metronome page step with their arrows (the lower one a
// semitone down, the upper one up) and a click on the face opens their list, as the tab's other selectors
// do; none of them opens a text box. The composition's page builds the same rows. A press before the
// page has faded in reaches nothing, so the test waits for it.
TEST(MetronomePanelProgram, TheAccentNoteArrowsStepAndTheFaceOpensTheList) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    MetronomePanel* page = PlaybackControl::Get()->MetronomePage(true);
    ASSERT_NE(page, nullptr);
    editor->SelectMainTab("Phrase Editor");
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    UIControl* toggle = editor->PhraseEditorPanelData().metronomeButton;
    ASSERT_NE(toggle, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(toggle), UIDriver::kSecondary));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(page->Link()); }, 20));
    UIMenuSelector2* strong = page->NoteSelector(true);
    UIMenuSelector2* weak = page->NoteSelector(false);
    // Presses reach the page once it has faded in.
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            float alpha = 0;
            window->LockViews();
            UILayer* layer = window->FindLayerOf(strong);
            if (layer != nullptr)
                window->GetLayerInfo(layer, nullptr, &alpha, nullptr, nullptr);
            window->UnlockViews();
            return layer != nullptr && alpha >= 1.0f;
        },
        20));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    auto arrow = [&](UIMenuSelector2* selector, bool lower) {
        window->LockViews();
        const CxRect frame = selector->Frame();
        float x = 0, y = 0, width = 0, height = 0;
        selector->GetFaceRect(&x, &y, &width, &height);
        window->UnlockViews();
        return CxPoint(frame.left + x + width - 6, frame.top + y + height * (lower ? 0.75f : 0.25f));
    };
    ASSERT_TRUE(UIDriver::ClickRow(window, arrow(strong, true)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return page->Options().strong_note == 48; }, 20));
    EXPECT_EQ(strong->Value(), 48);
    ASSERT_TRUE(UIDriver::ClickRow(window, arrow(weak, false)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return page->Options().weak_note == 50; }, 20));
    EXPECT_EQ(weak->Value(), 50);
    EXPECT_EQ(window->TextEditState(), UIWindow::kTextEditNone);

    // A click on the face opens the notes; the one chosen is the accent.
    window->LockViews();
    const CxRect face = strong->Frame();
    window->UnlockViews();
    // The press waits in the open menu: the release goes in behind it.
    NativeWindowHeadless* native = UIDriver::Headless(window);
    ASSERT_NE(native, nullptr);
    const int32 x = int32(face.left + 8), y = int32(face.top + face.Height() / 2);
    native->InjectMotion(x, y, 0);
    native->InjectButton(x, y, UIDriver::kPrimary, true, 0);
    native->InjectButton(x, y, UIDriver::kPrimary, false, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }));
    ASSERT_TRUE(UIDriver::ChooseMenuItem("C4"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return page->Options().strong_note == 60; }, 20));
    EXPECT_EQ(strong->Value(), 60);
    EXPECT_EQ(window->TextEditState(), UIWindow::kTextEditNone);
    EXPECT_TRUE(program.Quit());
}

// The accent notes are named as "Sharps/Flats Usage:" says: both names when automatic, else sharps or
// flats only.
TEST(MetronomePanelProgram, TheAccentNotesAreNamedAsTheSharpsAndFlatsSettingSays) {
    const std::pair<int32, const char*> cases[] = {{0, "C#3/Db3"}, {1, "C#3"}, {2, "Db3"}};
    for (const auto& [stored, name] : cases) {
        const int32 notation = stored;
        ProgramHarness program([notation](CxSettings& store) { store.SetInt32("chord_notation", notation); });
        UIWindow* window = program.Start();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(program.WaitStarted());
        for (const bool phraseEditor : {false, true}) {
            MetronomePanel* page = PlaybackControl::Get()->MetronomePage(phraseEditor);
            ASSERT_NE(page, nullptr);
            window->LockViews();
            const std::string strong = page->NoteSelector(true)->Label();
            const std::string weak = page->NoteSelector(false)->Label();
            window->UnlockViews();
            EXPECT_EQ(strong, name) << notation << phraseEditor;
            EXPECT_EQ(weak, name) << notation << phraseEditor;
        }
        EXPECT_TRUE(program.Quit());
    }
}

} // namespace

TEST(MetronomePanelProgram, AFreshStartClicksWithTheShippedSoundFont) {
    // The shipped file is the writer's output, byte for byte.
    std::ifstream shipped(std::string(VELLATONE_TEST_DATA) + "/../../data/Soundfonts/QVClick.sf2",
                          std::ios::binary);
    const std::vector<uint8> bytes((std::istreambuf_iterator<char>(shipped)),
                                   std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, SoundFontBuilder::ClickSoundFont());

    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    PlaybackControl* control = PlaybackControl::Get();
    ASSERT_NE(control, nullptr);
    MetronomePanel* page = control->MetronomePage(false);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(gInstrumentDB, nullptr);
    const Instrument* click = gInstrumentDB->FindInstrument("QVClick.sf2", "Click");
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->kind, Instrument::kSoundFont);
    EXPECT_EQ(MetronomeInstrument(page->Options()), click);
    // A stored instrument the library does not know falls back to it.
    MetronomeOptions unknown = page->Options();
    unknown.instr_grp = "Gone.sf2";
    unknown.instr_nam = "Tick";
    EXPECT_EQ(MetronomeInstrument(unknown), click);
    EXPECT_TRUE(program.Quit());
}

// Both pages pick their instrument with the library's instrument picker, bound to an instrument of the
// page's own that names the one that will play; a group chosen there becomes the page's stored instrument.
TEST(MetronomePanelProgram, TheInstrumentPickerChoosesThePagesInstrument) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_NE(gInstrumentDB, nullptr);
    for (const bool phraseEditor : {false, true}) {
        MetronomePanel* page = PlaybackControl::Get()->MetronomePage(phraseEditor);
        ASSERT_NE(page, nullptr);
        // Either page opens under the transport bar's button here; the picker tells a shown page.
        page->OpenUnder(PlaybackControl::Get()->MetronomeButton());
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(page->Link()); }, 20));
        auto* picker = static_cast<InstrumentController*>(
            viewsearch::FindIn(window, page->Properties(),
                               [](UIView* view) { return dynamic_cast<InstrumentController*>(view); }));
        ASSERT_NE(picker, nullptr) << phraseEditor;
        UIMenuItem* other = nullptr;
        ASSERT_TRUE(window->LockViews());
        EXPECT_STREQ(picker->PresetPopup()->Label(), "Click") << phraseEditor;
        UIMenu* groups = picker->InstrumentPopup()->Menu();
        for (int32 i = 0; i < groups->CountItems() && other == nullptr; ++i) {
            const CxMessage* message = groups->ItemAt(i)->Message();
            const char* group = nullptr;
            if (message != nullptr && message->FindString("group", &group, 0) == kCxOk &&
                std::strcmp(group, "QVClick.sf2") != 0)
                other = groups->ItemAt(i);
        }
        ASSERT_NE(other, nullptr) << "the library offers another group";
        const char* group = nullptr;
        other->Message()->FindString("group", &group, 0);
        const Instrument* first = gInstrumentDB->FindInstrument(group, nullptr);
        ASSERT_NE(first, nullptr);
        const std::string name = first->name.Text();
        picker->InstrumentChosen(other);
        window->UnlockViews();
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return page->Options().instr_nam.Text() == name; }, 20))
            << phraseEditor;
        EXPECT_EQ(MetronomeInstrument(page->Options()), first) << phraseEditor;
    }
    EXPECT_TRUE(program.Quit());
}
