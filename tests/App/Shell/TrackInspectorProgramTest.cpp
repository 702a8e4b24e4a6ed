// The real program: the track page opened for a track, "Add MIDI Track" clicked, an instrument chosen from
// the page's menu, the name typed, the kind, a volume lane and a channel set; the saved file holds it all
// and undo takes the last step back.
#include "App/Inspectors/TrackInspector.h"
#include "App/Shell/TrackInspectorLink.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/ProgramHarness.h"
#include "support/TextInput.h"
#include "support/TrackPageDriving.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

using viewsearch::Centre;
using viewsearch::FindIn;
using viewsearch::Labelled;

Track* TrackAt(int32 index) {
    Song* song = GetSong(VARNEditor::Instance());
    return song != nullptr ? song->TrackAt(index) : nullptr;
}

bool ShowTab(UIWindow* window, TrackInspector* page, const char* label) {
    for (int32 i = 0; i < page->CountTabs(); ++i) {
        if (std::string(page->TabAt(i)->Label()) != label)
            continue;
        return UIDriver::Click(window, Centre(page->TabAt(i))) &&
               UIDriver::WaitUntil([&] { return page->CurrentPage() == i; }) && UIDriver::WaitIdle(window);
    }
    return false;
}

} // namespace

TEST(TrackInspectorProgram, AddChooseRenameSaveAndUndo) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_NE(TrackInspectorLink::Get(), nullptr);
    TrackInspector* page = TrackInspectorLink::Get()->Page();
    Track* first = TrackAt(0);
    ASSERT_NE(first, nullptr);

    ASSERT_TRUE(OpenTrackPage(window, page, first));

    ASSERT_TRUE(ShowTab(window, page, "Actions"));
    UIControl* add = Labelled(window, page->ActionsView(), "Add MIDI Track");
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(add)));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return TrackAt(1) != nullptr && page->CurrentTrack() == TrackAt(1); }));
    Track* added = TrackAt(1);
    EXPECT_TRUE(added->IsMidiInputEnabled());
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // The instrument from the page's own menu.
    ASSERT_TRUE(ShowTab(window, page, "Properties"));
    auto* instruments = static_cast<UIPopupField*>(FindIn(
        window, page->PropertiesView(), [](UIView* view) { return std::string(view->Name()) == "TRinst"; }));
    ASSERT_NE(instruments, nullptr);
    std::string path;
    for (int32 i = 0; i < instruments->Menu()->CountItems() && path.empty(); ++i) {
        UIMenuItem* group = instruments->Menu()->ItemAt(i);
        if (group->Submenu() != nullptr && group->Submenu()->FindItem("Electric Piano 1") != nullptr)
            path = std::string(group->Label()) + ">Electric Piano 1";
    }
    ASSERT_FALSE(path.empty());
    // Pressed on the face (right of the caption), the menu opens and holds the press until the choice.
    // A press the page's relayout overtook opens nothing: it is made again where the field now is.
    CxPoint face;
    bool opened = false;
    for (int32 attempt = 0; attempt < 3 && !opened; ++attempt) {
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        ASSERT_TRUE(window->LockViews());
        face = CxPoint(instruments->Frame().right - 10,
                       (instruments->Frame().top + instruments->Frame().bottom) / 2);
        window->UnlockViews();
        UIDriver::Headless(window)->InjectMotion(int32(face.x), int32(face.y), 0);
        UIDriver::Headless(window)->InjectButton(int32(face.x), int32(face.y), UIDriver::kPrimary, true, 0);
        opened = UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() > 0; }, 2);
        if (!opened)
            UIDriver::Headless(window)->InjectButton(int32(face.x), int32(face.y), UIDriver::kPrimary, false,
                                                     0);
    }
    ASSERT_TRUE(opened);
    ASSERT_TRUE(UIDriver::ChooseMenuItem(path));
    UIDriver::Headless(window)->InjectButton(int32(face.x), int32(face.y), UIDriver::kPrimary, false, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return added->GetInstrument().name == "Electric Piano 1"; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // The name, typed.
    UIView* name = FindIn(window, page->PropertiesView(),
                          [](UIView* view) { return std::string(view->Name()) == "TRname"; });
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(name)));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(UIDriver::Key(window, textinput::kEnd));
    for (int32 i = 0; i < 20; ++i)
        ASSERT_TRUE(UIDriver::Key(window, textinput::kBackSpace));
    ASSERT_TRUE(UIDriver::TypeText(window, "Keys"));
    ASSERT_TRUE(UIDriver::Key(window, textinput::kReturn));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return added->GetName() == "Keys"; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // Percussion, a volume lane at 100, channel 5: through the page's own commands.
    UIControl* percussion = Labelled(window, page->PropertiesView(), "Percussion");
    ASSERT_NE(percussion, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(percussion)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return added->GetKind() == Track::kDrumTrack; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    CxMessage lane(FourCC("MidC"));
    lane.AddString("name", "Volume");
    lane.AddInt32("ctrl", 7);
    lane.AddInt32("status", 0xB0);
    lane.AddInt32("numbytes", 1);
    lane.AddInt32("default", -1);
    page->PostMessage(&lane, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return added->ControllerLaneCount() == 1; }));
    CxMessage value(FourCC("mc!!"));
    value.AddPointer("track", added);
    value.AddInt32("midictrl", 0);
    value.AddFloat("value", 100);
    value.AddInt32("event", 1);
    page->PostMessage(&value, true, 0);
    CxMessage channel(FourCC("Chan"));
    channel.AddInt32("channel", 5);
    page->PostMessage(&channel, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return added->GetMidiChannel() == 5; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // Filled with the master track's chords from the Actions tab (last: its notice covers the page).
    ASSERT_TRUE(ShowTab(window, page, "Actions"));
    UIControl* fill = Labelled(window, page->ActionsView(), "Fill With Master Track Chords");
    ASSERT_NE(fill, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(fill)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return added->TrackPhraseCount() > 0; }));
    const int32 filled = added->TrackPhraseCount();
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    const std::string file = program.Documents() + "/tracks.qvCOMP";
    if (Song* song = LockCurrentSong(VARNEditor::Instance())) {
        song->SetFilePath(file.c_str());
        UnlockSong(song);
    }
    window->PostWhat(FourCC("Save"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(file); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    Song saved;
    ASSERT_EQ(saved.Load(file.c_str()), 0);
    ASSERT_EQ(saved.CountTracks(), 2);
    Track* stored = saved.TrackAt(1);
    EXPECT_STREQ(stored->GetName().Text(), "Keys");
    EXPECT_STREQ(stored->GetInstrument().name.Text(), "Electric Piano 1");
    EXPECT_EQ(stored->GetKind(), Track::kDrumTrack);
    EXPECT_EQ(stored->GetMidiChannel(), 5);
    EXPECT_EQ(stored->TrackPhraseCount(), filled);
    ASSERT_EQ(stored->ControllerLaneCount(), 1);
    EXPECT_EQ(stored->ControllerLaneAt(0)->GetControllerNumber(), 7);
    EXPECT_FLOAT_EQ(stored->ControllerLaneAt(0)->GetValueAt(0), 100);

    // Undo takes the filling back; the channel and the lane stay.
    window->PostWhat(FourCC("HUnd"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        Track* current = TrackAt(1);
        return current != nullptr && current != added && current->TrackPhraseCount() == 0;
    }));
    EXPECT_EQ(TrackAt(1)->GetMidiChannel(), 5);
    EXPECT_EQ(TrackAt(1)->ControllerLaneCount(), 1);
    EXPECT_TRUE(program.Quit());
}
