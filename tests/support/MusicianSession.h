#pragma once
// What the musician's session scenarios read to check a step, on either window system: the chord
// sections and their chord names, an image of what the composition holds that a musician would notice,
// and where on the song editor a section and its scale label are drawn.
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorRow.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/ProgramSession.h"

#include <cmath>
#include <string>
#include <vector>

namespace session {

// The chord sections from the start, in order.
inline std::vector<SongFragment*> Sections(Song& song) {
    std::vector<SongFragment*> sections;
    for (int32 tick = 0;;) {
        SongFragment* section = song.FragmentAt(tick, -1);
        if (section == nullptr || section->length <= 0)
            break;
        sections.push_back(section);
        tick = section->position + section->length;
    }
    return sections;
}

inline std::vector<std::string> ChordNames(Song& song, size_t count) {
    std::vector<std::string> names;
    for (SongFragment* section : Sections(song)) {
        if (names.size() == count)
            break;
        Chord chord = section->chord;
        const char* name = chord.DisplayName(false, 0, section->GetScale());
        names.emplace_back(name != nullptr ? name : "");
    }
    return names;
}

// What the composition holds that a musician would notice: each section's chord and span, each track's
// name and phrases with their starts, lengths and notes.
inline std::string Image(Song& song) {
    std::string text;
    for (SongFragment* section : Sections(song))
        text += std::string(section->chord.shortname) + "@" + std::to_string(section->chord.base) + ":" +
                std::to_string(section->position) + "+" + std::to_string(section->length) + " ";
    for (int32 t = 0; t < song.CountTracks(); ++t) {
        Track* track = song.TrackAt(t);
        // The metronome's own track comes and goes with playback.
        if (track->IsHiddenInEditor())
            continue;
        text += "\n" + std::string(track->GetDisplayName().Text()) + ":";
        for (int32 p = 0; p < track->TrackPhraseCount(); ++p) {
            Phrase* phrase = track->TrackPhraseAt(p);
            text += " [" + std::string(phrase->definition.name.Text()) + " " +
                    std::to_string(phrase->Start()) + "+" + std::to_string(phrase->Length());
            if (const GeneratorDescriptor* generator = phrase->definition.generator.get())
                for (int32 k = 0; k < 40; ++k)
                    text += " p" + std::to_string(generator->GetValueAt(k, 0));
            // A generator's notes are made again from its parameters, not kept.
            for (int32 n = 0; phrase->definition.generator == nullptr && n < phrase->definition.CountNotes();
                 ++n)
                text += " " + std::to_string(phrase->definition.NoteAt(n).startbeat) + "/" +
                        std::to_string(phrase->definition.NoteAt(n).pitch) + "/" +
                        std::to_string(phrase->definition.NoteAt(n).notelength);
            text += "]";
        }
    }
    return text;
}

// The notes a phrase plays, as its generator made them.
inline std::string GeneratedNotes(const Phrase& phrase) {
    std::string text;
    for (int32 i = 0; i < phrase.processed.CountNotes(); ++i)
        text += std::to_string(phrase.processed.NoteAt(i).startbeat) + "/" +
                std::to_string(phrase.processed.NoteAt(i).notelength) + " ";
    return text;
}

inline std::string CurrentImage() {
    HeldSong held;
    return held.song != nullptr ? Image(*held.song) : "";
}

// The window point on the nth chord section of the master track, a little right of its left edge.
inline CxPoint SectionPoint(UIWindow* window, SongEditor* view, size_t nth) {
    CxPoint point(-1, -1);
    if (!window->LockViews())
        return point;
    for (int32 i = 0; i < view->CountRows(); ++i) {
        const SongEditorRow& row = view->RowAt(i);
        if (row.kind != kMasterTrackRow || !row.sectionBlocks || row.sectionBlocks->size() <= nth)
            continue;
        const SectionBlock& block = (*row.sectionBlocks)[nth];
        const CxRect frame = view->Frame();
        const float scrollX = std::floor(view->ScrollOffset().x + 0.499f);
        point = CxPoint(frame.left - scrollX + float(block.x) + 12.0f,
                        frame.top + float(block.y) + float(view->chordLineHeight) / 2.0f);
        break;
    }
    window->UnlockViews();
    return point;
}

// The window point on the scale label of the nth section of the master track.
inline CxPoint ScaleLabelPoint(UIWindow* window, SongEditor* view, size_t nth) {
    CxPoint point(-1, -1);
    if (!window->LockViews())
        return point;
    for (int32 i = 0; i < view->CountRows(); ++i) {
        const SongEditorRow& row = view->RowAt(i);
        if (row.kind != kMasterTrackRow || !row.sectionBlocks || row.sectionBlocks->size() <= nth)
            continue;
        // The label's rectangle is the block's own, from its top-left corner.
        const SectionBlock& block = (*row.sectionBlocks)[nth];
        const CxRect label = block.scaleLabelRect;
        const CxRect frame = view->Frame();
        const float scrollX = std::floor(view->ScrollOffset().x + 0.499f);
        if (label.Width() > 0)
            point = CxPoint(frame.left - scrollX + float(block.x) + (label.left + label.right) / 2,
                            frame.top + float(block.y) + (label.top + label.bottom) / 2);
        break;
    }
    window->UnlockViews();
    return point;
}

} // namespace session
