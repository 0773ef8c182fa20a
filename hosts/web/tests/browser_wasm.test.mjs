// SPDX-License-Identifier: MIT
// Both wasm builds in Chromium: every path of each draws the native build's
// frame hashes there too.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchChromium, openPage, serveSite } from './support/browser.mjs';
import { EXPECTED_PATHS, linesByPath, nativeHashLines } from './support/native_hashes.mjs';
import { BUILDS } from './support/paths.mjs';

let browser;
let server;
before(async () => {
  [browser, server] = await Promise.all([launchChromium(), serveSite()]);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const native = nativeHashLines();

for (const build of BUILDS) {
  test(`${build} build in Chromium: every path draws the native build's frame hashes`, async () => {
    const page = await openPage(browser, `${server.url}test/frame_hashes.html?build=${build}`);
    await page.waitForFunction(() => window.lines.at(-1) === 'done' || window.failures.length > 0, null,
      { timeout: 120_000 });
    const { lines, failures } = await page.evaluate(() => ({ lines: window.lines, failures: window.failures }));
    assert.deepEqual(failures, []);
    assert.deepEqual(page.errors, []);
    assert.equal(lines[0], `chosen ${EXPECTED_PATHS[build].chosen}`);
    const byPath = linesByPath(lines.slice(0, -1));
    assert.deepEqual([...byPath.keys()], EXPECTED_PATHS[build].paths);
    for (const [path, hashes] of byPath) assert.deepEqual(hashes, native, `${build} ${path}`);
    await page.close();
  });
}
