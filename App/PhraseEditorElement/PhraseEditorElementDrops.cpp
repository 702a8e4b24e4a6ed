// Drags over a track row: a MIDI file or a library phrase dragged over the row shows where it would land
// as a preview phrase of the row's first track, following the pointer; leaving takes it away (the song
// editor takes the drop itself). A MIDI file gives two candidates, as imported and with harmony analysis;
// Ctrl chooses the second.
#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include "App/PhraseEditorElement/MidiDropReader.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Widgets/CursorShape.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32 kFileDrag = FourCC("_DRP");
constexpr uint32 kPhraseDrag = FourCC("DRph");
constexpr uint32 kCtrlBit = 0x2;
constexpr uint32 kRhythmFlag = 0x1;
constexpr float kHintRise = 18.0f;
constexpr int32 kLayerPopup = 3;

uint32 DragModifiers(const CxMessage* drag) {
    int32 modifiers = 0;
    if (drag != nullptr)
        drag->FindInt32("modifiers", &modifiers);
    return uint32(modifiers);
}

bool IsMelodyGenerator(const Phrase& phrase) {
    const GeneratorDescriptor* generator = phrase.definition.generator.get();
    return generator != nullptr && std::strcmp(generator->GetName(), "Melody Generator") == 0;
}

void RefreshTrack(Track* track) {
    track->ValidatePhrases();
    track->InvalidateRange(0, 0x7fffff, true);
    track->Update();
}

// A drop candidate into the row's first track, or without one into the element's own phrases, made
// ready to be drawn there against the element's harmony.
void PlaceCandidate(Track* track, std::vector<Phrase*>& phrases, Phrase* phrase, int32 at, const Chord& chord,
                    const Scale& scale) {
    if (track != nullptr) {
        track->AddPhrase(phrase, at);
        RefreshTrack(track);
    } else {
        phrase->SetStart(at);
        phrase->definition.flags |= PhraseDefinition::kNeedsRegeneration;
        phrase->Process(nullptr, nullptr);
        Phrase::RenderNotes(*phrase, 0, phrase->Length(), &chord, &scale, true, false, false);
        phrases.push_back(phrase);
    }
}

} // namespace

bool PhraseEditorElement::IsMidiFilePath(const char* path) {
    if (path == nullptr)
        return false;
    std::string lower(path);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return char(std::tolower(uint8(c))); });
    for (const char* ending : {".mid", ".smf", ".midi"}) {
        const size_t length = std::strlen(ending);
        if (lower.size() >= length && lower.compare(lower.size() - length, length, ending) == 0)
            return true;
    }
    return false;
}

const char* PhraseEditorElement::DropHintText(bool draggedRhythm, bool targetGenerated) {
    if (!draggedRhythm)
        return "Replace Phrase";
    return targetGenerated ? "Replace Rhythm\n(Press Ctrl to add 'Apply Rhythm' instead)"
                           : "Add 'Apply Rhythm'";
}

void PhraseEditorElement::MouseMoved(CxPoint point, int32 transit, const CxMessage* drag) {
    if ((flags & kDropHatching) != 0 && (flags & kRhythmRow) != 0 && drag != nullptr) {
        if (transit == kTransitEntered)
            dropHighlight = AcceptsCode(drag->what) ? 1 : 2;
        else if (transit == kTransitExited)
            dropHighlight = 0;
        Invalidate(0);
        return;
    }
    // Only a MIDI file that is not the window's own drag is read, from the first move over the row on: a
    // text or audio file carried across the lanes is no import and no alert.
    const char* file = nullptr;
    const bool hasFile =
        drag != nullptr && drag->what != kPhraseDrag && drag->FindString("file", &file) == kCxOk;
    const bool readable = hasFile && file != nullptr && IsMidiFilePath(file) &&
                          (ownDragPath.empty() || strcasecmp(ownDragPath.c_str(), file) != 0);
    if (transit == kTransitEntered) {
        if (!hasFile || readable)
            UpdateDropPreview(point, drag);
        return;
    }
    if (transit == kTransitExited) {
        if (hoverCursor != 0)
            ShowHoverCursor(0);
        EndDropPreview();
        return;
    }
    HoverCursor(point, drag);
    if (drag == nullptr)
        return;
    if (drag->what == kPhraseDrag || readable)
        UpdateDropPreview(point, drag);
}

