// The entry window's printing commands on a real checks table, printed to PDF files and read
// back with poppler's tools: the routing number's check digit beside its field, the question
// before printing a check whose MICR line would be wrong, the [Print] offsets, the print
// preview, printing the checks selected in the browser, and the deposit list checked against
// python3-dbfread.
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "app/check_date.h"
#include "app/date_edit.h"
#include "app/deposit_list_form.h"
#include "app/view_data_form.h"
#include "controls/ks_grid.h"
#include "engine/date_text.h"
#include "main_form_fixture.h"
#include "platform/cp437.h"
#include "printing/check_page.h"
#include "table/data_set.h"
#include "table/ks_dbf.h"

namespace payquill {
namespace {

// Answers the print dialog with a PDF printer writing |path| (US Letter, quarter-inch
// margins like a common printer's), or cancels it.
class PdfSelection final : public PrinterSelection {
 public:
  explicit PdfSelection(const QString& path) : printer_(QPrinter::HighResolution) {
    printer_.setOutputFormat(QPrinter::PdfFormat);
    printer_.setOutputFileName(path);
    printer_.setPageSize(QPageSize(QPageSize::Letter));
    printer_.setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
  }
  QPaintDevice* Select(QWidget*) override {
    ++calls;
    return &printer_;
  }
  QPrinter* PreviewPrinter() override { return &printer_; }
  void SetFile(const QString& path) { printer_.setOutputFileName(path); }
  int calls = 0;

 private:
  QPrinter printer_;
};

QString RunTool(const QString& program, const QStringList& arguments) {
  QProcess tool;
  tool.start(program, arguments);
  EXPECT_TRUE(tool.waitForFinished(60000)) << program.toStdString();
  EXPECT_EQ(tool.exitCode(), 0) << program.toStdString() << ": "
                                << tool.readAllStandardError().toStdString();
  return QString::fromUtf8(tool.readAllStandardOutput());
}

int PageCount(const QString& pdf) {
  const QRegularExpressionMatch m =
      QRegularExpression("Pages: +([0-9]+)").match(RunTool("pdfinfo", {pdf}));
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The bounding box, in inches from the sheet's corner, of the ink of the first page of |pdf|
// between |top| and |bottom| inches down, rendered at 200 dpi.
QRectF InkBox(const QString& pdf, const QString& scratch, double top, double bottom) {
  constexpr int kDpi = 200;
  RunTool("pdftoppm", {"-r", QString::number(kDpi), "-gray", "-f", "1", "-l", "1", "-x", "0", "-y",
                       QString::number(int(top * kDpi)), "-W", QString::number(17 * kDpi / 2), "-H",
                       QString::number(int((bottom - top) * kDpi)), "-singlefile", pdf, scratch});
  const QImage image = QImage(scratch + ".pgm").convertToFormat(QImage::Format_Grayscale8);
  EXPECT_FALSE(image.isNull());
  int left = image.width(), right = -1, first = image.height(), last = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.constScanLine(y)[x] >= 128) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      first = std::min(first, y);
      last = std::max(last, y);
    }
  }
  if (right < 0) return QRectF();
  return QRectF(QPointF(double(left) / kDpi, top + double(first) / kDpi),
                QPointF(double(right + 1) / kDpi, top + double(last + 1) / kDpi));
}

class PrintingCommandsTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    auto selection = std::make_unique<PdfSelection>(DirFile("check.pdf"));
    printer_ = selection.get();
    form_ = StartForm({.printerSelection = std::move(selection),
                       .chooseSaveFile = [this](QWidget*, const QString& name) {
                         suggested_ = name;
                         return saveAs_;
                       }});
  }
  void TearDown() override {
    form_.reset();
    MainFormTest::TearDown();
  }

  TKsDbf& Checks() { return form_->Checks(); }

  // Adds a check to the table as Save does.
  void AddCheck(const QString& first, const QString& payee, double amount, const QDate& date,
                const char* checkNumber = "1001") {
    TKsDbf& checks = Checks();
    checks.SetCField("pfirstname", platform::Utf8ToCp437(first.toStdString()));
    checks.SetCField("plastname", "Jones");
    checks.SetCField("payee", platform::Utf8ToCp437(payee.toStdString()));
    checks.SetCField("checknum", checkNumber);
    checks.SetCField("abanum", "021000021");
    checks.SetCField("acctnum", "987654");
    checks.SetCField("amtenglish", "words that are not the amount's");
    checks.SetRealField("amtnumbers", amount);
    checks.SetDField("chkdate", CheckDateText(DateValueOf(date), DateType(), CenturyBase()));
    ASSERT_TRUE(checks.ALock());
    checks.Append();
    checks.UnLock();
  }

  // Runs |act| once the next modal window is up (inside its event loop).
  static void WhenModal(std::function<void(QWidget*)> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) {
        WhenModal(act);  // not shown yet
        return;
      }
      act(modal);
    });
  }

  std::vector<ShownBox> Notice() const {
    if (!InstalledMicrFamily().isEmpty()) return {};
    return {{BoxKind::kInformation, kMicrOutlineNotice}};
  }

  std::unique_ptr<TMainForm> form_;
  PdfSelection* printer_ = nullptr;
  QString saveAs_;
  QString suggested_;
};

TEST_F(PrintingCommandsTest, TheRoutingNumbersCheckDigitShowsBesideTheFieldAsItIsTyped) {
  QLabel& label = *form_->ABACheckLbl();
  EXPECT_TRUE(label.text().isEmpty());
  TypeInto(*form_, form_->ABANumber(), "02100002");
  EXPECT_EQ(label.text(), QStringLiteral("\u2717 Not nine digits"));
  EXPECT_TRUE(label.isVisible());
  QTest::keyClicks(form_->ABANumber(), "1");
  EXPECT_EQ(label.text(), QStringLiteral("\u2713 Check digit correct"));
  QTest::keyClick(form_->ABANumber(), Qt::Key_Backspace);
  QTest::keyClicks(form_->ABANumber(), "2");
  EXPECT_EQ(label.text(), QStringLiteral("\u2717 Check digit does not match"));
  form_->ClearEntryFields();
  EXPECT_TRUE(label.text().isEmpty());
  // Beside the field, on its page.
  EXPECT_EQ(label.parentWidget(), form_->ABANumber()->parentWidget());
  EXPECT_EQ(label.geometry().left(), form_->ABANumber()->geometry().left());
  EXPECT_GT(label.geometry().top(), form_->ABANumber()->geometry().bottom());
}

// A routing number that fails its check digit and an account number longer than the MICR
// line's On-Us field are named before the print dialog; No prints nothing, Yes prints.
TEST_F(PrintingCommandsTest, PrintAsksBeforeAWrongMicrLine) {
  TypeInto(*form_, form_->ABANumber(), "123456789");
  TypeInto(*form_, form_->AccountNumber(), "1234567890123456789");
  for (const bool yes : {false, true}) {
    dialogs_.ClearShown();
    dialogs_.AnswerConfirm(yes);
    QTest::mouseClick(form_->PrintBtn(), Qt::LeftButton);
    ASSERT_FALSE(dialogs_.Shown().empty());
    EXPECT_EQ(dialogs_.Shown().front(),
              (ShownBox{BoxKind::kConfirm,
                        "The routing (ABA) number 123456789 fails its check digit.\n"
                        "The account number has 19 characters, but the MICR line has room for "
                        "18.\n\nPrint anyway?"}));
    EXPECT_EQ(printer_->calls, yes ? 1 : 0);
  }
  EXPECT_EQ(PageCount(DirFile("check.pdf")), 1);
  // A valid routing number and an account that fits print without a question.
  form_->ABANumber()->setText("123456780");
  form_->AccountNumber()->setText("123456789012345678");
  dialogs_.ClearShown();
  QTest::mouseClick(form_->PrintBtn(), Qt::LeftButton);
  EXPECT_TRUE(dialogs_.Shown().empty());
  EXPECT_EQ(printer_->calls, 2);
}

