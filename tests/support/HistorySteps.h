#pragma once
// The composition history as the tests read it: the description of every version in order, and of the
// newest one.
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Session/History.h"

#include <string>
#include <vector>

inline std::vector<std::string> HistoryDescriptions() {
    std::vector<std::string> texts;
    // Steps are recorded under the song lock on the threads that make them: the versions are read under it.
    VARNEditor* editor = VARNEditor::Instance();
    Song* held = editor != nullptr ? editor->LockCurrentSong() : nullptr;
    History& history = TheHistory();
    for (int32 i = 0; i < history.CountVersions(); ++i) {
        std::string text;
        history.GetVersionInfo(i, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &text, nullptr,
                               nullptr);
        texts.push_back(text);
    }
    if (held != nullptr)
        VARNEditor::UnlockSong(held);
    return texts;
}

inline std::string NewestHistoryStep() {
    const std::vector<std::string> texts = HistoryDescriptions();
    return texts.empty() ? std::string() : texts.back();
}
