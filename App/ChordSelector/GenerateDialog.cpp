// The "Generate Chord Progression" dialog of the strip's "Generate..." button and the generation itself.
// The dialog is built on the selector's looper; its controls report through messages to that looper, so
// the options, like the rest of the selector's state, change on one thread only.
#include "App/ChordSelector/ChordPalette.h"

#include "App/ChordSelector/UIChordButton.h"
#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/UIUniversalController.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Lets the user choose how a chord progression is made, and then makes it. The controls' callbacks
// post kGenerateOption messages with a key and a value, HandleGenerateOption stores these in the
// selector's last* members, and GenerateProgression later reads those members. A choice therefore
// counts from the moment its message is handled, not from the press of OK. An empty lastRuleSet is
// seeded from the song, both when the dialog opens and on the quick path. Generation ends by
// replacing the strip's progression and laying the selector out again.
constexpr uint32 kRuleItem = FourCC("rule");
constexpr uint32 kCountSlider = FourCC("numC");
// The degree buttons get this name when the dialog is built, and HandleGenerateOption finds them
// by it, so both uses must agree.
constexpr const char* kDegreesName = "borroweddegrees";
constexpr const char* kSliderWidthText = "EXPECTED  Diversity:10000  UNEXPECTED";

// Option keys of kGenerateOption.
constexpr int32 kOptionRuleSet = 0;
constexpr int32 kOptionCount = 1;
constexpr int32 kOptionDiversity = 2;
constexpr int32 kOptionReturn = 3;
constexpr int32 kOptionBorrowed = 4;
constexpr int32 kOptionDegrees = 5;

// The rule set travels as text with a value of 0; the other options use the value alone and leave
// the text out.
void PostOption(UIWindow* window, int32 key, int32 value, const char* text = nullptr) {
    CxMessage option(ChordPalette::kGenerateOption);
    option.AddInt32("key", key);
    option.AddInt32("value", value);
    if (text != nullptr)
        option.AddString("text", text);
    window->PostMessage(&option);
}

// The width is an upper limit: the slider may shrink to 10, and its height may lie between 10 and
// 50 whatever the initial rectangle says.
SliderControl* DialogSlider(const char* label, float minimum, float maximum, const char* left,
                            const char* right, bool withMessage, const char* help, float width) {
    CxMessage count(kCountSlider);
    auto* slider = new SliderControl(CxRect(0, 0, width, 1), nullptr, label, "%.0f", minimum, maximum, left,
                                     nullptr, right, withMessage ? &count : nullptr, 0);
    slider->SetSizeLimits(10, width, 10, 50, -2, 0);
    slider->SetHelpText(help);
    return slider;
}

// The sliders report the whole value they show, at the press and as they are dragged.
void ReportSlider(SliderControl* slider, UIWindow* window, int32 key) {
    // The callback captures the window and the key but not the selector, so a drag cannot change
    // the options directly; it can only post them.
    slider->SetCallback([window, key](SliderControl* changed, int32) {
        PostOption(window, key, int32(changed->GetValue()));
    });
}

} // namespace

// A button state of exactly 1 asks for the dialog. Any other state, such as 3 for two buttons held
// together, asks for generation without it.
void ChordPalette::OnGenerateButton(UIControl* button) {
    if (mWindow == nullptr || button == nullptr)
        return;
    mWindow->PostWhat(button->LastButtons() == 1 ? kGenerateDialog : kGenerate);
}

// Yields an empty name when the host has no lock hook, no song is available or the song has no
// root. Callers treat an empty name as "no rule set known".
CxString ChordPalette::SongRuleSetName() {
    CxString name;
    if (!mHost.lockSong)
        return name;
    if (Song* song = mHost.lockSong()) {
        if (song->GetRoot() != nullptr)
            song->GetRoot()->GetRuleSetName(name);
        // The unlock belongs to a lock that returned a song; after a null result nothing is
        // unlocked. The name is already in the local string by now.
        if (mHost.unlockSong)
            mHost.unlockSong(song);
    }
    return name;
}