void PhraseEditorElement::UpdateDropPreview(CxPoint point, const CxMessage* drag) {
    if (drag == nullptr) {
        EndDropPreview();
        return;
    }
    if (ShowsOwnPhrases() || mode != kModeTrackLane)
        return;
    Track* track = tracks.empty() ? nullptr : tracks.front();
    const uint32 modifiers = DragModifiers(drag);
    const int32 at = SnapTimeRound(std::max(0, TickAtX(point.x, 1, true)), EffectiveSnap(modifiers));
    Phrase* over = nullptr;
    const bool libraryDrag = drag->what == kPhraseDrag;
    if (libraryDrag)
        PhraseAtPoint(point, &over, 0, dropPreview);
    auto place = [&](Phrase* phrase) { PlaceCandidate(track, phrases, phrase, at, chord, scale); };
    auto unplace = [&](Phrase* phrase) {
        if (track != nullptr) {
            track->RemovePhrase(phrase, false, false);
            RefreshTrack(track);
        } else {
            phrases.erase(std::remove(phrases.begin(), phrases.end(), phrase), phrases.end());
        }
    };
    // As the drop will place it: "Do not transpose phrase when dropped" keeps the phrase's own pitch.
    // The track is brought up to date either way: the preview sounds and shows the harmony of its place.
    auto towardPointerPitch = [&](Phrase* phrase) {
        if (track == nullptr)
            return;
        const PianoRollSettings& settings = PianoRollSettings::Get();
        if (rowHeight > 2.0f && (flags & (kRhythmRow | kNoPitchColumn)) == 0 &&
            settings.Preference("resetxpose", 0) == 0 && !IsMelodyGenerator(*phrase)) {
            const int32 pitch = RowPitchAtY(point.y, true);
            phrase->TransposeToPitch(float(int16(pitch - track->GetTranspose())),
                                     settings.Preference("transpose_mode", 2));
        }
        RefreshTrack(track);
    };

    if (dropPreviewActive) {
        if (dropPreview == nullptr)
            return;
        if (!dropIsLibraryPhrase && dropPreviewAlt != nullptr) {
            const bool wantSecond = (modifiers & kCtrlBit) != 0;
            if (wantSecond == dropShowsFirst) {
                unplace(dropShowsFirst ? dropPreview : dropPreviewAlt);
                dropShowsFirst = !wantSecond;
                place(dropShowsFirst ? dropPreview : dropPreviewAlt);
            }
        }
        if (libraryDrag && over != nullptr) {
            dropPreviewActive = false;
            ShowDropHint(over, (dropPreview->definition.flags & kRhythmFlag) != 0);
            unplace(dropPreview);
            std::lock_guard guard(dropPreviewLock);
            delete dropPreview;
            dropPreview = nullptr;
            InvalidateWholeWindow();
            return;
        }
        Phrase* placed = dropShowsFirst ? dropPreview : dropPreviewAlt;
        placed->SetStart(at);
        if (dropIsLibraryPhrase)
            towardPointerPitch(placed);
        else if (track != nullptr)
            RefreshTrack(track);
        InvalidateWholeWindow();
        return;
    }

    if (libraryDrag) {
        dropIsLibraryPhrase = true;
        void* pointer = nullptr;
        drag->FindPointer("phrase", &pointer);
        const auto* definition = static_cast<const PhraseDefinition*>(pointer);
        if (definition == nullptr || definition->name == "Rodave Variruv")
            return;
        dropShowsFirst = true;
        {
            std::lock_guard guard(dropPreviewLock);
            delete dropPreview;
            dropPreview = new Phrase(definition);
        }
        if (over != nullptr) {
            ShowDropHint(over, (dropPreview->definition.flags & kRhythmFlag) != 0);
            return;
        }
        // The row keeps its height while the preview moves; the drag's end gives it back.
        if ((flags & kHeightFollowsBounds) != 0) {
            flags &= ~kHeightFollowsBounds;
            dropHeldHeight = true;
        }
        place(dropPreview);
        towardPointerPitch(dropPreview);
        ShowDropHint(nullptr, false);
        InvalidateWholeWindow();
        dropPreviewActive = true;
        return;
    }

    if (drag->what != kFileDrag) {
        dropPreviewActive = true;
        return;
    }
    const char* file = nullptr;
    if (drag->FindString("file", &file) != kCxOk || file == nullptr)
        return;
    dropRead.point = point;
    dropRead.modifiers = modifiers;
    if ((dropRead.waiting || dropRead.failed) && dropRead.path == file)
        return;
    UIWindow* window = TargetWindow();
    if (window == nullptr)
        return;
    // Both candidates come from one reading of the file, off the window's threads.
    dropRead.path = file;
    dropRead.waiting = true;
    dropRead.failed = false;
    dropRead.track = track;
    dropRead.trackId = track != nullptr ? track->GetId() : -1;
    const uint32 serial = ++dropRead.serial;
    if (dropReader == nullptr)
        dropReader = std::make_shared<MidiDropReader>();
    MidiDropReader::Job job;
    job.path = file;
    job.absolute = true;
    job.relative = true;
    dropReader->Read(window, std::move(job),
                     [this, serial](MidiDropReader::Result& result) { LandDroppedFile(serial, result); });
}

