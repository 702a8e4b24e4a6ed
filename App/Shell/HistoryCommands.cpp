// The undo, redo and version-history commands of the main window, and the History tab's list.
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/VARNEditor.h"

#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/CursorShape.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Widgets/UITextListItem.h"
#include "Duolith/Windows/UIWindow.h"

#include <cstdio>
#include <string>

namespace {

// The values are indexes into mHistoryButtons, so whatever fills that array has to put the buttons
// in this order.
enum { kUndoButton, kRedoButton, kRevertButton, kRemoveButton, kEarlierButton, kLaterButton };
constexpr uint32 kLeafColor = 0xF30B28;

// The alert is posted to the application and not shown from here, so the caller goes on without
// waiting for an answer. Without an application nothing is shown.
void PostAlert(const char* title, const char* text) {
    if (gApplication == nullptr)
        return;
    CxMessage alert(FourCC("Alrt"));
    alert.AddString("title", title);
    alert.AddString("msg", text);
    gApplication->PostMessage(&alert);
}

} // namespace

// The tabs are set and cleared under the view lock by the thread that builds and closes the window, so
// the other threads look at them only under it.
std::string VARNEditor::SelectedMainTab() const {
    // An empty string answers for a missing window, a failed lock, missing tabs and no selection
    // alike; it equals no tab name, so callers that compare names simply do nothing.
    if (mWindow == nullptr || !mWindow->LockViews())
        return std::string();
    std::string chosen;
    if (mMainTabs != nullptr) {
        const int32 selection = mMainTabs->Selection();
        const char* name = selection >= 0 ? mMainTabs->TabName(selection) : nullptr;
        // The name is copied into the string before the views are unlocked, because the pointer
        // belongs to the tab view.
        chosen = name != nullptr ? name : "";
    }
    mWindow->UnlockViews();
    return chosen;
}

void VARNEditor::SelectMainTab(const char* name) {
    if (mWindow == nullptr || !mWindow->LockViews())
        return;
    // A name no tab has gives a negative index and leaves the selection as it is.
    const int32 index = mMainTabs != nullptr ? mMainTabs->IndexOf(name) : -1;
    if (index >= 0)
        mMainTabs->Select(index, false);
    mWindow->UnlockViews();
}

// The composition is locked from here until the version is installed or the failure has unlocked it.
bool VARNEditor::InstallHistoryVersion(const std::function<int32(Song* song)>& load, const char* failure) {
    // The version is loaded into a new song while the current one stays intact, and replaces it
    // only when load returns 0. Any other result puts the plug-in instances back, shows the
    // failure text and returns false.
    BeforeCompositionChange();
    Song* current = LockCurrentSong();
    if (current == nullptr)
        return false;
    auto* fresh = new Song();
    // A composition opened without its plug-ins keeps them out of its versions too.
    fresh->HoldBackPlugins(current->PluginsHeldBack());
    VSTiRoster* roster = VSTiRoster::Get();
    // The running plug-in instances move over before the load, so the version can take them up
    // instead of starting its own. They are relinked after it, once the fresh song has its
    // contents.
    if (roster != nullptr)
        roster->MoveSongInstances(current, fresh);
    SetCursorShape(kCursorWait);
    if (load(fresh) == 0) {
        if (roster != nullptr)
            roster->RelinkSong(fresh);
        ReplaceSong(current, fresh);
        SetCursorShape(kCursorArrow);
        return true;
    }
    SetCursorShape(kCursorArrow);
    if (roster != nullptr) {
        // The instances go back to the composition that keeps playing.
        roster->MoveSongInstances(fresh, current);
        roster->RelinkSong(current);
    }
    // The lock is let go before the alert appears, so the composition is not held while the
    // message shows. The fresh song is deleted last, after the instances were moved out of it.
    UnlockSong(current);
    ShowAlert(failure);
    delete fresh;
    return false;
}

