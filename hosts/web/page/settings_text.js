// The settings file the page hands the module, as text.

export const DEFAULT_SETTINGS = '[Brandolis]\nRed(0-255)=0\nGreen(0-255)=0\nBlue(0-255)=0\n';

// A file that asks for one colour; 0,0,0 is the default red and orange fire.
export function settingsForColour([red, green, blue]) {
  return `[Brandolis]\nRed(0-255)=${red}\nGreen(0-255)=${green}\nBlue(0-255)=${blue}\n`;
}

// The colour a file names, for the colour picker only: plain decimal values of
// the three keys in the first [Brandolis] section. The module is the one that
// reads the file for the fire, and it corrects what it cannot use.
export function colourOfSettings(text) {
  const rgb = [0, 0, 0];
  const seen = [false, false, false];
  let inSection = false;
  let sectionsSeen = 0;
  for (const raw of text.replace(/^\uFEFF/, '').split(/\r?\n/)) {
    const line = raw.trim();
    if (line.startsWith('[')) {
      inSection = sectionsSeen === 0 && /^\[\s*brandolis\s*\]$/i.test(line);
      if (inSection) ++sectionsSeen;
      continue;
    }
    const match = inSection && /^(red|green|blue)\(0-255\)\s*=\s*(\d+)/i.exec(line);
    if (!match) continue;
    const index = ['red', 'green', 'blue'].indexOf(match[1].toLowerCase());
    if (seen[index]) continue;
    seen[index] = true;
    const value = Number(match[2]);
    rgb[index] = value <= 255 ? value : 0;
  }
  return rgb;
}

export function hexOfColour(rgb) {
  return '#' + rgb.map((v) => v.toString(16).padStart(2, '0')).join('');
}

export function colourOfHex(hex) {
  const match = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex);
  return match ? match.slice(1).map((h) => parseInt(h, 16)) : null;
}
