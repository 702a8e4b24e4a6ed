#include "App/Shell/Commands/ChordSelectorCommands.h"

#include "App/Inspectors/TransportPanel.h"
#include "App/MusicControls/MidiChordRecorder.h"
#include "App/MusicControls/PickerLibraries.h"
#include "App/MusicControls/UIChordController.h"
#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/PreviewInstruments.h"
#include "App/Shell/Services/ShellServices.h"
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Harmony/ScaleLibrary.h"
#include "BaseClasses/Libraries/ChordDB.h"
#include "BaseClasses/Libraries/ChordVoicingDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/RecordView.h"
#include "BaseClasses/Libraries/ScaleDB.h"
#include "BaseClasses/Midi/MidiChordInputListener.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Windows/UIWindow.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<MidiChordInputListener> gListener;

RTMidiEngine* MidiEngine() {
    return MidiChordInputListener::CurrentEngine();
}

// Menu items from the library's record menu entries, each with the template and the record's fields.
void AddEntries(UIMenu* menu, const std::vector<RecordMenuEntry>& entries, const CxMessage& templateMessage,
                int32& added) {
    for (const RecordMenuEntry& entry : entries) {
        if (entry.is_submenu) {
            auto* submenu = new UIMenu();
            AddEntries(submenu, entry.submenu, templateMessage, added);
            menu->AddSubmenu(entry.label.c_str(), submenu);
            continue;
        }
        CxMessage message(templateMessage);
        if (entry.record != nullptr) {
            message.AddString("name", entry.record->name);
            message.AddPointer("object", entry.record->object);
            message.AddPointer("record", entry.record);
        }
        auto* item = new UIMenuItem(entry.label.c_str(), entry.has_message ? &message : nullptr, 0, 0);
        item->SetMarked(entry.marked);
        menu->AddItem(item);
        ++added;
    }
}

// Set by each picker that starts listening, read by the libraries' reports on any thread.
std::atomic<PickerLibraries::ChangeFunction> gChordsChanged{nullptr};
std::atomic<PickerLibraries::ChangeFunction> gScalesChanged{nullptr};

