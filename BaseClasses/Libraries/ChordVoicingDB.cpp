#include "BaseClasses/Libraries/ChordVoicingDB.h"

#include "BaseClasses/Harmony/VoicingString.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/TagSet.h"

#include <cstring>
#include <string>

namespace {

const CxString* VoicingOf(const Record2* record) {
    return record != nullptr ? static_cast<const CxString*>(record->object) : nullptr;
}

// Whether a section of the voicing serves a chord of that many notes.
bool HasSectionFor(const char* voicing, int32 noteCount) {
    const char* at = std::strchr(voicing, '@');
    const std::string sections = at != nullptr ? at + 1 : voicing;
    if (at != nullptr && sections.empty())
        return false;
    size_t start = 0;
    while (start <= sections.size()) {
        size_t end = sections.find('$', start);
        if (end == std::string::npos)
            end = sections.size();
        if (VoicingSectionNoteCount(sections.substr(start, end - start).c_str()) == noteCount)
            return true;
        start = end + 1;
    }
    return false;
}

// A section as the voicing notation can hold it: printable ASCII but the quote, the backslash and the
// separators '@' and '$'. The writer folds high bytes and quotes of every section but the first, and
// splits at the separators, so a section keeping them would not read back as it was read; none of them
// means anything in a voicing.
std::string NotationOnly(const char* section) {
    std::string kept;
    for (const char* p = section; *p != 0; ++p) {
        const uint8 c = uint8(*p);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '@' && c != '$')
            kept += char(c);
    }
    return kept;
}

} // namespace

ChordVoicingDB::ChordVoicingDB(const char* folder) {
    SetDefaultPath(folder != nullptr ? folder : "", 0);
    SetExtension(kExtension);
    if (folder != nullptr && folder[0] != 0)
        LoadAll(folder, "*.qvVOIC", 0);
}

ChordVoicingDB::~ChordVoicingDB() {
    SaveModified();
    DeleteAllRecords();
}

int32 ChordVoicingDB::ReadRecord(Record2* record, PropertyList* line) {
    if (record == nullptr || line == nullptr)
        return -2;
    delete record->taglist;
    record->taglist = nullptr;
    if (Database2::ReadRecord(record, line) != 0)
        return -2;
    // The tag grammar stops at the sections' list of quoted values; the tags written behind it are kept.
    // "_inv" pairs are read as sections too, and are no tags either.
    delete record->taglist;
    record->taglist =
        TagSetParsePairs(*line, [](const std::string& key) { return key != "inv" && key != "_inv"; });
    CxString name;
    if (line->GetString("name", name, 0) != 0)
        return -2;
    // The name ends at the voicing's first '@'; one inside it would move the rest into the sections.
    std::string text;
    for (const char* p = name.Text(); *p != 0; ++p) {
        if (*p != '@')
            text += *p;
    }
    name.SetTo(text.c_str());
    text += '@';
    CxString section;
    for (int32 i = 0; i < kMaxSections && line->GetText("inv", section, i) == 0; ++i) {
        if (text.back() != '@')
            text += '$';
        text += NotationOnly(section.Text());
    }
    record->object = new CxString(text.c_str());
    record->SetName(name.Text());
    return 0;
}

void ChordVoicingDB::WriteRecord(Record2* record, PropertyList* out) {
    const CxString* voicing = VoicingOf(record);
    if (voicing == nullptr || out == nullptr)
        return;
    const std::string text = voicing->Text();
    const size_t at = text.find('@');
    out->SetString("name", text.substr(0, at).c_str());
    if (at != std::string::npos) {
        const std::string sections = text.substr(at + 1);
        size_t start = 0;
        while (start <= sections.size()) {
            size_t end = sections.find('$', start);
            if (end == std::string::npos)
                end = sections.size();
            out->SetText("inv", sections.substr(start, end - start).c_str());
            start = end + 1;
        }
    }
    if (record->taglist != nullptr) {
        record->taglist->Remove("name");
        record->taglist->Remove("inv");
        // The reader takes "_inv" pairs behind the sections for more sections.
        record->taglist->Remove("_inv");
    }
    Database2::WriteRecord(record, out);
}

void ChordVoicingDB::WriteHeader(PropertyList* out) {
    if (out == nullptr)
        return;
    out->AddComment(kHeaderTitle);
    out->AddComment(kHeaderFormat);
}

void ChordVoicingDB::DeleteObject(Record2* record) {
    if (record == nullptr)
        return;
    delete static_cast<CxString*>(record->object);
    record->object = nullptr;
}

void ChordVoicingDB::AddVoicing(CxString* voicing, const char* group) {
    if (voicing == nullptr)
        return;
    auto* record = new Record2();
    record->write_protected = 0;
    record->file_position = -1;
    record->physical_or_virtual_group_id = FindOrAddGroup(group != nullptr ? group : "");
    record->is_dirty = 1;
    record->object = voicing;
    record->SetName(VoicingName(voicing->Text()).Text());
    record->taglist = new TagSet();
    const CxString path = OwnFilePath(record->name, group);
    record->file_id = path.Length() > 0 ? FindOrAddFile(path.Text()) : -1;
    Save(record, group, nullptr, false);
    SaveModified();
}

int32 ChordVoicingDB::CollectMenuEntries(int32 noteCount, const CxString& current,
                                         std::vector<MenuEntry>& out) const {
    for (int32 i = 0; i < CountRecords(); ++i) {
        const Record2* record = RecordAt(i);
        const CxString* voicing = VoicingOf(record);
        if (voicing == nullptr)
            continue;
        if (noteCount > 0 && !HasSectionFor(voicing->Text(), noteCount))
            continue;
        out.push_back({record->name, voicing->Text(), std::strcmp(record->name, current.Text()) == 0});
    }
    return CountRecords();
}
