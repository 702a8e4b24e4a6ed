/*
 * Builds the shape list for one tab label: a background with a rounded top, then the text, then
 * the frame once the text has been measured. Colours are codes resolved through ColorManager on
 * each call, taken from the view or, for a selected tab with its own colours, from the tab record.
 * The caller receives the new list and, through advance, the distance to the next label.
 */
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxShapeList.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Widgets/UITabView.h"

namespace {

constexpr uint32 kUnselectedShading = 0xEE0000;
constexpr uint32 kSelectedShading = 0xEF0000;
// The face the markup tag "[m]" selects.
constexpr uint32 kLabelFontStyle = 0x100;
// Neighbouring labels overlap by this much.
constexpr float kOverlap = 4;

// The shading codes resolve to a small number instead of a colour. Anything above 0xFFFF, such as
// a colour with a nonzero alpha byte, counts as level 0, no shading.
uint32 ShadingLevel(uint32 code) {
    const uint32 level = ColorManager::Resolve(code);
    return level <= 0xFFFF ? level : 0;
}

// Levels 1 to 3 lay white of rising alpha over the background for the upper end of the gradient.
// Any other level returns the background itself, so both ends match and the label is flat.
CxColor TopColor(CxColor background, uint32 level) {
    switch (level) {
    case 1:
        return BlendColor(background, 0x20FFFFFF);
    case 2:
        return BlendColor(background, 0x40FFFFFF);
    case 3:
        return BlendColor(background, 0x60FFFFFF);
    default:
        return background;
    }
}

} // namespace

CxShapeList* DefaultTabLabelRenderer(UITabView* view, const char* text, float* advance, float width,
                                     float height, int32 selected, TabRecord* tab) {
    uint32 codes[4];
    view->GetLabelColors(codes);
    CxColor selectedBackground = ColorManager::Resolve(codes[1]);
    CxColor selectedText = ColorManager::Resolve(codes[3]);
    // A tab's own colours replace the selected pair only; while unselected it still draws with the
    // view's codes 0 and 2.
    if (tab != nullptr && tab->ownColors) {
        selectedBackground = ColorManager::Resolve(tab->selectedBackground);
        selectedText = ColorManager::Resolve(tab->selectedTextColor);
    }
    const CxColor background = selected ? selectedBackground : ColorManager::Resolve(codes[0]);
    const CxColor textColor = selected ? selectedText : ColorManager::Resolve(codes[2]);
    const uint32 level = ShadingLevel(selected ? kSelectedShading : kUnselectedShading);

    // The size depends on the text shape added below, so the list starts with an empty frame and
    // gets its real one at the end.
    auto* label = new CxShapeList(CxRect(0, 0, -1, -1));
    label->AddRoundedTop(0, kAnchorStart, 0, kAnchorStart, 0, kAnchorEnd, 0, kAnchorEnd,
                         TopColor(background, level), background, 0, kFillCopy);
    CxFontEngine* engine = CxFontEngine::Instance();
    // With no faces loaded the font stays null, and the size comes from TextMeasure instead of the
    // text layout.
    CxFont* font = engine->CountFaces() > 0 ? engine->GetFont("system", kLabelFontStyle, 0, 0) : nullptr;
    const int32 textShape = label->AddText(0, kAnchorCenter, -1.0f, kAnchorCenter, textColor,
                                           text != nullptr ? text : "", font, kFillBlend);
    if (font != nullptr)
        font->Release();

    float w = 0, h = 0;
    auto* layout = static_cast<CxTextLayout*>(label->FindObject(kShapeText, 0));
    if (layout != nullptr && engine->CountFaces() > 0) {
        int32 iw = 0, ih = 0;
        layout->GetSize(&iw, &ih);
        w = float(iw);
        h = float(ih);
    } else if (textShape >= 0) {
        w = TextMeasure::Width(text);
        h = TextMeasure::Height(text);
    }
    const bool compact = (view->Style() & UITabView::kStyleCompact) != 0;
    // A height or width above 0 is taken as given; otherwise the text size is padded. Text 50 by
    // 14 gives a label of 74 by 20, or 66 by 16 in the compact style.
    const float labelHeight = height > 0 ? height : h + (compact ? 2 : 6);
    const float labelWidth = width > 0 ? width : w + (compact ? 16 : 24);
    // The step is shorter than the label, so the next one overlaps it: a width of 74 advances by
    // 70.
    if (advance != nullptr)
        *advance = labelWidth - kOverlap;
    label->SetFrame(CxRect(0, 0, labelWidth, labelHeight));
    return label;
}
