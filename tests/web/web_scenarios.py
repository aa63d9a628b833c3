#!/usr/bin/python3
# Scenario tests of the browser build: guida-server on loopback serves build/web and the demo
# content; Debian's headless Chromium opens the page and the tests drive it through
# guida.run(line) over the DevTools protocol. Every check names what it saw.
import asyncio, json, os, re, shutil, signal, subprocess, sys, tempfile, time

import base64, struct, urllib.parse, zlib

import websockets

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVER = os.path.join(ROOT, "build/release/server/guida-server")
WEB = os.path.join(ROOT, "build/web")
CHROMIUM = os.environ.get("GUIDA_CHROMIUM", "/usr/bin/chromium")
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def start_server(*faults):
    args = [SERVER, "--content", os.path.join(ROOT, "content/demo"), "--web", WEB, "--port", "0", "--quiet"]
    for f in faults:
        args += ["--fault", f]
    p = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
    line = p.stdout.readline()
    m = re.search(r"listening on (http\S+)", line)
    if not m:
        p.kill()
        raise SystemExit("guida-server did not start: " + line)
    return p, m.group(1)


def stop(p):
    p.send_signal(signal.SIGTERM)
    try:
        p.wait(10)
    except subprocess.TimeoutExpired:
        p.kill()


def start_chromium(profile):
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
             # Only loopback: an outside address the page opens (a new tab) resolves to nothing.
             "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
             "--remote-debugging-port=0", "--window-size=540,960", "about:blank"]
    if os.geteuid() == 0:
        flags.insert(0, "--no-sandbox")
    p = subprocess.Popen([CHROMIUM] + flags, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    port_file = os.path.join(profile, "DevToolsActivePort")
    for _ in range(300):
        if os.path.exists(port_file) and open(port_file).read().count("\n") >= 1:
            port, path = open(port_file).read().split("\n")[:2]
            return p, "ws://127.0.0.1:%s%s" % (port, path)
        time.sleep(0.05)
    p.kill()
    raise SystemExit("chromium did not start")


class DevTools:
    def __init__(self, ws):
        self.ws, self.next, self.session, self.console, self.on_event = ws, 0, None, [], None

    async def call(self, method, params=None, session=True, timeout=120):
        self.next += 1
        msg = {"id": self.next, "method": method, "params": params or {}}
        if session and self.session:
            msg["sessionId"] = self.session
        await self.ws.send(json.dumps(msg))
        deadline = time.time() + timeout
        while True:
            reply = json.loads(await asyncio.wait_for(self.ws.recv(), max(0.1, deadline - time.time())))
            if self.on_event and "method" in reply:
                self.on_event(reply)
            if reply.get("method") in ("Runtime.consoleAPICalled", "Runtime.exceptionThrown"):
                p = reply["params"]
                text = " ".join(str(a.get("value", a.get("description", ""))) for a in p.get("args", [])) or \
                    json.dumps(p.get("exceptionDetails", {}))[:2000]
                self.console.append(text)
                if os.environ.get("GUIDA_WEB_VERBOSE"):
                    print("page: " + text[:int(os.environ.get("GUIDA_WEB_VERBOSE_CHARS", "300"))], flush=True)
            if reply.get("id") == self.next:
                if "error" in reply:
                    raise RuntimeError(method + ": " + json.dumps(reply["error"]))
                return reply.get("result", {})

    async def new_page(self, own_context=True):
        """A blank page (in a browser context of its own: fresh storage) this session then drives."""
        self.session = None
        context = (await self.call("Target.createBrowserContext", {}))["browserContextId"] if own_context else None
        params = {"url": "about:blank"}
        if context:
            params["browserContextId"] = context
        target = (await self.call("Target.createTarget", params))["targetId"]
        self.session = (await self.call("Target.attachToTarget", {"targetId": target, "flatten": True}))["sessionId"]
        await self.call("Page.enable")
        await self.call("Runtime.enable")
        await self.call("Emulation.setDeviceMetricsOverride", {"width": 540, "height": 960, "deviceScaleFactor": 1, "mobile": False})
        return context, target

    async def evaluate(self, expression, timeout=120):
        r = await self.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True, "returnByValue": True},
                            timeout=timeout)
        if "exceptionDetails" in r:
            raise RuntimeError(expression + ": " + json.dumps(r["exceptionDetails"])[:400])
        return r["result"].get("value")

    async def run(self, *lines):
        out = []
        for line in lines:
            out += await self.evaluate("guida.run(%s)" % json.dumps(line))
        return out

    async def state(self):
        return [e for e in await self.run("state") if e["event"] == "state"][0]

    async def open(self, url):
        await self.call("Page.navigate", {"url": url})
        for _ in range(600):
            try:
                if await self.evaluate("typeof guida !== 'undefined' && guida.ready.then(() => true)", timeout=60):
                    return
            except RuntimeError:
                pass
            await asyncio.sleep(0.05)
        raise RuntimeError("the page did not start")


