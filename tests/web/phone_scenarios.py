# The browser build as an app on a phone: DevTools' mobile emulation (360 x 640 at pixel ratio 3,
# touch) in headless Chromium, guida-server on loopback with a state folder of its own. Run by
# web_scenarios.py with its browser and its checks (run(w, ws_url)).
#
# The browser's own push service cannot be reached from here, so the page's pushManager is a
# stand-in the test puts in before the page's scripts; the push message and the tap on the
# notification are handed to the service worker through DevTools.
import asyncio, base64, glob, json, os, re, shutil, subprocess, tempfile, time, urllib.request

import websockets

W, H, DPR = 360, 640, 3
TEAL = (0x1F, 0x5F, 0x6B)

# Before every document: pushManager.subscribe answers with a subscription of a real P-256 key,
# and keeps what it was asked.
STAND_IN = """(() => {
  const key = %s, auth = %s;
  window.guidaTestPush = { asked: null };
  const made = { endpoint: 'https://push.invalid/send/guida-test', expirationTime: null, keys: { p256dh: key, auth } };
  const subscription = (options) => ({ endpoint: made.endpoint, options: { applicationServerKey: options.applicationServerKey.buffer || options.applicationServerKey },
    toJSON: () => made, unsubscribe: async () => true });
  PushManager.prototype.getSubscription = async function () { return null; };
  const persist = navigator.storage.persist.bind(navigator.storage);
  window.guidaTestPersist = 0;
  navigator.storage.persist = () => { window.guidaTestPersist++; return persist(); };
  PushManager.prototype.subscribe = async function (options) {
    const bytes = new Uint8Array(options.applicationServerKey);
    window.guidaTestPush.asked = btoa(String.fromCharCode(...bytes)).replace(/\\+/g, '-').replace(/\\//g, '_').replace(/=+$/, '');
    return subscription(options);
  };
})()"""


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def browser_key():
    """An uncompressed P-256 public point, as a browser's subscription gives it."""
    pem = subprocess.run(["openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout"], capture_output=True, check=True).stdout
    der = subprocess.run(["openssl", "ec", "-pubout", "-outform", "DER"], input=pem, capture_output=True, check=True).stdout
    return b64url(der[-65:])


def start_server(w, port, web, state):
    args = [w.SERVER, "--content", os.path.join(w.ROOT, "content/demo"), "--web", web, "--port", str(port), "--quiet", "--state", state]
    p = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
    line = p.stdout.readline()
    if "listening on" not in line:
        p.kill()
        raise SystemExit("guida-server did not start: " + line)
    return p, line.split("listening on ")[1].split()[0]


def new_build(w, into):
    """A copy of build/web that differs in its code: every hashed name, the entry page and the
    service worker change, as after a release."""
    web = w.WEB
    os.makedirs(into)
    for name in ("guida.js", "guida.wasm", "guida.data", "guida-page.js", "web-settings.cmake"):
        shutil.copy(os.path.join(web, name), os.path.join(into, name))
    shutil.copytree(os.path.join(web, "icons"), os.path.join(into, "icons"))
    with open(os.path.join(into, "guida.js"), "a") as f:
        f.write("\n// the next release\n")
    subprocess.run(["cmake", "-DDIR=" + into, "-DSOURCE=" + os.path.join(w.ROOT, "web"), "-P", os.path.join(w.ROOT, "web/HashNames.cmake")],
                   check=True, stdout=subprocess.DEVNULL)
    return into


def sw_files(folder):
    text = open(os.path.join(folder, "sw.js")).read()
    return json.loads(text.split("const FILES = ", 1)[1].split(";", 1)[0]), text.split("const BUILD = '", 1)[1].split("'", 1)[0]


async def phone(d):
    await d.call("Emulation.setDeviceMetricsOverride", {"width": W, "height": H, "deviceScaleFactor": DPR, "mobile": True,
                                                        "screenOrientation": {"type": "portraitPrimary", "angle": 0}})
    await d.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})


