// The page around the guide's canvas: loads the stored data folder, starts the guide, carries
// out what the guide's platform services ask for (their events: open an address, speak, show a
// web page), keeps an accessible mirror of the screen for the phone's own screen reader, and
// offers the automation driver as guida.run(line) -> Promise of the events it printed.
(function () {
  'use strict';
  const params = new URLSearchParams(location.search);
  // Under automation nothing leaves the page: addresses and speech are only events.
  const acting = !params.has('record');
  const canvas = document.getElementById('canvas');
  const events = [];
  let started = false;
  let chain = Promise.resolve();

  function drain() {
    if (!started) return;
    const text = UTF8ToString(Module._guida_frame_events());
    if (!text) return;
    for (const line of text.split('\n')) {
      if (!line) continue;
      let e;
      try { e = JSON.parse(line); } catch (_) { continue; }
      events.push(e);
      act(e);
    }
  }

  function act(e) {
    if (e.event === 'log') (e.level === 'error' ? console.error : console.log)('guida: ' + e.text);
    if (!acting) return;
    if (e.event === 'open_url') openAddress(e.url);
    else if (e.event === 'speech') speak(e.text, e.language);
    else if (e.event === 'webview_open') showWebPage(e.url, e.options || {});
  }

  function openAddress(url) {
    if (/^https?:/i.test(url)) window.open(url, '_blank', 'noopener');
    else location.href = url; // tel:, mailto:, geo: go to the phone's own apps
  }

  function speak(text, language) {
    if (!window.speechSynthesis) return;
    speechSynthesis.cancel();
    if (!text) return;
    const u = new SpeechSynthesisUtterance(text);
    u.lang = language || 'it';
    speechSynthesis.speak(u);
  }

  // ---- the web page panel: an iframe over the guide ----
  const panel = document.getElementById('webpanel');
  const frame = document.getElementById('webframe');
  function showWebPage(url, options) {
    document.getElementById('webtitle').textContent = options.title || '';
    document.getElementById('webopen').href = url;
    frame.src = url;
    panel.style.display = 'flex';
  }
  document.getElementById('webclose').addEventListener('click', () => {
    panel.style.display = 'none';
    frame.src = 'about:blank';
    canvas.focus();
  });
  // Script messages count only from the page on show, and only when it comes from the service.
  window.addEventListener('message', (event) => {
    if (event.source !== frame.contentWindow || event.origin !== serviceOrigin()) return;
    if (typeof event.data === 'string') window.guida.run('browser-message ' + event.data.replace(/[\r\n]/g, ' '));
  });
  function serviceOrigin() {
    try { return new URL(params.get('service') || location.origin).origin; } catch (_) { return location.origin; }
  }

  // ---- the accessible mirror: one element per focusable node, in reading order ----
  const mirror = document.getElementById('mirror');
  let mirrorText = '';
  function refreshMirror() {
    if (!started) return;
    const text = UTF8ToString(Module._guida_mirror());
    if (text === mirrorText) return;
    mirrorText = text;
    mirror.replaceChildren(...text.split('\n').filter((l) => l).map((line) => {
      const [role, label, tap, control] = line.split('\t');
      const el = document.createElement(control === '1' ? 'button' : 'div');
      el.setAttribute('role', role === 'text' ? 'note' : role || 'button');
      el.setAttribute('aria-label', label);
      el.textContent = label;
      if (control === '1') el.addEventListener('click', () => window.guida.run('tap ' + tap));
      return el;
    }));
  }

  function pump() {
    drain();
    requestAnimationFrame(pump);
  }
  setInterval(refreshMirror, 500);

  window.guida = {
    events,
    // Runs one script line; resolves with the events it printed, once it has ended.
    run(line) {
      const job = chain.then(() => new Promise((resolve) => {
        drain();
        const from = events.length;
        const finish = () => { drain(); resolve(events.slice(from)); };
        if (Module._guida_run(stringToUTF8OnStack(line))) { finish(); return; }
        const wait = () => (Module._guida_waiting() ? requestAnimationFrame(wait) : finish());
        requestAnimationFrame(wait);
      }));
      chain = job.catch(() => {});
      return job;
    },
    ready: null,
    // Whether every change of the data folder has reached the browser's store.
    stored: () => !GuidaStoreBusy(),
  };
  // eslint-disable-next-line no-undef
  function GuidaStoreBusy() { return typeof GuidaStore !== 'undefined' && (GuidaStore.syncing || GuidaStore.dirty); }
  function stringToUTF8OnStack(text) {
    const size = lengthBytesUTF8(text) + 1;
    const p = stackAlloc(size);
    stringToUTF8(text, p, size);
    return p;
  }

  let started_resolve;
  window.guida.ready = new Promise((r) => { started_resolve = r; });

  window.Module = {
    canvas,
    // The build's files go by names that carry their content hash (see index.html).
    locateFile: (path, prefix) => prefix + ((window.guidaFiles && window.guidaFiles[path]) || path),
    print: (t) => console.log(t),
    printErr: (t) => console.error(t),
    // Marks of the start's stages, for bench/web_startup.py (performance.getEntriesByType('mark')).
    preRun: [() => {
      performance.mark('guida-compiled');
      ENV.GUIDA_FONT_DIR = '/fonts';
      ENV.GUIDA_HYPHEN_DIR = '/hyphen';
      FS.mkdir('/data');
      FS.mount(IDBFS, {}, '/data');
      addRunDependency('guida-store');
      FS.syncfs(true, (error) => {
        if (error) console.error('guida: cannot read the stored data: ' + error);
        performance.mark('guida-stored-read');
        removeRunDependency('guida-store');
      });
    }],
    onRuntimeInitialized: () => {
      performance.mark('guida-runtime');
      const q = params.toString();
      const size = lengthBytesUTF8(q) + 1;
      const p = Module._malloc(size);
      stringToUTF8(q, p, size);
      Module._guida_start(p);
      performance.mark('guida-started');
      Module._free(p);
      started = true;
      canvas.focus();
      requestAnimationFrame(pump);
      started_resolve();
    },
  };
})();