# The gaps between the page's animation frames, from the first call to the second.
FRAME_GAPS_START = """(() => { window.frameGaps = []; window.frameGapsEnd = false; let last = 0;
    const tick = (t) => { if (last) frameGaps.push(t - last); last = t; if (!window.frameGapsEnd) requestAnimationFrame(tick); };
    requestAnimationFrame(tick); })()"""
FRAME_GAPS_END = "window.frameGapsEnd = true, frameGaps.length ? frameGaps : [0]"


def until_reached(events):
    return [e for e in events if e["event"] == "until"] and all(e["state"] == "reached" for e in events if e["event"] == "until")


async def scenarios(ws_url, service):
    async with websockets.connect(ws_url, max_size=64 * 1024 * 1024) as ws:
        d = DevTools(ws)
        _, target = await d.new_page(own_context=False)
        page = service + "/?record=1"

        # ---- first start: to the home ----
        started = time.time()
        await d.open(page)
        e = await d.run("ready 60")
        ready = [x for x in e if x["event"] == "ready"]
        check(ready and ready[0]["state"] == "ready", "first start reaches the home (%s, %.1f s)" % (ready and ready[0]["state"], time.time() - started))
        st = await d.state()
        check(st["initContinue"] is True and st["loading"] is False, "home shown, loading screen gone")

        # ---- the accessible mirror holds the home's controls with dump's names ----
        await asyncio.sleep(1.0)
        tree = [x for x in await d.run("dump") if x["event"] == "tree"][0]["root"]
        controls = []
        def walk(n):
            if n.get("active") and n.get("focusable") and n.get("hit") and (n.get("label") or n.get("text")):
                controls.append(n.get("label") or n.get("text"))
            for c in n.get("children", []):
                walk(c)
        walk(tree)
        await d.call("Accessibility.enable")
        ax = await d.call("Accessibility.getFullAXTree")
        names = {(n.get("name") or {}).get("value") for n in ax["nodes"] if (n.get("role") or {}).get("value") in ("button", "textbox")}
        missing = [c for c in controls if c not in names]
        check(controls and not missing, "the accessibility tree holds the home's %d controls by name (missing %r)" % (len(controls), missing[:5]))

        # ---- a category and its list ----
        e = await d.run("tap BtnMangiare", "until screens.voci true 20", "frames 2")
        st = await d.state()
        check(until_reached(e) and st["title"], "a category opens its list (%r)" % st.get("title"))
        before = len((await d.state())["stack"])
        e = await d.run("tap Voce#0", "frames 2", "until loading false 20")
        st = await d.state()
        check(len(st["stack"]) == before + 1 or st["screens"]["scheda"], "an entry of the list opens what it leads to (stack %d -> %d, card %s)"
              % (before, len(st["stack"]), st["screens"]["scheda"]))
        if st["screens"]["scheda"]:
            await d.run("tap BtnCloseScheda", "frames 2")
        await d.run("tap BtnBackToHome", "frames 2")

        # ---- a card: gallery paging, contact lines, the map ----
        e = await d.run("tap BtnSport", "until loading false 20", "until screens.scheda true 10")
        card = (await d.state())["scheda"] or {}
        check(until_reached(e) and card.get("title"), "a card opens (%r)" % card.get("title"))
        check(card.get("lines", [])[:2] == [True, True], "its contact lines: %r" % card.get("lines"))
        st = await d.state()
        pages = (st["scrollers"].get("GalleryScheda") or {}).get("totalPages", 0)
        e = await d.run("key RIGHT", "frames 30")
        now = ((await d.state())["scrollers"].get("GalleryScheda") or {}).get("nowindex")
        check(pages < 2 or now == 1, "the card's gallery pages (%s of %s)" % (now, pages))
        e = await d.run("tap Info-telefono")
        urls = [x["url"] for x in e if x["event"] == "open_url"]
        check(urls and urls[0].startswith("tel:"), "a telephone line dials: %r" % urls)
        await d.run("tap BtnCloseScheda", "frames 2", "tap BtnShop", "until screens.voci true 10", "frames 2", "tap Voce#1",
                    "until screens.scheda true 10", "until loading false 20")
        e = await d.run("tap BtnMappa", "until screens.mappa true 10")
        errors = [x for x in e if x["event"] == "error"]
        check(until_reached(e) and not errors, "the map opens (%s)" % [x for x in e if x["event"] in ("until", "error")] + " toast %r" % (await d.state())["toast"])
        e = await d.run("tap BtnBackFromMap", "until screens.mappa false 5")
        check(until_reached(e), "back from the map")
        await d.run("tap BtnCloseScheda", "until screens.scheda false 5", "tap BtnBackToHome", "frames 2", "tap BtnSport", "until screens.scheda true 10", "until loading false 20")

        # ---- a refused link's band ----
        e = await d.run("opener fail", "tap Info-telefono", "state")
        check(e[-1]["toast"] == "Impossibile aprire il collegamento", "a link that cannot open shows the band: %r (%r, %r)"
              % (e[-1]["toast"], e[-1]["screens"], [x for x in e if x["event"] not in ("state",)][:4]))
        await d.run("opener ok", "tap pnlAvviso", "tap BtnCloseScheda", "frames 2")

        # ---- a language change ----
        e = await d.run("tap BtnLingue", "tap Flag#1", "until idLingua \"2\" 10")
        check(until_reached(e), "a flag changes the language")
        # German: its dictionary is read a slice a frame (before, one frame of seconds).
        await d.evaluate(FRAME_GAPS_START)
        e = await d.run("tap BtnLingue", "tap Flag#2", "until idLingua \"3\" 10", "seconds 1")
        longest = max(await d.evaluate(FRAME_GAPS_END))
        unread = [x["text"] for x in e if x["event"] == "log" and "hyphenation" in x["text"]]
        check(until_reached(e) and not unread and longest < 2000,
              "German is chosen without a frozen frame (longest %.0f ms) and its dictionary reads %r" % (longest, unread))
        await d.run("tap BtnLingue", "tap Flag#0", "until idLingua \"1\" 10")

        # ---- search typed with real key events ----
        await d.run("tap txtCerca", "frames 2")
        for ch in "ristor":
            await d.call("Input.dispatchKeyEvent", {"type": "keyDown", "key": ch, "text": ch, "code": "Key" + ch.upper(),
                                                    "windowsVirtualKeyCode": ord(ch.upper())})
            await d.call("Input.dispatchKeyEvent", {"type": "keyUp", "key": ch, "code": "Key" + ch.upper(),
                                                    "windowsVirtualKeyCode": ord(ch.upper())})
        await d.run("frames 10")
        search = (await d.state())["search"]
        check(search["query"].lower() == "ristor" and search["results"], "typed keys search: %r, %d results" % (search["query"], len(search["results"])))
        await d.run("key ESCAPE", "frames 2")

        # ---- everything stored has reached the browser's store ----
        for _ in range(200):
            if await d.evaluate("guida.stored()"):
                break
            await asyncio.sleep(0.05)
        stored = await d.evaluate("""(() => { const out = {}; const walk = (p) => { for (const n of FS.readdir(p)) {
            if (n === '.' || n === '..') continue; const f = p + '/' + n; const s = FS.stat(f);
            if (FS.isDir(s.mode)) walk(f); else out[f] = Array.from(FS.readFile(f).slice(0, 0)).length + s.size; } };
            walk('/data/guida'); return out; })()""")
        check(any(k.endswith(".json") for k in stored), "documents stored in the data folder (%d files)" % len(stored))
        check(not any(k.endswith(".tmp") for k in stored), "no temporary file left")
        docs = await d.evaluate("""(() => { const out = {}; const walk = (p) => { for (const n of FS.readdir(p)) {
            if (n === '.' || n === '..') continue; const f = p + '/' + n; const s = FS.stat(f);
            if (FS.isDir(s.mode)) walk(f); else if (f.endsWith('.json')) out[f] = FS.readFile(f, {encoding: 'utf8'}); } };
            walk('/data/guida'); return out; })()""")
        return d, docs