async def touch(d, x, y, hold=0.0):
    point = [{"x": x, "y": y, "id": 1, "radiusX": 4, "radiusY": 4, "force": 1}]
    await d.call("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point})
    if hold:
        await asyncio.sleep(hold)
    await d.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})


def find(node, name):
    if node.get("name") == name and node.get("active"):
        return node
    for c in node.get("children", []):
        found = find(c, name)
        if found:
            return found
    return None


async def control(d, name):
    """The screen rectangle [x, y, w, h] of an active control, in canvas pixels from the top left."""
    tree = [x for x in await d.run("dump") if x["event"] == "tree"][0]["root"]
    n = find(tree, name)
    return n and n.get("hit"), tree


async def to_home(d):
    """Back to the home as a phone's back gesture would go: one back a step, until nothing is over it."""
    for _ in range(8):
        st = await d.state()
        if not any(st["screens"].values()) and not st["loading"]:
            return True
        await d.run("key BACK", "frames 5", "until loading false 10")
    return False


async def until(d, expression, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            if await d.evaluate(expression, timeout=30):
                return True
        except RuntimeError:
            pass
        await asyncio.sleep(0.1)
    return False


async def caches_now(d):
    return await d.evaluate("""(async () => { const out = {}; for (const name of await caches.keys()) {
        const c = await caches.open(name); out[name] = (await c.keys()).map((r) => new URL(r.url).pathname); } return out; })()""")


async def loaded_scripts(d):
    return await d.evaluate("Array.from(document.scripts).map((s) => s.getAttribute('src')).filter((s) => s)")


async def service_worker_session(d):
    targets = (await d.call("Target.getTargets", {}, session=False))["targetInfos"]
    sw = [t for t in targets if t["type"] == "service_worker"]
    if not sw:
        return None
    return (await d.call("Target.attachToTarget", {"targetId": sw[-1]["targetId"], "flatten": True}, session=False))["sessionId"]


async def scenarios(w, d, port, state, key, shots):
    check = w.check
    registrations = {}
    d.on_event = lambda m: m.get("method") == "ServiceWorker.workerRegistrationUpdated" and registrations.update(
        {r["registrationId"]: r for r in m["params"]["registrations"] if not r.get("isDeleted")})
    # The browser's own profile: a context of its own counts as incognito, where nothing installs.
    _, target = await d.new_page(own_context=False)
    await phone(d)
    service = "http://127.0.0.1:%d" % port
    await d.call("Browser.grantPermissions", {"permissions": ["notifications"], "origin": service}, session=False)
    p256dh, auth = browser_key(), b64url(os.urandom(16))
    await d.call("Page.addScriptToEvaluateOnNewDocument", {"source": STAND_IN % (json.dumps(p256dh), json.dumps(auth))})
    page = service + "/?pushkey=" + key

    # ---- first visit: the guide, installable, its build kept by the service worker ----
    await d.open(page)
    e = await d.run("ready 60")
    check([x for x in e if x["event"] == "ready" and x["state"] == "ready"], "a phone's first visit reaches the home")
    manifest = await d.call("Page.getAppManifest")
    check(manifest.get("url", "").endswith(".webmanifest") and not manifest.get("errors"),
          "the manifest is linked and parses (%s, errors %r)" % (manifest.get("url"), manifest.get("errors")))
    installable = await d.call("Page.getInstallabilityErrors")
    check(installable.get("installabilityErrors") == [], "Chromium's installability check finds nothing: %r" % installable)
    m = json.loads(manifest.get("data") or "{}")
    check(m.get("display") == "standalone" and m.get("start_url") == "./" and m.get("scope") == "./" and m.get("lang") == "it"
          and m.get("name") and m.get("short_name") and m.get("theme_color") and m.get("background_color"),
          "the manifest: standalone, start and scope, language, names, colours (%r)" % {k: v for k, v in m.items() if k != "icons"})
    icons = {(i["sizes"], i.get("purpose", "any")): i["src"] for i in m.get("icons", [])}
    for (sizes, purpose), src in sorted(icons.items()):
        data = urllib.request.urlopen(service + "/" + src, timeout=10).read()
        width, height, rows = w.png_pixels(data)
        side = int(sizes.split("x")[0])
        ok = (width, height) == (side, side)
        if purpose == "maskable":
            # Outside the circle a mask always keeps, only the background colour.
            outside = [rows[y][x * 3:x * 3 + 3] for y in range(0, side, 8) for x in range(0, side, 8)
                       if (x - side / 2) ** 2 + (y - side / 2) ** 2 > (0.4 * side) ** 2]
            ok = ok and all(tuple(p) == TEAL for p in outside)
        check(ok, "icon %s (%s) is a %dx%d PNG drawn from the logo" % (sizes, purpose, width, height))
    check(("192x192", "any") in icons and ("512x512", "any") in icons and ("512x512", "maskable") in icons, "icons at 192, 512 and maskable")
    head = await d.evaluate("""Object.fromEntries(['apple-mobile-web-app-capable', 'apple-mobile-web-app-title', 'apple-mobile-web-app-status-bar-style',
        'theme-color'].map((n) => [n, (document.querySelector('meta[name="' + n + '"]') || {}).content])
        .concat([['apple-touch-icon', !!document.querySelector('link[rel=apple-touch-icon]')], ['viewport', document.querySelector('meta[name=viewport]').content]]))""")
    check(all(head.values()) and "user-scalable=no" in head["viewport"] and "viewport-fit=cover" in head["viewport"],
          "iOS meta tags and a viewport that does not zoom: %r" % head)

    files, build = sw_files(w.WEB)
    kept = await until(d, "navigator.serviceWorker.controller !== null", 30)
    kept_files = await caches_now(d)
    names = {n: sorted(p.lstrip("/") for p in paths) for n, paths in kept_files.items()}
    check(kept and list(names) == ["guida-" + build] and sorted(files + [""]) == names["guida-" + build],
          "the service worker controls the page and keeps exactly this build (%s): %r" % (kept, {k: len(v) for k, v in names.items()}))
    check(not any("/APP/" in p for paths in kept_files.values() for p in paths), "nothing of /APP/ (documents, pictures) is kept by the worker")

    # ---- notifications: the permission, the subscription with the server's key, stored by the server ----
    subscribed = await until(d, "guidaPush.subscribed !== null", 30)
    asked = await d.evaluate("guidaTestPush.asked")
    stored = [json.load(open(f)) for f in glob.glob(os.path.join(state, "push", "2", "*.json"))]
    sent = json.loads(await d.evaluate("guidaPush.subscribed") or "{}")
    check(subscribed and asked == key, "the page subscribes with the application server key of guida-server push-key (%s)" % (asked == key))
    check(len(stored) == 1 and json.dumps(stored[0], sort_keys=True).find(sent.get("endpoint", "-")) >= 0
          and p256dh in json.dumps(stored[0]) and auth in json.dumps(stored[0]),
          "PUSH_SUBSCRIBE stored the subscription the page sent: %r" % (stored[:1],))

    await d.call("ServiceWorker.enable")
    # The registrations come as events, read while a reply is awaited: ask until ours has come.
    registration = None
    for _ in range(100):
        registration = next((k for k, r in registrations.items() if r.get("scopeURL", "").startswith(service)), None)
        if registration:
            break
        await until(d, "true", 1)
        await asyncio.sleep(0.1)
    message = {"title": "Sagra del vino", "body": "Sabato in piazza", "scheda": ""}
    if registration:
        await d.call("ServiceWorker.deliverPushMessage", {"origin": service + "/", "registrationId": registration, "data": json.dumps(message)})
    shown = await until(d, "navigator.serviceWorker.ready.then((r) => r.getNotifications()).then((n) => n.length > 0)", 10)
    notes = await d.evaluate("navigator.serviceWorker.ready.then((r) => r.getNotifications()).then((n) => n.map((x) => [x.title, x.body]))")
    check(shown and notes and notes[0] == [message["title"], message["body"]], "a push shows its notification: %r" % (notes,))

    async def tap_notification():
        page_session = d.session
        sw = await service_worker_session(d)
        if sw:
            d.session = sw
            await d.call("Runtime.enable")
            await d.evaluate("""self.registration.getNotifications().then((n) => {
                if (n.length) self.dispatchEvent(new NotificationEvent('notificationclick', { notification: n[n.length - 1] }));
                return n.length; })""")
            d.session = page_session
        return sw

    sw = await tap_notification()
    e = await d.run("until screens.voci true 15", "frames 2")
    st = await d.state()
    check(sw and w.until_reached(e) and st["title"] == "NEWS", "a tapped notification opens the guide at the events list (%r)" % st["title"])

    # A notification that names a card opens that card.
    await d.run("tap BtnBackToHome", "frames 2", "tap BtnSport", "until screens.scheda true 10", "until loading false 10")
    folder = ((await d.state())["scheda"] or {}).get("folder")
    await d.run("tap BtnCloseScheda", "until screens.scheda false 5", "frames 2")
    named = {"title": "Torneo di calcetto", "body": "Iscrizioni aperte", "scheda": folder}
    if registration:
        await d.call("ServiceWorker.deliverPushMessage", {"origin": service + "/", "registrationId": registration, "data": json.dumps(named)})
    await until(d, "navigator.serviceWorker.ready.then((r) => r.getNotifications()).then((n) => n.some((x) => x.title === %s))"
                % json.dumps(named["title"]), 10)
    await tap_notification()
    e = await d.run("until scheda.folder %s 15" % json.dumps(folder), "until loading false 10", "frames 2")
    check(folder and w.until_reached(e), "a tapped notification that names a card opens it (%r)" % folder)
    await d.run("tap BtnCloseScheda", "until screens.scheda false 5", "frames 2")

    # ---- the whole guide offline: the store is asked to stay, the band says the room left ----
    e = await d.run("tap BtnOffline", "until offlineDownload.state done 60")
    band = [x for x in await d.run("state") if x["event"] == "state"][0]["offlineDownload"]
    room = await d.evaluate("navigator.storage.estimate().then((e) => e.quota - e.usage)")
    asked = await d.evaluate("guidaTestPersist")
    check(w.until_reached(e) and asked == 1, "downloading the whole guide asks the browser to keep its store (%r)" % asked)
    said = re.search(r"([0-9.]+(?:,[0-9])?)\xa0(KB|MB|GB) liberi sul dispositivo", band.get("band") or "")
    shown = said and float(said.group(1).replace(".", "").replace(",", ".")) * {"KB": 2 ** 10, "MB": 2 ** 20, "GB": 2 ** 30}[said.group(2)]
    check(said and room > 0 and abs(shown - room) <= 0.1 * room,
          "the band says the room the browser's estimate leaves (%r; estimate %.1f GB)" % (band.get("band"), room / 2 ** 30))
    await d.run("frames 2")

    # ---- cards opened online, to open again offline ----
    opened = []
    for taps in (("tap BtnSport",), ("tap BtnShop", "until screens.voci true 10", "settle 10", "tap Voce#1")):
        await to_home(d)
        await d.run(*taps, "until screens.scheda true 10", "until loading false 10", "frames 2")
        opened.append((((await d.state())["scheda"] or {}).get("title"), taps))
        await to_home(d)
    check(all(t for t, _ in opened) and len(set(t for t, _ in opened)) == 2, "cards opened online: %r" % [t for t, _ in opened])

    # ---- the back gesture walks card -> list -> home, and leaves only from the home ----
    await d.run("tap BtnBackToHome", "frames 3")
    await d.run("tap BtnShop", "until screens.voci true 10", "settle 10", "tap Voce#1", "until screens.scheda true 10", "frames 3")
    card = ((await d.state())["scheda"] or {}).get("title")
    depth = await d.evaluate("history.state && history.state.guida")
    await d.evaluate("history.back()")
    e = await d.run("until screens.scheda false 5", "frames 2")
    st = await d.state()
    check(w.until_reached(e) and st["screens"]["voci"], "back from the card %r shows its list (history depth %r)" % (card, depth))
    await d.evaluate("history.back()")
    e = await d.run("until screens.voci false 5", "frames 3")
    at_home = await d.evaluate("history.state")
    check(w.until_reached(e) and at_home is None, "back from the list shows the home, the guide's last entry (%r)" % (at_home,))
    await d.evaluate("history.back()")
    left = await until(d, "location.href === 'about:blank'", 10)
    check(left, "back from the home leaves the guide")
    await d.open(page)
    await d.run("ready 60")

    # ---- typing with the phone's keyboard: a touch on the field focuses the text input behind the canvas ----
    field, tree = await control(d, "txtCerca")
    if field:
        await touch(d, (field[0] + field[2] / 2) / DPR, (field[1] + field[3] / 2) / DPR)
    await d.run("frames 3")
    focused = await d.evaluate("document.activeElement.id")
    await d.call("Input.imeSetComposition", {"text": "ristor", "selectionStart": 6, "selectionEnd": 6})
    await d.run("frames 2")
    composing = (await d.state())["search"]["query"]
    await d.call("Input.insertText", {"text": "ristor"})
    await d.run("frames 5")
    search = (await d.state())["search"]
    check(field and focused == "typing", "a touch on the search field focuses the text input (%r)" % focused)
    check(search["query"].lower() == "ristor" and search["results"],
          "the keyboard's composition, then its text, search the guide: %r -> %r, %d results" % (composing, search["query"], len(search["results"])))
    first_card = next((i for i, r in enumerate(search["results"]) if r["kind"] == "scheda"), 0)
    e = await d.run("tap Voce#%d" % first_card, "until screens.scheda true 10", "until loading false 10", "frames 2")
    found = ((await d.state())["scheda"] or {}).get("title")
    check(w.until_reached(e) and found, "a result found by typing opens its card (%r, %r)" % (found, search["results"][first_card]))
    await d.run("tap BtnCloseScheda", "frames 2", "tap BtnBackToHome", "frames 3")
    left = await d.evaluate("document.activeElement.id")
    check(left != "typing", "leaving the search gives the focus back (%r)" % left)

    # ---- a long press selects nothing and opens no callout ----
    await d.evaluate("window.guidaTestMenu = []; document.addEventListener('contextmenu', (e) => guidaTestMenu.push(e.defaultPrevented))")
    await touch(d, W / 2, H * 0.4, hold=1.0)
    selected = await d.evaluate("String(getSelection())")
    menus = await d.evaluate("guidaTestMenu")
    style = await d.evaluate("[getComputedStyle(document.body).userSelect, getComputedStyle(document.body).webkitTouchCallout]")
    check(selected == "" and not any(x is False for x in menus) and style[0] == "none",
          "a long press selects nothing (%r), its menu is refused (%r), %r" % (selected, menus, style))

    # ---- the notch and the home bar reach the screens' fitter ----
    home_before = find((await control(d, "txtCerca"))[1], "pnlMAIN")
    try:
        await d.call("Emulation.setSafeAreaInsetsOverride", {"insets": {"top": 30, "bottom": 20, "left": 0, "right": 0}})
        how = "DevTools' safe-area override"
    except RuntimeError:
        await d.evaluate("document.getElementById('safearea').style.padding = '30px 0px 20px 0px'")
        how = "the page's inset probe"
    await until(d, "getComputedStyle(document.getElementById('safearea')).paddingTop === '30px'", 5)
    for _ in range(50):
        await d.run("frames 2")
        home = find((await control(d, "txtCerca"))[1], "pnlMAIN")
        if home["size"] != home_before["size"]:
            break
        await asyncio.sleep(0.1)
    # 30 and 20 CSS pixels are 90 and 60 layout units at this size (1080 x 1920, one unit a pixel).
    check(home_before["size"] == [W * DPR, H * DPR] and home["size"] == [W * DPR, H * DPR - 150] and home["pos"][1] == -15,
          "the home keeps clear of a 30 px notch and a 20 px home bar (%s): %r at %r" % (how, home["size"], home["pos"]))
    try:
        await d.call("Emulation.setSafeAreaInsetsOverride", {"insets": {}})
    except RuntimeError:
        await d.evaluate("document.getElementById('safearea').style.padding = ''")
    await until(d, "true", 1.2)

    # ---- reduced motion: a page of the slideshow is shown at once, not slid in ----
    await d.call("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-reduced-motion", "value": "reduce"}]})
    await d.run("frames 2", "key RIGHT", "frames 1")
    moved = [s for s in (await d.state())["scrollers"].values() if s["totalPages"] > 1 and s["nowindex"] == 1]
    check(moved and abs(moved[0]["position"] - moved[0]["targetPos"]) < 1e-6,
          "with reduced motion the slideshow's next page is there in one frame: %r" % moved[:1])
    await d.call("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-reduced-motion", "value": "no-preference"}]})
    await d.run("key LEFT", "frames 1")
    sliding = [s for s in (await d.state())["scrollers"].values() if s["totalPages"] > 1 and s["nowindex"] == 0]
    check(sliding and abs(sliding[0]["position"] - sliding[0]["targetPos"]) > 1e-3, "without it the page slides: %r" % sliding[:1])
    await d.run("frames 60")

    # ---- landscape ----
    await d.call("Emulation.setDeviceMetricsOverride", {"width": H, "height": W, "deviceScaleFactor": DPR, "mobile": True,
                                                        "screenOrientation": {"type": "landscapePrimary", "angle": 90}})
    await until(d, "true", 0.6)
    await d.run("frames 5")
    field, tree = await control(d, "txtCerca")
    home = find(tree, "pnlMAIN")
    # The screen is 3413 x 1920 layout units: the home takes its whole height.
    check(abs(home["size"][1] - 1920) < 1 and field and field[0] >= 0 and field[1] >= 0 and field[0] + field[2] <= H * DPR
          and field[1] + field[3] <= W * DPR, "in landscape the home takes the %dx%d screen's height, its search field on it (%r, %r)"
          % (H * DPR, W * DPR, home["size"], field))
    await phone(d)
    await d.run("frames 5")

    # ---- screenshots of home, list, card and map at 360 x 640, along the demo tour ----
    if shots:
        os.makedirs(shots, exist_ok=True)
        sizes = []
        for line in open(os.path.join(w.ROOT, "scripts/demo-tour.txt")):
            line = line.strip()
            if not line or line.startswith("#") or line in ("quit", "ready"):
                continue
            if line.startswith("screenshot "):
                await d.run("frames 2")
                clip = {"x": 0, "y": 0, "width": W, "height": H, "scale": 1 / DPR}
                data = base64.b64decode((await d.call("Page.captureScreenshot", {"format": "png", "clip": clip}))["data"])
                open(os.path.join(shots, line.split()[1]), "wb").write(data)
                sizes.append(w.png_pixels(data)[:2])
            else:
                await d.run(line)
        await d.run("tap BtnBackFromMap", "frames 2", "tap BtnBackVoci", "frames 2", "tap BtnBackToHome", "frames 3")
        check(sizes == [(W, H)] * 4, "screenshots of home, list, card and map at %dx%d (%r)" % (W, H, sizes))
    for _ in range(100):
        if await d.evaluate("guida.stored()"):
            break
        await asyncio.sleep(0.05)
    return target, opened


