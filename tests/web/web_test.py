"""The game's web page in headless Chromium, driven as a player drives it:
real key events through the DevTools protocol, the screen read back from the
canvas's pixels by the window tests' cell decoder, the tones measured from
the samples the audio context produced.

    /usr/bin/python3 web_test.py SITE_FOLDER READ_CELLS [TEST_NAME...]
"""

import base64
import json
import math
import os
import shutil
import sys
import tempfile
import time
import unittest

import devtools

SITE = None
READ_CELLS = None

# The local clock stands at 09:41:27 on 2026-12-20 from before the page's own
# scripts, as faketime sets it for the terminal: the board is then known.
FROZEN_CLOCK = """(() => {
  const Real = Date;
  const frozen = new Real(2026, 11, 20, 9, 41, 27).getTime();
  class FrozenDate extends Real {
    constructor(...parts) { if (parts.length === 0) super(frozen); else super(...parts); }
    static now() { return frozen; }
  }
  window.Date = FrozenDate;
})();"""

# Every timer and animation frame the page asks for, counted before its own
# scripts run.
TIMER_COUNT = """(() => {
  window.__asked = { timeouts: 0, intervals: 0, frames: 0 };
  const wrap = (name, kind) => {
    const real = window[name].bind(window);
    window[name] = (...args) => { ++window.__asked[kind]; return real(...args); };
  };
  wrap('setTimeout', 'timeouts');
  wrap('setInterval', 'intervals');
  wrap('requestAnimationFrame', 'frames');
})();"""

# Caps Lock on, as a keyboard with the lock on reports it with every key.
CAPS_LOCK_ON = """(() => {
  const real = KeyboardEvent.prototype.getModifierState;
  KeyboardEvent.prototype.getModifierState = function (name) {
    return name === 'CapsLock' ? true : real.call(this, name);
  };
})();"""

# A tap on what the page sends to the speakers: an AudioWorklet that hands
# back every block of samples that is not silent, with its frame number.
AUDIO_TAP = """(() => {
  window.__tap = { blocks: [], rate: 0, ready: false };
  const connect = AudioNode.prototype.connect;
  const code = `class Tap extends AudioWorkletProcessor {
    process(inputs) {
      const samples = inputs[0][0];
      if (samples && samples.some((s) => s !== 0)) this.port.postMessage({ frame: currentFrame, samples: samples.slice() });
      return true;
    }
  }
  registerProcessor('krawls-tap', Tap);`;
  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode) {
      const context = target.context;
      if (!context.__tap) {
        context.__tap = new GainNode(context);
        window.__tap.rate = context.sampleRate;
        const module = URL.createObjectURL(new Blob([code], { type: 'application/javascript' }));
        context.audioWorklet.addModule(module).then(() => {
          const node = new AudioWorkletNode(context, 'krawls-tap');
          node.port.onmessage = (event) => window.__tap.blocks.push(event.data);
          connect.call(context.__tap, node);
          window.__tap.ready = true;
        });
      }
      connect.call(this, context.__tap);
    }
    return connect.call(this, target, ...rest);
  };
})();"""

FIELD_TOP, FIELD_BOTTOM, FIELD_LEFT, FIELD_RIGHT = 3, 12, 5, 19
ORE, BLUE, YELLOW = 254, 1, 14
DIRECTIONS = [("N", -1, 0), ("NE", -1, 1), ("E", 0, 1), ("SE", 1, 1),
              ("S", 1, 0), ("SW", 1, -1), ("W", 0, -1), ("NW", -1, -1)]


class Board:
    """The field as the screen shows it, and what a move does to it."""

    def __init__(self, ore, krawls):
        self.ore = set(ore)
        self.krawls = list(krawls)

    @staticmethod
    def read(screen, shift=0):
        ore, krawls = set(), [None] * 4
        for row in range(FIELD_TOP, FIELD_BOTTOM + 1):
            for column in range(FIELD_LEFT, FIELD_RIGHT + 1):
                code, ink = screen.cell(row - shift, column)
                if code == ORE and ink == YELLOW:
                    ore.add((row, column))
                elif code is not None and ord("A") <= code <= ord("D") and ink == BLUE:
                    if krawls[code - ord("A")] is not None:
                        return None
                    krawls[code - ord("A")] = (row, column)
                elif code != 32:
                    return None
        return Board(ore, krawls) if None not in krawls else None

    def copy(self):
        return Board(self.ore, self.krawls)

    def apply(self, move):
        krawl, direction = move
        _, row_step, column_step = DIRECTIONS[direction]
        row, column = self.krawls[krawl]
        collected = 0
        while (row + row_step, column + column_step) in self.ore:
            row, column = row + row_step, column + column_step
            self.ore.discard((row, column))
            collected += 1
        self.krawls[krawl] = (row, column)
        return collected

    def moves(self):
        return [(k, d) for k in range(4) for d, (_, rs, cs) in enumerate(DIRECTIONS)
                if (self.krawls[k][0] + rs, self.krawls[k][1] + cs) in self.ore]

    def ore_beside_krawls(self):
        return sum((r + rs, c + cs) in self.ore for r, c in self.krawls for _, rs, cs in DIRECTIONS)

    def __eq__(self, other):
        return isinstance(other, Board) and self.ore == other.ore and self.krawls == other.krawls


def plan_short_game(start):
    """Moves that end the game after few squares (a short beam search)."""
    lines, best = [(start, 0, [])], None
    while lines:
        grown = []
        for board, collected, moves in lines:
            possible = board.moves()
            if not possible:
                if best is None or collected < best[1]:
                    best = (board, collected, moves)
                continue
            for move in possible:
                after = board.copy()
                grown.append((after, collected + after.apply(move), moves + [move]))
        grown.sort(key=lambda line: 2 * line[1] + line[0].ore_beside_krawls())
        lines = grown[:24]
    return best[2] if best else []


class Screen:
    def __init__(self, rows):
        self.rows = rows

    def cell(self, row, column):
        return self.rows[row - 1][column - 1]

    def text(self, row):
        return "".join("?" if code is None else chr(code) if 32 <= code < 127 else "~" for code, _ in self.rows[row - 1])

    def shows(self, text):
        return any(text in self.text(row) for row in range(1, 26))

    def dump(self):
        return "\n".join("%2d|%s|" % (row, self.text(row)) for row in range(1, 26))