void ChordPalette::OpenGenerateDialog() {
    UIWindow* window = mWindow;
    if (window == nullptr)
        return;
    // The song is asked only while no name is stored, so an earlier choice outlives a change of
    // the song's own rule set.
    if (lastRuleSet.Length() == 0)
        lastRuleSet = SongRuleSetName();

    // The rule set menu, with the stored set marked; a name the library lacks becomes its first set.
    std::vector<RuleSetMenuItem> items;
    const bool matched = FillRuleSetMenu(gChordRulesDB, items, lastRuleSet.Text());
    // The fallback is written to lastRuleSet as well as marked in the menu. Accepting the dialog
    // without touching the menu posts no rule set option, so the member must already hold the name
    // that the menu shows.
    if (!matched && !items.empty()) {
        lastRuleSet = CxString(items[0].rulename.c_str());
        items[0].marked = true;
    }
    auto* menu = new UIMenu();
    for (const RuleSetMenuItem& item : items) {
        CxMessage rule(kRuleItem);
        rule.AddInt32("ruleix", item.ruleix);
        rule.AddString("rulename", item.rulename.c_str());
        auto* entry = new UIMenuItem(item.label.c_str(), &rule, 0, 0);
        entry->SetMarked(item.marked);
        menu->AddItem(entry);
    }

    // The count restarts from the strip at every opening: 2 chords in the strip give 4, 12 give
    // 12. A count chosen in an earlier dialog is not kept.
    lastChordCount = std::max(4, progression.CountChords());
    int32 textWidth = 0, textHeight = 0;
    if (TextMeasure::FontsAvailable())
        CxFontEngine::Instance()->StringWidth(kSliderWidthText, &textWidth, &textHeight, nullptr);
    // Without faces to measure with, the fixed pitch sizes the sliders.
    const float sliderWidth =
        textWidth > 0 ? float(textWidth) : std::floor(TextMeasure::Width(kSliderWidthText));

    auto* content = new UIView(UIView::kKindColumn, "generatedialog", 0.0f, 0.0f);
    auto* rules =
        new UIPopupField(CxRect(0, 0, 300, 22), "generaterules", "Rule Set:", UIPopupField::kSelectText, 0,
                         menu, UIPopupField::kSingleChoice, nullptr);
    rules->SetSizeLimits(10, 300, 10, 50, -2, 0);
    rules->SetHelpText("Select the chord progression rules to use.");
    // The name belongs to the item's message, so it is handed to PostOption at once and not kept.
    // Entries without a message or a name post nothing.
    rules->selectionFunctionObject = [window](UIPopupField*, UIMenuItem* item) {
        const char* name = nullptr;
        if (item != nullptr && item->Message() != nullptr &&
            item->Message()->FindString("rulename", &name) == kCxOk && name != nullptr)
            PostOption(window, kOptionRuleSet, 0, name);
    };
    rules->UpdateLabel();
    content->AddChild(rules);

    SliderControl* count = DialogSlider("Number of Chords", 1, float(kMaxDialogChords), "1", "30", true,
                                        "Select the number of chords to generate.", sliderWidth);
    count->SetName("generatecount");
    // The start value is set before the reporting callback is attached, so filling in the dialog
    // does not post an option. The other sliders follow the same order.
    count->SetValue(float(lastChordCount), SliderControl::kSilent);
    ReportSlider(count, window, kOptionCount);
    content->AddChild(count);

    SliderControl* diversity = DialogSlider(
        "Diversity", 0, 100, "EXPECTED", "UNEXPECTED", false,
        "Select diversity option.\n'Expected' means using the weight/probability for each chord.\n"
        "'Unexpected' means using reversed weights, that is probable rules\nbecome improbable, while "
        "improbable rules become probable.\nHalfway between the two options all rules have the same "
        "weight/probability.",
        sliderWidth);
    diversity->SetName("generatediversity");
    // The member holds a fraction and the slider a percentage: 0.35 is shown as 35. Rounding
    // removes the small float error that the division by 100 in HandleGenerateOption can leave.
    diversity->SetValue(std::round(100.0f * lastChordDiversity), SliderControl::kSilent);
    ReportSlider(diversity, window, kOptionDiversity);
    content->AddChild(diversity);

    auto* allowReturn =
        new UICheckBox("Allow returning to the previous chord (e.g. I-V-I)", uint32(0), nullptr, false);
    allowReturn->SetName("generatereturn");
    allowReturn->SetHelpText(
        "When the next chord is looked up, you can\nenable or disable using the previous "
        "chord,\ne.g. using 'I' after I-V ");
    allowReturn->SetValue(lastAllowReturn != 0 ? 1 : 0);
    allowReturn->SetCallback([window](UIControl* box) { PostOption(window, kOptionReturn, box->Value()); });
    content->AddChild(allowReturn);

    SliderControl* borrowed =
        DialogSlider("Borrowed Chords", 0, float(kMaxDialogChords), "0", "30", true,
                     "Select the number of borrowed chords to use in the progression.", sliderWidth);
    borrowed->SetName("generateborrowed");
    borrowed->SetValue(float(lastBorrowedCount), SliderControl::kSilent);
    ReportSlider(borrowed, window, kOptionBorrowed);
    content->AddChild(borrowed);

    content->AddChild(
        new UITextView("Possible scale degrees for borrowed chords:", nullptr, 0xF30000, false));
    auto* degreeRow = new UIView(UIView::kKindRow, nullptr, 0.0f, 0.0f);
    degreeRow->AddChild(new UIView(CxRect(0, 0, 20, 1), nullptr, 0, 20, 20, 1, 1, 0, 0));
    auto* degrees = new UIUniversalController(UIUniversalController::kKindBitFlags, 6);
    degrees->SetName(kDegreesName);
    // One bit per degree, from I = 1 to VII = 64. A choice of I, IV and V is therefore 1 + 8 + 16
    // = 25, and all seven together are 127.
    int32 bit = 1;
    for (const char* degree : {"I", "II", "III", "IV", "V", "VI", "VII"}) {
        degrees->AddChoice(degree, bit);
        bit <<= 1;
    }
    degrees->SetValue(lastBorrowedDegrees);
    degrees->SetHelpText("Set possible scale degrees for borrowed chords");
    degrees->changeFunction = [window](UIUniversalController* changed, int32) {
        PostOption(window, kOptionDegrees, changed->GetValue());
    };
    // Sets the same state that HandleGenerateOption maintains while the borrowed count changes: no
    // borrowed chords, no choice of degrees.
    degrees->SetEnabled(lastBorrowedCount > 0);
    degreeRow->AddChild(degrees);
    content->AddChild(degreeRow);

    // Until the popup is opened the views have no other owner, so a failed lock has to delete them
    // here.
    if (!window->LockViews()) {
        delete content;
        return;
    }
    UIView* button = window->FindView("generate");
    const CxRect frame = button != nullptr ? button->Frame() : CxRect(0, 0, 0, 0);
    // An empty rectangle at the button's right edge, 10 below its top: a button with right 200 and
    // top 40 gives the point (200, 50). Without the button the point is (0, 10).
    const CxRect anchor(frame.right, frame.top + 10, frame.right, frame.top + 10);
    // OK carries no values. The option messages were posted before it, so the members are up to
    // date when kGenerateOk is handled.
    window->OpenPopupWithCancel(anchor, 0, content, "Generate Chord Progression",
                                UIWindow::kPopupOk | UIWindow::kPopupCancel, 0,
                                [window](UIControl*) { window->PostWhat(kGenerateOk); });
    window->UnlockViews();
}

