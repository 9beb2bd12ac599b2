#!/usr/bin/python3
"""The licence and privacy-policy pop-ups and the cancel confirmation, by keyboard alone (X key
events): each takes focus when it opens, Tab stays inside it, Escape closes the topmost one,
and focus comes back to where it was. The accessibility bus is only read, to see where focus
is and what shows. The run ends by cancelling the installation from the confirmation."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import screen_reader as reader  # noqa: E402
from gui_session import (TITLE, launches, make_sample_root, run,  # noqa: E402
                         start_installer, wait_for)

CONFIRMATION = "Are you sure you want to cancel?"


def focus_inside(app, dialog):
    focused = reader.focused(app)
    return focused if focused is not None and reader.inside(focused, dialog) else None


def tab_stays_inside(session, app, dialog, presses):
    """Presses Tab; after every press focus is inside `dialog`. Answers what it reached."""
    reached = []
    for _ in range(presses):
        session.keys("Tab")
        inside = wait_for(lambda: focus_inside(app, dialog), 5,
                          f"focus inside {dialog.name!r}")
        reached.append((inside.getRoleName(), inside.name))
    return reached


def check_cover(session, app, open_keys, dialog_name, must_reach, back_to, label):
    next_button = reader.find(app, "push button", "Next")
    session.keys(*open_keys)
    dialog = reader.wait_find(app, "dialog", dialog_name, timeout=30)
    wait_for(lambda: focus_inside(app, dialog), 10, f"focus taken by {dialog_name!r}")
    assert not reader.showing(next_button), "the covered page is out of reach"
    session.screenshot(label)
    reached = tab_stays_inside(session, app, dialog, 6)
    for control in must_reach:
        assert control in reached, f"{control} not reached by Tab in {dialog_name!r}: {reached}"
    session.keys("Escape")
    reader.wait_gone(app, "dialog", dialog_name)
    reader.wait_focused(app, *back_to)
    assert reader.showing(next_button)


def keyboard_covers(session, bin_dir):
    repository, root = make_sample_root(bin_dir, session.work)
    installer = start_installer(session, bin_dir, repository, root)
    app = reader.installer_window(session, TITLE)
    reader.wait_focused(app, "radio button", "English (American English)")

    session.keys("Tab")
    reader.wait_focused(app, "link", "EULA")
    check_cover(session, app, ["Return"], "End User License Agreement",
                [("push button", "Close"), ("label", "End User License Agreement")],
                ("link", "EULA"), "licence")

    # The policy cannot be fetched here: the pop-up offers Retry, reachable by Tab too.
    session.keys("Tab")
    reader.wait_focused(app, "link", "Privacy Policy")
    check_cover(session, app, ["space"], "Privacy Policy",
                [("push button", "Close"), ("push button", "Retry")],
                ("link", "Privacy Policy"), "policy")

    check_cover(session, app, ["Escape"], CONFIRMATION,
                [("push button", "No"), ("push button", "Yes")],
                ("link", "Privacy Policy"), "confirmation")

    # "No" by Return gives the page back; "Yes" ends the installer.
    session.keys("Escape")
    reader.wait_focused(app, "push button", "No")
    session.keys("Return")
    reader.wait_gone(app, "dialog", CONFIRMATION)
    reader.wait_focused(app, "link", "Privacy Policy")
    session.keys("Escape")
    reader.wait_focused(app, "push button", "No")
    session.keys("Tab")
    reader.wait_focused(app, "push button", "Yes")
    session.keys("Return")
    installer.wait(60)
    assert installer.returncode == 0, f"exit code {installer.returncode}"
    assert not launches(root), "nothing was installed"


if __name__ == "__main__":
    run("keyboard-covers", keyboard_covers)
