// SPDX-License-Identifier: MIT
// The video files the page can save and what this browser's encoders allow:
// WebM with VP9 (else VP8) and Opus, MP4 with H.264 and AAC. Each format is
// offered with the reason where it cannot be had.

export const FORMATS = [
  { id: 'webm', name: 'WebM (VP9 or VP8, Opus)', extension: 'webm', mime: 'video/webm',
    video: [['vp9', 'vp09.00.41.08'], ['vp8', 'vp8']], audio: [['opus', 'opus', 48000]] },
  { id: 'mp4', name: 'MP4 (H.264, AAC)', extension: 'mp4', mime: 'video/mp4',
    video: [['avc', 'avc1.640033']], audio: [['aac', 'mp4a.40.2', null]] },
];

const VIDEO_NAMES = { vp9: 'VP9', vp8: 'VP8', avc: 'H.264' };
const AUDIO_NAMES = { opus: 'Opus', aac: 'AAC' };

// For each format, at width x height and fps: { id, name, video, audio } with
// the codecs the browser encodes (mediabunny's names and WebCodecs' strings),
// or { id, name, problem } saying why it cannot be saved here.
export async function encodableFormats(width, height, fps, sampleRate = 48000) {
  if (typeof VideoEncoder === 'undefined' || typeof AudioEncoder === 'undefined') {
    const problem = 'This browser cannot encode video (it has no WebCodecs VideoEncoder and AudioEncoder): ' +
      'try a recent Chrome, Edge, Firefox or Safari.';
    return FORMATS.map(({ id, name }) => ({ id, name, problem }));
  }
  const supported = async (Encoder, config) => {
    try {
      return (await Encoder.isConfigSupported(config)).supported === true;
    } catch {
      return false;
    }
  };
  return Promise.all(FORMATS.map(async ({ id, name, extension, mime, video, audio }) => {
    let videoCodec = null;
    for (const [codec, string] of video) {
      if (await supported(VideoEncoder, { codec: string, width, height, framerate: fps, bitrate: 8e6 })) {
        videoCodec = { codec, string, name: VIDEO_NAMES[codec] };
        break;
      }
    }
    let audioCodec = null;
    for (const [codec, string, rate] of audio) {
      const config = { codec: string, sampleRate: rate ?? sampleRate, numberOfChannels: 2, bitrate: 160000 };
      if (await supported(AudioEncoder, config)) {
        audioCodec = { codec, string, sampleRate: rate, name: AUDIO_NAMES[codec] };
        break;
      }
    }
    if (videoCodec && audioCodec) return { id, name, extension, mime, video: videoCodec, audio: audioCodec };
    const missing = [
      videoCodec ? null : video.map(([codec]) => VIDEO_NAMES[codec]).join(' or '),
      audioCodec ? null : audio.map(([codec]) => AUDIO_NAMES[codec]).join(' or '),
    ].filter(Boolean);
    return { id, name, problem: `This browser cannot encode ${missing.join(', nor ')} here.` };
  }));
}
