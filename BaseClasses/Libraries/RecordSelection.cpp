/*
 * Reads and edits the tags of a list of records, and words the question asked about the selected
 * ones. CommonTags reports a tag whose records disagree as kMultipleValues, and ApplyTagToRecords
 * takes that same text back as "leave each record's value alone", so both must keep using the one
 * constant. The two editing functions mark the record and its library as changed and leave the
 * saving to their callers. The lists hold plain record pointers, and nothing here frees a record.
 */
#include "BaseClasses/Libraries/RecordSelection.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/RecordView.h"
#include "BaseClasses/Libraries/TagSet.h"

namespace {

Record2* RecordIn(const CxList& records, int32 index) {
    return static_cast<Record2*>(records.ItemAt(index));
}

// The exact-name entry; TagSet::Find also folds case and the '@' prefix, which the common tags must not.
const TagEntry* ExactEntry(const TagSet* tags, const char* name) {
    if (tags == nullptr)
        return nullptr;
    for (int32 i = 0; i < tags->CountEntries(); ++i) {
        const TagEntry* entry = tags->EntryAt(i);
        if (entry->name == name)
            return entry;
    }
    return nullptr;
}

} // namespace

void CopyCutUtf8(char* out, const char* text, int32 size) {
    if (out == nullptr || size <= 0)
        return;
    size_t length = text != nullptr ? strnlen(text, size_t(size)) : 0;
    if (length >= size_t(size)) {
        // With size 4 and the five bytes of "abéd", strnlen stops at 4 and the cut starts at 3.
        // Byte 3 is the second half of é, so the cut moves back to 2 and "ab" is copied.
        length = size_t(size - 1);
        // Back off continuation bytes so the cut falls before a whole character.
        while (length > 0 && (uint8(text[length]) & 0xC0) == 0x80)
            --length;
    }
    if (length > 0)
        std::memcpy(out, text, length);
    out[length] = 0;
}

void CommonTags(const CxList& records, TagSet* out) {
    if (out == nullptr)
        return;
    out->Clear();
    const int32 count = records.CountItems();
    if (count == 0)
        return;
    const TagSet* first = RecordIn(records, 0)->taglist;
    if (count == 1) {
        if (first != nullptr) {
            std::vector<char> text(size_t(first->TextLength()) + 16);
            first->Format(text.data(), int32(text.size()));
            out->SetText(text.data());
        }
        return;
    }
    // A common tag must be in the first record, so its entries are the only candidates; without a
    // tag set there are none and out stays empty.
    if (first == nullptr)
        return;
    for (int32 t = 0; t < first->CountEntries(); ++t) {
        const TagEntry* entry = first->EntryAt(t);
        bool everywhere = true;
        bool differ = false;
        // The scan stops at the first record that lacks the tag, and the tag is dropped. Values C,
        // C and D give kMultipleValues, while a third record without the tag gives no entry at
        // all.
        for (int32 r = 1; r < count && everywhere; ++r) {
            const TagEntry* other = ExactEntry(RecordIn(records, r)->taglist, entry->name.Text());
            if (other == nullptr)
                everywhere = false;
            else if (!(other->value == entry->value.Text()))
                differ = true;
        }
        if (everywhere)
            out->Set(entry->name.Text(), differ ? kMultipleValues : entry->value.Text());
    }
}

int32 ApplyTagToRecords(const CxList& records, const char* oldName, const char* name, const char* value) {
    if (name == nullptr || name[0] == 0)
        return 0;
    const bool keepValues = value != nullptr && std::strcmp(value, kMultipleValues) == 0;
    int32 changed = 0;
    for (int32 r = 0; r < records.CountItems(); ++r) {
        Record2* record = RecordIn(records, r);
        if (record->taglist == nullptr)
            continue;
        CxString own;
        const char* from = oldName != nullptr && oldName[0] != 0 ? oldName : name;
        // The value is read before the rename below, because the marker case writes it back under
        // the new name.
        const bool had = record->taglist->GetValue(from, own);
        // With the marker, a record holding C keeps C, and one without the tag gets an empty value
        // instead of the marker text.
        const char* newValue = keepValues ? (had ? own.Text() : "") : (value != nullptr ? value : "");
        if (oldName != nullptr && oldName[0] != 0 && had)
            record->taglist->Rename(oldName, name, newValue);
        else
            record->taglist->Set(name, newValue);
        record->is_dirty = 1;
        if (record->db != nullptr)
            record->db->modified = 1;
        ++changed;
    }
    return changed;
}

int32 RemoveTagFromRecords(const CxList& records, const char* name) {
    int32 changed = 0;
    for (int32 r = 0; r < records.CountItems(); ++r) {
        Record2* record = RecordIn(records, r);
        // A record without the tag is skipped before the marks are set, so it is neither counted
        // nor made dirty.
        if (record->taglist == nullptr || !record->taglist->Has(name))
            continue;
        record->taglist->Remove(name);
        record->is_dirty = 1;
        if (record->db != nullptr)
            record->db->modified = 1;
        ++changed;
    }
    return changed;
}

CxString BuildSelectionQuestion(const RecordView* view, const char* question, const char* kindWord,
                                bool (*counts)(const Record2* record)) {
    if (view == nullptr)
        return CxString();
    char names[3][kRecordNameSize] = {};
    int32 n = 0;
    for (int32 i = 0; i < view->shown_records.CountItems(); ++i) {
        const auto* record = static_cast<const Record2*>(view->shown_records.ItemAt(i));
        if (record->is_selected == 0 || (counts != nullptr && !counts(record)))
            continue;
        // At most three names are ever printed, so later records are only counted.
        if (n < 3)
            CopyCutUtf8(names[n], record->name, kRecordNameSize);
        ++n;
    }
    const char* q = question != nullptr ? question : "";
    const char* kind = kindWord != nullptr ? kindWord : "";
    switch (n) {
    case 0:
        return CxString();
    case 1:
        return CxString("%s '%s'?", q, names[0]);
    case 2:
        return CxString("%s '%s' and '%s'?", q, names[0], names[1]);
    case 3:
        return CxString("%s '%s', '%s' and '%s'?", q, names[0], names[1], names[2]);
    default:
        // Here n is at least 4, so the plural fits: five records give two names and "3 other".
        return CxString("%s '%s', '%s' and %d other %ss?", q, names[0], names[1], n - 2, kind);
    }
}
