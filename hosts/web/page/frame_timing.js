// SPDX-License-Identifier: MIT
// Frames per second of a loaded build, for the benchmark page and script: each
// frame is drawFrame and the conversion to RGBA, as the page does them.

// Levels of a steady, fairly loud sound, so that the fire burns throughout.
function benchmarkLevels() {
  const levels = new Uint8Array(256);
  for (let i = 0; i < 256; ++i) levels[i] = 120 + ((i * 37) % 100);
  return levels;
}

// Runs frames for about `seconds` at each size and returns [{width, height,
// fps}], the best of three runs.
export function timeFrames(host, sizes, seconds = 1) {
  const levels = benchmarkLevels();
  const results = [];
  for (const { width, height } of sizes) {
    if (!host.setSize(width, height)) throw new Error(`no memory for ${width}x${height}`);
    for (let i = 0; i < 20; ++i) host.drawFrame(levels, levels); // warm-up, and past the first frames
    let best = 0;
    for (let run = 0; run < 3; ++run) {
      const start = performance.now();
      let frames = 0;
      let elapsed = 0;
      while (elapsed < (seconds * 1000) / 3) {
        host.drawFrame(levels, levels);
        frames += 1;
        elapsed = performance.now() - start;
      }
      best = Math.max(best, (frames * 1000) / elapsed);
    }
    results.push({ width, height, fps: best });
  }
  return results;
}

// What the conversion would cost in JS instead: frames of 0x00RRGGBB words to
// RGBA bytes per second, over the host's current area.
export function timeJsConversion(host, seconds = 0.5) {
  const start = performance.now();
  let rounds = 0;
  while (performance.now() - start < seconds * 1000) {
    const words = host.areaWords();
    const rgba = host.rgbaBytes();
    for (let i = 0, p = 0; i < words.length; ++i, p += 4) {
      const w = words[i];
      rgba[p] = (w >>> 16) & 255;
      rgba[p + 1] = (w >>> 8) & 255;
      rgba[p + 2] = w & 255;
      rgba[p + 3] = 255;
    }
    rounds += 1;
  }
  return (rounds * 1000) / (performance.now() - start);
}

export const BENCHMARK_SIZES = [
  { width: 320, height: 240 },
  { width: 1280, height: 720 },
  { width: 1920, height: 1080 },
];
