/*
 * Draws a piano keyboard over a range of notes and turns clicks into key toggles. The on states
 * and the degrees are arrays indexed by note, which the setters fill and the painting and getters
 * read, while root and bass are single marked notes. Key sizes derive from the height, so a new
 * height derives them again before the width is fitted to the range. A click is mapped back to a
 * note with those same sizes; its state is flipped first, then the toggle callback runs and the
 * message is posted.
 */
#include "App/MusicControls/UIKeyboard.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/NoteNames.h"
#include "BaseClasses/Harmony/Scale.h"
#include "CORVEX/ApplicationKit/DataItem.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/RenderingKit/Gradients.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Colors/ColorArithmetic.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Semitones above C of the white keys C, D, E, F, G, A, B; a note is octave * 12 plus one of
// these.
constexpr int32 kWhiteSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
// The black keys and the white key each follows (C#, D#, F#, G#, A#).
constexpr int32 kBlackSemitones[5] = {1, 3, 6, 8, 10};
constexpr int32 kBlackAfterWhite[5] = {0, 1, 3, 4, 5};
constexpr uint32 kDegreeHsv = 0xFFA040FF;
constexpr uint32 kKeyEdge = 0xFFAAAAAA;
constexpr uint32 kNormalTextRole = 0xF30000;

uint32 Channel(uint32 color, int32 shift) {
    return (color >> shift) & 0xFF;
}

uint32 FromChannels(uint32 r, uint32 g, uint32 b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

constexpr float kKeyLabelSize = 10;
// Each channel halfway to white, opaque: the look of a disabled keyboard.
uint32 Halved(uint32 color) {
    // Black becomes 127 in each channel and white stays 255, so both kinds of key remain
    // distinguishable when disabled.
    return FromChannels((Channel(color, 16) + 255) >> 1, (Channel(color, 8) + 255) >> 1,
                        (Channel(color, 0) + 255) >> 1);
}

uint32 Lightened(uint32 color, float factor) {
    // A factor of 0.8 takes a channel of 100 to 224. Factors from 0 to 1 keep the result within
    // 255, which matters because FromChannels does not mask its arguments.
    auto lift = [factor](uint32 c) { return c + uint32(float(255 - c) * factor); };
    return FromChannels(lift(Channel(color, 16)), lift(Channel(color, 8)), lift(Channel(color, 0)));
}

// A highlighted degree key: each channel moved toward white by amount / 256.
uint32 Brightened(uint32 color, uint32 amount) {
    // With an amount of 128 a channel of 100 becomes 177: 155 * 128 / 256 is 77, rounded down,
    // added to 100.
    auto lift = [amount](uint32 c) { return c + (((255 - c) * amount) >> 8); };
    return (color & 0xFF000000u) | (lift(Channel(color, 16)) << 16) | (lift(Channel(color, 8)) << 8) |
           lift(Channel(color, 0));
}

int32 FontHeight(CxFont* font) {
    // Without fonts a fixed line height is used, so sizes can still be computed and the font
    // engine is not touched.
    if (!TextMeasure::FontsAvailable())
        return int32(TextMeasure::kLineHeight);
    return int32(CxFontEngine::Instance()->FontHeight(font));
}

bool ValidNote(int32 note) {
    return note >= 0 && note < UIKeyboard::kNoteCount;
}

} // namespace

UIKeyboard::UIKeyboard(int32 first, int32 last, int32 keyHeight, bool canClick, const CxMessage* sent)
    : UIView(CxRect(0, 0, 20, 20), "UIKeyboard", kFlagDrawsItself, 1, 6000, 1, 6000, 0, 0) {
    SetFlags(kFlagDrawsItself | kFlagMouseHook);
    SetSizeLimits(32, 1024, 20, 200, -2.0f, 0);
    clickable = canClick;
    // The keyboard keeps its own copy, used as the template for what each toggle posts; with a
    // null message nothing is posted.
    if (sent != nullptr)
        message = std::make_unique<CxMessage>(*sent);
    firstNote = first;
    lastNote = last;
    // A height that is too small is raised to the minimum here, whereas SetHeight ignores such a
    // call and keeps the old height. The range and the key sizes must be in place before FitWidth,
    // which computes the width from them.
    height = std::max(kMinHeight, keyHeight);
    DeriveSizes();
    FitWidth();
    Invalidate();
    // Only the odd degrees 1, 3, 5 to 13 are coloured here, with hue shifts of 0, 6, 12 up to 36.
    for (int32 degree = 1; degree <= 13; degree += 2)
        degreeColors[degree] = HsvShiftHueToRgb(kDegreeHsv, uint32(6 * (degree / 2)));
}