async def offline(ws_url, service, docs_before):
    async with websockets.connect(ws_url, max_size=64 * 1024 * 1024) as ws:
        d = DevTools(ws)
        _, target = await d.new_page(own_context=False)
        # The stored folder is read in one transaction; where that read fails, the page reads it
        # entry by entry as IDBFS does, and the start is the same.
        for how, broken in (("in one read", None),
                            ("entry by entry, the one read refused",
                             "IDBObjectStore.prototype.getAll = function () { throw new DOMException('refused', 'UnknownError'); };")):
            script = broken and (await d.call("Page.addScriptToEvaluateOnNewDocument", {"source": broken}))["identifier"]
            d.console.clear()
            started = time.time()
            await d.open(service + "/?record=1")
            loaded = time.time() - started
            e = await d.run("ready 60")
            # The page's own clock: from the start of its navigation to the home.
            took = await d.evaluate("performance.now() / 1000")
            ready = [x for x in e if x["event"] == "ready"]
            st = await d.state()
            # A generous bound (a hang fails); bench/web_startup.py measures it against its 5 s goal.
            check(ready and ready[0]["state"] == "ready" and took < 20, "offline reload reaches the home from stored copies %s (%.1f s: page %.1f s, guide %.1f s)"
                  % (how, took, loaded, ready[0]["seconds"] if ready else -1))
            check(st["offlineBand"] is True, "the offline band is shown")
            if os.environ.get("GUIDA_WEB_VERBOSE"):
                print("startup: %r" % st["startup"])
            docs = await d.evaluate("""(() => { const out = {}; const walk = (p) => { for (const n of FS.readdir(p)) {
                if (n === '.' || n === '..') continue; const f = p + '/' + n; const s = FS.stat(f);
                if (FS.isDir(s.mode)) walk(f); else if (f.endsWith('.json')) out[f] = FS.readFile(f, {encoding: 'utf8'}); } };
                walk('/data/guida'); return out; })()""")
            same = [k for k in docs_before if docs.get(k) == docs_before[k]]
            check(len(same) == len(docs_before) and docs_before, "every stored document is byte-identical, read %s (%d of %d)"
                  % (how, len(same), len(docs_before)))
            if broken:
                said = [t for t in d.console if "entry by entry" in t]
                check(said, "the failed one read is logged: %r" % said[:1])
                await d.call("Page.removeScriptToEvaluateOnNewDocument", {"identifier": script})


