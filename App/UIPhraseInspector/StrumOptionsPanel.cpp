// The strum pattern's options pop-up: the generator's velocities, keyswitches, string delay and auto-mute,
// and bulk edits of every event. Each control edits the page's copy under the edit lock and asks for a
// regeneration, as the grid's clicks do; "Cancel" only closes the pop-up.
#include "App/Generation/ValueSlider.h"
#include "App/UIPhraseInspector/StrumPatternEditor.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Generators/StrumPattern.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UILabelView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using strum_editor::BulkEdit;

// Positions in the strum generator's parameter list, handed to ParameterValue and
// StoreParameterValue, so each has to match the generator's own order. 0 and 5 are absent because
// no field here edits them: strum_editor keeps the events in 0 and reads from 5 how many of them
// to show.
constexpr int32 kHardVelocity = 1;
constexpr int32 kNormalVelocity = 2;
constexpr int32 kSoftVelocity = 3;
constexpr int32 kMuteKeyswitch = 4;
constexpr int32 kSoftAsMute = 6;
constexpr int32 kUseNonMute = 7;
constexpr int32 kNonMuteKeyswitch = 8;
constexpr int32 kUseAutoMute = 9;
constexpr int32 kAutoMute = 10;
constexpr const char* kNonMuteHelp = "If your virtual instrument requires a keyswitch to turn off\nthe "
                                     "effect of the 'mute' keyswitch, use this one.";
constexpr const char* kAutoMuteHelp = "You can automatically mute quick strums using this setting.\nNote: "
                                      "the 'mute' button is overridden only for "
                                      "quick strums.";

// Makes a row that already belongs to the column, so callers only add children to it. A null
// caption leaves the row without text, for rows whose check box carries the label.
UIView* Row(UIView* column, const char* caption) {
    auto* row = new UIView(UIView::kKindRow, "strumoptionsrow", 0, 0);
    row->SetSpacing(4);
    if (caption != nullptr)
        row->AddChild(new UITextView(caption, nullptr, 0xFFFFFFFF, false));
    column->AddChild(row);
    return row;
}

// A stored value cut toward zero into the field's 16 bits (no number is 0).
int16 ShortValue(double v) {
    // The clamp has to come before the cast, since converting a double outside int16's range is
    // undefined. So 40000.7 gives 32767, -3.9 gives -3, and NaN or infinity gives 0.
    return std::isfinite(v) ? int16(std::clamp(std::trunc(v), -32768.0, 32767.0)) : int16(0);
}

// Builds a slider that has no parent and no callback yet; the caller attaches both. The same
// range, text and size set-up then serves fields stored as parameters and the string delay, which
// is stored inside the events.
ShortValueSlider* Field(const char* name, int16 minimum, int16 maximum, const char* format, double value,
                        const char* help, bool keyswitch) {
    auto* field = new ShortValueSlider(0);
    field->SetName(name);
    field->SetRange(minimum, maximum, 1, 1, format, nullptr);
    // Lets a keyswitch be shown and typed as a note name. ParseKeyswitch also takes plain numbers
    // and doesn't limit them, so its result passes through ShortValue: a typed 70000 arrives as
    // 32767 rather than wrapped.
    if (keyswitch)
        field->SetTextConverters(
            [](int16 note) { return strum_editor::KeyswitchName(note); },
            [](const CxString& text) { return ShortValue(double(strum_editor::ParseKeyswitch(text))); });
    // Set while the slider still has no callback, so showing a stored value can't be taken for an
    // edit by the user.
    field->SetValue(ShortValue(value));
    field->SetHelpText(help);
    field->SetSizeLimits(60, 4096, -1, -1, 1.0f, 0.5f);
    return field;
}

} // namespace

