/*
 * Shows one chord as a toggle label with an optional weight slider and length link, and turns
 * presses on it into selection, preview sound, menus and name entry. A press reaches MouseDown
 * through the label's hook; HandlePress decides under the view lock, and the release goes to
 * EndClickPreview, which measures from the start time kept in PreviewCounter. Buttons of one
 * ChordButtonGroup share its button list, anchor, settings, scale and callbacks, so the press and
 * menu paths lock the window's views before they touch them. SetChord refreshes label, sizes, help
 * and colour together, and both the constructor and SetGroup end in it.
 */
#include "App/ChordSelector/UIChordButton.h"

#include "App/ChordSelector/ChordButtonGroup.h"
#include "App/ChordSelector/ChordButtonSettings.h"
#include "App/ChordSelector/PreviewCounter.h"
#include "App/MusicControls/SliderControl.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxColor.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A length has 256 ticks to the quarter, so its low byte is the part below a quarter and the bits
// above count whole quarters: 832 = 3 * 256 + 64 is three quarters and a sixteenth. The shifts by
// 8 and the 0xFF masks below depend on this value.
constexpr int32 kTicksPerQuarter = 256;
// Both limits are in the unit of SystemTime(). A release within 300000 of the preview's start lets
// the chord sound until 3000000 after that start, not after the release.
constexpr int64 kClickPreviewLength = 3000000;
constexpr int64 kShortClick = 300000;
constexpr uint32 kNameFieldFlags = 0x6E3;
// The input panel's buttons and the press it takes.
constexpr int32 kEntryButtons = 0x3;
// The panel reports its OK button with this value, and the Enter key sends the same one, so both
// ways of confirming pass the same test.
constexpr int32 kEntryOk = 1;
constexpr uint32 kEntryPress = FourCC("butt");
// The longest name the entry reads.
constexpr int32 kNameEntryLength = 127;
// The weight slider shows weight x 20.
constexpr float kWeightScale = 20.0f;
constexpr float kWeightBarHeight = 8.0f;

// The owner is the pointer the constructor gave to SetMouseDownHook, so the cast holds only while
// the hook is installed by a UIChordButton on its own label.
bool LabelPressed(UIView* view, CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers, void* owner) {
    (void)view;
    static_cast<UIChordButton*>(owner)->MouseDown(point, buttons, clicks, modifiers);
    return true;
}

// Copies the preview flags while the views are locked and unlocks before ending the preview, which
// needs only that copy and the shared PreviewCounter. Without a group or settings the flags are 0
// and EndClickPreview returns at once.
bool LabelReleased(UIView* view, CxPoint, void* owner) {
    auto* button = static_cast<UIChordButton*>(owner);
    // The group's settings are read under the view lock: the window's looper may be rebuilding the grid.
    // A window that can no longer be locked is closing: the preview that sounds ends as a long press's.
    UIWindow* window = view->Window();
    if (window == nullptr || !window->LockViews()) {
        // The group cannot be read here without the lock, so the flags that HandlePress stored at
        // the press stand in for it.
        PreviewCounter::StopChordPreview(PreviewCounter::lastPreviewFlags.load());
        return true;
    }
    const uint32 flags = button->group != nullptr && button->group->settings != nullptr
                             ? button->group->settings->PreviewFlags()
                             : 0;
    window->UnlockViews();
    UIChordButton::EndClickPreview(flags);
    return true;
}

} // namespace

// A press held longer than a click ends its preview on release; a short click lets it sound on.
void UIChordButton::EndClickPreview(uint32 flags) {
    const int64 started = PreviewCounter::previewStart.load();
    // A start of 0 means there is no preview to time, and flags of 0 name nothing to stop.
    if (flags == 0 || started == 0)
        return;
    // With a start of 1000000, a release at 1200000 is a short click and the end is set to
    // 4000000; a release at 1500000 is past the limit and stops the sound at once.
    if (SystemTime() - started <= kShortClick) {
        PreviewCounter::lastPreviewFlags.store(flags);
        if ((flags & (ChordButtonSettings::kPreviewChord | ChordButtonSettings::kPreviewChordAndBass)) != 0)
            PreviewCounter::SetChordPreviewEnd(started + kClickPreviewLength);
    } else {
        PreviewCounter::StopChordPreview(flags);
    }
}

// Clears the target first, so it ends up with exactly the group's chords in button order, and
// empty for an empty group.
void ChordButtonGroup::FillProgression(ChordProgression& progression) const {
    progression.Clear();
    for (UIChordButton* button : buttons)
        progression.AddChord(button->GetChord());
}

// Measured on the first call and kept from then on, so buttons share one width whatever their own
// chord name is. A later change of the text metrics does not alter it.
float UIChordButton::DefaultWidth() {
    static const float width = TextMeasure::Width("C#maj7sus4") + 8.0f;
    return width;
}