UIKeyboard::~UIKeyboard() = default;

void UIKeyboard::DeriveSizes() {
    // A height of 80 gives white keys 20 wide, black keys 15 wide and a zone of 53 pixels from the
    // top in which black keys can be hit.
    whiteWidth = height >> 2;
    blackWidth = (whiteWidth * 3) / 4;
    blackZone = (2 * height) / 3;
}

void UIKeyboard::FitWidth() {
    UpdatePreferredSize();
    float width = 0, preferredHeight = 0;
    GetPreferredSize(&width, &preferredHeight);
    // The height too: a keyboard drawn outside a layout (a bitmap, a test) still covers its keys.
    ResizeTo(width, preferredHeight, false);
}

void UIKeyboard::SetHeight(int32 newHeight) {
    // Keys narrower than a pixel could not be hit or drawn.
    if (newHeight < kMinHeight)
        return;
    height = newHeight;
    DeriveSizes();
    FitWidth();
    Invalidate();
}

void UIKeyboard::SetRange(int32 first, int32 last) {
    // A first note outside the note range, or a last note past its end, leaves the old range as it
    // was. A last note below 11 is raised to 11, so the lowest octave is complete.
    if (!ValidNote(first) || last >= kNoteCount)
        return;
    firstNote = first;
    lastNote = std::max(11, last);
    FitWidth();
}

void UIKeyboard::EnableRangeMenu(int32 lowestShift, int32 highestShift) {
    // Remembers the range in force now as the origin of the menu's octave shifts. Choosing a shift
    // later changes firstNote and lastNote but not this base, so shifts do not add up.
    rangeBase[0] = firstNote;
    rangeBase[1] = lastNote;
    rangeBase[2] = lowestShift;
    rangeBase[3] = highestShift;
    rangeMenu = true;
}

void UIKeyboard::SetKey(int32 note, bool on) {
    if (!ValidNote(note))
        return;
    keyStates[note] = on ? 1 : 0;
    Invalidate();
}

void UIKeyboard::ClearKeys() {
    std::fill(std::begin(keyStates), std::end(keyStates), uint8(0));
    Invalidate();
}

void UIKeyboard::SetKeyStates(const uint8 (&states)[kNoteCount]) {
    std::copy(std::begin(states), std::end(states), std::begin(keyStates));
    Invalidate();
}

void UIKeyboard::SetKeyMask(uint16 mask) {
    ClearKeys();
    // Bit 0 stands for firstNote, not for C. With firstNote 60 the mask 0x91 (bits 0, 4 and 7)
    // turns on 60, 64 and 67. All other keys go off, including those above the first twelve.
    for (int32 i = 0; i < 12; ++i) {
        if (ValidNote(firstNote + i))
            keyStates[firstNote + i] = (mask >> i) & 1;
        Invalidate();
    }
}

uint32 UIKeyboard::GetKeyMask() const {
    uint32 mask = 0;
    // Only the twelve notes from firstNote are reported; a key that is on further up does not show
    // in the mask.
    for (int32 i = 0; i < 12; ++i) {
        if (IsKeyOn(firstNote + i))
            mask |= 1u << i;
    }
    return mask;
}

int32 UIKeyboard::CountKeys() const {
    return int32(std::count_if(std::begin(keyStates), std::end(keyStates), [](uint8 s) { return s != 0; }));
}

void UIKeyboard::GetSelectedNotes(std::vector<uint8>& out) const {
    // Appends in ascending note order without emptying the list first. GetKeyDegrees walks the
    // keys in the same order, so the entries of the two lists correspond when both start empty.
    for (int32 note = 0; note < kNoteCount; ++note) {
        if (keyStates[note] != 0)
            out.push_back(uint8(note));
    }
}

void UIKeyboard::GetKeyDegrees(std::vector<uint8>& out) const {
    for (int32 note = 0; note < kNoteCount; ++note) {
        if (keyStates[note] != 0)
            out.push_back(keyDegrees[note]);
    }
}

