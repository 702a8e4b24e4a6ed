/*
 * Builds the page that edits a generated phrase: its parameter controls, rhythm row, preview
 * picture and buttons. BuildGeneratorPanel copies the selected phrase into workingPhrase and fills
 * the page from that copy, so edits stay out of the composition until applied. BuildParameterRows
 * picks a control for a parameter by its kind, notes the control's address in the parameter's
 * definition and lets PlaceParameterControl lay it out; ShowParameterValues later follows those
 * addresses to refresh values without a rebuild. Controls answer with messages aimed at the page.
 * mEditLock guards workingPhrase and the host's view lock guards the views; code that takes both
 * takes the view lock first.
 */
#include "App/Inspectors/VariationParameterList.h"
#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/ThreeValueSlider.h"
#include "App/MusicControls/UIUniversalController.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/TimelineRulerStrip.h"
#include "App/UIPhraseInspector/GeneratorEditing.h"
#include "App/UIPhraseInspector/PossiblePhrases.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/AntiAliasedLines.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIDropZone.h"
#include "Duolith/Views/UILabelView.h"
#include "Duolith/Widgets/ScreenFrame.h"
#include "Duolith/Widgets/UIImageView.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// A choice parameter without this bit still gets its menu or buttons with the stored value shown,
// but the control is disabled.
constexpr uint32 kFlagOneValue = 0x1;
// BuildParameterRows passes over a parameter with this bit, so it gets no control and its slot
// stays zero.
constexpr uint32 kFlagHidden = 0x40;
// Opening and closing bits work as a pair: the parameters between them join the row without
// carrying either bit. Flags 0x100, 0 and 0x200 on three neighbours give one row of three
// controls.
constexpr uint32 kFlagOpensRow = 0x100;
constexpr uint32 kFlagClosesRow = 0x200;
// A control that stands indented after a spacer; a slider so placed ends short.
constexpr uint32 kFlagIndented = 0x1000;
constexpr float kShortSliderWidth = 206.0f;
// Stands in only while no font could be measured; it is not stored, so a later call can still
// measure.
constexpr float kUnmeasuredSliderWidth = 200.0f;
// Kinds above this are skipped before the switch in BuildParameterRows. A case added there for a
// higher kind is not reached until this limit is raised with it.
constexpr uint32 kLastKind = 25;
constexpr uint32 kChoiceMode = 3;
// A mode for the pop-up field of a bit choice, used in place of kChoiceMode. kNoEditRestricted has
// the same value but is tested against a phrase definition's flags, so the two are not
// interchangeable.
constexpr uint32 kFlagMode = 0x800;
// Bits above 31 cannot be held by the 32-bit value the bit choices store.
constexpr size_t kMostBits = 32;
// Set on a phrase definition, it takes away the history button, and the regenerating buttons too
// unless the rhythm generator carries kRhythmRegenerates.
constexpr uint32 kNoEditRestricted = 0x800;

// A parameter's caption: its label with a colon, unless the label ends in one already.
std::string Caption(const std::string& label) {
    // "Rate" becomes "Rate:", "Rate:" stays as it is, and an empty label gives a lone ":"; back()
    // is reached only for a label that is not empty.
    return !label.empty() && label.back() == ':' ? label : label + ":";
}
// Tested on the rhythm generator's flags, not the phrase definition's: it brings the regenerating
// buttons back for a definition that kNoEditRestricted would leave without them.
constexpr uint32 kRhythmRegenerates = 0x20000;
// A definition whose phrase is neither previewed, edited elsewhere nor saved from here.
constexpr uint32 kPreviewRestricted = 0x8000;
// The onset strip of a drum track's phrase.
constexpr float kDrumPreviewHeight = 18.0f;
// The parameter kind of a generator's list of phrases to choose from.
constexpr uint32 kParameterPhraseList = 11;

constexpr float kRulerStripHeight = 32.0f;
constexpr float kPitchColumnWidth = 32.0f;
// A phrase of few pitches still gets this many rows in the preview, which keeps one or two notes
// from filling the whole height.
constexpr int16 kLeastRows = 12;
// A picture of the edited phrase: the grid, a framed note area, the pitch column, and the ruler's marker.
constexpr uint64 kPreviewFlags = PhraseEditorElement::kPadLeft | PhraseEditorElement::kTimeGrid |
                                 PhraseEditorElement::kSelectedPhraseKeepsNotes |
                                 PhraseEditorElement::kFrame | PhraseEditorElement::kFitCentresByPixels |
                                 PhraseEditorElement::kZoomFitsWidth |
                                 PhraseEditorElement::kHeightFollowsBounds |
                                 PhraseEditorElement::kPitchColumn | PhraseEditorElement::kPositionMarker;

// The edited phrase is swapped in by a regeneration under the page's edit lock: the picture is painted
// under it too, so it never shows half of one generation.
class LockedPreviewElement : public PhraseEditorElement {
public:
    // The mutex is borrowed from the page, not owned, and has to outlive the element.
    explicit LockedPreviewElement(std::mutex* editLock)
        : PhraseEditorElement(kPreviewFlags, kModePreview), mEditLock(editLock) {}
    // The mutex is not recursive, so nothing may call this on a thread that already holds the edit
    // lock. The lock stays held for the whole base drawing, because the element shows the working
    // phrase itself and not a copy.
    void Draw(CxBufferWindow& target, CxRect area) override {
        std::lock_guard guard(*mEditLock);
        PhraseEditorElement::Draw(target, area);
    }

private:
    std::mutex* mEditLock;
};

struct PanelMetrics {
    float spacing;
    float previewHeight;
};

// The page's spacing and the preview's height follow the screen's height.
PanelMetrics MetricsForScreen() {
    const float height = GetScreenFrame().Height();
    // The limits belong to the lower step: a height of 1080 gives spacing 6 and a preview of 64,
    // while 1081 already gives 8 and 128. Above 1600 the last pair applies.
    if (height <= 1080)
        return {6, 64};
    if (height <= 1200)
        return {8, 128};
    if (height <= 1600)
        return {10, 192};
    return {12, 256};
}

} // namespace

// Makes the base message of a parameter's control: the edited phrase as a plain pointer and the
// parameter's index under "cont". Menu builders copy it for each entry and add the value that
// entry stands for, so the index must be that of the descriptor's own list, hidden parameters
// included.
CxMessage ParameterMessage(uint32 code, Phrase* edited, int32 index) {
    CxMessage message(code);
    message.AddPointer("phrase", edited);
    message.AddInt32("cont", index);
    return message;
}

float ParameterSliderWidth() {
    // Measured once a run: a font changed later does not resize the panels built after. Before the
    // interface font is there nothing is kept, and the sliders take the widget's usual width.
    static std::atomic<float> width{0.0f};
    // Two threads arriving together may both measure and store; the atomic keeps that well
    // defined, and the width only goes from zero to a positive value. A sample text 130 pixels
    // wide gives sliders of 260.
    if (width.load() <= 0.0f) {
        int32 measured = 0;
        int32 height = 0;
        if (CxFontEngine* fonts = CxFontEngine::Instance())
            fonts->StringWidth("Note Repetition Probab", &measured, &height, nullptr);
        if (measured > 0)
            width.store(2.0f * float(measured));
    }
    return width.load() > 0.0f ? width.load() : kUnmeasuredSliderWidth;
}

// Puts a control into the open row, a new row, an indented row or straight into the parent.
// openRow is state the caller keeps between calls: null means that no row is open. A finished row
// joins the parent only when its closing control arrives, so a row never closed is still in
// openRow after the last call and the caller has to add it.
void PlaceParameterControl(UIView* parent, UIView*& openRow, UIView* control, uint32 flags, bool rhythm,
                           bool slider, const char* rowName) {
    // Of a rhythm generator only the plain sliders make rows, each kept to 80..130 pixels of width and at
    // least 20 of height at its preferred size; its other controls go to the parent at once, so that one
    // met while a row is open stands above that row.
    if (rhythm && !slider) {
        // With the row bits gone, a rhythm's menu or check box can neither start nor end a row. If
        // no row is open it goes on below and is placed as an indented or plain control.
        flags &= ~(kFlagOpensRow | kFlagClosesRow);
        if (openRow != nullptr) {
            parent->AddChild(control);
            return;
        }
    }
    // Worked out before openRow changes, so that the slider opening a row gets the same size
    // limits as those joining it.
    const bool joins = openRow != nullptr || (flags & kFlagOpensRow) != 0;
    if (joins && rhythm)
        control->SetSizeLimits(80, 130, 20, -1, UIView::kWeightFixed, 0);
    if (openRow != nullptr) {
        // An open row wins over the control's other bits: opening and indenting are not looked at
        // while one is open. The control is added before the closing bit is tested, so the closing
        // control is the row's last member.
        openRow->AddChild(control);
        if ((flags & kFlagClosesRow) != 0) {
            parent->AddChild(openRow);
            openRow = nullptr;
        }
    } else if ((flags & kFlagOpensRow) != 0) {
        // The row is only created here and belongs to no parent yet; it takes its place on the
        // page at the point where it closes.
        openRow = new UIView(UIView::kKindRow, rowName, 0, 0);
        openRow->SetSpacing(4);
        openRow->AddChild(control);
    } else if ((flags & kFlagIndented) != 0) {
        // The indent is an empty view fixed at 60 pixels in front of the control, both wrapped in
        // a row of their own.
        auto* row = new UIView(UIView::kKindRow, nullptr, 0, 0);
        auto* gap = new UIView(UIView::kKindRow, "indent", 0, 0);
        gap->SetSizeLimits(60, 60, 1, 1, 0, 0);
        row->AddChildren(gap, control);
        parent->AddChild(row);
    } else {
        parent->AddChild(control);
    }
}

