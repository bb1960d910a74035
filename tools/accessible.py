#!/usr/bin/python3
"""Reads the player's window the way a screen reader does: through the desktop's
accessibility bus (AT-SPI), with its Python client.

    accessible.py tree             one line per object under the player's window:
                                   depth, role, name, states and value, tab-separated
    accessible.py press NAME       does the first action (a button's Press) of the
                                   object named NAME
    accessible.py centre NAME      the middle of the control named NAME (not its
                                   caption), in screen coordinates: "X Y"
    accessible.py extents ROLE NAME
                                   where the object of that role and name stands on
                                   the screen: "X Y WIDTH HEIGHT"

The player must run on the display and the session bus of the caller, started
after the desktop's accessibility was turned on. Waits up to 20 seconds for the
player's window to appear on the bus; exits with status 1 when it does not, or
when no object has the name.
"""
import sys
import time

import pyatspi

CAPTION = "Quorvane"


def player_window():
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for application in desktop:
            if application is None:
                continue
            for window in application:
                if window is not None and window.name == CAPTION:
                    return window
        time.sleep(0.2)
    sys.exit("accessible.py: the player's window is not on the accessibility bus")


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
    found = [accessible for _, accessible in walk(player_window())
             if accessible.name == name and (role is None or accessible.getRoleName() == role)]
    found.sort(key=lambda accessible: accessible.getRoleName() == "label")
    if not found:
        sys.exit(f"accessible.py: nothing is named {name!r}" + (f" as a {role}" if role else ""))
    return found[0]


def extents_of(accessible):
    return accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def main(arguments):
    if arguments[:1] == ["tree"]:
        for depth, accessible in walk(player_window()):
            fields = [str(depth), accessible.getRoleName(), accessible.name, states_of(accessible), value_of(accessible)]
            print("\t".join(field.replace("\t", " ").replace("\n", " ") for field in fields))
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
