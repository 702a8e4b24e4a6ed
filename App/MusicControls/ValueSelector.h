#pragma once
// ValueSelector: a compact control showing one entry of a fixed list of named values. The arrows at its
// right end (auto-repeating while held) and the wheel step through the list, a click opens the list as a
// menu, a double click types a value. Every change the user makes is reported to the callbacks. An entry
// named "--" is a separator and one starting with "--" a heading: the arrows and the wheel skip both.

#include "App/Generation/SpinArrows.h"
#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIControl.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class UIMenu;

class ValueSelector : public UIControl {
public:
    // Show and use the arrows.
    static constexpr uint32 kArrows = 0x4;
    // A left single click opens the menu.
    static constexpr uint32 kLeftClickMenu = 0x8;
    // A click with any other button opens the menu.
    static constexpr uint32 kOtherClickMenu = 0x10;
    // A left double click types a value.
    static constexpr uint32 kDoubleClickTypes = 0x20;
    // The arrows and the wheel step backwards (the upper arrow toward the list's start).
    static constexpr uint32 kBackwards = 0x40;
    static constexpr int32 kNoArrow = kSpinNoArrow;
    static constexpr int32 kUpperArrow = kSpinUpperArrow;
    static constexpr int32 kLowerArrow = kSpinLowerArrow;
    // How long a wheel step shows its arrow pressed, in microseconds.
    static constexpr uint32 kWheelArrowTime = kSpinWheelArrowTime;
    static constexpr int32 kMaxNameLength = 250;
    static constexpr const char* kInvalid = "<Invalid>";

    using Callback = std::function<void(ValueSelector*)>;

    explicit ValueSelector(uint32 flags);
    ~ValueSelector() override;

    void AddEntry(int32 value, const char* name);
    // Shows the value (the first entry of it, else "<Invalid>") without calling the callbacks.
    virtual void Select(int32 value);
    // Position -1 appends.
    void AddCallback(Callback callback, int32 position = -1);
    void Notify();
    int32 Value() const { return mValue; }
    const char* ShownName() const;
    int32 CountEntries() const { return int32(mEntries.size()); }

    // One step the upper arrow's way (up) or the other, as the arrows and the wheel take it; false when
    // the value names no entry or no further entry lies that way.
    virtual bool Step(bool up);
    // The index of the entry the menu chose; the callbacks are called also for the entry shown.
    void ChooseFromMenu(int32 index);
    // The menu as it opens now: separators, headings disabled, the shown value's entry checked.
    void BuildMenu();
    UIMenu* Menu() const { return mMenu.get(); }
    // A typed text: read as a decimal number cut toward zero; empty text changes nothing.
    virtual void TypedText(const CxString& text);

    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;
    bool MouseUp(CxPoint point) override;
    void MouseWheel(CxPoint point, float delta, uint32 modifiers) override;
    int32 ArrowState() const { return mArrowState.load(); }
    CxRect FaceRect() const;
    int32 ArrowAt(CxPoint point) const;

    uint32 flags;

protected:
    // The preferred width is set again from the longest entry when the value is next shown.
    void MeasureAgain() { mSized = false; }
    void SetValueOnly(int32 value) { mValue = value; }
    void SizeOnce();

private:
    struct Entry {
        CxString name;
        int32 value = 0;
    };
    static bool Skipped(const Entry& entry);
    int32 IndexOfValue(int32 value) const;
    void SetArrowState(int32 state);
    void StartTyping();

    std::vector<Entry> mEntries;
    std::vector<Callback> mCallbacks;
    std::unique_ptr<UIMenu> mMenu;
    int32 mValue = 0;
    int32 mLastMenuIndex = 0;
    bool mSized = false;
    std::atomic<int32> mArrowState{kNoArrow};
    // Wheel steps so far; a deadline clears the arrow only when no later step came.
    std::atomic<uint32> mWheelSerial{0};
};
