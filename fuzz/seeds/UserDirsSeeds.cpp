// The user folders file is written by the desktop's own tools: the seeds are such files.
#include "fuzz/FuzzSeeds.h"

VELLATONE_FUZZ_SEEDS(UserDirs) {
    seeds.Add("standard", std::string("# This file is written by xdg-user-dirs-update\n"
                                      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                      "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                                      "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
                                      "XDG_MUSIC_DIR=\"$HOME/Music\"\n"));
    // Blanks before the name, slashes after the path and no $HOME.
    seeds.Add("absolute", std::string("  XDG_DOCUMENTS_DIR=\"/srv/papers//\"\n"));
    // The first three values are unquoted, run $HOME into a longer word, and lack the closing
    // quote. The last is well formed after its tab and names the home folder itself, which
    // xdg-user-dirs uses for a folder that is switched off.
    seeds.Add("invalid", std::string("XDG_DOCUMENTS_DIR=relative\n"
                                     "XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n"
                                     "XDG_DOCUMENTS_DIR=\"unterminated\n"
                                     "\tXDG_DOCUMENTS_DIR=\"$HOME\"\n"));
}
