// The pictures every piano roll shares: made in two groups on the first construction of an element and
// kept for the process. The onset marks are coverage masks blended in the note's colour: a bar 9 pixels
// wide standing on the row's floor, as tall as the accent is strong, the selected onset's full height with
// a lighter inside. The magnet's faces are a horseshoe seen from the front: grey while off, red for the
// distance magnets, red with a blue band for the magnets that follow the envelope.
#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/Fills.h"

#include <array>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

constexpr int32 kMarkSide = 16;
constexpr int32 kMarkLeft = 7;
constexpr int32 kMarkWidth = 9;
constexpr int32 kMagnetWidth = 18;
constexpr int32 kMagnetHeight = 16;

std::array<std::unique_ptr<CxBufferWindow>, PhraseEditorElement::kSharedImageCount> gImages;
std::once_flag gMarksLoaded;
std::once_flag gMagnetsLoaded;

std::unique_ptr<CxBufferWindow> OnsetMark(int32 height, bool selected) {
    auto mask = std::make_unique<CxBufferWindow>(CxRect(0, 0, kMarkSide, kMarkSide), 1);
    uint8* bytes = mask->Pixels();
    std::memset(bytes, 0, size_t(mask->ByteSize()));
    for (int32 y = kMarkSide - height; y < kMarkSide; ++y)
        for (int32 x = kMarkLeft; x < kMarkLeft + kMarkWidth; ++x) {
            const bool inside = x > kMarkLeft && x < kMarkLeft + kMarkWidth - 1 && y > 0 && y < kMarkSide - 1;
            bytes[y * mask->RowPitch() + x] = selected && inside ? 0x90 : 0xFF;
        }
    return mask;
}

std::unique_ptr<CxBufferWindow> Magnet(CxColor body, CxColor band) {
    auto image = std::make_unique<CxBufferWindow>(CxRect(0, 0, kMagnetWidth, kMagnetHeight), 4);
    image->clip = image->Bounds();
    FillRect(*image, image->Bounds(), kFillCopy, 0x00000000);
    // Two legs joined at the bottom, their ends bare metal; drawn low in the face, whose top the lane's
    // edge may cover.
    FillRect(*image, CxRect(5, 6, 8, 12), kFillCopy, body);
    FillRect(*image, CxRect(11, 6, 14, 12), kFillCopy, body);
    FillRect(*image, CxRect(6, 10, 13, 13), kFillCopy, body);
    FillRect(*image, CxRect(5, 6, 8, 8), kFillCopy, 0xFFE8E8E8);
    FillRect(*image, CxRect(11, 6, 14, 8), kFillCopy, 0xFFE8E8E8);
    if (band != 0)
        FillRect(*image, CxRect(6, 11, 13, 12), kFillCopy, band);
    return image;
}

} // namespace

void PhraseEditorElement::LoadSharedImages() {
    std::call_once(gMarksLoaded, [] {
        gImages[kImageMarkSelected] = OnsetMark(16, true);
        gImages[kImageMarkStrong] = OnsetMark(16, false);
        gImages[kImageMarkMedium] = OnsetMark(11, false);
        gImages[kImageMarkWeak] = OnsetMark(7, false);
    });
    std::call_once(gMagnetsLoaded, [] {
        gImages[kImageMagnetOff] = Magnet(0xFF8C8C8C, 0);
        gImages[kImageMagnetNear] = Magnet(0xFFD03030, 0);
        gImages[kImageMagnetEnvelope] = Magnet(0xFFD03030, 0xFF4070E0);
    });
}

const CxBufferWindow* PhraseEditorElement::SharedImage(int32 index) {
    return index >= 0 && index < kSharedImageCount ? gImages[size_t(index)].get() : nullptr;
}
