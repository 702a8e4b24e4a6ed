/*
 * Adds addresses that vary in scheme, user, port, path and query, some with parts left out.
 */
#include "fuzz/FuzzSeeds.h"

#include <string>

VELLATONE_FUZZ_SEEDS(Url) {
    seeds.Add("segments", std::string("http://h:8080/a/b/c"));
    seeds.Add("ftp-user", std::string("ftp://user@h:21/x"));
    seeds.Add("file", std::string("file:///x"));
    seeds.Add("no-scheme", std::string("h:99/x"));
    seeds.Add("no-path", std::string("http://h"));
    seeds.Add("query", std::string("HTTPS://h/a:b?q=1#f"));
}
