// The accompaniment pattern's editor: the right hand's position, pattern, rootless voicing and chord
// extensions, the left hand's bass and its velocity, and "Randomize!". Each control writes the page's copy
// under the edit lock and asks for a regeneration through the page's queue; "Randomize!" also has the tab
// rebuilt, after its press, to show the new values.
#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/UIUniversalController.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIDisclosureToggle.h"
#include "Duolith/Views/UILabelView.h"
#include "Duolith/Widgets/UITextView.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The two hands' titles stand out as section titles do, in the row font.
UITextView* HandTitle(const char* text) {
    // Without a font engine the title is built with a null font.
    CxFontEngine* fonts = CxFontEngine::Instance();
    auto* title = new UITextView(text, fonts != nullptr ? fonts->RowFont() : nullptr,
                                 UIControl::kRoleNormalText, false);
    title->SetAlignment(0);
    return title;
}

// These constants index the generator's parameters. kRootless is the highest index used here, so
// one test of the parameter count against it covers them all.
constexpr int32 kPosition = 1;
constexpr int32 kMode = 2;
// The placement parameter of each extension; its "Drop" flag sits at the next index, so 3 pairs
// with 4 and 9 with 10. kExtensionNames runs parallel to this array.
constexpr int32 kExtensions[] = {3, 5, 7, 9};
constexpr const char* kExtensionNames[] = {"7th:", "9th:", "11th:", "13th:"};
constexpr int32 kBass = 11;
constexpr int32 kBassVelocity = 12;
constexpr int32 kRootless = 17;
// The position in this array is the stored mode, so reordering would change what existing values
// mean. Entry 0 is the one that is no arpeggio, and entries from 14 ("1357") on contain a 7. The
// loops over it use the literal 30.
constexpr const char* kPatterns[] = {"Rhythmic Chords",
                                     "135",
                                     "153",
                                     "315",
                                     "351",
                                     "513",
                                     "531",
                                     "1353",
                                     "1535",
                                     "3151",
                                     "3515",
                                     "5131",
                                     "5313",
                                     "31531",
                                     "1357",
                                     "1537",
                                     "7531",
                                     "7351",
                                     "357",
                                     "375",
                                     "537",
                                     "573",
                                     "735",
                                     "753",
                                     "3575",
                                     "3757",
                                     "5373",
                                     "5737",
                                     "7353",
                                     "7535"};
// Zero and negative values are stored as they stand. The entry with 1 stands for every positive
// value, where the stored number is N itself.
const std::vector<std::pair<const char*, int32>> kPlacements = {
    {"None", 0}, {"With Root", -1}, {"With 3rd", -2}, {"With 5th", -3}, {"Every Nth Event:", 1}};
// Follows the rule of kPlacements for values above -10; the codes -10 to -27 each appear once, in
// an order that suits the menu and not the numbers.
const std::vector<std::pair<const char*, int32>> kBassChoices = {
    {"None", 0},      {"With Root", -1},   {"With 3rd", -2}, {"With 5th", -3}, {"Every Nth Event:", 1},
    {"1", -10},       {"1+8", -11},        {"1+5+8 A", -26}, {"1+5+8 B", -27}, {"Alberti", -19},
    {"1-8 A", -12},   {"1-8 B", -20},      {"1-8 C", -16},   {"1-8 D", -21},   {"1-8 E", -22},
    {"1-5-8 A", -14}, {"1-5-8 B", -23},    {"1-5-8 C", -24}, {"1-5-8 D", -25}, {"1-8-5 A", -15},
    {"1-8-5 B", -18}, {"8-1-8-1...", -13}, {"8-5-1", -17}};
constexpr const char* kPositions[] = {"1 (Root Is Lowest, from C3)", "2 (3rd Is Lowest)", "3 (5th Is Lowest)",
                                      "4 (Root Is Lowest, from C4)"};
constexpr uint32 kLabelColor = 0xF30000;

