// The page: loads the build this browser can run, and each animation frame
// turns the audio into levels, has the module draw and shows the picture.
import { createAudioAnalysis } from './audio_analysis.js';
import { createAudioSources } from './audio_sources.js';
import { LEVEL_COUNT, peakLevel } from './levels.js';
import { loadBuild } from './module_host.js';
import {
  DEFAULT_SETTINGS, colourOfHex, colourOfSettings, hexOfColour, settingsForColour,
} from './settings_text.js';
import { parseParams, parseSize } from './url_params.js';
import { wasmSimdSupported } from './wasm_simd.js';

const STORAGE_KEY = 'brandolis.settings';
const DEFAULT_SIZE = { width: 320, height: 240 };

const $ = (id) => document.getElementById(id);
const canvas = $('fire');
const context2d = canvas.getContext('2d', { alpha: false });

function storedSettings() {
  try {
    return localStorage.getItem(STORAGE_KEY);
  } catch {
    return null; // storage refused: the page still works, it just forgets
  }
}

function storeSettings(text) {
  try {
    localStorage.setItem(STORAGE_KEY, text);
  } catch {
    // as above
  }
}

async function main() {
  const params = parseParams(location.search);
  const build = params.build ?? (wasmSimdSupported() ? 'simd' : 'plain');
  const host = await loadBuild(build);
  const { record } = host;
  $('record').textContent =
    `${record.displayName} ${record.version}, requiredData ${record.requiredData}, ${build} build`;

  const audioContext = new AudioContext();
  const analysis = createAudioAnalysis(audioContext);
  const sources = createAudioSources(audioContext, analysis.input);
  const first = new Uint8Array(LEVEL_COUNT);
  const second = new Uint8Array(LEVEL_COUNT);

  function setSize({ width, height }) {
    if (!host.setSize(width, height)) return false;
    canvas.width = width;
    canvas.height = height;
    const text = `${width}x${height}`;
    $('size-custom').value = text;
    $('size').value = text;
    if ($('size').selectedIndex < 0) $('size').value = ''; // not a preset: "other"
    return true;
  }

  function applySettings(text) {
    const after = host.loadSettings(text);
    $('settings').value = after;
    $('colour').value = hexOfColour(colourOfSettings(after));
    storeSettings(after);
    return after;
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
        $('status').textContent =
          `${host.width}x${host.height}, ${state.fps.toFixed(0)} frames/s, peak level ${state.peak}`;
      }
    }
    requestAnimationFrame(animate);
  }

  // Playback that waits for a gesture starts at the first click.
  async function started(promise) {
    const running = await promise;
    $('click-to-start').hidden = running;
    return running;
  }
  window.addEventListener('pointerdown', () => {
    if (!$('click-to-start').hidden) started(sources.resume());
  });

  function playFile(file) {
    $('audio-name').textContent = file.name;
    return started(sources.playFile(file));
  }
  $('audio-file').addEventListener('change', (event) => {
    const [file] = event.target.files;
    if (file) playFile(file);
  });
  window.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  window.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const file = [...event.dataTransfer.files].find((f) => f.type.startsWith('audio/')) ?? event.dataTransfer.files[0];
    if (file) playFile(file);
  });
  $('microphone').addEventListener('click', async () => {
    try {
      await started(sources.useMicrophone());
      $('audio-name').textContent = 'microphone';
    } catch (error) {
      $('audio-name').textContent = `no microphone: ${error.message}`;
    }
  });

  $('size').addEventListener('change', (event) => setSize(parseSize(event.target.value)));
  $('size-custom').addEventListener('change', (event) => {
    const size = parseSize(event.target.value);
    if (!size || !setSize(size)) event.target.value = `${host.width}x${host.height}`;
  });
  $('colour').addEventListener('input', (event) => applySettings(settingsForColour(colourOfHex(event.target.value))));
  $('colour-default').addEventListener('click', () => applySettings(DEFAULT_SETTINGS));
  $('settings-apply').addEventListener('click', () => applySettings($('settings').value));

  setSize(params.size ?? DEFAULT_SIZE);
  applySettings(params.colour ? settingsForColour(params.colour) : storedSettings() ?? DEFAULT_SETTINGS);

  // For tests and the curious: the host, its state, and a way to hold frames.
  window.brandolis = {
    build,
    record,
    host,
    state,
    levels: { first, second },
    audioContext,
    sources,
    applySettings,
    setSize,
    pause() { state.paused = true; },
    resume() { state.paused = false; },
    step() { drawOnce(); },
  };

  if (params.audio) {
    $('audio-name').textContent = params.audio;
    started(sources.playUrl(params.audio));
  }
  requestAnimationFrame(animate);
}

window.brandolisReady = main().catch((error) => {
  $('record').textContent = `The module did not load: ${error.message}`;
  throw error;
});
