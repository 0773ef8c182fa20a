// SPDX-License-Identifier: MIT
// The page's controls in Chromium: full screen, hiding the panel, pause and
// volume, a copied link that reproduces the page, the address following the
// page and the size remembered.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchChromium, serveSite, textBecomes, watchErrors } from './support/browser.mjs';
import { OUTPUT_DIR } from './support/paths.mjs';
import { sineWav } from './support/wav.mjs';

let browser;
let server;
before(async () => {
  mkdirSync(OUTPUT_DIR, { recursive: true });
  writeFileSync(join(OUTPUT_DIR, 'steady.wav'), sineWav({ sampleRate: 48000, seconds: 3, frequency: 3000, amplitude: 1 }));
  [browser, server] = await Promise.all([launchChromium(), serveSite()]);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const site = (query = '') => `${server.url}${query}`;

async function open(url, contextOptions = {}) {
  const context = await browser.newContext({ viewport: { width: 900, height: 560 }, ...contextOptions });
  const page = watchErrors(await context.newPage());
  await page.goto(url);
  await page.evaluate(() => window.brandolisReady);
  await page.waitForFunction(() => window.brandolis.state.frames > 2);
  return page;
}
const panelShown = (page) => page.isVisible('#panel');
const fullScreen = (page) => page.evaluate(() => Boolean(document.fullscreenElement));

describe('full screen and the panel', () => {
  test('full screen by button, f and double-click; the panel goes when the pointer rests and comes back', async () => {
    const page = await open(site('?audio=/media/steady.wav'));
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement);
    await textBecomes(page, '#fullscreen-label', 'Leave full screen');
    await page.mouse.move(500, 300);
    await page.waitForTimeout(1000);
    assert.ok(await panelShown(page), 'still there a second after the pointer moved');
    await page.screenshot({ path: join(OUTPUT_DIR, 'page-fullscreen-panel.png') });
    await page.waitForFunction(() => document.body.classList.contains('idle'), null, { timeout: 6000 });
    assert.ok(!(await panelShown(page)), 'gone after a few still seconds');
    assert.ok(await page.isHidden('#show-panel'), 'nothing over the fire');
    await page.screenshot({ path: join(OUTPUT_DIR, 'page-fullscreen.png') });
    await page.mouse.move(520, 320);
    await page.waitForSelector('#panel', { state: 'visible' });

    await page.keyboard.press('f');
    await page.waitForFunction(() => !document.fullscreenElement);
    await textBecomes(page, '#fullscreen-label', 'Full screen');
    await page.keyboard.press('f');
    await page.waitForFunction(() => document.fullscreenElement);
    await page.mouse.dblclick(700, 400);
    await page.waitForFunction(() => !document.fullscreenElement);
    await page.mouse.dblclick(700, 400);
    await page.waitForFunction(() => document.fullscreenElement);
    await page.keyboard.press('Escape');
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test('hide and show the panel by button and h; full screen refused is said; keys typed into a field stay there', async () => {
    const page = await open(site());
    await page.click('#hide-panel');
    assert.ok(!(await panelShown(page)));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'show-panel', 'the focus stays on the controls');
    await page.keyboard.press('Enter');
    assert.ok(await panelShown(page));
    await page.keyboard.press('h');
    assert.ok(!(await panelShown(page)));
    await page.keyboard.press('h');
    assert.ok(await panelShown(page));

    // A browser that refuses full screen (an iframe without the permission, say).
    await page.evaluate(() => {
      document.documentElement.requestFullscreen = () => Promise.reject(new TypeError('Permissions check failed'));
    });
    await page.keyboard.press('f');
    await page.waitForSelector('#picture-message', { state: 'visible' });
    assert.equal(await page.textContent('#picture-message'), 'The browser did not allow full screen here.');

    await page.fill('#size-custom', '');
    await page.type('#size-custom', 'fh');
    assert.ok(await panelShown(page));
    assert.equal(await fullScreen(page), false);
    assert.equal(await page.inputValue('#size-custom'), 'fh');
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});

describe('what a person who keeps the page open notices', () => {
  test('focus goes back to Hide controls when the panel returns, by h or the button', async () => {
    const page = await open(site());
    for (const back of ['h', 'Enter']) {
      await page.focus('#hide-panel');
      await page.keyboard.press('Enter');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'show-panel');
      await page.keyboard.press(back);
      assert.ok(await panelShown(page), back);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'hide-panel', back);
    }
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test('in full screen, Tab or any key brings the hidden controls back, with the focus on Hide controls', async () => {
    const page = await open(site());
    for (const key of ['Tab', 'x']) {
      await page.click('#fullscreen');
      await page.waitForFunction(() => document.fullscreenElement);
      await page.mouse.move(400, 300);
      await page.waitForFunction(() => document.body.classList.contains('idle'), null, { timeout: 6000 });
      await page.keyboard.press(key);
      await page.waitForSelector('#panel', { state: 'visible' });
      assert.equal(await page.evaluate(() => document.activeElement.id), 'hide-panel', key);
      assert.equal(await fullScreen(page), true, `${key} does nothing else`);
      await page.evaluate(() => document.exitFullscreen());
      await page.waitForFunction(() => !document.fullscreenElement);
    }
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test('the shortcuts show on their buttons', async () => {
    const page = await open(site());
    for (const [id, key] of [['fullscreen', 'f'], ['hide-panel', 'h'], ['show-panel', 'h']]) {
      assert.equal(await page.textContent(`#${id} kbd`), key);
      assert.equal(await page.getAttribute(`#${id}`, 'aria-keyshortcuts'), key);
    }
    await page.context().close();
  });

  test('volume and pause are remembered; a sound\'s address can be typed in; a refused size says why', async () => {
    const page = await open(site('?audio=/media/steady.wav'));
    await page.waitForFunction(() => window.brandolis.sources.kind === 'file');
    await page.$eval('#volume', (input) => {
      input.value = '0.35';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await page.click('#pause');
    await textBecomes(page, '#pause', 'Play');
    await page.reload();
    await page.evaluate(() => window.brandolisReady);
    await textBecomes(page, '#audio-name', 'Paused: /media/steady.wav');
    assert.equal(await page.inputValue('#volume'), '0.35');
    assert.ok(Math.abs(await page.evaluate(() => window.brandolis.sources.volume) - 0.35) < 1e-6);
    await page.click('#pause');
    await textBecomes(page, '#pause', 'Pause');
    await page.reload();
    await page.evaluate(() => window.brandolisReady);
    await textBecomes(page, '#audio-name', 'Playing: /media/steady.wav');

    await page.goto(site());
    await page.evaluate(() => window.brandolisReady);
    await page.fill('#address', '/media/steady.wav');
    await page.keyboard.press('Enter');
    await textBecomes(page, '#audio-name', 'Playing: /media/steady.wav');
    await page.waitForFunction(() => window.brandolis.state.peak > 200);
    assert.equal(await page.evaluate(() => location.search), '?size=320x240&audio=/media/steady.wav');

    for (const text of ['big', '0x100', '5000x10']) {
      await page.fill('#size-custom', text);
      await page.press('#size-custom', 'Enter');
      await page.waitForSelector('#picture-message', { state: 'visible' });
      assert.equal(await page.textContent('#picture-message'), `“${text}” is no detail the page can draw: write ` +
        'width × height, such as 640x360, each side a whole number from 1 to 4096.');
      assert.equal(await page.inputValue('#size-custom'), '320x240', 'the detail in use shows again');
    }
    await page.fill('#size-custom', '200x100');
    await page.press('#size-custom', 'Enter');
    await page.waitForSelector('#picture-message', { state: 'hidden' });
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});

test('pause and play again, and a volume that changes what is heard but not the fire', async () => {
  const page = await open(site('?audio=/media/steady.wav'));
  await page.waitForFunction(() => window.brandolis.state.peak > 200);
  await page.click('#pause');
  assert.equal(await page.textContent('#pause'), 'Play');
  assert.equal(await page.textContent('#audio-name'), 'Paused: /media/steady.wav');
  await page.waitForFunction(() => window.brandolis.state.peak === 0);
  await page.click('#pause');
  await textBecomes(page, '#pause', 'Pause');
  await page.waitForFunction(() => window.brandolis.state.peak > 200);

  await page.focus('#volume');
  for (let i = 0; i < 20; ++i) await page.keyboard.press('ArrowLeft');
  assert.equal(await page.evaluate(() => window.brandolis.sources.volume), 0);
  await page.waitForTimeout(300);
  assert.ok(await page.evaluate(() => window.brandolis.state.peak > 200), 'the fire still hears the file');
  await page.keyboard.press('ArrowRight');
  // The gain is a 32-bit float.
  assert.ok(Math.abs(await page.evaluate(() => window.brandolis.sources.volume) - 0.05) < 1e-6);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the address follows the page, a copied link reproduces it elsewhere, the size is remembered', async () => {
  const page = await open(site('?build=plain&audio=/media/steady.wav'), { permissions: ['clipboard-read', 'clipboard-write'] });
  await page.selectOption('#size', '160x120');
  await page.$eval('#colour', (input) => {
    input.value = '#2050ff';
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  // The colour is kept in this browser, so the address needs none.
  assert.equal(await page.evaluate(() => location.search), '?size=160x120&build=plain&audio=/media/steady.wav');
  await page.click('#copy-link');
  await textBecomes(page, '#link-message', 'Link copied.');
  const link = await page.evaluate(() => navigator.clipboard.readText());
  assert.equal(link, site('?size=160x120&colour=32,80,255&build=plain&audio=/media/steady.wav'));

  // Opened in another browser's storage, the link gives the same fire.
  const state = (p) => p.evaluate(() => ({
    size: [window.brandolis.host.width, window.brandolis.host.height],
    colour: window.brandolis.visit.colour,
    build: window.brandolis.build,
    sound: window.brandolis.sources.url,
    detail: document.getElementById('size').value,
  }));
  const elsewhere = await open(link);
  await elsewhere.waitForFunction(() => window.brandolis.sources.kind === 'file');
  assert.deepEqual(await state(elsewhere), await state(page));
  await elsewhere.context().close();

  // A link's size is for its visit; the size picked is remembered.
  await page.goto(site('?size=640x360'));
  await page.evaluate(() => window.brandolisReady);
  assert.equal(await page.inputValue('#size'), '640x360');
  await page.goto(site());
  await page.evaluate(() => window.brandolisReady);
  assert.equal(await page.inputValue('#size'), '160x120');
  assert.equal(await page.evaluate(() => location.search), '?size=160x120');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('where the clipboard is refused, the link is there to copy by hand', async () => {
  const page = await open(site());
  await page.evaluate(() => {
    navigator.clipboard.writeText = () => Promise.reject(new DOMException('refused', 'NotAllowedError'));
  });
  await page.click('#copy-link');
  await textBecomes(page, '#link-message', 'Copy this link:');
  assert.equal(await page.inputValue('#link'), site('?size=320x240'));
  assert.equal(await page.evaluate(() => document.activeElement.id), 'link');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