// True means the code was one of the history commands, even when nothing came of it, for example
// an undo with no earlier version. False leaves the message to other handlers.
bool VARNEditor::HandleHistoryCommand(CxMessage* message) {
    History& history = TheHistory();
    const uint32 code = message->what;
    // Each row carries its version's id as its data. The id is checked against the history again
    // because a row can outlast its version until the list is rebuilt; -1 stands for no usable
    // selection.
    const auto selected = [&]() -> int32 {
        int32 id = -1;
        if (mHistoryList != nullptr && mWindow != nullptr && mWindow->LockViews()) {
            if (UIListItem* item = mHistoryList->SelectedItem(0))
                id = int32(reinterpret_cast<intptr_t>(item->Data()));
            mWindow->UnlockViews();
        }
        return id >= 0 && history.IndexOfVersion(id) >= 0 ? id : -1;
    };
    if (code == kStoreHistorySteps) {
        // The history's thread stores it (a long composition's image takes a while to scramble and write);
        // another history call may have stored the step already. The list shows it either way.
        history.StoreInBackground();
        if (SelectedMainTab() == "History")
            mWindow->PostWhat(FourCC("Hupd"));
        return true;
    }
    if (code == FourCC("HUnd") || code == FourCC("HRed")) {
        const bool undo = code == FourCC("HUnd");
        // The shown tab decides what is undone: the edited phrase on the Phrase Editor tab, the
        // composition on the Composition and History tabs. On other tabs the command is taken and
        // does nothing.
        const std::string tab = SelectedMainTab();
        if (tab == "Phrase Editor") {
            // The tab keeps its own steps of the edited phrase.
            UIWindow* window = mPhraseEditorPanel.phraseEditor != nullptr
                                   ? mPhraseEditorPanel.phraseEditor->Window()
                                   : nullptr;
            const bool locked = window != nullptr && window->LockViews();
            if (undo)
                PhraseEditorPanel::Undo(mPhraseEditorPanel);
            else
                PhraseEditorPanel::Redo(mPhraseEditorPanel);
            if (locked)
                window->UnlockViews();
            return true;
        }
        if (tab != "Composition" && tab != "History")
            return true;
        const int32 current = history.CurrentVersionId();
        // Asked before the playback test, so a user with nothing to undo or redo gets no alert
        // about playback.
        if ((undo ? history.PreviousVersion(current) : history.NextVersion(current)) < 0)
            return true;
        if (IsPlaybackRunning()) {
            ShowAlert(undo ? "Undo is not allowed during playback!" : "Redo is not allowed during playback!");
            return true;
        }
        InstallHistoryVersion([&](Song* song) { return undo ? history.Undo(song) : history.Redo(song); },
                              undo ? "Undo: Invalid Composition File!" : "Redo: Invalid Composition File!");
        // On the Composition tab the list can wait, since HistoryTabShown asks for a rebuild when
        // its tab is selected.
        if (tab == "History")
            RefreshHistoryList();
        return true;
    }
    if (code == FourCC("HJum")) {
        if (IsPlaybackRunning()) {
            ShowAlert("Revert is not allowed during playback!");
            return true;
        }
        const int32 id = selected();
        if (id < 0)
            return true;
        // The callback runs before InstallHistoryVersion returns, so id, captured by reference, is
        // still alive.
        InstallHistoryVersion([&](Song* song) { return history.GoToVersion(id, song); },
                              "Revert: Invalid Composition File!");
        RefreshHistoryList();
        return true;
    }
    if (code == FourCC("HRem")) {
        const int32 id = selected();
        // The version the composition shows stays.
        if (id >= 0 && id != history.CurrentVersionId()) {
            history.DeleteVersion(id);
            RefreshHistoryList();
        }
        return true;
    }
    if (code == FourCC("HReE")) {
        const int32 id = selected();
        if (id < 0)
            return true;
        // True: the user declined.
        const bool declined =
            UIWindow::AskOkCancel(mWindow, "Confirm Deletion From History",
                                  "All earlier versions will be removed!\n\nThis will make the "
                                  "current selection\nthe new root version. Proceed?");
        SetCursorShape(kCursorArrow);
        if (declined)
            return true;
        // A result other than 0 means the history refused and the list needs no rebuild. The
        // refusal guards the current version, which would be lost if it did not descend from the
        // new root.
        if (history.DeleteVersionsBefore(id) != 0) {
            PostAlert("Deletion Error In History", "The current version should be under the new root.\n"
                                                   "Otherwise the current version would be deleted too.");
            return true;
        }
        RefreshHistoryList();
        return true;
    }
    if (code == FourCC("HReL")) {
        const int32 id = selected();
        if (id < 0)
            return true;
        // Negated because AskOkCancel answers true when the user declines.
        if (!UIWindow::AskOkCancel(mWindow, "Confirm Deletion From History",
                                   "All later versions will be removed\nin the current branch.\nNo other "
                                   "branches are affected. Proceed?")) {
            history.DeleteVersionsAfter(id, 0);
            RefreshHistoryList();
        }
        return true;
    }
    if (code == FourCC("Hupd")) {
        RefreshHistoryList();
        return true;
    }
    if (code == FourCC("HShL")) {
        int32 state = 0;
        // A message without the field leaves state at 0 and so shows the whole tree again.
        message->FindInt32("state", &state);
        historyLeavesOnly = state != 0;
        RefreshHistoryList();
        return true;
    }
    return false;
}