void PhraseEditorElement::LandDroppedFile(uint32 serial, MidiDropReader::Result& result) {
    // The drag left the row, or another file's read replaced this one.
    if (!dropRead.waiting || serial != dropRead.serial)
        return;
    dropRead.waiting = false;
    // The row's track went or changed meanwhile: it takes nothing.
    Track* track = tracks.empty() ? nullptr : tracks.front();
    if (track != dropRead.track || (track != nullptr && track->GetId() != dropRead.trackId) ||
        mode != kModeTrackLane || ShowsOwnPhrases())
        return;
    if (!result.alert.empty() || result.absolute == nullptr || result.relative == nullptr) {
        dropRead.failed = true;
        // The reader's alert names the file; so does the one for a file with no notes.
        const std::string name = dropRead.path.substr(dropRead.path.find_last_of('/') + 1);
        if (dropAlert)
            dropAlert(result.alert.empty() ? (name + ":\n" + kEmptyMidiAlert).c_str() : result.alert.c_str());
        return;
    }
    // The preview is a phrase of the track while it shows: placed under the composition's lock, which the
    // pages and the player read the track by. A refused lock places nothing until the next move.
    Song* song = track != nullptr ? track->GetSong() : nullptr;
    CxAutoLock hold(song != nullptr ? &song->GetLock() : nullptr);
    if (song != nullptr && !hold.IsLocked())
        return;
    const int32 at =
        SnapTimeRound(std::max(0, TickAtX(dropRead.point.x, 1, true)), EffectiveSnap(dropRead.modifiers));
    {
        std::lock_guard guard(dropPreviewLock);
        delete dropPreview;
        delete dropPreviewAlt;
        dropPreview = result.absolute.release();
        dropPreviewAlt = result.relative.release();
    }
    dropShowsFirst = (dropRead.modifiers & kCtrlBit) == 0;
    PlaceCandidate(track, phrases, dropShowsFirst ? dropPreview : dropPreviewAlt, at, chord, scale);
    dropIsLibraryPhrase = false;
    dropPreviewActive = true;
    InvalidateWholeWindow();
}

void PhraseEditorElement::DeleteDropCandidates() {
    // A lane being painted holds the lock while it reads them.
    std::lock_guard guard(dropPreviewLock);
    delete dropPreview;
    delete dropPreviewAlt;
    dropPreview = nullptr;
    dropPreviewAlt = nullptr;
}

