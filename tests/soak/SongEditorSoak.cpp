// A long sitting of varied edits in the real program, after each round of which a chord dropped on a
// section of the master track must still change it as one step: editing modes, browsers, the chord
// entry menu and the circle of fifths, the scale and tempo pop-ups, the track page opened and closed by
// its close mark and by Escape, chord, scale, progression and phrase drops, undo and redo, mute, phrase
// moves and the window resized. Not a ctest test: `make soak` runs it for SOAK_SECONDS (the program's
// VELLATONE_SOAK_SECONDS, 600 without it; VELLATONE_SOAK_SEED chooses another sequence).
#include "App/Browsers/BrowserPanel.h"
#include "App/Browsers/PanelLink.h"
#include "App/Inspectors/TrackInspector.h"
#include "App/Shell/Hosting/TrackInspectorLink.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorHeaderItem.h"
#include "App/SongEditor/SongEditorRow.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Windows/UILayer.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/BrowserDriving.h"
#include "support/HistorySteps.h"
#include "support/LibraryPhraseDrag.h"
#include "support/MenuDriving.h"
#include "support/MusicianSession.h"
#include "support/ProgramHarness.h"
#include "support/ProgramSession.h"
#include "support/SongEditorDriving.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace session;
using viewsearch::Centre;

// The X11 key symbol of the Escape key.
constexpr uint32 kEscape = 0xFF1B;

