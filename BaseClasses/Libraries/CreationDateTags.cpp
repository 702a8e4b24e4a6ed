/*
 * Gives phrase-like records their shared steps on reading and writing. After a kind has parsed a
 * record into tags and a definition, FinishPhraseLikeRecord normalises the tags, fills in the date
 * through SetCreationDateTags, copies name and group across and attaches the definition. On
 * writing, WritePhraseLikeHeader puts out the common fields first, with the group taken from the
 * library's table and not from the definition.
 */
#include "BaseClasses/Libraries/CreationDateTags.h"

#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Needs count readable characters, so the caller tests the length first. The uint8 cast keeps
// bytes above 127 from reaching isdigit as negative values, which it does not accept.
bool IsDigits(const char* text, int32 count) {
    for (int32 i = 0; i < count; ++i) {
        if (!std::isdigit(uint8(text[i])))
            return false;
    }
    return true;
}

// "Added 2015-03-12 14:22:05 ..." gives the date and, when the explanation holds it, the time.
bool DateFromExplanation(const char* explanation, std::string& date, std::string& dateTime) {
    if (std::strncmp(explanation, "Added ", 6) != 0)
        return false;
    const char* at = explanation + 6;
    if (std::strlen(at) < 10 || !IsDigits(at, 4) || at[4] != '-' || !IsDigits(at + 5, 2) || at[7] != '-' ||
        !IsDigits(at + 8, 2))
        return false;
    date.assign(at, 10);
    dateTime = date;
    // Position 10 is the separator, so the time starts at 11: "2015-03-12 14:22:05 by hand" gives
    // "14:22:05", cut at 8 characters.
    if (std::strlen(at) > 11) {
        dateTime += ' ';
        dateTime.append(at + 11, std::min<size_t>(8, std::strlen(at + 11)));
    }
    return true;
}

} // namespace

void SetCreationDateTags(TagSet* tags, const char* explanation, const char* loadingPath) {
    // A stored date wins, so a second call changes nothing.
    if (tags == nullptr || tags->Has("creationdate"))
        return;
    std::string date;
    std::string dateTime;
    if (DateFromExplanation(explanation != nullptr ? explanation : "", date, dateTime)) {
        tags->Set("creationdate", date.c_str());
        tags->Set("creationdatetime", dateTime.c_str());
        return;
    }
    struct stat status {};
    if (loadingPath == nullptr || ::stat(loadingPath, &status) != 0)
        return;
    std::tm local{};
    const std::time_t modified = status.st_mtime;
    if (localtime_r(&modified, &local) == nullptr)
        return;
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d", &local);
    tags->Set("creationdate", text);
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    tags->Set("creationdatetime", text);
}

void FinishPhraseLikeRecord(Record2* record, PhraseDefinition* definition, const char* loadingPath,
                            char groupLead) {
    TagSet* tags = record->taglist;
    char tagValue[64];
    // The division drops a part beat, and a value below kTicksPerBeat stays as it is.
    if (tags != nullptr && tags->GetValue("length", tagValue)) {
        const int32 ticks = std::atoi(tagValue);
        if (ticks >= kTicksPerBeat)
            tags->SetInt("length", ticks / kTicksPerBeat);
    }
    SetCreationDateTags(tags, definition->explanation.Text(), loadingPath);
    // The default comes before the group is read below, so a record with neither tag gives its
    // definition "User".
    if (tags != nullptr && !tags->Has("group2"))
        tags->Set("group2", "User");

    record->SetName(definition->name.Text());
    if (tags != nullptr) {
        CxString group;
        // "group" wins over "group2". Its text is decoded: "Pop^Rock/Slow" becomes
        // "Pop/Rock\Slow".
        if (tags->GetValue("group", group)) {
            std::string decoded = group.Text();
            GroupFromPath(decoded.data());
            definition->group.SetTo(decoded.c_str());
        } else if (tags->GetValue("group2", group)) {
            const char* text = group.Text();
            definition->group.SetTo(text[0] == groupLead ? text + 1 : text);
        }
    }
    record->object = definition;
}

void WritePhraseLikeHeader(const Database2& library, const Record2* record,
                           const PhraseDefinition& definition, PropertyList* out) {
    out->SetString("name", definition.name.Text());
    out->SetInt("length", definition.length);
    if (definition.explanation.Length() > 0)
        out->SetText("explanation", definition.explanation.Text());
    const char* group = library.GroupPath(record->physical_or_virtual_group_id);
    out->SetString("group2", group != nullptr ? group : "");
}
