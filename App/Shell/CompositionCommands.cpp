// The file and composition commands of the main window, the files dropped on it and the exports.
#include "App/Shell/AppMain.h"
#include "App/Shell/VARNEditor.h"

#include "App/Shell/Hosting/MergePanel.h"
#include "App/Shell/Hosting/TrackInspectorLink.h"
#include "App/Shell/Pages/FilePage.h"
#include "App/Shell/Pages/SoundFontSettingsPage.h"
#include "App/Shell/Services/RecentFiles.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/SongTemplateDB.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "BaseClasses/Tracks/TrackTemplateFile.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/CursorShape.h"
#include "Duolith/Widgets/UIFilePanel.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Windows/UIWindow.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Filters alternate a label and its patterns, split by colons; semicolons join several patterns
// under one label, as in kAudioFilter.
constexpr const char* kCompositionFilter = "Compositions (*.qvCOMP):*.qvCOMP:All Files:*.*";
constexpr const char* kMidiFilter = "MIDI Files (*.mid):*.mid:All Files:*.*";
constexpr const char* kAudioFilter = "Audio Files (*.wav, *.aif, *.aiff):*.wav;*.aif;*.aiff:All Files:*.*";
constexpr const char* kAudioReadError =
    "Audio File Open Error\nAt the moment only 16-bit mono or stereo\nWAV or AIFF files can be imported.";
constexpr const char* kTextFilter = "Text Files (*.txt):*.txt:All Files:*.*";
// A dropped track template is read whole, within these bounds.
constexpr int32 kMaxNumberedNames = 300;

// Compares the tail byte by byte: "Song.MID" ends with ".mid" only when ignoreCase is set. An
// empty end matches every text.
bool EndsWith(const std::string& text, const char* end, bool ignoreCase) {
    const std::string tail = end;
    // This test must come first: with a text shorter than the tail, the unsigned subtraction in
    // the loop would wrap round and index outside the string.
    if (text.size() < tail.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        char a = text[text.size() - tail.size() + i];
        char b = tail[i];
        if (ignoreCase) {
            // The cast matters for names outside ASCII: where char is signed such bytes are
            // negative, and tolower is undefined for negative values other than EOF.
            a = char(std::tolower(static_cast<unsigned char>(a)));
            b = char(std::tolower(static_cast<unsigned char>(b)));
        }
        if (a != b)
            return false;
    }
    return true;
}

// Uses the overload with an error code, so a query that fails yields false instead of throwing.
bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// "/music/a.mid" gives "/music". A bare "a.mid" gives an empty string, and so does "/a.mid",
// because the slash itself is cut off.
std::string FolderOf(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// What a finished export tells the musician: the file's own name, not the whole path.
std::string Exported(const char* what, const std::string& path) {
    // With no slash in the path, find_last_of returns npos and adding 1 wraps to 0, so the whole
    // string is taken as the name.
    return std::string(what) + " exported: " + path.substr(path.find_last_of('/') + 1);
}

// The settings tabs show that page (by its label), when both exist.
void ShowSettingsPage(UIWindow* window, const char* label) {
    // The view lock covers both the search for the tab view and the selection. A missing tab view
    // or label only skips the selection; the unlock below runs either way.
    if (window == nullptr || !window->LockViews())
        return;
    auto* pages = dynamic_cast<UITabView*>(window->FindView("stabgroup"));
    const int32 index = pages != nullptr ? pages->IndexOf(label) : -1;
    if (index >= 0)
        pages->Select(index, false);
    window->UnlockViews();
}

// Runs a panel over the main window; the chosen path, or empty.
std::string AskPath(UIWindow* owner, uint32 flags, const std::string& folder, const char* name,
                    const char* title, const char* filter) {
    UIFilePanel panel(flags, folder.c_str(), name, title, nullptr);
    panel.SetFilter(filter);
    // Any result other than kChosen comes back as an empty path, which the callers take as "do
    // nothing".
    if (panel.RunModal(owner) != UIFilePanel::kChosen)
        return std::string();
    return panel.ResultPath();
}

// The tracks a musician sees: the metronome's hidden track is not one of them.
int32 ShownTrackCount(const Song& song) {
    int32 shown = 0;
    for (int32 i = 0; i < song.CountTracks(); ++i)
        shown += song.TrackAt(i) != nullptr && !song.TrackAt(i)->IsHiddenInEditor() ? 1 : 0;
    return shown;
}

// Why a composition file could not be read, as a musician can act on it.
std::string LoadFailureReason(const std::string& path) {
    // Meant to be called after a load has failed. The checks run from the path inwards (status,
    // kind, size, opening), and the last message remains when the file can be opened but its
    // content was refused.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error)
        return error.message();
    if (!std::filesystem::is_regular_file(status))
        return "It is not a file.";
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return error.message();
    if (size > std::uintmax_t(Song::kMaxFileSize))
        return "The file is too large.";
    // Cleared so that an older error is not reported as this one's; EIO stands in when fopen fails
    // without setting errno.
    errno = 0;
    if (std::FILE* file = std::fopen(path.c_str(), "rb"))
        std::fclose(file);
    else
        return std::strerror(errno != 0 ? errno : EIO);
    return "It is not a composition, or it is damaged.";
}

} // namespace

