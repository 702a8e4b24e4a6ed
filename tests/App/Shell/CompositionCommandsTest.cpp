// Opening, saving, undoing and dropping through the real program: the file panel scripted, the History
// tab's buttons and rows clicked, files dropped on the window, the quit question answered, and the saved
// composition opened again from the recent compositions.
#include "App/Inspectors/UIInspector.h"
#include "App/Shell/Pages/FilePage.h"
#include "App/Shell/Playback/SongMetronome.h"
#include "App/Shell/Services/RecentFiles.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/SongTemplateDB.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/ApplicationKit/UserNotifier.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Widgets/UITextListItem.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Platform/NativeWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/ModalScriptScope.h"
#include "support/ProgramHarness.h"
#include "support/ProgramSession.h"
#include "support/TrackTemplateFiles.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"
#include "tools/sf2gen/SoundFontBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

SongFragment* FirstSection(Song* song) {
    SongFragment* root = song->GetRoot();
    if (root->children == nullptr || root->children->CountItems() == 0)
        return nullptr;
    SongFragment* part = root->children->ItemAt(0);
    if (part->children == nullptr || part->children->CountItems() == 0)
        return nullptr;
    SongFragment* line = part->children->ItemAt(0);
    return line->children != nullptr && line->children->CountItems() > 0 ? line->children->ItemAt(0)
                                                                         : nullptr;
}

// The first section's chord root (0 C ... 11 B), -1 without one.
int32 FirstRoot(VARNEditor* editor) {
    Song* song = editor->LockCurrentSong();
    if (song == nullptr)
        return -1;
    SongFragment* section = FirstSection(song);
    const int32 root = section != nullptr ? section->chord.RootPitch(&song->GetRoot()->scale) % 12 : -1;
    VARNEditor::UnlockSong(song);
    return root;
}

// The tracks the song editor shows.
int32 ShownTracks(VARNEditor* editor) {
    Song* song = editor->LockCurrentSong();
    int32 count = song != nullptr ? 0 : -1;
    for (int32 i = 0; song != nullptr && i < song->CountTracks(); ++i)
        count += song->TrackAt(i)->IsHiddenInEditor() ? 0 : 1;
    VARNEditor::UnlockSong(song);
    return count;
}

int32 TrackCount(VARNEditor* editor) {
    Song* song = editor->LockCurrentSong();
    const int32 count = song != nullptr ? song->CountTracks() : -1;
    VARNEditor::UnlockSong(song);
    return count;
}

std::string WindowTitle(UIWindow* window) {
    NativeWindowHeadless* native = UIDriver::Headless(window);
    return native != nullptr ? native->Title() : std::string();
}

std::string FileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

CxPoint Center(const CxRect& frame) {
    return CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
}

// Waits until the message panel shows the text: its text view is replaced and set under the window's
// view lock, so it is read under it.
bool PanelShows(VARNEditor* editor, const char* text) {
    return viewsearch::WaitUnderViewLock(editor->GetWindow(), [&] {
        UITextView* shown = editor->MessagePanelText();
        return shown != nullptr && shown->Text() != nullptr && std::string(shown->Text()) == text;
    });
}

// The test plug-in made known to the program, and a track of the composition played by it.
::testing::AssertionResult AddHostedTrack(VARNEditor* editor) {
    const std::string plugin = std::string(VELLATONE_TEST_PLUGINS) + "/libvt_testsynth.so";
    if (gInstrumentDB == nullptr ||
        VSTiRoster::Get()->AddPlugin(plugin.c_str(), nullptr, nullptr, nullptr, 0, 1, false) != 1 ||
        gInstrumentDB->LoadInstrumentFileOf(plugin.c_str(), 1) != 1)
        return ::testing::AssertionFailure() << "the test plug-in was not taken";
    const Instrument* synth = gInstrumentDB->FindInstrument("libvt_testsynth.so", "Init");
    if (synth == nullptr)
        return ::testing::AssertionFailure() << "the test plug-in has no instrument";
    Song* song = editor->LockCurrentSong();
    if (song == nullptr)
        return ::testing::AssertionFailure() << "no composition";
    Track* track = song->CreateTrack(synth, 0);
    const bool hosted = track != nullptr && track->GetInstrument().GetVSTi() != nullptr;
    VARNEditor::UnlockSong(song);
    return hosted ? ::testing::AssertionSuccess()
                  : ::testing::AssertionFailure() << "the track has no plug-in";
}

// Starts the program and waits for its pages; the main window object, or null.
VARNEditor* StartProgram(ProgramHarness& program, UIWindow** window) {
    *window = program.Start();
    if (*window == nullptr || !program.WaitStarted())
        return nullptr;
    return VARNEditor::Instance();
}

bool Enabled(VARNEditor* editor, int32 button) {
    UIControl* control = editor->HistoryButton(button);
    return control != nullptr && control->IsEnabled();
}

