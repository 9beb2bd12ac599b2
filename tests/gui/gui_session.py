"""A real X display with a session bus and the accessibility bus, for end-to-end runs of the
installer's window as keyboard and screen-reader users meet it.

Every server is started here and stopped here by its process id. Programs under test get the
display and the session bus; the accessibility bus is found by the toolkit through the session
bus, as on a desktop. Only this test process talks to the accessibility bus directly.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIPPED = 77


def skip_without_xvfb():
    if shutil.which("Xvfb") is None:
        print("SKIPPED: Xvfb is not installed (scripts/deps installs it)")
        sys.exit(SKIPPED)


def wait_for(condition, timeout, what, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"gave up after {timeout} s waiting for {what}")
        time.sleep(interval)


def _read_line(fd, timeout, what):
    deadline = time.monotonic() + timeout
    data = b""
    while not data.endswith(b"\n"):
        if time.monotonic() > deadline:
            raise TimeoutError(f"no {what} within {timeout} s")
        try:
            chunk = os.read(fd, 256)
        except BlockingIOError:
            time.sleep(0.02)
            continue
        if not chunk:
            break
        data += chunk
    return data.decode().strip()


def _stop(process, grace=5):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def _stop_pid(pid):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    for _ in range(100):
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.05)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


class GuiSession:
    """Xvfb, a D-Bus session bus and the AT-SPI bus; use as a context manager."""

    def __init__(self, artifacts, name):
        self.artifacts = artifacts
        self.name = name
        self.work = tempfile.mkdtemp(prefix=f"lumo-{name}-")
        self.processes = []
        self.registry_pid = None
        self.shots = 0
        self.program_logs = []
        self.display = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, kind, error, trace):
        if kind is not None:
            self.screenshot("failure")
            for log in self.program_logs:
                with open(log, errors="replace") as text:
                    print(f"--- {log} (last lines)\n" + "".join(text.readlines()[-40:]))
        for process in reversed(self.processes):
            _stop(process)
        # The registry daemon is started by the bus on demand and outlives it.
        if self.registry_pid:
            _stop_pid(self.registry_pid)
        shutil.rmtree(self.work, ignore_errors=True)
        return False

    def spawn(self, arguments, **options):
        """Starts a helper that is stopped with the session."""
        process = subprocess.Popen(arguments, **options)
        self.processes.append(process)
        return process

    def _start(self):
        read_end, write_end = os.pipe()
        os.set_blocking(read_end, False)
        self.spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
                     "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.display = ":" + _read_line(read_end, 20, "display number from Xvfb")
        os.close(read_end)

        read_end, write_end = os.pipe()
        os.set_blocking(read_end, False)
        bus_socket = os.path.join(self.work, "session-bus")
        self.spawn(["dbus-daemon", "--session", "--nofork", f"--address=unix:path={bus_socket}",
                     f"--print-address={write_end}"], pass_fds=(write_end,),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.session_bus = _read_line(read_end, 20, "address from dbus-daemon")
        os.close(read_end)

        runtime = os.path.join(self.work, "runtime")
        os.mkdir(runtime, 0o700)
        self.environment = dict(os.environ)
        for variable in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "AT_SPI_BUS_ADDRESS",
                         "QT_ACCESSIBILITY", "LUMO_SYSTEM_ROOT"):
            self.environment.pop(variable, None)
        self.environment.update({
            "DISPLAY": self.display,
            "DBUS_SESSION_BUS_ADDRESS": self.session_bus,
            "XDG_RUNTIME_DIR": runtime,
        })
        self.spawn(["/usr/libexec/at-spi-bus-launcher"], env=self.environment,
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.accessibility_bus = wait_for(self._accessibility_bus_address, 20,
                                          "the accessibility bus")

    def _accessibility_bus_address(self):
        answer = subprocess.run(
            ["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply=literal",
             "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
            env=self.environment, capture_output=True, text=True, timeout=10)
        return answer.stdout.strip() if answer.returncode == 0 and answer.stdout.strip() else None

    def remember_registry(self):
        """Notes the registry daemon's process, which the bus started for the client."""
        answer = subprocess.run(
            ["dbus-send", f"--bus={self.accessibility_bus}", "--dest=org.freedesktop.DBus",
             "--print-reply=literal", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.GetConnectionUnixProcessID",
             "string:org.a11y.atspi.Registry"],
            capture_output=True, text=True, timeout=10)
        words = answer.stdout.split()
        if answer.returncode == 0 and words:
            self.registry_pid = int(words[-1])

    def start_program(self, arguments, extra_environment=None):
        environment = dict(self.environment)
        # The toolkit offers its tree on the bus it finds through the session bus.
        environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        environment.update(extra_environment or {})
        path = os.path.join(self.work, f"program-{len(self.program_logs) + 1}.log")
        self.program_logs.append(path)
        with open(path, "wb") as log:
            return self.spawn(arguments, env=environment, stdout=log, stderr=subprocess.STDOUT)

    def xdotool(self, *arguments):
        answer = subprocess.run(["xdotool", *arguments], env=self.environment,
                                capture_output=True, text=True, timeout=20)
        if answer.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(arguments)}: {answer.stderr.strip()}")
        return answer.stdout.strip()

    def focus_window(self, title):
        """Without a window manager nothing has focus until the window is given it."""
        window = self.xdotool("search", "--sync", "--onlyvisible", "--name", title).split()[0]
        self.xdotool("windowfocus", "--sync", window)
        # The pointer out of the way, so no control shows as under it in the screenshots.
        self.xdotool("mousemove", "0", "0")
        return window

    def keys(self, *names):
        """Key presses as the X server delivers them to the focused window."""
        for name in names:
            self.xdotool("key", "--clearmodifiers", name)
            time.sleep(0.15)

    def screenshot(self, label):
        if self.display is None:
            return None
        os.makedirs(self.artifacts, exist_ok=True)
        self.shots += 1
        path = os.path.join(self.artifacts, f"{self.name}-{self.shots:02d}-{label}.png")
        xwd = subprocess.run(["xwd", "-root", "-silent", "-display", self.display],
                             capture_output=True, timeout=20)
        if xwd.returncode == 0:
            with open(path, "wb") as png:
                pnm = subprocess.run(["xwdtopnm"], input=xwd.stdout, capture_output=True)
                png.write(subprocess.run(["pnmtopng"], input=pnm.stdout,
                                         capture_output=True).stdout)
        return path


