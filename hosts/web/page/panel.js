// SPDX-License-Identifier: MIT
// Full screen and the panel: a button, a key and a double-click each; in full
// screen the panel and the pointer go after a few still seconds and come back
// as the pointer moves.

const IDLE_MS = 3000;

// Keys typed into a field are the field's, not the page's.
const typing = (target) => target instanceof HTMLElement &&
  (target.isContentEditable || (/^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName) && target.type !== 'range'));

// `onError(text)` shows what the browser refused.
export function setUpPanel({ canvas, onError }) {
  const $ = (id) => document.getElementById(id);
  const body = document.body;
  let idleTimer = 0;

  function setHidden(hidden, { idle = false } = {}) {
    const hadFocus = $('panel').contains(document.activeElement);
    const wasHidden = body.classList.contains('panel-hidden');
    body.classList.toggle('panel-hidden', hidden);
    body.classList.toggle('idle', hidden && idle);
    $('show-panel').hidden = !hidden;
    if (hidden && hadFocus && !idle) $('show-panel').focus();
    // Back where the panel left off: on the button that hides it, unless the
    // focus is somewhere of its own. A focus the hidden panel kept (idle in
    // full screen, where it stays put) was on nothing to be seen: the
    // browser takes it away only at its next rendering, which may not have
    // come yet.
    const lost = document.activeElement === $('show-panel') || document.activeElement === document.body ||
      !document.activeElement || (wasHidden && hadFocus);
    if (!hidden && lost) $('hide-panel').focus({ focusVisible: true });
  }

  async function toggleFullscreen() {
    try {
      if (document.fullscreenElement) await document.exitFullscreen();
      else await document.documentElement.requestFullscreen({ navigationUI: 'hide' });
    } catch {
      onError('The browser did not allow full screen here.');
    }
  }

  function restartIdle() {
    clearTimeout(idleTimer);
    if (body.classList.contains('idle')) setHidden(false);
    if (!document.fullscreenElement) return;
    idleTimer = setTimeout(() => {
      // Not while the user works in the panel: the pointer over it, or a
      // keyboard's focus (a click's focus on a button is no such sign).
      const working = $('panel').matches(':hover') || $('panel').querySelector(':focus-visible');
      if (document.fullscreenElement && !working) setHidden(true, { idle: true });
    }, IDLE_MS);
  }

  document.addEventListener('fullscreenchange', () => {
    const full = Boolean(document.fullscreenElement);
    $('fullscreen-label').textContent = full ? 'Leave full screen' : 'Full screen';
    if (!full && body.classList.contains('idle')) setHidden(false);
    restartIdle();
  });
  $('fullscreen').addEventListener('click', toggleFullscreen);
  canvas.addEventListener('dblclick', toggleFullscreen);
  $('hide-panel').addEventListener('click', () => setHidden(true));
  $('show-panel').addEventListener('click', () => setHidden(false));
  window.addEventListener('pointermove', restartIdle);
  window.addEventListener('keydown', (event) => {
    // In full screen a hidden panel comes back at any key, Tab included.
    if (body.classList.contains('idle')) {
      restartIdle();
      event.preventDefault();
      return;
    }
    if (document.fullscreenElement) restartIdle();
    if (event.ctrlKey || event.metaKey || event.altKey || typing(event.target)) return;
    if (event.key === 'f') toggleFullscreen();
    else if (event.key === 'h') setHidden(!body.classList.contains('panel-hidden'));
    else return;
    event.preventDefault();
  });

  return {
    // Shows the panel, open: something in it needs to be seen.
    reveal() {
      setHidden(false);
      $('panel-details').open = true;
    },
  };
}
