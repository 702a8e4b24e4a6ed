#pragma once
// What the browsers do with the records the user selected: the tags they have in common, and the
// question that names them before they are removed or stripped of their tags.

#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class RecordView;
class TagSet;
struct Record2;

// The value shown for a tag whose records disagree.
inline constexpr const char* kMultipleValues = "<multiple values>";

// Emptied, then: one record's tags; with several, the tags (by exact name) every record holds, each with
// its common value, "" when none has one, kMultipleValues when they differ.
void CommonTags(const CxList& records, TagSet* out);

// Sets name=value on every record of the list that has a tag set (the old name renamed when given) and
// marks each changed record dirty, so the change is saved. A value of kMultipleValues accepted unchanged
// keeps each record's own value. The number of records changed.
int32 ApplyTagToRecords(const CxList& records, const char* oldName, const char* name, const char* value);
// Removes the tag from every record that has it; each changed record is marked dirty.
int32 RemoveTagFromRecords(const CxList& records, const char* name);

// "%s 'A'?", "%s 'A' and 'B'?", "%s 'A', 'B' and 'C'?", "%s 'A', 'B' and n other %ss?" over the shown
// records marked selected that count (all when counts is null); names are cut at 255 bytes on a
// character boundary. Empty when none counts.
CxString BuildSelectionQuestion(const RecordView* view, const char* question, const char* kindWord,
                                bool (*counts)(const Record2* record));

// Copies at most size - 1 bytes of the text into out without splitting a UTF-8 character.
void CopyCutUtf8(char* out, const char* text, int32 size);
