// SPDX-License-Identifier: MIT
// A read-only view of a long text that draws only the lines in sight: a text
// box lays out every line of its text at once, which for a settings file of
// a megabyte holds the page for the better part of a second.

const LINE_HEIGHT = 16; // px, as the view's style sets it
const SPARE_LINES = 20; // drawn above and below the lines in sight

// `view` is the scrolling element; it gets a spacer as tall as the whole text
// and, within it, the lines drawn.
export function createLargeTextView(view) {
  const spacer = document.createElement('div');
  const drawn = document.createElement('pre');
  spacer.append(drawn);
  view.replaceChildren(spacer);
  let lines = [];
  let first = -1;
  let last = -1;

  function draw() {
    const from = Math.max(0, Math.floor(view.scrollTop / LINE_HEIGHT) - SPARE_LINES);
    const to = Math.min(lines.length, from + Math.ceil(view.clientHeight / LINE_HEIGHT) + 2 * SPARE_LINES);
    if (from === first && to === last) return;
    first = from;
    last = to;
    drawn.style.transform = `translateY(${from * LINE_HEIGHT}px)`;
    drawn.textContent = lines.slice(from, to).join('\n');
  }
  view.addEventListener('scroll', draw, { passive: true });

  return {
    show(text) {
      lines = text.split('\n');
      spacer.style.height = `${lines.length * LINE_HEIGHT}px`;
      first = last = -1;
      view.hidden = false;
      view.scrollTop = 0;
      draw();
    },
    hide() {
      lines = [];
      drawn.textContent = '';
      view.hidden = true;
    },
  };
}