def make_sample_root(bin_dir, work):
    """A machine root whose operator trusts a fresh signed sample repository."""
    repository = os.path.join(work, "repository")
    subprocess.run([os.path.join(bin_dir, "lumo-repo"), "sample", repository], check=True,
                   stdout=subprocess.DEVNULL)
    root = os.path.join(work, "root")
    keys = os.path.join(root, "etc", "velmora", "trusted-keys")
    os.makedirs(keys, 0o755)
    shutil.copy(repository + ".pub", os.path.join(keys, "sample.pub"))
    os.chmod(os.path.join(keys, "sample.pub"), 0o644)
    return repository, root


def launches(root):
    path = os.path.join(root, "var", "opt", "Velmora", "Lumo5 Initial Installer", "packages",
                        "launches.jsonl")
    try:
        with open(path) as records:
            return [json.loads(line) for line in records if line.strip()]
    except FileNotFoundError:
        return []


TITLE = "VELMORA Lumo Installer"


def run(name, test):
    """The command line of a test program: --bin (the built programs) and --artifacts (where
    screenshots go). Runs `test(session, bin_dir)` in a session of its own."""
    import argparse
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--artifacts", required=True)
    options = parser.parse_args()
    skip_without_xvfb()
    with GuiSession(options.artifacts, name) as session:
        test(session, options.bin)
    print("PASSED")


def start_installer(session, bin_dir, repository, root):
    """The real installer on this display, installing from `repository` into `root`."""
    return session.start_program(
        [os.path.join(bin_dir, "lumo-initial-installer"), "--no-default-repo",
         f"--repo={repository}"], {"LUMO_SYSTEM_ROOT": root})


def expect_main_installer_started(installer, root):
    """The installer ends by itself with 0, having started the stand-in main installer once."""
    installer.wait(180)
    assert installer.returncode == 0, f"exit code {installer.returncode}"
    started = wait_for(lambda: launches(root), 20, "the main installer's launch record")
    assert len(started) == 1, started
    print("main installer started with", started[0]["argv"])
