#pragma once
// The creation date of a phrase-like record (phrases, rhythms): kept in the tags "creationdate"
// ("%Y-%m-%d") and "creationdatetime" ("%Y-%m-%d %H:%M:%S").

class Database2;
class PhraseDefinition;
class PropertyList;
class TagSet;
struct Record2;

// When the tags lack "creationdate": from an explanation that begins "Added YYYY-MM-DD[ hh:mm:ss]", else
// from the modification time of the file being loaded (none: nothing is set).
void SetCreationDateTags(TagSet* tags, const char* explanation, const char* loadingPath);

// The end of reading a phrase-like record: a "length" tag in ticks becomes beats, the creation date is
// set, "group2" defaults to "User", and the definition takes its group from "group" (an escaped path) or
// from "group2" without a leading groupLead. The record then owns the definition.
void FinishPhraseLikeRecord(Record2* record, PhraseDefinition* definition, const char* loadingPath,
                            char groupLead);

// The fields a phrase-like record is written with first: name, length, explanation and "group2".
void WritePhraseLikeHeader(const Database2& library, const Record2* record,
                           const PhraseDefinition& definition, PropertyList* out);
