# The guest's agent: runs Windows programs under the guest's 32-bit Wine for
# scripts/win32vm on the host. One TCP connection (forwarded by qemu from the
# host) is one run; several runs may share the guest at once.
#
# Frames both ways: one type byte, a 4-byte big-endian length, the payload.
#   host -> guest  h JSON header (first), i standard input, e end of input,
#                  k a signal number (text) for the program
#   guest -> host  o standard output (or the console), r standard error,
#                  x JSON {"status": N} or {"signal": N} (last), f a failure
#
# Header: {"argv": [program, args...], "cwd": dir, "com": {"1": serial},
#          "tty": {"rows": R, "cols": C} or null, "env": {...}}
# Paths in argv[0] and cwd are guest paths (the host's / is /host). A COM
# port's value is the serial number of the USB adapter the host plugged in
# for this run; its tty is linked as the port for the run's length.
import fcntl
import json
import os
import pty
import select
import shutil
import signal
import socket
import socketserver
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

WINE = "/usr/lib/wine/wine"
NO_PORT = "/run/no-port"  # a directory: a COM port linked to it never opens
PORTS = 32


def options():
    out = {}
    for word in sys.argv[1:]:
        if word.startswith("win32vm.") and "=" in word:
            k, v = word[len("win32vm."):].split("=", 1)
            out[k] = v
    return out


OPT = options()
PREFIX = OPT.get("prefix", "/root/.wine")


def wine_env(extra=None):
    env = {
        "PATH": "/usr/bin:/bin:/usr/sbin:/sbin:/run/bin",
        "HOME": "/tmp/home",
        "TMPDIR": "/tmp",
        "LANG": "C.UTF-8",
        "WINEPREFIX": PREFIX,
        "WINESERVER": "/usr/lib/wine/wineserver32",
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
        "TERM": "xterm",
    }
    if extra:
        env.update(extra)
    return env


def say(text):
    print("win32vm-agent: " + text, flush=True)


def quiet(args, timeout=600):
    return subprocess.run(args, env=wine_env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=timeout).returncode


def com_link(n):
    return os.path.join(PREFIX, "dosdevices", "com%d" % n)


def point(n, target):
    link = com_link(n)
    tmp = link + ".new"
    try:
        os.unlink(tmp)
    except FileNotFoundError:
        pass
    os.symlink(target, tmp)
    os.replace(tmp, link)


def make_prefix():
    """Makes the prefix in memory (the shared folder is slow for its many
    small files) and copies it out whole."""
    global PREFIX
    final, PREFIX = PREFIX, "/tmp/prefix"
    os.makedirs("/tmp/home", exist_ok=True)
    t = time.monotonic()
    code = subprocess.run([WINE, "wineboot", "-i"], env=wine_env(), stdin=subprocess.DEVNULL,
                          timeout=1200).returncode
    quiet(["/usr/lib/wine/wineserver32", "-w"])
    say("wineboot ended (%d) after %.1f s" % (code, time.monotonic() - t))
    # The user folders are links to $HOME, which is gone at the next boot.
    users = os.path.join(PREFIX, "drive_c", "users")
    for top, dirs, files in os.walk(users):
        for d in dirs + files:
            p = os.path.join(top, d)
            if os.path.islink(p):
                os.unlink(p)
                os.mkdir(p)
    if code == 0:
        # One file through the shared folder, not thousands.
        code = subprocess.run(["tar", "-C", "/tmp", "-cf", final + ".tar", "prefix"]).returncode
    say("wineboot %s in %.1f s" % ("ok" if code == 0 else "failed (%d)" % code, time.monotonic() - t))
    return code == 0


def start_wine():
    os.makedirs("/tmp/home", exist_ok=True)
    os.makedirs(NO_PORT, exist_ok=True)
    # One server for the guest's life, warmed up so the services it starts do
    # not inherit a run's pipes.
    quiet(["/usr/lib/wine/wineserver32", "-p"])
    quiet([WINE, "cmd", "/c", "exit"])
    # Wine links COM1..COM4 to the guest's ttyS0..3 (ttyS0 is the kernel's
    # console): no program may reach those. Each run links the ports it was
    # given.
    for _ in range(100):
        if os.path.islink(com_link(1)):
            break
        time.sleep(0.1)
    for n in range(1, PORTS + 1):
        point(n, NO_PORT)


def find_adapter(serial, timeout=30):
    """The /dev/ttyUSB* of the USB adapter with this serial number."""
    until = time.monotonic() + timeout
    while time.monotonic() < until:
        base = "/sys/bus/usb/devices"
        for dev in os.listdir(base):
            try:
                with open(os.path.join(base, dev, "serial")) as f:
                    if f.read().strip() != serial:
                        continue
            except OSError:
                continue
            for top, dirs, _ in os.walk(os.path.join(base, dev)):
                for d in dirs:
                    if d.startswith("ttyUSB") and os.path.exists("/dev/" + d):
                        return "/dev/" + d
        time.sleep(0.05)
    return None


# Programs of the host's that runs are using, by path: [how many runs, the
# folder in memory their copy lies in].
placed = {}
placed_lock = threading.Lock()


def place(path):
    """Wine reads each section of an exe with one read, which the shared
    folder may cut short (the rest of a big section then reads as zeros).
    While runs use a host program, a copy of it in the guest's memory is
    mounted over its path: the program keeps its own path, and so its own
    folder (beside its log, when it lies there), and Wine reads whole
    sections. False when that can't be done."""
    with placed_lock:
        entry = placed.get(path)
        if entry is None:
            here = tempfile.mkdtemp(prefix="run-", dir="/tmp")
            copy = os.path.join(here, os.path.basename(path))
            shutil.copyfile(path, copy)
            if quiet(["mount", "-o", "bind", copy, path]) != 0:
                shutil.rmtree(here, ignore_errors=True)
                return False
            entry = placed[path] = [0, here]
        entry[0] += 1
        return True


