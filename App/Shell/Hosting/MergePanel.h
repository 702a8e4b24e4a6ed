#pragma once
// MergePanel: "Merge Compositions", the panel that appends another composition file to the open one. It
// owns the loaded composition and one mapping entry per loaded track (a new track, or an existing track
// to pour it into) until Cancel or "Merge!" closes it; the merge, its "SongStructureChanged" event and
// the history step "Composition merged" happen only when something was merged. One panel at a time: a
// second request brings the open one forward.

#include "App/Inspectors/UIInspector.h"
#include "BaseClasses/Song/Song.h"

#include <memory>
#include <vector>

class UIControl;
class UIPopupField;
class ShellServices;

class MergePanel : public UIInspector {
public:
    static constexpr uint32 kCancel = FourCC("MgCa");
    static constexpr uint32 kMerge = FourCC("Mrg!");
    // A row's choice: "row" and "target" (-1 a new track).
    static constexpr uint32 kMapping = FourCC("MgMp");
    static constexpr const char* kInsertedAt = "The opened composition will be inserted at %s";

    // Loads the file and opens the panel over the editor's window; a file that cannot be loaded shows
    // "File open error." and opens nothing. With a panel open already, that one comes forward instead.
    static MergePanel* Open(ShellServices* editor, const char* path);
    // The open panel, or null.
    static MergePanel* Current();
    // Brings the open panel forward; false when none is open.
    static bool BringForward();

    ~MergePanel() override;
    int32 MessageReceived(CxMessage* message) override;

    const std::vector<Song::MergeTarget>& Mapping() const { return mMapping; }
    UIPopupField* MappingPopup(int32 row) const;
    UIControl* MergeButton() const { return mMergeButton; }
    UIControl* CancelButton() const { return mCancelButton; }
    const char* InsertionText() const { return mInsertionText.c_str(); }

private:
    MergePanel(Context* parent, ShellServices* editor, std::unique_ptr<Song> loaded);
    UIView* BuildContent(Song* current);
    UIView* MappingRow(Track* loaded, Song* current, int32 row);
    // The merge on the current composition; false when nothing was merged.
    bool Merge();

    ShellServices* mEditor;
    std::unique_ptr<Song> mLoaded;
    std::vector<Song::MergeTarget> mMapping;
    std::vector<UIPopupField*> mPopups;
    UIControl* mMergeButton = nullptr;
    UIControl* mCancelButton = nullptr;
    std::string mInsertionText;
    bool mAnswered = false;
};
