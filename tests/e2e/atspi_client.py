#!/usr/bin/env python3
"""Reads and drives the running program over the AT-SPI bus, as a screen reader does.

Usage: atspi_client.py COMMAND
  check-tree    the window's roles, names, label relations, value and texts
  check-active-tree  the same, and the window is active with the focus in the field
  check-events  focus and value events while xdotool steps the field (X11 only)
  check-editing the field's text set and inserted, with line breaks, over the bus
  check-client-size  the window's client area has the designed size
  press-confirm presses the confirm button through its AT-SPI action
Exits 0 when all holds, 1 with a line per failure otherwise.
"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

APP = "systime"
CAPTION = "Корекција на системското време"
PROMPT = "Внеси ја моментната година:"
HEADING = "Упатство"
BUTTON = "Потврди ја Годината"
MEMO_LINES = {
    0: "Некои 486-ки и постари компјутери не ",
    1: "можат да излезат на крај со годините од ",
    3: "стартување треба рачно да се корегира ",
    11: "понатаму автоматски ќе се корегира при ",
}
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def application():
    """The program's application on the desktop, waited for while it starts."""
    for _ in range(200):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == APP and app.childCount > 0:
                return app
        time.sleep(0.05)
    sys.exit(f"FAIL: no application {APP!r} with a window on the AT-SPI bus")


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find(root, role, name):
    found = [n for n in descendants(root) if n.getRole() == role and n.name == name]
    check(len(found) == 1, f"{len(found)} controls of role {pyatspi.Role(role)} named {name!r}")
    return found[0] if found else None


def labelled_by(node):
    return [rel.getTarget(i) for rel in node.getRelationSet()
            if rel.getRelationType() == pyatspi.RELATION_LABELLED_BY for i in range(rel.getNTargets())]


def check_tree(active):
    app = application()
    frame = app[0]
    check(frame.getRole() == pyatspi.ROLE_FRAME, f"window role {frame.getRoleName()}")
    check(frame.name == CAPTION, f"window name {frame.name!r}")
    check(frame.getState().contains(pyatspi.STATE_SHOWING), "the window is not shown")

    prompt = find(frame, pyatspi.ROLE_LABEL, PROMPT)
    heading = find(frame, pyatspi.ROLE_LABEL, HEADING)
    field = find(frame, pyatspi.ROLE_SPIN_BUTTON, PROMPT)
    memo = find(frame, pyatspi.ROLE_TEXT, HEADING)
    find(frame, pyatspi.ROLE_PUSH_BUTTON, BUTTON)
    if field:
        check([t.name for t in labelled_by(field)] == [PROMPT], "the field is not labelled by the prompt")
        value = field.queryValue()
        check(value.currentValue == 2003, f"field value {value.currentValue}")
        check(value.minimumValue == -2147483647, f"field minimum {value.minimumValue}")
        check(value.maximumValue == 2147483647, f"field maximum {value.maximumValue}")
        check(field.queryText().getText(0, -1) == "2003", "field text")
        if active:
            for _ in range(200):  # the activation is told on the bus as it happens
                if frame.getState().contains(pyatspi.STATE_ACTIVE):
                    break
                time.sleep(0.05)
            check(frame.getState().contains(pyatspi.STATE_ACTIVE), "the window is not active")
            check(field.getState().contains(pyatspi.STATE_FOCUSED), "the field has not the focus")
        arrows = sorted(c.name for c in field if c.getRole() == pyatspi.ROLE_PUSH_BUTTON)
        check(arrows == sorted(["Зголеми", "Намали"]), f"arrow buttons {arrows}")
    if memo:
        check([t.name for t in labelled_by(memo)] == [HEADING], "the memo is not labelled by the heading")
        states = memo.getState()
        check(states.contains(pyatspi.STATE_READ_ONLY), "the memo is not read-only")
        check(states.contains(pyatspi.STATE_MULTI_LINE), "the memo is not multi-line")
        lines = memo.queryText().getText(0, -1).split("\n")
        check(len(lines) == 23, f"{len(lines)} memo lines")
        for number, line in MEMO_LINES.items():
            check(len(lines) > number and lines[number] == line, f"memo line {number + 1}: {lines[number]!r}")
    # Whatever font draws the window, no 7-bit form reaches the screen reader.
    for node in [frame, *descendants(frame)]:
        spoken = [node.name]
        if "Text" in pyatspi.listInterfaces(node):
            spoken.append(node.queryText().getText(0, -1))
        for text in spoken:
            check(not any(c in text for c in "`~{}|\\@^[]") and not any("a" <= c.lower() <= "z" for c in text),
                  f"{node.getRoleName()} speaks {text[:40]!r}")
    check(prompt is not None and heading is not None, "the labels")


