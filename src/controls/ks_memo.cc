/*
 * Ties a plain text editor to one memo field of the current record. Text comes in when the nested
 * link reports a change of data set, layout or record, and LoadMemo then replaces the whole text.
 * It goes out through StoreText, which puts the data set into edit state and has the link hand the
 * lines to the field. The unstored_ flag joins the two paths: an edit sets it, while loading or a
 * finished store clears it.
 */
#include "controls/ks_memo.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <exception>

#include "table/data_link.h"
#include "table/data_set.h"
#include "table/data_source.h"
#include "table/field.h"

namespace payquill {
namespace {

// Whether a key press changes the text (it then needs the record in edit state first).
bool ChangesText(const QKeyEvent& event) {
  for (QKeySequence::StandardKey key :
       {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo}) {
    if (event.matches(key)) return true;
  }
  switch (event.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
      return true;
    default:
      break;
  }
  // Shift is not among these modifiers, so Shift+A counts as a change while Ctrl+A does not. The
  // keys in the switch count with any modifier, so Ctrl+Backspace is a change too.
  const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  return !(event.modifiers() & commands) && !event.text().isEmpty() && event.text().at(0).isPrint();
}

}  // namespace

class TKsMemo::Link final : public TKsDataLink {
 public:
  explicit Link(TKsMemo& memo) : memo_(memo) {}

  void Bind() {
    TKsDataSet* dataSet = Active() ? DataSet() : nullptr;
    SetField(dataSet != nullptr ? dataSet->FindField(memo_.dataField_) : nullptr);
  }

 protected:
  void ActiveChanged() override {
    Bind();
    memo_.LoadMemo();
  }
  void LayoutChanged() override {
    Bind();
    memo_.LoadMemo();
  }
  void RecordChanged(TKsField* field) override {
    if (field == nullptr || field == Field()) memo_.LoadMemo();
  }
  void UpdateData() override {
    TKsField* field = Field();
    if (field == nullptr || !memo_.unstored_) return;
    std::vector<std::string> lines;
    const QStringList parts = memo_.toPlainText().split(QLatin1Char('\n'));
    lines.reserve(parts.size());
    for (const QString& line : parts) lines.push_back(line.toStdString());
    // Splitting an empty text still yields one empty part, so an empty memo is stored as no lines
    // at all. The text "a", newline, "b" gives two lines.
    if (lines.size() == 1 && lines.front().empty()) lines.clear();
    field->SetLines(lines);
    // Reached only when SetLines returns; if it throws, the text still counts as unstored and a
    // later StoreText tries again.
    memo_.unstored_ = false;
  }

 private:
  TKsMemo& memo_;
};

TKsMemo::TKsMemo(QWidget* parent) : QPlainTextEdit(parent), link_(std::make_unique<Link>(*this)) {
  setTabChangesFocus(false);
  connect(document(), &QTextDocument::contentsChanged, this, [this] {
    if (!loading_) unstored_ = true;
  });
}

// Detaches the link while the memo is still whole, because the link's callbacks use dataField_ and
// the editor. Members are destroyed in reverse order, so dataField_ would be gone before link_.
TKsMemo::~TKsMemo() { link_->SetDataSource(nullptr); }

TKsDataSource* TKsMemo::DataSource() const { return link_->DataSource(); }

void TKsMemo::SetDataSource(TKsDataSource* source) {
  link_->SetDataSource(source);
  link_->Bind();
  LoadMemo();
}

void TKsMemo::SetDataField(std::string name) {
  dataField_ = std::move(name);
  link_->Bind();
  LoadMemo();
}

TKsField* TKsMemo::Field() const { return link_->Field(); }

bool TKsMemo::Modified() const { return document()->isModified(); }

void TKsMemo::SetModified(bool modified) { document()->setModified(modified); }

// No active data set, no bound field or a field type other than 'M' gives an empty text. While
// loading_ is true the contentsChanged handler leaves unstored_ alone, so filling the editor does
// not pass for a user's edit.
void TKsMemo::LoadMemo() {
  loading_ = true;
  TKsField* field = link_->Active() ? Field() : nullptr;
  QString text;
  if (field != nullptr && field->FieldType() == 'M') {
    const std::vector<std::string>& lines = field->GetLines();
    QStringList parts;
    for (const std::string& line : lines) parts.push_back(QString::fromStdString(line));
    text = parts.join(QLatin1Char('\n'));
  }
  setPlainText(text);
  document()->setModified(false);
  unstored_ = false;
  loading_ = false;
}

// Edit is requested only when the link is not editing already; false means the change must not
// reach the text.
bool TKsMemo::BeginChange() {
  if (Field() == nullptr) return false;
  return link_->Editing() || link_->Edit();
}

void TKsMemo::StoreText() {
  if (!unstored_ || Field() == nullptr) return;
  if (!link_->Editing() && !link_->Edit()) return;
  link_->UpdateRecord();
}

void TKsMemo::keyPressEvent(QKeyEvent* event) {
  if (ChangesText(*event) && !BeginChange()) {
    event->ignore();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

// Pasted and dropped text arrives here, including from the context menu, which sends no key press.
void TKsMemo::insertFromMimeData(const QMimeData* source) {
  if (!BeginChange()) return;
  QPlainTextEdit::insertFromMimeData(source);
}

void TKsMemo::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  // Leaving the control for another control of its window stores the text; the window
  // closing or losing activation does not (its Save and Cancel decide).
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
    return;
  }
  try {
    StoreText();
  } catch (const std::exception& error) {
    // An event handler cannot pass an exception through the event loop: the text stays,
    // the focus comes back and the user is told.
    setFocus(Qt::OtherFocusReason);
    QMessageBox::critical(this, QStringLiteral("Error"), QString::fromStdString(error.what()));
  }
}

}  // namespace payquill
