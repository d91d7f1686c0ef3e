// The agent's windows on a real desktop under one window manager (WINDOW_MANAGER; one
// program per manager), with another application's window holding the focus as the
// browser does when a page asks: every window the agent shows on request must come on
// top of the stacking, hold the input focus and take the keys the user types next,
// without a click, the first time and again after the user has clicked back into the
// other window.
#include <gtest/gtest.h>

#include <functional>

#include "desktopagent.h"
#include "desktopsession.h"
#include "plugintestclient.h"
#include "workpaths.h"
#include "x11probe.h"

namespace {

// What the user may wait for a window asked for.
constexpr int kPresentMs = PRESENT_MS;
constexpr int kStartMs = 15000;

// The desktop, its window manager and the other application, shared by the cases.
struct SharedDesktop {
    DesktopSession session;
    ChildProcess holder;
    std::unique_ptr<X11Probe> probe;
    xcb_window_t holderWindow = 0;

    SharedDesktop()
    {
        if (!session.Start(WINDOW_MANAGER) ||
            !session.Launch(holder, FOCUS_HOLDER, {}, session.Folder() + "/holder.txt", {"QT_QPA_PLATFORM=xcb"}))
            return;
        probe = std::make_unique<X11Probe>(session.Display());
        WaitUntil([&] { return (holderWindow = probe->ClientOf(holder.Pid(), "Focus holder")) != 0; }, kStartMs);
    }
    std::string HolderOutput() const { return ReadFileText(session.Folder() + "/holder.txt"); }
};

SharedDesktop& Desktop()
{
    static SharedDesktop desktop;
    return desktop;
}

class WindowsFront : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(Desktop().holderWindow, 0u) << WINDOW_MANAGER << " or the other application did not start";
    }

    void StartAgent(const std::vector<ZemkoTestDevice>& scanners)
    {
        m_agent = std::make_unique<DesktopAgent>(Desktop().session, scanners);
        ASSERT_TRUE(m_agent->Start());
        ASSERT_TRUE(m_client.Connect(WorkPaths::Defaults().socket, kStartMs)) << m_agent->Output();
        ASSERT_EQ(m_client.ServerPid(), m_agent->Pid());
        // As in a running session, the user's last click in the other application is newer
        // than anything the agent has seen of the X server.
        ClickIntoTheOtherApplication();
    }

    // The user clicks into the other application's window, which then holds the focus.
    void ClickIntoTheOtherApplication()
    {
        const std::string holder = std::to_string(Desktop().holderWindow);
        ASSERT_TRUE(Xdotool({"mousemove", "--window", holder, "20", "20", "click", "1"}));
        ASSERT_TRUE(WaitUntil([] { return Desktop().probe->FocusedClient() == Desktop().holderWindow; }, kPresentMs))
            << "the other application did not take the focus";
    }

    // The agent's window that `find` names comes on top with the focus in time; 0 when not.
    xcb_window_t ExpectPresented(const std::function<xcb_window_t()>& find, const std::string& what)
    {
        xcb_window_t window = 0;
        const bool presented = WaitUntil([&] {
            X11Probe& probe = *Desktop().probe;
            window = find();
            const std::vector<xcb_window_t> stacking = probe.Stacking();
            return window != 0 && !stacking.empty() && stacking.back() == window && probe.FocusedClient() == window;
        }, kPresentMs);
        EXPECT_TRUE(presented) << what << " under " << WINDOW_MANAGER << ": found " << (window != 0) << ", on top "
                               << (window != 0 && Desktop().probe->Stacking().back() == window) << ", focused "
                               << (window != 0 && Desktop().probe->FocusedClient() == window);
        return presented ? window : 0;
    }

    // Keys typed now reach the window that has the focus; none reaches the other application.
    void TypeWithoutAClick(const std::vector<std::string>& keys)
    {
        const std::string before = Desktop().HolderOutput();
        std::vector<std::string> args = {"key", "--delay", "30"};
        args.insert(args.end(), keys.begin(), keys.end());
        ASSERT_TRUE(Xdotool(args));
        EXPECT_EQ(Desktop().HolderOutput(), before) << "keys went to the other application";
    }

    xcb_window_t Titled(const std::string& title) { return Desktop().probe->ClientOf(m_agent->Pid(), title); }

    // The chosen scanner's answer to the page, once the user has pressed the window's button.
    void ExpectChoice(const std::wstring& model)
    {
        IpcResponse response;
        ASSERT_TRUE(m_client.Receive(response, kPresentMs)) << "no choice reached the page";
        EXPECT_EQ(response.nCmd, Wire(Command::SelectScanner));
        EXPECT_EQ(DescriptionOf(response), model);
    }

    static bool Xdotool(const std::vector<std::string>& args)
    {
        ChildProcess xdotool;
        const DesktopSession& session = Desktop().session;
        return session.Launch(xdotool, "/usr/bin/xdotool", args, session.Folder() + "/xdotool.txt") && xdotool.Wait(5000) && xdotool.Exited() && xdotool.ExitCode() == 0;
    }

    std::unique_ptr<DesktopAgent> m_agent;
    PluginTestClient m_client;
};