// One and three quarter text lines in whole numbers, each fraction cut on its own: a line height
// of 14 gives 14 + 7 + 3 = 24.
float UIChordButton::DefaultHeight() {
    static const float height = [] {
        const int32 h = int32(TextMeasure::kLineHeight);
        return float(h + h / 2 + h / 4);
    }();
    return height;
}

// The children must exist before the closing SetChord call, which uses the label without a null
// check and sizes the slider and fills the length link if they are there.
UIChordButton::UIChordButton(const Chord* source, uint32 buttonStyle)
    : UIView(kKindColumn, "chordbutton", 0.0f, 0.5f), style(buttonStyle) {
    label = new UIControl("", uint32(0), static_cast<UIControl::ControlCallback>(nullptr));
    label->SetStyle(UIControl::kToggle);
    label->SetColor((style & kGreyFace) != 0 ? kGrey : kWhite);
    label->SetTextColors(0xFF000000, 0xFF000000);
    label->SetEdge(0xFF000000, 1, 0);
    label->SetFaceParams(0xFF000000, 1, 0);
    label->SetPadding(2, 2);
    // Both hooks keep a bare pointer to this button, so the label must not receive presses after
    // the button is gone.
    label->SetMouseDownHook(&LabelPressed, this);
    label->SetMouseUpHook(&LabelReleased, this);
    AddChild(label);
    if ((style & (kWeightIndicator | kWeightSlider)) != 0) {
        // Either weight style creates the slider, and kWeightSlider wins if both are set. Without
        // it the slider is read-only and gets no callback, so it never writes to a rule.
        const bool editable = (style & kWeightSlider) != 0;
        slider = new SliderControl(nullptr, "%.0f", 0, kWeightScale, nullptr, nullptr, nullptr,
                                   editable ? SliderControl::kNoKnob | SliderControl::kNoMainText
                                            : SliderControl::kNoKnob | SliderControl::kReadOnly |
                                                  SliderControl::kNoMainText);
        slider->SetName("weight");
        slider->SetDisplayStyle(5, 0xFF5FEFB8, 0xFF000000);
        slider->SetBarHeight(kWeightBarHeight);
        slider->SetValue(weight * kWeightScale, SliderControl::kSilent);
        if (editable)
            slider->SetCallback(
                [this](SliderControl* control, int32) { OnWeightSlider(control->GetValue()); });
        SetSpacing(0);
        AddChild(slider);
    }
    if ((style & kLengthLink) != 0) {
        lengthLink = new UIControl("---", [this](UIControl*) { ShowLengthMenu(); });
        lengthLink->SetName("lengthlink");
        lengthLink->SetFaceStyle(UIControl::kFaceNoFace | UIControl::kFaceDrawsLabel);
        lengthLink->SetTextColors(0xFFCCE0FF, 0xFFFFFFFF);
        lengthLink->SetPadding(0, 0);
        lengthLink->SetHelpText(
            "Chord length (1/4=Quarter Note)\nEither all chords have a length specified, or none.");
        AddChild(lengthLink);
    }
    SetChord(source);
}

// Works out a new length from an old one and a menu value, without touching any button. The value
// is a special choice, a sixteenth part (64, 128, 192) or a multiple of 256; the part and the
// whole quarters are replaced separately. For 832, the value 128 gives 768 + 128 = 896.
int32 UIChordButton::LengthAfterChoice(int32 length, int32 value) {
    const int32 quarters = length >> 8, part = length & 0xFF;
    switch (value) {
    case kWholeQuarters:
        // Dropping the part of a length below one quarter would leave 0, which means no length, so
        // 64 becomes 256 while 832 becomes 768.
        return quarters < 1 ? kTicksPerQuarter : length & ~0xFF;
    case kBelowQuarter:
        // Whole quarters go and the part stays, so 832 becomes 64; a length without a part, such
        // as 768, becomes one sixteenth.
        return part == 0 ? 64 : part;
    case 64:
    case 128:
    case 192:
        return (length & ~0xFF) | value;
    case kNoLength:
        return 0;
    case kTimesTwo:
        return length * 2;
    case kTimesThree:
        return length * 3;
    case kHalve:
        // Rounds down to a whole sixteenth, because FormatLength can write no finer part: 320 / 2
        // = 160 becomes 128. The floor of 64 keeps a short length from shrinking to 0, which would
        // read as unspecified.
        return std::max(64, length / 2 / 64 * 64);
    case kThird:
        return std::max(64, length / 3 / 64 * 64);
    // Only a positive multiple of 256 counts as a number of quarters: 512 chosen on 832 gives 512
    // + 64 = 576. Other values leave the length as it was.
    default:
        // Whole quarters: the sixteenth part stays.
        return value > 0 && (value & 0xFF) == 0 ? value | part : length;
    }
}

