#!/usr/bin/python3
"""Reads one of the player's windows by its title the way a screen reader
does: through the desktop's accessibility bus (AT-SPI).

    accessible_window.py tree TITLE      one line per object under the window:
                                         depth, role, name, states, tab-separated
    accessible_window.py focused TITLE   the role and name of the object that has
                                         the keyboard focus in the window, and the
                                         names of what labels it (a caption),
                                         tab-separated

Waits up to 20 seconds for a window of that title (and, for focused, for an
object with the focus); exits with status 1 when there is none.
"""
import sys
import time

import pyatspi


def windows():
    desktop = pyatspi.Registry.getDesktop(0)
    for application in desktop:
        if application is None:
            continue
        for window in application:
            if window is not None:
                yield window


def walk(accessible, depth=0):
    yield depth, accessible
    for child in accessible:
        if child is not None:
            yield from walk(child, depth + 1)


def states_of(accessible):
    return ",".join(sorted(pyatspi.stateToString(state) for state in accessible.getState().getStates()))


def until(find, what):
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        found = find()
        if found is not None:
            return found
        time.sleep(0.2)
    sys.exit(f"accessible_window.py: {what}")


def window_titled(title):
    return until(lambda: next((w for w in windows() if w.name == title), None),
                 f"no window titled {title!r} on the accessibility bus")


def focused_in(window):
    for _, accessible in walk(window):
        if accessible is not window and accessible.getState().contains(pyatspi.STATE_FOCUSED):
            return accessible
    return None


def main(arguments):
    if len(arguments) == 2 and arguments[0] == "tree":
        for depth, accessible in walk(window_titled(arguments[1])):
            fields = [str(depth), accessible.getRoleName(), accessible.name, states_of(accessible)]
            print("\t".join(field.replace("\t", " ").replace("\n", " ") for field in fields))
    elif len(arguments) == 2 and arguments[0] == "focused":
        window = window_titled(arguments[1])
        accessible = until(lambda: focused_in(window), f"nothing has the focus in {arguments[1]!r}")
        labels = [target.name for relation in accessible.getRelationSet()
                  if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
                  for target in (relation.getTarget(i) for i in range(relation.getNTargets()))
                  if target is not None]
        print("\t".join([accessible.getRoleName(), accessible.name, " ".join(labels)]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
