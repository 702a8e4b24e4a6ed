#pragma once
// One number for everything an import built, for the MIDI import's tests and benches: every track's
// phrases in order, each one's place, length, name and ghost source, and every note as it lies in it. A
// faster phrase detection must build the very same composition, not only as many phrases.

#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"

#include <unordered_map>

inline uint64 CompositionDigest(Song& song) {
    uint64 digest = 0xCBF29CE484222325ull;
    auto mix = [&](int64 value) {
        for (int32 b = 0; b < 8; ++b) {
            digest ^= uint64(value >> (8 * b)) & 0xFF;
            digest *= 0x100000001B3ull;
        }
    };
    for (int32 t = 0; t < song.CountTracks(); ++t) {
        Track* track = song.TrackAt(t);
        mix(track->TrackPhraseCount());
        std::unordered_map<const Phrase*, int32> place;
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
            place[track->TrackPhraseAt(i)] = i;
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
            Phrase* phrase = track->TrackPhraseAt(i);
            mix(phrase->start);
            mix(phrase->length);
            const auto source = place.find(phrase->source);
            mix(phrase->source == nullptr ? -1 : source != place.end() ? source->second : -2);
            const PhraseDefinition& definition = *phrase->Definition();
            for (const char* c = definition.name.Text(); c != nullptr && *c != 0; ++c)
                mix(*c);
            mix(definition.length);
            mix(definition.CountNotes());
            for (int32 n = 0; n < definition.CountNotes(); ++n) {
                const PhraseNote& note = definition.NoteAt(n);
                mix(note.startbeat);
                mix(note.startoffset);
                mix(note.notelength);
                mix(note.noteflags);
                mix(note.pitch);
                mix(note.noteindex);
                mix(note.noteoffsetsteps);
                mix(note.noteoffsetsemi);
                mix(note.octaveoffset);
            }
        }
    }
    return digest;
}