// Rebuilds the list from scratch. Rows are deleted on the way, so the selection is carried over by
// version id and not by item, and the current version is scrolled into view at the end.
void VARNEditor::RefreshHistoryList() {
    History& history = TheHistory();
    if (mHistoryList == nullptr || mWindow == nullptr)
        return;
    // A press still running inside a row (the double click that asked for a revert) would find its row
    // deleted: the list is rebuilt once the press is over.
    if (!mWindow->MouseWorkerIdle()) {
        mWindow->PostWhat(FourCC("Hupd"));
        return;
    }
    int32 width = 0, height = 0;
    // A sample stamp is measured to place the note column: if it is 110 wide, the notes start at
    // 130.
    CxFontEngine::Instance()->StringWidth("2017-00-00 00:00:00", &width, &height, nullptr);
    const float column = float(width + 20);
    int32 current = -1;
    int32 selectedId = -1;
    bool canUndo = false, canRedo = false, hasLater = false, hasEarlier = false;
    // Views first, then the song, the same order as HandleDropCommand; the reverse could deadlock
    // with it. If the views cannot be locked, the list stays and the defaults above switch all six
    // buttons off.
    if (mWindow->LockViews()) {
        // Versions are added under the song lock, from whichever thread records a step: read them under it.
        Song* held = LockCurrentSong();
        current = history.CurrentVersionId();
        if (UIListItem* item = mHistoryList->SelectedItem(0))
            selectedId = int32(reinterpret_cast<intptr_t>(item->Data()));
        if (history.IndexOfVersion(selectedId) < 0)
            selectedId = -1;
        // Drawing and updating stay off while rows are removed and added. Both are switched on
        // again below, so no return may be put in between.
        mWindow->EnableDrawing(false);
        mHistoryList->SetAutoUpdate(false);
        mHistoryList->RemoveAllItems();
        UIListItem* currentItem = nullptr;
        // The current version's note stands out in bold; the rows take their own reference.
        CxFont* bold = CxFontEngine::Instance()->DefaultBoldFont();
        for (int32 n = 0; n < history.CountVersions(); ++n) {
            uint8 year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
            std::string note;
            int32 id = 0, base = 0;
            if (history.GetVersionInfo(n, &year, &month, &day, &hour, &minute, &second, &note, &id, &base) !=
                0)
                continue;
            // In the leaves view a version that has a successor is left out, which keeps just the
            // ends of the branches.
            if (historyLeavesOnly && history.NextVersion(id) >= 0)
                continue;
            char text[64];
            // The year is kept as an offset from 1900, so 117 is printed as 2017. The mark after
            // the time points out the current version.
            std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d%s", year + 1900, month, day,
                          hour, minute, second, id == current ? " >" : "");
            auto* item = new UITextListItem(text, nullptr);
            const char* shown = note.c_str();
            // A leading asterisk in the note is not shown: "*Edit" appears as "Edit".
            if (shown[0] == '*')
                ++shown;
            item->SetSecondaryText(column, shown, id == current ? bold : nullptr);
            // The id itself is stored in the pointer, not an address, so there is nothing to free
            // and IndexOfData can find a parent by its id.
            item->SetData(reinterpret_cast<void*>(intptr_t(id)));
            UIListItem* parent = nullptr;
            if (historyLeavesOnly) {
                item->SetTextColors(kLeafColor, kLeafColor);
            } else if (base != 0) {
                // A parent is found only if its row was added earlier in this loop. A base that is
                // not in the list gives a null parent, and the row goes in without one.
                const int32 at = mHistoryList->IndexOfData(reinterpret_cast<void*>(intptr_t(base)));
                parent = at >= 0 ? mHistoryList->ItemAt(at) : nullptr;
            }
            mHistoryList->AddItem(item, -1, parent);
            if (id == selectedId)
                item->Select();
            if (id == current)
                currentItem = item;
        }
        if (bold != nullptr)
            bold->Release();
        mHistoryList->SetAutoUpdate(true);
        // The branches are opened before the scroll below, so the current version's row is not
        // hidden under a closed parent.
        mHistoryList->ExpandAll();
        mWindow->EnableDrawing(true);
        if (currentItem != nullptr)
            mHistoryList->ScrollToItem(currentItem);
        canUndo = history.PreviousVersion(current) >= 0;
        canRedo = history.NextVersion(current) >= 0;
        hasLater = selectedId >= 0 && history.NextVersion(selectedId) >= 0;
        hasEarlier = selectedId >= 0 && history.PreviousVersion(selectedId) >= 0;
        if (held != nullptr)
            UnlockSong(held);
        mWindow->UnlockViews();
    }
    const auto enable = [&](int32 button, bool on) {
        if (mHistoryButtons[button] != nullptr)
            mHistoryButtons[button]->SetEnabled(on);
    };
    enable(kUndoButton, canUndo);
    enable(kRedoButton, canRedo);
    enable(kRevertButton, selectedId >= 0);
    // The current version cannot be removed; the 'HRem' command makes the same test for itself.
    enable(kRemoveButton, selectedId >= 0 && selectedId != current);
    enable(kLaterButton, hasLater);
    enable(kEarlierButton, hasEarlier);
}

