/*
 * Shows one colour as a swatch and lets it be edited, either as a plain colour or as a colour role
 * held by the manager. A role can follow another role with one transformation: the source and
 * transformation fields write that as a packed reference, and drawing resolves it again each time.
 * A press on the swatch opens a panel of sliders that share one packed HSV word in a single
 * record, through which they reach the picker. Three locks divide the work: the view lock for what
 * drawing reads, the menu lock for the marks and the record's own lock.
 */
#include "App/MusicControls/ColorPicker.h"

#include "App/MusicControls/SliderControl.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Colors/ColorArithmetic.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Widgets/UICalloutView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr uint32 kSourceCode = FourCC("colr");
// Identifies the "No Change" entry, which is marked when the reference has no transformation.
constexpr uint32 kNoChangeCode = FourCC("none");
constexpr uint32 kPanelLayerFlags = UILayer::kFlagUpperBand | UILayer::kFlagRaisedOnPress |
                                    UILayer::kFlagCloseOnPressOutside | UILayer::kFlagModal;
// Splits a role reference: the upper 16 bits name the source role, the next byte is the operation
// and the lowest byte its amount.
constexpr uint32 kRoleMask = 0xFFFF0000u;
constexpr float kSourceFaceWidth = 240;

// Entries of one group share code and operation and differ in percent; the two in the first group
// have codes of their own. The table's rows have room for ten, and shorter groups are filled up
// with null labels, which is where the loops stop.
struct Transformation {
    const char* label;
    uint32 code;
    uint32 operation;
    int32 percent;
};

// The groups of the transformation menu, each followed by a separator but the last.
constexpr Transformation kTransformations[][10] = {
    {{"No Change", kNoChangeCode, 0, 0},
     {"Auto Black Or White", FourCC("blac"), ColorPicker::kBlackOrWhite, 0}},
    {{"Lighten By 10%", FourCC("brig"), ColorPicker::kLighten, 10},
     {"Lighten By 20%", FourCC("brig"), ColorPicker::kLighten, 20},
     {"Lighten By 30%", FourCC("brig"), ColorPicker::kLighten, 30},
     {"Lighten By 40%", FourCC("brig"), ColorPicker::kLighten, 40},
     {"Lighten By 50%", FourCC("brig"), ColorPicker::kLighten, 50}},
    {{"Darken By 10%", FourCC("dark"), ColorPicker::kDarken, 10},
     {"Darken By 20%", FourCC("dark"), ColorPicker::kDarken, 20},
     {"Darken By 30%", FourCC("dark"), ColorPicker::kDarken, 30},
     {"Darken By 40%", FourCC("dark"), ColorPicker::kDarken, 40},
     {"Darken By 50%", FourCC("dark"), ColorPicker::kDarken, 50}},
    {{"Saturate By 10%", FourCC("satu"), ColorPicker::kSaturate, 10},
     {"Saturate By 20%", FourCC("satu"), ColorPicker::kSaturate, 20},
     {"Saturate By 30%", FourCC("satu"), ColorPicker::kSaturate, 30},
     {"Saturate By 40%", FourCC("satu"), ColorPicker::kSaturate, 40},
     {"Saturate By 50%", FourCC("satu"), ColorPicker::kSaturate, 50}},
    {{"Desaturate By 10%", FourCC("desa"), ColorPicker::kDesaturate, 10},
     {"Desaturate By 20%", FourCC("desa"), ColorPicker::kDesaturate, 20},
     {"Desaturate By 30%", FourCC("desa"), ColorPicker::kDesaturate, 30},
     {"Desaturate By 40%", FourCC("desa"), ColorPicker::kDesaturate, 40},
     {"Desaturate By 50%", FourCC("desa"), ColorPicker::kDesaturate, 50}},
    {{"Set Opacity To 50%", FourCC("alfa"), ColorPicker::kOpacity, 50},
     {"Set Opacity To 60%", FourCC("alfa"), ColorPicker::kOpacity, 60},
     {"Set Opacity To 70%", FourCC("alfa"), ColorPicker::kOpacity, 70},
     {"Set Opacity To 80%", FourCC("alfa"), ColorPicker::kOpacity, 80},
     {"Set Opacity To 90%", FourCC("alfa"), ColorPicker::kOpacity, 90},
     {"Set Opacity To 100%", FourCC("alfa"), ColorPicker::kOpacity, 100}},
    {{"Change Hue By -50%", FourCC("hue "), ColorPicker::kHue, -50},
     {"Change Hue By -40%", FourCC("hue "), ColorPicker::kHue, -40},
     {"Change Hue By -30%", FourCC("hue "), ColorPicker::kHue, -30},
     {"Change Hue By -20%", FourCC("hue "), ColorPicker::kHue, -20},
     {"Change Hue By -10%", FourCC("hue "), ColorPicker::kHue, -10},
     {"Change Hue By 10%", FourCC("hue "), ColorPicker::kHue, 10},
     {"Change Hue By 20%", FourCC("hue "), ColorPicker::kHue, 20},
     {"Change Hue By 30%", FourCC("hue "), ColorPicker::kHue, 30},
     {"Change Hue By 40%", FourCC("hue "), ColorPicker::kHue, 40},
     {"Change Hue By 50%", FourCC("hue "), ColorPicker::kHue, 50}},
};

