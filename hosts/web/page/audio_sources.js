// SPDX-License-Identifier: MIT
// Where the sound comes from: a file or an address played in a loop (and
// heard, at the volume the user sets), or the microphone (not played back).
// One source at a time: a new one takes over only once it plays, so one that
// cannot be played leaves the sound before it going.
import { describeMediaFailure, describeMicrophoneFailure } from './audio_errors.js';

// Without a gesture a blocked context's resume never settles.
const RESUME_WAIT_MS = 300;

// `onFailure(error)` hears of a playing source that failed later on.
export function createAudioSources(context, analysisInput, { onFailure = () => {} } = {}) {
  const output = new GainNode(context);
  output.connect(context.destination);
  let current = null; // { kind, name, node, element?, objectUrl?, stream?, url? }
  let waiting = null; // a file that plays at the next gesture
  let latest = 0; // the newest source asked for: an older one that starts late gives way

  function release(source) {
    if (!source || source.released) return;
    source.released = true;
    source.node.disconnect();
    if (source.element) {
      source.element.pause();
      source.element.removeAttribute('src');
      source.element.load();
    }
    if (source.objectUrl) URL.revokeObjectURL(source.objectUrl);
    if (source.stream) source.stream.getTracks().forEach((track) => track.stop());
  }

  function attach(source) {
    if (current !== source) release(current);
    if (waiting && waiting !== source) release(waiting);
    waiting = null;
    current = source;
    source.node.connect(analysisInput);
    if (source.element) source.node.connect(output);
  }

  const resumeContext = () =>
    Promise.race([context.resume(), new Promise((done) => setTimeout(done, RESUME_WAIT_MS))]);

  // Resolves once the element knows its file, rejects if it cannot read it.
  const loaded = (element) => new Promise((resolve, reject) => {
    if (element.error) reject(element.error);
    else if (element.readyState >= HTMLMediaElement.HAVE_METADATA) resolve();
    else {
      element.addEventListener('loadedmetadata', () => resolve(), { once: true });
      element.addEventListener('error', () => reject(element.error), { once: true });
    }
  });

  // Plays `source`: true once it plays, false when the browser waits for a
  // gesture (and the file is known to be playable), null when a newer
  // source was asked for meanwhile. Rejects with a failure in plain words,
  // and then the source before goes on.
  async function start(source) {
    const asked = ++latest;
    const superseded = () => {
      if (asked === latest) return false;
      release(source);
      return true;
    };
    await resumeContext();
    try {
      await source.element.play();
      if (context.state !== 'running') {
        source.element.pause();
        throw new DOMException('the audio context waits for a gesture', 'NotAllowedError');
      }
    } catch (error) {
      if (superseded()) return null;
      if (error?.name !== 'NotAllowedError') {
        release(source);
        throw await describeMediaFailure(source);
      }
      try {
        await loaded(source.element);
      } catch {
        if (superseded()) return null;
        release(source);
        throw await describeMediaFailure(source);
      }
      if (superseded()) return null;
      if (waiting && waiting !== source) release(waiting);
      waiting = source;
      return false;
    }
    if (superseded()) return null;
    attach(source);
    source.element.addEventListener('error', async () => {
      if (source.released) return;
      release(source);
      if (current === source) current = null;
      onFailure(await describeMediaFailure(source));
    });
    return true;
  }

  function fileSource(url, { name, objectUrl = null, size = null, remote = true }) {
    const element = new Audio();
    // The analysers hear a foreign file only if its server allows it.
    if (remote) element.crossOrigin = 'anonymous';
    element.loop = true;
    element.preload = 'auto';
    const node = context.createMediaElementSource(element);
    element.src = url;
    return { kind: 'file', name, url: remote ? url : null, element, node, objectUrl, size };
  }

  return {
    // Plays the file at `url` in a loop; see start.
    playUrl(url) {
      return start(fileSource(url, { name: url }));
    },

    playFile(file) {
      const objectUrl = URL.createObjectURL(file);
      const source = fileSource(objectUrl, { name: file.name, objectUrl, size: file.size, remote: false });
      source.file = file;
      return start(source);
    },

    // The file playing, as { blob, name }, for saving its video: a file of
    // the user's as it is, an address fetched again. Null for no file.
    async soundFile() {
      if (current?.kind !== 'file') return null;
      if (current.file) return { blob: current.file, name: current.file.name };
      const response = await fetch(current.url);
      if (!response.ok) throw new Error(`the sound's address answered ${response.status}`);
      const name = decodeURIComponent(new URL(current.url, location.href).pathname.split('/').pop() || 'sound');
      return { blob: await response.blob(), name };
    },

    async useMicrophone() {
      let stream;
      try {
        stream = await navigator.mediaDevices.getUserMedia({
          audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false },
        });
      } catch (error) {
        throw describeMicrophoneFailure(error);
      }
      ++latest;
      attach({ kind: 'microphone', name: 'the microphone', stream, node: context.createMediaStreamSource(stream) });
      await resumeContext();
      return context.state === 'running';
    },

    // At a gesture: runs the context and a waiting file. True when the sound
    // runs; rejects as start does.
    async resume() {
      await resumeContext();
      const source = waiting;
      if (!source) return context.state === 'running';
      try {
        await source.element.play();
      } catch (error) {
        if (error?.name === 'NotAllowedError') return false;
        release(source);
        if (waiting === source) waiting = null;
        throw await describeMediaFailure(source);
      }
      if (source.released) return false;
      attach(source);
      return context.state === 'running';
    },

    // Pause and play again for a file; stop for any source.
    pause() { current?.element?.pause(); },
    async play() {
      if (current?.element) await current.element.play();
    },
    stop() {
      release(current);
      current = null;
    },
    setVolume(volume) { output.gain.value = volume; },
    get volume() { return output.gain.value; },

    get kind() { return current ? current.kind : 'none'; },
    get name() { return current?.name ?? null; },
    // The address playing, where the sound is one (not a file of the user's).
    get url() { return current?.url ?? null; },
    get paused() { return Boolean(current?.element?.paused); },
    get waiting() { return waiting ? waiting.name : null; },
  };
}
