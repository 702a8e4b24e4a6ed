/*
 * Draws the strum pattern as a grid of clickable cells and turns clicks into bit edits of the
 * stored events. Each event packs two words: length holds six 5-bit string fields, with the state
 * in the low three bits and a velocity spread above it; tick holds down, up and mute in bits 0 to
 * 2, the strum spread in bits 3 and 4 and the string delay in bits 8 to 15. The strum_editor
 * functions take no lock; EditStrumPattern runs edits under mEditLock, then posts a message to
 * rebuild the grid. The grid itself is built from a copy of the events.
 */
#include "App/UIPhraseInspector/StrumPatternEditor.h"

#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Generators/StrumPattern.h"
#include "BaseClasses/Harmony/NoteNames.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "CORVEX/RenderingKit/BitmapsSVG.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace strum_editor {

namespace {

constexpr int32 kPatternParameter = 0;
// Holds a number that ShownEvents uses to cut the grid short. It goes with the pattern in slot 0,
// so TakeComposedStrums copies the two together.
constexpr int32 kLastUsedParameter = 5;

// Reports a count of 0 whenever the points are null, whatever the slot's own count says, so
// callers can loop up to the count without testing the pointer.
ValuePoint* Events(GeneratorDescriptor& descriptor, int32* count) {
    ValueSlot& slot = descriptor.slots[kPatternParameter];
    *count = slot.Points() != nullptr ? slot.count : 0;
    return slot.Points();
}

} // namespace

// Gives how many events the grid shows, counted from the first. With 16 events stored, a used
// value of 12.7 shows 12, while 0, 16, 40 or NaN shows all 16.
int32 ShownEvents(const GeneratorDescriptor& descriptor) {
    const ValueSlot& slot = descriptor.slots[kPatternParameter];
    const int32 count = slot.Points() != nullptr ? slot.count : 0;
    int32 tick = 0, length = 0;
    float used = 0;
    // A result other than 0 is taken to mean that there is no such value, and the whole pattern is
    // shown. The tick and length are fetched only because the call wants them.
    if (descriptor.GetPoint(kLastUsedParameter, 0, &tick, &used, &length) != 0)
        return count;
    // Truncating a value beyond int32 is undefined: only a finite value inside (0, count) narrows.
    if (!std::isfinite(used) || used <= 0.0f || used >= float(count))
        return count;
    return std::clamp(int32(used), 0, count);
}

// Cells have the same size however long the pattern is, so only the gap can give way: 16 events
// get 8, 17 to 20 get 2, and from 21 on the columns touch.
float GridGap(int32 shown) {
    if (shown <= 16)
        return 8.0f;
    return shown <= 20 ? 2.0f : 0.0f;
}

// Returns the event's new string word and changes nothing itself. Shift wins over Alt, and Alt
// over Ctrl. The first two act on the whole event, so they are handled before the field is
// checked; a field out of range matters only for a click on a single string.
uint32 CellClick(uint32 strings, int32 field, uint32 modifiers) {
    if ((modifiers & kModifierShift) != 0)
        return strings & kKeptStringBits;
    auto step = [](uint32 value) { return value < 4 ? value + 1 : 0u; };
    if ((modifiers & kModifierAlt) != 0) {
        // Each string steps on from its own value, so strings at 1 and 3 go to 2 and 4 and keep
        // their difference; one at 4 starts again at 0.
        for (int32 k = 0; k < kStrings; ++k) {
            const uint32 shift = uint32(5 * k);
            const uint32 value = step((strings >> shift) & 31u);
            strings = (strings & ~(31u << shift)) | (value << shift);
        }
        return strings;
    }
    if (field < 0 || field >= kStrings)
        return strings;
    const uint32 shift = uint32(5 * field);
    // Without spread bits the field runs 0, 1, 2, 3, 4 and back to 0, where 5 is never stored. For
    // field 2 the shift is 10, so only bits 10 to 14 of the word are replaced.
    uint32 value = ((strings >> shift) & 31u) + 1;
    if ((modifiers & kModifierControl) != 0 || value > 4)
        value = 0;
    return (strings & ~(31u << shift)) | (value << shift);
}

