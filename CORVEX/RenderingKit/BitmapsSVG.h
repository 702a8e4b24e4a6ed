#pragma once
// The built-in icons: 66 SVG templates keyed by four-character codes, filled with a colour and a pixel
// size, rasterised once per code, size and colour and kept for the whole run. Also a run-length codec for
// 32-bit pixel data.

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>

class CxBuffer;

struct IconTemplate {
    uint32 code;
    const char* text;
    uint32 kind;
};

// Placeholder orders of a template's five substitutions.
constexpr uint32 kIconKindColourFirst = 0; // blue, green, red, height, width
constexpr uint32 kIconKindHeightWidth = 1;
constexpr uint32 kIconKindWidthHeight = 2;
constexpr uint32 kIconKindSizeFirst = 3; // width, height, blue, green, red

constexpr uint32 kIconDatabase = FourCC("dbas");
constexpr uint32 kIconPlaceholder = FourCC("xxxx");

int32 CountIconTemplates();
const IconTemplate* IconTemplateAt(int32 index);
// The first template with the code, null when none.
const IconTemplate* FindIconTemplate(uint32 code);

// Colour-role references (values up to 0xFFFFFF other than 0) are resolved by a function the views
// install; until then they pass unchanged.
using IconColorResolver = uint32 (*)(uint32 color);
void SetIconColorResolver(IconColorResolver resolver);

// The cached bitmap of the icon: size is the height in pixels (below 8: relative to the default text line
// box), width 0 a square. Null for an unknown code. The bitmap belongs to the cache.
CxBufferWindow* RenderIcon(uint32 code, uint32 color, int32 size, int32 width);
// A new bitmap from any template, without the table and the cache; null when it does not render.
CxBufferWindow* RenderSVGTemplate(const char* templateText, uint32 kind, int32 height, int32 width,
                                  uint32 color);
// A template for RenderSVGTemplate from an SVG body drawn on a 24 x 24 grid in one fill colour: the
// picture scales to the size asked for.
std::string GridIconTemplate(const char* body);
// The body's grid icon rendered once per body, kind, size and colour and kept for the run, so a button
// holding it never outlives its face; null when it does not render. The body is kept by its address.
const CxBufferWindow* KeptGridIcon(const char* body, uint32 kind, int32 size, uint32 color);
// The template text with its five placeholders filled.
std::string FormatIconTemplate(const char* templateText, uint32 kind, int32 height, int32 width,
                               uint32 color);
// Icons rasterised since the process started; tests watch the cache with it.
int64 RenderedIconCount();

// The pixel run-length format. Both set the output's length to 0 first and append to it. Decoding stops
// at the end of the input, whatever the last packet announces.
void EncodePixelRLE(const uint8* input, int32 length, CxBuffer& output);
void DecodePixelRLE(const uint8* input, int32 length, CxBuffer& output);