// Builds one slider from a definition, for plain, colored and range kinds alike. Only the range
// kind uses value2; for the others it is ignored. The message is taken by value and handed on by
// address, so the caller may pass a temporary.
UIView* ParameterSlider(const ParameterDefinition& definition, CxMessage message, float value, float value2,
                        Context* target) {
    const bool range = definition.kind == kParameterRange;
    const float width = (definition.flags & kFlagIndented) != 0 ? kShortSliderWidth : ParameterSliderWidth();
    auto* slider =
        new SliderControl(CxRect(0, 0, width, 20), "uisc", definition.label.Text(),
                          definition.format.Length() > 0 ? definition.format.Text() : "%.2f",
                          definition.minimum, definition.maximum, definition.scaleTexts[0].Text(),
                          definition.scaleTexts[1].Text(), definition.scaleTexts[2].Text(), &message, 0);
    slider->SetSizeLimits(120, 4000, 16, 30, -2, 0);
    slider->SetHelpText(definition.help.Text());
    slider->SetTarget(target);
    if (definition.kind == kParameterColoredSlider)
        slider->SetColors(SliderControl::kRoleColor1, 0xFF009050);
    // A range holds two values on one slider and needs the alternative layout before both are set;
    // other kinds set their single value in silent mode, since it comes from the descriptor and is
    // no edit.
    if (range) {
        slider->SetAltLayout(true);
        slider->SetBothValues(value, value2);
    } else {
        slider->SetValue(value, SliderControl::kSilent);
    }
    return slider;
}

// Draws a small picture of three notes, their relative heights chosen by the label's last three
// characters. Returns null for a null label or one that does not begin with "Markov"; otherwise
// the caller owns the bitmap.
std::unique_ptr<CxBufferWindow> MarkovPictureBitmap(const char* label, int32 lineHeight) {
    if (label == nullptr || std::strncmp(label, "Markov", 6) != 0)
        return nullptr;
    // The height is rounded down to an even number and kept at 10 or more, so d, the distance
    // between notes, is at least 2. A line height of 17 gives h = 16, d = 8 and a width of 24; one
    // of 7 gives h = 10, d = 2 and a width of 12.
    const int32 h = std::max(lineHeight & ~1, 10);
    const int32 d = h - 8;
    const int32 width = 2 * d + 8;
    auto bitmap = std::make_unique<CxBufferWindow>(CxRect(0, 0, float(width), float(h)), 4);
    bitmap->clip = bitmap->Bounds();
    for (int32 x = 0; x < width; ++x) {
        // A gradient from left to right, one column at a time. At a width of 24 it starts at 0xAA
        // and the last column, x = 23, adds 85 * 23 / 24 = 81 and reaches 0xFB, just short of
        // white.
        const uint32 grey = uint32(0xAA + (0xFF - 0xAA) * x / width);
        FillRect(*bitmap, CxRect(float(x), 0, float(x + 1), float(h)), kFillCopy,
                 CxColor(0xFF000000u | grey << 16 | grey << 8 | grey));
    }
    // Levels of the three notes (top is the highest pitch), by the rule's ending.
    enum Level { kHigh, kMid, kLow };
    struct Contour {
        const char* ending;
        Level notes[3];
    };
    static constexpr Contour kContours[] = {
        {"135", {kLow, kMid, kHigh}}, {"132", {kLow, kHigh, kMid}}, {"130", {kMid, kHigh, kLow}},
        {"536", {kMid, kLow, kHigh}}, {"534", {kHigh, kLow, kMid}}, {"532", {kHigh, kMid, kLow}},
        {"335", {kMid, kMid, kHigh}}, {"331", {kMid, kMid, kLow}},  {"121", {kMid, kHigh, kMid}},
        {"212", {kMid, kLow, kMid}},  {"122", {kLow, kMid, kMid}},  {"211", {kHigh, kMid, kMid}}};
    // A label whose ending is not in the table keeps these levels and is drawn as a flat line
    // along the top.
    Level levels[3] = {kHigh, kHigh, kHigh};
    const size_t length = std::strlen(label);
    for (const Contour& contour : kContours)
        if (length >= 3 && std::strcmp(label + length - 3, contour.ending) == 0) {
            std::copy(std::begin(contour.notes), std::end(contour.notes), levels);
            break;
        }
    float x[3], y[3];
    for (int32 n = 0; n < 3; ++n) {
        // Both directions use a margin of 4, which leaves room for the squares reaching 3 pixels
        // out. With d = 8 the notes stand at x = 4, 12 and 20, and the levels high, mid and low at
        // y = 4, 8 and 12, since y grows downwards.
        x[n] = float(4 + n * d);
        y[n] = float(levels[n] == kHigh ? 4 : levels[n] == kMid ? 4 + d / 2 : 4 + d);
    }
    const CxColor black(0xFF000000u), red(0xFFFF0000u);
    auto square = [&](int32 n, CxColor color) {
        FillRect(*bitmap, CxRect(x[n] - 3, y[n] - 3, x[n] + 3, y[n] + 3), kFillCopy, color);
    };
    // The order matters where shapes overlap: the middle square comes after both lines, so it
    // covers the start of the red one and stays black, and the last square covers the red line's
    // end.
    square(0, black);
    DrawLine(*bitmap, x[0], y[0], x[1], y[1], black, 1);
    DrawLine(*bitmap, x[1], y[1], x[2], y[2], red, 1);
    square(1, black);
    square(2, red);
    return bitmap;
}

// Wraps the contour bitmap in a view of fixed size. It returns null when the label calls for no
// picture, and BuildParameterRows then leaves the parameter without a control.
UIView* MarkovPicture(const ParameterDefinition& definition) {
    float offset = 0;
    CxFontEngine* fonts = CxFontEngine::Instance();
    // Without a font engine a line height of 16 is assumed, so the picture can still be made. The
    // offset is asked for by the call but not used.
    const int32 lineHeight = fonts != nullptr ? int32(fonts->LineBoxHeight(&offset, nullptr)) : 16;
    std::unique_ptr<CxBufferWindow> bitmap = MarkovPictureBitmap(definition.label.Text(), lineHeight);
    if (bitmap == nullptr)
        return nullptr;
    const CxRect bounds = bitmap->Bounds();
    // release() gives up the bitmap here, so the view is left as its only holder; the bounds were
    // read beforehand for that reason.
    auto* view = new UIImageView(bounds, bitmap.release(), true);
    view->SetSizeLimits(bounds.Width(), bounds.Width(), bounds.Height(), bounds.Height(), -2, 0);
    view->SetHelpText(definition.help.Text());
    return view;
}

// Builds the sliders that show more than one caption. The three-value kind takes texts 3 to 5 and
// shows both values; the other kind takes texts 0 and 1 and shows only the first value. The
// definition's scale texts thus serve as captions here, not as scale marks as in ParameterSlider.
UIView* ParameterSplitSlider(const ParameterDefinition& definition, const CxMessage& message, float value,
                             float value2, Context* target) {
    const auto& texts = definition.scaleTexts;
    // A caption left empty falls back to the definition's label. The returned pointer belongs to
    // the definition, so it holds only as long as that does.
    auto text = [&definition](const CxString& own) {
        return own.Length() > 0 ? own.Text() : definition.label.Text();
    };
    if (definition.kind == kParameterThreeValue) {
        auto* three = new ThreeValueSlider(CxRect(0, 0, ParameterSliderWidth(), 20), "uisc3", text(texts[3]),
                                           texts[4].Text(), texts[5].Text(), definition.minimum,
                                           definition.maximum, &message);
        three->SetSizeLimits(120, 4000, 16, 40, -2, 0);
        three->SetHelpText(definition.help.Text());
        three->SetValue1(value);
        three->SetValue2(value2);
        three->SetTarget(target);
        return three;
    }
    auto* slider =
        new SliderControl(CxRect(0, 0, ParameterSliderWidth(), 20), "uisc2", text(texts[0]),
                          definition.format.Length() > 0 ? definition.format.Text() : "%.2f",
                          definition.minimum, definition.maximum, nullptr, nullptr, nullptr, &message, 0);
    slider->SetLabels(text(texts[0]), texts[1].Text());
    slider->SetSizeLimits(120, 4000, 16, 30, -2, 0);
    slider->SetValue(value, SliderControl::kSilent);
    slider->SetHelpText(definition.help.Text());
    slider->SetTarget(target);
    return slider;
}

