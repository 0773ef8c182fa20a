// SPDX-License-Identifier: MIT
// The live levels: every source feeds a worklet that hands its samples over,
// in all the source's channels, and each frame the latest 512 of them go
// through the hosts' own analysis in wasm, as play reads what it hears.
import { WINDOW } from './wasm_analysis.js';

export async function createAudioAnalysis(context, wasmAnalysis) {
  await context.audioWorklet.addModule(new URL('sample_tap.js', import.meta.url));
  // 'max' and 'discrete': the worklet gets the source's own channels, so that
  // more than two are mixed down by the hosts' downmix, not WebAudio's.
  const input = new GainNode(context, { channelCountMode: 'max', channelInterpretation: 'discrete' });
  const tap = new AudioWorkletNode(context, 'brandolis-sample-tap', {
    numberOfInputs: 1,
    numberOfOutputs: 1,
    outputChannelCount: [1],
    channelCountMode: 'max',
    channelInterpretation: 'discrete',
  });
  input.connect(tap);
  // The tap writes silence; connected, it is pulled by the graph like any node.
  tap.connect(context.destination);

  // The latest WINDOW samples of each channel, oldest first.
  let recent = [new Float32Array(WINDOW)];
  tap.port.onmessage = ({ data: planes }) => {
    if (planes.length !== recent.length) recent = planes.map(() => new Float32Array(WINDOW));
    const count = planes[0].length;
    for (let c = 0; c < planes.length; ++c) {
      recent[c].copyWithin(0, count);
      recent[c].set(planes[c], WINDOW - count);
    }
  };

  return {
    input,
    // The channels the source has, as the worklet last heard them.
    get channels() { return recent.length; },
    // Fills the two level arrays (256 bytes each) from the latest samples.
    readLevels(first, second) {
      wasmAnalysis.windowLevels(recent, first, second);
    },
  };
}