// The [Print] offsets of the settings file, in hundredths of an inch, move the whole page.
TEST_F(PrintingCommandsTest, PrintOffsetsFromTheSettingsFileMoveTheWholePage) {
  TypeInto(*form_, form_->ABANumber(), "021000021");
  TypeInto(*form_, form_->AccountNumber(), "987654");
  TypeInto(*form_, form_->PayeeNameEdit(), "Acme");
  EXPECT_EQ(form_->PrintOffsets().x, 0);
  QTest::mouseClick(form_->PrintBtn(), Qt::LeftButton);
  const QRectF micr = InkBox(DirFile("check.pdf"), DirFile("plain"), 3.0, 3.5);
  // The payee line's ink lies between 1.2 and 1.4 in down, the amount line's below 1.5 in.
  const QRectF payee = InkBox(DirFile("check.pdf"), DirFile("plain-payee"), 1.15, 1.45);

  {
    QSettings ini(form_->SettingsFileName(), QSettings::IniFormat);
    ini.setValue("Print/HorizontalOffset", 25);
    ini.setValue("Print/VerticalOffset", -10);
  }
  form_->ReadSettings();
  EXPECT_EQ(form_->PrintOffsets().x, 25);
  EXPECT_EQ(form_->PrintOffsets().y, -10);
  printer_->SetFile(DirFile("moved.pdf"));
  QTest::mouseClick(form_->PrintBtn(), Qt::LeftButton);
  const QRectF movedMicr = InkBox(DirFile("moved.pdf"), DirFile("moved"), 3.0, 3.5);
  const QRectF movedPayee = InkBox(DirFile("moved.pdf"), DirFile("moved-payee"), 1.05, 1.35);
  ASSERT_FALSE(micr.isEmpty());
  ASSERT_FALSE(payee.isEmpty());
  for (const auto& [before, after] : {std::pair(micr, movedMicr), std::pair(payee, movedPayee)}) {
    EXPECT_NEAR(after.left() - before.left(), 0.25, 0.011);
    EXPECT_NEAR(after.top() - before.top(), -0.10, 0.011);
    EXPECT_NEAR(after.width(), before.width(), 0.011);
  }

  // What is not a number is no offset; more than an inch is held to an inch.
  {
    QSettings ini(form_->SettingsFileName(), QSettings::IniFormat);
    ini.setValue("Print/HorizontalOffset", "left a bit");
    ini.setValue("Print/VerticalOffset", 500);
  }
  form_->ReadSettings();
  EXPECT_EQ(form_->PrintOffsets().x, 0);
  EXPECT_EQ(form_->PrintOffsets().y, 100);
}

TEST_F(PrintingCommandsTest, PrintPreviewShowsTheCheckOnOnePage) {
  int pages = -1;
  QString title;
  bool painted = false;
  WhenModal([&](QWidget* modal) {
    auto* preview = qobject_cast<QPrintPreviewDialog*>(modal);
    ASSERT_NE(preview, nullptr);
    title = preview->windowTitle();
    auto* widget = preview->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(widget, nullptr);
    widget->updatePreview();
    pages = widget->pageCount();
    const QImage shot = widget->grab().toImage();
    for (int y = 0; y < shot.height() && !painted; y += 2) {
      for (int x = 0; x < shot.width(); x += 2) {
        if (qGray(shot.pixel(x, y)) < 40) {
          painted = true;
          break;
        }
      }
    }
    preview->reject();
  });
  form_->PrintPreview1()->trigger();
  EXPECT_EQ(title, "Print Preview");
  EXPECT_EQ(pages, 1);
  EXPECT_TRUE(painted);
  EXPECT_EQ(printer_->calls, 0);  // a preview prints nothing
  EXPECT_EQ(dialogs_.Shown(), Notice());
}

