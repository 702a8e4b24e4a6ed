/*
 * Runs the main window object over a settings store in a temporary folder and checks the
 * compositions it makes, the preferences it loads and stores, song locking, phrase undo and view
 * state. Most tests build an Editor, which owns store and window together; those about what the
 * window's end writes use a bare store and read the file again afterwards. Tests that need
 * instruments share libraries loaded once into globals. The shortcut registry, the model settings
 * and the song editor's settings live outside the window, so a test's changes to them can outlast
 * it.
 */
#include "App/Shell/VARNEditor.h"
#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/InspectorOptions.h"
#include "App/Shell/Services/PreviewInstruments.h"
#include "App/Shell/Services/ShortcutRegistry.h"
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Session/LibraryLoader.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/PreferenceItem.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "CORVEX/UtilityKit/CxThread.h"
#include "support/ShippedLibraries.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A settings store of a temporary folder and the main window over it.
struct Editor {
    // With hosted set, the window acts as the companion's instance, which differs in its default
    // composition, its preview instruments and the keys it stores.
    explicit Editor(bool hosted = false) : store("settings", folder.Path().c_str(), false) {
        editor = std::make_unique<VARNEditor>(&store, nullptr, false, hosted);
    }
    // Ending the window writes to the store, so it is destroyed while the store and folder still
    // exist. The explicit reset also puts its end before that of the registry, where it has focus
    // groups.
    ~Editor() {
        editor.reset();
        ShortcutRegistry::Reset();
    }
    TempFolder folder;
    CxSettings store;
    std::unique_ptr<VARNEditor> editor;
};

// A fragment without a child list gives an empty vector, the same as one with an empty list. The
// pointers stay the song's and are valid only while it lives.
std::vector<const SongFragment*> Children(const SongFragment* fragment) {
    std::vector<const SongFragment*> children;
    for (int32 i = 0; fragment->children && i < fragment->children->CountItems(); ++i)
        children.push_back(fragment->children->ItemAt(i));
    return children;
}

// The chord sections of the composition's first line.
std::vector<const SongFragment*> Sections(const Song& song) {
    // Goes from the root to its first part, then to that part's first line, whose children are the
    // sections. A missing level makes at() throw, which fails the test rather than reading past
    // the end.
    return Children(Children(Children(song.GetRoot()).at(0)).at(0));
}

// Loads the libraries once for all tests of the suite; they read them through gInstrumentDB and
// gArticulationDB, so a test must leave those as it found them.
class VARNEditorLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TempFolder();
        ASSERT_TRUE(LoadShippedLibraries(*folder / "VellatoneV3"));
    }
    static void TearDownTestSuite() {
        // Freed before the folder they were loaded with is deleted.
        FreeLibraries();
        delete folder;
    }
    // Static because the suite's set-up and tear-down are static and run without a fixture object.
    static TempFolder* folder;
};
TempFolder* VARNEditorLibraryTest::folder = nullptr;

TEST_F(VARNEditorLibraryTest, DefaultCompositionIsFourBarsOfCFGCOnTheDefaultInstrument) {
    Editor e;
    e.editor->LoadPreferences();
    // The caller owns the new composition; the window does not take it as its current song.
    std::unique_ptr<Song> song(e.editor->NewDefaultComposition());
    EXPECT_STREQ(song->GetName(), "Untitled");
    EXPECT_STREQ(song->GetComposer(), "Composer Name");
    EXPECT_EQ(song->GetFilePath(), nullptr);
    const SongFragment* root = song->GetRoot();
    EXPECT_EQ(root->tempo, 120.0f);
    EXPECT_EQ(root->beatsPerBar, 4);
    EXPECT_STREQ(root->scale.name, "Major");
    EXPECT_EQ(root->scale.Base(), 0);
    EXPECT_STREQ(root->ruleSetName.Text(), "Default Major Scale Rules");
    EXPECT_STREQ(Children(root).at(0)->name, "Part 1");
    EXPECT_STREQ(Children(Children(root).at(0)).at(0)->name, "Line 1");
    const std::vector<const SongFragment*> sections = Sections(*song);
    ASSERT_EQ(sections.size(), 4u);
    const char* names[] = {"AA", "AB", "AC", "AD"};
    // Pitch classes counted from C: C is 0, F is 5 and G is 7.
    const int32 roots[] = {0, 5, 7, 0};
    for (size_t i = 0; i < sections.size(); ++i) {
        EXPECT_STREQ(sections[i]->name, names[i]);
        // One bar of four beats at 256 ticks a beat, so the four sections make 4096 ticks.
        EXPECT_EQ(sections[i]->length, 1024);
        EXPECT_TRUE(sections[i]->chord.enabled);
        EXPECT_NE(sections[i]->chord.degree, 0) << "chords are kept in scale-degree notation";
        // A scale degree gives a pitch only against a scale, so the root fragment's is passed. The
        // remainder drops the octave: 65 % 12 = 5, an F.
        EXPECT_EQ(sections[i]->chord.RootPitch(&root->scale) % 12, roots[i]);
    }
    ASSERT_EQ(song->CountTracks(), 1);
    const Track* track = song->TrackAt(0);
    EXPECT_STREQ(track->GetName().Text(), "{preset}");
    EXPECT_EQ(track->GetHeight(), 300);
    EXPECT_EQ(track->GetControllerSet(), int32(gArticulationDB->FindGeneralMidiSet()));
    EXPECT_STREQ(track->GetInstrument().name.Text(), gInstrumentDB->DefaultInstrument()->name.Text());
}

