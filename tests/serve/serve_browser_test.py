#!/usr/bin/python3
"""velmara serve in a real browser: headless Chromium through chromedriver.

usage: serve_browser_test.py VELMARA WORKDIR [SCREENSHOT] [--wine WINE]
Runs velmara (or velmara.exe under Wine) as a user would, drives the page, and checks
what the scene file holds afterwards.
"""
import atexit
import http.client
import http.server
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

args = [a for a in sys.argv[1:]]
wine = None
if "--wine" in args:
    i = args.index("--wine")
    wine = args[i + 1]
    del args[i:i + 2]
velmara, work = args[0], args[1]
screenshot = args[2] if len(args) > 2 else None
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
scene = os.path.join(work, "map.max")


def command(*a):
    return ([wine, velmara] if wine else [velmara]) + list(a)


def host_path(p):
    return "Z:" + p.replace("/", "\\") if wine else p


def velmara_out(*a):
    return subprocess.run(command(*a), check=True, capture_output=True, text=True, timeout=120).stdout.replace("\r", "")


def le32(values):
    return b"".join(int(v).to_bytes(4, "little", signed=True) for v in values)


velmara_out("scene", "new", host_path(scene))
server = subprocess.Popen(command("serve", host_path(scene)), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, start_new_session=True)
# However the test ends, the server does not outlive it.
atexit.register(lambda: server.poll() is None and (server.kill() if wine else os.killpg(server.pid, signal.SIGKILL)))
# Its output, read on a thread of its own so that nothing waits for a line that never comes.
printed = []
threading.Thread(target=lambda: printed.extend(server.stdout), daemon=True).start()
url = None
deadline = time.time() + 60
while time.time() < deadline and url is None and server.poll() is None:
    m = re.search(r"(http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{32,}))", "".join(printed))
    if m:
        url, port, token = m.group(1), int(m.group(2)), m.group(3)
    time.sleep(0.02)
assert url, "velmara serve printed no address: " + "".join(printed)
print("serving on", url)


def raw(method, path, headers=None, body=None, host=None):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    c.putrequest(method, path, skip_host=True)
    c.putheader("Host", host or "127.0.0.1:%d" % port)
    for k, v in (headers or {}).items():
        c.putheader(k, v)
    c.endheaders(body)
    r = c.getresponse()
    data = r.read()
    c.close()
    return r.status, data


key = {"X-Velmara-Token": token}
auth = dict(key, **{"Content-Type": "application/json"})


def check_refusals():
    assert raw("GET", "/api/state")[0] == 403, "no token"
    status, page = raw("GET", "/")
    assert status == 200 and token.encode() not in page, "the page holds a secret"
    assert raw("GET", "/api/state", {"Cookie": "velmara-%d=%s" % (port, token)})[0] == 403, "the token in a cookie"
    assert raw("GET", "/api/state", key, host="rebound.example:%d" % port)[0] == 403, "foreign Host"
    assert raw("POST", "/api/undo", {}, b"{}")[0] == 403, "a change without the token header"
    assert raw("POST", "/api/mouse", auth, b"{not json")[0] == 400, "malformed JSON"
    # A 100 MB body announced: refused from its header, without reading it.
    s = socket.create_connection(("127.0.0.1", port), timeout=30)
    s.sendall(("POST /api/param HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nX-Velmara-Token: %s\r\n"
               "Content-Type: application/json\r\nContent-Length: %d\r\n\r\n" % (port, token, 100 << 20)).encode())
    try:
        s.sendall(b"x" * (1 << 20))
    except OSError:
        pass
    reply = b""
    try:
        while b"\r\n" not in reply:
            chunk = s.recv(4096)
            if not chunk:
                break
            reply += chunk
    except OSError:
        pass
    s.close()
    assert reply.startswith(b"HTTP/1.1 413"), reply[:80]
    # The server goes on.
    assert raw("GET", "/api/state", key)[0] == 200


check_refusals()


# Another web server on this machine, which the browser visits after the user's visit: it
# records what the browser sends it, and its page tries to change the map.
class Neighbour(http.server.BaseHTTPRequestHandler):
    seen = []

    def do_GET(self):
        Neighbour.seen.append(self.path + "\n" + str(self.headers))
        page = ("<!DOCTYPE html><title>neighbour</title><img src='http://127.0.0.1:%d/api/rollup.png'>"
                "<script>fetch('http://127.0.0.1:%d/api/save', {method: 'POST', mode: 'no-cors', credentials: 'include',"
                " body: '{}'}).finally(() => { document.title = 'done'; });</script>" % (port, port)).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)

    def log_message(self, *args):
        pass


