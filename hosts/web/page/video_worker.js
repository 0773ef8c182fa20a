// SPDX-License-Identifier: MIT
// Saves a video of a sound file off the page's thread, as render makes one:
// the sound decoded at its own rate, frame k's levels from the 512 samples
// centred on k / fps by the hosts' analysis in wasm, the module drawing at the
// automatic scale and the picture scaled up smoothly, encoded by WebCodecs and
// muxed by mediabunny. Frames go to the encoder one at a time; only the file
// being written grows.
//
// Messages in: { type: 'save', job } (see video_export.js). Out: { type:
// 'decoding', fraction }, { type: 'progress', done, total }, { type: 'done',
// buffer, frames, ... }, { type: 'failed', message }. The page ends the
// worker to cancel.

// Audio handed to the encoder at a time, in frames.
const AUDIO_CHUNK = 8192;
// How often progress is told, in milliseconds.
const PROGRESS_EVERY_MS = 100;

class SaveFailure extends Error {}

let mediabunny;

async function loadModule(build) {
  importScripts(`${build}/brandolis.js`);
  const wasm = await self.createBrandolis({ locateFile: (file) => `${build}/${file}` });
  const { createModuleHost } = await import('./module_host.js');
  return createModuleHost(wasm);
}

// Decodes the sound at its own rate straight into the clip the analysis
// reads (stereo or mono, interleaved in wasm memory; more than two channels
// through the hosts' downmix), so that it is held once. Returns { sampleRate,
// channels, frames, cover: Blob | null }.
async function decodeSound(file, name, host, onProgress) {
  // In the words the page has for a file it cannot play.
  const unknown = () => new SaveFailure(`“${name}” cannot be played: it is not a sound file this browser knows.`);
  const empty = () => new SaveFailure(`“${name}” is empty: there is no sound in it.`);
  const noMemory = () => new SaveFailure('There is not enough memory for this sound: try a shorter file.');
  if (file.size === 0) throw empty();
  const input = new mediabunny.Input({ source: new mediabunny.BlobSource(file), formats: mediabunny.ALL_FORMATS });
  let track;
  try {
    track = await input.getPrimaryAudioTrack();
  } catch {
    throw unknown();
  }
  if (!track || !(await track.canDecode())) throw unknown();
  const tags = await input.getMetadataTags().catch(() => ({}));
  const image = tags.images?.find((i) => i.kind === 'coverFront') ?? tags.images?.[0];
  const cover = image ? new Blob([image.data], { type: image.mimeType }) : null;
  const duration = await track.computeDuration().catch(() => 0);

  const { wasm, memory } = host;
  const { sampleRate, numberOfChannels } = track;
  const channels = numberOfChannels > 1 ? 2 : 1;
  // Room for the length the file tells, grown where it was wrong.
  let capacity = Math.max(1, Math.ceil(duration * sampleRate) + sampleRate);
  let at = wasm._brandolisClipReset(sampleRate, channels, capacity);
  if (!at) throw noMemory();
  let frames = 0;
  for await (const sample of new mediabunny.AudioSampleSink(track).samples()) {
    const count = sample.numberOfFrames;
    if (frames + count > capacity) {
      capacity = Math.max(2 * capacity, frames + count);
      at = wasm._brandolisClipResize(capacity);
      if (!at) throw noMemory();
    }
    if (numberOfChannels <= 2) {
      sample.copyTo(new Float32Array(memory.buffer, at + frames * channels * 4, count * channels),
        { planeIndex: 0, format: 'f32' });
    } else {
      const planes = [];
      for (let c = 0; c < numberOfChannels; ++c) {
        const plane = new Float32Array(count);
        sample.copyTo(plane, { planeIndex: c, format: 'f32-planar' });
        planes.push(plane);
      }
      const [left, right] = downmix(host, planes);
      const out = new Float32Array(memory.buffer, at + frames * 8, count * 2);
      for (let n = 0; n < count; ++n) {
        out[2 * n] = left[n];
        out[2 * n + 1] = right[n];
      }
    }
    onProgress(duration > 0 ? (sample.timestamp + sample.duration) / duration : 0);
    sample.close();
    frames += count;
  }
  if (frames === 0) throw empty();
  if (!wasm._brandolisClipResize(frames)) throw noMemory();
  return { sampleRate, channels, frames, cover };
}

// Planes of more than two channels to stereo by the hosts' downmix.
function downmix(host, planes) {
  const { wasm, memory } = host;
  const frames = planes[0].length;
  const from = wasm._malloc(planes.length * frames * 4);
  const table = wasm._malloc(planes.length * 4);
  const out = wasm._malloc(2 * frames * 4);
  try {
    if (!from || !table || !out) throw new SaveFailure('There is not enough memory to mix this file\'s channels.');
    const floats = new Float32Array(memory.buffer);
    const pointers = new Uint32Array(memory.buffer, table, planes.length);
    planes.forEach((plane, c) => {
      floats.set(plane, from / 4 + c * frames);
      pointers[c] = from + c * frames * 4;
    });
    wasm._brandolisDownmix(planes.length, table, frames, out, out + frames * 4);
    const mixed = new Float32Array(memory.buffer, out, 2 * frames);
    return [mixed.slice(0, frames), mixed.slice(frames)];
  } finally {
    wasm._free(from);
    wasm._free(table);
    wasm._free(out);
  }
}

