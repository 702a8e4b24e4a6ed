#include "CORVEX/RenderingKit/TextStyleTags.h"

namespace {

struct StyleTag {
    uint32 flag;
    const char* opening;
    const char* closing;
};

constexpr StyleTag kStyleTags[] = {{kTextStyleBold, "[b]", "[/b]"},      {kTextStyleItalic, "[i]", "[/i]"},
                                   {kTextStyleM, "[m]", "[/m]"},         {kTextStyleK, "[k]", "[/k]"},
                                   {kTextStyleL, "[l]", "[/l]"},         {kTextStyleN, "[n]", "[/n]"},
                                   {kTextStyleUnderline, "[u]", "[/u]"}, {kTextStyleT, "[t]", "[/t]"}};

} // namespace

void TextStyleTags(uint32 flags, CxString& opening, CxString& closing) {
    opening.SetTo("");
    closing.SetTo("");
    for (const StyleTag& tag : kStyleTags) {
        if ((flags & tag.flag) != 0) {
            opening += tag.opening;
            closing += tag.closing;
        }
    }
}
