"""Draws a page in WebKitGTK and writes what it draws to a PNG file, for the browser tests.

    python3 webkit_screenshot.py WIDTH HEIGHT PNG URL
    python3 webkit_screenshot.py --version

The page at URL is loaded into a WebKit view of WIDTH x HEIGHT CSS pixels in an offscreen window,
at one device pixel per CSS pixel, and the view's visible part is snapshot once loading has
finished.
GTK needs an X display even for an offscreen window, so the script starts an Xvfb of its own
(which picks a free display number itself) rather than drawing on the user's display; Xvfb is
stopped on the way out, and whoever runs the script ends its process group as well.
--version prints "WebKitGTK 2.50.6" when WebKitGTK, its Python bindings and Xvfb are all there,
and fails otherwise.
"""

import os
import shutil
import subprocess
import sys


def load_webkit():
    import gi

    gi.require_version("Gtk", "3.0")
    gi.require_version("WebKit2", "4.1")
    from gi.repository import Gtk, WebKit2

    return Gtk, WebKit2


def start_xvfb():
    """Starts Xvfb on a free display and returns the process and the display's name."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=[write_end],
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            xvfb.kill()
            sys.exit("webkit_screenshot: Xvfb did not start")
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def snapshot(url, width, height, png):
    Gtk, WebKit2 = load_webkit()
    if not Gtk.init_check(None)[0]:
        sys.exit("webkit_screenshot: GTK cannot open the display")
    # A context that keeps nothing on disk, like the other browsers' fresh profiles, with its web
    # processes in the sandbox that GNOME Web gives them too (bubblewrap; it works as root as well).
    context = WebKit2.WebContext.new_ephemeral()
    context.set_sandbox_enabled(True)
    view = WebKit2.WebView.new_with_context(context)
    view.set_size_request(width, height)
    window = Gtk.OffscreenWindow()
    window.set_default_size(width, height)
    window.add(view)
    window.show_all()

    failure = []

    def written(view, result):
        try:
            view.get_snapshot_finish(result).write_to_png(png)
        except Exception as error:  # a GLib or cairo error: reported as the script's failure
            failure.append(str(error))
        Gtk.main_quit()

    def changed(view, event):
        if event == WebKit2.LoadEvent.FINISHED and not failure:
            view.get_snapshot(
                WebKit2.SnapshotRegion.VISIBLE, WebKit2.SnapshotOptions.NONE, None, written
            )

    def failed(view, event, uri, error):
        failure.append("cannot load " + uri + ": " + error.message)
        Gtk.main_quit()
        return True

    view.connect("load-changed", changed)
    view.connect("load-failed", failed)
    view.load_uri(url)
    Gtk.main()
    if failure:
        sys.exit("webkit_screenshot: " + failure[0])


def main(args):
    if args == ["--version"]:
        if shutil.which("Xvfb") is None:
            sys.exit("webkit_screenshot: Xvfb is not installed")
        _, WebKit2 = load_webkit()
        print(
            "WebKitGTK %d.%d.%d"
            % (WebKit2.get_major_version(), WebKit2.get_minor_version(), WebKit2.get_micro_version())
        )
        return
    if len(args) != 4:
        sys.exit("usage: webkit_screenshot.py WIDTH HEIGHT PNG URL | --version")
    width, height, png, url = int(args[0]), int(args[1]), args[2], args[3]
    xvfb, display = start_xvfb()
    try:
        os.environ["DISPLAY"] = display
        os.environ["GDK_BACKEND"] = "x11"
        os.environ["GDK_SCALE"] = "1"
        os.environ["GDK_DPI_SCALE"] = "1"
        snapshot(url, width, height, png)
    finally:
        # Asked to stop rather than killed, so that it takes its socket and lock file with it.
        xvfb.terminate()
        try:
            xvfb.wait(timeout=10)
        except subprocess.TimeoutExpired:
            xvfb.kill()
            xvfb.wait()


if __name__ == "__main__":
    main(sys.argv[1:])
