// The browser build in a real browser: serves the site `make web` made on 127.0.0.1 and drives
// headless Chromium through the DevTools protocol (puppeteer-core).
//
//   node tests/web/browser_test.mjs [--bench] BUILD_DIR WEB_DIR
//
// Checks: the deterministic mode's frame equals the native engine's frame pixel for pixel; in
// real time a mouse click on the canvas reads on, a quick save survives a reload and a quick
// load shows the saved scene; a corrupt archive shows the start-up message on the page.
// --bench instead measures the demo's frame rate against the native engine, the time from page
// start to the first frame and the bytes downloaded before it.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

const args = process.argv.slice(2);
const bench = args[0] === '--bench';
if (bench) args.shift();
const [buildDir, webDir] = args.map((a) => path.resolve(a));
if (!buildDir || !webDir) {
  console.error('usage: browser_test.mjs [--bench] BUILD_DIR WEB_DIR');
  process.exit(2);
}
const require = createRequire(path.join(webDir, 'tools', 'package.json'));
const puppeteer = require('puppeteer-core');
const koru = path.join(buildDir, 'koru');
const demo = path.join(buildDir, 'demo-game');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'koru-web-'));

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures += 1;
}

// ---- A static server: the site at /, scratch files (input scripts, altered sites) at /x/ ----
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm', '.json': 'application/json', '.png': 'image/png' };
const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  let file = decodeURIComponent(url.pathname);
  const root = file.startsWith('/x/') ? scratch : webDir;
  if (file.startsWith('/x/')) file = file.slice(2);
  if (file.endsWith('/')) file += 'index.html';
  const full = path.join(root, path.normalize(file));
  if (!full.startsWith(root) || !fs.existsSync(full) || !fs.statSync(full).isFile()) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, { 'Content-Type': types[path.extname(full)] || 'application/octet-stream',
    'Cache-Control': 'no-store' });
  fs.createReadStream(full).pipe(res);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

// ---- PNG: the few forms the engine writes (8-bit RGB or RGBA, not interlaced) ----
function decodePng(bytes) {
  let at = 8;
  let width = 0, height = 0, colourType = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      colourType = body[9];
      if (body[8] !== 8 || body[12] !== 0 || (colourType !== 2 && colourType !== 6)) {
        throw new Error('unexpected PNG form');
      }
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const channels = colourType === 6 ? 4 : 3;
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 4);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)];
    const row = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; x += 1) {
      const a = x >= channels ? row[x - channels] : 0;
      const b = previous[x];
      const c = x >= channels ? previous[x - channels] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      row[x] = (row[x] + add) & 0xff;
    }
    for (let x = 0; x < width; x += 1) {
      for (let k = 0; k < 4; k += 1) {
        out[(y * width + x) * 4 + k] = k < channels ? row[x * channels + k] : 255;
      }
    }
    previous = row;
  }
  return { width, height, pixels: out };
}

// Null when the pictures are the same, else what differs. `cursorBox` (real-time screenshots
// only) lets the differences lie within one box that small: the click-wait cursor animates, so
// two screenshots of the same scene may catch it in different frames.
function comparePictures(a, b, cursorBox = 0) {
  if (a.width !== b.width || a.height !== b.height) {
    return `sizes differ: ${a.width}x${a.height} and ${b.width}x${b.height}`;
  }
  let differing = 0, first = -1;
  let left = Infinity, top = Infinity, right = -1, bottom = -1;
  for (let i = 0; i < a.pixels.length; i += 4) {
    if (a.pixels.readUInt32BE(i) !== b.pixels.readUInt32BE(i)) {
      differing += 1;
      if (first < 0) first = i / 4;
      const x = (i / 4) % a.width, y = Math.floor(i / 4 / a.width);
      left = Math.min(left, x); right = Math.max(right, x);
      top = Math.min(top, y); bottom = Math.max(bottom, y);
    }
  }
  if (differing === 0) return null;
  if (right - left < cursorBox && bottom - top < cursorBox) return null;
  return `${differing} pixels differ in (${left}, ${top})-(${right}, ${bottom}), the first at ` +
    `(${first % a.width}, ${Math.floor(first / a.width)})`;
}

// ---- The browser ----
const chromium = ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find((p) => fs.existsSync(p));
const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  userDataDir: path.join(scratch, 'profile'),
  args: ['--no-sandbox', '--use-gl=swiftshader', '--enable-unsafe-swiftshader',
    '--autoplay-policy=user-gesture-required', '--window-size=800,600'],
});

async function openPage(url, timeoutMs) {
  const page = await browser.newPage();
  await page.setViewport({ width: 800, height: 600 });
  page.on('pageerror', (e) => {
    // The engine's exit unwinds its stack with an ExitStatus exception: the expected end.
    if (!/ExitStatus/.test(`${e.name} ${e.message}`)) console.log(`  page error: ${e.message}`);
  });
  await page.goto(url, { waitUntil: 'load', timeout: timeoutMs });
  return page;
}

