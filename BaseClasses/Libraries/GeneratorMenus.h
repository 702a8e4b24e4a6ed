#pragma once
// The menus of the generators as data the widget set turns into menu items: the rhythm-generator menu of a
// phrase and the menu of the phrase generators of the phrase library. Each item carries the message it
// sends: its code, the caller's target and cookie, the generator's name and, in rhythm menus, an extra
// pointer field the caller names.

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <memory>
#include <vector>

class CxMessage;
class GeneratorRegistry;
class PhraseDB;

constexpr uint32 kRhythmGeneratorPicked = FourCC("RGen");
constexpr uint32 kSharedRhythmPicked = FourCC("RGrp");
constexpr uint32 kGeneratorPicked = FourCC("Gene");

struct GeneratorMenuItem {
    enum class Kind { kItem, kSeparator, kSubmenu };

    Kind kind = Kind::kItem;
    CxString label;
    bool marked = false;
    uint32 code = 0;
    void* target = nullptr;
    int64 cookie = 0;
    // The message's "name" field.
    CxString name;
    // A pointer field of that name holding extra; none when the name is empty.
    CxString extraField;
    void* extra = nullptr;
    std::vector<GeneratorMenuItem> submenu;
    // When set, the whole message the item sends, in place of one made from the fields above.
    std::shared_ptr<const CxMessage> message;
};

// "Manual Editing", a separator, the "Shared Rhythms" submenu and a second separator when sharedRhythms is
// given (the song builds its items; the caller offers them only while the preference allows shared rhythms
// and the phrase lies on a track of a song), then one item per rhythm generator in list order. The item
// whose name equals current byte for byte is marked.
std::vector<GeneratorMenuItem> FillRhythmGeneratorMenu(const GeneratorRegistry& registry, const char* current,
                                                       const char* extraField, void* extra, void* target,
                                                       int64 cookie,
                                                       const std::vector<GeneratorMenuItem>* sharedRhythms);
// One item per record of the phrase library whose definition is generated, in library order; the item equal
// to current is marked.
std::vector<GeneratorMenuItem> FillGeneratorMenu(const PhraseDB& library, const char* current, void* target,
                                                 int64 cookie);
