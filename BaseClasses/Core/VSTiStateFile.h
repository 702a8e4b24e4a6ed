#pragma once
// The saved state of a plug-in as a file of its own (".qvVSTI" in the instrument library's folder):
// exactly the state bytes the plug-in handed over, without a header. States are read whole; a file
// larger than kMaxStateSize is refused rather than cut, so a state is applied complete or not at all.

#include <string>
#include <vector>

#include "CORVEX/UtilityKit/CxTypes.h"

class VSTiStateFile {
public:
    static constexpr int64 kMaxStateSize = int64(256) * 1024 * 1024;
    static constexpr const char* kExtension = "qvVSTI";

    // The whole file into bytes; false (bytes empty) when it is missing, empty, no regular file, larger
    // than kMaxStateSize or cannot be read.
    static bool Read(const char* path, std::vector<uint8>& bytes);
    // Replaces the file with the bytes (atomically). The number of bytes written, or -1.
    static int64 Write(const char* path, const void* data, int64 size);
    // The file name of a state: the plug-in file name less a final ".dll" (lower case only), "-", the
    // record name and the extension; '/' becomes '^', and '\\', ':', control bytes and the characters a
    // file name cannot hold become '_', so the file stays in its folder.
    static std::string FileName(const char* pluginFile, const char* recordName);
};