// Gathers three pulse sliders that lie two parameters apart into one captioned row. The durations
// are at i, i + 2 and i + 4, with the phases between them and one after. Returns null when the
// parameters at i do not form such a group, and the caller then builds an ordinary slider. covered
// tells the caller how many parameters to step over, counted from i.
UIView* PulseGroupRow(const GeneratorDescriptor& descriptor, int32 i,
                      const std::function<CxMessage(int32)>& message, Context* target, int32* covered) {
    *covered = 1;
    // Parameter i + 4 is read below, so it has to exist; this also turns down an index below zero
    // before the definitions are touched.
    if (i < 0 || i + 4 >= descriptor.parameterCount)
        return nullptr;
    const ParameterDefinition& first = descriptor.definitions[i];
    // The key alone is not enough: the durations must open a row and the phases close one, so a
    // generator using these keys in another layout keeps its separate sliders.
    const bool durations = first.key == "duration1" && (first.flags & kFlagOpensRow) != 0;
    const bool phases = first.key == "phase1" && (first.flags & kFlagClosesRow) != 0;
    if (!durations && !phases)
        return nullptr;
    // All three must be plain or colored sliders, checked before anything is allocated, so a
    // refusal has nothing to clean up.
    for (int32 n = i; n <= i + 4; n += 2)
        if (descriptor.definitions[n].kind != kParameterSlider &&
            descriptor.definitions[n].kind != kParameterColoredSlider)
            return nullptr;
    static const char* const kDurationHelp[] = {
        "Duration of second pulse in the interval specified below\n(quarter note, 8th note, 16th note, 32nd "
        "note or 64th note).",
        "Duration of third pulse in the interval specified below\n(quarter note, 8th note, 16th note, 32nd "
        "note or 64th note)."};
    static const char* const kPhaseHelp[] = {"Starting phase of second pulse in 'pulse width' events.",
                                             "Starting phase of third pulse in 'pulse width' events."};
    auto* row = new UIView(UIView::kKindRow, durations ? "durations" : "phases", 0, 0);
    row->SetSpacing(4);
    for (int32 k = 0; k < 3; ++k) {
        const int32 index = i + 2 * k;
        // A copy, because the second and third sliders get a short label and their own help text,
        // and the descriptor must keep its originals. The message still carries the real index, so
        // an edit reaches the right parameter.
        ParameterDefinition shown = descriptor.definitions[index];
        if (k > 0) {
            shown.label = k == 1 ? "#2" : "#3";
            shown.help = durations ? kDurationHelp[k - 1] : kPhaseHelp[k - 1];
        }
        float value = 0, value2 = 0;
        int32 tick = 0, length = 0;
        descriptor.GetPoint(index, 0, &tick, &value, &length);
        descriptor.GetPoint(index, 1, &tick, &value2, &length);
        UIView* slider = ParameterSlider(shown, message(index), value, value2, target);
        // ParameterSlider creates a SliderControl for each definition, which is what makes this
        // cast valid. The first slider keeps the definition's help but shows "#1:" with its value
        // in place of the long label.
        if (k == 0)
            static_cast<SliderControl*>(slider)->SetLabels("#1: %.0f", nullptr);
        row->AddChild(slider);
    }
    int32 width = 0, height = 0;
    // Both captions are given the width of the same sample text, so the sliders of the two rows
    // line up; 80 is used if nothing could be measured.
    if (CxFontEngine* fonts = CxFontEngine::Instance())
        fonts->StringWidth("Duration:___", &width, &height, nullptr);
    // After the phases the walk goes on past the last of the six.
    *covered = durations ? 1 : 5;
    return new UILabelView(durations ? "Durations:" : "Phases:", float(width > 0 ? width : 80), row, 0,
                           nullptr, 0xFFFFFFFF);
}

// Builds a pop-up field from a label whose first segment is the caption and whose other segments
// are the choices. With bits set, an entry stands for one bit and several may be marked; otherwise
// it stands for its index and at most one is. The form decides the field's name and how wide its
// caption part is.
UIView* ParameterMenuField(const ParameterDefinition& definition, const CxMessage& base, float current,
                           bool bits, Context* target, ChoiceFieldForm form) {
    // A label without choices still gives its captioned control, only with nothing to choose.
    const std::vector<std::string> parts = ChoiceSegments(definition.label.Text());
    const bool rhythm = form == ChoiceFieldForm::kRhythm;
    const uint32 mode = (bits ? kFlagMode : kChoiceMode) | UIPopupField::kNoContentMinimum;
    auto* field = new UIPopupField(CxRect(), bits && !rhythm ? "msk" : "dat", Caption(parts[0]).c_str(),
                                   UIPopupField::kSelectText, rhythm ? -1.0f : 80.0f, nullptr, mode, nullptr);
    field->SetSizeLimits(10, 1000, 10, 60, 0, 0)->FixHeightToPreferred();
    field->SetHelpText(definition.help.Text());
    field->SetTarget(nullptr, target);
    // Segment 0 is the caption, so choice n has index n - 1. For bits the third choice has index 2
    // and the bit value 4.
    for (size_t n = 1; n < parts.size() && (!bits || n <= kMostBits); ++n) {
        const int32 index = int32(n - 1);
        const uint32 bit = 1u << index;
        // A bit choice marked "#" keeps its bit but offers no entry.
        if (bits && !parts[n].empty() && parts[n][0] == '#')
            continue;
        CxMessage message(base);
        // The value travels as a float. A single bit is a power of two, so even the highest of 32
        // bits is held exactly.
        message.AddFloat("val", bits ? float(bit) : float(index));
        // A choice written "-None" shows as "None", greyed, and keeps its index.
        const bool off = !parts[n].empty() && parts[n][0] == '-';
        auto* item = new UIMenuItem(parts[n].c_str() + (off ? 1 : 0), &message, 0, 0);
        // A stored value of 5 marks the first and third entries of a bit choice, but only the
        // sixth entry of a plain one.
        item->SetMarked(bits ? (uint32(current) & bit) != 0 : int32(current) == index);
        if (off)
            item->SetEnabled(false);
        field->Menu()->AddItem(item);
    }
    // The shown text is refreshed once the entries and their marks are in place, as it is in the
    // other builders of pop-up fields.
    field->UpdateLabel();
    if ((definition.flags & kFlagOneValue) == 0)
        field->SetEnabled(false);
    return field;
}

// Builds a pop-up of the other tracks of the song, or of the phrases that come earlier on the same
// track, and marks the one whose id equals storedId. Entries carry the id and not the position, so
// the choice does not depend on the order of the list. A null phrase, or one on no track, gives a
// single greyed entry.
UIView* ParameterReferenceField(const ParameterDefinition& definition, const CxMessage& base, Phrase* phrase,
                                int32 storedId, bool tracks, Context* target) {
    const std::string label = definition.label.Text();
    // Only the text before the first "|" is the caption; a label without one is taken whole,
    // because substr accepts npos as a length.
    const std::string caption = Caption(label.substr(0, label.find('|')));
    auto* field = new UIPopupField(CxRect(), "dat", caption.c_str(), UIPopupField::kSelectText, -1.0f,
                                   nullptr, kChoiceMode, nullptr);
    field->SetSizeLimits(10, 300, 10, 50, -2, 0);
    field->SetHelpText(definition.help.Text());
    field->SetTarget(nullptr, target);
    Track* own = phrase != nullptr ? dynamic_cast<Track*>(phrase->track) : nullptr;
    Song* song = own != nullptr ? own->GetSong() : nullptr;
    char text[400];
    int32 added = 0;
    // Adds one entry with its own copy of the base message. The count it keeps tells afterwards
    // whether the list stayed empty.
    auto add = [&](const char* shown, const char* field_name, int32 id, bool enabled) {
        CxMessage message(base);
        message.AddInt32(field_name, id);
        auto* item = new UIMenuItem(shown, &message, 0, 0);
        item->SetMarked(id == storedId);
        item->SetEnabled(enabled);
        field->Menu()->AddItem(item);
        ++added;
    };
    if (tracks) {
        for (int32 i = 0; song != nullptr && i < song->CountTracks(); ++i)
            if (Track* track = song->TrackAt(i)) {
                // snprintf cuts a long name off at the buffer's size and still ends the text with
                // a zero. Numbers are shown from 1 while the index runs from 0.
                std::snprintf(text, sizeof(text), "%d: %s", int(i + 1), track->GetDisplayName().Text());
                // The phrase's own track is listed but greyed, so the numbering matches the song's
                // tracks and a rhythm cannot be told to follow its own track.
                add(text, "trackid", track->GetId(), track != own);
            }
    } else {
        for (int32 i = 0; own != nullptr && i < own->TrackPhraseCount(); ++i) {
            Phrase* earlier = own->TrackPhraseAt(i);
            // The search ends at the first phrase that does not start earlier, which relies on the
            // track keeping its phrases in order of their start. The edited phrase ends it too, so
            // it is never offered to itself.
            if (earlier == nullptr || earlier->start >= phrase->start)
                break;
            // The position is in beats counted from 1: a phrase that starts two beats into the
            // song reads "@ 3.0".
            std::snprintf(text, sizeof(text), "%d: %s @ %.1f", int(i + 1), earlier->definition.name.Text(),
                          double(earlier->start) / double(kTicksPerBeat) + 1.0);
            add(text, "phraseid", earlier->id, true);
        }
    }
    if (added == 0) {
        // The placeholder has no message and is disabled, so it explains the empty list without
        // being a choice.
        auto* none = new UIMenuItem(tracks ? "No Tracks Available" : "No Phrases Available", nullptr, 0, 0);
        none->SetEnabled(false);
        field->Menu()->AddItem(none);
    }
    field->UpdateLabel();
    return field;
}

UIView* ParameterCheckBox(const ParameterDefinition& definition, const CxMessage& message, float value,
                          Context* target) {
    auto* box = new UICheckBox(definition.label.Text(), &message, nullptr, false);
    box->SetSizeLimits(10, 300, 10, 50, -2, 0);
    // Any value other than zero counts as checked, not just 1.
    box->SetValue(value != 0.0f ? 1 : 0);
    box->SetHelpText(definition.help.Text());
    box->SetTarget(nullptr, target);
    return box;
}

