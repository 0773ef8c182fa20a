// SPDX-License-Identifier: MIT
// The settings in Chromium: the swatch, the words, the box and the stored
// copy all follow what our profile reader reads of the file the module left;
// a reload gives the same fire; a link's colour is for the visit only.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { textOfBytes } from '../page/settings_bytes.js';
import { describeColour, hexOfColour } from '../page/settings_text.js';
import { launchChromium, serveSite, watchErrors } from './support/browser.mjs';
import { SETTINGS_CASES } from './support/settings_cases.mjs';

let browser;
let server;
before(async () => {
  [browser, server] = await Promise.all([launchChromium(), serveSite()]);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const site = (query = '') => `${server.url}${query}`;
const SETTINGS_KEY = 'brandolis.settings';

// A page in a context of its own (its own storage), ready.
async function freshPage(query = '', { initScript } = {}) {
  const context = await browser.newContext({ viewport: { width: 800, height: 500 } });
  if (initScript) await context.addInitScript(initScript);
  const page = watchErrors(await context.newPage());
  await page.goto(site(query));
  await page.evaluate(() => window.brandolisReady);
  return page;
}
const ready = (page) => page.evaluate(() => window.brandolisReady);

// Forty frames of fixed levels from a restarted fire: the same settings
// give the same hash, whatever the page did before.
const fireHash = (page) => page.evaluate(() => {
  const { host } = window.brandolis;
  window.brandolis.pause();
  // A frame at another size first: only a new size gives a new, black fire.
  const none = new Uint8Array(256);
  window.brandolis.setSize({ width: 1, height: 1 });
  host.drawFrame(none, none);
  window.brandolis.setSize({ width: 61, height: 37 });
  host.start();
  const levels = new Uint8Array(256).map((_, i) => 120 + ((i * 37) % 100));
  for (let i = 0; i < 40; ++i) host.drawFrame(levels, levels);
  let hash = 0x811c9dc5;
  for (const word of host.areaWords()) hash = Math.imul(hash ^ word, 16777619) >>> 0;
  return hash.toString(16);
});

// What the page shows and keeps of its settings.
const shown = (page) => page.evaluate((key) => ({
  box: document.getElementById('settings').value,
  swatch: document.getElementById('colour').value,
  words: document.getElementById('colour-name').textContent,
  stored: localStorage.getItem(key),
}), SETTINGS_KEY);

describe('what the module read is what the page shows and keeps', () => {
  for (const [name, file, colour, leftAs] of SETTINGS_CASES) {
    test(name, async () => {
      const page = await freshPage();
      await page.click('#settings-details summary');
      await page.fill('#settings', textOfBytes(file));
      await page.click('#settings-apply');
      const text = textOfBytes(leftAs ?? file);
      const want = { box: text, swatch: hexOfColour(colour), words: describeColour(colour), stored: text };
      assert.deepEqual(await shown(page), want);
      const before = await fireHash(page);

      await page.reload();
      await ready(page);
      assert.deepEqual(await shown(page), want, 'after a reload');
      assert.equal(await fireHash(page), before, 'the same fire after a reload');
      assert.deepEqual(page.errors, []);
      await page.context().close();
    });
  }

  test('a colour of the default fire and of a custom one: different fires', async () => {
    const page = await freshPage();
    const plain = await fireHash(page);
    await page.$eval('#colour', (input) => {
      input.value = '#2050ff';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    assert.equal((await shown(page)).words, 'blue, #2050ff');
    assert.notEqual(await fireHash(page), plain);
    await page.click('#colour-default');
    assert.equal(await fireHash(page), plain);
    await page.context().close();
  });
});

test("a link's colour is for the visit: the saved file stays until the user keeps the colour", async () => {
  const page = await freshPage();
  const mine = '; my own\n[Brandolis]\nRed(0-255)=0\nGreen(0-255)=80\nBlue(0-255)=80\n';
  await page.click('#settings-details summary');
  await page.fill('#settings', mine);
  await page.click('#settings-apply');

  await page.goto(site('?colour=255,0,40'));
  await ready(page);
  let seen = await shown(page);
  assert.equal(seen.swatch, '#ff0028');
  assert.equal(seen.box, '[Brandolis]\nRed(0-255)=255\nGreen(0-255)=0\nBlue(0-255)=40\n');
  assert.equal(seen.stored, mine, 'the saved file is untouched');
  assert.ok(await page.isVisible('#colour-visit'));
  assert.match(await page.evaluate(() => location.search), /colour=255,0,40/, 'the address keeps the visit\'s colour');

  await page.goto(site());
  await ready(page);
  assert.equal((await shown(page)).box, mine, 'without the link, the saved file');
  assert.ok(await page.isHidden('#colour-visit'));

  await page.goto(site('?colour=255,0,40'));
  await ready(page);
  await page.click('#colour-keep');
  seen = await shown(page);
  assert.equal(seen.stored, seen.box, 'kept');
  assert.ok(await page.isHidden('#colour-visit'));
  assert.doesNotMatch(await page.evaluate(() => location.search), /colour=/, 'a kept colour needs no colour in the address');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('settings too large to keep are used, and the page says they will not last', async () => {
  // Storage that holds no more than 64 kB, as a full one would.
  const page = await freshPage('', {
    initScript: () => {
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function limited(key, value) {
        if (String(value).length > 65536) throw new DOMException('the quota is used up', 'QuotaExceededError');
        return setItem.call(this, key, value);
      };
    },
  });
  const large = `; ${'a long comment '.repeat(10000)}\n[Brandolis]\nRed(0-255)=0\nGreen(0-255)=0\nBlue(0-255)=200\n`;
  await page.click('#settings-details summary');
  await page.fill('#settings', large);
  await page.click('#settings-apply');
  assert.equal(await page.textContent('#settings-message'),
    `These settings are in use, but at ${Math.ceil(large.length / 1024)} kB they are too large for the browser to keep: ` +
    'a reload brings back the ones kept before.');
  const seen = await shown(page);
  assert.equal(seen.swatch, '#0000c8');
  assert.equal(seen.stored, '[Brandolis]\nRed(0-255)=0\nGreen(0-255)=0\nBlue(0-255)=0\n');
  await page.click('#colour-default');
  assert.ok(await page.isHidden('#settings-message'), 'a file that fits is kept, and the message goes');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
