// Where the sound comes from: a file or an address played in a loop (and
// heard), or the microphone (not played back). One source at a time.

export function createAudioSources(context, analysisInput) {
  let current = null;

  function stop() {
    if (!current) return;
    current.node.disconnect();
    if (current.element) {
      current.element.pause();
      current.element.removeAttribute('src');
      current.element.load();
    }
    if (current.objectUrl) URL.revokeObjectURL(current.objectUrl);
    if (current.stream) current.stream.getTracks().forEach((track) => track.stop());
    current = null;
  }

  // Runs the audio context and the element; false while the browser still
  // waits for a gesture.
  async function resume() {
    try {
      // Without a gesture a blocked context's resume never settles.
      await Promise.race([context.resume(), new Promise((done) => setTimeout(done, 300))]);
      // play() refuses at once without a gesture; while the file loads it
      // may take its time, and the element's state tells.
      if (current?.element) await Promise.race([current.element.play(), new Promise((done) => setTimeout(done, 2000))]);
    } catch (error) {
      if (error?.name !== 'NotAllowedError') throw error;
    }
    return context.state === 'running' && (!current?.element || !current.element.paused);
  }

  // Starts playing `url` in a loop. Resolves to false when the browser wants a
  // user gesture first (see resume).
  async function playUrl(url, objectUrl = null) {
    stop();
    const element = new Audio();
    element.crossOrigin = 'anonymous'; // the analysers hear a foreign file only if its server allows it
    element.loop = true;
    element.src = url;
    const node = context.createMediaElementSource(element);
    node.connect(analysisInput);
    node.connect(context.destination);
    current = { node, element, objectUrl };
    return resume();
  }

  return {
    playUrl,
    playFile(file) {
      const objectUrl = URL.createObjectURL(file);
      return playUrl(objectUrl, objectUrl);
    },

    async useMicrophone() {
      const stream = await navigator.mediaDevices.getUserMedia({
        audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false },
      });
      stop();
      const node = context.createMediaStreamSource(stream);
      node.connect(analysisInput);
      current = { node, stream };
      return resume();
    },

    resume,

    get kind() { return current ? (current.stream ? 'microphone' : 'file') : 'none'; },
  };
}