READ_STORE = """new Promise((resolve, reject) => {
  const open = indexedDB.open('/data');
  open.onerror = () => reject(String(open.error));
  open.onsuccess = () => {
    const db = open.result;
    if (!db.objectStoreNames.contains('FILE_DATA')) { resolve({}); return; }
    const out = {};
    const cursor = db.transaction(['FILE_DATA'], 'readonly').objectStore('FILE_DATA').openCursor();
    cursor.onsuccess = (e) => {
      const c = e.target.result;
      if (!c) { resolve(out); return; }
      const v = c.value;
      if (v.contents) {
        const b = new Uint8Array(v.contents);
        const tail = Array.from(b.slice(Math.max(0, b.length - 12)));
        let json = null;
        if (c.key.endsWith('.json')) { try { JSON.parse(new TextDecoder().decode(b)); json = true; } catch (_) { json = false; } }
        out[c.key] = { size: b.length, head: Array.from(b.slice(0, 4)), tail, json };
      }
      c.continue();
    };
  };
})"""


def whole(name, f):
    if f["json"] is not None:
        return f["json"]
    low = name.lower()
    if low.endswith(".png") or f["head"][:4] == [0x89, 0x50, 0x4E, 0x47]:
        return f["tail"][-8:-4] == [0x49, 0x45, 0x4E, 0x44]  # IEND
    if low.endswith(".jpg") or low.endswith(".jpeg") or f["head"][:2] == [0xFF, 0xD8]:
        return f["tail"][-2:] == [0xFF, 0xD9]
    return True


async def closed_tab(ws_url, service):
    async with websockets.connect(ws_url, max_size=64 * 1024 * 1024) as ws:
        d = DevTools(ws)
        context, target = await d.new_page()
        await d.open(service + "/?record=1")
        # Pictures come slowly, so the tab closes while the first start is still storing them:
        # once the documents have reached the store.
        for _ in range(400):
            if await d.evaluate("""(() => { try { return guida.stored() && FS.readdir('/data/guida/2').some((n) => n.endsWith('.json')); }
                                   catch (_) { return false; } })()"""):
                break
            await asyncio.sleep(0.025)
        await d.call("Target.closeTarget", {"targetId": target}, session=False)
        d.session = None
        target = (await d.call("Target.createTarget", {"url": service + "/APP/Disclaimer/Policy.php?id=2",
                                                       "browserContextId": context}))["targetId"]
        d.session = (await d.call("Target.attachToTarget", {"targetId": target, "flatten": True}))["sessionId"]
        await d.call("Page.enable")
        for _ in range(100):
            if await d.evaluate("location.origin === %s && document.readyState === 'complete'" % json.dumps(service)):
                break
            await asyncio.sleep(0.05)
        files = await d.evaluate(READ_STORE)
        broken = [k for k, f in files.items() if k.endswith(".tmp") or not whole(k, f)]
        pictures = [k for k in files if not k.endswith(".json") and "|" in k]
        check(files and not broken, "a tab closed during a first start leaves only whole files (%d stored, %d pictures, broken: %r)"
              % (len(files), len(pictures), broken[:5]))
        await d.call("Target.disposeBrowserContext", {"browserContextId": context}, session=False)


async def speech(ws_url, service):
    async with websockets.connect(ws_url, max_size=64 * 1024 * 1024) as ws:
        d = DevTools(ws)
        context, target = await d.new_page()
        # The service named in the address too, as a municipality's page may: the page hands it
        # on percent-encoded.
        await d.open(service + "/?record=1&screenreader=1&service=" + urllib.parse.quote(service, safe=""))
        e = await d.run("ready 60", "frames 5")
        ready = [x for x in e if x["event"] == "ready"]
        check(ready and ready[0]["state"] == "ready" and not (await d.state())["noConnection"],
              "a service named in the address is reached (%r)" % (ready[0]["state"] if ready else None))
        said = [x for x in await d.run("key TAB", "frames 2") if x["event"] == "speech"]
        check(said and said[0]["text"] and said[0]["language"], "the screen reader speaks the focused control: %r" % said[:1])

        await d.call("Target.disposeBrowserContext", {"browserContextId": context}, session=False)