void UIKeyboard::SetKeysFromScale(const Scale& scale) {
    // Adds the scale's notes to the keys already on; a caller wanting just the scale calls
    // ClearKeys first. Notes outside the keyboard's range are skipped, and a base outside it
    // leaves no root marked.
    const int32 count = scale.UsedIntervalCount();
    for (int32 i = 0; i < count; ++i) {
        if (ValidNote(scale.intervals[i]))
            keyStates[scale.intervals[i]] = 1;
    }
    rootKey = ValidNote(scale.Base()) ? uint8(scale.Base()) : kNoKey;
    Invalidate();
}

void UIKeyboard::SetKeysFromChord(const Chord& chord) {
    // The count is clamped to the array's size so that a bad count cannot read past the rendered
    // notes. Like the scale, the chord is added to the keys already on, but the root mark is left
    // alone.
    const int32 count = std::clamp(chord.renderedcount, 0, Chord::kRenderedSize);
    for (int32 i = 0; i < count; ++i) {
        if (ValidNote(chord.rendered[i]))
            keyStates[chord.rendered[i]] = 1;
    }
    Invalidate();
}

void UIKeyboard::SetRootKey(uint8 note, bool on) {
    // Turning the mark off clears it whichever note is passed, as there is just one root; a note
    // out of range clears it too.
    rootKey = on && ValidNote(note) ? note : kNoKey;
}

void UIKeyboard::SetBassKey(uint8 note, bool on) {
    bassKey = on && ValidNote(note) ? note : kNoKey;
}

void UIKeyboard::ClearPitchClass(int32 note) {
    // The second remainder keeps negative notes in range: -1 % 12 is -1 in C++, and adding 12
    // gives 11.
    const int32 pitchClass = ((note % 12) + 12) % 12;
    for (int32 n = pitchClass; n < kNoteCount; n += 12)
        keyStates[n] = 0;
}

void UIKeyboard::SetKeyDegree(int32 note, uint8 degree, bool allOctaves) {
    // For a single note an invalid number is ignored; for all octaves any number is accepted,
    // since only its pitch class is used.
    if (!allOctaves) {
        if (ValidNote(note))
            keyDegrees[note] = degree;
        return;
    }
    const int32 pitchClass = ((note % 12) + 12) % 12;
    for (int32 n = pitchClass; n < kNoteCount; n += 12)
        keyDegrees[n] = degree;
}

void UIKeyboard::UpdatePreferredSize() {
    // Counts whole octaves touched by the range, as drawing starts at the C at or below firstNote.
    // Notes 0 to 17 touch two octaves, 14 white keys; taking off the three above F leaves 11.
    const int32 octaves = lastNote / 12 - firstNote / 12 + 1;
    int32 width = 7 * whiteWidth * octaves;
    // These two ranges end on the F or the E of their last octave.
    if (lastNote == 17)
        width -= 3 * whiteWidth;
    else if (lastNote == 16)
        width -= 4 * whiteWidth;
    int32 preferredHeight = height;
    if (octaveRow)
        preferredHeight += FontHeight(nullptr);
    SetPreferredSize(float(width), float(preferredHeight));
    SetSizeLimits(-1, -1, float(preferredHeight), -1, -2.0f, 0);
    ApplySizeRules();
}

uint32 UIKeyboard::WhiteKeyColor(int32 note) const {
    // Later tests override earlier ones: on, then root, then bass, then the degree colour in the
    // two label modes. The disabled look comes last so that it applies to whichever colour won.
    const bool on = IsKeyOn(note);
    uint32 color = on ? ColorManager::Resolve(whiteOn) : 0xFFFFFFFF;
    if (note == rootKey)
        color = ColorManager::Resolve(rootWhite);
    if (note == bassKey)
        color = ColorManager::Resolve(bassWhite);
    if ((labelMode == kLabelDegrees || labelMode == kLabelNoteNames) && ValidNote(note) &&
        keyDegrees[note] >= 1 && keyDegrees[note] <= 13)
        color = on ? Brightened(degreeColors[keyDegrees[note]], 128) : degreeColors[keyDegrees[note]];
    if (!IsEnabled())
        color = Halved(color);
    return color;
}

uint32 UIKeyboard::BlackKeyBase(int32 note) const {
    // The same order as for white keys, but without degree colours, which Draw applies itself
    // because they also change the gradient.
    uint32 color = IsKeyOn(note) ? ColorManager::Resolve(blackOn) : 0xFF000000;
    if (note == rootKey)
        color = ColorManager::Resolve(rootBlack);
    if (note == bassKey)
        color = ColorManager::Resolve(bassBlack);
    return IsEnabled() ? color : Halved(color);
}