TEST_F(VARNEditorLibraryTest, NewCompositionSettingsShapeTheDefaultComposition) {
    struct Case {
        int32 length;
        std::vector<int32> roots;
    };
    // The four chords are spread over the bars: bar i takes chord i * 4 / length, rounded down.
    // For 5 bars that gives chords 0, 0, 1, 2, 3, hence the roots 0, 0, 5, 7, 0; for 3 bars the
    // last chord is never reached. A length of 0 gives a line without sections.
    const Case cases[] = {{8, {0, 0, 5, 5, 7, 7, 0, 0}}, {3, {0, 5, 7}}, {5, {0, 0, 5, 7, 0}}, {0, {}}};
    for (const Case& c : cases) {
        Editor e;
        e.editor->prefs.new_deflen = c.length;
        e.editor->prefs.userelchd = 0;
        std::unique_ptr<Song> song(e.editor->NewDefaultComposition());
        const std::vector<const SongFragment*> sections = Sections(*song);
        ASSERT_EQ(sections.size(), c.roots.size());
        for (size_t i = 0; i < sections.size(); ++i) {
            // With degree notation off, the degree is 0 and the chord holds its root itself, so no
            // scale is needed below.
            EXPECT_EQ(sections[i]->chord.degree, 0);
            EXPECT_EQ(sections[i]->chord.RootPitch(nullptr) % 12, c.roots[i]) << c.length << " " << i;
        }
    }

    Editor noChords;
    noChords.editor->prefs.new_defnochd = 1;
    std::unique_ptr<Song> plain(noChords.editor->NewDefaultComposition());
    for (const SongFragment* section : Sections(*plain))
        EXPECT_FALSE(section->chord.enabled);

    // The hosted instance's composition carries -2 for both tempo and beats per bar, where the
    // standalone one has 120 and 4.
    Editor hosted(true);
    hosted.editor->settings.default_instrument_for_new_tracks = 1;
    std::unique_ptr<Song> companion(hosted.editor->NewDefaultComposition());
    EXPECT_EQ(companion->GetRoot()->tempo, -2.0f);
    EXPECT_EQ(companion->GetRoot()->beatsPerBar, -2);
    EXPECT_STREQ(companion->TrackAt(0)->GetInstrument().name.Text(),
                 gInstrumentDB->DefaultInstrument()->name.Text());

    Editor volume;
    // The volume lane needs a controller set: the track gets the General MIDI one even though
    // setGM is off.
    volume.editor->prefs.setGM = 0;
    volume.editor->settings.add_midi_volume_to_new_tracks = 2;
    std::unique_ptr<Song> withLane(volume.editor->NewDefaultComposition());
    const Track* track = withLane->TrackAt(0);
    EXPECT_EQ(track->GetControllerSet(), int32(gArticulationDB->FindGeneralMidiSet()));
    ASSERT_EQ(track->ControllerLaneCount(), 1);
}

