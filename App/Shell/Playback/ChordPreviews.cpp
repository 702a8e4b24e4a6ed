#include "App/Shell/Playback/ChordPreviews.h"

#include "App/Browsers/BrowserPanel.h"
#include "App/Browsers/PhraseBrowser.h"
#include "App/Browsers/RecordListView.h"
#include "App/ChordSelector/ChordMessages.h"
#include "App/ChordSelector/PreviewCounter.h"
#include "App/MusicControls/UIChordController.h"
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"
#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/MainWindowSettings.h"
#include "App/Shell/Services/ShellServices.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Libraries/RecordView.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/PreviewSongs.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

namespace ChordPreviews {

namespace {

// Called by the render thread at the player's end: it only marks the end for the counter.
void PreviewPlayerStopped(void*) {
    PreviewCounter::MarkPreviewEnded();
}

// Each of the two track notices at most once in two minutes, the multiple-selection one once an hour.
constexpr int64 kNoticeInterval = 120LL * 1000000LL;
constexpr int64 kMultipleInterval = 3600LL * 1000000LL;

// When each notice was last shown; the chord preview and the progression preview keep their own.
struct NoticeTimes {
    std::atomic<int64> noActive{0};
    std::atomic<int64> muted{0};
    std::atomic<int64> multiple{0};
};
NoticeTimes gChordNotices;
NoticeTimes gProgressionNotices;

bool NoticeDue(std::atomic<int64>& shown) {
    const int64 now = SystemTime();
    const int64 last = shown.load();
    if (last != 0 && now - last <= kNoticeInterval)
        return false;
    shown.store(now);
    return true;
}

// Messages gathered under locks, shown once they are released: as notices in the window the preview was
// asked in, else (and in the main window itself) in the main window's panel.
struct Messages {
    std::vector<std::pair<std::string, bool>> shown; // text, information (else a problem)
    void Info(const char* text) { shown.emplace_back(text, true); }
    void Problem(const char* text) { shown.emplace_back(text, false); }
    void ShowOn(ShellServices* editor, UIWindow* window) const {
        if (window == editor->GetWindow())
            window = nullptr;
        for (const auto& [text, info] : shown) {
            if (window != nullptr && info)
                window->ShowNotice(text.c_str());
            else if (window != nullptr)
                window->ShowWarningNotice(text.c_str());
            else if (info)
                editor->ShowInfoAlert(text.c_str());
            else
                editor->ShowAlert(text.c_str());
        }
    }
};

} // namespace

const Track* ChooseActiveTrack(const Song* song, bool chordPreview, const char** notice) {
    NoticeTimes& times = chordPreview ? gChordNotices : gProgressionNotices;
    *notice = nullptr;
    const Track* active = song != nullptr ? song->MidiInputTrackAt(0) : nullptr;
    if (active != nullptr && !active->IsMuted())
        return active;
    if (NoticeDue(active == nullptr ? times.noActive : times.muted))
        *notice = active == nullptr ? kNoActiveTrack : kMutedActiveTrack;
    for (int32 i = 0; song != nullptr && i < song->CountTracks(); ++i) {
        const Track* track = song->TrackAt(i);
        if (track != nullptr && !track->IsMuted())
            return track;
    }
    return nullptr;
}

bool MultipleSelectionNoticeDue(bool chordPreview) {
    std::atomic<int64>& last = (chordPreview ? gChordNotices : gProgressionNotices).multiple;
    const int64 now = SystemTime();
    const int64 previous = last.exchange(now);
    return previous == 0 || now - previous > kMultipleInterval;
}

void ForgetNotices() {
    for (NoticeTimes* times : {&gChordNotices, &gProgressionNotices}) {
        times->noActive.store(0);
        times->muted.store(0);
        times->multiple.store(0);
    }
}

namespace {

const Instrument* LibraryInstrument(const PreviewChannel& channel) {
    if (gInstrumentDB == nullptr || channel.instrument.Length() == 0)
        return nullptr;
    return gInstrumentDB->FindInstrument(channel.group.Text(), channel.instrument.Text());
}

// The preview's song as the maker builds it for the voices the options choose. The progression preview
// strums when the active track voices its chords as a guitar of its own.
Song* Build(ShellServices* editor, uint32 options, bool chordPreview, UIWindow* window,
            const std::function<Song*(const PreviewVoices&)>& make) {
    if ((options & kPreviewOptionSources) == 0 || editor == nullptr)
        return nullptr;
    const EditorPreferences& p = editor->Preferences();
    const PreviewChannel& chordChannel = p.previews[EditorPreferences::kChordPreview];
    const PreviewChannel& bassChannel = p.previews[EditorPreferences::kBassPreview];
    PreviewVoices voices;
    voices.octave = editor->WindowSettings().chord_preview_from_c4 != 0 ? 1 : 0;
    voices.bassLow = std::clamp(p.basslowestnote, 0, 115);
    voices.velocity = std::clamp(editor->WindowSettings().preview_velocity, 0, 127);
    voices.chordChannel = chordChannel.channel;
    voices.bassChannel = bassChannel.channel;
    voices.chordPort = chordChannel.port;
    voices.bassPort = bassChannel.port;

    Messages messages;
    Song* current = LockCurrentSong(editor);
    if (current != nullptr)
        voices.tempo = current->TempoAtTick(0);
    const Track* active = nullptr;
    if ((options & kPreviewOptionActiveTrack) != 0) {
        const char* notice = nullptr;
        active = ChooseActiveTrack(current, chordPreview, &notice);
        if (notice != nullptr)
            messages.Info(notice);
        if (active == nullptr)
            messages.Problem(kNoUnmutedTrack);
        else if (!chordPreview)
            voices.strum = active->voicingMode == Chord::kGuitarChord && active->useMasterVoicing == 0;
    }
    Song* built = nullptr;
    bool missing = false;
    {
        // The library's lookups and the track copies run with its lock, when the library has one.
        CxAutoLock guard(gInstrumentDB != nullptr ? gInstrumentDB->lock.get() : nullptr);
        if (gInstrumentDB == nullptr || guard.IsLocked() || gInstrumentDB->lock == nullptr) {
            if (active != nullptr) {
                voices.chord = &active->GetInstrument();
                voices.chordChannel = active->GetMidiChannel();
                voices.chordPort = active->GetMidiPortName();
            } else if (chordChannel.instrument.Length() == 0) {
                missing = true;
            } else {
                // A chosen instrument the library no longer has plays as its default one.
                voices.chord = LibraryInstrument(chordChannel);
            }
            voices.bass = LibraryInstrument(bassChannel);
            if (!missing)
                built = make(voices);
        }
    }
    if (current != nullptr)
        UnlockSong(current);
    if (missing)
        messages.Problem(kNoChordInstrument);
    messages.ShowOn(editor, window);
    return built;
}

// The phrase a phrase-kind preview plays, found as the options say.
struct FoundPhrase {
    std::unique_ptr<PhraseDefinition> definition;
    int32 transpose = 0;
    int32 transposeMode = 2;
    // Nothing to play: a message said why (or the browser record has no definition).
    bool ended = false;
    // What the one-chord preview then answers.
    bool handled = true;
};

// The browser record's own length when it has none or is generated: the browser preview length over the
// composition's beats per bar, 1024 ticks without a setting; written into the record.
void GiveBrowserLength(ShellServices* editor, Record2* record, PhraseDefinition& copy) {
    if (copy.length > 0 && (copy.flags & PhraseDefinition::kGenerated) == 0)
        return;
    int32 beatsPerBar = 4;
    if (Song* song = editor->LockCurrentSong()) {
        if (song->GetRoot() != nullptr && song->GetRoot()->beatsPerBar > 0)
            beatsPerBar = song->GetRoot()->beatsPerBar;
        ShellServices::UnlockSong(song);
    }
    // The length in force: the browser's selector changes it as the program runs.
    int32 length = PhraseBrowser::GeneratedLength(ModelSettings::Get(ModelSetting::kGenLength), beatsPerBar);
    if (length <= 0)
        length = 1024;
    copy.length = length;
    Database2* library = record->db;
    CxAutoLock guard(library != nullptr ? library->lock.get() : nullptr);
    if (library == nullptr || library->lock == nullptr || guard.IsLocked())
        const_cast<PhraseDefinition*>(PhraseDB::DefinitionOf(record))->length = length;
}

// The phrase for the options' phrase kind: the phrase editor's, the composition's first selected phrase
// or the phrase browser's first selected record. The chord preview's notices in a window end in a full
// stop, its messages in the main window and those of the progression preview do not; only the chord
// preview keeps the selected phrase's transpose.
FoundPhrase FindPhrase(ShellServices* editor, uint32 options, bool chordPreview, bool fullStop,
                       Messages& messages) {
    FoundPhrase found;
    const auto worded = [fullStop](const char* text) {
        std::string shown(text);
        if (!fullStop && !shown.empty() && shown.back() == '.')
            shown.pop_back();
        return shown;
    };
    const auto nothing = [&](const char* text, bool handled) {
        const std::string shown = worded(text);
        messages.Problem(shown.c_str());
        found.ended = true;
        found.handled = handled;
    };
    UIWindow* main = editor->GetWindow();
    if ((options & kPreviewOptionEditorPhrase) != 0) {
        // The tab's phrase is the main window's: read under its view lock.
        const bool locked = main != nullptr && main->LockViews();
        const PhraseEditorPanelState& state = editor->PhraseEditorPanelData();
        const Phrase* edited = state.editedPhrase.get();
        if (edited != nullptr && edited->definition.CountNotes() > 0) {
            found.definition = std::make_unique<PhraseDefinition>();
            found.definition->Copy(edited->definition);
            found.definition->length = state.editedDefinition.length;
        }
        if (locked)
            main->UnlockViews();
        if (found.definition == nullptr)
            nothing("Phrase Editor is empty, nothing to preview.", true);
        return found;
    }
    if ((options & kPreviewOptionSelectedPhrase) != 0) {
        Song* song = editor->LockCurrentSong();
        Phrase* first = nullptr;
        int32 count = 0;
        for (int32 t = 0; song != nullptr && t < song->CountTracks(); ++t) {
            Track* track = song->TrackAt(t);
            for (int32 p = 0; track != nullptr && p < track->TrackPhraseCount(); ++p) {
                Phrase* phrase = track->TrackPhraseAt(p);
                // The song editor's selection: linked copies stand for their source.
                const bool linkedCopy = phrase->source != nullptr && phrase->sourcedetached;
                if (!phrase->selected || linkedCopy)
                    continue;
                if (first == nullptr)
                    first = phrase;
                ++count;
            }
        }
        if (first != nullptr) {
            found.definition = std::make_unique<PhraseDefinition>();
            found.definition->Copy(first->definition);
            if (found.definition->length <= 0)
                found.definition->length = first->Length();
            if (chordPreview) {
                found.transpose = first->Transpose();
                found.transposeMode = first->TransposeMode();
            }
        }
        if (song != nullptr)
            ShellServices::UnlockSong(song);
        if (first == nullptr) {
            nothing("Select one phrase in the composition to use for preview.", true);
        } else if (count > 1 && MultipleSelectionNoticeDue(chordPreview)) {
            messages.Info(
                worded("From multiple selected phrases the first one is used for preview.").c_str());
        }
        return found;
    }
    if ((options & kPreviewOptionBrowserPhrase) != 0) {
        auto* browser = dynamic_cast<BrowserPanel*>(Context::Find("PhraseDB"));
        // The browser's list is changed under its window's view lock.
        UIWindow* window =
            browser != nullptr && browser->OwnWindow() != nullptr ? browser->OwnWindow() : main;
        const bool locked = window != nullptr && window->LockViews();
        RecordListView* view = browser != nullptr ? browser->View() : nullptr;
        Record2* record = view != nullptr ? view->SelectedRecordAt(0) : nullptr;
        const PhraseDefinition* definition = record != nullptr ? PhraseDB::DefinitionOf(record) : nullptr;
        if (definition != nullptr) {
            found.definition = std::make_unique<PhraseDefinition>();
            found.definition->Copy(*definition);
            GiveBrowserLength(editor, record, *found.definition);
        }
        if (locked)
            window->UnlockViews();
        if (record == nullptr)
            nothing("Please select a phrase in the browser to preview it", false);
        else if (definition == nullptr)
            found.ended = true;
        return found;
    }
    found.ended = true;
    return found;
}

// Plays the song under the key through a temporary player whose end runs the callback (by default it
// only marks the counter).
void PlayPreview(RTAudioEngine& engine, Song* song, uint64 key,
                 SongPlayer::StoppedCallback stopped = &PreviewPlayerStopped, void* argument = nullptr) {
    engine.PrepareSongPreview(song);
    auto* player = new SongPlayer(song, true, true, true);
    player->SetCallbacks(nullptr, stopped, argument);
    // Cued before the engine has it: once added, the engine may render or delete it on its own threads.
    player->Cue(0, 0, -1, false);
    engine.AddPlayer(player, key);
}

// The composition's own playback (a player that is no temporary preview) keeps previews quiet; another
// preview, such as the phrase browser's of the phrase just picked, does not.
bool CompositionPlaying(RTAudioEngine& engine) {
    std::lock_guard guard(engine.EngineLock());
    for (int32 i = 0; i < engine.CountPlayers(); ++i) {
        const SongPlayer* player = engine.PlayerAt(i);
        if (!player->temporary && player->running.load())
            return true;
    }
    return false;
}

// Stops what plays under the key; true when something did.
bool StopUnder(RTAudioEngine& engine, uint64 key) {
    bool stopped = false;
    // Under the engine lock no render pass can dispose of the player while it is stopped.
    std::lock_guard guard(engine.EngineLock());
    for (int32 i = 0; i < engine.CountPlayers(); ++i) {
        SongPlayer* player = engine.PlayerAt(i);
        if (player->key == key && player->running.load()) {
            player->Stop();
            stopped = true;
        }
    }
    return stopped;
}

// A controller's (or a given chord's) preview through the chord or scale preview instrument.
// A controller's preview button stays pressed while its preview plays and pops up when the player stops,
// however it stops. The render thread only marks its slot and wakes the watcher (no lock, no allocation);
// the watcher posts the end to the main window, whose looper pops the button up when the controller is
// still shown and nothing plays under it again.
constexpr uint32 kControllerPreviewEnded = FourCC("PvEn");
constexpr int32 kButtonSlots = 8;

struct ButtonSlot {
    std::atomic<uint64> key{0};
    std::atomic<bool> stopped{false};
};

struct ButtonWatch {
    ButtonSlot slots[kButtonSlots];
    std::counting_semaphore<> wake{0};
    std::atomic<bool> quitting{false};
    std::mutex mutex; // the thread's start and end
    std::thread thread;
    UIWindow* window = nullptr;
    ~ButtonWatch() {
        if (!thread.joinable())
            return;
        quitting.store(true);
        wake.release();
        thread.join();
    }
};

ButtonWatch& Watch() {
    static ButtonWatch watch;
    return watch;
}

void ControllerPreviewStopped(void* argument) {
    static_cast<ButtonSlot*>(argument)->stopped.store(true);
    PreviewCounter::MarkPreviewEnded();
    Watch().wake.release();
}

void WatchButtons(UIWindow* window) {
    pthread_setname_np(pthread_self(), "previewbuttons");
    ButtonWatch& watch = Watch();
    for (;;) {
        watch.wake.acquire();
        if (watch.quitting.load())
            return;
        for (ButtonSlot& slot : watch.slots) {
            if (!slot.stopped.exchange(false))
                continue;
            const uint64 key = slot.key.exchange(0);
            if (key == 0 || window == nullptr)
                continue;
            CxMessage ended(kControllerPreviewEnded);
            ended.AddInt64("key", int64(key));
            window->PostMessage(&ended);
        }
    }
}

// The slot whose stop pops the controller's button up; null when all are taken (the button then stays
// as the user leaves it). Starts the watcher on the first use.
ButtonSlot* WatchButton(ShellServices* editor, uint64 key) {
    ButtonWatch& watch = Watch();
    {
        std::lock_guard guard(watch.mutex);
        if (!watch.thread.joinable()) {
            watch.quitting.store(false);
            watch.window = editor->GetWindow();
            watch.thread = std::thread(&WatchButtons, watch.window);
        }
    }
    ButtonSlot* free = nullptr;
    for (ButtonSlot& slot : watch.slots) {
        if (slot.key.load() == key) {
            slot.stopped.store(false);
            return &slot;
        }
        if (free == nullptr && slot.key.load() == 0)
            free = &slot;
    }
    if (free != nullptr) {
        free->stopped.store(false);
        free->key.store(key);
    }
    return free;
}

void EndButtonWatch() {
    ButtonWatch& watch = Watch();
    std::lock_guard guard(watch.mutex);
    if (!watch.thread.joinable())
        return;
    watch.quitting.store(true);
    watch.wake.release();
    watch.thread.join();
    watch.thread = std::thread();
    watch.window = nullptr;
    for (ButtonSlot& slot : watch.slots) {
        slot.key.store(0);
        slot.stopped.store(false);
    }
    while (watch.wake.try_acquire()) {
    }
}

// The controller of the key among the windows' views, when one still shows it.
UIControl* PreviewButtonOf(UIView* view, uint64 key) {
    if (auto* chords = dynamic_cast<UIChordController*>(view);
        chords != nullptr && uint64(reinterpret_cast<uintptr_t>(chords)) == key)
        return chords->PreviewButton();
    if (auto* scales = dynamic_cast<ScaleController*>(view);
        scales != nullptr && uint64(reinterpret_cast<uintptr_t>(scales)) == key)
        return scales->PreviewButton();
    for (int32 i = 0; i < view->CountChildren(); ++i)
        if (UIControl* found = PreviewButtonOf(view->ChildAt(i), key))
            return found;
    return nullptr;
}

void PopUpPreviewButton(uint64 key) {
    // Pressed again meanwhile: the button belongs to the preview that plays now.
    if (RTAudioEngine* engine = RTAudioEngine::Get()) {
        std::lock_guard guard(engine->EngineLock());
        for (int32 i = 0; i < engine->CountPlayers(); ++i)
            if (engine->PlayerAt(i)->key == key && engine->PlayerAt(i)->running.load())
                return;
    }
    for (UIWindow* window : UIWindow::Windows()) {
        if (!window->IsValid() || !window->LockViews())
            continue;
        UIControl* button =
            window->RootView() != nullptr ? PreviewButtonOf(window->RootView(), key) : nullptr;
        for (int32 i = 0; button == nullptr && i < window->CountLayers(); ++i)
            if (UILayer* layer = window->LayerAt(i); layer != nullptr && layer->view != nullptr)
                button = PreviewButtonOf(layer->view, key);
        if (button != nullptr) {
            button->SetEnabled(true);
            button->SetValue(0);
            button->Invalidate();
        }
        window->UnlockViews();
        if (button != nullptr)
            return;
    }
}

void PreviewThroughInstrument(ShellServices* editor, int32 which, const Chord* chord, const Scale* scale,
                              uint64 key, bool controller = false) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    const PreviewChannel& channel = editor->Preferences().previews[which];
    if (channel.instrument.Length() == 0) {
        editor->ShowAlert(which == EditorPreferences::kScalePreview ? kNoScaleInstrument
                                                                    : kNoChordInstrument);
        return;
    }
    if (engine == nullptr)
        return;
    Song* song = nullptr;
    {
        CxAutoLock guard(gInstrumentDB != nullptr ? gInstrumentDB->lock.get() : nullptr);
        if (gInstrumentDB != nullptr && !guard.IsLocked() && gInstrumentDB->lock != nullptr)
            return;
        const Instrument* instrument = LibraryInstrument(channel);
        song = chord != nullptr ? CreateChordPreviewSong(chord, nullptr, instrument)
                                : CreateScalePreviewSong(scale, nullptr, instrument);
    }
    if (song == nullptr)
        return;
    if (Track* track = song->CountTracks() > 0 ? song->TrackAt(0) : nullptr)
        track->SetMidiChannel(uint8(std::clamp(channel.channel, 1, 16)));
    if (ButtonSlot* slot = controller ? WatchButton(editor, key) : nullptr)
        PlayPreview(*engine, song, key, &ControllerPreviewStopped, slot);
    else
        PlayPreview(*engine, song, key);
}

// The chord preview instrument as the last chord preview found it: the counter silences it from a thread
// of its own, which must not read the preferences the windows change.
struct ChordInstrumentRecord {
    std::mutex mutex;
    std::string group;
    std::string name;
    int32 channel = 1;
};

ChordInstrumentRecord& ChordInstrument() {
    static ChordInstrumentRecord record;
    return record;
}

void RememberChordInstrument(const PreviewChannel& channel) {
    ChordInstrumentRecord& record = ChordInstrument();
    std::lock_guard guard(record.mutex);
    record.group = channel.group.Text();
    record.name = channel.instrument.Text();
    record.channel = std::clamp(channel.channel, 1, 16);
}

void SilenceChordInstrument() {
    std::string group;
    std::string name;
    int32 channel = 1;
    {
        ChordInstrumentRecord& record = ChordInstrument();
        std::lock_guard guard(record.mutex);
        group = record.group;
        name = record.name;
        channel = record.channel;
    }
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (engine == nullptr || gInstrumentDB == nullptr || name.empty())
        return;
    CxAutoLock guard(gInstrumentDB->lock.get());
    if (!guard.IsLocked() && gInstrumentDB->lock != nullptr)
        return;
    if (const Instrument* instrument = gInstrumentDB->FindInstrument(group.c_str(), name.c_str()))
        engine->InstrumentAllNotesOff(instrument, channel);
}

} // namespace

