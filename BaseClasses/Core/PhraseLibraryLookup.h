#pragma once
// What the phrase model asks of the phrase library: a record's definition by name and group (generated
// definitions are set up from the library's entry of their generator when they are read). The library proper
// implements it; tests install a fake. Without one every lookup fails.

#include "CORVEX/UtilityKit/CxTypes.h"

class PhraseDefinition;

class PhraseLibraryLookup {
public:
    virtual ~PhraseLibraryLookup() = default;

    // 0 when the group holds a record of that name, its definition (generators included) copied into out when
    // out is given; -1 when it holds none. "LineGen" is looked up as "Line".
    virtual int32 GetPhrase(const char* name, const char* group, PhraseDefinition* out) const = 0;

    static PhraseLibraryLookup* Current() { return sCurrent; }
    static void SetCurrent(PhraseLibraryLookup* lookup) { sCurrent = lookup; }

private:
    static inline PhraseLibraryLookup* sCurrent = nullptr;
};
