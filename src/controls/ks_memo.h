// TKsMemo: the data-aware memo control. It shows the memo text of one field of the data
// set's current record and takes the edited text back into the record.
//
// Typing puts the data set into edit state first. The text is stored when the control loses
// the focus (or when StoreText is called): the field's SetLines writes it to the memo file as
// a new memo and puts its block number into the record; writing the record itself is the
// caller's business (the table component's Replace, or a post). The modified mark is the
// document's: set by the user's changes, cleared when a record's text is shown and by
// SetModified(false); storing does not clear it.
#pragma once

#include <QPlainTextEdit>
#include <memory>
#include <string>

namespace payquill {

class TKsDataSource;
class TKsField;

class TKsMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TKsMemo(QWidget* parent = nullptr);
  ~TKsMemo() override;

  TKsDataSource* DataSource() const;
  void SetDataSource(TKsDataSource* source);
  const std::string& DataField() const { return dataField_; }
  void SetDataField(std::string name);
  // The bound field; nullptr while the data set is closed or has no such field.
  TKsField* Field() const;

  bool Modified() const;
  void SetModified(bool modified);

  // Stores the text into the field when it was changed since it was shown or last stored.
  // An error of the store (EKestrelError, an input/output error) propagates; the text stays.
  void StoreText();
  // Shows the current record's text again (dropping unstored changes).
  void LoadMemo();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  class Link;
  bool BeginChange();

  std::unique_ptr<Link> link_;
  std::string dataField_;
  bool loading_ = false;
  bool unstored_ = false;  // the text was changed since it was shown or stored
};

}  // namespace payquill
