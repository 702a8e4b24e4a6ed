#pragma once
// The colour control: a swatch that, pressed, opens a panel of hue, saturation, brightness and (when
// allowed) transparency sliders. In plain mode it edits a colour of its own; in role mode it edits one
// role of a colour manager, and beside the swatch a source field ("Custom:" or "Same As '...'" another
// role) and a transformation field (lighten, darken, opacity ... of the source) let the role follow
// another one.
//
// Only one slider panel is open at a time; it edits the picker that opened it and lets go of it when the
// picker goes first.

#include "CORVEX/UtilityKit/CxColor.h"
#include "Duolith/Views/UIView.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class ColorManager;
class UIMenu;
class UIMenuItem;
class UIPopupField;
class UILayer;

class ColorPicker : public UIView {
public:
    // Operations of a role reference's modifier (bits 8-11), as the colour manager applies them.
    static constexpr uint32 kLighten = 1;
    static constexpr uint32 kDarken = 2;
    static constexpr uint32 kOpacity = 3;
    static constexpr uint32 kSaturate = 4;
    static constexpr uint32 kDesaturate = 5;
    static constexpr uint32 kBlackOrWhite = 8;
    static constexpr uint32 kHue = 11;
    static constexpr uint32 kBlackOrWhiteAmount = 140;

    // manager null: a plain-mode picker. The caption (null: none) labels the source field, its face
    // beginning at the divider.
    ColorPicker(ColorManager* manager, float swatchWidth, float swatchHeight, bool allowTransparency,
                bool withPopups, bool rowLayout, const char* caption, float divider);
    ~ColorPicker() override;

    // Plain mode with the colour.
    void SetColor(uint32 color);
    // The colour in plain mode, the role id in role mode.
    uint32 GetColor() const { return mValue.load(std::memory_order_relaxed); }
    // Role mode on the role: its source and transformation fields are rebuilt from the manager. Owners
    // call it again with the same role after the scheme changed.
    void SetColorRole(uint32 role);
    bool InRoleMode() const { return mRoleMode; }
    bool AllowsTransparency() const { return mAllowTransparency; }
    void SetSwatchSize(float width, float height);
    // The swatch in window coordinates.
    CxRect SwatchRect() const;
    UIPopupField* SourceField() const { return mSource; }
    UIPopupField* TransformationField() const { return mTransformation; }

    // The slider panel's new HSV word: the role (or the plain colour) takes it, the fields say "Custom",
    // the change function is told and the window repaints.
    void TakeHsv(uint32 hsv);

    // Fixed saturation and brightness (hue-only panels): set directly by owners.
    bool fixedSaturationAndBrightness = false;
    uint32 fixedSaturation = 128;
    uint32 fixedBrightness = 128;
    // Told after every colour set through the slider panel.
    std::function<void(ColorPicker*)> changeFunction;

    void Draw(CxBufferWindow& target, CxRect area) override;
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;

    // A transformation's percentage and the reference amount that stands for it, both ways.
    static uint32 AmountOfPercentage(int32 percent);
    static int32 PercentageOfAmount(uint32 amount);
    // The open slider panel's layer, or null.
    static UILayer* OpenPanel();

private:
    void SourceChosen(UIMenuItem* item);
    void TransformationChosen(UIMenuItem* item);
    // The fields' menus are filled as they open (a hundred rows of a settings page would otherwise hold
    // some twenty megabytes of items nobody opens). What they list and mark is kept meanwhile as a menu
    // built at once would hold it: the sources as the role was set, the marks as then or as last chosen.
    void SetTransformationReference(uint32 reference);
    void FillSourceMenu(UIMenu* menu);
    void FillTransformationMenu(UIMenu* menu);
    void OpenSliderPanel();
    void SetHsvLocked(uint32 hsv);

    ColorManager* mManager;
    bool mRoleMode = false;
    bool mAllowTransparency;
    bool mRowLayout;
    bool mWithPopups;
    // Atomic for owners that read it outside the view lock; written under it.
    std::atomic<uint32> mValue{0};
    float mSwatchWidth;
    float mSwatchHeight;
    UIPopupField* mSource = nullptr;
    UIPopupField* mTransformation = nullptr;
    // Guards what the menus are filled from: set on the window's side, read as a menu opens.
    std::mutex mMenuLock;
    // The roles the source menu offers after "Custom:", in the manager's order.
    std::vector<uint32> mSourceRoles;
    // The token of the marked source (0 for "Custom:"); no role's token has bits in the low half.
    static constexpr uint32 kNoSourceMarked = 0xFFFFFFFFu;
    uint32 mSourceMarked = kNoSourceMarked;
    // The marked entry of the transformation menu, counted over its entries without separators; -1: none.
    int32 mTransformationMarked = -1;
};
