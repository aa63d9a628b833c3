// The page around the guide's canvas: loads the stored data folder, starts the guide, carries
// out what the guide's platform services ask for (their events: open an address, speak, show a
// web page), keeps an accessible mirror of the screen for the phone's own screen reader, and
// offers the automation driver as guida.run(line) -> Promise of the events it printed. Installed
// on a phone it behaves as the phone's apps do: offline starts (sw.js), the back gesture, the
// on-screen keyboard, the notch, the system's motion setting and notifications.
(function () {
  'use strict';
  const params = new URLSearchParams(location.search);
  // Under automation nothing leaves the page: addresses and speech are only events.
  const acting = !params.has('record');
  const canvas = document.getElementById('canvas');
  const events = [];
  let started = false;
  let chain = Promise.resolve();

  // ---- the stored data folder ----
  // IDBFS's own reading (FS.syncfs) walks a cursor, a round trip to the store for every file
  // and folder; here one transaction takes every key and every value at once, and they are
  // written into /data as IDBFS writes them (same database, same records, modes and times), so
  // its later syncs see the folder as their own. It starts once the program is compiled: begun
  // with the download, its answer's work on this thread slowed the data package, which the
  // page reads on this thread too.
  const STORE_DB = '/data', STORE_VERSION = 21, STORE_NAME = 'FILE_DATA';
  const readStoredFolder = () => new Promise((resolve, reject) => {
    const request = indexedDB.open(STORE_DB, STORE_VERSION);
    request.onupgradeneeded = () => {
      const store = request.result.objectStoreNames.contains(STORE_NAME)
        ? request.transaction.objectStore(STORE_NAME) : request.result.createObjectStore(STORE_NAME);
      if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
    };
    request.onerror = () => reject(request.error);
    request.onsuccess = () => {
      try {
        const db = request.result;
        const reading = db.transaction([STORE_NAME], 'readonly');
        const store = reading.objectStore(STORE_NAME);
        const keys = store.getAllKeys(), values = store.getAll();
        reading.oncomplete = () => resolve({ db, keys: keys.result, values: values.result });
        reading.onerror = () => reject(reading.error);
      } catch (error) {
        reject(error);
      }
    };
  });
  function fillDataFolder(read) {
    // Keys come sorted, so a folder comes before what it holds.
    IDBFS.dbs[STORE_DB] = read.db;
    read.keys.forEach((path, i) => IDBFS.storeLocalEntry(path, read.values[i], (error) => { if (error) throw error; }));
  }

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
    // Addresses open inside the frame that asked (Module.guidaOpen), where the popup blocker
    // still sees the tap.
    if (e.event === 'speech') speak(e.text, e.language);
    else if (e.event === 'webview_open') showWebPage(e.url, e.options || {});
    else if (e.event === 'share') share(e.title, e.url);
    else if (e.event === 'clipboard') copy(e.text).then((ok) => window.guida.run('clipboard-answer ' + (ok ? 'copied' : 'refused')));
  }

  // ---- "Condividi": the system's share sheet, else the link on the clipboard ----
  function share(title, url) {
    navigator.share({ title, url }).catch((error) => {
      // A share the user cancels is no fault; one the browser refuses copies the link instead.
      if (error && error.name === 'AbortError') return;
      console.error('guida: share refused (' + (error && error.name) + '), copying the link');
      copy(url);
    });
  }
  function copy(text) {
    const fallback = () => {
      const area = document.createElement('textarea');
      area.value = text;
      area.setAttribute('readonly', '');
      area.style.position = 'fixed';
      area.style.opacity = '0';
      document.body.appendChild(area);
      area.select();
      let ok = false;
      try { ok = document.execCommand('copy'); } catch (_) { ok = false; }
      area.remove();
      canvas.focus();
      return ok;
    };
    if (!navigator.clipboard || !navigator.clipboard.writeText) return Promise.resolve(fallback());
    return navigator.clipboard.writeText(text).then(() => true, () => fallback());
  }

  // Whether the address opened: a window the popup blocker stopped is the app's failure (its
  // band says so). "noopener" would hide the answer, so the new window is cut off by hand.
  function openAddress(url) {
    if (!/^https?:/i.test(url)) {
      location.href = url; // tel:, mailto:, geo: go to the phone's own apps
      return true;
    }
    const w = window.open(url, '_blank');
    if (!w) return false;
    try { w.opener = null; } catch (_) { /* already gone */ }
    return true;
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

  // A shared link opened in a tab that already shows the guide only changes the fragment.
  window.addEventListener('hashchange', () => {
    if (/[#&]scheda=/.test(location.hash)) window.guida.run('open-link ' + location.hash);
  });

  function pump() {
    drain();
    followHistory();
    followTyping();
    requestAnimationFrame(pump);
  }

  // ---- the back gesture: a history entry for each screen over the home ----
  // The entries pushed mirror guida_back_depth(); a step back the app did not take (the phone's
  // gesture, the browser's button) presses the back control of the screen on top; at the home
  // there is no entry left, so the next back leaves the guide.
  let entries = 0;
  let ignoredPops = 0;
  let backs = 0; // back presses owed to the guide: one a frame, as a finger would press
  let settling = 0; // frames left for the last press to close its screen
  function followHistory() {
    // Under automation (?record=1) the driver moves between screens on its own.
    if (!started || ignoredPops || !acting) return;
    if (backs > 0) {
      --backs;
      settling = 3;
      Module._guida_press_back();
      return;
    }
    const depth = Module._guida_back_depth();
    if (settling > 0 && depth > entries) {
      --settling;
      return;
    }
    settling = 0;
    if (depth > entries) {
      // A screen opened (or a back the guide did not take, under its loading cover).
      for (; entries < depth;) history.pushState({ guida: ++entries }, '');
    } else if (depth < entries) {
      // The app went back by its own controls: the entries go too, quietly.
      ignoredPops = 1;
      history.go(depth - entries);
      entries = depth;
    }
  }
  window.addEventListener('popstate', (event) => {
    if (ignoredPops) {
      ignoredPops = 0;
      return;
    }
    if (!started) return;
    const now = (event.state && event.state.guida) || 0;
    if (now > entries) {
      // Forward again: the screen it was cannot come back; stay where the guide is.
      ignoredPops = 1;
      history.go(entries - now);
      return;
    }
    backs += entries - now;
    entries = now;
  });

  // ---- the on-screen keyboard: a text input behind the canvas carries what is typed ----
  const typing = document.getElementById('typing');
  let composing = false;
  function callWithText(fn, text) {
    const size = lengthBytesUTF8(text) + 1;
    const p = Module._malloc(size);
    stringToUTF8(text, p, size);
    fn(p);
    Module._free(p);
  }
  function followTyping() {
    if (!started) return;
    const wanted = Module._guida_wants_text() === 1;
    if (wanted && document.activeElement !== typing && !panelShown()) {
      typing.focus({ preventScroll: true });
    } else if (!wanted && document.activeElement === typing) {
      typing.value = '';
      canvas.focus({ preventScroll: true });
    }
  }
  // A phone opens its keyboard only for a focus given inside the touch itself.
  function focusIfField(event) {
    if (!started) return;
    const point = event.changedTouches ? event.changedTouches[0] : event;
    const r = canvas.getBoundingClientRect();
    const k = canvas.width / (r.width || 1);
    if (Module._guida_text_field_at((point.clientX - r.left) * k, (point.clientY - r.top) * (canvas.height / (r.height || 1))))
      typing.focus({ preventScroll: true });
  }
  canvas.addEventListener('touchend', focusIfField);
  canvas.addEventListener('mouseup', focusIfField);
  typing.addEventListener('compositionstart', () => { composing = true; });
  typing.addEventListener('compositionupdate', (e) => callWithText(Module._guida_compose, e.data || ''));
  typing.addEventListener('compositionend', (e) => {
    composing = false;
    callWithText(Module._guida_compose, '');
    if (e.data) callWithText(Module._guida_type, e.data);
    typing.value = '';
  });
  typing.addEventListener('input', (e) => {
    if (composing || e.isComposing) return;
    if (e.inputType === 'deleteContentBackward') Module._guida_key(stringToUTF8OnStack('Backspace'));
    else if (e.data) callWithText(Module._guida_type, e.data);
    typing.value = '';
  });
  typing.addEventListener('keydown', (e) => {
    if (composing || e.isComposing) return;
    let key = e.key;
    if (key === 'Tab' && e.shiftKey) key = 'BackTab';
    // An empty input sends no deletion on some keyboards: the key itself stands for it.
    if (['Escape', 'Enter', 'Tab', 'BackTab', 'ArrowUp', 'ArrowDown', 'PageUp', 'PageDown'].includes(key) || (key === 'Backspace' && !typing.value)) {
      e.preventDefault();
      Module._guida_key(stringToUTF8OnStack(key));
    }
  });
  function panelShown() { return panel.style.display === 'flex'; }

  // ---- the room the screen leaves: the keyboard, the notch, the home bar ----
  const safeArea = document.getElementById('safearea');
  let areaText = '';
  function followViewport() {
    const v = window.visualViewport;
    // What the keyboard leaves of the screen: the canvas (and so the layout) fits in it.
    const height = v ? Math.round(v.height + v.offsetTop) : window.innerHeight;
    const css = Math.min(height, window.innerHeight) + 'px';
    const root = document.documentElement.style;
    if (root.getPropertyValue('--guida-height') !== css) root.setProperty('--guida-height', css);
    if (!started) return;
    const s = getComputedStyle(safeArea);
    const r = canvas.getBoundingClientRect();
    const k = canvas.width / (r.width || 1);
    const text = [s.paddingLeft, s.paddingTop, s.paddingRight, s.paddingBottom, k].join(' ');
    if (text === areaText) return;
    areaText = text;
    Module._guida_set_safe_area(parseFloat(s.paddingLeft) || 0, parseFloat(s.paddingTop) || 0, parseFloat(s.paddingRight) || 0,
      parseFloat(s.paddingBottom) || 0, k);
  }
  if (window.visualViewport) {
    visualViewport.addEventListener('resize', followViewport);
    visualViewport.addEventListener('scroll', followViewport);
  }
  window.addEventListener('resize', followViewport);
  window.addEventListener('orientationchange', followViewport);
  setInterval(followViewport, 500);

  // ---- the system's settings ----
  const lessMotion = window.matchMedia('(prefers-reduced-motion: reduce)');
  function followMotion() { if (started) Module._guida_set_reduced_motion(lessMotion.matches ? 1 : 0); }
  lessMotion.addEventListener('change', followMotion);

  // ---- a phone app, not a page: no zoom of the page, no selection or callout on a long press ----
  for (const type of ['gesturestart', 'gesturechange', 'dblclick', 'selectstart', 'contextmenu'])
    document.addEventListener(type, (e) => { if (e.target !== typing && !panel.contains(e.target)) e.preventDefault(); }, { passive: false });
  document.addEventListener('touchmove', (e) => { if (e.touches.length > 1 && !panel.contains(e.target)) e.preventDefault(); }, { passive: false });
  document.addEventListener('wheel', (e) => { if (e.ctrlKey) e.preventDefault(); }, { passive: false });

  // ---- notifications: the permission, the subscription, the taps ----
  const push = window.guidaPush = {
    answers: [], // the permission answers not yet taken by the guide, 1 granted, 0 refused
    taps: [],    // taps on notifications not yet taken: the card folder each names, or ''
    subscribed: null, // the last subscription sent to the service
    request() {
      askToNotify().then((granted) => push.answers.push(granted ? 1 : 0), (error) => {
        console.error('guida: notifications: ' + error);
        push.answers.push(0);
      });
    },
  };
  async function askToNotify() {
    if (!('Notification' in window) || !navigator.serviceWorker) return false;
    let permission = Notification.permission;
    if (permission === 'default') permission = await Notification.requestPermission();
    if (permission !== 'granted') return false;
    subscribe().catch((error) => console.error('guida: no push subscription: ' + error));
    return true;
  }
  function keyBytes(base64url) {
    const text = atob(base64url.replace(/-/g, '+').replace(/_/g, '/') + '==='.slice((base64url.length + 3) % 4));
    return Uint8Array.from(text, (c) => c.charCodeAt(0));
  }
  function sameKey(buffer, bytes) {
    if (!buffer) return false;
    const a = new Uint8Array(buffer);
    return a.length === bytes.length && a.every((b, i) => b === bytes[i]);
  }
  async function subscribe() {
    const key = params.get('pushkey') || window.guidaPushKey;
    if (!key) {
      console.log('guida: no application server key in this build: no notifications');
      return;
    }
    const bytes = keyBytes(key);
    const registration = await navigator.serviceWorker.ready;
    let subscription = await registration.pushManager.getSubscription();
    if (subscription && !sameKey(subscription.options && subscription.options.applicationServerKey, bytes)) {
      await subscription.unsubscribe();
      subscription = null;
    }
    if (!subscription) subscription = await registration.pushManager.subscribe({ userVisibleOnly: true, applicationServerKey: bytes });
    const json = JSON.stringify(subscription.toJSON());
    const form = new URLSearchParams({ action: 'PUSH_SUBSCRIBE', idcomune: UTF8ToString(Module._guida_comune()), subscription: json });
    const answer = await fetch(serviceOrigin() + '/APP/manager.php?action=PUSH_SUBSCRIBE', { method: 'POST', body: form });
    if (!answer.ok) throw new Error('the service answered ' + answer.status);
    push.subscribed = json;
    console.log('guida: notifications subscribed');
  }
  if (navigator.serviceWorker) {
    navigator.serviceWorker.addEventListener('message', (event) => {
      if (event.data && event.data.guida === 'notification-click') push.taps.push(String(event.data.scheda || ''));
    });
  }
  // The guide opened by a tapped notification: the tap is handed on once it listens, and a
  // reload does not tap again.
  if (params.has('notification')) {
    push.taps.push(params.get('notification') === '1' ? '' : params.get('notification'));
    const url = new URL(location.href);
    url.searchParams.delete('notification');
    history.replaceState(history.state, '', url.href);
  }

  // ---- offline starts: the service worker keeps this build ----
  if (navigator.serviceWorker) {
    window.addEventListener('load', () => {
      navigator.serviceWorker.register('sw.js').catch((error) => console.error('guida: no offline start: ' + error));
    });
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
    // 1 opened, 0 blocked, -1 only recorded (under automation).
    guidaOpen: (url) => (acting ? (openAddress(url) ? 1 : 0) : -1),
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
      const done = (error) => {
        if (error) console.error('guida: cannot read the stored data: ' + error);
        performance.mark('guida-stored-read');
        removeRunDependency('guida-store');
      };
      readStoredFolder().then(fillDataFolder).then(() => done(), (error) => {
        // IDBFS's own reading, which also mends a folder half filled here (it compares times).
        console.error('guida: the stored data in one read failed (' + error + '), reading it entry by entry');
        FS.syncfs(true, done);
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
      followViewport();
      followMotion();
      canvas.focus();
      requestAnimationFrame(pump);
      started_resolve();
    },
  };
})();