TEST(CompositionCommands, SaveUndoRedoRevertDropQuitAndReopenFromRecents) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("auto_save", 0); });
    const std::string saved = program.Documents() + "/Mine.qvCOMP";
    ModalScriptScope script;
    UIWindow* window = nullptr;
    VARNEditor* editor = StartProgram(program, &window);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(0, FirstRoot(editor));

    // A chord changes: one more version. The metronome has played: its hidden track is no track the
    // recent compositions count.
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        FirstSection(song)->chord = Chord::ChordFromText("D");
        VARNEditor::UnlockSong(song);
        ASSERT_NE(nullptr, SongMetronomeOptions());
        ASSERT_NE(nullptr, PrepareSongMetronome(GetSong(editor), *SongMetronomeOptions(), false));
        editor->AddHistoryStep("Chord changed");
    }
    ASSERT_EQ(2, FirstRoot(editor));

    // Save As through the panel: the title and the recent compositions name the file.
    script.Path(saved);
    window->PostWhat(FourCC("SavA"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return WindowTitle(window).rfind("Mine.qvCOMP", 0) == 0; }))
        << WindowTitle(window);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const std::vector<RecentEntry> recents = RecentEntries(editor->GetFilePage(), 8);
    ASSERT_EQ(1u, recents.size());
    EXPECT_EQ(saved, recents[0].path);
    EXPECT_EQ("Mine.qvCOMP", recents[0].name);
    EXPECT_EQ(RecentTrackText(ShownTracks(editor)), recents[0].tracks);
    EXPECT_GT(TrackCount(editor), ShownTracks(editor));
    EXPECT_FALSE(editor->CompositionChanged());

    // The History tab: Undo brings the chord back, Redo the change, a double click on the first row
    // the first version.
    editor->SelectMainTab("History");
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Enabled(editor, 0); }));
    EXPECT_FALSE(Enabled(editor, 1));
    EXPECT_FALSE(Enabled(editor, 2));
    // The page laid out and drawn before its button is pressed.
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->UpdateNow());
    ASSERT_TRUE(UIDriver::Click(window, Center(editor->HistoryButton(0)->Frame())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return FirstRoot(editor) == 0; }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Enabled(editor, 1); }));
    // The later version selected: it may be reverted to or removed, has earlier versions but no later
    // one, and cannot become the root, since the current version lies before it.
    const int32 versions = TheHistory().CountVersions();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    CxRect laterRow;
    ASSERT_TRUE(window->LockViews());
    ASSERT_EQ(versions, editor->HistoryList()->CountItems());
    laterRow = editor->HistoryList()->ItemAt(versions - 1)->Frame();
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(window, CxPoint(laterRow.left + 30, Center(laterRow).y)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Enabled(editor, 2); }));
    EXPECT_TRUE(Enabled(editor, 3));
    EXPECT_TRUE(Enabled(editor, 4));
    EXPECT_FALSE(Enabled(editor, 5));
    script.Button(0).Button(0);
    window->PostWhat(FourCC("HReE"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return script.Records().size() == 3; }));
    EXPECT_EQ("Confirm Deletion From History", script.Records()[1].title);
    EXPECT_EQ("Deletion Error In History", script.Records()[2].title);
    EXPECT_EQ(versions, TheHistory().CountVersions());
    window->PostWhat(FourCC("HRed"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return FirstRoot(editor) == 2; }));
    const int32 first = [] {
        int32 id = 0;
        TheHistory().GetVersionInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &id,
                                    nullptr);
        return id;
    }();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    CxRect firstRow;
    ASSERT_TRUE(window->LockViews());
    ASSERT_GT(editor->HistoryList()->CountItems(), 1);
    firstRow = editor->HistoryList()->ItemAt(0)->Frame();
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::DoubleClick(window, CxPoint(firstRow.left + 30, Center(firstRow).y)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CurrentVersionId() == first; }));
    EXPECT_EQ(0, FirstRoot(editor));
    EXPECT_TRUE(editor->CompositionChanged());

    // Remove: the current version, selected by the double click, stays; another selected one goes at
    // once, without a question.
    const int32 versionsNow = TheHistory().CountVersions();
    const auto selectedId = [&] {
        intptr_t id = -1;
        if (window->LockViews()) {
            if (UIListItem* item = editor->HistoryList()->SelectedItem(0))
                id = reinterpret_cast<intptr_t>(item->Data());
            window->UnlockViews();
        }
        return int32(id);
    };
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->LockViews());
    firstRow = editor->HistoryList()->ItemAt(0)->Frame();
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(window, CxPoint(firstRow.left + 30, Center(firstRow).y)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return selectedId() == first; }));
    EXPECT_FALSE(Enabled(editor, 3));
    window->PostWhat(FourCC("HRem"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(versionsNow, TheHistory().CountVersions());
    int32 lastId = 0;
    TheHistory().GetVersionInfo(versionsNow - 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, &lastId, nullptr);
    ASSERT_TRUE(window->LockViews());
    laterRow = editor->HistoryList()->ItemAt(versionsNow - 1)->Frame();
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(window, CxPoint(laterRow.left + 30, Center(laterRow).y)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Enabled(editor, 3); }));
    window->PostWhat(FourCC("HRem"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CountVersions() == versionsNow - 1; }));
    EXPECT_LT(TheHistory().IndexOfVersion(lastId), 0);
    EXPECT_EQ(first, TheHistory().CurrentVersionId());
    EXPECT_EQ(3u, script.Records().size()) << "no question asked";

    // A MIDI file dropped shows the MIDI import; a track template adds one track that takes MIDI input.
    std::string midi = program.Documents() + "/Drop.mid";
    std::string track = program.Documents() + "/Bass.qvTRAK";
    int32 tracks = 0;
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        tracks = song->CountTracks();
        ASSERT_EQ(0, song->ExportMidiFile(midi.c_str(), 0, 0));
        EXPECT_TRUE(WriteTrackTemplateFile(song->TrackAt(0), track));
        VARNEditor::UnlockSong(song);
    }
    UIDriver::Headless(window)->InjectDrop(600, 400, {midi});
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->SelectedMainTab() == "MIDI Import"; }));
    UIDriver::Headless(window)->InjectDrop(600, 400, {track});
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TrackCount(editor) == tracks + 1; }));
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        EXPECT_TRUE(song->TrackAt(song->CountTracks() - 1)->IsMidiInputEnabled());
        EXPECT_FALSE(song->TrackAt(0)->IsMidiInputEnabled());
        VARNEditor::UnlockSong(song);
    }

    // A composition dropped over unsaved work asks first; Cancel keeps the work.
    script.Button(2);
    UIDriver::Headless(window)->InjectDrop(600, 400, {saved});
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return script.Records().size() == 4; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ("Composition Changed", script.Records()[3].title);
    EXPECT_EQ(tracks + 1, TrackCount(editor));

    // Quitting asks; No goes back to the saved composition.
    script.Button(1);
    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(0, program.Status());
    std::vector<ModalRecord> records = script.Records();
    ASSERT_EQ(5u, records.size());
    EXPECT_EQ("Composition Changed", records[4].title);

    // The next start opens it again from the recent compositions: the saved chord.
    window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    editor = VARNEditor::Instance();
    const std::vector<RecentEntry> kept = RecentEntries(editor->GetFilePage(), 8);
    ASSERT_EQ(1u, kept.size());
    CxMessage open(FourCC("OpnR"));
    editor->GetFilePage()->PostMessage(&open, true, 0);
    // The pop-up's first row is the composition; its link opens it.
    UIView* link = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        UIView* rows = window->FindView("filespopup");
        link = rows != nullptr && rows->CountChildren() > 0 ? rows->ChildAt(0)->FindChild("link") : nullptr;
        return link != nullptr;
    }));
    window->UpdateNow();
    ASSERT_TRUE(UIDriver::Click(window, viewsearch::Centre(link)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return WindowTitle(window).rfind("Mine.qvCOMP", 0) == 0; }))
        << WindowTitle(window);
    EXPECT_EQ(2, FirstRoot(editor));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(program.Quit());
}

// The composition renamed as a page renames it, the step recorded.
void RenameComposition(VARNEditor* editor, const char* name) {
    if (Song* song = editor->LockCurrentSong()) {
        song->SetName(name);
        VARNEditor::UnlockSong(song);
    }
    editor->AddHistoryStep("Composition renamed");
}

std::string ShownName(VARNEditor* editor) {
    std::string name;
    if (Song* song = editor->LockCurrentSong()) {
        name = song->GetName() != nullptr ? song->GetName() : "";
        VARNEditor::UnlockSong(song);
    }
    return name;
}

std::vector<std::string> VersionTexts() {
    std::vector<std::string> texts;
    for (int32 n = 0; n < TheHistory().CountVersions(); ++n) {
        std::string text;
        TheHistory().GetVersionInfo(n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &text, nullptr,
                                    nullptr);
        texts.push_back(text);
    }
    return texts;
}

// The versions the history folder's index lists, read as another program reads them (what it would
// tell is not the program's).
int32 VersionsOnDisk(const std::string& composition, const std::string& reader) {
    RecordingNotifier told;
    UserNotifier::Scoped scoped(&told);
    History history;
    history.SetSettingsFolder(reader.c_str());
    history.Open(composition.c_str());
    const int32 count = history.CountVersions();
    history.Close();
    return count;
}

int32 RecordsTitled(const std::string& title) {
    int32 count = 0;
    for (const ModalRecord& record : ModalScript::Records())
        count += record.title == title ? 1 : 0;
    return count;
}

