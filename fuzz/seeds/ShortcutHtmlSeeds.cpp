#include "fuzz/FuzzSeeds.h"

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

// Lines as the target reads them: group byte, key byte, name.
VELLATONE_FUZZ_SEEDS(ShortcutHtml) {
    seeds.Add("plain", Bytes("\x01"
                             "HMove Track Up\n\x02 Start/Stop Playback\n\x03\x1E"
                             "A<B>&C\n"));
    seeds.Add("utf8", Bytes("\x04\x41\xC3\xA9t\xC3\xA9\n\x05\x00Zero\n"));
}
