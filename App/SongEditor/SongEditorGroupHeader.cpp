// Presses on the group track's header: its display options and overwrite mode, and per member track mute,
// solo, the edit state and the name, which selects the track and in overwrite mode moves the selected
// phrases (or notes) of the other members into it. Also Shift on a track's mute or solo.

#include "App/SongEditor/SongEditor.h"

#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorHeaderItem.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "Duolith/Windows/UIViewLock.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace {

constexpr uint32 kSelectedNote = 0x400;

bool InGroupTrack(const Track* track) {
    return track->GetNoteViewFlag() && track->GetId() != Track::kPreviewTrackId &&
           track->GetKind() != Track::kDrumTrack && track->GetKind() != Track::kAudioTrack;
}

} // namespace

void SongEditor::GroupTrackHeaderClick(CxPoint point) {
    uint32 code = 0;
    Track* track = nullptr;
    CxPoint below;
    {
        // Painting places the items: read under the views, used after them.
        UIViewLock views(Window(), UIViewLock::kWait, true);
        if (!views.Held() || song == nullptr)
            return;
        for (const auto& each : groupHeader) {
            if (each->Contains(point.x, point.y)) {
                code = each->code;
                track = each->object;
                below = CxPoint(each->x, each->y + each->height);
                break;
            }
        }
    }
    if (code == 0)
        return;
    auto* context = EditorContext();
    switch (code) {
    case FourCC("view"):
        DisplayOptionsMenu(below, nullptr);
        return;
    case FourCC("over"):
        song->groupOverwrite = song->groupOverwrite > 0 ? 0 : 1;
        Invalidate(0);
        return;
    default:
        break;
    }
    if (track == nullptr)
        return;
    switch (code) {
    case FourCC("trmu"):
        ToggleMute(track);
        break;
    case FourCC("trso"):
        ToggleSolo(track);
        break;
    case FourCC("tred"):
        track->SetGroupEditState((track->GetGroupEditState() + 1) % 3);
        if (context != nullptr)
            context->RaiseEvent("TrackContentsChanged", nullptr, track, 0, nullptr, false);
        Invalidate(0);
        break;
    case FourCC("trnm"):
    case FourCC("trc1"):
    case FourCC("trc2"):
        SelectGroupMember(track);
        break;
    default:
        break;
    }
}

void SongEditor::SelectGroupMember(Track* track) {
    auto* context = EditorContext();
    SelectInputTrack(track);
    Invalidate(0);
    if (!MoveSelectionToTrack(track) && context != nullptr) {
        context->RaiseEvent("TrackContentsChanged", nullptr, track, 0, nullptr, false);
    }
    if (context != nullptr)
        context->RaiseEvent("TrackSelectionChanged", nullptr, track, 0, nullptr, false);
}

bool SongEditor::MoveSelectionToTrack(Track* target) {
    if (song == nullptr || target == nullptr || song->groupOverwrite <= 0)
        return false;
    // Phrase editing moves the selected phrases; every other mode gathers the selected notes into one new
    // phrase. The song is locked before the tracks: a phrase taken from its track unlinks it across the song.
    bool moved = false;
    const bool notes = editMode != 0;
    {
        // Painting reads the phrases and the harmony the invalidation recomputes: the views, then the song.
        SongEditHold hold(Window(), song);
        if (!hold.Held())
            return false;
        moved = notes ? MoveSelectedNotesTo(target) : MoveSelectedPhrasesTo(target);
        if (moved)
            song->InvalidateRange(0, kWholeSong, true);
    }
    if (moved) {
        Refresh();
        RecordTrackStep(notes ? "Selected notes moved to track '%s'" : "Selected phrases moved to track '%s'",
                        target);
    }
    return moved;
}

void SongEditor::RouteMidiInputToSelection() {
    {
        // The mode and the composition are read under the views, which the quit's clean-up and undo
        // change them under.
        UIViewLock views(Window(), UIViewLock::kWait, true);
        if (!views.Held() || song == nullptr || editMode != 1)
            return;
        // Painting colours the headers by the tracks taking the notes; the notes change under the song.
        SongEditHold hold(Window(), song);
        if (!hold.Held())
            return;
        song->ClearMidiInputTrack();
        for (int32 i = 0; i < song->CountTracks(); ++i) {
            Track* track = song->TrackAt(i);
            if (!InGroupTrack(track) || track->IsMidiInputEnabled())
                continue;
            for (int32 p = 0; p < track->TrackPhraseCount() && !track->IsMidiInputEnabled(); ++p) {
                const PhraseNoteArray& notes = track->TrackPhraseAt(p)->flattened.notes;
                for (int32 n = 0; n < notes.count; ++n)
                    if ((notes[n].noteflags & kSelectedNote) != 0) {
                        track->SetMidiInputEnabled(true);
                        break;
                    }
            }
        }
    }
    LiveInputSwitched();
    // The headers show which tracks take the notes. The rows stay as they are: laying them out again
    // would render the edited notes anew and lose the selection just made.
    Invalidate(0);
}

