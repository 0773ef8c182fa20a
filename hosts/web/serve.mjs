// SPDX-License-Identifier: MIT
// Serves the built site on 127.0.0.1, for ./scripts/web and the page tests.
// Usage: node serve.mjs DIRECTORY [PORT]; prints the address once listening.
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';
import { pathToFileURL } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.wav': 'audio/wav',
  '.png': 'image/png',
  '.ini': 'text/plain; charset=utf-8',
};

// `mounts` maps address prefixes ("/" at least) to directories.
export function startServer(mounts, port = 0) {
  const roots = Object.entries(mounts)
    .map(([prefix, dir]) => [prefix.endsWith('/') ? prefix : prefix + '/', resolve(dir)])
    .sort((a, b) => b[0].length - a[0].length);

  async function fileFor(pathname) {
    const found = roots.find(([prefix]) => pathname.startsWith(prefix));
    if (!found) return null;
    const [prefix, root] = found;
    const file = resolve(join(root, decodeURIComponent(pathname.slice(prefix.length))));
    if (file !== root && !file.startsWith(root + sep)) return null;
    const info = await stat(file).catch(() => null);
    if (info?.isDirectory()) return fileFor(pathname.replace(/\/?$/, '/index.html'));
    return info?.isFile() ? { file, size: info.size } : null;
  }

  const server = createServer(async (request, response) => {
    const { pathname } = new URL(request.url, 'http://localhost');
    const found = await fileFor(pathname).catch(() => null);
    if (!found || (request.method !== 'GET' && request.method !== 'HEAD')) {
      response.writeHead(404, { 'content-type': 'text/plain' }).end('not found\n');
      return;
    }
    response.writeHead(200, {
      'content-type': TYPES[extname(found.file)] ?? 'application/octet-stream',
      'content-length': found.size,
      'cache-control': 'no-store',
    });
    if (request.method === 'HEAD') response.end();
    else createReadStream(found.file).pipe(response);
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => {
      done({ url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((c) => server.close(c)) });
    });
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [dir, port = '8080'] = process.argv.slice(2);
  if (!dir) {
    console.error('usage: node serve.mjs DIRECTORY [PORT]');
    process.exit(2);
  }
  const { url } = await startServer({ '/': dir }, Number(port));
  console.log(`Brandolis is served at ${url} (Ctrl-C stops it)`);
}
