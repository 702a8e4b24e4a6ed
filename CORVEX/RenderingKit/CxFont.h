#pragma once
// A font: a face of the font engine paired with a size, a width, a style and a rotation, measuring its
// ascent, descent and leading once. Fonts are reference-counted but never freed, so every pointer the
// engine hands out stays usable for the life of the process.
//
// A positive size is points at 72 dpi (one point is one pixel); a negative size -h asks for a line h
// pixels high. A width of 0 keeps the face's proportions; otherwise it is the character width in the unit
// of the size.

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>

struct FT_FaceRec_;
using CxFaceHandle = FT_FaceRec_*;

class CxFont {
public:
    CxFont(const char* name, uint32 style, float size, float width, int32 rotation, CxFaceHandle face,
           int32 baseSize);
    CxFont(const CxFont&) = delete;
    CxFont& operator=(const CxFont&) = delete;

    void AddRef() { mReferences.fetch_add(1, std::memory_order_relaxed); }
    // A count that reaches 0 frees nothing.
    void Release() { mReferences.fetch_sub(1, std::memory_order_relaxed); }
    int32 References() const { return mReferences.load(std::memory_order_relaxed); }

    uint32 Style() const { return mStyle; }
    int32 Rotation() const { return mRotation; }
    float Size() const { return mSize; }
    float Width() const { return mWidth; }
    int32 BaseSize() const { return mBaseSize; }
    const CxString& Name() const { return mName; }
    CxFaceHandle Face() const { return mFace; }

    // Measures once; returns ascent + descent + leading. The descent out-parameter receives the descent
    // negated (not above 0). Any pointer may be null.
    int32 GetHeight(int32* ascent, int32* descent, int32* leading);
    // The descent as a positive number.
    int32 Descent();

private:
    void Measure();

    CxFaceHandle mFace;
    std::atomic<int32> mReferences{1};
    CxString mName;
    uint32 mStyle;
    int32 mRotation;
    int32 mBaseSize;
    float mWidth;
    float mSize;
    // -1 until measured; written once, by whichever thread measures first (the values are the same).
    std::atomic<int32> mAscent{-1};
    std::atomic<int32> mDescent{-1};
    std::atomic<int32> mLeading{-1};
};
