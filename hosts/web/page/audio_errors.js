// SPDX-License-Identifier: MIT
// Plain words for why a sound did not start, for the panel. An address that
// failed is asked once more with fetch, which tells a missing file, a server
// that does not share with other sites and one that cannot be reached apart.

export function audioFailure(message) {
  const error = new Error(message);
  error.name = 'AudioFailure';
  return error;
}

const quoted = (name) => `“${name}”`;

// Why `source` (a file: {name, size}; an address: {name, url}) did not play.
export async function describeMediaFailure(source) {
  if (source.size === 0) return audioFailure(`${quoted(source.name)} is empty: there is no sound in it.`);
  if (!source.url) {
    return audioFailure(`${quoted(source.name)} cannot be played: it is not a sound file this browser knows.`);
  }
  let address;
  try {
    address = new URL(source.url, location.href);
  } catch {
    return audioFailure(`${quoted(source.url)} is not a web address.`);
  }
  try {
    const response = await fetch(address, { method: 'HEAD', mode: 'cors', cache: 'no-store' });
    if (response.status === 404 || response.status === 410) {
      return audioFailure(`There is no sound at ${address.href}: the server says it is not there (${response.status}).`);
    }
    if (!response.ok) {
      return audioFailure(`The sound at ${address.href} was refused: the server answered ${response.status}.`);
    }
    return audioFailure(`The file at ${address.href} cannot be played: it is not a sound this browser knows.`);
  } catch {
    // Unreachable, or reachable but not shared with this page: only a request
    // that does not ask to read the answer tells these apart.
  }
  try {
    await fetch(address, { method: 'HEAD', mode: 'no-cors', cache: 'no-store' });
    return audioFailure(`The sound at ${address.href} cannot be used here: ${address.host} does not share its files ` +
      'with other sites (it sends no CORS permission).');
  } catch {
    return audioFailure(`The sound at ${address.href} could not be fetched: ${address.host} cannot be reached.`);
  }
}

// Why the microphone did not open (an error of getUserMedia).
export function describeMicrophoneFailure(error) {
  switch (error?.name) {
    case 'NotAllowedError':
    case 'SecurityError':
      return audioFailure('The microphone was not allowed. The browser\'s site settings can allow it.');
    case 'NotFoundError':
    case 'OverconstrainedError':
      return audioFailure('No microphone was found.');
    case 'NotReadableError':
    case 'AbortError':
      return audioFailure('The microphone is busy or could not be opened.');
    default:
      return audioFailure(navigator.mediaDevices
        ? `The microphone could not be opened (${error?.message ?? error}).`
        : 'This browser offers no microphone to this page (it needs https or this computer\'s own address).');
  }
}
