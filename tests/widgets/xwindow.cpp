// What the shell tests need of the X server beyond xdotool: a window's type, and closing a
// window the way a window manager does when the user clicks its close button.
//
//   xwindow type <window>     prints the window's _NET_WM_WINDOW_TYPE, e.g. _NET_WM_WINDOW_TYPE_DIALOG
//   xwindow delete <window>   sends the WM_DELETE_WINDOW message of the WM_PROTOCOLS the window
//                             takes part in; fails when the window does not take part in it
//
// xdotool's windowclose destroys the window and windowkill disconnects its client; neither lets
// the program run its own close handling.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: xwindow type|delete <window>\n");
    return 2;
}

// Every X error ends the helper with a message instead of the default handler's abort.
int onError(Display *display, XErrorEvent *error)
{
    char text[256];
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "xwindow: %s\n", text);
    std::exit(1);
}

int printType(Display *display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    const Atom property = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    if (XGetWindowProperty(display, window, property, 0, 16, False, XA_ATOM, &type, &format, &count, &after, &data)
            != Success
        || type != XA_ATOM || count == 0) {
        if (data)
            XFree(data);
        std::printf("none\n");
        return 0;
    }
    // The first type is the one the window prefers; the others are fallbacks.
    char *name = XGetAtomName(display, reinterpret_cast<Atom *>(data)[0]);
    std::printf("%s\n", name);
    XFree(name);
    XFree(data);
    return 0;
}

int sendDelete(Display *display, Window window)
{
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Atom *taken = nullptr;
    int count = 0;
    bool takesDelete = false;
    if (XGetWMProtocols(display, window, &taken, &count)) {
        for (int i = 0; i < count; ++i)
            takesDelete = takesDelete || taken[i] == deleteWindow;
        XFree(taken);
    }
    if (!takesDelete) {
        std::fprintf(stderr, "xwindow: window 0x%lx does not take WM_DELETE_WINDOW\n", window);
        return 1;
    }

    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return usage();
    char *end = nullptr;
    const Window window = std::strtoul(argv[2], &end, 0);
    if (*end != '\0' || window == 0)
        return usage();
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xwindow: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(onError);
    int result = 0;
    if (std::strcmp(argv[1], "type") == 0)
        result = printType(display, window);
    else if (std::strcmp(argv[1], "delete") == 0)
        result = sendDelete(display, window);
    else
        result = usage();
    XCloseDisplay(display);
    return result;
}
