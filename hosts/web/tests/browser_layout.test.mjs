// SPDX-License-Identifier: MIT
// The page's looks and reach in Chromium: the area shaped like the window on
// a desktop and a phone, screenshots, the keyboard's way through the
// controls, an axe-core check, and a long settings file kept out of the box.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchChromium, serveSite, watchErrors } from './support/browser.mjs';
import { OUTPUT_DIR } from './support/paths.mjs';
import { sineWav } from './support/wav.mjs';

let browser;
let server;
before(async () => {
  mkdirSync(OUTPUT_DIR, { recursive: true });
  writeFileSync(join(OUTPUT_DIR, 'song.wav'), sineWav({ sampleRate: 48000, seconds: 3, frequency: 3000, amplitude: 1 }));
  [browser, server] = await Promise.all([launchChromium(), serveSite()]);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const site = (query = '') => `${server.url}${query}`;
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

async function open(url, contextOptions = { viewport: { width: 1000, height: 620 } }) {
  const context = await browser.newContext(contextOptions);
  const page = watchErrors(await context.newPage());
  await page.goto(url);
  await page.evaluate(() => window.brandolisReady);
  await page.waitForFunction(() => window.brandolis.state.frames > 2);
  return page;
}

// The area against the window: how far its width is from the window's shape
// (in module pixels), and the scale across over the scale down (1: even).
const shape = (page) => page.evaluate(() => {
  const canvas = document.getElementById('fire');
  const box = canvas.getBoundingClientRect();
  return {
    box: [box.width, box.height],
    window: [innerWidth, innerHeight],
    area: [canvas.width, canvas.height],
    offShape: Math.abs(canvas.width - (canvas.height * innerWidth) / innerHeight),
    stretch: (box.width / canvas.width) / (box.height / canvas.height),
  };
});

test('on a phone the area has the screen\'s shape, the flames are even, the panel starts collapsed', async (t) => {
  const page = await open(site('?audio=/media/song.wav'), PHONE);
  await page.waitForTimeout(1500);
  const seen = await shape(page);
  t.diagnostic(`phone: ${JSON.stringify(seen)}`);
  assert.deepEqual(seen.box, [390, 844]);
  assert.deepEqual(seen.window, [390, 844]);
  assert.ok(seen.offShape <= 1, JSON.stringify(seen));
  assert.ok(Math.abs(seen.stretch - 1) <= 1 / seen.area[0], JSON.stringify(seen));
  assert.equal(await page.evaluate(() => document.getElementById('panel-details').open), false);
  // Folded, it still offers the two ways to start a sound.
  assert.ok(await page.isVisible('#quick-file') && await page.isVisible('#quick-microphone'));
  const panel = await page.locator('#panel').boundingBox();
  assert.ok(panel.height < 110, `the collapsed panel is ${panel.height} px high`);
  await page.$eval('#audio-file', (input) => input.addEventListener('click', (event) => {
    window.fileAsked = true;
    event.preventDefault();
  }));
  await page.tap('#quick-file');
  assert.equal(await page.evaluate(() => window.fileAsked), true);
  await page.screenshot({ path: join(OUTPUT_DIR, 'page-phone.png') });

  await page.tap('#panel-details summary');
  await page.waitForSelector('#audio-file-button', { state: 'visible' });
  assert.equal(await page.isVisible('#quick-file'), false, 'once unfolded, only the panel\'s own buttons');
  const opened = await page.locator('#panel').boundingBox();
  assert.ok(opened.x + opened.width <= 390, 'the open panel fits the screen\'s width');
  await page.screenshot({ path: join(OUTPUT_DIR, 'page-phone-panel.png') });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('on a desktop the area follows the window as it changes', async () => {
  const page = await open(site('?size=640x360'));
  for (const [width, height] of [[1000, 620], [1280, 400], [500, 900]]) {
    await page.setViewportSize({ width, height });
    await page.waitForFunction(([w, h]) => {
      const canvas = document.getElementById('fire');
      return Math.abs(canvas.width - (canvas.height * w) / h) <= 1;
    }, [width, height]);
    const seen = await shape(page);
    assert.ok(Math.abs(seen.area[0] * seen.area[1] - 640 * 360) / (640 * 360) < 0.01, JSON.stringify(seen));
    assert.ok(Math.abs(seen.stretch - 1) <= 1 / seen.area[0], JSON.stringify(seen));
  }
  await page.setViewportSize({ width: 1000, height: 620 });
  await page.waitForTimeout(1500);
  await page.screenshot({ path: join(OUTPUT_DIR, 'page-desktop.png') });
  assert.ok(await page.isHidden('#pause'), 'no pause nor volume while nothing plays');
  assert.ok(await page.isHidden('#stop-microphone'));

  // A long name ends in an ellipsis within the panel, whole in its title.
  const name = `${'a very long name of a song that goes on and on '.repeat(5)}.wav`;
  await page.setInputFiles('#audio-file', { name, mimeType: 'audio/wav', buffer: readFileSync(join(OUTPUT_DIR, 'song.wav')) });
  await page.waitForSelector('#pause', { state: 'visible' });
  const fits = await page.evaluate(() => {
    const line = document.getElementById('audio-name');
    const panel = document.getElementById('panel').getBoundingClientRect();
    return { cut: line.scrollWidth > line.clientWidth, inside: line.getBoundingClientRect().right <= panel.right,
      title: line.title };
  });
  assert.deepEqual(fits, { cut: true, inside: true, title: `Playing: ${name}` });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('Tab reaches every control in order, and each works from the keyboard', async () => {
  const page = await open(site('?audio=/media/song.wav'));
  await page.waitForSelector('#pause', { state: 'visible' });
  await page.waitForSelector('#save-video:enabled');
  // Opened by script, so that Tab starts from the top of the page.
  await page.evaluate(() => { document.getElementById('settings-details').open = true; });
  const order = [];
  for (let i = 0; i < 30; ++i) {
    await page.keyboard.press('Tab');
    const id = await page.evaluate(() => {
      const element = document.activeElement;
      return element.id || (element.tagName === 'SUMMARY' ? `summary of ${element.parentElement.id}` : element.tagName);
    });
    if (order.includes(id) || id === 'BODY') break;
    order.push(id);
  }
  assert.deepEqual(order, [
    'summary of panel-details', 'audio-file-button', 'microphone', 'address', 'address-play', 'pause', 'volume',
    'save-video', 'size',
    'size-custom',
    'fullscreen', 'hide-panel', 'colour', 'colour-default', 'summary of settings-details', 'settings',
    'settings-apply', 'copy-link',
  ]);

  // Enter on the file button asks for a file (the dialog itself held back);
  // Enter on a summary folds the panel.
  await page.$eval('#audio-file', (input) => input.addEventListener('click', (event) => {
    window.fileAsked = true;
    event.preventDefault();
  }));
  await page.focus('#audio-file-button');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => window.fileAsked), true);
  await page.focus('#panel-details summary');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.getElementById('panel-details').open), false);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// axe-core's rules on the page as a user finds it: on a desktop with a file
// playing and the settings box open, on a phone with the panel unfolded.
test('axe-core finds no serious or critical violation', async (t) => {
  const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
  const report = {};
  for (const [name, url, options, unfold] of [
    ['desktop', site('?audio=/media/song.wav'), undefined, '#settings-details summary'],
    ['phone', site(), PHONE, '#panel-details summary'],
  ]) {
    const page = await open(url, options);
    await page.click(unfold);
    await page.addScriptTag({ content: axeSource });
    const { violations, passed } = await page.evaluate(async () => {
      const results = await window.axe.run(document, { resultTypes: ['violations'] });
      return {
        violations: results.violations.map(({ id, impact, help, nodes }) =>
          ({ id, impact, help, targets: nodes.map((n) => n.target.join(' ')) })),
        passed: results.passes.map(({ id }) => id),
      };
    });
    assert.ok(passed.includes('label') && passed.includes('select-name') && passed.includes('button-name'),
      `${name}: the rules on names ran: ${passed}`);
    report[name] = { violations, passed };
    t.diagnostic(`${name}: ${passed.length} rules passed`);
    for (const v of violations) t.diagnostic(`${name}: ${v.impact} ${v.id}: ${v.help} (${v.targets.join(', ')})`);
    if (violations.length === 0) t.diagnostic(`${name}: no violations`);
    await page.context().close();
  }
  writeFileSync(join(OUTPUT_DIR, 'axe.json'), JSON.stringify(report, null, 2));
  const grave = Object.values(report).flatMap((r) => r.violations)
    .filter((v) => v.impact === 'serious' || v.impact === 'critical');
  assert.deepEqual(grave, []);
});

// How long the load takes is measured by the benchmark (./scripts/web --bench):
// here, that a long file never goes into the text box, whose layout of it
// alone holds the page for the better part of a second.
test('a 1 MB settings file is kept whole and shown drawing only the lines in sight', async () => {
  const context = await browser.newContext({ viewport: { width: 1000, height: 620 } });
  const page = watchErrors(await context.newPage());
  await page.goto(site());
  await page.evaluate(() => window.brandolisReady);
  await page.click('#settings-details summary');
  const large = `${'; a comment line of the kind a settings file may carry\n'.repeat(20000)}[Brandolis]\nBlue(0-255)=200\n`;
  assert.ok(large.length >= 1 << 20);
  await page.$eval('#settings', (box, text) => { box.value = text; }, large);
  await page.click('#settings-apply');
  await page.waitForFunction(() => document.getElementById('colour').value === '#0000c8');
  // Kept whole; shown in the view of the lines in sight, the box free for a new file.
  const kept = await page.evaluate((key) => localStorage.getItem(key), 'brandolis.settings');
  assert.equal(kept, `${large}Red(0-255)=0\nGreen(0-255)=0\n`);
  await page.waitForSelector('#settings-view', { state: 'visible' });
  assert.equal(await page.inputValue('#settings'), '');
  assert.ok(await page.isDisabled('#settings-apply'), 'nothing to load until a new file is typed');
  assert.match(await page.textContent('#settings-large'), /^The file is 1075 kB, too long to edit here/);
  const drawn = () => page.$eval('#settings-view pre', (pre) => pre.textContent.split('\n'));
  assert.equal((await drawn())[0], '; a comment line of the kind a settings file may carry');
  assert.ok((await drawn()).length < 100, 'only the lines in sight and a few more');
  await page.$eval('#settings-view', (view) => { view.scrollTop = view.scrollHeight; });
  await page.waitForFunction(() => document.querySelector('#settings-view pre').textContent.endsWith('Green(0-255)=0\n'));
  assert.deepEqual((await drawn()).slice(-5), ['[Brandolis]', 'Blue(0-255)=200', 'Red(0-255)=0', 'Green(0-255)=0', '']);
  await page.fill('#settings', '[Brandolis]\nGreen(0-255)=9\n');
  await page.click('#settings-apply');
  assert.ok(await page.isHidden('#settings-view'));
  assert.equal(await page.inputValue('#settings'), '[Brandolis]\nGreen(0-255)=9\nRed(0-255)=0\nBlue(0-255)=0\n');
  assert.deepEqual(page.errors, []);
  await context.close();
});