def unplace(path):
    with placed_lock:
        entry = placed[path]
        entry[0] -= 1
        if entry[0] == 0:
            del placed[path]
            # Lazily: Wine's server may let go of the file a moment after
            # the program has ended.
            quiet(["umount", "-l", path])
            shutil.rmtree(entry[1], ignore_errors=True)


class Link:
    def __init__(self, sock):
        self.sock = sock
        self.lock = threading.Lock()

    def send(self, kind, payload=b""):
        with self.lock:
            try:
                self.sock.sendall(kind + struct.pack(">I", len(payload)) + payload)
            except OSError:
                pass

    def recv_exact(self, n):
        buf = b""
        while len(buf) < n:
            try:
                part = self.sock.recv(n - len(buf))
            except OSError:  # the host side is gone
                return None
            if not part:
                return None
            buf += part
        return buf

    def recv(self):
        head = self.recv_exact(5)
        if head is None:
            return None, None
        (size,) = struct.unpack(">I", head[1:])
        body = self.recv_exact(size) if size else b""
        if body is None:
            return None, None
        return head[:1], body


def pump(fd, link, kind):
    while True:
        try:
            data = os.read(fd, 65536)
        except OSError:  # EIO: the console's other side is gone
            break
        if not data:
            break
        link.send(kind, data)


class Run(socketserver.BaseRequestHandler):
    def handle(self):
        link = Link(self.request)
        kind, body = link.recv()
        if kind != b"h":
            return
        head = json.loads(body)
        if head.get("ping"):
            link.send(b"x", b'{"status": 0}')
            return
        wired = []
        try:
            for n, serial in head.get("com", {}).items():
                tty = find_adapter(serial)
                if tty is None:
                    link.send(b"f", ("the adapter for COM%s did not appear in the guest" % n).encode())
                    return
                point(int(n), tty)
                wired.append((int(n), tty))
            self.run(link, head)
        finally:
            for n, tty in wired:
                if os.path.realpath(com_link(n)) == os.path.realpath(tty) or not os.path.exists(com_link(n)):
                    point(n, NO_PORT)

    def run(self, link, head):
        program = head["argv"][0]
        if not (program.startswith("/host/") and os.path.isfile(program)):
            self.started(link, head)
            return
        try:
            ok = place(program)
        except OSError as e:
            ok = False
        if not ok:
            link.send(b"f", ("could not put a copy of %s in the guest's memory" % program).encode())
            return
        try:
            self.started(link, head)
        finally:
            unplace(program)

    def started(self, link, head):
        argv = [WINE] + head["argv"]
        env = wine_env(head.get("env"))
        tty = head.get("tty")
        try:
            if tty:
                master, slave = pty.openpty()
                fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", tty["rows"], tty["cols"], 0, 0))
                # On Windows Enter is a key, whenever it is pressed. Wine's
                # console reads the terminal only while the program reads,
                # and the terminal turns a CR that comes in meanwhile into LF
                # (ICRNL), which the console then takes for Ctrl+J: the line
                # would not end. So CR stays CR.
                attrs = termios.tcgetattr(slave)
                attrs[0] &= ~termios.ICRNL
                termios.tcsetattr(slave, termios.TCSANOW, attrs)

                def own_terminal():
                    os.setsid()
                    fcntl.ioctl(0, termios.TIOCSCTTY, 0)

                proc = subprocess.Popen(argv, cwd=head["cwd"], env=env, stdin=slave, stdout=slave, stderr=slave,
                                        preexec_fn=own_terminal)
                os.close(slave)
                readers = [threading.Thread(target=pump, args=(master, link, b"o"))]
                feed = master
            else:
                proc = subprocess.Popen(argv, cwd=head["cwd"], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
                readers = [threading.Thread(target=pump, args=(proc.stdout.fileno(), link, b"o")),
                           threading.Thread(target=pump, args=(proc.stderr.fileno(), link, b"r"))]
                feed = proc.stdin.fileno()
        except OSError as e:
            link.send(b"f", ("could not start %s: %s" % (head["argv"][0], e)).encode())
            return
        for t in readers:
            t.daemon = True
            t.start()

        def listen():
            fed = feed
            while True:
                kind, body = link.recv()
                if kind is None:  # the host side is gone: so is the run
                    kill(signal.SIGKILL)
                    return
                if kind == b"i" and fed is not None:
                    try:
                        os.write(fed, body)
                    except OSError:
                        pass
                elif kind == b"e" and fed is not None and not tty:
                    os.close(fed)
                    fed = None
                elif kind == b"k":
                    kill(int(body))

        def kill(sig):
            try:
                if tty:
                    os.killpg(proc.pid, sig)
                else:
                    proc.send_signal(sig)
            except OSError:
                pass

        threading.Thread(target=listen, daemon=True).start()
        code = proc.wait()
        if tty:
            # Whatever the console still holds, then the end.
            readers[0].join(2)
            os.close(master)
        else:
            for t in readers:
                t.join()
        link.send(b"x", json.dumps({"signal": -code} if code < 0 else {"status": code}).encode())


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main():
    if OPT.get("mode") == "script":  # a look inside, for whoever builds the guest
        sys.exit(subprocess.run(["sh", OPT["script"]], env=wine_env()).returncode)
    if OPT.get("mode") == "wineboot":
        sys.exit(0 if make_prefix() else 1)
    if not os.path.exists(os.path.join(PREFIX, "system.reg")):
        say("no Wine prefix at " + PREFIX)
        sys.exit(1)
    start_wine()
    server = Server(("0.0.0.0", 7000), Run)
    say("ready")
    server.serve_forever()


main()
