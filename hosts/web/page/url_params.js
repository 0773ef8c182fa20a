// The page's state from its address, so that a shared link reproduces it:
// audio=URL (played in a loop), colour=R,G,B, size=WxH, build=simd|plain.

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
