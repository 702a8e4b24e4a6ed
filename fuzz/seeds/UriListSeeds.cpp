/*
 * Adds two lists made by the encoder, from paths with blanks, a percent sign and a non-ASCII
 * letter, and a handwritten one with a comment, a host and mixed line ends.
 */
#include "Platform/UriList.h"
#include "fuzz/FuzzSeeds.h"

#include <string>

VELLATONE_FUZZ_SEEDS(UriList) {
    const auto add = [&](const char* name, const std::string& text) {
        seeds.Add(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    add("one", EncodeUriList({"/home/user/Music/Song.qvCOMP"}));
    add("several", EncodeUriList({"/m/a b.mid", "/m/Bass 100%.qvTRAK", "/m/naïve.sf2"}));
    add("comment-and-host", "# from a file manager\r\nfile://localhost/tmp/x.mid\r\nhttp://example/y\n");
}