// Three checks chosen in the browser with Ctrl print in one job, one a page, with the words
// of their stored amounts.
TEST_F(PrintingCommandsTest, TheBrowserPrintsTheSelectedChecksOneAPage) {
  const QDate day(2026, 12, 15);
  AddCheck("Ann", "Acme Tools", 12.5, day, "101");
  AddCheck("Bob", "Best Paint", 99, day, "102");
  AddCheck("Cat", "City Water", 1234.5, day, "103");
  AddCheck("Dan", "Dune Sand", 7, day, "104");
  Checks().SyncFromTable();
  WhenModal([this](QWidget* modal) {
    TKsGrid& grid = *form_->ViewDataForm()->KsGrid1();
    QTableView& view = *grid.View();
    const auto row = [&view](int r) { return view.visualRect(view.model()->index(r, 0)).center(); };
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, row(0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, row(2));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, row(3));
    EXPECT_EQ(grid.SelectedRecords(), (std::vector<std::int32_t>{1, 3, 4}));
    QTest::mouseClick(qobject_cast<QPushButton*>(form_->ViewDataForm()->PrintButton()),
                      Qt::LeftButton);
    modal->close();
  });
  QTest::mouseClick(form_->ViewChecks(), Qt::LeftButton);
  EXPECT_EQ(printer_->calls, 1);
  EXPECT_EQ(dialogs_.Shown(), Notice());
  const QString pdf = DirFile("check.pdf");
  ASSERT_EQ(PageCount(pdf), 3);
  const QString pages[] = {RunTool("pdftotext", {"-f", "1", "-l", "1", pdf, "-"}),
                           RunTool("pdftotext", {"-f", "2", "-l", "2", pdf, "-"}),
                           RunTool("pdftotext", {"-f", "3", "-l", "3", pdf, "-"})};
  EXPECT_TRUE(pages[0].contains("Pay To the Order of: Acme Tools")) << pages[0].toStdString();
  EXPECT_TRUE(pages[0].contains("Twelve and 50/100")) << pages[0].toStdString();
  EXPECT_TRUE(pages[1].contains("Pay To the Order of: City Water")) << pages[1].toStdString();
  EXPECT_TRUE(pages[1].contains("One Thousand Two Hundred Thirty-Four and 50/100"));
  EXPECT_TRUE(pages[2].contains("Pay To the Order of: Dune Sand")) << pages[2].toStdString();
  EXPECT_FALSE((pages[0] + pages[1] + pages[2]).contains("Best Paint"));
  // The browser still stands on the record last clicked.
  EXPECT_EQ(Checks().DataSet()->BookmarkOf(Checks().DataSet()->ActiveBuffer()), 4);
}

