// SPDX-License-Identifier: MIT
// Headless Chromium through playwright-core: the machine's own browser (found
// on PATH, or BRANDOLIS_CHROMIUM), never a downloaded one, and the site served
// on 127.0.0.1.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { startServer } from '../../serve.mjs';
import { BUILDS, OUTPUT_DIR, ROOT, SITE_DIR, wasmDir } from './paths.mjs';

export function chromiumPath() {
  if (process.env.BRANDOLIS_CHROMIUM) return process.env.BRANDOLIS_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // next
    }
  }
  throw new Error('no chromium on PATH; set BRANDOLIS_CHROMIUM');
}

// This machine's network is closed: without these Chromium keeps trying to
// reach Google's services. Playwright adds --no-sandbox itself.
const QUIET_ARGS = [
  '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
];

// Audio plays without a gesture unless `autoplay` is false.
export function launchChromium(extraArgs = [], { autoplay = true } = {}) {
  const policy = `--autoplay-policy=${autoplay ? 'no-user-gesture-required' : 'user-gesture-required'}`;
  return chromium.launch({ executablePath: chromiumPath(), args: [...QUIET_ARGS, policy, ...extraArgs] });
}

// The site at "/", each build's test programs at /wasm-BUILD/, the test pages
// at /test/ and the run's scratch files at /media/.
export function serveSite() {
  const mounts = { '/': SITE_DIR, '/test/': join(ROOT, 'hosts/web/tests/pages'), '/media/': OUTPUT_DIR };
  for (const build of BUILDS) mounts[`/wasm-${build}/`] = wasmDir(build);
  return startServer(mounts);
}

// The browser's own report of a request that failed (a missing file, a
// refused cross-site request) is no error of the page's.
const REQUEST_FAILURE = /^Failed to load resource|blocked by CORS policy|net::ERR_/;

// Collects a page's uncaught errors in page.errors and the errors its
// scripts wrote to the console in page.consoleErrors.
export function watchErrors(page) {
  page.errors = [];
  page.consoleErrors = [];
  page.on('pageerror', (error) => page.errors.push(error));
  page.on('console', (message) => {
    if (message.type() === 'error' && !REQUEST_FAILURE.test(message.text())) page.consoleErrors.push(message.text());
  });
  return page;
}

// A page that fails the test on any uncaught error.
export async function openPage(browser, url, { viewport = { width: 800, height: 500 }, ...options } = {}) {
  const page = watchErrors(await browser.newPage({ viewport, ...options }));
  await page.goto(url);
  return page;
}

// Opens `url` (absolute) as a page that has had no gesture from its user,
// in a browser launched with autoplay off. Chromium alone does not always
// refuse: a navigation the test drives may give the page a user activation,
// even through a redirect from another origin. So play() refuses here too, as
// the policy does, until the page has seen a real click or key of its own.
// The page comes by script from a page of another origin, a server of the
// test pages started once.
let otherOrigin = null;
function refusePlayWithoutGesture() {
  let gesture = false;
  for (const type of ['pointerdown', 'keydown']) {
    window.addEventListener(type, (event) => { gesture ||= event.isTrusted; }, { capture: true });
  }
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function playAfterGesture() {
    if (gesture) return play.call(this);
    return Promise.reject(new DOMException('play() needs a gesture of the user', 'NotAllowedError'));
  };
}
export async function openWithoutActivation(browser, url, { viewport = { width: 800, height: 500 } } = {}) {
  otherOrigin ??= startServer({ '/': join(ROOT, 'hosts/web/tests/pages') });
  const { url: other } = await otherOrigin;
  const context = await browser.newContext({ viewport });
  await context.addInitScript(refusePlayWithoutGesture);
  const page = watchErrors(await context.newPage());
  await page.goto(`${other}redirect.html?to=${encodeURIComponent(url)}`);
  await page.waitForURL((address) => address.origin === new URL(url).origin);
  return page;
}
export async function closeOtherOrigin() {
  if (otherOrigin) await (await otherOrigin).close();
  otherOrigin = null;
}

// The fire page ready: the module loaded and its first frames drawn.
export async function openFirePage(browser, url, options) {
  const page = await openPage(browser, url, options);
  await page.evaluate(() => window.brandolisReady);
  await page.waitForFunction(() => window.brandolis.state.frames > 2);
  return page;
}

// Mean brightness (r + g + b) per pixel of the canvas, over a few moments.
export async function fireBrightness(page, samples = 8, intervalMs = 100) {
  let total = 0;
  for (let i = 0; i < samples; ++i) {
    await page.waitForTimeout(intervalMs);
    total += await page.evaluate(() => {
      const canvas = document.querySelector('canvas');
      const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      let sum = 0;
      for (let p = 0; p < data.length; p += 4) sum += data[p] + data[p + 1] + data[p + 2];
      return sum / (data.length / 4);
    });
  }
  return total / samples;
}

// The largest peak level the page saw over a while.
export async function peakOver(page, milliseconds) {
  let peak = 0;
  for (let t = 0; t < milliseconds; t += 50) {
    await page.waitForTimeout(50);
    peak = Math.max(peak, await page.evaluate(() => window.brandolis.state.peak));
  }
  return peak;
}

// Waits for an element's text to become `text`: a control whose handler
// awaits something (the sound starting, the clipboard) changes its words
// only when that settles, after the click itself has returned.
export async function textBecomes(page, selector, text, timeout = 5000) {
  try {
    await page.waitForFunction(([s, t]) => document.querySelector(s)?.textContent === t, [selector, text], { timeout });
  } catch {
    assert.equal(await page.textContent(selector), text, `the text of ${selector} after ${timeout} ms`);
  }
}