void UIChordButton::SetLength(int32 length) {
    chord.length = length;
    // The old text goes in as the fallback, which FormatLength returns for a length it cannot
    // write.
    lengthText = FormatLength(length, lengthText);
    if (lengthLink != nullptr) {
        lengthLink->SetLabel(lengthText.Text(), true);
        lengthLink->Invalidate(0);
    }
}

// Applies a menu choice while keeping the rule that either all chords of a group have a length or
// none has. A positive value changes this chord and fills in members without a length; any other
// value is applied to each member from its own length. Called with the views locked, since it
// works on other buttons.
void UIChordButton::ApplyLengthChoice(int32 value) {
    std::vector<UIChordButton*> members =
        group != nullptr ? group->buttons : std::vector<UIChordButton*>{this};
    // The list is a copy, so adding this button when the group does not hold it leaves the group
    // unchanged.
    if (std::find(members.begin(), members.end(), this) == members.end())
        members.push_back(this);
    if (value > 0) {
        // This must come before the value for the others is worked out, which may be this chord's
        // new length. If this chord has 64 and 512 is chosen, it becomes 576 while members without
        // a length get plain 512.
        SetLength(LengthAfterChoice(chord.length, value));
        // The others without a length take the chosen length; "+0" and "Smaller Than 1/4" name no
        // length of their own, so there they take this chord's new one.
        const int32 given = value == kWholeQuarters || value == kBelowQuarter ? chord.length : value;
        for (UIChordButton* member : members)
            if (member != this && member->chord.length == 0)
                member->SetLength(given);
    } else {
        for (UIChordButton* member : members)
            member->SetLength(LengthAfterChoice(member->chord.length, value));
    }
    // Told once, after the last member has changed, so a listener that reads the whole group sees
    // finished lengths.
    if (group != nullptr && group->onLengthsChanged)
        group->onLengthsChanged();
}

// Builds the menu from this chord's length, runs it with the views unlocked because it waits for
// the user, then locks again to apply the choice. Cancelling the menu or failing to lock leaves
// the lengths alone.
void UIChordButton::ShowLengthMenu() {
    UIWindow* window = Window();
    if (window == nullptr || lengthLink == nullptr)
        return;
    const int32 length = chord.length, quarters = length >> 8, part = length & 0xFF;
    auto menu = std::make_unique<UIMenu>();
    auto add = [&](const char* text, int32 value, bool marked) {
        auto* item = new UIMenuItem(text, DataItem(value, "length"));
        item->SetMarked(marked);
        menu->AddItem(item);
    };
    menu->AddItem((new UIMenuItem("Chord Length:", uint32(0), 0, 0))->SetEnabled(false));
    add("Smaller Than 1/4", kBelowQuarter, length > 0 && length < kTicksPerQuarter);
    // The quarter entries and the part entries are marked independently: a length of 576 marks
    // both "2/4" and "+1/16", and one of 17 quarters or more marks no quarter entry.
    for (int32 n = 1; n <= 16; ++n) {
        char text[16];
        std::snprintf(text, sizeof(text), "%d/4", int(n));
        add(text, n * kTicksPerQuarter, quarters == n);
    }
    menu->AddSeparator();
    menu->AddItem((new UIMenuItem("Add Smaller Divisions:", uint32(0), 0, 0))->SetEnabled(false));
    add("+0", kWholeQuarters, quarters >= 1 && part == 0);
    add("+1/16", 64, part == 64);
    add("+1/8", 128, part == 128);
    add("+3/16", 192, part == 192);
    menu->AddSeparator();
    add("Not Specified (Resets All Chords!)", kNoLength, length == 0);
    add("Multiply Lengths By 2", kTimesTwo, false);
    add("Multiply Lengths By 3", kTimesThree, false);
    add("Divide Lengths By 2", kHalve, false);
    add("Divide Lengths By 3", kThird, false);
    if (!window->LockViews())
        return;
    const CxRect frame = lengthLink->Frame();
    window->UnlockViews();
    UIMenuItem* chosen = menu->Go(window->ConvertToScreen(CxPoint(frame.left, frame.bottom)), window);
    if (chosen == nullptr || !window->LockViews())
        return;
    ApplyLengthChoice(chosen->Value().Int32());
    window->UnlockViews();
}

