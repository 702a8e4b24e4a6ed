#include "App/UIPhraseInspector/StrumPatternEditor.h"

#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Generators/StrumPattern.h"
#include "BaseClasses/Harmony/NoteNames.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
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
constexpr int32 kLastUsedParameter = 5;

ValuePoint* Events(GeneratorDescriptor& descriptor, int32* count) {
    ValueSlot& slot = descriptor.slots[kPatternParameter];
    *count = slot.Points() != nullptr ? slot.count : 0;
    return slot.Points();
}

} // namespace

int32 ShownEvents(const GeneratorDescriptor& descriptor) {
    const ValueSlot& slot = descriptor.slots[kPatternParameter];
    const int32 count = slot.Points() != nullptr ? slot.count : 0;
    int32 tick = 0, length = 0;
    float used = 0;
    if (descriptor.GetPoint(kLastUsedParameter, 0, &tick, &used, &length) != 0)
        return count;
    // Truncating a value beyond int32 is undefined: only a finite value inside (0, count) narrows.
    if (!std::isfinite(used) || used <= 0.0f || used >= float(count))
        return count;
    return std::clamp(int32(used), 0, count);
}

float GridGap(int32 shown) {
    if (shown <= 16)
        return 8.0f;
    return shown <= 20 ? 2.0f : 0.0f;
}

