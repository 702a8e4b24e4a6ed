#pragma once
// Field-by-field comparison of messages for the message tests.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CORVEX/UtilityKit/CxMessage.h"

inline std::string TypeName(uint32 type) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += char(type >> shift);
    return text;
}

// Same what, same fields in the same order with the same names, types and value bytes; nested messages
// compared the same way. The size word of a nested message is nominal and not compared.
inline ::testing::AssertionResult SameMessage(const CxMessage& a, const CxMessage& b,
                                              const std::string& path = "") {
    if (a.what != b.what)
        return ::testing::AssertionFailure()
               << path << ": what " << TypeName(a.what) << " vs " << TypeName(b.what);
    if (a.CountFields() != b.CountFields())
        return ::testing::AssertionFailure()
               << path << ": " << a.CountFields() << " fields vs " << b.CountFields();
    for (uint32 i = 0; i < a.CountFields(); ++i) {
        const CxMessageField& fa = *a.FieldAt(i);
        const CxMessageField& fb = *b.FieldAt(i);
        const std::string where = path + "/" + std::to_string(i) + ":" + fa.name;
        if (std::strcmp(fa.name, fb.name) != 0 || fa.hash != fb.hash)
            return ::testing::AssertionFailure() << where << ": name vs " << fb.name;
        if (fa.type != fb.type)
            return ::testing::AssertionFailure()
                   << where << ": type " << TypeName(fa.type) << " vs " << TypeName(fb.type);
        if (fa.type == kCxTypeMessage) {
            auto nested = SameMessage(*fa.Nested(), *fb.Nested(), where);
            if (!nested)
                return nested;
            continue;
        }
        if (fa.size != fb.size)
            return ::testing::AssertionFailure() << where << ": size " << fa.size << " vs " << fb.size;
        if (std::memcmp(fa.Bytes(), fb.Bytes(), fa.size) != 0)
            return ::testing::AssertionFailure() << where << ": value bytes differ";
    }
    return ::testing::AssertionSuccess();
}