// A message without a key leaves key at -1, which matches no case, and so changes nothing.
void ChordPalette::HandleGenerateOption(CxMessage* message) {
    int32 key = -1, value = 0;
    message->FindInt32("key", &key);
    message->FindInt32("value", &value);
    switch (key) {
    case kOptionRuleSet: {
        const char* name = nullptr;
        if (message->FindString("text", &name) == kCxOk && name != nullptr)
            lastRuleSet = CxString(name);
        break;
    }
    case kOptionCount:
        lastChordCount = value;
        break;
    case kOptionDiversity:
        lastChordDiversity = float(value) / 100.0f;
        break;
    case kOptionReturn:
        lastAllowReturn = value;
        break;
    case kOptionBorrowed: {
        // Stored before the lock is tried, so the count is kept even if the window cannot be
        // locked to update the buttons.
        lastBorrowedCount = value;
        if (mWindow == nullptr || !mWindow->LockViews())
            break;
        // The degree buttons follow the count while the dialog is open.
        if (UIView* degrees = mWindow->FindViewInLayers(kDegreesName)) {
            // The view is touched only when its state has to change: a drag from 3 to 4 leaves it
            // alone, while a drag from 1 to 0 disables it.
            if (degrees->IsEnabled() && value == 0)
                degrees->SetEnabled(false);
            else if (!degrees->IsEnabled() && value >= 1)
                degrees->SetEnabled(true);
        }
        // Reached with or without the degree view, since the dialog may have closed before its
        // last message is handled.
        mWindow->UnlockViews();
        break;
    }
    case kOptionDegrees:
        lastBorrowedDegrees = value;
        break;
    default:
        break;
    }
}

