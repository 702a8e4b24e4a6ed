#pragma once
// StructureInspector: the "Structure" page, a tree list of the composition (the composition, its parts,
// their lines) on which the user picks what the song editor shows and onto which scales are dropped to
// apply them to a part, a line or the whole composition. StructureListRow is one row: the fragment's
// start, name, length and (for lines) first chords, and below them what the fragment sets itself (scale,
// tempo, signature).

#include "App/Inspectors/UIInspector.h"
#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Widgets/UITextListItem.h"

#include <functional>
#include <memory>

class ColorPicker;
class CxBufferWindow;
class CxTextLayout;
class Song;
class Track;
class SongFragment;
class UILayer;
class UIListView;
class UIPopupField;
class UIView;

class StructureListRow : public UITextListItem {
public:
    // Lines list at most this many chords.
    static constexpr int32 kChordsListed = 10;
    // Length formats: none below 0, beats, bars and beats, then time; position formats likewise.
    static constexpr int32 kLengthBeats = 0;
    static constexpr int32 kLengthBars = 1;
    static constexpr int32 kLastFormat = 6;

    StructureListRow(SongFragment* fragment, int32 positionFormat, int32 lengthFormat);
    ~StructureListRow() override;

    SongFragment* Fragment() const { return mFragment; }
    // With its second line the row leaves two pixels between the lines where a plain row overlaps them
    // by four.
    void UpdatePreferredSize() override;

    // The first line: the name, then the length in the format and, for a line, its first chords.
    static CxString NameText(SongFragment* fragment, int32 lengthFormat);
    // The second line: the scale, tempo and signature the fragment sets itself, joined by ", "; empty
    // when it sets none.
    static CxString InfoText(SongFragment* fragment);
    // The fragment's start in the position format.
    static CxString StartText(SongFragment* fragment, int32 positionFormat);
    // The width a start takes in the system font: in a clock format (2 and above) or in beats.
    static float StartColumnWidth(bool clock);
    // The start shown in the row's first column, before the outline's indent.
    const char* StartShown() const;

    // Parts and lines show their colour in a swatch before their name; null for the composition.
    ColorPicker* Swatch() const { return mSwatch; }
    void Draw(CxBufferWindow& target, CxRect area) override;
    // The swatch's colour becomes the fragment's; a part's lines follow it again. Then the hook runs.
    void ColorChanged();
    std::function<void()> colourChanged;

private:
    SongFragment* mFragment;
    ColorPicker* mSwatch = nullptr;
    std::unique_ptr<CxTextLayout> mStart;
    float mStartColumn = 0;
    // In beats and bars the starts line up at their right ends; a time starts at the column's left.
    bool mStartRightAligned = true;
};

// What the page asks of the main window.
struct StructureHost {
    std::function<UIWindow*()> mainWindow;
    std::function<Song*()> lockSong;
    std::function<void(Song*)> unlockSong;
    std::function<void(const char* text)> addHistoryStep;
    std::function<void()> songEditorChanged;
    // Whether the "Master Track" page is open, and the request that opens it on a fragment.
    std::function<bool()> masterTrackShown;
    std::function<void(SongFragment* fragment, UIWindow* window, CxPoint point)> openMasterTrack;
    // The track the "Track" page shows (null: none), a phrase drop's target; the message panel that says
    // a drop needs one; the song editor told that a track's phrases changed.
    std::function<Track*()> shownTrack;
    std::function<void(const char* text)> message;
    std::function<void()> trackContentsChanged;
    // The fragment the song editor shows (null: none known).
    std::function<SongFragment*()> currentFragment;
};

class StructureInspector : public UIInspector {
public:
    static constexpr const char* kContextName = "Structure";
    static constexpr int32 kOpenKind = 25;
    static constexpr uint32 kOpen = FourCC("open");
    static constexpr uint32 kEvent = FourCC("Evnt");
    static constexpr uint32 kDropScale = FourCC("DRsc");
    // Posted by a row whose swatch set a new colour.
    static constexpr uint32 kColourChanged = FourCC("SPco");
    // Posted by a row drag that moved a part or line.
    static constexpr uint32 kMoved = FourCC("SPmv");
    // A chord progression ("chordprogression") and a phrase ("phrase", "delete_phrase") dropped on a row.
    static constexpr uint32 kDropProgression = FourCC("DRpr");
    static constexpr uint32 kDropPhrase = FourCC("DRph");
    static constexpr const char* kNoTrackForPhrase = "Select a track first to fill with the phrase!";
    // The header's format choices, with "format".
    static constexpr uint32 kStartFormat = FourCC("StFm");
    static constexpr uint32 kLengthFormat = FourCC("LnFm");
    // Row commands, with the row's fragment as "fragment".
    static constexpr uint32 kAddAfter = FourCC("AddA");
    static constexpr uint32 kAddBefore = FourCC("AddB");
    static constexpr uint32 kDuplicate = FourCC("Dupl");
    static constexpr uint32 kRepeat = FourCC("Repe");
    static constexpr uint32 kDelete = FourCC("Dele");