// Builds a controller with the choices laid out as buttons, taking its label apart as
// ParameterMenuField does. The segments go in as written: a leading "#" or "-" is not interpreted
// here. The message is a copy of its own because its target is set before it is handed over.
UIView* ParameterChoices(const ParameterDefinition& definition, CxMessage message, float current, bool bits,
                         Context* target) {
    // A label without choices still gives its captioned control, only with nothing to choose.
    const std::vector<std::string> parts = ChoiceSegments(definition.label.Text());
    // Kinds 16 and 18 always show their buttons, wrapped; 15 and 17 one line of them, or their pop-up
    // where the line does not fit.
    const bool wrapping = definition.kind == 16 || definition.kind == 18;
    auto* control = new UIUniversalController(
        bits ? UIUniversalController::kKindBitFlags : UIUniversalController::kKindOneValue,
        wrapping ? UIUniversalController::kRowWrapping
                 : UIUniversalController::kPopup | UIUniversalController::kRowOneLine);
    control->SetLabel(Caption(parts[0]).c_str());
    // For bits the choices get 1, 2, 4 and so on; otherwise 0, 1, 2. The limit of 32 keeps the
    // shift inside the width of a uint32.
    for (size_t n = 1; n < parts.size() && (!bits || n <= kMostBits); ++n)
        control->AddChoice(parts[n].c_str(), bits ? int32(1u << (n - 1)) : int32(n - 1));
    message.target = target;
    control->SetMessage(message);
    control->SetValue(int32(current));
    control->SetHelpText(definition.help.Text());
    if ((definition.flags & kFlagOneValue) == 0)
        control->SetEnabled(false);
    return control;
}

// Clears the slots before a build, so that a parameter left without a control this time does not
// keep an address from the last one.
void ForgetParameterControls(GeneratorDescriptor& descriptor) {
    for (int32 i = 0; descriptor.definitions != nullptr && i < descriptor.parameterCount; ++i)
        descriptor.definitions[i].extra = 0;
}

// Stores the control's address as a number in the definition. It owns nothing and is not told when
// the view is deleted; ShowParameterValues has to check it before following it. An index out of
// range is ignored.
void KeepParameterControl(GeneratorDescriptor& descriptor, int32 index, UIView* control) {
    if (descriptor.definitions != nullptr && index >= 0 && index < descriptor.parameterCount)
        descriptor.definitions[index].extra = uint64(reinterpret_cast<uintptr_t>(control));
}

// Copies the descriptor's current values into the controls already on the panel, so a changed
// value shows without rebuilding the page. The kinds of control handled here have to match those
// BuildParameterRows makes: a new class without a branch of its own keeps showing its old value.
void ShowParameterValues(const GeneratorDescriptor& descriptor, UIView* panel) {
    if (panel == nullptr || descriptor.definitions == nullptr)
        return;
    // A slot is followed only to a control the panel holds now: one of an older build is gone.
    std::unordered_set<const UIView*> shown;
    // A std::function, because the lambda calls itself to reach controls nested in rows and
    // captions. The panel itself goes into the set as well.
    std::function<void(UIView*)> collect = [&](UIView* view) {
        shown.insert(view);
        for (int32 i = 0; i < view->CountChildren(); ++i)
            collect(view->ChildAt(i));
    };
    collect(panel);
    for (int32 i = 0; i < descriptor.parameterCount; ++i) {
        const ParameterDefinition& definition = descriptor.definitions[i];
        // Until the set has confirmed it, this is only a number to compare; even a dynamic_cast
        // would read freed memory if the view were gone.
        auto* control = reinterpret_cast<UIView*>(uintptr_t(definition.extra));
        if (control == nullptr || shown.count(control) == 0)
            continue;
        float value = 0, value2 = 0;
        int32 tick = 0, length = 0;
        descriptor.GetPoint(i, 0, &tick, &value, &length);
        descriptor.GetPoint(i, 1, &tick, &value2, &length);
        if (auto* three = dynamic_cast<ThreeValueSlider*>(control)) {
            three->SetValue1(value);
            three->SetValue2(value2);
        } else if (auto* slider = dynamic_cast<SliderControl*>(control)) {
            // The range kind shares its class with the plain sliders, so the definition's kind has
            // to decide whether the second value is shown.
            if (definition.kind == kParameterRange)
                slider->SetBothValues(value, value2);
            else
                slider->SetValue(value, SliderControl::kSilent);
        } else if (auto* buttons = dynamic_cast<UIUniversalController*>(control)) {
            buttons->SetValue(int32(value));
        } else if (auto* box = dynamic_cast<UICheckBox*>(control)) {
            box->SetValue(value != 0.0f ? 1 : 0);
        } else if (auto* field = dynamic_cast<UIPopupField*>(control)) {
            const bool bits = definition.kind == kParameterFlags;
            for (int32 n = 0; field->Menu() != nullptr && n < field->Menu()->CountItems(); ++n) {
                UIMenuItem* item = field->Menu()->ItemAt(n);
                float choice = 0;
                // Entries without a "val" field are left as they are; those of the track and
                // phrase pop-ups carry an id instead, so their marks do not change here.
                if (item == nullptr || item->Message() == nullptr ||
                    item->Message()->FindFloat("val", &choice, 0) != kCxOk)
                    continue;
                // Uses the same rule as when the menu was built, but reads the entry's value from
                // its message, so skipped "#" choices do not shift the marks.
                item->SetMarked(bits ? (uint32(value) & uint32(choice)) != 0 : int32(value) == int32(choice));
            }
            field->UpdateLabel();
        } else {
            // A control of another class, such as an editor's column or a button, takes no value
            // here and is not redrawn.
            continue;
        }
        control->Invalidate(0);
    }
}

// Lists the choices so that an entry's index is the stored rhythm length: 0 for the phrase's own
// length, otherwise a number of beats. A phrase of 1024 ticks has 4 beats and gives four entries,
// up to "3 Beats Repeating"; 4 beats need none, being the phrase's length. A length of zero or
// less counts as 32 beats.
std::vector<CxString> RhythmLengthEntries(int32 lengthTicks) {
    // Whole beats only: 1000 ticks count as 3 beats, so the list ends at 2. Below two beats the
    // loop adds nothing and the two fixed entries remain.
    const int32 beats = lengthTicks > 0 ? lengthTicks / 256 : 32;
    std::vector<CxString> entries = {CxString("Phrase Length"), CxString("One Beat Repeating")};
    for (int32 k = 2; k < beats; ++k) {
        char text[64];
        std::snprintf(text, sizeof(text), "%d Beats Repeating", k);
        entries.emplace_back(text);
    }
    return entries;
}

// Builds the length pop-up from those entries. The index goes out as "length", so the list must
// reach here complete and in order; current is marked by the same index, and a value outside the
// list would leave no entry marked.
UIPopupField* RhythmLengthField(const std::vector<CxString>& entries, int32 current, Context* target) {
    auto* field = new UIPopupField(CxRect(), "RErhytlen", "Length:", UIPopupField::kSelectText, -1.0f,
                                   nullptr, kChoiceMode, nullptr);
    field->SetSizeLimits(10, 300, 10, 50, -2, 0);
    field->SetHelpText("Set rhythm length in beats which does not neccessarily\nneed to be the same as "
                       "the phrase length. Shorter\nrhythm may be repeated.");
    field->SetTarget(nullptr, target);
    for (size_t k = 0; k < entries.size(); ++k) {
        CxMessage message(FourCC("RhLn"));
        message.AddInt32("length", int32(k));
        auto* item = new UIMenuItem(entries[k].Text(), &message, 0, 0);
        item->SetMarked(int32(k) == current);
        field->Menu()->AddItem(item);
    }
    field->UpdateLabel();
    return field;
}

// Adds the phrase generator's own parameters in a column of their own. Without a generator the
// page is left untouched.
void UIPhraseInspector::BuildParameterPanel(UIView* page) {
    GeneratorDescriptor* generator = workingPhrase.definition.generator.get();
    if (generator == nullptr)
        return;
    auto* column = new UIView(UIView::kKindColumn, "generatorparameters", 0, 0);
    column->SetSpacing(4);
    BuildParameterRows(*generator, column, false);
    page->AddChild(column);
}