// A composition saved by the companion's host brings back its preview instruments in the hosted instance
// only: a stored choice the library has is loaded with its channel, one it lacks leaves the slot as it
// was, and outside the hosted instance nothing changes.
TEST_F(VARNEditorLibraryTest, TheHostedInstanceTakesBackTheStoredPreviewInstruments) {
    ASSERT_NE(gInstrumentDB, nullptr);
    const Instrument* wanted = nullptr;
    // Passes over groups that have no name or give no instrument, and stops at the first hit. The
    // assertion after it catches a library in which no group has one.
    for (int32 g = 0; wanted == nullptr && g < gInstrumentDB->CountGroups(); ++g)
        if (const char* group = gInstrumentDB->GroupName(g))
            wanted = gInstrumentDB->InstrumentInGroup(group, 1);
    ASSERT_NE(wanted, nullptr);
    // The song's group is taken from the instrument's own record, not from the group name used in
    // the search above.
    const CxString group = gInstrumentDB->RecordPath(wanted->record);
    Song song;
    // Without this mark the restore does nothing, in the hosted instance too.
    song.restoreViewState = 1;
    // The chord preview (record 0) takes the library's instrument; the scale preview (record 2) names
    // one the library does not have.
    song.previewGroup[0] = group;
    song.previewName[0] = wanted->name;
    song.previewValue[0] = 7;
    song.previewGroup[2] = group;
    song.previewName[2] = "No Such Instrument";
    song.previewValue[2] = 9;
    // Each pass builds a fresh window, so nothing restored in one can show in the other.
    for (const bool hosted : {false, true}) {
        SCOPED_TRACE(hosted);
        Editor e(hosted);
        const PreviewInstruments& previews = e.editor->Previews();
        // Copied before the restore, because previews refers to the window's live slots and would
        // show the new value afterwards.
        const std::string scaleBefore = previews.At(EditorPreferences::kScalePreview).name.Text();
        const uint8 scaleChannel = previews.ChannelOf(EditorPreferences::kScalePreview);
        e.editor->RestoreCompositionViewState(&song, 65535);
        const Instrument& chord = previews.At(EditorPreferences::kChordPreview);
        // Compared with hosted itself, so one line checks both passes: equal names when hosted,
        // different ones when not.
        EXPECT_EQ(std::string(chord.name.Text()) == wanted->name.Text(), hosted);
        // The stored value 7 becomes the channel when hosted; otherwise the slot stays on channel
        // 1.
        EXPECT_EQ(previews.ChannelOf(EditorPreferences::kChordPreview), hosted ? 7 : 1);
        EXPECT_EQ(e.editor->prefs.previews[EditorPreferences::kChordPreview].instrument == wanted->name,
                  hosted);
        // The group exists but the name does not. The slot must not be taken over in part, so the
        // channel does not become the stored 9 either.
        EXPECT_EQ(previews.At(EditorPreferences::kScalePreview).name.Text(), scaleBefore);
        EXPECT_EQ(previews.ChannelOf(EditorPreferences::kScalePreview), scaleChannel);
    }
}

// Every key the first store of an empty settings file must hold.
TEST(VARNEditorTest, AnEmptySettingsFileGainsEveryShortAndLongKey) {
    Editor e;
    e.editor->LoadPreferences();
    const EditorPreferences& p = e.editor->prefs;
    EXPECT_STREQ(p.previews[EditorPreferences::kChordPreview].group.Text(), "DERoviv.oz2");
    EXPECT_STREQ(p.previews[EditorPreferences::kBassPreview].instrument.Text(), "Piano");
    EXPECT_STREQ(p.previews[EditorPreferences::kRhythmPreview].group.Text(), "QVClick.sf2");
    EXPECT_STREQ(p.previews[EditorPreferences::kRhythmPreview].instrument.Text(), "Click");
    EXPECT_STREQ(p.hostapi.Text(), "ALSA");
    EXPECT_EQ(p.samplerate, 0);
    // Loading alone has already written the key, as -1, while the preference reads 0. The fallback
    // of 99 would show a missing key.
    EXPECT_EQ(e.store.GetInt32("samplerate", 99), -1);
    EXPECT_EQ(p.midiaddtodb, 0);
    EXPECT_EQ(p.dmuc, 20);
    EXPECT_EQ(p.greys[1], 0xFFAAAAAAu);
    EXPECT_EQ(p.greys[10], 0xFFF0F0F0u);
    EXPECT_EQ(p.greys[17], 0xFFC9C9C9u);
    EXPECT_EQ(p.greys[19], 0xFF646464u);

    e.editor->StorePreferences();
    int32 registered = 0;
    // Walks the settings as the window registers them rather than a list written here, so a new
    // setting is covered without a change to this loop. Members that are not values are passed
    // over, as they have no key of their own to check.
    for (int32 i = 0; i < e.editor->CountMembers(); ++i) {
        if (e.editor->MemberAt(i)->kind != kMemberValue)
            continue;
        ++registered;
        int32 count = 0;
        EXPECT_EQ(e.store.GetInfo(e.editor->MemberAt(i)->name, nullptr, &count), kCxOk)
            << e.editor->MemberAt(i)->name;
        EXPECT_EQ(count, 1);
    }
    // The number of registered values must agree with kCount, so a setting added in one place and
    // not in the other fails here.
    EXPECT_EQ(registered, MainWindowSettings::kCount);
    const char* shortKeys[] = {"cp_midiport",
                               "chordpreviewgain",
                               "basspreviewgroup",
                               "uibasecolor",
                               "hostapi",
                               "firsttime",
                               "snap",
                               "pe_color_notes",
                               "master_gain",
                               "vstidir",
                               "last_comp",
                               "lastver",
                               "sf2_4",
                               "custphr",
                               "customvstexe",
                               "storebrws",
                               "velo128bri",
                               "new_defnewtrk",
                               "xprtchordsasmarker",
                               "moved2ownASIO"};
    for (const char* key : shortKeys)
        EXPECT_EQ(e.store.GetInfo(key), kCxOk) << key;
    // Storing writes the program's own version, whatever was loaded before.
    EXPECT_STREQ(e.store.GetString("lastver", nullptr), "3.64");
    // Members keep 31 characters of their keys.
    EXPECT_EQ(
        e.store.GetInt32(std::string("disable_auto_layout_during_phrase_dragging").substr(0, 31).c_str(), 99),
        1);
    // This key has 30 characters and is kept whole, whereas the one above is cut to
    // "disable_auto_layout_during_phra".
    EXPECT_EQ(e.store.GetFloat("master_track_maximum_font_size", 0.0f), 32.0f);
    // Lists kept by the synthesiser and the roster are not written while they do not exist.
    EXPECT_NE(e.store.GetInfo("soundfonts"), kCxOk);
}

