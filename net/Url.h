#pragma once
// One URL kept as a single text: scheme ':' "//" authority path, or just authority path. Every accessor
// walks the text again. Accessors that answer with a new text write it into the object's scratch text,
// valid until the next such accessor, a change or the object's end.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>

class Url {
public:
    explicit Url(const char* text = "");
    Url(const Url& other);
    Url& operator=(const Url& other);
    virtual ~Url();

    const char* Text() const { return mText.c_str(); }

    // The scheme, or the empty text for a URL without one.
    const char* GetScheme() const;
    // The scheme begins with "http", case ignored (so https counts).
    bool IsHttp() const;
    const char* GetHost() const;
    // The port as written, or the empty text.
    const char* GetPortText() const;
    // The port written, read as atoi reads; else 80 for http, 21 for ftp and 3888 for anything else.
    int32 GetPort() const;
    // From the first '/' of the path to the end; "/" when there is none.
    const char* GetPath() const;
    // Segment n of the path (counted from 0), or null when the path has fewer.
    const char* GetPathSegment(int32 n) const;
    // The rest of the path from segment n on, inside the text itself; null when there is none.
    const char* GetPathFrom(int32 n) const;
    // The URL up to the '/' that opens segment n, without it; null when there is none.
    const char* GetPrefix(int32 n) const;
    // Appends '/' and the segment without its leading '/'; a null or empty segment changes nothing.
    void AppendPath(const char* segment);

private:
    const char* Answer(std::string text) const;
    bool HasScheme() const { return mAuthority != 0; }
    // The position of the '/' that opens segment n, or npos.
    size_t SegmentSlash(int32 n) const;
    // Where the authority ends (the path's first '/', or the text's end) and where its host begins.
    size_t AuthorityEnd() const;
    size_t HostBegin() const;

    std::string mText;
    mutable std::string mScratch;
    size_t mAuthority = 0;
};