bool HandlePreviewCommand(ShellServices* editor, CxMessage* message) {
    const uint32 what = message->what;
    const bool chordCommand = what == FourCC("prCh") || what == FourCC("PECp");
    const bool scaleCommand = what == FourCC("prSc") || what == FourCC("CASp") || what == FourCC("PESp");
    if (what == FourCC("ChPV")) {
        Chord chord;
        if (FindChord(*message, "chord", chord))
            PreviewThroughInstrument(editor, EditorPreferences::kChordPreview, &chord, nullptr,
                                     kGivenChordKey);
        return true;
    }
    if (what == kControllerPreviewEnded) {
        int64 key = 0;
        if (message->FindInt64("key", &key) == kCxOk)
            PopUpPreviewButton(uint64(key));
        return true;
    }
    if (!chordCommand && !scaleCommand)
        return false;
    void* pointer = nullptr;
    if (message->FindPointer(chordCommand ? "chordcontroller" : "scalecontroller", &pointer) != kCxOk ||
        pointer == nullptr)
        return true;
    const uint64 key = uint64(reinterpret_cast<uintptr_t>(pointer));
    // A second command for the same controller while its preview plays stops it.
    if (RTAudioEngine* engine = RTAudioEngine::Get(); engine != nullptr && StopUnder(*engine, key))
        return true;
    if (chordCommand) {
        const auto* controller = static_cast<UIChordController*>(pointer);
        PreviewThroughInstrument(editor, EditorPreferences::kChordPreview, &controller->chord, nullptr, key,
                                 true);
    } else {
        const auto* controller = static_cast<ScaleController*>(pointer);
        PreviewThroughInstrument(editor, EditorPreferences::kScalePreview, nullptr, &controller->scale, key,
                                 true);
    }
    return true;
}