// The pickers' library services, from the libraries the program loaded (each call looks them up, so that
// pickers made before the libraries load fall back to the model's lists).
const bool gPickerLibrariesInstalled = [] {
    PickerLibraries& libraries = PickerLibraries::Get();
    libraries.chordMenu = [](UIMenu* menu, const CxMessage& templateMessage, const char* selected) {
        if (gChordDB == nullptr || ChordLibrary::Current() != static_cast<ChordLibrary*>(gChordDB))
            return -1;
        int32 added = 0;
        AddEntries(menu, gChordDB->ChordMenuEntries(1, selected, true), templateMessage, added);
        return added;
    };
    libraries.scaleChordMenu = [](UIMenu* menu, const CxMessage& templateMessage, const char* selected,
                                  const Scale& scale, int16 root, bool showAll) {
        if (gChordDB == nullptr || ChordLibrary::Current() != static_cast<ChordLibrary*>(gChordDB))
            return -1;
        int32 added = 0;
        // The records without a group first, in library order, then the groups as submenus.
        std::vector<RecordMenuEntry> entries;
        for (int32 i = 0; i < gChordDB->CountRecords(); ++i) {
            Record2* record = gChordDB->RecordAt(i);
            auto* chord = static_cast<Chord*>(record->object);
            if (chord == nullptr || gChordDB->GroupOfRecord(record)[0] != 0)
                continue;
            chord->SetRoot(root);
            RecordMenuEntry entry;
            entry.label = record->name;
            entry.record = record;
            entry.marked = selected != nullptr && std::strcmp(selected, record->name) == 0;
            if (!scale.ContainsChord(*chord)) {
                if (!showAll)
                    continue;
                entry.label += " (!)";
            }
            entries.push_back(std::move(entry));
        }
        AddEntries(menu, entries, templateMessage, added);
        AddEntries(menu, gChordDB->ScaleGroupMenuEntries("", selected, scale, root, showAll), templateMessage,
                   added);
        return added;
    };
    libraries.scaleMenu = [](UIMenu* menu, const CxMessage& templateMessage, const char* selected) {
        if (gScaleDB == nullptr || ScaleLibrary::Current() != static_cast<ScaleLibrary*>(gScaleDB))
            return -1;
        int32 added = 0;
        AddEntries(menu, gScaleDB->ScaleMenuEntries(1, selected, true), templateMessage, added);
        return added;
    };
    libraries.voicings = [](int32 noteCount, const CxString& current,
                            std::vector<PickerLibraries::Voicing>& out) {
        if (gChordVoicingDB == nullptr)
            return;
        std::vector<ChordVoicingDB::MenuEntry> entries;
        gChordVoicingDB->CollectMenuEntries(noteCount, current, entries);
        for (const auto& entry : entries)
            out.push_back({entry.label, entry.voicing, entry.marked});
    };
    libraries.listen = [](void* cookie, bool chords, PickerLibraries::ChangeFunction changed) {
        Database2* library = chords ? static_cast<Database2*>(gChordDB) : static_cast<Database2*>(gScaleDB);
        if (library == nullptr)
            return;
        (chords ? gChordsChanged : gScalesChanged).store(changed);
        const LibraryCallback chordsChanged = [](Database2*, void* c, int32) { gChordsChanged.load()(c); };
        const LibraryCallback scalesChanged = [](Database2*, void* c, int32) { gScalesChanged.load()(c); };
        library->AddListener(cookie, chords ? chordsChanged : scalesChanged);
    };
    libraries.stopListening = [](void* cookie, bool chords) {
        Database2* library = chords ? static_cast<Database2*>(gChordDB) : static_cast<Database2*>(gScaleDB);
        if (library != nullptr)
            library->RemoveListener(cookie);
    };
    return true;
}();

// The recorders read the engine's take as it is.
static_assert(sizeof(MidiTakeEvent) == sizeof(RecordedMidiEvent) &&
              offsetof(RecordedMidiEvent, message) == 4);

// The take's end: the registered recorder gets the events, or they are dropped when it withdrew.
void DeliverTake(RTMidiEngine* engine) {
    void* instance = nullptr;
    MidiChordRecorder::Callback callback = nullptr;
    CxLooper* deliverOn = nullptr;
    const bool registered = MidiChordRecorder::TakeRegistration(&instance, &callback, &deliverOn);
    if (engine == nullptr)
        return;
    engine->EndRecording();
    uint32 count = 0;
    RecordedMidiEvent* events = nullptr;
    engine->TakeRecording(&count, &events);
    if (registered && deliverOn != nullptr && callback != nullptr) {
        // The recorder lives on its own window's thread: the take goes there, as a copy.
        CxMessage take(MidiChordRecorder::kDelivery);
        take.AddPointer("recorder_instance", instance);
        take.AddPointer("recorder_callback", reinterpret_cast<void*>(callback));
        take.AddInt32("count", int32(count));
        take.AddData("events", kCxTypeBuffer, events, uint32(count * sizeof(RecordedMidiEvent)));
        deliverOn->PostMessage(&take);
        delete[] events;
    } else if (registered && instance != nullptr && callback != nullptr) {
        callback(instance, reinterpret_cast<MidiTakeEvent*>(events), count, 0);
    } else {
        delete[] events;
    }
}