neighbour = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Neighbour)
threading.Thread(target=neighbour.serve_forever, daemon=True).start()

options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
profile = tempfile.mkdtemp(prefix="velmara-chromium-")
flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile, "--window-size=1400,820",
         # WebGL for the 3-D view, drawn by the processor.
         "--enable-unsafe-swiftshader", "--use-angle=swiftshader"]
if os.geteuid() == 0:
    flags.append("--no-sandbox")
for f in flags:
    options.add_argument(f)
driver = webdriver.Chrome(service=Service(executable_path="/usr/bin/chromedriver"), options=options)
wait = WebDriverWait(driver, 60)
failed = True
try:
    driver.get(url)
    assert driver.current_url.endswith(":%d/" % port), "the token stays in the address: " + driver.current_url
    wait.until(lambda d: d.execute_script("return document.getElementById('rollup').naturalWidth") > 0)
    wait.until(lambda d: d.execute_script("return document.getElementById('preview').naturalWidth") > 0)
    rollup = driver.find_element(By.ID, "rollup")

    def state():
        return driver.execute_script("""return fetch('/api/state',
          {headers: {'X-Velmara-Token': sessionStorage.getItem('velmara-token')}}).then(r => r.json())""")

    def control(ident):
        for c in state()["controls"]:
            if c["id"] == ident:
                return c["x"], c["y"]
        raise AssertionError("no control %d" % ident)

    # A pixel of the picture in the page's viewport.
    def viewport(x, y):
        vx, vy = driver.execute_script("""const r = arguments[0], b = r.getBoundingClientRect();
          return [b.left + r.clientLeft + (arguments[1] + 0.5) * r.clientWidth / r.naturalWidth,
                  b.top + r.clientTop + (arguments[2] + 0.5) * r.clientHeight / r.naturalHeight];""", rollup, x, y)
        return int(vx), int(vy)

    def click(x, y, right=False):
        a = ActionBuilder(driver)
        a.pointer_action.move_to_location(*viewport(x, y))
        a.pointer_action.context_click() if right else a.pointer_action.click()
        a.perform()

    def settled(version):
        wait.until(lambda d: state()["version"] > version)
        wait.until(lambda d: d.execute_script(
            "return +(document.body.dataset.version || 0)") >= state()["version"])

    def save_and_show():
        driver.find_element(By.ID, "save").click()
        wait.until(lambda d: "saved" in d.find_element(By.ID, "status").text)
        driver.execute_script("document.getElementById('status').textContent = ''")
        return velmara_out("scene", "show", host_path(scene))

    def keys(shown):
        return re.findall(r"^key \d+ = (.*)$", shown, re.M)

    # Types over a number field's text, selected first as a user would.
    def retype(ident, text):
        field = driver.find_element(By.ID, ident)
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(text, Keys.TAB)

    def view_ready():
        return driver.execute_script("return +(document.getElementById('view3d').dataset.version || -1)") \
            == state()["mapVersion"]

    # The sphere of the 3-D view against the map: the histograms of their chromaticity
    # (brightness divided out, as the light shades the sphere), and of the map's mean colour.
    def check_3d_view():
        # The layers as a new map has them, not as Mutate drew them: with some draws this
        # gradient puts half the map into one chromaticity, and the part the sphere shows can
        # hold another mix than the whole. Then a fine pattern, so that the part the sphere
        # shows has the whole map's mix.
        before = state()["version"]
        for name, value in (("layercount", 1), ("layer1type", 1), ("layer2type", 2), ("seed1", 20), ("seed2", 20)):
            body = json.dumps({"name": name, "value": value}).encode()
            got = raw("POST", "/api/param", dict(auth, **{"Content-Length": str(len(body))}), body)
            assert got[0] == 200, (name, got)
        settled(before)  # the page has them before a field is typed into
        wait.until(lambda d: all(t in save_and_show() for t in ("Seed 1 = 20", "Seed 2 = 20", "Layer Count = 1")))
        for name, label in (("uscale", "U Scale"), ("vscale", "V Scale")):
            retype("param-" + name, "40")
            wait.until(lambda d: label + " = 40" in save_and_show())
        wait.until(lambda d: view_ready())

        def measure():
            return driver.execute_script("""
          const pixels = (source, w, h, keep) => {
            const c = document.createElement('canvas'); c.width = w; c.height = h;
            const g = c.getContext('2d'); g.drawImage(source, 0, 0, w, h);
            const d = g.getImageData(0, 0, w, h).data, out = [];
            for (let y = 0; y < h; y++) for (let x = 0; x < w; x++)
              if (keep(x, y)) out.push([d[4 * (y * w + x)], d[4 * (y * w + x) + 1], d[4 * (y * w + x) + 2]]);
            return out;
          };
          const hist = px => {
            const h = new Array(100).fill(0); let n = 0;
            for (const [r, g, b] of px) {
              const s = r + g + b; if (s < 24) continue;
              h[Math.min(9, Math.floor(10 * r / s)) * 10 + Math.min(9, Math.floor(10 * g / s))]++; n++;
            }
            return h.map(v => v / Math.max(n, 1));
          };
          const meet = (a, b) => a.reduce((t, v, i) => t + Math.min(v, b[i]), 0);
          const view = document.getElementById('view3d'), img = document.getElementById('preview');
          // The middle of the sphere, well inside its outline.
          const sphere = pixels(view, 128, 128, (x, y) => (x - 64) ** 2 + (y - 64) ** 2 < 26 ** 2);
          const map = pixels(img, 128, 128, () => true);
          const mean = [0, 1, 2].map(c => map.reduce((t, p) => t + p[c], 0) / map.length);
          const hs = hist(sphere), hm = hist(map), hmean = hist([mean]);
          return [meet(hs, hm), meet(hs, hmean), hs.filter(v => v > 0.02).length, sphere.map(p => p.join()).join()];""")

        def matches(got):
            with_map, with_mean, bins = got[:3]
            # Not one colour: the middle of the sphere holds a few of the map's blobs, which
            # now and then share two chromaticities.
            return with_map > 0.5 and with_map > with_mean + 0.3 and bins >= 2

        # Both pictures of the same map: the flat preview (up to 1024 pixels) can still show
        # the one before on a loaded machine, and the view draws its next frame in its own
        # time. Measured again until it holds, or 10 s pass.
        def both_current():
            shown = driver.execute_script(
                "return [document.getElementById('preview').dataset.version,"
                " document.getElementById('view3d').dataset.version]")
            return all(v is not None and int(v) == state()["mapVersion"] for v in shown)

        deadline = time.time() + 10
        while not both_current() and time.time() < deadline:
            time.sleep(0.1)
        got = measure()
        while not matches(got) and time.time() < deadline:
            time.sleep(0.25)
            got = measure()
        with_map, with_mean, bins, first = got
        print("3-D view: chromaticity overlap with the map %.2f, with its mean colour %.2f, %d bins" %
              (with_map, with_mean, bins))
        assert matches(got), got[:3]
        # A change of a parameter reaches the sphere.
        retype("param-uscale", "30")
        wait.until(lambda d: state()["mapVersion"] and view_ready() and
                   d.execute_script("return document.getElementById('view3d').dataset.version") is not None)
        wait.until(lambda d: d.execute_script("""const c = document.createElement('canvas'); c.width = c.height = 128;
          const g = c.getContext('2d'); g.drawImage(document.getElementById('view3d'), 0, 0, 128, 128);
          const d = g.getImageData(0, 0, 128, 128).data, out = [];
          for (let y = 0; y < 128; y++) for (let x = 0; x < 128; x++)
            if ((x - 64) ** 2 + (y - 64) ** 2 < 26 ** 2) out.push([d[4 * (y * 128 + x)], d[4 * (y * 128 + x) + 1], d[4 * (y * 128 + x) + 2]].join());
          return out.join()""") != first)

    gx, gy = control(1000)
    # A new key where the strip is empty.
    v = state()["version"]
    click(gx + 150, gy + 40)
    settled(v)
    shown = save_and_show()
    assert keys(shown) == ["0 33 0 44", "150 97 102 149", "300 161 205 255"], shown

    # A drag moves the key, a few pixels at a time as a hand does.
    a = ActionBuilder(driver)
    a.pointer_action.move_to_location(*viewport(gx + 150, gy + 40))
    a.pointer_action.pointer_down()
    for x in range(155, 205, 5):
        a.pointer_action.move_to_location(*viewport(gx + x, gy + 40))
    a.pointer_action.pointer_up()
    a.perform()
    wait.until(lambda d: keys(save_and_show())[1] == "200 97 102 149")

    # A spinner changes the preview.
    before = driver.find_element(By.ID, "preview").screenshot_as_png
    def renders():
        return int(driver.execute_script("return document.getElementById('preview').dataset.renders || 0"))
    before_renders = renders()
    field = driver.find_element(By.ID, "param-uscale")
    field.clear()
    field.send_keys("2.5", Keys.TAB)
    wait.until(lambda d: renders() > before_renders)
    time.sleep(0.3)
    assert driver.find_element(By.ID, "preview").screenshot_as_png != before, "the preview did not change"
    assert "U Scale = 2.5" in save_and_show()
    # No counters on the page: each number field under the rollup's label alone.
    body = driver.find_element(By.TAG_NAME, "body").text
    assert not re.search(r"\bchange \d|\d+ renders", body), body
    assert driver.execute_script("return document.querySelector('label[for=\"param-coverage\"]').textContent") \
        == "Regularity"

    # Typing into the rollup's own edit field, as into the dialog's.
    edit = [p for p in state()["params"] if p["name"] == "uscale"][0]["edit"]
    ex, ey = control(edit)
    click(ex + 4, ey + 4)
    wait.until(lambda d: d.execute_script("return document.activeElement.id") == "typing")
    typing = driver.find_element(By.ID, "typing")
    typing.send_keys(Keys.CONTROL, "a")
    typing.send_keys("3.25", Keys.ENTER)
    wait.until(lambda d: d.find_element(By.ID, "param-uscale").get_attribute("value") == "3.25")

    # An error stays until the next action succeeds (the server's own refusal, not the page's
    # "needs a number" that an emptied field would give).
    retype("param-uscale", "1e9")
    wait.until(lambda d: d.find_element(By.ID, "status").get_attribute("class") == "error" and
               "needs a number" not in d.find_element(By.ID, "status").text)
    retype("param-uscale", "2.5")
    wait.until(lambda d: d.find_element(By.ID, "status").text == "")
    assert "U Scale = 2.5" in save_and_show()

    # The value channel once: a grey picture of its own, then colour again.
    def preview_pixels():
        return driver.execute_script("""const i = document.getElementById('preview'), c = document.createElement('canvas');
          c.width = i.naturalWidth; c.height = i.naturalHeight;
          const g = c.getContext('2d'); g.drawImage(i, 0, 0);
          return Array.from(g.getImageData(0, 0, c.width, c.height).data);""")

    def show_channel(name):
        shown = driver.execute_script("return document.getElementById('preview').src")
        Select(driver.find_element(By.ID, "channel")).select_by_value(name)
        wait.until(lambda d: d.execute_script("""const i = document.getElementById('preview');
          return i.src !== arguments[0] && i.complete && i.naturalWidth > 0""", shown))
        return preview_pixels()

    colour = preview_pixels()
    mono, value = show_channel("mono"), show_channel("height")
    assert all(value[i] == value[i + 1] == value[i + 2] for i in range(0, len(value), 4)), "the height preview is not grey"
    assert value != mono and value != colour, "the height preview shows another channel"
    show_channel("color")
    driver.execute_script("document.activeElement.blur()")

    # "Download" at a chosen size: a 16-bit grey PNG of the height, named after the scene.
    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    for ident, v in (("dlWidth", "96"), ("dlHeight", "40")):
        field = driver.find_element(By.ID, ident)
        field.clear()
        field.send_keys(v)
    Select(driver.find_element(By.ID, "dlChannel")).select_by_value("height")
    Select(driver.find_element(By.ID, "dlFormat")).select_by_value("png16")
    driver.find_element(By.ID, "download").click()
    picture = os.path.join(downloads, "map_height.png")
    wait.until(lambda d: os.path.exists(picture))
    with open(picture, "rb") as f:
        head = f.read(26)
    # IHDR: width, height, then 16 bits a sample of grey (colour type 0).
    assert (int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big"), head[24], head[25]) == (96, 40, 16, 0), head

    # Mutate Layers, pressed on the picture.
    seed = driver.find_element(By.ID, "param-seed1").get_attribute("value")
    bx, by = control(1016)
    click(bx + 10, by + 8)
    wait.until(lambda d: d.find_element(By.ID, "param-seed1").get_attribute("value") != seed)
    if screenshot:
        if not wine:
            wait.until(lambda d: view_ready())
        time.sleep(1)
        driver.save_screenshot(screenshot)

    # The neighbour's page, after the user's visit: the browser sends it nothing of ours, and
    # its requests to us change nothing.
    first = driver.current_window_handle
    shown = save_and_show()
    saved_bytes = open(scene, "rb").read()
    driver.switch_to.new_window("tab")
    for name in ("127.0.0.1", "localhost"):
        driver.get("http://%s:%d/" % (name, neighbour.server_port))
        wait.until(lambda d: d.title == "done")
    assert len([r for r in Neighbour.seen if r.startswith("/\n")]) == 2, Neighbour.seen
    assert not [r for r in Neighbour.seen if token in r], Neighbour.seen
    assert not [r for r in Neighbour.seen if "velmara" in r.lower()], Neighbour.seen
    assert open(scene, "rb").read() == saved_bytes, "the neighbour's page changed the scene"
    driver.get("http://127.0.0.1:%d/" % port)
    assert driver.get_cookies() == [], driver.get_cookies()
    # A tab opened without the token gets nothing and says where the address is.
    wait.until(lambda d: "velmara serve printed" in d.find_element(By.ID, "status").text)
    assert driver.execute_script("return document.body.dataset.version") is None
    driver.close()
    driver.switch_to.window(first)
    assert save_and_show() == shown

    # A second tab, opened with the address, sees the same map and follows the first one's changes.
    driver.switch_to.new_window("tab")
    driver.get(url)
    wait.until(lambda d: d.execute_script("return +(document.body.dataset.version || 0)") == state()["version"])
    assert driver.find_element(By.ID, "param-seed1").get_attribute("value") != seed
    second = driver.current_window_handle
    driver.switch_to.window(first)
    v = state()["version"]
    driver.switch_to.window(second)
    rollup = driver.find_element(By.ID, "rollup")
    click(gx + 250, gy + 40)
    driver.switch_to.window(first)
    rollup = driver.find_element(By.ID, "rollup")
    wait.until(lambda d: d.execute_script("return +(document.body.dataset.version || 0)") > v)
    driver.switch_to.window(second)
    driver.close()
    driver.switch_to.window(first)
    assert len(keys(save_and_show())) == 4

    # Load Gradient from the editor's own menu, answered by an upload.
    og = os.path.join(work, "three.OG")
    with open(og, "wb") as f:
        f.write(le32([3, 0, 255, 0, 0, 100, 0, 255, 0, 300, 0, 0, 255]))
    def menu_texts():
        return driver.execute_script(
            "return [...document.querySelectorAll('#menu div')].map(e => e.textContent)")

    def right_click_menu(x, y, wanted):
        driver.execute_script("document.getElementById('menu').textContent = ''")
        click(x, y, right=True)
        return wait.until(lambda d: wanted in menu_texts() and menu_texts())

    right_click_menu(gx + 150, gy + 15, "Load Gradient")
    [e for e in driver.find_elements(By.CSS_SELECTOR, "#menu div.item") if e.text == "Load Gradient"][0].click()
    driver.find_element(By.ID, "upload").send_keys(og)
    wait.until(lambda d: "loaded" in d.find_element(By.ID, "status").text)
    loaded = ["0 255 0 0", "100 0 255 0", "300 0 0 255"]
    assert keys(save_and_show()) == loaded

    # Undo and redo step through the map as it was.
    driver.find_element(By.ID, "undo").click()
    wait.until(lambda d: len(keys(save_and_show())) == 4)
    driver.find_element(By.ID, "redo").click()
    wait.until(lambda d: keys(save_and_show()) == loaded)
    if not wine:
        check_3d_view()

    # The key menu's texts as the editor builds them, and a colour from the browser's picker.
    texts = right_click_menu(gx + 100, gy + 40, "Delete Key #2")
    assert "Edit Settings..." in texts and "Paste" in texts, texts
    assert driver.execute_script("return document.querySelector('#menu div[data-command=\"40010\"]').className") \
        == "grayed", "Paste is offered before a Copy"
    # "Edit Settings..." answered by the browser's colour input, as the user picks a colour.
    [e for e in driver.find_elements(By.CSS_SELECTOR, "#menu div.item") if e.text == "Edit Settings..."][0].click()
    driver.execute_script("""const c = document.getElementById('color'); c.value = '#10a0f0';
                             c.dispatchEvent(new Event('change'));""")
    wait.until(lambda d: keys(save_and_show())[1] == "100 16 160 240")

    check_refusals()
    failed = False
finally:
    if failed:
        try:
            print(driver.get_log("browser"))
        except Exception:
            pass
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)
    # Ctrl-C ends it cleanly and saves nothing unasked.
    saved = open(scene, "rb").read()
    os.killpg(server.pid, signal.SIGINT) if not wine else server.send_signal(signal.SIGINT)
    try:
        server.wait(timeout=30)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait()
    time.sleep(0.2)
    print("".join(printed))
    if not failed:
        assert server.returncode == 0, "velmara serve ended with %s" % server.returncode
        assert open(scene, "rb").read() == saved, "Ctrl-C changed the scene"
print("browser test passed")
