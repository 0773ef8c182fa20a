// SPDX-License-Identifier: MIT
// The page: loads the build this browser can run, and each animation frame
// turns the audio into levels, has the module draw and shows the picture.
// The panel's controls and the address are wired here too.
import { areaSize } from './area_size.js';
import { createAudioAnalysis } from './audio_analysis.js';
import { createAudioSources } from './audio_sources.js';
import { createLargeTextView } from './large_text_view.js';
import { LEVEL_COUNT, peakLevel } from './levels.js';
import { loadBuild } from './module_host.js';
import { setUpPanel } from './panel.js';
import { bytesOfText, textOfBytes } from './settings_bytes.js';
import {
  DEFAULT_SETTINGS, colourOfHex, describeColour, hexOfColour, isDefaultColour, settingsForColour,
} from './settings_text.js';
import { MAX_SIDE, parseParams, parseSize, queryOfState } from './url_params.js';
import { setUpVideoExport } from './video_export.js';
import { wasmSimdSupported } from './wasm_simd.js';

const SETTINGS_KEY = 'brandolis.settings';
const SIZE_KEY = 'brandolis.size';
const VOLUME_KEY = 'brandolis.volume';
const PAUSED_KEY = 'brandolis.paused';
const DEFAULT_DETAIL = { width: 320, height: 240 };
// Window size changes come in bursts; each new area restarts the fire.
const RESIZE_SETTLE_MS = 150;
// Above this a text box takes long to lay out the file: it is shown in a view
// that draws only the lines in sight, and the box takes a new file.
const LARGE_TEXT = 64 * 1024;

const $ = (id) => document.getElementById(id);
const canvas = $('fire');
const context2d = canvas.getContext('2d', { alpha: false });

// A phone's screen is too small to start with the panel open.
if (matchMedia('(max-width: 600px), (max-height: 420px)').matches) $('panel-details').open = false;

function stored(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null; // storage refused: the page still works, it just forgets
  }
}

// Stores `text` under `key`: null when done, else "full" or "refused".
function store(key, text) {
  try {
    localStorage.setItem(key, text);
    return null;
  } catch (error) {
    return error?.name === 'QuotaExceededError' ? 'full' : 'refused';
  }
}

function show(element, text) {
  element.textContent = text ?? '';
  element.hidden = !text;
}

