/*
 * Routes chord-related window messages and feeds the window the keys held on the MIDI keyboard.
 * InstallListener creates a listener that posts each report of held notes to the editor's window;
 * the message comes back through Handle, which has the chord named and shown in the song editor.
 * Handle also passes recording requests and time-outs to the chord recorder, reveals a chord in
 * the library and enables the preview page's MIDI popups. View changes are made between LockViews
 * and UnlockViews.
 */
#include "App/Shell/ChordSelectorCommands.h"

#include "App/MusicControls/MidiChordInputListener.h"
#include "App/MusicControls/MidiChordRecorder.h"
#include "App/MusicControls/UIChordController.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/Libraries/ChordDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/RecordView.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// At most one listener exists at a time; InstallListener replaces or removes it.
std::unique_ptr<MidiChordInputListener> gListener;

// Walks depth first, a parent before its children and children in index order, so the results
// follow the page's layout order. EnableMidiPopups relies on this to match popups to slots by
// position.
void CollectNamed(UIView* view, const char* name, std::vector<UIView*>& out) {
    if (view == nullptr)
        return;
    if (view->Name() != nullptr && std::strcmp(view->Name(), name) == 0)
        out.push_back(view);
    for (int32 i = 0; i < view->CountChildren(); ++i)
        CollectNamed(view->ChildAt(i), name, out);
}

// The preview page lists its slots chord, bass, scale, rhythm: each row's device and channel popups.
void EnableMidiPopups(VARNEditor* editor) {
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
        // The position picks the slot: i = 2 reads the scale preview's kind and sets the third
        // device and third channel popup. The size checks below allow a page with fewer rows than
        // slots.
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
    // Clearing the old selection first leaves this record as the only one selected. The flag is
    // set even when no library view is open to scroll.
    gChordDB->SelectAll(false);
    record->is_selected = 1;
    if (gChordDB->view != nullptr)
        gChordDB->view->ShowSelection(record, true);
}

void NameHeldChord(VARNEditor* editor, const CxMessage& message) {
    uint8 held[MidiChordInputListener::kNoteCount];
    int32 count = 0;
    // A single key is no chord, so with fewer than two held the last name stays on display.
    if (!MidiChordInputListener::ReadHeld(message, held, &count) || count < 2 || gChordDB == nullptr)
        return;
    Chord played;
    // Named by the library without a record per combination: every message of the keyboard comes here.
    gChordDB->AddUserChord(held, played, false, false, false);
    if (played.notecount == 0)
        return;
    // The song is locked just long enough to read its notation, and released before the window's
    // views are locked. Without a song, or with a negative notation, 0 is used.
    Song* song = editor->LockCurrentSong();
    int32 notation = 0;
    if (song != nullptr && song->GetRoot() != nullptr)
        notation = song->GetRoot()->GetChordNotation() < 0 ? 0 : song->GetRoot()->GetChordNotation();
    if (song != nullptr)
        VARNEditor::UnlockSong(song);
    const char* name = played.NameText(notation, nullptr);
    SongEditor* view = editor->SongEditorView();
    UIWindow* window = editor->GetWindow();
    // Sized like the view's field, so a long name is cut before the comparison and the copy below
    // fits exactly. sizeof does not evaluate view, which is tested for null further down.
    char text[sizeof(view->overrideChordText)];
    std::snprintf(text, sizeof(text), "%s", name != nullptr ? name : "");
    // Only the shown name changes: the tracks need no regeneration for it, and the keyboard sends many
    // messages, so nothing is redone when the name stays.
    if (view == nullptr || window == nullptr || std::strcmp(text, view->overrideChordText) == 0 ||
        !window->LockViews())
        return;
    std::memcpy(view->overrideChordText, text, sizeof(text));
    view->Invalidate();
    window->UnlockViews();
}

} // namespace

namespace ChordSelectorCommands {

// True means the message was consumed, even if nothing came of it, such as a reveal request
// without a name. For the two recorder messages the recorder decides.
bool Handle(VARNEditor* editor, CxMessage* message) {
    if (editor == nullptr || message == nullptr)
        return false;
    switch (message->what) {
    case UIChordController::kRecordRequest:
        return MidiChordRecorder::HandleRequest(ExistingMidiEngine(), editor->GetWindow(), message);
    case kMidiRecordingTimeout:
        return MidiChordRecorder::HandleTimeout(ExistingMidiEngine(), message);
    case UIChordController::kRevealChord: {
        const char* name = nullptr;
        if (message->FindString("scrollto", &name) == kCxOk)
            RevealChord(name);
        return true;
    }
    case kInstrumentChanged:
        EnableMidiPopups(editor);
        return true;
    case kHeldChord:
        NameHeldChord(editor, *message);
        return true;
    default:
        return false;
    }
}

// The old listener goes first, so a null editor or an absent engine leaves none installed. The
// callback keeps the editor pointer, so call this with null before the editor is destroyed.
void InstallListener(VARNEditor* editor) {
    gListener.reset();
    if (editor == nullptr || ExistingMidiEngine() == nullptr)
        return;
    gListener = std::make_unique<MidiChordInputListener>(ExistingMidiEngine(), kHeldChord, [editor](CxMessage& notes) {
        if (UIWindow* window = editor->GetWindow())
            window->PostMessage(&notes);
    });
    // The notes still sound: the song editor only shows the chord's name.
    gListener->SetConsumes(false);
}

} // namespace ChordSelectorCommands
