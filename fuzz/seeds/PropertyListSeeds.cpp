/*
 * Builds property lists and seeds their text. The first two go through the setters and cover
 * repeated keys, quoting, binary data and nested blocks, while the last is raw text that breaks
 * the usual form.
 */
#include "BaseClasses/Libraries/PropertyList.h"
#include "fuzz/FuzzSeeds.h"

#include <string>

namespace {

std::string TextOf(const PropertyList& list) {
    return std::string(list.Text(), size_t(list.TextLength()));
}

} // namespace

VELLATONE_FUZZ_SEEDS(PropertyList) {
    PropertyList file;
    file.AddComment("This is a library file.");
    file.SetString("name", "Alpha");
    // The same key is set three times in one record, so the seed has repeated keys and not just
    // the last value.
    file.SetInt("notes", 0);
    file.SetInt("notes", 4);
    file.SetInt("notes", 7);
    file.SetFloat("gain", -0.5f);
    file.EndLine();
    file.SetString("name", "Tom; Jerry");
    // \xC9 is an accented E in Latin-1, but followed by a plain letter it is not valid UTF-8.
    file.SetString("name", "\xC9mile");
    file.SetText("text", "two\r\nlines \"quoted\"");
    // The length is passed separately because the data contains a zero byte.
    file.SetBinary("data", "\x01\xAB\x00\xFF", 4);
    file.EndLine();
    seeds.Add("records", TextOf(file));

    PropertyList inner;
    inner.SetString("name", "B");
    inner.SetInt("status", 176);
    PropertyList deeper;
    deeper.SetInt("c", 2);
    inner.SetBlock("sub", deeper);
    PropertyList blocks;
    // The block is complete, with its own nested block, before it is added, and it is added twice
    // to repeat a block key.
    blocks.SetBlock("controller", inner);
    blocks.SetBlock("controller", inner);
    blocks.SetInt("_id", 5);
    blocks.EndLine();
    seeds.Add("blocks", TextOf(blocks));

    PropertyList odd;
    // Mixes spaces around the equals sign, a missing separator, and a quote and a brace that never
    // close.
    odd.AddText("xname=1; name =2; bad token k=3; a=1 b=2; t=\"open; k={never");
    seeds.Add("odd", TextOf(odd));
}
