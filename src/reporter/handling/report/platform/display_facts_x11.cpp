// The screen and the active windows from the X display named by DISPLAY. libX11 is loaded
// when needed, so that programs without a display (and the reporter library itself) do not
// depend on it; without it, or without a display, the values stay empty.

#include <cstdio>
#include <cstdlib>

#include "reporter/base/platform/loaded_library.h"
#include "reporter/handling/report/system_facts.h"

namespace rudevudid::capture {
namespace {

// The few Xlib types and calls used here, as the library's ABI defines them.
using Display = struct XDisplay;
using Window = unsigned long;
using Atom = unsigned long;
// Matches Xlib's XClassHint layout so XGetClassHint can fill it; Xlib allocates both strings and
// they are released with XFree.
struct XClassHint {
    char* res_name;
    char* res_class;
};
using ErrorHandler = int (*)(Display*, void*);

// The library and the Xlib functions bound from it. The pointers are valid only while library
// stays loaded, so an Xlib must outlive every call made through it.
struct Xlib {
    LoadedLibrary library;
    Display* (*OpenDisplay)(const char*);
    int (*CloseDisplay)(Display*);
    int (*DefaultScreen)(Display*);
    int (*DisplayWidth)(Display*, int);
    int (*DisplayHeight)(Display*, int);
    int (*DisplayHeightMM)(Display*, int);
    int (*DefaultDepth)(Display*, int);
    Window (*DefaultRootWindow)(Display*);
    Atom (*InternAtom)(Display*, const char*, int);
    int (*GetWindowProperty)(Display*, Window, Atom, long, long, int, Atom, Atom*, int*,
                             unsigned long*, unsigned long*, unsigned char**);
    int (*GetClassHint)(Display*, Window, XClassHint*);
    int (*GetInputFocus)(Display*, Window*, int*);
    int (*Free)(void*);
    ErrorHandler (*SetErrorHandler)(ErrorHandler);

    // Binds each symbol in turn and stops at the first one missing; on false none of the pointers
    // may be used.
    bool Load() {
        library = LoadedLibrary::Load("libX11.so.6");
        return library && library.Bind(OpenDisplay, "XOpenDisplay") &&
               library.Bind(CloseDisplay, "XCloseDisplay") &&
               library.Bind(DefaultScreen, "XDefaultScreen") &&
               library.Bind(DisplayWidth, "XDisplayWidth") &&
               library.Bind(DisplayHeight, "XDisplayHeight") &&
               library.Bind(DisplayHeightMM, "XDisplayHeightMM") &&
               library.Bind(DefaultDepth, "XDefaultDepth") &&
               library.Bind(DefaultRootWindow, "XDefaultRootWindow") &&
               library.Bind(InternAtom, "XInternAtom") &&
               library.Bind(GetWindowProperty, "XGetWindowProperty") &&
               library.Bind(GetClassHint, "XGetClassHint") &&
               library.Bind(GetInputFocus, "XGetInputFocus") && library.Bind(Free, "XFree") &&
               library.Bind(SetErrorHandler, "XSetErrorHandler");
    }
};

// A window that has gone away must not end the program through Xlib's default error handler.
int IgnoreError(Display*, void*) {
    return 0;
}

// A text property of a window (UTF8_STRING or STRING), every run of control characters made
// one blank.
std::string WindowText(Xlib& x, Display* display, Window window, const char* property) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string text;
    // Reads up to 1024 32-bit units from offset 0 without deleting the property, and accepts any
    // type; only 8-bit data becomes text.
    if (x.GetWindowProperty(display, window, x.InternAtom(display, property, 0), 0, 1024, 0,
                            0 /* AnyPropertyType */, &type, &format, &items, &remaining,
                            &data) == 0 &&
        data != nullptr) {
        if (format == 8) {
            bool inControls = false;
            for (unsigned long i = 0; i < items; ++i) {
                const auto c = static_cast<unsigned char>(data[i]);
                // Bytes below 32 are control characters, and a run of them becomes a single blank:
                // "a\n\nb" becomes "a b".
                if (c < 32) {
                    if (!inControls) {
                        text.push_back(' ');
                    }
                    inControls = true;
                } else {
                    text.push_back(static_cast<char>(c));
                    inControls = false;
                }
            }
        }
        // Xlib allocated data whatever its format, so it is freed even when nothing was copied.
        x.Free(data);
    }
    return text;
}

std::string WindowClass(Xlib& x, Display* display, Window window) {
    XClassHint hint{};
    std::string text;
    // Window 0 is None. XGetClassHint returns nonzero on success and hands out both strings, and
    // each one present is freed here.
    if (window != 0 && x.GetClassHint(display, window, &hint) != 0) {
        if (hint.res_class != nullptr) {
            text = hint.res_class;
            x.Free(hint.res_class);
        }
        if (hint.res_name != nullptr) {
            x.Free(hint.res_name);
        }
    }
    return text;
}

// Reads _NET_ACTIVE_WINDOW from the root window. Returns 0 when the property is absent or does not
// hold exactly one 32-bit window.
Window ActiveWindow(Xlib& x, Display* display) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    Window window = 0;
    if (x.GetWindowProperty(display, x.DefaultRootWindow(display),
                            x.InternAtom(display, "_NET_ACTIVE_WINDOW", 0), 0, 1, 0,
                            33 /* XA_WINDOW */, &type, &format, &items, &remaining, &data) == 0 &&
        data != nullptr) {
        if (items == 1 && format == 32) {
            window = *reinterpret_cast<Window*>(data);
        }
        x.Free(data);
    }
    return window;
}