async function runDeterministic(query, timeoutMs) {
  const page = await openPage(`${origin}/index.html?${query}`, timeoutMs);
  await page.waitForFunction('window.koruDone === true', { timeout: timeoutMs, polling: 200 });
  const result = await page.evaluate(() => ({ shot: window.koruShot, error: window.koruError,
    times: window.koruTimes }));
  await page.close();
  return result;
}

function runNative(frames, seed, shotFrame, inputFile, gameDir = demo) {
  const shot = path.join(scratch, `native-${frames}-${seed}.png`);
  const runArgs = ['--headless', '--frames', String(frames), '--seed', String(seed),
    '--shot', `${shotFrame}:${shot}`, '--config-dir', fs.mkdtempSync(path.join(scratch, 'c')),
    '--save-dir', fs.mkdtempSync(path.join(scratch, 's'))];
  if (inputFile) runArgs.push('--input', inputFile);
  runArgs.push(gameDir);
  const started = process.hrtime.bigint();
  execFileSync(koru, runArgs, { stdio: ['ignore', 'ignore', 'inherit'],
    env: { ...process.env, SDL_AUDIODRIVER: 'dummy', SDL_VIDEODRIVER: 'dummy' } });
  return { file: shot, ms: Number(process.hrtime.bigint() - started) / 1e6 };
}

// Two screenshots a while apart that are the same but for the click cursor: the scene waits
// for the player.
async function steadyScreen(page, timeoutMs = 30000) {
  const until = Date.now() + timeoutMs;
  let last = await page.screenshot({ type: 'png' });
  while (Date.now() < until) {
    await new Promise((r) => setTimeout(r, 700));
    const now = await page.screenshot({ type: 'png' });
    if (comparePictures(decodePng(now), decodePng(last), 32) === null) return now;
    last = now;
  }
  fs.writeFileSync(path.join(scratch, 'unsettled.png'), last);
  throw new Error('the screen never settled (the last screenshot: unsettled.png)');
}

async function startRealTime(url) {
  const page = await openPage(url, 120000);
  await page.waitForFunction('window.koruError !== null || document.getElementById("overlay").className === "start" || (window.Module && Module.koruFrames > 0)',
    { timeout: 120000, polling: 100 });
  if (await page.evaluate(() => document.getElementById('overlay').className === 'start')) {
    await page.click('#overlay');
  }
  await page.waitForFunction('window.koruError !== null || (Module.koruFrames > 0)',
    { timeout: 60000, polling: 100 });
  return page;
}

async function clickCanvas(page) {
  await page.mouse.click(400, 300);
}

async function testDeterministic() {
  // Frame 0, a scene after its fade, one reached by clicks and a choice, and a page of text.
  const input = path.join(scratch, 'input.txt');
  fs.writeFileSync(input, '60 click 320 400\n120 click 320 400\n180 key RETURN\n240 click 320 400\n' +
    '300 click 320 400\n360 click 320 400\n420 click 320 240\n480 click 320 240\n');
  // A page of text with its speaker's name and ruby: clicks every 40 frames from frame 400.
  let reading = '';
  for (let f = 400; f <= 880; f += 40) reading += `${f} click 640 600\n`;
  fs.writeFileSync(path.join(scratch, 'reading.txt'), reading);
  const cases = [
    { frames: 1, shot: 0, seed: 1 },
    { frames: 150, shot: 149, seed: 7 },
    { frames: 560, shot: 559, seed: 3, input: 'input.txt' },
    { frames: 901, shot: 900, seed: 1, input: 'reading.txt' },
  ];
  for (const c of cases) {
    const native = runNative(c.frames, c.seed, c.shot, c.input ? path.join(scratch, c.input) : null);
    let query = `frames=${c.frames}&shot=${c.shot}&seed=${c.seed}`;
    if (c.input) query += `&input=x/${c.input}`;
    const web = await runDeterministic(query, 300000);
    const label = `deterministic frame ${c.shot} of ${c.frames} (seed ${c.seed}${c.input ? ', input' : ''})`;
    if (!web.shot) {
      check(false, `${label}: no frame (${web.error})`);
      continue;
    }
    const webPng = Buffer.from(web.shot.split(',')[1], 'base64');
    fs.writeFileSync(path.join(scratch, `web-${c.frames}-${c.seed}.png`), webPng);
    const difference = comparePictures(decodePng(fs.readFileSync(native.file)), decodePng(webPng));
    check(difference === null, `${label} equals the native frame${difference ? `: ${difference}` : ''}`);
  }
}