class PageTest(unittest.TestCase):
    """One browser and the page for each test."""

    SCRIPTS = (FROZEN_CLOCK, TIMER_COUNT)
    ADDRESS = ""
    OPEN = True  # the page opened before each test
    DEVICE = None  # (width, height, ratio): a phone or tablet, touch its only pointer

    def setUp(self):
        self.server = devtools.PageServer(SITE)
        self.addCleanup(self.server.close)
        self.browser = devtools.Browser()
        self.addCleanup(self.browser.close)
        self.reader = devtools.CellReader(READ_CELLS)
        self.addCleanup(self.reader.close)
        for script in self.SCRIPTS:
            self.browser.before_scripts(script)
        if self.DEVICE:
            self.browser.touch_device(*self.DEVICE)
        if self.OPEN:
            self.browser.open(self.server.url + self.ADDRESS)
            self.browser.wait_for("document.readyState === 'complete'", what="the page")

    def message(self):
        return self.browser.evaluate("document.getElementById('message').textContent")

    def site_copy(self, change):
        """A copy of the built page, changed by `change(folder)`."""
        folder = tempfile.mkdtemp(prefix="krawls-site-")
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copytree(SITE, folder, dirs_exist_ok=True)
        change(folder)
        return folder

    def words(self):
        """The texts assistive technology is given, in the tree's order."""
        return [node["name"]["value"] for node in self.browser.accessibility_tree()
                if not node.get("ignored") and node.get("name", {}).get("value")]

    def screen(self, columns):
        rgba = base64.b64decode(self.browser.evaluate(devtools.CANVAS_PIXELS))
        return Screen(self.reader.read(rgba, columns))

    def wait_screen(self, columns, test, what, timeout=30.0):
        deadline = time.monotonic() + timeout
        seen, screen = -1, Screen([[(None, -1)] * columns] * 25)
        while True:
            # Nothing while a page is still loading (no krawlsPage yet).
            draws = self.browser.evaluate("typeof krawlsPage === 'undefined' ? -1 : krawlsPage.counts.draws")
            if draws != seen and draws >= 0:
                seen = draws
                screen = self.screen(columns)
                if test(screen):
                    return screen
            if time.monotonic() > deadline:
                self.fail("timed out waiting for %s; the screen:\n%s" % (what, screen.dump()))
            time.sleep(0.02)

    def wait_text(self, columns, text):
        return self.wait_screen(columns, lambda s: s.shows(text), repr(text))

    def pass_title(self):
        self.wait_text(80, "PRESS ANY KEY TO CONTINUE")
        self.browser.type(" ")
        self.wait_text(40, "DO YOU WANT INSTRUCTIONS? (Y OR N)")

    def register(self, names):
        self.browser.type("n%dy" % len(names))
        for name in names:
            self.browser.type(name.lower() + "\r")
        return self.wait_screen(40, lambda s: self.symbol_prompt(s, names[0]), "the first symbol prompt")

    @staticmethod
    def symbol_prompt(screen, name):
        return (screen.text(20).rstrip() == name + ", TYPE A KRAWL'S SYMBOL" and
                screen.text(21).rstrip() == "AND PRESS ENTER")

    @staticmethod
    def replay_question(screen):
        return screen.text(22).startswith("    GAME IS OVER") and screen.text(23).rstrip() == "PLAY AGAIN? (Y OR N)"

    def move(self, move):
        krawl, direction = move
        self.browser.type(chr(ord("a") + krawl) + "\r" + DIRECTIONS[direction][0].lower() + "\r")

    def play_to_the_end(self, names):
        start = self.wait_screen(40, lambda s: Board.read(s) is not None, "the board")
        expected = Board.read(start)
        plan = plan_short_game(expected)
        self.assertTrue(plan)
        for turn, move in enumerate(plan):
            self.move(move)
            expected.apply(move)
            over = turn + 1 == len(plan)
            following = names[(turn + 1) % len(names)]
            self.wait_screen(
                40, lambda s: (self.replay_question(s) if over else self.symbol_prompt(s, following)) and
                Board.read(s, 1 if over else 0) == expected, "the board after turn %d" % (turn + 1), timeout=60)


class TitleAndBoard(PageTest):
    def test_title_instructions_registration_and_a_move_at_a_known_clock(self):
        title = self.wait_text(80, "PRESS ANY KEY TO CONTINUE")
        self.assertTrue(title.shows("DISTRIBUTED ON MERCURY BY"), title.dump())
        self.browser.type(" ")
        self.wait_text(40, "DO YOU WANT INSTRUCTIONS? (Y OR N)")
        # Small letters: the page has forced capitals.
        self.browser.type("y")
        self.wait_text(40, "DO YOU WANT TO SEE THE GAME BOARD (Y/N)?")
        self.browser.type("n")
        self.wait_text(40, "PRESS ANY KEY TO CONTINUE.")
        self.browser.type(" ")
        self.wait_text(40, "DIRECTION TO GO (N,NE,E,SE,S,SW,W,NW).")
        self.browser.type(" ")
        self.wait_text(40, "HOW MANY PLAYERS? (1 TO 4)")
        self.browser.type("1y")
        self.wait_text(40, "TYPE THE NAME FOR PLAYER  1")
        self.browser.type("ann\r")
        screen = self.wait_screen(40, lambda s: self.symbol_prompt(s, "ANN"), "ANN's symbol prompt")
        board = Board.read(screen)
        self.assertIsNotNone(board, screen.dump())
        self.assertEqual(board.krawls, [(11, 6), (10, 19), (8, 19), (9, 10)], screen.dump())
        self.assertEqual(screen.text(15)[14:17], "ANN")

        move = board.moves()[0]
        board.apply(move)
        self.move(move)
        self.wait_screen(40, lambda s: self.symbol_prompt(s, "ANN") and Board.read(s) == board, "the board moved")


