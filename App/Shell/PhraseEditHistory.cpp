// The main window's calls on the Phrase Editor tab's snapshot history. The tab keeps the one list, so
// its keys (Ctrl+Z, Ctrl+Y) and these calls step through the same snapshots.
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <algorithm>

void VARNEditor::ClearPhraseEditHistory() {
    mPhraseEditorPanel.undoSteps.clear();
    mPhraseEditorPanel.undoIndex = -1;
}

bool VARNEditor::PhraseEditUndo() {
    return PhraseEditorPanel::Undo(mPhraseEditorPanel);
}

bool VARNEditor::PhraseEditRedo() {
    return PhraseEditorPanel::Redo(mPhraseEditorPanel);
}

namespace {

// A push always ends the redo list, also when the tab keeps no second copy of an unchanged step.
void DropLaterSnapshots(PhraseEditorPanelState& state) {
    state.undoSteps.resize(size_t(std::max(state.undoIndex + 1, 0)));
}

} // namespace

void VARNEditor::PushPhraseEditSnapshot() {
    DropLaterSnapshots(mPhraseEditorPanel);
    PhraseEditorPanel::PushUndoStep(mPhraseEditorPanel, mPhraseEditorPanel.editedDefinition);
}

void VARNEditor::PushPhraseEditSource() {
    PhraseEditorPanelState& state = mPhraseEditorPanel;
    DropLaterSnapshots(state);
    Phrase* phrase = state.editedPhrase.get();
    if (phrase == nullptr)
        return;
    phrase->ConvertToEdited(true);
    PhraseEditorPanel::PushUndoStep(state, phrase->definition);
}
