// SPDX-License-Identifier: MIT
// Both wasm builds under node: the unit tests, the frame scenarios on every
// path against the native build, what each build's code holds, and the page's
// host code on a real instance.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { test } from 'node:test';
import { createModuleHost } from '../page/module_host.js';
import { EXPECTED_PATHS, linesByPath, nativeHashLines } from './support/native_hashes.mjs';
import { SETTINGS_CASES } from './support/settings_cases.mjs';
import { NATIVE_ANALYSIS, SIGNAL_CASES, haveNativeAnalysis, nativeLevels } from './support/signals.mjs';
import { BUILDS, wasmDir } from './support/paths.mjs';

// emscripten's loader in node reads the .wasm itself; node's own fetch would
// take it for an address.
const NODE_ARGS = ['--no-experimental-fetch'];
const runWasm = (build, program) =>
  spawnSync(process.execPath, [...NODE_ARGS, join(wasmDir(build), program)], { encoding: 'utf8', maxBuffer: 1 << 26 });

const native = nativeHashLines();

for (const build of BUILDS) {
  test(`${build} build: the unit tests pass under node`, () => {
    const run = runWasm(build, 'brandolis_wasm_unit_tests.js');
    const summary = run.stdout.split('\n').filter((l) => /^\[  (PASSED|FAILED|SKIPPED) +\] \d+ tests?/.test(l));
    assert.equal(run.status, 0, run.stdout.slice(-4000) + run.stderr.slice(-2000));
    assert.ok(/\[  PASSED  \] \d+ tests/.test(run.stdout), summary.join('\n'));
    assert.ok(!/\[  FAILED  \]/.test(run.stdout));
  });

  test(`${build} build: every path draws the native build's frame hashes`, () => {
    const run = runWasm(build, 'brandolis_wasm_frame_hashes.js');
    assert.equal(run.status, 0, run.stderr);
    const lines = run.stdout.split('\n').filter(Boolean);
    assert.equal(lines.at(-1), 'done');
    assert.equal(lines[0], `chosen ${EXPECTED_PATHS[build].chosen}`);
    const byPath = linesByPath(lines.slice(0, -1));
    assert.deepEqual([...byPath.keys()], EXPECTED_PATHS[build].paths);
    for (const [path, hashes] of byPath) assert.deepEqual(hashes, native, `${build} ${path}`);
  });
}

test('only the simd build holds wasm SIMD instructions', () => {
  const simdInstructions = (build) =>
    (execFileSync('wasm-dis', [join(wasmDir(build), 'brandolis.wasm')], { encoding: 'utf8', maxBuffer: 1 << 28 })
      .match(/\b(v128|i8x16|i16x8|i32x4|i64x2)\./g) ?? []).length;
  assert.equal(simdInstructions('plain'), 0);
  assert.ok(simdInstructions('simd') > 100);
});

for (const build of BUILDS) {
  test(`${build} build: the page's host reads the record, draws, converts and loads settings`, async () => {
    const require = createRequire(import.meta.url);
    // The binary handed over: node's own fetch would take its path for an address.
    const wasmBinary = readFileSync(join(wasmDir(build), 'brandolis.wasm'));
    const wasm = await require(join(wasmDir(build), 'brandolis.js'))({ wasmBinary });
    const host = createModuleHost(wasm);
    const { record } = host;
    assert.equal(record.displayName, 'Brandolis');
    assert.equal(record.version, 0);
    assert.equal(record.requiredData, 2);
    assert.equal(new Set([record.start, record.drawFrame, record.stubEntry, record.loadSettings]).size, 4);

    assert.ok(host.setSize(37, 11));
    const loud = new Uint8Array(256).fill(255);
    for (let i = 0; i < 20; ++i) assert.equal(host.drawFrame(loud, loud), 1);
    const words = host.areaWords();
    assert.ok(words.some((w) => w !== 0), 'the fire burns');
    assert.ok(words.every((w) => w >>> 24 === 0), 'bits 24-31 are 0');

    // The conversion on words the module never writes too: high bits ignored.
    const table = [0x00000000, 0x00123456, 0xff123456, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xffffffff];
    words.set(table);
    wasm._brandolisToRgba(words.byteOffset, host.rgbaBytes().byteOffset, table.length);
    const rgba = [...host.rgbaBytes().subarray(0, table.length * 4)];
    const expected = table.flatMap((w) => [(w >>> 16) & 255, (w >>> 8) & 255, w & 255, 255]);
    assert.deepEqual(rgba, expected);

    // A new area larger than memory was: views taken afterwards see it whole.
    assert.ok(host.setSize(1920, 1080));
    host.drawFrame(loud, loud);
    assert.equal(host.areaWords().length, 1920 * 1080);
    assert.equal(host.rgbaBytes().length, 1920 * 1080 * 4);

    // At the automatic scale the module draws a sixth each side, and the
    // picture is filled from it: the flames reach as far up as at 320x180.
    assert.deepEqual([[320, 240], [640, 480], [1920, 1080], [8192, 8192]].map(([w, h]) => host.automaticScale(w, h)),
      [1, 2, 6, 16]);
    assert.ok(host.setSize(1920, 1080, 6));
    assert.deepEqual([host.areaWidth, host.areaHeight, host.scale], [320, 180, 6]);
    for (let i = 0; i < 120; ++i) host.drawFrame(loud, loud);
    const picture = host.pictureWords();
    const litRows = (w, h, pixels) => Array.from({ length: h }, (_, y) => pixels.subarray(y * w, (y + 1) * w)
      .some((p) => p !== 0)).filter(Boolean).length;
    assert.equal(picture.length, 1920 * 1080);
    assert.ok(litRows(320, 180, host.areaWords()) > 150, 'the fire fills the area');
    assert.ok(litRows(1920, 1080, picture) > 900, 'and the picture');

    const text = (result) => new TextDecoder().decode(result.bytes);
    assert.equal(
      text(host.loadSettings('[Brandolis]\nRed(0-255)=300\n')),
      '[Brandolis]\nRed(0-255)=0\nGreen(0-255)=0\nBlue(0-255)=0\n',
    );
    const teal = '; mine\n[Brandolis]\nRed(0-255)=0\nGreen(0-255)=80\nBlue(0-255)=80\n';
    assert.equal(text(host.loadSettings(teal)), teal);
  });
}