async def page_services(ws_url, service, foreign):
    """The page acting for the guide (no ?record=1): the web page panel, its messages, links the
    popup blocker stops, a pinch on the map with two fingers, and the canvas at a pixel ratio of 2."""
    async with websockets.connect(ws_url, max_size=64 * 1024 * 1024) as ws:
        d = DevTools(ws)
        context, target = await d.new_page()
        await d.open(service + "/")
        await d.run("ready 60", "frames 5")

        # ---- a link the popup blocker stops is the app's failure; one after a tap opens ----
        before = len(await d.call("Target.getTargets", session=False))
        e = await d.run("tap Link-0", "frames 2", "state")
        check(e[-1]["toast"] == "Impossibile aprire il collegamento", "a link the popup blocker stops shows the band: %r" % e[-1]["toast"])
        await d.run("tap pnlAvviso", "frames 2")
        r = await d.call("Runtime.evaluate", {"expression": "guida.run('tap Link-0').then(() => guida.run('state'))", "awaitPromise": True,
                                              "returnByValue": True, "userGesture": True})
        st = [x for x in r["result"]["value"] if x["event"] == "state"][0]
        targets = [t for t in (await d.call("Target.getTargets", session=False))["targetInfos"] if t["type"] == "page"]
        check(st["toast"] is None and len(targets) > before,
              "the same link after a tap opens a window and no band (%r, %d pages)" % (st["toast"], len(targets)))
        for t in targets:
            if t["targetId"] != target and t.get("browserContextId") == context:
                await d.call("Target.closeTarget", {"targetId": t["targetId"]}, session=False)

        # ---- the web page panel over the guide ----
        e = await d.run("tap Link-3", "until screens.webview true 10", "frames 2")
        url = service + "/pages/eventi.html"
        panel = await d.evaluate("""(() => { const p = document.getElementById('webpanel'), r = p.getBoundingClientRect();
            const a = document.getElementById('webopen');
            return { display: getComputedStyle(p).display, covers: r.left <= 0 && r.top <= 0 && r.right >= innerWidth && r.bottom >= innerHeight,
                     src: document.getElementById('webframe').src, open: a.textContent, href: a.href, target: a.target }; })()""")
        check(panel["display"] == "flex" and panel["covers"] and panel["src"] == url,
              "the service's page opens in the panel over the guide: %r" % panel)
        check(panel["open"] == "Apri nel browser" and panel["href"] == url and panel["target"] == "_blank",
              "the panel offers \"Apri nel browser\" for the same address: %r" % panel)

        async def post_from_frame(page_url, message):
            await d.evaluate("""new Promise((resolve) => { const f = document.getElementById('webframe');
                f.onload = () => resolve(true); f.src = %s; })""" % json.dumps(page_url), timeout=30)
            tree = await d.call("Page.getFrameTree")
            child = tree["frameTree"]["childFrames"][0]["frame"]
            world = await d.call("Page.createIsolatedWorld", {"frameId": child["id"], "worldName": "guida-test"})
            await d.call("Runtime.evaluate", {"expression": "parent.postMessage(%s, '*')" % json.dumps(message),
                                              "contextId": world["executionContextId"]})
            await d.run("frames 10")
            return child["url"], await d.evaluate("guida.events.filter((e) => e.event === 'open_url').map((e) => e.url)")

        shown, opened = await post_from_frame(foreign + "/APP/Disclaimer/Policy.php?id=2", "https://www.castelvento.example/?da=altro")
        check(shown.startswith(foreign) and "https://www.castelvento.example/?da=altro" not in opened,
              "a message from a page of another origin is ignored (%s)" % shown)
        shown, opened = await post_from_frame(service + "/pages/eventi.html", "https://www.castelvento.example/?da=servizio")
        check(shown.startswith(service) and "https://www.castelvento.example/?da=servizio" in opened,
              "a message from the service's own page is taken (%s)" % shown)
        await d.evaluate("document.getElementById('webclose').click()")
        await d.run("tap BtnCloseWebView", "until screens.webview false 5")

        # ---- two fingers apart on the map zoom it in ----
        await d.run("tap BtnShop", "until screens.voci true 10", "frames 2", "tap Voce#1", "until screens.scheda true 10",
                    "until loading false 20", "tap BtnMappa", "until screens.mappa true 10", "frames 10")
        zoom = (await d.state())["zoom"]
        def fingers(spread):
            return [{"x": 270 - spread, "y": 480, "id": 1}, {"x": 270 + spread, "y": 480, "id": 2}]
        await d.call("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": fingers(40)})
        for k in range(1, 21):
            await d.call("Input.dispatchTouchEvent", {"type": "touchMove", "touchPoints": fingers(40 + k * 8)})
            await asyncio.sleep(0.02)
        await d.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
        await d.run("frames 10")
        after = (await d.state())["zoom"]
        check(zoom and after and after["scale"] > zoom["scale"] * 1.2, "a pinch on the map zooms it in (scale %s -> %s)"
              % (zoom and zoom["scale"], after and after["scale"]))
        await d.call("Target.disposeBrowserContext", {"browserContextId": context}, session=False)

        # ---- a pixel ratio of 2: the canvas has a pixel for each of the screen's ----
        context, target = await d.new_page()
        await d.call("Emulation.setDeviceMetricsOverride", {"width": 540, "height": 960, "deviceScaleFactor": 2, "mobile": True})
        await d.open(service + "/?record=1")
        await d.run("ready 60", "frames 5")
        size = await d.evaluate("(() => { const c = document.getElementById('canvas'), r = c.getBoundingClientRect(); "
                                "return [c.width, c.height, r.width, r.height, devicePixelRatio]; })()")
        check(size[:2] == [1080, 1920] and size[2:4] == [540, 960], "at a pixel ratio of 2 the canvas is drawn at 1080x1920: %r" % size)
        shot = base64.b64decode((await d.call("Page.captureScreenshot", {"format": "png"}))["data"])
        sharp = edge_sharpness(shot)
        check(sharp > 0.3, "its text is drawn at that resolution, not enlarged (sharpness %.2f)" % sharp)
        await d.call("Target.disposeBrowserContext", {"browserContextId": context}, session=False)