// Brings one string to the same state in all events, stepping on from the highest state found.
// Events at 0, 1 and 3 have a highest of 3, so all go to 4, and the next click sets all to 0. It
// covers every stored event, including those past the number shown.
void HeaderClick(GeneratorDescriptor& descriptor, int32 field) {
    if (field < 0 || field >= kStrings)
        return;
    int32 count = 0;
    ValuePoint* events = Events(descriptor, &count);
    uint32 highest = 0;
    for (int32 i = 0; i < count; ++i)
        highest = std::max(highest, StringState(uint32(events[i].length), field));
    // Both 0 and 1 lead to 2, so a header click never mutes a string; muting is left to the single
    // cells.
    const uint32 next = highest <= 1 ? 2 : highest == 2 ? 3 : highest == 3 ? 4 : 0;
    const uint32 shift = uint32(5 * field);
    for (int32 i = 0; i < count; ++i) {
        const uint32 strings = uint32(events[i].length);
        // Clears only the three state bits (mask 7, not 31), so each event keeps the spread level
        // stored above them.
        events[i].length = int32((strings & ~(7u << shift)) | (next << shift));
    }
}

// Leaves exactly one of the two direction bits set and the higher bits alone: 5 (down and mute)
// becomes 6 (up and mute). With neither bit set the result is down, which fits the grid, where
// such an event is drawn as up.
uint32 DirectionClick(uint32 flags) {
    if ((flags & 1u) != 0)
        return (flags & ~1u) | 2u;
    return (flags & ~2u) | 1u;
}

// Empties the pattern and reseeds, so that a new one can be generated. The mask has to be worked
// out first, because it is read from the events that ClearPoints removes.
void Randomize(GeneratorDescriptor& descriptor) {
    int32 count = 0;
    ValuePoint* events = Events(descriptor, &count);
    uint32 mask = 0;
    for (int32 k = 0; k < kStrings; ++k) {
        uint32 highest = 0;
        for (int32 i = 0; i < count; ++i)
            highest = std::max(highest, StringState(uint32(events[i].length), k));
        // A string at 0 in all events gets its five bits set in the mask, for example bits 5 to 9
        // for string 1. A single event that uses or mutes the string is enough to keep it out.
        if (highest == 0)
            mask |= 31u << (5 * k);
    }
    SetStrumStringMask(descriptor, mask);
    descriptor.ClearPoints(kPatternParameter);
    descriptor.Reseed();
}

// Picks the kind of edit by comparing enumerators, so BulkEdit must keep its order: velocities,
// note spreads, strum spreads, then directions. Each event is unpacked, changed and written back
// whole; a pattern without points is left as it is.
void ApplyBulkEdit(GeneratorDescriptor& descriptor, BulkEdit edit) {
    ValueSlot& slot = descriptor.slots[0];
    ValuePoint* points = slot.Points();
    const int32 edits = static_cast<int32>(edit);
    for (int32 i = 0; points != nullptr && i < slot.count; ++i) {
        uint32 flags = uint32(points[i].tick);
        uint32 strings = uint32(points[i].length);
        if (edit <= BulkEdit::kSoft) {
            // Only states 2 to 4 are plucked notes and take the new velocity. Strings at 0 (left
            // ringing) and 1 (muted) keep their state, so the shape of the strum stays.
            const uint32 to = edit == BulkEdit::kHard ? 4u : edit == BulkEdit::kNormal ? 3u : 2u;
            for (int32 field = 0; field < kStrings; ++field) {
                uint32 state = StringState(strings, field);
                if (state >= 2 && state <= 4)
                    state = to;
                strings = (strings & ~(31u << (5 * field))) | (state << (5 * field));
            }
        } else if (edit <= BulkEdit::kNoteSpread3) {
            const uint32 level = uint32(edits - static_cast<int32>(BulkEdit::kNoteSpread0));
            // 24 is bits 3 and 4 of a field, so the states below are untouched. Level 2 on field 1
            // clears bits 8 and 9 and then sets bit 9.
            for (int32 field = 0; field < kStrings; ++field)
                strings = (strings & ~(24u << (5 * field))) | (level << (5 * field + 3));
        } else if (edit <= BulkEdit::kStrumSpread3) {
            const uint32 level = uint32(edits - static_cast<int32>(BulkEdit::kStrumSpread0));
            // The strum's own spread sits in the same two bit positions, but in the flags word and
            // once per event: level 3 sets the value 24. Direction, mute and string delay stay.
            flags = (flags & ~24u) | (level << 3);
        } else {
            // Events 1, 3, 5 ... (index 0, 2, 4 ...) take the first direction of an alternating pair.
            uint32 direction = 1;
            // kDown has no branch of its own and keeps the 1 set above. For kAuto the low five
            // bits are field 0, the lowest string: 2 or more gives down, anything less gives up.
            if (edit == BulkEdit::kUp)
                direction = 2;
            else if (edit == BulkEdit::kUpDown)
                direction = i % 2 == 0 ? 2u : 1u;
            else if (edit == BulkEdit::kDownUp)
                direction = i % 2 == 0 ? 1u : 2u;
            else if (edit == BulkEdit::kAuto)
                direction = (strings & 31u) >= 2 ? 1u : 2u;
            // Both direction bits are cleared before the new one goes in, so an event never ends
            // up with down and up together.
            flags = (flags & ~3u) | direction;
        }
        points[i].tick = int32(flags);
        points[i].length = int32(strings);
    }
}

