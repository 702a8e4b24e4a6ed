// The main window's side of MIDI import: the "MIDI Import" page over the importer context, and taking
// the composition the page built ('NewC').

#include "App/ChordSelector/UIChordButton.h"
#include "App/Inspectors/TrackInspector.h"
#include "App/MidiImport/MidiImportPanel.h"
#include "App/Settings/LocationsPage.h"
#include "App/Shell/Commands/InstrumentMenus.h"
#include "App/Shell/Hosting/MidiImportChordPreview.h"
#include "App/Shell/Pages/FilePage.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/CustomLibraryLoader.h"
#include "App/Shell/Services/RecentFiles.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/DrumMapDB.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Midi/MidiImporter.h"
#include "BaseClasses/Midi/MidiPhraseConversion.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/ApplicationKit/PreferenceItem.h"
#include "CORVEX/ApplicationKit/UserNotifier.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIFilePanel.h"
#include "Duolith/Windows/CxAlert.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/Folders.h"

#include <atomic>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Builds the MIDI import and locations pages and takes over a song that an import has finished.
// Each page gets a host structure filled with callbacks, through which it reaches the editor's
// song, panels, menus and preferences. The callbacks capture the editor itself, so it has to
// outlive the pages that hold them. A finished import comes back as a message carrying a song
// pointer, and is either merged into the current composition under locks or put in its place.
constexpr const char* kMidiFilter = "MIDI Files (*.mid):*.mid:All Files:*.*";
constexpr uint32 kImportAccent = 0xFF88AAEE;
constexpr uint32 kPanelText = 0xFF000000;

} // namespace

UIView* VARNEditor::BuildMidiImportPage() {
    // The phrase detection's options: items of the global list under "MIDI Import", their values kept in
    // the importer's preference group.
    int32* options = mMidiImporter->globalOptions;
    // Copied to a local so that the callback holds the importer's pointer, not the editor. The
    // same callback serves all five items: whichever value changes, the whole group is stored, and
    // the argument is ignored.
    MidiImporter* importer = mMidiImporter;
    const auto store = [importer](int32) { importer->StoreGlobalOptions(); };
    // Each item is bound to its option by the address of a slot in globalOptions, so the index
    // decides which option it edits. The numbers after the labels are the values of the choices:
    // "None" is 0 and "2 Bars" is 2.
    mItems.emplace_back(new PreferenceItem(
        nullptr, &options[0], "MIDI Import", "Preferred Phrase Size", store, "None", 0, "1 Bar", 1, "2 Bars",
        2,
        ":Preferred phrase length when importing MIDI.\nVellatone will try to break up the MIDI events "
        "to phrases."));
    mItems.emplace_back(new PreferenceItem(nullptr, &options[1], "MIDI Import",
                                           "Minimum Note Count In A Phrase", store, 1, 10,
                                           "During MIDI import, specify minimum note count for a phrase"));
    mItems.emplace_back(new PreferenceItem(nullptr, &options[2], "MIDI Import",
                                           "Minimum Phrase Length (Beats)", store, 1, 32,
                                           "During MIDI import, specify minimum phrase length"));
    mItems.emplace_back(new PreferenceItem(nullptr, &options[3], "MIDI Import",
                                           "Maximum Phrase Length (Beats)", store, 1, 32,
                                           "During MIDI import, specify maximum phrase length"));
    mItems.emplace_back(new PreferenceItem(nullptr, &options[4], "MIDI Import", "Use Ghost Phrases", store,
                                           "When phrases repeat, use ghost phrases."));

    MidiImportHost host;
    host.mainWindow = mWindow;
    // Asked anew at each call, so the page follows the current song after another has replaced it.
    host.currentSong = [this] { return GetSong(); };
    host.playing = [] { return IsPlaybackRunning(); };
    host.alert = [this](const char* text) { ShowAlert(text); };
    host.scaleDetection = &settings.midi_import_scale_detection;
    host.showWarning = [](const std::string& title, const std::string& text) {
        (new CxAlert(title.c_str(), text.c_str(), "OK", nullptr, nullptr, nullptr, nullptr,
                     kAlertIconWarning))
            ->Go();
    };
    host.askPath = [this](const std::string& folder) {
        UIFilePanel panel(0, folder.c_str(), "", "Select a MIDI file to open", nullptr);
        panel.SetFilter(kMidiFilter);
        // An empty path stands for every outcome other than a chosen file.
        return panel.RunModal(mWindow) == UIFilePanel::kChosen ? panel.ResultPath() : std::string();
    };
    // Null or empty text is the request to close. Otherwise the panel is shown without auto-close,
    // so it stays until such a request comes. ShowMessagePanel raises the heading size 20 to 24
    // and leaves the detail at 14.
    host.messagePanel = [this](const char* text, const char* detail) {
        if (text == nullptr || text[0] == '\0')
            CloseMessagePanel();
        else
            ShowMessagePanel(kImportAccent, 8, 10, text, 20, 0xFF000000, detail, 14, 0xFF000000, false);
    };
    // The file page is looked up when the button is used, not when this page is built, so the two
    // pages can be created in either order.
    host.showRecents = [this](UIControl* button) {
        if (mFilePage != nullptr)
            mFilePage->ShowRecentEntriesPopup(mMidiImporter, button, "Recent MIDI Files", FourCC("OpRe"),
                                              mMidiImporter);
    };
    host.addRecent = [this](const std::string& path, int32 tracks) {
        AddRecent(mMidiImporter, path.c_str(), tracks, prefs.num_recent, int64(std::time(nullptr)));
    };
    host.fillSoundFontMenu = [this](UIMenu* menu, const char* currentGroup) {
        FillSoundFontGroupMenu(menu, mMidiImporter, currentGroup);
    };
    host.drumMaps = [] {
        std::vector<std::string> maps;
        // The list ends at the first missing record, so records have to be numbered from 0 without
        // gaps. Without a database the list is empty.
        for (int32 i = 0; gDrumMapDB != nullptr && gDrumMapDB->RecordAt(i) != nullptr; ++i)
            maps.push_back(gDrumMapDB->RecordAt(i)->name);
        return maps;
    };
    // The map is found again by the name that drumMaps listed. An unknown name leaves the
    // importer's present map in place.
    host.chooseDrumMap = [this](const std::string& name) {
        if (gDrumMapDB != nullptr)
            if (const DrumMap* map = gDrumMapDB->FindDrumMap(name.c_str()))
                mMidiImporter->SetDrumMap(*map);
    };
    host.programName = [](int32 program) {
        const Instrument* instrument =
            gInstrumentDB != nullptr ? gInstrumentDB->FindGeneralMidiProgram(program) : nullptr;
        return instrument != nullptr ? std::string(instrument->name.Text()) : std::string("-");
    };
    // Has to run before the host is moved into the panel below, as it adds to that same structure.
    // It is given the addresses of the settings, not their values.
    MidiImportChordPreview::Install(
        host, {{&settings.midi_chord_buttons_color_scheme, &settings.midi_chord_buttons_preview_option,
                &settings.midi_allow_name_editing_for_doubleclick,
                &settings.midi_must_select_next_button_for_midi_in,
                &settings.midi_must_add_new_button_at_the_end, &settings.midi_midi_in_is_enabled}});
    // Until a file was opened from somewhere, the file panel starts in the data folder.
    if (mMidiImporter->midiFolder.empty())
        mMidiImporter->midiFolder = Folders::DataFolder();
    // Copied once, while the page is built, whereas the prepareTrack callback below reads its
    // preference each time a track is prepared.
    mMidiImporter->newTrackHeight = prefs.new_defnewtrk;
    mMidiImporter->hosted = mHosted;
    // Imported tracks are new tracks: the controller set, lanes and controllers the settings give them.
    mMidiImporter->prepareTrack = [this](Track* track) { ApplyInspectorTrackDefaults(*track, prefs.setGM); };
    return new MidiImportPanel(mMidiImporter, std::move(host));
}

