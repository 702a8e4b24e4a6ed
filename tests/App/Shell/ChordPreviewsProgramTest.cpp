// The main window's preview commands in the running program on the "Null" output: a chord or scale
// controller's command starts its preview under the controller, a second one stops it, a third starts it
// again; a given chord sounds under a key of its own. A chord's phrase previews tell what they play, and
// the active track's previews which track they play on.
#include "App/Browsers/PhraseBrowser.h"
#include "App/ChordSelector/ChordMessages.h"
#include "App/ChordSelector/ChordPalette.h"
#include "App/Generation/ValueSlider.h"
#include "App/MusicControls/UIChordController.h"
#include "App/Shell/Playback/ChordPreviews.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Libraries/RecordView.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/PreviewSongs.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UITextView.h"
#include "support/BrowserDriving.h"
#include "support/EnginePlayers.h"
#include "support/ProgramHarness.h"
#include "support/ProgramSession.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

int32 PlayingUnder(uint64 key) {
    return PlayersUnder(RTAudioEngine::Get(), key).playing;
}

TEST(ChordPreviewsProgramTest, ControllerCommandsToggleTheirPreviewAndAGivenChordSounds) {
    ProgramHarness program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_NE(RTAudioEngine::Get(), nullptr);

    UIChordController chords("chords", 0, FourCC("prCh"), nullptr);
    chords.ShowChord(Chord::ChordFromText("Dm"));
    ScaleController scales(ScaleController::kNoKeyboard, 0, FourCC("prSc"), nullptr, nullptr);
    scales.ShowScale(Scale("Major", 7, nullptr));
    const uint64 chordKey = uint64(reinterpret_cast<uintptr_t>(&chords));
    const uint64 scaleKey = uint64(reinterpret_cast<uintptr_t>(&scales));
    CxMessage chordPress(FourCC("prCh"));
    chordPress.AddPointer("chordcontroller", &chords);
    CxMessage scalePress(FourCC("CASp"));
    scalePress.AddPointer("scalecontroller", &scales);

    for (int32 expected : {1, 0, 1}) {
        main->PostMessage(&chordPress);
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return PlayingUnder(chordKey) == expected; })) << expected;
    }
    main->PostMessage(&scalePress);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PlayingUnder(scaleKey) == 1; }));
    // Each controller's preview is its own: the chord's plays on.
    EXPECT_EQ(PlayingUnder(chordKey), 1);

    CxMessage given(FourCC("ChPV"));
    AddChord(given, "chord", Chord::ChordFromText("G7"));
    main->PostMessage(&given);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PlayingUnder(ChordPreviews::kGivenChordKey) == 1; }));
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    EXPECT_TRUE(program.Quit());
}

// A scale picker's own preview toggle, clicked in its window, stays pressed while the scale sounds and
// pops up when the preview ends by itself, so the next click starts the preview again instead of only
// popping the toggle up.
// Stands for the chord selector's context, which hands its pickers' preview commands to the main window.
UIWindow* gPreviewsMain = nullptr;
int32 ForwardToMain(Context*, CxMessage* message) {
    void* controller = nullptr;
    if (gPreviewsMain == nullptr || message->FindPointer("scalecontroller", &controller) != kCxOk)
        return 1;
    CxMessage preview(message->what);
    preview.AddPointer("scalecontroller", controller);
    gPreviewsMain->PostMessage(&preview);
    return 1;
}

