#pragma once
// UICircleOfFifth: the circle of fifths of a key drawn as concentric rings of sectors, twelve positions
// clockwise by fifths from the key at the top, and a click on a sector picking its chord. The rings show
// the notes with the chords the circle's mode builds on them, or the twelve major and minor chords, and
// for a major key an inner half for its relative minor. The chord selector's tab and the song editor's
// pop-up own one each; they size it (2 x radius) and set it up through the setters.
//
// The sector list is rebuilt lazily in Draw after a setter or a change of bounds; painting rasterises
// each sector into the window's back-buffer, limited to the sector's area.

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIView.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CxFont;
class CxTextLayout;

struct CircleSector {
    CircleSector();
    ~CircleSector();
    CircleSector(const CircleSector&) = delete;
    CircleSector& operator=(const CircleSector&) = delete;

    // Ring groups: the guard (never painted, no callback), the outer half's two rings, the minor half's.
    static constexpr int32 kGuard = 0;

    uint32 color = 0;
    // Radians counter-clockwise from 3 o'clock; the end may pass 2 pi when the sector crosses 3 o'clock.
    float startAngle = 0.0f;
    float endAngle = 6.2831853f;
    // Fractions of the view's radius.
    float innerRadius = 0.0f;
    float outerRadius = 1.0f;
    // Encloses the painted pixels; painting is clipped to it and hover repaints it.
    CxRect area;
    int16 pitch = 0;
    // 1 major, 2 minor, 3 diminished, 4 augmented; below 1 a click does nothing.
    int32 kind = 0;
    CxString label;
    CxFont* font = nullptr;
    uint32 textColor = 0xFFFFFFFF;
    int32 ringGroup = 1;
    bool hovered = false;
    // The label's measured layout, shared through the view's cache.
    CxTextLayout* text = nullptr;
    int32 textWidth = 0;
    int32 textHeight = 0;
};

class UICircleOfFifth : public UIView {
public:
    using ClickCallback = std::function<void(UICircleOfFifth* view, const Chord& chord, const Scale& scale,
                                             uint32 modifiers, uint32 buttons)>;
    using MouseUpCallback = std::function<void(UICircleOfFifth* view)>;

    // Colour schemes.
    static constexpr int32 kGrey = 0;
    static constexpr int32 kTonality = 1;
    static constexpr int32 kRainbow = 2;
    static constexpr int32 kDistance = 3;

    static constexpr const char* kMissingScale = "Scale '%s' could not be located!";
    static constexpr uint32 kRainbowColors[12] = {0xFFFDFE04, 0xFFCBE077, 0xFFAECDAE, 0xFF8BBEAF,
                                                  0xFF7CC3E1, 0xFF90A5D4, 0xFFC39CC9, 0xFFEB9FBB,
                                                  0xFFFAA4A7, 0xFFF9A47B, 0xFFFAAE58, 0xFFFAE920};

    // What the owners' controls and the circle itself tell the user.
    static constexpr const char* kHelp = "Circle of fifths\n\xE2\x80\xA2 Click: select chord\n\xE2\x80\xA2 "
                                         "Ctrl+click on note/chord/mode: select "
                                         "chord and set original scale\n\xE2\x80\xA2 Alt+click on "
                                         "note/chord/mode: select chord and set temporary "
                                         "scale for the duration of the chord\n";
    // The colour scheme items of the owners' options menus, in menu order (not the order of the values).
    struct SchemeItem {
        const char* label;
        int32 scheme;
    };
    static constexpr SchemeItem kSchemeItems[4] = {{"Color Scheme: Grey", kGrey},
                                                   {"Color Scheme: Tonality", kTonality},
                                                   {"Color Scheme: Distance From Tonal Center", kDistance},
                                                   {"Color Scheme: Rainbow", kRainbow}};
    static constexpr const char* kParallelMinorLabel = "Show Parallel Minor\nFor Major Scales";
    static constexpr const char* kParallelMinorHelp =
        "When enabled, the parallel minor scale is displayed in the 2 inner rings,\nwhile the 2 outer rings "
        "shows the major scale notes and chords.";
    static constexpr const char* kRingsLabel = "Show Major/Minor Rings";
    static constexpr const char* kRingsHelp = "When enabled, the outer ring will have the major chords while "
                                              "the inner ring will display minor chords.";

    UICircleOfFifth();
    ~UICircleOfFifth() override;

