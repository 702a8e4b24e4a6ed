/*
 * Draws a circle of fifths as a list of ring sectors and turns presses on it into chords. The
 * setters change key, chord or look under the view lock and mark the layout dirty; the next Draw
 * rebuilds the sectors and paints them in list order. Hit tests walk the same list and take the
 * first sector holding the point, so the order in which a layout adds sectors matters for painting
 * and for picking. A press reads its sector under the lock, calls the click callback without it,
 * then marks the picked chord.
 */
#include "App/MusicControls/UICircleOfFifth.h"

#include "BaseClasses/Harmony/ChordColors.h"
#include "BaseClasses/Harmony/ScaleLibrary.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Angles are radians, counterclockwise from 3 o'clock, while positions run clockwise: position k
// starts at 75 - 30k degrees, so position 0 spans 75 to 105 and position 1 spans 45 to 75.
constexpr float kStep = 0.5235988f;       // 30 degrees
constexpr float kFirstStart = 1.3089969f; // 75 degrees: position 0 centred on 12 o'clock
constexpr double kTwoPi = 6.283185307179586;
constexpr uint32 kOddBand = 0x0A000000;
constexpr uint32 kHoverShade = 0x40404040;
constexpr uint32 kLightMix = 0x50FFFFFF;
constexpr uint32 kSelectionRole = 0xF10000;
constexpr uint32 kSelectionTextRole = 0xF40000;
constexpr const char* kAsciiNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr const char* kKindSuffix[5] = {"", "", "m", "dim", "aug"};
// The natural minor the minor half falls back to when the library has no "Minor".
constexpr int16 kNaturalMinor[7] = {0, 2, 3, 5, 7, 8, 10};

// Counts the layouts that fell back to the built-in minor; the one below is a 0 or 1 flag that
// lets a single notice out per run.
std::atomic<int32> gMissingMinor{0};
std::atomic<int32> gMissingMinorNotices{0};

// Reduces triad flags to one kind: 1 major, 2 minor, 3 diminished, 4 augmented, 0 none. The first
// match wins. The same numbers index kKindSuffix and the tonic's marks, so all three must change
// together.
int32 KindOfFlags(int32 flags) {
    if (flags & Scale::kMajorTriad)
        return 1;
    if (flags & Scale::kMinorTriad)
        return 2;
    if (flags & Scale::kDiminishedTriad)
        return 3;
    if (flags & Scale::kAugmentedTriad)
        return 4;
    return 0;
}

// The caller holds a reference to the returned font and gives it back with Release, as the
// destructor does.
CxFont* ChordFont(float size) {
    CxFontEngine* engine = CxFontEngine::Instance();
    return engine->GetFont(engine->ChordFontFamily(), 0, size, 0);
}

// Overwrites four bytes without blending; memcpy avoids treating the byte row as an array of
// uint32.
void StorePixel(uint8* at, uint32 color) {
    std::memcpy(at, &color, 4);
}

} // namespace

// One half of the circle: its tonic, its scale and each position's pitch class, degree and triad.
struct UICircleOfFifth::Half {
    // Each position lies a fifth (7 semitones) above the one before: tonic 9 gives 9, 4, 11, 6 and
    // so on. The tonic must not be negative, since the remainder would then be negative too and
    // could not index the note names.
    Half(const Scale& s, int16 tonic) : scale(s) {
        for (int32 k = 0; k < 12; ++k) {
            pc[k] = int16((tonic + 7 * k) % 12);
            degree[k] = scale.DegreeOf(pc[k], nullptr);
            // A pitch outside the scale has a negative degree, which must not be passed on as a
            // degree; its flags stay 0.
            flags[k] = degree[k] >= 0 ? scale.TriadOnDegree(degree[k]) : 0;
        }
    }
    // Held by reference, so the scale must outlive the Half and keep its base while the sectors
    // are being added.
    const Scale& scale;
    int16 pc[12];
    int32 degree[12];
    int32 flags[12];
};

CircleSector::CircleSector() = default;
CircleSector::~CircleSector() = default;

