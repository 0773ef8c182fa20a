// SPDX-License-Identifier: MIT
// The WebAudio side of the levels: every source is up-mixed to two channels,
// split, and each channel has its own analyser of 512 samples with no
// smoothing, read once per frame.
import { LEVEL_COUNT, levelsFromSpectrum } from './levels.js';

export function createAudioAnalysis(context) {
  // Explicit two channels with speaker mixing: mono fills both alike, stereo
  // keeps left and right, more channels are mixed down.
  const input = new GainNode(context, {
    channelCount: 2,
    channelCountMode: 'explicit',
    channelInterpretation: 'speakers',
  });
  const splitter = new ChannelSplitterNode(context, { numberOfOutputs: 2 });
  input.connect(splitter);
  const analysers = [0, 1].map((channel) => {
    const analyser = new AnalyserNode(context, { fftSize: 512, smoothingTimeConstant: 0 });
    splitter.connect(analyser, channel);
    return analyser;
  });
  const spectrum = new Float32Array(LEVEL_COUNT);

  return {
    input,
    // Fills the two level arrays (256 bytes each) from the latest samples.
    readLevels(first, second) {
      analysers[0].getFloatFrequencyData(spectrum);
      levelsFromSpectrum(spectrum, first);
      analysers[1].getFloatFrequencyData(spectrum);
      levelsFromSpectrum(spectrum, second);
    },
  };
}
