// SPDX-License-Identifier: MIT
// The module's own reduction of a frame's levels, shown on the page: the
// largest mean of the two levels at one index.

export const LEVEL_COUNT = 256;

export function peakLevel(first, second) {
  let peak = 0;
  for (let i = 0; i < LEVEL_COUNT; ++i) peak = Math.max(peak, (first[i] + second[i]) >> 1);
  return peak;
}