// Writes one delay into bits 8 to 15 of every event and keeps the low byte with direction, mute
// and spread. Flags of 6 with a delay of 5 become 5 * 256 + 6 = 1286. The clamp keeps the delay
// within its byte.
void SetStringDelay(GeneratorDescriptor& descriptor, int32 delay) {
    ValueSlot& slot = descriptor.slots[0];
    ValuePoint* points = slot.Points();
    for (int32 i = 0; points != nullptr && i < slot.count; ++i)
        points[i].tick = int32((uint32(points[i].tick) & 0xFFu) + uint32(std::clamp(delay, 0, 255)) * 256u);
}

// Takes the first event as speaking for all, which holds after SetStringDelay. With no events it
// reports 2. The const_cast is there because Points() is called on a non-const slot; nothing is
// written.
int32 StringDelay(const GeneratorDescriptor& descriptor) {
    const ValueSlot& slot = descriptor.slots[0];
    const ValuePoint* points = const_cast<ValueSlot&>(slot).Points();
    return points != nullptr && slot.count > 0 ? int32((uint32(points[0].tick) >> 8) & 0xFFu) : 2;
}

CxString KeyswitchName(int32 note) {
    CxString name;
    NoteNameString(name, int16(std::clamp(note, 0, 127)), true, nullptr, false);
    return name;
}

// Compares the text with all 128 names from KeyswitchName, ignoring ASCII case, so whatever a
// field displays can be typed back. Anything else is read as a decimal number: "36" gives 36 and
// plain words give 0. The number isn't limited to 0 to 127 here.
int32 ParseKeyswitch(const CxString& text) {
    const std::string typed = text.Text() != nullptr ? text.Text() : "";
    const auto lower = [](std::string word) {
        for (char& c : word)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return word;
    };
    const std::string wanted = lower(typed);
    for (int32 note = 0; note < 128; ++note) {
        const CxString name = KeyswitchName(note);
        if (name.Text() != nullptr && lower(name.Text()) == wanted)
            return note;
    }
    return int32(std::strtol(typed.c_str(), nullptr, 10));
}

} // namespace strum_editor

namespace {

constexpr uint32 kIconColor = 0xB00C00;
constexpr uint32 kPressedColor = 0xF10000;
// These three match the colors written in kCellHelp's legend, so a change here needs the same
// change there.
constexpr uint32 kSoftColor = 0xFFD8EAFF;
constexpr uint32 kNormalColor = 0xFF7CB9FF;
constexpr uint32 kHardColor = 0xFF077BFF;
constexpr uint32 kFaceImages = 148;
constexpr uint32 kFaceLabel = 161;
// Without fonts (tests that load none) the cells keep a fixed size.
constexpr float kFallbackCell = 18;

// The position in the table is the state, so the order must stay ignored, muted, soft, normal,
// hard. Other states get an empty text.
const char* StateHelp(uint32 state) {
    static constexpr const char* kHelp[] = {
        "String is ignored, it is left in the state it was", "String is muted, the note is turned off",
        "String is plucked softly (low velocity)", "String is plucked normally (medium velocity)",
        "String is plucked hard (high velocity)"};
    return state < 5 ? kHelp[state] : "";
}

constexpr const char* kCellHelp =
    "[*1.2]['info'] [b]String Options:[/b][/*]\n\n[c:077BFF]['pick'][/c]:            [d1]Hard strum (high "
    "velocity "
    "value)\n[c:7CB9FF]['pick'][/c]:[t1]Normal strum (medium velocity "
    "value)\n[c:D8EAFF]['pick'][/c]:[t1]Soft "
    "strum (low velocity value)\n['clea']:[t1]Mute string\n[i]empty[/i]:[t1]Leave the string "
    "ringing\n\nToggle "
    "Note:       [d1]Click on ['pick']\nToggle All:[t1]Alt-Click on ['pick']\nClear Note:[t1]Ctrl-Click on "
    "['pick']\nClear All:[t1]Shift-Click on ['pick']\n";

float CellSize() {
    CxFontEngine* fonts = CxFontEngine::Instance();
    CxFont* font = fonts != nullptr ? fonts->DefaultFont() : nullptr;
    return font != nullptr ? fonts->FontHeight(font) : kFallbackCell;
}

float HeaderButtonSize() {
    CxFontEngine* fonts = CxFontEngine::Instance();
    CxFont* font = fonts != nullptr ? fonts->DefaultFont() : nullptr;
    return font != nullptr ? fonts->LineBoxHeight(nullptr, font) : kFallbackCell;
}

// The array reference accepts only four characters plus the terminator, which is what FourCC
// needs, so a wrong length fails to compile. The size is cut to whole pixels and kept at 1 or
// more.
const CxBufferWindow* Icon(const char (&code)[5], uint32 color, float size) {
    return RenderIcon(FourCC(code), color, std::max(1, int32(size)), 0);
}

// Passing one size as both minimum and maximum in each direction keeps the cell square and stops
// the layout from stretching it, so rows line up across the event columns.
UIControl* Cell(const char* name, const char* label, const char* help, float size,
                UIControl::Function action) {
    auto* control = new UIControl(label, std::move(action));
    control->SetName(name);
    control->SetHelpText(help);
    control->SetSizeLimits(size, size, size, size, UIView::kWeightFixed, 0.5f);
    return control;
}

} // namespace

