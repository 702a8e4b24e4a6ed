#pragma once
// The "Timeline" page's commands: it keeps the timeline's display options and carries out the commands
// that edit time rather than single phrases (the 'time' shortcuts and the page's buttons): remove, cut,
// copy, paste and duplicate the region, split phrases, add beats and bars, move the playhead and the
// region. TimelinePanel adds the page's sections.
//
// The range edits run inside one frame: the main window's view lock, then the song taken without
// waiting for another thread's hold (LockCurrentSong). An edit that could not run changes nothing,
// raises no event and records no undo step.

#include "App/Inspectors/UIInspector.h"
#include "App/Shell/Services/InspectorOptions.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>

class CxMessage;
class Song;
class ShellServices;

class TimelineCommands : public UIInspector {
public:
    TimelineCommands(Context* parent, ShellServices* editor);
    ~TimelineCommands() override;

    int32 MessageReceived(CxMessage* message) override;
    // True when the code is one of the commands (handled, or skipped for want of a region or song).
    bool Handle(uint32 code);

    // The Insert row: 'InsX' adds its count of beats or bars at the playhead. The row's count slider
    // sends "count" with 'InsX' (or 'Icnt'); 'beat' and 'bars' choose the unit. Until a count has come,
    // the row has never been shown and 'InsX' does nothing.
    static constexpr uint32 kInsertCounted = FourCC("InsX");
    static constexpr uint32 kInsertCount = FourCC("Icnt");
    static constexpr uint32 kInsertBeats = FourCC("beat");
    static constexpr uint32 kInsertBars = FourCC("bars");
    int32 InsertCount() const { return mInsertCount; }
    int32 InsertUnit() const { return mInsertUnit; }

    // Read from the page's preferences when it is built, written back when it goes.
    TimelineOptions options;

protected:
    // The edit frame; true when the edit ran.
    bool RunEdit(const std::function<void(Song*)>& edit);
    bool Region(int32* start, int32* end) const;
    void SetRegion(int32 start, int32 end, bool enabled);
    int32 Playhead() const;
    void MovePlayhead(int32 tick);
    void Raise(const char* event, bool self);
    void Record(const char* text);
    void RemoveRegion();
    void CutRegion();
    void CopyRegion();
    void Paste(bool overwrite);
    void DuplicateRegion();
    void Split(uint32 code);
    void AddTime(bool bar);
    void AddCountedTime();
    bool HandleInsertRow(CxMessage* message);
    void MovePlayheadBy(bool bar, bool right);
    void MoveRegion(bool both, bool right);

    ShellServices* mEditor;
    bool mInsertRowShown = false;
    int32 mInsertCount = 1;
    int32 mInsertUnit = 0;
};
