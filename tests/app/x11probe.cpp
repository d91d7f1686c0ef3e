#include "x11probe.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> Own(Reply* reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

} // namespace

X11Probe::X11Probe(const std::string& display) : m_pConnection(xcb_connect(display.c_str(), nullptr))
{
    if (xcb_connection_has_error(m_pConnection) == 0)
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_pConnection)).data->root;
}

X11Probe::~X11Probe()
{
    xcb_disconnect(m_pConnection);
}

xcb_atom_t X11Probe::Atom(const char* name)
{
    auto reply = Own(xcb_intern_atom_reply(
        m_pConnection, xcb_intern_atom(m_pConnection, 0, uint16_t(strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::vector<uint32_t> X11Probe::Cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    auto reply = Own(xcb_get_property_reply(
        m_pConnection, xcb_get_property(m_pConnection, 0, window, property, type, 0, 4096), nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

std::string X11Probe::Utf8Property(xcb_window_t window, const char* name)
{
    auto reply = Own(xcb_get_property_reply(
        m_pConnection, xcb_get_property(m_pConnection, 0, window, Atom(name), Atom("UTF8_STRING"), 0, 4096), nullptr));
    if (!reply)
        return std::string();
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       size_t(xcb_get_property_value_length(reply.get())));
}

bool X11Probe::WindowManagerRuns()
{
    return m_root != 0 && !Cardinals(m_root, Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).empty();
}

std::vector<xcb_window_t> X11Probe::Stacking()
{
    const std::vector<xcb_window_t> stacking = Cardinals(m_root, Atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    return stacking.empty() ? ServerStacking() : stacking;
}

std::vector<xcb_window_t> X11Probe::ServerStacking()
{
    const std::vector<xcb_window_t> clients = Cardinals(m_root, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    std::vector<xcb_window_t> stacking;
    for (xcb_window_t frame : Children(m_root)) {
        for (xcb_window_t client : clients)
            if (client == frame || IsAncestor(frame, client))
                stacking.push_back(client);
    }
    return stacking;
}

bool X11Probe::IsAncestor(xcb_window_t ancestor, xcb_window_t window)
{
    while (window != 0 && window != m_root) {
        auto tree = Own(xcb_query_tree_reply(m_pConnection, xcb_query_tree(m_pConnection, window), nullptr));
        window = tree ? tree->parent : 0;
        if (window == ancestor)
            return true;
    }
    return false;
}

bool X11Probe::Viewable(xcb_window_t window)
{
    auto reply = Own(xcb_get_window_attributes_reply(m_pConnection, xcb_get_window_attributes(m_pConnection, window),
                                                     nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool X11Probe::Size(xcb_window_t window, int& width, int& height)
{
    auto reply = Own(xcb_get_geometry_reply(m_pConnection, xcb_get_geometry(m_pConnection, window), nullptr));
    if (!reply)
        return false;
    width = reply->width;
    height = reply->height;
    return true;
}

xcb_window_t X11Probe::FocusedClient()
{
    auto focus = Own(xcb_get_input_focus_reply(m_pConnection, xcb_get_input_focus(m_pConnection), nullptr));
    const xcb_window_t focused = focus ? focus->focus : 0;
    for (xcb_window_t client : Cardinals(m_root, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW))
        if (client == focused || IsAncestor(client, focused))
            return client;
    return 0;
}

bool X11Probe::OwnedBy(xcb_window_t window, pid_t pid)
{
    const std::vector<uint32_t> owner = Cardinals(window, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    return !owner.empty() && pid_t(owner.front()) == pid;
}

std::vector<xcb_window_t> X11Probe::Children(xcb_window_t window)
{
    auto tree = Own(xcb_query_tree_reply(m_pConnection, xcb_query_tree(m_pConnection, window), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

template <typename Match>
xcb_window_t X11Probe::FindClient(pid_t pid, Match match)
{
    for (xcb_window_t window : Cardinals(m_root, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
        if (OwnedBy(window, pid) && Viewable(window) && match(window))
            return window;
    }
    return 0;
}

bool X11Probe::XEmbedTrayRuns()
{
    auto reply = Own(xcb_get_selection_owner_reply(
        m_pConnection, xcb_get_selection_owner(m_pConnection, Atom("_NET_SYSTEM_TRAY_S0")), nullptr));
    return reply && reply->owner != XCB_NONE;
}

std::vector<xcb_window_t> X11Probe::EmbeddedWindowsOf(pid_t pid)
{
    std::vector<xcb_window_t> embedded;
    std::vector<xcb_window_t> holders = Children(m_root);
    while (!holders.empty()) {
        const xcb_window_t holder = holders.back();
        holders.pop_back();
        for (xcb_window_t child : Children(holder)) {
            if (OwnedBy(child, pid))
                embedded.push_back(child);
            holders.push_back(child);
        }
    }
    return embedded;
}

xcb_window_t X11Probe::ClientOf(pid_t pid, const std::string& title)
{
    return FindClient(pid, [&](xcb_window_t window) { return Utf8Property(window, "_NET_WM_NAME") == title; });
}

xcb_window_t X11Probe::ClientOfSize(pid_t pid, int width, int height)
{
    return FindClient(pid, [&](xcb_window_t window) {
        int w = 0;
        int h = 0;
        return Size(window, w, h) && w == width && h == height;
    });
}

void X11Probe::Close(xcb_window_t window)
{
    xcb_client_message_event_t event;
    memset(&event, 0, sizeof(event));
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom("_NET_CLOSE_WINDOW");
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = 2;  // a pager or the user's tool
    xcb_send_event(m_pConnection, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(m_pConnection);
}