TEST(VARNEditorTest, ShortKeysFollowTheirLoadRules) {
    Editor e;
    e.store.SetInt32("pe_color_notes", 5);
    // Only the group is stored for the chord preview, and a group without its instrument is not
    // used: both fall back to their defaults. The scale preview below has both keys and keeps its
    // group.
    e.store.SetString("chordpreviewgroup", "Mine.sf2");
    e.store.SetString("scalepreviewgroup", "Mine.sf2");
    e.store.SetString("scalepreviewinstrument", "Harp");
    e.store.SetFloat("master_gain", 5.0f);
    // Loading keeps the first 15 characters, which ends the text at "v2.9 and more t".
    e.store.SetString("lastver", "v2.9 and more text");
    e.store.SetInt32("samplerate", 44100);
    // A negative value is loaded as 0, unlike base_octave below, where -2 is a valid choice.
    e.store.SetInt32("millisecs", -5);
    e.store.SetInt32("base_octave", -2);
    e.store.SetString("custphr", "/music/phrases");
    // The key has 33 characters, so it is stored here under the 31 that a member keeps; the full
    // name would not be found.
    e.store.SetInt32(std::string("midi_analysis_allowed_imprecision").substr(0, 31).c_str(), 10);
    // Gives the model a value other than the stored 10, so that reading 10 later proves that
    // loading passed it on. The history setting below does the same with 50 and 20.
    ScopedModelSetting imprecision(ModelSetting::kMidiAnalysisAllowedImprecision, 24);
    e.store.SetInt32("history_keep_last_N_entries", 20);
    ScopedModelSetting keep(ModelSetting::kHistoryKeepLastNEntries, 50);
    // Stands for a list that belongs to the synthesiser. As no synthesiser exists here, storing
    // must leave the message as it is, and it is read back at the end.
    CxMessage kept;
    kept.AddString("path", "/sf2/Piano.sf2");
    e.store.SetMessage("soundfonts", kept);
    // The argument marks a start without audio, which is why storing writes "None" as the host
    // API.
    e.editor->LoadPreferences(true);
    const EditorPreferences& p = e.editor->prefs;
    EXPECT_EQ(p.pe_color_notes, 139);
    EXPECT_STREQ(p.previews[EditorPreferences::kChordPreview].group.Text(), "DERoviv.oz2");
    EXPECT_STREQ(p.previews[EditorPreferences::kChordPreview].instrument.Text(), "Piano");
    EXPECT_STREQ(p.previews[EditorPreferences::kScalePreview].group.Text(), "Mine.sf2");
    EXPECT_EQ(p.master_gain, 5.0f);
    EXPECT_EQ(p.lastver, "v2.9 and more t");
    EXPECT_EQ(p.samplerate, 44100);
    EXPECT_EQ(p.millisecs, 0);
    EXPECT_EQ(e.editor->settings.base_octave, -2);
    EXPECT_TRUE(p.startedWithoutAudio);
    // The model reads its settings at once.
    EXPECT_EQ(ModelSettings::Get(ModelSetting::kMidiAnalysisAllowedImprecision), 10);
    EXPECT_EQ(ModelSettings::Get(ModelSetting::kHistoryKeepLastNEntries), 20);

    e.editor->StorePreferences();
    EXPECT_STREQ(e.store.GetString("hostapi", nullptr), "None");
    EXPECT_STREQ(e.store.GetString("lastver", nullptr), "3.64");
    EXPECT_STREQ(e.store.GetString("custphr", nullptr), "/music/phrases");
    EXPECT_EQ(e.store.GetInt32("base_octave", 0), -2);
    CxMessage soundFonts;
    ASSERT_EQ(e.store.GetMessage("soundfonts", &soundFonts), kCxOk);
    EXPECT_STREQ(soundFonts.GetString("path"), "/sf2/Piano.sf2");

    // The companion's instance keeps the preview keys of the standalone one.
    Editor hosted(true);
    hosted.editor->LoadPreferences();
    // Removed after loading, because loading can write keys itself; if the key came back now, it
    // could only be through StorePreferences.
    hosted.store.RemoveName("cp_midiport");
    hosted.editor->StorePreferences();
    EXPECT_NE(hosted.store.GetInfo("cp_midiport"), kCxOk);
    EXPECT_EQ(hosted.store.GetInfo("snap"), kCxOk);
}