// A scale picker in a window of its own whose preview toggle reports to the main window, as a page's does.
struct PreviewPicker {
    explicit PreviewPicker(UIWindow* main) : holder(300, 120, "pickers") {
        gPreviewsMain = main;
        selector.handler = &ForwardToMain;
        picker = new ScaleController(ScaleController::kNoKeyboard, 0, FourCC("CASp"), nullptr, nullptr);
        picker->ResizeTo(280, 80, false);
        holder.Add(picker);
        if (!holder.window->LockViews())
            return;
        const Scale major("Major", 7, nullptr);
        picker->SetScale(&major);
        picker->CalcSizes();
        picker->Layout(280, 80);
        holder.window->UnlockViews();
        holder.window->UpdateNow();
        toggle = picker->PreviewButton();
        if (toggle != nullptr)
            toggle->SetTarget(nullptr, &selector);
        ready = holder.Settle() && toggle != nullptr;
    }
    // The toggle's state, read under the view lock; -1 when the lock cannot be had.
    int32 Pressed() {
        if (!holder.window->LockViews())
            return -1;
        const int32 value = toggle->Value();
        holder.window->UnlockViews();
        return value;
    }
    TestWindow holder;
    Context selector{"pickerowner"};
    ScaleController* picker = nullptr;
    UIControl* toggle = nullptr;
    bool ready = false;
};

TEST(ChordPreviewsProgramTest, AControllersPreviewTogglePopsUpWhenItsPreviewEnds) {
    ProgramHarness program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    {
        PreviewPicker owner(main);
        ASSERT_TRUE(owner.ready);
        TestWindow& holder = owner.holder;
        UIControl* toggle = owner.toggle;
        const uint64 key = uint64(reinterpret_cast<uintptr_t>(owner.picker));
        const auto pressed = [&] { return owner.Pressed(); };
        for (int32 press = 0; press < 2; ++press) {
            SCOPED_TRACE(press);
            ASSERT_TRUE(holder.window->LockViews());
            const CxPoint at = toggle->Frame().Center();
            holder.window->UnlockViews();
            ASSERT_TRUE(UIDriver::Click(holder.window, at));
            ASSERT_TRUE(UIDriver::WaitUntil([&] { return PlayingUnder(key) == 1; }));
            EXPECT_EQ(pressed(), 1);
            // The scale ends on its own.
            ASSERT_TRUE(UIDriver::WaitUntil([&] { return PlayingUnder(key) == 0; }));
            EXPECT_TRUE(UIDriver::WaitUntil([&] { return pressed() == 0; }));
            ASSERT_TRUE(UIDriver::WaitIdle(main));
        }
    }
    EXPECT_TRUE(program.Quit());
}

// A new composition while a controller's preview plays: the preview ends as a stop ends it, its toggle
// pops up, the render pass lets it go, and the new composition's player is the engine's first.
TEST(ChordPreviewsProgramTest, ANewCompositionEndsAPlayingPreview) {
    ProgramHarness program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    RTAudioEngine* engine = RTAudioEngine::Get();
    ASSERT_NE(engine, nullptr);
    {
        PreviewPicker owner(main);
        ASSERT_TRUE(owner.ready);
        TestWindow& holder = owner.holder;
        UIControl* toggle = owner.toggle;
        const uint64 key = uint64(reinterpret_cast<uintptr_t>(owner.picker));
        const auto pressed = [&] { return owner.Pressed(); };
        ASSERT_TRUE(holder.window->LockViews());
        const CxPoint at = toggle->Frame().Center();
        holder.window->UnlockViews();
        ASSERT_TRUE(UIDriver::Click(holder.window, at));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return PlayingUnder(key) == 1; }));
        EXPECT_EQ(pressed(), 1);

        Song* before = editor->GetSong();
        main->PostWhat(FourCC("New!"));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->GetSong() != before; }));
        EXPECT_EQ(PlayingUnder(key), 0);
        EXPECT_TRUE(UIDriver::WaitUntil([&] { return pressed() == 0; }));
        EXPECT_TRUE(UIDriver::WaitUntil([&] { return PlayersUnder(engine, key).listed == 0; }));
        ASSERT_TRUE(UIDriver::WaitIdle(main));
        std::lock_guard guard(engine->EngineLock());
        ASSERT_NE(engine->FirstPlayer(), nullptr);
        EXPECT_EQ(engine->FirstPlayer()->key, 0u);
        EXPECT_EQ(engine->FirstPlayer()->GetSong(), editor->GetSong());
    }
    EXPECT_TRUE(program.Quit());
}

} // namespace