// Walks the descriptor and adds a control for each visible parameter to the column. With rhythm
// set it serves a rhythm generator: other message codes, tighter rows, and no control for the
// kinds that only a phrase generator has. A percussionRow of zero or more names the row this
// rhythm belongs to and means that the caller already holds mEditLock; a negative one means that
// it does not.
void UIPhraseInspector::BuildParameterRows(GeneratorDescriptor& descriptor, UIView* column, bool rhythm,
                                           int32 percussionRow) {
    GeneratorDescriptor* generator = &descriptor;
    // A percussion row's rhythm: its messages name the row.
    auto parameterMessage = [this, percussionRow](uint32 made, int32 index) {
        CxMessage message = ParameterMessage(made, &workingPhrase, index);
        if (percussionRow >= 0)
            message.AddInt32(kPercussionRowField, percussionRow);
        return message;
    };
    // The rhythm generator's rows send the same codes with a capital first letter.
    auto code = [rhythm](const char(&lower)[5]) {
        char text[5] = {lower[0], lower[1], lower[2], lower[3], 0};
        if (rhythm)
            text[0] = 'G';
        return FourCC(text);
    };
    // Lives across the whole walk, since a row may gather controls from several parameters.
    UIView* openRow = nullptr;
    // The worker copies the working phrase, these marks with it, under the edit lock; a percussion row's
    // rhythm is built with that lock held already.
    const auto underEditLock = [&](const auto& mark) {
        if (percussionRow >= 0) {
            mark();
            return;
        }
        // Held for a single mark and not for the whole walk. The mutex is not recursive, so a
        // builder called from the walk that takes it as well would block against a longer hold.
        std::lock_guard edit(mEditLock);
        mark();
    };
    const auto keepControl = [&](int32 index, UIView* control) {
        underEditLock([&] { KeepParameterControl(*generator, index, control); });
    };
    underEditLock([&] { ForgetParameterControls(*generator); });
    for (int32 i = 0; i < generator->parameterCount; ++i) {
        const ParameterDefinition& definition = generator->definitions[i];
        if ((definition.flags & kFlagHidden) != 0 || definition.kind > kLastKind)
            continue;
        float value = 0, value2 = 0;
        int32 tick = 0, length = 0;
        // Both points are read for each parameter, whatever its kind; the builders for single
        // values simply ignore the second.
        generator->GetPoint(i, 0, &tick, &value, &length);
        generator->GetPoint(i, 1, &tick, &value2, &length);
        UIView* control = nullptr;
        int32 covered = 1;
        switch (definition.kind) {
        case kParameterSlider:
        case kParameterColoredSlider:
            // The pulse group is tried first, because its members are ordinary slider kinds and
            // would otherwise be taken one by one. A null result falls through to the single
            // slider.
            control = PulseGroupRow(
                *generator, i, [&](int32 n) { return parameterMessage(code("ge!!"), n); }, this, &covered);
            if (control != nullptr) {
                keepControl(i, control);
                column->AddChild(control);
                // One less than covered, because the loop adds the last step itself. The row goes
                // straight into the column, so PlaceParameterControl does not see the opening and
                // closing bits of its members.
                i += covered - 1;
                continue;
            }
            control = ParameterSlider(definition, parameterMessage(code("ge!!"), i), value, value2, this);
            break;
        case kParameterRange:
            // Leaves control null, so a range of a rhythm generator is passed over after the
            // switch. That is also why the code can be fixed here and needs no rhythm form.
            if (rhythm)
                break;
            control = ParameterSlider(definition, parameterMessage(FourCC("geR!"), i), value, value2, this);
            break;
        case kParameterCheckBox:
            control = ParameterCheckBox(definition, parameterMessage(code("geC!"), i), value, this);
            break;
        case kParameterContourPicture:
            control = MarkovPicture(definition);
            break;
        case kParameterThreeValue:
        case kParameterSecondSlider:
            control = ParameterSplitSlider(
                definition,
                parameterMessage(code(definition.kind == kParameterThreeValue ? "ge3!" : "ge2!"), i), value,
                value2, this);
            break;
        case kParameterTrackChoice:
        case kParameterPhraseChoice:
            if (rhythm) {
                const bool tracks = definition.kind == kParameterTrackChoice;
                // For these kinds the point's tick carries the stored id of the chosen track or
                // phrase, which the field compares with its entries to mark the current one.
                control =
                    ParameterReferenceField(definition, parameterMessage(FourCC(tracks ? "GeT!" : "GeP!"), i),
                                            mInspected, tick, tracks, this);
            }
            break;
        case kParameterChoice:
        case kParameterFlags:
            control = ParameterMenuField(
                definition,
                parameterMessage(definition.kind == kParameterFlags ? code("geMM") : code("geM!"), i), value,
                definition.kind == kParameterFlags, this,
                rhythm ? ChoiceFieldForm::kRhythm : ChoiceFieldForm::kPhraseGenerator);
            break;
        case 15:
        case 16:
            control = ParameterChoices(definition, parameterMessage(code("gUM!"), i), value, false, this);
            break;
        case 17:
        case 18:
            control = ParameterChoices(definition, parameterMessage(code("gUMM"), i), value, true, this);
            break;
        case 23:
        case 25:
            // The percussion rows and the strum grid sit in a column of their own at their place.
            if (!rhythm) {
                const bool percussion = definition.kind == 23;
                auto* editor =
                    new UIView(UIView::kKindColumn, percussion ? "percussioneditor" : "strumeditor", 0, 0);
                editor->SetSpacing(2);
                if (percussion)
                    BuildPercussionEditor(editor);
                else
                    BuildStrumPatternEditor(editor);
                control = editor;
            }
            break;
        case 12:
        case 13:
        case 14:
            // Like the editors around it, this belongs to a phrase generator only; for a rhythm
            // generator the parameter is passed over.
            if (!rhythm)
                control = BuildContainerControl(*generator, i);
            break;
        case 24:
            if (!rhythm) {
                auto* editor = new UIView(UIView::kKindColumn, "accompanimenteditor", 0, 0);
                editor->SetSpacing(2);
                BuildAccompanimentEditor(editor);
                control = editor;
            }
            break;
        case kParameterPhraseList:
            if (!rhythm)
                control = BuildPossiblePhrases(*generator);
            break;
        case ParameterDefinition::kKindButton: {
            if (rhythm)
                break;
            CxMessage message = parameterMessage(FourCC("RunP"), i);
            auto* button = new UIControl(definition.label.Text(), &message, nullptr);
            button->SetHelpText(definition.help.Text());
            button->SetTarget(nullptr, this);
            control = button;
            break;
        }
        default:
            break;
        }
        // Reached with null for kinds the switch does not know, kinds not offered for a rhythm,
        // and builders that had nothing to show.
        if (control == nullptr)
            continue;
        keepControl(i, control);
        // Only these three kinds count as sliders for the layout. In a rhythm generator the split
        // sliders are therefore placed like its menus and check boxes, outside the rows.
        const bool slider = definition.kind == kParameterSlider ||
                            definition.kind == kParameterColoredSlider || definition.kind == kParameterRange;
        PlaceParameterControl(column, openRow, control, definition.flags, rhythm, slider, "parameterrow");
    }
    // A row opened and never closed still shows, after the others.
    if (openRow != nullptr)
        column->AddChild(openRow);
}

// Builds the list of phrases with its two buttons. The rows come from the working phrase's
// generator through FillPossiblePhrases, not from the argument. mPossibleList and mPossibleRemove
// point into the page and are good only until the page is cleared.
UIView* UIPhraseInspector::BuildPossiblePhrases(GeneratorDescriptor& generator) {
    (void)generator;
    auto* column = new UIView(UIView::kKindColumn, "possiblephrases", 0, 0);
    column->SetSpacing(4);
    column->AddChild(new UITextView("Possible Phrases:", nullptr, 0xFFFFFFFF, false));
    mPossibleList = new UIListView(CxRect(0, 0, 100, 100), "plist",
                                   UIListView::kEmptyPressDeselects | UIListView::kContextPressSelects,
                                   PossiblePhrasesListEvent);
    mPossibleList->SetSizeLimits(210, 2100, 120, 120, -2, 0);
    // PossiblePhrasesListEvent is a plain callback without a page of its own; it finds the page
    // through this target.
    mPossibleList->SetTarget(this);
    column->AddChild(new UIScrollView(0, "modscroller", 0, 2, mPossibleList, nullptr));
    auto* row = new UIView(UIView::kKindRow, "possiblebuttons", 0, 0);
    row->SetSpacing(4);
    auto* add = new UIControl("addi", "Add Selection", FourCC("AddP"), nullptr);
    add->SetSizeLimits(10, 300, 23, 23, -2, 0);
    add->SetHelpText("Add selected phrase from the library\nto the list of possible phrases.");
    add->SetTarget(nullptr, this);
    mPossibleRemove = new UIControl("removei", "Remove", FourCC("RemP"), nullptr);
    mPossibleRemove->SetSizeLimits(10, 300, 23, 23, -2, 0);
    mPossibleRemove->SetHelpText("Remove phrase from the list of possible phrases.");
    mPossibleRemove->SetTarget(nullptr, this);
    // Stays disabled until a row is selected; the list's events switch it on and off.
    mPossibleRemove->SetEnabled(false);
    row->AddChildren(add, mPossibleRemove);
    column->AddChild(row);
    // Called last, since it fills mPossibleList and resets mPossibleRemove, so both have to be set
    // by then.
    FillPossiblePhrases();
    return column;
}

// Loads the list again from the generator. It may be called at any time: without a list on the
// page it does nothing, and without a generator or phrases it leaves the list empty.
void UIPhraseInspector::FillPossiblePhrases() {
    if (mPossibleList == nullptr)
        return;
    // Updates are held back while the rows are replaced and resumed once, after the last one.
    mPossibleList->SetAutoUpdate(false);
    mPossibleList->RemoveAllItems();
    GeneratorDescriptor* generator = workingPhrase.definition.generator.get();
    const CxOwningList<PhraseDefinition>* list =
        generator != nullptr ? generator->phraseDefinitions.get() : nullptr;
    for (int32 i = 0; list != nullptr && i < list->CountItems(); ++i)
        if (PhraseDefinition* definition = list->ItemAt(i)) {
            UIListItem* item = mPossibleList->AddTextItem(PossiblePhrases::RowText(*definition).c_str(), -1,
                                                          nullptr, nullptr);
            // A row points at the definition owned by the generator's list and does not copy it.
            // After that list changes, the rows have to be filled again before their data is used.
            if (item != nullptr)
                item->SetData(definition);
        }
    mPossibleList->SetAutoUpdate(true);
    // The new rows come without a selection, so there is nothing to remove yet.
    if (mPossibleRemove != nullptr)
        mPossibleRemove->SetEnabled(false);
}

// Handles the list's events for whichever page the list targets. A press on the empty area asks
// the phrase browser to open, and an event other than an expansion then updates the Remove button.
void UIPhraseInspector::PossiblePhrasesListEvent(UIListView* list, int32 event, int32) {
    auto* page = dynamic_cast<UIPhraseInspector*>(list->Target());
    if (page == nullptr || event == UIListView::kEventExpansion)
        return;
    if (event == UIListView::kEventEmptyPress) {
        // Climbs to the topmost context, because the browser is looked up by name from there and
        // need not lie under this page. If it is not found, the press only deselects.
        Context* top = page;
        while (top->Parent() != nullptr)
            top = top->Parent();
        Context* browser = nullptr;
        if (top->FindDescendant("PhraseDB", &browser) && browser != nullptr) {
            CxMessage open(FourCC("Open"));
            open.AddPointer("window", list->Window());
            open.AddPoint("position", CxPoint(0, 100));
            open.AddInt32("buttons", 2);
            browser->PostMessage(&open, false, 0);
        }
    }
    // CurrentSelection gives a negative index when no row is selected, which turns the button off
    // again.
    if (page->mPossibleRemove != nullptr)
        page->mPossibleRemove->SetEnabled(list->CurrentSelection(0) >= 0);
}