void Install(ShellServices* editor) {
    if (editor == nullptr) {
        PreviewCounter::SetPreviewFunctions(nullptr, nullptr, nullptr);
        EndButtonWatch();
        return;
    }
    PreviewCounter::SetPreviewFunctions(
        [editor](uint32 flags, const Chord& chord, const Scale* scale, UIWindow* window) {
            return PreviewSelection(editor, flags, chord, scale, window);
        },
        [](uint32 flags) { StopChordPreview(flags); }, [] { SilenceChordInstrument(); });
}

bool PreviewSelection(ShellServices* editor, uint32 options, const Chord& chord, const Scale* scale,
                      UIWindow* window) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    if ((options & kPreviewOptionSources) == 0 || editor == nullptr || engine == nullptr)
        return false;
    // A preview replaces the one before; the composition's own playback keeps previews quiet.
    StopChordPreview(options);
    if (CompositionPlaying(*engine))
        return false;
    Song* song = nullptr;
    if ((options & (kPreviewOptionChord | kPreviewOptionChordAndBass)) != 0) {
        RememberChordInstrument(editor->Preferences().previews[EditorPreferences::kChordPreview]);
        song = Build(editor, options, true, window, [&](const PreviewVoices& voices) {
            return BuildChordPreviewSong(options, chord, scale, voices, kHeldChordTicks);
        });
    } else if ((options & kPreviewOptionPhraseKinds) != 0) {
        Messages messages;
        FoundPhrase found = FindPhrase(editor, options, true, window != nullptr, messages);
        messages.ShowOn(editor, window);
        if (found.definition == nullptr)
            return found.handled;
        song = Build(editor, options, true, window, [&](const PreviewVoices& voices) {
            return BuildPhraseOverChordSong(options, found.definition.get(), found.transpose,
                                            found.transposeMode, chord, scale, voices);
        });
    } else {
        return true;
    }
    if (song == nullptr)
        return false;
    PlayPreview(*engine, song, kChordPreviewKey);
    return true;
}

