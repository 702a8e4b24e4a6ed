#pragma once
// The text/uri-list of a drop from a file manager: one URI per line, lines ended by CR LF (a bare LF is
// taken too), '#' lines are comments. Local file:// URIs become paths, percent-decoded; other schemes,
// other hosts and names that no file can have (empty, a NUL, longer than PATH_MAX) are left out.

#include <cstddef>
#include <string>
#include <vector>

// At most this many bytes of a list are read.
constexpr size_t kMaxUriListBytes = size_t(4) << 20;

std::vector<std::string> DecodeUriList(const char* data, size_t size);
// The list offering the paths, as a drag out of the program writes it.
std::string EncodeUriList(const std::vector<std::string>& paths);
