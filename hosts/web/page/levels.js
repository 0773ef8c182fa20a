// SPDX-License-Identifier: MIT
// From an AnalyserNode's spectrum to the module's 256 level bytes, calibrated
// as in our other hosts: a full-scale sine gives about 240, one at -30 dB about
// 120, silence 0 (level = 240 + 4 x dB, clamped, floored).

// The analyser's dB reference is not ours. It windows with a Blackman window
// (mean 0.42) and scales by 1/N, so a full-scale sine centred on a bin reads
// 20 log10(0.42 / 2), about -13.6 dB, where our hosts read 0 dB.
export const ANALYSER_FULL_SCALE_DB = 20 * Math.log10(0.42 / 2);

export const LEVEL_COUNT = 256;

// One analyser reading in dB (-Infinity for silence) as a level byte.
export function levelFromAnalyserDb(db) {
  const level = Math.floor(240 + 4 * (db - ANALYSER_FULL_SCALE_DB));
  if (!(level > 0)) return 0; // also -Infinity and NaN
  return Math.min(level, 255);
}

// Fills `levels` (256 bytes) from `spectrum`, the analyser's 256 bins of an
// fftSize of 512. As in our other hosts the DC bin is left out and bins 1 on
// give levels 0 on; the analyser stops below the Nyquist bin, so the last
// level, which would be it, stays 0.
export function levelsFromSpectrum(spectrum, levels) {
  for (let i = 0; i < LEVEL_COUNT - 1; ++i) levels[i] = levelFromAnalyserDb(spectrum[i + 1]);
  levels[LEVEL_COUNT - 1] = 0;
  return levels;
}

// The module's own reduction, shown on the page: the largest mean of the two
// levels at one index.
export function peakLevel(first, second) {
  let peak = 0;
  for (let i = 0; i < LEVEL_COUNT; ++i) peak = Math.max(peak, (first[i] + second[i]) >> 1);
  return peak;
}
