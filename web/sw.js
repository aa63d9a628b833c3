// The guide's service worker. It keeps one build of the guide (the entry page and the files
// whose names carry their content hash) so that a start with no network still opens; the
// guide's content is never kept here: the answers of /APP/manager.php and the files of
// /APP/DATA pass untouched, and the guide's own stored copies stay the one offline source.
//
// A start asks the network for the entry page first (a few seconds at most), so a new build is
// taken up at the next start it can be had; with no answer it opens the entry page kept with
// the files it names. A build is kept whole or not at all (Cache.addAll), and the entry page
// kept is checked to name this build's files, so no page ever starts on another build's code.
'use strict';
const BUILD = '@GUIDA_BUILD@';
const FILES = @GUIDA_PRECACHE@;
const CACHE = 'guida-' + BUILD;
const ENTRY_WAIT_MS = 3000;
const scope = new URL(self.registration.scope);
const entryUrl = new URL('./', scope).href;
// name.<16 hex digits>.ext: immutable, so any kept copy of that name is the right one.
const HASHED = /^[A-Za-z0-9_-]+\.[0-9a-f]{16}\.[a-z]+$/;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    const page = await fetch(entryUrl, { cache: 'no-cache' });
    const text = page.ok ? await page.clone().text() : '';
    // Served meanwhile by a newer build: install nothing now, that build's worker will.
    const own = FILES.filter((f) => /^guida(-page)?\.[0-9a-f]{16}\.js$/.test(f) || /\.webmanifest$/.test(f));
    if (!page.ok || !own.every((f) => text.includes(f))) throw new Error('the entry page names another build');
    await cache.addAll(FILES.map((f) => new URL(f, scope).href));
    await cache.put(entryUrl, page);
    await self.skipWaiting();
  })().catch(async (error) => {
    await caches.delete(CACHE);
    throw error;
  }));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('guida-') && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

function isEntry(url) {
  return url.origin === scope.origin && (url.pathname === scope.pathname || url.pathname === scope.pathname + 'index.html');
}

async function entryPage(request) {
  const kept = caches.open(CACHE).then((c) => c.match(entryUrl));
  const network = fetch(request).catch(() => null);
  const late = new Promise((resolve) => setTimeout(() => resolve(null), ENTRY_WAIT_MS));
  const answer = await Promise.race([network, late]);
  if (answer && answer.ok) return answer;
  return (await kept) || (await network) || Response.error();
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  if (request.mode === 'navigate' && isEntry(url)) {
    event.respondWith(entryPage(request));
    return;
  }
  const name = url.pathname.slice(scope.pathname.length);
  if (!HASHED.test(name)) return;
  event.respondWith(caches.match(url.origin + url.pathname).then((kept) => kept || fetch(request)));
});

// ---- notifications ----
// A push carries {"title", "body", "scheda"}; the notification keeps what it names.
self.addEventListener('push', (event) => {
  let message = {};
  try { message = event.data ? event.data.json() : {}; } catch (_) { message = { body: event.data ? event.data.text() : '' }; }
  const title = typeof message.title === 'string' && message.title ? message.title : 'Guida';
  const icon = FILES.find((f) => f.startsWith('icon-192.'));
  event.waitUntil(self.registration.showNotification(title, {
    body: typeof message.body === 'string' ? message.body : '',
    icon: icon ? new URL(icon, scope).href : undefined,
    badge: icon ? new URL(icon, scope).href : undefined,
    tag: 'guida-news',
    data: { scheda: typeof message.scheda === 'string' ? message.scheda : '' },
  }));
});

// A tap brings the guide forward (or opens it) and hands it the tap, as a tapped notification
// reaches the app on a phone.
self.addEventListener('notificationclick', (event) => {
  event.notification.close();
  const done = openGuide(event.notification.data || {});
  // A click made by a test through DevTools is not the browser's own event: it cannot extend.
  try { event.waitUntil(done); } catch (_) { /* the promise runs on all the same */ }
});

async function openGuide(data) {
  const open = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
  const guide = open.find((c) => isEntry(new URL(c.url)));
  if (guide) {
    guide.postMessage({ guida: 'notification-click', scheda: data.scheda || '' });
    if ('focus' in guide) await guide.focus().catch(() => {});
    return;
  }
  const url = new URL(entryUrl);
  // The card it names, or "1" for the events list.
  url.searchParams.set('notification', data.scheda || '1');
  await self.clients.openWindow(url.href);
}
