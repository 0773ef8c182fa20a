// SPDX-License-Identifier: MIT
// The page's state from its address, so that a shared link reproduces it:
// audio=URL (played in a loop), colour=R,G,B, size=WxH (the fire's detail: as
// many pixels as W x H, shaped to the window), build=simd|plain.

export const MAX_SIDE = 4096;

// Three integers 0-255, "R,G,B"; anything else is no colour.
export function parseColour(text) {
  if (typeof text !== 'string') return null;
  const parts = text.split(',').map((p) => p.trim());
  if (parts.length !== 3 || !parts.every((p) => /^\d{1,3}$/.test(p))) return null;
  const rgb = parts.map(Number);
  return rgb.every((v) => v <= 255) ? rgb : null;
}

// "WxH" with each side from 1 to MAX_SIDE; anything else is no size.
export function parseSize(text) {
  const match = /^\s*(\d{1,5})\s*[xX×]\s*(\d{1,5})\s*$/.exec(text ?? '');
  if (!match) return null;
  const width = Number(match[1]);
  const height = Number(match[2]);
  const fits = (side) => side >= 1 && side <= MAX_SIDE;
  return fits(width) && fits(height) ? { width, height } : null;
}

// What the query string asks for; missing or malformed values are null.
export function parseParams(search) {
  const params = new URLSearchParams(search);
  const build = params.get('build');
  return {
    audio: params.get('audio') || null,
    colour: parseColour(params.get('colour')),
    size: parseSize(params.get('size')),
    build: build === 'simd' || build === 'plain' ? build : null,
  };
}

// The query string for a state, in the order above: size, colour (left out
// for the default fire), build, audio; null values are left out.
export function queryOfState({ size = null, colour = null, build = null, audio = null }) {
  const params = new URLSearchParams();
  if (size) params.set('size', `${size.width}x${size.height}`);
  if (colour && colour.some((v) => v !== 0)) params.set('colour', colour.join(','));
  if (build) params.set('build', build);
  if (audio) params.set('audio', audio);
  // Slashes, colons and commas are plain in a query: kept so, the link reads better.
  const query = params.toString().replace(/%2F/g, '/').replace(/%3A/g, ':').replace(/%2C/g, ',');
  return query ? `?${query}` : '';
}
