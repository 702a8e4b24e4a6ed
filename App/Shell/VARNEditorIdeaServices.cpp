// What the song editor's idea tool asks of the main window: file panels and the browsers' selections.
#include "App/Browsers/BrowserPanel.h"
#include "App/Browsers/RecordListView.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/IdeaDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/RecordView.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIFilePanel.h"
#include "Duolith/Windows/UIWindow.h"

#include <memory>
#include <utility>

void VARNEditor::AskPathForSongEditor(bool save, const char* title, const char* name, const char* filter,
                                      std::function<void(const std::string& path)> chosen) {
    UIWindow* window = mWindow;
    if (mApplication == nullptr || window == nullptr)
        return;
    const char* folder = gIdeaDB != nullptr ? gIdeaDB->GetDefaultPath() : "";
    // The application runs the panel on its own thread; the answer goes back to the thread the song
    // editor's controls run on, behind the presses already taken.
    auto panel = std::make_unique<UIFilePanel>(
        save ? UIFilePanel::kFlagSave : 0, folder, name, title,
        [window, chosen = std::move(chosen)](UIFilePanel* answered) {
            window->AfterPresses([window, chosen, path = std::string(answered->ResultPath())] {
                if (!window->LockViews())
                    return;
                chosen(path);
                window->UnlockViews();
            });
        });
    panel->SetFilter(filter);
    CxMessage request(FourCC("panl"));
    request.AddPointer("filepanel", panel.release());
    mApplication->PostMessage(&request);
}

namespace {

// The object of the n-th record selected in the named browser, or null.
const void* SelectedObject(const char* browserName, int32 n) {
    auto* browser = dynamic_cast<BrowserPanel*>(Context::Find(browserName));
    const RecordView* view = browser != nullptr ? browser->View() : nullptr;
    const Record2* record = view != nullptr ? view->SelectedRecordAt(n) : nullptr;
    return record != nullptr ? record->object : nullptr;
}

} // namespace

const PhraseDefinition* VARNEditor::BrowserSelectionAt(int32 library, int32 n) {
    return static_cast<const PhraseDefinition*>(SelectedObject(library == 0 ? "PhraseDB" : "RhythmDB", n));
}

const ChordProgression* VARNEditor::ProgressionSelectionAt(int32 n) {
    return static_cast<const ChordProgression*>(SelectedObject("ProgressionDB", n));
}