// The one slider panel: the word it edits and the picker it edits it for. A picker that goes while its
// panel is open clears the picker, so the sliders never reach it.
struct SliderPanelRecord {
    // Guards the fields below. It may be taken while the view lock is held, so it must not be held
    // while waiting for the view lock.
    std::mutex lock;
    // Packed one byte per part: transparency in the top byte, then hue, saturation and brightness.
    // The sliders each replace their own byte.
    uint32 hsv = 0;
    ColorPicker* picker = nullptr;
    UILayer* layer = nullptr;
    UIView* view = nullptr;
};

// A function-local static is built on first use, so all pickers share the same record.
SliderPanelRecord& Panel() {
    static SliderPanelRecord record;
    return record;
}

// The panel forgets itself when it goes, also with a window that deletes its layers unclosed.
class SliderPanelView : public UICalloutView {
public:
    using UICalloutView::UICalloutView;
    ~SliderPanelView() override {
        SliderPanelRecord& record = Panel();
        std::lock_guard guard(record.lock);
        // The comparison keeps a panel that goes late from wiping the record of a newer one.
        if (record.view == this) {
            record.view = nullptr;
            record.layer = nullptr;
            record.picker = nullptr;
        }
    }
};

struct SliderSpec {
    const char* name;
    const char* label;
    const char* help;
    // The bit position of the slider's byte in the packed word: in 0xFF802040, shift 16 reads hue
    // 0x80 and shift 8 saturation 0x20.
    int32 shift;
};

constexpr SliderSpec kHueSlider = {"UIPREFButnHue", "Hue", "Set hue", 16};
constexpr SliderSpec kSaturationSlider = {"UIPREFButnSat", "Saturation", "Set saturation", 8};
constexpr SliderSpec kBrightnessSlider = {"UIPREFButnBri", "Brightness", "Set brightness", 0};
constexpr SliderSpec kTransparencySlider = {"UIPREFButnAlp", "Transparency", "Set transparency", 24};

SliderControl* PanelSlider(const SliderSpec& spec, uint32 hsv) {
    auto* slider = new SliderControl(CxRect(0, 0, 256, 20), spec.name, spec.label, "%.0f", 0, 255, "0",
                                     nullptr, "255", nullptr, 0);
    slider->SetHelpText(spec.help);
    // Set silently, so that opening the panel does not report a change and rewrite the colour.
    slider->SetValue(float((hsv >> spec.shift) & 0xFF), SliderControl::kSilent);
    const int32 shift = spec.shift;
    // The callback captures the shift and not the picker; it asks the record for the picker on
    // every move, since the picker may have gone while the panel stayed open.
    slider->SetCallback([shift](SliderControl* control, int32) {
        SliderPanelRecord& record = Panel();
        ColorPicker* picker = nullptr;
        uint32 word = 0;
        {
            std::lock_guard guard(record.lock);
            const uint32 byte = uint32(std::clamp(int32(control->RawValue()), 0, 255));
            // Replaces one byte and keeps the rest, so the sliders don't undo each other: with
            // shift 8 and byte 0x60, 0xFF802040 becomes 0xFF806040.
            record.hsv = (record.hsv & ~(0xFFu << shift)) | (byte << shift);
            picker = record.picker;
            word = record.hsv;
        }
        // Called after the record's lock is released. TakeHsv waits for the view lock, while
        // OpenSliderPanel takes the view lock first and the record's second; holding the record
        // here could deadlock the two.
        if (picker != nullptr)
            picker->TakeHsv(word);
    });
    return slider;
}

