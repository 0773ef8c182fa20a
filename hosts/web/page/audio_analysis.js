// SPDX-License-Identifier: MIT
// The live levels: every source feeds a worklet that hands its samples over,
// in all the source's channels, and each frame the latest 512 of them go
// through the hosts' own analysis in wasm, as play reads what it hears.
// Where the page has no AudioWorklet (an address that is no secure context),
// two analysers' time-domain data stand in: the same analysis of the same
// samples, with WebAudio's own mix of more than two channels.
import { WINDOW } from './wasm_analysis.js';

// The latest WINDOW samples of each channel, oldest first, fed blocks of
// planar samples.
function recentSamples() {
  let recent = [new Float32Array(WINDOW)];
  return {
    get planes() { return recent; },
    add(planes) {
      if (planes.length !== recent.length) recent = planes.map(() => new Float32Array(WINDOW));
      const count = Math.min(planes[0].length, WINDOW);
      for (let c = 0; c < planes.length; ++c) {
        recent[c].copyWithin(0, count);
        recent[c].set(planes[c].subarray(planes[c].length - count), WINDOW - count);
      }
    },
  };
}

async function workletTap(context) {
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
  const recent = recentSamples();
  tap.port.onmessage = ({ data: planes }) => recent.add(planes);
  return { input, latest: () => recent.planes, kind: 'worklet' };
}

function analyserTap(context) {
  const input = new GainNode(context, {
    channelCount: 2,
    channelCountMode: 'explicit',
    channelInterpretation: 'speakers',
  });
  const splitter = new ChannelSplitterNode(context, { numberOfOutputs: 2 });
  input.connect(splitter);
  const analysers = [0, 1].map((channel) => {
    const analyser = new AnalyserNode(context, { fftSize: WINDOW });
    splitter.connect(analyser, channel);
    return analyser;
  });
  const planes = [new Float32Array(WINDOW), new Float32Array(WINDOW)];
  return {
    input,
    latest() {
      analysers.forEach((analyser, c) => analyser.getFloatTimeDomainData(planes[c]));
      return planes;
    },
    kind: 'analyser',
  };
}

export async function createAudioAnalysis(context, wasmAnalysis) {
  const tap = context.audioWorklet ? await workletTap(context) : analyserTap(context);
  return {
    input: tap.input,
    // How the samples are had: 'worklet' or 'analyser'.
    kind: tap.kind,
    // Fills the two level arrays (256 bytes each) from the latest samples.
    readLevels(first, second) {
      wasmAnalysis.windowLevels(tap.latest(), first, second);
    },
  };
}
