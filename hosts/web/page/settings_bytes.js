// SPDX-License-Identifier: MIT
// The settings file's bytes as text for the settings box and storage, and
// back, so that what is shown and stored is the file byte for byte.
//
// Valid UTF-8 shows as itself. NUL and the other control bytes but tab and
// line feed (CR included: a text box would turn CR LF into LF), a byte-order
// mark, and bytes that are no UTF-8 show as \xNN; a backslash that would read
// as such an escape shows as \x5C. Reading the text back turns every \xNN
// into its byte and encodes the rest as UTF-8.

const SHOWN_ESCAPED = /[\x00-\x08\x0B-\x1F\x7F\uFEFF]|\\(?=x[0-9A-Fa-f]{2})/g;
const hex = (byte) => '\\x' + byte.toString(16).toUpperCase().padStart(2, '0');
const escapeCharacter = (c) => (c === '\uFEFF' ? '\\xEF\\xBB\\xBF' : hex(c.charCodeAt(0)));

const strict = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });
const lenient = new TextDecoder('utf-8', { ignoreBOM: true });

// The length of the valid UTF-8 sequence at bytes[i], or 0 where none starts
// (the rules of a strict decoder: no overlong forms, surrogates or values
// above U+10FFFF).
function sequenceLength(bytes, i) {
  const lead = bytes[i];
  if (lead < 0x80) return 1;
  let length;
  let low = 0x80;
  let high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) length = 2;
  else if (lead >= 0xe0 && lead <= 0xef) length = 3;
  else if (lead >= 0xf0 && lead <= 0xf4) length = 4;
  else return 0;
  if (lead === 0xe0) low = 0xa0;
  else if (lead === 0xed) high = 0x9f;
  else if (lead === 0xf0) low = 0x90;
  else if (lead === 0xf4) high = 0x8f;
  if (i + length > bytes.length || bytes[i + 1] < low || bytes[i + 1] > high) return 0;
  for (let k = 2; k < length; ++k) if ((bytes[i + k] & 0xc0) !== 0x80) return 0;
  return length;
}

export function textOfBytes(bytes) {
  try {
    return strict.decode(bytes).replace(SHOWN_ESCAPED, escapeCharacter);
  } catch {
    // Not UTF-8 throughout: the valid runs as text, the other bytes escaped.
  }
  const parts = [];
  let run = 0;
  for (let i = 0; i < bytes.length;) {
    const length = sequenceLength(bytes, i);
    if (length > 0) {
      i += length;
      continue;
    }
    if (run < i) parts.push(lenient.decode(bytes.subarray(run, i)).replace(SHOWN_ESCAPED, escapeCharacter));
    parts.push(hex(bytes[i]));
    i += 1;
    run = i;
  }
  if (run < bytes.length) parts.push(lenient.decode(bytes.subarray(run)).replace(SHOWN_ESCAPED, escapeCharacter));
  return parts.join('');
}

const encoder = new TextEncoder();

export function bytesOfText(text) {
  // split with a capturing group: text, hex digits, text, hex digits, ..., text
  const pieces = text.split(/\\x([0-9A-Fa-f]{2})/);
  const chunks = pieces.map((piece, i) => (i % 2 ? Uint8Array.of(parseInt(piece, 16)) : encoder.encode(piece)));
  const bytes = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return bytes;
}
