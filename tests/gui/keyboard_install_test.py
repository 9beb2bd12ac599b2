#!/usr/bin/python3
"""A whole installation with the keyboard alone: X key events (Tab, arrows, Space, Return) from
the language page through the data-sharing page to the started stand-in main installer. The
accessibility bus is only read, to know where focus is and which page shows."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import screen_reader as reader  # noqa: E402
from gui_session import (TITLE, expect_main_installer_started,  # noqa: E402
                         make_sample_root, run, start_installer, wait_for)

DECIDE_LATER = "I will decide later to opt-in using Lumo software settings"


def keyboard_install(session, bin_dir):
    repository, root = make_sample_root(bin_dir, session.work)
    installer = start_installer(session, bin_dir, repository, root)
    app = reader.installer_window(session, TITLE)
    frame = reader.find(app, "frame", TITLE)

    # The language page starts on the current language.
    reader.wait_focused(app, "radio button", "English (American English)")
    session.screenshot("language")
    # The arrows move through the languages and switch the window's language at once.
    session.keys("Down")
    reader.wait_focused(app, "radio button", "German (Deutsch)")
    wait_for(lambda: frame.name != TITLE, 10, "the German window title")
    reader.wait_find(app, "push button", "Weiter")
    session.keys("Up")
    reader.wait_focused(app, "radio button", "English (American English)")
    wait_for(lambda: frame.name == TITLE, 10, "the English window title")

    # Tab goes through the agreement's links to Next.
    for link in ("EULA", "Privacy Policy", "Terms of Service"):
        session.keys("Tab")
        reader.wait_focused(app, "link", link)
    session.keys("Tab")
    reader.wait_focused(app, "push button", "Next")
    session.screenshot("language-next")
    session.keys("Return")

    # Where the country is not known, the data-sharing question is asked.
    reader.wait_find(app, "label", "Before we start", timeout=60)
    share = reader.wait_focused(app, "radio button")
    assert "checked" not in reader.states(share), "no answer is chosen before the user"
    session.screenshot("data-sharing")
    session.keys("Tab")
    reader.wait_focused(app, "link", "Privacy Policy Statement")
    session.keys("Tab")
    later = reader.wait_focused(app, "radio button", DECIDE_LATER)
    session.keys("space")
    wait_for(lambda: "checked" in reader.states(later), 10, "decide later chosen")
    session.keys("Tab")
    reader.wait_focused(app, "push button", "Next")
    session.screenshot("data-sharing-chosen")
    session.keys("Return")

    # The rest runs by itself and ends with the main installer started.
    expect_main_installer_started(installer, root)


if __name__ == "__main__":
    run("keyboard-install", keyboard_install)