// The choices are added before the value is set, so the value can refer to an entry that exists.
UIUniversalController* Choice(uint32 flags, const std::vector<std::pair<const char*, int32>>& choices,
                              int32 value, const char* help) {
    auto* control = new UIUniversalController(UIUniversalController::kKindOneValue, flags);
    for (const auto& [label, choice] : choices)
        control->AddChoice(label, choice);
    control->SetValue(value);
    control->SetHelpText(help);
    return control;
}

UIUniversalController* YesNo(const char* caption, bool on, const char* help) {
    auto* box = Choice(UIUniversalController::kCheckBoxCaptioned, {{"No", 0}, {"Yes", 1}}, on ? 1 : 0, help);
    box->SetLabel(caption);
    box->SetSizeLimits(1, 6000, 1, 6000, -2.0f, 0);
    return box;
}

// Codes of zero or below carry no N, so the knob then rests at 1, the lowest of its range.
SliderControl* NSlider(float width, int32 stored) {
    auto* slider = new SliderControl("N", "%.0f", 1, 16, "1", "", "16", 0);
    slider->SetSizeLimits(width, width, 1, 6000, -2.0f, 0);
    slider->SetValue(float(stored > 0 ? stored : 1), 3);
    return slider;
}

UIView* RowOf(std::initializer_list<UIView*> views) {
    auto* row = new UIView(UIView::kKindRow, "accompanimentrow", 0, 0);
    row->SetSpacing(4);
    for (UIView* view : views)
        row->AddChild(view);
    return row;
}

// One of the candidates, as the program's random generator picks it.
float Pick(const std::vector<float>& candidates) {
    // The candidates must not be empty. Fifteen random bits give r from 0 up to just below 1, and
    // r * n is cut to an index: bits 0x4000 give 0.5, which with five candidates picks index 2.
    // The top of the range goes straight to the last one.
    const int32 n = int32(candidates.size());
    const float r = float(RandomNext() & 0x7FFF) / 32768.0f;
    int32 index = r > 0.999f ? n - 1 : int32(r * float(n));
    index = std::clamp(index, 0, n - 1);
    return candidates[size_t(index)];
}

} // namespace

// Each Pick consumes a random number, so adding, removing or reordering calls changes what a given
// random sequence produces. The bass velocity and the "Drop" flags are not written and keep their
// values.
void RandomizeAccompaniment(GeneratorDescriptor& descriptor) {
    StoreParameterValue(descriptor, kPosition, Pick({0, 1, 2, 3}));
    StoreParameterValue(descriptor, kRootless, 0);
    std::vector<float> patterns;
    for (int32 i = 0; i < 30; ++i)
        patterns.push_back(float(i));
    // Stored before the loop, which reads the mode back to decide about the 7th.
    StoreParameterValue(descriptor, kMode, Pick(patterns));
    for (int32 k : kExtensions) {
        // The draw is made even when the 7th is then forced to 0. A result of 1 means every Nth
        // event and is replaced by a second draw for N, so what gets stored is 2, 3 or 4 and not
        // the 1 itself.
        float placement = Pick({0, -1, -2, -3, 1});
        // Patterns from "1357" on hold the 7th already.
        if (k == 3 && ParameterValue(descriptor, kMode) > 13)
            placement = 0;
        if (placement == 1)
            placement = Pick({2, 3, 4});
        StoreParameterValue(descriptor, k, placement);
    }
    // The codes in numeric order, not the menu's: a given random sequence gives the same bass.
    std::vector<float> basses = {0, -1, -2, -3, 1};
    for (int32 code = -10; code >= -27; --code)
        basses.push_back(float(code));
    // The same two-step draw as for the extensions: 1 becomes an N of 2 to 4, while any other
    // code, such as -19, is stored as drawn.
    float bass = Pick(basses);
    if (bass == 1)
        bass = Pick({2, 3, 4});
    StoreParameterValue(descriptor, kBass, bass);
}