// Save As and a first save: a new file takes the untitled versions along; a file with a history of its
// own keeps it, never replaced, and the composition as saved becomes its newest version, undo going back
// to the file's own. A name holding a backslash is whole: the title shows it and its history lies beside it.
// A name too long for a history folder named after it keeps its versions under a shortened one and says so
// once.
TEST(CompositionCommands, SaveAsKeepsTheHistoryAFileHasAndEveryNameGetsOne) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("auto_save", 0); });
    const std::string reader = program.Documents() + "/Reader";
    const std::string own = program.Documents() + "/Own.qvCOMP";
    {
        Song song;
        song.SetName("Own v1");
        ASSERT_EQ(song.Save(own.c_str()), 0);
        History earlier;
        earlier.SetSettingsFolder(reader.c_str());
        earlier.Open(own.c_str());
        earlier.AddVersion("Composition opened", &song);
        song.SetName("Own v2");
        ASSERT_EQ(song.Save(own.c_str()), 0);
        earlier.AddVersion("Composition renamed", &song);
        earlier.Close();
    }
    ASSERT_EQ(VersionsOnDisk(own, reader), 2);
    ModalScriptScope script;
    UIWindow* window = nullptr;
    VARNEditor* editor = StartProgram(program, &window);
    ASSERT_NE(editor, nullptr);
    const auto saveAs = [&](const std::string& path, bool told = false) {
        script.Path(path);
        // The box that says the history's name is shortened.
        if (told)
            script.Button(0);
        window->PostWhat(FourCC("SavA"));
        return UIDriver::WaitUntil(
                   [&] { return WindowTitle(window).rfind(FileName(path) + " - ", 0) == 0; }) &&
               UIDriver::WaitIdle(window);
    };

    RenameComposition(editor, "Untitled work");
    const int32 untitled = TheHistory().CountVersions();
    const std::string fresh = program.Documents() + "/Fresh.qvCOMP";
    ASSERT_TRUE(saveAs(fresh)) << WindowTitle(window);
    EXPECT_EQ(TheHistory().CountVersions(), untitled);
    EXPECT_EQ(VersionsOnDisk(fresh, reader), untitled);

    RenameComposition(editor, "Saved over");
    ASSERT_TRUE(saveAs(own)) << WindowTitle(window);
    EXPECT_EQ(VersionTexts(),
              (std::vector<std::string>{"Composition opened", "Composition renamed", "Composition saved"}));
    EXPECT_FALSE(editor->CompositionChanged());
    EXPECT_EQ(VersionsOnDisk(own, reader), 3);
    window->PostWhat(FourCC("HUnd"));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return ShownName(editor) == "Own v2"; })) << ShownName(editor);
    window->PostWhat(FourCC("HRed"));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return ShownName(editor) == "Saved over"; })) << ShownName(editor);

    const std::string backslashed = program.Documents() + "/Verse\\Chorus.qvCOMP";
    ASSERT_TRUE(saveAs(backslashed)) << WindowTitle(window);
    EXPECT_TRUE(std::filesystem::exists(backslashed + ".history/index"));
    EXPECT_EQ(VersionsOnDisk(backslashed, reader), TheHistory().CountVersions());
    EXPECT_FALSE(std::filesystem::exists(program.Documents() + "/Verse"));
    EXPECT_EQ(RecordsTitled("History Error"), 0);

    const std::string longName = std::string(248, 'n') + ".qvCOMP";
    const std::string longest = program.Documents() + "/" + longName;
    ASSERT_TRUE(saveAs(longest, true)) << WindowTitle(window);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return RecordsTitled("History") == 1; }));
    RenameComposition(editor, "Long named");
    window->PostWhat(FourCC("Save"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !editor->CompositionChanged(); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(RecordsTitled("History"), 1);
    EXPECT_EQ(VersionsOnDisk(longest, reader), TheHistory().CountVersions());
    bool besideIt = false;
    for (const auto& entry : std::filesystem::directory_iterator(program.Documents())) {
        const std::string name = entry.path().filename().string();
        besideIt = besideIt || (entry.is_directory() && name.size() <= 255 && name.rfind("nnnn", 0) == 0 &&
                                name.size() > 8 && name.compare(name.size() - 8, 8, ".history") == 0);
    }
    EXPECT_TRUE(besideIt);

    // A first save onto a file with a history of its own keeps that history as Save As does.
    window->PostWhat(FourCC("New!"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return WindowTitle(window).rfind("(Unsaved) - ", 0) == 0; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    RenameComposition(editor, "First save");
    const int32 freshVersions = VersionsOnDisk(fresh, reader);
    script.Path(fresh);
    window->PostWhat(FourCC("Save"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return WindowTitle(window).rfind("Fresh.qvCOMP - ", 0) == 0; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(TheHistory().CountVersions(), freshVersions + 1);
    EXPECT_EQ(VersionTexts().back(), "Composition saved");
    EXPECT_EQ(VersionsOnDisk(fresh, reader), freshVersions + 1);
    ASSERT_TRUE(program.Quit());
}

// A file that is not a composition leaves the current one in place and says so.
TEST(CompositionCommands, ACorruptCompositionKeepsTheCurrentOne) {
    ProgramHarness program;
    const std::string bad = program.Documents() + "/Bad.qvCOMP";
    std::ofstream(bad) << "not a composition";
    ModalScriptScope script;
    UIWindow* window = nullptr;
    VARNEditor* editor = StartProgram(program, &window);
    ASSERT_NE(editor, nullptr);
    const std::string title = WindowTitle(window);
    // The notice names the file and why it could not be read.
    const std::pair<std::string, const char*> cases[] = {
        {bad, "Error loading composition!\nBad.qvCOMP: It is not a composition, or it is damaged."},
        {program.Documents() + "/Gone.qvCOMP",
         "Error loading composition!\nGone.qvCOMP: No such file or directory"},
        {program.Documents() + "/Folder.qvCOMP",
         "Error loading composition!\nFolder.qvCOMP: It is not a file."},
    };
    std::filesystem::create_directory(program.Documents() + "/Folder.qvCOMP");
    for (const auto& [file, expected] : cases) {
        CxMessage open(FourCC("Open"));
        open.AddString("file", file.c_str());
        window->PostMessage(&open);
        ASSERT_TRUE(PanelShows(editor, expected)) << file;
        EXPECT_EQ(title, WindowTitle(window));
        EXPECT_EQ(0, FirstRoot(editor));
    }
    ASSERT_TRUE(program.Quit());
}

// A composition whose audio clips cannot be loaded opens, and says which files were missing or of a kind
// it cannot play, one notice for them all.
TEST(CompositionCommands, AudioFilesThatCannotBeLoadedAreNamedWhenTheCompositionOpens) {
    ProgramHarness program;
    ModalScriptScope script;
    UIWindow* window = nullptr;
    VARNEditor* editor = StartProgram(program, &window);
    ASSERT_NE(editor, nullptr);
    const std::string missing = program.Documents() + "/Gone.wav";
    // A WAVE file of 8-bit samples, which no clip plays.
    const std::string eightBit = program.Documents() + "/Coarse.wav";
    {
        std::vector<uint8> wave = {'R',  'I',  'F', 'F', 40,   0,    0, 0, 'W', 'A', 'V', 'E',
                                   'f',  'm',  't', ' ', 16,   0,    0, 0, 1,   0,   1,   0,
                                   0x80, 0xBB, 0,   0,   0x80, 0xBB, 0, 0, 1,   0,   8,   0,
                                   'd',  'a',  't', 'a', 4,    0,    0, 0, 1,   2,   3,   4};
        std::ofstream(eightBit, std::ios::binary)
            .write(reinterpret_cast<const char*>(wave.data()), std::streamsize(wave.size()));
    }
    const std::string file = program.Documents() + "/Clips.qvCOMP";
    {
        Song song;
        song.GetRoot()->AddChild(songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C", "F"})}));
        song.UpdateStructure();
        Track* audio = song.CreateAudioTrack();
        ASSERT_NE(audio, nullptr);
        for (const std::string& path : {missing, eightBit}) {
            auto* clip = new Phrase(nullptr);
            clip->definition.flags = PhraseDefinition::kAudio;
            clip->definition.audiofile.SetTo(path.c_str());
            clip->SetLength(512);
            clip->track = audio;
            audio->phrases.AddItem(clip);
        }
        ASSERT_EQ(song.Save(file.c_str()), 0);
    }
    PhraseDefinition::ClearLoadErrorText();
    CxMessage open(FourCC("Open"));
    open.AddString("file", file.c_str());
    window->PostMessage(&open);
    const std::string expected =
        "Audio file not found:\n" + missing + "\nUnsupported audio format:\n" + eightBit + "\n";
    ASSERT_TRUE(PanelShows(editor, expected.c_str()));
    EXPECT_EQ(WindowTitle(window).rfind("Clips.qvCOMP", 0), 0u) << WindowTitle(window);
    ASSERT_TRUE(program.Quit());
}

// Every file panel that saves or exports the composition starts in its folder under its name: a new
// composition's in the compositions folder under the name it was given, a saved one's beside its file.
TEST(CompositionCommands, SavingAndExportingPanelsStartInTheCompositionsFolderUnderItsName) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("auto_save", 0); });
    ModalScriptScope script;
    UIWindow* window = nullptr;
    VARNEditor* editor = StartProgram(program, &window);
    ASSERT_NE(editor, nullptr);
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        song->SetName("Demo");
        VARNEditor::UnlockSong(song);
    }
    // Each panel cancelled; its record holds the folder and the name it offered.
    const auto offered = [&](uint32 code) {
        const size_t before = script.Records().size();
        script.Cancel();
        window->PostWhat(code);
        std::pair<std::string, std::string> shown;
        if (!UIDriver::WaitUntil([&] { return script.Records().size() > before; }) ||
            !UIDriver::WaitIdle(window))
            return shown;
        const ModalRecord record = script.Records()[before];
        if (record.texts.size() >= 2)
            shown = {record.texts[0], record.texts[1]};
        return shown;
    };
    const std::string compositions = editor->Preferences().compdir;
    const std::pair<uint32, const char*> panels[] = {
        {FourCC("SavA"), ".qvCOMP"}, {FourCC("MiEx"), ".mid"}, {FourCC("WaEx"), ".wav"}};
    for (const auto& [code, extension] : panels)
        EXPECT_EQ(std::make_pair(compositions, "Demo" + std::string(extension)), offered(code)) << extension;

    const std::string folder = program.Documents() + "/Songs";
    std::filesystem::create_directory(folder);
    script.Path(folder + "/Tune.qvCOMP");
    window->PostWhat(FourCC("SavA"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return WindowTitle(window).rfind("Tune.qvCOMP", 0) == 0; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    for (const auto& [code, extension] : panels)
        EXPECT_EQ(std::make_pair(folder, "Tune" + std::string(extension)), offered(code)) << extension;
    ASSERT_TRUE(program.Quit());
}

// The per-track MIDI export writes one file per unmuted track and never overwrites: a track whose name
// and all 300 numbered names are taken fails with the alert, the others are written. The chord text
// gets its ".txt".
TEST(CompositionCommands, ExportsNeverOverwriteAndNameTheirFiles) {
    ProgramHarness program;
    ModalScriptScope script;
    UIWindow* window = nullptr;
    VARNEditor* editor = StartProgram(program, &window);
    ASSERT_NE(editor, nullptr);
    const std::string base = program.Documents() + "/song";
    std::string taken, other, muted;
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        // Three tracks: the default one and two copies.
        while (song->CountTracks() < 3 && song->DuplicateTrack(song->TrackAt(0)) != nullptr) {
        }
        const int32 tracks = song->CountTracks();
        if (tracks < 3) {
            VARNEditor::UnlockSong(song);
            FAIL() << tracks << " tracks";
        }
        const auto stem = [&](int32 i) {
            Track* track = song->TrackAt(i);
            return base + "-" + track->GetDisplayName().Text() + "-" + std::to_string(track->GetId());
        };
        taken = stem(0);
        other = stem(1);
        muted = stem(2);
        song->TrackAt(2)->SetMuted(true);
        VARNEditor::UnlockSong(song);
    }
    std::ofstream(taken + ".mid") << "kept";
    for (int n = 1; n <= 300; ++n)
        std::ofstream(taken + "(" + std::to_string(n) + ").mid") << "kept";
    std::ofstream(other + ".mid") << "kept";
    CxMessage exportTracks(FourCC("MIIs"));
    exportTracks.AddString("file", (base + ".mid").c_str());
    window->PostMessage(&exportTracks);
    ASSERT_TRUE(PanelShows(editor, "Save Error. Error When Exporting MIDI Track!"));
    const auto contents = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ("kept", contents(taken + ".mid"));
    EXPECT_EQ("kept", contents(taken + "(300).mid"));
    EXPECT_EQ("kept", contents(other + ".mid"));
    EXPECT_EQ("MThd", contents(other + "(1).mid").substr(0, 4));
    EXPECT_FALSE(std::ifstream(muted + ".mid").good());

    CxMessage text(FourCC("TxEs"));
    text.AddString("file", (program.Documents() + "/chords").c_str());
    window->PostMessage(&text);
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return std::ifstream(program.Documents() + "/chords.txt").good(); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(program.Documents(), editor->lastExportFolder);
    ASSERT_TRUE(program.Quit());
}

// A finished export says what it wrote, so a musician knows the file is there.
TEST(CompositionCommands, AFinishedExportSaysWhatItWrote) {
    ProgramHarness program;
    ModalScriptScope script;
    UIWindow* window = nullptr;
    VARNEditor* editor = StartProgram(program, &window);
    ASSERT_NE(editor, nullptr);
    int32 unmuted = 0;
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        for (int32 i = 0; i < song->CountTracks(); ++i)
            unmuted += song->TrackAt(i) != nullptr && !song->TrackAt(i)->GetMuteFlag() ? 1 : 0;
        VARNEditor::UnlockSong(song);
    }
    script.Path(program.Documents() + "/Tune.mid");
    window->PostWhat(FourCC("MiEx"));
    EXPECT_TRUE(PanelShows(editor, "MIDI file exported: Tune.mid"));

    CxMessage tracks(FourCC("MIIs"));
    tracks.AddString("file", (program.Documents() + "/Parts.mid").c_str());
    window->PostMessage(&tracks);
    const std::string files = std::to_string(unmuted) + (unmuted == 1 ? " MIDI file" : " MIDI files");
    EXPECT_TRUE(PanelShows(editor, (files + " exported").c_str()));

    CxMessage text(FourCC("TxEs"));
    text.AddString("file", (program.Documents() + "/chords").c_str());
    window->PostMessage(&text);
    EXPECT_TRUE(PanelShows(editor, "Chords exported: chords.txt"));
    ASSERT_TRUE(program.Quit());
}

// Undo while the composition plays is refused with its alert; the composition stays as it is.
TEST(CompositionCommands, UndoDuringPlaybackIsRefused) {
    ProgramHarness program;
    ModalScriptScope script;
    UIWindow* window = nullptr;
    VARNEditor* editor = StartProgram(program, &window);
    ASSERT_NE(editor, nullptr);
    editor->AddHistoryStep("Chord changed");
    const int32 current = TheHistory().CurrentVersionId();
    SongPlayer* player = RTAudioEngine::Get() != nullptr ? RTAudioEngine::Get()->PlayerAt(0) : nullptr;
    ASSERT_NE(player, nullptr);
    player->Cue(0, 0, -1, true);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return player->IsRunning(); }));
    window->PostWhat(FourCC("HUnd"));
    ASSERT_TRUE(PanelShows(editor, "Undo is not allowed during playback!"));
    EXPECT_EQ(current, TheHistory().CurrentVersionId());
    player->Stop();
    ASSERT_TRUE(program.Quit());
}

