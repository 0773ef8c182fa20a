// SPDX-License-Identifier: MIT
// The native build's frame hashes, which every wasm path must give: the file
// BRANDOLIS_NATIVE_HASHES names, else what brandolis_frame_hashes prints.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { BUILD_DIR } from './paths.mjs';

export function nativeHashLines() {
  const text = process.env.BRANDOLIS_NATIVE_HASHES
    ? readFileSync(process.env.BRANDOLIS_NATIVE_HASHES, 'utf8')
    : execFileSync(join(BUILD_DIR, 'tests/crosscheck/brandolis_frame_hashes'), { encoding: 'utf8' });
  return text.split('\n').filter(Boolean);
}

// The lines of the wasm program, "PATH SCENARIO HASH...", by path.
export function linesByPath(lines) {
  const byPath = new Map();
  for (const line of lines) {
    const space = line.indexOf(' ');
    const path = line.slice(0, space);
    if (path === 'chosen' || space < 0) continue;
    if (!byPath.has(path)) byPath.set(path, []);
    byPath.get(path).push(line.slice(space + 1));
  }
  return byPath;
}

// What each build has: the paths it may be forced onto, and its own choice.
export const EXPECTED_PATHS = {
  simd: { chosen: 'sse2', paths: ['own', 'reference', 'plain', 'sse2'] },
  plain: { chosen: 'plain', paths: ['own', 'reference', 'plain'] },
};