namespace {

// A chord's phrase previews in the running program: an empty phrase editor says so, as a notice in the
// window the preview was asked in (the chord selector's), else in the main window's panel without the full
// stop; of two selected phrases the first plays over the chord with its own transpose, and saying that the
// first is used is shown once for previews less than an hour apart.
TEST(ChordPreviewsProgramTest, PhrasePreviewsTellWhatTheyPlay) {
    ProgramHarness program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    RTAudioEngine* engine = RTAudioEngine::Get();
    ASSERT_NE(engine, nullptr);
    ChordPreviews::ForgetNotices();
    const Chord chord = Chord::ChordFromText("G");
    ChordPalette* palette = editor->GetChordSelector();
    ASSERT_NE(palette, nullptr);
    UIWindow* selector = palette->Window();
    ASSERT_NE(selector, nullptr);
    palette->ShowWindow();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return UIDriver::Headless(selector) != nullptr; }));
    ASSERT_TRUE(UIDriver::WaitIdle(selector));

    EXPECT_TRUE(
        ChordPreviews::PreviewSelection(editor, 1 | kPreviewOptionEditorPhrase, chord, nullptr, selector));
    EXPECT_EQ(LayerTexts(selector).count("Phrase Editor is empty, nothing to preview."), 1u);
    EXPECT_FALSE(MessagePanelShows(main, "Phrase Editor is empty, nothing to preview."));
    EXPECT_TRUE(ChordPreviews::PreviewSelection(editor, 1 | kPreviewOptionEditorPhrase, chord, nullptr));
    EXPECT_TRUE(MessagePanelShows(main, "Phrase Editor is empty, nothing to preview"));
    EXPECT_EQ(PlayingUnder(ChordPreviews::kChordPreviewKey), 0);

    ASSERT_TRUE(main->LockViews());
    {
        HeldSong held;
        Track* track = held.song != nullptr ? held.song->CreateTrack(nullptr, 0) : nullptr;
        for (int32 i = 0; track != nullptr && i < 2; ++i) {
            auto* phrase = new Phrase(nullptr);
            PhraseNote root;
            root.notelength = 256;
            root.noteflags = PhraseNote::kChordNote;
            phrase->definition.AddNote(root);
            phrase->definition.length = 512;
            phrase->SetLength(512);
            phrase->SetTranspose(12 * (i + 1), 3);
            phrase->selected = true;
            if (!track->AddPhrase(phrase, 1024 * i))
                delete phrase;
        }
    }
    main->UnlockViews();
    const char* multiple = "From multiple selected phrases the first one is used for preview.";
    EXPECT_TRUE(
        ChordPreviews::PreviewSelection(editor, 1 | kPreviewOptionSelectedPhrase, chord, nullptr, selector));
    EXPECT_EQ(LayerTexts(selector).count(multiple), 1u);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PlayingUnder(ChordPreviews::kChordPreviewKey) == 1; }));
    int32 transpose = -1;
    std::string trackName;
    {
        std::lock_guard guard(engine->EngineLock());
        for (int32 i = 0; i < engine->CountPlayers(); ++i) {
            SongPlayer* player = engine->PlayerAt(i);
            Song* played = player->key == ChordPreviews::kChordPreviewKey ? player->GetSong() : nullptr;
            if (played != nullptr && played->CountTracks() > 0 &&
                played->TrackAt(0)->TrackPhraseCount() > 0) {
                trackName = played->TrackAt(0)->GetName().Text();
                transpose = played->TrackAt(0)->TrackPhraseAt(0)->Transpose();
            }
        }
    }
    EXPECT_EQ(trackName, "PrPreviewTrack2");
    EXPECT_EQ(transpose, 12);
    editor->CloseMessagePanel();
    EXPECT_TRUE(ChordPreviews::PreviewSelection(editor, 1 | kPreviewOptionSelectedPhrase, chord, nullptr));
    EXPECT_FALSE(MessagePanelShows(main, "From multiple selected phrases the first one is used for preview"));
    ChordPreviews::StopChordPreview(1);
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    EXPECT_TRUE(program.Quit());
}

} // namespace