void VARNEditor::HistoryTabShown(UITabView*, int32, uint32 code) {
    if (code != UITabView::kCodeSelected)
        return;
    // The tab shows under the view lock: the list is rebuilt on the looper.
    if (VARNEditor* editor = Instance(); editor != nullptr && editor->mWindow != nullptr)
        editor->mWindow->PostWhat(FourCC("Hupd"));
}

// Brings the four buttons that depend on the selected row up to date. Undo and redo hang on the
// current version, not on the selection, and are left alone.
void VARNEditor::HistoryListNotify(UIListView* list, int32 event, int32) {
    VARNEditor* editor = Instance();
    if (editor == nullptr || list == nullptr)
        return;
    History& history = TheHistory();
    UIListItem* item = list->SelectedItem(0);
    const int32 id = item != nullptr ? int32(reinterpret_cast<intptr_t>(item->Data())) : -1;
    const bool has = id >= 0 && history.IndexOfVersion(id) >= 0;
    const auto enable = [&](int32 button, bool on) {
        if (editor->mHistoryButtons[button] != nullptr)
            editor->mHistoryButtons[button]->SetEnabled(on);
    };
    enable(kRevertButton, has);
    enable(kRemoveButton, has && id != history.CurrentVersionId());
    enable(kLaterButton, has && history.NextVersion(id) >= 0);
    enable(kEarlierButton, has && history.PreviousVersion(id) >= 0);
    // A double click on a row asks for the revert by message. Done here, it would rebuild the list
    // and delete the row whose press is still running.
    if (has && event == UIListView::kEventInvoked && editor->mWindow != nullptr)
        editor->mWindow->PostWhat(FourCC("HJum"));
}
