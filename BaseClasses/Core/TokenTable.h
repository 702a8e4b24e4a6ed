#pragma once
// TokenTable: short token names mapped to text values, for expanding "{name}" references in template
// texts (track display names, window title templates, phrase display names). A plain fixed-size
// structure: every table starts empty, wherever it is declared (a table on the stack takes nothing over
// from one that lived there before), it needs no clean-up, and it never writes past an entry.

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

struct TokenTable {
    static constexpr int32 kMaxTokens = 128;
    static constexpr int32 kNameSize = 32;
    static constexpr int32 kValueSize = 128;

    // Sets the value of the token (exact name comparison), adding it when new. Names are cut to 31
    // characters and values to 127. False, and nothing changes, for a null name or a 129th token.
    bool Set(const char* name, const char* value);
    // The value, or null when there is no such token.
    const char* Get(const char* name) const;
    // Replaces every "{name}" of the text whose name is a token by its value; anything else, unknown
    // tokens included, is copied as it stands.
    CxString Expand(const char* text) const;

    int32 count = 0;
    char names[kMaxTokens][kNameSize] = {};
    char values[kMaxTokens][kValueSize] = {};
};
