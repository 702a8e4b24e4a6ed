// The Generate command: a new part, its melody and harmony, every track's content for it, the repeats of
// its first line and, for "Replace Composition", the removal of every other part.

#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/DataItem.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <algorithm>

namespace {

// An addNewPart of this value has two effects: GeneratePart gives a fresh part the fixed name
// below, and GenerateComposition removes the other parts once the new one is filled.
constexpr int32 kReplaceComposition = 0;
constexpr const char* kGeneratedPartName = "Generated Part";
constexpr const char* kMelodyNotFound =
    "Melody track not found!\nPlease select a valid track in the Workflow menu.";
// Stands in for a beats-per-bar value below 1, so that a length computed from it is never zero.
constexpr int32 kDefaultBeatsPerBar = 4;

// The song editor's "active_view": the fragment it shows. Null when no song editor is there.
DataItem* ActiveViewItem() {
    Context* editor = Context::Find("songeditor");
    DataItem* item = editor != nullptr ? editor->FindMemberCollection("active_view") : nullptr;
    // A member of another base type gives null too, so the caller may read Pointer() from any item
    // it gets.
    return item != nullptr && item->BaseType() == kDataItemPointer ? item : nullptr;
}

// A deep copy under its own name; a copy of a repeat loses the reference names inside, so the layout
// gives its children names of their own.
SongFragment* IndependentCopy(SongFragment* fragment, const char* name) {
    SongFragment* copy = fragment->Clone();
    copy->SetName(name);
    if (fragment->IsReference()) {
        copy->ForEach([copy](SongFragment* node) {
            // The top node is left out because it has just been given its name.
            if (node != copy && node->IsReference())
                node->name[0] = '\0';
        });
    }
    return copy;
}

// False for the preview track and for audio tracks, which fillTrack then leaves alone. The line
// repeats in GenerateComposition don't ask this and go over all the tracks.
bool TakesPartInCallbacks(const Track* track) {
    return track->GetId() != Track::kPreviewTrackId && track->GetKind() != Track::kAudioTrack;
}

} // namespace

// Returns the new sibling, or null when the fragment is null or has no parent to hold a sibling.
// Parts and lines are copied with their contents; a fragment of another level gets an empty
// neighbour one bar long.
SongFragment* DuplicateFragmentAfter(SongFragment* fragment) {
    if (fragment == nullptr || fragment->parent == nullptr)
        return nullptr;
    SongFragment* parent = fragment->parent;
    char name[SongFragment::kNameSize] = {};
    parent->NextFreeChildName(name);
    SongFragment* copy;
    if (fragment->level == SongFragment::kPartLevel || fragment->level == SongFragment::kLineLevel) {
        copy = IndependentCopy(fragment, name);
    } else {
        copy = new SongFragment();
        copy->SetName(name);
        const int32 beats = fragment->GetBeatsPerBar();
        // A signature of 3 gives 3 * kTicksPerBeat, and one of 0 falls back to 4 * kTicksPerBeat.
        copy->length = (beats >= 1 ? beats : kDefaultBeatsPerBar) * Song::kTicksPerBeat;
    }
    copy->color = 0;
    parent->InsertChildAfter(copy, fragment);
    // The update has to happen before returning: the repeat loop in GenerateComposition reads the
    // copy's position straight away.
    if (Song* song = parent->song) {
        song->InvalidateAll();
        song->UpdateStructure();
    }
    return copy;
}

