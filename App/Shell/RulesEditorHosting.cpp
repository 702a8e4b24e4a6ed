// The main window's "Chord Rules Editor" page: the editor over the rules library, its questions and
// alerts in the main window, its one-time help kept among the window's preferences; and the voicing
// dialog that chord controllers open.
#include "App/ChordVoicing/VoicingInversionDialog.h"
#include "App/MusicControls/UIChordController.h"
#include "App/RulesEditor/ChordRulesEditor.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Windows/UIWindow.h"

UIView* VARNEditor::BuildRulesEditorPage() {
    ChordRulesEditor::Services services;
    services.confirm = [this](const char* title, const char* text) {
        // AskOkCancel answers true when the user declined.
        return !UIWindow::AskOkCancel(mWindow, title, text);
    };
    services.alert = [this](const char* text) { ShowAlert(text); };
    services.infoAlert = [this](const char* text) { ShowInfoAlert(text); };
    services.helpShown = [this] {
        return mAppContext != nullptr ? mAppContext->GetPreferenceInt("rulehelp1", 0) : 1;
    };
    services.setHelpShown = [this] {
        if (mAppContext != nullptr)
            mAppContext->SetPreferenceInt("rulehelp1", 1);
    };
    mRulesEditor = std::make_shared<ChordRulesEditor>([] { return gChordRulesDB; }, std::move(services));
    UIView* page = mRulesEditor->Build();
    page->SetName("ruleseditorpage");
    return page;
}

void VARNEditor::InstallVoicingEditor() {
    // "Edit Voicing..." of any chord controller whose owner set no editor of its own: the dialog for the
    // controller's chord, each change taken by the controller as a voicing menu choice.
    UIChordController::DefaultVoicingEditor() = [](UIChordController* controller,
                                                   CxPoint anchor) -> std::function<void()> {
        UIWindow* window = controller->Window();
        UILayer* layer = ShowVoicingInversionPopup(
            window, true, &controller->chord, &controller->scale, nullptr, anchor, 1,
            [controller] { controller->VoicingEditorClosed(); },
            [controller](const CxString& voicing) { controller->ApplyVoicing(voicing); });
        return [window, layer] { CloseVoicingInversionPopup(window, layer); };
    };
}
