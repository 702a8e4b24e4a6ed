// Link views in a headless window, by injected pointer input: what a click does (callback before message
// before address; '@' opens a mail), nothing before the pointer has entered, the hover colour, and a
// text set again that changes nothing; the mail address built for the opener.
#include "Duolith/Widgets/UILinkView.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Platform/ModalScript.h"
#include "Platform/OpenUrl.h"
#include "support/ModalScriptScope.h"
#include "support/ReceivedMessages.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

constexpr uint32 kLinkCode = FourCC("lnkM");

// Counts the draws before passing them on to the real view. The counter is atomic because a draw
// may come from another thread than the one reading it.
class CountingLink : public UILinkView {
public:
    using UILinkView::UILinkView;
    void Draw(CxBufferWindow& target, CxRect area) override {
        ++draws;
        UILinkView::Draw(target, area);
    }
    std::atomic<int32> draws{0};
};

struct LinkWindow {
    LinkWindow() {
        // The record of received messages is one shared instance, so what an earlier case left
        // there would be counted in this one.
        ReceivedMessages::Instance().Clear();
        target.handler = &ReceivedMessages::Handle;
    }
    // Returns the type it was given, so a test can reach the members of its own subclass. The move
    // is made under the view lock, and the update follows once the lock is released.
    template <typename Link> Link* Place(Link* link) {
        link->SetTarget(&target);
        w.Add(link);
        w.window->LockViews();
        link->MoveTo(CxPoint(10, 10), true);
        w.window->UnlockViews();
        w.window->UpdateNow();
        return link;
    }
    // Over the link, then a click there; both wait until the window has handled them.
    void Enter(UILinkView* link) {
        const CxRect frame = link->Frame();
        // The frame is used as window coordinates: a link placed at (10, 10) is aimed at (12, 12),
        // two pixels inside its corner.
        w.native->InjectMotion(int32(frame.left) + 2, int32(frame.top) + 2, 0);
        ASSERT_TRUE(w.Settle());
        // A failed ASSERT leaves only this helper; the calling test goes on, so its later checks
        // may fail as well.
        ASSERT_TRUE(WaitUntil([&] { return link->IsHovered(); }));
    }
    // Injects no motion of its own, which lets a test press a link that the pointer has not
    // entered yet.
    void Click(UILinkView* link) {
        const CxRect frame = link->Frame();
        w.native->InjectButton(int32(frame.left) + 2, int32(frame.top) + 2, 1, true, 0);
        w.native->InjectButton(int32(frame.left) + 2, int32(frame.top) + 2, 1, false, 0);
        ASSERT_TRUE(w.Settle());
    }
    std::vector<std::string> Opened() {
        std::vector<std::string> urls;
        for (const ModalRecord& record : ModalScript::Records())
            if (record.kind == ModalKind::kUrl && !record.texts.empty())
                urls.push_back(record.texts[0]);
        return urls;
    }

    // Declared before the window and therefore destroyed after it, so the links' message target
    // outlives the window that holds them.
    Context target{"links"};
    TestWindow w{300, 80};
};

} // namespace

TEST(UILinkView, AClickTakesTheFirstOfCallbackMessageAndAddress) {
    ModalScriptScope script;
    CxMessage message(kLinkCode);
    const struct {
        const char* text;
        const char* address;
        bool callback;
        bool withMessage;
        // The last three fields are the expected results. In each row exactly one of them is not
        // empty or zero, since a click takes a single action.
        std::vector<std::string> opened;
        size_t posted;
        int32 called;
    } cases[] = {
        {"Both", nullptr, true, true, {}, 0, 1},
        {"Message", nullptr, false, true, {}, 1, 0},
        {"Home", "https://example.org/", false, false, {"https://example.org/"}, 0, 0},
        {"https://example.org/own", nullptr, false, false, {"https://example.org/own"}, 0, 0},
        {"Write to us", "help@example.org", false, false, {"mailto:help@example.org?subject=&body="}, 0, 0},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.text);
        // Opened() reads all the records there are, so those of the previous case have to go
        // first.
        ModalScript::Reset();
        ReceivedMessages::Instance().Clear();
        LinkWindow links;
        UILinkView* link = each.withMessage
                               ? new UILinkView(each.text, &message, nullptr, UITextView::kNormalText)
                               : new UILinkView(each.text, each.address, nullptr, UITextView::kNormalText,
                                                UITextView::kDefaultHoverColor, true);
        int32 called = 0;
        if (each.callback)
            link->SetCallback([&called](UILinkView*) { ++called; });
        links.Place(link);

        // Before the pointer has come over it, a press does nothing.
        links.Click(link);
        EXPECT_EQ(ReceivedMessages::Instance().Count(), 0u);
        EXPECT_EQ(called, 0);
        EXPECT_TRUE(links.Opened().empty());

        links.Enter(link);
        links.Click(link);
        // With nothing expected this holds at once. The settling after it gives an unwanted
        // message time to arrive, and the exact comparison then catches it.
        EXPECT_TRUE(WaitUntil([&] { return ReceivedMessages::Instance().Count() >= each.posted; }));
        EXPECT_TRUE(links.w.Settle());
        EXPECT_EQ(ReceivedMessages::Instance().Count(), each.posted);
        EXPECT_EQ(called, each.called);
        EXPECT_EQ(links.Opened(), each.opened);
        // The message clears the hover; the next move shows it again.
        if (each.posted > 0) {
            EXPECT_FALSE(link->IsHovered());
        }
    }
}