// Takes over a copy of the chord and brings the whole button up to date. A null source gives a
// placeholder chord, so the code after it can rely on having one.
void UIChordButton::SetChord(const Chord* source) {
    chord = source != nullptr ? *source : Chord::ChordFromText("tmp");
    float width = DefaultWidth();
    float height = DefaultHeight();
    // Passive buttons are narrower and taller, in whole numbers: 80 by 24 becomes 64 by 30. A
    // short label then takes 13/16 of whichever height came out, so 24 becomes 19 and 30 becomes
    // 24.
    if ((style & kPassive) != 0) {
        height = float(int32(height) + int32(height) / 4);
        width = float(int32(4 * width) / 5);
    }
    if ((style & kShortLabel) != 0)
        height = float(int32(height) * 13 / 16);
    lengthText = FormatLength(chord.length, lengthText);
    if (lengthLink != nullptr)
        lengthLink->SetLabel(lengthText.Text(), true);
    const CxString text = LabelFor(chord, style, group != nullptr ? group->scale : nullptr);
    label->SetLabel(text.Text(), true);
    label->ClearSizeRules();
    // Minimum and maximum are the same, so a long chord name does not stretch the button and rows
    // stay even.
    label->SetSizeLimits(width, width, height, height, 1.0f, 0.5f);
    label->SetPreferredSize(width, height);
    label->FixSizeToPreferred();
    if (slider != nullptr) {
        slider->SetSizeLimits(width, width, kWeightBarHeight, kWeightBarHeight, kWeightFixed, 0.5f);
        slider->SetPreferredSize(width, kWeightBarHeight);
    }
    SetHelpText((style & kHelpIsName) != 0 ? chord.NameText(kNotationAsStored, nullptr) : nullptr);
    RequestRelayout();
    UpdateColor();
}

// Writes 512 as "2/4", 576 as "2/4 + 1/16" and 128 as "1/8"; zero or less gives "---". A remainder
// that is not a whole number of sixteenths, as in 300, returns the current text unchanged.
CxString UIChordButton::FormatLength(int32 length, const CxString& current) {
    if (length <= 0)
        return CxString("---");
    const int32 quarters = length / kTicksPerQuarter;
    const int32 rest = length % kTicksPerQuarter;
    char text[32];
    const char* part = rest == 64 ? "1/16" : rest == 128 ? "1/8" : rest == 192 ? "3/16" : nullptr;
    if (rest == 0)
        std::snprintf(text, sizeof(text), "%d/4", int(quarters));
    else if (part == nullptr)
        return current;
    else if (length < kTicksPerQuarter)
        std::snprintf(text, sizeof(text), "%s", part);
    else
        std::snprintf(text, sizeof(text), "%d/4 + %s", int(quarters), part);
    return CxString(text);
}

// Formats the full chord name and cuts out the part that the style asks for; the root style is
// tested first, then type, then bass. With none of them the whole name is returned.
CxString UIChordButton::LabelFor(Chord& source, uint32 buttonStyle, const Scale* scale) {
    char* suffix = nullptr;
    const std::string whole =
        source.FormatName(kNotationAsStored, scale, true, false, &suffix, false, false, nullptr);
    // FormatName points the suffix into the symbol buffer of the chord, so the distance from the
    // start of that buffer is where the type begins in the copied name. Without a suffix the split
    // falls at the end: the root part gets everything and the type part is empty.
    const size_t split = suffix != nullptr ? size_t(suffix - source.symbol) : whole.size();
    if ((buttonStyle & kRootPart) != 0) {
        std::string root = whole.substr(0, std::min(split, whole.size()));
        const size_t slash = root.find('/');
        return CxString(root.substr(0, slash).c_str());
    }
    if ((buttonStyle & kTypePart) != 0) {
        std::string type = split < whole.size() ? whole.substr(split) : std::string();
        // A major chord has no type text of its own, so an M is supplied, placed before a bass
        // note if there is one: an empty type becomes "M" and "/E" becomes "M/E".
        if (std::strcmp(source.name, "Major") == 0) {
            const size_t slash = type.find('/');
            if (slash == std::string::npos) {
                type.assign(1, 'M');
            } else {
                // Built by appending: the compiler misreads an insert or an assignment of a literal here as
                // an overlapping copy.
                std::string marked;
                marked.reserve(type.size() + 1);
                marked.append(type, 0, slash).push_back('M');
                marked.append(type, slash, std::string::npos);
                type = std::move(marked);
            }
        }
        return CxString(type.c_str());
    }
    if ((buttonStyle & kBassPart) != 0) {
        // The slash stays in the result, so "C/E" gives "/E"; a chord without a bass note shows
        // "-".
        const size_t slash = whole.rfind('/');
        return CxString(slash == std::string::npos ? "-" : whole.substr(slash).c_str());
    }
    return CxString(whole.c_str());
}

// Green grows with the share of the current chord's notes that are in common, blue with the notes
// the source adds, up to four. For a current chord of four notes, three in common and a source of
// four: share 191, extra 1, so green is 100 + 95 = 195 and blue 128 + 31 = 159.
uint32 UIChordButton::CommonNotesColor(const Chord& source, const Chord& current) {
    const int32 currentNotes = current.UsedNoteCount();
    // Besides giving an empty chord a neutral face, this keeps the division below from dividing by
    // zero.
    if (currentNotes == 0)
        return kWhite;
    const int32 common = Chord::CommonPitchClassCount(&current, &source);
    const int32 share = common * 255 / currentNotes;
    const int32 extra = std::clamp(source.UsedNoteCount() - common, 0, 4);
    return 0xFF640000u | uint32(100 + share / 2) << 8 | uint32(128 + extra * 255 / 8);
}

