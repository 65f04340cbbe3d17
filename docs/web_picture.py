"""Makes docs/web.png: the web page in headless Chromium, at a known clock so
that the board is always the same, after a few moves.

    /usr/bin/python3 docs/web_picture.py SITE_FOLDER READ_CELLS [OUTPUT]

SITE_FOLDER is what make web built (build-web); READ_CELLS the cell decoder
of the native build (build/tests/web/read_cells)."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import devtools  # noqa: E402
import web_test  # noqa: E402


def main():
    site, read_cells = sys.argv[1], sys.argv[2]
    output = sys.argv[3] if len(sys.argv) > 3 else "docs/web.png"
    web_test.SITE, web_test.READ_CELLS = site, read_cells
    server = devtools.PageServer(site)
    try:
        with devtools.Browser() as browser:
            browser.viewport(1320, 860)
            page = web_test.PageTest()
            page.browser, page.reader = browser, devtools.CellReader(read_cells)
            browser.before_scripts(web_test.FROZEN_CLOCK)
            browser.open(server.url)
            browser.wait_for("document.readyState === 'complete'")
            page.pass_title()
            board = web_test.Board.read(page.register(["ANN", "BOB"]))
            names = ["ANN", "BOB"]
            for turn, move in enumerate(web_test.plan_short_game(board)[:3]):
                page.move(move)
                board.apply(move)
                page.wait_screen(40, lambda s: page.symbol_prompt(s, names[(turn + 1) % 2]) and
                                 web_test.Board.read(s) == board, "the move")
            browser.type("c")
            time.sleep(0.3)
            browser.screenshot(output)
            page.reader.close()
    finally:
        server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
