// The page's side of the game's host: the canvas, the keys, the tones and the
// one sleep of the program. The compiled game calls krawlsPage (through
// web/browser_page.cpp); the browser's events wake it.
'use strict';

const krawlsPage = (() => {
  const WIDTH = krawlsFacts.PICTURE_WIDTH, HEIGHT = krawlsFacts.PICTURE_HEIGHT;
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const message = document.getElementById('message');
  const muteButton = document.getElementById('mute');
  const againButton = document.getElementById('again');

  // What the page has done, for the tests and benchmarks: timers set,
  // animation frames asked for, copies to the canvas and the most stack a
  // sleep saved; and when each copy was made on both clocks.
  const counts = { timers: 0, animationFrames: 0, draws: 0, savedStackBytes: 0, keys: 0 };
  const draws = [];

  let lastKeyAt = -1;  // the last key event's time stamp
  let wakeUp = null;   // resumes the sleeping program
  let timer = null;
  const keys = [];
  let running = true;  // the program has not ended
  let loaded = false;  // the program has drawn its first picture
  let playing = false; // a game is in progress: past the title's key

  // --- the sleep ---------------------------------------------------------------
  function resume() {
    if (timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
    const wake = wakeUp;
    wakeUp = null;
    if (wake) wake();
  }

  function sleep(milliseconds, wake) {
    wakeUp = wake;
    if (keys.length > 0) {
      // A key came while the program ran: it goes on at once.
      wakeUp = null;
      wake();
      return;
    }
    if (milliseconds >= 0) {
      ++counts.timers;
      timer = setTimeout(resume, milliseconds);
    }
  }

  // --- keys --------------------------------------------------------------------
  // The game has every key while the canvas has focus (Tab too: the line
  // editor's), but for these, which stay the browser's so that no player is
  // shut in: reload, full screen, the developer tools, the address bar, back
  // and forward, zoom. Shortcuts with the system's own modifier stay the
  // browser's as well.
  const BROWSER_KEYS = [
    { key: 'F5' }, { key: 'F11' }, { key: 'F12' }, { key: 'l', ctrl: true }, { key: 'd', alt: true },
    { key: 'ArrowLeft', alt: true }, { key: 'ArrowRight', alt: true },
    { key: '=', ctrl: true }, { key: '-', ctrl: true }, { key: '0', ctrl: true },
  ];
  function isBrowserKey(event) {
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    return BROWSER_KEYS.some((browserKey) => browserKey.key === key && !event.shiftKey &&
                             !!browserKey.ctrl === event.ctrlKey && !!browserKey.alt === event.altKey);
  }
  // F6 hands the keyboard from the picture to the page's controls and back:
  // without a mouse, the one way to the sound switch.
  function isHandOver(event) {
    return event.key === 'F6' && !event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey;
  }
  function handOver() {
    if (document.activeElement === canvas) (againButton.hidden ? muteButton : againButton).focus();
    else focusCanvas();
  }
  document.addEventListener('keydown', (event) => {
    if (event.target === canvas || !isHandOver(event)) return;
    event.preventDefault();
    handOver();
  });

  function keyFlags(down, shift, ctrl, alt, altGraph, capsLock, numLock, repeat) {
    const bit = krawlsFacts.KEY_FLAGS;
    return (down ? bit.DOWN : 0) | (shift ? bit.SHIFT : 0) | (ctrl ? bit.CTRL : 0) | (alt ? bit.ALT : 0) |
           (altGraph ? bit.ALT_GRAPH : 0) | (capsLock ? bit.CAPS_LOCK : 0) | (numLock ? bit.NUM_LOCK : 0) |
           (repeat ? bit.REPEAT : 0);
  }
  // The lock states the last physical key reported: keys tapped on the
  // screen report the same, leaving the page keyboard's locks as they are.
  const locks = { caps: false, num: false };

  let gameEvent = null;  // the last key event the game had
  function keyEvent(event, down) {
    if (!running || event.metaKey || isBrowserKey(event)) return;
    event.preventDefault();
    if (isHandOver(event)) {
      if (down) handOver();
      return;
    }
    // Before the program runs there is nothing to hold a key: it is dropped.
    if (!loaded) return;
    gameEvent = event;
    if (down) startAudio();
    const state = (name) => event.getModifierState(name);
    locks.caps = state('CapsLock');
    locks.num = state('NumLock');
    const flags = keyFlags(down, event.shiftKey, event.ctrlKey, event.altKey, state('AltGraph'), locks.caps, locks.num,
                           event.repeat);
    // Releases matter only for Alt (a character typed by number on the keypad).
    if (!down && event.key !== 'Alt') return;
    keys.push({ code: event.code, key: event.key, flags });
    ++counts.keys;
    lastKeyAt = event.timeStamp;
    if (down) playing = true;
    resume();
  }
  canvas.addEventListener('keydown', (event) => keyEvent(event, true));
  canvas.addEventListener('keyup', (event) => keyEvent(event, false));

  // A key tapped on the screen (touch_keys.js): pressed, never held. After
  // the end, Y and Enter play again as the keyboard's do.
  function tapKey(code, key, shift, ctrl) {
    if (!running) {
      if (!againButton.hidden && !ctrl && (key === 'y' || key === 'Y' || key === 'Enter')) playAgain();
      return;
    }
    if (!loaded) return;
    startAudio();
    keys.push({ code, key, flags: keyFlags(true, shift, ctrl, false, false, locks.caps, locks.num, false) });
    ++counts.keys;
    lastKeyAt = performance.now();
    playing = true;
    resume();
  }

  function takeKey() { return keys.shift() || null; }

  // The most of the program's stack a sleep has had to save.
  function noteSavedStack(bytes) { counts.savedStackBytes = Math.max(counts.savedStackBytes, bytes); }

  // --- focus -------------------------------------------------------------------
  function say(text) { message.textContent = text; }
  function focusCanvas() { if (running) canvas.focus({ preventScroll: true }); }
  function sayWhereTheKeysGo() {
    if (running && loaded) say(document.activeElement === canvas ? '' : 'Click the game or press F6 to give it the keyboard.');
  }
  canvas.addEventListener('focus', sayWhereTheKeysGo);
  canvas.addEventListener('blur', sayWhereTheKeysGo);
  canvas.addEventListener('mousedown', (event) => { event.preventDefault(); focusCanvas(); });
  window.addEventListener('beforeunload', (event) => {
    if (!running || !playing) return;
    event.preventDefault();
    event.returnValue = '';
  });

  // --- the picture -------------------------------------------------------------
  // Where the picture goes is page_layout.js's. Between whole numbers of
  // device pixels a dot, the canvas holds the picture enlarged by the
  // whole number below (`prescale`), which the browser then smooths to
  // size: every dot stays the same size. The picture itself is then kept
  // in a canvas of its own.
  let prescaled = 1;
  let picture = null;

  function prescale(factor) {
    if (factor === prescaled) return;
    if (!picture) {
      picture = document.createElement('canvas');
      picture.width = WIDTH;
      picture.height = HEIGHT;
    }
    if (prescaled === 1) picture.getContext('2d').drawImage(canvas, 0, 0);
    canvas.width = WIDTH * factor;
    canvas.height = HEIGHT * factor;
    context.imageSmoothingEnabled = false;
    context.drawImage(picture, 0, 0, WIDTH * factor, HEIGHT * factor);
    prescaled = factor;
  }

  function showPixels(heap, address, x, y, width, height) {
    const image = new ImageData(new Uint8ClampedArray(heap.buffer, address, WIDTH * HEIGHT * 4), WIDTH, HEIGHT);
    if (prescaled === 1) {
      context.putImageData(image, 0, 0, x, y, width, height);
    } else {
      picture.getContext('2d').putImageData(image, 0, 0, x, y, width, height);
      context.drawImage(picture, x, y, width, height, x * prescaled, y * prescaled, width * prescaled, height * prescaled);
    }
    ++counts.draws;
    if (!loaded) {
      // "Loading..." stays till now: the title is on the screen.
      loaded = true;
      sayWhereTheKeysGo();
    }
    draws.push({ at: performance.now(), audio: audio ? audio.currentTime : -1 });
    if (draws.length > 4096) draws.splice(0, 2048);
  }

  function showBorder(rgb) {
    document.body.style.background = '#' + rgb.toString(16).padStart(6, '0');
  }

  // How much border shows round the picture at its widest side, in CSS
  // pixels: to the screen's edge, or to the bar or the on-screen keys where
  // they stand beside it. With too little the bell inverts the picture
  // instead of flashing it.
  function borderShowing() {
    const box = canvas.getBoundingClientRect();
    const view = window.visualViewport || { width: innerWidth, height: innerHeight };
    let left = box.left, top = box.top, right = view.width - box.right, bottom = view.height - box.bottom;
    for (const element of [document.getElementById('bar'), document.getElementById('keys')]) {
      if (!element || element.hidden) continue;
      const other = element.getBoundingClientRect();
      if (other.width === 0 || other.height === 0) continue;
      const besideX = other.left < box.right && other.right > box.left;
      const besideY = other.top < box.bottom && other.bottom > box.top;
      if (besideX && other.top >= box.top) bottom = Math.min(bottom, other.top - box.bottom);
      if (besideX && other.bottom <= box.bottom) top = Math.min(top, box.top - other.bottom);
      if (besideY && other.left >= box.left) right = Math.min(right, other.left - box.right);
      if (besideY && other.right <= box.right) left = Math.min(left, box.left - other.right);
    }
    return Math.max(0, left, top, right, bottom);
  }

  function showWords(row, words) { krawlsMirror.showRow(row, words); }

  // --- sound -------------------------------------------------------------------
  // One context for the page, started by the first key (browsers start sound
  // only after a gesture); each tone an oscillator started and stopped at
  // its tick's time.
  const SQUARE_LEVEL = 0.3;
  const address = new URLSearchParams(location.search);
  let muted = address.has('mute') || localStorage.getItem('krawls.mute') === '1';
  let audio = null;
  let output = null;
  let oscillator = null;
  const sounding = new Set();

  // One switch named "Sound", pressed while there is sound; its legend says
  // the same.
  function showMute() {
    muteButton.textContent = muted ? 'Sound: off' : 'Sound: on';
    muteButton.setAttribute('aria-pressed', String(!muted));
  }
  showMute();
  muteButton.addEventListener('click', (event) => {
    muted = !muted;
    try { localStorage.setItem('krawls.mute', muted ? '1' : '0'); } catch (error) { /* a private window */ }
    showMute();
    if (output) output.gain.value = muted ? 0 : 1;
    if (!muted) startAudio();
    // A click gives the keys back to the game; a player on the keyboard
    // stays on the switch and goes back with F6.
    if (event.detail > 0) focusCanvas();
  });

  // A square wave swinging between -1 and 1: the odd harmonics at 4 / (pi n),
  // not scaled down to fit its overshoot as the built-in square is.
  let square = null;
  function squareWave(context) {
    const HARMONICS = 2048;
    const real = new Float32Array(HARMONICS), imag = new Float32Array(HARMONICS);
    for (let n = 1; n < HARMONICS; n += 2) imag[n] = 4 / (Math.PI * n);
    return context.createPeriodicWave(real, imag, { disableNormalization: true });
  }

  function startAudio() {
    if (muted) return;
    try {
      if (!audio) {
        audio = new AudioContext();
        square = squareWave(audio);
        output = audio.createGain();
        output.connect(audio.destination);
      }
      // However it stopped (suspended, or Safari's "interrupted"), a key asks
      // it to run again; a closed one cannot.
      if (audio.state !== 'running' && audio.state !== 'closed') audio.resume().catch(() => {});
    } catch (error) {
      audio = null;  // no sound here: the game keeps its pace from the page's clock
    }
  }

  function audioTime() {
    return audio && audio.state === 'running' ? audio.currentTime : -1;
  }

  function scheduleTone(at, frequency) {
    if (!audio) return;
    if (oscillator) oscillator.stop(at);
    oscillator = null;
    if (frequency <= 0) return;
    const tone = new OscillatorNode(audio, { type: 'custom', periodicWave: square, frequency });
    const level = new GainNode(audio, { gain: SQUARE_LEVEL });
    tone.connect(level).connect(output);
    tone.onended = () => { sounding.delete(tone); level.disconnect(); };
    sounding.add(tone);
    tone.start(at);
    oscillator = tone;
  }

  function silence() {
    if (!audio) return;
    for (const tone of sounding) tone.stop();
    oscillator = null;
  }

  // --- the end -----------------------------------------------------------------
  // The host has drawn the blank screen of the mode found at start: the
  // page says the game is over and offers another.
  function end(status, report) {
    running = false;
    if (report) console.error('krawls: ' + report);
    say(report ? 'The game has stopped: ' + report : 'The game has ended.');
    againButton.hidden = false;
    againButton.focus();
  }
  function playAgain() { location.reload(); }
  againButton.addEventListener('click', playAgain);
  // Y or Enter plays again, as at the game's own question; not the key that
  // ended the program, nor one held down since.
  document.addEventListener('keydown', (event) => {
    if (running || againButton.hidden || event === gameEvent || event.repeat ||
        event.ctrlKey || event.altKey || event.metaKey) return;
    const onControl = event.target !== canvas && event.target !== document.body && event.target !== againButton;
    if (event.key === 'y' || event.key === 'Y' || (event.key === 'Enter' && !onControl)) {
      event.preventDefault();
      playAgain();
    }
  });

  // --- notices -----------------------------------------------------------------
  // Shown and hidden in place, adding nothing to the history; Close gives
  // the keyboard back to the game.
  const notices = document.getElementById('notices');
  const closeNotices = notices.querySelector('a[href="#"]');
  document.querySelector('a[href="#notices"]').addEventListener('click', (event) => {
    event.preventDefault();
    notices.classList.add('shown');
    closeNotices.focus();
  });
  function hideNotices(event) {
    event.preventDefault();
    notices.classList.remove('shown');
    // A page opened at #notices shows them by its address: that goes too.
    if (location.hash) history.replaceState(null, '', location.pathname + location.search);
    focusCanvas();
  }
  closeNotices.addEventListener('click', hideNotices);
  notices.addEventListener('keydown', (event) => { if (event.key === 'Escape') hideNotices(event); });

  // --- loading -------------------------------------------------------------------
  // The compiled program is fetched by the page itself, so that a page that
  // cannot get it or start it says why instead of staying black.
  function cannotLoad(text) {
    running = false;
    console.error('krawls: ' + text);
    say(text);
  }
  function reason(error) { return String(error && error.message ? error.message : error); }
  function answer(response) { return ('the server answered ' + response.status + ' ' + response.statusText).trim(); }
  window.Module = {
    instantiateWasm(imports, receive) {
      let fetched = false;
      fetch('krawls.wasm')
        .then((response) => {
          if (!response.ok) throw new Error(answer(response));
          return response.arrayBuffer();
        })
        .then((bytes) => {
          fetched = true;
          return WebAssembly.instantiate(bytes, imports);
        })
        .then((result) => receive(result.instance, result.module))
        .catch((error) => cannotLoad(fetched ? 'The game could not be started: ' + reason(error)
                                             : 'The game could not be fetched (krawls.wasm): ' + reason(error)));
      return {};
    },
    onAbort(what) {
      if (loaded) end(1, reason(what));
      else cannotLoad('The game could not be started: ' + reason(what));
    },
  };
  function load() {
    if (location.protocol === 'file:') {
      cannotLoad('KRAWLS must be served by a web server: a page opened from a file cannot fetch the game. ' +
                 'Serve this folder with one and open its address.');
      return;
    }
    const program = document.createElement('script');
    program.src = 'krawls.js';
    program.onerror = () => {
      // A script's error has no reason in it: the server's answer tells.
      fetch(program.src, { method: 'HEAD' })
        .then(answer, reason)
        .then((why) => cannotLoad('The game could not be fetched (krawls.js): ' + why));
    };
    document.body.appendChild(program);
  }

  window.addEventListener('load', focusCanvas);
  focusCanvas();
  load();

  return { sleep, takeKey, tapKey, prescale, noteSavedStack, showPixels, showBorder, borderShowing, showWords, audioTime,
           scheduleTone, silence, end, counts, draws,
           get audioContext() { return audio; }, get lastKeyAt() { return lastKeyAt; } };
})();