// The member holds the plain weight and the slider twenty times as much, so 0.5 appears as 10.
void UIChordButton::SetWeight(float value) {
    weight = value;
    if (slider != nullptr)
        slider->SetValue(value * kWeightScale, SliderControl::kSilent);
}

// Keeps both pointers without copying, so the rule and its library must stay alive while bound,
// since the slider writes through them. Binding null ends the link and leaves the shown weight as
// it is.
void UIChordButton::BindRule(cprule* rule, Database2* library) {
    ruleEntry = rule;
    ruleLibrary = library;
    if (rule != nullptr)
        SetWeight(rule->weight);
}

void UIChordButton::OnWeightSlider(float value) {
    // A slider at zero or below counts as 1, so the weight written is 0.05 and the rule does not
    // drop to nothing; 10 gives 0.5.
    weight = (value <= 0 ? 1.0f : value) / kWeightScale;
    if (ruleEntry == nullptr)
        return;
    // The rule sets are read by the generators' threads: written under the library's lock.
    Database2* library = ruleLibrary != nullptr ? ruleLibrary : static_cast<Database2*>(gChordRulesDB);
    CxLock* lock = library != nullptr ? library->lock.get() : nullptr;
    if (lock != nullptr)
        lock->Lock();
    ruleEntry->weight = weight;
    // The rule holds no link to its record that is used here, so each set is asked whether it
    // contains the rule. The first one that does is marked as changed together with the library,
    // and the search ends.
    for (int32 i = 0; library != nullptr && i < library->CountRecords(); ++i) {
        Record2* record = library->RecordAt(i);
        auto* set = static_cast<ChordProgressionRule*>(record->object);
        if (set != nullptr && set->ListOf(ruleEntry) != nullptr) {
            record->is_dirty = 1;
            library->modified = 1;
            break;
        }
    }
    if (lock != nullptr)
        lock->Unlock();
}

// Rules name chords by text, so both chords are written in the same traditional notation before
// comparing. The first rule leading from the current chord to this one gives the weight; with no
// such rule it stays 0.
uint32 UIChordButton::SuggestionColor(Chord& source, Chord& current, const Scale* scale,
                                      const ChordProgressionRule& rules) {
    const std::string name =
        source.FormatName(kNotationTraditional, scale, true, false, nullptr, false, false, nullptr);
    const std::string from =
        current.FormatName(kNotationTraditional, scale, true, false, nullptr, false, false, nullptr);
    CxList found;
    rules.FindRulesFrom(from.c_str(), found, false);
    float w = 0;
    for (int32 i = 0; i < found.CountItems(); ++i) {
        const auto* rule = static_cast<const cprule*>(found.ItemAt(i));
        if (name == rule->to) {
            w = rule->weight;
            break;
        }
    }
    // The clamp keeps the colour parts in range for weights above 1. Weight 0 gives saturation 0
    // and value 230, a light grey; 0.5 gives 75 and 190; 1 gives 150 and 150, the strongest tint.
    const float v = std::clamp(w, 0.0f, 1.0f);
    const uint32 saturation = uint32(150.0f * v), value = uint32(230 - int32(80.0f * v));
    return HsvToRgbPacked(0xFF000000u | 85u << 16 | saturation << 8 | value);
}

// Modes that compare with a current chord, a scale or a rule set fall back to white when that
// input is absent, so callers may pass null for any of the three.
uint32 UIChordButton::ColorFor(int32 mode, Chord& source, const Chord* current, const Scale* scale,
                               const ChordProgressionRule* rules) {
    switch (mode) {
    case ChordButtonSettings::kColorConsonance:
        return source.ConsonanceColor();
    case ChordButtonSettings::kColorTonality:
        return source.TonalityColor();
    case ChordButtonSettings::kColorCommonNotes:
        return current != nullptr ? CommonNotesColor(source, *current) : kWhite;
    case ChordButtonSettings::kColorSuggestion: {
        if (current == nullptr || rules == nullptr)
            return kWhite;
        // SuggestionColor formats its chords through non-const references, so the shared current
        // chord is copied first.
        Chord compared = *current;
        return SuggestionColor(source, compared, scale, *rules);
    }
    case ChordButtonSettings::kColorDistance:
        return scale != nullptr ? source.TonalCenterDistanceColor(scale) : kWhite;
    default:
        return kWhite;
    }
}

// Label and colour depend on the group's scale and settings, so the chord is set again once the
// group is known. The chord goes through a local copy so SetChord does not assign the member to
// itself. Adding the button to the group's list is left to the caller.
void UIChordButton::SetGroup(ChordButtonGroup* newGroup) {
    group = newGroup;
    const Chord shown = chord;
    SetChord(&shown);
}

int32 UIChordButton::IsSelected() const {
    return label != nullptr ? label->Value() : 0;
}

void UIChordButton::SetSelected(int32 value) {
    if (label != nullptr && label->Value() != value) {
        label->SetValue(value);
        label->Invalidate(0);
    }
}

