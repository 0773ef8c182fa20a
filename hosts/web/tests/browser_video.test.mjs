// SPDX-License-Identifier: MIT
// "Save as video…" in headless Chromium: the saved file (codecs, frames, the
// sound's length, the fire flaring at the clicks), its frames against
// `brandolis render --frame k`, the background, Cancel, failures, a browser
// without encoders, and the dialog by keyboard and under axe-core.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchChromium, openFirePage, serveSite, textBecomes } from './support/browser.mjs';
import { BUILD_DIR, OUTPUT_DIR } from './support/paths.mjs';
import { channelsWav } from './support/wav.mjs';

const CLI = process.env.BRANDOLIS_CLI ?? join(BUILD_DIR, 'host', 'brandolis');
const haveTool = (name) => spawnSync('sh', ['-c', `command -v ${name}`]).status === 0;
const FFMPEG = haveTool('ffmpeg') && haveTool('ffprobe');

const RATE = 44100;
const SECONDS = 4;
// A held click track: a burst of full-scale noise of 0.2 s at the start of
// every second, silence between.
const CLICK_FRAMES = RATE / 5;
function clickChannel(seed) {
  let state = seed;
  return (n) => {
    state ^= state << 13; state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5; state >>>= 0;
    return n % RATE < CLICK_FRAMES ? 0.9 * (state / 2 ** 31 - 1) : 0;
  };
}

let browser;
let server;
const media = (name) => join(OUTPUT_DIR, name);

before(async () => {
  mkdirSync(OUTPUT_DIR, { recursive: true });
  writeFileSync(media('clicks.wav'), channelsWav({
    sampleRate: RATE, frames: RATE * SECONDS, channels: [clickChannel(1), clickChannel(2)],
  }));
  // 5.1 with the clicks in the centre and the surrounds only: the hosts'
  // downmix brings them to the sides, as render mixes them.
  const silent = () => 0;
  writeFileSync(media('clicks-5.1.wav'), channelsWav({
    sampleRate: RATE, frames: RATE * SECONDS,
    channels: [silent, silent, clickChannel(4), clickChannel(5), clickChannel(6), clickChannel(7)],
  }));
  writeFileSync(media('long.wav'), channelsWav({ sampleRate: RATE, frames: RATE * 120, channels: [clickChannel(3)] }));
  if (FFMPEG) {
    execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=0x3060a0:s=160x90', '-frames:v', '1',
      media('backdrop.png')]);
    execFileSync('ffmpeg', ['-v', 'error', '-y', '-i', media('clicks.wav'), '-i', media('backdrop.png'),
      '-map', '0', '-map', '1', '-c:a', 'flac', '-c:v', 'png', '-disposition:v', 'attached_pic', media('covered.flac')]);
  }
  [browser, server] = await Promise.all([launchChromium(), serveSite()]);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const site = (query = '') => `${server.url}${query}`;

async function openDialog(page, { size = '1280x720', fps = '30' } = {}) {
  await page.waitForSelector('#save-video:enabled', { timeout: 10_000 });
  await page.click('#save-video');
  await page.waitForSelector('#video-save:enabled');
  await page.selectOption('#video-size', size);
  await page.selectOption('#video-fps', fps);
  await page.waitForSelector('#video-save:enabled');
}

// Saves through the dialog and returns the downloaded file's path.
async function saveVideo(page, name, { size, fps, background = 'none', picture = null } = {}) {
  await openDialog(page, { size, fps });
  if (picture) await page.setInputFiles('#video-picture', picture);
  await page.check(`#video-background-${background}`);
  const download = page.waitForEvent('download', { timeout: 300_000 });
  await page.click('#video-save');
  const file = media(name);
  await (await download).saveAs(file);
  await page.click('#video-cancel');
  return file;
}

function probe(file) {
  const out = execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-show_entries',
    'stream=codec_type,codec_name,width,height,nb_read_frames,sample_rate,channels:format=duration',
    '-of', 'json', file], { encoding: 'utf8' });
  return JSON.parse(out);
}

// The video's length in seconds by its frames' timestamps, and the sound's by
// its decoded samples.
function durations(file) {
  const stream = (type) => Number(execFileSync('ffprobe', ['-v', 'error', '-select_streams', type, '-show_entries',
    'packet=pts_time,duration_time', '-of', 'csv=p=0', file], { encoding: 'utf8' }).trim().split('\n')
    .map((line) => line.split(',').map(Number)).reduce((end, [pts, d]) => Math.max(end, pts + (d || 0)), 0));
  return { video: stream('v'), audio: stream('a') };
}