UICircleOfFifth::UICircleOfFifth()
    : UIView(CxRect(0, 0, 1, 1), nullptr, kFlagDrawsItself | kFlagMouseHook | kFlagTakesMoves, 1, 6000, 1,
             6000, 0, 0) {
    // Kept for the life of the view; the sectors and the cached text layouts only borrow these
    // pointers.
    largeFont = ChordFont(24.0f);
    smallFont = ChordFont(18.0f);
}

UICircleOfFifth::~UICircleOfFifth() {
    // Sectors point into the text cache and the cached layouts were made with the fonts, so they
    // go in that order, before the fonts are released.
    sectors.clear();
    textCache.clear();
    if (largeFont != nullptr)
        largeFont->Release();
    if (smallFont != nullptr)
        smallFont->Release();
}

// The order counts: SetScale bases the circle's scale on the root already set, and SetChord
// resolves the chord against the scale already set. The fixed size of 400 is twice the radius of
// 200.
void UICircleOfFifth::SetUp(const Scale& key, const Chord& marked, int32 scheme, bool flats,
                            bool parallelMinor, bool rings) {
    SetName("circle");
    SetRoot(key.Base());
    SetSmoothEdges(true);
    SetRadius(200);
    SetScale(key);
    SetChord(marked);
    SetColorScheme(scheme);
    SetUseFlats(flats);
    SetShowParallelMinor(parallelMinor);
    SetShowMajorMinorRings(rings);
    SetHelpText(kHelp);
    SetFixedWidth(400);
    SetFixedHeight(400);
}

int32 UICircleOfFifth::MissingMinorFallbacks() {
    return gMissingMinor.load();
}
int32 UICircleOfFifth::MissingMinorNotices() {
    return gMissingMinorNotices.load();
}

// Only marks the layout; the work waits for RebuildNow in the next Draw, so several setters in a
// row cost one rebuild.
void UICircleOfFifth::Invalidated() {
    layoutDirty = true;
    Invalidate(0);
}

// The setters run on the mouse worker (the pop-up's controls) or the looper while the window thread paints
// what they change: each change is made under the window's view lock, or not at all when the window refuses
// it. Out of a window nothing paints, so nothing is locked.
template <typename Change> void UICircleOfFifth::ChangeShown(Change change) {
    UIViewLock views(Window(), UIViewLock::kWait, true);
    if (!views.Held())
        return;
    change();
    // Still under the lock, so that no paint can come between the new value and the dirty mark.
    Invalidated();
}

void UICircleOfFifth::SetRoot(int16 pitchClass) {
    ChangeShown([&] {
        // Brings any value into 0..11, negative ones included: -1 becomes 11 and 14 becomes 2. The
        // circle's scale must follow, as its degrees are counted from this base.
        root = int16(((pitchClass % 12) + 12) % 12);
        circleScale.SetBase(root);
    });
}

void UICircleOfFifth::SetUseFlats(bool value) {
    ChangeShown([&] { useFlats = value; });
}

void UICircleOfFifth::SetColorScheme(int32 value) {
    ChangeShown([&] { colorScheme = value; });
}

void UICircleOfFifth::SetShowParallelMinor(bool value) {
    ChangeShown([&] { showParallelMinor = value; });
}

void UICircleOfFifth::SetShowMajorMinorRings(bool value) {
    ChangeShown([&] { showMajorMinorRings = value; });
}

void UICircleOfFifth::SetChord(const Chord& value) {
    ChangeShown([&] {
        chord = value;
        // Resolved against the scale given to SetScale, not against circleScale, which is rebuilt
        // from the mode and the root alone.
        chord.FromScaleDegrees(&sourceScale, false);
    });
}

void UICircleOfFifth::SetScale(const Scale& value) {
    ChangeShown([&] {
        sourceScale = value;
        // The circle shows the mode of the scale on the view's own root; the base of the given
        // scale is not taken over. A scale with no mode index is drawn as mode 1, which also rules
        // out the minor half, as that needs mode 0.
        const int32 index = sourceScale.ModeIndex();
        mode = index < 0 ? 1 : index;
        circleScale = Scale(mode);
        circleScale.SetBase(root);
    });
}

// Leaves sourceScale alone, so a later SetChord still resolves against the scale last given to
// SetScale.
void UICircleOfFifth::SetMode(int32 value) {
    ChangeShown([&] {
        mode = value;
        circleScale = Scale(mode);
        circleScale.SetBase(root);
    });
}

