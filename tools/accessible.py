#!/usr/bin/python3
"""Reads the player's window the way a screen reader does: through the desktop's
accessibility bus (AT-SPI), with its Python client.

    accessible.py tree [TITLE]     one line per object under the player's window
                                   (or its window of that title): depth, role, name,
                                   states and value, tab-separated
    accessible.py focused TITLE    the role and name of the object that has the
                                   keyboard focus in the window of that title, and
                                   the names of what labels it, tab-separated
    accessible.py press NAME       does the first action (a button's Press) of the
                                   object named NAME
    accessible.py centre NAME      the middle of the control named NAME (not its
                                   caption), in screen coordinates: "X Y"
    accessible.py extents ROLE NAME
                                   where the object of that role and name stands on
                                   the screen: "X Y WIDTH HEIGHT"

The player must run on the display and the session bus of the caller, started
after the desktop's accessibility was turned on. Waits up to 20 seconds for the
window to appear on the bus (and, for focused, for an object with the focus);
exits with status 1 when it does not, or when no object has the name.
"""
import sys
import time

import pyatspi

CAPTION = "Quorvane"


def windows():
    desktop = pyatspi.Registry.getDesktop(0)
    for application in desktop:
        if application is None:
            continue
        for window in application:
            if window is not None:
                yield window


def until(find, what):
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        found = find()
        if found is not None:
            return found
        time.sleep(0.2)
    sys.exit(f"accessible.py: {what}")


def window_titled(title=CAPTION):
    return until(lambda: next((window for window in windows() if window.name == title), None),
                 f"no window titled {title!r} on the accessibility bus")


def focused_in(window):
    for _, accessible in walk(window):
        if accessible is not window and accessible.getState().contains(pyatspi.STATE_FOCUSED):
            return accessible
    return None


def walk(accessible, depth=0):
    yield depth, accessible
    for child in accessible:
        if child is not None:
            yield from walk(child, depth + 1)


def value_of(accessible):
    try:
        return str(accessible.queryValue().currentValue)
    except NotImplementedError:
        return ""


def states_of(accessible):
    states = accessible.getState().getStates()
    return ",".join(sorted(pyatspi.stateToString(state) for state in states))


def named(name, role=None):
    """The object of that name (and role); a control before a caption that
    shares its name."""
    found = [accessible for _, accessible in walk(window_titled())
             if accessible.name == name and (role is None or accessible.getRoleName() == role)]
    found.sort(key=lambda accessible: accessible.getRoleName() == "label")
    if not found:
        sys.exit(f"accessible.py: nothing is named {name!r}" + (f" as a {role}" if role else ""))
    return found[0]


def extents_of(accessible):
    return accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def main(arguments):
    if arguments[:1] == ["tree"] and len(arguments) <= 2:
        for depth, accessible in walk(window_titled(*arguments[1:])):
            fields = [str(depth), accessible.getRoleName(), accessible.name, states_of(accessible), value_of(accessible)]
            print("\t".join(field.replace("\t", " ").replace("\n", " ") for field in fields))
    elif len(arguments) == 2 and arguments[0] == "focused":
        window = window_titled(arguments[1])
        accessible = until(lambda: focused_in(window), f"nothing has the focus in {arguments[1]!r}")
        labels = [target.name for relation in accessible.getRelationSet()
                  if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
                  for target in (relation.getTarget(i) for i in range(relation.getNTargets()))
                  if target is not None]
        print("\t".join([accessible.getRoleName(), accessible.name, " ".join(labels)]))
    elif len(arguments) == 2 and arguments[0] == "press":
        accessible = named(arguments[1])
        action = accessible.queryAction()
        if action.nActions < 1 or not action.doAction(0):
            sys.exit(f"accessible.py: {arguments[1]!r} cannot be pressed")
    elif len(arguments) == 2 and arguments[0] == "centre":
        extents = extents_of(named(arguments[1]))
        print(extents.x + extents.width // 2, extents.y + extents.height // 2)
    elif len(arguments) == 3 and arguments[0] == "extents":
        extents = extents_of(named(arguments[2], arguments[1]))
        print(extents.x, extents.y, extents.width, extents.height)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