const ZemkoTestDevice kFlatbed{"flat", {"model Flat One"}};

TEST_F(WindowsFront, WaitDialogThenTheSelectionWindowAndAgain)
{
    // No listing yet and a slow one under way: the page's request waits in the dialog.
    StartAgent({{"flat", {"model Flat One", "listing-delay 3000"}}});
    ASSERT_TRUE(m_client.Send(MakeRequest(Wire(Command::SelectScanner))));
    const xcb_window_t wait =
        ExpectPresented([&] { return Desktop().probe->ClientOfSize(m_agent->Pid(), 358, 79); }, "the wait dialog");
    ASSERT_NE(wait, 0u);
    TypeWithoutAClick({"w"});
    ASSERT_TRUE(WaitUntil([&] { return !Desktop().probe->Viewable(wait); }, kStartMs)) << "the listing did not end";

    ASSERT_NE(ExpectPresented([&] { return Titled("Выбор сканера"); }, "the selection window after the wait"), 0u);

    // The user goes back to the browser without choosing, and the page asks again.
    ClickIntoTheOtherApplication();
    ASSERT_TRUE(m_client.Send(MakeRequest(Wire(Command::SelectScanner))));
    ASSERT_NE(ExpectPresented([&] { return Titled("Выбор сканера"); }, "the open selection window asked again"), 0u);
    TypeWithoutAClick({"Tab", "space"});
    ExpectChoice(L"Flat One");

    // Chosen and closed; later the page asks once more.
    ClickIntoTheOtherApplication();
    ASSERT_TRUE(m_client.Send(MakeRequest(Wire(Command::SelectScanner))));
    ASSERT_NE(ExpectPresented([&] { return Titled("Выбор сканера"); }, "the selection window asked again"), 0u);
    TypeWithoutAClick({"Tab", "space"});
    ExpectChoice(L"Flat One");
}

TEST_F(WindowsFront, ScanWindowAndAgainAfterItWasClosed)
{
    StartAgent({kFlatbed});
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("request " + std::to_string(round));
        ASSERT_TRUE(m_client.Send(MakeScanRequest(round, "key", 7, 1)));
        const xcb_window_t scan = ExpectPresented([&] { return Titled("Сканирование"); }, "the scan window");
        ASSERT_NE(scan, 0u);
        TypeWithoutAClick({"k"});
        Desktop().probe->Close(scan);
        ASSERT_TRUE(WaitUntil([&] { return !Desktop().probe->Viewable(scan); }, kPresentMs));
        ClickIntoTheOtherApplication();
    }
}

// The desktop menu starts the agent again: the running one shows its About window,
// which offers Exit, and the second start ends.
TEST_F(WindowsFront, AboutFromASecondStartAndAgain)
{
    StartAgent({kFlatbed});
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("start " + std::to_string(round + 1));
        ChildProcess second;
        ASSERT_TRUE(m_agent->StartAgain(second));
        const xcb_window_t about = ExpectPresented([&] { return Titled("О программе"); }, "the About window");
        ASSERT_NE(about, 0u);
        ASSERT_TRUE(second.Wait(kStartMs));
        EXPECT_EQ(second.ExitCode(), 0);
        // The focus is on its Close button: space closes the window.
        EXPECT_EQ(Desktop().probe->ClientOfSize(m_agent->Pid(), 231, 344), about) << "no Exit button offered";
        TypeWithoutAClick({"space"});
        EXPECT_TRUE(WaitUntil([&] { return !Desktop().probe->Viewable(about); }, kPresentMs))
            << "the key did not reach the About window";
        ClickIntoTheOtherApplication();
    }
    EXPECT_TRUE(m_agent->Running());
}

} // namespace