void PhraseEditorElement::InvalidateWholeWindow() {
    // A lane is drawn by its host view: the host's window shows it.
    if (UIWindow* window = TargetWindow())
        window->InvalidateAll();
    else
        Invalidate(0);
}

bool PhraseEditorElement::ShowsOwnPhrases() const {
    // A candidate placed in the element's list is not one of its own phrases.
    return std::any_of(phrases.begin(), phrases.end(), [this](const Phrase* phrase) {
        return phrase != dropPreview && phrase != dropPreviewAlt;
    });
}

int32 PhraseEditorElement::PendingDropReads() const {
    return dropReader != nullptr ? dropReader->Pending() : 0;
}

void PhraseEditorElement::ShowDropHint(Phrase* target, bool rhythm) {
    UIWindow* window = TargetWindow();
    if (target == nullptr) {
        if (dropHintLayer != nullptr && window != nullptr && window->HasLayer(dropHintLayer))
            window->RemoveLayer(dropHintLayer, true);
        dropHintLayer = nullptr;
        dropHintTarget = nullptr;
        return;
    }
    if (target != dropHintTarget && window != nullptr) {
        if (dropHintLayer != nullptr && window->HasLayer(dropHintLayer))
            window->RemoveLayer(dropHintLayer, true);
        const CxRect block = PhraseRect(target);
        const CxPoint anchor(std::round((block.left + block.right) / 2), block.top - kHintRise);
        const bool generated = (target->definition.flags & PhraseDefinition::kGenerated) != 0;
        dropHintLayer = window->OpenPopupPanel(anchor, kLayerPopup, CxString(DropHintText(rhythm, generated)),
                                               nullptr, 0, nullptr);
    }
    dropHintTarget = target;
}

void PhraseEditorElement::EndDropPreview() {
    // The pointer comes and goes without a drag: nothing was shown, and the rows stay as laid out.
    if (!dropPreviewActive && dropPreview == nullptr && dropPreviewAlt == nullptr && !dropHeldHeight &&
        !dropRead.waiting && dropHintLayer == nullptr) {
        dropRead.failed = false;
        return;
    }
    // The drop itself is the song editor's: the window ends the drag over the row before it delivers the
    // drop, and the candidate in place is taken out of the track or the list.
    Track* track = tracks.empty() ? nullptr : tracks.front();
    Phrase* placed = dropPreviewActive && dropPreview != nullptr
                         ? (dropShowsFirst ? dropPreview : dropPreviewAlt)
                         : nullptr;
    if (placed != nullptr) {
        if (track != nullptr) {
            track->RemovePhrase(placed, false, false);
            RefreshTrack(track);
        } else {
            phrases.erase(std::remove(phrases.begin(), phrases.end(), placed), phrases.end());
        }
    }
    DeleteDropCandidates();
    dropPreview = nullptr;
    dropPreviewAlt = nullptr;
    dropPreviewActive = false;
    dropIsLibraryPhrase = false;
    // A read still under way lands nowhere.
    dropRead.failed = false;
    if (dropRead.waiting) {
        dropRead.waiting = false;
        ++dropRead.serial;
    }
    // The pitch rows are fitted again to what the track now holds.
    topPitch = 0;
    if (dropHeldHeight)
        flags |= kHeightFollowsBounds;
    dropHeldHeight = false;
    ShowDropHint(nullptr, false);
    InvalidateWholeWindow();
}

bool PhraseEditorElement::PlaceDropIntoEditedPhrase(const PhraseDefinition& dropped, int32 tick) {
    Phrase* edited = PhraseAt(0);
    if (edited == nullptr || tick < 0 || tick >= edited->Length())
        return false;
    if (dropPreview != nullptr || dropPreviewAlt != nullptr)
        EndDropPreview();
    auto* candidate = new Phrase(&dropped);
    candidate->SetStart(tick);
    {
        std::lock_guard guard(dropPreviewLock);
        dropPreview = candidate;
    }
    dropShowsFirst = true;
    dropIsLibraryPhrase = true;
    phrases.push_back(candidate);
    dropPreviewActive = true;
    return true;
}