// PSNR in dB (RGB) of frame k of a video against a PNG.
function psnr(video, k, png) {
  const run = spawnSync('ffmpeg', ['-v', 'info', '-nostats', '-i', video, '-i', png, '-lavfi',
    `[0:v]select=eq(n\\,${k}),setpts=N/TB,format=rgb24[a];[1:v]setpts=N/TB,format=rgb24[b];[a][b]psnr`,
    '-f', 'null', '-'], { encoding: 'utf8' });
  const match = /PSNR r:\S+ g:\S+ b:\S+ average:(\S+)/.exec(run.stderr);
  assert.ok(match, run.stderr.slice(-2000));
  return match[1] === 'inf' ? Infinity : Number(match[1]);
}

// render's frame k of the same sound, size, fps, scale and colour.
function renderFrame(wav, k, { width, height, fps, scale, background = null }) {
  const png = media(`render-${wav.split('/').pop()}-${width}x${height}-${fps}-${k}${background ? '-backdrop' : ''}.png`);
  execFileSync(CLI, ['render', wav, '-o', png, '--size', `${width}x${height}`, '--fps', String(fps),
    '--scale', String(scale), '--frame', String(k), ...(background ? ['--background', background] : [])]);
  return png;
}

// Share of lit pixels in the bottom eighth of each frame, in per cent.
function litShares(file, width, height) {
  const rows = height / 8;
  const gray = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-vf', `crop=iw:${rows}:0:${height - rows},format=gray`,
    '-f', 'rawvideo', '-'], { maxBuffer: 1 << 30 });
  const size = width * rows;
  const shares = [];
  for (let at = 0; at + size <= gray.length; at += size) {
    let lit = 0;
    for (let i = at; i < at + size; ++i) lit += gray[i] > 40;
    shares.push((100 * lit) / size);
  }
  return shares;
}

const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length;