// 'MREC': a request while a recorder is registered (the toggle released) ends the take and delivers it;
// otherwise a pressed toggle with its instance and callback registers them and starts the take.
void HandleRecordRequest(RTMidiEngine* engine, CxLooper* notify, const CxMessage* message) {
    if (MidiChordRecorder::PendingInstance() != nullptr) {
        DeliverTake(engine);
        return;
    }
    void* instance = nullptr;
    void* callback = nullptr;
    int32 state = 1, autoStart = 0, stopSeconds = 0, timeoutSeconds = 0;
    message->FindInt32("state", &state);
    message->FindInt32("auto_start", &autoStart);
    message->FindInt32("stop_seconds", &stopSeconds);
    message->FindInt32("timeout_seconds", &timeoutSeconds);
    if (engine == nullptr || state == 0 || message->FindPointer("recorder_instance", &instance) != kCxOk ||
        message->FindPointer("recorder_callback", &callback) != kCxOk || instance == nullptr ||
        callback == nullptr)
        return;
    void* looper = nullptr;
    message->FindPointer("recorder_window", &looper);
    MidiChordRecorder::Register(instance, reinterpret_cast<MidiChordRecorder::Callback>(callback),
                                static_cast<CxLooper*>(looper));
    MidiChordRecorder::SetEndHook([engine] { engine->EndRecording(); });
    engine->StartRecording(notify, autoStart != 0, uint32(stopSeconds), uint32(timeoutSeconds));
}

// The engine's time-out for the take of a registered recorder; others (the phrase editor's) pass on.
bool HandleRecordTimeout(RTMidiEngine* engine, const CxMessage* message) {
    int32 identity = 0;
    if (engine == nullptr || message->FindInt32("lParam", &identity) != kCxOk ||
        identity != int32(uint32(reinterpret_cast<uintptr_t>(engine))) ||
        MidiChordRecorder::PendingInstance() == nullptr)
        return false;
    DeliverTake(engine);
    return true;
}

// The end of a MIDI-driven playback by this program's engine: the main player stops, the transport's
// PLAY goes off and pop-up help, held back while it played, shows again.
bool HandlePlaybackEnded(RTMidiEngine* engine, UIWindow* window, const CxMessage* message) {
    int32 identity = 0;
    if (engine == nullptr || window == nullptr || message->FindInt32("lParam", &identity) != kCxOk ||
        identity != int32(uint32(reinterpret_cast<uintptr_t>(engine))))
        return true;
    CxMessage stop(TransportPanel::kStop);
    window->PostMessage(&stop);
    window->EnableHelp(true);
    return true;
}

void CollectNamed(UIView* view, const char* name, std::vector<UIView*>& out) {
    if (view == nullptr)
        return;
    if (view->Name() != nullptr && std::strcmp(view->Name(), name) == 0)
        out.push_back(view);
    for (int32 i = 0; i < view->CountChildren(); ++i)
        CollectNamed(view->ChildAt(i), name, out);
}

// The preview page lists its slots chord, bass, scale, rhythm: each row's device and channel popups.
void EnableMidiPopups(ShellServices* editor) {
    UIWindow* window = editor->GetWindow();
    UIView* page = window != nullptr ? window->FindView("previewsett") : nullptr;
    if (page == nullptr || !window->LockViews())
        return;
    std::vector<UIView*> devices, channels;
    CollectNamed(page, "TMidiOut", devices);
    CollectNamed(page, "TRchannel", channels);
    const int32 slots[] = {EditorPreferences::kChordPreview, EditorPreferences::kBassPreview,
                           EditorPreferences::kScalePreview, EditorPreferences::kRhythmPreview};
    for (size_t i = 0; i < 4; ++i) {
        const bool midi = editor->EditablePreviews().At(slots[i]).kind == Instrument::kMidi;
        if (i < devices.size())
            devices[i]->SetEnabled(midi);
        if (i < channels.size())
            channels[i]->SetEnabled(midi);
    }
    window->UnlockViews();
}

void RevealChord(const char* name) {
    if (gChordDB == nullptr || name == nullptr)
        return;
    Record2* record = gChordDB->FindByName(name, nullptr);
    if (record == nullptr)
        return;
    gChordDB->SelectAll(false);
    record->is_selected = 1;
    if (gChordDB->view != nullptr)
        gChordDB->view->ShowSelection(record, true);
}

