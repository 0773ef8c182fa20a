// SPDX-License-Identifier: MIT
// The page in headless Chromium: the record, the picture, the audio (files,
// the address, the fake microphone), the settings and the address parameters.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { areaSize } from '../page/area_size.js';
import {
  closeOtherOrigin, fireBrightness, launchChromium, openFirePage, openPage, openWithoutActivation, serveSite,
  textBecomes,
} from './support/browser.mjs';
import { BUILDS, OUTPUT_DIR } from './support/paths.mjs';
import { channelsWav, decibels, sineWav, wavSample } from './support/wav.mjs';
import { NATIVE_ANALYSIS, WINDOW, haveNativeAnalysis, nativeLevels } from './support/signals.mjs';

let browser;
let server;
let sampleRate;

// Sines centred on bin 32 of the analysers' 512 samples (16 samples a cycle,
// so the loop joins without a click), at the audio context's own rate.
function writeSine(name, db, rate = sampleRate) {
  const file = join(OUTPUT_DIR, name);
  writeFileSync(file, sineWav({ sampleRate: rate, seconds: 3, frequency: rate / 16, amplitude: decibels(db) }));
  return file;
}

before(async () => {
  mkdirSync(OUTPUT_DIR, { recursive: true });
  [browser, server] = await Promise.all([launchChromium(), serveSite()]);
  const page = await openPage(browser, `${server.url}test/blank.html`);
  sampleRate = await page.evaluate(() => new AudioContext().sampleRate);
  await page.close();
  writeSine('full.wav', 0);
  writeSine('minus30.wav', -30);
  writeSine('quiet.wav', -50);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const site = (query = '') => `${server.url}${query}`;

// Readings of the peak level over a while, once the audio has settled in.
async function peakReadings(page, count = 20) {
  await page.waitForFunction(() => window.brandolis.state.peak > 0, null, { timeout: 10_000 });
  await page.waitForTimeout(300);
  const readings = [];
  for (let i = 0; i < count; ++i) {
    await page.waitForTimeout(40);
    readings.push(await page.evaluate(() => window.brandolis.state.peak));
  }
  return readings.sort((a, b) => a - b);
}

// Pixels whose blue is above their red: none in the red and orange fire.
const bluePixels = (page) => page.evaluate(() => {
  const canvas = document.querySelector('canvas');
  const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
  let count = 0;
  for (let p = 0; p < data.length; p += 4) if (data[p + 2] > data[p]) ++count;
  return count;
});

describe('the module', () => {
  for (const build of BUILDS) {
    test(`${build} build: the page reads the record and shows it`, async () => {
      const page = await openFirePage(browser, site(`?build=${build}`));
      const record = await page.evaluate(() => window.brandolis.record);
      assert.equal(record.displayName, 'Brandolis');
      assert.equal(record.version, 0);
      assert.equal(record.requiredData, 2);
      assert.equal(await page.textContent('#record'), `Drawn by the Brandolis module, version 0, ${
        build === 'simd' ? 'in WebAssembly with SIMD.' : 'in plain WebAssembly (no SIMD).'}`);
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    test(`${build} build: the canvas holds the module's words, exactly converted`, async () => {
      const page = await openFirePage(browser, site(`?build=${build}&size=97x41&audio=/media/full.wav`));
      await page.waitForFunction(() => window.brandolis.state.frames > 30 && window.brandolis.state.peak > 200);
      const mismatch = await page.evaluate(() => {
        const { host } = window.brandolis;
        window.brandolis.pause();
        window.brandolis.step();
        const canvas = document.querySelector('canvas');
        const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
        const words = host.areaWords();
        let lit = 0;
        for (let i = 0; i < words.length; ++i) {
          const w = words[i];
          const want = [(w >>> 16) & 255, (w >>> 8) & 255, w & 255, 255];
          for (let c = 0; c < 4; ++c) if (data[i * 4 + c] !== want[c]) return `pixel ${i}: ${data.slice(i * 4, i * 4 + 4)} for ${w.toString(16)}`;
          if (w !== 0) ++lit;
        }
        return { size: [canvas.width, canvas.height, words.length], lit };
      });
      assert.equal(typeof mismatch, 'object', mismatch);
      // As many pixels as 97 x 41, shaped like the window of 800 x 500.
      const { width, height } = areaSize(97 * 41, 800, 500);
      assert.deepEqual(mismatch.size, [width, height, width * height]);
      assert.ok(mismatch.lit > 97, `only ${mismatch.lit} pixels burn`);
      await page.close();
    });
  }
});

describe('audio', () => {
  test('the levels of a held sine are those of the C++ analysis, full scale and at -30 dB', async (t) => {
    if (!haveNativeAnalysis()) {
      t.skip(`${NATIVE_ANALYSIS} is not built (the web stage builds it)`);
      return;
    }
    // With the worklet, and with the analysers a page without one uses.
    for (const [file, db, worklet] of [['full.wav', 0, true], ['minus30.wav', -30, true], ['full.wav', 0, false]]) {
      // The file's own samples, every window the page may take of them: a
      // sine of 16 samples a cycle gives one of 16 phases.
      const wav = readFileSync(join(OUTPUT_DIR, file));
      const samples = new Float32Array(WINDOW + 16);
      for (let n = 0; n < samples.length; ++n) samples[n] = wav.readInt16LE(44 + 2 * n) / 32768;
      const phases = Array.from({ length: 16 }, (_, p) => [`phase ${p}`, [samples.slice(p, p + WINDOW)]]);
      const expected = [...new Set(nativeLevels(phases).map(([first]) => first.join(' ')))];
      const context = await browser.newContext({ viewport: { width: 800, height: 500 } });
      if (!worklet) {
        await context.addInitScript(() => Object.defineProperty(BaseAudioContext.prototype, 'audioWorklet',
          { get: () => undefined }));
      }
      const page = await context.newPage();
      await page.goto(site(`?audio=/media/${file}`));
      await page.evaluate(() => window.brandolisReady);
      assert.equal(await page.evaluate(() => window.brandolis.analysis.kind), worklet ? 'worklet' : 'analyser');
      try {
        await page.waitForFunction((wanted) => {
          const { first, second } = window.brandolis.levels;
          return wanted.includes([...first].join(' ')) && wanted.includes([...second].join(' '));
        }, expected, { timeout: 10_000 });
      } catch {
        assert.fail(`${file}: the page's levels ${[...(await page.evaluate(() => window.brandolis.levels.first))]}, ` +
          `the C++ analysis's ${expected.join(' or ')}`);
      }
      const peak = await page.evaluate(() => window.brandolis.state.peak);
      t.diagnostic(`${file} (${worklet ? 'worklet' : 'analysers'}): peak level ${peak}, ${expected.length} ` +
        'distinct native readings over the phases');
      assert.ok(Math.abs(peak - (240 + 4 * db)) <= 3, `${file}: ${peak}`);
      await context.close();
    }
  });

  test('a 5.1 file is mixed to stereo by the hosts\' downmix: centre to both sides, the LFE left out', async (t) => {
    if (!haveNativeAnalysis()) {
      t.skip(`${NATIVE_ANALYSIS} is not built (the web stage builds it)`);
      return;
    }
    // L R C LFE Ls Rs, each a sine centred on a bin of its own (periods that
    // divide 64 samples), so that every window reads as one of 64 phases.
    const bins = [16, 64, 32, 8, 128, 256];
    const channels = bins.map((bin) => (n) => 0.5 * Math.cos((2 * Math.PI * bin * n) / WINDOW));
    const wav = channelsWav({ sampleRate, frames: sampleRate * 3, channels });
    writeFileSync(join(OUTPUT_DIR, 'surround.wav'), wav);
    const phases = Array.from({ length: 64 }, (_, p) => [`phase ${p}`,
      bins.map((_, c) => Float32Array.from({ length: WINDOW }, (_, n) => wavSample(wav, bins.length, p + n, c)))]);
    const expected = nativeLevels(phases);
    const firsts = [...new Set(expected.map(([first]) => first.join(' ')))];
    const seconds = [...new Set(expected.map(([, second]) => second.join(' ')))];
    const [first] = expected[0];
    assert.ok(first[15] > 150 && first[31] > 150 && first[127] > 150 && first[7] === 0 && first[63] === 0);
    const page = await openFirePage(browser, site('?audio=/media/surround.wav'));
    try {
      await page.waitForFunction(([a, b]) => {
        const { levels } = window.brandolis;
        return a.includes([...levels.first].join(' ')) && b.includes([...levels.second].join(' '));
      }, [firsts, seconds], { timeout: 10_000 });
    } catch {
      const seen = await page.evaluate(() => [[...window.brandolis.levels.first], [...window.brandolis.levels.second]]);
      assert.fail(`the page's levels ${JSON.stringify(seen)}, the C++ analysis's ${JSON.stringify(expected[0])}`);
    }
    await page.close();
  });

  test('a quiet file gives a dimmer fire than a loud one', async (t) => {
    const [quiet, loud] = await Promise.all(['quiet.wav', 'full.wav'].map(async (file) => {
      const page = await openFirePage(browser, site(`?audio=/media/${file}`));
      await page.waitForTimeout(1500);
      const brightness = await fireBrightness(page);
      await page.close();
      return brightness;
    }));
    t.diagnostic(`brightness: loud ${loud.toFixed(1)}, quiet ${quiet.toFixed(1)}`);
    assert.ok(loud > quiet * 1.3, `loud ${loud}, quiet ${quiet}`);
  });

  test('a picked file plays, and a dropped one takes its place', async () => {
    const page = await openFirePage(browser, site());
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => window.brandolis.state.peak), 0, 'silence before');
    await page.setInputFiles('#audio-file', join(OUTPUT_DIR, 'full.wav'));
    let readings = await peakReadings(page, 5);
    assert.ok(readings[0] >= 235, `picked: ${readings}`);
    await textBecomes(page, '#audio-name', 'Playing: full.wav');

    await page.evaluate(async () => {
      const bytes = await (await fetch('/media/minus30.wav')).arrayBuffer();
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], 'dropped.wav', { type: 'audio/wav' }));
      window.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    });
    await page.waitForFunction(() => window.brandolis.state.peak < 200);
    readings = await peakReadings(page, 5);
    assert.ok(readings.every((level) => Math.abs(level - 120) <= 3), `dropped: ${readings}`);
    await textBecomes(page, '#audio-name', 'Playing: dropped.wav');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('the microphone drives the fire', async (t) => {
    // Chromium's fake capture device plays this file as the microphone.
    const file = writeSine('microphone.wav', 0, 48000);
    const micBrowser = await launchChromium([
      '--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream', `--use-file-for-fake-audio-capture=${file}`,
    ]);
    try {
      const page = await openFirePage(micBrowser, site());
      await page.waitForTimeout(1500);
      const silent = await fireBrightness(page, 4);
      await page.click('#microphone');
      await page.waitForFunction(() => window.brandolis.sources.kind === 'microphone');
      const readings = await peakReadings(page);
      assert.ok(readings[readings.length >> 1] >= 230, `peak levels ${readings}`);
      await page.waitForTimeout(1000);
      const driven = await fireBrightness(page, 4);
      t.diagnostic(`microphone: peak median ${readings[readings.length >> 1]}, brightness ${driven.toFixed(1)} against ${silent.toFixed(1)} in silence`);
      assert.ok(driven > silent * 1.3, `microphone ${driven}, silence ${silent}`);
      await textBecomes(page, '#audio-name', 'Listening to the microphone');

      // Stopped, the microphone is let go and the fire dies down.
      await page.click('#stop-microphone');
      assert.equal(await page.evaluate(() => window.brandolis.sources.kind), 'none');
      assert.equal(await page.textContent('#audio-name'), 'Nothing playing');
      await page.waitForFunction(() => window.brandolis.state.peak === 0);
      assert.ok(await page.isVisible('#microphone'), 'the microphone can be used again');
      assert.deepEqual(page.errors, []);
    } finally {
      await micBrowser.close();
    }
  });

  test('where the browser blocks autoplay, the address audio starts at the first click', async () => {
    const strict = await launchChromium([], { autoplay: false });
    try {
      const page = await openWithoutActivation(strict, site('?audio=/media/full.wav'));
      await page.waitForFunction(() => window.brandolisReady);
      await page.evaluate(() => window.brandolisReady);
      await page.waitForSelector('#click-to-start', { state: 'visible' });
      assert.equal(await page.evaluate(() => window.brandolis.state.peak), 0);
      await page.mouse.click(600, 400);
      await page.waitForSelector('#click-to-start', { state: 'hidden' });
      const readings = await peakReadings(page, 5);
      assert.ok(readings[0] > 200, `${readings}`);
    } finally {
      await strict.close();
      await closeOtherOrigin();
    }
  });
});

describe('settings', () => {
  test('the module corrects Red(0-255)=300 to 0, the file is remembered, a custom colour appears', async () => {
    const context = await browser.newContext({ viewport: { width: 800, height: 500 } });
    const page = await context.newPage();
    await page.goto(site('?audio=/media/full.wav'));
    await page.evaluate(() => window.brandolisReady);
    assert.equal(await page.inputValue('#settings'), '[Brandolis]\nRed(0-255)=0\nGreen(0-255)=0\nBlue(0-255)=0\n',
      'the default is three zeros');

    await page.click('#settings-details summary');
    await page.fill('#settings', '; my colours\n[Brandolis]\nRed(0-255)=300\n');
    await page.click('#settings-apply');
    const corrected = '; my colours\n[Brandolis]\nRed(0-255)=0\nGreen(0-255)=0\nBlue(0-255)=0\n';
    assert.equal(await page.inputValue('#settings'), corrected);

    await page.reload();
    await page.evaluate(() => window.brandolisReady);
    assert.equal(await page.inputValue('#settings'), corrected, 'remembered across a reload');

    await page.waitForFunction(() => window.brandolis.state.peak > 200);
    await page.waitForTimeout(1000);
    assert.equal(await bluePixels(page), 0, 'the red and orange fire has no blue');
    await page.$eval('#colour', (input) => {
      input.value = '#2050ff';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    assert.equal(await page.inputValue('#settings'), '[Brandolis]\nRed(0-255)=32\nGreen(0-255)=80\nBlue(0-255)=255\n');
    await page.waitForTimeout(1500);
    const blue = await bluePixels(page);
    assert.ok(blue > 320 * 240 * 0.05, `${blue} blue pixels`);

    await page.click('#colour-default');
    assert.equal(await page.inputValue('#settings'), '[Brandolis]\nRed(0-255)=0\nGreen(0-255)=0\nBlue(0-255)=0\n');
    await context.close();
  });
});

describe('the address and the window', () => {
  test('audio, colour and size come from the address; the size can be chosen', async () => {
    const page = await openFirePage(browser, site('?size=64x48&colour=40,120,255&audio=/media/full.wav'));
    const canvasSize = () => page.evaluate(() => [document.querySelector('canvas').width, document.querySelector('canvas').height]);
    // Each size is a number of pixels; the area takes the window's shape.
    const shaped = (pixels) => Object.values(areaSize(pixels, 800, 500));
    assert.deepEqual(await canvasSize(), shaped(64 * 48));
    assert.equal(await page.inputValue('#settings'), '[Brandolis]\nRed(0-255)=40\nGreen(0-255)=120\nBlue(0-255)=255\n');
    assert.equal(await page.inputValue('#colour'), '#2878ff');
    assert.equal(await page.evaluate(() => window.brandolis.sources.kind), 'file');
    const readings = await peakReadings(page, 5);
    assert.ok(readings[0] > 200, `${readings}`);
    await page.waitForTimeout(1000);
    assert.ok((await bluePixels(page)) > 64 * 48 * 0.05);

    await page.selectOption('#size', '160x120');
    assert.deepEqual(await page.evaluate(() => [window.brandolis.host.width, window.brandolis.host.height]), shaped(160 * 120));
    await page.fill('#size-custom', '333x77');
    await page.press('#size-custom', 'Enter');
    await page.waitForFunction((width) => document.querySelector('canvas').width === width, shaped(333 * 77)[0]);
    assert.deepEqual(await canvasSize(), shaped(333 * 77));
    assert.equal(await page.inputValue('#size'), '', 'not a preset: "other"');
    await page.fill('#size-custom', '0x5');
    await page.press('#size-custom', 'Enter');
    assert.equal(await page.inputValue('#size-custom'), '333x77', 'a bad size is refused');
    await page.close();
  });

  test('the flames keep their share of the window at every detail: the module draws at the automatic scale',
    async (t) => {
      const page = await openFirePage(browser, site('?audio=/media/full.wav'));
      await page.waitForFunction(() => window.brandolis.state.peak > 200);
      // The highest lit row over a few frames, as a share of the canvas's height.
      const flameShare = () => page.evaluate(async () => {
        const canvas = document.querySelector('canvas');
        let top = canvas.height;
        for (let frame = 0; frame < 30; ++frame) {
          await new Promise(requestAnimationFrame);
          const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
          for (let y = 0; y < top; ++y) {
            let lit = false;
            for (let x = 0; x < canvas.width && !lit; ++x) lit = data[4 * (y * canvas.width + x)] > 60;
            if (lit) top = y;
          }
        }
        return 1 - top / canvas.height;
      });
      const shares = {};
      for (const detail of ['320x240', '1280x720', '1920x1080']) {
        await page.selectOption('#size', detail);
        const host = await page.evaluate(() => {
          const { host } = window.brandolis;
          return { scale: host.scale, automatic: host.automaticScale(host.width, host.height),
            area: host.areaWidth * host.areaHeight, status: document.getElementById('status').textContent };
        });
        assert.equal(host.scale, host.automatic, detail);
        assert.ok(host.area <= 76800, `${detail}: the module draws ${host.area} pixels`);
        // The new area's fire grows for some frames.
        const frames = await page.evaluate(() => window.brandolis.state.frames);
        await page.waitForFunction((from) => window.brandolis.state.frames > from + 90, frames, { timeout: 30_000 });
        shares[detail] = await flameShare();
      }
      t.diagnostic(`the flames reach ${JSON.stringify(shares)} of the height`);
      for (const detail of ['1280x720', '1920x1080']) {
        assert.ok(shares[detail] > 0.6 * shares['320x240'], `${detail}: ${shares[detail]}`);
      }
      await page.close();
    });

  test('the screenshot: the fire fills the window under the controls', async () => {
    const viewport = { width: 900, height: 500 };
    const page = await openFirePage(browser, site('?audio=/media/full.wav'), { viewport });
    await page.waitForTimeout(2000);
    const box = await page.locator('canvas').boundingBox();
    assert.deepEqual(box, { x: 0, y: 0, ...viewport });
    assert.equal(await page.locator('canvas').count(), 1);
    const file = join(OUTPUT_DIR, 'page.png');
    const png = await page.screenshot({ path: file });
    await page.close();

    // The screenshot decoded by the browser itself, in a page of its own.
    const decoder = await openPage(browser, `${server.url}test/blank.html`);
    const bands = await decoder.evaluate(async (dataUrl) => {
      const image = new Image();
      image.src = dataUrl;
      await image.decode();
      const canvas = new OffscreenCanvas(image.width, image.height);
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      // Mean red and blue of a band of rows right of the controls.
      const band = (top, bottom) => {
        const { data } = context.getImageData(400, top, image.width - 400, bottom - top);
        let red = 0;
        let blue = 0;
        for (let p = 0; p < data.length; p += 4) { red += data[p]; blue += data[p + 2]; }
        const n = data.length / 4;
        return { red: red / n, blue: blue / n };
      };
      return { size: [image.width, image.height], top: band(0, 100), bottom: band(image.height - 60, image.height) };
    }, `data:image/png;base64,${png.toString('base64')}`);
    await decoder.close();
    assert.deepEqual(bands.size, [viewport.width, viewport.height]);
    assert.ok(bands.bottom.red > 60, `the bottom burns: ${JSON.stringify(bands)}`);
    assert.ok(bands.bottom.red > 4 * bands.bottom.blue, JSON.stringify(bands));
    assert.ok(bands.top.red < bands.bottom.red / 4, `the top is dark: ${JSON.stringify(bands)}`);
  });
});