CxFont* UIKeyboard::KeyLabelFont() const {
    // Null until the first label has been drawn or measured, since KeyLabel creates the layout on
    // demand.
    return keyLabel != nullptr ? keyLabel->Font() : nullptr;
}
CxTextLayout* UIKeyboard::KeyLabel() {
    if (!keyLabel) {
        // The default face at 10 points: degree numbers and note names fit the narrow keys.
        CxFont* font = CxFontEngine::Instance()->GetFont(nullptr, 0, kKeyLabelSize, 0);
        keyLabel = std::make_unique<CxTextLayout>("", font, 0xFF000000);
        if (font != nullptr)
            font->Release();
    }
    return keyLabel.get();
}

void UIKeyboard::DrawLabel(CxBufferWindow& target, int32 note, int32 left, int32 width, int32 bottom,
                           bool on) {
    char text[48];
    if (labelMode == kLabelDegrees) {
        std::snprintf(text, sizeof(text), "%d", int(keyDegrees[note]));
    } else {
        CxString name;
        NoteNameString(name, int16(note), false, nullptr, true);
        std::snprintf(text, sizeof(text), "%s", name.Text());
    }
    // One layout serves all the key labels, so text and colour must be set again before each use.
    CxTextLayout* layout = KeyLabel();
    layout->SetText(text);
    layout->SetColor(on ? 0xFFFFFFFF : 0xFF000000);
    int32 textWidth = 0, textHeight = 0;
    layout->GetSize(&textWidth, &textHeight);
    // Centres the text in the key; a text wider than the key starts at its left edge instead of
    // running into the key before it.
    const int32 x = left + std::max(0, int32(std::floor(float(width - textWidth) * 0.5f)));
    layout->Draw(target, CxPoint(float(x), float(bottom - FontHeight(layout->Font()))));
}

