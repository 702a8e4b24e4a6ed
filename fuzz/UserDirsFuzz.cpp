// The user folders file (user-dirs.dirs): the documents folder it names is empty or an absolute path
// without a trailing '/' (the root alone excepted), and written back as a line of the file it is
// read again unchanged.
#include "Platform/Folders.h"
#include "fuzz/FuzzSupport.h"

#include <sstream>
#include <string>

namespace {

std::string Documents(const std::string& text, const std::string& home) {
    std::istringstream lines(text);
    return Folders::DocumentsFromUserDirsLines(lines, home);
}

void Check(const std::string& text, const std::string& home) {
    const std::string documents = Documents(text, home);
    if (documents.empty())
        return;
    FUZZ_CHECK(documents[0] == '/');
    FUZZ_CHECK(documents == "/" || documents.back() != '/');
    FUZZ_CHECK(documents.find('"') == std::string::npos);
    FUZZ_CHECK(documents.find('\n') == std::string::npos);
    FUZZ_CHECK(Documents("XDG_DOCUMENTS_DIR=\"" + documents + "\"\n", home) == documents);
    FUZZ_CHECK(Documents("XDG_DOCUMENTS_DIR=\"" + documents + "/\"\n", home) == documents);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Check(text, "/home/fuzz");
    // Without a known home folder "$HOME" values are passed over.
    Check(text, "");
    return 0;
}
