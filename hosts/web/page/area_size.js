// SPDX-License-Identifier: MIT
// The module's area for the window: the detail the user picks is a number of
// pixels, and the area takes the window's shape, so that the browser scales
// it up evenly and no flame is stretched.
import { MAX_SIDE } from './url_params.js';

// The width and height of about `pixels` pixels whose ratio is that of a
// window of windowWidth x windowHeight: the width is within half a pixel of
// height x the window's ratio. Each side is from 1 to MAX_SIDE.
export function areaSize(pixels, windowWidth, windowHeight) {
  const aspect = windowWidth > 0 && windowHeight > 0 ? windowWidth / windowHeight : 4 / 3;
  const clamp = (side) => Math.min(MAX_SIDE, Math.max(1, Math.round(side)));
  let height = clamp(Math.sqrt(pixels / aspect));
  let width = clamp(height * aspect);
  // A side held at its limit gives the other its share of the ratio.
  if (width === MAX_SIDE || width === 1) height = clamp(width / aspect);
  else if (height === MAX_SIDE || height === 1) width = clamp(height * aspect);
  return { width, height };
}
