/*
 * Turns piano-roll notes into calls on a single sink shared by the whole program. The element's
 * methods start from phrase and index pairs, read the flattened notes, find the track of each and
 * work out its delay; the resulting plain records go to Sound, which silences first and plays
 * after. The sink pointer is atomic because no lock guards it between threads, and without a sink
 * nothing sounds.
 */
#include "App/PhraseEditorElement/NoteAudition.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"

#include <algorithm>
#include <atomic>
#include <climits>

namespace {

std::atomic<NoteAudition*> gSink{nullptr};

} // namespace

void NoteAudition::Install(NoteAudition* sink) {
    gSink.store(sink);
}

NoteAudition* NoteAudition::Installed() {
    return gSink.load();
}

bool NoteAudition::Allows(uint32 gesture) {
    return PianoRollSettings::Get().PreviewsNotes(gesture);
}

bool NoteAudition::Sound(uint32 gesture, const std::vector<Note>& notes, bool silence) {
    NoteAudition* sink = Installed();
    if (sink == nullptr || notes.empty() || !Allows(gesture))
        return false;
    std::vector<Track*> silenced;
    // Silencing is finished before the first Play, because it reaches the whole song of a track
    // and would cut a note just started on a neighbouring one. Notes on tracks A, A and B silence
    // twice.
    for (const Note& note : notes) {
        if (!silence)
            break;
        if (std::find(silenced.begin(), silenced.end(), note.track) != silenced.end())
            continue;
        silenced.push_back(note.track);
        sink->Silence(note.track);
    }
    bool played = false;
    for (const Note& note : notes) {
        // The tracks are already silenced here, so a list of only zero-length notes stops the
        // earlier sound and still returns false.
        if (note.pitch < 0 || note.pitch > 127 || note.length <= 0)
            continue;
        sink->Play(note);
        played = true;
    }
    return played;
}

bool PhraseEditorElement::SoundNotes(uint32 gesture, const std::vector<std::pair<Phrase*, int32>>& notes,
                                     bool fromEarliest, bool silence) {
    NoteAudition* sink = NoteAudition::Installed();
    if (sink == nullptr || notes.empty() || !NoteAudition::Allows(gesture))
        return false;
    const bool lane = !tracks.empty();
    if (!lane && (sink->PreviewPlaying() || (gesture == NoteAudition::kBandSelection && sink->SongPlaying())))
        return false;
    // Starts are compared across phrases as phrase start plus note start: 960 + 240 gives 1200, so
    // a note at 1440 gets offset 240.
    int32 earliest = INT32_MAX;
    for (const auto& [phrase, index] : notes) {
        const PhraseDefinition& shown = phrase->flattened;
        if (index >= 0 && index < shown.CountNotes())
            earliest = std::min(earliest, phrase->start + shown.NoteAt(index).startbeat);
    }
    std::vector<NoteAudition::Note> sounded;
    for (const auto& [phrase, index] : notes) {
        const PhraseDefinition& shown = phrase->flattened;
        if (index < 0 || index >= shown.CountNotes())
            continue;
        const PhraseNote& note = shown.NoteAt(index);
        NoteAudition::Note out;
        out.track = LaneTrackOf(phrase);
        // A lane note without a track of its own has nothing to sound on.
        if (lane && out.track == nullptr)
            continue;
        out.offset = fromEarliest ? phrase->start + note.startbeat - earliest : 0;
        out.length = note.notelength;
        out.pitch = note.pitch;
        out.velocity = NoteLevelToVelocity(note.level);
        sounded.push_back(out);
    }
    return NoteAudition::Sound(gesture, sounded, silence);
}

// Passes fromEarliest as false, so the selected notes sound together, whatever their start times.
void PhraseEditorElement::SoundSelectedNotes(uint32 gesture, Phrase* phrase) {
    if (phrase == nullptr || NoteAudition::Installed() == nullptr)
        return;
    std::vector<std::pair<Phrase*, int32>> notes;
    for (int32 i = 0; i < phrase->flattened.CountNotes(); ++i)
        if ((phrase->flattened.NoteAt(i).noteflags & PhraseNote::kSelected) != 0)
            notes.emplace_back(phrase, i);
    SoundNotes(gesture, notes, false);
}
