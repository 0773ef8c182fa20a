// SPDX-License-Identifier: MIT
// Frames per second of both wasm builds, under node and in headless Chromium
// (the benchmark page), at 320x240, 1280x720 and 1920x1080; and in Chromium,
// the longest task of the page loading 1 MB of settings text, beside what a
// text box takes to lay out the same text, and the speed of "Save as video…"
// at 1280x720 and 1920x1080, 30 fps, against real time.
// Usage: node hosts/web/bench.mjs [BUILD_DIR]   (./scripts/web --bench builds first)
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { BENCHMARK_SIZES, timeFrames, timeJsConversion } from './page/frame_timing.js';
import { createModuleHost } from './page/module_host.js';

// The page's long tasks (PerformanceObserver) from a click on "Use these
// settings" with `text` pasted in the box, over `runs` fresh pages; and how
// long the box takes to lay the text out when it is put in.
async function timeSettingsLoad(browser, url, text, runs = 5) {
  const loads = [];
  const layouts = [];
  for (let run = 0; run < runs; ++run) {
    const context = await browser.newContext({ viewport: { width: 1000, height: 620 } });
    await context.addInitScript(() => {
      window.longTasks = [];
      new PerformanceObserver((list) => window.longTasks.push(...list.getEntries()))
        .observe({ type: 'longtask', buffered: true });
    });
    const page = await context.newPage();
    await page.goto(url);
    await page.evaluate(() => window.brandolisReady);
    await page.click('#settings-details summary');
    layouts.push(await page.$eval('#settings', (box, pasted) => {
      const start = performance.now();
      box.value = pasted;
      void box.scrollHeight; // the layout, now
      return performance.now() - start;
    }, text));
    await page.waitForTimeout(500);
    const since = await page.evaluate(() => performance.now());
    await page.click('#settings-apply');
    await page.waitForFunction(() => document.getElementById('settings-view').hidden === false);
    await page.waitForTimeout(1000);
    // Entries come in late: one that began before the click is the paste's.
    loads.push(await page.evaluate((from) => Math.max(0, ...window.longTasks
      .filter((entry) => entry.startTime >= from).map((entry) => entry.duration)), since));
    await context.close();
  }
  return { loads, layouts };
}

// Saves the video of `seconds` of noise bursts through the page's dialog at
// each size, 30 fps: frames per second of the whole save (decoding the sound
// included), the worker's wasm memory and the file's size.
async function timeVideoSaving(browser, url, outputDir, seconds = 20) {
  const { channelsWav } = await import('./tests/support/wav.mjs');
  const rate = 44100;
  let state = 1;
  const burst = (n) => {
    state ^= state << 13; state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5; state >>>= 0;
    return n % rate < rate / 5 ? 0.9 * (state / 2 ** 31 - 1) : 0;
  };
  mkdirSync(outputDir, { recursive: true });
  writeFileSync(join(outputDir, 'bench-sound.wav'), channelsWav({ sampleRate: rate, frames: rate * seconds,
    channels: [burst, burst] }));
  const results = [];
  for (const size of ['1280x720', '1920x1080']) {
    const page = await browser.newPage();
    await page.goto(`${url}?audio=/media/bench-sound.wav`);
    await page.evaluate(() => window.brandolisReady);
    await page.waitForSelector('#save-video:enabled', { timeout: 30_000 });
    await page.click('#save-video');
    await page.waitForSelector('#video-save:enabled');
    await page.selectOption('#video-size', size);
    await page.selectOption('#video-fps', '30');
    await page.waitForSelector('#video-save:enabled');
    const download = page.waitForEvent('download', { timeout: 600_000 });
    await page.click('#video-save');
    await download;
    results.push({ size, ...(await page.evaluate(() => window.brandolis.video.saved)) });
    await page.close();
  }
  return results;
}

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

    const text = `${'; a comment line of the kind a settings file may carry\n'.repeat(20000)}[Brandolis]\nBlue(0-255)=200\n`;
    const { loads, layouts } = await timeSettingsLoad(browser, server.url, text);
    const list = (values) => values.map((v) => v.toFixed(0)).join(', ');
    console.log(`chromium  loading ${text.length} bytes of settings text: longest task ${list(loads)} ms ` +
      '(0: none over 50 ms)');
    console.log(`chromium  a text box laying out the same text: ${list(layouts)} ms`);

    const { OUTPUT_DIR } = await import('./tests/support/paths.mjs');
    for (const saved of await timeVideoSaving(browser, server.url, OUTPUT_DIR)) {
      const fps = saved.frames / saved.seconds;
      console.log(`chromium  saving ${saved.frames} frames of ${saved.size} at 30 fps (${saved.format}): ` +
        `${fps.toFixed(1)} frames/s, ${(fps / 30).toFixed(2)} x real time; wasm memory ` +
        `${(saved.wasmBytes / 2 ** 20).toFixed(1)} MiB (the sound ${(saved.soundBytes / 2 ** 20).toFixed(1)} MiB), ` +
        `file ${(saved.bytes / 2 ** 20).toFixed(1)} MiB`);
    }
  } finally {
    await browser.close();
    await server.close();
  }
} catch (error) {
  console.log(`(no Chromium run: ${error.message.split('\n')[0]})`);
}
