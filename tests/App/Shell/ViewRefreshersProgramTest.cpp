// The real program: after the composition is replaced the views are rebuilt from it and every inspector
// hears of it, the track selection naming the first track that takes live MIDI input.
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Heard {
    std::mutex lock;
    std::vector<std::pair<std::string, void*>> events;
    std::vector<std::pair<std::string, void*>> All() {
        std::lock_guard guard(lock);
        return events;
    }
};

struct Listener {
    Heard* heard;
    const char* name;
    static void Received(void* cookie, Context*, void* object, int32, CxMessage*) {
        auto* listener = static_cast<Listener*>(cookie);
        std::lock_guard guard(listener->heard->lock);
        listener->heard->events.emplace_back(listener->name, object);
    }
};

} // namespace

TEST(ViewRefreshersProgram, ASongChangeTellsEveryListenerAndNamesTheLiveInputTrack) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    Heard heard;
    Listener listeners[] = {
        {&heard, "SongChanged"}, {&heard, "SongStructureChanged"}, {&heard, "TrackSelectionChanged"}};
    auto* events = new Context("refreshlistener", editor->ApplicationContext());
    for (Listener& listener : listeners)
        events->Subscribe(listener.name, &Listener::Received, &listener);

    Song* song = editor->GetSong();
    ASSERT_NE(song, nullptr);
    ASSERT_GT(song->CountTracks(), 0);
    Track* live = song->TrackAt(0);
    auto* context = dynamic_cast<SongEditorContext*>(Context::Find("songeditor"));
    ASSERT_NE(context, nullptr);
    const std::vector<std::pair<std::string, void*>> expected[] = {
        {{"SongChanged", nullptr}, {"SongStructureChanged", nullptr}, {"TrackSelectionChanged", live}},
        {{"SongChanged", nullptr}, {"SongStructureChanged", nullptr}, {"TrackSelectionChanged", nullptr}}};
    for (const bool withLiveInput : {true, false}) {
        {
            std::lock_guard guard(heard.lock);
            heard.events.clear();
        }
        ASSERT_TRUE(window->LockViews());
        live->SetMidiInputEnabled(withLiveInput);
        // A selection of the composition being replaced does not outlive it.
        context->selectedPhrases.push_back(nullptr);
        editor->RefreshAfterSongChange();
        const bool cleared = context->selectedPhrases.empty();
        const bool shown = editor->SongEditorView()->GetSong() == song;
        window->UnlockViews();
        EXPECT_TRUE(cleared);
        EXPECT_TRUE(shown);
        const auto& wanted = expected[withLiveInput ? 0 : 1];
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return heard.All().size() >= wanted.size(); }, 20));
        EXPECT_EQ(heard.All(), wanted) << withLiveInput;
    }
    delete events;
    EXPECT_TRUE(program.Quit());
}
