#!/usr/bin/python3
"""velmara serve among other local programs: idle connections, a scene lock held by another
program, and signals during Save Scene.

usage: serve_process_test.py VELMARA WORKDIR
The servers run as "nobody" when this runs as the superuser (the test is then the other
user), else as this user.
"""
import atexit
import fcntl
import http.client
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

velmara, work = sys.argv[1], sys.argv[2]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
superuser = os.geteuid() == 0
as_user = ["/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"] if superuser else []


def give(path):
    if superuser:
        for top, dirs, files in os.walk(path):
            for name in [top] + [os.path.join(top, n) for n in dirs + files]:
                os.lchown(name, 65534, 65534)


class Server:
    def __init__(self, name, wrap=(), new=False):
        self.folder = os.path.join(work, name)
        self.tmp = os.path.join(self.folder, "tmp")
        os.makedirs(self.tmp)
        self.scene = os.path.join(self.folder, "map.vms")
        give(self.folder)
        if not new:
            subprocess.run(as_user + [velmara, "scene", "new", self.scene], check=True, capture_output=True, timeout=60)
        env = dict(os.environ, TMPDIR=self.tmp)
        if wrap:  # LeakSanitizer cannot run under a tracer
            env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        self.proc = subprocess.Popen(list(wrap) + as_user + [velmara, "serve", self.scene], stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, env=env, start_new_session=True)
        # However the test ends, the server does not outlive it.
        atexit.register(lambda p=self.proc: p.poll() is None and os.killpg(p.pid, signal.SIGKILL))
        self.output = []
        self.reader = threading.Thread(target=lambda: self.output.extend(self.proc.stdout), daemon=True)
        self.reader.start()
        self.port = self.token = None
        deadline = time.time() + 60
        while time.time() < deadline and self.port is None and self.proc.poll() is None:
            m = re.search(r"http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{32})", "".join(self.output))
            if m:
                self.port, self.token = int(m.group(1)), m.group(2)
            time.sleep(0.02)
        assert self.port, name + ": velmara serve printed no address: " + "".join(self.output)

    def request(self, method, path, body=None, token=True, timeout=30):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        headers = {"Host": "127.0.0.1:%d" % self.port, "Content-Type": "application/json"}
        if token:
            headers["X-Velmara-Token"] = self.token
        c.request(method, path, body=body, headers=headers)
        r = c.getresponse()
        data = r.read()
        c.close()
        return r.status, data

    def signal(self, sig):
        os.killpg(self.proc.pid, sig)

    def end(self, timeout=30):
        try:
            self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        self.reader.join(5)
        return self.proc.returncode, "".join(self.output)

    def scene_bytes(self):
        with open(self.scene, "rb") as f:
            return f.read()

    def leftovers(self):
        return sorted(n for n in os.listdir(self.folder) if n.startswith(".velmara-"))


def in_thread(call):
    result = {}
    t = threading.Thread(target=lambda: result.setdefault("value", call()))
    t.start()
    return t, result


def closed_by_server(sock, within):
    sock.settimeout(within)
    try:
        return sock.recv(1) == b""
    except (socket.timeout, ConnectionResetError):
        return False