// Builds the part in one of two ways. With the master track included and a workflow other than 1,
// it is a fresh part of one line and one section; otherwise it is a copy of current, added under
// current's parent. Null comes back only when a copy is wanted and current is null or has no
// parent.
SongFragment* Song::GeneratePart(SongFragment* current, CxString& errors) {
    // A part of no length would be pruned at the next update while the caller still holds it.
    const int32 beatsPerBar = generateBeatsPerBar >= 1 ? generateBeatsPerBar : kDefaultBeatsPerBar;
    // The product is taken in 64 bits and then capped, because large settings could overflow
    // int32. For 8 bars of 4 beats it is 32 * kTicksPerBeat; a bar count below 1 counts as 1.
    const int64 wanted = int64(beatsPerBar) * std::max(generateBars, 1) * kTicksPerBeat;
    const int32 partLength = int32(std::min<int64>(wanted, INT32_MAX));
    SongFragment* part = nullptr;

    if (masterTrackIncluded != 0 && workflow != 1) {
        part = new SongFragment();
        if (addNewPart == 0) {
            part->SetName(kGeneratedPartName);
        } else {
            char name[SongFragment::kNameSize] = {};
            root->NextFreeChildName(name);
            part->SetName(name);
        }
        auto* line = new SongFragment();
        line->SetName("Line 1");
        root->AddChild(part);
        part->AddChild(line);
        auto* section = new SongFragment();
        section->chord = Chord::ChordFromText("tmp");
        line->AddChild(section);
        part->beatsPerBar = beatsPerBar;
        part->tempo = generationTempo;
        // With a single line and a single section, the three levels must have the same length to
        // agree.
        part->length = line->length = section->length = partLength;
        InvalidateAll();
        UpdateStructure();
        // Workflow 2 keeps the placeholder section at this point, since its harmony depends on a
        // melody that GenerateComposition makes only after this call.
        if (workflow != 1 && workflow != 2)
            GenerateProgressionForPart(part, errors);
    } else {
        if (current == nullptr || current->parent == nullptr)
            return nullptr;
        SongFragment* parent = current->parent;
        char name[SongFragment::kNameSize] = {};
        parent->NextFreeChildName(name);
        part = IndependentCopy(current, name);
        parent->AddChild(part);
        part->tempo = generationTempo;
        part->beatsPerBar = generateBeatsPerBar;
        if (workflow == 2) {
            SongFragment* line = part->ChildAt(0);
            if (line == nullptr || line->CountChildren() == 0) {
                errors += "Unexpected error #1";
            } else {
                const int64 have = part->ContentLength();
                // Too little content is made up by the last section alone: with 1000 ticks present
                // and 1600 wanted, it grows by 600.
                if (have < partLength) {
                    SongFragment* last = line->ChildAt(line->CountChildren() - 1);
                    last->length =
                        int32(std::min<int64>(int64(last->length) + (partLength - have), INT32_MAX));
                } else if (have > partLength) {
                    int64 start = 0;
                    for (int32 i = 0; i < line->CountChildren(); ++i)
                        start += line->ChildAt(i)->length;
                    // Goes backwards, so removals don't shift the indices still to come, and start
                    // becomes the offset of each section in the line. For sections of 400, 400 and
                    // 400 and a wanted 600, the third starts at 800 and goes, the second starts at
                    // 400 and is cut to 200. The first section starts at 0, below any partLength,
                    // so the line is never emptied.
                    for (int32 i = line->CountChildren() - 1; i >= 0; --i) {
                        SongFragment* section = line->ChildAt(i);
                        start -= section->length;
                        if (start < partLength) {
                            section->length = int32(partLength - start);
                            break;
                        }
                        line->RemoveChild(section);
                        DetachFragment(section);
                    }
                }
            }
        }
        InvalidateAll();
        UpdateStructure();
    }
    UpdateStructure();
    RenderAllChords();
    return part;
}

