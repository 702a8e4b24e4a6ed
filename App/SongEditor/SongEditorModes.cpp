// The song editor's editing modes: phrase editing (0), note editing (1), the second phrase mode (2),
// phrase envelope editing (3) and the idea tool (4).
#include "App/SongEditor/SongEditor.h"

#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "Duolith/Windows/UIWindow.h"

namespace {

constexpr int32 kNoteEditing = 1;
constexpr int32 kEnvelopeEditing = 3;
constexpr int32 kIdeaTool = 4;

} // namespace

void SongEditor::ApplyGlobalEnvelopeMode() {
    if (song == nullptr)
        return;
    // The envelope modes make the tracks follow the global envelope; a track's update reads it under the
    // composition's lock.
    CxAutoLock guard(song->GetLock());
    song->SetGlobalEnvelopeMode(editMode == 2 || editMode == 3 ? 1 : 0);
}

void SongEditor::SetEditMode(int32 mode) {
    if (mode == editMode || mode < 0 || mode > kIdeaTool)
        return;
    auto* context = dynamic_cast<SongEditorContext*>(Target());
    UIWindow* window = Window();
    bool locked = window != nullptr && window->LockViews();
    if (window != nullptr && !locked) {
        // A window that is closing, or whose lock is kept to another thread: the mode stays.
        Refresh();
        return;
    }
    const int32 old = editMode;
    if (old == kNoteEditing) {
        if (song != nullptr) {
            // The selected notes are let go: committed edits carry their selection bits into the phrase,
            // and a Delete back in note editing would take notes picked long before.
            CxAutoLock guard(song->GetLock());
            for (int32 t = 0; t < song->CountTracks(); ++t) {
                const Track* track = song->TrackAt(t);
                for (int32 p = 0; track != nullptr && p < track->TrackPhraseCount(); ++p) {
                    Phrase* phrase = track->TrackPhraseAt(p);
                    phrase->definition.TakeMarkFlags();
                    phrase->processed.TakeMarkFlags();
                    phrase->flattened.TakeMarkFlags();
                }
            }
        }
        if (song != nullptr)
            song->RefreshAllTracks();
        // The notes it showed are no longer edited here: their inspector closes.
        if (context != nullptr && context->closeNoteInspector)
            context->closeNoteInspector();
        // The history is written outside the view lock: recording takes the composition's lock.
        if (locked)
            window->UnlockViews();
        if (context != nullptr) {
            // The edits made since note editing began become this one step.
            context->GroupHistory(false);
            context->RecordStep("Note editing finished");
        }
        locked = window != nullptr && window->LockViews();
        if (window != nullptr && !locked) {
            editMode = mode;
            ApplyGlobalEnvelopeMode();
            Refresh();
            return;
        }
    }
    if (old == kIdeaTool) {
        timelineOffsetX = 0.0f;
        masterTrackHeight = mSavedMasterTrackHeight;
        if (context != nullptr)
            context->RecordStep("Left Idea Tool");
    }
    if (mode == kIdeaTool) {
        timelineOffsetX = float(ideaColumnWidth);
        mSavedMasterTrackHeight = masterTrackHeight;
        if (context != nullptr)
            context->RecordStep("Entered Idea Tool");
    }
    editMode = mode;
    ApplyGlobalEnvelopeMode();
    if (context != nullptr)
        context->SetEditingModeImage(mode);
    // Envelopes are edited on the tracks' own rows: the group track closes, and stays closed meanwhile.
    if (mode == kEnvelopeEditing && song != nullptr)
        song->groupTrackState = 0;
    if (context != nullptr)
        context->EnableGroupTrackButton(mode != kEnvelopeEditing);
    if (mode == kNoteEditing && song != nullptr) {
        for (int32 i = 0; i < song->CountTracks(); ++i) {
            if (Track* track = song->TrackAt(i); track != nullptr && track->DeselectPhrases() > 0)
                track->InvalidateAll(false);
        }
    }
    // Notes edited by hand and the envelope modes read the composition's own chords, not the keyboard's.
    if (mode >= kNoteEditing && mode <= kEnvelopeEditing) {
        SongEditorSettings::Get().chordOverride = false;
        if (song != nullptr)
            song->chordOverrideEnabled = 0;
    }
    if (locked)
        window->UnlockViews();
    if (mode == kNoteEditing && context != nullptr)
        context->GroupHistory(true);
    // The phrase page's pop-ups edit phrases, which note editing leaves alone; the idea tool fills tracks
    // and starts with no phrase selected.
    if (mode == kNoteEditing || mode == kIdeaTool)
        if (Context* phrasePage = Context::Find("Phrase"))
            phrasePage->PostWhat(mode == kNoteEditing ? FourCC("clos") : FourCC("dese"), true, 0);
    Refresh();
}
