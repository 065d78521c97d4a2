// The page's loader: fetches the game's files with a progress bar, fills the engine's file
// system, mounts the persistent folder (IndexedDB), asks for a click where the browser wants
// one before sound, then starts the engine.
//
// index.html?frames=N&shot=F&seed=S[&input=FILE] runs the deterministic mode instead (virtual
// 16 ms clock, no sound, no storage): when it ends, window.koruShot holds frame F as a PNG data
// URL and window.koruDone is true. A start-up failure is shown on the page and kept in
// window.koruError.
'use strict';
(function () {
  const params = new URLSearchParams(location.search);
  const deterministic = params.has('frames');
  const overlay = document.getElementById('overlay');
  const status = document.getElementById('status');
  const bar = document.getElementById('bar');
  const fill = document.getElementById('fill');
  const canvas = document.getElementById('canvas');
  const errorLines = [];
  window.koruDone = false;
  window.koruShot = null;
  window.koruError = null;
  window.koruTimes = { start: performance.now() };

  // The engine ends through exit(), which unwinds its stack with an ExitStatus exception; the
  // end itself is reported by onExit.
  window.addEventListener('error', (event) => {
    if (event.error && event.error.name === 'ExitStatus') event.preventDefault();
  });

  function showError(text) {
    window.koruError = text;
    overlay.className = 'error';
    bar.classList.add('hidden');
    status.textContent = text;
  }

  function number(name, fallback) {
    const text = params.get(name);
    if (text === null) return fallback;
    if (!/^\d+$/.test(text)) throw new Error(`${name} must be a number, not "${text}"`);
    return text;
  }

  async function fetchBytes(path, onBytes) {
    const response = await fetch(path.split('/').map(encodeURIComponent).join('/'));
    if (!response.ok) throw new Error(`cannot load ${path} (HTTP ${response.status})`);
    const reader = response.body.getReader();
    const chunks = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      size += value.length;
      onBytes(value.length);
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    return bytes;
  }

  async function fetchGame() {
    const response = await fetch('koru-files.json');
    if (!response.ok) throw new Error(`cannot load koru-files.json (HTTP ${response.status})`);
    const manifest = await response.json();
    const total = manifest.files.reduce((sum, f) => sum + f.size, 0) || 1;
    let loaded = 0;
    const files = [];
    for (const f of manifest.files) {
      files.push([f.path, await fetchBytes(f.path, (n) => {
        loaded += n;
        fill.style.width = `${Math.min(100, (100 * loaded) / total)}%`;
      })]);
    }
    return { manifest, files };
  }

  // Resolves once koru.js has compiled koru.wasm and the runtime is ready.
  function loadEngine() {
    return new Promise((resolve, reject) => {
      window.Module = {
        canvas,
        print: (text) => console.log(text),
        printErr: (text) => {
          console.error(text);
          errorLines.push(text);
        },
        onRuntimeInitialized: () => resolve(),
        onAbort: (what) => showError(`The engine stopped: ${what}`),
        onExit: (code) => finished(code),
      };
      const script = document.createElement('script');
      script.src = 'koru.js';
      script.onerror = () => reject(new Error('cannot load koru.js'));
      document.body.appendChild(script);
    });
  }

  function syncFromStorage() {
    return new Promise((resolve, reject) => {
      FS.syncfs(true, (error) => (error ? reject(new Error(`browser storage: ${error}`)) : resolve()));
    });
  }

  // Browsers keep sound off until the player has interacted with the page.
  function soundNeedsGesture() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return false;
    const context = new Context();
    const suspended = context.state !== 'running';
    context.close();
    return suspended;
  }

  function waitForClick() {
    overlay.className = 'start';
    bar.classList.add('hidden');
    status.textContent = 'クリックしてスタート — click to start';
    return new Promise((resolve) => overlay.addEventListener('click', resolve, { once: true }));
  }

  function finished(code) {
    window.koruTimes.done = performance.now();
    if (deterministic) {
      try {
        const png = FS.readFile('/tmp/koru-shot.png');
        let text = '';
        for (let i = 0; i < png.length; i += 0x8000) {
          text += String.fromCharCode.apply(null, png.subarray(i, i + 0x8000));
        }
        window.koruShot = `data:image/png;base64,${btoa(text)}`;
      } catch (e) {
        // No frame was written: the error lines say why.
      }
    }
    if (code !== 0) {
      showError(errorLines.length ? errorLines.join('\n') : `The engine ended with status ${code}.`);
    } else if (!deterministic) {
      overlay.className = '';
      bar.classList.add('hidden');
      status.textContent = 'おしまい — the game has ended.';
    }
    window.koruDone = true;
  }

  async function start() {
    const args = [];
    if (deterministic) {
      const frames = number('frames', '0');
      args.push('--headless', '--frames', frames, '--seed', number('seed', '1'),
                '--shot', `${number('shot', String(Math.max(0, frames - 1)))}:/tmp/koru-shot.png`,
                '--config-dir', '/tmp/koru-config', '--save-dir', '/tmp/koru-save');
    }
    const inputName = params.get('input');
    const [game, input] = await Promise.all([
      fetchGame(),
      inputName ? fetchBytes(inputName, () => {}) : null,
      loadEngine(),
    ]);
    window.koruTimes.loaded = performance.now();
    for (const [path, bytes] of game.files) {
      const target = `/koru/${path}`;
      FS.mkdirTree(target.substring(0, target.lastIndexOf('/')));
      FS.writeFile(target, bytes);
    }
    if (input) {
      FS.writeFile('/tmp/koru-input.txt', input);
      args.push('--input', '/tmp/koru-input.txt');
    }
    if (!deterministic) {
      // Saves and settings live in IndexedDB, one database per game.
      const data = `/koru/data/${game.manifest.storage || 'game'}`;
      FS.mkdirTree(data);
      FS.mount(IDBFS, {}, data);
      await syncFromStorage();
      args.push('--save-dir', `${data}/save`, '--config-dir', `${data}/config`);
      if (soundNeedsGesture()) await waitForClick();
    }
    args.push('/koru/game');
    overlay.classList.add('hidden');
    canvas.focus();
    window.koruTimes.main = performance.now();
    Module.callMain(args);
  }

  start().catch((e) => showError(String(e && e.message ? e.message : e)));
})();