// Finds the current part, has GeneratePart make the new one, then fills the tracks, repeats the
// first line and removes the old parts, in that order. Messages are collected in the returned
// string without stopping the run. A missing melody track returns early, before a part is made and
// without writing startTick.
CxString Song::GenerateComposition(int32* startTick) {
    DataItem* activeView = ActiveViewItem();
    auto* shown = activeView != nullptr ? static_cast<SongFragment*>(activeView->Pointer()) : nullptr;
    // The view may name a fragment that has left the tree; it is never read then.
    const int32 editingPosition =
        shown != nullptr && root->FindInSubtree(shown) != nullptr ? shown->position : 0;
    UpdateStructure();

    SongFragment* current = nullptr;
    // Outside the song's range, as in an empty song, current stays null; a fresh part can still be
    // made then, but a copy cannot.
    if (editingPosition >= root->position && int64(editingPosition) < int64(root->position) + root->length) {
        for (int32 i = 0; i < root->CountChildren(); ++i) {
            if (SongFragment* found = root->ChildAt(i)->FindAt(editingPosition, SongFragment::kPartLevel))
                current = found;
        }
        if (current == nullptr)
            current = root.get();
    }
    lastFragment = current;

    CxString errors;
    SongFragment* part = nullptr;
    Track* melody = nullptr;
    // In other workflows melody stays null, so fillTrack excludes no track on its account.
    if (workflow == 1 || workflow == 2) {
        for (int32 i = 0; i < tracks.CountItems() && melody == nullptr; ++i) {
            if (tracks.ItemAt(i)->GetId() == melodyTrackId)
                melody = tracks.ItemAt(i);
        }
        if (melody == nullptr)
            return CxString(kMelodyNotFound);
    }

    // The current part's phrases of the track, copied to the same offsets in the new part.
    auto copyCurrent = [&](Track* track) {
        if (current != nullptr && part != nullptr)
            track->CopyRange(current->position, current->length, part->position);
    };
    // The melody track is skipped because the switch below has dealt with it. When phrasesToUse is
    // 0, the current phrases are copied first, so they are in place when GenerateInPart runs.
    auto fillTrack = [&](Track*& track) {
        if (!TakesPartInCallbacks(track) || track == melody || part == nullptr)
            return;
        if (track->idea.generationEnabled != 0) {
            if (track->idea.phrasesToUse == 0)
                copyCurrent(track);
            track->GenerateInPart(part, errors);
        } else {
            copyCurrent(track);
        }
    };

    switch (workflow) {
    case 0:
        part = GeneratePart(current, errors);
        break;
    case 1:
        // GeneratePart always copies current for this workflow. The melody's phrases are carried
        // over rather than generated; only the harmony may be new.
        part = GeneratePart(current, errors);
        if (part != nullptr && current != nullptr) {
            if (masterTrackIncluded != 0 && melody->idea.generationEnabled != 0)
                melody->Harmonize(current, part, &errors);
            copyCurrent(melody);
        }
        break;
    case 2:
        part = GeneratePart(current, errors);
        if (part != nullptr && melody->idea.generationEnabled != 0) {
            // The melody must be generated and updated before it is harmonized, because the part
            // serves as both source and destination of the harmony.
            melody->GenerateInPart(part, errors);
            melody->InvalidateRange(0, Track::kWholeSong, true);
            melody->Update();
            if (masterTrackIncluded != 0)
                melody->Harmonize(part, part, &errors);
        }
        break;
    // An unknown workflow makes no part: the steps below are skipped and startTick becomes 0.
    default:
        break;
    }
    if (part != nullptr)
        ForEachItem<Track>(tracks, fillTrack);

    if (repeatLineCount > 0 && part != nullptr) {
        SongFragment* line = part->ChildAt(0);
        // Each turn duplicates the newest copy, so a count of 2 leaves three equal lines in a row.
        // Start and length are read before the duplication, and the tracks' phrases follow for
        // that same range.
        for (int32 n = 0; n < repeatLineCount && line != nullptr; ++n) {
            const int32 lineStart = line->position;
            const int32 lineLength = line->length;
            SongFragment* copy = DuplicateFragmentAfter(line);
            for (int32 i = 0; i < tracks.CountItems(); ++i)
                tracks.ItemAt(i)->DuplicateRange(lineStart, lineLength);
            line = copy;
        }
        InvalidateAll();
        UpdateStructure();
    }

    // Removal comes last because copying and harmonizing read the current part. The parts are
    // gathered in a list first, so that removing them doesn't disturb a walk over the tree.
    if (addNewPart == kReplaceComposition && part != nullptr) {
        CxList parts;
        root->CollectByLevel(parts, SongFragment::kPartLevel, SongFragment::kPartLevel, false);
        ForEachItem<SongFragment>(parts, [this, part](SongFragment*& each) {
            // RemoveFragment gives up while the lock is restricted to another thread; that part stays.
            if (each != part && each->parent != nullptr && each->parent->song != nullptr)
                RemoveFragment(each, true);
        });
        UpdateStructure();
    }

    // The view is moved to the new part, as the fragment it showed may just have been removed.
    if (part != nullptr && activeView != nullptr)
        activeView->SetPointer(part);
    // Read only after the removal and its update, since the part can move when earlier ones go.
    if (startTick != nullptr)
        *startTick = part != nullptr ? part->position : 0;
    return errors;
}

// Calls with on and off must alternate. With a height of 40 and an idea row height of 90, the
// first "on" keeps 40 and shows 90; a second "on" in a row would keep 90 and lose the 40.
void Song::SetIdeaViewRowHeights(bool on) {
    ForEachItem<Track>(tracks, [on](Track*& track) {
        if (on) {
            track->idea.keptRowHeight = track->height;
            track->height = track->idea.rowHeight;
        } else {
            track->height = track->idea.keptRowHeight;
        }
    });
}
