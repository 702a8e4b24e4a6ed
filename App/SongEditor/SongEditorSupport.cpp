/*
 * Turns the letter strings of the arrangement forms into byte lists once, recolours icon pixels in
 * place, writes a workflow's text and takes an edit's two locks. The form table is built on the
 * first lookup, and pointers into it stay good until the program ends. Tinting overwrites the
 * colour it looks for, so a later change of tint needs the untinted bitmap again.
 */
#include "App/SongEditor/SongEditorSupport.h"

#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Windows/UIWindow.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32 kGlobalSelectionActive = 0xF1;
constexpr uint32 kFallbackTint = 0xFF0B95FF;

// Row n holds the forms that use the first n letters; unused places are null, which ends a row's
// loop in FormTable.
const char* const kFormTexts[9][12] = {
    {},
    {"A"},
    {"AB", "AAAB", "AABA", "AABB", "ABAA", "ABBA", "ABBB", "AAB", "ABA", "ABB"},
    {"ABCA", "ABCB", "ABCC", "ABAC", "ABBC", "AABC", "ABC", "AABACA", "ABACAB", "ABCCBA", "ABCBAB"},
    {"ABCD", "ABACAD", "ABABCD", "AABBCD", "AABBCCDD", "AABACADA", "ABCDCB", "ABCDCBA", "ABCDDCBA",
     "ABBACCADD", "AABAACAAD"},
    {"ABCDE", "ABACADAE", "ABACDCED", "ABCDED", "ABCDEDCBA"},
    {"ABCDEF", "ABACADAEAF", "ABACDCEFE", "ABCDEFEDCBA"},
    {"ABCDEFG", "ABACADAEAFAG", "ABACDCEFEFGF", "ABCDEFGFEDCBA"},
    {"ABCDEFGH", "ABACADAEAFAGAH", "ABACDCEFEGHG", "ABCDEFGHGFEDCBA"},
};

struct FormTable {
    std::array<std::vector<std::vector<uint8>>, 9> forms;
    std::array<std::vector<const uint8*>, 9> lists;

    FormTable() {
        for (size_t n = 1; n < 9; ++n) {
            for (const char* text : kFormTexts[n]) {
                if (text == nullptr)
                    break;
                // The length byte comes first: AABA becomes 4, 0, 0, 1, 0.
                std::vector<uint8> form{uint8(std::strlen(text))};
                for (const char* c = text; *c != 0; ++c)
                    form.push_back(uint8(*c - 'A'));
                forms[n].push_back(std::move(form));
            }
            // The lists point into forms[n], so they are filled once it is complete, and a copied
            // table would still point into the first.
            for (const std::vector<uint8>& form : forms[n])
                lists[n].push_back(form.data());
            lists[n].push_back(nullptr);
        }
    }
};

void Tint(CxBufferWindow& bitmap, uint32 match) {
    if (bitmap.ByteSize() < 4 || bitmap.BytesPerPixel() != 4 || bitmap.Pixels() == nullptr)
        return;
    const uint32 tint = IconTintColor() & 0x00FFFFFFu;
    auto* pixels = reinterpret_cast<uint32*>(bitmap.Pixels());
    const int32 count = bitmap.ByteSize() / 4;
    for (int32 i = 0; i < count; ++i) {
        // The top byte is left out of the comparison and kept: with the fallback tint, 0x80000000
        // becomes 0x800B95FF.
        if ((pixels[i] & 0x00FFFFFFu) == match)
            pixels[i] = (pixels[i] & 0xFF000000u) | tint;
    }
}

} // namespace

const uint8* const* ArrangementFormsFor(int32 phrases, int32* count) {
    static const FormTable table;
    if (phrases > 8)
        return nullptr;
    const size_t n = phrases < 2 ? 1 : size_t(phrases);
    if (count != nullptr)
        *count = int32(table.forms[n].size());
    return table.lists[n].data();
}

uint32 IconTintColor() {
    return ColorManager::Instance() != nullptr ? ColorManager::Resolve(kGlobalSelectionActive << 16)
                                               : kFallbackTint;
}

void TintBlackPixels(CxBufferWindow& bitmap) {
    Tint(bitmap, 0x000000);
}

void TintWhitePixels(CxBufferWindow& bitmap) {
    Tint(bitmap, 0xFFFFFF);
}

const char* WorkflowLabel(int32 choice, int32 melodyTrackId, Song* song) {
    static char buffer[128];
    if (choice < 0 || choice > 2)
        return buffer;
    if (choice == 0) {
        std::snprintf(buffer, sizeof buffer, "%s", "Generate Master Track And Independent Tracks");
        return buffer;
    }
    Track* track = song != nullptr ? song->FindTrackById(melodyTrackId) : nullptr;
    // A missing track reads "Invalid"; with a very long name the finished text is cut off at 127
    // characters.
    const std::string name =
        track != nullptr ? std::string(track->GetDisplayName().Text()) : std::string("Invalid");
    std::snprintf(buffer, sizeof buffer,
                  choice == 1
                      ? "Use Existing Melody Track '%s' Then Harmonize Melody Then Render Other Tracks"
                      : "Generate Melody Track '%s' Then Harmonize Melody Then Render Other Tracks",
                  name.c_str());
    return buffer;
}

// The members are built in declared order, views before song, and released in reverse. A null
// window is passed when there is no song or the thread already holds the song lock, so that no
// view lock is waited for; mHeld still asks mViews, so a null window has to count as held.
SongEditHold::SongEditHold(UIWindow* window, Song* song)
    : mViews(song != nullptr && !song->GetLock().IsHeldByCurrentThread() ? window : nullptr,
             UIViewLock::kWait, true),
      mSong(song != nullptr ? &song->GetLock() : nullptr),
      mHeld(mViews.Held() && (song == nullptr || mSong.IsLocked())) {}

// The pointer is written even when the answer is false, so the caller still has the position of
// the release.
bool StillPressed(UIWindow* window, CxPoint* now) {
    uint32 buttons = 0;
    window->GetMouse(now, &buttons);
    return buttons != 0 && window->IsValid();
}
