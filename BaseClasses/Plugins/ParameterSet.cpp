/*
 * Packs parameter values and names into fixed-size records and unpacks them again. Both directions
 * share the same offsets, and the last record carries the program name, so n parameters take n + 1
 * records.
 */
#include "BaseClasses/Plugins/ParameterSet.h"

#include <cstring>

namespace {

constexpr int32 kNameOffset = 4;

// Stops at the first zero or at the field's end, so a field without a terminator still reads
// correctly.
std::string BoundedText(const uint8* field, int32 length) {
    const char* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, size_t(length)));
}

} // namespace

std::vector<uint8> ParameterSet::Write(const std::vector<ParameterRecord>& parameters,
                                       const char* programName) {
    // The zero fill supplies the name terminators, the padding and the final record's 0.0.
    std::vector<uint8> block((parameters.size() + 1) * size_t(kRecordSize), 0);
    for (size_t i = 0; i < parameters.size(); ++i) {
        uint8* record = block.data() + i * size_t(kRecordSize);
        std::memcpy(record, &parameters[i].value, sizeof(float));
        std::memcpy(record + kNameOffset, parameters[i].name.data(),
                    std::min(parameters[i].name.size(), size_t(kNameLength)));
    }
    uint8* last = block.data() + parameters.size() * size_t(kRecordSize);
    if (programName)
        std::memcpy(last + kNameOffset, programName, strnlen(programName, size_t(kProgramNameLength)));
    return block;
}

bool ParameterSet::Read(const uint8* data, int32 size, std::vector<ParameterRecord>& parameters,
                        std::string& programName) {
    parameters.clear();
    programName.clear();
    if (!data || size < kRecordSize || size / kRecordSize > kMaxRecords)
        return false;
    // Division drops a partial record: 100 bytes hold two records, so one parameter and the
    // program name. Exactly 40 bytes give no parameters.
    const int32 records = size / kRecordSize;
    parameters.resize(size_t(records - 1));
    for (int32 i = 0; i + 1 < records; ++i) {
        const uint8* record = data + size_t(i) * kRecordSize;
        // Copied bytewise because the block need not be aligned for a float.
        std::memcpy(&parameters[size_t(i)].value, record, sizeof(float));
        parameters[size_t(i)].name = BoundedText(record + kNameOffset, kNameLength);
    }
    programName = BoundedText(data + size_t(records - 1) * kRecordSize + kNameOffset, kProgramNameLength);
    return true;
}