def edge_sharpness(png):
    """Of the places where brightness changes a lot between neighbours two apart, the share
    where it changes within one pixel, times how evenly those steps fall on odd and even
    pixels: a picture drawn at its size keeps edges a pixel wide anywhere; one enlarged twice
    spreads each over two pixels (smoothed) or steps only between pixel pairs (blocky). Drawn
    at size about 0.6; enlarged 0.06 smoothed, 0 blocky."""
    w, h, rows = png_pixels(png)
    wide = 0
    steep = [0, 0]
    for row in rows[::4]:
        g = [row[3 * x] + row[3 * x + 1] + row[3 * x + 2] for x in range(w)]
        for x in range(1, w - 1):
            if abs(g[x + 1] - g[x - 1]) > 300:
                wide += 1
                if abs(g[x + 1] - g[x]) > 0.8 * abs(g[x + 1] - g[x - 1]):
                    steep[x % 2] += 1
                elif abs(g[x] - g[x - 1]) > 0.8 * abs(g[x + 1] - g[x - 1]):
                    steep[(x - 1) % 2] += 1
    if not wide or not max(steep):
        return 0.0
    return sum(steep) / wide * min(steep) / max(steep)


ANDROID_UA = "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36"
CHRISTMAS_EVE = "now=2026-12-24T19%3A55"