uint32 UIChordButton::FaceColor() const {
    return label != nullptr ? label->Color() : 0;
}

const char* UIChordButton::LabelText() const {
    return label != nullptr ? label->Label() : "";
}

// Decides in order of precedence: a highlight overrides everything, then the mark sets the edge,
// then a passive button keeps its face, and only then does the colour mode apply.
void UIChordButton::UpdateColor() {
    if (label == nullptr)
        return;
    if (highlighted) {
        // Returns before the edge is set, so a change of the mark made during a highlight shows at
        // the next update after it ends.
        label->SetColor(kHighlightRole);
        label->Invalidate(0);
        return;
    }
    label->SetEdge(marked ? kMarkColor : 0xFF000000, marked ? 2 : 1, 0);
    if ((style & kPassive) != 0) {
        label->Invalidate(0);
        return;
    }
    int32 mode = colorModeOverride;
    // An override of -1 means to follow the group's settings, or mode 0 without them. A mode
    // outside the known range leaves the face colour as it is.
    if (mode == -1)
        mode = group != nullptr && group->settings != nullptr ? group->settings->ColorMode() : 0;
    if (mode >= 0 && mode <= ChordButtonSettings::kColorDistance) {
        const Chord* current = group != nullptr ? group->currentChord : nullptr;
        const Scale* scale = group != nullptr ? group->scale : nullptr;
        label->SetColor(ColorFor(mode, chord, current, scale, group != nullptr ? group->rules : nullptr));
    }
    label->Invalidate(0);
}

// First means lowest in the group's button order, not the one clicked first.
UIChordButton* UIChordButton::FirstSelected() const {
    if (group == nullptr)
        return nullptr;
    for (UIChordButton* button : group->buttons) {
        if (button->IsSelected() != 0)
            return button;
    }
    return nullptr;
}

// Needs a group, which HandlePress checks. Switching a button on makes it the anchor; switching
// the anchor off hands that role to the first button still selected, and switching off another
// button leaves the anchor alone.
void UIChordButton::CtrlToggle() {
    SetSelected(IsSelected() != 0 ? 0 : 1);
    UIChordButton* first = FirstSelected();
    if (first == nullptr)
        group->anchor = nullptr;
    else if (IsSelected() != 0)
        group->anchor = this;
    else if (group->anchor == this)
        group->anchor = first;
}

// Extends the selection from the nearest selected button to this one and leaves the rest selected.
// With 2 and 7 selected, a press on 4 selects 2 to 4; at equal distance the lower index wins. The
// button must be in its group's list, because its index is used to address it.
void UIChordButton::ShiftSelect() {
    if (IsSelected() != 0)
        return;
    const int32 self = group->IndexOf(this);
    int32 nearest = -1;
    for (int32 i = 0; i < int32(group->buttons.size()); ++i) {
        if (group->buttons[size_t(i)]->IsSelected() == 0)
            continue;
        if (nearest < 0 || std::abs(i - self) < std::abs(nearest - self))
            nearest = i;
    }
    if (nearest < 0) {
        SetSelected(1);
        group->anchor = this;
        return;
    }
    for (int32 i = std::min(nearest, self); i <= std::max(nearest, self); ++i)
        group->buttons[size_t(i)]->SetSelected(1);
}

// An exclusive click leaves this button as the only selected one, or, with kClickDeselects,
// switches it off if it was on and moves the anchor to a remaining selection. Any other click
// toggles just this button.
void UIChordButton::Select(bool exclusiveClick) {
    if (exclusiveClick) {
        if ((style & kClickDeselects) != 0 && IsSelected() != 0) {
            SetSelected(0);
            if (group != nullptr)
                group->anchor = FirstSelected();
            return;
        }
        SetSelected(1);
        if (group == nullptr)
            return;
        for (UIChordButton* other : group->buttons) {
            if (other != this)
                other->SetSelected(0);
        }
        group->anchor = this;
        return;
    }
    SetSelected(IsSelected() != 0 ? 0 : 1);
    if ((style & kPassive) == 0 && group != nullptr)
        group->anchor = IsSelected() != 0 ? this : FirstSelected();
}

void UIChordButton::MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) {
    // The group and its buttons change only under the window's view lock, so a grid rebuilt by the
    // window's looper never goes while a click works on it.
    UIWindow* window = Window();
    // A press on the slider is handed on whole, so adjusting a weight neither selects the chord
    // nor previews it.
    if (slider != nullptr && slider->Frame().Contains(point)) {
        slider->MouseDown(point, buttons, clicks, modifiers);
        return;
    }
    if (window == nullptr || !window->LockViews())
        return;
    const bool menu = HandlePress(point, buttons, clicks, modifiers);
    window->UnlockViews();
    // The menu waits for the user: never with the view lock held.
    if (menu)
        ShowContextMenu();
}