void UIKeyboard::Draw(CxBufferWindow& target, CxRect) {
    // The frame's corner is added to every coordinate, and KeyAt subtracts it again. The sizes
    // must stay in step with those KeyAt uses, or clicks would land on other keys than the ones
    // seen.
    const CxRect frame = Frame();
    const auto x0 = int32(frame.left), y0 = int32(frame.top);
    const int32 H = height, W = whiteWidth, B = blackWidth, h = B >> 1, q = B >> 2;
    const auto K = int32(std::floor(0.66 * double(H)));
    const bool degreeLabels = labelMode == kLabelDegrees || labelMode == kLabelNoteNames;
    auto hasDegree = [this](int32 note) { return keyDegrees[note] >= 1 && keyDegrees[note] <= 13; };
    for (int32 octave = firstNote / 12; octave <= lastNote / 12; ++octave) {
        const int32 x = x0 + 7 * W * (octave - firstNote / 12);
        for (int32 j = 0; j < 7; ++j) {
            const int32 note = octave * 12 + kWhiteSemitones[j];
            // Semitones ascend within the octave, so the first note past the end finishes the row.
            if (note > lastNote || note >= kNoteCount)
                break;
            const int32 left = x + j * W;
            FillRect(target, CxRect(float(left), float(y0), float(left + W), float(y0 + H)), kFillCopy,
                     WhiteKeyColor(note));
            FillRect(target, CxRect(float(left), float(y0), float(left + 1), float(y0 + H)), kFillCopy,
                     kKeyEdge);
            char text[16];
            // The text is formatted under the same conditions that later read it. Note 60 lies in
            // octave 5 of this count and is labelled C4; note 0 is C-1.
            if (kWhiteSemitones[j] == 0 && (labelMode == kLabelOctaves || octaveRow))
                std::snprintf(text, sizeof(text), "C%d", int(octave - 1));
            if (kWhiteSemitones[j] == 0 && labelMode == kLabelOctaves) {
                CxTextLayout* layout = KeyLabel();
                layout->SetText(text);
                int32 textWidth = 0, textHeight = 0;
                layout->GetSize(&textWidth, &textHeight);
                const int32 at = left + std::max(0, int32(std::floor(float(W - textWidth) * 0.5f + 0.5f)));
                layout->Draw(target, CxPoint(float(at), float(y0 + H - FontHeight(layout->Font()))));
            }
            if (kWhiteSemitones[j] == 0 && octaveRow) {
                if (!octaveLabel) {
                    const uint32 color = ColorManager::Instance() != nullptr
                                             ? ColorManager::Resolve(kNormalTextRole)
                                             : 0xFF000000;
                    octaveLabel = std::make_unique<CxTextLayout>("C-1", nullptr, color);
                }
                octaveLabel->SetText(text);
                octaveLabel->Draw(target, CxPoint(float(left), float(y0 + H + 3)));
            }
            if (degreeLabels && hasDegree(note))
                DrawLabel(target, note, left, W, y0 + H, IsKeyOn(note));
        }
        // The black keys of an octave are painted after all its white keys because they overlap
        // both neighbours.
        for (int32 k = 0; k < 5; ++k) {
            const int32 note = octave * 12 + kBlackSemitones[k];
            if (note > lastNote || note >= kNoteCount)
                break;
            // The centre line is the border between two white keys. With W 20 and B 15, C# is
            // centred 20 pixels into the octave and covers pixels 13 to 27.
            const int32 X = x + (kBlackAfterWhite[k] + 1) * W;
            const bool on = IsKeyOn(note);
            uint32 body = BlackKeyBase(note);
            uint32 edgeTop = Lightened(body, 0.8f), edgeBottom = edgeTop, faceTop = edgeTop;
            uint32 faceBottom = Lightened(body, 0.3f);
            // In the label modes the degree colour replaces the on, root and bass colours of the
            // body; a key without a degree becomes plain grey.
            if (degreeLabels) {
                const uint32 shown = hasDegree(note) ? (on ? Brightened(degreeColors[keyDegrees[note]], 128)
                                                           : degreeColors[keyDegrees[note]])
                                                     : kKeyEdge;
                body = shown;
                edgeTop = edgeBottom = faceTop = Lightened(shown, 0.3f);
                faceBottom = shown;
            }
            // The edge takes the old lower face colour before the face is overwritten, so the
            // order of these two lines matters. For a note that is both root and bass, the bass
            // test runs second: the face gets the bass colour and the edge the root's.
            if (note == rootKey) {
                edgeTop = edgeBottom = faceBottom;
                faceTop = faceBottom = ColorManager::Resolve(rootBlack);
            }
            if (note == bassKey) {
                edgeTop = edgeBottom = faceBottom;
                faceTop = faceBottom = ColorManager::Resolve(bassBlack);
            }
            FillRect(target, CxRect(float(X - h), float(y0), float(X + h + 1), float(y0 + K)), kFillCopy,
                     body);
            // Black keys narrower than 4 pixels have no room for the inset face and stay a flat
            // body.
            if (q > 0) {
                const float top = float(y0 + q / 2), bottom = float(y0 + K - 2 * q);
                FillGradient(target, CxRect(float(X - h + q), top, float(X - h + q + 1), bottom),
                             CxPoint(float(X - h + q), float(y0)), ColorComponents::FromColor(edgeTop),
                             CxPoint(float(X - h + q), bottom), ColorComponents::FromColor(edgeBottom));
                FillGradient(target, CxRect(float(X - h + q + 1), top, float(X + h - q + 1), bottom),
                             CxPoint(float(X - h + q + 1), float(y0)), ColorComponents::FromColor(faceTop),
                             CxPoint(float(X - h + q + 1), bottom), ColorComponents::FromColor(faceBottom));
            }
            if (degreeLabels && hasDegree(note))
                DrawLabel(target, note, X - h, B, y0 + K, on);
        }
    }
}

int32 UIKeyboard::KeyAt(CxPoint point) const {
    const int32 W = whiteWidth, h = blackWidth >> 1;
    // Guards the divisions below.
    if (W <= 0)
        return -1;
    const CxRect frame = Frame();
    const auto dx = int32(point.x - frame.left);
    const float dy = point.y - frame.top;
    if (dx < 0 || dy < 0)
        return -1;
    // Splits the distance into whole octaves of seven white keys and a rest. With W 20, a dx of
    // 165 gives octave 1, rest 25, white key 1, which is D.
    const int32 o = dx / (7 * W), r = dx - o * 7 * W;
    const int32 octave = o + firstNote / 12;
    const int32 j = r / W;
    if (j > 6)
        return -1;
    const int32 n = octave * 12 + kWhiteSemitones[j];
    const int32 limit = (lastNote / 12 + 1) * 12;
    int32 key = n;
    if (dy < float(blackZone)) {
        // In the upper zone the outer strips of a white key belong to its black neighbours. With W
        // 20 and h 7, an offset of 5 into D gives C#, and an offset of 13 gives D#. C and F have
        // no black key on their left, E and B none on their right, so they keep the strip.
        const int32 e = r % W;
        if (e < h)
            key = n % 12 == 0 || n % 12 == 5 ? n : n - 1;
        else if (e >= W - h)
            key = n % 12 == 4 || n % 12 == 11 ? n : (n < lastNote ? n + 1 : n);
    }
    // Rejects keys past the range, such as the blank space after a range that ends within an
    // octave.
    if (key >= limit || key > lastNote || !ValidNote(key))
        return -1;
    return key;
}