// The History tab shows the current version's note in bold, the other versions' notes in the default font.
TEST(CompositionCommands, TheHistoryListShowsTheCurrentVersionsNoteInBold) {
    ProgramHarness program;
    UIWindow* window = nullptr;
    VARNEditor* editor = StartProgram(program, &window);
    ASSERT_NE(editor, nullptr);
    editor->AddHistoryStep("Chord changed");
    editor->AddHistoryStep("Tempo changed");
    const int32 versions = TheHistory().CountVersions();
    editor->SelectMainTab("History");
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(window, [&] {
        return editor->HistoryList()->CountItems() == versions && editor->HistoryButton(0)->IsEnabled();
    }));
    ASSERT_TRUE(window->LockViews());
    int32 current = 0;
    for (int32 i = 0; i < editor->HistoryList()->CountItems(); ++i) {
        auto* row = dynamic_cast<UITextListItem*>(editor->HistoryList()->ItemAt(i));
        ASSERT_NE(row, nullptr);
        const std::string text = row->Text();
        const bool isCurrent = text.size() > 2 && text.compare(text.size() - 2, 2, " >") == 0;
        CxFont* font = row->SecondaryFont();
        if (isCurrent) {
            ++current;
            EXPECT_TRUE(font != nullptr && std::string(font->Name().Text()) == "systembold") << text;
        } else {
            EXPECT_TRUE(font == nullptr || std::string(font->Name().Text()) != "systembold") << text;
        }
    }
    window->UnlockViews();
    EXPECT_EQ(current, 1);
    ASSERT_TRUE(program.Quit());
}

