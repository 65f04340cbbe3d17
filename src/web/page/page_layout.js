// Where the picture, the on-screen keys and the bar go. The space is the
// part of the page the screen shows (visualViewport), so that a phone's
// picture and keys fit without scrolling or pinching; it is laid out again
// whenever that space, the zoom or the pixel ratio changes.
'use strict';

const krawlsLayout = (() => {
  const WIDTH = 640, HEIGHT = 400;
  // A whole number of device pixels a dot is sharpest; it is kept while it
  // fills this much of the width or of the height left for the picture.
  const FILL = 0.85;
  // The on-screen keys: the least room their rows need beside the picture
  // (landscape) or under it (portrait), and the tallest a row grows, in CSS
  // pixels. A key is at least 40 pixels tall; the rest is the gaps.
  const KEYS_LEAST_WIDTH = 340;
  const KEY_ROW_LEAST = 44, KEY_ROW_MOST = 60, KEYS_PADDING = 8;

  const canvas = document.getElementById('screen');
  const bar = document.getElementById('bar');
  const keys = document.getElementById('keys');

  // The picture in a space of `width` by `height` device pixels: the whole
  // number of device pixels a dot takes where that fills the space well
  // enough; otherwise the largest whole number, then smoothly to the space
  // (`prescale` is that whole number: every dot stays the same size). Below
  // one device pixel a dot the picture shrinks only where `shrink` allows
  // (a phone); elsewhere it stays whole and the window can grow.
  function placePicture(width, height, shrink) {
    const fit = Math.min(width / WIDTH, height / HEIGHT);
    const whole = Math.floor(fit);
    let scale = whole, smooth = false;
    if (whole < 1) {
      scale = shrink ? fit : 1;
      smooth = shrink;
    } else if (WIDTH * whole < FILL * width && HEIGHT * whole < FILL * height) {
      scale = fit;
      smooth = true;
    }
    const pictureWidth = smooth ? Math.floor(WIDTH * scale) : WIDTH * scale;
    const pictureHeight = smooth ? Math.floor(HEIGHT * scale) : HEIGHT * scale;
    return {
      smooth, prescale: smooth ? Math.max(1, Math.floor(scale)) : 1, width: pictureWidth, height: pictureHeight,
      left: Math.floor((width - pictureWidth) / 2), top: Math.floor((height - pictureHeight) / 2),
    };
  }

  function place(element, left, top, width, height) {
    element.style.left = left + 'px';
    element.style.top = top + 'px';
    element.style.width = width + 'px';
    if (height !== undefined) element.style.height = height + 'px';
  }

  function layOut() {
    const view = window.visualViewport;
    // A pinch magnifies the page as it is: the space is the unpinched one.
    const zoom = view ? view.scale : 1;
    const width = view ? view.width * zoom : window.innerWidth;
    const height = view ? view.height * zoom : window.innerHeight;
    const ratio = window.devicePixelRatio || 1;
    const shrink = matchMedia('(pointer: coarse)').matches;
    const withKeys = !keys.hidden;
    const beside = withKeys && width > height;
    const rows = withKeys ? Number(keys.dataset.rows) : 0;
    const rowsLeast = rows * KEY_ROW_LEAST + KEYS_PADDING;

    // The bar under everything, or at the foot of the keys' column.
    const barWidth = beside ? Math.min(Math.max(KEYS_LEAST_WIDTH, width / 3), width / 2) : width;
    bar.style.right = bar.style.bottom = 'auto';
    place(bar, width - barWidth, 0, barWidth);
    const barHeight = bar.offsetHeight;
    bar.style.top = (height - barHeight) + 'px';

    // The picture's space, in CSS pixels: the keys' least room taken off.
    const spaceWidth = beside ? width - barWidth : width;
    const spaceHeight = beside ? height : height - barHeight - (withKeys ? rowsLeast : 0);
    const picture = placePicture(Math.floor(spaceWidth * ratio), Math.floor(spaceHeight * ratio), shrink);
    let top = picture.top;
    if (withKeys && !beside) {
      // The keys just above the bar, where the thumbs are; the picture
      // centred in what they leave.
      const keysHeight = Math.min(height - barHeight - picture.height / ratio, rows * KEY_ROW_MOST + KEYS_PADDING);
      place(keys, 0, height - barHeight - keysHeight, width, keysHeight);
      top = Math.floor(((height - barHeight - keysHeight) * ratio - picture.height) / 2);
    } else if (beside) {
      const keysHeight = Math.min(height - barHeight, rows * KEY_ROW_MOST + KEYS_PADDING);
      place(keys, width - barWidth, height - barHeight - keysHeight, barWidth, keysHeight);
    }
    canvas.style.width = (picture.width / ratio) + 'px';
    canvas.style.height = (picture.height / ratio) + 'px';
    canvas.style.left = (picture.left / ratio) + 'px';
    canvas.style.top = (top / ratio) + 'px';
    canvas.classList.toggle('smooth', picture.smooth);
    krawlsPage.prescale(picture.prescale);
  }

  window.addEventListener('resize', layOut);
  window.addEventListener('orientationchange', layOut);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', layOut);
  window.addEventListener('krawls-keys', layOut);
  // A move to a screen of another pixel density, or a zoom, may change the
  // ratio alone, with no resize: the page's size in device pixels tells,
  // and so does a query on the ratio as it stands. The bar grows when its
  // line does.
  try {
    new ResizeObserver(layOut).observe(document.documentElement, { box: 'device-pixel-content-box' });
    new ResizeObserver(layOut).observe(bar);
  } catch (error) {
    // A browser without it lays out again on the events alone.
  }
  function watchRatio() {
    matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)').addEventListener('change', () => {
      layOut();
      watchRatio();
    }, { once: true });
  }
  watchRatio();
  layOut();

  return { layOut };
})();