describe('the saved video', { skip: !FFMPEG && 'ffmpeg and ffprobe are not installed' }, () => {
  test('a click track: VP9 and Opus, frames = duration × fps, the sound\'s length, flares at the clicks', async (t) => {
    const page = await openFirePage(browser, site('?audio=/media/clicks.wav'));
    const file = await saveVideo(page, 'clicks-720p30.webm');
    const saved = await page.evaluate(() => window.brandolis.video.saved);
    const info = probe(file);
    t.diagnostic(`ffprobe: ${JSON.stringify(info)}`);
    t.diagnostic(`saved ${saved.frames} frames of 1280x720 in ${saved.seconds.toFixed(2)} s ` +
      `(${(saved.frames / saved.seconds).toFixed(1)} frames a second, ${saved.bytes} bytes)`);
    const video = info.streams.find((s) => s.codec_type === 'video');
    const audio = info.streams.find((s) => s.codec_type === 'audio');
    assert.deepEqual([video.codec_name, video.width, video.height], ['vp9', 1280, 720]);
    assert.deepEqual([audio.codec_name, audio.channels], ['opus', 2]);
    assert.equal(Number(video.nb_read_frames), SECONDS * 30);
    const length = durations(file);
    t.diagnostic(`video ${length.video} s, sound ${length.audio} s`);
    assert.ok(Math.abs(length.video - SECONDS) < 1e-3, `video ${length.video} s`);
    assert.ok(Math.abs(length.audio - SECONDS) < 0.03, `sound ${length.audio} s`);

    // After each click's start the bottom of the picture burns; before the
    // next one it has died down.
    const shares = litShares(file, 1280, 720);
    for (let second = 0; second < SECONDS; ++second) {
      const flare = mean(shares.slice(30 * second + 2, 30 * second + 10));
      const quiet = mean(shares.slice(30 * second + 20, 30 * second + 30));
      t.diagnostic(`click ${second}: ${flare.toFixed(2)} % lit after it, ${quiet.toFixed(2)} % before the next`);
      assert.ok(flare > 2 * quiet + 0.5, `click ${second}: ${flare} against ${quiet}`);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  const frameCases = [
    // sound, size, fps, the automatic scale render is given, frames compared
    ['clicks.wav', 1280, 720, 30, 4, [0, 7, 33, 119]],
    ['clicks.wav', 1080, 1080, 60, 4, [20, 61, 239]],
    ['clicks-5.1.wav', 1920, 1080, 30, 6, [3, 34, 100]],
  ];
  for (const [sound, width, height, fps, scale, frames] of frameCases) {
    test(`${sound}, ${width}x${height} at ${fps} fps: its frames are render's, within the encoder's loss (PSNR ≥ 40 dB)`,
      { skip: !existsSync(CLI) && `${CLI} is not built (the web stage builds it)` }, async (t) => {
        const page = await openFirePage(browser, site(`?audio=/media/${sound}`));
        assert.equal(await page.evaluate(([w, h]) => window.brandolis.host.automaticScale(w, h), [width, height]),
          scale);
        const file = await saveVideo(page, `${sound}-${width}x${height}-${fps}.webm`,
          { size: `${width}x${height}`, fps: String(fps) });
        for (const k of frames) {
          const db = psnr(file, k, renderFrame(media(sound), k, { width, height, fps, scale }));
          t.diagnostic(`frame ${k}: ${db.toFixed(2)} dB`);
          assert.ok(db >= 40, `frame ${k}: ${db} dB`);
        }
        // A frame of another moment is far from it: the comparison can fail.
        const other = psnr(file, frames[1], renderFrame(media(sound), frames[2], { width, height, fps, scale }));
        assert.ok(other < 35, `${other} dB between different frames`);
        await page.close();
      });
  }

  test('the background, picked or the file\'s cover, is screened under the fire as render\'s --background',
    { skip: !existsSync(CLI) && `${CLI} is not built (the web stage builds it)` }, async (t) => {
      const expected = renderFrame(media('clicks.wav'), 40, {
        width: 1280, height: 720, fps: 30, scale: 4, background: media('backdrop.png'),
      });
      const picked = await openFirePage(browser, site('?audio=/media/clicks.wav'));
      const withPicture = await saveVideo(picked, 'clicks-picture.webm',
        { background: 'picture', picture: media('backdrop.png') });
      await picked.close();
      const covered = await openFirePage(browser, site('?audio=/media/covered.flac'));
      const withCover = await saveVideo(covered, 'clicks-cover.webm', { background: 'cover' });
      await covered.close();
      for (const [name, file] of [['picked', withPicture], ['cover', withCover]]) {
        const db = psnr(file, 40, expected);
        t.diagnostic(`${name}: frame 40 at ${db.toFixed(2)} dB from render --background`);
        assert.ok(db >= 40, `${name}: ${db} dB`);
      }
    });
});

describe('saving', () => {
  test('Cancel stops the save and downloads nothing; a save after it downloads once', async () => {
    const page = await openFirePage(browser, site('?audio=/media/long.wav'));
    const downloads = [];
    page.on('download', (download) => downloads.push(download.suggestedFilename()));
    await openDialog(page, { size: '1920x1080' });
    await page.click('#video-save');
    await page.waitForFunction(() => /^Frame \d+ of 3600/.test(document.getElementById('video-progress-text')
      .textContent), null, { timeout: 60_000 });
    assert.match(await page.textContent('#video-progress-text'), /left$/);
    // The page goes on drawing meanwhile.
    const frames = await page.evaluate(() => window.brandolis.state.frames);
    await page.waitForFunction((before) => window.brandolis.state.frames > before + 5, frames);
    // The worker, with all it holds, goes with the save.
    const [worker] = page.workers().filter((w) => w.url().endsWith('/video_worker.js'));
    assert.ok(worker, 'the save runs in a worker');
    const workerClosed = new Promise((resolve) => worker.on('close', resolve));
    await page.click('#video-cancel');
    await workerClosed;
    await textBecomes(page, '#video-message', 'Cancelled: nothing was saved.');
    assert.equal(await page.isVisible('#video-progress-row'), false);
    assert.equal(await page.textContent('#video-cancel'), 'Close');
    await page.click('#video-cancel');

    await page.goto(site('?audio=/media/clicks.wav'));
    await page.evaluate(() => window.brandolisReady);
    const download = page.waitForEvent('download', { timeout: 120_000 });
    await openDialog(page);
    await page.click('#video-save');
    await download;
    assert.deepEqual(downloads, ['clicks.webm']);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a long file: the worker holds the sound once and a few pictures, not the frames', async (t) => {
    const page = await openFirePage(browser, site('?audio=/media/long.wav'));
    await saveVideo(page, 'long.webm');
    const saved = await page.evaluate(() => window.brandolis.video.saved);
    const picture = 1280 * 720 * 4;
    t.diagnostic(`${saved.frames} frames in ${saved.seconds.toFixed(1)} s: wasm memory ${saved.wasmBytes} bytes, ` +
      `the sound ${saved.soundBytes}, the file ${saved.bytes}`);
    assert.equal(saved.frames, 120 * 30);
    // Every frame held would be 3600 pictures.
    assert.ok(saved.wasmBytes <= saved.soundBytes + 8 * picture + (32 << 20), String(saved.wasmBytes));
    await page.close();
  });

  test('an encoder failing mid-way says so and downloads nothing', async () => {
    const page = await openFirePage(browser, site('?audio=/media/clicks.wav'));
    // The worker as served, with an encoder that breaks at its 20th frame.
    await page.route(/\/video_worker\.js$/, (route) => route.fulfill({
      contentType: 'text/javascript',
      body: `let frames = 0;
        self.VideoEncoder = class extends VideoEncoder {
          encode(frame, options) {
            if (++frames === 20) throw new Error('the encoder broke');
            super.encode(frame, options);
          }
        };
        importScripts('video_worker.js?served');`,
    }));
    const downloads = [];
    page.on('download', (download) => downloads.push(download));
    await openDialog(page);
    await page.click('#video-save');
    await page.waitForFunction(() => !document.getElementById('video-message').hidden, null, { timeout: 60_000 });
    assert.match(await page.textContent('#video-message'),
      /^The video could not be made \(.*the encoder broke.*\)\. Nothing was saved\.$/);
    assert.equal(await page.isEnabled('#video-save'), true);
    assert.deepEqual(downloads, []);
    await page.close();
  });

  test('a sound that cannot be decoded for the video: the page\'s words for it, nothing downloaded', async () => {
    const page = await openFirePage(browser, site('?audio=/media/clicks.wav'));
    await page.waitForSelector('#save-video:enabled', { timeout: 10_000 });
    // The address, fetched again for the video, now answers with text.
    await page.route(/\/media\/clicks\.wav$/, (route) => (route.request().resourceType() === 'fetch'
      ? route.fulfill({ contentType: 'audio/wav', body: 'no sound here' }) : route.fallback()));
    const downloads = [];
    page.on('download', (download) => downloads.push(download));
    await openDialog(page);
    await page.click('#video-save');
    await page.waitForFunction(() => !document.getElementById('video-message').hidden, null, { timeout: 60_000 });
    assert.equal(await page.textContent('#video-message'),
      '“clicks.wav” cannot be played: it is not a sound file this browser knows. Nothing was saved.');
    assert.deepEqual(downloads, []);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  const unable = [
    ['without WebCodecs', () => {
      delete window.VideoEncoder;
      delete window.AudioEncoder;
    }, /^This browser cannot encode video \(it has no WebCodecs VideoEncoder and AudioEncoder\)/],
    ['whose encoders take none of the formats\' codecs', () => {
      VideoEncoder.isConfigSupported = async (config) => ({ supported: false, config });
    }, /^This browser cannot encode VP9 or VP8 here\.$/],
  ];
  for (const [name, script, why] of unable) {
    test(`a browser ${name}: the button says so and why, and stays off`, async () => {
      const context = await browser.newContext({ viewport: { width: 800, height: 500 } });
      await context.addInitScript(script);
      const page = await context.newPage();
      await page.goto(site('?audio=/media/clicks.wav'));
      await page.evaluate(() => window.brandolisReady);
      await page.waitForSelector('#pause', { state: 'visible' });
      await textBecomes(page, '#save-video', 'Save as video: not in this browser');
      assert.equal(await page.isDisabled('#save-video'), true);
      assert.match(await page.textContent('#save-video-why'), why);
      await context.close();
    });
  }

  test('without a VP9 encoder WebM takes VP8; without AAC, MP4 is offered with the reason', async () => {
    const context = await browser.newContext({ viewport: { width: 800, height: 500 } });
    await context.addInitScript(() => {
      const supported = VideoEncoder.isConfigSupported.bind(VideoEncoder);
      VideoEncoder.isConfigSupported = async (config) =>
        (config.codec.startsWith('vp09') ? { supported: false, config } : supported(config));
    });
    const page = await context.newPage();
    await page.goto(site('?audio=/media/clicks.wav'));
    await page.evaluate(() => window.brandolisReady);
    await openDialog(page);
    const formats = await page.evaluate(() => window.brandolis.video.formats);
    assert.equal(formats.find((f) => f.id === 'webm').video.codec, 'vp8');
    const mp4 = formats.find((f) => f.id === 'mp4');
    const aac = await page.evaluate(async () => (await AudioEncoder.isConfigSupported({
      codec: 'mp4a.40.2', sampleRate: 48000, numberOfChannels: 2, bitrate: 160000,
    })).supported);
    if (!aac) {
      assert.equal(mp4.problem, 'This browser cannot encode AAC here.');
      assert.equal(await page.isDisabled('#video-format option[value="mp4"]'), true);
      assert.match(await page.textContent('#video-format-why'), /MP4 \(H\.264, AAC\): This browser cannot encode AAC/);
    }
    if (FFMPEG) {
      const download = page.waitForEvent('download', { timeout: 120_000 });
      await page.click('#video-save');
      const file = media('clicks-vp8.webm');
      await (await download).saveAs(file);
      assert.deepEqual(probe(file).streams.map((s) => s.codec_name), ['vp8', 'opus']);
    }
    await context.close();
  });

  test('MP4 with H.264 and AAC where the browser encodes both', async (t) => {
    const page = await openFirePage(browser, site('?audio=/media/clicks.wav'));
    await openDialog(page);
    const mp4 = (await page.evaluate(() => window.brandolis.video.formats)).find((f) => f.id === 'mp4');
    if (mp4.problem || !FFMPEG) {
      t.skip(mp4.problem ? `this Chromium: ${mp4.problem}` : 'ffprobe is not installed');
      await page.close();
      return;
    }
    await page.selectOption('#video-format', 'mp4');
    const download = page.waitForEvent('download', { timeout: 120_000 });
    await page.click('#video-save');
    const file = media('clicks.mp4');
    await (await download).saveAs(file);
    const info = probe(file);
    assert.deepEqual(info.streams.map((s) => s.codec_name), ['h264', 'aac']);
    assert.equal(Number(info.streams[0].nb_read_frames), SECONDS * 30);
    await page.close();
  });
});

describe('the dialog', () => {
  test('by keyboard: opened with Enter, every control in order, Escape closes it and focus returns', async () => {
    const page = await openFirePage(browser, site('?audio=/media/clicks.wav'));
    await page.waitForSelector('#save-video:enabled', { timeout: 10_000 });
    await page.focus('#save-video');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#video-dialog[open]');
    await page.waitForSelector('#video-save:enabled');
    const order = [await page.evaluate(() => document.activeElement.id)];
    for (let i = 0; i < 12; ++i) {
      await page.keyboard.press('Tab');
      const id = await page.evaluate(() => document.activeElement.id);
      if (order.includes(id) || !id) break; // round again, or out to the browser's own controls
      order.push(id);
    }
    assert.deepEqual(order, ['video-size', 'video-fps', 'video-format', 'video-background-none',
      'video-picture-button', 'video-save', 'video-cancel']);
    // Back in from the browser's controls, then Escape.
    if (!(await page.evaluate(() => document.activeElement.id))) await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'video-cancel');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#video-dialog:not([open])', { state: 'attached' });
    assert.equal(await page.evaluate(() => document.activeElement.id), 'save-video');
    await page.close();
  });

  test('axe-core finds no serious or critical violation in it', async (t) => {
    const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
    const page = await openFirePage(browser, site('?audio=/media/clicks.wav'));
    await openDialog(page);
    await page.addScriptTag({ content: axeSource });
    const results = await page.evaluate(() => window.axe.run('#video-dialog'));
    writeFileSync(join(OUTPUT_DIR, 'axe-video-dialog.json'), JSON.stringify(results.violations, null, 2));
    const serious = results.violations.filter((v) => ['serious', 'critical'].includes(v.impact));
    t.diagnostic(`${results.violations.length} violations, ${serious.length} serious or critical`);
    assert.deepEqual(serious.map((v) => `${v.id}: ${v.help}`), []);
    await page.close();
  });
});