uint32 CellClick(uint32 strings, int32 field, uint32 modifiers) {
    if ((modifiers & kModifierShift) != 0)
        return strings & kKeptStringBits;
    auto step = [](uint32 value) { return value < 4 ? value + 1 : 0u; };
    if ((modifiers & kModifierAlt) != 0) {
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
    uint32 value = ((strings >> shift) & 31u) + 1;
    if ((modifiers & kModifierControl) != 0 || value > 4)
        value = 0;
    return (strings & ~(31u << shift)) | (value << shift);
}

void HeaderClick(GeneratorDescriptor& descriptor, int32 field) {
    if (field < 0 || field >= kStrings)
        return;
    int32 count = 0;
    ValuePoint* events = Events(descriptor, &count);
    uint32 highest = 0;
    for (int32 i = 0; i < count; ++i)
        highest = std::max(highest, StringState(uint32(events[i].length), field));
    const uint32 next = highest <= 1 ? 2 : highest == 2 ? 3 : highest == 3 ? 4 : 0;
    const uint32 shift = uint32(5 * field);
    for (int32 i = 0; i < count; ++i) {
        const uint32 strings = uint32(events[i].length);
        events[i].length = int32((strings & ~(7u << shift)) | (next << shift));
    }
}

uint32 DirectionClick(uint32 flags) {
    if ((flags & 1u) != 0)
        return (flags & ~1u) | 2u;
    return (flags & ~2u) | 1u;
}

void Randomize(GeneratorDescriptor& descriptor) {
    int32 count = 0;
    ValuePoint* events = Events(descriptor, &count);
    uint32 mask = 0;
    for (int32 k = 0; k < kStrings; ++k) {
        uint32 highest = 0;
        for (int32 i = 0; i < count; ++i)
            highest = std::max(highest, StringState(uint32(events[i].length), k));
        if (highest == 0)
            mask |= 31u << (5 * k);
    }
    SetStrumStringMask(descriptor, mask);
    descriptor.ClearPoints(kPatternParameter);
    descriptor.Reseed();
}

void ApplyBulkEdit(GeneratorDescriptor& descriptor, BulkEdit edit) {
    ValueSlot& slot = descriptor.slots[0];
    ValuePoint* points = slot.Points();
    const int32 edits = static_cast<int32>(edit);
    for (int32 i = 0; points != nullptr && i < slot.count; ++i) {
        uint32 flags = uint32(points[i].tick);
        uint32 strings = uint32(points[i].length);
        if (edit <= BulkEdit::kSoft) {
            const uint32 to = edit == BulkEdit::kHard ? 4u : edit == BulkEdit::kNormal ? 3u : 2u;
            for (int32 field = 0; field < kStrings; ++field) {
                uint32 state = StringState(strings, field);
                if (state >= 2 && state <= 4)
                    state = to;
                strings = (strings & ~(31u << (5 * field))) | (state << (5 * field));
            }
        } else if (edit <= BulkEdit::kNoteSpread3) {
            const uint32 level = uint32(edits - static_cast<int32>(BulkEdit::kNoteSpread0));
            for (int32 field = 0; field < kStrings; ++field)
                strings = (strings & ~(24u << (5 * field))) | (level << (5 * field + 3));
        } else if (edit <= BulkEdit::kStrumSpread3) {
            const uint32 level = uint32(edits - static_cast<int32>(BulkEdit::kStrumSpread0));
            flags = (flags & ~24u) | (level << 3);
        } else {
            // Events 1, 3, 5 ... (index 0, 2, 4 ...) take the first direction of an alternating pair.
            uint32 direction = 1;
            if (edit == BulkEdit::kUp)
                direction = 2;
            else if (edit == BulkEdit::kUpDown)
                direction = i % 2 == 0 ? 2u : 1u;
            else if (edit == BulkEdit::kDownUp)
                direction = i % 2 == 0 ? 1u : 2u;
            else if (edit == BulkEdit::kAuto)
                direction = (strings & 31u) >= 2 ? 1u : 2u;
            flags = (flags & ~3u) | direction;
        }
        points[i].tick = int32(flags);
        points[i].length = int32(strings);
    }
}

void SetStringDelay(GeneratorDescriptor& descriptor, int32 delay) {
    ValueSlot& slot = descriptor.slots[0];
    ValuePoint* points = slot.Points();
    for (int32 i = 0; points != nullptr && i < slot.count; ++i)
        points[i].tick = int32((uint32(points[i].tick) & 0xFFu) + uint32(std::clamp(delay, 0, 255)) * 256u);
}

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

const char* StateLabel(uint32 state) {
    static constexpr const char* kLabels[] = {"", "x", "s", "n", "H"};
    return state < 5 ? kLabels[state] : "?";
}

const char* StateHelp(uint32 state) {
    static constexpr const char* kHelp[] = {
        "String is ignored, it is left in the state it was", "String is muted, the note is turned off",
        "String is plucked softly (low velocity)", "String is plucked normally (medium velocity)",
        "String is plucked hard (high velocity)"};
    return state < 5 ? kHelp[state] : "";
}

constexpr const char* kCellHelp = "String Options:\nClick: toggle the note\nAlt-Click: toggle all\n"
                                  "Ctrl-Click: clear the note\nShift-Click: clear all";
constexpr float kCell = 18;

UIControl* Cell(const char* name, const char* label, const char* help, UIControl::Function action) {
    auto* control = new UIControl(label, std::move(action));
    control->SetName(name);
    control->SetHelpText(help);
    control->SetSizeLimits(kCell, kCell, kCell, kCell, UIView::kWeightFixed, 0.5f);
    return control;
}

} // namespace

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

