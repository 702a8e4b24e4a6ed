/*
 * Formats a list of icon templates as SVG documents with the same arguments, then adds a
 * handwritten one with nested groups and relative path commands.
 */
#include "CORVEX/RenderingKit/BitmapsSVG.h"
#include "fuzz/FuzzSeeds.h"

#include <string>

VELLATONE_FUZZ_SEEDS(SvgImage) {
    // The icon documents as the icon renderer formats them.
    const uint32 codes[] = {FourCC("add!"), FourCC("hear"), FourCC("gear"), FourCC("pian"),
                            FourCC("dice"), FourCC("fil7"), FourCC("out2"), FourCC("lokF")};
    for (uint32 code : codes) {
        // A code added to the list has to name an existing template, as the result is dereferenced
        // right away.
        const IconTemplate* icon = FindIconTemplate(code);
        const char name[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
        std::string file = std::string("icon-") + name;
        for (char& c : file)
            if (c == '!')
                c = '_';
        seeds.Add(file.c_str(), FormatIconTemplate(icon->text, icon->kind, 24, 24, 0xFF336699));
    }
    // The 8 by 8 viewBox in a 16 by 16 image doubles the coordinates: the ellipse's centre (4, 4)
    // lands at (8, 8).
    seeds.Add(
        "groups",
        std::string("<svg width=\"16\" height=\"16\" viewBox=\"0 0 8 8\" fill=\"#123\"><g fill=\"#abcdef\" "
                    "fill-rule=\"evenodd\"><g><ellipse cx=\"4\" cy=\"4\" rx=\"3\" ry=\"2\"/></g></g>"
                    "<path d=\"m1 1 q2 0 2 2 t2 2 s1 1 2 2 c1 1 1 1 0 0 z\"/></svg>"));
}
