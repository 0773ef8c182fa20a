// SPDX-License-Identifier: MIT
// Test audio: 16-bit PCM WAV files of a sine (or silence).

// `amplitude` is relative to full scale (1 is a full-scale sine).
export function sineWav({ sampleRate, seconds, frequency, amplitude, channels = 1 }) {
  const frames = Math.round(sampleRate * seconds);
  const dataBytes = frames * channels * 2;
  const wav = Buffer.alloc(44 + dataBytes);
  wav.write('RIFF', 0, 'ascii');
  wav.writeUInt32LE(36 + dataBytes, 4);
  wav.write('WAVEfmt ', 8, 'ascii');
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20); // PCM
  wav.writeUInt16LE(channels, 22);
  wav.writeUInt32LE(sampleRate, 24);
  wav.writeUInt32LE(sampleRate * channels * 2, 28);
  wav.writeUInt16LE(channels * 2, 32);
  wav.writeUInt16LE(16, 34);
  wav.write('data', 36, 'ascii');
  wav.writeUInt32LE(dataBytes, 40);
  for (let i = 0; i < frames; ++i) {
    const sample = Math.round(32767 * amplitude * Math.sin((2 * Math.PI * frequency * i) / sampleRate));
    for (let c = 0; c < channels; ++c) wav.writeInt16LE(sample, 44 + (i * channels + c) * 2);
  }
  return wav;
}

export const decibels = (db) => 10 ** (db / 20);

// A 16-bit PCM WAV of one function of the frame index per channel, each
// giving samples relative to full scale.
export function channelsWav({ sampleRate, frames, channels }) {
  const count = channels.length;
  const dataBytes = frames * count * 2;
  const wav = Buffer.alloc(44 + dataBytes);
  wav.write('RIFF', 0, 'ascii');
  wav.writeUInt32LE(36 + dataBytes, 4);
  wav.write('WAVEfmt ', 8, 'ascii');
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);
  wav.writeUInt16LE(count, 22);
  wav.writeUInt32LE(sampleRate, 24);
  wav.writeUInt32LE(sampleRate * count * 2, 28);
  wav.writeUInt16LE(count * 2, 32);
  wav.writeUInt16LE(16, 34);
  wav.write('data', 36, 'ascii');
  wav.writeUInt32LE(dataBytes, 40);
  for (let i = 0; i < frames; ++i) {
    for (let c = 0; c < count; ++c) wav.writeInt16LE(Math.round(32767 * channels[c](i)), 44 + (i * count + c) * 2);
  }
  return wav;
}

// Frame n of channel c of a WAV channelsWav wrote, as a decoder reads it.
export const wavSample = (wav, count, n, c) => wav.readInt16LE(44 + (n * count + c) * 2) / 32768;
