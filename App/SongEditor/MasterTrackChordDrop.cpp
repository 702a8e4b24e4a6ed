// Chords dropped on the master track: a dragged progression, or the chord sections of a dragged part or
// line, laid from the drop position with their own lengths, or with Ctrl into the sections already there.
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorMidiDrop.h"
#include "App/SongEditor/SongEditorRow.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <optional>
#include <vector>

void SongEditor::DropDraggedProgression(const SongEditorRow& row, CxPoint point, CxMessage* message) {
    ChordProgression progression;
    if (!ChordProgression::FindInMessage(*message, "chordprogression", progression)) {
        EndChordDrop();
        return;
    }
    int32 modifiers = 0;
    if (message->FindInt32("modifiers", &modifiers) != kCxOk)
        modifiers = int32(GetModifierKeys());
    {
        // The tick the strip showed for this point: the chords land where the musician saw them. The drop
        // comes on the context's looper; a drag over the master track sets the same state on the window
        // thread under the views.
        const UIViewLock views(Window());
        chordPreviewProgression = &progression;
        chordPreviewTick = TickAtX(row, point.x, true);
    }
    DropChordsOnMasterTrack(uint32(modifiers));
}

std::vector<Chord> SongEditor::SectionChords(SongFragment* fragment) {
    std::vector<Chord> chords;
    if (fragment == nullptr)
        return chords;
    CxList sections;
    fragment->CollectByLevel(sections, SongFragment::kSectionLevel, SongFragment::kSectionLevel, false);
    for (int32 i = 0; i < sections.CountItems(); ++i) {
        const auto* section = static_cast<const SongFragment*>(sections.ItemAt(i));
        chords.push_back(section->chord);
        chords.back().length = section->length;
    }
    return chords;
}

SongFragment* SongEditor::DraggedFragment(const CxMessage* drag) const {
    void* pointer = nullptr;
    if (drag == nullptr || song == nullptr || drag->FindPointer("fragment", &pointer) != kCxOk ||
        pointer == nullptr)
        return nullptr;
    // Only a fragment still in the composition is read: the drag may outlive the one it was made of.
    std::vector<SongFragment*> pending{song->GetRoot()};
    while (!pending.empty()) {
        SongFragment* each = pending.back();
        pending.pop_back();
        if (each == nullptr)
            continue;
        if (each == pointer)
            return each;
        for (int32 i = 0; i < each->CountChildren(); ++i)
            pending.push_back(each->ChildAt(i));
    }
    return nullptr;
}

void SongEditor::DropChordsOnMasterTrack(uint32 modifiers) {
    UIWindow* window = Window();
    if (window == nullptr || song == nullptr) {
        EndChordDrop();
        return;
    }
    // A paint or the player must not see the sections half laid.
    std::optional<SongEditHold> hold(std::in_place, window, song);
    if (!hold->Held()) {
        hold.reset();
        EndChordDrop();
        return;
    }
    CxList chords;
    // A dragged part or line gives copies of its sections' chords, gone after the drop.
    std::vector<Chord> copies;
    if (chordPreviewProgression != nullptr) {
        for (int32 i = 0; i < chordPreviewProgression->CountChords(); ++i)
            chords.AddItem(chordPreviewProgression->ChordAt(i));
    } else if (droppedFragment != nullptr) {
        copies = SectionChords(droppedFragment);
        for (Chord& copy : copies)
            chords.AddItem(&copy);
    }
    if (chords.CountItems() > 0) {
        if ((modifiers & kCtrl) != 0)
            song->ReplaceChordsAt(chordPreviewTick, chords);
        else
            song->InsertChordsAt(chordPreviewTick, chords);
    }
    song->InvalidateAll();
    song->UpdateStructure();
    Refresh();
    hold.reset();
    if (auto* context = EditorContext()) {
        context->RecordStep("Chords were dropped on the master track");
        context->RaiseEvent("SongStructureChanged", nullptr, nullptr, 0, nullptr, false);
    }
    EndChordDrop();
}

void SongEditor::EndChordDrop() {
    UIWindow* window = Window();
    // A drop ends on the context's looper, a drag that leaves on the window thread, which paints the strip
    // and takes the drag under the views: the strip and the drop's state change under them. A caller
    // holding the composition only tries them (the views come first).
    const bool songHeld = song != nullptr && song->GetLock().IsHeldByCurrentThread();
    const UIViewLock views(window, songHeld ? UIViewLock::kTry : UIViewLock::kWait, true);
    if (chordPreviewLayer != nullptr && window != nullptr && window->HasLayer(chordPreviewLayer))
        window->RemoveLayer(chordPreviewLayer, false);
    chordPreviewLayer = nullptr;
    // The strip and its hint go with the drop or with the drag that left.
    if (mMidiChords != nullptr)
        mMidiChords->Close();
    chordPreviewProgression = nullptr;
    chordDropPending = false;
}