// Takes r as a fraction of the radius. The centre lies one radius in from the top left of the
// bounds, and y is subtracted because it grows downwards: with radius 200, r 0.85 at 90 degrees is
// 200 right and 30 down from that corner.
CxPoint UICircleOfFifth::PolarPoint(float r, float angle) const {
    const CxRect bounds = Bounds();
    return CxPoint(bounds.left + radius + std::cos(angle) * r * radius,
                   bounds.top + radius - std::sin(angle) * r * radius);
}

// Sets fill and text colour. The note and triad rings ask for the strong shade, the numerals for
// the light one; a highlighted sector takes the selection colours whatever the scheme, with fixed
// ones when there is no colour manager.
void UICircleOfFifth::SectorColors(CircleSector& sector, bool strong, int32 position, int32 flags,
                                   bool highlighted) const {
    if (highlighted) {
        ColorManager* colors = ColorManager::Instance();
        sector.color = colors != nullptr ? colors->ResolveColor(kSelectionRole) : 0xFF3060C0;
        sector.textColor = colors != nullptr ? colors->ResolveColor(kSelectionTextRole) : 0xFFFFFFFF;
        return;
    }
    sector.textColor = 0xFF000000;
    const int32 k = position % 12 < 0 ? 0 : position % 12;
    uint32 fill = 0xFFFFFFFF;
    switch (colorScheme) {
    case kGrey:
        fill = strong ? 0xFFAAAAAA : 0xFFFFFFFF;
        break;
    // Colours by the first triad flag that is set, in the same order as KindOfFlags; without a
    // flag the fill stays white.
    case kTonality:
        if (flags & Scale::kMajorTriad)
            fill = strong ? 0xFFFFBBBB : 0xFFFFDDDD;
        else if (flags & Scale::kMinorTriad)
            fill = strong ? 0xFF99BBFF : 0xFFBBDDFF;
        else if (flags & Scale::kDiminishedTriad)
            fill = strong ? 0xFFFFFFBB : 0xFFFFFFDD;
        else if (flags & Scale::kAugmentedTriad)
            fill = strong ? 0xFFBBFFFF : 0xFFDDFFFF;
        break;
    case kRainbow:
        fill = strong ? kRainbowColors[k] : BlendColor(kRainbowColors[k], kLightMix);
        break;
    case kDistance:
        fill = strong ? FifthsDistanceColor(k) : BlendColor(FifthsDistanceColor(k), kLightMix);
        break;
    default:
        // An unknown stored scheme paints plain white rather than anything undefined.
        break;
    }
    sector.color = fill;
}