def check_events():
    app = application()
    field = find(app[0], pyatspi.ROLE_SPIN_BUTTON, PROMPT)
    memo = find(app[0], pyatspi.ROLE_TEXT, HEADING)
    seen = []

    def listener(event):
        if event.source is None:
            return
        if event.type.startswith("object:state-changed:focused") and event.detail1 == 1:
            seen.append(("focus", event.source.name, event.source.getRoleName()))
        elif event.type.startswith("object:property-change:accessible-value"):
            seen.append(("value", event.source.name, int(event.source.queryValue().currentValue)))

    # Each key, and the event it must bring; the next key goes once that one came.
    steps = [(["Tab"], ("focus", HEADING, "text")),
             (["shift+Tab"], ("focus", PROMPT, "spin button")),
             (["Up"], ("value", PROMPT, 2004)),
             (["Up"], ("value", PROMPT, 2005)),
             (["Down"], ("value", PROMPT, 2004))]
    expected = [event for _, event in steps]
    deadline = time.monotonic() + 20  # only so that a lost event cannot hang the test

    def step():
        sent = len(expected) - len(steps)
        if len(seen) >= sent:
            if not steps:
                pyatspi.Registry.stop()
                return False
            subprocess.run(["xdotool", "key", *steps.pop(0)[0]], check=True)
        elif time.monotonic() > deadline:
            pyatspi.Registry.stop()
            return False
        return True

    pyatspi.Registry.registerEventListener(listener, "object:state-changed:focused",
                                           "object:property-change:accessible-value")
    GLib.timeout_add(50, step)
    pyatspi.Registry.start()
    check(memo is not None, "the memo")
    check(seen == expected, f"events {seen}, expected {expected}")
    check(field is not None and field.queryValue().currentValue == 2004, "the field's value after the steps")


def check_editing():
    """What a screen reader puts into the field keeps its first line, as a paste does; an
    empty field's value is indeterminate, with no step (a negative one). The field is
    left as it was."""
    field = find(application()[0], pyatspi.ROLE_SPIN_BUTTON, PROMPT)
    if not field:
        return
    text, editable = field.queryText(), field.queryEditableText()
    before = text.getText(0, -1)
    for put, shown in [(lambda: editable.setTextContents("2012\n1999"), "2012"),
                       (lambda: editable.insertText(4, "\r\n5", 3), "2012"),
                       (lambda: editable.insertText(0, "1\n", 2), "12012"),
                       (lambda: editable.setTextContents(""), ""),
                       (lambda: editable.setTextContents("abc"), "abc"),
                       (lambda: editable.setTextContents(before), before)]:
        put()
        check(text.getText(0, -1) == shown, f"field text {text.getText(0, -1)!r}, expected {shown!r}")
        indeterminate = field.getState().contains(pyatspi.STATE_INDETERMINATE)
        check(indeterminate == (shown in ["", "abc"]), f"field {shown!r} indeterminate: {indeterminate}")
        step = field.queryValue().minimumIncrement
        check(step == (-1 if indeterminate else 1), f"field {shown!r} step {step}")


def check_client_size():
    """The window's size is the designed 280 x 315, scaled by the text height as the
    layout is (where the size is that of the client area, as on Wayland)."""
    width, height = application()[0].queryComponent().getSize()
    scaled = [((280 * h + 6) // 12, (315 * h + 6) // 12) for h in range(8, 41)]
    check((width, height) in scaled, f"window size {width} x {height} is not 280 x 315 scaled")


def press_confirm():
    app = application()
    button = find(app[0], pyatspi.ROLE_PUSH_BUTTON, BUTTON)
    if button:
        action = button.queryAction()
        names = [action.getName(i).lower() for i in range(action.nActions)]
        check("press" in names, f"the button's actions {names}")
        if "press" in names:
            action.doAction(names.index("press"))


commands = {"check-tree": lambda: check_tree(active=False), "check-active-tree": lambda: check_tree(active=True),
            "check-events": check_events, "check-editing": check_editing, "check-client-size": check_client_size,
            "press-confirm": press_confirm}
commands[sys.argv[1]]()
for failure in failures:
    print(f"FAIL: {failure}", file=sys.stderr)
sys.exit(1 if failures else 0)
