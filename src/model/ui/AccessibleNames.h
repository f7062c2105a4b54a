#pragma once

class QWidget;

// What screen readers and UI test tools (AT-SPI) read of the program's windows.
// A window reads as a window under its caption; a control reads under what a
// person reads on or beside it: its caption, the label that names it, its
// column heading and row label in a grid, or the tab it sits on. Object names
// stay the controls' names and indexes, for the UI tests.
namespace accessible_names {

// The dynamic property (an int, a QAccessible::Role) through which a widget class
// of the program chooses its role; read when its accessible interface is made.
inline constexpr const char* RoleProperty = "accessibleRole";

// Names every control of the window that has no name of its own (none, or its
// object name) from what a person reads, and gives the window and the program's
// own widget classes their roles: a top-level plain widget is a window (a frame),
// not a filler. Each view calls it once its controls are built; a name given
// beforehand stays. A caption that changes is read as it changes.
void nameControls(QWidget& window);

} // namespace accessible_names