// A composition replaced while it plays (another opened, a version restored): once the pointer is
// swapped no player of the engine still plays the old one, which goes next.
TEST(CompositionCommands, AReplacedCompositionIsPlayedByNoPlayer) {
    ProgramHarness program;
    UIWindow* window = nullptr;
    VARNEditor* editor = StartProgram(program, &window);
    ASSERT_NE(editor, nullptr);
    RTAudioEngine* engine = RTAudioEngine::Get();
    ASSERT_NE(engine, nullptr);
    SongPlayer* player = engine->PlayerAt(0);
    ASSERT_NE(player, nullptr);
    player->Cue(0, 0, -1, true);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return player->IsRunning(); }));
    // Kept until the program has gone: a thread that read the pointer meanwhile finds a song.
    auto other = std::make_unique<Song>();
    ASSERT_TRUE(window->LockViews());
    Song* previous = editor->SetSongPointer(other.get());
    const int32 playing = engine->CountPlayers();
    editor->SetSongPointer(previous);
    window->UnlockViews();
    EXPECT_EQ(0, playing);
    ASSERT_TRUE(program.Quit());
}

// A SoundFont dropped on the window shows the Soundfonts settings page and gives the library its presets,
// whatever the case of its extension; a MIDI file's extension is matched alike; a file of another kind
// changes nothing, and a track template of a size no template has is refused.
TEST(CompositionCommands, DroppedFilesGoWhereTheirKindSays) {
    ProgramHarness program;
    ModalScriptScope script;
    UIWindow* window = nullptr;
    VARNEditor* editor = StartProgram(program, &window);
    ASSERT_NE(editor, nullptr);
    const std::string font = program.Documents() + "/Dropped.SF2";
    const std::vector<uint8> bytes = SoundFontBuilder::TestSoundFont();
    ASSERT_EQ(WriteFileAtomically(font.c_str(), bytes.data(), bytes.size()), int64(bytes.size()));
    const std::string other = program.Documents() + "/Notes.txt";
    std::ofstream(other) << "nothing to open";
    const auto settingsPage = [&] {
        std::string label;
        if (window->LockViews()) {
            auto* pages = dynamic_cast<UITabView*>(window->FindView("stabgroup"));
            if (pages != nullptr && pages->Selection() >= 0)
                label = pages->TabName(pages->Selection());
            window->UnlockViews();
        }
        return label;
    };
    // Once a message panel covers the drop point its layer takes the drops: later files reach the
    // window's handler as the routing hands them on.
    const auto handOn = [&](const std::string& path) {
        CxMessage drop(FourCC("_DRP"));
        drop.AddString("file", path.c_str());
        window->PostMessage(&drop);
    };

    const int32 tracks = TrackCount(editor);
    const int32 versions = TheHistory().CountVersions();
    UIDriver::Headless(window)->InjectDrop(600, 400, {other});
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ("Composition", editor->SelectedMainTab());
    EXPECT_EQ(tracks, TrackCount(editor));
    EXPECT_EQ(versions, TheHistory().CountVersions());

    UIDriver::Headless(window)->InjectDrop(600, 400, {font});
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->SelectedMainTab() == "Settings"; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ("Soundfonts", settingsPage());
    ASSERT_NE(gInstrumentDB, nullptr);
    EXPECT_TRUE(
        UIDriver::WaitUntil([] { return gInstrumentDB->InstrumentInGroup("Dropped.SF2", 0) != nullptr; }));

    // Track templates too small or too large to be one are refused with a message, adding nothing.
    const std::string tiny = program.Documents() + "/Tiny.qvTRAK";
    const std::string huge = program.Documents() + "/Huge.qvTRAK";
    std::ofstream(tiny) << "QV";
    std::ofstream(huge) << "QVBN";
    std::filesystem::resize_file(huge, (std::uintmax_t(16) << 20) + 1);
    for (const std::string& refused : {tiny, huge}) {
        handOn(refused);
        EXPECT_TRUE(PanelShows(editor, "Track template could not be read!")) << refused;
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        EXPECT_EQ(tracks, TrackCount(editor));
    }

    const std::string midi = program.Documents() + "/Loud.MID";
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        ASSERT_EQ(0, song->ExportMidiFile(midi.c_str(), 0, 0));
        VARNEditor::UnlockSong(song);
    }
    handOn(midi);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return editor->SelectedMainTab() == "MIDI Import"; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(program.Quit());
}

