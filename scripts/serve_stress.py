#!/usr/bin/python3
"""velmara serve while another program holds idle connections open to it.

usage: scripts/serve_stress.py [VELMARA] [--connections N] [--requests N]

Starts velmara serve on a new scene, opens N idle connections (default 1000), half of
them silent and half with a request begun, and opens each one again as soon as the server
closes it, so that N stay open all the while. Meanwhile it asks for /api/state with the token
--requests times (default 100, one every 20 ms) and prints the median and the slowest answer.
Exits 1 when the slowest took longer than 200 ms or any was refused.
"""
import http.client
import os
import re
import selectors
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

args = sys.argv[1:]


def option(name, default):
    if name in args:
        i = args.index(name)
        value = int(args[i + 1])
        del args[i:i + 2]
        return value
    return default


connections = option("--connections", 1000)
requests = option("--requests", 100)
velmara = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "build", "normal", "velmara")
work = tempfile.mkdtemp(prefix="velmara-stress-")
scene = os.path.join(work, "map.vms")
subprocess.run([velmara, "scene", "new", scene], check=True, capture_output=True)
server = subprocess.Popen([velmara, "serve", scene], stdout=subprocess.PIPE, text=True, start_new_session=True)
line = server.stdout.readline()
m = re.search(r"http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]+)", line)
if not m:
    sys.exit("velmara serve printed no address: " + line)
port, token = int(m.group(1)), m.group(2)

stop = False
opened = [0]


def hold():
    # Keeps the idle connections open: each one the server closes is opened again at once.
    sel = selectors.DefaultSelector()

    def connect(i):
        s = socket.socket()
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", port))
        sel.register(s, selectors.EVENT_READ, i)
        opened[0] += 1
        if i % 2:
            try:
                s.send(b"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % port)
            except OSError:
                pass

    for i in range(connections):
        connect(i)
    while not stop:
        for key, _ in sel.select(timeout=0.05):
            try:
                data = key.fileobj.recv(4096)
            except OSError:
                data = b""
            if not data:
                sel.unregister(key.fileobj)
                key.fileobj.close()
                connect(key.data)
    for key in list(sel.get_map().values()):
        key.fileobj.close()


holder = threading.Thread(target=hold)
holder.start()
time.sleep(1.0)
times, refused = [], 0
for _ in range(requests):
    start = time.monotonic()
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    c.request("GET", "/api/state", headers={"Host": "127.0.0.1:%d" % port, "X-Velmara-Token": token})
    r = c.getresponse()
    r.read()
    c.close()
    times.append(time.monotonic() - start)
    refused += r.status != 200
    time.sleep(0.02)
stop = True
holder.join()
os.killpg(server.pid, signal.SIGINT)
server.wait(30)
subprocess.run(["rm", "-rf", work])
slowest = max(times)
print("%d idle connections held (%d opened in all); /api/state with the token: median %.1f ms, slowest %.1f ms, "
      "%d of %d refused" % (connections, opened[0], 1000 * statistics.median(times), 1000 * slowest, refused, requests))
sys.exit(0 if slowest <= 0.2 and refused == 0 else 1)