async def offline_and_update(w, d, service, stop_server, serve_new, opened):
    check = w.check
    # ---- second visit with the server gone: the worker's build, the guide's stored copies ----
    stop_server()
    await d.open(service + "/")
    e = await d.run("ready 60", "frames 2")
    st = await d.state()
    check([x for x in e if x["event"] == "ready" and x["state"] == "ready"] and st["offlineBand"],
          "with the server stopped the guide starts from the worker's copy and shows its stored-copies band")
    for before, taps in opened:
        e = await d.run(*taps, "until screens.scheda true 10", "until loading false 10", "frames 2")
        card = ((await d.state())["scheda"] or {}).get("title")
        check(w.until_reached(e) and card == before, "a card opened before opens offline (%r)" % card)
        await to_home(d)

    # ---- a new build on the server: taken whole at the next start ----
    old_files, _ = sw_files(w.WEB)
    new_files, new_build = serve_new()
    await d.open(service + "/")
    await d.run("ready 60")
    scripts = await loaded_scripts(d)
    check(set(s for s in scripts if s.startswith("guida")) <= set(new_files), "the next start runs the new build's page and code: %r" % scripts)
    swapped = await until(d, "caches.keys().then((k) => k.length === 1 && k[0] === %s)" % json.dumps("guida-" + new_build), 30)
    kept = await caches_now(d)
    paths = [p.lstrip("/") for ps in kept.values() for p in ps]
    check(swapped and sorted(paths) == sorted(new_files + [""]) and not (set(old_files) - set(new_files)) & set(paths),
          "the worker keeps the new build alone, nothing of the old (%s: %r)" % (new_build, kept))
    for _ in range(100):
        if await d.evaluate("guida.stored()"):
            break
        await asyncio.sleep(0.05)
    stop_server()
    await d.open(service + "/")
    e = await d.run("ready 60")
    scripts = await loaded_scripts(d)
    check([x for x in e if x["event"] == "ready" and x["state"] == "ready"] and set(s for s in scripts if s.startswith("guida")) <= set(new_files),
          "offline again, the guide starts on the new build (%r)" % scripts)