// The quick path may run before any dialog has set a rule set and so asks the song itself.
// Otherwise the stored name is used as it is.
void ChordPalette::GenerateProgression(bool quick) {
    if (quick && lastRuleSet.Length() == 0)
        lastRuleSet = SongRuleSetName();
    ChordProgressionRule set;
    // Only the rule set named, stored or the song's: nothing stands in for a missing one.
    int32 found = -1;
    if (gChordRulesDB != nullptr && lastRuleSet.Length() > 0)
        found = LoadRuleSetByName(gChordRulesDB, lastRuleSet.Text(), &set);
    // A missing database, an empty name and a failed load all end here, before the present
    // progression has been touched.
    if (found != 0) {
        if (mWindow != nullptr)
            mWindow->ShowWarningNotice(kNoRuleSet);
        return;
    }
    // A count stored by a dialog over a long strip may exceed the slider's range and stands.
    const int32 count = std::max(1, lastChordCount);
    ChordProgression generated;
    // The leading :: is needed because this member function hides the free function of the same
    // name. The status only selects a notice; the steps below run whatever it is.
    const int32 status =
        ::GenerateProgression(&set, generated, count, false, lastAllowReturn != 0 ? 0.0f : 1.0f,
                              lastChordDiversity, nullptr, nullptr);
    // Told in the selector window, where the button was pressed.
    if (mWindow != nullptr && status == kGenerateNoStart)
        mWindow->ShowWarningNotice(kNoStartChord);
    else if (mWindow != nullptr && status == kGenerateNoPrevious)
        mWindow->ShowNotice(
            "Could not continue progression from previous chord.\nChord not found in rule set.");
    else if (mWindow != nullptr && status == kGenerateNoNext)
        mWindow->ShowNotice("Could not connect progression to next chord.\nChord not found in rule set.");
    // Borrowing works on the new chords while they are still separate from the strip's
    // progression.
    generated.BorrowChords(lastBorrowedCount, lastBorrowedDegrees, &scale);
    // The lengths the strip shows now are the ones the new chords keep.
    if (mode == kForProgression && mWindow != nullptr && mWindow->LockViews()) {
        // Button i can stand for chord i only when the counts agree: 8 buttons and 8 chords are
        // read back, 8 buttons and 7 chords are not. This must come before Assign, which replaces
        // the chords being read into.
        if (int32(stripGroup.buttons.size()) == progression.CountChords())
            stripGroup.FillProgression(progression);
        mWindow->UnlockViews();
    }
    progression.Assign(&generated, true);
    if (namingScheme == 0)
        progression.ResolveDegrees(&scale);
    // An anchor or an armed insertion refers to the old chords, so both are cleared before the
    // strip is rebuilt.
    mStripAnchor = -1;
    mInsertArmed = false;
    SetMode(kForProgression);
    Relayout();
}