// True means that the caller may replace the composition: it is unchanged, it has just been saved,
// or the user chose not to save it (answer 1). Answer 0 asks for a save and gives true only if
// that save succeeds; any other answer cancels.
bool VARNEditor::PromptSaveChanges() {
    if (!CompositionChanged())
        return true;
    // Asked every time: "auto_save" is the quit's, and another composition replacing this one is the
    // user's choice to settle.
    const std::string path = CurrentFilePath();
    const std::string text =
        path.empty()
            ? std::string("The composition has not been saved.\nWould you like to save it?")
            : "The composition has been changed.\nWould you like to save the changes to\n" + path + " ?";
    const int32 answer = UIWindow::AskYesNoCancel(mWindow, "Composition Changed", text.c_str());
    if (answer == 0) {
        if (SaveComposition() == 0)
            return true;
        // Nothing is replaced that the user asked to keep and that could not be kept.
        if (!mLastSaveFailure.empty())
            ReportSaveFailure();
        return false;
    }
    return answer == 1;
}

void VARNEditor::AddRecentComposition(const char* path, int32 tracks) {
    if (mFilePage != nullptr && path != nullptr)
        AddRecent(mFilePage, path, tracks, prefs.num_recent, int64(std::time(nullptr)));
}

// Loads the file into a local Song, so the current composition is not touched. An empty result
// means success; otherwise it is the text to show. The track count is written only on success, so
// callers set their own starting value.
std::string VARNEditor::ProbeComposition(const char* path, int32* tracks) {
    // The probe loads no plug-in: it only reads.
    Song probe;
    // Has to precede Load, which is where the file's plug-ins would otherwise come in.
    probe.HoldBackPlugins(true);
    const std::string file = path != nullptr ? path : "";
    if (path == nullptr || probe.Load(path) != 0)
        return "Error loading composition!\n" + RecentFileName(file) + ": " + LoadFailureReason(file);
    if (tracks != nullptr)
        *tracks = ShownTrackCount(probe);
    return std::string();
}

void VARNEditor::OpenCompositionFile(const char* path, bool withoutPlugins) {
    if (path == nullptr || path[0] == '\0')
        return;
    // A file that cannot be read leaves the current composition as it is.
    int32 tracks = 0;
    // The file is read here as a trial and opened again by OpenComposition. The trial also
    // supplies the track count for the recent list, so the new song need not be locked for it.
    if (const std::string failure = ProbeComposition(path, &tracks); !failure.empty()) {
        ShowAlert(failure.c_str());
        return;
    }
    OpenComposition(path, withoutPlugins);
    AddRecentComposition(path, tracks);
}