void StopChordPreview(uint32 options) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    if ((options & kPreviewOptionSources) == 0 || engine == nullptr)
        return;
    PreviewCounter::previewEnd.store(0);
    StopUnder(*engine, kChordPreviewKey);
}

Song* BuildProgressionPreview(ShellServices* editor, uint32 options, const ChordProgression& progression,
                              const Scale& scale, UIWindow* window) {
    if ((options & kPreviewOptionSources) == 0 || editor == nullptr)
        return nullptr;
    std::unique_ptr<PhraseDefinition> phrase;
    if ((options & (kPreviewOptionChord | kPreviewOptionChordAndBass)) == 0) {
        Messages messages;
        FoundPhrase found = FindPhrase(editor, options, false, false, messages);
        messages.ShowOn(editor, window);
        if (found.definition == nullptr && !messages.shown.empty())
            return nullptr;
        phrase = std::move(found.definition);
        if (phrase == nullptr) {
            // No kind named, or a browser record without a definition.
            editor->ShowAlert(CxString("Unexpected error: preview option=0x%X", options).Text());
            return nullptr;
        }
    }
    return Build(editor, options, false, window, [&](const PreviewVoices& voices) {
        return BuildProgressionPreviewSong(options, &progression, &scale, voices, phrase.get());
    });
}

} // namespace ChordPreviews
