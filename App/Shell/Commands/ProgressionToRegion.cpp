/*
 * Turns a chord progression carried by a message into section fragments of the current song.
 * Handle tests the region and the progression before it takes a lock, builds a temporary line over
 * the region, lets AssignProgression divide it and moves the resulting children into the song. The
 * view lock is taken before the song lock and released after it. The history step and the
 * structure event come last, once both locks are free.
 */
#include "App/Shell/Commands/ProgressionToRegion.h"

#include "App/ChordSelector/ChordMessages.h"
#include "App/Shell/Services/ShellServices.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Song/RangeProgression.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"

#include <cstdio>
#include <vector>

namespace ProgressionToRegion {

bool Handle(ShellServices* editor, UIWindow* window, CxMessage* message) {
    if (message->what != FourCC("GeP2"))
        return false;
    const ShellViewState region = editor->StoredView();
    if (!region.rangeEnabled || region.rangeEnd <= region.rangeStart) {
        editor->ShowAlert(kNoRegion);
        return true;
    }
    ChordProgression progression;
    if (!FindProgression(*message, "chordprogression", progression) || progression.CountChords() == 0) {
        editor->ShowAlert(kNoProgression);
        return true;
    }
    // When the views cannot be locked the message still counts as handled, and the song stays as
    // it was.
    if (window != nullptr && !window->LockViews())
        return true;
    Song* song = editor->LockCurrentSong();
    if (song == nullptr) {
        if (window != nullptr)
            window->UnlockViews();
        return true;
    }
    const int32 start = region.rangeStart;
    const int32 length = region.rangeEnd - region.rangeStart;
    // A line over the region, outside the tree, that the assignment divides into chord sections.
    SongFragment line;
    line.level = SongFragment::kLineLevel;
    line.position = start;
    line.length = length;
    line.song = song;
    line.beatsPerBar = RangeProgression::LayoutBeatsPerBar(*song, start);
    // The length goes in as whole beats: the integer division drops a remainder shorter than
    // kTicksPerBeat.
    AssignProgression(&progression, &line, length / Song::kTicksPerBeat, false);
    song->LinkPhrasesToLines();
    // The children are listed first because RemoveChild changes the line's child list during the
    // loop that follows.
    std::vector<SongFragment*> sections;
    for (int32 i = 0; i < line.CountChildren(); ++i)
        sections.push_back(line.ChildAt(i));
    // Sections are laid end to end from the region's start: with a start of 1920 and lengths of
    // 960 and 480 they go in at 1920 and 2880.
    int32 position = start;
    for (SongFragment* section : sections) {
        // Detached before the insertion, so that a section is not a child of both the local line
        // and the song's tree.
        line.RemoveChild(section);
        section->level = SongFragment::kSectionLevel;
        section->beatsPerBar = -1;
        section->tempo = -1.0f;
        section->song = song;
        // Read before InsertFragment, so the next position rests on the length the assignment
        // gave, whatever the insertion does to the fragment.
        const int32 sectionLength = section->length;
        song->InsertFragment(position, section);
        position += sectionLength;
    }
    song->UpdateStructureAndTracks();
    song->InvalidateRange(0, 0x7FFFFF, true);
    UnlockSong(song);
    if (window != nullptr)
        window->UnlockViews();
    char step[160];
    std::snprintf(step, sizeof(step), kStep, progression.GetName() != nullptr ? progression.GetName() : "");
    editor->AddHistoryStep(step);
    if (Context* context = editor->ApplicationContext())
        context->RaiseEvent("SongStructureChanged", nullptr, nullptr, 0, nullptr, false);
    return true;
}

} // namespace ProgressionToRegion
