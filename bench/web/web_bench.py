"""The web page's figures for `make bench`: what the page loads, load to the
title drawn, key to canvas, and the main thread's CPU while the game waits,
in headless Chromium over the DevTools protocol (tests/web/devtools.py).
Prints the report's tab-separated rows: what, result, aim, verdict.

    /usr/bin/python3 web_bench.py SITE_FOLDER [WINDOW_IDLE_CPU WINDOW_BLINK_CPU]

The window's figures, when given, are printed beside the page's."""

import gzip
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))
import devtools  # noqa: E402

LOADED = ("index.html", "krawls_facts.js", "krawls_mirror.js", "krawls_page.js", "touch_keys.js", "page_layout.js",
          "krawls.js", "krawls.wasm", "krawls.png")
LOADS = 5
KEYS = 40
CPU_SECONDS = 10


def row(what, result, aim="-", verdict="-"):
    print("\t".join((what, result, aim, verdict)))


def wait_title(browser):
    browser.wait_for("krawlsPage.counts.draws > 0", timeout=30, what="the title")


def main():
    site = sys.argv[1]
    window = sys.argv[2:4] if len(sys.argv) >= 4 else None

    sizes = {name: len(gzip.compress(open(os.path.join(site, name), "rb").read(), 9)) for name in LOADED}
    total = sum(sizes.values())
    row("Web page: what it loads, gzip -9", "%.1f KB in all (%s)" % (total / 1024, ", ".join(
        "%s %.1f KB" % (name, size / 1024) for name, size in sizes.items())), "under 300 KB",
        "met" if total < 300 * 1024 else "MISSED")

    server = devtools.PageServer(site)
    try:
        with devtools.Browser() as browser:
            # Load to title: from the navigation's start (the page's time
            # origin) to the title's picture on the canvas.
            loads = []
            for _ in range(LOADS):
                browser.open(server.url + "?mute")
                time.sleep(0.2)
                wait_title(browser)
                loads.append(browser.evaluate("krawlsPage.draws[0].at"))
            row("Web page: load to the title drawn (%d loads, served on 127.0.0.1)" % LOADS,
                "median %.1f ms (fastest %.1f, slowest %.1f)" % (statistics.median(loads), min(loads), max(loads)))

            # CPU at the title, then at the first name prompt (the line
            # editor's cursor blinking).
            def cpu():
                before = browser.metrics()["TaskDuration"]
                time.sleep(CPU_SECONDS)
                return (browser.metrics()["TaskDuration"] - before) / CPU_SECONDS * 100

            title = cpu()
            browser.type(" ")
            browser.wait_for("krawlsPage.counts.draws > 1")
            browser.type("n1y")
            time.sleep(1)
            blink = cpu()
            row("Web page: main thread's CPU over %d s at the title" % CPU_SECONDS, "%.2f %% of a core" % title,
                "-", "window: %s %%" % window[0] if window else "-")
            row("Web page: main thread's CPU over %d s at a line, the cursor blinking" % CPU_SECONDS,
                "%.2f %% of a core" % blink, "-", "window: %s %%" % window[1] if window else "-")

            # Key to canvas: at the name prompt, a letter and its Backspace
            # in turn; from the key event's time stamp to the copy of its
            # echo to the canvas.
            delays = []
            for number in range(KEYS):
                draws = browser.evaluate("krawlsPage.counts.draws")
                browser.type("a") if number % 2 == 0 else browser.key("Backspace", "Backspace", None, 8)
                browser.wait_for("krawlsPage.counts.draws > %d" % draws, what="the echo")
                delays.append(browser.evaluate(
                    "(() => { const d = krawlsPage.draws.filter((d) => d.at >= krawlsPage.lastKeyAt);"
                    " return d.length ? d[0].at - krawlsPage.lastKeyAt : null; })()"))
                time.sleep(0.03)
            delays = sorted(d for d in delays if d is not None)
            row("Web page: key to canvas at a name prompt (%d keys)" % len(delays),
                "median %.2f ms, worst %.2f ms" % (statistics.median(delays), delays[-1]))
            row("Web page: the most stack a wait saved (title, questions, line input)",
                "%d bytes" % browser.evaluate("krawlsPage.counts.savedStackBytes"), "within 16384 (ASYNCIFY_STACK_SIZE)",
                "met" if browser.evaluate("krawlsPage.counts.savedStackBytes") < 16384 else "MISSED")
    finally:
        server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