    // The owners' set-up: 400 x 400 at radius 200 with smooth edges, the key's root at the top, the chord
    // marked, the help text.
    void SetUp(const Scale& key, const Chord& marked, int32 scheme, bool flats, bool parallelMinor,
               bool rings);

    void SetRadius(float value) { radius = value; }
    void SetSmoothEdges(bool value) { smoothEdges = value; }
    void SetRoot(int16 pitchClass);
    void SetUseFlats(bool value);
    void SetColorScheme(int32 value);
    void SetShowParallelMinor(bool value);
    void SetShowMajorMinorRings(bool value);
    // A chord in scale degrees is resolved through the scale last given to SetScale.
    void SetChord(const Chord& value);
    // The mode is the scale's mode name, Dorian when it names none.
    void SetScale(const Scale& value);
    void SetMode(int32 value);
    void SetClickCallback(ClickCallback callback) { clickCallback = std::move(callback); }
    void SetMouseUpCallback(MouseUpCallback callback) { mouseUpCallback = std::move(callback); }

    float Radius() const { return radius; }
    int16 Root() const { return root; }
    int32 Mode() const { return mode; }
    int32 ColorScheme() const { return colorScheme; }
    bool UsesFlats() const { return useFlats; }
    const Chord& HighlightedChord() const { return chord; }
    const Scale& CircleScale() const { return circleScale; }
    const Scale& MinorScale() const { return minorScale; }

    // The current sectors in paint and hit-test order (after a Draw or RebuildNow).
    int32 CountSectors() const { return int32(sectors.size()); }
    const CircleSector* SectorAtIndex(int32 index) const {
        return index >= 0 && index < CountSectors() ? sectors[size_t(index)].get() : nullptr;
    }
    // The first sector holding the point (window coordinates), or null.
    const CircleSector* SectorAt(CxPoint point) const;
    // Rebuilds the sector list now when it must be; Draw does so itself.
    void RebuildNow();
    // How often this run the minor half fell back to the built-in natural minor, and the notice count
    // (one per run).
    static int32 MissingMinorFallbacks();
    static int32 MissingMinorNotices();

    void Draw(CxBufferWindow& target, CxRect area) override;
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;
    bool MouseUp(CxPoint point) override;
    void MouseMoved(CxPoint point, int32 transit, const CxMessage* drag) override;

private:
    struct Half;
    void Invalidated();
    void LayoutPlain();
    void LayoutRings();
    void LayoutParallel(bool rings);
    void PrepareMinorScale();
    CircleSector* AddSector(int32 position, float inner, float outer, int32 group);
    void AddNoteSector(const Half& half, int32 position, float inner, float outer, int32 group, CxFont* font,
                       bool exactKind);
    void AddTriadSector(const Half& half, int32 position, float inner, float outer, int32 group, CxFont* font,
                        int32 kind);
    void AddNumeralSector(const Half& half, int32 position, float inner, float outer, int32 group,
                          bool exactKind);
    void AddGuard(float inner, float outer, int32 kind);
    // Fill and text colour by strength, position, triad flags and highlight.
    void SectorColors(CircleSector& sector, bool strong, int32 position, int32 flags, bool highlighted) const;
    bool Holds(const CircleSector& sector, CxPoint point) const;
    void PaintSector(CxBufferWindow& target, CircleSector& sector);
    CxPoint PolarPoint(float r, float angle) const;
    void RepaintArea(const CircleSector& sector);
    template <typename Change> void ChangeShown(Change change);

    bool smoothEdges = true;
    int32 mode = 1;
    int16 root = 0;
    float radius = 100.0f;
    bool useFlats = true;
    bool showParallelMinor = true;
    bool showMajorMinorRings = false;
    int32 colorScheme = kGrey;
    Chord chord;
    Scale sourceScale;
    Scale circleScale;
    Scale minorScale;
    ClickCallback clickCallback;
    MouseUpCallback mouseUpCallback;
    bool layoutDirty = true;
    CxRect lastBounds = CxRect(0, 0, 0, 0);
    std::vector<std::unique_ptr<CircleSector>> sectors;
    CircleSector* hoverSector = nullptr;
    CxFont* largeFont = nullptr;
    CxFont* smallFont = nullptr;
    // Labels laid out once for the view's life (by text, font and colour): a new chord rebuilds the sectors
    // but seldom changes what their labels look like.
    std::map<std::string, std::unique_ptr<CxTextLayout>> textCache;
};