namespace {

// What one track of a preview's song plays: its name, channel, voicing and the starts of its first
// phrase's notes.
struct PlayedTrack {
    std::string name;
    int32 channel = 0;
    int32 voicing = 0;
    std::vector<int32> starts;
    std::vector<int32> levels;
};

std::vector<PlayedTrack> TracksOf(const Song* song) {
    std::vector<PlayedTrack> tracks;
    for (int32 t = 0; song != nullptr && t < song->CountTracks(); ++t) {
        const Track* track = song->TrackAt(t);
        PlayedTrack played{track->GetName().Text(), track->GetMidiChannel(), track->voicingMode, {}, {}};
        if (track->TrackPhraseCount() > 0) {
            const PhraseDefinition& definition = track->TrackPhraseAt(0)->definition;
            for (int32 n = 0; n < definition.CountNotes(); ++n) {
                played.starts.push_back(definition.notes[n].startbeat);
                played.levels.push_back(definition.notes[n].level);
            }
        }
        tracks.push_back(played);
    }
    return tracks;
}

// The tracks of the chord preview that plays (none when none plays), read under the engine's lock.
std::vector<PlayedTrack> PlayingChordPreview() {
    RTAudioEngine* engine = RTAudioEngine::Get();
    std::lock_guard guard(engine->EngineLock());
    for (int32 i = 0; i < engine->CountPlayers(); ++i) {
        SongPlayer* player = engine->PlayerAt(i);
        if (player->key == ChordPreviews::kChordPreviewKey && player->running.load())
            return TracksOf(player->GetSong());
    }
    return {};
}

// The Preview page's "Preview 'Note On' Velocity:" is the velocity a chord button's preview sounds at,
// for the chord and its bass alike.
TEST(ChordPreviewsProgramTest, AChordPreviewSoundsAtThePreviewPagesVelocity) {
    ProgramHarness program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(RTAudioEngine::Get(), nullptr);
    ASSERT_TRUE(program.OpenSettingsPage("Preview"));
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    ASSERT_TRUE(main->LockViews());
    ValueSlider* velocity = nullptr;
    std::function<void(UIView*)> find = [&](UIView* view) {
        if (auto* slider = dynamic_cast<ValueSlider*>(view);
            slider != nullptr && slider->linkedValue == &editor->settings.preview_velocity)
            velocity = slider;
        for (int32 i = 0; view != nullptr && i < view->CountChildren(); ++i)
            find(view->ChildAt(i));
    };
    find(main->FindView("previewsett"));
    const bool typed = velocity != nullptr && velocity->SetValueFromText("90");
    main->UnlockViews();
    ASSERT_TRUE(typed);
    ASSERT_EQ(editor->settings.preview_velocity, 90);

    const Chord chord = Chord::ChordFromText("Am");
    EXPECT_TRUE(ChordPreviews::PreviewSelection(editor, 1 | kPreviewOptionChordAndBass, chord, nullptr));
    std::vector<PlayedTrack> played;
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !(played = PlayingChordPreview()).empty(); }));
    ASSERT_EQ(played.size(), 2u);
    for (const PlayedTrack& track : played) {
        ASSERT_FALSE(track.levels.empty()) << track.name;
        for (int32 level : track.levels)
            EXPECT_EQ(level, 90) << track.name;
    }
    ChordPreviews::StopChordPreview(1 | kPreviewOptionChordAndBass);
    EXPECT_TRUE(program.Quit());
}

