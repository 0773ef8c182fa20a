// SPDX-License-Identifier: MIT
// Windows of 512 samples that the page's levels must read exactly as the hosts'
// C++ analysis reads them, and the native program that reads them so.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { BUILD_DIR } from './paths.mjs';

export const WINDOW = 512;

const sine = (bin, amplitude, phase = 0) => (n) => amplitude * Math.sin((2 * Math.PI * bin * n) / WINDOW + phase);
const decibels = (db) => 10 ** (db / 20);
// A fixed xorshift32 noise from -amplitude to amplitude.
function noise(seed, amplitude) {
  let state = seed >>> 0;
  return () => {
    state ^= state << 13; state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5; state >>>= 0;
    return amplitude * ((state / 2 ** 31) - 1);
  };
}
const plane = (f) => Float32Array.from({ length: WINDOW }, (_, n) => f(n));

// Each case: a name and one Float32Array of WINDOW samples per channel.
export const SIGNAL_CASES = [
  ['silence, mono', [plane(() => 0)]],
  ['a full-scale sine on bin 32, mono', [plane(sine(32, 1))]],
  ['a sine at -30 dB between bins, mono', [plane(sine(40.5, decibels(-30), 0.3))]],
  ['a sine at -61 dB, below the lowest level', [plane(sine(12, decibels(-61)))]],
  ['a click in the middle', [plane((n) => (n === 256 ? 1 : 0))]],
  ['a square wave at full scale', [plane((n) => (n % 64 < 32 ? 1 : -1))]],
  ['the Nyquist bin', [plane((n) => (n % 2 ? -0.5 : 0.5))]],
  ['noise at -12 dB', [plane(noise(1, decibels(-12)))]],
  ['stereo: a sine left, noise right', [plane(sine(100, 0.8)), plane(noise(7, 0.3))]],
  ['stereo: silence left, a sine right', [plane(() => 0), plane(sine(255.25, 0.5, 1))]],
  ['three channels: left, right, centre', [plane(sine(8, 0.5)), plane(sine(60, 0.5)), plane(sine(200, 0.9))]],
  ['5.1: every channel its own sine', [1, 2, 3, 4, 5, 6].map((c) => plane(sine(c * 30, 0.9 / c, c)))],
  ['8 channels of noise', [1, 2, 3, 4, 5, 6, 7, 8].map((c) => plane(noise(c, 0.5)))],
];

export const NATIVE_ANALYSIS = join(BUILD_DIR, 'web-tests', 'analysis_levels');
export const haveNativeAnalysis = () => existsSync(NATIVE_ANALYSIS);

// The native analysis's two arrays of levels for each case, [first, second].
export function nativeLevels(cases) {
  const parts = [];
  for (const [, planes] of cases) {
    parts.push(Buffer.from(Int32Array.of(planes.length).buffer));
    for (const p of planes) parts.push(Buffer.from(p.buffer, p.byteOffset, p.byteLength));
  }
  const out = execFileSync(NATIVE_ANALYSIS, { input: Buffer.concat(parts), encoding: 'utf8' });
  return out.trim().split('\n').map((line) => {
    const levels = line.trim().split(' ').map(Number);
    return [levels.slice(0, 256), levels.slice(256)];
  });
}