// The deposit list of a table of 1,000 checks: the checks of the range (records marked for
// deletion left out), their number and total, against python3-dbfread's reading of the file.
TEST_F(PrintingCommandsTest, TheDepositListMatchesAnIndependentReadersSum) {
  const QDate first(2026, 1, 1);
  for (int i = 0; i < 1000; ++i) {
    const double amount = ((i * 7919) % 100000) / 100.0 + (i % 13) * 1000;
    AddCheck(QString("Payor%1").arg(i), QString("Payee %1").arg(i), amount, first.addDays(i % 90),
             std::to_string(5000 + i).c_str());
  }
  // Every eleventh record marked for deletion: not on the list.
  for (std::int32_t record = 4; record <= 1000; record += 11) {
    std::int32_t bookmark = record;
    ASSERT_EQ(Checks().SetToBookmark(bookmark), 0);
    ASSERT_TRUE(Checks().TableDelete());
  }
  Checks().SyncFromTable();

  const QDate from(2026, 2, 1);
  const QDate to(2026, 2, 28);
  saveAs_ = DirFile("deposits.pdf");
  WhenModal([&](QWidget* modal) {
    auto* form = qobject_cast<TDepositListForm*>(modal);
    ASSERT_NE(form, nullptr);
    form->FromDate()->setDate(from);
    form->ToDate()->setDate(to);
    QTest::mouseClick(form->SavePdfButton(), Qt::LeftButton);
  });
  form_->DepositList1()->trigger();
  EXPECT_TRUE(suggested_.endsWith("deposits 2026-02-01 to 2026-02-28.pdf"))
      << suggested_.toStdString();
  EXPECT_EQ(dialogs_.Shown(), std::vector<ShownBox>{});
  const QString text = RunTool("pdftotext", {"-layout", saveAs_, "-"});

  // The header's record count is written when the table closes.
  Checks().SetActive(false);
  const QString reader = RunTool("/usr/bin/python3",
                                 {"-c",
                                  "import sys, datetime\n"
                                  "from dbfread import DBF\n"
                                  "lo, hi = datetime.date(2026, 2, 1), datetime.date(2026, 2, 28)\n"
                                  "n = cents = 0\n"
                                  "for r in DBF(sys.argv[1]):\n"
                                  "    if r['CHKDATE'] and lo <= r['CHKDATE'] <= hi:\n"
                                  "        n += 1\n"
                                  "        cents += round(r['AMTNUMBERS'] * 100)\n"
                                  "print(n, '%d.%02d' % divmod(cents, 100))\n",
                                  DirFile("checks.DBF")});
  const QStringList expected = reader.trimmed().split(' ');
  ASSERT_EQ(expected.size(), 2) << reader.toStdString();
  ASSERT_GT(expected[0].toInt(), 100);
  EXPECT_TRUE(text.contains(QRegularExpression("Number of checks: " + expected[0] + "\\b")))
      << expected[0].toStdString();
  EXPECT_TRUE(text.contains(
      QRegularExpression("Total: " + QRegularExpression::escape(expected[1]) + "\\b")))
      << expected[1].toStdString();
  // One line per check, dated inside the range.
  const QRegularExpression entry(R"(^\s*(\d\d)/(\d\d)/2026\s+5\d\d\d\s)",
                                 QRegularExpression::MultilineOption);
  int lines = 0;
  for (const QRegularExpressionMatch& m : entry.globalMatch(text)) {
    ++lines;
    EXPECT_EQ(m.captured(1), "02");
  }
  EXPECT_EQ(lines, expected[0].toInt());
  EXPECT_GT(PageCount(saveAs_), 1);
  EXPECT_TRUE(text.contains("Checks dated 02/01/2026 to 02/28/2026"));
}

TEST_F(PrintingCommandsTest, ADepositListOfARangeWithoutChecksSaysSo) {
  AddCheck("Ann", "Acme", 10, QDate(2026, 3, 3));
  saveAs_ = DirFile("none.pdf");
  WhenModal([](QWidget* modal) {
    auto* form = qobject_cast<TDepositListForm*>(modal);
    ASSERT_NE(form, nullptr);
    form->FromDate()->setDate(QDate(2026, 4, 1));
    form->ToDate()->setDate(QDate(2026, 3, 1));
    EXPECT_FALSE(form->PrintButton()->isEnabled());  // a range must run forward
    form->ToDate()->setDate(QDate(2026, 4, 30));
    EXPECT_TRUE(form->PrintButton()->isEnabled());
    QTest::mouseClick(form->PrintButton(), Qt::LeftButton);
  });
  form_->DepositList1()->trigger();
  EXPECT_EQ(dialogs_.Shown(),
            (std::vector<ShownBox>{{BoxKind::kInformation,
                                    "There are no checks dated from 04/01/2026 to 04/30/2026."}}));
  EXPECT_EQ(printer_->calls, 0);
}

}  // namespace
}  // namespace payquill

namespace payquill {
namespace {

// The help tells where the print position is adjusted, in which unit.
TEST(PrintingHelp, DocumentsThePrintOffsets) {
  QFile help(QStringLiteral(PAYQUILL_HELP_FILE));
  ASSERT_TRUE(help.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(help.readAll());
  for (const char* expected : {"[Print]", "HorizontalOffset", "VerticalOffset", "payquill.ini",
                               "hundredths of an inch", "Print Preview", "Deposit List"}) {
    EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected;
  }
}

}  // namespace
}  // namespace payquill