// Previews on the active track's instrument in the running program: with every track muted the chord
// preview instrument plays and both the missing track and the missing unmuted one are told; a muted
// active track gives way to the first unmuted track, told once in two minutes; the progression preview
// counts its own notices and strums on a track that voices its chords as a guitar of its own.
TEST(ChordPreviewsProgramTest, ActiveTrackPreviewsFallBackToAnUnmutedTrackAndSayWhy) {
    ProgramHarness program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(RTAudioEngine::Get(), nullptr);
    ChordPreviews::ForgetNotices();
    constexpr uint32 kActiveChord = kPreviewOptionActiveTrack | kPreviewOptionChord;
    const Chord chord = Chord::ChordFromText("C");
    const int32 previewChannel =
        std::clamp(editor->prefs.previews[EditorPreferences::kChordPreview].channel, 1, 16);

    Track* active = nullptr;
    Track* open = nullptr;
    ASSERT_TRUE(main->LockViews());
    {
        HeldSong held;
        for (int32 t = 0; held.song != nullptr && t < held.song->CountTracks(); ++t) {
            held.song->TrackAt(t)->SetMuted(true);
            held.song->TrackAt(t)->SetMidiInputEnabled(false);
        }
    }
    main->UnlockViews();
    EXPECT_TRUE(ChordPreviews::PreviewSelection(editor, kActiveChord, chord, nullptr));
    std::vector<PlayedTrack> played;
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !(played = PlayingChordPreview()).empty(); }));
    EXPECT_EQ(played[0].name, "PrPreviewTrack1");
    EXPECT_EQ(played[0].channel, previewChannel);
    const std::set<std::string> told = LayerTexts(main);
    EXPECT_EQ(told.count(ChordPreviews::kNoActiveTrack), 1u);
    EXPECT_EQ(told.count(ChordPreviews::kNoUnmutedTrack), 1u);
    EXPECT_TRUE(MessagePanelShows(main, ChordPreviews::kNoUnmutedTrack)) << "the problem comes last";

    ASSERT_TRUE(main->LockViews());
    {
        HeldSong held;
        active = held.song != nullptr ? held.song->CreateTrack(nullptr, 0) : nullptr;
        open = held.song != nullptr ? held.song->CreateTrack(nullptr, 0) : nullptr;
        if (active != nullptr && open != nullptr) {
            active->SetMidiChannel(5);
            active->SetMuted(true);
            active->SetMidiInputEnabled(true);
            open->SetMidiChannel(7);
            open->voicingMode = Chord::kGuitarChord;
            open->useMasterVoicing = 0;
        }
    }
    main->UnlockViews();
    ASSERT_NE(open, nullptr);
    editor->CloseMessagePanel();
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return LayerTexts(main).count(ChordPreviews::kNoUnmutedTrack) == 0; }));
    EXPECT_TRUE(ChordPreviews::PreviewSelection(editor, kActiveChord, chord, nullptr));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        played = PlayingChordPreview();
        return !played.empty() && played[0].channel == 7;
    }));
    EXPECT_TRUE(MessagePanelShows(main, ChordPreviews::kMutedActiveTrack));
    // The one chord never strums: that is the progression's.
    EXPECT_EQ(played[0].voicing, 0);
    editor->CloseMessagePanel();
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return !MessagePanelShows(main, ChordPreviews::kMutedActiveTrack); }));
    // Told once in two minutes.
    EXPECT_TRUE(ChordPreviews::PreviewSelection(editor, kActiveChord, chord, nullptr));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !PlayingChordPreview().empty(); }));
    EXPECT_EQ(LayerTexts(main).count(ChordPreviews::kMutedActiveTrack), 0u);
    ChordPreviews::StopChordPreview(kActiveChord);

    ChordProgression progression;
    for (const char* name : {"C", "F", "G"})
        progression.AddChord(Chord::ChordFromText(name));
    const Scale major("Major", 7, nullptr);
    std::unique_ptr<Song> preview(
        ChordPreviews::BuildProgressionPreview(editor, kActiveChord, progression, major));
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(MessagePanelShows(main, ChordPreviews::kMutedActiveTrack)) << "its own notice times";
    const std::vector<PlayedTrack> strummed = TracksOf(preview.get());
    ASSERT_EQ(strummed.size(), 1u);
    EXPECT_EQ(strummed[0].name, "PrPreviewTrack1");
    EXPECT_EQ(strummed[0].channel, 7);
    EXPECT_EQ(strummed[0].voicing, Chord::kGuitarChord);
    EXPECT_EQ(strummed[0].starts, (std::vector<int32>{0, 10, 20, 30, 40, 50, 60}));
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    EXPECT_TRUE(program.Quit());
}

} // namespace

