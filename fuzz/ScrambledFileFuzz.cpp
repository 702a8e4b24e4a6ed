// Library file contents as the file reader prepares them: a scrambled file unscrambles to a text that
// scrambles back to the file's bytes, a plain one is taken as it is, and a refused one reads nothing.
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/ScrambleBuffer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    PropertyList file;
    if (file.SetToFileBytes(data, size) != 0) {
        if (file.Status() != -1)
            std::abort();
        return 0;
    }
    const int32 length = file.TextLength();
    if (length < 0 || size_t(length) > size)
        std::abort();
    std::vector<uint8> text(file.Text(), file.Text() + length);
    if (size > 0 && (data[0] & 0x80) != 0 && length > 0)
        ScrambleBuffer(text.data(), uint32(length));
    if (length > 0 && std::memcmp(text.data(), data, size_t(length)) != 0)
        std::abort();
    for (int32 n = 0; n < 4096 && file.NextLine() == 0; ++n) {
        if (file.CurrentLine() < file.Text() || file.CurrentLine() > file.TextEnd())
            std::abort();
    }
    return 0;
}