// Returns 0 only when the file was written; a cancelled panel, a missing song and a failed save
// all give -1. The song takes the new path before the save and gets the old one back if it fails,
// so a failed attempt does not redirect later saves.
int32 VARNEditor::SaveCompositionAs() {
    if (GetSong() == nullptr)
        return -1;
    const std::string current = CurrentFilePath();
    const std::string folder = CompositionFolder(this);
    const std::string name = CompositionFileName(this, ".qvCOMP");
    std::string path = AskPath(mWindow, UIFilePanel::kFlagSave, folder, name.c_str(), "Save Composition As",
                               kCompositionFilter);
    if (path.empty())
        return -1;
    // The extension is added only when the chosen name lacks it: "Waltz" becomes "Waltz.qvCOMP".
    if (!UIFilePanel::MatchesPatterns(path.c_str(), "*.qvCOMP"))
        path += ".qvCOMP";
    BeforeCompositionChange();
    Song* song = LockCurrentSong();
    if (song == nullptr)
        return -1;
    const std::string previous = song->GetFilePath() != nullptr ? song->GetFilePath() : "";
    // Save is called with a null path below, so the destination has to be set on the song
    // beforehand.
    song->SetFilePath(path.c_str());
    errno = 0;
    const int32 status = song->Save(nullptr);
    // Copied straight after the save, because the calls that follow may change errno before the
    // message is built.
    const int error = errno != 0 ? errno : EIO;
    const int32 tracks = ShownTrackCount(*song);
    // A song that had no file goes back to a null path, not an empty one, and so still counts as
    // not yet saved.
    if (status != 0)
        song->SetFilePath(previous.empty() ? nullptr : previous.c_str());
    UnlockSong(song);
    if (status != 0) {
        mLastSaveFailure = path + "\n" + std::strerror(error);
        ReportSaveFailure();
        return -1;
    }
    TakeHistoryToSavedFile(path);
    // Read after the history has moved, since TakeHistoryToSavedFile may add a step; taken
    // earlier, the saved version would be the one before that step.
    mSavedVersion = TheHistory().CurrentVersionId();
    EndSaveFailure();
    UpdateWindowTitle();
    AddRecentComposition(path.c_str(), tracks);
    return 0;
}

// When the history cannot be moved to the new file, a step marks the save instead. The history is
// written in both cases.
void VARNEditor::TakeHistoryToSavedFile(const std::string& path) {
    History& history = TheHistory();
    if (!history.MoveToNewFile(path.c_str()))
        AddHistoryStepUnlessUnchanged("Composition saved");
    history.Write();
}

// Writes one file for each track that is not muted. Choosing "Song.mid" gives the base "Song", and
// a track named Bass with id 3 becomes "Song-Bass-3.mid". The id keeps tracks of the same name
// apart.
void VARNEditor::ExportTrackMidiFiles(const char* file) {
    std::string base = file;
    if (base.size() > 2048)
        base.resize(2048);
    if (EndsWith(base, ".mid", false))
        base.resize(base.size() - 4);
    // Remembered before anything is written, so the next export panel opens here even if this
    // export fails.
    lastExportFolder = FolderOf(base);
    Song* song = LockCurrentSong();
    if (song == nullptr)
        return;
    bool failed = false;
    int32 written = 0;
    for (int32 i = 0; i < song->CountTracks(); ++i) {
        Track* track = song->TrackAt(i);
        if (track == nullptr || track->GetMuteFlag())
            continue;
        const std::string stem =
            base + "-" + track->GetDisplayName().Text() + "-" + std::to_string(track->GetId());
        std::string name = stem + ".mid";
        // Tries "Song-Bass-3(1).mid", then "(2)" and so on up to "(300)". The loop can stop on a
        // last name that is also taken, which is why existence is tested once more before the
        // export.
        for (int32 n = 1; Exists(name) && n <= kMaxNumberedNames; ++n)
            name = stem + "(" + std::to_string(n) + ").mid";
        // Every name taken: nothing is overwritten.
        if (Exists(name) || song->ExportTrackMidiFile(name.c_str(), track->GetId(), 0, 0) != 0)
            failed = true;
        else
            ++written;
    }
    UnlockSong(song);
    // One failed track is enough for the error message, though files already written stay and the
    // other tracks are still tried. When all tracks are muted, nothing is shown.
    if (failed)
        ShowAlert("Save Error. Error When Exporting MIDI Track!");
    else if (written > 0)
        ShowInfoAlert(
            (std::to_string(written) + (written == 1 ? " MIDI file" : " MIDI files") + " exported").c_str());
}

