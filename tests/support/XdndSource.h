#pragma once
// A drag source of the test's own on an X server: another program's window speaking the drag-and-drop
// protocol (version 5) to a target window, answering its request for the selection with a URI list and
// keeping the client messages the target sends back.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

// A drag-and-drop client message from one window to another: the sender first, then four values.
inline void SendXdndMessage(Display* display, Window from, Window to, Atom type, const long (&values)[4]) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = to;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(from);
    for (int i = 0; i < 4; ++i)
        event.xclient.data.l[i + 1] = values[i];
    XSendEvent(display, to, False, NoEventMask, &event);
    XFlush(display);
}

class XdndSource {
public:
    enum AtomIndex {
        kEnter,
        kPosition,
        kStatus,
        kDrop,
        kFinished,
        kSelection,
        kUriList,
        kActionCopy,
        kAware,
        kLeave
    };

    explicit XdndSource(const std::string& name) : display(XOpenDisplay(name.c_str())) {
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        for (const char* atom :
             {"XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop", "XdndFinished", "XdndSelection",
              "text/uri-list", "XdndActionCopy", "XdndAware", "XdndLeave"})
            atoms.push_back(XInternAtom(display, atom, False));
    }
    ~XdndSource() {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    XdndSource(const XdndSource&) = delete;
    XdndSource& operator=(const XdndSource&) = delete;

    Atom A(int i) const { return atoms[size_t(i)]; }
    // The version the target window announces in its XdndAware property, 0 without one.
    unsigned long TargetVersion(Window target) const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        unsigned long version = 0;
        if (XGetWindowProperty(display, target, A(kAware), 0, 1, False, XA_ATOM, &type, &format, &count,
                               &after, &data) == Success &&
            data != nullptr) {
            if (count == 1)
                version = *reinterpret_cast<unsigned long*>(data);
            XFree(data);
        }
        return version;
    }
    void Send(Window target, Atom type, long l1, long l2, long l3, long l4) {
        SendXdndMessage(display, window, target, type, {l1, l2, l3, l4});
    }
    // Takes the selection the drop is read from.
    void OwnSelection() { XSetSelectionOwner(display, A(kSelection), window, CurrentTime); }
    // Offers one type (the URI list unless told otherwise) to the target.
    void Enter(Window target, Atom type = 0) {
        Send(target, A(kEnter), 5L << 24, long(type ? type : A(kUriList)), 0, 0);
    }
    // The pointer over the target at its own coordinates, asking for a copy.
    void Position(Window target, int x, int y) {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display, target, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
        Send(target, A(kPosition), 0, (long(rootX) << 16) | long(rootY), CurrentTime, long(A(kActionCopy)));
    }
    void Drop(Window target) { Send(target, A(kDrop), 0, CurrentTime, 0, 0); }
    void Leave(Window target) { Send(target, A(kLeave), 0, 0, 0, 0); }
    // Answers a request for the selection with the list; returns the client messages received.
    std::vector<XClientMessageEvent> Pump(const std::string& list) {
        std::vector<XClientMessageEvent> messages;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage) {
                messages.push_back(event.xclient);
            } else if (event.type == SelectionRequest) {
                const XSelectionRequestEvent& r = event.xselectionrequest;
                XChangeProperty(display, r.requestor, r.property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
                XEvent notify{};
                notify.xselection.type = SelectionNotify;
                notify.xselection.requestor = r.requestor;
                notify.xselection.selection = r.selection;
                notify.xselection.target = r.target;
                notify.xselection.property = r.property;
                notify.xselection.time = r.time;
                XSendEvent(display, r.requestor, False, NoEventMask, &notify);
                XFlush(display);
            }
        }
        return messages;
    }

    Display* display = nullptr;
    Window window = 0;
    std::vector<Atom> atoms;
};