class Layout(PageTest):
    def test_the_picture_takes_whole_device_pixels_centred_in_the_border(self):
        kCases = [  # CSS size, device pixel ratio: scale, left in device pixels
            ((1000, 640), 1.5, (2, 110)),
            ((700, 450), 1, (1, 30)),
            ((1400, 900), 2, (4, 120)),
        ]
        for (width, height), ratio, (scale, left) in kCases:
            with self.subTest(width=width, height=height, ratio=ratio):
                # The page opened at that size: a headless browser does not
                # always tell a page of a ratio changed under it.
                self.browser.viewport(width, height, ratio)
                self.browser.open(self.server.url)
                self.wait_text(80, "PRESS ANY KEY TO CONTINUE")
                self.browser.wait_for(
                    "(() => { const r = document.getElementById('screen').getBoundingClientRect();"
                    " return Math.round(r.left * %s) === %d && Math.round(r.width * %s) === %d; })()"
                    % (ratio, left, ratio, 640 * scale), what="the picture laid out")
                # Centred in the space above the bar, on a whole device pixel.
                top, bar_top = self.browser.evaluate(
                    "[document.getElementById('screen').getBoundingClientRect().top * %s,"
                    " document.getElementById('bar').getBoundingClientRect().top * %s]" % (ratio, ratio))
                # (within the 1/64 of a CSS pixel the browser places boxes by)
                self.assertLess(abs(top - round(top)), 1 / 32)
                top = round(top)
                self.assertLessEqual(abs((bar_top - top - 400 * scale) - top), 1.5, (top, bar_top))
                shot_width, shot_height, rgba = self.browser.screenshot_pixels()
                self.assertEqual((shot_width, shot_height), (round(width * ratio), round(height * ratio)))
                screen = Screen(self.reader.read(rgba, 80, (shot_width, shot_height, scale, left, top)))
                self.assertTrue(screen.shows("PRESS ANY KEY TO CONTINUE"), screen.dump())
                self.assertTrue(screen.shows("DISTRIBUTED ON MERCURY BY"), screen.dump())
                # The border colour (black at the title) round the picture.
                corner = rgba[(top // 2 * shot_width + left // 2) * 4:(top // 2 * shot_width + left // 2) * 4 + 3]
                self.assertEqual(bytes(corner), b"\x00\x00\x00")


# Where the picture, the on-screen keys and the bar are, in CSS pixels, and
# what the screen shows of the page.
PLACES = """JSON.stringify((() => {
  const box = (element) => { const r = element.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
  const keys = document.getElementById('keys'), canvas = document.getElementById('screen');
  return {
    view: [visualViewport.width, visualViewport.height], page: [innerWidth, innerHeight],
    scrolled: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
    picture: box(canvas), bar: box(document.getElementById('bar')), keys: keys && !keys.hidden ? box(keys) : null,
    buttons: keys ? [...keys.querySelectorAll('button')].map((b) => [b.textContent, ...box(b)]) : [],
    stored: canvas.width, rendering: getComputedStyle(canvas).imageRendering,
  };
})())"""


def inside(inner, outer, slack=0.5):
    return (inner[0] >= outer[0] - slack and inner[1] >= outer[1] - slack and inner[2] <= outer[2] + slack and
            inner[3] <= outer[3] + slack)


def apart(one, other):
    return one[2] <= other[0] + 0.5 or other[2] <= one[0] + 0.5 or one[3] <= other[1] + 0.5 or other[3] <= one[1] + 0.5


class TouchPageTest(PageTest):
    DEVICE = (390, 844, 3)

    def places(self):
        return json.loads(self.browser.evaluate(PLACES))

    def tap(self, legend):
        """A finger on the centre of the button named `legend`."""
        centre = self.browser.evaluate(
            "(() => { const button = [...document.querySelectorAll('button')].find((b) => b.textContent === %s"
            " && b.offsetParent !== null); if (!button) return null; const r = button.getBoundingClientRect();"
            " return [r.left + r.width / 2, r.top + r.height / 2]; })()" % json.dumps(legend))
        self.assertIsNotNone(centre, "no button %r on the screen" % legend)
        self.browser.tap(*centre)

    def tap_text(self, text):
        for character in text:
            self.tap({" ": "Space", "\r": "Enter"}.get(character, character.upper()))

    def assert_fits(self, what):
        """The picture, the keys and the bar inside what the screen shows,
        none over another, nothing to scroll to, every key a finger's size."""
        places = self.places()
        width, height = places["view"]
        view = [0, 0, width, height]
        self.assertEqual(places["page"], places["view"], what)
        self.assertLessEqual(places["scrolled"], [width, height], what)
        self.assertIsNotNone(places["keys"], what)
        for name in ("picture", "keys", "bar"):
            self.assertTrue(inside(places[name], view), "%s: the %s at %s outside %s" % (what, name, places[name], view))
        self.assertTrue(apart(places["picture"], places["keys"]), "%s: %s" % (what, places))
        self.assertTrue(apart(places["picture"], places["bar"]), "%s: %s" % (what, places))
        self.assertTrue(apart(places["keys"], places["bar"]), "%s: %s" % (what, places))
        for legend, left, top, right, bottom in places["buttons"]:
            self.assertGreaterEqual(bottom - top, 40, "%s: %s" % (what, legend))
            self.assertTrue(inside([left, top, right, bottom], places["keys"]), "%s: %s" % (what, legend))
        # The picture takes the width the keys leave it (the height limits
        # it only beside them, on a wide screen).
        picture = places["picture"]
        room = places["keys"][0] if width > height else width
        self.assertGreaterEqual(picture[2] - picture[0], 0.85 * room - 1, "%s: %s" % (what, places))
        return places


class TouchKeys(TouchPageTest):
    def test_a_registration_tapped_on_the_screen_keys_to_the_board(self):
        self.wait_text(80, "PRESS ANY KEY TO CONTINUE")
        self.assert_fits("the title")
        self.tap("Space")
        self.wait_text(40, "DO YOU WANT INSTRUCTIONS? (Y OR N)")
        # The first tap started the sound.
        self.assertEqual(self.browser.evaluate("krawlsPage.audioContext && krawlsPage.audioContext.state"), "running")
        self.tap_text("n1y")
        self.wait_text(40, "TYPE THE NAME FOR PLAYER  1")
        # Capitals forced: a tapped letter is a capital, Shift gives a small one.
        self.tap("Shift")
        self.tap_text("a")
        self.tap_text("n")
        self.wait_screen(40, lambda s: s.text(6).startswith("aN"), "a small letter then a capital")
        self.tap("Backspace")
        self.tap("Backspace")
        self.tap_text("ann\r")
        screen = self.wait_screen(40, lambda s: self.symbol_prompt(s, "ANN"), "ANN's symbol prompt")
        self.assertIsNotNone(Board.read(screen), screen.dump())
        self.assertEqual(self.browser.evaluate("document.activeElement.id"), "screen")
        # Ctrl held for the next key: Ctrl+C breaks.
        self.tap("Ctrl")
        self.tap_text("c")
        self.wait_text(40, "*Break*")
        self.wait_text(40, "Hit any key to return to system")
        time.sleep(0.6)  # keys typed within half a second of the break are dropped
        self.tap_text("x")
        self.browser.wait_for("document.getElementById('message').textContent === 'The game has ended.'",
                              what="the page saying the game has ended")
        # A tapped Y plays again, as the keyboard's does.
        self.browser.evaluate("window.__before = true")
        self.tap_text("y")
        self.browser.wait_for("window.__before === undefined && typeof krawlsPage !== 'undefined'"
                              " && krawlsPage.counts.draws > 0", what="the page loaded again")
        self.wait_text(80, "PRESS ANY KEY TO CONTINUE")

    def test_a_key_pressed_hides_the_screen_keys_and_a_button_brings_them_back(self):
        self.wait_text(80, "PRESS ANY KEY TO CONTINUE")
        self.browser.type(" ")
        self.wait_text(40, "DO YOU WANT INSTRUCTIONS? (Y OR N)")
        self.browser.wait_for("document.getElementById('keys').hidden", what="the keys hidden")
        self.assertIsNone(self.places()["keys"])
        self.tap("On-screen keys")
        self.browser.wait_for("!document.getElementById('keys').hidden", what="the keys back")
        self.assert_fits("the keys back")
        self.tap("N")
        self.wait_text(40, "HOW MANY PLAYERS? (1 TO 4)")

    def test_every_key_is_a_button_named_by_its_legend(self):
        self.wait_text(80, "PRESS ANY KEY TO CONTINUE")
        tree = self.browser.accessibility_tree()
        buttons = {node["name"]["value"] for node in tree
                   if node.get("role", {}).get("value") == "button" and "name" in node}
        wanted = set("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") | {
            "Enter", "Backspace", "Esc", "Space", "Ins", "Del", "Shift", "Ctrl",
            "\u2190", "\u2191", "\u2192", "\u2193"}
        self.assertLessEqual(wanted, buttons)


class TouchFit(TouchPageTest):
    def test_picture_and_keys_fit_each_device_both_ways_round(self):
        # The last has fewer device pixels than the picture: it shrinks.
        kDevices = [(390, 844, 3), (375, 667, 2), (768, 1024, 2), (360, 740, 1)]
        for width, height, ratio in kDevices:
            with self.subTest(width=width, height=height, ratio=ratio):
                self.browser.touch_device(width, height, ratio)
                self.browser.open(self.server.url)
                self.wait_text(80, "PRESS ANY KEY TO CONTINUE")
                upright = self.assert_fits("%dx%d upright" % (width, height))
                self.assertLess(upright["picture"][3], upright["keys"][1] + 0.5)
                # Turned round: the keys beside the picture, the picture
                # still read from the canvas.
                self.browser.touch_device(height, width, ratio)
                self.browser.wait_for("visualViewport.width === %d" % height, what="the device turned")
                self.browser.wait_for("document.getElementById('keys').getBoundingClientRect().left > 0",
                                      what="the keys beside the picture")
                turned = self.assert_fits("%dx%d turned" % (width, height))
                self.assertLess(turned["picture"][2], turned["keys"][0] + 0.5)
                self.wait_text(80, "DISTRIBUTED ON MERCURY BY")


class Scale(PageTest):
    def test_whole_device_pixels_where_they_fill_the_space_else_the_whole_number_below_smoothed(self):
        kCases = [  # CSS size, ratio: whole dots (scale) or the whole number below (stored width / 640)
            ((1300, 900), 1, "whole", 2),
            ((1366, 657), 1, "smooth", 1),
            ((1280, 689), 1, "smooth", 1),
            ((1920, 1080), 1, "smooth", 2),
            ((1366, 657), 2, "whole", 3),
        ]
        for (width, height), ratio, kind, factor in kCases:
            with self.subTest(width=width, height=height, ratio=ratio):
                self.browser.viewport(width, height, ratio)
                self.browser.wait_for("innerWidth === %d && devicePixelRatio === %s" % (width, ratio))
                self.wait_text(80, "PRESS ANY KEY TO CONTINUE")
                places = json.loads(self.browser.evaluate(PLACES))
                left, top, right, bottom = (side * ratio for side in places["picture"])
                bar_top = places["bar"][1] * ratio
                if kind == "whole":
                    self.assertAlmostEqual(right - left, 640 * factor, places=3)
                    self.assertAlmostEqual(left, round(left), places=3)
                    self.assertEqual(places["stored"], 640)
                    self.assertIn(places["rendering"], ("pixelated", "crisp-edges"))
                else:
                    # Up to the bar, the height its limit, the dots an even
                    # whole number of pixels before the smoothing.
                    self.assertLess(abs(top), 1)
                    self.assertLess(abs(bottom - bar_top), 1.5)
                    self.assertLessEqual(right - left, width * ratio)
                    self.assertLess(abs((right - left) / (bottom - top) - 1.6), 0.01)
                    self.assertEqual((places["stored"], places["rendering"]), (640 * factor, "auto"))
                # The picture is still the game's.
                self.assertTrue(self.screen(80).shows("DISTRIBUTED ON MERCURY BY"))


class WholeGame(PageTest):
    def test_two_players_to_the_end_then_another_game_then_no(self):
        self.pass_title()
        self.register(["ANN", "BOB"])
        self.play_to_the_end(["ANN", "BOB"])
        self.browser.type("y")
        self.wait_text(40, "DO YOU WANT INSTRUCTIONS? (Y OR N)")
        self.register(["CY"])
        self.play_to_the_end(["CY"])
        self.browser.type("n")
        self.browser.wait_for("document.getElementById('message').textContent === 'The game has ended.'",
                              what="the page saying the game has ended")
        self.assertFalse(self.browser.evaluate("document.getElementById('again').hidden"))
        # Every wait's stack fitted its room (ASYNCIFY_STACK_SIZE, 16 KiB) with
        # room to spare.
        saved = self.browser.evaluate("krawlsPage.counts.savedStackBytes")
        self.assertGreater(saved, 0)
        self.assertLess(saved, 16384 // 4)


TICK_SECONDS = 2048 / 1193180
# The longest gap in a note that is taken for blocks the renderer dropped:
# half the 22-tick silence between two notes.
DROPPED_SECONDS = 11 * TICK_SECONDS


def sounding_spans(blocks, rate):
    """The spans of sound in the tap's blocks: (first sample, last sample + 1,
    the samples), on the context's frame numbers."""
    spans = []
    # A block the context handed over twice counts once.
    for block in sorted({b["frame"]: b for b in blocks}.values(), key=lambda b: b["frame"]):
        samples = block["samples"]
        start = block["frame"]
        if spans and start < spans[-1][1]:
            continue
        # Blocks the renderer dropped under load (all zeros, not handed
        # over; four in a row seen on a busy machine) are no silence of the
        # game's: those are 22 ticks long, so a gap of less than half that is
        # a drop. It is kept as a gap (None), so that the wave is measured on
        # either side of it but never across it.
        if spans and start - spans[-1][1] < rate * DROPPED_SECONDS:
            spans[-1][2].extend([None] * (start - spans[-1][1]) + samples)
            spans[-1][1] = start + len(samples)
        else:
            spans.append([start, start + len(samples), list(samples)])
    tones = []
    for start, _, samples in spans:
        loud = [i for i, s in enumerate(samples) if s is not None and abs(s) > 1e-3]
        begin = None
        for i, j in zip(loud, loud[1:] + [None]):
            if begin is None:
                begin = i
            if j is None or j - i >= rate * DROPPED_SECONDS:
                tones.append((start + begin, start + i + 1, samples[begin:i + 1]))
                begin = None
    return tones


def frequency_of(samples, rate):
    """Whole periods over the time they take, counted within each stretch
    of samples the renderer handed over, never across a dropped block. A
    period more than a sample and a half off the usual one is a block the
    loaded renderer played late or cut short, which moves the wave's phase
    but not its pitch: it is left out."""
    periods, stretch = [], []
    for s in samples + [None]:
        if s is not None:
            stretch.append(s)
            continue
        rising = [i + s0 / (s0 - s1) for i, (s0, s1) in enumerate(zip(stretch, stretch[1:])) if s0 < 0 <= s1]
        periods += [b - a for a, b in zip(rising, rising[1:])]
        stretch = []
    usual = sorted(periods)[len(periods) // 2]
    kept = [p for p in periods if abs(p - usual) <= 1.5]
    return len(kept) * rate / sum(kept)


class Tones(PageTest):
    SCRIPTS = (FROZEN_CLOCK, TIMER_COUNT, AUDIO_TAP)

    def test_a_run_sounds_its_notes_as_heard_and_draws_each_square_at_its_tick(self):
        self.pass_title()
        board = Board.read(self.register(["ANN"]))
        self.browser.wait_for("window.__tap.ready", what="the audio tap")
        move = max(board.moves(), key=lambda m: board.copy().apply(m))
        squares = board.copy().apply(move)
        self.assertGreaterEqual(squares, 3)
        self.browser.evaluate("window.__tap.blocks.length = 0; krawlsPage.draws.length = 0")
        self.move(move)
        board.apply(move)
        # The canvas is read only once the run is over: reading it takes the
        # page's thread for a while, as a loaded machine would.
        time.sleep(squares * 179 * TICK_SECONDS + 0.5)
        self.wait_screen(40, lambda s: self.symbol_prompt(s, "ANN") and Board.read(s) == board, "the run's end")
        rate = self.browser.evaluate("window.__tap.rate")
        blocks = self.browser.evaluate("window.__tap.blocks.map((b) => ({frame: b.frame, samples: Array.from(b.samples)}))")
        draws = self.browser.evaluate("krawlsPage.draws.map((d) => d.audio)")

        tones = sounding_spans(blocks, rate)
        self.assertEqual(len(tones), squares, [(a, b - a) for a, b, _ in tones])
        for number, (start, end, samples) in enumerate(tones, 1):
            self.assertAlmostEqual((end - start) / rate / TICK_SECONDS, 157, delta=0.5, msg="tone %d" % number)
            self.assertAlmostEqual(frequency_of(samples, rate), 196.02, delta=196.02 * 0.002, msg="tone %d" % number)
            heard = [abs(s) for s in samples if s is not None]
            level = sorted(heard)[len(heard) // 2]
            self.assertAlmostEqual(level, 0.3, delta=0.03, msg="tone %d" % number)
        for number, ((_, end, _), (start, _, _)) in enumerate(zip(tones, tones[1:]), 1):
            self.assertAlmostEqual((start - end) / rate / TICK_SECONDS, 22, delta=0.5, msg="silence %d" % number)

        # The wait rule lets the game go on one tick before each tone's end:
        # the next square shows then, not when the tick was run ahead of the
        # clock (up to the lookahead, 0.2 s, earlier). Late only by the
        # page's timers.
        for number, (_, end, _) in enumerate(tones[:-1], 1):
            rule = end / rate - TICK_SECONDS
            near = [d - rule for d in draws if -0.01 <= d - rule <= 0.1]
            self.assertTrue(near, "no square drawn at tone %d's rule tick (%.3f s); draws at %s" %
                            (number, rule, ["%.3f" % d for d in draws]))


class Muted(PageTest):
    ADDRESS = "?mute"

    def test_without_sound_a_run_keeps_the_wait_rules_pace_on_the_pages_clock(self):
        self.pass_title()
        self.assertIsNone(self.browser.evaluate("krawlsPage.audioContext"), "no sound started")
        self.assertEqual(self.browser.evaluate("document.getElementById('mute').textContent"), "Sound: off")
        board = Board.read(self.register(["ANN"]))
        move = max(board.moves(), key=lambda m: board.copy().apply(m))
        squares = board.copy().apply(move)
        self.assertGreaterEqual(squares, 4)
        self.browser.evaluate("krawlsPage.draws.length = 0")
        self.move(move)
        board.apply(move)
        time.sleep(squares * 179 * TICK_SECONDS + 0.5)
        self.wait_screen(40, lambda s: self.symbol_prompt(s, "ANN") and Board.read(s) == board, "the run's end")
        draws = self.browser.evaluate("krawlsPage.draws.map((d) => d.at)")
        # The squares after the second come 179 ticks (307 ms) apart (the
        # cursor's blinks after the run, 114 ms apart, are no squares').
        gaps = [b - a for a, b in zip(draws, draws[1:]) if b - a > 200]
        self.assertGreaterEqual(len(gaps), squares - 2, draws)
        for gap in gaps[:squares - 2]:
            self.assertAlmostEqual(gap, 179 * TICK_SECONDS * 1000, delta=40)


class Suspended(PageTest):
    def test_an_audio_context_suspended_and_resumed_mid_run_keeps_the_runs_pace(self):
        self.stop_mid_run("void krawlsPage.audioContext.suspend()", "void krawlsPage.audioContext.resume()")

    def test_an_audio_context_interrupted_mid_run_takes_the_same_path(self):
        # Safari's own state, which other browsers never report: faked on
        # the context, whose clock runs on underneath meanwhile.
        self.stop_mid_run("Object.defineProperty(krawlsPage.audioContext, 'state', "
                          "{ get: () => 'interrupted', configurable: true })",
                          "delete krawlsPage.audioContext.state")

    def stop_mid_run(self, stop, start):
        # The page stands open a while first: the audio clock, which starts
        # with the first key, is then well behind the page's.
        self.wait_text(80, "PRESS ANY KEY TO CONTINUE")
        time.sleep(2)
        self.pass_title()
        self.browser.wait_for("krawlsPage.audioContext && krawlsPage.audioContext.state === 'running'",
                              what="the sound")
        board = Board.read(self.register(["ANN"]))
        move = max(board.moves(), key=lambda m: board.copy().apply(m))
        squares = board.copy().apply(move)
        self.assertGreaterEqual(squares, 4)
        self.browser.evaluate("krawlsPage.draws.length = 0")
        self.move(move)
        board.apply(move)
        # Into the run's second square, the context stops for half a
        # second (as a phone's call interrupts it), then runs again.
        time.sleep(1.3 * 179 * TICK_SECONDS)
        self.browser.evaluate(stop)
        self.browser.wait_for("krawlsPage.audioContext.state !== 'running'", what="the stop")
        time.sleep(0.5)
        self.browser.evaluate(start)
        self.browser.wait_for("krawlsPage.audioContext.state === 'running'", what="the sound again")
        time.sleep(squares * 179 * TICK_SECONDS)
        self.wait_screen(40, lambda s: self.symbol_prompt(s, "ANN") and Board.read(s) == board, "the run's end")
        draws = self.browser.evaluate("krawlsPage.draws.map((d) => d.at)")
        # As without sound: the squares after the second come 179 ticks
        # apart, the stop and the restart in between.
        gaps = [b - a for a, b in zip(draws, draws[1:]) if b - a > 200]
        self.assertGreaterEqual(len(gaps), squares - 2, draws)
        for gap in gaps[:squares - 2]:
            self.assertAlmostEqual(gap, 179 * TICK_SECONDS * 1000, delta=40, msg=draws)


class BreakKey(PageTest):
    def test_ctrl_pause_at_a_line_breaks_off_and_the_last_key_ends_the_program(self):
        self.pass_title()
        self.browser.type("n1y")
        self.wait_text(40, "TYPE THE NAME FOR PLAYER  1")
        self.browser.type("an")
        self.browser.key("Pause", "Pause", None, 19, ("ctrl",))
        self.wait_text(40, "*Break*")
        self.wait_text(40, "Hit any key to return to system")
        self.assertEqual(self.browser.evaluate("document.getElementById('message').textContent"), "")
        time.sleep(0.6)  # keys typed within half a second of the break are dropped
        self.browser.type("x")
        self.browser.wait_for("document.getElementById('message').textContent === 'The game has ended.'",
                              what="the page saying the game has ended")


class RefusedCharacter(PageTest):
    def test_a_character_that_gives_no_key_flashes_the_border_and_answers_nothing(self):
        self.pass_title()
        # The borders the page is told to show, from now on.
        self.browser.evaluate("(() => { const show = krawlsPage.showBorder; window.bordersShown = [];"
                              " krawlsPage.showBorder = (rgb) => { window.bordersShown.push(rgb); show(rgb); }; })()")
        for typed in ("\u20ac", "\U0001F600", "\uff41"):
            with self.subTest(typed=typed):
                self.browser.evaluate("window.bordersShown = []")
                self.browser.key(typed, "KeyE", typed)
                self.browser.wait_for("window.bordersShown.includes(0xffffff)", what="the bell's flash")
                # Bells within one flash make one: the next waits for its end.
                self.browser.wait_for("window.bordersShown[window.bordersShown.length - 1] !== 0xffffff",
                                      what="the flash's end")
        # Had one answered, any key but N would show the instructions.
        self.browser.type("n")
        self.wait_text(40, "HOW MANY PLAYERS? (1 TO 4)")


class CapsLockOn(PageTest):
    SCRIPTS = (FROZEN_CLOCK, TIMER_COUNT, CAPS_LOCK_ON)

    def test_letters_without_shift_are_capitals(self):
        self.wait_text(80, "PRESS ANY KEY TO CONTINUE")
        self.browser.type(" ")
        self.wait_text(40, "DO YOU WANT INSTRUCTIONS? (Y OR N)")
        # As a keyboard with Caps Lock on sends them: capitals, no Shift.
        for letter in "N1Y":
            self.browser.key(letter, "Key" + letter if letter.isalpha() else "Digit" + letter, letter, ord(letter))
        self.wait_text(40, "TYPE THE NAME FOR PLAYER  1")
        for letter in "ANN":
            self.browser.key(letter, "Key" + letter, letter, ord(letter))
        screen = self.wait_screen(40, lambda s: "ANN" in s.text(6) or "ann" in s.text(6), "the name typed")
        self.assertIn("ANN", screen.text(6), screen.dump())


class Idle(PageTest):
    def test_the_title_schedules_nothing_while_it_waits(self):
        self.wait_text(80, "PRESS ANY KEY TO CONTINUE")
        before = self.browser.evaluate("JSON.stringify([window.__asked, krawlsPage.counts])")
        time.sleep(5)
        after = self.browser.evaluate("JSON.stringify([window.__asked, krawlsPage.counts])")
        self.assertEqual(before, after)


def page_sentence(words):
    return " | ".join(words)


class Loading(PageTest):
    OPEN = False

    def test_a_page_that_cannot_load_the_game_says_why(self):
        def remove(name):
            return lambda folder: os.remove(os.path.join(folder, name))

        def spoil(folder):
            with open(os.path.join(folder, "krawls.wasm"), "wb") as out:
                out.write(b"\0asm\1\0\0\0 not a program")

        kCases = [  # what is wrong with the copy, how it is opened: the words the page must say
            ("no krawls.wasm", remove("krawls.wasm"), "http",
             ("The game could not be fetched (krawls.wasm)", "404")),
            ("no krawls.js", remove("krawls.js"), "http", ("The game could not be fetched (krawls.js)", "404")),
            ("a broken krawls.wasm", spoil, "http", ("The game could not be started: ",)),
            ("opened from a file", lambda folder: None, "file", ("must be served by a web server",)),
        ]
        for what, change, how, said in kCases:
            with self.subTest(what):
                folder = self.site_copy(change)
                if how == "http":
                    server = devtools.PageServer(folder)
                    self.addCleanup(server.close)
                    self.browser.open(server.url)
                else:
                    self.browser.open("file://" + os.path.join(folder, "index.html"))
                message = self.browser.wait_for(
                    "(() => { const m = document.getElementById('message').textContent;"
                    " return m !== 'Loading...' && m; })()", what="the page saying why")
                for words in said:
                    self.assertIn(words, message)

    def test_without_javascript_the_page_says_the_game_needs_it(self):
        self.browser.send("Emulation.setScriptExecutionDisabled", value=True)
        self.browser.open(self.server.url)
        self.browser.wait_for("document.readyState === 'complete'", what="the page")
        words = page_sentence(self.words())
        self.assertIn("KRAWLS needs JavaScript", words)
        self.assertNotIn("Loading...", words)

    def test_on_a_slow_link_loading_is_said_and_keys_before_the_title_are_dropped(self):
        # About what a slow mobile link gives: the program takes seconds. Its
        # wasm is also held back until the keys have been pressed, so that
        # none of them can come after it however slow this machine is.
        self.browser.send("Network.enable")
        self.browser.send("Network.emulateNetworkConditions", offline=False, latency=400,
                          downloadThroughput=50000, uploadThroughput=50000)
        self.browser.send("Fetch.enable", patterns=[{"urlPattern": "*krawls.wasm*"}])
        self.browser.open(self.server.url)
        deadline = time.monotonic() + 60
        paused = []
        while not paused:
            self.assertLess(time.monotonic(), deadline, "the page never asked for its program")
            self.browser.evaluate("0")  # lets the events in
            paused = self.browser.events("Fetch.requestPaused")
        for _ in range(8):
            self.browser.type("y")
            self.assertEqual(self.message(), "Loading...")
        self.browser.type("\r")
        self.assertEqual(self.browser.evaluate("krawlsPage.counts.draws"), 0)
        self.browser.send("Fetch.continueRequest", requestId=paused[0]["params"]["requestId"])
        title = self.wait_text(80, "PRESS ANY KEY TO CONTINUE")
        self.assertTrue(title.shows("DISTRIBUTED ON MERCURY BY"), title.dump())
        self.assertEqual(self.browser.evaluate("krawlsPage.counts.keys"), 0, "no key kept for the program")
        self.assertEqual(self.message(), "")
        self.browser.type(" ")
        self.wait_text(40, "DO YOU WANT INSTRUCTIONS? (Y OR N)")


# Each key event's key and whether the page kept it from the browser, seen
# after the page's own handlers.
KEY_WATCH = """(() => {
  window.__keys = [];
  window.addEventListener('keydown', (event) => window.__keys.push([event.key, event.defaultPrevented]));
})();"""


class Keyboard(PageTest):
    SCRIPTS = (FROZEN_CLOCK, TIMER_COUNT, KEY_WATCH)

    def test_the_browsers_own_keys_stay_the_browsers(self):
        self.pass_title()
        self.browser.type("n1y")
        self.wait_text(40, "TYPE THE NAME FOR PLAYER  1")
        kCases = [  # key, code, key code, modifiers: the browser's
            ("F11", "F11", 122, (), True), ("F12", "F12", 123, (), True), ("l", "KeyL", 76, ("ctrl",), True),
            ("d", "KeyD", 68, ("alt",), True), ("ArrowLeft", "ArrowLeft", 37, ("alt",), True),
            ("ArrowRight", "ArrowRight", 39, ("alt",), True), ("=", "Equal", 187, ("ctrl",), True),
            ("-", "Minus", 189, ("ctrl",), True), ("0", "Digit0", 48, ("ctrl",), True),
            ("F5", "F5", 116, (), True),
            # and keys that look like them but are the game's
            ("Tab", "Tab", 9, (), False), ("F1", "F1", 112, (), False), ("k", "KeyK", 75, ("ctrl",), False),
            ("L", "KeyL", 76, ("ctrl", "shift"), False), ("ArrowLeft", "ArrowLeft", 37, (), False),
            ("F5", "F5", 116, ("ctrl",), False),
        ]
        for key, code, key_code, modifiers, browsers in kCases:
            with self.subTest(key=key, modifiers=modifiers):
                before = self.browser.evaluate("krawlsPage.counts.keys")
                self.browser.evaluate("window.__keys.length = 0")
                self.browser.key(key, code, None, key_code, modifiers)
                seen = self.browser.evaluate("window.__keys")
                self.assertEqual(seen, [[key, not browsers]])
                self.assertEqual(self.browser.evaluate("krawlsPage.counts.keys") - before, 0 if browsers else 1)

    def test_f6_hands_the_keys_to_the_pages_controls_and_back(self):
        self.pass_title()
        active = "document.activeElement.id"
        self.browser.key("F6", "F6", None, 117)
        self.assertEqual(self.browser.evaluate(active), "mute")
        self.assertEqual(self.message(), "Click the game or press F6 to give it the keyboard.")
        # Enter on the switch is the switch's.
        self.browser.key("Enter", "Enter", "\r", 13)
        self.assertEqual(self.browser.evaluate("document.getElementById('mute').getAttribute('aria-pressed')"),
                         "false")
        self.browser.key("F6", "F6", None, 117)
        self.assertEqual(self.browser.evaluate(active), "screen")
        self.assertEqual(self.message(), "")
        self.browser.type("y")
        self.wait_text(40, "DO YOU WANT TO SEE THE GAME BOARD (Y/N)?")


class ScreenInWords(PageTest):
    @staticmethod
    def sound_switch(tree):
        for node in tree:
            if node.get("name", {}).get("value") == "Sound" and node["role"]["value"] == "button":
                return {p["name"]: p["value"]["value"] for p in node.get("properties", [])}
        return None

    def test_the_screen_is_in_the_accessibility_tree_and_its_prompts_are_told(self):
        self.wait_text(80, "PRESS ANY KEY TO CONTINUE")
        words = page_sentence(self.words())
        self.assertIn("KRAWLS", words)
        self.assertIn("PRESS ANY KEY TO CONTINUE", words)
        self.assertIn("DISTRIBUTED ON MERCURY BY", words)
        self.assertNotIn("\u2591", words, "the banner's frame is not read")
        tree = self.browser.accessibility_tree()
        self.assertEqual(self.sound_switch(tree)["pressed"], "true", "named Sound, pressed while it sounds")
        live = [n for n in tree for p in n.get("properties", []) if p["name"] == "live"
                and p["value"]["value"] == "polite"]
        self.assertTrue(live, "a polite live region")

        self.browser.type(" ")
        # A question above the prompt rows is told too.
        self.browser.wait_for("krawlsMirror.told.some((news) => news.text.includes("
                              "'DO YOU WANT INSTRUCTIONS? (Y OR N)'))", what="the instructions question told")
        screen = self.register(["ANN", "BOB"])
        self.browser.wait_for("krawlsPage.counts.draws > 0 && krawlsMirror.told.some("
                              "(news) => news.text.includes(\"ANN, TYPE A KRAWL'S SYMBOL\"))",
                              what="the prompt told")
        words = page_sentence(self.words())
        self.assertIn("ANN, TYPE A KRAWL'S SYMBOL", words)
        self.assertNotIn("\u25a0", words, "no ore square read out")
        self.assertIn("0 ANN", words)

        # A long run: its squares are told at most once a second, the last
        # score too.
        board = Board.read(screen)
        move = max(board.moves(), key=lambda m: board.copy().apply(m))
        squares = board.copy().apply(move)
        self.assertGreaterEqual(squares, 4)
        self.browser.evaluate("krawlsMirror.told.length = 0")
        self.move(move)
        board.apply(move)
        self.wait_screen(40, lambda s: self.symbol_prompt(s, "BOB") and Board.read(s) == board, "the run's end")
        news = self.browser.wait_for("(() => { const t = krawlsMirror.told;"
                                     " return t.length && t[t.length - 1].text.includes('BOB,') && t; })()",
                                     what="BOB's prompt told")
        for earlier, later in zip(news, news[1:]):
            self.assertGreaterEqual(later["at"] - earlier["at"], 999.0, news)
        self.assertLess(len(news), squares + 2, news)
        for line in (line for n in news for line in n["text"].split("\n")):
            self.assertTrue(any(len(word) > 2 for word in line.split()), "a row of the board told: %r" % line)
        self.assertIn("%d ANN" % squares, news[-1]["text"] + " ".join(n["text"] for n in news))
        self.assertIn("%d ANN" % squares, page_sentence(self.words()))


class TheEnd(PageTest):
    def end_after_a_break(self, last_key):
        self.pass_title()
        self.browser.type("n1y")
        self.wait_text(40, "TYPE THE NAME FOR PLAYER  1")
        self.browser.key("Pause", "Pause", None, 19, ("ctrl",))
        self.wait_text(40, "Hit any key to return to system")
        time.sleep(0.6)  # keys typed within half a second of the break are dropped
        self.browser.evaluate("window.__same = true")
        self.browser.type(last_key)
        self.browser.wait_for("document.getElementById('message').textContent === 'The game has ended.'",
                              what="the page saying the game has ended")

    def test_the_end_shows_the_blank_wide_screen_and_play_again_takes_y_enter_or_a_tap(self):
        def tap():
            self.browser.tap(*self.browser.centre_of("#again"))

        kCases = [  # the key that ends the program, how the player asks for another
            ("y", lambda: self.browser.type("y")),
            ("x", lambda: self.browser.type("\r")),
            ("x", tap),
        ]
        for last_key, again in kCases:
            with self.subTest(last_key=last_key, again=again):
                self.browser.open(self.server.url)
                self.end_after_a_break(last_key)
                screen = self.screen(80)
                for row in range(1, 26):
                    self.assertEqual(screen.text(row), " " * 80, screen.dump())
                self.assertTrue(self.browser.evaluate("window.__same === true"), "the key that ended did not replay")
                self.assertEqual(self.browser.evaluate("document.activeElement.id"), "again")
                tree = {node["nodeId"]: node for node in self.browser.accessibility_tree()}
                told = [tree[child].get("name", {}).get("value") for node in tree.values()
                        if node.get("role", {}).get("value") == "status" for child in node.get("childIds", [])]
                self.assertIn("The game has ended.", told, "said to a screen reader as well")
                again()
                self.browser.wait_for("window.__same === undefined", what="the page loaded again")
                self.wait_text(80, "PRESS ANY KEY TO CONTINUE")


class Notices(PageTest):
    def test_notices_open_and_close_in_place_and_give_the_keys_back(self):
        self.pass_title()
        history = self.browser.evaluate("history.length")
        self.browser.evaluate("document.querySelector('a[href=\"#notices\"]').click()")
        self.assertTrue(self.browser.evaluate("getComputedStyle(document.getElementById('notices')).display !== 'none'"))
        self.browser.key("Enter", "Enter", "\r", 13)  # on Close, which has the focus
        self.assertEqual(self.browser.evaluate("getComputedStyle(document.getElementById('notices')).display"), "none")
        self.assertEqual(self.browser.evaluate("history.length"), history)
        self.assertEqual(self.browser.evaluate("document.activeElement.id"), "screen")
        self.browser.type("y")
        self.wait_text(40, "DO YOU WANT TO SEE THE GAME BOARD (Y/N)?")


# The page's clock held still on the test's word, so that a flash lasts until
# the test has looked at it.
HELD_CLOCK = """(() => {
  const real = performance.now.bind(performance);
  let offset = 0, heldAt = null;
  window.__clock = {
    hold() { heldAt = real() - offset; },
    release() { offset = real() - heldAt; heldAt = null; },
  };
  performance.now = () => heldAt !== null ? heldAt : real() - offset;
})();"""

# The question on leaving a game left out, for a test that opens the page
# again in the middle of one.
NO_LEAVING_QUESTION = """(() => {
  const real = window.addEventListener;
  window.addEventListener = function (type, ...rest) { if (type !== 'beforeunload') real.call(this, type, ...rest); };
})();"""

FIRST_DOT = "Array.from(document.getElementById('screen').getContext('2d').getImageData(0, 0, 1, 1).data.slice(0, 3))"
BORDER = "getComputedStyle(document.body).backgroundColor"


class Bell(PageTest):
    SCRIPTS = (FROZEN_CLOCK, TIMER_COUNT, HELD_CLOCK, NO_LEAVING_QUESTION)

    def test_the_bell_flashes_the_border_or_where_none_shows_the_picture(self):
        kCases = [  # CSS size: what flashes
            ((1400, 900), "border"),
            ((640, 400), "picture"),  # scale 1 fills it; the bar covers the bottom
        ]
        for (width, height), flashes in kCases:
            with self.subTest(width=width, height=height):
                self.browser.viewport(width, height)
                self.browser.open(self.server.url)
                self.pass_title()
                self.browser.type("n1y")
                self.wait_text(40, "TYPE THE NAME FOR PLAYER  1")
                self.assertEqual(self.browser.evaluate(FIRST_DOT), [0, 0, 0])
                self.assertEqual(self.browser.evaluate(BORDER), "rgb(0, 0, 0)")
                self.browser.evaluate("window.__clock.hold()")
                self.browser.key("ArrowUp", "ArrowUp", None, 38)  # refused at a line: a beep
                if flashes == "border":
                    self.browser.wait_for(BORDER + " === 'rgb(255, 255, 255)'", what="the border flashed")
                    self.assertEqual(self.browser.evaluate(FIRST_DOT), [0, 0, 0], "the picture as it was")
                else:
                    self.browser.wait_for("%s.join() === '255,255,255'" % FIRST_DOT, what="the picture inverted")
                    self.assertEqual(self.browser.evaluate(BORDER), "rgb(0, 0, 0)", "the border as it was")
                self.browser.evaluate("window.__clock.release()")
                self.browser.wait_for("%s.join() === '0,0,0' && %s === 'rgb(0, 0, 0)'" % (FIRST_DOT, BORDER),
                                      what="the flash over")
                self.wait_text(40, "TYPE THE NAME FOR PLAYER  1")


class Icon(PageTest):
    def test_the_page_has_an_icon_and_asks_for_nothing_missing(self):
        self.wait_text(80, "PRESS ANY KEY TO CONTINUE")
        kind = self.browser.evaluate("fetch(document.querySelector('link[rel=icon]').href)"
                                     ".then((r) => r.ok && r.headers.get('content-type'))", await_promise=True)
        self.assertEqual(kind, "image/png")
        self.assertEqual(self.server.missing, [])


def main():
    global SITE, READ_CELLS
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    SITE, READ_CELLS = sys.argv[1], sys.argv[2]
    program = unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]], exit=False)
    result = program.result
    print("%d passed, %d failed" % (result.testsRun - len(result.failures) - len(result.errors),
                                    len(result.failures) + len(result.errors)))
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