// The part the song editor shows goes into each version and so into the saved file.
TEST(CompositionCommands, TheShownPartIsKeptWithTheComposition) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("auto_save", 0); });
    const std::string saved = program.Documents() + "/Parts.qvCOMP";
    ModalScriptScope script;
    UIWindow* window = nullptr;
    VARNEditor* editor = StartProgram(program, &window);
    ASSERT_NE(editor, nullptr);
    auto* context = dynamic_cast<SongEditorContext*>(Context::Find("songeditor"));
    ASSERT_NE(context, nullptr);
    std::string partPath;
    ASSERT_TRUE(window->LockViews());
    {
        Song* song = editor->LockCurrentSong();
        SongFragment* root = song != nullptr ? song->GetRoot() : nullptr;
        SongFragment* part = root != nullptr && root->children != nullptr && root->children->CountItems() > 0
                                 ? root->children->ItemAt(0)
                                 : nullptr;
        if (part != nullptr) {
            context->activeFragment = part;
            CxString text;
            partPath = part->GetPath(text).Text();
        }
        VARNEditor::UnlockSong(song);
    }
    window->UnlockViews();
    ASSERT_FALSE(partPath.empty());
    ASSERT_NE(partPath, "/");
    editor->AddHistoryStep("Part shown");
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(partPath, song->activeViewPath);
        VARNEditor::UnlockSong(song);
    }
    script.Path(saved);
    window->PostWhat(FourCC("SavA"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return WindowTitle(window).rfind("Parts.qvCOMP", 0) == 0; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    Song stored;
    ASSERT_EQ(0, stored.Load(saved.c_str()));
    EXPECT_EQ(partPath, stored.activeViewPath);
    ASSERT_TRUE(program.Quit());
}

// "Save VSTi State In History" off: a step keeps no instrument state, so its version is smaller than one
// recorded with it on, and the step after it has the states again.
TEST(CompositionCommands, HistoryStepsLeaveOutInstrumentStatesWhenAskedTo) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("auto_save", 0); });
    ModalScriptScope script;
    UIWindow* window = nullptr;
    VARNEditor* editor = StartProgram(program, &window);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(AddHostedTrack(editor));
    // A saved composition's history keeps its versions in files of their own.
    script.Path(program.Documents() + "/Hosted.qvCOMP");
    window->PostWhat(FourCC("SavA"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return WindowTitle(window).rfind("Hosted.qvCOMP", 0) == 0; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_FALSE(TheHistory().IsMemoryOnly());
    // The size of the newest version's data as the history stores it.
    const auto newestSize = [] {
        History& history = TheHistory();
        history.Write();
        std::error_code failed;
        const auto size = std::filesystem::file_size(
            history.HistoryFolder() + "/" + std::to_string(history.CurrentVersionId()), failed);
        return failed ? -1 : int64(size);
    };
    struct Step {
        int32 histvsti;
        const char* text;
    };
    std::vector<int64> sizes;
    for (const Step& step : {Step{1, "With states"}, Step{0, "Without states"}, Step{1, "Again with"}}) {
        editor->prefs.histvsti = step.histvsti;
        editor->AddHistoryStep(step.text);
        sizes.push_back(newestSize());
    }
    ASSERT_GT(sizes[0], 0);
    EXPECT_LT(sizes[1], sizes[0]);
    EXPECT_EQ(sizes[2], sizes[0]);
    script.Button(1);
    ASSERT_TRUE(program.Quit());
}

// The number of the roster's instances that belong to the composition.
int32 InstancesOf(const Song* song) {
    VSTiRoster* roster = VSTiRoster::Get();
    std::lock_guard guard(roster->InstanceLock());
    int32 count = 0;
    for (int32 index = 0;; ++index) {
        Song* owner = nullptr;
        int32 id = 0, track = 0;
        if (roster->InstanceRecordAt(index, &id, &owner, &track) == nullptr)
            return count;
        count += owner == song ? 1 : 0;
    }
}

// "Open Composition..." clicked with Alt held: the composition comes without its plug-ins, which a crash
// while loading one may call for, and a save keeps their states for the next open, which loads them.
TEST(CompositionCommands, AnAltClickOnOpenLeavesThePluginsOutAndASaveKeepsTheirStates) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("auto_save", 0); });
    ModalScriptScope script;
    UIWindow* window = nullptr;
    VARNEditor* editor = StartProgram(program, &window);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(AddHostedTrack(editor));
    const std::string hosted = program.Documents() + "/Hosted.qvCOMP";
    script.Path(hosted);
    window->PostWhat(FourCC("SavA"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return WindowTitle(window).rfind("Hosted.qvCOMP", 0) == 0; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const auto opened = [&](const Song* before) {
        return UIDriver::WaitUntil([&] {
            Song* now = editor->LockCurrentSong();
            const bool replaced = now != nullptr && now != before;
            VARNEditor::UnlockSong(now);
            return replaced;
        });
    };

    Song* before = editor->GetSong();
    script.Path(hosted);
    const bool clicked = ClickFileAction(window, "Open Composition...", kNativeAlt);
    const bool replaced = clicked && opened(before);
    NativeWindowHeadless::SetVirtualModifierKeys(0);
    ASSERT_TRUE(clicked);
    ASSERT_TRUE(replaced);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        EXPECT_TRUE(song->PluginsHeldBack());
        EXPECT_EQ(song->HeldBackPluginStates().size(), 1u);
        EXPECT_EQ(InstancesOf(song), 0);
        VARNEditor::UnlockSong(song);
    }
    EXPECT_TRUE(PanelShows(editor, "The composition was opened without its VST plug-ins. Their settings are "
                                   "kept and saved with it."));

    window->PostWhat(FourCC("Save"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    {
        Song reread;
        reread.HoldBackPlugins(true);
        ASSERT_EQ(reread.Load(hosted.c_str()), 0);
        ASSERT_EQ(reread.HeldBackPluginStates().size(), 1u);
        Song* song = editor->LockCurrentSong();
        ASSERT_EQ(song->HeldBackPluginStates().size(), 1u);
        EXPECT_EQ(reread.HeldBackPluginStates()[0].state, song->HeldBackPluginStates()[0].state);
        EXPECT_FALSE(reread.HeldBackPluginStates()[0].state.empty());
        VARNEditor::UnlockSong(song);
    }

    // Opened as usual, the plug-in is there again.
    before = editor->GetSong();
    script.Path(hosted);
    ASSERT_TRUE(ClickFileAction(window, "Open Composition..."));
    ASSERT_TRUE(opened(before));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        EXPECT_FALSE(song->PluginsHeldBack());
        EXPECT_EQ(InstancesOf(song), 1);
        VARNEditor::UnlockSong(song);
    }
    ASSERT_TRUE(program.Quit());
}

// "Add Current Composition As Template" in the templates pop-up: a copy of the composition under its title
// joins the templates (library and pop-up, listed by name whatever the case), a second one takes the next
// free name, and the composition keeps its own file.
TEST(CompositionCommands, TheCurrentCompositionBecomesATemplateUnderItsTitle) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("auto_save", 0); });
    const std::string templates = program.Data() + "/Templates";
    std::filesystem::create_directories(templates);
    for (const char* name : {"beta.qvCOMP", "Alpha.qvCOMP"})
        std::ofstream(templates + "/" + name) << "x";
    UIWindow* window = nullptr;
    VARNEditor* editor = StartProgram(program, &window);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(gCompositionDB, nullptr);
    const int32 before = gCompositionDB->CountRecords();
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        song->SetName("Evening");
        ASSERT_EQ(song->GetFilePath(), nullptr);
        VARNEditor::UnlockSong(song);
    }
    // Opens the pop-up; its rows' names once it is shown.
    // Opens the pop-up; its rows' names and its button once it is the top layer (a closed one may still be
    // fading out below).
    UIView* add = nullptr;
    auto openPopup = [&](std::vector<std::string>* names) {
        CxMessage open(FourCC("OpnT"));
        editor->GetFilePage()->PostMessage(&open, true, 0);
        UILayer* top = nullptr;
        if (!UIDriver::WaitUntil([&] {
                if (!window->LockViews())
                    return false;
                const int32 count = window->CountLayers();
                top = count > 0 ? window->LayerAt(count - 1) : nullptr;
                add = top != nullptr && top->view != nullptr ? top->view->FindChild("addtemplate") : nullptr;
                window->UnlockViews();
                return add != nullptr;
            }))
            return false;
        window->UpdateNow();
        if (!window->LockViews())
            return false;
        names->clear();
        if (UIView* rows = top->view->FindChild("filespopup"))
            for (int32 i = 0; i < rows->CountChildren(); ++i)
                if (auto* link = dynamic_cast<UIControl*>(rows->ChildAt(i)))
                    names->push_back(link->Label());
        window->UnlockViews();
        return true;
    };
    std::vector<std::string> names;
    int32 added = 0;
    for (const char* file : {"Evening.qvCOMP", "Evening 2.qvCOMP"}) {
        ASSERT_TRUE(openPopup(&names)) << file;
        ASSERT_TRUE(UIDriver::Click(window, viewsearch::Centre(add)));
        ++added;
        // The record comes once the file is written whole.
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return gCompositionDB->CountRecords() == before + added; }))
            << file;
        EXPECT_TRUE(FileExists((templates + "/" + file).c_str())) << file;
        EXPECT_TRUE(PanelShows(editor, "Template saved")) << file;
    }
    ASSERT_TRUE(openPopup(&names));
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "Evening", "Evening 2"}));
    ASSERT_TRUE(window->LockViews());
    window->CloseTopLayer(true);
    window->UnlockViews();

    // The template is the composition; the composition is still without a file.
    Song copy;
    ASSERT_EQ(copy.Load((templates + "/Evening.qvCOMP").c_str()), 0);
    EXPECT_STREQ(copy.GetName(), "Evening");
    EXPECT_EQ(copy.CountTracks(), TrackCount(editor));
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(song->GetFilePath(), nullptr);
        VARNEditor::UnlockSong(song);
    }
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(program.Quit());
}

