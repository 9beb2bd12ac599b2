#!/usr/bin/python3
"""A whole installation through the accessibility bus alone, as a screen reader drives it:
every control found by its role and name, every step an action of the bus, no key and no
pointer. The repository is served slowly on this machine, so the progress page stays up long
enough to be read."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import screen_reader as reader  # noqa: E402
from gui_session import (TITLE, expect_main_installer_started,  # noqa: E402
                         make_sample_root, run, start_installer, wait_for)

LICENCE = "End User License Agreement"
DECIDE_LATER = "I will decide later to opt-in using Lumo software settings"
PREPARING_CAPTION = "Please wait while Lumo Installer prepares necessary files"


def screen_reader_install(session, bin_dir):
    repository, root = make_sample_root(bin_dir, session.work)
    server = session.spawn(
        [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                      "slow_repository_server.py"), repository],
        stdout=subprocess.PIPE, text=True)
    port = int(server.stdout.readline())
    installer = start_installer(session, bin_dir, f"http://127.0.0.1:{port}/", root)
    # Focus given as a window manager gives it to a new window; no key or pointer follows.
    app = reader.installer_window(session, TITLE)
    session.screenshot("language")

    english = reader.wait_find(app, "radio button", "English (American English)")
    assert "checked" in reader.states(english)
    next_button = reader.wait_find(app, "push button", "Next")

    # The licence link opens the licence as a dialog over the page; its close button
    # closes it again.
    reader.act(reader.wait_find(app, "link", "EULA"), "Press")
    licence = reader.wait_find(app, "dialog", LICENCE)
    assert not reader.showing(next_button), "the page under the dialog is out of reach"
    document = reader.find(licence, "label", LICENCE)
    assert document is not None, "the licence document is named"
    session.screenshot("licence")
    reader.act(reader.find(licence, "push button", "Close"), "Press")
    reader.wait_gone(app, "dialog", LICENCE)
    wait_for(lambda: reader.showing(next_button), 10, "the page back")

    # Languages are chosen by their names, and the window follows at once.
    reader.act(reader.wait_find(app, "radio button", "German (Deutsch)"), "Toggle")
    reader.wait_find(app, "push button", "Weiter")
    reader.wait_find(app, "push button", "Schließen")
    reader.act(reader.wait_find(app, "radio button", "English (American English)"), "Toggle")
    next_button = reader.wait_find(app, "push button", "Next")
    reader.act(next_button, "Press")

    # The data-sharing question: no answer is chosen until the reader chooses one.
    later = reader.wait_find(app, "radio button", DECIDE_LATER, timeout=60)
    answers = reader.find_all(app, "radio button")
    assert len(answers) == 2 and all("checked" not in reader.states(a) for a in answers)
    next_button = reader.wait_find(app, "push button", "Next")
    assert "sensitive" not in reader.states(next_button)
    reader.act(later, "Toggle")
    wait_for(lambda: "sensitive" in reader.states(next_button), 10, "Next enabled")
    session.screenshot("data-sharing")
    reader.act(next_button, "Press")

    # The progress page: a focused bar named by its caption, with its value.
    bar = reader.wait_find(app, "progress bar", PREPARING_CAPTION, timeout=60)
    wait_for(lambda: "focused" in reader.states(bar), 10, "focus on the progress bar")
    assert reader.value(bar) >= 0, reader.value(bar)
    session.screenshot("progress")

    expect_main_installer_started(installer, root)


if __name__ == "__main__":
    run("screen-reader-install", screen_reader_install)