    StructureInspector(Context* parent, StructureHost host);
    ~StructureInspector() override;

    int32 MessageReceived(CxMessage* message) override;
    // The row tools close while the window that shows them is still there.
    void ReleasePanel() override;
    // Shows the song's structure again, keeping the rows' expanded state in the fragments.
    void RebuildList(const SongFragment* shown = nullptr);

    UIListView* List() const { return mList; }
    UIPopupField* StartPopup() const { return mStartPopup; }
    UIView* HeaderSpacer() const { return mHeaderSpacer; }
    UIPopupField* LengthPopup() const { return mLengthPopup; }
    // "show_timecode" and "show_length", held within their tables whatever the settings stored.
    int32 PositionFormat() const { return mPositionFormat; }
    int32 LengthFormat() const { return mLengthFormat; }
    static int32 ClampFormat(int32 format, int32 lowest);
    // The list's events: a double click makes the row's fragment the active view; a selection marks the
    // row's fragment alone selected and shows it in the "Master Track" page when that is open; a context
    // press opens that page.
    void ListNotification(int32 event, int32 index);
    // A copy of the part or line (chords and lines, a free name, a colour of its own) before or after it
    // with time opened for it on the tracks, or with the phrases in it duplicated too; a repetition of
    // it after it whose phrases are ghosts of its own; or the part or line taken out with its time. One
    // history step each.
    void RowCommand(uint32 code, SongFragment* fragment);
    // The small panel of the selected part or line's commands, at the row's right end; its layer, or null
    // for the composition row. RemoveRowTools closes it.
    UILayer* CreateRowTools(UIListItem* row);
    // The list's reorder hook: moves the row's part or line in the composition to where it was dropped
    // (before the row at the index; below the last row for a negative one) and rebuilds the list later.
    // Always false: the list never moves the row itself.
    bool RowMoved(UIListItem* row, int32 targetIndex);
    void RemoveRowTools(UILayer* layer);
    // A drop on the list, handed to the page's looper with copies of what it points at.
    void TakeDrop(const CxMessage& dropped);

private:
    void CloseRowTools();
    bool ActiveViewCommand(uint32 code);
    void AddRows(SongFragment* fragment, UIListItem* parentRow);
    // The row's fragment under a drop point, still in the current song; null when none.
    SongFragment* DropTarget(CxMessage* message);
    void DropScale(CxMessage* message);
    // The progression laid over the row's part or line (every part for the composition), one step.
    void DropProgression(CxMessage* message);
    // The row's whole range filled with the phrase on the "Track" page's track, one step.
    void DropPhrase(CxMessage* message);
    // The main window's views and the song locked around an edit of a fragment still in the song.
    bool EditFragment(SongFragment* fragment, const std::function<bool(Song* song)>& edit);
    // Where the fragment goes for a drop before the row at the index: its new parent, and the sibling it
    // goes before (null: appended) or after; false when the drop is refused.
    bool MoveTarget(SongFragment* fragment, int32 targetIndex, SongFragment* root, SongFragment** parent,
                    SongFragment** before, SongFragment** after) const;
    SongFragment* AddCopy(Song* song, SongFragment* fragment, uint32 code);
    bool DeleteRow(Song* song, SongFragment* fragment);
    // The fragment of the row that takes the fragment's row's place once its rows are gone; null when
    // none would be left.
    SongFragment* RowAfterRemoval(SongFragment* fragment) const;
    void Step(const char* text);

    UIView* BuildPage();
    void MarkFormats();
    // Keeps "(Length)" over the names: the spacer before it is as wide as the starts.
    void SizeHeaderSpacer();

    StructureHost mHost;
    UIListView* mList = nullptr;
    UIPopupField* mStartPopup = nullptr;
    UIPopupField* mLengthPopup = nullptr;
    UIView* mHeaderSpacer = nullptr;
    SongFragment* mToSelect = nullptr;
    // The song editor's shown fragment while the rows are built; compared, never read.
    const SongFragment* mCurrent = nullptr;
    UIListItem* mRowToSelect = nullptr;
    // The next rebuild selects that row with its tools, scrolled into view (a row command's row).
    bool mToolsForSelection = false;
    int32 mPositionFormat = 1;
    int32 mLengthFormat = 1;
};