// A step holds the composition as it was when the step was asked for, whenever the history stores it,
// and it goes into the history of that composition, not into one opened just after.
TEST(CompositionCommands, AStepKeepsTheStateItNamesAndStaysWithItsComposition) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("auto_save", 0); });
    const std::string first = program.Documents() + "/First.qvCOMP";
    const std::string second = program.Documents() + "/Second.qvCOMP";
    ModalScriptScope script;
    UIWindow* window = nullptr;
    VARNEditor* editor = StartProgram(program, &window);
    ASSERT_NE(editor, nullptr);
    for (const std::string& path : {second, first}) {
        script.Path(path);
        window->PostWhat(FourCC("SavA"));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return WindowTitle(window).rfind(FileName(path), 0) == 0; }));
        ASSERT_TRUE(UIDriver::WaitIdle(window));
    }
    const auto setChord = [&](const char* text) {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        FirstSection(song)->chord = Chord::ChordFromText(text);
        VARNEditor::UnlockSong(song);
    };
    setChord("D");
    editor->AddHistoryStep("Chord D");
    setChord("E");
    CxMessage open(FourCC("Open"));
    open.AddString("file", second.c_str());
    open.AddBool("asked", true);
    window->PostMessage(&open);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return WindowTitle(window).rfind("Second.qvCOMP", 0) == 0; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // The opened composition's history holds no step of the other one.
    const auto descriptions = [](History& history) {
        std::vector<std::string> texts;
        for (int32 n = 0; n < history.CountVersions(); ++n) {
            std::string text;
            history.GetVersionInfo(n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &text, nullptr,
                                   nullptr);
            texts.push_back(text);
        }
        return texts;
    };
    const std::vector<std::string> opened = descriptions(TheHistory());
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ("Composition opened", opened.back());
    EXPECT_EQ(opened.end(), std::find(opened.begin(), opened.end(), "Chord D"));
    ASSERT_TRUE(program.Quit());

    // The first composition's history ends with the step, and the step reads back as D.
    History kept;
    kept.Open(first.c_str());
    const std::vector<std::string> texts = descriptions(kept);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ("Chord D", texts.back());
    Song restored;
    ASSERT_EQ(0, kept.GoToVersion(kept.CurrentVersionId(), &restored));
    SongFragment* section = FirstSection(&restored);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(2, section->chord.RootPitch(&restored.GetRoot()->scale) % 12);
    kept.Close();
}

// A 16-bit mono WAVE file of the given number of frames at 44.1 kHz.
void WriteWave(const std::string& path, int32 frames) {
    std::vector<uint8> bytes;
    const auto le = [&](uint32 value, int32 width) {
        for (int32 i = 0; i < width; ++i)
            bytes.push_back(uint8(value >> (8 * i)));
    };
    const auto tag = [&](const char* text) { bytes.insert(bytes.end(), text, text + 4); };
    const uint32 data = uint32(frames) * 2;
    tag("RIFF");
    le(36 + data, 4);
    tag("WAVE");
    tag("fmt ");
    le(16, 4);
    le(1, 2);
    le(1, 2);
    le(44100, 4);
    le(88200, 4);
    le(2, 2);
    le(16, 2);
    tag("data");
    le(data, 4);
    for (int32 i = 0; i < frames; ++i)
        le(uint32(uint16(int16((i % 100) * 200 - 10000))), 2);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The window's audio import: the track and tick come first ('ImpA', as a double click on an audio track's
// empty lane sends them), the panel asks for the file, and the clip lands there. A file that is not audio
// is refused with the import's message; a file given with no audio track to take it changes nothing.
TEST(CompositionCommands, AnAudioFileImportedThroughTheWindowLandsOnItsTrackAtItsTick) {
    ProgramHarness program;
    ModalScriptScope script;
    UIWindow* window = nullptr;
    VARNEditor* editor = StartProgram(program, &window);
    ASSERT_NE(editor, nullptr);
    const std::string wave = program.Documents() + "/Clip.wav";
    WriteWave(wave, 22050);
    const std::string notAudio = program.Documents() + "/Notes.wav";
    std::ofstream(notAudio) << "not a wave file at all";
    Track* audio = nullptr;
    int32 audioId = -1;
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        audio = song->CreateAudioTrack();
        ASSERT_NE(audio, nullptr);
        audioId = audio->GetId();
        VARNEditor::UnlockSong(song);
    }
    const auto importAt = [&](int32 tick) {
        CxMessage import(FourCC("ImpA"));
        import.AddPointer("track", audio);
        import.AddInt32("position", tick);
        window->PostMessage(&import);
    };
    // The clips' start ticks on the audio track.
    const auto clips = [&] {
        std::vector<int32> starts;
        if (Song* song = editor->LockCurrentSong()) {
            if (Track* track = song->FindTrackById(audioId))
                for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
                    starts.push_back(track->TrackPhraseAt(i)->Start());
            VARNEditor::UnlockSong(song);
        }
        return starts;
    };

    script.Path(wave);
    importAt(1024);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !clips().empty(); }));
    // The clip is in before the import has noted its folder: the window ends the import first.
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(clips(), std::vector<int32>{1024});
    ASSERT_EQ(1u, script.Records().size());
    EXPECT_EQ("Select an audio file to open", script.Records()[0].title);
    EXPECT_EQ(program.Documents(), editor->prefs.audiodir);

    script.Path(notAudio).Button(0);
    importAt(4096);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return script.Records().size() == 3; }));
    ASSERT_FALSE(script.Records()[2].texts.empty());
    EXPECT_EQ(
        "Audio File Open Error\nAt the moment only 16-bit mono or stereo\nWAV or AIFF files can be imported.",
        script.Records()[2].texts[0]);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(clips(), std::vector<int32>{1024});

    // No target named and no audio track on the track page: nothing happens, nothing is asked.
    CxMessage open(FourCC("AudO"));
    open.AddString("file", wave.c_str());
    window->PostMessage(&open);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(clips(), std::vector<int32>{1024});
    EXPECT_EQ(3u, script.Records().size());
    ASSERT_TRUE(program.Quit());
}