// Runs under the lock taken by MouseDown and returns true only when the context menu should open,
// which the caller does after unlocking. The cases are tried in order: secondary button, double
// click, selection with a modifier, and finally a plain press that previews, selects and reports.
bool UIChordButton::HandlePress(CxPoint /*point*/, uint32 buttons, int32 clicks, uint32 modifiers) {
    if (buttons == 2 || buttons == 3) {
        if ((style & kContextMenu) != 0)
            return true;
        if (onRightClick)
            onRightClick(this);
        return false;
    }
    // Only the second click of a series lands here, and it returns before preview and selection; a
    // third is handled as a plain press.
    if (clicks == 2) {
        ChordButtonSettings* settings = group != nullptr ? group->settings : nullptr;
        if ((style & kNameEntry) != 0 && settings != nullptr && settings->NameEntryAllowed())
            OpenNameEntry();
        else if (onDoubleClick)
            onDoubleClick(this);
        return false;
    }
    // Extending the selection makes no sound, leaves the group's current chord alone and does not
    // call onClick. Ctrl wins when both keys are held.
    if ((style & kMultiSelect) != 0 && group != nullptr && (modifiers & (kShift | kCtrl)) != 0) {
        if ((modifiers & kCtrl) != 0)
            CtrlToggle();
        else
            ShiftSelect();
        return false;
    }
    ChordButtonSettings* settings = group != nullptr ? group->settings : nullptr;
    const uint32 flags = settings != nullptr ? settings->PreviewFlags() : 0;
    // Read before Select changes it, so that a click which will deselect the chord stays silent.
    const bool selectedBefore = IsSelected() != 0;
    if ((style & kPreviewOnClick) != 0 && (flags & ChordButtonSettings::kPreviewSourceMask) != 0 &&
        !((style & kClickDeselects) != 0 && selectedBefore)) {
        // The voicing goes onto a copy, so a preview never alters the chord the button holds.
        // Non-zero flags can only come from existing settings, which is why group and settings are
        // used here without a check.
        Chord previewed = chord;
        if ((style & kPlainPreview) == 0 && settings->Voicing().Length() > 0)
            previewed.SetVoicing(settings->Voicing());
        // The end is set already at the press, and only if the preview really started.
        // EndClickPreview then confirms it for a short click or stops the sound for a long one.
        if (PreviewCounter::PreviewChord(flags, previewed, group->scale, Window()) &&
            (flags & (ChordButtonSettings::kPreviewChord | ChordButtonSettings::kPreviewChordAndBass)) != 0)
            PreviewCounter::SetChordPreviewEnd(PreviewCounter::previewStart.load() + kClickPreviewLength);
        PreviewCounter::lastPreviewFlags.store(flags);
    }
    const bool exclusive = (style & (kSelectable | kExclusive)) == (kSelectable | kExclusive);
    if (exclusive || (style & kSelectable) != 0)
        Select(exclusive);
    if (exclusive && group == nullptr) {
        if (onClick)
            onClick(this);
        return false;
    }
    if ((style & kPassive) == 0 && group != nullptr) {
        group->TakeCurrentChord(chord);
        // These are the two colour modes that compare with the current chord, so only they need
        // the other buttons recoloured after a click.
        if (settings != nullptr && (settings->ColorMode() == ChordButtonSettings::kColorCommonNotes ||
                                    settings->ColorMode() == ChordButtonSettings::kColorSuggestion)) {
            settings->SetCurrentChord(chord);
            settings->UpdateAllColors();
        }
    }
    // Called last, so the owner sees the new selection; the progression strip reads IsSelected()
    // from within this callback.
    if (onClick)
        onClick(this);
    return false;
}

// Formatted anew on request, because a typed name replaces the chord without going through
// SetChord and its help text.
void UIChordButton::HelpRequested(CxPoint /*point*/) {
    if ((style & kHelpIsName) != 0)
        SetHelpText(chord.NameText(kNotationAsStored, nullptr));
}