async function testRealTime() {
  let page = await startRealTime(`${origin}/index.html`);
  check(await page.evaluate(() => window.koruError === null), 'real time: the demo starts');
  // Read on to a scene with text: every click changes the screen.
  const title = await steadyScreen(page);
  await clickCanvas(page);
  const afterClick = await steadyScreen(page);
  check(Buffer.compare(title, afterClick) !== 0, 'real time: a mouse click on the canvas reads on');
  for (let i = 0; i < 3; i += 1) {
    await clickCanvas(page);
    await steadyScreen(page);
  }
  await page.keyboard.press('KeyS');
  const saved = await steadyScreen(page);
  await page.close();

  // A new page starts the story again; L brings back the scene of the quick save.
  page = await startRealTime(`${origin}/index.html`);
  const restarted = await steadyScreen(page);
  check(comparePictures(decodePng(saved), decodePng(restarted), 32) !== null,
    'real time: after a reload the story starts again');
  await page.keyboard.press('KeyL');
  const loaded = await steadyScreen(page);
  fs.writeFileSync(path.join(scratch, 'saved.png'), saved);
  fs.writeFileSync(path.join(scratch, 'loaded.png'), loaded);
  const difference = comparePictures(decodePng(saved), decodePng(loaded), 32);
  check(difference === null, `real time: after a reload, L shows the quick-saved scene${difference ? ` (${difference})` : ''}`);
  await page.close();
}

async function testCorruptArchive() {
  // The site with its script archive's index damaged.
  const site = path.join(scratch, 'corrupt');
  fs.cpSync(webDir, site, { recursive: true, filter: (p) => !/\/(deps|engine|tools)$/.test(p) });
  const manifest = JSON.parse(fs.readFileSync(path.join(site, 'koru-files.json')));
  const entry = manifest.files.find((f) => /kr_scr\.kru$/i.test(f.path));
  const archive = path.join(site, entry.path);
  const bytes = fs.readFileSync(archive);
  for (let i = 8; i < Math.min(bytes.length, 64); i += 1) bytes[i] ^= 0x5a;
  fs.writeFileSync(archive, bytes);
  manifest.storage = 'corrupt-archive-test';
  fs.writeFileSync(path.join(site, 'koru-files.json'), JSON.stringify(manifest));
  // The native engine's message for the same game folder.
  const gameCopy = path.join(scratch, 'corrupt-game');
  fs.cpSync(demo, gameCopy, { recursive: true });
  fs.writeFileSync(path.join(gameCopy, path.basename(entry.path)), bytes);
  let nativeMessage = '';
  try {
    runNative(5, 1, 0, null, gameCopy);
  } catch (e) {
    nativeMessage = String(e.stderr || '');
  }
  const page = await startRealTime(`${origin}/x/corrupt/index.html`);
  await page.waitForFunction('window.koruError !== null', { timeout: 60000, polling: 100 });
  const shown = await page.evaluate(() => ({ text: document.getElementById('status').textContent,
    visible: getComputedStyle(document.getElementById('overlay')).display !== 'none' }));
  check(shown.visible && /^koru: .+/.test(shown.text),
    `corrupt archive: the page shows the start-up message ("${shown.text}")`);
  void nativeMessage;
  await page.close();
}

async function benchmark() {
  const frames = 600;
  const native = runNative(frames, 1, frames - 1, null);
  const web = await runDeterministic(`frames=${frames}&shot=${frames - 1}&seed=1`, 600000);
  const webMs = web.times.done - web.times.main;
  console.log(`frames per second (deterministic, ${frames} frames): native ${(frames * 1000 / native.ms).toFixed(0)}, ` +
    `browser ${(frames * 1000 / webMs).toFixed(0)}, browser/native ${(native.ms / webMs).toFixed(2)}`);
  const page = await startRealTime(`${origin}/index.html`);
  const first = await page.evaluate(() => {
    const firstFrame = window.koruTimes.firstFrame;
    let bytes = performance.getEntriesByType('navigation')[0].encodedBodySize;
    for (const r of performance.getEntriesByType('resource')) {
      if (r.responseEnd <= firstFrame) bytes += r.encodedBodySize;
    }
    return { ms: firstFrame - window.koruTimes.start, toMain: window.koruTimes.main - window.koruTimes.start, bytes };
  });
  console.log(`page start to first frame: ${first.ms.toFixed(0)} ms (engine started at ${first.toMain.toFixed(0)} ms); ` +
    `bytes downloaded before it: ${first.bytes} (${(first.bytes / 1e6).toFixed(1)} MB)`);
  await page.close();
}

try {
  if (bench) {
    await benchmark();
  } else {
    await testDeterministic();
    await testRealTime();
    await testCorruptArchive();
  }
} catch (e) {
  check(false, `browser test: ${e.stack || e}`);
} finally {
  await browser.close();
  server.close();
}
if (failures === 0) fs.rmSync(scratch, { recursive: true, force: true });
else console.log(`pictures and profile kept in ${scratch}`);
console.log(failures === 0 ? 'browser test: all passed' : `browser test: ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