// A wait by the wall clock: the drivers' waits stretch while the program is idle, and many of the soak's
// waits are for what may not come.
template <typename Condition> bool WallWait(Condition condition, int32 milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // wait of 0. The time is looked at only between tests, so a slow condition can stretch the
    // wait.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The layers whose frames hold the point, by name.
std::string LayersOver(UIWindow* window, CxPoint point) {
    // A layer whose view has no name adds a dash, so the result is empty exactly when no layer was
    // found over the point. Callers rely on that.
    std::string names;
    viewsearch::UnderViewLock(window, [&] {
        for (int32 i = 0; i < window->CountLayers(); ++i) {
            const UILayer* layer = window->LayerAt(i);
            if (layer->view != nullptr && layer->view->Frame().Contains(point))
                names += std::string(layer->view->Name() != nullptr ? layer->view->Name() : "-") + " ";
        }
        return true;
    });
    return names;
}

int32 LayerCount(UIWindow* window) {
    // -1 remains if the locked part does not run, and then no caller takes it for more layers than
    // usual.
    int32 count = -1;
    viewsearch::UnderViewLock(window, [&] {
        count = window->CountLayers();
        return true;
    });
    return count;
}

// Lists the layers with their opacity for the failure message, where a layer stuck halfway through
// a fade can be told from a full one.
std::string LayerNames(UIWindow* window) {
    std::string names;
    viewsearch::UnderViewLock(window, [&] {
        for (int32 i = 0; i < window->CountLayers(); ++i) {
            const UILayer* layer = window->LayerAt(i);
            float alpha = 0;
            window->GetLayerInfo(const_cast<UILayer*>(layer), nullptr, &alpha, nullptr, nullptr);
            names +=
                std::string(layer->view != nullptr && layer->view->Name() != nullptr ? layer->view->Name()
                                                                                     : "-") +
                "(" + std::to_string(alpha) + ") ";
        }
        return true;
    });
    return names;
}

int32 CurrentVersion() {
    // The hold covers the reading of the history and ends with the function.
    HeldSong held;
    return TheHistory().CurrentVersionId();
}

// Gives the chord's name as shown for the scale of its section, or an empty text without a song, a
// section of that number or a name. The text is copied before the hold on the song ends.
std::string SectionChord(size_t nth) {
    HeldSong held;
    if (held.song == nullptr)
        return "";
    const std::vector<SongFragment*> sections = Sections(*held.song);
    if (sections.size() <= nth)
        return "";
    const char* name = sections[nth]->chord.DisplayName(false, 0, sections[nth]->GetScale());
    return name != nullptr ? name : "";
}

size_t SectionCount() {
    HeldSong held;
    return held.song != nullptr ? Sections(*held.song).size() : 0;
}

// Null without a song or without tracks; the steps that use it then do nothing.
Track* FirstTrack() {
    HeldSong held;
    return held.song != nullptr && held.song->CountTracks() > 0 ? held.song->TrackAt(0) : nullptr;
}

// Holds the running program and the steps of the sitting. The test fills in window, view and
// baseLayers after the start, and the steps need them. The steps draw from one random generator,
// so a seed repeats the same sequence of numbers, though what a draw leads to also depends on what
// is open at the time.
struct Soak {
    ProgramHarness program{&ProgramHarness::WithoutPanelAnimation};
    UIWindow* window = nullptr;
    SongEditor* view = nullptr;
    // The number of layers with nothing opened, which Settle tries to get back to.
    int32 baseLayers = 0;
    std::mt19937 random{1234};
    // How often each outcome was noted, printed at the end.
    std::map<std::string, int32> done;
    std::vector<std::string> log;

    // Counts the outcome and keeps the latest 60 for the failure message, so a long run does not
    // build up an endless list.
    void Note(const std::string& what) {
        ++done[what];
        log.push_back(what);
        if (log.size() > 60)
            log.erase(log.begin());
    }

    // Closes what a step left open: pop-ups, menus and panels, with Escape and a click beside the lanes.
    void Settle() {
        // A menu a press opened waits for its choice, holding the window's presses meanwhile.
        if (UIMenu::OpenMenuWindows() > 0) {
            menu_driving::CloseMenus();
            Note("menu closed");
        }
        // Layers are counted only once the window is idle, since one that is just closing would
        // still be there.
        UIDriver::WaitIdle(window);
        // One Escape may close only one layer, so up to four are sent. The limit keeps a layer
        // that ignores the key from holding up the run.
        for (int32 i = 0; i < 4 && LayerCount(window) > baseLayers; ++i) {
            UIDriver::Key(window, kEscape);
            UIDriver::WaitIdle(window);
        }
        // A pop-up Escape leaves open goes with a press beside it, where no layer lies.
        for (int32 i = 0; i < 3 && LayerCount(window) > baseLayers; ++i) {
            const CxPoint free = FreePoint();
            // Without a free point a click would land on a layer and might start something new, so
            // the pop-up is left open.
            if (free.x < 0)
                break;
            Click(free);
            // The result is ignored: if the layer stays, the loop tries again or gives up.
            WallWait([&] { return LayerCount(window) <= baseLayers; }, 1500);
            UIDriver::WaitIdle(window);
        }
        // The buttons toggle, so only a panel that is not closed is pressed; pressing for a closed
        // one would open it.
        for (const char* browser : {"PhraseDB", "ChordDB", "ScaleDB", "ProgressionDB"}) {
            auto* panel = dynamic_cast<BrowserPanel*>(Context::Find(browser));
            if (panel != nullptr && !BrowserClosed(window, panel)) {
                ToggleBrowser(browser);
            }
        }
        UIDriver::WaitIdle(window);
    }

    // The primary button let go, as a hand would whatever the window did with the press.
    void Release(CxPoint at, int32 button = UIDriver::kPrimary) {
        // The release is injected straight into the headless window, without the driver that has
        // just given up on the press.
        UIDriver::Headless(window)->InjectButton(int32(at.x), int32(at.y), button, false, 0);
        UIDriver::WaitIdle(window);
        Note("button let go after a stalled press");
    }

    // A click; one whose press the window never took is let go all the same.
    bool Click(CxPoint at, int32 button = UIDriver::kPrimary) {
        if (UIDriver::Click(window, at, button))
            return true;
        // A button left down would spoil the clicks that follow. The result is still false, so the
        // caller knows that the click did not take.
        Release(at, button);
        return false;
    }

    // A point on the song editor's lower part that no layer holds; (-1, -1) without one.
    CxPoint FreePoint() {
        // The frame is copied under the lock and used after it, because LayersOver takes the lock
        // itself.
        CxRect frame;
        viewsearch::UnderViewLock(window, [&] {
            frame = view->Frame();
            return true;
        });
        // Eight points are tried from the right: in a view 1000 wide and 800 high at the origin,
        // the first is (900, 760) and the second (900, 640).
        for (float fx : {0.9f, 0.6f, 0.3f, 0.1f})
            for (float fy : {0.95f, 0.8f}) {
                const CxPoint point(frame.left + frame.Width() * fx, frame.top + frame.Height() * fy);
                if (LayersOver(window, point).empty())
                    return point;
            }
        return CxPoint(-1, -1);
    }

    CxPoint BelowRows() {
        CxPoint point(-1, -1);
        viewsearch::UnderViewLock(window, [&] {
            const CxRect frame = view->Frame();
            point = CxPoint(frame.left + frame.Width() * 0.6f, frame.bottom - 20);
            return true;
        });
        return point;
    }

    void ToggleBrowser(const char* contextName) {
        // Maps the context of a browser to the name of its button. A name not listed here makes
        // the lookup throw.
        static const std::map<std::string, const char*> buttons = {
            {"PhraseDB", "PHR"}, {"ChordDB", "CHD"}, {"ScaleDB", "SCALES"}, {"ProgressionDB", "PRG"}};
        UIView* button = window->FindView(buttons.at(contextName));
        auto* panel = dynamic_cast<BrowserPanel*>(Context::Find(contextName));
        if (button == nullptr || panel == nullptr)
            return;
        // This has to be read before the click, as it decides which end state is waited for.
        const bool wasClosed = BrowserClosed(window, panel);
        Click(CentreOf(window, button));
        WallWait([&] { return wasClosed ? BrowserFadedIn(window, panel) : BrowserClosed(window, panel); },
                 5000);
        UIDriver::WaitIdle(window);
    }

    // True only if the button took its click, the entry appeared, a click on it took away a layer
    // and the window came to rest.
    bool ChooseEditingMode(const char* label) {
        if (!Click(CentreOf(window, window->FindView("emodebutton"))))
            return false;
        UIView* item = nullptr;
        if (!WallWait(
                [&] {
                    // The panel appears some time after the click, so it is looked up anew on each
                    // try. The item found last is kept for the click below.
                    return viewsearch::UnderViewLock(window, [&] {
                        UIView* panel = window->FindViewInLayers("editing modes");
                        item = panel != nullptr ? panel->FindChild(label) : nullptr;
                        return item != nullptr;
                    });
                },
                5000))
            return false;
        // Counted while the panel is open, so a smaller number later means that it has closed.
        const int32 layers = LayerCount(window);
        return Click(CentreOf(window, item)) && WallWait([&] { return LayerCount(window) < layers; }, 5000) &&
               UIDriver::WaitIdle(window);
    }

    // The check: a chord other than the section's own dropped on it becomes its chord as one new step.
    ::testing::AssertionResult ChordDropTakes(const std::string& cycle) {
        const size_t sections = SectionCount();
        if (sections == 0)
            return ::testing::AssertionFailure() << "no sections";
        // A section drawn inside the view (the idea tool's column pushes the later ones out).
        CxRect frame;
        viewsearch::UnderViewLock(window, [&] {
            frame = view->Frame();
            return true;
        });
        // One of the first four sections is picked, then the choice moves towards the first until
        // its point lies in the view: 3 may become 2, 1 or 0.
        size_t nth = random() % std::min<size_t>(sections, 4);
        for (size_t tries = 0; tries < 4 && !frame.Contains(SectionPoint(window, view, nth)); ++tries)
            nth = nth == 0 ? 0 : nth - 1;
        if (!frame.Contains(SectionPoint(window, view, nth))) {
            // A skipped check is no failure, but it shows in the final tally, where too many of
            // them would be noticed.
            Note("check skipped: no section in sight");
            return ::testing::AssertionSuccess();
        }
        const std::string before = SectionChord(nth);
        // The section keeps its root: only the kind of chord is taken, so another kind is dropped.
        static const char* kChords[] = {"Cm7", "C7", "Cm", "Cmaj7", "Csus4", "C"};
        // The root is one character, or two with a sharp or flat: C#m7 gives C#, and Am7 gives A.
        const std::string root =
            before.substr(0, before.size() > 1 && (before[1] == '#' || before[1] == 'b') ? 2 : 1);
        std::string wanted;
        // The names in the list start with C, so what follows is the kind. For a section with Am7,
        // Cm7 would change nothing and is drawn again. The kinds differ, so at most one of the six
        // is ruled out and the loop ends.
        do
            wanted = kChords[random() % 6];
        while (root + wanted.substr(1) == before);
        const Chord chord = Chord::ChordFromText(wanted.c_str());
        const CxPoint at = SectionPoint(window, view, nth);
        // A layer over the point keeps the drop, as it should: such a round is counted, not checked.
        if (const std::string over = LayersOver(window, at); !over.empty()) {
            Note("check skipped under " + over);
            return ::testing::AssertionSuccess();
        }
        // The answer is not judged here, only reported if the drop fails.
        const std::string reaches = WaitUntilPointReaches(window, view, at);
        // The version and the step count are read right before the drop, so changes by earlier
        // edits are not taken for its own.
        const int32 version = CurrentVersion();
        const size_t steps = HistoryDescriptions().size();
        CxMessage drop(FourCC("DRch"));
        // The message carries only the address of the chord, which therefore has to stay alive
        // until the drop has been handled.
        drop.AddPointer("chord", &chord);
        window->DeliverDrop(at, drop);
        // Any change of the name ends the wait; a drop that does nothing costs the full ten
        // seconds.
        const bool changed = WallWait([&] { return SectionChord(nth) != before; }, 10000);
        UIDriver::WaitIdle(window);
        const std::vector<std::string> after = HistoryDescriptions();
        // Three things must hold: the chord changed, the history moved to another version, and the
        // newest step's text begins with Chord. The number of steps is only reported, not
        // compared.
        if (!changed || CurrentVersion() == version || after.empty() || after.back().rfind("Chord", 0) != 0) {
            std::string recent;
            for (const std::string& step : log)
                recent += step + "; ";
            return ::testing::AssertionFailure()
                   << cycle << ": the drop of " << wanted << " on section " << nth << " at " << at.x << ","
                   << at.y << " (was " << before << ", now " << SectionChord(nth) << ") steps " << steps
                   << " -> " << after.size() << " newest '" << (after.empty() ? "" : after.back())
                   << "' mode " << view->editMode << " frame " << frame.left << "," << frame.top << "-"
                   << frame.right << "," << frame.bottom << " point reaches '" << reaches << "' layers "
                   << LayerNames(window) << "\nrecent: " << recent;
        }
        return ::testing::AssertionSuccess();
    }

    // Drops Dorian or Major, on a root from 0 to 11, on the first or second section. The result is
    // not checked, as the step only has to leave the editor working.
    void DropScale() {
        Scale scale;
        scale.SetByName(random() % 2 ? "Dorian" : "Major", int32(random() % 12));
        scale.enabled = true;
        CxMessage drop(FourCC("DRsc"));
        drop.AddPointer("scale", &scale);
        window->DeliverDrop(SectionPoint(window, view, random() % 2), drop);
        UIDriver::WaitIdle(window);
        Note("scale drop");
    }

    void DropProgression() {
        ChordProgression progression;
        progression.SetName("Soak");
        for (const char* name : {"Am", "F", "C", "G"}) {
            Chord chord = Chord::ChordFromText(name);
            // The four chords get equal lengths.
            chord.length = 1024;
            progression.AddChord(chord);
        }
        CxMessage drop(FourCC("DRpr"));
        drop.AddPointer("chordprogression", &progression);
        // The progression is passed by address and lives until the end of this step, after the
        // window has come to rest.
        window->DeliverDrop(SectionPoint(window, view, random() % 2), drop);
        UIDriver::WaitIdle(window);
        Note("progression drop");
    }

    void DropPhrase() {
        Track* track = FirstTrack();
        if (track == nullptr)
            return;
        // The drag object lives until the function ends, so it is still there when the drop has
        // been handled.
        LibraryPhraseDrag drag(int16(60 + random() % 12));
        CxPoint to;
        bool placed = false;
        viewsearch::UnderViewLock(window, [&] {
            // The target is one of the positions 0, 1024, 2048 and 3072 on the first track.
            // Without a point there, the step is left out.
            placed = TrackDropPoint(view, track, int32(1024 * (random() % 4)), &to);
            return true;
        });
        if (!placed)
            return;
        window->DeliverDrop(to, drag.drag);
        UIDriver::WaitIdle(window);
        Note("phrase drop");
    }

    void UndoRedo() {
        // One to three undos are followed by no more redos than undos: after 2 undos come 0, 1 or
        // 2 redos. Steps may thus stay undone, and the next edit then starts from an older state.
        const int32 undos = 1 + int32(random() % 3);
        for (int32 i = 0; i < undos; ++i) {
            UIDriver::Key(window, 'z', kNativeControl);
            UIDriver::WaitIdle(window);
        }
        const int32 redos = int32(random() % (undos + 1));
        for (int32 i = 0; i < redos; ++i) {
            UIDriver::Key(window, 'y', kNativeControl);
            UIDriver::WaitIdle(window);
        }
        Note("undo " + std::to_string(undos) + " redo " + std::to_string(redos));
    }

    // The header item of that code on a track's row clicked: mute, the idea tool's bulb (the track takes
    // part in generation, and its idea panel comes or goes) or its generate button.
    void HeaderItem(uint32 code, const char* what) {
        // The points are gathered under the view lock and clicked after it has been released.
        std::vector<CxPoint> items;
        viewsearch::UnderViewLock(window, [&] {
            const CxRect frame = view->Frame();
            for (int32 i = 0; i < view->CountRows(); ++i) {
                const SongEditorRow& row = view->RowAt(i);
                if (row.kind != kTrackRow || !row.header)
                    continue;
                // The item must be visible, enabled and have a width; otherwise its centre would
                // be no place to click.
                if (SongEditorHeaderItem* item = FindHeaderItem(*row.header, code);
                    item != nullptr && item->visible != 0 && item->enabled != 0 && item->width > 0) {
                    const CxPoint at(item->x + item->width / 2, item->y + item->height / 2);
                    // Rows outside the view have items too, but a click there would hit something
                    // else or nothing.
                    if (frame.Contains(at))
                        items.push_back(at);
                }
            }
            return true;
        });
        if (items.empty())
            return;
        // One of the matching tracks is chosen at random, so the step is not tied to the first
        // track.
        Click(items[random() % items.size()]);
        UIDriver::WaitIdle(window);
        Note(what);
    }

    void MovePhrase() {
        Track* track = FirstTrack();
        CxRect block;
        // The drag starts 3 units inside the left edge, so a narrower block would be missed.
        if (track == nullptr || !PhraseBlock(window, view, track, 0, &block) || block.Width() < 4)
            return;
        const CxPoint from(block.left + 3, (block.top + block.bottom) / 2);
        // The phrase is moved 40 units to the left or to the right.
        const float shift = (random() % 2 ? 1.0f : -1.0f) * 40.0f;
        // A drag the driver gives up on leaves the button down, and the press's tracking loop with it.
        if (!UIDriver::Drag(window, from, CxPoint(from.x + shift, from.y), 6))
            Release(CxPoint(from.x + shift, from.y));
        UIDriver::WaitIdle(window);
        Note("phrase move");
    }

    void ChordEntryMenu() {
        // The click may open the menu or not, depending on the state of the editor. Either outcome
        // is accepted and noted under its own name.
        Click(SectionPoint(window, view, random() % 2));
        UIView* circle = nullptr;
        const bool menu = WallWait(
            [&] {
                return viewsearch::UnderViewLock(window, [&] {
                    UIView* panel = window->FindViewInLayers("chordentrymenu");
                    // The pointer is set only together with a found menu, so it is used below only
                    // when menu is true.
                    circle = panel != nullptr ? panel->FindChild("Circle") : nullptr;
                    return circle != nullptr;
                });
            },
            3000);
        Note(menu ? "chord entry menu" : "section click");
        // Half of the time the menu is left open, so that the next edits run with it in the way.
        if (menu && random() % 2) {
            Click(CentreOf(window, circle));
            WallWait([&] { return window->FindViewInLayers("circle") != nullptr; }, 3000);
            UIDriver::WaitIdle(window);
            Note("circle of fifths");
        }
    }

    void ScaleLabel() {
        const CxPoint label = ScaleLabelPoint(window, view, 0);
        // A negative x means that there is no label to click.
        if (label.x < 0)
            return;
        Click(label);
        UIDriver::WaitIdle(window);
        Note("scale pop-up");
    }

    void TempoPopup() {
        auto* context = dynamic_cast<SongEditorContext*>(view->Target());
        if (context == nullptr)
            return;
        // The inner block lets go of the song before the view lock is taken, so the two are not
        // held together.
        SongFragment* root = nullptr;
        {
            HeldSong held;
            root = held.song != nullptr ? held.song->GetRoot() : nullptr;
        }
        if (root == nullptr)
            return;
        viewsearch::UnderViewLock(window, [&] {
            const CxRect frame = view->Frame();
            // The pop-up is opened by a direct call, not by a click, near the top left of the view
            // and for the root of the song.
            view->OpenTempoPopup(CxPoint(frame.left + 200, frame.top + 60), root);
            return true;
        });
        UIDriver::WaitIdle(window);
        Note("tempo pop-up");
    }

    void TrackInspectorOpenClose() {
        Track* track = FirstTrack();
        if (track == nullptr || TrackInspectorLink::Get() == nullptr)
            return;
        TrackInspector* page = TrackInspectorLink::Get()->Page();
        // The page is opened by the secondary button, as a user would do it.
        Click(TrackHeaderPoint(window, view, track), UIDriver::kSecondary);
        // A click that does not open the page is noted by another name and ends the step, since
        // there is nothing to close.
        const bool shown = WallWait(
            [&] { return viewsearch::UnderViewLock(window, [&] { return PanelLinkIsShown(page->Link()); }); },
            5000);
        UIDriver::WaitIdle(window);
        Note(shown ? "track inspector" : "track header right click");
        if (!shown)
            return;
        if (random() % 2) {
            // The search is limited to the inspector's own panel, because other panels may have a
            // view of the same name.
            UIView* closeBox = viewsearch::FindIn(window, page->Link().panelView, [](UIView* each) {
                return each->Name() != nullptr && std::string(each->Name()) == "close";
            });
            if (closeBox != nullptr)
                Click(CentreOf(window, closeBox));
            Note("inspector close mark");
        } else {
            UIDriver::Key(window, kEscape);
            Note("inspector escape");
        }
        UIDriver::WaitIdle(window);
    }

    void Resize() {
        NativeWindowHeadless* native = UIDriver::Headless(window);
        // The size is read first so that it can be put back. From 1200 by 800 the window goes to
        // 1000 by 650 or to 600 by 400.
        const int32 width = native->ClientFrame().width;
        const int32 height = native->ClientFrame().height;
        // Now a little smaller, now half the size.
        if (random() % 2)
            native->InjectResize(width - 200, height - 150);
        else
            native->InjectResize(width / 2, height / 2);
        UIDriver::WaitIdle(window);
        // Without the return to the full size, repeated resizes would shrink the window until
        // hardly any section could be reached.
        native->InjectResize(width, height);
        UIDriver::WaitIdle(window);
        Note("resize");
    }

    void BrowserRound() {
        static const char* kBrowsers[] = {"PhraseDB", "ChordDB", "ScaleDB", "ProgressionDB"};
        const char* browser = kBrowsers[random() % 4];
        // The button toggles, so this opens a closed browser and closes an open one. What is
        // opened stays so until a later toggle or Settle.
        ToggleBrowser(browser);
        Note(std::string("browser ") + browser);
    }

    void Mode() {
        static const char* kModes[] = {"Phrase Editing", "Note Editing", "Idea Tool",
                                       "Phrase Envelope Editing"};
        const char* mode = kModes[random() % 4];
        // A mode that could not be chosen, as when a layer covers the button, is only counted.
        Note(std::string(ChooseEditingMode(mode) ? "mode " : "mode not chosen ") + mode);
    }
};

// Starts the program, checks one chord drop on the untouched song, and then repeats rounds of
// random edits, each followed by a clean-up and the same check, until the time is up.
TEST(SongEditorSoak, ChordDropsOnTheRowsKeepTakingThroughALongSitting) {
    const char* seconds = std::getenv("VELLATONE_SOAK_SECONDS");
    Soak soak;
    if (const char* seed = std::getenv("VELLATONE_SOAK_SEED"))
        soak.random.seed(uint32(std::atoi(seed)));
    soak.window = soak.program.Start();
    ASSERT_NE(soak.window, nullptr);
    ASSERT_TRUE(soak.program.WaitStarted());
    soak.view = dynamic_cast<SongEditor*>(soak.window->FindView("SongView"));
    ASSERT_NE(soak.view, nullptr);
    ASSERT_TRUE(UIDriver::WaitIdle(soak.window));
    // This must be measured at rest and before the first edit: a layer counted by mistake would
    // later be left open by Settle.
    soak.baseLayers = LayerCount(soak.window);
    // If this first check fails, the edits cannot be the cause.
    ASSERT_TRUE(soak.ChordDropTakes("start"));
    // The time is looked at only between cycles, so the last one runs to its end. A text that is
    // not a number counts as 0 seconds and leaves only the first check.
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::seconds(seconds != nullptr ? std::atoi(seconds) : 600);
    int32 cycle = 0;
    while (std::chrono::steady_clock::now() < end) {
        ++cycle;
        // From 3 to 7 edits make up a round.
        const int32 edits = 3 + int32(soak.random() % 5);
        for (int32 e = 0; e < edits; ++e) {
            // The numbers 0 to 14 each have an edit and 15 falls to the default. Settling is thus
            // rare within a round, and edits meet the pop-ups and panels that earlier ones left
            // open.
            switch (soak.random() % 16) {
            case 0:
                soak.Mode();
                break;
            case 1:
                soak.BrowserRound();
                break;
            case 2:
                soak.ChordEntryMenu();
                break;
            case 3:
                soak.ScaleLabel();
                break;
            case 4:
                soak.TempoPopup();
                break;
            case 5:
                soak.TrackInspectorOpenClose();
                break;
            case 6:
                soak.DropScale();
                break;
            case 7:
                soak.DropProgression();
                break;
            case 8:
                soak.DropPhrase();
                break;
            case 9:
                soak.UndoRedo();
                break;
            case 10:
                soak.HeaderItem(FourCC("mute"), "mute");
                break;
            case 13:
                soak.HeaderItem(FourCC("idea"), "idea bulb");
                break;
            case 14:
                soak.HeaderItem(FourCC("gene"), "generate");
                break;
            case 11:
                soak.MovePhrase();
                break;
            case 12:
                soak.Resize();
                break;
            default:
                soak.Settle();
                break;
            }
        }
        // The window is cleared before the check, because a layer over the section would keep the
        // drop and the round would go unchecked.
        soak.Settle();
        const ::testing::AssertionResult taken = soak.ChordDropTakes("cycle " + std::to_string(cycle));
        if (!taken) {
            ADD_FAILURE() << taken.message();
            // The first failure ends the sitting, so the reported recent steps are those that led
            // to it. The tally is still printed and the program still quits.
            break;
        }
        if (cycle % 20 == 0)
            std::printf("cycle %d, %zu history steps\n", cycle, HistoryDescriptions().size());
    }
    std::printf("%d cycles\n", cycle);
    // The tally shows which edits really took place, as many steps return quietly when they find
    // nothing to act on.
    for (const auto& [what, count] : soak.done)
        std::printf("  %5d %s\n", count, what.c_str());
    // The output is flushed before quitting, so the tally is kept even if the program hangs or
    // crashes on its way out.
    std::fflush(stdout);
    EXPECT_TRUE(soak.program.Quit());
}

} // namespace
