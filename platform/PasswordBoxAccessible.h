#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// What assistive technology sees of a line edit that hides its text (echo mode other than
// Normal): its name, description, role and state, never its text. It offers no text interface,
// so the accessibility bridges also drop every text event the line edit sends (Qt sends them
// with the typed text, password or not). Installed by the first TRzEdit.
QAccessibleInterface* PasswordBoxAccessibleFactory(const QString& className, QObject* object);