void UIKeyboard::RunRangeMenu(CxPoint point) {
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    auto menu = std::make_unique<UIMenu>();
    // One item per octave shift, showing the range it would give. From a base of 48 to 71, a shift
    // of 1 offers 60 to 83. The item matching the current first note is marked.
    for (int32 shift = rangeBase[2]; shift <= rangeBase[3]; ++shift) {
        char low[kFormattedNoteNameSize], high[kFormattedNoteNameSize], text[64];
        FormatNoteName(int16(rangeBase[0] + 12 * shift), low, nullptr, true);
        FormatNoteName(int16(rangeBase[1] + 12 * shift), high, nullptr, true);
        std::snprintf(text, sizeof(text), "Display %s To %s", low, high);
        auto* item = new UIMenuItem(text, DataItem(shift, "shift"));
        item->SetMarked(rangeBase[0] + 12 * shift == firstNote);
        menu->AddItem(item);
    }
    UIMenuItem* chosen = menu->Go(window->ConvertToScreen(point), window);
    // The view lock is taken only after the menu has closed, so it is not held while the user
    // chooses. The chosen item is read while the menu object still exists.
    if (chosen == nullptr || !window->LockViews())
        return;
    const int32 shift = chosen->Value().Int32();
    const int32 first = rangeBase[0] + 12 * shift;
    if (ValidNote(first)) {
        firstNote = first;
        // The last note is kept between 11 and the highest note, so a shift near the top shows a
        // shortened range.
        lastNote = std::min(kNoteCount - 1, std::max(11, rangeBase[1] + 12 * shift));
        FitWidth();
        Invalidate();
    }
    window->UnlockViews();
}

void UIKeyboard::MouseDown(CxPoint point, uint32 buttons, int32, uint32) {
    // With the range menu enabled, a buttons value above 1 opens it even when the keys are not
    // clickable; otherwise such a click is handled like any other.
    if (rangeMenu && buttons > 1) {
        RunRangeMenu(point);
        return;
    }
    if (!clickable) {
        if (onClick)
            onClick(this);
        return;
    }
    UIWindow* window = Window();
    // The states are drawn by the window's thread: they change under its view lock.
    if (window != nullptr && !window->LockViews())
        return;
    // The callback and the message post inside this call run with the view lock still held when
    // there is a window.
    ToggleAt(point);
    if (window != nullptr)
        window->UnlockViews();
}

void UIKeyboard::ToggleAt(CxPoint point) {
    const int32 key = KeyAt(point);
    if (key < 0)
        return;
    // In the label modes only keys with a degree from 1 to 13 respond, the same test that decides
    // which keys are labelled.
    if ((labelMode == kLabelDegrees || labelMode == kLabelNoteNames) &&
        (keyDegrees[key] < 1 || keyDegrees[key] > 13))
        return;
    UIWindow* window = Window();
    // With exactly two keys on, neither can be turned off; the click shows a notice above the
    // keyboard's top edge instead. Turning on a third key is still allowed, and with three on any
    // of them can go off again.
    if (twoNoteRule && CountKeys() == 2 && keyStates[key] != 0) {
        if (window != nullptr)
            window->OpenPopupPanel(CxPoint(point.x, Frame().top), 3, CxString(kTwoNotesText), nullptr, 0,
                                   nullptr);
        return;
    }
    // The state changes before the callback and the message, so a listener asking for the keys
    // gets the new set.
    keyStates[key] = keyStates[key] != 0 ? 0 : 1;
    Invalidate();
    if (onToggle)
        onToggle(this);
    if (message && window != nullptr) {
        // A fresh copy is posted each time, leaving the stored template unchanged for the next
        // toggle.
        CxMessage sent(*message);
        window->PostMessageTo(&sent, Target());
    }
}