// The hook's last argument must be the picker it was installed with. Returning true reports the
// press as handled, also when it missed the swatch.
bool ForwardSwatchPress(UIView*, CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers,
                        void* picker) {
    static_cast<ColorPicker*>(picker)->MouseDown(point, buttons, clicks, modifiers);
    return true;
}

} // namespace

ColorPicker::ColorPicker(ColorManager* manager, float swatchWidth, float swatchHeight, bool allowTransparency,
                         bool withPopups, bool rowLayout, const char* caption, float divider)
    : UIView(kKindColumn, nullptr, 0, 0), mManager(manager), mAllowTransparency(allowTransparency),
      mRowLayout(rowLayout), mWithPopups(withPopups), mSwatchWidth(swatchWidth), mSwatchHeight(swatchHeight) {
    SetFlags(Flags() | kFlagDrawsItself | kFlagMouseHook);
    // Without popups the view is a bare swatch of fixed size and the two fields are not created,
    // which is why other methods test mWithPopups before touching them.
    if (!withPopups) {
        SetKind(kKindNone);
        SetSizeLimits(swatchWidth, swatchWidth, swatchHeight, swatchHeight, kWeightFixed, 0);
        return;
    }
    SetKind(rowLayout ? kKindRow : kKindColumn);
    auto* sourceMenu = new UIMenu();
    // One face width for every source, so that the fields and swatches of a list's rows line up.
    const uint32 sourceFlags = UIPopupField::kSingleChoice | UIPopupField::kFullWidthFace;
    mSource = caption != nullptr ? new UIPopupField(CxRect(0, 0, 0, 0), nullptr, caption, nullptr, divider,
                                                    sourceMenu, sourceFlags, nullptr)
                                 : new UIPopupField(sourceMenu, sourceFlags, nullptr);
    // The caption's part is added to the face: a divider of 100 gives 340. A negative divider
    // counts as 0, leaving 240.
    const float sourceWidth = (caption != nullptr ? std::max(divider, 0.0f) : 0.0f) + kSourceFaceWidth;
    mSource->SetSizeLimits(sourceWidth, sourceWidth, -1, -1, kWeightFixed, 0);
    mSource->SetHelpText("Set color, or use another color with an optional transformation.\nPlease avoid "
                         "circular dependency.");
    // The menu is filled when it opens, so it lists the roles as they are then; between openings
    // just the marks are kept.
    mSource->openingFunction = [this](UIMenu* menu) { FillSourceMenu(menu); };
    mSource->selectionFunctionObject = [this](UIPopupField*, UIMenuItem* item) { SourceChosen(item); };
    mTransformation = new UIPopupField(CxRect(0, 0, 0, 0), nullptr, nullptr, "+", -1.0f, nullptr,
                                       UIPopupField::kSingleChoice, nullptr);
    // Reference 0 follows no role, so the field starts as "+" and disabled until SetColorRole
    // passes a real one.
    SetTransformationReference(0);
    mTransformation->openingFunction = [this](UIMenu* menu) { FillTransformationMenu(menu); };
    mTransformation->SetHelpText("It is possible to apply one tranformation on the source color.");
    mTransformation->selectionFunctionObject = [this](UIPopupField*, UIMenuItem* item) {
        TransformationChosen(item);
    };
    // Reserves the swatch's room in the layout. The picker itself paints there, and the hook hands
    // presses on the spacer back to it.
    auto* spacer = new UIView(CxRect(0, 0, 1, 1), nullptr, 0, swatchWidth, swatchWidth, swatchHeight,
                              swatchHeight, kWeightFixed, 0);
    // The swatch's place is the spacer's: a press there is the picker's.
    spacer->SetMouseDownHook(&ForwardSwatchPress, this);
    AddChildren(mSource, mTransformation, spacer);
}

