/*
 * Supplies hand-written FTP server text, from plain replies to a listing with a non-ASCII byte.
 */
#include "fuzz/FuzzSeeds.h"

#include <string>

VELLATONE_FUZZ_SEEDS(FtpReply) {
    seeds.Add("greeting",
              std::string("220-Welcome\r\n220-to the server\r\n220 Ready\r\n331 Password\r\n230 In\r\n"));
    // The literal is split because the \x01 escape would otherwise take in the following 0 as a
    // hex digit.
    seeds.Add("telnet", std::string("22\xFF\xFB\x01"
                                    "0 o\xFF\xFD\x18k \xFF\xFF\r\n\xEC",
                                    18));
    seeds.Add("passive",
              std::string("227 Entering Passive Mode (10,0,0,5,2,21)\r\n150 Opening (500 bytes)\r\n"));
    seeds.Add("listing", std::string("a.mid\r\nb.mid\r\nna\x80me\r\nlast"));
    seeds.Add("closing", std::string("421 Service closing\r\n"));
}
