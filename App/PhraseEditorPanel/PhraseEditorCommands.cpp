// The Phrase Editor tab's keyboard commands: the shortcut registry hands the commands of the tab's focus
// group to this context, which runs them on the tab's piano roll.
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"

namespace {

class PhraseEditorCommands : public Context {
public:
    PhraseEditorCommands(PhraseEditorPanelState& state, Context* parent)
        : Context("PhraseEditorNotes", parent), mState(state) {}

    int32 MessageReceived(CxMessage* message) override {
        if (message == nullptr || mState.phraseEditor == nullptr)
            return 0;
        UIWindow* window = mState.phraseEditor->Window();
        // A gesture on the mouse worker holds the lock while it changes the notes.
        const bool locked = window != nullptr && window->LockViews();
        PhraseEditorPanel::RunNoteCommand(mState, message->what);
        if (locked)
            window->UnlockViews();
        return 1;
    }

private:
    PhraseEditorPanelState& mState;
};

} // namespace

namespace PhraseEditorPanel {

Context* MakeCommandReceiver(PhraseEditorPanelState& state, Context* parent) {
    state.commands = new PhraseEditorCommands(state, parent);
    return state.commands;
}

} // namespace PhraseEditorPanel