for (const build of BUILDS) {
  test(`${build} build: running out of memory in a settings load is caught, not an abort`, async () => {
    // This program may grow to 24 MB only: a 12 MB file and its corrected
    // copy do not fit, so the correction fails and the file stays as it was.
    const require = createRequire(import.meta.url);
    const dir = wasmDir(build);
    const wasmBinary = readFileSync(join(dir, 'brandolis_wasm_small_memory.wasm'));
    const host = createModuleHost(await require(join(dir, 'brandolis_wasm_small_memory.js'))({ wasmBinary }));
    const big = '[Brandolis]\nRed(0-255)=300\n' + ';'.repeat(12 << 20) + '\n';
    const text = (result) => new TextDecoder().decode(result.bytes);
    assert.equal(text(host.loadSettings(big)), big);
    assert.ok(host.setSize(16, 4));
    const levels = new Uint8Array(256);
    assert.equal(host.drawFrame(levels, levels), 1);
    assert.equal(text(host.loadSettings('[Brandolis]\nRed(0-255)=300\n')),
      '[Brandolis]\nRed(0-255)=0\nGreen(0-255)=0\nBlue(0-255)=0\n');
  });
}

// The live levels: windows of samples through the page's analysis equal the
// hosts' C++ analysis built natively, bin for bin.
for (const build of BUILDS) {
  test(`${build} build: the page's levels are the C++ analysis's for a table of signals`, async (t) => {
    if (!haveNativeAnalysis()) {
      t.skip(`${NATIVE_ANALYSIS} is not built (the web stage builds it)`);
      return;
    }
    const require = createRequire(import.meta.url);
    const wasmBinary = readFileSync(join(wasmDir(build), 'brandolis.wasm'));
    const host = createModuleHost(await require(join(wasmDir(build), 'brandolis.js'))({ wasmBinary }));
    const expected = nativeLevels(SIGNAL_CASES);
    SIGNAL_CASES.forEach(([name, planes], i) => {
      const first = new Uint8Array(256);
      const second = new Uint8Array(256);
      host.analysis.windowLevels(planes, first, second);
      assert.deepEqual([[...first], [...second]], expected[i], name);
    });
    // The table means something: loud cases are loud and the sides differ.
    const peak = (i) => Math.max(...expected[i][0], ...expected[i][1]);
    assert.equal(peak(0), 0);
    assert.ok(peak(1) >= 239);
    assert.notDeepEqual(expected[8][0], expected[8][1]);
  });
}

// What the page shows and stores of a settings file: the colour our profile
// reader reads from the file the module left, and that file's bytes.
for (const build of BUILDS) {
  test(`${build} build: the colour read back is our reader's reading of the file the module left`, async () => {
    const require = createRequire(import.meta.url);
    const wasmBinary = readFileSync(join(wasmDir(build), 'brandolis.wasm'));
    const host = createModuleHost(await require(join(wasmDir(build), 'brandolis.js'))({ wasmBinary }));
    for (const [name, file, colour, after] of SETTINGS_CASES) {
      const result = host.loadSettings(file);
      assert.deepEqual(result.colour, colour, name);
      const expected = after ?? file;
      assert.deepEqual(Buffer.from(result.bytes), Buffer.from(expected), name);
    }
  });
}