// Cuts the link from an open panel to this picker. The sliders can still be moved afterwards, but
// they then change only the shared word.
ColorPicker::~ColorPicker() {
    SliderPanelRecord& record = Panel();
    std::lock_guard guard(record.lock);
    if (record.picker == this)
        record.picker = nullptr;
}

// Leaves role mode: mValue is now the colour itself and no longer a role to be resolved by the
// manager.
void ColorPicker::SetColor(uint32 color) {
    mRoleMode = false;
    mValue = color;
    Invalidate();
}

void ColorPicker::SetSwatchSize(float width, float height) {
    mSwatchWidth = width;
    mSwatchHeight = height;
}

// Packs a percentage into one byte at 13 per five percent, so 10 gives 26 and 100 would give 260
// but is capped at 255. Negative values count down from 255: -10 gives 255 - 26 = 229. Parts of a
// step are dropped by the integer division.
uint32 ColorPicker::AmountOfPercentage(int32 percent) {
    if (percent > 0)
        return std::min(uint32(percent / 5) * 13, 255u);
    if (percent < 0)
        return 255 - uint32(-percent / 5) * 13;
    return 0;
}

// Reverses AmountOfPercentage and looks only at the low byte, so a whole reference may be passed
// in. The two ends, 255 and 1, are special values and are tested before the general rule.
int32 ColorPicker::PercentageOfAmount(uint32 amount) {
    amount &= 0xFF;
    if (amount == 255)
        return 100;
    if (amount == 1)
        return -100;
    // Multiples of 13 are the positive amounts: 26 gives 10. Since 255 leaves 8 when divided by
    // 13, the amounts counted down from it are never multiples, so the signs cannot be confused:
    // 229 gives -(26 / 13) * 5 = -10.
    if (amount % 13 == 0)
        return int32(amount / 13) * 5;
    return -int32((255 - amount) / 13) * 5;
}

// Finds the menu entry that matches a packed reference, remembers its index for the next opening
// and puts its label on the face. A reference that matches no entry shows "+" and marks nothing.
void ColorPicker::SetTransformationReference(uint32 reference) {
    const uint32 operation = (reference >> 8) & 0xFF;
    const int32 percent = PercentageOfAmount(reference);
    // Two cases count as untransformed: no source role at all, and a source followed with
    // operation and amount both zero.
    const bool plain = reference == 0 || (operation == 0 && percent == 0);
    int32 marked = -1;
    const char* label = nullptr;
    // Counts entries over all groups and leaves separators out. FillTransformationMenu and
    // TransformationChosen number them the same way; if one of them changed, the mark would land
    // on another entry.
    int32 index = 0;
    for (const auto& group : kTransformations) {
        for (const Transformation& entry : group) {
            if (entry.label == nullptr)
                break;
            bool mark = false;
            if (entry.code == kNoChangeCode)
                mark = plain;
            else if (reference != 0 && entry.operation == kBlackOrWhite)
                mark = operation == kBlackOrWhite;
            else
                mark = reference != 0 && operation == entry.operation && percent == entry.percent;
            if (mark && marked < 0) {
                marked = index;
                label = entry.label;
            }
            ++index;
        }
    }
    {
        // Held just for the stored mark and released before the field is changed.
        std::lock_guard guard(mMenuLock);
        mTransformationMarked = marked;
    }
    mTransformation->SetLabel(plain || label == nullptr ? "+" : label);
    // Without a source role there is nothing to transform, so the field can't be used.
    mTransformation->SetEnabled(reference != 0);
}

void ColorPicker::FillTransformationMenu(UIMenu* menu) {
    std::lock_guard guard(mMenuLock);
    menu->RemoveAllItems();
    const size_t groups = std::size(kTransformations);
    int32 index = 0;
    for (size_t group = 0; group < groups; ++group) {
        for (const Transformation& entry : kTransformations[group]) {
            if (entry.label == nullptr)
                break;
            CxMessage message(entry.code);
            // The entries for no change and for black or white carry no "value", and
            // TransformationChosen does not look for one with them.
            if (entry.operation != 0 && entry.operation != kBlackOrWhite)
                message.AddInt32("value", entry.percent);
            auto* item = new UIMenuItem(entry.label, &message, 0, 0);
            // The index goes up for entries and not for separators, which keeps it in step with
            // the stored mark.
            item->SetMarked(index++ == mTransformationMarked);
            menu->AddItem(item);
        }
        if (group + 1 < groups)
            menu->AddSeparator();
    }
}

