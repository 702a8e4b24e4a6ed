#pragma once
// The creation date of a phrase-like record (phrases, rhythms): kept in the tags "creationdate"
// ("%Y-%m-%d") and "creationdatetime" ("%Y-%m-%d %H:%M:%S").

class TagSet;

// When the tags lack "creationdate": from an explanation that begins "Added YYYY-MM-DD[ hh:mm:ss]", else
// from the modification time of the file being loaded (none: nothing is set).
void SetCreationDateTags(TagSet* tags, const char* explanation, const char* loadingPath);
