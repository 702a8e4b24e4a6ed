#pragma once
// A rules library of the test's own holding the shipped major rules under one name, the program's rules
// library while it lives, for generations that need a rule set named.
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "support/TempFolder.h"

#include <memory>

struct ShippedMajorRules {
    static constexpr const char* kName = "Shipped Major";
    ShippedMajorRules() : library(CreateRulesLibrary(folder.Path().c_str())) {
        ChordProgressionRule* major = CreateDefaultMajorRules();
        major->SetName(kName);
        library->StoreRuleSet(major);
        previous = gChordRulesDB;
        gChordRulesDB = library.get();
    }
    ~ShippedMajorRules() { gChordRulesDB = previous; }
    ShippedMajorRules(const ShippedMajorRules&) = delete;
    ShippedMajorRules& operator=(const ShippedMajorRules&) = delete;

    TempFolder folder;
    std::unique_ptr<ChordRulesDB> library;
    ChordRulesDB* previous = nullptr;
};
