/*
 * Supplies the aborting check, the scratch folder and the library-line helpers of the fuzz
 * targets. The scratch path is one shared string: the getter fills it once, and an exit handler
 * reads it to remove the folder. For library files, one helper splits the bytes into lines for a
 * callback, and another writes a record, reads it back and writes it again, aborting if the two
 * lines differ.
 */
#include "fuzz/FuzzSupport.h"

#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/PropertyList.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

void FuzzFail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

namespace {

std::string& ScratchPath() {
    // Constructed before RemoveScratch is registered, so it is destroyed only after that handler
    // has run at exit.
    static std::string path;
    return path;
}

void RemoveScratch() {
    // With an error code, a failed removal does not throw during exit.
    std::error_code error;
    if (!ScratchPath().empty())
        std::filesystem::remove_all(ScratchPath(), error);
}

} // namespace

const std::string& FuzzScratchFolder() {
    std::string& path = ScratchPath();
    if (path.empty()) {
        // Memory-backed when possible: the settings and BMP writers flush every file they replace.
        std::error_code error;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, error) || access(base.c_str(), W_OK) != 0) {
            base = std::filesystem::temp_directory_path(error);
            if (error)
                base = "/tmp";
        }
        // mkdtemp replaces the six X characters in place, so pattern then holds the real folder
        // name.
        std::string pattern = (base / "vellatone-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            FuzzFail("mkdtemp");
        path = pattern;
        std::atexit(RemoveScratch);
    }
    return path;
}

void FuzzWriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    // With no bytes the write is skipped, and the truncating open leaves an empty file.
    if (size > 0)
        stream.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    // Closing flushes, so a late write error shows in the test below.
    stream.close();
    if (!stream)
        FuzzFail("writing the input file");
}

void ForEachLibraryLine(const uint8_t* data, size_t size, int32 maxLines,
                        const std::function<void(PropertyList& line)>& fn) {
    PropertyList file;
    if (file.SetToFileBytes(data, size) != 0)
        return;
    for (int32 lines = 0; lines < maxLines && file.cursor < file.TextEnd() && *file.cursor != 0; ++lines) {
        if (*file.cursor != '#' && *file.cursor != '\r' && *file.cursor != '\n') {
            PropertyList line(file, false);
            fn(line);
        }
        if (file.NextLine() != 0)
            break;
    }
}

std::string WrittenLibraryLine(Database2& library, Record2* record) {
    PropertyList out;
    library.WriteRecord(record, &out);
    out.EndLine();
    return std::string(out.Text(), size_t(out.TextLength()));
}

bool RewriteLibraryRecord(Database2& library, Record2* record, Record2* reread) {
    const std::string written = WrittenLibraryLine(library, record);
    PropertyList line(written.data(), written.data() + written.size());
    if (library.ReadRecord(reread, &line) != 0) {
        // Clears what a refused read may have left; after a true result the caller must delete
        // reread's object itself.
        library.DeleteObject(reread);
        return false;
    }
    // What the library wrote, read and written again, gives the same line: a file saved twice keeps its
    // bytes.
    const std::string again = WrittenLibraryLine(library, reread);
    const bool stable = again == written;
    if (!stable)
        std::fprintf(stderr, "written: %sagain:   %s", written.c_str(), again.c_str());
    FUZZ_CHECK(stable);
    return true;
}