// Rebuilds the menu from the roles that SetColorRole accepted and the source it marked. The menu
// lock covers the whole build, so both are read as one state.
void ColorPicker::FillSourceMenu(UIMenu* menu) {
    std::lock_guard guard(mMenuLock);
    menu->RemoveAllItems();
    bool marked = false;
    const auto add = [&](const char* label, uint32 token, const char* name) {
        CxMessage message(kSourceCode);
        message.AddInt32("token", int32(token));
        message.AddString("name", name);
        auto* item = new UIMenuItem(label, &message, 0, 0);
        // The first entry with the marked token wins, so at most one is marked even if a token
        // appears twice. Token 0 belongs to "Custom:".
        if (!marked && token == mSourceMarked) {
            item->SetMarked(true);
            marked = true;
        }
        menu->AddItem(item);
    };
    add("Custom:", 0, "Custom");
    const int32 count = mManager != nullptr ? mManager->CountRoles() : 0;
    for (int32 i = 0; i < count; ++i) {
        char name[64] = {};
        uint32 id = 0;
        mManager->GetRoleAt(i, name, &id);
        // Names are read from the manager now, but a role is listed only if SetColorRole found it
        // usable as a source; one added since then appears after the next SetColorRole.
        if (std::find(mSourceRoles.begin(), mSourceRoles.end(), id) == mSourceRoles.end())
            continue;
        char label[96];
        std::snprintf(label, sizeof label, "Same As '%s'", name);
        add(label, id, name);
    }
}

// Switches to role mode, where mValue holds the role and the colour comes from the manager. With
// popups it also works out which roles may serve as sources and what the two faces show.
void ColorPicker::SetColorRole(uint32 role) {
    mValue = role;
    mRoleMode = true;
    if (mWithPopups && mManager != nullptr) {
        const uint32 reference = mManager->GetRoleReference(role);
        const uint32 markedToken = reference & kRoleMask;
        // The face shows the marked source as the field would show it from a menu holding it.
        CxString shown = markedToken == 0 ? CxString("Custom:") : CxString(UIPopupField::kSelectText);
        std::vector<uint32> sources;
        const int32 count = mManager->CountRoles();
        for (int32 i = 0; i < count; ++i) {
            char name[64] = {};
            uint32 id = 0;
            mManager->GetRoleAt(i, name, &id);
            // A source must have its low 16 bits clear, because a reference stores the operation
            // and the amount there.
            if ((id & 0xFFFF) != 0)
                continue;
            // The role being edited gives the field its caption and is not offered as its own
            // source.
            if (id == role) {
                mSource->SetCaption(name);
                continue;
            }
            // A role that follows this one exactly would make a loop of two.
            if (mManager->GetRoleReference(id) == role)
                continue;
            if (id == markedToken && markedToken != 0 &&
                std::find(sources.begin(), sources.end(), id) == sources.end()) {
                char label[96];
                std::snprintf(label, sizeof label, "Same As '%s'", name);
                shown = UIPopupField::ConvertText(label);
            }
            sources.push_back(id);
        }
        {
            std::lock_guard guard(mMenuLock);
            // The list and the mark change together under the lock that FillSourceMenu takes, so a
            // menu that opens meanwhile cannot combine the old list with the new mark.
            mSourceRoles = std::move(sources);
            mSourceMarked = markedToken;
        }
        // Whatever an earlier opening filled in goes; the next opening fills the menu again.
        mSource->Menu()->RemoveAllItems();
        mSource->SetLabel(shown.Text());
        SetTransformationReference(reference);
    }
    Invalidate();
}