void UIPhraseInspector::BuildStrumPatternEditor(UIView* column) {
    using namespace strum_editor;
    GeneratorDescriptor* generator = workingPhrase.definition.generator.get();
    if (generator == nullptr) {
        column->AddChild(new UITextView("Unexpected error", nullptr, 0xFFFFFFFF, false));
        return;
    }
    // The events as they are now: a result handed back may rewrite them under the edit lock.
    std::vector<ValuePoint> events;
    int32 shown = 0;
    {
        std::lock_guard edit(mEditLock);
        shown = ShownEvents(*generator);
        const ValuePoint* points = generator->slots[0].Points();
        for (int32 i = 0; i < shown && points != nullptr; ++i)
            events.push_back(points[i]);
    }
    auto* header = new UIView(UIView::kKindRow, "strumheader", 0, 0);
    header->SetSpacing(4);
    header->AddChild(new UITextView("Strum Pattern:", nullptr, 0xFFFFFFFF, false));
    auto* spacer = new UIView(UIView::kKindRow, "spacer", 0, 0);
    spacer->SetSizeLimits(1, 6000, 1, 1, 0, 0);
    header->AddChild(spacer);
    auto* randomize = new UIControl("Randomize!", [this](UIControl*) {
        EditStrumPattern([](GeneratorDescriptor& descriptor) { Randomize(descriptor); });
    });
    randomize->SetName("strumrandomize");
    randomize->SetHelpText("Create a random pattern");
    header->AddChild(randomize);
    auto* options = new UIControl("Options", [this](UIControl* button) { ShowStrumOptionsPanel(button); });
    options->SetName("strumoptions");
    options->SetHelpText("Velocities, keyswitches and strumming speed of the pattern");
    header->AddChild(options);
    column->AddChild(header);

    auto* grid = new UIView(UIView::kKindRow, "strumgrid", 0, 0);
    grid->SetSpacing(GridGap(shown));
    auto* strings = new UIView(UIView::kKindColumn, "strumstrings", 0, 0);
    strings->SetSpacing(1);
    for (int32 row = 0; row < kStrings; ++row) {
        const int32 field = kStrings - 1 - row;
        const std::string name = "strumstring" + std::to_string(field);
        strings->AddChild(Cell(name.c_str(), std::to_string(field + 1).c_str(),
                               "Click to set/reset this string for all events", [this, field](UIControl*) {
                                   EditStrumPattern([field](GeneratorDescriptor& descriptor) {
                                       HeaderClick(descriptor, field);
                                   });
                               }));
    }
    grid->AddChild(strings);
    for (int32 i = 0; i < int32(events.size()); ++i) {
        auto* event = new UIView(UIView::kKindColumn, "strumevent", 0, 0);
        event->SetSpacing(1);
        const uint32 word = uint32(events[i].length);
        for (int32 row = 0; row < kStrings; ++row) {
            const int32 field = kStrings - 1 - row;
            const uint32 state = StringState(word, field);
            UIControl* cell = Cell("strumcell", StateLabel(state), kCellHelp, [this, i, field](UIControl*) {
                const uint32 modifiers = GetModifierKeys();
                EditStrumPattern([i, field, modifiers](GeneratorDescriptor& descriptor) {
                    ValueSlot& slot = descriptor.slots[0];
                    // The pattern may have been emptied since the grid was built.
                    if (slot.Points() != nullptr && i < slot.count)
                        slot.Points()[i].length =
                            int32(CellClick(uint32(slot.Points()[i].length), field, modifiers));
                });
            });
            cell->SetHelpText((std::string(StateHelp(state)) + "\n\n" + kCellHelp).c_str());
            event->AddChild(cell);
        }
        auto* gap = new UIView(UIView::kKindColumn, "gap", 0, 0);
        gap->SetSizeLimits(1, 1, 10, 10, UIView::kWeightFixed, 0);
        event->AddChild(gap);
        const uint32 flags = uint32(events[i].tick);
        UIControl* direction = Cell("strumdirection", (flags & 1u) == 0 ? "^" : "v",
                                    "Strumming direction (up or down)", [this, i](UIControl*) {
                                        EditStrumPattern([i](GeneratorDescriptor& descriptor) {
                                            ValueSlot& slot = descriptor.slots[0];
                                            if (slot.Points() != nullptr && i < slot.count)
                                                slot.Points()[i].tick =
                                                    int32(DirectionClick(uint32(slot.Points()[i].tick)));
                                        });
                                    });
        event->AddChild(direction);
        UIControl* mute =
            Cell("strummute", "m", "Mute articulation (keyswitch added)", [this, i](UIControl*) {
                EditStrumPattern([i](GeneratorDescriptor& descriptor) {
                    ValueSlot& slot = descriptor.slots[0];
                    if (slot.Points() != nullptr && i < slot.count)
                        slot.Points()[i].tick ^= 4;
                });
            });
        mute->SetValue((flags & 4u) != 0 ? 1 : 0);
        event->AddChild(mute);
        grid->AddChild(event);
    }
    column->AddChild(grid);
}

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
    mine->slots[0].CopyFrom(made->slots[0]);
    mine->slots[5].CopyFrom(made->slots[5]);
    return mine->slots[0].count != before;
}