// The host's functions capture this inspector and are kept by the controls' callbacks, so the
// inspector must outlive the controls.
void UIPhraseInspector::BuildAccompanimentEditor(UIView* column) {
    AccompanimentHost host;
    // Takes a snapshot under the lock and lets go of it on return, so the controls are built
    // without holding it. False means there is no generator to show.
    host.copy = [this](GeneratorDescriptor& copy) {
        std::lock_guard lock(mEditLock);
        if (workingPhrase.definition.generator == nullptr)
            return false;
        copy = *workingPhrase.definition.generator;
        return true;
    };
    host.edit = [this](const std::function<void(GeneratorDescriptor&)>& edit, bool rebuild) {
        EditGenerator(edit, rebuild, true);
    };
    // Reads the current value and not the snapshot, because callbacks run after other controls may
    // have changed it. A missing generator reads as 0.
    host.stored = [this](int32 index) {
        std::lock_guard lock(mEditLock);
        return workingPhrase.definition.generator != nullptr
                   ? ParameterValue(*workingPhrase.definition.generator, index)
                   : 0.0f;
    };
    // A pointer to the inspector's own field, so the open or closed state outlasts a rebuild of
    // the controls.
    host.extensionsOpen = &accompanimentExtensionsOpen;
    BuildAccompanimentOptions(column, host);
}