namespace {

// A phrase browser pick played over a chord in the running program: with nothing selected the user is
// asked to select one and nothing plays; a pick without a length of its own takes the browser preview
// length ("genlength" bars of the composition's beats, as the browser's selector last set it) into the
// library's record and plays that long.
TEST(ChordPreviewsProgramTest, ABrowserPickWithoutALengthTakesThePreviewLengthIntoTheLibrary) {
    ProgramHarness program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(RTAudioEngine::Get(), nullptr);
    auto* browser = dynamic_cast<PhraseBrowser*>(Context::Find("PhraseDB"));
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(OpenOver(main, browser));
    auto* library = dynamic_cast<PhraseDB*>(browser->Library());
    ASSERT_NE(library, nullptr);
    const Chord chord = Chord::ChordFromText("F");
    constexpr uint32 kBrowserPick = 1 | kPreviewOptionBrowserPhrase;

    ASSERT_TRUE(main->LockViews());
    browser->View()->ClearSelection();
    main->UnlockViews();
    EXPECT_FALSE(ChordPreviews::PreviewSelection(editor, kBrowserPick, chord, nullptr));
    EXPECT_TRUE(MessagePanelShows(main, "Please select a phrase in the browser to preview it"));
    EXPECT_EQ(PlayingUnder(ChordPreviews::kChordPreviewKey), 0);

    int32 beatsPerBar = 0;
    {
        HeldSong held;
        beatsPerBar = held.song != nullptr ? held.song->GetRoot()->beatsPerBar : 0;
    }
    ASSERT_GT(beatsPerBar, 0);
    // The browser's length selector changes the length as the program runs; the start-up copy stays.
    editor->prefs.genlength = 1;
    ScopedModelSetting lengthInForce(ModelSetting::kGenLength, 2);
    auto* definition = new PhraseDefinition();
    definition->name = "No Length";
    PhraseNote root;
    root.notelength = 256;
    root.noteflags = PhraseNote::kChordNote;
    definition->AddNote(root);
    // Stored outside the views: the browser's looper regroups after the store, taking the library's lock,
    // then the views.
    library->StorePhrase(0, definition, "Mine");
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return browser->Looper()->IsIdle(); }));
    Record2* record = library->FindByName("No Length", "Mine");
    ASSERT_TRUE(main->LockViews());
    if (record != nullptr)
        record->is_selected = 1;
    main->UnlockViews();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(PhraseDB::DefinitionOf(record)->length, 0);

    EXPECT_TRUE(ChordPreviews::PreviewSelection(editor, kBrowserPick, chord, nullptr));
    const int32 expected = 2 * beatsPerBar * 256;
    EXPECT_EQ(PhraseDB::DefinitionOf(record)->length, expected);
    std::vector<PlayedTrack> played;
    int32 length = 0;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        RTAudioEngine* engine = RTAudioEngine::Get();
        std::lock_guard guard(engine->EngineLock());
        for (int32 i = 0; i < engine->CountPlayers(); ++i) {
            SongPlayer* player = engine->PlayerAt(i);
            Song* song = player->key == ChordPreviews::kChordPreviewKey && player->running.load()
                             ? player->GetSong()
                             : nullptr;
            if (song != nullptr && song->CountTracks() > 0 && song->TrackAt(0)->TrackPhraseCount() > 0) {
                played = TracksOf(song);
                length = song->TrackAt(0)->TrackPhraseAt(0)->Length();
                return true;
            }
        }
        return false;
    }));
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].name, "PrPreviewTrack2");
    EXPECT_EQ(length, expected);
    ChordPreviews::StopChordPreview(kBrowserPick);
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    EXPECT_TRUE(program.Quit());
}

} // namespace
