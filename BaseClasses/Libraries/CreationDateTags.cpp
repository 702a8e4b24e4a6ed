#include "BaseClasses/Libraries/CreationDateTags.h"

#include "BaseClasses/Libraries/TagSet.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <string>

namespace {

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
    if (std::strlen(at) > 11) {
        dateTime += ' ';
        dateTime.append(at + 11, std::min<size_t>(8, std::strlen(at + 11)));
    }
    return true;
}

} // namespace

void SetCreationDateTags(TagSet* tags, const char* explanation, const char* loadingPath) {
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