// A rhythm or phrase from the browsers, or a MIDI file, becomes the copy's drawn rhythm; the tab is built
// again once the drop has returned. The rhythm browser hands it over on its own window's thread: the rhythm
// is replaced under the view lock, under which the tab reads it while building, and the edit lock, under
// which the regeneration thread copies it.
void UIPhraseInspector::TakeRhythmIntoCopy(const PhraseDefinition& dropped) {
    if (mHost == nullptr || !mHost->LockViews())
        return;
    bool taken = false;
    {
        std::lock_guard edit(mEditLock);
        GeneratorDescriptor* own = workingPhrase.definition.rgenerator.get();
        // Without a rhythm generator in the copy or a phrase being edited the drop is ignored, and
        // no rebuild is asked for.
        if (own != nullptr && selectedPhrase != nullptr) {
            TakeDroppedRhythm(*own, dropped);
            taken = true;
        }
    }
    mHost->UnlockViews();
    // Posted only after both locks are released, and only when something was taken.
    if (taken)
        PostToPage(FourCC("regn"));
}

// Builds the row with the rhythm generator's pop-up, the drop zone and the rhythm length. The
// values are copied into locals under the edit lock and the controls are made after it is
// released. Without a rhythm generator it adds nothing.
void UIPhraseInspector::BuildRhythmRow(UIView* page) {
    // The regeneration thread copies the phrase under the edit lock while the row is built: what the row
    // shows is read under it, and a length beyond the menu goes back to "Phrase Length" under it too.
    std::vector<CxString> entries;
    int32 length = 0;
    std::string name;
    int32 referenced = 0;
    {
        std::lock_guard edit(mEditLock);
        GeneratorDescriptor* rhythm = workingPhrase.definition.rgenerator.get();
        if (rhythm == nullptr)
            return;
        // A phrase without a length of its own plays its definition's.
        entries = RhythmLengthEntries(workingPhrase.length > 0 ? workingPhrase.length
                                                               : workingPhrase.definition.length);
        // The length is an index into the entries. If it is 6 and the phrase is cut to 4 beats,
        // only indices 0 to 3 exist, so it becomes 0; the working copy itself is changed, not just
        // what is shown.
        if (rhythm->length < 0 || rhythm->length >= int32(entries.size()))
            rhythm->length = 0;
        length = rhythm->length;
        name = rhythm->GetName();
        referenced = rhythm->referencedRhythmId;
    }
    mRhythmLength = RhythmLengthField(entries, length, this);
    // Shared rhythms are offered only for a phrase that is still in the song, with the host's
    // setting on; otherwise the field gets a null song and has none to list.
    const bool offerShared = mHost != nullptr && mHost->SharedRhythmsEnabled() && InSong(selectedPhrase);
    mRhythmPopup = RhythmGeneratorField(name.c_str(), referenced,
                                        offerShared ? mHost->CurrentSong() : nullptr, FourCC("RGrp"), this);
    const auto take = [this](const PhraseDefinition& dropped) { TakeRhythmIntoCopy(dropped); };
    UIDropZone* zone = DropZoneFor(take);
    // With its arrow on, the zone follows the rhythm browser: each rhythm selected there is taken as if
    // dropped. The arrow stays on across the tab's rebuilds.
    LinkRhythmArrow<UIPhraseInspector>(
        zone, mAlive,
        [](UIPhraseInspector& page, UIDropZone* owner) {
            // The pick itself waits in the link's queue; this only posts a notice to the page,
            // which can then collect it on its own thread.
            page.mRhythmLink.Follow(page.mHost, owner,
                                    [&page] { page.PostWhat(RhythmBrowserLink::kRhythmPicked, true, 0); });
        },
        [](UIPhraseInspector& page, UIDropZone* owner) { page.mRhythmLink.Stop(page.mHost, owner); });
    auto* gap = new UIView(UIView::kKindRow, "gap", 0, 0);
    gap->SetSizeLimits(2, 2, 1, 1, 0, 0);
    auto* row = new UIView(UIView::kKindRow, "rhythmrow", 0, 0);
    row->SetSpacing(2);
    row->AddChild(mRhythmPopup);
    row->AddChild(zone);
    row->AddChild(gap);
    row->AddChild(mRhythmLength);
    page->AddChild(row);
}

// Makes the zone the one follower of the rhythm browser. An earlier follower is stopped first,
// even when there is no host to follow with. The callback given to the host holds this link's
// address, so the link has to stay alive until the following is stopped.
void RhythmBrowserLink::Follow(PhraseInspectorHost* host, const void* zone, std::function<void()> post) {
    StopAll(host);
    if (host == nullptr)
        return;
    host->FollowRhythmBrowser(zone, [this, post = std::move(post)](const PhraseDefinition& picked) {
        // A picked rhythm is copied at once, because the reference is only promised for the length
        // of the call. The copy is made before the lock is taken, which keeps the lock brief.
        auto copy = std::make_unique<PhraseDefinition>();
        copy->Copy(picked);
        {
            std::lock_guard guard(mPickedLock);
            mPicked.push_back(std::move(copy));
        }
        // Posted after the lock is released and after the copy is queued, so whoever reacts to the
        // notice finds the rhythm there and does not wait on the lock.
        post();
    });
    mZone.store(zone);
}

// Ends the following only if this zone is the one being followed. A late call from a zone that
// another has replaced fails the exchange and leaves the newer one running. A null zone is refused
// first, since it would otherwise match the state of following none.
void RhythmBrowserLink::Stop(PhraseInspectorHost* host, const void* zone) {
    // A failed exchange overwrites its expected value with the current one, so it works on a copy
    // and zone stays as passed.
    const void* following = zone;
    if (zone == nullptr || !mZone.compare_exchange_strong(following, nullptr))
        return;
    if (host != nullptr)
        host->StopFollowingRhythmBrowser(zone);
}

// Hands over the oldest waiting rhythm, or null when none is left. Picks keep their order, and the
// caller owns what it gets; several may have piled up before the first notice is handled.
std::unique_ptr<PhraseDefinition> RhythmBrowserLink::NextPicked() {
    std::lock_guard guard(mPickedLock);
    if (mPicked.empty())
        return nullptr;
    std::unique_ptr<PhraseDefinition> next = std::move(mPicked.front());
    mPicked.pop_front();
    return next;
}

void UIPhraseInspector::PostToPage(uint32 code) {
    CxMessage message(code);
    PostToPage(message);
}

void UIPhraseInspector::PostToPage(CxMessage& message) {
    // Through the window's looper, where the page's controls deliver theirs, so one thread handles both.
    if (UIWindow* window = mGeneratorPage->Window())
        window->PostMessageTo(&message, this);
    else
        PostMessage(&message, true, 0);
}

UIDropZone* UIPhraseInspector::DropZoneFor(std::function<void(const PhraseDefinition&)> take) {
    return RhythmDropZone(DropReader(), DropAlert(), std::move(take));
}

// Lets an existing view accept the same drops as the zones, with the same reader and the same
// alert.
void UIPhraseInspector::TakeDroppedRhythms(UIView* view, std::function<void(const PhraseDefinition&)> take) {
    TakeRhythmDrops(view, DropReader(), DropAlert(), std::move(take));
}

// Created at the first need and then shared by the zones of this page. The page owns it; callers
// get a plain pointer that must not outlive the page.
MidiDropReader* UIPhraseInspector::DropReader() {
    if (mDropReader == nullptr)
        mDropReader = std::make_unique<MidiDropReader>();
    return mDropReader.get();
}

// The returned function holds the page's address, so it may be kept only by things that go no
// later than the page.
std::function<void(const char*)> UIPhraseInspector::DropAlert() {
    // A refused drop is the red alert, as on the generator inspector's pages.
    return [this](const char* text) {
        if (mHost != nullptr)
            mHost->ShowAlert(text);
    };
}

// Switches the copy to the rhythm generator chosen in the pop-up, then asks for a new generation
// and rebuilds the page, as another generator has other parameters. An index without a name, or no
// edited phrase, changes nothing.
void UIPhraseInspector::ChooseRhythm(int32 index) {
    const char* name = ChosenRhythmName(mRhythmPopup, index);
    if (name == nullptr || selectedPhrase == nullptr)
        return;
    bool changed = false;
    {
        std::lock_guard edit(mEditLock);
        GeneratorDescriptor* rhythm = workingPhrase.definition.rgenerator.get();
        // The change is made under the edit lock because the regeneration thread copies the
        // phrase. The block has to end before RebuildGeneratorPanel, which takes the same lock
        // while building.
        changed = rhythm != nullptr && ChooseRhythmGenerator(*rhythm, name, workingPhrase.processed);
    }
    if (!changed)
        return;
    RequestRegenerate(true, false);
    RebuildGeneratorPanel();
}

