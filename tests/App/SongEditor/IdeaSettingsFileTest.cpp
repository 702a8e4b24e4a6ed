// A track's idea settings saved to idea files, loaded back, copied and pasted between tracks and
// cleared: on their own and through the idea panel's settings menu.
#include "App/SongEditor/IdeaSettingsFile.h"
#include "App/SongEditor/IdeaTrackPanel.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "SongEditorFixture.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint8> ChunkOf(const Track& track) {
    CxBuffer buffer;
    track.WriteIdeaChunk(buffer);
    return std::vector<uint8>(buffer.buffer, buffer.buffer + buffer.offset);
}

// Settings unlike a new track's, with a pooled phrase and a rhythm pattern.
void Fill(Track& track) {
    track.idea.magnet = 0x81;
    track.idea.arrangement = 3;
    track.idea.variationsPerPhrase = 2.5f;
    track.idea.ruleSetName = "Pop";
    Phrase* phrase = tracktest::ChordPhrase(1);
    phrase->track = &track;
    track.idea.possiblePhrases.AddItem(phrase);
    auto* pattern = new PhraseDefinition();
    pattern->CopyFrom(phrase->definition, false);
    track.idea.rhythmPatterns.AddItem(pattern);
}

class IdeaSettingsFileTest : public SongEditorFixture {
protected:
    void SetUp() override {
        SongEditorFixture::SetUp();
        IdeaSettingsFile::ForgetClipboard();
    }
    void TearDown() override {
        IdeaSettingsFile::ForgetClipboard();
        SetFileReplaceFunction(nullptr);
        SongEditorFixture::TearDown();
    }
    TempFolder folder;
};

TEST_F(IdeaSettingsFileTest, FilesTakeTheExtensionOnceAndAFailedSaveKeepsTheOldFile) {
    Track* track = song.TrackAt(0);
    // A new track's settings are the chunk's fixed fields alone, padded to 136 bytes.
    const std::string bass = IdeaSettingsFile::Save(*track, (folder / "Bass").c_str());
    EXPECT_EQ(bass, folder / "Bass.qvIDEA");
    EXPECT_EQ(std::filesystem::file_size(bass), 136u);
    EXPECT_EQ(IdeaSettingsFile::Save(*track, bass.c_str()), bass);
    EXPECT_FALSE(std::filesystem::exists(folder / "Bass.qvIDEA.qvIDEA"));

    // A save whose last step fails reports it and leaves the file that was there.
    Fill(*track);
    SetFileReplaceFunction([](const char*, const char*) { return -1; });
    EXPECT_EQ(IdeaSettingsFile::Save(*track, bass.c_str()), "");
    SetFileReplaceFunction(nullptr);
    EXPECT_EQ(std::filesystem::file_size(bass), 136u);
    EXPECT_EQ(IdeaSettingsFile::Save(*track, ""), "");

    // Saved and loaded into another track, the settings compare equal.
    const std::string full = IdeaSettingsFile::Save(*track, (folder / "Full.qvIDEA").c_str());
    ASSERT_FALSE(full.empty());
    Track* other = song.TrackAt(1);
    ASSERT_TRUE(IdeaSettingsFile::Load(*other, full.c_str()));
    EXPECT_EQ(ChunkOf(*other), ChunkOf(*track));
    EXPECT_EQ(other->idea.possiblePhrases.ItemAt(0)->track, other);
}

TEST_F(IdeaSettingsFileTest, ARefusedLoadLeavesTheTrackAsItWas) {
    Track* source = song.TrackAt(0);
    Fill(*source);
    const std::vector<uint8> good = ChunkOf(*source);
    Track* track = song.TrackAt(1);
    Fill(*track);
    track->idea.magnet = 2;
    const std::vector<uint8> before = ChunkOf(*track);

    std::vector<uint8> wrongName = good;
    wrongName[4] = 'x';
    std::vector<uint8> wrongVersion = good;
    wrongVersion[8] = 2;
    // Cut inside the pooled phrase: its lists would have been emptied and half read.
    std::vector<uint8> cut(good.begin(), good.begin() + 160);
    cut[0] = 160;
    cut[1] = cut[2] = cut[3] = 0;
    const struct {
        const char* name;
        std::vector<uint8> bytes;
    } cases[] = {{"no trki", wrongName}, {"version 2", wrongVersion}, {"cut phrase", cut}, {"empty", {}}};
    for (const auto& c : cases) {
        const std::string path =
            folder.Write(std::string("bad-") + c.name, std::string(c.bytes.begin(), c.bytes.end()));
        EXPECT_FALSE(IdeaSettingsFile::Load(*track, path.c_str())) << c.name;
        EXPECT_EQ(ChunkOf(*track), before) << c.name;
    }
    EXPECT_FALSE(IdeaSettingsFile::Load(*track, (folder / "missing.qvIDEA").c_str()));
    EXPECT_EQ(ChunkOf(*track), before);
}

