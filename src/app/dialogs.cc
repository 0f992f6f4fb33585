/*
 * Implements the Dialogs interface twice. One version shows modal message boxes and waits for the
 * user; the other writes each text to the error stream and returns at once. Both give a
 * confirmation back as a bool in which false is the refusal.
 */
#include "app/dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace payquill {

void MessageBoxDialogs::Error(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, QStringLiteral("Error"), text);
}

void MessageBoxDialogs::Warning(QWidget* parent, const QString& text) {
  QMessageBox::warning(parent, QStringLiteral("Warning"), text);
}

void MessageBoxDialogs::Information(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, QStringLiteral("Information"), text);
}

// Yes is the default button, so Enter confirms; Escape or closing the box counts as No.
bool MessageBoxDialogs::Confirm(QWidget* parent, const QString& text) {
  return QMessageBox::question(parent, QStringLiteral("Confirm"), text,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::Yes) == QMessageBox::Yes;
}

// Here Cancel is the default, so a stray Enter does not confirm.
bool MessageBoxDialogs::ConfirmOkCancel(QWidget* parent, const QString& text) {
  return QMessageBox::question(parent, QStringLiteral("Confirm"), text,
                               QMessageBox::Ok | QMessageBox::Cancel,
                               QMessageBox::Cancel) == QMessageBox::Ok;
}

void MessageBoxDialogs::Message(QWidget* parent, const QString& text) {
  // The static calls used above each bring their own icon; a box built by hand can go without one.
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                  QMessageBox::Ok, parent);
  box.exec();
}

namespace {

void WriteBox(const char* kind, const QString& text) {
  // The temporary byte array lives until fprintf returns, so the pointer holds for the call. The
  // text is an argument, not the format, so percent signs print as they are.
  std::fprintf(stderr, "%s: %s\n", kind, text.toLocal8Bit().constData());
}

}  // namespace

void ErrorStreamDialogs::Error(QWidget*, const QString& text) { WriteBox("Error", text); }

void ErrorStreamDialogs::Warning(QWidget*, const QString& text) { WriteBox("Warning", text); }

void ErrorStreamDialogs::Information(QWidget*, const QString& text) {
  WriteBox("Information", text);
}

bool ErrorStreamDialogs::Confirm(QWidget*, const QString& text) {
  WriteBox("Confirm (answered No)", text);
  return false;
}

bool ErrorStreamDialogs::ConfirmOkCancel(QWidget*, const QString& text) {
  WriteBox("Confirm (answered Cancel)", text);
  return false;
}

void ErrorStreamDialogs::Message(QWidget*, const QString& text) { WriteBox("Message", text); }

}  // namespace payquill