def idle_connections(s):
    # Far more idle connections than the page's own, some silent, some half a request: the
    # page's requests are answered all the same.
    held = []
    for i in range(200):
        c = socket.create_connection(("127.0.0.1", s.port), timeout=10)
        if i % 2:
            c.sendall(b"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % s.port)
        held.append(c)
    status, data = s.request("GET", "/api/state", timeout=5)
    assert status == 200, status
    assert "version" in json.loads(data)
    # A connection that sends nothing, or no complete request, is closed after 2 s.
    start = time.monotonic()
    silent = socket.create_connection(("127.0.0.1", s.port), timeout=10)
    assert closed_by_server(silent, 10), "a silent connection stayed open"
    waited = time.monotonic() - start
    assert 1.5 <= waited <= 6, "a silent connection was closed after %.1f s" % waited
    assert all(closed_by_server(c, 5) for c in held), "idle connections stayed open"
    for c in held + [silent]:
        c.close()
    # A request without the token is answered and the connection closed.
    c = socket.create_connection(("127.0.0.1", s.port), timeout=10)
    c.sendall(b"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % s.port)
    reply = b""
    while True:
        chunk = c.recv(4096)
        if not chunk:
            break
        reply += chunk
    c.close()
    assert reply.startswith(b"HTTP/1.1 403"), reply[:40]


def lock_held_elsewhere(s):
    # Another user's program holds the scene's lock: Save Scene waits for it without holding up
    # the other requests, and fails after 5 s naming the holder; the scene stays as it was.
    assert s.request("POST", "/api/param", json.dumps({"name": "U Scale", "value": 2.5}))[0] == 200
    before = s.scene_bytes()
    lock = os.open(s.scene + ".lock", os.O_RDONLY)
    fcntl.flock(lock, fcntl.LOCK_SH)
    start = time.monotonic()
    t, result = in_thread(lambda: s.request("POST", "/api/save", b"{}"))
    time.sleep(0.3)
    assert s.request("GET", "/api/state", timeout=2)[0] == 200
    assert t.is_alive(), "Save Scene did not wait for the lock"
    t.join(20)
    status, data = result["value"]
    waited = time.monotonic() - start
    assert status == 423, (status, data)
    reason = json.loads(data)["error"]
    assert "map.vms.lock" in reason and "process %d" % os.getpid() in reason and "not saved" in reason, reason
    assert 4.5 <= waited, "gave up after %.1f s" % waited
    assert s.scene_bytes() == before
    os.close(lock)
    assert s.request("POST", "/api/save", b"{}")[0] == 200
    assert s.scene_bytes() != before


def stop_while_a_save_waits(s):
    # Stopped while a save waits for its lock: the save is answered, truly, before the end.
    lock = os.open(s.scene + ".lock", os.O_RDONLY)
    fcntl.flock(lock, fcntl.LOCK_SH)
    t, result = in_thread(lambda: s.request("POST", "/api/save", b"{}"))
    time.sleep(0.5)
    s.signal(signal.SIGINT)
    t.join(10)
    os.close(lock)
    status, data = result["value"]
    assert status == 423 and "not saved" in json.loads(data)["error"], (status, data)
    code, out = s.end()
    assert code == 0, (code, out)


def hangup():
    # SIGHUP ends the server as SIGTERM does: cleanly, its private folder gone.
    s = Server("hangup")
    assert len(os.listdir(s.tmp)) == 1, os.listdir(s.tmp)
    s.signal(signal.SIGHUP)
    code, out = s.end()
    assert code == 0 and "stopped" in out and "does not exist" not in out, (code, out)
    assert os.listdir(s.tmp) == [], os.listdir(s.tmp)


def new_scene():
    # A scene not there yet is a new map, said so at the start; Save Scene creates it.
    s = Server("new", new=True)
    deadline = time.time() + 10
    while time.time() < deadline and "Save Scene" not in "".join(s.output):
        time.sleep(0.02)
    assert "does not exist yet: this is a new map, and \"Save Scene\" creates the file" in "".join(s.output), s.output
    assert not os.path.exists(s.scene)
    assert s.request("POST", "/api/save", b"{}")[0] == 200
    assert os.path.exists(s.scene)
    s.signal(signal.SIGTERM)
    assert s.end()[0] == 0


def signal_during_save():
    # Every fsync takes 1.5 s, so that the signal comes while Save Scene writes: the save
    # finishes, and then the server stops.
    slow = ["strace", "-f", "-qq", "--seccomp-bpf", "-o", "/dev/null", "-e", "trace=fsync",
            "-e", "inject=fsync:delay_enter=1500000"]
    for sig in (signal.SIGINT, signal.SIGTERM):
        s = Server("signal-%d" % sig, wrap=slow)
        assert s.request("POST", "/api/param", json.dumps({"name": "U Scale", "value": 3.5}))[0] == 200
        t, result = in_thread(lambda: s.request("POST", "/api/save", b"{}"))
        time.sleep(0.6)
        assert t.is_alive(), "the save did not wait on its fsync"
        s.signal(sig)
        t.join(30)
        status, data = result["value"]
        assert status == 200, (sig, status, data)
        code, out = s.end()
        assert code == 0, (sig, code, out)
        shown = subprocess.run([velmara, "scene", "show", s.scene], check=True, capture_output=True, text=True).stdout
        assert "U Scale = 3.5" in shown, shown
        assert s.leftovers() == [], s.leftovers()


server = Server("main")
idle_connections(server)
lock_held_elsewhere(server)
stop_while_a_save_waits(server)
hangup()
new_scene()
signal_during_save()
print("serve process test passed")