// The background picture scaled to cover width x height, centred, as
// 0x00RRGGBB words; null without one.
async function backgroundWords(blob, width, height) {
  if (!blob) return null;
  let bitmap;
  try {
    bitmap = await createImageBitmap(blob);
  } catch {
    throw new SaveFailure('The background is no picture the browser can read.');
  }
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d');
  const cover = Math.max(width / bitmap.width, height / bitmap.height);
  const w = bitmap.width * cover;
  const h = bitmap.height * cover;
  context.imageSmoothingQuality = 'high';
  context.drawImage(bitmap, (width - w) / 2, (height - h) / 2, w, h);
  bitmap.close();
  const rgba = new Uint32Array(context.getImageData(0, 0, width, height).data.buffer);
  // Little-endian RGBA bytes R, G, B, A as words 0x00RRGGBB.
  for (let i = 0; i < rgba.length; ++i) {
    const p = rgba[i];
    rgba[i] = ((p & 0xff) << 16) | (p & 0xff00) | ((p >>> 16) & 0xff);
  }
  return rgba;
}

async function save(job) {
  const { build, file, name, width, height, fps, settings, format, background } = job;
  mediabunny = await import('./mediabunny.min.mjs');
  const host = await loadModule(build);
  const { wasm, memory } = host;

  let decodeTold = 0;
  const sound = await decodeSound(file, name, host, (fraction) => {
    if (performance.now() - decodeTold < PROGRESS_EVERY_MS) return;
    decodeTold = performance.now();
    postMessage({ type: 'decoding', fraction });
  });
  const { sampleRate, channels, frames: soundFrames } = sound;
  const total = wasm._brandolisClipFrames(fps, 1);

  const picture = await backgroundWords(background === 'cover' ? sound.cover : background, width, height);
  let backdrop = 0;
  if (picture) {
    backdrop = wasm._malloc(width * height * 4);
    if (!backdrop) throw new SaveFailure('There is not enough memory for the background at this size.');
    new Uint32Array(memory.buffer, backdrop, width * height).set(picture);
  }
  const blended = picture ? wasm._malloc(width * height * 4) : 0;
  if (picture && !blended) throw new SaveFailure('There is not enough memory for the background at this size.');

  host.start();
  host.loadSettings(settings);
  if (!host.setSize(width, height, host.automaticScale(width, height))) {
    throw new SaveFailure('There is not enough memory to draw at this size.');
  }

  const output = new mediabunny.Output({
    format: format.id === 'mp4' ? new mediabunny.Mp4OutputFormat({ fastStart: 'in-memory' })
      : new mediabunny.WebMOutputFormat(),
    target: new mediabunny.BufferTarget(),
  });
  const video = new mediabunny.VideoSampleSource({
    codec: format.video.codec, bitrate: mediabunny.QUALITY_VERY_HIGH, keyFrameInterval: 2,
  });
  const audio = new mediabunny.AudioSampleSource({
    codec: format.audio.codec, bitrate: 160000,
    ...(format.audio.sampleRate ? { transform: { sampleRate: format.audio.sampleRate } } : {}),
  });
  output.addVideoTrack(video, { frameRate: fps });
  output.addAudioTrack(audio);
  await output.start();

  // The sound up to frame `end`, in chunks, interleaved with the pictures so
  // that the muxer holds little of either: the clip's own samples.
  const clipAt = wasm._brandolisClipResize(soundFrames);
  let soundDone = 0;
  async function addSound(end) {
    while (soundDone < end) {
      const count = Math.min(AUDIO_CHUNK, end - soundDone);
      const data = new Float32Array(memory.buffer, clipAt + soundDone * channels * 4, count * channels).slice();
      const sample = new mediabunny.AudioSample({
        data, format: 'f32', numberOfChannels: channels, sampleRate, timestamp: soundDone / sampleRate,
      });
      await audio.add(sample);
      sample.close();
      soundDone += count;
    }
  }

  const first = new Uint8Array(256);
  const second = new Uint8Array(256);
  const levels = wasm._malloc(512);
  let told = 0;
  for (let k = 0; k < total; ++k) {
    wasm._brandolisClipLevels(k, fps, 1, levels, levels + 256);
    const bytes = new Uint8Array(memory.buffer);
    first.set(bytes.subarray(levels, levels + 256));
    second.set(bytes.subarray(levels + 256, levels + 512));
    let words = host.drawWords(first, second);
    if (!words) throw new SaveFailure('The module did not draw a frame.');
    if (backdrop) {
      wasm._brandolisScreenOver(words.byteOffset, backdrop, blended, width * height);
      words = new Uint32Array(memory.buffer, blended, width * height);
    }
    // The words 0x00RRGGBB are the bytes B, G, R, 0: BGRX. The sample keeps
    // a copy, since the next frame is drawn in the same place.
    const frame = new mediabunny.VideoSample(new Uint8Array(words.buffer, words.byteOffset, words.byteLength).slice(), {
      format: 'BGRX', codedWidth: width, codedHeight: height, timestamp: k / fps, duration: 1 / fps,
    });
    await video.add(frame);
    frame.close();
    await addSound(Math.min(soundFrames, Math.floor(((k + 1) * sampleRate) / fps)));
    if (performance.now() - told >= PROGRESS_EVERY_MS || k === total - 1) {
      told = performance.now();
      postMessage({ type: 'progress', done: k + 1, total });
    }
  }
  await addSound(soundFrames);
  video.close();
  audio.close();
  await output.finalize();
  const { buffer } = output.target;
  // What the worker held: its wasm memory (the sound, a few pictures) and
  // the file written.
  postMessage({ type: 'done', buffer, frames: total, wasmBytes: memory.buffer.byteLength, soundFrames, channels },
    [buffer]);
}

self.onmessage = ({ data }) => {
  if (data.type !== 'save') return;
  save(data.job).catch((error) => {
    const message = error instanceof SaveFailure ? error.message
      : `The video could not be made (${error?.message ?? error}).`;
    postMessage({ type: 'failed', message });
  });
};