// Stores the mark first, even if there is no manager or role to change, and then writes the choice
// into the manager. The entry's message carries all that is needed: token and name.
void ColorPicker::SourceChosen(UIMenuItem* item) {
    // The field has marked the choice alone; its next opening marks it again.
    int32 chosen = 0;
    if (item != nullptr && item->Message() != nullptr && item->Message()->FindInt32("token", &chosen) == 0) {
        std::lock_guard guard(mMenuLock);
        mSourceMarked = uint32(chosen);
    }
    if (mManager == nullptr || !mRoleMode || item == nullptr || item->Message() == nullptr)
        return;
    const char* name = nullptr;
    int32 token = 0;
    item->Message()->FindString("name", &name);
    item->Message()->FindInt32("token", &token);
    if (name != nullptr && std::strcmp(name, "Custom") == 0) {
        // Keeps its look, but no longer follows another role.
        mManager->SetRoleValue(mValue, mManager->ResolveColor(mValue));
        mTransformation->SetLabel("+");
        mTransformation->SetEnabled(false);
    } else {
        // The token's low half is zero, so the role follows its new source with no transformation,
        // whatever was set before.
        mManager->SetRoleValue(mValue, uint32(token));
        mTransformation->SetEnabled(true);
    }
    if (UIWindow* window = Window())
        window->InvalidateAll();
}

// Turns the chosen entry into operation and amount and stores them beside the source role that the
// reference already names.
void ColorPicker::TransformationChosen(UIMenuItem* item) {
    {
        // The field has marked the choice alone; its next opening marks it again.
        std::lock_guard guard(mMenuLock);
        const UIMenu* menu = mTransformation->Menu();
        // Finds the entry's index by counting items other than separators, the numbering that
        // FillTransformationMenu compares with at the next opening.
        for (int32 i = 0, index = 0; item != nullptr && i < menu->CountItems(); ++i) {
            const UIMenuItem* entry = menu->ItemAt(i);
            if (entry->IsSeparator())
                continue;
            if (entry == item) {
                mTransformationMarked = index;
                break;
            }
            ++index;
        }
    }
    if (mManager == nullptr || !mRoleMode || item == nullptr || item->Message() == nullptr)
        return;
    const uint32 code = item->Message()->what;
    uint32 operation = 0;
    uint32 amount = 0;
    // The code alone gives the operation, because entries with the same code have the same
    // operation; the percentage comes from the message. "No Change" yields operation 0 and keeps
    // amount 0.
    for (const auto& group : kTransformations)
        for (const Transformation& entry : group)
            if (entry.label != nullptr && entry.code == code)
                operation = entry.operation;
    if (operation == kBlackOrWhite) {
        amount = kBlackOrWhiteAmount;
    } else if (operation != 0) {
        int32 percent = 0;
        item->Message()->FindInt32("value", &percent);
        amount = AmountOfPercentage(percent);
    } else {
        mTransformation->SetLabel("+");
    }
    const uint32 reference = mManager->GetRoleReference(mValue);
    // A role that follows nothing has no source to transform, so its value is left alone.
    if (reference == 0)
        return;
    // Keeps the source role and replaces the low 16 bits. For 20 percent the low byte becomes 20 /
    // 5 * 13 = 52, or 0x34, with the operation in the byte above.
    mManager->SetRoleValue(mValue, (reference & kRoleMask) | (operation << 8) | amount);
    if (UIWindow* window = Window())
        window->InvalidateAll();
}

// The one place where the swatch's position is worked out, in the coordinates of Frame(). Drawing,
// the press test and the panel's anchor all use it, so they agree.
CxRect ColorPicker::SwatchRect() const {
    const CxRect frame = Frame();
    float left = frame.left;
    float top = frame.top;
    float bottom = frame.bottom;
    if (mRowLayout && mWithPopups) {
        // In a row the swatch follows both fields and the two gaps between: widths of 240 and 60
        // with a spacing of 4 put it 308 to the right. It takes the full height of the frame.
        left += mSource->Frame().Width() + mTransformation->Frame().Width() + 2 * Spacing();
    } else if (!mRowLayout) {
        if (mWithPopups)
            top += mSource->Frame().Height() + Spacing();
        bottom = top + mSwatchHeight;
    }
    return CxRect(left, top, left + mSwatchWidth, bottom);
}

