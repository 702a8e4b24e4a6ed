#pragma once
// The host's own state for plug-ins without chunks: one 40-byte record per parameter (value as a
// little-endian float, name of at most 31 characters and a zero, 4 bytes of no meaning) and a final record
// (0.0, the program name of at most 35 characters, a zero). Compositions store it, so the layout is fixed.
// The reader takes whole records only and never reads a name past its field.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>
#include <vector>

struct ParameterRecord {
    float value = 0.0f;
    std::string name;
};

class ParameterSet {
public:
    static constexpr int32 kRecordSize = 40;
    static constexpr int32 kNameLength = 31;
    static constexpr int32 kProgramNameLength = 35;
    // States of more parameters than this are refused.
    static constexpr int32 kMaxRecords = 1 << 20;

    // Parameter records in order, then the final record. Names are cut to their fields.
    static std::vector<uint8> Write(const std::vector<ParameterRecord>& parameters, const char* programName);
    // False (and the outputs empty) for a block shorter than one record or longer than kMaxRecords;
    // bytes after the last whole record are ignored.
    static bool Read(const uint8* data, int32 size, std::vector<ParameterRecord>& parameters,
                     std::string& programName);
};