async function main() {
  const params = parseParams(location.search);
  const build = params.build ?? (wasmSimdSupported() ? 'simd' : 'plain');
  const host = await loadBuild(build);
  const { record } = host;
  $('record').textContent = `Drawn by the ${record.displayName} module, version ${record.version}, ` +
    (build === 'simd' ? 'in WebAssembly with SIMD.' : 'in plain WebAssembly (no SIMD).');

  const audioContext = new AudioContext();
  const analysis = await createAudioAnalysis(audioContext, host.analysis);
  const sources = createAudioSources(audioContext, analysis.input, { onFailure: audioFailed });
  const first = new Uint8Array(LEVEL_COUNT);
  const second = new Uint8Array(LEVEL_COUNT);
  const panel = setUpPanel({ canvas, onError: (text) => show($('picture-message'), text) });

  // The state the address and a copied link carry.
  const visit = {
    detail: params.size ?? parseSize(stored(SIZE_KEY)) ?? DEFAULT_DETAIL,
    colour: [0, 0, 0],
    colourForVisit: false, // a colour from the link, not the saved file
    build: params.build, // only a build asked for: otherwise each browser picks its best
  };

  function updateAddress() {
    const query = queryOfState({
      size: visit.detail,
      colour: visit.colourForVisit ? visit.colour : null,
      build: visit.build,
      audio: sources.url,
    });
    history.replaceState(history.state, '', location.pathname + query + location.hash);
  }
  const linkToThisFire = () => location.origin + location.pathname + queryOfState({
    size: visit.detail, colour: visit.colour, build: visit.build, audio: sources.url,
  });

  // The picture: exactly width x height (for tests), or the detail shaped to
  // the window; the module draws it at the automatic scale, so that the
  // flames keep their share of the window at any detail.
  function setSize({ width, height }, scale = host.automaticScale(width, height)) {
    if (!host.setSize(width, height, scale)) return false;
    canvas.width = width;
    canvas.height = height;
    return true;
  }
  function showDetail() {
    const text = `${visit.detail.width}x${visit.detail.height}`;
    $('size').value = text;
    if ($('size').selectedIndex < 0) $('size').value = ''; // not a preset: "other"
    $('size-custom').value = text;
  }
  function fitArea() {
    const { width, height } = areaSize(visit.detail.width * visit.detail.height,
      canvas.clientWidth || innerWidth, canvas.clientHeight || innerHeight);
    return (width === host.width && height === host.height) || setSize({ width, height });
  }
  function chooseDetail(detail) {
    const before = visit.detail;
    visit.detail = detail;
    if (!fitArea()) {
      visit.detail = before;
      show($('picture-message'), `There is not enough memory for a fire of ${detail.width * detail.height} pixels.`);
      showDetail();
      return false;
    }
    show($('picture-message'), null);
    showDetail();
    store(SIZE_KEY, `${detail.width}x${detail.height}`);
    updateAddress();
    return true;
  }
  let resizeTimer = 0;
  new ResizeObserver(() => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(fitArea, RESIZE_SETTLE_MS);
  }).observe(canvas);

  // Settings: the module loads them, our reader reads the colour back, and
  // the box and storage hold the file as the module left it.
  const largeView = createLargeTextView($('settings-view'));
  let shownText = null;
  function showSettingsText(text) {
    const large = text.length > LARGE_TEXT;
    // Set only when changed: a box lays its whole text out again.
    const inBox = large ? '' : text;
    if ($('settings').value !== inBox) $('settings').value = inBox;
    if (large) largeView.show(text);
    else largeView.hide();
    show($('settings-large'), large ? `The file is ${Math.ceil(text.length / 1024)} kB, too long to edit here: ` +
      'it is shown read-only. A file typed or pasted into the box below takes its place.' : null);
    $('settings-apply').disabled = large && !$('settings').value;
    $('settings-label').textContent = large ? 'A new settings file'
      : 'The settings file as the fire read it (\\xNN is a byte that is no text)';
  }
  // A box that holds or gets a long text takes a while to change: that is
  // left to a task of its own, after the load's.
  function showSettings(text) {
    shownText = text;
    if (text.length <= LARGE_TEXT && $('settings').value.length <= LARGE_TEXT) showSettingsText(text);
    else setTimeout(() => shownText === text && showSettingsText(text));
  }
  function applySettings(contents, { save = true } = {}) {
    const { bytes, colour } = host.loadSettings(contents);
    const text = textOfBytes(bytes);
    visit.settingsText = text;
    showSettings(text);
    visit.colour = colour;
    $('colour').value = hexOfColour(colour);
    $('colour').classList.toggle('default-colour', isDefaultColour(colour));
    $('colour-name').textContent = describeColour(colour);
    visit.colourForVisit = !save;
    $('colour-visit').hidden = save;
    const problem = save ? store(SETTINGS_KEY, text) : null;
    show($('settings-message'), {
      full: `These settings are in use, but at ${Math.ceil(text.length / 1024)} kB they are too large for the ` +
        'browser to keep: a reload brings back the ones kept before.',
      refused: 'These settings are in use, but the browser does not let this page keep them: a reload starts ' +
        'from the red and orange fire.',
    }[problem]);
    updateAddress();
    return { bytes, colour, text };
  }

  // Frames, and what the status line and the tests read of them.
  const state = { frames: 0, peak: 0, fps: 0, paused: false };
  function drawOnce() {
    analysis.readLevels(first, second);
    host.drawFrame(first, second);
    context2d.putImageData(new ImageData(host.rgbaBytes(), host.width, host.height), 0, 0);
    state.frames += 1;
    state.peak = peakLevel(first, second);
  }
  let fpsSince = performance.now();
  let fpsFrames = 0;
  function animate(now) {
    if (!state.paused) {
      drawOnce();
      fpsFrames += 1;
      if (now - fpsSince >= 1000) {
        state.fps = (fpsFrames * 1000) / (now - fpsSince);
        fpsSince = now;
        fpsFrames = 0;
        const scaled = host.scale > 1 ? `, drawn at ${host.areaWidth} × ${host.areaHeight} and scaled up` : '';
        $('status').textContent =
          `Fire: ${host.width} × ${host.height} pixels${scaled}, ${state.fps.toFixed(0)} frames a second`;
      }
    }
    requestAnimationFrame(animate);
  }

  const video = setUpVideoExport({
    build,
    sound: async () => {
      try {
        return await sources.soundFile();
      } catch (error) {
        show($('audio-message'), `The sound could not be read again for the video (${error.message}).`);
        return null;
      }
    },
    settings: () => bytesOfText(visit.settingsText),
    colourName: () => describeColour(visit.colour),
  });

  // The sound: what plays, its controls, and plain words where it fails.
  function showSource() {
    const { kind } = sources;
    let name = 'Nothing playing';
    if (kind === 'file') name = `${sources.paused ? 'Paused' : 'Playing'}: ${sources.name}`;
    else if (kind === 'microphone') name = 'Listening to the microphone';
    else if (sources.waiting) name = `Ready to play ${sources.waiting}`;
    $('audio-name').textContent = name;
    $('audio-name').title = name;
    $('file-controls').hidden = kind !== 'file';
    $('pause').textContent = sources.paused ? 'Play' : 'Pause';
    $('stop-microphone').hidden = kind !== 'microphone';
    $('microphone').hidden = kind === 'microphone';
    video.update(kind);
    updateAddress();
  }
  function audioFailed(error) {
    show($('audio-message'), error?.name === 'AudioFailure' ? error.message
      : `The sound could not be started (${error?.message ?? error}).`);
    panel.reveal();
    showSource();
  }
  // Waits for a source to start; a source that waits for a gesture asks for one.
  async function starting(name, promise) {
    show($('audio-message'), null);
    $('audio-name').textContent = `Opening ${name}…`;
    $('audio-name').title = name;
    try {
      const running = await promise;
      if (running === null) return; // a newer choice shows itself
      $('click-to-start').hidden = running;
      if (!running && sources.waiting) {
        show($('audio-message'), 'The browser plays sound only after a click: click anywhere or press a key to start it.');
      }
    } catch (error) {
      audioFailed(error);
    }
    showSource();
  }
  async function resumeAtGesture() {
    if ($('click-to-start').hidden) return;
    try {
      const running = await sources.resume();
      $('click-to-start').hidden = running;
      if (running) show($('audio-message'), null);
    } catch (error) {
      $('click-to-start').hidden = true;
      audioFailed(error);
    }
    showSource();
  }
  window.addEventListener('pointerdown', resumeAtGesture);
  window.addEventListener('keydown', resumeAtGesture);

  const playFile = (file) => starting(`“${file.name}”`, sources.playFile(file));
  $('audio-file-button').addEventListener('click', () => $('audio-file').click());
  $('audio-file').addEventListener('change', (event) => {
    const [file] = event.target.files;
    if (file) playFile(file);
    event.target.value = ''; // the same file picked again plays again
  });
  window.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  window.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const files = [...(event.dataTransfer?.files ?? [])];
    const file = files.find((f) => f.type.startsWith('audio/')) ?? files[0];
    if (file) playFile(file);
  });
  $('microphone').addEventListener('click', () => starting('the microphone', sources.useMicrophone()));
  $('stop-microphone').addEventListener('click', () => {
    sources.stop();
    showSource();
    $('microphone').focus();
  });
  $('pause').addEventListener('click', async () => {
    if (sources.paused) {
      try {
        await sources.play();
      } catch {
        show($('audio-message'), 'The sound could not be started again.');
      }
    } else {
      sources.pause();
    }
    store(PAUSED_KEY, sources.paused ? '1' : '0');
    showSource();
  });
  $('volume').addEventListener('input', (event) => {
    sources.setVolume(Number(event.target.value));
    store(VOLUME_KEY, event.target.value);
  });
  // The volume and a pause are remembered, as the colour and the detail are.
  const keptVolume = Number(stored(VOLUME_KEY));
  if (stored(VOLUME_KEY) !== null && keptVolume >= 0 && keptVolume <= 1) {
    $('volume').value = String(keptVolume);
    sources.setVolume(keptVolume);
  }
  $('address-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const address = $('address').value.trim();
    if (address) starting(address, sources.playUrl(address));
  });
  $('quick-file').addEventListener('click', () => $('audio-file').click());
  $('quick-microphone').addEventListener('click', () => $('microphone').click());

  $('size').addEventListener('change', (event) => {
    const size = parseSize(event.target.value);
    if (size) chooseDetail(size);
  });
  $('size-custom').addEventListener('change', (event) => {
    const text = event.target.value.trim();
    const size = parseSize(text);
    if (!size) {
      show($('picture-message'), `“${text}” is no detail the page can draw: write width × height, such as 640x360, ` +
        `each side a whole number from 1 to ${MAX_SIDE}.`);
      showDetail();
    } else if (!chooseDetail(size)) {
      showDetail();
    }
  });
  $('colour').addEventListener('input', (event) => applySettings(settingsForColour(colourOfHex(event.target.value))));
  $('colour-default').addEventListener('click', () => applySettings(DEFAULT_SETTINGS));
  $('colour-keep').addEventListener('click', () => applySettings(bytesOfText(visit.settingsText)));
  $('settings').addEventListener('input', () => {
    if (!$('settings-view').hidden) $('settings-apply').disabled = !$('settings').value;
  });
  $('settings-apply').addEventListener('click', () => applySettings(bytesOfText($('settings').value)));

  $('copy-link').addEventListener('click', async () => {
    const link = linkToThisFire();
    $('link').value = link;
    try {
      await navigator.clipboard.writeText(link);
      $('link-message').textContent = 'Link copied.';
      $('link').hidden = true;
    } catch {
      // Clipboard refused: the link to copy by hand.
      $('link-message').textContent = 'Copy this link:';
      $('link').hidden = false;
      $('link').select();
    }
  });

  // The link's colour is for this visit; the saved file stays as it was.
  const saved = stored(SETTINGS_KEY);
  if (params.colour) applySettings(settingsForColour(params.colour), { save: false });
  else applySettings(saved !== null ? bytesOfText(saved) : DEFAULT_SETTINGS);
  showDetail();
  fitArea();
  updateAddress();

  // For tests and the curious: the host, its state, and a way to hold frames.
  window.brandolis = {
    build,
    record,
    host,
    state,
    visit,
    levels: { first, second },
    analysis,
    audioContext,
    sources,
    video: video.last,
    applySettings,
    setSize,
    pause() { state.paused = true; },
    resume() { state.paused = false; },
    step() { drawOnce(); },
  };

  // The address's sound, paused again where the listener left it paused.
  if (params.audio) {
    starting(params.audio, sources.playUrl(params.audio)).then(() => {
      if (stored(PAUSED_KEY) === '1' && sources.kind === 'file' && !sources.paused) {
        sources.pause();
        showSource();
      }
    });
  }
  requestAnimationFrame(animate);
}

window.brandolisReady = main().catch((error) => {
  $('record').textContent = `The fire could not be loaded: ${error.message}`;
  throw error;
});