void VARNEditor::TakeImportedComposition(CxMessage* message) {
    void* pointer = nullptr;
    message->FindPointer("song", &pointer);
    // The message hands over ownership as a bare pointer. Wrapping it at once means that each
    // early return below frees the imported song, so the same message must not be handled twice.
    std::unique_ptr<Song> song(static_cast<Song*>(pointer));
    int32 adding = 0;
    message->FindInt32("addtocomp", &adding);
    // Nothing of the file has joined the composition yet: refused now, it stays as it plays.
    if (IsPlaybackRunning()) {
        ShowAlert("MIDI Import is not allowed during playback!");
        return;
    }
    if (song == nullptr)
        return;
    if (adding != 0) {
        {
            // The views draw the track list: the view lock first, then the song's.
            UIViewLock views(mWindow);
            // A null result means that there is no song to unlock. The view lock is released by
            // its own destructor on this return.
            Song* current = LockCurrentSong();
            if (current == nullptr)
                return;
            // The current song takes the tracks, while the imported song object still belongs to
            // this method and is freed when it returns.
            MidiImporter::HandOverTracks(song.get(), current);
            SendTrackProgramChanges(this, current);
            // The locks go in reverse order: the song's here, the view lock at the closing brace.
            // The refreshes below therefore run with neither held.
            UnlockSong(current);
        }
        RefreshAfterSongChange();
        RefreshInstrumentPickers();
    } else {
        // It replaces the current composition only once a change of that one is settled, as Open and New
        // do; Cancel drops the import.
        if (!PromptSaveChanges())
            return;
        // A new composition that no file holds yet: the import is its first change.
        SetSong(song.release(), nullptr);
    }
    // Reached only after a merge or a replacement. Playback, a missing song and Cancel have all
    // returned earlier, so none of them leaves a history step.
    SelectMainTab("Composition");
    AddHistoryStep("MIDI file imported");
    ShowInfoAlert("MIDI file imported");
}