void UIPhraseInspector::EditStrumOptions(const std::function<void(GeneratorDescriptor&)>& edit, bool reseed) {
    // A click that was on its way while another copy came in belongs to the copy gone.
    if (mStrumOptionsLayer != nullptr && mStrumOptionsFor != selectedPhrase)
        return;
    // Capturing edit by reference works because EditStrumPattern runs this lambda before it
    // returns and doesn't keep it. The lambda runs with mEditLock held, so an edit passed in here
    // should be short and leave that lock alone.
    EditStrumPattern([&edit, reseed](GeneratorDescriptor& descriptor) {
        // The copy may have changed generator while the pop-up was open.
        if (std::string(descriptor.GetName()) != kStrumPatternName)
            return;
        edit(descriptor);
        if (reseed)
            descriptor.ReseedParameter(kHardVelocity);
    });
    // EditStrumPattern has given the edit lock back by now, so it is taken again for the flag,
    // which belongs to the same working phrase.
    std::lock_guard lock(mEditLock);
    workingPhrase.definition.flags |= PhraseDefinition::kNeedsRegeneration;
}

// Reads the copy only while building. Callbacks hold apply, an index and at times a sibling field,
// all by value, because they run long after this function has returned and the copy is gone. The
// fields therefore show the values from the moment of opening, and each change is sent on through
// apply.
UIView* BuildStrumOptionsPanel(const GeneratorDescriptor& copy, const StrumOptionsEdit& apply) {
    auto* column = new UIView(UIView::kKindColumn, "strumoptions", 0, 0);
    column->SetInsets(10, 10, 10, 10);
    column->SetSpacing(4);
    // Makes a button that applies one BulkEdit to the whole pattern. It returns the button so that
    // a caller can add to it, as the "Auto" direction does with its help text.
    const auto bulk = [apply](UIView* row, const char* label, BulkEdit edit, bool reseed) {
        auto* button = new UIControl(label, [apply, edit, reseed](UIControl*) {
            apply([edit](GeneratorDescriptor& descriptor) { strum_editor::ApplyBulkEdit(descriptor, edit); },
                  reseed);
        });
        button->SetName("strumbulk");
        button->SetSizeLimits(10, 300, 10, 50, -2.0f, 0.5f);
        row->AddChild(button);
        return button;
    };
    UIView* velocities = Row(column, "Set All Velocities To");
    bulk(velocities, "Hard", BulkEdit::kHard, false);
    bulk(velocities, "Normal", BulkEdit::kNormal, false);
    bulk(velocities, "Soft", BulkEdit::kSoft, false);
    // The position in this list is the spread level that gets stored: 0 for "Reset", then 1, 2 and
    // 3 for 20, 30 and 50 percent. The order has to follow the kNoteSpread and kStrumSpread
    // enumerators.
    const char* spreads[] = {"Reset", "\u00b120%", "\u00b130%", "\u00b150%"};
    UIView* notes = Row(column, "Randomize Note Velocities:");
    // Adds i to the first enumerator, so the four note spreads must be consecutive values;
    // ApplyBulkEdit subtracts the same base to get the level back. "Reset" asks for no reseed, as
    // a level of 0 leaves nothing to randomize.
    for (int32 i = 0; i < 4; ++i)
        bulk(notes, spreads[i], BulkEdit(int32(BulkEdit::kNoteSpread0) + i), i > 0);
    UIView* strums = Row(column, "Randomize Strum Velocities:");
    for (int32 i = 0; i < 4; ++i)
        bulk(strums, spreads[i], BulkEdit(int32(BulkEdit::kStrumSpread0) + i), i > 0);
    UIView* directions = Row(column, "Set All Directions To");
    bulk(directions, "['up!!']", BulkEdit::kUp, false);
    bulk(directions, "['down']", BulkEdit::kDown, false);
    bulk(directions, "['up!!']['down']", BulkEdit::kUpDown, false);
    bulk(directions, "['down']['up!!']", BulkEdit::kDownUp, false);
    bulk(directions, "Auto", BulkEdit::kAuto, false)
        ->SetHelpText(
            "When the lowest string is strummed, the direction will be down,\notherwise it will be up");

    // One width for all the labels lines the fields up in a column. It is measured from a long
    // label with two underscores as slack, and falls back to 150 when there is no font engine or
    // the measured width is 0.
    int32 width = 0, height = 0;
    if (CxFontEngine* fonts = CxFontEngine::Instance())
        fonts->StringWidth("Normal Strum Velocity:__", &width, &height, nullptr);
    const float labelWidth = float(width > 0 ? width : 150);
    const auto parameterField = [&](const char* label, const char* name, int32 index, const char* format,
                                    const char* help, bool keyswitch) {
        ShortValueSlider* field = Field(name, 0, 127, format, ParameterValue(copy, index), help, keyswitch);
        // The value is read out of the slider first, so the edit passed on carries a plain number
        // and needs no access to the view.
        field->SetCallback([apply, index](ShortValueSlider* changed) {
            const float value = float(changed->value);
            apply([index,
                   value](GeneratorDescriptor& descriptor) { StoreParameterValue(descriptor, index, value); },
                  false);
        });
        column->AddChild(new UILabelView(label, labelWidth, field, 0, nullptr, 0xF30000));
        return field;
    };
    // The delay is not a parameter but a byte inside each event, so it has its own getter and
    // setter. The field shows the first event's delay, while a change writes the new one to every
    // event; 5 reads as "5/1024".
    ShortValueSlider* delay = Field("strumdelay", 0, 32, "%d/1024", strum_editor::StringDelay(copy),
                                    "Set strumming speed (delay between strings in 1024th notes)", false);
    delay->SetCallback([apply](ShortValueSlider* changed) {
        const int32 value = changed->value;
        apply([value](GeneratorDescriptor& descriptor) { strum_editor::SetStringDelay(descriptor, value); },
              false);
    });
    column->AddChild(new UILabelView("String delay:", labelWidth, delay, 0, nullptr, 0xF30000));
    parameterField("Hard Strum Velocity:", "strumhard", kHardVelocity, "%d", "Set hard strumming velocity",
                   false);
    parameterField("Normal Strum Velocity:", "strumnormal", kNormalVelocity, "%d",
                   "Set normal strumming velocity", false);
    parameterField("Soft Strum Velocity:", "strumsoft", kSoftVelocity, "%d", "Set soft strumming velocity",
                   false);
    // Kept in a variable because the check box below has to switch this field off.
    ShortValueSlider* mute = parameterField("Palm Mute Keyswitch:", "strummuteks", kMuteKeyswitch, " (%d)",
                                            "Set mute keyswitch", true);

    // A check box for a parameter and the field it enables (or, inverted, disables).
    const auto toggle = [apply](UIView* parent, const char* label, int32 index, float value,
                                ShortValueSlider* field, bool inverted, const char* help) {
        auto* box = new UICheckBox(label, static_cast<const CxMessage*>(nullptr), nullptr, false);
        // A stored value above 0 counts as on, while a click writes back exactly 1 or 0. The
        // field's state is then worked out from the box as it is in the callback, so the panel
        // opens looking as it would after a click. With inverted set, a ticked box gives 1 != 1,
        // so the field is disabled.
        box->SetValue(value > 0.0f ? 1 : 0);
        box->SetHelpText(help);
        if (field != nullptr)
            field->SetEnabled((box->Value() >= 1) != inverted);
        box->SetCallback([apply, index, field, inverted](UIControl* changed) {
            const bool on = changed->Value() >= 1;
            apply(
                [index, on](GeneratorDescriptor& descriptor) {
                    StoreParameterValue(descriptor, index, on ? 1.0f : 0.0f);
                },
                false);
            if (field != nullptr)
                field->SetEnabled(on != inverted);
        });
        parent->AddChild(box);
        return box;
    };
    toggle(column, "Use Soft Strum As Mute Articulation", kSoftAsMute, ParameterValue(copy, kSoftAsMute),
           mute, true, "When enabled, the keyswitch is not used.");
    UIView* nonMuteRow = Row(column, nullptr);
    // Not made with parameterField, which would add a label and put the field straight into the
    // column. Here the check box is the label, and the field goes into the same row after it.
    ShortValueSlider* nonMute =
        Field("strumnonmuteks", 0, 127, " (%d)", ParameterValue(copy, kNonMuteKeyswitch), kNonMuteHelp, true);
    nonMute->SetCallback([apply](ShortValueSlider* changed) {
        const float value = float(changed->value);
        apply(
            [value](GeneratorDescriptor& descriptor) {
                StoreParameterValue(descriptor, kNonMuteKeyswitch, value);
            },
            false);
    });
    toggle(nonMuteRow, "Use Non-Mute Keyswitch:", kUseNonMute, ParameterValue(copy, kUseNonMute), nonMute,
           false, kNonMuteHelp);
    nonMuteRow->AddChild(nonMute);
    UIView* autoMuteRow = Row(column, nullptr);
    // Counted in 32nds from 1 to 8, so a stored 4 reads "4/32". The range starts at 1 because
    // switching the feature off is the job of the check box, not of a zero length.
    ShortValueSlider* autoMute =
        Field("strumautomute", 1, 8, "%d/32", ParameterValue(copy, kAutoMute), kAutoMuteHelp, false);
    autoMute->SetCallback([apply](ShortValueSlider* changed) {
        const float value = float(changed->value);
        apply([value](GeneratorDescriptor& descriptor) { StoreParameterValue(descriptor, kAutoMute, value); },
              false);
    });
    toggle(autoMuteRow, "Auto-Mute Notes Shorter Than:", kUseAutoMute, ParameterValue(copy, kUseAutoMute),
           autoMute, false, kAutoMuteHelp);
    autoMuteRow->AddChild(autoMute);
    return column;
}

