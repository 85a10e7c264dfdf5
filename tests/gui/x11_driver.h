#pragma once
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

// Drives another process's windows on the test's X server the way an
// operator and a window manager would: real key presses through XTest, and
// WM_DELETE_WINDOW for a window's close box.
class X11Driver {
public:
    X11Driver() : m_display(XOpenDisplay(nullptr))
    {
        // Windows come and go while they are looked at: a request about one
        // that just went is not a reason to end the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~X11Driver()
    {
        if (m_display != nullptr) {
            XCloseDisplay(m_display);
        }
    }
    X11Driver(const X11Driver&) = delete;
    X11Driver& operator=(const X11Driver&) = delete;

    bool Connected() const { return m_display != nullptr; }

    // The viewable top-level window with exactly this title, or 0.
    Window FindWindow(const std::string& title)
    {
        return FirstTopLevel([&](Window window) {
            char* name = nullptr;
            bool matches = false;
            if (XFetchName(m_display, window, &name) != 0 && name != nullptr) {
                matches = title == name;
                XFree(name);
            }
            return matches;
        });
    }

    // The first viewable top-level window, whatever its title, or 0.
    Window AnyWindow()
    {
        return FirstTopLevel([](Window) { return true; });
    }

    Window WaitForWindow(const std::string& title, int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs; waited += 50) {
            if (Window window = FindWindow(title)) {
                return window;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    void Focus(Window window)
    {
        XRaiseWindow(m_display, window);
        XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
        XSync(m_display, False);
        Pause(200);
    }

    // Presses a key, with a modifier held when one is given.
    void Key(KeySym key, KeySym modifier = NoSymbol)
    {
        if (modifier != NoSymbol) {
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, modifier), True, 0);
        }
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, key), True, 0);
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, key), False, 0);
        if (modifier != NoSymbol) {
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, modifier), False, 0);
        }
        XSync(m_display, False);
        Pause(150);
    }

    // What a window manager sends when the close box is clicked or Alt+F4 pressed.
    void RequestClose(Window window)
    {
        XEvent event;
        std::memset(&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XSync(m_display, False);
    }

    // What a window shows now, read back from the X server with whatever
    // libVLC draws into it: share of lit pixels and mean red and blue.
    struct Picture {
        double lit = 0;
        double red = 0;
        double green = 0;
        double blue = 0;
        unsigned long checksum = 0; // changes when the picture moves
    };
    Picture Grab(Window window)
    {
        Picture picture;
        XWindowAttributes attributes;
        if (XGetWindowAttributes(m_display, window, &attributes) == 0) {
            return picture;
        }
        XImage* image = XGetImage(m_display, window, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return picture;
        }
        double count = 0;
        for (int y = 0; y < image->height; y += 2) {
            for (int x = 0; x < image->width; x += 2) {
                const unsigned long pixel = XGetPixel(image, x, y);
                const double red = static_cast<double>((pixel >> 16) & 0xFF);
                const double green = static_cast<double>((pixel >> 8) & 0xFF);
                const double blue = static_cast<double>(pixel & 0xFF);
                picture.lit += red + green + blue > 60 ? 1 : 0;
                picture.red += red;
                picture.green += green;
                picture.blue += blue;
                picture.checksum = picture.checksum * 31 + pixel;
                count += 1;
            }
        }
        XDestroyImage(image);
        if (count > 0) {
            picture.lit /= count;
            picture.red /= count;
            picture.green /= count;
            picture.blue /= count;
        }
        return picture;
    }

    // The pixel in the middle of a window (0xRRGGBB); 0 when it cannot be read.
    unsigned long MiddlePixel(Window window)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(m_display, window, &attributes) == 0) {
            return 0;
        }
        XImage* image = XGetImage(m_display, window, attributes.width / 2, attributes.height / 2, 1, 1, AllPlanes,
                                  ZPixmap);
        if (image == nullptr) {
            return 0;
        }
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    // The first viewable child of the root window that the test accepts.
    template <typename Accept>
    Window FirstTopLevel(Accept accept)
    {
        Window root = DefaultRootWindow(m_display);
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(m_display, root, &root, &parent, &children, &count) != 0) {
            for (unsigned int i = 0; i < count && found == 0; ++i) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(m_display, children[i], &attributes) != 0 &&
                    attributes.map_state == IsViewable && accept(children[i])) {
                    found = children[i];
                }
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    }

private:
    Display* m_display;
};