TEST(VARNEditorTest, SettingItemsCarryTheirChoicesAndCallbacks) {
    Editor e;
    // Items are checked by their position, so one inserted among them shifts the indices used
    // below.
    const auto& items = e.editor->SettingItems();
    ASSERT_EQ(items.size(), 21u);
    const PreferenceItem& zoom = *items[0];
    EXPECT_STREQ(zoom.label.Text(), "Auto-Zoom During Phrase Dragging");
    ASSERT_EQ(zoom.choices.CountItems(), 3);
    EXPECT_STREQ(zoom.choices.ItemAt(2)->text.Text(), "Yes");
    // The label asks whether to zoom, but the setting disables it, so "Yes" is stored as 0.
    EXPECT_EQ(zoom.choices.ItemAt(2)->value, 0);
    // The item points straight at the window's setting: editing the item changes the setting
    // without a copy step.
    EXPECT_EQ(zoom.intValue, &e.editor->settings.disable_auto_layout_during_phrase_dragging);
    const PreferenceItem& octave = *items[9];
    // The text shows the octave of note 60 under each choice: 60 / 12 = 5, and 5 - 2 = 3, hence
    // C3.
    EXPECT_STREQ(octave.choices.ItemAt(2)->text.Text(), "-2 (Note 60: C3)");
    EXPECT_EQ(octave.choices.ItemAt(2)->value, -2);
    EXPECT_STREQ(items[2]->help.Text(),
                 "When two Vellatone applications are open at a time,\nyou can copy/paste "
                 "phrases between the two applications.\nDisable this setting when not used.");
    EXPECT_EQ(items[16]->help.Text()[0], ':');
    // Without a song editor the setting still reaches the next one.
    ASSERT_TRUE(items[15]->changeCallback);
    items[15]->changeCallback(72);
    EXPECT_EQ(SongEditorSettings::Get().masterTrackDefaultHeight, 72);
    int32 changed = 0;
    // Set after the item was made and already called once: the callback has to look the hook up at
    // each call, not keep an earlier copy.
    e.editor->onMasterTrackHeightChanged = [&](int32 height) { changed = height; };
    ASSERT_TRUE(items[15]->changeCallback);
    items[15]->changeCallback(64);
    EXPECT_EQ(changed, 64);
    EXPECT_EQ(items[15]->intMinimum, 30);
    EXPECT_EQ(items[15]->intMaximum, 100);
    // The chord names of the master track follow the largest chord size as the page changes it.
    ASSERT_TRUE(items[14]->changeCallback);
    // The setting is changed before the callback runs, in the order the page uses.
    e.editor->settings.master_track_maximum_font_size = 20.0f;
    items[14]->changeCallback(20);
    EXPECT_EQ(SongEditorSettings::Get().maxChordFontSize, 20.0f);
    // These settings outlive the Editor, so the size is put back to 32 for later tests.
    SongEditorSettings::Get().maxChordFontSize = 32.0f;
}

TEST(VARNEditorTest, LockCurrentSongWaitsForAHolderAndGivesUpOnARestrictedSong) {
    Editor e;
    EXPECT_EQ(GetSong(e.editor.get()), nullptr);
    // Without a song there is no lock to take, so a caller must test for null before it unlocks.
    EXPECT_EQ(LockCurrentSong(e.editor.get()), nullptr);
    // Not deleted in this test: the window takes the song over.
    auto* song = new Song();
    EXPECT_EQ(e.editor->SetSongPointer(song), nullptr);
    EXPECT_EQ(GetSong(e.editor.get()), song);

    // Recursive on one thread.
    ASSERT_EQ(LockCurrentSong(e.editor.get()), song);
    // The lock counts: two calls need two unlocks, so the thread still holds it after the first
    // one.
    ASSERT_EQ(LockCurrentSong(e.editor.get()), song);
    UnlockSong(song);
    EXPECT_TRUE(song->GetLock().IsHeldByCurrentThread());
    UnlockSong(song);
    EXPECT_FALSE(song->GetLock().IsHeldByCurrentThread());

    // Another thread waits while this one holds the lock.
    ASSERT_EQ(LockCurrentSong(e.editor.get()), song);
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        Song* locked = LockCurrentSong(e.editor.get());
        got = locked == song;
        // The thread that took the lock gives it back itself.
        UnlockSong(locked);
    });
    // Holds whether the waiter is already blocked or has not run yet, since got is set only after
    // the lock is obtained. The check therefore does not depend on timing.
    EXPECT_FALSE(got.load());
    UnlockSong(song);
    waiter.join();
    EXPECT_TRUE(got.load());

    // Restricted to this thread (as while it is destroyed): another thread is refused at once.
    song->GetLock().SetExclusiveThread(CurrentThreadId());
    ASSERT_EQ(LockCurrentSong(e.editor.get()), song);
    // Starts as the song, so the null checked below can only come from the refused call. It is
    // read after the join and needs no atomic.
    Song* other = song;
    std::thread refused([&] { other = LockCurrentSong(e.editor.get()); });
    refused.join();
    EXPECT_EQ(other, nullptr);
    UnlockSong(song);
}