void SetStringStateLook(uint32 state, float size, UIControl* cell) {
    if (state >= 5)
        return;
    // Under the view lock when the cell is in a window whose lock this thread may take.
    UIWindow* window = cell->Window();
    // Remembers whether the lock was really taken, so that it is released only then. While the
    // grid is being built the cell has no window yet, and no lock is tried.
    const bool locked = window != nullptr && window->LockViews();
    if (state == 0) {
        cell->SetFaceStyle(kFaceLabel);
        cell->SetLabel("", true);
    } else {
        const uint32 color = state == 1   ? kIconColor
                             : state == 2 ? kSoftColor
                             : state == 3 ? kNormalColor
                                          : kHardColor;
        const CxBufferWindow* image = state == 1 ? Icon("clea", color, size) : Icon("pick", color, size);
        cell->SetFaceStyle(kFaceImages);
        cell->SetImages(image, image, nullptr);
    }
    cell->SetHelpText(StateHelp(state));
    cell->Invalidate(0);
    if (locked)
        window->UnlockViews();
}

// Runs the edit once, before returning, or not at all when the phrase has no generator. Callers
// rely on this when their edits capture local variables by reference. The lock's block ends before
// the message is posted, so the window is never called with mEditLock held.
void UIPhraseInspector::EditStrumPattern(const std::function<void(GeneratorDescriptor&)>& edit) {
    {
        std::lock_guard lock(mEditLock);
        GeneratorDescriptor* generator = workingPhrase.definition.generator.get();
        if (generator == nullptr)
            return;
        edit(*generator);
    }
    // The grid is rebuilt from the stored events once this click has returned.
    CxMessage rebuild(FourCC("regn"));
    if (UIWindow* window = mGeneratorPage->Window())
        window->PostMessageTo(&rebuild, this);
}

// Ties the grid to this page through three callbacks, so BuildStrumGrid knows neither the page nor
// its lock. Without a generator the events callback returns false, and the grid shows its error
// text instead.
void UIPhraseInspector::BuildStrumPatternEditor(UIView* column) {
    StrumGridHost host;
    host.events = [this](std::vector<ValuePoint>& events) {
        // The events as they are now: a result handed back may rewrite them under the edit lock.
        std::lock_guard edit(mEditLock);
        GeneratorDescriptor* generator = workingPhrase.definition.generator.get();
        return generator != nullptr && CopyShownStrums(*generator, events);
    };
    host.edit = [this](const std::function<void(GeneratorDescriptor&)>& edit) { EditStrumPattern(edit); };
    host.options = [this](UIControl* button) { ShowStrumOptionsPanel(button); };
    BuildStrumGrid(column, host);
}

// Appends to the vector without clearing it, so it should be passed in empty. An empty pattern
// still returns true and yields a grid with string headers but no event columns.
bool CopyShownStrums(const GeneratorDescriptor& generator, std::vector<ValuePoint>& events) {
    const int32 shown = strum_editor::ShownEvents(generator);
    const ValuePoint* points = const_cast<GeneratorDescriptor&>(generator).slots[0].Points();
    for (int32 i = 0; i < shown && points != nullptr; ++i)
        events.push_back(points[i]);
    return true;
}