def run(w, ws_url):
    state = tempfile.mkdtemp(prefix="guida-state-")
    released = tempfile.mkdtemp(prefix="guida-next-build-")
    key = subprocess.run([w.SERVER, "push-key", "--state", state], capture_output=True, text=True, check=True).stdout.strip()
    server, service = start_server(w, 0, w.WEB, state)
    port = int(service.rsplit(":", 1)[1])
    shots = os.environ.get("GUIDA_WEB_PHONE_SHOTS")
    servers = [server]

    def stop_server():
        if servers:
            w.stop(servers.pop())

    def serve_new():
        folder = new_build(w, os.path.join(released, "web"))
        servers.append(start_server(w, port, folder, state)[0])
        return sw_files(folder)

    try:
        asyncio.run(asyncio.wait_for(run_all(w, ws_url, port, state, key, shots, service, stop_server, serve_new), 300))
    finally:
        while servers:
            w.stop(servers.pop())
        shutil.rmtree(state, ignore_errors=True)
        shutil.rmtree(released, ignore_errors=True)


async def run_all(w, ws_url, port, state, key, shots, service, stop_server, serve_new):
    async with websockets.connect(ws_url, max_size=64 * 1024 * 1024) as ws:
        d = w.DevTools(ws)
        target, opened = await scenarios(w, d, port, state, key, shots)
        await offline_and_update(w, d, service, stop_server, serve_new, opened)
        await d.call("Target.closeTarget", {"targetId": target}, session=False)


if __name__ == "__main__":
    # On its own: tests/web/phone_scenarios.py (./test --only web runs it with the rest).
    import sys
    import web_scenarios as w
    profile = tempfile.mkdtemp(prefix="guida-chromium-")
    chromium, url = w.start_chromium(profile)
    try:
        run(w, url)
    finally:
        chromium.kill()
        chromium.wait()
        shutil.rmtree(profile, ignore_errors=True)
    print("%d failure(s)" % len(w.failures))
    sys.exit(1 if w.failures else 0)