async def shared_cards(ws_url, service):
    """A card's link in the address, the clock through the address, directions by phone, sharing."""
    async with websockets.connect(ws_url, max_size=64 * 1024 * 1024) as ws:
        d = DevTools(ws)

        async def card_opened(folder):
            e = await d.run("until scheda.folder %s 30" % json.dumps(folder), "until scheda.ready true 10")
            return until_reached(e)

        # ---- #scheda= opens the card at the start, now= fixes the clock ----
        context, _ = await d.new_page()
        await d.open(service + "/?record=1&" + CHRISTMAS_EVE + "#scheda=shop/negozi/libreria-il-segnalibro")
        await d.run("ready 60")
        opened = await card_opened("shop/negozi/libreria-il-segnalibro")
        card = (await d.state())["scheda"] or {}
        check(opened and card.get("folder") == "shop/negozi/libreria-il-segnalibro", "#scheda= in the address opens that card (%r)" % card.get("folder"))
        check((card.get("hours") or "").startswith("Aperto ora"), "at 19:55 on Christmas Eve the bookshop is open: %r" % card.get("hours"))
        # A link opened in the same tab changes only the fragment.
        await d.run("tap BtnCloseScheda", "frames 2")
        await d.evaluate("location.hash = '#scheda=eventi/presepe-vivente'")
        opened = await card_opened("eventi/presepe-vivente")
        check(opened, "a new fragment opens its card in the running guide")
        await d.run("tap BtnCloseScheda", "frames 2")
        await d.evaluate("location.hash = '#scheda=eventi/non-esiste'")
        e = await d.run("frames 20", "state")
        check(e[-1]["screens"]["scheda"] is False and e[-1]["screens"]["voci"] is False, "a link to a card that is gone leaves the home as it is")
        # The events at that time: the nativity on the 26th is later this week, not today.
        rows = [r.get("heading") or r.get("entry") for r in (await d.run("tap BtnEventi", "until screens.voci true 10", "frames 2", "state"))[-1]["rows"]]
        check("Questa settimana" in rows and rows.index("Questa settimana") < rows.index("Presepe vivente"),
              "the address's clock groups the events: %r" % rows)
        # On the desktop "Indicazioni" opens the map service's directions.
        await d.run("tap BtnBackToHome", "frames 2", "open-link #scheda=shop/negozi/ferramenta-rossi")
        await card_opened("shop/negozi/ferramenta-rossi")
        urls = [x["url"] for x in await d.run("tap BtnIndicazioni") if x["event"] == "open_url"]
        check(len(urls) == 1 and urls[0].startswith("https://www.google.com/maps/dir/?api=1&destination="), "a desktop browser's directions: %r" % urls)
        await d.call("Target.disposeBrowserContext", {"browserContextId": context}, session=False)

        # ---- on an Android phone geo:, which the phone hands to its maps app ----
        context, _ = await d.new_page()
        await d.call("Emulation.setUserAgentOverride", {"userAgent": ANDROID_UA})
        await d.open(service + "/?record=1#scheda=shop/negozi/ferramenta-rossi")
        await d.run("ready 60")
        await card_opened("shop/negozi/ferramenta-rossi")
        urls = [x["url"] for x in await d.run("tap BtnIndicazioni") if x["event"] == "open_url"]
        check(len(urls) == 1 and urls[0].startswith("geo:"), "an Android phone's directions: %r" % urls)
        await d.call("Target.disposeBrowserContext", {"browserContextId": context}, session=False)

        # ---- the page acting: the share sheet where the browser has one ----
        link = service + "/#scheda=shop/negozi/ferramenta-rossi"
        context, _ = await d.new_page()
        await d.call("Page.addScriptToEvaluateOnNewDocument", {"source":
            "navigator.share = (data) => { window.guidaShared = data; return Promise.resolve(); };"})
        await d.open(service + "/#scheda=shop/negozi/ferramenta-rossi")
        await d.run("ready 60")
        await card_opened("shop/negozi/ferramenta-rossi")
        e = await d.run("tap BtnCondividi", "frames 5")
        shared = [x for x in e if x["event"] == "share"]
        await asyncio.sleep(0.2)
        got = await d.evaluate("window.guidaShared || null")
        check(shared and got and got.get("url") == link and got.get("title") == shared[0]["title"],
              "Condividi opens the share sheet with the card's link and title: %r" % got)
        check((await d.state())["toast"] != "Link copiato", "no band over the share sheet")
        await d.call("Target.disposeBrowserContext", {"browserContextId": context}, session=False)

        # ---- without one, the link is copied and the band says so once the browser has ----
        context, _ = await d.new_page()
        await d.call("Browser.grantPermissions", {"permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"],
                                                  "origin": service, "browserContextId": context}, session=False)
        await d.call("Emulation.setFocusEmulationEnabled", {"enabled": True})
        await d.call("Page.addScriptToEvaluateOnNewDocument", {"source": "delete Navigator.prototype.share; delete navigator.share;"})
        await d.open(service + "/#scheda=shop/negozi/ferramenta-rossi")
        await d.run("ready 60")
        await card_opened("shop/negozi/ferramenta-rossi")
        e = await d.run("tap BtnCondividi", "until toast \"Link copiato\" 10")
        pasted = await d.evaluate("navigator.clipboard.readText().catch((e) => 'unread: ' + e)")
        check(until_reached(e) and pasted == link, "Condividi copies the link (%r) and says \"Link copiato\"" % pasted)
        await d.evaluate("""(() => { navigator.clipboard.writeText = () => Promise.reject(new DOMException('no', 'NotAllowedError'));
            document.execCommand = () => false; })()""")
        e = await d.run("tap pnlAvviso", "tap BtnCondividi", "until toast \"Impossibile copiare il link\" 10")
        check(until_reached(e), "a copy the browser refuses says so on the band")
        await d.call("Target.disposeBrowserContext", {"browserContextId": context}, session=False)


