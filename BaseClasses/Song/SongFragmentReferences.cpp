// Reference copies and the pass that rebuilds every reference from the fragment it stands for, so that a
// repeated part or line keeps its length and chords through edits, saving and loading.

#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongFragmentList.h"

#include <cstring>
#include <unordered_set>

namespace {

// Every member but the name, the children and the two editor flags.
void CopyValues(SongFragment& copy, const SongFragment& source) {
    // CopyMembers brings the source's name and parent along too, so the caller must rename the
    // copy and attach it to its new parent.
    copy.CopyMembers(source);
    copy.selected = 0;
    copy.collapsed = 0;
}

void DeleteChildren(SongFragment& node) {
    SongFragmentList* list = node.Children();
    if (list == nullptr)
        return;
    // A child list does not own its items, so MakeEmpty alone would leak the subtrees.
    for (int32 i = 0; i < list->CountItems(); ++i)
        delete list->ItemAt(i);
    list->MakeEmpty();
}

bool IsSelfOrAncestor(const SongFragment* candidate, const SongFragment* node) {
    for (const SongFragment* each = node; each != nullptr; each = each->parent) {
        if (each == candidate)
            return true;
    }
    return false;
}

// One pass of resolution: the references done, and those whose resolution is under way.
class ReferencePass {
public:
    explicit ReferencePass(SongFragment* lookupRoot) : mLookupRoot(lookupRoot) {}

    void Walk(SongFragment* node) {
        // A reference is not descended into, since resolving it replaces its children.
        if (node->IsReference()) {
            Resolve(node);
            return;
        }
        for (int32 i = 0; i < node->CountChildren(); ++i)
            Walk(node->ChildAt(i));
    }

private:
    SongFragment* FindSource(SongFragment* reference) const {
        const char* text = reference->GetName();
        // "./Verse" is sought among the siblings as "Verse". Siblings that are references are
        // skipped, so a reference cannot find itself; other names are paths from the lookup root.
        if (text[0] == '.' && text[1] == '/') {
            const SongFragment* parent = reference->parent;
            if (parent == nullptr)
                return nullptr;
            for (int32 i = 0; i < parent->CountChildren(); ++i) {
                SongFragment* sibling = parent->ChildAt(i);
                if (sibling->IsNotReference() && std::strcmp(sibling->GetName(), text + 2) == 0)
                    return sibling;
            }
            return nullptr;
        }
        return mLookupRoot != nullptr ? mLookupRoot->FindByPath(text) : nullptr;
    }

    void Resolve(SongFragment* reference) {
        // The active set ends cycles. If A holds a reference to B and B one to A, resolving the
        // first walks B, then A, and meets the first again, which returns at once.
        if (mDone.count(reference) != 0 || mActive.count(reference) != 0)
            return;
        mActive.insert(reference);
        // The old children go before the lookup, so a reference whose source is not found ends up
        // childless but keeps its length and other values.
        DeleteChildren(*reference);
        SongFragment* source = FindSource(reference);
        // Copying from an ancestor would put the reference inside its own contents.
        if (source != nullptr && source->IsNotReference() && !IsSelfOrAncestor(source, reference)) {
            // References inside the source first, so the copies carry their contents.
            Walk(source);
            for (int32 i = 0; i < source->CountChildren(); ++i)
                reference->AddChild(reference->CopyAsReference(source->ChildAt(i)));
            // Unset values are copied as well, so the reference then inherits them from its own
            // parents, not the source's.
            reference->length = source->ContentLength();
            reference->scale = source->scale;
            reference->chord = source->chord;
            reference->tempo = source->tempo;
            reference->beatsPerBar = source->beatsPerBar;
            reference->chordNotation = source->chordNotation;
            reference->ruleSetName = source->ruleSetName;
        }
        mActive.erase(reference);
        mDone.insert(reference);
    }

    SongFragment* mLookupRoot;
    std::unordered_set<SongFragment*> mDone;
    std::unordered_set<SongFragment*> mActive;
};

} // namespace

// Returns a new tree that the caller owns, with each node named by the path of the fragment it was
// copied from.
SongFragment* SongFragment::CopyAsReference(const SongFragment* source) const {
    if (source == nullptr)
        source = this;
    SongFragment* copy = new SongFragment();
    CopyValues(*copy, *source);
    CxString path;
    // Must follow CopyValues, which would overwrite the path with the source's plain name.
    copy->SetName(source->GetPath(path).Text());
    for (int32 i = 0; i < source->CountChildren(); ++i) {
        SongFragment* childCopy = CopyAsReference(source->ChildAt(i));
        copy->AddChild(childCopy);
    }
    return copy;
}

void SongFragment::UpdateReferences(SongFragment* node, SongFragment* lookupRoot) {
    if (node == nullptr)
        node = this;
    if (lookupRoot == nullptr) {
        if (song != nullptr && song->GetRoot() != nullptr)
            lookupRoot = song->GetRoot();
        else
            for (lookupRoot = this; lookupRoot->parent != nullptr;)
                lookupRoot = lookupRoot->parent;
    }
    // The done and active sets last for one call, so each update rebuilds afresh. Sources outside
    // node's subtree are walked as well when a reference leads to them.
    ReferencePass pass(lookupRoot);
    pass.Walk(node);
}