// Adds the preview buttons, the saving buttons and the applying buttons as three rows in that
// order. Which of them appear depends on the definition's flags, the kind of track and the rhythm
// generator. mPreviewAlone, mPreviewInSong, mApplyButton and mAutoApplyBox are left pointing at
// the new controls, or null where one was not built.
void UIPhraseInspector::BuildButtons(UIView* page) {
    const uint32 flags = workingPhrase.definition.flags;
    auto message = [this](uint32 code) {
        CxMessage made(code);
        // A button's message names both the phrase in the composition and the edited copy, so both
        // pointers are as old as this build; choosing another phrase needs the buttons built
        // again.
        made.AddPointer("phrase", selectedPhrase);
        made.AddPointer("renderedphrase", &workingPhrase);
        return made;
    };
    auto button = [this, &message](UIView* row, const char* name, const char* label, uint32 code,
                                   const char* help) {
        const CxMessage sent = message(code);
        // The control starts with code 0 because its real message carries pointers and is set as a
        // whole on the next line.
        auto* made = new UIControl(name, label, uint32(0), nullptr);
        made->SetMessage(&sent);
        made->SetHelpText(help);
        made->SetTarget(nullptr, this);
        row->AddChild(made);
        return made;
    };
    const bool restricted = (flags & kPreviewRestricted) != 0;
    const auto* track =
        selectedPhrase != nullptr ? dynamic_cast<const Track*>(selectedPhrase->track) : nullptr;
    const bool onDrums = track != nullptr && track->GetKind() == Track::kDrumTrack;
    const GeneratorDescriptor* rhythm = workingPhrase.definition.rgenerator.get();
    // Regenerating is possible for an unrestricted definition, and for a restricted one only if
    // its rhythm generator allows it. The same answer decides on "Save Rhythm".
    const bool regenerates =
        (flags & kNoEditRestricted) == 0 || (rhythm != nullptr && (rhythm->flags & kRhythmRegenerates) != 0);
    auto* row = new UIView(UIView::kKindRow, "generatorbuttons", 0, 0);
    row->SetSpacing(4);
    mPreviewAlone = nullptr;
    mPreviewInSong = nullptr;
    // Goes into the row that is added to the page last, beside the applying button, although it is
    // made first.
    if (regenerates)
        button(row, "regenp", "Regenerate!", FourCC("ReGP"), "Regenerate phrase");
    // The previews, the loop and the editing buttons on a row of their own keep the tab's width.
    auto* previewRow = new UIView(UIView::kKindRow, "previewbuttons", 0, 0);
    previewRow->SetSpacing(4);
    if (!restricted) {
        mPreviewAlone = button(previewRow, "previewm", "Preview", FourCC("PrVP"),
                               "Preview phrase using the current track instrument.\nThe chord at the edited "
                               "phrase will be used.");
        mPreviewInSong = button(previewRow, "previewm2", "Preview In Song", FourCC("PrVA"),
                                "Preview phrase in the composition with all unmuted tracks.");
        // Toggles, because the two buttons also show whether their preview is playing;
        // ShowPreviewStates sets them from the playing state.
        for (UIControl* toggle : {mPreviewAlone, mPreviewInSong})
            toggle->SetStyle(UIControl::kToggle);
        auto* loop = new UIControl("previewloop", "Loop", uint32(0), nullptr);
        loop->SetStyle(UIControl::kToggle);
        loop->SetHelpText("Loop phrase preview.");
        loop->SetValue(previewRepeatOption != 0 ? 1 : 0);
        // The loop option changes in place without a message. It is read when a preview starts, so
        // a preview already playing is not touched here.
        loop->SetCallback(
            [this](UIControl* control) { previewRepeatOption = control->Value() != 0 ? 1 : 0; });
        previewRow->AddChild(loop);
        if (!onDrums)
            button(previewRow, "editm", "Edit", FourCC("EdiM"), "Edit phrase in the Phrase Editor");
    }
    page->AddChild(previewRow);
    // Called once both preview pointers are settled, so a rebuild during playback shows the
    // buttons in the right state.
    ShowPreviewStates();
    // Saving to the libraries and the local history: a row of their own.
    auto* keepRow = new UIView(UIView::kKindRow, "keepbuttons", 0, 0);
    keepRow->SetSpacing(4);
    if (!restricted)
        button(keepRow, "savep", "Save", FourCC("SavP"), "Save the edited phrase in the Phrase Library.");
    if (regenerates)
        button(keepRow, "saver", "Save Rhythm", FourCC("SavR"),
               "Save the rhythm pattern to the Rhythm Browser.");
    if (!restricted && (flags & kNoEditRestricted) == 0)
        button(keepRow, "clearhist", "Clear Local History", FourCC("ClrH"),
               "Delete the previous phrases stored in the local history.");
    // An empty row is deleted here, since without a parent nothing else would free it.
    if (keepRow->CountChildren() > 0)
        page->AddChild(keepRow);
    else
        delete keepRow;
    mApplyButton = button(row, "applyp", "Apply To Selection", FourCC("AplP"),
                          "Replace the selected phrases in the composition\nwith the edited phrase.");
    // With automatic applying on, the button has nothing to add and is greyed.
    mApplyButton->SetEnabled(!mAutoApply);
    auto* box = new UICheckBox("Auto-Apply", kAutoApply, nullptr, false);
    box->SetHelpText("Automatically applying changes to phrases in the composition");
    box->SetValue(mAutoApply ? 1 : 0);
    box->SetTarget(nullptr, this);
    mAutoApplyBox = box;
    row->AddChild(box);
    page->AddChild(row);
    auto* gap = new UIView(UIView::kKindColumn, "gap", 0, 0);
    gap->SetSizeLimits(1, 6000, 6, 6, 0, 0);
    page->AddChild(gap);
}

// Picks the phrase whose track and place in the song a preview uses: the edited one if it is still
// in the song, else the first selected phrase that is, else null. mHost is used without a check,
// so callers must have made sure that it is set.
Phrase* UIPhraseInspector::PreviewTarget() {
    if (selectedPhrase != nullptr && InSong(selectedPhrase))
        return selectedPhrase;
    for (Phrase* phrase : mHost->SelectedPhrases())
        if (InSong(phrase))
            return phrase;
    return nullptr;
}

// Plays the drawn rhythm alone through the target track's instrument. If a phrase preview is
// running it is stopped and nothing new starts, so a second press acts as a stop. The pattern is
// copied under the view lock and played from the copy after the lock is released.
void UIPhraseInspector::PreviewRhythm(const CxMessage& message) {
    void* named = nullptr;
    // Only the pattern on show: an element of an earlier build is gone.
    if (mHost == nullptr || message.FindPointer("reditor", &named) != kCxOk || named == nullptr ||
        !IsRhythmEditor(named) || mHost->StopPhrasePreview())
        return;
    Phrase shown(nullptr);
    if (!mHost->LockViews())
        return;
    // Looked up again under the lock: a rebuild in between has freed the element.
    auto* element = IsRhythmEditor(named) ? static_cast<PhraseEditorElement*>(named) : nullptr;
    const bool found = element != nullptr && element->CountPhrases() > 0;
    // Copied in full while the lock keeps the element alive; from here on only the copy is used.
    if (found)
        shown.Assign(*element->PhraseAt(0));
    mHost->UnlockViews();
    if (!found)
        return;
    // The pattern sounds as drawn: each onset a middle C of its own length.
    for (int32 i = 0; i < shown.definition.CountNotes(); ++i) {
        PhraseNote& note = shown.definition.NoteAt(i);
        // A fixed pitch marked as absolute makes the sound independent of harmony, which is why no
        // chord or scale is passed to the player below.
        note.pitch = 60;
        note.noteflags = PhraseNote::kAbsolute;
    }
    // The changed notes are copied to the processed side as well, so both definitions of the copy
    // hold the same middle C notes. The length comes from the phrase, not from its definition.
    shown.processed.Copy(shown.definition);
    shown.processed.length = shown.length;
    shown.processed.flags = 0;
    shown.track = nullptr;
    shown.source = nullptr;
    shown.start = 0;
    Phrase* target = PreviewTarget();
    Song* song = mHost->CurrentSong();
    auto* track = target != nullptr ? dynamic_cast<Track*>(target->track) : nullptr;
    // Without a song or its root, the preview runs at 120.
    const float tempo = song != nullptr && song->GetRoot() != nullptr ? song->GetRoot()->GetTempo() : 120.0f;
    if (!mHost->PlayPhrasePreview(shown, track != nullptr ? &track->GetInstrument() : nullptr, tempo, nullptr,
                                  nullptr))
        mHost->ShowNotice("Current instrument not found. Please select a track.");
}

// Starts the edited phrase on its own, or stops it if it is playing. It does nothing while the
// preview in the song is running. The sound uses tempo, chord and scale found in the song at the
// target's start, so without a fragment there nothing is played.
void UIPhraseInspector::PreviewEditedPhrase() {
    if (mHost == nullptr || mInSongPlaying.load())
        return;
    if (mHost->StopPhrasePreview()) {
        mPreviewPlaying = false;
        ShowPreviewStates();
        return;
    }
    Phrase* target = PreviewTarget();
    Song* song = mHost->CurrentSong();
    if (target == nullptr || song == nullptr)
        return;
    SongFragment* fragment = song->FragmentAt(target->start, -1);
    if (fragment == nullptr)
        return;
    Phrase shown(nullptr);
    {
        std::lock_guard edit(mEditLock);
        // If the target is the edited phrase, the working copy with its edits not yet applied is
        // heard; a phrase found through the selection is played as it stands in the song. The lock
        // keeps a regeneration from swapping notes during the copy.
        shown.Assign(selectedPhrase == target ? workingPhrase : *target);
    }
    // The copy is cut loose from track and source and moved to tick 0, so the player gets a phrase
    // that stands alone; its place in the song has already been used to find the fragment.
    shown.track = nullptr;
    shown.source = nullptr;
    shown.start = 0;
    shown.processed.length = shown.length;
    // Marks only the local copy, so the working phrase is not made to regenerate by listening to
    // it.
    shown.definition.flags |= PhraseDefinition::kNeedsRegeneration;
    auto* track = dynamic_cast<Track*>(target->track);
    // From where the ruler stands; one at the phrase's end starts at its start.
    const int32 from = RulerTick() < shown.Length() ? RulerTick() : 0;
    // A drum track's phrase is heard through its map, as the track plays it.
    const DrumMap* drums =
        track != nullptr && track->GetKind() == Track::kDrumTrack ? &track->drumMap : nullptr;
    mPreviewPlaying = mHost->PlayPhrasePreview(shown, track != nullptr ? &track->GetInstrument() : nullptr,
                                               fragment->GetTempo(), fragment->GetChord(),
                                               fragment->GetScale(), previewRepeatOption != 0, from, drums);
    // The player's answer decides the state of the button, so a preview that could not start does
    // not leave it pressed.
    if (!mPreviewPlaying)
        mHost->ShowNotice("Current instrument not found. Please select a track.");
    ShowPreviewStates();
}

