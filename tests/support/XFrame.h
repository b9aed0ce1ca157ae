// Frames of top-level windows as the X server has them: the window that holds a window among the
// screen's own (the window manager's frame, title bar included; the window itself while no window
// manager frames it). Read through the X protocol on a connection of its own, so that it is what
// the user sees, not a toolkit's copy of it.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A connection to the X server of $DISPLAY, or of the display named (":N").
class XServer {
public:
    explicit XServer(const char* display = nullptr) : c_(xcb_connect(display, nullptr)) {}
    ~XServer() { xcb_disconnect(c_); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // The frame around the window; nothing when the server cannot tell.
    std::optional<QRect> frameOf(xcb_window_t window) const {
        if (xcb_connection_has_error(c_)) return std::nullopt;
        xcb_window_t w = window;
        // Up to the screen's own windows (a reparenting window manager nests a few windows deep).
        for (int depth = 0; depth < 16; ++depth) {
            xcb_query_tree_reply_t* t = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
            if (!t) return std::nullopt;
            const bool top = t->parent == t->root || t->parent == XCB_WINDOW_NONE;
            if (!top) w = t->parent;
            std::free(t);
            if (top) break;
        }
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
        if (!g) return std::nullopt;
        const QRect r(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
        std::free(g);
        return r;
    }

    // The window's own top-left corner on the screen (inside its frame); nothing when the server
    // cannot tell.
    std::optional<QPoint> originOf(xcb_window_t window) const {
        if (xcb_connection_has_error(c_)) return std::nullopt;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        xcb_translate_coordinates_reply_t* r =
            xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window, root, 0, 0), nullptr);
        if (!r) return std::nullopt;
        const QPoint p(r->dst_x, r->dst_y);
        std::free(r);
        return p;
    }

    // The name the window manager shows in the window's title bar (_NET_WM_VISIBLE_NAME, which it
    // sets once it has taken the window's title); nothing before that.
    std::optional<std::string> visibleNameOf(xcb_window_t window) const {
        if (xcb_connection_has_error(c_)) return std::nullopt;
        const xcb_atom_t name = atom("_NET_WM_VISIBLE_NAME");
        const xcb_atom_t utf8 = atom("UTF8_STRING");
        if (name == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return std::nullopt;
        xcb_get_property_reply_t* r = xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, name, utf8, 0, 4096), nullptr);
        std::optional<std::string> text;
        if (r && r->format == 8 && r->type == utf8)
            text = std::string(static_cast<const char*>(xcb_get_property_value(r)),
                               static_cast<std::size_t>(xcb_get_property_value_length(r)));
        std::free(r);
        return text;
    }

    // The frame of the largest window that the window manager lists (_NET_CLIENT_LIST) for the
    // process (_NET_WM_PID): a program's main window; nothing while it has none.
    std::optional<QRect> frameOfProcess(pid_t pid) const {
        const std::optional<xcb_window_t> w = windowOfProcess(pid);
        return w ? frameOf(*w) : std::nullopt;
    }

    // Asks the window manager to close the process's main window (the window of frameOfProcess),
    // as its close button in the title bar does: the window is sent the window manager's delete
    // request. False when the process has no such window.
    bool closeWindowOfProcess(pid_t pid) const {
        const std::optional<xcb_window_t> w = windowOfProcess(pid);
        if (!w) return false;
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = *w;
        e.type = atom("_NET_CLOSE_WINDOW");
        e.data.data32[0] = XCB_CURRENT_TIME;
        e.data.data32[1] = 2;  // asked by the user, through a pager or a task bar
        xcb_send_event(c_, 0, root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&e));
        // A round trip: the server has taken the request once it answers the next. A busy server
        // that finds a connection already closed when it looks at it drops the requests still
        // unread, and this one would be lost with the connection.
        xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
        const bool taken = r != nullptr;
        std::free(r);
        return taken;
    }

private:
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }
    // The largest window that the window manager lists for the process.
    std::optional<xcb_window_t> windowOfProcess(pid_t pid) const {
        if (xcb_connection_has_error(c_)) return std::nullopt;
        std::optional<xcb_window_t> best;
        int bestArea = -1;
        for (xcb_window_t w : cardinals(root(), atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
            const std::vector<std::uint32_t> owner = cardinals(w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
            if (owner.size() != 1 || owner[0] != static_cast<std::uint32_t>(pid)) continue;
            const std::optional<QRect> f = frameOf(w);
            if (f && f->width() * f->height() > bestArea) {
                best = w;
                bestArea = f->width() * f->height();
            }
        }
        return best;
    }
    xcb_atom_t atom(const char* name) const {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }
    // A property of 32-bit items (windows, cardinals).
    std::vector<std::uint32_t> cardinals(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) const {
        std::vector<std::uint32_t> out;
        if (property == XCB_ATOM_NONE) return out;
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, type, 0, 4096), nullptr);
        if (r && r->format == 32) {
            const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
            out.assign(v, v + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
        return out;
    }

    xcb_connection_t* c_;
};

// The frame around a top-level window of this program; nothing when the program is not on an X
// server (another platform).
inline std::optional<QRect> FrameOnXServer(const QWidget& window) {
    if (QGuiApplication::platformName() != "xcb") return std::nullopt;
    return XServer().frameOf(static_cast<xcb_window_t>(window.winId()));
}

}  // namespace testsupport