// Anchors the pop-up to a rectangle of no size at the middle of the button's bottom edge: with
// left 100 and right 125, x is 112. The anchor must be in a window, which ShowStrumOptionsPanel
// checks beforehand.
UILayer* OpenStrumOptionsUnder(UIControl* anchor, UIView* content) {
    const CxRect frame = anchor->Frame();
    const float x = std::floor((frame.left + frame.right) / 2);
    return anchor->Window()->OpenPopupWithCancel(CxRect(x, frame.bottom, x, frame.bottom), 1, content,
                                                 nullptr, UIWindow::kPopupCancel, 0, nullptr);
}

UIView* UIPhraseInspector::BuildStrumOptions() {
    GeneratorDescriptor copy;
    {
        std::lock_guard lock(mEditLock);
        const GeneratorDescriptor* generator = workingPhrase.definition.generator.get();
        if (generator == nullptr || std::string(generator->GetName()) != kStrumPatternName)
            return nullptr;
        // Copied under the lock so that the panel can be built from a steady set of values without
        // holding the lock while views are made.
        copy = *generator;
    }
    return BuildStrumOptionsPanel(copy, [this](const std::function<void(GeneratorDescriptor&)>& edit,
                                               bool reseed) { EditStrumOptions(edit, reseed); });
}