// Reads the frame and the selection under the lock, runs the menu without it, and locks again to
// carry out the choice, which works on the group.
void UIChordButton::ShowContextMenu() {
    UIWindow* window = Window();
    if (window == nullptr || !window->LockViews())
        return;
    const CxRect frame = Frame();
    const bool selected = IsSelected() != 0;
    window->UnlockViews();
    auto menu = std::make_unique<UIMenu>();
    if ((style & kOfferDelete) != 0) {
        // On a selected button the entry covers the whole selection, elsewhere only the button
        // clicked, even if others are selected.
        if ((style & kMultiSelect) != 0 && selected)
            menu->AddItem(new UIMenuItem("Delete Selected Chords", kDeleteSelected, 0, 0));
        else
            menu->AddItem(new UIMenuItem("Delete This Chord", kDeleteThis, 0, 0));
    }
    if ((style & kOfferEdit) != 0)
        menu->AddItem(new UIMenuItem("Edit", kEdit, 0, 0));
    if ((style & kOfferMidi) != 0)
        menu->AddItem(new UIMenuItem("Replace From MIDI In", kReplaceFromMidi, 0, 0));
    if (menu->CountItems() == 0)
        return;
    UIMenuItem* chosen = menu->Go(window->ConvertToScreen(CxPoint(frame.left, frame.bottom)), window);
    if (chosen == nullptr || chosen->Message() == nullptr || !window->LockViews())
        return;
    switch (chosen->Message()->what) {
    case kDeleteSelected:
        // The index -1 stands for the whole selection; the strip's handler answers it by
        // collecting the indices of the selected buttons. That handler posts a message instead of
        // rebuilding at once, so this button still exists when the lock is released.
        if (group != nullptr && group->onDelete)
            group->onDelete(-1);
        break;
    case kDeleteThis:
        if (group != nullptr && group->onDelete)
            group->onDelete(group->IndexOf(this));
        break;
    case kEdit:
        OpenNameEntry();
        break;
    default:
        // "Replace From MIDI In" is offered for owners that act on MIDI input themselves.
        break;
    }
    window->UnlockViews();
}

// Both callers hold the view lock, so the panel is only opened here and its answer comes later
// through the callback, which takes the lock itself.
void UIChordButton::OpenNameEntry() {
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    auto* column = new UIView(UIView::kKindColumn, nullptr, 0, 0);
    auto* field = new UITextControlWin32(CxRect(0, 0, 100, 0), "labl", "Chord:", 0, kNameFieldFlags,
                                         static_cast<const CxMessage*>(nullptr));
    column->AddChild(field);
    // FormatName is called on a copy, which keeps the button's own chord out of its reach.
    Chord named = chord;
    field->SetText(named.FormatName(kNotationAsStored, nullptr, true, false, nullptr, false, false, nullptr));
    ChordButtonGroup* owningGroup = group;
    if (owningGroup == nullptr || !owningGroup->userInput) {
        // Without a group that can open a panel nothing takes over the column, so it is deleted
        // here.
        delete column;
        return;
    }
    // The callback may run after the button is gone, so it first looks for this pointer in the
    // group's list and uses the button only if it is found. The group itself is used without such
    // a test and must outlive the panel.
    UIChordButton* button = this;
    const CxRect frame = Frame();
    Context* panel =
        owningGroup->userInput(window, kEntryTitle, kEntryButtons, column, CxPoint(frame.left, frame.bottom),
                               [window, owningGroup, button, field](int32 which) {
                                   if (which != kEntryOk || !window->LockViews())
                                       return;
                                   // A grid rebuilt while the entry was open has let go of the button.
                                   if (owningGroup->IndexOf(button) >= 0)
                                       EnterChordName(field, button, which);
                                   window->UnlockViews();
                               });
    if (panel == nullptr)
        return;
    // Enter in the field is the panel's "OK".
    field->SetEnterCallback([panel](UITextControlWin32*) {
        // Enter posts the same press as the button instead of reading the field directly, so the
        // typed name goes through the panel's callback with its lock and its check of the button.
        CxMessage ok(kEntryPress);
        ok.AddInt32("which", kEntryOk);
        panel->PostMessage(&ok, true, 0);
    });
}

// Parses the typed text and replaces the button's chord only if it is recognised. Empty text is
// ignored silently, while an unknown name raises the group's alert; in both cases the button keeps
// its chord.
void UIChordButton::EnterChordName(UITextControlWin32* field, UIChordButton* button, int32 which) {
    if (which != kEntryOk || field == nullptr || button == nullptr)
        return;
    CxString text = field->TextString();
    if (text.Length() == 0)
        return;
    std::string cut(text.Text(), size_t(std::min<int32>(text.Length(), kNameEntryLength)));
    Chord parsed;
    parsed.Parse(cut.c_str());
    // A usable result needs at least one note and a type name; this test runs before anything is
    // stored.
    if (parsed.notecount < 1 || parsed.name[0] == 0) {
        ChordButtonGroup* owningGroup = button->group;
        if (owningGroup != nullptr && owningGroup->alert)
            owningGroup->alert(kNotRecognized);
        return;
    }
    // The whole record goes over, length included; the group hears nothing of it.
    const int32 length = button->chord.length;
    button->chord = parsed;
    button->label->SetLabel(
        parsed.FormatName(kNotationAsStored, nullptr, true, false, nullptr, false, false, nullptr), true);
    // Only an owner with this callback gets the old length back: with 512 before and a typed name
    // that parses to length 0, the callback sees 512. A length that came with the parsed chord is
    // kept.
    if (button->onNameEntered) {
        // The owner's copy keeps its place in time: a typed name carries no length.
        if (button->chord.length == 0)
            button->chord.length = length;
        // Comes after the chord, label and length are final, because the strip's handler copies
        // the chord into a message during the call.
        button->onNameEntered(button);
    }
}
