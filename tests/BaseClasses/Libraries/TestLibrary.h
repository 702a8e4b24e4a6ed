#pragma once
// A library kind for the tests: records take their name from a "name" tag when they have one, count the
// objects it makes and frees, and answer the column "shout" with the name in capitals.

#include <cctype>
#include <cstring>
#include <memory>

#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxString.h"

class TestLibrary : public Database2 {
public:
    ~TestLibrary() override {
        for (int32 i = 0; i < CountRecords(); ++i)
            DeleteObject(RecordAt(i));
    }

    int32 ReadRecord(Record2* record, PropertyList* line) override {
        const int32 result = Database2::ReadRecord(record, line);
        if (result != 0)
            return result;
        CxString name;
        if (line->GetString("name", name, 0) == 0)
            record->SetName(name.Text());
        if (line->GetString("drop", name, 0) == 0)
            return -2;
        if (line->GetString("stop", name, 0) == 0)
            return -1;
        record->object = new int32(++objectsMade);
        return 0;
    }

    int32 ReadBinaryRecord(Record2* record, CxBuffer* data) override {
        CxString text;
        data->ReadString(text);
        record->taglist = TagSetParse(text.Text());
        record->object = new int32(++objectsMade);
        return 0;
    }

    void WriteBinaryRecord(Record2* record, CxBuffer* data) override {
        std::vector<char> text(size_t(record->taglist->TextLength()) + 1, 0);
        record->taglist->Format(text.data(), int32(text.size()));
        data->WriteString(text.data());
    }

    void DeleteObject(Record2* record) override {
        delete static_cast<int32*>(record->object);
        record->object = nullptr;
        ++objectsFreed;
    }

    bool ColumnValue(Record2* record, const char* key, char* out, int32 outSize) override {
        if (std::strcmp(key, "shout") != 0)
            return false;
        int32 i = 0;
        for (; record->name[i] != 0 && i < outSize - 1; ++i)
            out[i] = char(std::toupper(uint8(record->name[i])));
        out[i] = 0;
        return true;
    }

    // A record as a kind's editor makes it: name, tags, dirty.
    static Record2* MakeRecord(const char* name, const char* tags) {
        auto* record = new Record2();
        record->SetName(name);
        record->taglist = TagSetParse(tags);
        record->is_dirty = 1;
        return record;
    }

    int32 objectsMade = 0;
    int32 objectsFreed = 0;
};
