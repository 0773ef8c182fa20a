// SPDX-License-Identifier: MIT
// Drives one loaded wasm build of the module as any host drives the module:
// QueryModule, then only the record's entry points. The host owns the pixel
// area and the FrameData in the module's memory; at a scale above 1 the
// module draws a smaller area that the hosts' smooth upscale fills the
// picture from.
import { createWasmAnalysis } from './wasm_analysis.js';

const FIRST_LEVELS_OFFSET = 1028;
const SECOND_LEVELS_OFFSET = 1284;
const FRAME_DATA_SIZE = 1540;
const SETTINGS_DIRECTORY = '/settings';
export const SETTINGS_PATH = `${SETTINGS_DIRECTORY}/brandolis.ini`;

// `wasm` is the instance an emscripten factory resolved to.
export function createModuleHost(wasm) {
  // Memory may grow in any call into wasm, which detaches every view taken
  // before it; so views are taken afresh wherever they are used.
  // The optimised build shortens its export names: the memory and the
  // function table are known by their types.
  const exported = Object.values(wasm.asm);
  const memory = exported.find((value) => value instanceof WebAssembly.Memory);
  const table = exported.find((value) => value instanceof WebAssembly.Table);
  const bytes = () => new Uint8Array(memory.buffer);

  const recordAddress = wasm._QueryModule();
  const fields = new Uint32Array(memory.buffer, recordAddress, 7);
  const record = {
    address: recordAddress,
    version: fields[0],
    displayName: wasm.UTF8ToString(fields[1]),
    requiredData: fields[2],
    start: fields[3],
    drawFrame: fields[4],
    stubEntry: fields[5],
    loadSettings: fields[6],
  };
  const entry = (index) => {
    const fn = index ? table.get(index) : null;
    if (typeof fn !== 'function') throw new Error(`the record's entry point ${index} is no function`);
    return fn;
  };
  const start = entry(record.start);
  const drawFrame = entry(record.drawFrame);
  const loadSettings = entry(record.loadSettings);
  entry(record.stubEntry);

  const frameData = wasm._malloc(FRAME_DATA_SIZE);
  bytes().fill(0, frameData, frameData + FRAME_DATA_SIZE);
  const pathBytes = new TextEncoder().encode(SETTINGS_PATH + '\0');
  const path = wasm._malloc(pathBytes.length);
  bytes().set(pathBytes, path);
  wasm.FS.mkdirTree(SETTINGS_DIRECTORY);
  const colour = wasm._malloc(3 * 4);

  const areaSize = wasm._malloc(2 * 4);

  let area = 0;
  let picture = 0; // the scaled picture, or 0 where it is the area itself
  let rgba = 0;
  let width = 0;
  let height = 0;
  let areaWidth = 0;
  let areaHeight = 0;
  let scale = 1;

  return {
    record,
    wasm,
    memory,
    analysis: createWasmAnalysis(wasm, memory),
    // The picture's size, the module's area and the scale between them.
    get width() { return width; },
    get height() { return height; },
    get areaWidth() { return areaWidth; },
    get areaHeight() { return areaHeight; },
    get scale() { return scale; },

    start() { start(); },

    // The scale render and play pick for a picture of width x height, at
    // which the flames keep their share of it whatever its size.
    automaticScale(pictureWidth, pictureHeight) { return wasm._brandolisAutomaticScale(pictureWidth, pictureHeight); },

    // A new picture of width x height pixels, pitch = width, that the module
    // draws at newScale (1 to 16: its area each side divided by it). A failed
    // allocation keeps the old one and returns false.
    setSize(newWidth, newHeight, newScale = 1) {
      wasm._brandolisModuleArea(newWidth, newHeight, newScale, areaSize);
      const [drawnWidth, drawnHeight] = new Int32Array(memory.buffer, areaSize, 2);
      const scaled = drawnWidth !== newWidth || drawnHeight !== newHeight;
      const blocks = [drawnWidth * drawnHeight * 4, newWidth * newHeight * 4];
      if (scaled) blocks.push(newWidth * newHeight * 4);
      const got = [];
      for (const size of blocks) {
        const block = wasm._malloc(size);
        if (!block) {
          got.forEach((b) => wasm._free(b));
          return false;
        }
        got.push(block);
      }
      wasm._free(area);
      wasm._free(rgba);
      wasm._free(picture);
      [area, rgba, picture = 0] = got;
      width = newWidth;
      height = newHeight;
      areaWidth = drawnWidth;
      areaHeight = drawnHeight;
      scale = newScale;
      bytes().fill(0, area, area + areaWidth * areaHeight * 4);
      return true;
    },

    // One frame from two arrays of 256 levels, then the picture as RGBA.
    drawFrame(first, second) {
      const result = this.drawWords(first, second) ? 1 : 0;
      wasm._brandolisToRgba(picture || area, rgba, width * height);
      return result;
    },

    // One frame, the picture left as the module's words (scaled up at a
    // scale above 1); returns a view of them, or null where drawFrame did
    // not return 1.
    drawWords(first, second) {
      const view = bytes();
      view.set(first, frameData + FIRST_LEVELS_OFFSET);
      view.set(second, frameData + SECOND_LEVELS_OFFSET);
      const result = drawFrame(area, areaWidth, areaHeight, areaWidth, frameData);
      if (picture) wasm._brandolisScaleSmoothly(area, areaWidth, areaHeight, picture, width, height);
      return result === 1 ? this.pictureWords() : null;
    },

    // The last frame's pixels: the module's words, the picture's words (the
    // area's own at scale 1) and the picture as canvas bytes.
    areaWords() { return new Uint32Array(memory.buffer, area, areaWidth * areaHeight); },
    pictureWords() { return new Uint32Array(memory.buffer, picture || area, width * height); },
    rgbaBytes() { return new Uint8ClampedArray(memory.buffer, rgba, width * height * 4); },

    // Writes the settings file (text or bytes), has the module load it, and
    // returns the file's bytes as the module left them, its corrections
    // included, with the colour our profile reader reads from them.
    loadSettings(contents) {
      wasm.FS.writeFile(SETTINGS_PATH, contents);
      loadSettings(path);
      const bytes = wasm.FS.readFile(SETTINGS_PATH);
      wasm._brandolisReadColour(path, colour);
      return { bytes, colour: [...new Uint32Array(memory.buffer, colour, 3)] };
    },
  };
}

// Loads a build's script into the page (it defines createBrandolis) and
// instantiates it; `build` is "simd" or "plain", a directory beside the page.
// A second build loaded into the same page takes the name over.
export async function loadBuild(build) {
  await new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = `${build}/brandolis.js`;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`cannot load ${script.src}`));
    document.head.append(script);
  });
  const wasm = await globalThis.createBrandolis({ locateFile: (file) => `${build}/${file}` });
  return createModuleHost(wasm);
}
