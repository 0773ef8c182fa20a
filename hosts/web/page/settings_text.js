// SPDX-License-Identifier: MIT
// The settings file the page hands the module for a colour, and the words and
// swatch value for a colour the module read.

export const DEFAULT_SETTINGS = '[Brandolis]\nRed(0-255)=0\nGreen(0-255)=0\nBlue(0-255)=0\n';

// A file that asks for one colour; 0,0,0 is the default red and orange fire.
export function settingsForColour([red, green, blue]) {
  return `[Brandolis]\nRed(0-255)=${red}\nGreen(0-255)=${green}\nBlue(0-255)=${blue}\n`;
}

export const isDefaultColour = (rgb) => rgb.every((v) => v === 0);

export function hexOfColour(rgb) {
  return '#' + rgb.map((v) => v.toString(16).padStart(2, '0')).join('');
}

export function colourOfHex(hex) {
  const match = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex);
  return match ? match.slice(1).map((h) => parseInt(h, 16)) : null;
}

// Hue names by the start of their range in degrees.
const HUES = [[0, 'red'], [15, 'orange'], [45, 'yellow'], [70, 'green'], [160, 'cyan'], [200, 'blue'],
  [255, 'purple'], [290, 'pink'], [335, 'red']];

// A colour in words: "red and orange" for the default fire, else its hue (or
// white or grey) and its value, e.g. "blue, #2050ff".
export function describeColour(rgb) {
  if (isDefaultColour(rgb)) return 'red and orange';
  const [r, g, b] = rgb.map((v) => v / 255);
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  let name;
  if (max - min < 0.12 * max) {
    name = max > 0.8 ? 'white' : 'grey';
  } else {
    const d = max - min;
    let hue = max === r ? ((g - b) / d) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
    hue = (hue * 60 + 360) % 360;
    name = HUES.findLast(([from]) => hue >= from)[1];
  }
  // The fire's brightest cells take the colour itself: a dark one burns dimly.
  const dim = max < 0.35 ? 'dim ' : '';
  return `${dim}${name}, ${hexOfColour(rgb)}`;
}