// Appends a sector of 30 degrees and returns it for the caller to fill in. The list owns it, so
// the pointer lasts until the next rebuild clears the list.
CircleSector* UICircleOfFifth::AddSector(int32 position, float inner, float outer, int32 group) {
    auto sector = std::make_unique<CircleSector>();
    float start = kFirstStart - float(position) * kStep;
    // Only the start is wrapped, so the end may pass a full turn: position 3 starts at -15,
    // becomes 345 and ends at 375. The angle tests allow for this.
    if (start < 0.0f)
        start = float(double(start) + kTwoPi);
    sector->startAngle = start;
    sector->endAngle = start + kStep;
    sector->innerRadius = inner;
    sector->outerRadius = outer;
    sector->ringGroup = group;
    const CxPoint corners[4] = {PolarPoint(inner, sector->startAngle), PolarPoint(outer, sector->startAngle),
                                PolarPoint(inner, sector->endAngle), PolarPoint(outer, sector->endAngle)};
    CxRect box(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
    for (const CxPoint& p : corners) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    box.RoundOut();
    // The arc bulges past the box of its four corners by up to outer * (1 - cos 15 degrees), about
    // 6.8 pixels for an outer edge of 199, and the soft edge adds one more. The margin of 8 covers
    // that at radius 200; it does not grow with the radius.
    sector->area = CxRect(box.left - 8, box.top - 8, box.right + 8, box.bottom + 8);
    sectors.push_back(std::move(sector));
    return sectors.back().get();
}

// Adds a note of the scale's circle, coloured by the triad the scale builds on it and labelled
// with the note name alone.
void UICircleOfFifth::AddNoteSector(const Half& half, int32 k, float inner, float outer, int32 group,
                                    CxFont* font, bool exactKind) {
    CircleSector* sector = AddSector(k, inner, outer, group);
    const int16 pc = half.pc[k];
    const int32 kind = KindOfFlags(half.flags[k]);
    sector->pitch = pc;
    // Kind 0 makes MouseDown ignore a press. Without exactKind a note that is outside the scale or
    // has no triad counts as major, so that it can still be picked: in C major, F sharp gives a
    // major chord and B a diminished one.
    sector->kind = exactKind ? kind : (kind == 0 || half.degree[k] < 0 ? 1 : kind);
    // The chord's root alone decides here, whatever its quality; the triad and numeral sectors
    // compare the triad kind too.
    const bool highlighted = chord.notecount > 0 && chord.base == pc;
    SectorColors(*sector, true, k, half.flags[k], highlighted);
    if (k % 2 == 1)
        sector->color = BlendColor(sector->color, kOddBand);
    // Comes after the band for odd positions, so a note outside the scale is plain white at odd
    // positions as well.
    if (half.degree[k] < 0 && colorScheme == kTonality && !highlighted)
        sector->color = 0xFFFFFFFF;
    const Scale::NameList& names = useFlats ? Scale::UnicodeFlatNoteNames() : Scale::UnicodeSharpNoteNames();
    sector->label = names.ItemAt(pc);
    sector->font = font;
}

// Adds a triad of a fixed kind, 1 for major and 2 for minor. The scale's degrees are not
// consulted, so all twelve positions are shown and coloured by that kind.
void UICircleOfFifth::AddTriadSector(const Half& half, int32 k, float inner, float outer, int32 group,
                                     CxFont* font, int32 kind) {
    CircleSector* sector = AddSector(k, inner, outer, group);
    const int16 pc = half.pc[k];
    sector->pitch = pc;
    sector->kind = kind;
    const bool highlighted = chord.notecount > 0 && chord.base == pc && chord.TriadKind() == kind;
    SectorColors(*sector, true, k, kind == 1 ? Scale::kMajorTriad : Scale::kMinorTriad, highlighted);
    if (k % 2 == 1)
        sector->color = BlendColor(sector->color, kOddBand);
    const Scale::NameList& names = useFlats ? Scale::UnicodeFlatNoteNames() : Scale::UnicodeSharpNoteNames();
    sector->label = names.ItemAt(pc);
    if (kind == 2)
        sector->label += "m";
    sector->font = font;
}

void UICircleOfFifth::AddNumeralSector(const Half& half, int32 k, float inner, float outer, int32 group,
                                       bool exactKind) {
    // Pitches outside the scale get no numeral sector, which leaves a gap in the ring; the tonic's
    // position is filled in any case.
    if (k != 0 && half.degree[k] < 0)
        return;
    CircleSector* sector = AddSector(k, inner, outer, group);
    const int32 flags = half.flags[k];
    const int32 kind = KindOfFlags(flags);
    sector->pitch = half.pc[k];
    sector->kind = exactKind ? kind : (kind == 0 ? 1 : kind);
    // A degree without a triad is compared as major, the kind a press on it picks unless exactKind
    // is set.
    const bool highlighted =
        chord.notecount > 0 && chord.base == half.pc[k] && chord.TriadKind() == (kind == 0 ? 1 : kind);
    SectorColors(*sector, false, k, flags, highlighted);
    if (k % 2 == 1)
        sector->color = BlendColor(sector->color, kOddBand);
    // Clamped because the tonic's position gets here even with a negative degree, and to stay
    // within the list of numerals.
    const char* numeral = Scale::RomanNumerals().ItemAt(
        std::min(std::max(half.degree[k], 0), Scale::RomanNumerals().CountItems() - 1));
    // Stays as the label when the degree carries none of the four triads.
    std::string label = "???";
    if (k == 0) {
        // The tonic takes the first triad that applies.
        static constexpr const char* kFirstMark[5] = {"", "", "m", "\xE2\x97\xA6", "+"};
        if (kind > 0)
            label = std::string("I") + kFirstMark[kind];
    } else {
        // Every mark that applies replaces the one before, so the last stands.
        if (flags & Scale::kMajorTriad)
            label = numeral;
        if (flags & Scale::kMinorTriad)
            label = std::string(numeral) + "m";
        if (flags & Scale::kDiminishedTriad)
            label = std::string(numeral) + "\xE2\x97\xA6";
        if (flags & Scale::kAugmentedTriad)
            label = std::string(numeral) + "+";
    }
    sector->label = label.c_str();
    sector->font = smallFont;
}

// Adds a full ring that stands for the chord on the root. It sets no area, colour or label; its
// use is in the hit tests, where it takes the points that no earlier sector in the list holds.
void UICircleOfFifth::AddGuard(float inner, float outer, int32 kind) {
    auto sector = std::make_unique<CircleSector>();
    sector->startAngle = 0.0f;
    sector->endAngle = float(kTwoPi);
    sector->innerRadius = inner;
    sector->outerRadius = outer;
    sector->ringGroup = CircleSector::kGuard;
    sector->pitch = root;
    sector->kind = kind;
    sectors.push_back(std::move(sector));
}

void UICircleOfFifth::LayoutPlain() {
    const Half half(circleScale, root);
    for (int32 k = 0; k < 12; ++k) {
        AddNoteSector(half, k, 0.5f, 0.85f, 1, largeFont, false);
        AddNumeralSector(half, k, 0.3f, 0.5f, 2, false);
    }
}

// Major triads outside and minor triads on the same roots inside, so position 0 on C reads C over
// Cm. Both rings are group 1, which makes MouseDown report circleScale for either.
void UICircleOfFifth::LayoutRings() {
    const Half half(circleScale, root);
    for (int32 k = 0; k < 12; ++k) {
        AddTriadSector(half, k, 0.6f, 0.85f, 1, largeFont, 1);
        AddTriadSector(half, k, 0.35f, 0.59f, 1, smallFont, 2);
    }
    // Fills the gap between 0.59 and 0.6. Added last, so the triad sectors are tried first.
    AddGuard(0.35f, 0.6f, 2);
}

// Leaves minorScale ready for the minor half, based nine semitones above the root. It must run
// before that half is built, as Half reads the degrees at once.
void UICircleOfFifth::PrepareMinorScale() {
    const ScaleLibrary* library = ScaleLibrary::Current();
    const Scale* found = library != nullptr ? library->FindScale("Minor", false) : nullptr;
    if (found != nullptr) {
        // A copy, because the base is set below and the library's scale must keep its own.
        minorScale = *found;
    } else {
        // Without a library minor the half still shows a natural minor; the user is told once per run,
        // never from inside painting.
        minorScale = Scale("Minor", 7, kNaturalMinor);
        gMissingMinor.fetch_add(1);
        // The exchange returns the old value, so only the first caller sees 0 and goes on to the
        // notice.
        if (gMissingMinorNotices.exchange(1) == 0) {
            if (UIWindow* window = Window()) {
                window->AfterPresses([window] {
                    char text[96];
                    std::snprintf(text, sizeof(text), kMissingScale, "Minor");
                    window->ShowWarningNotice(text);
                });
            }
        }
    }
    minorScale.SetBase(int16((root + 9) % 12));
}

// Puts the minor half inside the circle, starting nine semitones above the root, so each position
// shows a major key over its relative minor: C over A, then G over E. From outside in, the groups
// are 2, 1, 3 and 4.
void UICircleOfFifth::LayoutParallel(bool rings) {
    const Half outer(circleScale, root);
    for (int32 k = 0; k < 12; ++k) {
        if (rings)
            AddTriadSector(outer, k, 0.6f, 0.8f, 1, largeFont, 1);
        else
            AddNoteSector(outer, k, 0.6f, 0.8f, 1, largeFont, k == 0);
        AddNumeralSector(outer, k, 0.8f, 0.995f, 2, k == 0);
    }
    // Added before the minor half, so it wins over that half where they meet. Hit tests widen a
    // ring by one pixel each way: at radius 200 the outer half reaches in to 119 and the guard
    // takes 117 to 119, although the minor ring reaches 119.
    AddGuard(0.59f, 0.6f, KindOfFlags(circleScale.TriadOnDegree(0)));
    PrepareMinorScale();
    const Half minor(minorScale, int16((root + 9) % 12));
    for (int32 k = 0; k < 12; ++k) {
        if (rings)
            AddTriadSector(minor, k, 0.4f, 0.59f, 3, smallFont, 2);
        else
            AddNoteSector(minor, k, 0.4f, 0.59f, 3, largeFont, k == 0);
        AddNumeralSector(minor, k, 0.2f, 0.4f, 4, k == 0);
    }
}

void UICircleOfFifth::RebuildNow() {
    const CxRect bounds = Bounds();
    // The sector areas are computed from the bounds, so a moved or resized view needs a new layout
    // just as a changed setting does.
    if (bounds.left != lastBounds.left || bounds.top != lastBounds.top || bounds.right != lastBounds.right ||
        bounds.bottom != lastBounds.bottom) {
        layoutDirty = true;
        lastBounds = bounds;
    }
    if (!layoutDirty)
        return;
    sectors.clear();
    // Pointed into the list just cleared. The text layouts stay in their cache, so unchanged
    // labels are not laid out again.
    hoverSector = nullptr;
    // The minor half is shown for mode 0 only; in other modes the setting is kept but has no
    // effect.
    const bool minorHalf = showParallelMinor && mode == 0;
    if (minorHalf)
        LayoutParallel(showMajorMinorRings);
    else if (showMajorMinorRings)
        LayoutRings();
    else
        LayoutPlain();
    layoutDirty = false;
}

// Tells whether a point lies in the sector, with one pixel of tolerance on the inner and outer
// edges so that rounding leaves no dead line between rings.
bool UICircleOfFifth::Holds(const CircleSector& sector, CxPoint point) const {
    const CxRect bounds = Bounds();
    const float cx = bounds.left + radius;
    const float cy = bounds.top + radius;
    const float inner = sector.innerRadius * radius;
    const float outer = sector.outerRadius * radius;
    const float dx = std::fabs(point.x - cx);
    const float dy = std::fabs(point.y - cy);
    // A cheap test before the square root: dx + dy lies between the distance and about 1.42 times
    // it. For an outer edge of 170 the limit is 256, while a point 171 away reaches at most 242.
    if (inner - 1.0f > dx + dy || dx + dy > 1.5f * outer + 1.0f)
        return false;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d < inner - 1.0f || d > outer + 1.0f)
        return false;
    // Yields -pi to pi, so the lower half is moved up by a full turn to match the sector angles.
    double angle = std::atan2(cy - point.y, point.x - cx);
    if (angle < 0)
        angle += kTwoPi;
    // The second case serves a sector that passes a full turn: in the one from 345 to 375 degrees,
    // a point at 5 is tested as 365.
    return (sector.startAngle <= angle && angle <= sector.endAngle) ||
           (sector.endAngle > kTwoPi && sector.startAngle <= angle + kTwoPi &&
            angle + kTwoPi <= sector.endAngle);
}

