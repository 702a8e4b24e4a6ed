/*
 * Turns a span of ticks into notes handed to an installed callback, forwards silence requests to a
 * second callback, and gives the element its own copy of a drum map. Both callbacks are
 * process-wide atomics shared by all elements, and a method loads its pointer once so that the
 * null test and the calls use the same value. The span is put in order first, phrases are then
 * filtered roughly by extent, and the remaining notes are tested and resolved against the harmony
 * before they are sent.
 */
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "BaseClasses/Core/DrumMap.h"
#include "BaseClasses/Phrases/NoteResolution.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

std::atomic<PhraseEditorElement::AuditionSink> gAuditionSink{nullptr};
std::atomic<PhraseEditorElement::SilenceSink> gSilenceSink{nullptr};

// Sounds the notes of one phrase that start in [lo, hi) against the given harmony.
void AuditionPhrase(Phrase* phrase, Track* track, int32 lo, int32 hi, const Chord& chord, const Scale& scale,
                    PhraseEditorElement::AuditionSink sink) {
    PhraseNoteArray& notes = phrase->flattened.notes;
    for (int32 i = 0; i < notes.count; ++i) {
        PhraseNote note = notes[i];
        if (note.IsDeleted())
            continue;
        const int64 start = int64(note.startbeat) + phrase->start;
        if (start < lo)
            continue;
        // Stopping here relies on the notes being in start order. The range is half open: with lo
        // 480 and hi 960 a note at 480 can sound and one at 960 cannot, so equal bounds sound
        // nothing.
        if (start >= hi)
            break;
        // Resolution writes into the note and renders the chord; the copies keep both as they were.
        Chord resolveChord = chord;
        if (ResolveNotePitch(note, &resolveChord, &scale, true, false, 0, 0, true) < 0)
            continue;
        sink(track, note);
    }
}

// A coarse filter that also admits phrases merely touching the range at either end; AuditionPhrase
// makes the exact test per note.
bool PhraseOverlaps(Phrase* phrase, int32 lo, int32 hi) {
    return phrase->start <= hi && int64(phrase->start) + phrase->Length() >= lo;
}

} // namespace

void PhraseEditorElement::SetAuditionSink(AuditionSink sink) {
    gAuditionSink.store(sink);
}

void PhraseEditorElement::SetSilenceSink(SilenceSink sink) {
    gSilenceSink.store(sink);
}

void PhraseEditorElement::SilencePreview() {
    const SilenceSink sink = gSilenceSink.load();
    if (sink == nullptr)
        return;
    // Without tracks a single call with null is made, matching the null track that auditioning
    // passes in that case.
    if (tracks.empty()) {
        sink(nullptr);
        return;
    }
    for (Track* track : tracks)
        if (track != nullptr)
            sink(track);
}

void PhraseEditorElement::AuditionNotesBetween(int32 from, int32 to) {
    const AuditionSink sink = gAuditionSink.load();
    if (sink == nullptr)
        return;
    const int32 lo = std::min(from, to);
    const int32 hi = std::max(from, to);
    if (tracks.empty()) {
        for (Phrase* phrase : phrases)
            if (phrase != nullptr && PhraseOverlaps(phrase, lo, hi))
                AuditionPhrase(phrase, nullptr, lo, hi, chord, scale, sink);
        return;
    }
    // The harmony is the composition's at the higher tick, looked up on the first track that has one.
    const Chord* foundChord = nullptr;
    const Scale* foundScale = nullptr;
    for (Track* track : tracks) {
        if (track == nullptr)
            continue;
        // A chord once found serves the remaining tracks too; tracks handled before that fall back
        // to the element's own.
        if (foundChord == nullptr && track->GetSong() != nullptr) {
            if (SongFragment* fragment = track->GetSong()->FragmentAtClamped(hi, 3)) {
                foundChord = fragment->GetChord();
                foundScale = fragment->GetScale();
            }
        }
        const Chord& useChord = foundChord != nullptr ? *foundChord : chord;
        const Scale& useScale = foundScale != nullptr ? *foundScale : scale;
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
            Phrase* phrase = track->TrackPhraseAt(i);
            if (phrase != nullptr && PhraseOverlaps(phrase, lo, hi))
                AuditionPhrase(phrase, track, lo, hi, useChord, useScale, sink);
        }
    }
}

void PhraseEditorElement::SetDrumMap(const DrumMap* map) {
    if (map == nullptr)
        return;
    // The copy is complete before it replaces the old map, so passing the element's current map
    // works.
    std::unique_ptr<DrumMap, void (*)(DrumMap*)> copy(new DrumMap, &DrumMap::Delete);
    std::memcpy(copy->name, map->name, sizeof(copy->name));
    copy->notes.owns_notes = 1;
    for (int32 i = 0; i < map->notes.CountItems(); ++i)
        if (const DrumNote* note = map->notes.NoteAt(i))
            copy->notes.AddItem(new DrumNote(*note));
    copy->RebuildShownNotes();
    drumMap = std::move(copy);
}
