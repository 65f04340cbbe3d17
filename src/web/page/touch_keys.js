// Keys on the screen for a device that has none: a touch screen shows them
// until a physical key is pressed, and a button in the bar brings them back.
// Each key sends what the same physical key sends, Shift and Ctrl held for
// the next key (sticky), since a finger cannot hold one and tap another.
'use strict';

const krawlsTouchKeys = (() => {
  const keys = document.getElementById('keys');
  const bar = document.getElementById('bar');

  // Rows of [legend, code, key, width]: a US keyboard's places and
  // characters, widths in twentieths of a row. Letters type small ones and
  // Shift capitals, as a keyboard without Caps Lock does; once the game has
  // forced capitals the page keyboard turns them round.
  const letter = (c) => [c, 'Key' + c, c.toLowerCase(), 2];
  const digit = (c) => [c, 'Digit' + c, c, 2];
  const ROWS = [
    [...'1234567890'].map(digit),
    [...'QWERTYUIOP'].map(letter),
    [[null, null, null, 1], ...[...'ASDFGHJKL'].map(letter), [null, null, null, 1]],
    [['Shift', 'ShiftLeft', 'Shift', 3], ...[...'ZXCVBNM'].map(letter), ['Del', 'Delete', 'Delete', 3]],
    [['Ctrl', 'ControlLeft', 'Control', 3], ['Esc', 'Escape', 'Escape', 3], ['Space', 'Space', ' ', 8],
     ['Backspace', 'Backspace', 'Backspace', 6]],
    [['Ins', 'Insert', 'Insert', 3], ['\u2190', 'ArrowLeft', 'ArrowLeft', 3], ['\u2191', 'ArrowUp', 'ArrowUp', 3],
     ['\u2193', 'ArrowDown', 'ArrowDown', 3], ['\u2192', 'ArrowRight', 'ArrowRight', 3], ['Enter', 'Enter', 'Enter', 5]],
  ];
  // What Shift gives on a digit's key.
  const SHIFTED_DIGITS = { 1: '!', 2: '@', 3: '#', 4: '$', 5: '%', 6: '^', 7: '&', 8: '*', 9: '(', 0: ')' };

  const held = { Shift: false, Control: false };
  const modifierButtons = {};

  for (const row of ROWS) {
    for (const [legend, code, key, width] of row) {
      let element;
      if (legend === null) {
        element = document.createElement('span');
      } else {
        element = document.createElement('button');
        element.type = 'button';
        element.textContent = legend;
        element.dataset.code = code;
        element.dataset.key = key;
        if (key in held) {
          element.setAttribute('aria-pressed', 'false');
          modifierButtons[key] = element;
        }
      }
      element.style.gridColumn = 'span ' + width;
      keys.appendChild(element);
    }
  }
  keys.dataset.rows = String(ROWS.length);

  function hold(modifier, down) {
    held[modifier] = down;
    modifierButtons[modifier].setAttribute('aria-pressed', String(down));
  }

  function tap(button) {
    const key = button.dataset.key;
    if (key in held) {
      hold(key, !held[key]);
      return;
    }
    const shift = held.Shift, ctrl = held.Control;
    let typed = key;
    if (shift && button.dataset.code.startsWith('Key')) typed = key.toUpperCase();
    if (shift && button.dataset.code.startsWith('Digit')) typed = SHIFTED_DIGITS[key];
    krawlsPage.tapKey(button.dataset.code, typed, shift, ctrl);
    if (shift) hold('Shift', false);
    if (ctrl) hold('Control', false);
  }

  keys.addEventListener('click', (event) => {
    const button = event.target.closest('button');
    if (button) tap(button);
  });
  // A tap leaves the keyboard's focus where it was (the game's picture).
  const keepFocus = (event) => event.preventDefault();
  keys.addEventListener('mousedown', keepFocus);

  // The button that brings the keys back, while they are away.
  const showButton = document.createElement('button');
  showButton.type = 'button';
  showButton.textContent = 'On-screen keys';
  showButton.hidden = true;
  bar.insertBefore(showButton, document.getElementById('mute'));

  function show(shown) {
    if (keys.hidden === !shown && showButton.hidden === shown) return;
    keys.hidden = !shown;
    showButton.hidden = shown || !matchMedia('(any-pointer: coarse)').matches;
    window.dispatchEvent(new Event('krawls-keys'));
  }
  showButton.addEventListener('mousedown', keepFocus);
  showButton.addEventListener('click', () => show(true));
  // A physical key: the player has a keyboard.
  window.addEventListener('keydown', () => show(false), true);

  show(matchMedia('(pointer: coarse)').matches);

  return { show, get shown() { return !keys.hidden; } };
})();
