// SPDX-License-Identifier: MIT
// The page in Chromium where sound cannot be played: what the user reads in
// the panel, that the sound before goes on, and that nothing is left uncaught.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startServer } from '../serve.mjs';
import {
  closeOtherOrigin, launchChromium, openFirePage, openWithoutActivation, serveSite, textBecomes, watchErrors,
} from './support/browser.mjs';
import { OUTPUT_DIR } from './support/paths.mjs';
import { sineWav } from './support/wav.mjs';

let browser;
let server;
let foreign; // another origin, whose server sends no CORS permission
let closedPort; // where nothing listens

// A PNG signature and header: a picture, not a sound.
const PNG = Buffer.from('89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489', 'hex');

before(async () => {
  mkdirSync(OUTPUT_DIR, { recursive: true });
  writeFileSync(join(OUTPUT_DIR, 'loud.wav'), sineWav({ sampleRate: 48000, seconds: 3, frequency: 3000, amplitude: 1 }));
  writeFileSync(join(OUTPUT_DIR, 'notes.txt'), 'These are my notes, not a song.\n'.repeat(40));
  writeFileSync(join(OUTPUT_DIR, 'picture.png'), PNG);
  writeFileSync(join(OUTPUT_DIR, 'empty.wav'), '');
  const closed = await startServer({ '/': OUTPUT_DIR });
  closedPort = new URL(closed.url).port;
  await closed.close();
  [browser, server, foreign] = await Promise.all([launchChromium(), serveSite(), startServer({ '/': OUTPUT_DIR })]);
});
after(async () => {
  await browser?.close();
  await server?.close();
  await foreign?.close();
});

const site = (query = '') => `${server.url}${query}`;
const message = (page) => page.textContent('#audio-message');

function assertNoErrors(page) {
  assert.deepEqual(page.errors, [], 'uncaught errors');
  assert.deepEqual(page.consoleErrors, [], 'errors on the console');
}

describe('a file that cannot be played', () => {
  const cases = [
    ['a text file', 'notes.txt', 'text/plain', /^“notes\.txt” cannot be played: it is not a sound file this browser knows\.$/],
    ['a picture', 'picture.png', 'image/png', /^“picture\.png” cannot be played: it is not a sound file this browser knows\.$/],
    ['an empty file', 'empty.wav', 'audio/wav', /^“empty\.wav” is empty: there is no sound in it\.$/],
  ];
  for (const [what, file, type, wanted] of cases) {
    test(`${what}, picked while a sound plays: the panel says so and the sound goes on`, async () => {
      const page = await openFirePage(browser, site('?audio=/media/loud.wav'));
      await page.waitForFunction(() => window.brandolis.state.peak > 200);
      await page.setInputFiles('#audio-file', { name: file, mimeType: type, buffer: readFileSync(join(OUTPUT_DIR, file)) });
      await page.waitForSelector('#audio-message', { state: 'visible' });
      assert.match(await message(page), wanted);
      assert.equal(await page.textContent('#audio-name'), 'Playing: /media/loud.wav');
      await page.waitForTimeout(300);
      assert.ok(await page.evaluate(() => window.brandolis.state.peak > 200), 'the sound before still drives the fire');
      assert.ok(await page.isHidden('#click-to-start'));
      assertNoErrors(page);
      await page.close();
    });
  }
});