TEST(VARNEditorTest, DeletingTheSongRefusesAThreadWaitingForIt) {
    Editor e;
    auto* song = new Song();
    e.editor->SetSongPointer(song);
    // This thread holds the song while another waits for it; then the song is replaced and deleted.
    ASSERT_EQ(LockCurrentSong(e.editor.get()), song);
    // Tells that the waiter runs, not that it is already blocked. If it comes late, it finds no
    // song in the window and gets null as well, so both orders give the same result.
    std::atomic<bool> started{false};
    Song* got = song;
    std::thread waiter([&] {
        started = true;
        got = LockCurrentSong(e.editor.get());
    });
    while (!started.load())
        std::this_thread::yield();
    // The window lets go of the song before it is deleted, so no thread can pick it up anew.
    // Clearing the pointer does not delete the song; DeleteSong does that, called while this
    // thread still holds the lock.
    e.editor->SetSongPointer(nullptr);
    VARNEditor::DeleteSong(song);
    waiter.join();
    EXPECT_EQ(got, nullptr);
}

TEST(VARNEditorTest, WindowTitleNamesTheFileTheProductAndTheComposition) {
    struct Case {
        const char* path;
        const char* name;
        const char* title;
    };
    // The file name follows the last slash or backslash. A null or empty path shows "(Unsaved)",
    // and a path without any separator shows no file part at all.
    const Case cases[] = {
        {"/tmp/a/Song.qvCOMP", "My Song", "Song.qvCOMP - Vellatone Music Prototyping v3.64 (x64) - My Song"},
        {"C:\\Music\\Song.qvCOMP", "My Song",
         "Song.qvCOMP - Vellatone Music Prototyping v3.64 (x64) - My Song"},
        {nullptr, "Untitled", "(Unsaved) - Vellatone Music Prototyping v3.64 (x64) - Untitled"},
        {"", "Untitled", "(Unsaved) - Vellatone Music Prototyping v3.64 (x64) - Untitled"},
        {"Song.qvCOMP", "X", "Vellatone Music Prototyping v3.64 (x64) - X"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(VARNEditor::ComposeWindowTitle(c.path, c.name).Text(), c.title);

    Editor e;
    std::string applied;
    // The text is copied, as the pointer is only known to be good during the call.
    e.editor->onTitleChanged = [&](const char* title) { applied = title; };
    auto* song = new Song();
    song->SetName("My Song");
    song->SetFilePath("/tmp/a/Song.qvCOMP");
    e.editor->SetSongPointer(song);
    e.editor->UpdateWindowTitle();
    EXPECT_EQ(applied, "Song.qvCOMP - Vellatone Music Prototyping v3.64 (x64) - My Song");
}

TEST(VARNEditorTest, BarSizedGridsFollowTheSignature) {
    Editor e;
    e.editor->prefs.snap = 1024;
    e.editor->prefs.grid = 256;
    // Three beats of 256 ticks make a bar of 768, so the snap of one old bar, 1024, becomes 768.
    // The grid of 256 is a single beat and stays.
    e.editor->FitBarGridsToSignature(3);
    EXPECT_EQ(e.editor->prefs.snap, 768);
    EXPECT_EQ(e.editor->prefs.grid, 256);
}

// The main window's calls on the Phrase Editor tab's snapshots: each push records the edited definition
// as it is then; undo and redo stop at either end; a push after two undos drops the two newer snapshots,
// and so does a source push without a phrase; clearing leaves nothing to undo.
TEST(VARNEditorTest, PhraseEditSnapshotsStepBackAndForthAndAPushDropsTheNewerOnes) {
    Editor e;
    VARNEditor& editor = *e.editor;
    // A reference to the definition that undo and redo load into, so each step shows in edited at
    // once.
    PhraseDefinition& edited = editor.PhraseEditorPanelData().editedDefinition;
    edited.length = 1024;
    auto addNote = [&](int32 tick) {
        PhraseNote note;
        note.startbeat = tick;
        note.notelength = 128;
        note.pitch = 60;
        // Selected on purpose, to show below that a snapshot drops the selection.
        note.noteflags = PhraseNote::kSelected;
        edited.AddNote(note);
    };
    // Leaves four snapshots, with one, two, three and four notes, and the last as the current one.
    // Two undos therefore lead to two notes.
    for (int32 tick : {0, 256, 512, 768}) {
        addNote(tick);
        editor.PushPhraseEditSnapshot();
    }
    ASSERT_TRUE(editor.PhraseEditUndo());
    ASSERT_TRUE(editor.PhraseEditUndo());
    EXPECT_EQ(edited.CountNotes(), 2);
    EXPECT_EQ(edited.NoteAt(0).noteflags & PhraseNote::kSelected, 0u) << "a snapshot keeps no selection";
    ASSERT_TRUE(editor.PhraseEditUndo());
    EXPECT_FALSE(editor.PhraseEditUndo()) << "at the first snapshot";
    EXPECT_EQ(edited.CountNotes(), 1);
    ASSERT_TRUE(editor.PhraseEditRedo());
    ASSERT_TRUE(editor.PhraseEditRedo());
    ASSERT_TRUE(editor.PhraseEditRedo());
    EXPECT_FALSE(editor.PhraseEditRedo()) << "at the last snapshot";
    EXPECT_EQ(edited.CountNotes(), 4);

    // Back from four notes to two; the added note makes three. The push replaces the old snapshots
    // of three and four notes, leaving one, two and three, so the next undo gives two again.
    ASSERT_TRUE(editor.PhraseEditUndo());
    ASSERT_TRUE(editor.PhraseEditUndo());
    addNote(900);
    editor.PushPhraseEditSnapshot();
    EXPECT_FALSE(editor.PhraseEditRedo()) << "the two newer snapshots are gone";
    ASSERT_TRUE(editor.PhraseEditUndo());
    EXPECT_EQ(edited.CountNotes(), 2);
    // The tab's phrase now holds the loaded snapshot: a source push records it again after this step.
    editor.PushPhraseEditSource();
    EXPECT_FALSE(editor.PhraseEditRedo());

    editor.ClearPhraseEditHistory();
    EXPECT_FALSE(editor.PhraseEditUndo());
    EXPECT_FALSE(editor.PhraseEditRedo());
    // With an empty history there is no current snapshot, which the index shows as -1.
    EXPECT_EQ(editor.PhraseEditorPanelData().undoIndex, -1);
}

TEST(VARNEditorTest, FocusGroupsAreRegisteredAndTheEndStoresTheFrame) {
    TempFolder folder;
    {
        // Declared before the window so that it outlives it: the window's end still writes here.
        // The block then closes both before the file is opened again.
        CxSettings store("settings", folder.Path().c_str(), false);
        store.ReplaceRect("win", CxRect(100, 120, 1100, 920));
        VARNEditor editor(&store, nullptr, false, false);
        EXPECT_EQ(VARNEditor::Instance(), &editor);
        EXPECT_EQ(ShortcutRegistry::Get().CountFocusGroups(), 6);
        EXPECT_EQ(ShortcutRegistry::Get().GetFocusGroup(), FourCC("work"));
        // The constructor has already read the stored frame; no call to LoadPreferences is needed
        // for it.
        EXPECT_EQ(editor.MainFrame().left, 100.0f);
        editor.SetMainFrame(CxRect(50, 60, 850, 660));
        // The window takes the song over, so the test keeps no pointer to it.
        editor.SetSongPointer(new Song());
    }
    EXPECT_EQ(VARNEditor::Instance(), nullptr);
    ShortcutRegistry::Reset();
    CxSettings reread("settings", folder.Path().c_str(), false);
    EXPECT_EQ(reread.GetRect("win").left, 50.0f);
    // Although StorePreferences is not called here, the end of the window stores the preferences
    // along with the frame.
    EXPECT_EQ(reread.GetInfo("snap"), kCxOk);
}

TEST(VARNEditorTest, PagePreferencesLandInTheNearestAncestorsMessage) {
    TempFolder folder;
    {
        CxSettings store("settings", folder.Path().c_str(), false);
        CxMessage master;
        // The page does not accept 5: its options read 1, and that 1 replaces the stored value at
        // the end.
        master.AddInt32("openprgb", 5);
        store.SetMessage("MasterTrack", master);
        VARNEditor editor(&store, nullptr, false, false);
        // Comes before the page contexts are made, as they look to their ancestors for their
        // stored message when built.
        editor.AttachPreferencesToApplicationContext();
        // The contexts are not deleted here: they belong to the context they are given, and their
        // options reach the store as the window ends.
        auto* timeline = new OptionsContext<TimelineOptions>(editor.ApplicationContext());
        EXPECT_EQ(timeline->options.primarytime, 2);
        auto* masterTrack = new OptionsContext<MasterTrackOptions>(editor.ApplicationContext());
        EXPECT_EQ(masterTrack->options.openprgb, 1);
        // A panel between: its page's message goes into the panel's, and the panel's into the store.
        auto* panel = new Context("Browsers", editor.ApplicationContext());
        auto* metronome = new OptionsContext<MetronomeOptions>(MetronomeOptions::kPhraseEditorContextName,
                                                               panel, MetronomeOptions(true));
        // Changed after construction, so finding 3 in the file shows that the options are gathered
        // at the end and not when the context is made.
        metronome->options.sig = 3;
        auto* skipped = new Context("Skipped", editor.ApplicationContext());
        skipped->EnsurePreferences()->AddInt32("x", 1);
        // The context has a message with content, yet the flag keeps it out of the store.
        skipped->skipPreferences = true;
    }
    ShortcutRegistry::Reset();
    CxSettings reread("settings", folder.Path().c_str(), false);
    CxMessage timeline;
    ASSERT_EQ(reread.GetMessage("Timeline", &timeline), kCxOk);
    EXPECT_EQ(timeline.GetInt32("primarytime"), 2);
    EXPECT_EQ(timeline.GetInt32("secondarytime"), 8);
    EXPECT_EQ(timeline.GetInt32("displaybars"), 1);
    EXPECT_EQ(timeline.GetInt32("displaystruc"), 1);
    CxMessage master;
    ASSERT_EQ(reread.GetMessage("MasterTrack", &master), kCxOk);
    EXPECT_EQ(master.GetInt32("openprgb"), 1);
    CxMessage panel, metronome;
    ASSERT_EQ(reread.GetMessage("Browsers", &panel), kCxOk);
    ASSERT_EQ(panel.FindMessage("PhraseEditorMetronome", &metronome), kCxOk);
    EXPECT_EQ(metronome.GetInt32("sig"), 3);
    EXPECT_STREQ(metronome.GetString("instr_nam"), "Click");
    // The phrase editor's metronome options, made with true, leave the gain out of their message.
    EXPECT_NE(metronome.GetInfo("metronomegain"), kCxOk);
    EXPECT_NE(reread.GetInfo("Skipped"), kCxOk);
}

} // namespace

namespace {

// Uses one window and one song throughout, so each restore works on what the one before left. The
// order matters: the checks that nothing changes come first, while the view state still has its
// initial values.
TEST(VARNEditorTest, AStoredViewStateIsRestoredOnlyWhenPresentAndAsked) {
    Editor e;
    Song song;
    song.rangeStart = 0;
    song.rangeEnd = 0;
    song.loopOn = 1;
    song.rangePlayback = 1;
    song.playhead = 512;
    song.speedSetting = 3;
    song.zoom = 0.5f;
    // Without the mark nothing changes.
    e.editor->RestoreCompositionViewState(&song, 65535);
    EXPECT_EQ(e.editor->viewState.playhead, 0);
    song.restoreViewState = 1;
    // The second argument says what to restore: 0 asks for nothing, so the marked song has no
    // effect, while 65535 covers all the parts checked below.
    e.editor->RestoreCompositionViewState(&song, 0);
    EXPECT_EQ(e.editor->viewState.playhead, 0);
    // An empty range stays off and so does playing it; the zoom is at least 1.
    e.editor->RestoreCompositionViewState(&song, 65535);
    EXPECT_EQ(e.editor->viewState.playhead, 512);
    EXPECT_TRUE(e.editor->viewState.loop);
    // Start and end are both 0, so there is no range, and the stored rangePlayback of 1 is dropped
    // with it. With 256 to 1024 further down, the same stored 1 takes effect.
    EXPECT_FALSE(e.editor->viewState.rangeEnabled);
    EXPECT_FALSE(e.editor->viewState.rangePlayback);
    EXPECT_EQ(e.editor->viewState.speed, 3);
    EXPECT_EQ(e.editor->viewState.zoom, 1);
    song.rangeStart = 256;
    song.rangeEnd = 1024;
    e.editor->RestoreCompositionViewState(&song, 65535);
    EXPECT_TRUE(e.editor->viewState.rangeEnabled);
    EXPECT_TRUE(e.editor->viewState.rangePlayback);
    // A damaged file's zoom is no number or beyond all measure.
    for (const auto& [stored, zoom] :
         std::vector<std::pair<float, int32>>{{std::nanf(""), 1},
                                              {-3.0f, 1},
                                              {1.0e30f, 100000},
                                              {std::numeric_limits<float>::infinity(), 1},
                                              {64.5f, 64}}) {
        // A float that is no number or too large has no defined conversion to an integer, so the
        // limits must apply before it. Infinity counts as invalid and gives 1, while the finite
        // 1.0e30 is held at 100000; 64.5 loses its fraction and gives 64.
        song.zoom = stored;
        e.editor->RestoreCompositionViewState(&song, 65535);
        EXPECT_EQ(e.editor->viewState.zoom, zoom) << stored;
    }
}

} // namespace
