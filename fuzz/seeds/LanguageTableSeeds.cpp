// Language files are written by translators, not by the program: the seeds are such files.
#include "fuzz/FuzzSeeds.h"

VELLATONE_FUZZ_SEEDS(LanguageTable) {
    seeds.Add("plain", std::string("// Menu texts\n"
                                   "1 \"File\"\n"
                                   "2 \"Edit\"\n"
                                   "10 \"Open...\"\n"
                                   "11 \"Save \\\"as\\\"\"\n"));
    seeds.Add("escapes", std::string("  -5 \"tab\\there\\nnext line\\\\\"\r\n"
                                     "7\t\"unclosed text\r\n"
                                     "+8 \"\"\r\n"
                                     "2147483648 \"too large\"\n"));
    // The file ends at a zero byte.
    const char zero[] = "3 \"before\"\n\0 4 \"after\"\n";
    seeds.Add("zero", zero, sizeof zero - 1);
}
