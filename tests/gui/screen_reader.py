"""The installer's window as a screen reader finds it on the accessibility bus: objects by role
and name, their states, their actions."""

import os

from gui_session import wait_for

pyatspi = None


def connect(session):
    """Joins the session's accessibility bus; must run before the first use of the bus."""
    global pyatspi
    os.environ["AT_SPI_BUS_ADDRESS"] = session.accessibility_bus
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = session.session_bus
    os.environ["DISPLAY"] = session.display
    import pyatspi as bindings
    pyatspi = bindings


def application(name, timeout=30):
    def found():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name:
                return app
        return None
    return wait_for(found, timeout, f"application {name} on the accessibility bus", 0.2)


def states(accessible):
    try:
        return {pyatspi.stateToString(state) for state in accessible.getState().getStates()}
    except Exception:
        return set()


def showing(accessible):
    return "showing" in states(accessible)


def walk(root, depth=0):
    """Every object below `root`, parents before children; objects of deleted widgets that
    a cached tree may still list are left out."""
    if "defunct" in states(root):
        return
    yield root
    if depth > 20:
        return
    try:
        children = list(root)
    except Exception:
        return
    for child in children:
        if child is not None:
            yield from walk(child, depth + 1)


def find_all(root, role, name=None, only_showing=True):
    found = []
    for accessible in walk(root):
        try:
            if accessible.getRoleName() != role:
                continue
            if name is not None and accessible.name != name:
                continue
        except Exception:
            continue
        if only_showing and not showing(accessible):
            continue
        found.append(accessible)
    return found


def find(root, role, name=None, only_showing=True):
    matches = find_all(root, role, name, only_showing)
    return matches[0] if matches else None


def wait_find(root, role, name=None, timeout=30):
    return wait_for(lambda: find(root, role, name), timeout, f"{role} {name!r} showing", 0.2)


def wait_gone(root, role, name, timeout=10):
    wait_for(lambda: find(root, role, name) is None, timeout, f"{role} {name!r} gone", 0.1)


def focused(root):
    """The focused object as a reader announces it: in a text with links, the link rather
    than the text; in a document, the document rather than the scrolling area inside it
    (which reports the focus of the widget it stands in for)."""
    found = None
    for accessible in walk(root):
        if "focused" in states(accessible) and accessible.getRoleName() != "filler":
            found = accessible
    return found


def wait_focused(root, role, name=None, timeout=10):
    """Waits until focus is on an object of that role (and name); answers it."""
    def on_it():
        accessible = focused(root)
        if accessible is None or accessible.getRoleName() != role:
            return None
        return accessible if name is None or accessible.name == name else None
    return wait_for(on_it, timeout, f"focus on {role} {name!r}", 0.1)


def inside(accessible, ancestor):
    """Whether `accessible` lies in the subtree of `ancestor` (compared by bus path)."""
    target = ancestor.path
    while accessible is not None:
        if accessible.path == target:
            return True
        try:
            accessible = accessible.parent
        except Exception:
            return False
    return False


def act(accessible, action):
    """Runs the named action (for example "Press" or "Toggle") as a screen reader does."""
    actions = accessible.queryAction()
    names = [actions.getName(index) for index in range(actions.nActions)]
    if action not in names:
        raise AssertionError(f"{accessible.getRoleName()} {accessible.name!r} offers {names}, "
                             f"not {action}")
    actions.doAction(names.index(action))


def value(accessible):
    return accessible.queryValue().currentValue


def installer_window(session, title, activate=True):
    """Joins the bus, waits for the installer's window there and, as a window manager would,
    gives it focus. Answers the application object."""
    connect(session)
    app = application("lumo-initial-installer")
    session.remember_registry()
    wait_find(app, "frame", title)
    if activate:
        session.focus_window(title)
    return app