UIView* VARNEditor::BuildLocationsPage() {
    LocationsPageHost host;
    host.convert = [this](const std::string& group, bool relative,
                          const LocationsPageHost::Progress& progress) {
        // With no phrase database the count is 0. The lambda's return type is deduced, so this
        // literal and the converter's result must both be int.
        if (gPhraseDB == nullptr)
            return 0;
        // A copy of its own, so a folder preference changed during a long conversion does not
        // alter the path in use.
        const std::string folder = prefs.custphr.Text();
        // Never beside a load of the same folder into the library.
        std::lock_guard<std::mutex> loading(CustomLibraryLoader::Phrases().LoaderLock());
        // The guard lives until the converter has returned, so anything else that wants the loader
        // lock waits for the entire conversion.
        return ConvertMidiFolderToPhrases(*gPhraseDB, folder.c_str(), group.c_str(), relative, progress);
    };
    // One panel tells the whole conversion: the files and the count follow on its second line, and the
    // end closes that panel, not one shown meanwhile.
    auto shown = std::make_shared<std::atomic<UILayer*>>(nullptr);
    host.messagePanel = [this, shown](const char* text, const char* detail) {
        // Three cases follow. With no panel recorded, a text opens one. While the recorded panel
        // is still the current one, only its second line changes and a new heading is ignored. If
        // another notice has become current, the recorded panel is closed and a new one opened.
        UILayer* ours = shown->load();
        if (text == nullptr || text[0] == '\0') {
            shown->store(nullptr);
            CloseMessagePanel(ours);
            return;
        }
        // SetHintText writes to whichever panel is current, so this comparison keeps progress out
        // of another notice. It needs a second line to write to: the call that opens the panel
        // must pass a detail that is not null, though it may be empty.
        if (ours != nullptr && ours == MessagePanelLayer()) {
            SetHintText(detail != nullptr ? detail : "");
            return;
        }
        // The panel may have gone already. This overload asks the window whether it still has the
        // layer before closing it.
        if (ours != nullptr)
            CloseMessagePanel(ours);
        // The sizes 12 and 8 are the pair that ShowMessagePanel turns into 20 and 14.
        ShowMessagePanel(kImportAccent, 8, 10, text, 12, kPanelText, detail, 8, kPanelText, false);
        // ShowMessagePanel returns nothing, so the new layer is read back from the editor's
        // record.
        shown->store(MessagePanelLayer());
    };
    host.useThisApplication = &prefs.usethisexe;
    host.otherApplication = &prefs.customvstexe;
    host.applicationFile = Folders::DataFolder() + "/Settings/VSTAppPath.txt";
    std::error_code unreadable;
    // On Linux this link names the executable of the running process. With the error code passed
    // in, a failed read throws nothing and gives an empty path.
    host.ownPath = std::filesystem::read_symlink("/proc/self/exe", unreadable).string();
    host.chooseApplication = [this](const std::string& path) {
        CxMessage request(FourCC("open"));
        request.AddInt32("message", int32(LocationsPage::kChosenApplicationMessage));
        // The pointer travels without its type, so it is converted to the looper base first. A
        // receiver that reads it back as a CxLooper then gets the right address.
        request.AddPointer("looper", static_cast<CxLooper*>(mWindow));
        request.AddString("path", path.c_str());
        request.AddString("title", "Select Vellatone Application");
        request.AddString("filters", "All Files:*");
        if (mApplication != nullptr)
            mApplication->PostMessage(&request);
    };
    host.folder = [this](int32 library) { return LibraryFolder(library); };
    host.changeFolder = [this](int32 library, const std::string& path, bool typed) {
        ChangeLibraryFolder(library, path, typed);
    };
    host.chooseFolder = [this](int32 library, const std::string& current, const char* title) {
        CxMessage request(FourCC("opnD"));
        // The library number indexes this table and must lie within it. The message chosen here is
        // what tells the answers for different folders apart.
        request.AddInt32("message", int32(LocationsPage::kChosenFolderMessages[library]));
        request.AddPointer("looper", static_cast<CxLooper*>(mWindow));
        request.AddString("path", current.c_str());
        request.AddString("title", title);
        // The custom phrases folder is where MIDI files are converted: the panel shows them.
        request.AddString("filters", library == LocationsPage::kPhrases ? kMidiFilter : "All Files:*");
        if (mApplication != nullptr)
            mApplication->PostMessage(&request);
    };
    // The editor keeps the same pointer that it returns, so it can reach the page later.
    mLocationsPage = new LocationsPage(std::move(host));
    return mLocationsPage;
}
