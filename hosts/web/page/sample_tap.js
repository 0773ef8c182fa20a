// SPDX-License-Identifier: MIT
// An AudioWorklet processor that hands the page every sample it is fed, in
// all of the source's channels, a few render quanta at a time; the page keeps
// the latest 512 and analyses them. With no source connected it hands over
// silence, so a stopped source leaves no fire behind.
const BLOCK = 256;

class SampleTap extends AudioWorkletProcessor {
  constructor() {
    super();
    this.channels = 0;
    this.planes = [];
    this.filled = 0;
  }

  process(inputs) {
    const input = inputs[0] ?? [];
    const channels = Math.max(input.length, 1);
    const frames = input[0]?.length ?? 128;
    if (channels !== this.channels) {
      this.flush();
      this.channels = channels;
      this.planes = Array.from({ length: channels }, () => new Float32Array(BLOCK));
      this.filled = 0;
    }
    for (let done = 0; done < frames;) {
      const count = Math.min(frames - done, BLOCK - this.filled);
      for (let c = 0; c < channels; ++c) {
        if (input[c]) this.planes[c].set(input[c].subarray(done, done + count), this.filled);
        else this.planes[c].fill(0, this.filled, this.filled + count);
      }
      this.filled += count;
      done += count;
      if (this.filled === BLOCK) this.flush();
    }
    return true;
  }

  flush() {
    if (this.filled === 0) return;
    const planes = this.planes.map((p) => p.slice(0, this.filled));
    this.port.postMessage(planes, planes.map((p) => p.buffer));
    this.filled = 0;
  }
}

registerProcessor('brandolis-sample-tap', SampleTap);