void ColorPicker::Draw(CxBufferWindow& target, CxRect /*area*/) {
    uint32 color = mValue;
    // A role is resolved at every drawing, so a change in the manager shows after a plain repaint,
    // without SetColorRole.
    if (mRoleMode && mManager != nullptr)
        color = mManager->ResolveColor(mValue);
    const CxRect swatch = SwatchRect();
    FillRect(target, swatch, 0, color);
    // The one-pixel border has to stand out from any colour, so dark colours with a luminance up
    // to 140 are blended with translucent white and lighter ones with translucent black.
    const uint32 edge =
        ColorLuminance(color) <= 140 ? BlendColor(color, 0x40FFFFFF) : BlendColor(color, 0x40000000);
    FillRect(target, CxRect(swatch.left, swatch.top, swatch.right, swatch.top + 1), 0, edge);
    FillRect(target, CxRect(swatch.left, swatch.bottom - 1, swatch.right, swatch.bottom), 0, edge);
    FillRect(target, CxRect(swatch.left, swatch.top, swatch.left + 1, swatch.bottom), 0, edge);
    FillRect(target, CxRect(swatch.right - 1, swatch.top, swatch.right, swatch.bottom), 0, edge);
}

void ColorPicker::MouseDown(CxPoint point, uint32 /*buttons*/, int32 /*clicks*/, uint32 /*modifiers*/) {
    // The picker's area also covers the fields beside the swatch, so a press outside the swatch is
    // ignored.
    if (!SwatchRect().Contains(point))
        return;
    OpenSliderPanel();
}

// Builds the panel for the current colour, sizes and places it beside the swatch, and registers it
// in the shared record. Without a window, or if the view lock is refused, nothing opens.
void ColorPicker::OpenSliderPanel() {
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    // The press runs on the mouse worker while the window thread paints: the swatch's place, the
    // colour and the new panel's sizes are read and set under the view lock.
    UIViewLock views(window);
    if (!views.Held())
        return;
    uint32 hsv = 0;
    // A role is read through the manager, which follows its reference; a plain colour is converted
    // directly.
    if (mRoleMode && mManager != nullptr) {
        hsv = mManager->ResolveHSV(mValue);
    } else {
        hsv = RgbToHsvPacked(mValue);
    }
    if (fixedSaturationAndBrightness)
        hsv = (hsv & 0xFFFF0000u) | ((fixedSaturation & 0xFF) << 8) | (fixedBrightness & 0xFF);
    uint32 background = 0xF00000;
    if (ColorManager* colors = ColorManager::Instance())
        background = colors->ResolveColor(0xF00000);
    // If the lookup hands back the token unchanged there is no colour for it, and an opaque grey
    // is used.
    if (background == 0xF00000)
        background = 0xFF888888;
    auto* panel = new SliderPanelView(background, 0);
    panel->SetName("colorpickerpanel");
    panel->SetKind(kKindColumn);
    panel->SetSpacing(4);
    panel->SetInsets(18, 6, 6, 6);
    auto* hue = PanelSlider(kHueSlider, hsv);
    hue->SetDisplayStyle(1, 128, 206);
    panel->AddChild(hue);
    // With both values fixed their sliders are left out, so the panel shows hue and, where
    // allowed, transparency.
    if (!fixedSaturationAndBrightness) {
        panel->AddChild(PanelSlider(kSaturationSlider, hsv));
        auto* brightness = PanelSlider(kBrightnessSlider, hsv);
        brightness->SetDisplayStyle(2, 64, 206);
        panel->AddChild(brightness);
    }
    if (mAllowTransparency)
        panel->AddChild(PanelSlider(kTransparencySlider, hsv));
    {
        // The word and the picker are recorded before the layer is added, so a slider moved as
        // soon as the panel shows finds both.
        SliderPanelRecord& record = Panel();
        std::lock_guard guard(record.lock);
        record.hsv = hsv;
        record.picker = this;
    }
    const CxRect swatch = SwatchRect();
    // The anchor is the middle of the swatch's right edge, in whole pixels from its top: top 100
    // and height 21 give 100 + 10 = 110.
    CxPoint anchor(swatch.right, std::max(0.0f, swatch.top + std::floor(swatch.Height() / 2)));
    float width = 0, height = 0;
    // The preferred size is asked for after CalcSizes, once the sliders are children of the panel;
    // the placement below depends on it.
    panel->CalcSizes();
    panel->GetPreferredSize(&width, &height);
    panel->SetPointer(UICalloutView::kSideLeft, 0, 12.0f);
    const CxRect client = window->Bounds();
    // Shifted into the window: up when it would pass the bottom, the pointer following the anchor.
    if (anchor.y + height > client.Height())
        anchor.y = std::max(0.0f, client.Height() - height);
    float left = anchor.x;
    if (left + width > client.Width())
        left = std::max(0.0f, client.Width() - width);
    panel->ResizeTo(width, height, false);
    const CxPoint tip = panel->PointerTip();
    // Places the panel so that the pointer's tip, not its top edge, meets the anchor: with the tip
    // 20 below the top, an anchor at 110 puts the panel at 90.
    const CxPoint position(left, std::max(0.0f, anchor.y - tip.y));
    panel->MoveTo(position, false);
    panel->Layout(width, height);
    UILayer* layer =
        window->AddLayer(panel, position, 1.0f, kPanelLayerFlags, 0, false, window->LayerMask(), 0);
    // No layer took the panel, so it is deleted here. Its view was not yet recorded, and the
    // destructor therefore leaves the record as it is.
    if (layer == nullptr) {
        delete panel;
        return;
    }
    layer->closeCallback = [](UILayer* closed) {
        SliderPanelRecord& record = Panel();
        std::lock_guard guard(record.lock);
        // Clears the record only if the closing layer is the recorded one, so that closing an
        // older panel does not cut off its successor.
        if (record.layer == closed) {
            record.layer = nullptr;
            record.view = nullptr;
            record.picker = nullptr;
        }
    };
    {
        // The record learns of layer and view only once the layer exists, so OpenPanel does not
        // return one that failed to open.
        SliderPanelRecord& record = Panel();
        std::lock_guard guard(record.lock);
        record.layer = layer;
        record.view = panel;
    }
    window->InvalidateAll();
}

