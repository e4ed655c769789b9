#!/usr/bin/env python3
"""Starts the window program, waits for its window (its title holding TITLE), asks it to close as
a window manager does (WM_DELETE_WINDOW), and checks what it printed: "UI Exit", "Communicator
Exit", "Main Exit" and exit status 0. Also checks the window got its icon, which it only has when
the pictures were found. Needs an X display (DISPLAY). Run by scripts/ci-package.sh on the
unpacked package:

    close_window.py PROGRAM TITLE
"""
import ctypes, os, subprocess, sys, time

program, title = sys.argv[1], sys.argv[2]
x = ctypes.cdll.LoadLibrary("libX11.so.6")
Window = Atom = ctypes.c_ulong
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = Window
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = Atom
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                         ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                 Atom, ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_void_p)]
x.XFree.argtypes = [ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]

class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

x.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]

display = x.XOpenDisplay(None)
if not display:
    sys.exit("no X display")
atom = lambda name: x.XInternAtom(display, name.encode(), 0)
XA_CARDINAL = 6

def prop(window, name, kind):
    actual, fmt = Atom(), ctypes.c_int()
    items, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if x.XGetWindowProperty(display, window, atom(name), 0, 1 << 20, 0, kind, ctypes.byref(actual),
                            ctypes.byref(fmt), ctypes.byref(items), ctypes.byref(after),
                            ctypes.byref(data)) != 0 or not data.value:
        return None
    try:
        if fmt.value == 8:
            return ctypes.string_at(data.value, items.value).decode("utf-8", "replace")
        if fmt.value == 32:
            return list((ctypes.c_long * items.value).from_address(data.value))
        return None
    finally:
        x.XFree(data)

def find(under, pid):
    root, parent = Window(), Window()
    children, count = ctypes.POINTER(Window)(), ctypes.c_uint()
    if not x.XQueryTree(display, under, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                        ctypes.byref(count)):
        return 0
    found = 0
    try:
        for i in range(count.value):
            child = children[i]
            if prop(child, "_NET_WM_PID", XA_CARDINAL) == [pid] and \
                    title in (prop(child, "_NET_WM_NAME", atom("UTF8_STRING")) or ""):
                found = child
            else:
                found = find(child, pid)
            if found:
                break
    finally:
        if children:
            x.XFree(children)
    return found

env = dict(os.environ, NO_AT_BRIDGE="1")
child = subprocess.Popen([program], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
window, deadline = 0, time.monotonic() + 30
while not window and time.monotonic() < deadline and child.poll() is None:
    window = find(x.XDefaultRootWindow(display), child.pid)
    if not window:
        time.sleep(0.1)
problems = []
if not window:
    problems.append("its window did not appear")
else:
    time.sleep(0.5)
    icon = prop(window, "_NET_WM_ICON", XA_CARDINAL)
    if not icon:
        problems.append("the window has no icon: its pictures were not found")
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = atom("WM_PROTOCOLS")
    event.xclient.format = 32
    event.xclient.l[0] = atom("WM_DELETE_WINDOW")
    event.xclient.l[1] = 0  # CurrentTime
    x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x.XFlush(display)
try:
    out, err = child.communicate(timeout=15)
except subprocess.TimeoutExpired:
    child.kill()
    out, err = child.communicate()
    problems.append("it did not end within 15 s of closing its window")
x.XCloseDisplay(display)
text = out.decode("utf-8", "replace")
sys.stdout.write(text)
if child.returncode != 0:
    problems.append("exit status %d" % child.returncode)
if text != "UI Exit\nCommunicator Exit\nMain Exit\n":
    problems.append("standard output was %r" % text)
if problems:
    sys.stderr.write(err.decode("utf-8", "replace"))
    sys.exit("; ".join(problems))
