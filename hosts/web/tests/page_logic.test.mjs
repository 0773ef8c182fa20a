// The page's own logic without a browser: the level calibration, the address
// parameters and the settings text.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ANALYSER_FULL_SCALE_DB, levelFromAnalyserDb, levelsFromSpectrum, peakLevel } from '../page/levels.js';
import { colourOfHex, colourOfSettings, hexOfColour, settingsForColour, DEFAULT_SETTINGS } from '../page/settings_text.js';
import { parseColour, parseParams, parseSize } from '../page/url_params.js';

test('the analyser reads a full-scale sine at the Blackman window mean over two, about -13.6 dB', () => {
  assert.ok(Math.abs(ANALYSER_FULL_SCALE_DB - -13.56) < 0.01, String(ANALYSER_FULL_SCALE_DB));
});

test('levels follow 240 + 4 x dB of our hosts, from the analyser reference', () => {
  const cases = [
    [0, 240], // full scale
    [-30, 120],
    [-59, 4],
    [-60, 0],
    [-200, 0],
    [3.75, 255],
    [20, 255], // clamped
  ];
  for (const [dbOfFullScale, level] of cases) {
    assert.equal(levelFromAnalyserDb(ANALYSER_FULL_SCALE_DB + dbOfFullScale + 1e-9), level, `${dbOfFullScale} dB`);
  }
  assert.equal(levelFromAnalyserDb(-Infinity), 0, 'silence');
  assert.equal(levelFromAnalyserDb(NaN), 0);
  let last = 0;
  for (let db = -120; db <= 10; db += 0.05) {
    const level = levelFromAnalyserDb(db);
    assert.ok(level >= last, `monotonic at ${db}`);
    last = level;
  }
});

test('bins 1 to 255 give levels 0 to 254, the DC bin is left out, the last level stays 0', () => {
  const spectrum = new Float32Array(256).fill(-Infinity);
  spectrum[0] = 0; // DC, loud
  spectrum[1] = ANALYSER_FULL_SCALE_DB + 0.001; // a hair above: the bins are 32-bit floats
  spectrum[255] = ANALYSER_FULL_SCALE_DB - 30 + 0.001;
  const levels = levelsFromSpectrum(spectrum, new Uint8Array(256).fill(99));
  assert.equal(levels[0], 240);
  assert.equal(levels[254], 120);
  assert.equal(levels[255], 0);
  assert.equal(levels.filter((l) => l !== 0).length, 2);
});

test('the peak is the largest mean of the two levels at one index', () => {
  const first = new Uint8Array(256);
  const second = new Uint8Array(256);
  first[3] = 255; // alone: 127
  first[9] = 200;
  second[9] = 101; // 150
  assert.equal(peakLevel(first, second), 150);
});

test('address parameters', () => {
  assert.deepEqual(parseParams('?audio=song.ogg&colour=40,120,255&size=320x180&build=plain'), {
    audio: 'song.ogg', colour: [40, 120, 255], size: { width: 320, height: 180 }, build: 'plain',
  });
  assert.deepEqual(parseParams(''), { audio: null, colour: null, size: null, build: null });
  assert.equal(parseParams('?audio=https%3A%2F%2Fexample.org%2Fa.mp3').audio, 'https://example.org/a.mp3');
  for (const bad of ['', '1,2', '1,2,3,4', '256,0,0', '-1,0,0', 'a,b,c', '1.5,2,3']) {
    assert.equal(parseColour(bad), null, bad);
  }
  assert.deepEqual(parseColour(' 0, 0 ,255'), [0, 0, 255]);
  for (const bad of ['0x10', '10x0', '4097x10', '10', 'x', '-5x5', '5x5x5']) assert.equal(parseSize(bad), null, bad);
  assert.deepEqual(parseSize('4096X1'), { width: 4096, height: 1 });
  assert.equal(parseParams('?build=avx2').build, null);
});

test('settings text for a colour, and the colour a file names', () => {
  assert.equal(settingsForColour([0, 0, 0]), DEFAULT_SETTINGS);
  assert.equal(settingsForColour([40, 120, 255]), '[Brandolis]\nRed(0-255)=40\nGreen(0-255)=120\nBlue(0-255)=255\n');
  assert.deepEqual(colourOfSettings(settingsForColour([40, 120, 255])), [40, 120, 255]);
  const odd = '\uFEFF; note\r\n[Other]\r\nRed(0-255)=9\r\n[ brandolis ]\r\nred(0-255) = 300\r\nGreen(0-255)=7\r\nGreen(0-255)=8\r\n[Brandolis]\r\nBlue(0-255)=5\r\n';
  assert.deepEqual(colourOfSettings(odd), [0, 7, 0]);
  assert.equal(hexOfColour([0, 128, 255]), '#0080ff');
  assert.deepEqual(colourOfHex('#0080FF'), [0, 128, 255]);
  assert.equal(colourOfHex('red'), null);
});