TEST(UILinkView, TheSameTextAgainNeitherResizesNorRedraws) {
    LinkWindow links;
    auto* link = links.Place(new CountingLink(CxString("Quick Start"), nullptr, UITextView::kNormalText,
                                              UITextView::kDefaultHoverColor));
    // The draws caused by placing the link must be over before the count is taken, or a late one
    // would look like an effect of SetText.
    ASSERT_TRUE(links.w.Settle());
    const float width = link->Frame().Width();
    const int32 draws = link->draws;
    link->SetText("Quick Start", true);
    // Would draw whatever the call had invalidated, so an unchanged count means that nothing was.
    links.w.window->UpdateNow();
    EXPECT_EQ(link->draws, draws);
    EXPECT_FALSE(links.w.window->RelayoutPending());
    EXPECT_FLOAT_EQ(link->Frame().Width(), width);
    // The counterpart: a different text does raise the count, so the check above cannot pass
    // merely because draws go uncounted.
    link->SetText("A longer text", true);
    links.w.window->UpdateNow();
    EXPECT_GT(link->draws, draws);
}

TEST(UILinkView, MailAddressesAreEncodedAndCutAtACharacterBoundary) {
    // '&' and '=' separate the fields of the query, so inside the texts they must be encoded to
    // stay part of them.
    EXPECT_EQ(MailToUrl("a@b.org", "Hi & bye", "line 1\nline=2"),
              "mailto:a@b.org?subject=Hi%20%26%20bye&body=line%201%0Aline%3D2");
    // Null texts give empty fields; both names stay in the address.
    EXPECT_EQ(MailToUrl("a@b.org", nullptr, nullptr), "mailto:a@b.org?subject=&body=");
    // 2020 characters at most, never half of "%XX" nor half of an encoded UTF-8 character.
    for (const std::string& filler :
         {std::string(3000, 'x'), std::string(1000, ' '), std::string("\xC3\xA9")}) {
        std::string body;
        while (body.size() < 3000)
            body += filler;
        // Each added 'y' moves the cut by one byte against the body. An encoded two-byte character
        // takes six, as in "%C3%A9", so six shifts try every place within it.
        for (size_t shift = 0; shift < 6; ++shift) {
            const std::string url = MailToUrl("a@b.org", std::string(shift, 'y').c_str(), body.c_str());
            EXPECT_LE(url.size(), 2020u);
            // Stepping back to a character boundary gives up at most five of those six bytes,
            // which keeps the length above this bound.
            EXPECT_GE(url.size(), 2014u);
            const size_t percent = url.rfind('%');
            if (percent != std::string::npos) {
                // The last '%' needs two digits after it: in an address of 2020 characters it may
                // stand at 2017 but not at 2018.
                EXPECT_LE(percent + 3, url.size()) << url.substr(url.size() - 8);
            }
            if (filler[0] == '\xC3' && url.size() >= 6) {
                // The last six characters must be one whole "%C3%A9". A cut after "%C3" would put
                // the "%A9" of the character before at this place.
                EXPECT_EQ(url.compare(url.size() - 6, 3, "%C3"), 0) << url.substr(url.size() - 8);
            }
        }
    }
}
