// SPDX-License-Identifier: MIT
// Where the tests find the builds: BRANDOLIS_BUILD_DIR, else the project's build/.
import { fileURLToPath } from 'node:url';
import { join, resolve } from 'node:path';

export const ROOT = resolve(fileURLToPath(new URL('../../../..', import.meta.url)));
export const BUILD_DIR = resolve(process.env.BRANDOLIS_BUILD_DIR ?? join(ROOT, 'build'));
export const SITE_DIR = join(BUILD_DIR, 'web');
export const BUILDS = ['simd', 'plain'];
export const wasmDir = (build) => join(BUILD_DIR, `wasm-${build}`, 'web');
// Scratch files of the test run (audio, screenshots), kept for a look afterwards.
export const OUTPUT_DIR = join(BUILD_DIR, 'web-tests');
