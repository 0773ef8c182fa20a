// Frames per second of both wasm builds, under node and in headless Chromium
// (the benchmark page), at 320x240, 1280x720 and 1920x1080.
// Usage: node hosts/web/bench.mjs [BUILD_DIR]   (./scripts/web --bench builds first)
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { BENCHMARK_SIZES, timeFrames, timeJsConversion } from './page/frame_timing.js';
import { createModuleHost } from './page/module_host.js';

const buildDir = resolve(process.argv[2] ?? new URL('../../build', import.meta.url).pathname);
process.env.BRANDOLIS_BUILD_DIR = buildDir;
const require = createRequire(import.meta.url);

function print(where, results) {
  for (const { build, width, height, fps } of results) {
    console.log(`${where.padEnd(9)} ${build.padEnd(6)} ${`${width}x${height}`.padStart(10)} ${fps.toFixed(1).padStart(8)} frames/s`);
  }
}

const nodeResults = [];
let jsConversion = 0;
for (const build of ['simd', 'plain']) {
  const dir = join(buildDir, `wasm-${build}`, 'web');
  const wasm = await require(join(dir, 'brandolis.js'))({ wasmBinary: readFileSync(join(dir, 'brandolis.wasm')) });
  const host = createModuleHost(wasm);
  nodeResults.push(...timeFrames(host, BENCHMARK_SIZES).map((r) => ({ build, ...r })));
  if (build === 'simd') jsConversion = timeJsConversion(host);
}
print('node', nodeResults);
console.log(`node      the RGBA conversion in JS at 1920x1080 alone: ${jsConversion.toFixed(1)} per second`);

try {
  const { launchChromium, serveSite } = await import('./tests/support/browser.mjs');
  const [browser, server] = await Promise.all([launchChromium(), serveSite()]);
  try {
    const page = await browser.newPage();
    await page.goto(`${server.url}bench.html`);
    await page.waitForFunction(() => window.benchmarkResults, null, { timeout: 300_000 });
    const results = await page.evaluate(() => window.benchmarkResults);
    print('chromium', results);
    const js = await page.evaluate(() => window.benchmarkResults.jsConversionAt1080p);
    console.log(`chromium  the RGBA conversion in JS at 1920x1080 alone: ${js.toFixed(1)} per second`);
  } finally {
    await browser.close();
    await server.close();
  }
} catch (error) {
  console.log(`(no Chromium run: ${error.message.split('\n')[0]})`);
}
