/*
 * Supplies HTTP replies that differ in how the body's length is told: given, absent, negative or
 * larger than the body.
 */
#include "fuzz/FuzzSeeds.h"

#include <string>

VELLATONE_FUZZ_SEEDS(HttpReply) {
    seeds.Add("update-reply",
              std::string("HTTP/1.1 200 OK\r\nContent-Length: 25\r\nContent-Type: text/html\r\n\r\n"
                          "Latest version: 3.65<br>"));
    seeds.Add("no-length", std::string("HTTP/1.0 200 OK\r\n\r\nbody until the end"));
    // Header case and spacing vary here, while 9 is the true length of "Not Found".
    seeds.Add("not-found", std::string("HTTP/1.1 404 Not Found\r\ncontent-LENGTH:   9\r\n\r\nNot Found"));
    seeds.Add("short-body",
              std::string("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n") + std::string(60, 'x'));
    seeds.Add("negative-length", std::string("HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n"));
    seeds.Add("not-http", std::string("SPDY 200\r\nContent-Encoding: gzip\r\n\r\n"));
}
