/*
 * Adds token patterns and filter expressions as text, malformed ones among them. A running index
 * names them from "expression0" on, so an entry inserted in the middle renames the seeds after it.
 */
#include "fuzz/FuzzSeeds.h"

#include <string>

VELLATONE_FUZZ_SEEDS(TokenExpressions) {
    // Patterns and filters as the browsers build them.
    const char* const kExpressions[] = {
        "{group}",
        "{group}/{name}",
        "{filenamenoext}\\{group}",
        "({n}&4)&&({genre}==pop)",
        "{name} (5>3) (live)",
        "{missing}!=\"\"",
        "(unclosed",
        "{tags}{alltags}{position}{flags}{fullpath}",
        "1&&0||1",
        "{genre}$o",
    };
    int index = 0;
    for (const char* expression : kExpressions)
        seeds.Add(("expression" + std::to_string(index++)).c_str(), std::string(expression));
}