std::string Title(Xlib& x, Display* display, Window window) {
    std::string title = WindowText(x, display, window, "_NET_WM_NAME");
    // The UTF-8 _NET_WM_NAME is preferred; the older WM_NAME is used when it is missing or empty.
    return title.empty() ? WindowText(x, display, window, "WM_NAME") : title;
}

}  // namespace

void GatherDisplayFacts(GeneralFacts& facts) {
    const char* name = std::getenv("DISPLAY");
    // Without DISPLAY there is no server to ask, so libX11 is not even loaded.
    if (name == nullptr || name[0] == '\0') {
        return;
    }
    Xlib x;
    if (!x.Load()) {
        return;
    }
    Display* display = x.OpenDisplay(name);
    if (display == nullptr) {
        return;
    }
    // The quiet handler stays in place for the whole query, so a window that vanishes midway
    // yields empty values instead of ending the program. The previous handler is restored before
    // the display is closed.
    const ErrorHandler previous = x.SetErrorHandler(IgnoreError);
    const int screen = x.DefaultScreen(display);
    const int height = x.DisplayHeight(display, screen);
    char text[64];
    std::snprintf(text, sizeof text, "%d x %d, %d bit", x.DisplayWidth(display, screen), height,
                  x.DefaultDepth(display, screen));
    facts.displayMode = text;
    if (const int millimetres = x.DisplayHeightMM(display, screen); millimetres > 0) {
        // Dots per inch, rounded to nearest: height times 25.4 over millimetres, with
        // millimetres*5 added for rounding; 1080 pixels over 300 mm give (274320+1500)/3000 = 91.
        facts.displayDpi = std::to_string((height * 254 + millimetres * 5) / (millimetres * 10));
    }
    const Window active = ActiveWindow(x, display);
    if (active != 0) {
        facts.formClass = WindowClass(x, display, active);
        facts.formText = Title(x, display, active);
    }
    Window focus = 0;
    int revert = 0;
    // Focus values 0 and 1 are None and PointerRoot, not real windows, so only values above 1 are
    // described.
    if (x.GetInputFocus(display, &focus, &revert) != 0 && focus > 1) {
        facts.controlClass = WindowClass(x, display, focus);
        facts.controlText = Title(x, display, focus);
    }
    x.SetErrorHandler(previous);
    x.CloseDisplay(display);
}

}  // namespace rudevudid::capture