def png_pixels(data):
    """(width, height, rows of RGB bytes) of an 8-bit RGB or RGBA PNG without interlace."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, w, h, kind = 8, b"", 0, 0, 0
    while at < len(data):
        n, tag = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        if tag == b"IHDR":
            w, h, depth, kind = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and kind in (2, 6) and body[12] == 0
        elif tag == b"IDAT":
            idat += body
        at += 12 + n
    bpp = 3 if kind == 2 else 4
    raw, stride, rows, prev = zlib.decompress(idat), w * bpp, [], bytearray(w * bpp)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line[j] for j in range(stride) if j % bpp < 3))
        prev = line
    return w, h, rows


def mean_difference(a, b):
    wa, ha, ra = png_pixels(a)
    wb, hb, rb = png_pixels(b)
    if (wa, ha) != (wb, hb):
        return 255.0
    total = sum(sum(abs(x - y) for x, y in zip(p, q)) for p, q in zip(ra, rb))
    return total / (wa * ha * 3)


# The demo tour's pictures from the desktop player and from the browser at 540x960, side by side.
SHOT_LIMIT = 12.0  # mean difference of a channel, of 255


async def screenshots(ws_url, service, desktop_dir, out_dir):
    async with websockets.connect(ws_url, max_size=64 * 1024 * 1024) as ws:
        d = DevTools(ws)
        context, target = await d.new_page()
        await d.open(service + "/?record=1")
        for line in open(os.path.join(ROOT, "scripts/demo-tour.txt")):
            line = line.strip()
            if not line or line.startswith("#") or line == "quit":
                continue
            if line.startswith("screenshot "):
                name = line.split()[1]
                await d.run("frames 2")
                shot = base64.b64decode((await d.call("Page.captureScreenshot", {"format": "png"}))["data"])
                with open(os.path.join(out_dir, name), "wb") as f:
                    f.write(shot)
                diff = mean_difference(shot, open(os.path.join(desktop_dir, name), "rb").read())
                check(diff <= SHOT_LIMIT, "%s in the browser looks as on the desktop (mean difference %.1f)" % (name, diff))
            else:
                await d.run(line)
        await d.call("Target.disposeBrowserContext", {"browserContextId": context}, session=False)


async def refused_store(ws_url, service):
    async with websockets.connect(ws_url, max_size=64 * 1024 * 1024) as ws:
        d = DevTools(ws)
        context, target = await d.new_page()
        await d.open(service + "/?record=1")
        await d.run("ready 60", "frames 5")
        # ---- the browser's store refuses a batch: the next writes fail as on a full disk ----
        await d.evaluate("""(() => { window.realPut = IDBObjectStore.prototype.put;
            IDBObjectStore.prototype.put = function () { throw new DOMException('quota', 'QuotaExceededError'); }; })()""")
        await d.run("tap BtnTextSize", "frames 3")
        for _ in range(100):
            if await d.evaluate("guida.stored()"):
                break
            await asyncio.sleep(0.05)
        e = await d.run("tap BtnTextSize", "frames 3")
        full = [x["text"] for x in e if x["event"] == "log" and "SPAZIO ESAURITO" in x["text"]]
        failed = [x["text"] for x in e if x["event"] == "log" and x["level"] == "error"]
        refused = await d.evaluate("GuidaStore.refused")
        check(refused and (full or failed), "after a refused batch (%s) a write takes the disk-full path: %r"
              % (refused, (full or failed or [x for x in e if x["event"] != "log"])[:3]))
        await d.evaluate("IDBObjectStore.prototype.put = window.realPut")
        await d.call("Target.disposeBrowserContext", {"browserContextId": context}, session=False)


def main():
    if not os.path.exists(os.path.join(WEB, "guida.wasm")):
        raise SystemExit("no browser build in build/web")
    profile = tempfile.mkdtemp(prefix="guida-chromium-")
    server, service = start_server()
    chromium, ws_url = start_chromium(profile)
    try:
        _, docs = asyncio.run(asyncio.wait_for(scenarios(ws_url, service), 240))
        asyncio.run(asyncio.wait_for(speech(ws_url, service), 120))
        asyncio.run(asyncio.wait_for(refused_store(ws_url, service), 120))
        asyncio.run(asyncio.wait_for(shared_cards(ws_url, service), 240))
        shots = os.environ.get("GUIDA_WEB_SHOTS") or tempfile.mkdtemp(prefix="guida-web-shots-")
        os.makedirs(shots, exist_ok=True)
        desktop = tempfile.mkdtemp(prefix="guida-desktop-shots-")
        subprocess.run([os.path.join(ROOT, "build/release/player/guida"), "--headless", "--service", service, "--probe",
                        service + "/probe", "--data", os.path.join(desktop, "data"), "--shots", desktop, "--script",
                        os.path.join(ROOT, "scripts/demo-tour.txt")], stdout=subprocess.DEVNULL, check=True, timeout=120)
        asyncio.run(asyncio.wait_for(screenshots(ws_url, service, desktop, shots), 180))
        foreign_server, foreign = start_server()
        try:
            asyncio.run(asyncio.wait_for(page_services(ws_url, service, foreign), 180))
        finally:
            stop(foreign_server)
        stop(server)
        # The content service goes silent; the page and the app's files are still served. The
        # same port, so the page's origin (and its stored data) is the same.
        port = service.rsplit(":", 1)[1]
        args = [SERVER, "--content", os.path.join(ROOT, "content/demo"), "--web", WEB, "--port", port, "--quiet",
                "--fault", "path=/APP/manager.php,silence", "--fault", "path=/APP/DATA/*,silence"]
        server = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
        server.stdout.readline()
        asyncio.run(asyncio.wait_for(offline(ws_url, service, docs), 120))
        stop(server)
        server, slow = start_server("path=/APP/DATA/*,delay_ms=400")
        asyncio.run(asyncio.wait_for(closed_tab(ws_url, slow), 120))
        # As an app on a phone, against servers of its own.
        import phone_scenarios
        phone_scenarios.run(sys.modules[__name__], ws_url)
    finally:
        stop(server)
        chromium.kill()
        chromium.wait()
        shutil.rmtree(profile, ignore_errors=True)
    print("%d failure(s)" % len(failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
