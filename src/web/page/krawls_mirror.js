// The screen in words, for players who cannot see the picture: its 25 rows
// as text, out of sight but read by assistive technology, and a polite live
// region telling what changed in the score table and the prompt rows. The
// host sends a row's words (the game's, without ore squares and line
// drawings) whenever they change, with the picture that shows them.
'use strict';

const krawlsMirror = (() => {
  const ROWS = 25;
  // The score table (rows 14 to 18) and the prompt area (rows 20 to 25),
  // from row 14 down: what a turn asks and what it scored. Above them the board's rows hold
  // only the krawls' letters and the compass's (single letters and pairs),
  // told by the mirror alone; a row there with a longer word is a question
  // or a page of the game's (the instructions, the registration), told too.
  const isTold = (row, words) => row >= 14 || /[A-Za-z0-9]{3}/.test(words);
  // A run changes a score every 307 ms: told at most once a second, the
  // latest words of every row changed meanwhile, so one news does not cut
  // the last short.
  const QUIET_MILLISECONDS = 1000;

  const canvas = document.getElementById('screen');
  const screen = document.createElement('div');
  screen.className = 'unseen';
  screen.setAttribute('role', 'region');
  screen.setAttribute('aria-label', 'The screen in words');
  const lines = [];
  for (let row = 1; row <= ROWS; ++row) {
    const line = document.createElement('div');
    screen.appendChild(line);
    lines.push(line);
  }
  const news = document.createElement('div');
  news.className = 'unseen';
  news.setAttribute('aria-live', 'polite');
  canvas.after(screen, news);

  const changed = new Set();
  let toldAt = -Infinity;
  let pending = false;
  const told = [];  // each news with its time, for the tests

  function tell() {
    pending = false;
    const text = [...changed].sort((a, b) => a - b).map((row) => lines[row - 1].textContent)
      .filter((words) => words !== '').join('\n');
    changed.clear();
    if (text === '') return;
    news.textContent = text;
    toldAt = performance.now();
    told.push({ at: toldAt, text });
    if (told.length > 1024) told.splice(0, 512);
  }

  function showRow(row, words) {
    lines[row - 1].textContent = words;
    if (!isTold(row, words)) return;
    changed.add(row);
    if (pending) return;
    pending = true;
    // The rows of one picture come together: told once the program sleeps.
    const wait = toldAt + QUIET_MILLISECONDS - performance.now();
    if (wait > 0) setTimeout(tell, wait);
    else queueMicrotask(tell);
  }

  return { showRow, told };
})();