// Ctrl on the file button drags the composition out as a MIDI file written into the documents folder,
// muted tracks left out.
TEST(CompositionCommands, CtrlOnTheFileButtonDragsTheCompositionOutAsAMidiFile) {
    ProgramHarness program;
    ModalScriptScope script;
    UIWindow* window = nullptr;
    VARNEditor* editor = StartProgram(program, &window);
    ASSERT_NE(editor, nullptr);
    auto* context = dynamic_cast<SongEditorContext*>(Context::Find("songeditor"));
    ASSERT_NE(context, nullptr);
    ASSERT_NE(context->fileButton, nullptr);
    std::mutex mutex;
    std::vector<std::string> files;
    window->SetDragHandler([&](const CxMessage& message, const CxBufferWindow* image, CxPoint) {
        const char* file = nullptr;
        if (message.what == FourCC("_DRP") && message.FindString("file", &file) == kCxOk &&
            image != nullptr) {
            std::lock_guard guard(mutex);
            files.emplace_back(file);
        }
    });
    const auto dragged = [&] {
        std::lock_guard guard(mutex);
        return files;
    };
    std::string name;
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        // Two tracks, so one muted still leaves a track to write.
        ASSERT_NE(song->CreateTrack(nullptr, 0), nullptr);
        name = song->GetName();
        VARNEditor::UnlockSong(song);
    }
    const std::filesystem::path expected =
        std::filesystem::path(program.Documents()) / ("Vellatone-" + name + ".mid");
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->UpdateNow());
    const CxPoint at = viewsearch::Centre(context->fileButton);
    ASSERT_TRUE(UIDriver::Click(window, at, UIDriver::kPrimary, kNativeControl));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return dragged().size() == 1; }));
    EXPECT_TRUE(std::filesystem::equivalent(dragged()[0], expected)) << dragged()[0];
    EXPECT_TRUE(PanelShows(editor, "Dragging Composition as MIDI (from start to end)"));
    std::ifstream written(dragged()[0], std::ios::binary);
    char header[4] = {};
    written.read(header, 4);
    EXPECT_EQ("MThd", std::string(header, 4));
    const auto whole = std::filesystem::file_size(dragged()[0]);

    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        song->TrackAt(0)->SetMuted(true);
        VARNEditor::UnlockSong(song);
    }
    ASSERT_TRUE(UIDriver::Click(window, at, UIDriver::kPrimary, kNativeControl));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return dragged().size() == 2; }));
    // The muted track's notes are left out.
    EXPECT_LT(std::filesystem::file_size(dragged()[1]), whole);
    window->SetDragHandler(nullptr);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(program.Quit());
}

} // namespace

namespace {

// A press where the window's hit test finds the view (a panel fading in takes presses once it is found
// there).
::testing::AssertionResult ClickWhereFound(UIWindow* window, UIView* view) {
    if (view == nullptr)
        return ::testing::AssertionFailure() << "nothing to click";
    // A tab switch lays the panel out again: the view is found where it settles.
    if (!UIDriver::WaitIdle(window))
        return ::testing::AssertionFailure() << "the window did not settle";
    CxPoint centre;
    if (!viewsearch::UnderViewLock(window, [&] {
            centre = viewsearch::Centre(view);
            return true;
        }))
        return ::testing::AssertionFailure() << "the views stayed locked";
    if (!UIDriver::WaitUntilPressReaches(window, centre, view))
        return ::testing::AssertionFailure() << "the view was never hit";
    if (!UIDriver::Click(window, centre))
        return ::testing::AssertionFailure() << "the click was not taken";
    return ::testing::AssertionSuccess();
}

} // namespace

// The top bar's file button opens the "File Import/Export" inspector: its actions, and a help tab that
// tells how the composition or a track is dragged out to a DAW. A second press closes it.
TEST(CompositionCommands, TheFileButtonOpensTheFileInspectorWithItsActionsAndItsHelp) {
    ProgramHarness program;
    UIWindow* window = nullptr;
    VARNEditor* editor = StartProgram(program, &window);
    ASSERT_NE(editor, nullptr);
    auto* context = dynamic_cast<SongEditorContext*>(Context::Find("songeditor"));
    ASSERT_NE(context, nullptr);
    auto* inspector = dynamic_cast<UIInspector*>(Context::Find("Composition"));
    ASSERT_NE(inspector, nullptr) << "the file page is no inspector";
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    ASSERT_TRUE(ClickWhereFound(window, context->fileButton));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(inspector->Link()); }));
    UIView* panel = inspector->Link().panelView;
    ASSERT_NE(panel, nullptr);
    const auto textShown = [&](const std::string& start) {
        return viewsearch::FindIn(window, panel, [&](UIView* view) {
                   auto* text = dynamic_cast<UITextView*>(view);
                   return text != nullptr && !text->IsHidden() && text->Window() == window &&
                          std::string(text->Text()).rfind(start, 0) == 0;
               }) != nullptr;
    };
    EXPECT_TRUE(textShown("File Import/Export"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window->FindViewInLayers("fileactions") != nullptr; }));

    // The Help tab shows the drag-out help in place of the actions.
    const int32 help = inspector->FindTabByLabel("Help");
    ASSERT_GE(help, 0);
    ASSERT_TRUE(ClickWhereFound(window, inspector->TabAt(help)));
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return textShown("Import/export files.\n \nMIDI drag-and-drop"); }));
    EXPECT_TRUE(textShown("Import/export files.\n \nMIDI drag-and-drop to a DAW:\n• Whole composition:\n"
                          "   Ctrl-drag the file icon to drag and\n"));
    EXPECT_EQ(nullptr, window->FindViewInLayers("fileactions"));

    // Back on the actions, one of them still acts and closes the panel as it goes.
    const int32 actions = inspector->FindTabByLabel("Actions");
    ASSERT_GE(actions, 0);
    ASSERT_TRUE(ClickWhereFound(window, inspector->TabAt(actions)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window->FindViewInLayers("fileactions") != nullptr; }));
    ASSERT_TRUE(ClickWhereFound(window, viewsearch::Labelled(window, panel, "Import MIDI File")));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return editor->SelectedMainTab() == "MIDI Import"; }));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return !PanelLinkIsShown(inspector->Link()); }));

    // The button toggles: a press opens it, the next closes it.
    editor->SelectMainTab("Composition");
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window->FindViewInLayers("fileactions") == nullptr; }));
    ASSERT_TRUE(ClickWhereFound(window, context->fileButton));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(inspector->Link()); }));
    ASSERT_TRUE(ClickWhereFound(window, context->fileButton));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return !PanelLinkIsShown(inspector->Link()); }));
    ASSERT_TRUE(program.Quit());
}