bool SongEditor::MoveSelectedPhrasesTo(Track* target) {
    bool moved = false;
    for (int32 i = 0; i < song->CountTracks(); ++i) {
        Track* source = song->TrackAt(i);
        if (source == target || !InGroupTrack(source))
            continue;
        std::vector<Phrase*> selected;
        for (int32 p = 0; p < source->TrackPhraseCount(); ++p) {
            if (source->TrackPhraseAt(p)->selected != 0)
                selected.push_back(source->TrackPhraseAt(p));
        }
        for (Phrase* phrase : selected) {
            // A track another thread holds keeps its phrase.
            if (!source->TryLock())
                continue;
            if (!target->TryLock()) {
                source->Unlock();
                continue;
            }
            const int32 start = phrase->start;
            if (source->RemovePhrase(phrase, false, false) != nullptr) {
                if (target->AddPhrase(phrase, start))
                    moved = true;
                else
                    source->AddPhrase(phrase, start);
            }
            target->Unlock();
            source->Unlock();
        }
    }
    return moved;
}

bool SongEditor::MoveSelectedNotesTo(Track* target) {
    if (!target->TryLock())
        return false;
    std::unique_ptr<Phrase> gathered;
    int32 transposeMode = 0;
    int32 transposeAmount = 0;
    for (int32 i = 0; i < song->CountTracks(); ++i) {
        Track* source = song->TrackAt(i);
        if (!InGroupTrack(source))
            continue;
        std::vector<Phrase*> emptied;
        for (int32 p = 0; p < source->TrackPhraseCount(); ++p) {
            Phrase* phrase = source->TrackPhraseAt(p);
            // The edit base holds the notes as edited, with their selection.
            PhraseNoteArray& notes = phrase->flattened.notes;
            bool lost = false;
            for (int32 n = 0; n < notes.count;) {
                if ((notes[n].noteflags & kSelectedNote) == 0) {
                    ++n;
                    continue;
                }
                if (!gathered) {
                    gathered = std::make_unique<Phrase>(nullptr);
                    transposeMode = phrase->TransposeMode();
                    transposeAmount = phrase->Transpose();
                } else if (transposeMode != phrase->TransposeMode() ||
                           transposeAmount != phrase->Transpose()) {
                    // Notes of phrases transposed differently keep no common transposition.
                    transposeMode = 2;
                    transposeAmount = 0;
                }
                PhraseNote note = notes[n];
                note.startbeat += phrase->start;
                note.noteflags &= ~kSelectedNote;
                gathered->flattened.AddNote(note);
                phrase->flattened.RemoveNote(n);
                lost = true;
            }
            // Only a phrase that gave notes changes: one without notes of its own, or without a prepared
            // edit copy, stays as it is.
            if (!lost)
                continue;
            if (notes.count == 0) {
                emptied.push_back(phrase);
            } else {
                // What it keeps is fitted: its start moves to the first kept note's beat.
                phrase->FitToNotes(false);
                phrase->ConvertToEdited(true);
            }
        }
        for (Phrase* phrase : emptied) {
            // The target's own lock is held already; another track is locked for its removal.
            const bool own = source == target;
            if (own || source->TryLock()) {
                source->RemovePhrase(phrase, true, false);
                if (!own)
                    source->Unlock();
            }
        }
    }
    if (!gathered) {
        target->Unlock();
        return false;
    }
    PhraseNoteArray& notes = gathered->flattened.notes;
    int32 first = INT32_MAX;
    int32 end = INT32_MIN;
    for (int32 n = 0; n < notes.count; ++n) {
        first = std::min(first, notes[n].startbeat);
        end = std::max(end, notes[n].startbeat + notes[n].notelength);
    }
    for (int32 n = 0; n < notes.count; ++n)
        notes[n].startbeat -= first;
    gathered->SetLength(SnapTimeCeil(end - first, 256));
    gathered->flattened.length = gathered->Length();
    gathered->ConvertToEdited(true);
    gathered->definition.name.SetTo("New");
    gathered->flattened.name.SetTo("New");
    gathered->SetTranspose(transposeAmount, transposeMode);
    Phrase* placed = gathered.release();
    if (!target->AddPhrase(placed, first))
        delete placed;
    target->Unlock();
    return true;
}

void SongEditor::ClearAllMuteAndSolo() {
    for (int32 i = 0; i < song->CountTracks(); ++i) {
        Track* track = song->TrackAt(i);
        if (track->GetId() == Track::kPreviewTrackId)
            continue;
        track->SetMuted(false);
        track->SetSolo(false, nullptr);
    }
    Invalidate(0);
    if (auto* context = EditorContext())
        context->RecordStep("Mute and solo disabled in all tracks");
}
