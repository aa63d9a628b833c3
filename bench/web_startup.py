#!/usr/bin/python3
# The browser build against the desktop player, in one run, interleaved: time to the home on a
# first start and a warm start (demo content, guida-server on loopback); a first visit under
# DevTools' CPU throttling (4x) and network emulation (150 ms round trip, 1.6 Mbit/s) against
# that link's floor; the bytes of that visit; the longest frame while a 1,000-entry list
# scrolls under a real pointer. Needs build/release and build/web (./test --only web builds both).
#
#   bench/web_startup.py [ROUNDS]
import asyncio, os, shutil, statistics, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests/web"))
import web_scenarios as w  # noqa: E402
import websockets  # noqa: E402

ROOT = w.ROOT
RTT_S = 0.150
RATE = 1.6e6 / 8  # bytes a second
APP_FILES = ("index.html", "guida-page.js", ".js", ".wasm", ".data")


def desktop_to_home(service, data, real_time=True):
    # On the real clock, as a window runs (the start's own waits take their time, as in the
    # page); at the fixed step they pass without waiting.
    start = time.time()
    p = subprocess.Popen([os.path.join(ROOT, "build/release/player/guida"), "--headless"] + (["--real-time"] if real_time else []) +
                         ["--service", service, "--probe", service + "/probe", "--data", data, "--script", "-"],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    p.stdin.write("ready 60\n")
    p.stdin.flush()
    for line in p.stdout:
        if '"event":"ready"' in line:
            took = time.time() - start
            break
    p.stdin.close()
    p.wait(30)
    return took


async def browser_to_home(d, url):
    await d.open(url)
    await d.run("ready 60")
    return await d.evaluate("performance.now() / 1000")


async def offline_reload(ws_url, service, restart_silenced):
    async with websockets.connect(ws_url, max_size=256 * 1024 * 1024) as ws:
        d = w.DevTools(ws)
        context, _ = await d.new_page()
        await browser_to_home(d, service + "/?record=1")
        for _ in range(200):
            if await d.evaluate("guida.stored()"):
                break
            await asyncio.sleep(0.05)
        restart_silenced()
        took = await browser_to_home(d, service + "/?record=1")
        await d.call("Target.disposeBrowserContext", {"browserContextId": context}, session=False)
        return took


async def measure(ws_url, service, big_service, rounds):
    out = {"desktop first": [], "desktop warm": [], "desktop warm fixed step": [], "browser first": [], "browser warm": []}
    stages = []
    async with websockets.connect(ws_url, max_size=256 * 1024 * 1024) as ws:
        d = w.DevTools(ws)
        for _ in range(rounds):
            data = tempfile.mkdtemp(prefix="guida-bench-data-")
            out["desktop first"].append(desktop_to_home(service, data))
            context, _ = await d.new_page()
            out["browser first"].append(await browser_to_home(d, service + "/?record=1"))
            out["desktop warm"].append(desktop_to_home(service, data))
            out["desktop warm fixed step"].append(desktop_to_home(service, data, real_time=False))
            out["browser warm"].append(await browser_to_home(d, service + "/?record=1"))
            stages.append(dict(await d.evaluate("performance.getEntriesByType('mark').map(m => [m.name, m.startTime])")))
            await d.call("Target.disposeBrowserContext", {"browserContextId": context}, session=False)
            shutil.rmtree(data, ignore_errors=True)

        # ---- a first visit on a slow phone's link ----
        context, _ = await d.new_page()
        await d.call("Network.enable")
        await d.call("Network.emulateNetworkConditions", {"offline": False, "latency": RTT_S * 1000,
                                                          "downloadThroughput": RATE, "uploadThroughput": RATE})
        await d.call("Emulation.setCPUThrottlingRate", {"rate": 4})
        sizes = {}
        urls = {}
        d.on_event = lambda m: (urls.__setitem__(m["params"]["requestId"], m["params"]["request"]["url"])
                                if m.get("method") == "Network.requestWillBeSent" else
                                sizes.__setitem__(m["params"]["requestId"], m["params"]["encodedDataLength"])
                                if m.get("method") == "Network.loadingFinished" else None)
        slow = await browser_to_home(d, service + "/?record=1")
        await d.call("Emulation.setCPUThrottlingRate", {"rate": 1})
        total = sum(sizes.values())
        app = sum(v for k, v in sizes.items() if urls.get(k, "").split("?")[0].endswith(APP_FILES) or urls.get(k, "").endswith("/"))
        # The floor: the page, its script, the program and its data, the six documents one after
        # another and the pictures: ten round trips, and every byte at the link's rate.
        floor = 10 * RTT_S + total / RATE
        await d.call("Target.disposeBrowserContext", {"browserContextId": context}, session=False)
        d.on_event = None

        # ---- the longest frame while German is chosen (its dictionary is read then) ----
        context, _ = await d.new_page()
        await browser_to_home(d, service + "/?record=1")
        await d.run("frames 30")
        await d.evaluate(w.FRAME_GAPS_START)
        await d.run("tap BtnLingue", "tap Flag#2", "until idLingua \"3\" 10", "seconds 1.5")
        german = max(await d.evaluate(w.FRAME_GAPS_END))
        await d.call("Target.disposeBrowserContext", {"browserContextId": context}, session=False)

        # ---- the longest frame while a 1,000-entry list scrolls ----
        context, _ = await d.new_page()
        await browser_to_home(d, big_service + "/?record=1")
        await d.run("tap BtnNotizie", "until screens.voci true 20", "frames 10")
        await d.run("state")  # the frame costs from here on
        await d.evaluate(w.FRAME_GAPS_START)
        for sweep in range(4):
            await d.call("Input.dispatchMouseEvent", {"type": "mousePressed", "x": 270, "y": 800, "button": "left", "clickCount": 1})
            for k in range(1, 31):
                await d.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": 270, "y": 800 - k * 20, "button": "left",
                                                          "buttons": 1})
                await asyncio.sleep(0.016)
            await d.call("Input.dispatchMouseEvent", {"type": "mouseReleased", "x": 270, "y": 200, "button": "left", "clickCount": 1})
            await asyncio.sleep(0.5)
        gaps = await d.evaluate(w.FRAME_GAPS_END)
        # What the guide's own frames took of it (the rest is the browser drawing them).
        costs = (await d.state())["frames"]
        tree = [x for x in await d.run("dump") if x["event"] == "tree"][0]["root"]
        def scrolled(n):
            if n.get("active") and n.get("scroll") and n["scroll"][1] not in (0, 1):
                return n["scroll"][1]
            for c in n.get("children", []):
                found = scrolled(c)
                if found is not None:
                    return found
            return None
        position = scrolled(tree)
        await d.call("Target.disposeBrowserContext", {"browserContextId": context}, session=False)
    return out, stages, german, slow, floor, total, app, max(gaps), len(gaps), costs, position


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    big = tempfile.mkdtemp(prefix="guida-bench-content-")
    shutil.copytree(os.path.join(ROOT, "content/demo"), big, dirs_exist_ok=True)
    subprocess.run([os.path.join(ROOT, "build/release/bench/bench_write_guide"), big, "1000", "1"], check=True,
                   stdout=subprocess.DEVNULL)
    profile = tempfile.mkdtemp(prefix="guida-chromium-")
    server, service = w.start_server()
    big_server = subprocess.Popen([w.SERVER, "--content", big, "--web", w.WEB, "--port", "0", "--quiet"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    big_service = big_server.stdout.readline().split("listening on ")[1].strip()
    chromium, ws_url = w.start_chromium(profile)
    def restart_silenced():
        nonlocal server
        w.stop(server)
        port = service.rsplit(":", 1)[1]
        server = subprocess.Popen([w.SERVER, "--content", os.path.join(ROOT, "content/demo"), "--web", w.WEB, "--port", port,
                                   "--quiet", "--fault", "path=/APP/manager.php,silence", "--fault", "path=/APP/DATA/*,silence"],
                                  stdout=subprocess.PIPE, text=True)
        server.stdout.readline()
    try:
        out, stages, german, slow, floor, total, app, longest, frames, costs, position = asyncio.run(
            measure(ws_url, service, big_service, rounds))
        offline = asyncio.run(offline_reload(ws_url, service, restart_silenced))
    finally:
        w.stop(server)
        w.stop(big_server)
        chromium.kill()
        shutil.rmtree(profile, ignore_errors=True)
        shutil.rmtree(big, ignore_errors=True)
    med = {k: statistics.median(v) for k, v in out.items()}
    for k in out:
        print("%-14s median %.2f s  (%s)" % (k, med[k], ", ".join("%.2f" % x for x in out[k])))
    print("warm start: browser / desktop = %.2f (goal <= 1.5); against the desktop at the fixed step %.2f"
          % (med["browser warm"] / med["desktop warm"], med["browser warm"] / med["desktop warm fixed step"]))
    for name in ("guida-compiled", "guida-stored-read", "guida-runtime", "guida-started"):
        print("  warm start, %-17s at %4.0f ms (median)" % (name, statistics.median(m.get(name, 0) for m in stages)))
    print("first start: browser / desktop = %.2f" % (med["browser first"] / med["desktop first"]))
    print("emulated link (4x CPU, 150 ms, 1.6 Mbit/s): %.2f s, floor %.2f s, ratio %.2f (goal <= 1.5)" % (slow, floor, slow / floor))
    print("first visit: %.0f kB in all, the app's own files %.0f kB compressed (goal <= 3072 kB)" % (total / 1024, app / 1024))
    print("reload with the service silent: home from stored copies in %.2f s (goal <= 5 s)" % offline)
    print("choosing German: longest frame %.1f ms (goal <= 50 ms)" % german)
    print("1,000-entry list: longest frame %.1f ms over %d frames (goal <= 50 ms), list scrolled to %s" % (longest, frames, position))
    print("  the guide's own work in those frames: longest %s ms, 99th percentile %s ms, %s frames, %s drawn"
          % (costs.get("longestMs"), costs.get("p99Ms"), costs.get("count"), costs.get("drawn")))


if __name__ == "__main__":
    main()
