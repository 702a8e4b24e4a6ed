#pragma once
// Names written into instrument records (SoundFont presets, plug-in programs) are kept free of double quotes
// and bytes above 127, which the record text cannot hold.

// In place: a double quote becomes an apostrophe, accented Latin letters their base letter, other bytes
// above 127 a question mark; a backslash is kept and the byte it escapes is filtered like any other. A
// Latin-1 name keeps its length; a UTF-8 sequence becomes one byte, so a UTF-8 name may get shorter.
// Control characters become blanks, so that a name stays on its record's line.
void MakePlainAsciiName(char* name);