// Builds the picture of the working phrase under a ruler that carries the playing position. Both
// views belong to the page; mPreview and mPreviewRuler only point at them and are cleared at the
// next build.
void UIPhraseInspector::BuildPreview(UIView* page, float height) {
    auto* preview = new LockedPreviewElement(&mEditLock);
    preview->SetName("phrase_preview");
    preview->SetHelpText("Phrase Preview");
    // The drum strip is fixed at its height, with equal lower and upper limits; the ordinary
    // preview may grow.
    preview->SetSizeLimits(64, 6000, height, mDrumPreview ? height : 6000, 1.0f, 0.5f);
    preview->SetMinRowCount(kLeastRows);
    preview->SetPitchColumnWidth(kPitchColumnWidth);
    {
        std::lock_guard edit(mEditLock);
        // The range is rounded up to whole beats, so a phrase of two and a half beats shows three.
        // A length of zero counts as 1 tick and still shows one beat, which keeps the range from
        // being empty.
        preview->SetVisibleRange(0, int32(SnapTimeCeil(std::max(workingPhrase.length, 1), kTicksPerBeat)));
        // The element is given the working phrase itself, not a copy. New generations show on the
        // next painting, and this is why drawing takes the edit lock.
        preview->AddPhrase(&workingPhrase);
        preview->FitPitchRange();
    }
    // The ruler fits the picture's zoom to its width, so it neither scrolls nor zooms by drags.
    auto* ruler = new TimelineRuler(TimelineRuler::kFitWidth, mRulerTick);
    ruler->SetSizeLimits(10, 3000, 10, 2000, 1.0f, 0.5f);
    ruler->Strip()->SetSizeLimits(1, 6000, kRulerStripHeight, kRulerStripHeight, 1.0f, 0.0f);
    // The header is as wide as the picture's pitch column, which puts the ruler's first tick right
    // above the first tick of the notes.
    ruler->SetHeaderWidth(kPitchColumnWidth);
    ruler->AttachElement(preview);
    // The callback keeps a plain pointer to the ruler; it relies on the ruler and the preview
    // being removed together.
    preview->SetPositionCallback([ruler](int32 tick) { ruler->Strip()->SetPosition(tick, false, true); });
    page->AddChild(ruler);
    mPreview = preview;
    mPreviewRuler = ruler;
}

// Clears the page and builds it for the current selection. No phrase, several phrases, a phrase
// without a generator and a ghost each give a short text and end the build there. For one
// generated phrase it makes or keeps the working copy, then adds the rhythm part, the parameters,
// the preview and the buttons. The caller must not hold mEditLock, because the steps below take
// it.
void UIPhraseInspector::BuildGeneratorPanel() {
    UIView* page = mGeneratorPage;
    // Has to be read before ClearPage, which removes the ruler.
    if (mPreviewRuler != nullptr)
        mRulerTick = mPreviewRuler->Position();
    mPreview = nullptr;
    mPreviewRuler = nullptr;
    mRhythmLength = nullptr;
    mRhythmPopup = nullptr;
    mRhythmEditor = nullptr;
    mRhythmPreview = nullptr;
    // The last build's patterns are set aside, not dropped, because the controls made for them are
    // still on the page until ClearPage runs. The set put aside by the previous build is replaced.
    mRetiredPatterns = std::move(mPercussionPatterns);
    // A container that was moved from is valid but its contents are not specified; clearing it
    // makes sure that the new build starts with none.
    mPercussionPatterns.clear();
    mApplyButton = nullptr;
    mAutoApplyBox = nullptr;
    // The controls go with the page: a build without them (no generator, another generator, a restricted
    // one) leaves none to reach.
    mPreviewAlone = nullptr;
    mPreviewInSong = nullptr;
    mPossibleList = nullptr;
    mPossibleRemove = nullptr;
    ClearPage(page);
    const std::vector<Phrase*> selected =
        mHost != nullptr ? mHost->SelectedPhrases() : std::vector<Phrase*>();
    auto text = [page](const char* words) {
        page->AddChild(new UITextView(words, nullptr, 0xFFFFFFFF, false));
    };
    if (selected.empty()) {
        text("No phrase selected.\nSelect a phrase generator to edit its properties.");
        auto* filler = new UIView(UIView::kKindColumn, "filler", 0, 0);
        filler->SetSizeLimits(1, 6000, 1, 1, 0, 0);
        page->AddChild(filler);
        return;
    }
    if (selected.size() > 1) {
        text("Multiple phrases selected.\nSelect a phrase generator to edit its properties");
        auto* button =
            new UIControl("regenallp", "Regenerate All Selected Generators", FourCC("ReGp"), nullptr);
        button->SetHelpText("Regenerate all phrase generators in multiple selection");
        button->SetSizeLimits(10, 300, 10, 50, -2, 0);
        button->SetTarget(nullptr, this);
        page->AddChild(button);
        return;
    }
    Phrase* phrase = selected[0];
    if ((phrase->definition.flags & PhraseDefinition::kGenerated) == 0 ||
        phrase->definition.generator == nullptr) {
        text("Selected phrase is not a generator.\nSelect a phrase generator to edit its properties.");
        return;
    }
    if (phrase->source != nullptr) {
        text("Selected phrase is a ghost.\nSelect the original phrase to edit its properties.");
        return;
    }
    // Forgetting the phrase makes the comparison below fail, so the copy is made afresh even
    // though the same phrase is still selected. The request is used up by one build.
    if (resetWorkingCopy) {
        selectedPhrase = nullptr;
        resetWorkingCopy = false;
    }
    // A rebuild for the same phrase skips this block and keeps the edits in the copy; only another
    // phrase or a reset replaces them.
    if (phrase != selectedPhrase) {
        // A new copy: nothing of the old one waits to be applied, no pop-up edits it.
        mPendingEditTarget = nullptr;
        CloseStrumOptions();
        // Held to the end of the block, so the regeneration thread sees the old copy or the
        // finished new one, never one half assigned.
        std::lock_guard edit(mEditLock);
        workingPhrase.Assign(*phrase);
        // A shared rhythm's edits belonged to the old copy.
        mSharedRhythmCopy.Reset();
        // The copy belongs to no track: generating it never reaches into the composition.
        workingPhrase.track = nullptr;
        workingPhrase.start = 0;
        workingPhrase.selected = false;
        // What the composition already generated shows at once; no generation on opening.
        workingPhrase.processed.CopyFrom(phrase->processed, false);
        selectedPhrase = phrase;
    }
    const PanelMetrics metrics = MetricsForScreen();
    page->SetSpacing(metrics.spacing);
    // A strum pop-up marks the copy for regeneration under the edit lock from the window's threads.
    bool hasRhythm = false;
    {
        // Only the flag is read under the lock, and the answer is kept: the builders that follow
        // take the lock themselves, so it must be free again by then.
        std::lock_guard edit(mEditLock);
        hasRhythm = (workingPhrase.definition.flags & PhraseDefinition::kHasRhythmGenerator) != 0;
    }
    if (hasRhythm) {
        BuildRhythmRow(page);
        BuildRhythmEditorPanel(page);
    }
    // On a drum track an ordinary generator's phrase shows its onsets in a strip, without its rows; the
    // drum generators keep theirs.
    const auto* track = dynamic_cast<const Track*>(phrase->track);
    const char* name = phrase->definition.generator->GetName();
    // A generator without a name does not count as an ordinary drum phrase here and gets its
    // parameter rows.
    mDrumPreview = track != nullptr && track->GetKind() == Track::kDrumTrack && name != nullptr &&
                   std::strcmp(name, "Phrase Container") != 0 && std::strcmp(name, "Rodave Variruv") != 0 &&
                   std::strcmp(name, "Percussion Generator") != 0;
    if (mDrumPreview) {
        std::lock_guard edit(mEditLock);
        // Changes the copy's processed notes, not the composition's, and does so before the
        // preview is built, so the strip fits its range to the reduced notes.
        workingPhrase.processed.ToMonophonicRhythm();
    } else {
        BuildParameterPanel(page);
    }
    BuildPreview(page, mDrumPreview ? kDrumPreviewHeight : metrics.previewHeight);
    BuildButtons(page);
    ShowLengths(*phrase);
}

// Builds the page again under the host's view lock with the window's drawing switched off. If the
// lock cannot be had, nothing is rebuilt and the old page stays. Without a host there is nothing
// to lock, and the build shows the text for an empty selection.
void UIPhraseInspector::RebuildGeneratorPanel() {
    if (mHost != nullptr && !mHost->LockViews())
        return;
    UIWindow* window = mGeneratorPage->Window();
    // Drawing is off from before the old controls go until the new ones have been laid out, so a
    // half-built page is not shown. The new layout is asked for before drawing is switched on
    // again.
    if (window != nullptr)
        window->EnableDrawing(false);
    BuildGeneratorPanel();
    if (window != nullptr) {
        mGeneratorPage->RequestRelayout(0, CxPoint());
        window->EnableDrawing(true);
    }
    if (mHost != nullptr)
        mHost->UnlockViews();
}