void VARNEditor::ExportChordText(const char* file) {
    std::string path = file;
    if (!EndsWith(path, ".txt", false))
        path += ".txt";
    Song* song = LockCurrentSong();
    if (song == nullptr)
        return;
    const int32 status = song->ExportChordText(path.c_str());
    UnlockSong(song);
    if (status == 0) {
        // Unlike the export of single tracks, this remembers the folder only after the file has
        // been written.
        lastExportFolder = FolderOf(path);
        ShowInfoAlert(Exported("Chords", path).c_str());
    } else {
        ShowAlert("Save Error. Error When Exporting Text!");
    }
}

// Reads the file before taking the song lock, so an unreadable file ends here without touching the
// song. The lock is then held from building the track until it is in the song and its input is
// set.
void VARNEditor::AddDroppedTrackTemplate(const char* path) {
    std::vector<uint8> bytes;
    if (!ReadTrackTemplateFile(path, bytes)) {
        ShowAlert("Track template could not be read!");
        return;
    }
    Song* song = LockCurrentSong();
    if (song == nullptr)
        return;
    Track* track = Track::FromTemplateBytes(bytes.data(), int32(bytes.size()), song);
    // The lock is released before the alert, so the song is not held while the message is up.
    if (track == nullptr) {
        UnlockSong(song);
        ShowAlert("Track template could not be read!");
        return;
    }
    song->AddTrack(track);
    // Leaves MIDI input enabled on the new track alone; it is switched off on the others.
    for (int32 i = 0; i < song->CountTracks(); ++i)
        if (Track* other = song->TrackAt(i))
            other->SetMidiInputEnabled(other == track);
    UnlockSong(song);
    // Both events are raised after the unlock. The structure event goes first, so listeners hear
    // of the changed track list before the new track is named as the selection.
    mAppContext->RaiseEvent("SongStructureChanged", nullptr, nullptr, 1, nullptr, false);
    mAppContext->RaiseEvent("TrackSelectionChanged", nullptr, track, 0, nullptr, false);
    AddHistoryStep("Track template dropped");
}

// Chooses the action by extension, ignoring case, so "Groove.MIDI" is treated as a MIDI file. A
// file with another ending is passed over without a message.
void VARNEditor::DropFile(const char* file) {
    const std::string path = file;
    if (EndsWith(path, ".sf2", true)) {
        SelectMainTab("Settings");
        ShowSettingsPage(mWindow, "Soundfonts");
        if (mWindow != nullptr)
            mWindow->Activate();
        ShowInfoAlert("Adding soundfont(s)");
        SetCursorShape(kCursorWait);
        // As the page's "Add": the synthesiser takes the file and the library gets its presets.
        AddSoundFontFile(path.c_str());
        RefreshSoundFontList();
        RefreshInstrumentPickers();
        SetCursorShape(kCursorArrow);
        return;
    }
    if (EndsWith(path, ".mid", true) || EndsWith(path, ".smf", true) || EndsWith(path, ".midi", true)) {
        CxMessage open(FourCC("Open"));
        open.AddString("file", path.c_str());
        // The import context does its own opening; the message only carries the path. If the
        // context is not found, the tab is still selected.
        if (Context* importer = Context::Find(FilePage::kMidiImportContext))
            importer->PostMessage(&open, true, 0);
        SelectMainTab("MIDI Import");
        return;
    }
    if (EndsWith(path, ".qvCOMP", true)) {
        // A dropped composition replaces unsaved work only once the user has settled it.
        if (PromptSaveChanges())
            OpenCompositionFile(path.c_str());
        return;
    }
    if (EndsWith(path, ".qvTRAK", true))
        AddDroppedTrackTemplate(path.c_str());
}