// The keys held at the last message (the window's thread only).
int32 gLastHeldCount = 0;

void NameHeldChord(ShellServices* editor, const CxMessage& message) {
    uint8 held[MidiChordInputListener::kNoteCount];
    int32 count = 0;
    if (!MidiChordInputListener::ReadHeld(message, held, &count))
        return;
    // A chord released key by key is named as it thins out, but what remains is no chord of its own.
    const bool releasing = count < gLastHeldCount;
    gLastHeldCount = count;
    if (count < 2 || gChordDB == nullptr)
        return;
    Chord played;
    // A chord the library lacks is kept among its user-defined chords; one it has (also one kept by an
    // earlier message of the same keys) is only named.
    gChordDB->AddUserChord(held, played, !releasing, false, false);
    if (played.notecount == 0)
        return;
    Song* song = editor->LockCurrentSong();
    int32 notation = 0;
    if (song != nullptr && song->GetRoot() != nullptr)
        notation = song->GetRoot()->GetChordNotation() < 0 ? 0 : song->GetRoot()->GetChordNotation();
    if (song != nullptr)
        ShellServices::UnlockSong(song);
    const char* name = played.NameText(notation, nullptr);
    SongEditor* view = editor->SongEditorView();
    UIWindow* window = editor->GetWindow();
    char text[sizeof(view->overrideChordText)];
    std::snprintf(text, sizeof(text), "%s", name != nullptr ? name : "");
    // The keyboard sends many messages: nothing is redone while the chord stays.
    if (view == nullptr || window == nullptr || std::strcmp(text, view->overrideChordText) == 0 ||
        !window->LockViews())
        return;
    std::memcpy(view->overrideChordText, text, sizeof(text));
    // The tracks render against the chord held: they take it from the composition's copy of the keys.
    if (Song* locked = editor->LockCurrentSong()) {
        std::memcpy(locked->heldKeys, held, sizeof(locked->heldKeys));
        locked->liveKeys = locked->heldKeys;
        locked->InvalidateRange(0, 0x7FFFFF, true);
        ShellServices::UnlockSong(locked);
    }
    view->Relayout();
    view->Invalidate();
    window->UnlockViews();
}

} // namespace

namespace ChordSelectorCommands {

bool Handle(ShellServices* editor, CxMessage* message) {
    if (editor == nullptr || message == nullptr)
        return false;
    switch (message->what) {
    case UIChordController::kRecordRequest:
        HandleRecordRequest(MidiEngine(), editor->GetWindow(), message);
        return true;
    case kMidiRecordingTimeout:
        return HandleRecordTimeout(MidiEngine(), message);
    case kMidiPlaybackEnded:
        return HandlePlaybackEnded(MidiEngine(), editor->GetWindow(), message);
    case UIChordController::kRevealChord: {
        const char* name = nullptr;
        if (message->FindString("scrollto", &name) == kCxOk)
            RevealChord(name);
        return true;
    }
    case kInstrumentChanged:
        EnableMidiPopups(editor);
        editor->RouteLiveInputFallback();
        return true;
    case kHeldChord:
        NameHeldChord(editor, *message);
        return true;
    default:
        return false;
    }
}

void InstallListener(ShellServices* editor) {
    gListener.reset();
    RTMidiEngine* engine = editor != nullptr ? MidiEngine() : nullptr;
    if (engine == nullptr)
        return;
    gListener = std::make_unique<MidiChordInputListener>(engine, kHeldChord, [editor](CxMessage& notes) {
        if (UIWindow* window = editor->GetWindow())
            window->PostMessage(&notes);
    });
    // Only while the composition takes its chords from the keyboard; then the keys are chords, not notes
    // for the selected track's instrument.
    gListener->SetActive([editor] { return editor->ChordInputOn(); });
}

} // namespace ChordSelectorCommands
