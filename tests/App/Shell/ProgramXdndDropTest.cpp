// Files dragged from another program onto the real program's window on a private X server: a small drag
// source of the test's own offers them as a URI list, and each file lands where its kind and the drop
// point say, the source told that the window copied them.
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "Platform/UriList.h"
#include "support/MidiFixture.h"
#include "support/ProgramHarness.h"
#include "support/ScreenProgram.h"
#include "support/SongEditorDriving.h"
#include "support/TrackTemplateFiles.h"
#include "support/WaitFor.h"
#include "support/XdndSource.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

int32 TrackCount(VARNEditor* editor) {
    Song* song = editor->LockCurrentSong();
    const int32 count = song != nullptr ? song->CountTracks() : -1;
    if (song != nullptr)
        VARNEditor::UnlockSong(song);
    return count;
}

TEST(ProgramXdndDrop, AMidiFileAndATrackTemplateFromAFileManagerLandWhereTheirKindsSay) {
    ScreenProgram screen(CxRect(40, 40, 900, 640));
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    XvfbServer& server = screen.server;
    ProgramHarness& program = *screen.program;
    UIWindow* window = screen.Start();
    ASSERT_NE(window, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    // The harness closes only headless windows: this one is asked to close however the test ends.
    struct CloseAtEnd {
        ProgramHarness& program;
        unsigned long id;
        ~CloseAtEnd() {
            if (program.Running() && NativeWindowX11::SendCloseRequest(id))
                program.WaitEnded();
        }
    } closeAtEnd{program, native->WindowId()};

    // A melody of three notes.
    const std::string midi = program.Documents() + "/Dragged in.mid";
    MidiFixture melody;
    melody.Chunk().Name("Lead").Note(0, 0, 72, 96).Note(96, 0, 76, 96).Note(192, 0, 79, 96);
    melody.Save(midi);
    const std::string track = program.Documents() + "/Bass 100%.qvTRAK";
    int32 tracks = 0;
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        tracks = song->CountTracks();
        EXPECT_TRUE(WriteTrackTemplateFile(song->TrackAt(0), track));
        VARNEditor::UnlockSong(song);
    }

    XdndSource source(server.Display());
    ASSERT_NE(source.display, nullptr);
    const auto target = Window(native->WindowId());
    ASSERT_TRUE(WaitFor([&] { return source.TargetVersion(target) == 5; }));
    source.OwnSelection();
    // One drag from the source to the window's point, dropped; true once the window said it took it.
    const auto drop = [&](int x, int y, const std::vector<std::string>& files) {
        // Names with a space and a '%' travel percent-encoded, as file managers send them.
        const std::string list = EncodeUriList(files);
        std::vector<XClientMessageEvent> replies;
        const auto pumpUntil = [&](const std::function<bool()>& done) {
            return WaitFor([&] {
                for (const XClientMessageEvent& m : source.Pump(list))
                    replies.push_back(m);
                return done();
            });
        };
        source.Enter(target);
        source.Position(target, x, y);
        if (!pumpUntil([&] { return !replies.empty(); }) ||
            replies[0].message_type != source.A(XdndSource::kStatus) || (replies[0].data.l[1] & 1) == 0)
            return false;
        source.Drop(target);
        return pumpUntil([&] { return replies.size() >= 2; }) &&
               replies.back().message_type == source.A(XdndSource::kFinished) &&
               replies.back().data.l[1] == 1;
    };
    const auto phrasesOnFirstTrack = [&] {
        Song* song = editor->LockCurrentSong();
        const int32 count =
            song != nullptr && song->CountTracks() > 0 ? song->TrackAt(0)->TrackPhraseCount() : -1;
        if (song != nullptr)
            VARNEditor::UnlockSong(song);
        return count;
    };
    const int32 phrases = phrasesOnFirstTrack();

    // On the first track's row: the track takes the MIDI file, the template dropped with it adds its
    // track, which takes MIDI input.
    CxPoint onTrack;
    ASSERT_TRUE(window->LockViews());
    {
        Song* song = editor->LockCurrentSong();
        const bool found = song != nullptr && editor->SongEditorView() != nullptr &&
                           TrackDropPoint(editor->SongEditorView(), song->TrackAt(0), 1024, &onTrack);
        if (song != nullptr)
            VARNEditor::UnlockSong(song);
        EXPECT_TRUE(found);
    }
    window->UnlockViews();
    ASSERT_GT(onTrack.y, 0);
    ASSERT_TRUE(drop(int(onTrack.x), int(onTrack.y), {midi, track}));
    ASSERT_TRUE(WaitFor([&] { return TrackCount(editor) == tracks + 1; }));
    ASSERT_TRUE(WaitFor([&] { return phrasesOnFirstTrack() > phrases; }));
    EXPECT_EQ("Composition", editor->SelectedMainTab());
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        EXPECT_TRUE(song->TrackAt(song->CountTracks() - 1)->IsMidiInputEnabled());
        EXPECT_FALSE(song->TrackAt(0)->IsMidiInputEnabled());
        VARNEditor::UnlockSong(song);
    }

    // Over the transport bar, beside its buttons, no view takes files: the MIDI file opens in the import.
    ASSERT_TRUE(drop(860, 12, {midi}));
    ASSERT_TRUE(WaitFor([&] { return editor->SelectedMainTab() == "MIDI Import"; }));
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    EXPECT_TRUE(program.WaitEnded());
}

} // namespace