void UIPhraseInspector::ShowStrumOptionsPanel(UIControl* anchor) {
    UIWindow* window = anchor != nullptr ? anchor->Window() : nullptr;
    // The press comes on the mouse worker while the window thread paints and hit-tests: the pop-up is
    // built and goes in under the view lock, as the page's rebuilds do.
    UIViewLock lock(window);
    if (window == nullptr || !lock.Held())
        return;
    // Built before the old pop-up is closed: if the phrase has no strum generator, nothing is
    // opened and whatever is open stays as it is.
    UIView* content = BuildStrumOptions();
    if (content == nullptr)
        return;
    CloseStrumOptions();
    UILayer* layer = OpenStrumOptionsUnder(anchor, content);
    if (layer == nullptr)
        return;
    mStrumOptionsWindow = window;
    mStrumOptionsLayer = layer;
    mStrumOptionsFor = selectedPhrase;
    // Clears the pointer only if it still names the layer being closed. When a new pop-up has
    // already taken its place, the late close of the old one leaves the new pointer alone.
    layer->closeCallback = [this](UILayer* closed) {
        UILayer* expected = closed;
        mStrumOptionsLayer.compare_exchange_strong(expected, nullptr);
    };
}

void UIPhraseInspector::CloseStrumOptions() {
    UIWindow* window = mStrumOptionsWindow;
    // The exchange hands the layer to one caller only, so two closes can't both remove it.
    // HasLayer is asked as well, because the window may have dropped the layer by itself in the
    // meantime.
    UILayer* layer = mStrumOptionsLayer.exchange(nullptr);
    mStrumOptionsFor = nullptr;
    if (window != nullptr && layer != nullptr && window->HasLayer(layer))
        window->RemoveLayer(layer, true);
}