const CircleSector* UICircleOfFifth::SectorAt(CxPoint point) const {
    for (const auto& sector : sectors) {
        if (Holds(*sector, point))
            return sector.get();
    }
    return nullptr;
}

// Fills the ring piece pixel by pixel within the clipped area, softens its round edges and draws
// the label on top. Text layouts are made here on first use and shared through the cache.
void UICircleOfFifth::PaintSector(CxBufferWindow& target, CircleSector& sector) {
    uint8* first = nullptr;
    int32 rowSkip = 0;
    CxRect clipped;
    target.ClipToRect(sector.area, clipped, &first, &rowSkip);
    if (!clipped.IsValid() || first == nullptr || clipped.right <= clipped.left)
        return;
    const uint32 fill = sector.hovered ? BlendColor(sector.color, kHoverShade) : sector.color;
    const CxRect bounds = Bounds();
    const float cx = bounds.left + radius;
    const float cy = bounds.top + radius;
    const float inner = sector.innerRadius * radius;
    const float outer = sector.outerRadius * radius;
    const double start = sector.startAngle;
    const double end = sector.endAngle;
    const int32 left = int32(clipped.left);
    const int32 width = int32(clipped.right) - left;
    const int32 top = int32(clipped.top);
    const int32 height = int32(clipped.bottom) - top;
    // A sector spans 30 degrees: inside its angles means on the left of the start ray and on the right of
    // the end ray, two cross products instead of an arc tangent per pixel.
    const float startX = std::cos(float(start)), startY = std::sin(float(start));
    const float endX = std::cos(float(end)), endY = std::sin(float(end));
    // The cross products hold only below half a turn, so the guard's full ring takes the arc
    // tangent instead. They need no wrapping, as a ray at 375 degrees is the same as one at 15.
    const bool wedge = end - start < 3.14159;
    auto withinAngles = [&](float px, float py) {
        if (wedge)
            return startX * py - startY * px >= 0.0f && endX * py - endY * px <= 0.0f;
        double angle = std::atan2(py, px);
        if (angle < 0)
            angle += kTwoPi;
        return (start <= angle && angle <= end) ||
               (end > kTwoPi && start <= angle + kTwoPi && angle + kTwoPi <= end);
    };
    // 0 outside, 1 inside, 2 an edge pixel with its coverage.
    auto classify = [&](int32 x, int32 y, float& coverage) -> int32 {
        const float dx = std::fabs(float(x) - cx);
        const float dy = std::fabs(float(y) - cy);
        if (inner > dx + dy || dx + dy > 1.5f * outer)
            return 0;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d > outer + 1.0f)
            return 0;
        int32 result = 1;
        if (d > outer) {
            // Falls from 1 at the edge to 0 one pixel further out: with outer 170, a pixel at
            // 170.25 gets 0.75, which becomes alpha 191 below. The inner edge mirrors this; the
            // straight sides are not softened.
            coverage = outer + 1.0f - d;
            result = 2;
        } else if (d < inner) {
            if (d < inner - 1.0f)
                return 0;
            coverage = d - inner + 1.0f;
            result = 2;
        }
        return withinAngles(float(x) - cx, cy - float(y)) ? result : 0;
    };
    const int32 pitch = target.RowPitch();
    uint8* row = first;
    for (int32 j = 0; j < height; ++j, row += pitch) {
        const int32 y = top + j;
        // Only the columns the ring can reach in this row are classified.
        const float dy = float(y) - cy;
        // The squared half width of the outer circle, with its soft edge, in this row; a negative
        // value means the row misses the circle.
        const float reach = (outer + 1.0f) * (outer + 1.0f) - dy * dy;
        if (reach < 0.0f)
            continue;
        const float span = std::sqrt(reach) + 1.0f;
        const int32 from = std::max(0, int32(std::floor(cx - span)) - left);
        const int32 to = std::min(width, int32(std::ceil(cx + span)) - left + 1);
        bool fast = true;
        for (int32 i = from; i < to; ++i) {
            const int32 x = left + i;
            float coverage = 0.0f;
            const int32 kind = classify(x, y, coverage);
            if (kind == 0)
                continue;
            if (kind == 1) {
                StorePixel(row + 4 * i, fill);
                // When this pixel and the one 20 further on are both inside, the run between them
                // is filled without testing. The first failed look-ahead switches this off for the
                // rest of the row, so its end is tested pixel by pixel.
                if (fast && i + 20 < to) {
                    float ignored = 0.0f;
                    if (classify(x + 20, y, ignored) == 1) {
                        for (int32 n = 1; n <= 20; ++n)
                            StorePixel(row + 4 * (i + n), fill);
                        i += 20;
                    } else {
                        fast = false;
                    }
                } else {
                    fast = false;
                }
                continue;
            }
            const uint32 alpha = uint32(coverage * 255.0f) & 0xFF;
            FillPixel(target, float(x), float(y), smoothEdges ? kFillBlend : kFillCopy,
                      (fill & 0x00FFFFFF) | (alpha << 24));
        }
    }
    (void)rowSkip;
    if (sector.label.Length() == 0 || sector.font == nullptr)
        return;
    if (sector.text == nullptr) {
        // The font and text colour belong in the key because a layout is made for both: a
        // highlighted label must not reuse the black one.
        char key[32];
        std::snprintf(key, sizeof(key), "|%p|%08X", static_cast<void*>(sector.font), sector.textColor);
        std::unique_ptr<CxTextLayout>& cached = textCache[std::string(sector.label.Text()) + key];
        if (!cached)
            cached = std::make_unique<CxTextLayout>(sector.label, sector.font, sector.textColor);
        sector.text = cached.get();
        sector.text->GetSize(&sector.textWidth, &sector.textHeight);
    }
    // The middle of the sector in both radius and angle. Rounding down and halving in whole pixels
    // keeps the text on the pixel grid.
    const CxPoint anchor = PolarPoint((sector.innerRadius + sector.outerRadius) * 0.5f,
                                      (sector.startAngle + sector.endAngle) * 0.5f);
    sector.text->Draw(target, CxPoint(std::floor(anchor.x) - float(sector.textWidth / 2),
                                      std::floor(anchor.y) - float(sector.textHeight / 2)));
}

