// SPDX-License-Identifier: MIT
// Settings files the page must show and keep as the module read them: each
// with the colour our profile reader reads and the file the module leaves
// (null: unchanged). A JS parser of its own misread every one of these.

const bytes = (...parts) => Uint8Array.from(parts.flatMap((p) => (typeof p === 'string' ? [...Buffer.from(p)] : [p])));

export const SETTINGS_CASES = [
  ['a NUL ends the value, not the file', bytes('[Brandolis]\nRed(0-255)=40', 0, 'junk\nGreen(0-255)=120\nBlue(0-255)=255\n'),
    [40, 120, 255], null],
  ['a hexadecimal value', bytes('[Brandolis]\nRed(0-255)=0x80\nGreen(0-255)=0\nBlue(0-255)=0\n'), [128, 0, 0], null],
  ['a quoted value', bytes('[Brandolis]\nRed(0-255)="200"\nGreen(0-255)=0\nBlue(0-255)=0\n'), [200, 0, 0], null],
  ['300 is corrected to 0', bytes('[Brandolis]\nRed(0-255)=300\nGreen(0-255)=7\n'), [0, 7, 0],
    bytes('[Brandolis]\nRed(0-255)=0\nGreen(0-255)=7\nBlue(0-255)=0\n')],
  ['bytes that are no UTF-8, and CR LF', bytes('; caf', 0xe9, '\r\n[Brandolis]\r\nRed(0-255)=1\r\nGreen(0-255)=2\r\nBlue(0-255)=3\r\n'),
    [1, 2, 3], null],
];