void PhraseEditorElement::CommitDropIntoEditedPhrase() {
    dropPreviewActive = false;
    Phrase* placed = dropShowsFirst ? dropPreview : dropPreviewAlt;
    if (placed != nullptr) {
        phrases.erase(std::remove(phrases.begin(), phrases.end(), placed), phrases.end());
        if (Phrase* edited = PhraseAt(0)) {
            std::lock_guard guard(dropPreviewLock);
            // The candidate in place is what the user saw: its notes join the edited phrase from its start,
            // marked as the selection; the edited notes lose their marks.
            PhraseDefinition& notes = edited->flattened;
            for (int32 i = 0; i < notes.CountNotes(); ++i)
                notes.NoteAt(i).noteflags &= ~PhraseNote::kSelected;
            const PhraseDefinition& merged = placed->flattened;
            for (int32 i = 0; i < merged.CountNotes(); ++i) {
                PhraseNote note = merged.NoteAt(i);
                const int64 start = int64(note.startbeat) + placed->start;
                if (note.IsDeleted() || start < 0 || start >= edited->Length())
                    continue;
                note.startbeat = int32(start);
                note.noteflags |= PhraseNote::kSelected;
                notes.InsertNote(note, false);
            }
            edited->ConvertToEdited(true);
            edited->processed.Copy(edited->flattened);
            // The whole phrase, not only the candidate's length: merged notes may lie past it.
            RenderEdited(edited);
        }
        DeleteDropCandidates();
    }
    dropIsLibraryPhrase = false;
    SetDirty();
    RequestRowFit();
    FitPitchRange();
    flags |= kHeightFollowsBounds;
    InvalidateWholeWindow();
}

bool PhraseEditorElement::OnResizableEdge(CxPoint point) const {
    if (mode == kModeRhythm && phrases.size() == 1)
        return false;
    Phrase* phrase = nullptr;
    if (!PhraseAtPoint(point, &phrase, 0, nullptr) || phrase == nullptr)
        return false;
    // A copy of any kind takes its length from its source.
    if (phrase->source != nullptr || (phrase->definition.flags & kFixedLengthDefinition) != 0)
        return false;
    return EndGripRect(phrase).Contains(point) || StartGripRect(phrase).Contains(point);
}

void PhraseEditorElement::HoverCursor(CxPoint point, const CxMessage* drag) {
    uint8 wanted = hoverCursor;
    if (mode == kModeTrackLane || mode == kModeRhythm) {
        // During a drag the drop's own feedback owns the cursor.
        if (drag != nullptr)
            return;
        wanted = OnResizableEdge(point) ? kHoverResize : 0;
    } else if (mode == kModePhraseEditor || mode == kModeLaneNotes) {
        if (dragLoopActive != 0 || (flags & kDrumStyle) != 0)
            return;
        Phrase* phrase = nullptr;
        int32 index = -1;
        bool onRightEdge = false;
        wanted = NoteAtPoint(point, &phrase, &index, &onRightEdge) && onRightEdge ? kHoverNoteLength : 0;
    } else {
        return;
    }
    if (wanted != hoverCursor)
        ShowHoverCursor(wanted);
}

void PhraseEditorElement::ShowHoverCursor(uint8 kind) {
    hoverCursor = kind;
    const uint32 shape = kind == kHoverResize       ? kCursorWestEast
                         : kind == kHoverNoteLength ? kCursorPencil
                                                    : kCursorArrow;
    // The element's own window, which the pointer is over; the active one only when it has none.
    if (UIWindow* window = TargetWindow()) {
        window->SetCursor(kind == kHoverResize       ? NativeCursor::kResizeHorizontal
                          : kind == kHoverNoteLength ? NativeCursor::kPencil
                                                     : NativeCursor::kArrow);
        return;
    }
    SetCursorShape(shape);
}