// Starts an import that runs over several messages. The target waits in two members while 'AuFi'
// asks for a file; the answer returns as 'AudO', which calls ImportAudioFile. A negative track id
// stands for the track shown on the track page.
void VARNEditor::ImportAudioAt(int32 trackId, int32 tick) {
    mAudioImportTrack = trackId;
    mAudioImportTick = tick;
    if (mWindow != nullptr)
        mWindow->PostWhat(FourCC("AuFi"));
}

void VARNEditor::ImportAudioFile(const char* path) {
    TrackInspectorLink* link = TrackInspectorLink::Get();
    TrackInspector* page = link != nullptr ? link->Page() : nullptr;
    const int32 wanted = mAudioImportTrack;
    int32 tick = mAudioImportTick;
    // The target is copied and cleared before the first early return, so an import that stops
    // halfway cannot direct the next one to the old track.
    mAudioImportTrack = -1;
    mAudioImportTick = 0;
    Song* song = LockCurrentSong();
    if (song == nullptr)
        return;
    // Looked up again by id under the lock, since the track may have been removed while the file
    // panel was open.
    Track* track = wanted >= 0 ? song->FindTrackById(wanted) : nullptr;
    if (wanted < 0 && page != nullptr) {
        // The track page's track, when it is still one of the composition's, at the part or line shown.
        for (int32 i = 0; i < song->CountTracks(); ++i)
            if (song->TrackAt(i) == page->CurrentTrack())
                track = song->TrackAt(i);
        const SongFragment* shown = link->ActiveView();
        tick = shown != nullptr ? shown->position : 0;
    }
    // Only the id is kept beyond the unlock, not the track pointer. No track, or one that is not
    // an audio track, gives -1 and ends the import without a message.
    const int32 id = track != nullptr && track->GetKind() == Track::kAudioTrack ? track->GetId() : -1;
    UnlockSong(song);
    if (id < 0)
        return;
    SetCursorShape(kCursorWait);
    const bool placed = link->PlaceAudioFile(path, id, tick);
    SetCursorShape(kCursorArrow);
    if (!placed) {
        if (gApplication != nullptr) {
            CxMessage alert(FourCC("Alrt"));
            alert.AddString("msg", kAudioReadError);
            gApplication->PostMessage(&alert);
        }
        return;
    }
    // Reached only once the file has been placed, so a file that could not be read does not change
    // the folder offered next time.
    prefs.audiodir = FolderOf(path);
}

// Saves a copy under a path reserved from the song's name. The path goes to Save directly;
// SetFilePath is not called as it is in SaveCompositionAs, and neither the saved version nor the
// recent list is updated.
int32 VARNEditor::SaveCompositionAsTemplate(const char* folder) {
    // The loaded library's folder wins: its records are the pop-up's rows.
    const char* templates = gCompositionDB != nullptr && gCompositionDB->GetDefaultPath()[0] != 0
                                ? gCompositionDB->GetDefaultPath()
                                : folder;
    if (templates != nullptr) {
        std::error_code ignored;
        // A failure to create the folder is not reported here; the status of the save below
        // decides what the user is told.
        std::filesystem::create_directories(templates, ignored);
    }
    BeforeCompositionChange();
    Song* song = LockCurrentSong();
    if (song == nullptr)
        return -1;
    const std::string path = SongTemplateDB::ReserveTemplatePath(templates, song->GetName());
    // An empty path means that no name could be reserved; it counts as a failure and Save is not
    // called.
    const int32 status = path.empty() ? -1 : song->Save(path.c_str());
    UnlockSong(song);
    if (status != 0) {
        // Removes whatever the reservation or a broken save left under that name, so it does not
        // remain among the templates.
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
        ShowAlert("Save Error. The template could not be saved!");
        return -1;
    }
    if (gCompositionDB != nullptr)
        gCompositionDB->AddTemplateFile(path.c_str());
    ShowInfoAlert("Template saved");
    return 0;
}

