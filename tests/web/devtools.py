"""A small client of the DevTools protocol, enough to drive the game's page in
headless Chromium: the browser started on a profile of its own, one page,
commands answered by id, events kept until asked for, and the page's folder
served on 127.0.0.1 by a server in this process.

Runs on Debian's python3 with python3-websocket."""

import base64
import functools
import http.server
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.request

import websocket


class PageServer:
    """The built page's folder on an HTTP server of its own, on a free port."""

    def __init__(self, folder):
        self.missing = []  # the paths asked for that were not there
        handler = functools.partial(type("Handler", (_QuietHandler,), {"missing": self.missing}), directory=folder)
        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def close(self):
        self._server.shutdown()
        self._server.server_close()


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map, **{".wasm": "application/wasm"})

    missing = []

    def log_message(self, *args):
        pass

    def send_error(self, code, *args, **kwargs):
        if code == 404:
            self.missing.append(self.path)
        super().send_error(code, *args, **kwargs)


class ProtocolError(Exception):
    pass


class Browser:
    """Headless Chromium with its DevTools protocol on 127.0.0.1, and a
    connection to its first page."""

    def __init__(self, width=1400, height=900, extra_flags=()):
        self._profile = tempfile.mkdtemp(prefix="krawls-chromium-")
        command = [shutil.which("chromium") or "/usr/bin/chromium", "--headless=new", "--no-sandbox",
                   "--disable-gpu", "--remote-debugging-port=0", "--user-data-dir=" + self._profile,
                   "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
                   "--window-size=%d,%d" % (width, height), *extra_flags, "about:blank"]
        self._process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.PIPE, text=True)
        endpoint = None
        deadline = time.monotonic() + 60
        while endpoint is None:
            line = self._process.stderr.readline()
            if not line:
                if self._process.poll() is not None or time.monotonic() > deadline:
                    raise ProtocolError("chromium did not open its DevTools protocol")
                continue
            found = re.search(r"DevTools listening on (ws://\S+)", line)
            if found:
                endpoint = found.group(1)
        # The rest of its messages (D-Bus and the like) are read and dropped.
        threading.Thread(target=self._drain, daemon=True).start()
        port = re.search(r":(\d+)/", endpoint).group(1)
        pages = []
        while not pages:
            with urllib.request.urlopen("http://127.0.0.1:%s/json/list" % port, timeout=10) as answer:
                pages = [t for t in json.load(answer) if t.get("type") == "page"]
            if not pages:
                time.sleep(0.05)
        self._socket = websocket.create_connection(pages[0]["webSocketDebuggerUrl"], timeout=60,
                                                   suppress_origin=True)
        self._next_id = 0
        self._events = []
        self.send("Page.enable")
        self.send("Runtime.enable")

    def _drain(self):
        try:
            self._process.stderr.read()
        except (OSError, ValueError):
            pass

    def close(self):
        try:
            self._socket.close()
        finally:
            self._process.kill()
            self._process.wait()
            self._process.stderr.close()
            shutil.rmtree(self._profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    # --- the protocol ------------------------------------------------------
    def send(self, method, **params):
        self._next_id += 1
        mine = self._next_id
        self._socket.send(json.dumps({"id": mine, "method": method, "params": params}))
        while True:
            message = json.loads(self._socket.recv())
            if message.get("id") == mine:
                if "error" in message:
                    raise ProtocolError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            if "method" in message:
                self._on_event(message)

    def _on_event(self, message):
        self._events.append(message)

    def events(self, method):
        """The events of `method` received so far, taken."""
        taken = [e for e in self._events if e["method"] == method]
        self._events = [e for e in self._events if e["method"] != method]
        return taken

    def evaluate(self, expression, await_promise=False):
        result = self.send("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=await_promise)
        if "exceptionDetails" in result:
            raise ProtocolError("%s: %s" % (expression[:80], result["exceptionDetails"]))
        return result["result"].get("value")

    def before_scripts(self, source):
        """Runs `source` in every document this page loads, before its own scripts."""
        self.send("Page.addScriptToEvaluateOnNewDocument", source=source)

    def open(self, url):
        self.send("Page.navigate", url=url)

    def wait_for(self, expression, timeout=20.0, what=None):
        """Polls `expression` in the page until it is true; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = self.evaluate(expression)
            except ProtocolError:
                value = None
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s" % (what or expression))
            time.sleep(0.02)

    # --- keys ---------------------------------------------------------------
    MODIFIERS = {"alt": 1, "ctrl": 2, "meta": 4, "shift": 8}

    def key(self, key, code=None, text=None, key_code=None, modifiers=()):
        """A key pressed and released, as a keyboard sends it."""
        bits = sum(self.MODIFIERS[m] for m in modifiers)
        down = {"type": "keyDown" if text else "rawKeyDown", "key": key, "code": code or key,
                "modifiers": bits, "windowsVirtualKeyCode": key_code or 0}
        if text:
            down["text"] = text
            down["unmodifiedText"] = text
        self.send("Input.dispatchKeyEvent", **down)
        self.send("Input.dispatchKeyEvent", type="keyUp", key=key, code=code or key, modifiers=bits,
                  windowsVirtualKeyCode=key_code or 0)

    def type(self, text):
        """Characters typed on a US keyboard: letters as given (a capital
        with Shift unless `capitals_lock`), digits, space, Enter for "\\r"."""
        for character in text:
            if character == "\r":
                self.key("Enter", "Enter", "\r", 13)
            elif character == " ":
                self.key(" ", "Space", " ", 32)
            elif character.isalpha():
                shift = ("shift",) if character.isupper() else ()
                self.key(character, "Key" + character.upper(), character, ord(character.upper()), shift)
            elif character.isdigit():
                self.key(character, "Digit" + character, character, ord(character))
            else:
                raise ValueError("no key for %r" % character)

    def tap(self, x, y):
        """A finger on the page at (x, y) CSS pixels, lifted at once."""
        self.send("Emulation.setTouchEmulationEnabled", enabled=True)
        self.send("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        self.send("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def centre_of(self, selector):
        """The centre of the element `selector` in CSS pixels."""
        return self.evaluate("(() => { const r = document.querySelector(%s).getBoundingClientRect();"
                             " return [r.left + r.width / 2, r.top + r.height / 2]; })()" % json.dumps(selector))

    def accessibility_tree(self):
        """What assistive technology is given: every node's role, name and
        properties."""
        self.send("Accessibility.enable")
        return self.send("Accessibility.getFullAXTree")["nodes"]

    def viewport(self, width, height, ratio=1):
        """The page's size in CSS pixels and its device pixel ratio."""
        self.send("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=ratio,
                  mobile=False)

    def touch_device(self, width, height, ratio):
        """A phone or tablet: a mobile page of that size, touch its only pointer.
        Called again with the sides swapped, the device turns round."""
        self.send("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=ratio,
                  mobile=True, screenOrientation={"type": "portraitPrimary" if height >= width else "landscapePrimary",
                                                  "angle": 0 if height >= width else 90})
        self.send("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def screenshot_pixels(self):
        """The page's pixels as shown, in device pixels: (width, height, RGBA)."""
        png = self.send("Page.captureScreenshot", format="png")["data"]
        found = self.evaluate("""(async () => {
          const image = new Image();
          image.src = 'data:image/png;base64,%s';
          await image.decode();
          const canvas = new OffscreenCanvas(image.width, image.height);
          const context = canvas.getContext('2d');
          context.drawImage(image, 0, 0);
          const data = context.getImageData(0, 0, image.width, image.height).data;
          let text = '';
          for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
          return [image.width, image.height, btoa(text)];
        })()""" % png, await_promise=True)
        return found[0], found[1], base64.b64decode(found[2])

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

    def metrics(self):
        self.send("Performance.enable")
        return {m["name"]: m["value"] for m in self.send("Performance.getMetrics")["metrics"]}


# The picture's 640 x 400 pixels: the canvas holds them enlarged by a whole
# number where the page smooths them to size, and every nth pixel is then one.
CANVAS_PIXELS = """(() => {
  const canvas = document.getElementById('screen');
  const copy = new OffscreenCanvas(640, 400).getContext('2d');
  copy.imageSmoothingEnabled = false;
  copy.drawImage(canvas, 0, 0, 640, 400);
  const data = copy.getImageData(0, 0, 640, 400).data;
  let text = '';
  for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
  return btoa(text);
})()"""


class CellReader:
    """The window tests' cell decoder (tests/web/read_cells), kept running:
    the canvas's pixels in, the cells out."""

    def __init__(self, program):
        self._process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def close(self):
        self._process.stdin.close()
        self._process.wait()
        self._process.stdout.close()

    def read(self, rgba, columns, place=None):
        """Rows 1..25 of (code, ink) pairs; code None where no glyph reads.
        `place`: (width, height, scale, left, top) of a screenshot's pixels."""
        self._process.stdin.write(b"%d%s\n" % (columns, b"".join(b" %d" % n for n in place or ())))
        self._process.stdin.write(rgba)
        self._process.stdin.flush()
        rows = []
        for _ in range(25):
            line = self._process.stdout.readline().decode().split()
            cells = []
            for cell in line:
                code, ink = cell.split(":")
                cells.append((None if code == "??" else int(code, 16), int(ink)))
            rows.append(cells)
        return rows
