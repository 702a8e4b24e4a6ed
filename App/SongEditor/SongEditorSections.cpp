/*
 * Walks a fragment tree recursively, down to the sections or the lines, and tests one section's
 * chord against its scale.
 */
#include "App/SongEditor/SongEditorSections.h"

#include "BaseClasses/Song/SongFragment.h"

namespace {

void Walk(SongFragment* node, bool inReference, const std::function<void(SongFragment*, bool)>& visit) {
    if (node == nullptr)
        return;
    if (node->level >= SongFragment::kSectionLevel) {
        // A section ends the descent, so what lies under it is not visited, and its own
        // IsReference is not asked.
        visit(node, inReference);
        return;
    }
    // Once true the flag holds for the whole subtree; a fragment whose level is below kPartLevel
    // cannot set it.
    const bool reference = inReference || (node->level >= SongFragment::kPartLevel && node->IsReference());
    for (int32 i = 0; i < node->CountChildren(); ++i)
        Walk(node->ChildAt(i), reference, visit);
}

} // namespace

void ForEachSection(SongFragment* fragment, const std::function<void(SongFragment*, bool)>& visit) {
    Walk(fragment, false, visit);
}

int32 CountLines(SongFragment* fragment) {
    if (fragment == nullptr)
        return 0;
    if (fragment->level == SongFragment::kLineLevel)
        return 1;
    if (fragment->level > SongFragment::kLineLevel)
        return 0;
    int32 count = 0;
    for (int32 i = 0; i < fragment->CountChildren(); ++i)
        count += CountLines(fragment->ChildAt(i));
    return count;
}

bool FitsScale(const SongFragment* section) {
    const Chord* chord = section->GetChord();
    const Scale* scale = section->GetScale();
    return chord != nullptr && scale != nullptr && scale->ContainsChord(*chord);
}