TEST_F(IdeaSettingsFileTest, ThePanelsMenuClearsSavesLoadsCopiesAndPastes) {
    std::vector<std::string> alerts;
    context.alert = [&](const char* text) { alerts.emplace_back(text); };
    // The file panel answers at once with the next path.
    std::string answer;
    std::vector<std::string> titles;
    context.choosePath = [&](bool, const char* title, const char*, const char* filter,
                             std::function<void(const std::string&)> chosen) {
        titles.emplace_back(title);
        EXPECT_STREQ(filter, IdeaSettingsFile::kFilter);
        chosen(answer);
    };
    Track* first = song.TrackAt(0);
    Fill(*first);
    std::unique_ptr<UIView> panel(BuildTrackIdeaPanel(first));
    auto* field = dynamic_cast<UIPopupField*>(panel->FindChild("ideamenu"));
    ASSERT_NE(field, nullptr);
    UIMenu* menu = field->Menu();
    std::vector<std::string> labels;
    for (int32 i = 0; i < menu->CountItems(); ++i)
        labels.emplace_back(menu->ItemAt(i)->IsSeparator() ? "-" : menu->ItemAt(i)->Label());
    EXPECT_EQ(labels, (std::vector<std::string>{"Clear Track Idea Settings", "Save Track Idea Settings...",
                                                "Load Track Idea Settings...", "-",
                                                "Copy Track Idea Settings", "Paste Track Idea Settings"}));
    auto choose = [](UIMenu* items, const char* label) {
        UIMenuItem* item = items->FindItem(label);
        ASSERT_NE(item, nullptr) << label;
        item->GetCallback()(item);
    };

    // Nothing copied yet: pasting says so and changes nothing.
    Track* second = song.TrackAt(1);
    const std::vector<uint8> untouched = ChunkOf(*second);
    UIMenu secondMenu;
    IdeaTrackPanel::FillSettingsMenu(&secondMenu, second);
    choose(&secondMenu, "Paste Track Idea Settings");
    EXPECT_EQ(alerts, std::vector<std::string>{IdeaSettingsFile::kNothingToPaste});
    EXPECT_EQ(ChunkOf(*second), untouched);

    // Copied once, pasted into two tracks: each holds the settings and phrases of its own.
    choose(menu, "Copy Track Idea Settings");
    Track* third = song.TrackAt(2);
    UIMenu thirdMenu;
    IdeaTrackPanel::FillSettingsMenu(&thirdMenu, third);
    choose(&secondMenu, "Paste Track Idea Settings");
    choose(&thirdMenu, "Paste Track Idea Settings");
    EXPECT_EQ(ChunkOf(*second), ChunkOf(*first));
    EXPECT_EQ(ChunkOf(*third), ChunkOf(*first));
    ASSERT_EQ(second->idea.possiblePhrases.CountItems(), 1);
    EXPECT_NE(second->idea.possiblePhrases.ItemAt(0), third->idea.possiblePhrases.ItemAt(0));
    EXPECT_EQ(second->idea.possiblePhrases.ItemAt(0)->track, second);

    // Saved under a name without the extension, loaded into a cleared track.
    answer = folder / "Bass";
    choose(menu, "Save Track Idea Settings...");
    EXPECT_TRUE(std::filesystem::exists(folder / "Bass.qvIDEA"));
    choose(&thirdMenu, "Clear Track Idea Settings");
    EXPECT_EQ(third->idea.possiblePhrases.CountItems(), 0);
    EXPECT_EQ(third->idea.rhythmPatterns.CountItems(), 0);
    EXPECT_EQ(third->idea.magnet, 0);
    EXPECT_EQ(ChunkOf(*third), untouched);
    answer = folder / "Bass.qvIDEA";
    choose(&thirdMenu, "Load Track Idea Settings...");
    EXPECT_EQ(ChunkOf(*third), ChunkOf(*first));
    EXPECT_EQ(titles, (std::vector<std::string>{"Save Track Idea Settings", "Load Track Idea Settings"}));

    // A file that holds no settings is refused and said to be.
    answer = folder.Write("notes.txt", "hello, not an idea");
    alerts.clear();
    choose(&thirdMenu, "Load Track Idea Settings...");
    EXPECT_EQ(alerts, std::vector<std::string>{IdeaSettingsFile::kNotLoaded});
    EXPECT_EQ(ChunkOf(*third), ChunkOf(*first));
    // A save that fails is said to fail.
    answer = folder / "no-such-folder/Bass";
    choose(menu, "Save Track Idea Settings...");
    EXPECT_EQ(alerts.back(), IdeaSettingsFile::kNotSaved);
}

} // namespace

namespace {

// A menu built for a track that has left the composition since (an undo, a delete from the track
// inspector) acts on nothing: neither on the freed track nor on the others.
TEST_F(IdeaSettingsFileTest, AMenuWhoseTrackIsGoneChangesNothing) {
    std::vector<std::string> alerts;
    context.alert = [&](const char* text) { alerts.emplace_back(text); };
    Track* kept = song.TrackAt(0);
    Fill(*kept);
    Track* leaving = song.TrackAt(1);
    UIMenu menu;
    IdeaTrackPanel::FillSettingsMenu(&menu, leaving);
    IdeaSettingsFile::Copy(*kept);
    const std::unique_ptr<Track> removed(song.RemoveTrackById(leaving->GetId()));
    ASSERT_EQ(removed.get(), leaving);
    const std::vector<uint8> before = ChunkOf(*kept);
    for (const char* label :
         {"Clear Track Idea Settings", "Copy Track Idea Settings", "Paste Track Idea Settings"}) {
        UIMenuItem* item = menu.FindItem(label);
        ASSERT_NE(item, nullptr) << label;
        item->GetCallback()(item);
    }
    EXPECT_EQ(ChunkOf(*kept), before);
    // The clipboard still holds what was copied last from a track that is there.
    Track* other = song.TrackAt(1);
    ASSERT_TRUE(IdeaSettingsFile::Paste(*other));
    EXPECT_EQ(ChunkOf(*other), before);
    EXPECT_TRUE(alerts.empty());
}

} // namespace