void BuildAccompanimentOptions(UIView* column, const AccompanimentHost& host) {
    GeneratorDescriptor copy;
    // The tests run in this order because a missing copy function must not be called, and the
    // parameter count means something only after a successful copy.
    if (!host.copy || !host.copy(copy) || copy.parameterCount <= kRootless) {
        column->AddChild(new UITextView("Unexpected error", nullptr, 0xFFFFFFFF, false));
        return;
    }
    // Copied out of the host, which is a local of the caller in the inspector's case; the
    // callbacks run long after it is gone.
    const auto edit = host.edit;
    const auto read = host.stored;
    // This and value refer to the local snapshot, so they serve the construction below and must
    // not be captured by a callback.
    const auto help = [&copy](int32 index) { return copy.definitions[index].help.Text(); };
    const auto value = [&copy](int32 index) { return int32(std::trunc(ParameterValue(copy, index))); };
    // Passes false for the rebuild, so the control being used stays in place; "Randomize!" is the
    // one that passes true.
    const auto store = [edit](int32 index, float stored) {
        edit([index,
              stored](GeneratorDescriptor& descriptor) { StoreParameterValue(descriptor, index, stored); },
             false);
    };
    // The N sliders take the width of this sample text in the current font, or 120 when it cannot
    // be measured. The height likewise sets the indent of the collapsible column, with 14 as its
    // fallback.
    int32 width = 0, height = 0;
    if (CxFontEngine* fonts = CxFontEngine::Instance())
        fonts->StringWidth("SliderSizeFrom0to100", &width, &height, nullptr);
    const float sliderWidth = float(width > 0 ? width : 120);
    // Holds for the moment of building. Callbacks that need the mode later read it again or use
    // the value just chosen.
    const bool arpeggiated = ParameterValue(copy, kMode) > 0;

    column->AddChild(HandTitle("Right Hand:"));
    auto* right = new UIView(UIView::kKindColumn, "righthand", 0, 0);
    right->SetInsets(16, 0, 0, 0);
    right->SetSpacing(2);
    std::vector<std::pair<const char*, int32>> positions;
    for (int32 i = 0; i < 4; ++i)
        positions.emplace_back(kPositions[i], i);
    auto* position = Choice(UIUniversalController::kRowOneLine | UIUniversalController::kPopup, positions,
                            value(kPosition), help(kPosition));
    position->SetName("accposition");
    position->changeFunction = [store](UIUniversalController* control, int32) {
        store(kPosition, float(control->GetValue()));
    };
    right->AddChild(new UILabelView("Position:", -1, position, 0, nullptr, int32(kLabelColor)));

    std::vector<std::pair<const char*, int32>> patterns;
    for (int32 i = 0; i < 30; ++i)
        patterns.emplace_back(kPatterns[i], i);
    auto* mode = Choice(UIUniversalController::kPopup, patterns, value(kMode), help(kMode));
    mode->SetName("accmode");
    auto* rootless = YesNo("Rootless", value(kRootless) != 0, help(kRootless));
    rootless->SetName("accrootless");
    rootless->changeFunction = [store](UIUniversalController* control, int32) {
        store(kRootless, control->GetValue() != 0 ? 1.0f : 0.0f);
    };
    right->AddChild(RowOf({new UILabelView("Mode:", -1, mode, 0, nullptr, int32(kLabelColor)), rootless}));

    auto* extensions = new UIView(UIView::kKindColumn, "accextensions", 0, 0);
    extensions->SetInsets(float(height > 0 ? height : 14) + 8, 0, 0, 0);
    auto* toggle = new UIDisclosureToggle(extensions, *host.extensionsOpen != 0, host.extensionsOpen);
    struct Extension {
        SliderControl* slider;
        UIUniversalController* drop;
        int32 index;
    };
    // Shared because the mode's callback needs the rows after this function has returned. The
    // pointers inside are borrowed from the view tree.
    auto rows = std::make_shared<std::vector<Extension>>();
    for (int32 e = 0; e < 4; ++e) {
        const int32 k = kExtensions[e];
        const int32 stored = value(k);
        // A stored 3 shows "Every Nth Event:" with the knob at 3; a stored -2 shows "With 3rd"
        // with the knob at 1 and disabled.
        auto* placement = Choice(UIUniversalController::kRowOneLine | UIUniversalController::kPopup,
                                 kPlacements, stored > 0 ? 1 : stored, help(k));
        placement->SetName("accplacement");
        placement->SetEnabled(arpeggiated);
        SliderControl* slider = NSlider(sliderWidth, stored);
        slider->SetName("accn");
        slider->SetEnabled(stored > 0 && arpeggiated);
        auto* drop = YesNo("Drop", value(k + 1) != 0, help(k + 1));
        drop->SetName("accdrop");
        // Choosing "Every Nth Event:" stores the knob's rounded position as N, since the entry's
        // own 1 is just a marker; other entries store their code. The mode is read afresh because
        // it may have changed since the row was built.
        placement->changeFunction = [read, store, k, slider](UIUniversalController* control, int32) {
            const int32 chosen = control->GetValue();
            store(k, chosen > 0 ? std::round(slider->GetValue()) : float(chosen));
            const bool arpeggio = read(kMode) > 0;
            slider->SetEnabled(chosen >= 1 && arpeggio);
        };
        // Reports while the knob is dragged (event 0) store nothing.
        slider->SetCallback([store, k](SliderControl* changed, int32 event) {
            if (event != 0)
                store(k, std::round(changed->GetValue()));
        });
        drop->changeFunction = [store, k](UIUniversalController* control, int32) {
            store(k + 1, control->GetValue() != 0 ? 1.0f : 0.0f);
        };
        rows->push_back({slider, drop, k});
        UIView* line = RowOf({placement, slider, drop});
        // The 7th stays visible beside the toggle, and the collapsible column is added right below
        // it. The other three extensions go into that column in later passes.
        if (e == 0) {
            right->AddChild(RowOf(
                {toggle, new UILabelView(kExtensionNames[e], -1, line, 0, nullptr, int32(kLabelColor))}));
            right->AddChild(extensions);
        } else {
            extensions->AddChild(
                new UILabelView(kExtensionNames[e], -1, line, 0, nullptr, int32(kLabelColor)));
        }
    }
    // Starts the column hidden when the remembered state is closed, in agreement with the toggle,
    // which was built from the same flag.
    if (*host.extensionsOpen == 0)
        extensions->Hide();
    // Set after the loop, when the rows are complete. If "135" is chosen with the 7th stored as -1
    // and the 9th as 3, both "Drop" boxes become enabled but only the 9th's slider does, as a
    // slider also needs a positive placement.
    mode->changeFunction = [read, store, rows](UIUniversalController* control, int32) {
        const int32 chosen = control->GetValue();
        store(kMode, float(chosen));
        for (const Extension& row : *rows) {
            row.drop->SetEnabled(chosen > 0);
            const bool placed = read(row.index) > 0;
            row.slider->SetEnabled(placed && chosen > 0);
        }
    };
    column->AddChild(right);

    column->AddChild(HandTitle("Left Hand:"));
    auto* left = new UIView(UIView::kKindColumn, "lefthand", 0, 0);
    left->SetInsets(16, 0, 0, 0);
    left->SetSpacing(2);
    // Shown by the same mapping as the extensions, but the bass slider depends on the bass value
    // alone and not on the right hand's mode.
    const int32 bassStored = value(kBass);
    auto* bass =
        Choice(UIUniversalController::kPopup, kBassChoices, bassStored > 0 ? 1 : bassStored, help(kBass));
    bass->SetName("accbass");
    SliderControl* bassN = NSlider(sliderWidth, bassStored);
    bassN->SetName("accbassn");
    bassN->SetEnabled(bassStored > 0);
    // Going from a code to "Every Nth Event:" stores the knob's position at once, so the bass has
    // a valid N before the slider is touched.
    bass->changeFunction = [store, bassN](UIUniversalController* control, int32) {
        const int32 chosen = control->GetValue();
        store(kBass, chosen > 0 ? std::round(bassN->GetValue()) : float(chosen));
        bassN->SetEnabled(chosen > 0);
    };
    // As with the extensions, event 0 is passed over, so a drag does not store each step.
    bassN->SetCallback([store](SliderControl* changed, int32 event) {
        if (event != 0)
            store(kBass, std::round(changed->GetValue()));
    });
    left->AddChild(new UILabelView("Bass:", -1, RowOf({bass, bassN}), 0, nullptr, int32(kLabelColor)));
    auto* velocity = new SliderControl("Velocity", "%.0f", 1, 127, "0", "", "127", 0);
    velocity->SetName("accbassvelocity");
    velocity->SetSizeLimits(1, 6000, 1, 6000, 0, 0);
    velocity->SetValue(ParameterValue(copy, kBassVelocity), 3);
    // The event is not looked at here, so unlike the N sliders this one also stores while the knob
    // is dragged.
    velocity->SetCallback(
        [store](SliderControl* changed, int32) { store(kBassVelocity, std::round(changed->GetValue())); });
    left->AddChild(new UILabelView("Bass Velocity:", -1, velocity, 0, nullptr, int32(kLabelColor)));
    column->AddChild(left);

    // The gap may grow to 6000 while the button stops at 300, so it can take up the width left
    // over in the row.
    auto* gap = new UIView(UIView::kKindRow, "gap", 0, 0);
    gap->SetSizeLimits(1, 6000, 1, 1, 0, 0);
    // All parameters change inside a single edit, and the rebuild makes new controls from a fresh
    // snapshot; the existing ones would go on showing the old values.
    auto* randomize = new UIControl("Randomize!", [edit](UIControl*) {
        edit([](GeneratorDescriptor& descriptor) { RandomizeAccompaniment(descriptor); }, true);
    });
    randomize->SetName("accrandomize");
    randomize->SetHelpText(
        "Randomize all parameters, except for the bass velocity\nand the 'Drop' settings for 7th, 9th, "
        "11th, 13th.");
    randomize->SetSizeLimits(10, 300, 10, 50, -2.0f, 0.5f);
    column->AddChild(RowOf({gap, randomize}));
}
