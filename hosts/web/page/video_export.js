// SPDX-License-Identifier: MIT
// "Save as video…": the dialog, the worker that makes the file, its progress
// with the time left, Cancel, and the download once the file is whole. A
// cancelled or failed save ends the worker, which frees all it held, and
// downloads nothing.
import { encodableFormats } from './video_formats.js';

const $ = (id) => document.getElementById(id);

function parseSize(text) {
  const [width, height] = text.split('x').map(Number);
  return { width, height };
}

function timeLeft(seconds) {
  if (!Number.isFinite(seconds)) return '';
  if (seconds < 60) return `about ${Math.max(1, Math.round(seconds))} s left`;
  return `about ${Math.round(seconds / 60)} min left`;
}

// `build` names the wasm build the worker loads; `sound()` gives { blob, name }
// of the sound to save, or null; `settings()` the settings file's bytes in use
// and `colourName()` the colour in words.
export function setUpVideoExport({ build, sound, settings, colourName }) {
  const dialog = $('video-dialog');
  let formats = [];
  let worker = null;
  let picture = null;
  let browserProblem = null;
  const last = { saved: null, failed: null, cancelled: 0, formats: [] };

  function showMessage(text) {
    $('video-message').textContent = text ?? '';
    $('video-message').hidden = !text;
  }
  function setWorking(working) {
    for (const element of dialog.querySelectorAll('select, input, #video-save, #video-picture-button')) {
      element.disabled = working || (element.id === 'video-save' && !chosenFormat());
    }
    $('video-cancel').textContent = working ? 'Cancel' : 'Close';
    $('video-progress-row').hidden = !working;
  }
  const chosenFormat = () => formats.find((f) => f.id === $('video-format').value && !f.problem) ?? null;

  async function listFormats() {
    const { width, height } = parseSize($('video-size').value);
    const fps = Number($('video-fps').value);
    const chosen = $('video-format').value;
    formats = await encodableFormats(width, height, fps);
    last.formats = formats;
    const select = $('video-format');
    select.replaceChildren(...formats.map((f) => {
      const option = new Option(f.problem ? `${f.name}: not in this browser` : `${f.name.replace(/\(.*\)/,
        `(${f.video.name}, ${f.audio.name})`)}`, f.id);
      option.disabled = Boolean(f.problem);
      return option;
    }));
    const usable = formats.filter((f) => !f.problem);
    select.value = usable.find((f) => f.id === chosen)?.id ?? usable[0]?.id ?? formats[0].id;
    const why = formats.filter((f) => f.problem).map((f) => `${f.name}: ${f.problem}`).join(' ');
    $('video-format-why').textContent = why;
    $('video-format-why').hidden = !why;
    $('video-save').disabled = !chosenFormat() || Boolean(worker);
  }

  function finish() {
    worker?.terminate();
    worker = null;
    setWorking(false);
  }

  async function start() {
    const format = chosenFormat();
    const source = await sound();
    if (!format || !source) return;
    const { width, height } = parseSize($('video-size').value);
    const fps = Number($('video-fps').value);
    const choice = dialog.querySelector('input[name="video-background"]:checked').value;
    if (choice === 'picture' && !picture) {
      showMessage('Choose a picture for the background first, or another background.');
      return;
    }
    showMessage(null);
    const background = choice === 'cover' ? 'cover' : choice === 'picture' ? picture : null;
    const started = performance.now();
    $('video-progress').removeAttribute('value');
    $('video-progress-text').textContent = 'Reading the sound…';
    worker = new Worker('video_worker.js');
    setWorking(true);
    const job = { build, file: source.blob, name: source.name, width, height, fps, settings: settings(), format, background };
    worker.onmessage = ({ data }) => {
      if (data.type === 'decoding') {
        $('video-progress-text').textContent = `Reading the sound… ${Math.round(100 * data.fraction)} %`;
      } else if (data.type === 'progress') {
        const elapsed = (performance.now() - started) / 1000;
        $('video-progress').value = data.done / data.total;
        $('video-progress-text').textContent = `Frame ${data.done} of ${data.total}, ` +
          timeLeft((elapsed / data.done) * (data.total - data.done));
      } else if (data.type === 'done') {
        const seconds = (performance.now() - started) / 1000;
        const name = `${source.name.replace(/\.[^.]*$/, '') || 'fire'}.${format.extension}`;
        const blob = new Blob([data.buffer], { type: format.mime });
        const link = document.createElement('a');
        link.href = URL.createObjectURL(blob);
        link.download = name;
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
        last.saved = {
          name, bytes: blob.size, frames: data.frames, seconds, width, height, fps, format: format.id,
          wasmBytes: data.wasmBytes, soundBytes: data.soundFrames * data.channels * 4,
        };
        finish();
        showMessage(`Saved “${name}”: ${data.frames} frames in ${seconds.toFixed(1)} s.`);
      } else if (data.type === 'failed') {
        last.failed = data.message;
        finish();
        showMessage(`${data.message} Nothing was saved.`);
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      last.failed = event.message;
      finish();
      showMessage(`The video could not be made (${event.message}). Nothing was saved.`);
    };
    worker.postMessage({ type: 'save', job });
  }

  function cancel() {
    if (worker) {
      last.cancelled += 1;
      finish();
      showMessage('Cancelled: nothing was saved.');
    } else {
      dialog.close();
    }
  }

  $('save-video').addEventListener('click', async () => {
    const source = await sound();
    $('video-sound').textContent = source ? `Sound: ${source.name}` : '';
    $('video-colour').textContent = colourName();
    showMessage(null);
    setWorking(false);
    dialog.showModal();
    await listFormats();
  });
  $('video-size').addEventListener('change', listFormats);
  $('video-fps').addEventListener('change', listFormats);
  $('video-format').addEventListener('change', () => { $('video-save').disabled = !chosenFormat(); });
  $('video-save').addEventListener('click', start);
  $('video-cancel').addEventListener('click', cancel);
  // Escape cancels a save under way, and closes the dialog otherwise.
  dialog.addEventListener('cancel', (event) => {
    if (!worker) return;
    event.preventDefault();
    cancel();
  });
  $('video-picture-button').addEventListener('click', () => $('video-picture').click());
  $('video-picture').addEventListener('change', (event) => {
    [picture] = event.target.files;
    $('video-picture-name').textContent = picture?.name ?? '';
    if (picture) $('video-background-picture').checked = true;
  });

  let soundKind = 'none';
  // Called when the sound changes: the button is for a sound file.
  function update(kind = soundKind) {
    soundKind = kind;
    const why = browserProblem ?? (kind === 'file' ? null : 'Open a sound file to save its fire as a video.');
    $('save-video').disabled = Boolean(why);
    $('save-video').textContent = browserProblem ? 'Save as video: not in this browser' : 'Save as video…';
    $('save-video-why').textContent = why ?? 'Saves the fire of the whole sound file, with its sound.';
  }
  // Whether this browser can save at all: said beside the button.
  encodableFormats(1280, 720, 30).then((found) => {
    if (found.every((f) => f.problem)) browserProblem = found[0].problem;
    update();
  });

  return {
    last,
    update,
    get working() { return Boolean(worker); },
  };
}