// Runs one command and returns true for each code it knows, also when the user cancels or a needed
// file is missing; false means the code belongs to another handler. Commands that ask for a path
// often post it back to the window under a second code, which is handled further down in the same
// chain.
bool VARNEditor::HandleCompositionCommand(CxMessage* message) {
    const uint32 code = message->what;
    const char* file = nullptr;
    // A missing, null or empty "file" all count as no file, so the branches need to test only this
    // flag.
    const bool hasFile = message->FindString("file", &file) == kCxOk && file != nullptr && file[0] != '\0';
    const std::string songPath = CurrentFilePath();
    // File panels start in the composition's own folder, or in the preferred one while it has no
    // file.
    const std::string folder = !songPath.empty() ? FolderOf(songPath) : prefs.compdir;
    if (code == FourCC("New!")) {
        if (PromptSaveChanges())
            SetSong(NewDefaultComposition(), "Project created");
    } else if (code == FourCC("ExtO")) {
        // The plug-in host restored a state of its own: the composition it carried replaces the current
        // one, which the host's state supersedes, and becomes this window's.
        void* restored = nullptr;
        if (message->FindPointer("song", &restored) == kCxOk && restored != nullptr)
            SetSong(static_cast<Song*>(restored), "State Restored From VST Host");
    } else if (code == FourCC("NewT")) {
        // The file is tested first, so a request without one does not raise the save question.
        if (!hasFile || !PromptSaveChanges())
            return true;
        auto* fresh = new Song();
        CxString audioErrors;
        if (fresh->Load(file) == 0) {
            // The audio files its clips could not be loaded from (the reader emptied the list first).
            audioErrors = PhraseDefinition::LoadErrorText();
            // Without a path, the next 'Save' asks for a name instead of writing over the
            // template.
            fresh->SetFilePath(nullptr);
        } else {
            delete fresh;
            ShowAlert("Template load error");
            fresh = NewDefaultComposition();
        }
        SetSong(fresh, "Template loaded");
        if (audioErrors.Length() > 0)
            ShowAlert(audioErrors.Text());
    } else if (code == FourCC("Open")) {
        // Every sender but the command line has left the question to this command.
        bool asked = false;
        // The flag stays false when the message does not carry it, so a sender that says nothing
        // gets the question.
        message->FindBool("asked", &asked);
        if (!asked && !PromptSaveChanges())
            return true;
        // Alt held as the file was chosen on the file page: the plug-ins are left out.
        bool withoutPlugins = false;
        message->FindBool("without_plugins", &withoutPlugins);
        if (hasFile) {
            OpenCompositionFile(file, withoutPlugins);
            return true;
        }
        const std::string path = AskPath(mWindow, 0, folder, nullptr, "Open Composition", kCompositionFilter);
        if (!path.empty())
            OpenCompositionFile(path.c_str(), withoutPlugins);
    } else if (code == FourCC("Merg")) {
        // One merge is prepared at a time: a second request shows the open panel.
        if (MergePanel::BringForward())
            return true;
        const std::string path =
            hasFile ? std::string(file)
                    : AskPath(mWindow, 0, folder, nullptr, "Merge Composition", kCompositionFilter);
        if (!path.empty())
            MergePanel::Open(this, path.c_str());
    } else if (code == FourCC("Save")) {
        // SaveCompositionAs adds to the recent list and reports its own failures, so only the
        // plain save needs both done here.
        if (songPath.empty()) {
            SaveCompositionAs();
        } else if (SaveComposition() == 0) {
            int32 tracks = 0;
            if (Song* saved = LockCurrentSong()) {
                tracks = ShownTrackCount(*saved);
                UnlockSong(saved);
            }
            AddRecentComposition(songPath.c_str(), tracks);
        } else {
            ReportSaveFailure();
        }
    } else if (code == FourCC("SavA")) {
        SaveCompositionAs();
    } else if (code == FourCC("AdTe")) {
        SaveCompositionAsTemplate(hasFile ? file : nullptr);
    } else if (code == FourCC("MiEx")) {
        std::string path =
            AskPath(mWindow, UIFilePanel::kFlagSave, lastExportFolder.empty() ? folder : lastExportFolder,
                    CompositionFileName(this, ".mid").c_str(), "Export MIDI File", kMidiFilter);
        if (path.empty())
            return true;
        // Case is ignored here: "Song" becomes "Song.mid", while "Song.MID" is left as it is.
        if (!EndsWith(path, ".mid", true))
            path += ".mid";
        if (Song* locked = LockCurrentSong()) {
            const int32 status = locked->ExportMidiFile(path.c_str(), 0, 0);
            UnlockSong(locked);
            if (status != 0) {
                ShowAlert("Save Error. Error When Exporting MIDI File!");
            } else {
                lastExportFolder = FolderOf(path);
                ShowInfoAlert(Exported("MIDI file", path).c_str());
            }
        }
    } else if (code == FourCC("MiEI") || code == FourCC("TxEx")) {
        const bool midi = code == FourCC("MiEI");
        const std::string path =
            AskPath(mWindow, UIFilePanel::kFlagSave, lastExportFolder.empty() ? folder : lastExportFolder,
                    midi ? CompositionFileName(this, ".mid").c_str() : "Chords.txt",
                    midi ? "Export Tracks To MIDI Files" : "Export Chords", midi ? kMidiFilter : kTextFilter);
        if (!path.empty()) {
            // The chosen path returns through the window as 'MIIs' or 'TxEs', the same codes that
            // start the export when they arrive with a file.
            CxMessage reply(FourCC(midi ? "MIIs" : "TxEs"));
            reply.AddString("file", path.c_str());
            mWindow->PostMessage(&reply);
        }
    } else if (code == FourCC("MIIs")) {
        if (hasFile)
            ExportTrackMidiFiles(file);
    } else if (code == FourCC("TxEs")) {
        if (hasFile)
            ExportChordText(file);
    } else if (code == FourCC("MiIm")) {
        SelectMainTab("MIDI Import");
        if (Context* importer = Context::Find(FilePage::kMidiImportContext)) {
            // The two requests differ in their fields as well: 'OpRe' carries its file as "path",
            // not "file", and 'Brow' carries none.
            CxMessage browse(FourCC(hasFile ? "OpRe" : "Brow"));
            if (hasFile)
                browse.AddString("path", file);
            importer->PostMessage(&browse, true, 0);
        }
    } else if (code == FourCC("_DRP")) {
        // One message may carry several files: each is handled as its own drop, in order.
        const char* each = nullptr;
        // The index counts entries of the same name and the loop ends at the first one missing. An
        // empty entry is skipped without ending it, so a third file is still reached after an
        // empty second.
        for (int32 i = 0; message->FindString("file", &each, i) == kCxOk; ++i)
            if (each != nullptr && each[0] != '\0')
                DropFile(each);
    } else if (code == FourCC("NewC")) {
        TakeImportedComposition(message);
    } else if (code == FourCC("ImpA")) {
        // A double click on an audio track's empty lane: that track (looked up, never trusted) and tick.
        void* pointer = nullptr;
        int32 position = 0;
        message->FindPointer("track", &pointer);
        message->FindInt32("position", &position);
        Song* locked = LockCurrentSong();
        int32 id = -1;
        // The pointer from the message is only compared with the song's present tracks and not
        // followed, so a track deleted since the click simply finds no match and the import does
        // not start.
        for (int32 i = 0; locked != nullptr && i < locked->CountTracks(); ++i)
            if (locked->TrackAt(i) == pointer)
                id = locked->TrackAt(i)->GetId();
        UnlockSong(locked);
        if (id >= 0)
            ImportAudioAt(id, position);
    } else if (code == FourCC("AuFi")) {
        const std::string path = AskPath(mWindow, 0, prefs.audiodir.empty() ? folder : prefs.audiodir,
                                         nullptr, "Select an audio file to open", kAudioFilter);
        if (path.empty()) {
            // Cancelling must forget the track, or the next 'AuFi' would still aim at the lane
            // clicked earlier. The tick may stay: with a negative track, ImportAudioFile either
            // replaces it or finds no track and stops.
            mAudioImportTrack = -1;
            return true;
        }
        CxMessage reply(FourCC("AudO"));
        reply.AddString("file", path.c_str());
        mWindow->PostMessage(&reply);
    } else if (code == FourCC("AudO")) {
        if (hasFile)
            ImportAudioFile(file);
    } else {
        return false;
    }
    return true;
}