void BuildStrumGrid(UIView* column, const StrumGridHost& host) {
    using namespace strum_editor;
    std::vector<ValuePoint> events;
    if (!host.events || !host.events(events)) {
        column->AddChild(new UITextView("Unexpected error", nullptr, 0xFFFFFFFF, false));
        return;
    }
    const int32 shown = int32(events.size());
    // Copied out of the host because the click handlers outlive this call and the host it was
    // given.
    const auto edit = host.edit;
    const float h = CellSize();
    const float headerSize = HeaderButtonSize();
    auto* header = new UIView(UIView::kKindRow, "strumheader", 0, 0);
    header->SetSpacing(4);
    CxFontEngine* fonts = CxFontEngine::Instance();
    header->AddChild(new UITextView("Strum Pattern:", fonts != nullptr ? fonts->RowFont() : nullptr,
                                    UIControl::kRoleNormalText, false));
    auto* spacer = new UIView(UIView::kKindRow, "spacer", 0, 0);
    spacer->SetSizeLimits(1, 6000, 1, 1, 0, 0);
    header->AddChild(spacer);
    const auto iconButton = [&](UIControl* button, const char* name, const char* help, const char(&icon)[5]) {
        button->SetName(name);
        button->SetHelpText(help);
        button->SetFaceStyle(kFaceImages);
        button->SetImages(Icon(icon, kIconColor, headerSize), Icon(icon, kPressedColor, headerSize), nullptr);
        button->SetSizeLimits(headerSize, headerSize, headerSize, headerSize, UIView::kWeightFixed, 0.5f);
        header->AddChild(button);
    };
    iconButton(new UIControl("Randomize!",
                             [edit](UIControl*) {
                                 edit([](GeneratorDescriptor& descriptor) { Randomize(descriptor); });
                             }),
               "strumrandomize", "Create a random pattern", "dice");
    const auto options = host.options;
    iconButton(new UIControl("Options",
                             [options](UIControl* button) {
                                 if (options)
                                     options(button);
                             }),
               "strumoptions", "Settings and options", "menu");
    column->AddChild(header);

    auto* grid = new UIView(UIView::kKindRow, "strumgrid", 0, 0);
    grid->SetSpacing(GridGap(shown));
    auto* strings = new UIView(UIView::kKindColumn, "strumstrings", 0, 0);
    strings->SetSpacing(1);
    for (int32 row = 0; row < kStrings; ++row) {
        // Rows run from the top down but fields from the lowest string up: row 0 is field 5 with
        // the icon "out1", and row 5 is field 0 with "out6".
        const int32 field = kStrings - 1 - row;
        const std::string name = "strumstring" + std::to_string(field);
        // The highest string (field 5) is the top row, pictured as string 1.
        const char icon[5] = {'o', 'u', 't', char('1' + row), 0};
        UIControl* string = Cell(
            name.c_str(), "", "Click to set/reset this string for all events", h, [edit, field](UIControl*) {
                edit([field](GeneratorDescriptor& descriptor) { HeaderClick(descriptor, field); });
            });
        string->SetStyle(UIControl::kToggle | UIControl::kHoverTracking);
        string->SetFaceStyle(kFaceImages);
        const CxBufferWindow* picture = Icon(icon, kIconColor, h);
        string->SetImages(picture, picture, picture);
        strings->AddChild(string);
    }
    grid->AddChild(strings);
    // The shown events are the first ones stored, so i is also the event's index in the
    // descriptor. Handlers keep this index rather than a pointer, as the points may be replaced
    // before the click, and test it again inside the edit.
    for (int32 i = 0; i < int32(events.size()); ++i) {
        auto* event = new UIView(UIView::kKindColumn, "strumevent", 0, 0);
        event->SetSpacing(1);
        const uint32 word = uint32(events[i].length);
        for (int32 row = 0; row < kStrings; ++row) {
            const int32 field = kStrings - 1 - row;
            const uint32 state = StringState(word, field);
            UIControl* cell = Cell("strumcell", "X", kCellHelp, h, [edit, i, field, h](UIControl* pressed) {
                // The cell never stays pressed.
                pressed->SetValue(0);
                // Read once, so that the edit and the repaint below agree on which keys were down
                // even if one is released in between.
                const uint32 modifiers = GetModifierKeys();
                uint32 after = 0;
                bool changed = false;
                edit([i, field, modifiers, &after, &changed](GeneratorDescriptor& descriptor) {
                    ValueSlot& slot = descriptor.slots[0];
                    // The pattern may have been emptied since the grid was built.
                    if (slot.Points() == nullptr || i >= slot.count)
                        return;
                    const uint32 strings = CellClick(uint32(slot.Points()[i].length), field, modifiers);
                    slot.Points()[i].length = int32(strings);
                    after = StringState(strings, field);
                    changed = true;
                });
                // A click on the one string shows its new state at once; the rebuild shows the others.
                if (changed && (modifiers & (kModifierShift | kModifierAlt)) == 0)
                    SetStringStateLook(after, h, pressed);
            });
            cell->SetStyle(UIControl::kToggle);
            SetStringStateLook(state, h, cell);
            // Has to follow SetStringStateLook, which sets a help text for the single state; this
            // puts the full legend in its place.
            cell->SetHelpText(kCellHelp);
            event->AddChild(cell);
        }
        auto* gap = new UIView(UIView::kKindColumn, "gap", 0, 0);
        gap->SetSizeLimits(1, 1, 10, 10, UIView::kWeightFixed, 0);
        event->AddChild(gap);
        const uint32 flags = uint32(events[i].tick);
        UIControl* direction =
            Cell("strumdirection", "X", "Strumming direction (up or down)", h, [edit, i](UIControl*) {
                edit([i](GeneratorDescriptor& descriptor) {
                    ValueSlot& slot = descriptor.slots[0];
                    if (slot.Points() != nullptr && i < slot.count)
                        slot.Points()[i].tick = int32(DirectionClick(uint32(slot.Points()[i].tick)));
                });
            });
        direction->SetStyle(UIControl::kToggle);
        direction->SetFaceStyle(kFaceImages);
        // The first picture goes with value 0 and the second with value 1, so the value set below
        // is 1 for up.
        direction->SetImages(Icon("down", kIconColor, h), Icon("up!!", kIconColor, h), nullptr);
        // Up shows whenever bit 0 (down) is clear.
        direction->SetValue((flags & 1u) == 0 ? 1 : 0);
        event->AddChild(direction);
        UIControl* mute =
            Cell("strummute", "m", "Mute articulation (keyswitch added)", h, [edit, i](UIControl*) {
                edit([i](GeneratorDescriptor& descriptor) {
                    ValueSlot& slot = descriptor.slots[0];
                    // Flipping the bit with value 4 toggles mute and leaves direction, spread and
                    // delay alone. The check guards against a pattern that has become shorter
                    // since the grid was drawn.
                    if (slot.Points() != nullptr && i < slot.count)
                        slot.Points()[i].tick ^= 4;
                });
            });
        mute->SetStyle(UIControl::kToggle);
        mute->SetFaceStyle(kFaceLabel);
        mute->SetTextColors(0, kPressedColor);
        if (fonts != nullptr && fonts->DefaultBoldFont() != nullptr)
            mute->SetFonts(fonts->DefaultBoldFont(), nullptr);
        mute->SetValue((flags & 4u) != 0 ? 1 : 0);
        event->AddChild(mute);
        grid->AddChild(event);
    }
    column->AddChild(grid);
}

// Takes the events from a finished composition into the working phrase, provided both still use
// the strum generator and no newer request was made. mEditLock isn't taken here, so the caller has
// to hold it. The result tells whether the number of events changed, not whether the copy was
// made: going from 0 to 16 gives true, but 16 to 16 gives false even with different strums.
bool UIPhraseInspector::TakeComposedStrums(const Phrase& result, uint64 serial) {
    GeneratorDescriptor* mine = workingPhrase.definition.generator.get();
    const GeneratorDescriptor* made = result.definition.generator.get();
    if (mine == nullptr || made == nullptr || std::string(mine->GetName()) != kStrumPatternName ||
        std::string(made->GetName()) != kStrumPatternName)
        return false;
    {
        // Only the newest result: an edit since would be overwritten by an older pattern.
        std::lock_guard work(mWorkLock);
        if (serial != mRequested)
            return false;
    }
    const int32 before = mine->slots[0].count;
    // Slots 0 and 5 move together: new events with an old used number would make ShownEvents cut
    // the grid at the wrong place. The other parameters stay as the user has set them.
    mine->slots[0].CopyFrom(made->slots[0]);
    mine->slots[5].CopyFrom(made->slots[5]);
    return mine->slots[0].count != before;
}