// Returns the recorded layer, or null when no panel is open. The lock covers just the reading of
// the pointer, so a caller must not keep it beyond the panel's life.
UILayer* ColorPicker::OpenPanel() {
    SliderPanelRecord& record = Panel();
    std::lock_guard guard(record.lock);
    return record.layer;
}

// Takes the new colour in three steps: store it under the view lock, tell the owner without it,
// then repaint under it again. If the first lock is refused, the colour stays and the owner is not
// told.
void ColorPicker::TakeHsv(uint32 hsv) {
    UIWindow* window = Window();
    {
        // The sliders call from the mouse worker: what drawing reads changes under the view lock; the
        // owner is told after it, as a slider tells its own callbacks.
        UIViewLock views(window, UIViewLock::kWait, true);
        if (!views.Held())
            return;
        SetHsvLocked(hsv);
    }
    // Runs after the scope above has released the lock. The colour is already stored, so the owner
    // reads the new one.
    if (changeFunction)
        changeFunction(this);
    UIViewLock views(window, UIViewLock::kWait, true);
    if (!views.Held())
        return;
    // The repaint comes after the callback, so whatever the owner changed in response is drawn
    // with it.
    Invalidate();
    if (window != nullptr)
        window->InvalidateAll();
}

// The caller must hold the view lock, as TakeHsv does. A role's new value goes to the manager, a
// plain colour into mValue.
void ColorPicker::SetHsvLocked(uint32 hsv) {
    if (mRoleMode && mManager != nullptr) {
        mManager->SetRoleHSV(mValue, hsv);
        if (mWithPopups) {
            // "Custom:" from now on, in the face and in the menu when it next opens.
            {
                std::lock_guard guard(mMenuLock);
                // A colour set by hand ends the link to a source role, so the mark moves to token
                // 0, and the transformation, which needs a source, is disabled below.
                mSourceMarked = 0;
            }
            mSource->SetLabel("Custom:");
            mTransformation->SetLabel("+");
            mTransformation->SetEnabled(false);
        }
    } else {
        CxColor color = HsvToRgbPacked(hsv);
        // Where transparency is not offered, the alpha byte is forced to full whatever the word
        // holds: 0x20FF8000 becomes 0xFFFF8000.
        if (!mAllowTransparency)
            color |= 0xFF000000u;
        mValue = color;
    }
}
