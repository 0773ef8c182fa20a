// SPDX-License-Identifier: MIT
// The page's own logic without a browser: the peak level, the address
// parameters, the area's shape and the settings text.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { peakLevel } from '../page/levels.js';
import { areaSize } from '../page/area_size.js';
import { bytesOfText, textOfBytes } from '../page/settings_bytes.js';
import { colourOfHex, describeColour, hexOfColour, settingsForColour, DEFAULT_SETTINGS } from '../page/settings_text.js';
import { MAX_SIDE, parseColour, parseParams, parseSize, queryOfState } from '../page/url_params.js';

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

test('settings text for a colour, and a colour in words', () => {
  assert.equal(settingsForColour([0, 0, 0]), DEFAULT_SETTINGS);
  assert.equal(settingsForColour([40, 120, 255]), '[Brandolis]\nRed(0-255)=40\nGreen(0-255)=120\nBlue(0-255)=255\n');
  assert.equal(hexOfColour([0, 128, 255]), '#0080ff');
  assert.deepEqual(colourOfHex('#0080FF'), [0, 128, 255]);
  assert.equal(colourOfHex('red'), null);
  const words = [
    [[0, 0, 0], 'red and orange'],
    [[32, 80, 255], 'blue, #2050ff'],
    [[255, 96, 0], 'orange, #ff6000'],
    [[0, 80, 80], 'dim cyan, #005050'],
    [[1, 0, 0], 'dim red, #010000'],
    [[255, 255, 255], 'white, #ffffff'],
    [[128, 128, 120], 'grey, #808078'],
    [[255, 0, 40], 'red, #ff0028'],
    [[200, 0, 255], 'purple, #c800ff'],
  ];
  for (const [rgb, text] of words) assert.equal(describeColour(rgb), text, String(rgb));
});

test('the settings box shows the file byte for byte, and reads back to the same bytes', () => {
  const cases = [
    ['plain text', '[Brandolis]\nRed(0-255)=0\n', '[Brandolis]\nRed(0-255)=0\n'],
    ['a NUL does not cut the text', [0x3d, 0x34, 0x00, 0x6a, 0x0a, 0x42], '=4\\x00j\nB'],
    ['CR and other controls', [0x41, 0x0d, 0x0a, 0x09, 0x1a, 0x7f], 'A\\x0D\n\t\\x1A\\x7F'],
    ['bytes that are no UTF-8', [0x63, 0x61, 0x66, 0xe9, 0x0a, 0xc0, 0xaf, 0xed, 0xa0, 0x80, 0xf4, 0x90, 0x80, 0x80],
      'caf\\xE9\n\\xC0\\xAF\\xED\\xA0\\x80\\xF4\\x90\\x80\\x80'],
    ['a sequence cut at the end', [0xe2, 0x82, 0xac, 0xe2, 0x82], '€\\xE2\\x82'],
    ['a byte-order mark', [0xef, 0xbb, 0xbf, 0x5b], '\\xEF\\xBB\\xBF['],
    ['a backslash that would read as an escape', '\\x41 \\y \\x4', '\\x5Cx41 \\y \\x4'],
    ['the same beside a bad byte', [0x5c, 0x78, 0x34, 0x31, 0xff], '\\x5Cx41\\xFF'],
  ];
  for (const [name, file, shown] of cases) {
    const bytes = typeof file === 'string' ? new TextEncoder().encode(file) : Uint8Array.from(file);
    assert.equal(textOfBytes(bytes), shown, name);
    assert.deepEqual(bytesOfText(shown), bytes, name);
  }
  assert.deepEqual([...bytesOfText('\\xff\\x0d')], [0xff, 0x0d], 'escapes in either case');
});

test('the area takes the window shape at about the pixels asked for', () => {
  const windows = [[800, 500], [390, 844], [1920, 1080], [3440, 1440], [1000, 1000], [300, 2000]];
  for (const pixels of [19200, 76800, 2073600]) {
    for (const [w, h] of windows) {
      const { width, height } = areaSize(pixels, w, h);
      assert.ok(Math.abs(width - (height * w) / h) <= 0.5, `${pixels} in ${w}x${h}: ${width}x${height}`);
      assert.ok(Math.abs(width * height - pixels) / pixels < 0.02, `${pixels} in ${w}x${h}: ${width}x${height}`);
    }
  }
  assert.deepEqual(areaSize(320 * 240, 4, 3), { width: 320, height: 240 });
  // At the sides' limits the ratio still holds, as near as whole pixels allow.
  assert.deepEqual(areaSize(4096 * 4096, 8000, 1000), { width: MAX_SIDE, height: 512 });
  assert.deepEqual(areaSize(100, 1, 1000), { width: 1, height: 1000 });
  assert.deepEqual(areaSize(1, 1000, 10), { width: 100, height: 1 });
  assert.deepEqual(areaSize(76800, 0, 0), { width: 320, height: 240 }, 'a window not laid out yet');
});

test('the query string of a state reads back as that state', () => {
  const state = { size: { width: 320, height: 240 }, colour: [40, 120, 255], build: 'plain', audio: 'https://example.org/a b&c.mp3' };
  const query = queryOfState(state);
  assert.equal(query, '?size=320x240&colour=40,120,255&build=plain&audio=https://example.org/a+b%26c.mp3');
  assert.deepEqual(parseParams(query), state);
  assert.equal(queryOfState({ size: { width: 1, height: 2 }, colour: [0, 0, 0] }), '?size=1x2', 'the default fire needs no colour');
  assert.equal(queryOfState({}), '');
});
