/*
 * Puts the notes of a MIDI file dropped on a track row into that track, in two stages.
 * DropMidiFile handles the drop: it picks the file, finds row and tick, and passes them on as a
 * Request. Start queues the read, and Place runs later as its callback. The composition can change
 * in between, so the Request carries the track's id, and its song pointer is only compared, not
 * followed.
 */
#include "App/SongEditor/SongEditorMidiDrop.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Midi/MidiImporter.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UIWindow.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr int32 kAudioTrack = 3;
constexpr int32 kWholeRange = 0x7FFFFF;
// The edit kind whose step reads "MIDI file dropped".
constexpr int32 kMidiDroppedStep = 17;

} // namespace

void SongEditorMidiDrops::Start(UIWindow* window, Request request) {
    MidiDropReader::Job job;
    job.path = request.path;
    // Exactly one of the two forms is asked for, and Place picks the result's phrase by the same
    // flag.
    job.absolute = !request.relative;
    job.relative = request.relative;
    mReader.Read(window, std::move(job),
                 [this, request](MidiDropReader::Result& result) { Place(request, result); });
}

void SongEditorMidiDrops::Place(const Request& request, MidiDropReader::Result& result) {
    SongEditor* editor = mEditor;
    // The composition or the track may have gone while the file was read.
    if (editor == nullptr || editor->song == nullptr || editor->song != request.song)
        return;
    Track* track = editor->song->FindTrackById(request.trackId);
    if (track == nullptr)
        return;
    auto* context = dynamic_cast<SongEditorContext*>(editor->Target());
    std::unique_ptr<Phrase>& phrase = request.relative ? result.relative : result.absolute;
    if (!result.alert.empty() || phrase == nullptr) {
        // The reader's alert names the file; so does the one for a file with no notes.
        const std::string name = request.path.substr(request.path.find_last_of('/') + 1);
        // A path without a slash gives its whole text as the name: find_last_of returns npos, and
        // npos + 1 wraps to 0.
        if (context != nullptr)
            context->Alert(result.alert.empty() ? (name + ":\n" + kEmptyTracks).c_str()
                                                : result.alert.c_str());
        return;
    }
    Phrase* placed = nullptr;
    {
        // The track's phrases change under the song's lock, which the render pass and the pages read by.
        CxAutoLock songHold(editor->song->GetLock());
        // A refused lock drops the file before the track is touched.
        if (!songHold.IsLocked())
            return;
        if (request.replace)
            track->RemovePhrasesInRange(0, kWholeRange);
        // The dropped phrase is the track's selection alone.
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
            track->TrackPhraseAt(i)->selected = false;
        // Kept as a plain pointer because the move below empties phrase, while the selection
        // broadcast still needs the object.
        placed = phrase.get();
        placed->selected = true;
        placed->SetStart(request.tick);
        if (track->AdoptPhrase(std::move(phrase), request.tick) != nullptr)
            return;
        track->ValidatePhrases();
        track->InvalidateRange(0, kWholeRange, true);
        track->Update();
    }
    editor->Refresh();
    if (context == nullptr)
        return;
    context->RecordEditUndoStep(kMidiDroppedStep);
    context->BroadcastTrackContentsChanged(nullptr, nullptr);
    PhraseEditorElement* lane = nullptr;
    // Searched after Refresh, so the rows are the current ones; lane stays null when no row shows
    // the track.
    for (int32 i = 0; lane == nullptr && i < editor->CountRows(); ++i)
        if (editor->RowAt(i).kind == kTrackRow && editor->RowAt(i).track == track)
            lane = editor->RowAt(i).pianoRoll;
    context->BroadcastPhraseSelectionChanged(placed, lane);
}

// True means the drop is used up, even if nothing gets placed; false leaves it to the caller. With
// several files in the message, the first MIDI file counts.
bool SongEditor::DropMidiFile(CxPoint point, CxMessage* message) {
    const char* file = nullptr;
    const char* each = nullptr;
    for (int32 i = 0; file == nullptr && message->FindString("file", &each, i) == kCxOk; ++i)
        if (PhraseEditorElement::IsMidiFilePath(each))
            file = each;
    if (file == nullptr || song == nullptr || Window() == nullptr)
        return false;
    if (DropMidiChords(point, message))
        return true;
    const CxRect frame = Frame();
    const CxPoint scroll = ScrollOffset();
    // The scroll is rounded to whole pixels, with halves going down: 10.5 gives 10, 10.6 gives 11.
    const float dataX = point.x + std::floor(scroll.x + 0.499f) - frame.left;
    const float dataY = point.y + std::floor(scroll.y + 0.499f) - frame.top;
    const bool header = point.x < frame.left + float(headerWidth);
    const SongEditorRow* row = header ? RowAtY(point.y - frame.top, dataY) : RowAtPoint(dataX, dataY);
    // Off the tracks the window takes the file (the import page).
    if (row == nullptr || (!header && row->kind != kTrackRow))
        return false;
    // Other rows get this far only through their header; they and audio tracks swallow the drop.
    if (row->kind != kTrackRow || row->track == nullptr || row->track->GetKind() == kAudioTrack)
        return true;
    int32 modifiers = 0;
    // The modifiers sent with the drop win over the keys held now.
    if (message->FindInt32("modifiers", &modifiers) != kCxOk)
        modifiers = int32(GetModifierKeys());
    SongEditorMidiDrops::Request request;
    request.path = file;
    request.relative = (uint32(modifiers) & kModifierControl) != 0;
    request.replace = header;
    // Shift turns snapping off.
    request.tick = header ? 0 : TickAtX(*row, point.x, (uint32(modifiers) & kModifierShift) == 0);
    request.trackId = row->track->GetId();
    request.song = song;
    if (mMidiDrops == nullptr)
        mMidiDrops = std::make_shared<SongEditorMidiDrops>(this);
    mMidiDrops->Start(Window(), std::move(request));
    return true;
}

// Chord reads count too, including those a drag over the master track started without a drop.
int32 SongEditor::PendingMidiDrops() const {
    return (mMidiDrops != nullptr ? mMidiDrops->Pending() : 0) +
           (mMidiChords != nullptr ? mMidiChords->Pending() : 0);
}