describe('an address that cannot be played', () => {
  const cases = [
    ['a missing file', () => '/media/missing.wav', /^There is no sound at http:\/\/127\.0\.0\.1:\d+\/media\/missing\.wav: the server says it is not there \(404\)\.$/],
    ['a file that is no sound', () => '/media/notes.txt', /^The file at http:\/\/.*\/media\/notes\.txt cannot be played: it is not a sound this browser knows\.$/],
    ['another site without CORS permission', () => `${foreign.url}loud.wav`, /^The sound at http:\/\/.*\/loud\.wav cannot be used here: 127\.0\.0\.1:\d+ does not share its files with other sites \(it sends no CORS permission\)\.$/],
    ['a server that cannot be reached', () => `http://127.0.0.1:${closedPort}/loud.wav`, /^The sound at .* could not be fetched: 127\.0\.0\.1:\d+ cannot be reached\.$/],
  ];
  for (const [what, address, wanted] of cases) {
    test(`${what}: the panel says so, nothing plays, a file picked then plays`, async () => {
      const page = await openFirePage(browser, site(`?audio=${encodeURIComponent(address())}`));
      await page.waitForSelector('#audio-message', { state: 'visible' });
      assert.match(await message(page), wanted);
      assert.equal(await page.textContent('#audio-name'), 'Nothing playing');
      assert.ok(await page.isHidden('#click-to-start'));
      assert.equal(await page.evaluate(() => window.brandolis.state.peak), 0);

      await page.setInputFiles('#audio-file', join(OUTPUT_DIR, 'loud.wav'));
      await page.waitForFunction(() => window.brandolis.state.peak > 200);
      assert.ok(await page.isHidden('#audio-message'), 'the message goes once a sound plays');
      assertNoErrors(page);
      await page.close();
    });
  }
});

describe('where the browser blocks autoplay', () => {
  let strict;
  before(async () => {
    strict = await launchChromium([], { autoplay: false });
  });
  after(async () => {
    await strict?.close();
    await closeOtherOrigin();
  });

  async function openWithoutGesture(query) {
    const page = await openWithoutActivation(strict, site(query));
    await page.waitForFunction(() => window.brandolisReady);
    await page.evaluate(() => window.brandolisReady);
    return page;
  }

  test('a playable address asks for a click, and plays after it', async () => {
    const page = await openWithoutGesture('?audio=/media/loud.wav');
    await page.waitForSelector('#click-to-start', { state: 'visible' });
    assert.equal(await message(page),
      'The browser plays sound only after a click: click anywhere or press a key to start it.');
    assert.equal(await page.textContent('#audio-name'), 'Ready to play /media/loud.wav');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#click-to-start', { state: 'hidden' });
    await page.waitForFunction(() => window.brandolis.state.peak > 200);
    assert.ok(await page.isHidden('#audio-message'));
    await textBecomes(page, '#audio-name', 'Playing: /media/loud.wav');
    assertNoErrors(page);
    await page.close();
  });

  test('an address that is no sound says so at once, without asking for a click', async () => {
    const page = await openWithoutGesture('?audio=/media/notes.txt');
    await page.waitForSelector('#audio-message', { state: 'visible' });
    assert.match(await message(page), /cannot be played: it is not a sound this browser knows\.$/);
    assert.ok(await page.isHidden('#click-to-start'));
    await page.mouse.click(600, 400);
    assert.ok(await page.isHidden('#click-to-start'));
    assertNoErrors(page);
    await page.close();
  });
});

test('a microphone refused: the panel says so and the sound goes on', async () => {
  // A microphone exists, but nobody answers the browser's question.
  const denying = await launchChromium(['--use-fake-device-for-media-stream']);
  try {
    const context = await denying.newContext({ viewport: { width: 800, height: 500 } });
    const page = watchErrors(await context.newPage());
    await page.goto(site('?audio=/media/loud.wav'));
    await page.evaluate(() => window.brandolisReady);
    await page.waitForFunction(() => window.brandolis.state.peak > 200);
    await page.click('#microphone');
    await page.waitForSelector('#audio-message', { state: 'visible' });
    assert.equal(await message(page), 'The microphone was not allowed. The browser\'s site settings can allow it.');
    assert.equal(await page.evaluate(() => window.brandolis.sources.kind), 'file');
    assert.equal(await page.textContent('#audio-name'), 'Playing: /media/loud.wav');
    assertNoErrors(page);
  } finally {
    await denying.close();
  }
});
