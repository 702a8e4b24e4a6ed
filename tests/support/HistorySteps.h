#pragma once
// The composition history as the tests read it: the description of every version in order, and of the
// newest one. The history is read under the composition's lock, which every step taken holds while it
// adds its version, so a read never meets the list being reallocated.
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Session/History.h"

#include <string>
#include <vector>

inline std::vector<std::string> HistoryDescriptions() {
    std::vector<std::string> texts;
    VARNEditor* editor = VARNEditor::Instance();
    Song* song = editor != nullptr ? editor->LockCurrentSong() : nullptr;
    History& history = TheHistory();
    for (int32 i = 0; i < history.CountVersions(); ++i) {
        const char* text = nullptr;
        history.GetVersionInfo(i, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &text, nullptr,
                               nullptr);
        texts.emplace_back(text != nullptr ? text : "");
    }
    if (song != nullptr)
        VARNEditor::UnlockSong(song);
    return texts;
}

inline std::string NewestHistoryStep() {
    const std::vector<std::string> texts = HistoryDescriptions();
    return texts.empty() ? std::string() : texts.back();
}