// Rebuilds first, since the setters only leave a mark. The area asked for is ignored: each sector
// is painted, cut down by the target's clipping.
void UICircleOfFifth::Draw(CxBufferWindow& target, CxRect) {
    RebuildNow();
    for (const auto& sector : sectors)
        PaintSector(target, *sector);
}

// Repaints one sector without touching the layout; marking it dirty would clear the sectors and
// the hover with them.
void UICircleOfFifth::RepaintArea(const CircleSector& sector) {
    if (UIWindow* window = Window())
        window->Invalidate(sector.area, 0);
}

void UICircleOfFifth::MouseDown(CxPoint point, uint32 buttons, int32, uint32 modifiers) {
    // The press runs on the mouse worker while the window thread rebuilds the sectors and the minor half
    // as it paints: what the click picks is read under the views, and the callback gets copies.
    Chord picked;
    Scale ring;
    int32 group = 0;
    {
        UIViewLock views(Window(), UIViewLock::kWait, true);
        if (!views.Held())
            return;
        const CircleSector* hit = SectorAt(point);
        // Kind 0 marks a sector without a chord, so the press ends here with no callback and no
        // change.
        if (hit == nullptr || hit->kind < 1)
            return;
        // Built from plain sharp names, not from the label, which may carry flats, Unicode signs
        // or a numeral: pitch 6 with kind 2 gives "F#m".
        std::string text = kAsciiNames[std::min(std::max(int32(hit->pitch), 0), 11)];
        text += kKindSuffix[std::min(hit->kind, 4)];
        picked = Chord::ChordFromText(text.c_str());
        group = hit->ringGroup;
        // Groups 1 and 2 belong to the circle's own scale, the others to the minor half.
        ring = group == 1 || group == 2 ? circleScale : minorScale;
    }
    // Called without the views, as the callback takes the song's lock or posts.
    if (clickCallback && group >= 1 && group <= 4)
        clickCallback(this, picked, ring, modifiers, buttons);
    // The callback may have changed the view; its own chord is set last.
    ChangeShown([&] {
        // Clears the hover shade so that the selection colour shows unshaded; the next mouse move
        // over a sector sets it again.
        chord = picked;
        if (hoverSector != nullptr)
            hoverSector->hovered = false;
        hoverSector = nullptr;
    });
}

// Calls back for each release, whether or not the press hit a sector.
bool UICircleOfFifth::MouseUp(CxPoint) {
    if (mouseUpCallback)
        mouseUpCallback(this);
    return true;
}

// Moves the hover shade to the sector under the mouse; leaving the view counts as hitting none,
// which clears it.
void UICircleOfFifth::MouseMoved(CxPoint point, int32 transit, const CxMessage*) {
    CircleSector* hit = nullptr;
    if (transit != kTransitExited) {
        for (const auto& sector : sectors) {
            if (Holds(*sector, point)) {
                hit = sector.get();
                break;
            }
        }
    }
    // Most moves stay within one sector and need no repaint.
    if (hit == hoverSector)
        return;
    if (hoverSector != nullptr) {
        hoverSector->hovered = false;
        RepaintArea(*hoverSector);
    }
    hoverSector = hit;
    if (hit != nullptr) {
        hit->hovered = true;
        RepaintArea(*hit);
    }
}
