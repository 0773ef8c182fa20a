// SPDX-License-Identifier: MIT
// The levels of a window of audio by the hosts' own C++ analysis in the wasm
// build: more than two channels are folded into stereo by the hosts' downmix
// first, mono fills both arrays alike.

export const WINDOW = 512;
export const LEVEL_COUNT = 256;
// The downmix reads at most this many planes.
const MAX_CHANNELS = 32;

// `wasm` is the instance an emscripten factory resolved to; `memory` its memory.
export function createWasmAnalysis(wasm, memory) {
  const planes = wasm._malloc(MAX_CHANNELS * WINDOW * 4);
  const planeTable = wasm._malloc(MAX_CHANNELS * 4);
  const stereo = wasm._malloc(2 * WINDOW * 4);
  const levels = wasm._malloc(2 * LEVEL_COUNT);
  // Memory may grow in a call into wasm, so views are taken where used.
  const floats = () => new Float32Array(memory.buffer);
  const bytes = () => new Uint8Array(memory.buffer);

  return {
    // Fills first and second (256 bytes each) from `channels`, one array of
    // WINDOW samples per channel (1 or more; past MAX_CHANNELS are left out).
    windowLevels(channels, first, second) {
      const count = Math.min(channels.length, MAX_CHANNELS);
      const f = floats();
      for (let c = 0; c < count; ++c) f.set(channels[c].subarray(0, WINDOW), planes / 4 + c * WINDOW);
      let left = planes;
      let right = planes + WINDOW * 4;
      if (count > 2) {
        const table = new Uint32Array(memory.buffer, planeTable, count);
        for (let c = 0; c < count; ++c) table[c] = planes + c * WINDOW * 4;
        wasm._brandolisDownmix(count, planeTable, WINDOW, stereo, stereo + WINDOW * 4);
        left = stereo;
        right = stereo + WINDOW * 4;
      }
      wasm._brandolisWindowLevels(count < 2 ? 1 : 2, left, right, levels, levels + LEVEL_COUNT);
      const b = bytes();
      first.set(b.subarray(levels, levels + LEVEL_COUNT));
      second.set(b.subarray(levels + LEVEL_COUNT, levels + 2 * LEVEL_COUNT));
    },
  };
}
