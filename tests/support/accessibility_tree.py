#!/usr/bin/python3
"""What a screen reader finds of the running windowed program, through AT-SPI.

Run on the program's X display and session bus (the bus activates the AT-SPI bus):
the main window and the settings window (opened with Ctrl+O) must read as windows
under their captions; every button, check box, text field and indicator of
the settings window must have a name that is neither empty nor an
object name; unit 1, logged in at start, reads "connecté" and, once the person
presses "Logout", "déconnecté"; each menu of the menu bar, opened as a screen
reader opens it (its action, through the bus), reads as a menu with its entries
under their captions, and those with a shortcut say it. Prints what failed and
exits 1, or exits 0.
"""
import re
import subprocess
import sys
import time

import pyatspi

APPLICATION = "KZ3_Trelvo"
MAIN_CAPTION = "Ondelia: Trelvo"
SETTINGS_CAPTION = "Options: Ondelia: Trelvo"
WINDOWS = {pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_WINDOW}
# Qt reads a combo box on Linux by its current item, its label through a relation.
CONTROLS = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_TEXT,
            pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_IMAGE}
# "ShapeNoSound4_0", "ComboBase", "Frm_Main": an identifier, not words.
OBJECT_NAME = re.compile(r"[A-Za-z0-9]*([a-z][A-Z]|_)[A-Za-z0-9_]*")
UNIT = "Sound4 N° 1"
# Each menu's entries, and the key of those with a shortcut.
MENUS = {
    "Fichier": {"Changer d'utilisateur...": None, "Mise en veille": None, "Options...": "O",
                "Log technique...": "F2", "Quitter": "Q"},
    "?": {"Historique des révisions (en local)...": None,
          "Historique des révisions (sur le net)...": None, "A propos...": None},
}


def fail(message, tree=None):
    print("FAIL:", message)
    if tree is not None:
        print(dump(tree))
    sys.exit(1)


def wait_for(what, seconds=30.0):
    """what() until it returns something, or None after the delay."""
    deadline = time.monotonic() + seconds
    while True:
        found = what()
        if found or time.monotonic() > deadline:
            return found
        time.sleep(0.2)


def descendants(node):
    """Every node under node, read afresh (no cached names)."""
    for child in node:
        if child is None:
            continue
        child.clearCache()
        yield child
        yield from descendants(child)


def dump(node, depth=0):
    lines = ["  " * depth + "[%s] %r" % (node.getRoleName(), node.name)]
    for child in node:
        if child is not None:
            lines.append(dump(child, depth + 1))
    return "\n".join(lines)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    return next((a for a in desktop if a is not None and a.name == APPLICATION), None)


def window(app, caption):
    return next((w for w in app if w is not None and w.getRole() in WINDOWS
                 and w.name.startswith(caption)), None)


def indicators(settings):
    return [n for n in descendants(settings)
            if n.getRole() == pyatspi.ROLE_IMAGE and n.name.startswith("Sound4 N° ")]


def unit_reads(settings, state):
    return any(n.name == UNIT + " : " + state for n in indicators(settings))


def key_binding(item):
    try:
        action = item.queryAction()
        return " ".join(action.getKeyBinding(i) for i in range(action.nActions))
    except NotImplementedError:
        return ""


def check_menus(main_window):
    """Opens each menu of the menu bar by its action and reads its entries."""
    bar = wait_for(lambda: next((n for n in descendants(main_window)
                                 if n.getRole() == pyatspi.ROLE_MENU_BAR), None))
    if bar is None:
        fail("no menu bar", main_window)
    for caption, entries in MENUS.items():
        opener = next((c for c in bar if c is not None and c.name == caption), None)
        if opener is None:
            fail("no menu %r in the menu bar" % caption, bar)
        opener.queryAction().doAction(0)
        popup = wait_for(lambda: next((n for n in descendants(opener)
                                       if n.getRole() == pyatspi.ROLE_MENU
                                       or n.getRole() == pyatspi.ROLE_POPUP_MENU), None))
        items = wait_for(lambda: {n.name: n for n in descendants(popup)
                                  if n.getRole() == pyatspi.ROLE_MENU_ITEM} if popup else None)
        if not items:
            fail("menu %r reads with no entries" % caption, opener)
        for entry, key in entries.items():
            if entry not in items:
                fail("menu %r has no entry %r" % (caption, entry), opener)
            if key and key.lower() not in key_binding(items[entry]).lower():
                fail("entry %r does not say its shortcut (it says %r)"
                     % (entry, key_binding(items[entry])), opener)
        subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=10)
        time.sleep(0.3)


def main():
    app = wait_for(application)
    if app is None:
        fail("the program is not on the AT-SPI bus")
    main_window = wait_for(lambda: window(app, MAIN_CAPTION))
    if main_window is None:
        fail("no window read as %r" % MAIN_CAPTION, app)

    check_menus(main_window)
    subprocess.run(["xdotool", "search", "--sync", "--name", "^" + re.escape(MAIN_CAPTION),
                    "windowactivate", "--sync", "key", "ctrl+o"], check=True, timeout=30)
    settings = wait_for(lambda: window(app, SETTINGS_CAPTION))
    if settings is None:
        fail("no window read as %r" % SETTINGS_CAPTION, app)

    controls = [n for n in descendants(settings) if n.getRole() in CONTROLS]
    unnamed = ["[%s] %r" % (n.getRoleName(), n.name) for n in controls
               if not n.name.strip() or OBJECT_NAME.fullmatch(n.name)]
    if unnamed:
        fail("controls without a name of words:\n  " + "\n  ".join(unnamed))
    if len(controls) < 150:
        fail("only %d controls in the settings window" % len(controls), settings)
    if len(indicators(settings)) != 4:
        fail("not four unit indicators", settings)

    if not wait_for(lambda: unit_reads(settings, "connecté")):
        fail("unit 1 never reads as connected", settings)
    logout = next((n for n in descendants(settings)
                   if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Logout"), None)
    if logout is None:
        fail("no \"Logout\" button", settings)
    logout.queryAction().doAction(0)
    if not wait_for(lambda: unit_reads(settings, "déconnecté")):
        fail("unit 1 does not read as disconnected after Logout", settings)
    print("ok: %d controls named, %d menus read" % (len(controls), len(MENUS)))


if __name__ == "__main__":
    main()
