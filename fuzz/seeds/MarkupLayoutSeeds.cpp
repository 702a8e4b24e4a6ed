/*
 * Feeds a layout fuzz target tagged text: one chord label wrapped by the real tag writer, the
 * others spelled out by hand.
 */
#include "CORVEX/RenderingKit/TextStyleTags.h"
#include "fuzz/FuzzSeeds.h"

#include <string>

VELLATONE_FUZZ_SEEDS(MarkupLayout) {
    // Chord labels as the style-tag writer wraps them.
    CxString opening, closing;
    TextStyleTags(0x001 | 0x020 | 0x100, opening, closing);
    seeds.Add("chord-label", std::string("C") + opening.Text() + "maj7" + closing.Text() + "/E");
    seeds.Add("colours-sizes", std::string("one[C:FF0000]two[/c][*2]big[/*][=10]ten[/=][C:80FF0000]x"));
    seeds.Add("faces-tabs", std::string("[F:chord]Am[/f]\tab[D1]c\nx[T1]y[D2:40]z"));
    seeds.Add("icons", std::string("['play'] ['knob':2]['zzzz']\r\n\r\nend"));
    // Two bold tags open but three close, and the tags from k to u stay open to the end.
    seeds.Add("nested", std::string("[b][i][b]one[/b][/i][/b][/b][k][l][m][n][t][u]w"));
    // \x80 and \xFF cannot start a UTF-8 character, and the text stops two bytes into a three-byte
    // one.
    seeds.Add("utf8", std::string("A\xE2\x99\xAD B\xC3\xA9 \x80\xFF [b]\xE2\x99"));
}
