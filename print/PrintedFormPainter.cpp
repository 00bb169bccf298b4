// The page of the printed delivery note. Everything is laid out in tenths of a millimetre on a
// landscape A4 sheet (2970 × 2100), fonts sized in the same units, and the painter scaled to the
// device once: the PDF writer and a printer then draw the same page.
//
// Drawing runs twice over the same code: once measuring (no painter) to split the goods rows
// into pages and learn the page count "Лист N из M" needs, once painting.

#include "print/PrintedFormPainter.h"

#include <QBuffer>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextLayout>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/FileSystem.h"

namespace upd {

namespace {

constexpr double kPageWidth = 2970, kPageHeight = 2100;
constexpr double kLeft = 100, kRight = kPageWidth - 100, kTop = 80, kBottom = kPageHeight - 100;
constexpr double kWidth = kRight - kLeft;
constexpr double kPad = 7;
// The form's dash for a place with nothing to print.
const QString kDash = QStringLiteral("—");

QString Q(const std::string& AText) { return QString::fromStdString(AText); }
QString OrDash(const std::string& AText) { return AText.empty() ? kDash : Q(AText); }

// The page's font, then the fonts for what it lacks (Chinese, Japanese and Korean characters;
// symbols and emoji), in the order they are tried.
const QStringList& FontFamilies() {
  static const QStringList Families = {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC"),
                                       QStringLiteral("Symbola")};
  return Families;
}

QFont MakeFont(int APixels, bool ABold = false) {
  QFont F;
  F.setFamilies(FontFamilies());
  F.setPixelSize(APixels);
  F.setBold(ABold);
  F.setHintingPreference(QFont::PreferNoHinting);
  return F;
}

// One goods-table column: its group heading (a shared band over several columns), heading,
// number, relative width and how its values stand.
struct TColumn {
  const char* Group;
  const char* Heading;
  const char* Number;
  double Weight;
  Qt::Alignment Align;
  std::string TPrintedGoodsLine::*Value;
  // Long numbers without spaces (declaration numbers) break anywhere; words break between words.
  bool BreakAnywhere = false;
};

const Qt::Alignment kText = Qt::AlignLeft | Qt::AlignVCenter;
const Qt::Alignment kCode = Qt::AlignHCenter | Qt::AlignVCenter;
const Qt::Alignment kNumber = Qt::AlignRight | Qt::AlignVCenter;

const std::array<TColumn, 19> kColumns = {{
    {"", "№ п/п", "", 7, kCode, &TPrintedGoodsLine::Number},
    {"", "Код товара/ работ, услуг", "А", 14, kCode, &TPrintedGoodsLine::Code},
    {"", "Наименование товара (описание выполненных работ, оказанных услуг), имущественного права", "1", 34, kText,
     &TPrintedGoodsLine::Name},
    // Wide enough for the ten digits of a customs code.
    {"", "Код вида товара", "1а", 15, kCode, &TPrintedGoodsLine::KindCode},
    {"Единица измерения", "код", "2", 9, kCode, &TPrintedGoodsLine::UnitCode},
    {"Единица измерения", "условное обозначение (национальное)", "2а", 14, kCode, &TPrintedGoodsLine::UnitName},
    {"", "Количество (объем)", "3", 14, kNumber, &TPrintedGoodsLine::Quantity},
    {"", "Цена (тариф) за единицу измерения", "4", 16, kNumber, &TPrintedGoodsLine::Price},
    {"", "Стоимость товаров (работ, услуг), имущественных прав без налога — всего", "5", 19, kNumber,
     &TPrintedGoodsLine::CostWithoutTax},
    {"", "В том числе сумма акциза", "6", 14, kCode, &TPrintedGoodsLine::Excise},
    {"", "Налоговая ставка", "7", 10, kCode, &TPrintedGoodsLine::TaxRate},
    {"", "Сумма налога, предъявляемая покупателю", "8", 17, kNumber, &TPrintedGoodsLine::Tax},
    {"", "Стоимость товаров (работ, услуг), имущественных прав с налогом — всего", "9", 19, kNumber,
     &TPrintedGoodsLine::CostWithTax},
    {"Страна происхождения товара", "цифровой код", "10", 10, kCode, &TPrintedGoodsLine::CountryCode},
    {"Страна происхождения товара", "краткое наименование", "10а", 14, kCode, &TPrintedGoodsLine::CountryName},
    {"", "Регистрационный номер декларации на товары или регистрационный номер партии товара, подлежащего "
         "прослеживаемости",
     "11", 17, kCode, &TPrintedGoodsLine::Declaration, true},
    {"Количественная единица измерения товара, используемая в целях осуществления прослеживаемости", "код", "12", 9,
     kCode, &TPrintedGoodsLine::TraceUnitCode},
    {"Количественная единица измерения товара, используемая в целях осуществления прослеживаемости",
     "условное обозначение", "12а", 13, kCode, &TPrintedGoodsLine::TraceUnitName},
    {"", "Количество товара, подлежащего прослеживаемости, в количественной единице измерения", "13", 19, kNumber,
     &TPrintedGoodsLine::TraceQuantity},
}};
// The columns the totals row fills: 5, 8, 9; and where its caption ends.
constexpr size_t kColCost = 8, kColExcise = 9, kColRate = 10, kColTax = 11, kColCostWithTax = 12;

// The goods columns as a warning names them: "графа 1 «Наименование товара»", the heading up to
// its explanation in brackets.
const std::array<std::string, kColumns.size()>& ColumnFields() {
  static const std::array<std::string, kColumns.size()> Fields = [] {
    std::array<std::string, kColumns.size()> F;
    for (size_t I = 0; I < kColumns.size(); ++I) {
      std::string Heading = kColumns[I].Heading;
      Heading = Heading.substr(0, Heading.find(" ("));
      if (*kColumns[I].Group) Heading = std::string(kColumns[I].Group) + ": " + Heading;
      F[I] = (*kColumns[I].Number ? "графа " + std::string(kColumns[I].Number) + " «" : std::string("графа «")) +
             Heading + "»";
    }
    return F;
  }();
  return Fields;
}

// Where a page starts its goods rows and what else it holds.
struct TPagePlan {
  size_t FirstRow = 0, EndRow = 0;
  bool Header = false;  // the document's header (first page)
  bool Table = false;   // the table heading
  bool Totals = false;  // "Всего к оплате"
  bool Footer = false;  // signatures and the transfer part
};

int WrapOf(const TColumn& AColumn) { return AColumn.BreakAnywhere ? Qt::TextWrapAnywhere : 0; }

class TPageDrawer {
 public:
  TPageDrawer(const TPrintedForm& AForm, QPaintDevice& ADevice) : FForm(AForm), FDevice(ADevice) {
    double X = kLeft, Sum = 0;
    for (const TColumn& C : kColumns) Sum += C.Weight;
    for (const TColumn& C : kColumns) {
      FColX.push_back(X);
      X += kWidth * C.Weight / Sum;
    }
    FColX.push_back(kRight);
  }

  // nullptr: measure only.
  void SetPainter(QPainter* APainter) { FPainter = APainter; }

  std::vector<TPagePlan> Plan() {
    SetPainter(nullptr);
    const double HeaderH = Header(kTop);
    const double HeadingH = TableHeading(0);
    const double TotalsH = TotalsRow(0);
    const double FooterH = Footer(0, 1);
    std::vector<double> Rows;
    for (const TPrintedGoodsLine& L : FForm.Lines) Rows.push_back(Row(0, L));
    // Painting reuses the heights: measuring wrapped text is most of a row's cost.
    FRowHeights = Rows;

    std::vector<TPagePlan> Pages;
    TPagePlan Page;
    Page.Header = true;
    Page.Table = true;
    double Y = kTop + HeaderH + HeadingH;
    size_t I = 0;
    const auto NewPage = [&](bool ATable) {
      Pages.push_back(Page);
      Page = TPagePlan();
      Page.FirstRow = Page.EndRow = I;
      Page.Table = ATable;
      Y = ContinuationTop() + (ATable ? HeadingH : 0);
    };
    for (; I < Rows.size(); ++I) {
      // The last row keeps the totals row on its page.
      const double Need = Rows[I] + (I + 1 == Rows.size() ? TotalsH : 0);
      if (Y + Need > kBottom && Page.EndRow > Page.FirstRow) NewPage(true);
      Y += Rows[I];
      Page.EndRow = I + 1;
    }
    if (Y + TotalsH > kBottom && Page.EndRow > Page.FirstRow) NewPage(true);
    Page.Totals = true;
    Y += TotalsH;
    if (Y + FooterH > kBottom) NewPage(false);
    Page.Footer = true;
    Pages.push_back(Page);
    return Pages;
  }

  void PaintPage(const TPagePlan& APage, int ANumber, int ACount) {
    double Y = kTop;
    if (APage.Header) {
      Y += Header(Y);
    } else {
      DrawText(QRectF(kLeft, kTop - 50, kWidth, 40), Qt::AlignLeft | Qt::AlignVCenter, MakeFont(20),
               QStringLiteral("Универсальный передаточный документ № %1 от %2 (продолжение)")
                   .arg(OrDash(FForm.Number), OrDash(FForm.Date)));
      Y = ContinuationTop();
    }
    if (APage.Table) Y += TableHeading(Y);
    for (size_t I = APage.FirstRow; I < APage.EndRow; ++I) Y += Row(Y, FForm.Lines[I], FRowHeights[I]);
    if (APage.Totals) Y += TotalsRow(Y);
    if (APage.Footer) Footer(Y, ACount);
    if (FForm.Rejected) RejectedMark();
    DrawText(QRectF(kLeft, kBottom + 30, kWidth, 40), Qt::AlignRight | Qt::AlignVCenter, MakeFont(20),
             QStringLiteral("Лист %1 из %2").arg(ANumber).arg(ACount));
  }

 private:
  static double ContinuationTop() { return kTop + 10; }

  // The height the text takes in the width, wrapped at words (or anywhere in a long number).
  double TextHeight(double AWidth, const QFont& AFont, const QString& AText, int AFlags = 0) const {
    const QFontMetricsF M(AFont, &FDevice);
    return M.boundingRect(QRectF(0, 0, std::max(AWidth, 1.0), 1e6), Qt::TextWordWrap | AFlags, AText).height();
  }
  double TextWidth(const QFont& AFont, const QString& AText) const {
    return QFontMetricsF(AFont, &FDevice).horizontalAdvance(AText);
  }

  void DrawText(const QRectF& ARect, Qt::Alignment AAlign, const QFont& AFont, const QString& AText,
                int AFlags = Qt::TextWordWrap) {
    if (!FPainter) return;
    FPainter->setFont(AFont);
    FPainter->drawText(ARect, static_cast<int>(AAlign) | AFlags, AText);
  }
  void Line(double AX1, double AY1, double AX2, double AY2, double AWidth = 2) {
    if (!FPainter) return;
    FPainter->setPen(QPen(Qt::black, AWidth));
    FPainter->drawLine(QPointF(AX1, AY1), QPointF(AX2, AY2));
  }
  void Box(const QRectF& ARect, double AWidth = 2) {
    if (!FPainter) return;
    FPainter->setPen(QPen(Qt::black, AWidth));
    FPainter->setBrush(Qt::NoBrush);
    FPainter->drawRect(ARect);
  }

  // A place of the header or the transfer part: the label, the value on an underlined place
  // (wrapped when long), the form's number at the end. Returns the height used.
  double Field(double AX, double AY, double AW, const QString& ALabel, const QString& AValue, const QString& ANumber,
               const QFont& AFont, double ALabelWidth = 0) {
    const QFont Bold = [&] { QFont B = AFont; B.setBold(true); return B; }();
    const double LabelW = ALabelWidth > 0 ? ALabelWidth : TextWidth(AFont, ALabel) + 15;
    const double NumberW = TextWidth(AFont, ANumber) + 20;
    const double ValueX = AX + LabelW, ValueW = AW - LabelW - NumberW;
    const double LineH = QFontMetricsF(AFont, &FDevice).height();
    const double LabelH = TextHeight(LabelW - 15, AFont, ALabel);
    const double H = std::max({LineH, LabelH, TextHeight(ValueW, Bold, AValue)}) + 6;
    DrawText(QRectF(AX, AY, LabelW - 15, H), Qt::AlignLeft | Qt::AlignBottom, AFont, ALabel);
    DrawText(QRectF(ValueX, AY, ValueW, H - 3), Qt::AlignLeft | Qt::AlignBottom, Bold, AValue);
    Line(ValueX, AY + H, ValueX + ValueW, AY + H, 1.5);
    DrawText(QRectF(AX + AW - NumberW, AY, NumberW, H), Qt::AlignRight | Qt::AlignBottom, AFont, ANumber);
    return H + 8;
  }

  // "label № value от value (n)": the invoice's number and date and the correction's.
  double NumberDateField(double AX, double AY, double AW, const QString& ALabel, const std::string& ANumber,
                         const std::string& ADate, const QString& ANumberMark, const QFont& AFont) {
    const QFont Bold = [&] { QFont B = AFont; B.setBold(true); return B; }();
    const double H = QFontMetricsF(AFont, &FDevice).height() + 6;
    double X = AX;
    const auto Piece = [&](const QString& AText, double AW2, bool AValue) {
      const double W = AW2 > 0 ? AW2 : TextWidth(AFont, AText) + 15;
      DrawText(QRectF(X, AY, W, H - 3), AValue ? Qt::AlignHCenter | Qt::AlignBottom : Qt::AlignLeft | Qt::AlignBottom,
               AValue ? Bold : AFont, AText);
      if (AValue) Line(X, AY + H, X + W, AY + H, 1.5);
      X += W + 15;
    };
    Piece(ALabel, 0, false);
    Piece(OrDash(ANumber), 300, true);
    Piece(QStringLiteral("от"), 0, false);
    Piece(OrDash(ADate), 300, true);
    DrawText(QRectF(AX, AY, AW, H), Qt::AlignRight | Qt::AlignBottom, AFont, ANumberMark);
    return H + 8;
  }

  double Header(double ATop) {
    const QFont Title = MakeFont(30, true), Body = MakeFont(24), Small = MakeFont(17);
    // The form's own reference, small, top right above everything.
    const QString Annex = QStringLiteral(
        "Приложение № 1 к постановлению Правительства Российской Федерации от 26 декабря 2011 г. № 1137");
    const double AnnexH = TextHeight(kWidth, Small, Annex);
    DrawText(QRectF(kLeft, ATop, kWidth, AnnexH), Qt::AlignRight | Qt::AlignTop, Small, Annex);
    const double AY = ATop + AnnexH + 8;
    // Left: the title and the status box.
    const double LeftW = 540;
    double L = AY;
    const QString TitleText = QStringLiteral("Универсальный передаточный документ");
    const double TitleH = TextHeight(LeftW, Title, TitleText);
    DrawText(QRectF(kLeft, L, LeftW, TitleH), Qt::AlignLeft | Qt::AlignTop, Title, TitleText);
    L += TitleH + 30;
    DrawText(QRectF(kLeft, L, 150, 70), Qt::AlignLeft | Qt::AlignVCenter, Body, QStringLiteral("Статус:"));
    Box(QRectF(kLeft + 150, L, 90, 70), 3);
    DrawText(QRectF(kLeft + 150, L, 90, 70), Qt::AlignCenter, MakeFont(34, true), OrDash(FForm.Status));
    L += 90;
    const QString Note = QStringLiteral("1 — счет-фактура и передаточный документ (акт)\n2 — передаточный документ (акт)");
    const double NoteH = TextHeight(LeftW, Small, Note);
    DrawText(QRectF(kLeft, L, LeftW, NoteH), Qt::AlignLeft | Qt::AlignTop, Small, Note);
    L += NoteH;

    // Right: the numbered lines.
    const double X = kLeft + LeftW + 40, W = kRight - X;
    double R = AY;
    R += NumberDateField(X, R, W, QStringLiteral("Счет-фактура №"), FForm.Number, FForm.Date, QStringLiteral("(1)"),
                         MakeFont(26, true));
    R += NumberDateField(X, R, W, QStringLiteral("Исправление №"), FForm.CorrectionNumber, FForm.CorrectionDate,
                         QStringLiteral("(1а)"), Body);
    const double LabelW = 720;
    const struct {
      const char* Label;
      const std::string* Value;
      const char* Number;
    } Lines[] = {
        {"Продавец:", &FForm.Seller, "(2)"},
        {"Адрес:", &FForm.SellerAddress, "(2а)"},
        {"ИНН/КПП продавца:", &FForm.SellerInnKpp, "(2б)"},
        {"Грузоотправитель и его адрес:", &FForm.Consignor, "(3)"},
        {"Грузополучатель и его адрес:", &FForm.Consignee, "(4)"},
        {"К платежно-расчетному документу:", &FForm.PaymentDocuments, "(5)"},
        {"Документ об отгрузке:", &FForm.ShippingDocuments, "(5а)"},
        {"Покупатель:", &FForm.Buyer, "(6)"},
        {"Адрес:", &FForm.BuyerAddress, "(6а)"},
        {"ИНН/КПП покупателя:", &FForm.BuyerInnKpp, "(6б)"},
    };
    for (const auto& Line : Lines)
      R += Field(X, R, W, Q(Line.Label), OrDash(*Line.Value), Q(Line.Number), Body, LabelW);
    const std::string Currency = FForm.CurrencyName.empty() && FForm.CurrencyCode.empty()
                                     ? std::string()
                                     : FForm.CurrencyName + ", " + FForm.CurrencyCode;
    R += Field(X, R, W, QStringLiteral("Валюта: наименование, код:"), OrDash(Currency), QStringLiteral("(7)"), Body,
               LabelW);
    R += Field(X, R, W,
               QStringLiteral("Идентификатор государственного контракта, договора (соглашения) (при наличии):"),
               OrDash(FForm.ContractId), QStringLiteral("(8)"), Body, LabelW);
    const double Bottom = std::max(L, R) + 15;
    Line(kLeft + LeftW + 20, AY, kLeft + LeftW + 20, Bottom, 3);
    return Bottom - ATop + 10;
  }

  // The column heading with its numbers under it; repeated on every page of the table.
  double TableHeading(double AY) {
    const QFont Font = MakeFont(15);
    // The heading is the same on every page: measured once.
    if (FHeadingH <= 0) {
      for (size_t I = 0; I < kColumns.size(); ++I)
        if (*kColumns[I].Group) {
          size_t End = I;
          while (End + 1 < kColumns.size() && std::strcmp(kColumns[End + 1].Group, kColumns[I].Group) == 0) ++End;
          FGroupH = std::max(FGroupH, TextHeight(FColX[End + 1] - FColX[I] - 2 * kPad, Font, Q(kColumns[I].Group)) + 6);
        }
      for (size_t I = 0; I < kColumns.size(); ++I) {
        const double W = FColX[I + 1] - FColX[I] - 2 * kPad;
        const double H = TextHeight(W, Font, Q(kColumns[I].Heading)) + (*kColumns[I].Group ? FGroupH : 0);
        FHeadingH = std::max(FHeadingH, H + 2 * kPad);
      }
    }
    const double GroupH = FGroupH, HeadingH = FHeadingH;
    const double NumberH = 36;
    for (size_t I = 0; FPainter && I < kColumns.size(); ++I) {
      const TColumn& C = kColumns[I];
      const double X = FColX[I], W = FColX[I + 1] - X;
      double Top = AY;
      if (*C.Group) {
        // The group's band spans every neighbour of the same group; drawn once, by its first column.
        if (I == 0 || std::strcmp(kColumns[I - 1].Group, C.Group) != 0) {
          size_t End = I;
          while (End + 1 < kColumns.size() && std::strcmp(kColumns[End + 1].Group, C.Group) == 0) ++End;
          const QRectF Band(X, AY, FColX[End + 1] - X, GroupH);
          Box(Band);
          HeadingText(Band.adjusted(kPad, 2, -kPad, -2), Font, C.Group);
        }
        Top += GroupH;
      }
      const QRectF Cell(X, Top, W, AY + HeadingH - Top);
      Box(Cell);
      HeadingText(Cell.adjusted(kPad, kPad, -kPad, -kPad), Font, C.Heading);
      const QRectF Number(X, AY + HeadingH, W, NumberH);
      Box(Number);
      HeadingText(Number, Font, C.Number);
    }
    return HeadingH + NumberH;
  }

  // A text of the table heading, centred in its place: laid out on the first page, then put on
  // every other page as the same glyphs.
  void HeadingText(const QRectF& ARect, const QFont& AFont, const char* AText) {
    const auto Key = std::make_pair(AText, static_cast<long>(ARect.width() * 100));
    auto Found = FHeadingTexts.find(Key);
    if (Found == FHeadingTexts.end()) {
      QTextLayout Layout(Q(AText), AFont, &FDevice);
      QTextOption Option(Qt::AlignHCenter);
      Option.setWrapMode(QTextOption::WordWrap);
      Layout.setTextOption(Option);
      Layout.beginLayout();
      double Height = 0;
      for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
        Line.setLineWidth(ARect.width());
        Line.setPosition(QPointF(0, Height));
        Height += Line.height();
      }
      Layout.endLayout();
      Found = FHeadingTexts.emplace(Key, std::make_pair(Height, Layout.glyphRuns())).first;
    }
    const QPointF Origin(ARect.left(), ARect.top() + (ARect.height() - Found->second.first) / 2);
    for (const QGlyphRun& Run : Found->second.second) FPainter->drawGlyphRun(Origin, Run);
  }

  // The width of a line of plain text from the advances of its characters, each looked up once in
  // the row font; -1 when a character is not the page font's own (a fallback font draws it: laid
  // out in full). AGlyphs, when given, receives the glyphs and where each stands.
  double PlainWidth(const QString& AText, QGlyphRun* AGlyphs = nullptr) {
    double Width = 0;
    if (AGlyphs) {
      FIndexes.clear();
      FPositions.clear();
    }
    for (const QChar C : AText) {
      if (C.isSurrogate()) return -1;
      auto Found = FGlyphs.find(C.unicode());
      if (Found == FGlyphs.end()) {
        const QList<quint32> Index = FRowRaw.glyphIndexesForString(QString(C));
        TGlyph G{0, -1};
        if (Index.size() == 1 && Index[0] != 0) G = {Index[0], FRowRaw.advancesForGlyphIndexes(Index).value(0).x()};
        Found = FGlyphs.emplace(C.unicode(), G).first;
      }
      if (Found->second.Advance < 0) return -1;
      if (AGlyphs) {
        FIndexes.push_back(Found->second.Index);
        FPositions.push_back(QPointF(Width, 0));
      }
      Width += Found->second.Advance;
    }
    if (AGlyphs) {
      AGlyphs->setRawFont(FRowRaw);
      AGlyphs->setGlyphIndexes(FIndexes);
      AGlyphs->setPositions(FPositions);
    }
    return Width;
  }

  // A goods cell's text on one line when it plainly fits: its width from the characters'
  // advances; -1 when it needs the full layout (a line break, a fallback character, or close to
  // the edge, where kerning could decide).
  double OneLineWidth(const QString& AText, double AWidth, QGlyphRun* AGlyphs = nullptr) {
    if (AText.contains(QChar::LineSeparator)) return -1;
    const double W = PlainWidth(AText, AGlyphs);
    return W >= 0 && W <= AWidth * 0.97 ? W : -1;
  }

  // AKnownHeight: the height measured before, 0 to measure. Most cells hold one short line: their
  // height is the line's and their text is placed without a layout; the others are wrapped.
  double Row(double AY, const TPrintedGoodsLine& ALine, double AKnownHeight = 0) {
    const double LineH = FRowMetrics.height();
    double H = AKnownHeight > 0 ? AKnownHeight : LineH + 2 * kPad;
    for (size_t I = 0; AKnownHeight <= 0 && I < kColumns.size(); ++I) {
      const double W = FColX[I + 1] - FColX[I] - 2 * kPad;
      const QString Text = OrDash(ALine.*kColumns[I].Value);
      if (OneLineWidth(Text, W) >= 0) continue;
      H = std::max(H, TextHeight(W, FRowFont, Text, WrapOf(kColumns[I])) + 2 * kPad);
    }
    if (!FPainter) return H;
    FPainter->setFont(FRowFont);
    for (size_t I = 0; I < kColumns.size(); ++I) {
      const std::string& Value = ALine.*kColumns[I].Value;
      const QString Text = OrDash(Value);
      // A dash stands centred in every column.
      const Qt::Alignment Align = Value.empty() ? kCode : kColumns[I].Align;
      const QRectF Inner = QRectF(FColX[I], AY, FColX[I + 1] - FColX[I], H).adjusted(kPad, kPad, -kPad, -kPad);
      // A line of the page font's own characters goes on the page as its glyphs, which spares the
      // text its shaping: most of the painting's cost.
      QGlyphRun Glyphs;
      const double W = OneLineWidth(Text, Inner.width(), &Glyphs);
      if (W < 0) {
        FPainter->drawText(Inner, static_cast<int>(Align) | Qt::TextWordWrap | WrapOf(kColumns[I]), Text);
        continue;
      }
      const double X = Align & Qt::AlignRight    ? Inner.right() - W
                       : Align & Qt::AlignHCenter ? Inner.left() + (Inner.width() - W) / 2
                                                  : Inner.left();
      FPainter->drawGlyphRun(QPointF(X, Inner.top() + (Inner.height() - LineH) / 2 + FRowMetrics.ascent()), Glyphs);
    }
    // The row's rules at once: the columns' edges and the line under it (the line above is the
    // heading's or the row before's).
    std::array<QLineF, kColumns.size() + 2> Rules;
    for (size_t I = 0; I <= kColumns.size(); ++I) Rules[I] = QLineF(FColX[I], AY, FColX[I], AY + H);
    Rules[kColumns.size() + 1] = QLineF(kLeft, AY + H, kRight, AY + H);
    FPainter->setPen(QPen(Qt::black, 1.5));
    FPainter->drawLines(Rules.data(), static_cast<int>(Rules.size()));
    return H;
  }

  double TotalsRow(double AY) {
    const QFont Font = MakeFont(20, true);
    const double H = QFontMetricsF(Font, &FDevice).height() + 2 * kPad + 6;
    const auto Cell = [&](size_t AFirst, size_t ALast, Qt::Alignment AAlign, const QString& AText) {
      const QRectF R(FColX[AFirst], AY, FColX[ALast + 1] - FColX[AFirst], H);
      Box(R, 2.5);
      DrawText(R.adjusted(kPad, kPad, -kPad, -kPad), AAlign, Font, AText, 0);
    };
    Cell(0, kColCost - 1, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Всего к оплате (9)"));
    const auto Amount = [&](size_t AColumn, const std::string& AValue) {
      Cell(AColumn, AColumn, AValue.empty() ? kCode : kNumber, OrDash(AValue));
    };
    Amount(kColCost, FForm.TotalWithoutTax);
    Cell(kColExcise, kColRate, kCode, QStringLiteral("Х"));
    Amount(kColTax, FForm.TotalTax);
    Amount(kColCostWithTax, FForm.TotalWithTax);
    return H;
  }

  // Places to sign: (должность) (подпись) (ф.и.о.), or only the last two. The values stand on
  // the lines, the captions under them.
  double SignPlaces(double AX, double AY, double AW, const QString& AJob, const QString& AName, bool AWithJob) {
    const QFont Body = MakeFont(22, true), Caption = MakeFont(15);
    const double H = QFontMetricsF(Body, &FDevice).height() + 4;
    struct TPlace {
      QString Value, Caption;
      double Share;
    };
    std::vector<TPlace> Places;
    if (AWithJob) Places.push_back({AJob, QStringLiteral("(должность)"), 0.36});
    Places.push_back({QString(), QStringLiteral("(подпись)"), AWithJob ? 0.24 : 0.4});
    Places.push_back({AName, QStringLiteral("(ф.и.о.)"), AWithJob ? 0.40 : 0.6});
    double X = AX;
    for (const TPlace& P : Places) {
      const double W = AW * P.Share - 15;
      DrawText(QRectF(X, AY, W, H), Qt::AlignHCenter | Qt::AlignBottom, Body, P.Value, 0);
      Line(X, AY + H, X + W, AY + H, 1.5);
      DrawText(QRectF(X, AY + H + 2, W, 22), Qt::AlignHCenter | Qt::AlignTop, Caption, P.Caption, 0);
      X += W + 15;
    }
    return H + 30;
  }

  // A caption over its sign places: label on the left, places on the right.
  double Signatures(double AX, double AY, double AW, const QString& ALabel, const QString& AJob, const QString& AName,
                    bool AWithJob, const QString& ANumber = {}) {
    const QFont Font = MakeFont(20);
    const double LabelW = AW * 0.36, NumberW = ANumber.isEmpty() ? 0 : 80;
    const double LabelH = TextHeight(LabelW - 15, Font, ALabel);
    DrawText(QRectF(AX, AY, LabelW - 15, LabelH), Qt::AlignLeft | Qt::AlignTop, Font, ALabel);
    const double PlacesH = SignPlaces(AX + LabelW, AY + std::max(0.0, LabelH - 40), AW - LabelW - NumberW, AJob, AName, AWithJob);
    if (!ANumber.isEmpty())
      DrawText(QRectF(AX + AW - NumberW, AY, NumberW, 40), Qt::AlignRight | Qt::AlignTop, Font, ANumber);
    return std::max(LabelH, std::max(0.0, LabelH - 40) + PlacesH) + 10;
  }

  double Footer(double AY, int APageCount) {
    const QFont Font = MakeFont(20), Bold = MakeFont(20, true);
    double Y = AY + 15;
    DrawText(QRectF(kLeft, Y, kWidth, 34), Qt::AlignLeft | Qt::AlignVCenter, Font,
             QStringLiteral("Документ составлен на %1 %2").arg(APageCount).arg(APageCount == 1 ? "листе" : "листах"), 0);
    Y += 44;
    const double Half = (kWidth - 60) / 2, RightX = kLeft + Half + 60;
    const bool Ip = FForm.SellerIsEntrepreneur;
    const double Row1 = std::max(
        Signatures(kLeft, Y, Half, QStringLiteral("Руководитель организации или иное уполномоченное лицо"), {},
                   Ip ? kDash : OrDash(FForm.SignerName), false),
        Signatures(RightX, Y, Half, QStringLiteral("Главный бухгалтер или иное уполномоченное лицо"), {}, kDash, false));
    Y += Row1;
    const double Row2L = Signatures(kLeft, Y, Half,
                                    QStringLiteral("Индивидуальный предприниматель или иное уполномоченное лицо"), {},
                                    Ip ? OrDash(FForm.SignerName) : kDash, false);
    const QFont Caption = MakeFont(15);
    const double RegH = QFontMetricsF(Bold, &FDevice).height() + 4;
    DrawText(QRectF(RightX, Y + 10, Half, RegH), Qt::AlignHCenter | Qt::AlignBottom, Bold,
             Ip ? OrDash(FForm.EntrepreneurRegistration) : kDash, 0);
    Line(RightX, Y + 10 + RegH, RightX + Half, Y + 10 + RegH, 1.5);
    DrawText(QRectF(RightX, Y + 12 + RegH, Half, 40), Qt::AlignHCenter | Qt::AlignTop, Caption,
             QStringLiteral("(реквизиты свидетельства о государственной регистрации индивидуального предпринимателя)"));
    Y += std::max(Row2L, RegH + 60) + 10;

    // The transfer part.
    Line(kLeft, Y, kRight, Y, 4);
    Y += 12;
    Y += Field(kLeft, Y, kWidth, QStringLiteral("Основание передачи (сдачи) / получения (приемки)"),
               OrDash(FForm.TransferBasis), QStringLiteral("[8]"), Font);
    Y += Field(kLeft, Y, kWidth, QStringLiteral("Данные о транспортировке и грузе"), OrDash(FForm.TransportInfo),
               QStringLiteral("[9]"), Font);
    const double Top = Y;
    const double Left = TransferSide(kLeft, Top, Half, true);
    const double Right = TransferSide(RightX, Top, Half, false);
    Line(kLeft + Half + 30, Top, kLeft + Half + 30, Top + std::max(Left, Right), 2);
    return Y + std::max(Left, Right) - AY;
  }

  // One side of the transfer part: the seller's, filled from the document ([10]–[14]), or the
  // buyer's ([15]–[19]), whose places stay blank for the buyer to fill by hand.
  double TransferSide(double AX, double AY, double AW, bool ASeller) {
    const QFont Font = MakeFont(20);
    const int First = ASeller ? 10 : 15;
    const auto Mark = [&](int AOffset) { return QStringLiteral("[%1]").arg(First + AOffset); };
    const auto Value = [&](const std::string& AText) { return ASeller ? OrDash(AText) : QString(); };
    double Y = AY;
    Y += Caption(AX, Y, AW,
                 ASeller ? QStringLiteral("Товар (груз) передал / услуги, результаты работ, права сдал")
                         : QStringLiteral("Товар (груз) получил / услуги, результаты работ, права принял"));
    Y += SignPlaces(AX, Y, AW - 60, Value(FForm.SignerJob), Value(FForm.SignerName), true);
    DrawText(QRectF(AX + AW - 60, Y - 70, 60, 40), Qt::AlignRight | Qt::AlignTop, Font, Mark(0));
    Y += Field(AX, Y, AW,
               ASeller ? QStringLiteral("Дата отгрузки, передачи (сдачи)") : QStringLiteral("Дата получения (приемки)"),
               Value(FForm.ShippingDate), Mark(1), Font);
    Y += Field(AX, Y, AW,
               ASeller ? QStringLiteral("Иные сведения об отгрузке, передаче")
                       : QStringLiteral("Иные сведения о получении, приемке"),
               Value(FForm.OtherShippingInfo), Mark(2), Font);
    Y += Caption(AX, Y, AW, QStringLiteral("Ответственный за правильность оформления факта хозяйственной жизни"));
    Y += SignPlaces(AX, Y, AW - 60, Value(FForm.SignerJob), Value(FForm.SignerName), true);
    DrawText(QRectF(AX + AW - 60, Y - 70, 60, 40), Qt::AlignRight | Qt::AlignTop, Font, Mark(3));
    Y += Caption(AX, Y, AW,
                 QStringLiteral("Наименование экономического субъекта – составителя документа (в т.ч. комиссионера / агента)"));
    Y += Field(AX, Y, AW, {}, Value(FForm.Compiler), Mark(4), Font, 1);
    DrawText(QRectF(AX, Y, 200, 40), Qt::AlignLeft | Qt::AlignVCenter, Font, QStringLiteral("М.П."), 0);
    return Y + 40 - AY;
  }

  double Caption(double AX, double AY, double AW, const QString& AText) {
    const QFont Font = MakeFont(20);
    const double H = TextHeight(AW - 80, Font, AText);
    DrawText(QRectF(AX, AY, AW - 80, H), Qt::AlignLeft | Qt::AlignTop, Font, AText);
    return H + 4;
  }

  // A document the schema check refused: the operator will not take the file, and every sheet
  // printed from it says so at its top.
  void RejectedMark() {
    if (!FPainter) return;
    const QRectF Band(kLeft + 900, 12, kWidth - 900, 52);
    FPainter->setPen(QPen(QColor(200, 0, 0), 4));
    FPainter->setBrush(Qt::NoBrush);
    FPainter->drawRect(Band);
    FPainter->setFont(MakeFont(26, true));
    FPainter->drawText(Band, Qt::AlignCenter,
                       QStringLiteral("ОТКЛОНЁН: XML-файл не прошёл проверку по схеме, оператор ЭДО его не примет"));
    FPainter->setPen(QPen(Qt::black, 2));
  }

  const TPrintedForm& FForm;
  QPaintDevice& FDevice;
  QPainter* FPainter = nullptr;
  std::vector<double> FColX;
  std::vector<double> FRowHeights;
  const QFont FRowFont = MakeFont(20);
  const QFontMetricsF FRowMetrics{FRowFont, &FDevice};
  const QRawFont FRowRaw = QRawFont::fromFont(FRowFont);
  double FGroupH = 0, FHeadingH = 0;
  std::map<std::pair<const char*, long>, std::pair<double, QList<QGlyphRun>>> FHeadingTexts;
  struct TGlyph {
    quint32 Index;
    double Advance;  // -1: the row font lacks the character
  };
  std::unordered_map<char16_t, TGlyph> FGlyphs;  // the row font's characters met so far
  QList<quint32> FIndexes;
  QList<QPointF> FPositions;
};

}  // namespace

namespace {

// A place of the form outside the goods table and the value it shows.
struct TFormPlace {
  std::string TPrintedForm::*Value;
  const char* Field;
};

}  // namespace

void ForEachPrintedValue(TPrintedForm& AForm, const TPrintedValueVisitor& AVisit) {
  const TFormPlace Header[] = {
      {&TPrintedForm::Number, "строка (1) «Счет-фактура №»"},
      {&TPrintedForm::Date, "строка (1), дата"},
      {&TPrintedForm::CorrectionNumber, "строка (1а) «Исправление №»"},
      {&TPrintedForm::CorrectionDate, "строка (1а), дата"},
      {&TPrintedForm::Seller, "строка (2) «Продавец»"},
      {&TPrintedForm::SellerAddress, "строка (2а) «Адрес» продавца"},
      {&TPrintedForm::SellerInnKpp, "строка (2б) «ИНН/КПП продавца»"},
      {&TPrintedForm::Consignor, "строка (3) «Грузоотправитель и его адрес»"},
      {&TPrintedForm::Consignee, "строка (4) «Грузополучатель и его адрес»"},
      {&TPrintedForm::PaymentDocuments, "строка (5) «К платежно-расчетному документу»"},
      {&TPrintedForm::ShippingDocuments, "строка (5а) «Документ об отгрузке»"},
      {&TPrintedForm::Buyer, "строка (6) «Покупатель»"},
      {&TPrintedForm::BuyerAddress, "строка (6а) «Адрес» покупателя"},
      {&TPrintedForm::BuyerInnKpp, "строка (6б) «ИНН/КПП покупателя»"},
      {&TPrintedForm::CurrencyName, "строка (7) «Валюта: наименование»"},
      {&TPrintedForm::CurrencyCode, "строка (7) «Валюта: код»"},
      {&TPrintedForm::ContractId, "строка (8) «Идентификатор государственного контракта»"},
  };
  for (const auto& H : Header) AVisit(AForm.*H.Value, H.Field, nullptr);
  for (TPrintedGoodsLine& L : AForm.Lines) {
    // The row's own number first: the places of the row are named by it as it prints.
    const std::string Row = L.Number;
    for (size_t I = 0; I < kColumns.size(); ++I) AVisit(L.*kColumns[I].Value, ColumnFields()[I].c_str(), &Row);
  }
  const TFormPlace Footer[] = {
      {&TPrintedForm::TotalWithoutTax, "строка «Всего к оплате», графа 5"},
      {&TPrintedForm::TotalTax, "строка «Всего к оплате», графа 8"},
      {&TPrintedForm::TotalWithTax, "строка «Всего к оплате», графа 9"},
      {&TPrintedForm::EntrepreneurRegistration, "реквизиты свидетельства о регистрации предпринимателя"},
      {&TPrintedForm::TransferBasis, "строка [8] «Основание передачи»"},
      {&TPrintedForm::TransportInfo, "строка [9] «Данные о транспортировке и грузе»"},
      {&TPrintedForm::SignerJob, "строка [10] «Товар (груз) передал», должность"},
      {&TPrintedForm::SignerName, "строка [10] «Товар (груз) передал», ф.и.о."},
      {&TPrintedForm::ShippingDate, "строка [11] «Дата отгрузки, передачи (сдачи)»"},
      {&TPrintedForm::OtherShippingInfo, "строка [12] «Иные сведения об отгрузке, передаче»"},
      {&TPrintedForm::Compiler, "строка [14] «Наименование экономического субъекта – составителя документа»"},
  };
  for (const auto& F : Footer) AVisit(AForm.*F.Value, F.Field, nullptr);
}

std::string PrintedPlace(const char* AField, const std::string* ARow) {
  if (!ARow) return AField;
  return "строка " + (ARow->empty() ? std::string("без номера") : *ARow) + " таблицы, " + AField;
}

void AddUndrawableWarnings(TPrintedForm& AForm) {
  EnsurePaintingApplication();
  // Whether a character has a glyph in the page's font or one of its fallbacks: asked once per
  // character. Plain Latin and Cyrillic are the page font's own; the fonts are opened only when a
  // character asks for them (opening the fallbacks costs more than the rest of a small form).
  std::vector<QFontMetricsF> Fonts;
  const auto OpenFonts = [&] {
    for (const QString& Family : FontFamilies()) {
      QFont F(Family);
      F.setPixelSize(20);
      // Only fonts that are there: an absent family would be stood in for by another.
      if (QFontInfo(F).family().compare(Family, Qt::CaseInsensitive) == 0) Fonts.emplace_back(F);
    }
  };
  std::unordered_map<char32_t, bool> Drawable;
  const auto CanDraw = [&](char32_t C) {
    if (C < 0x250 || (C >= 0x400 && C < 0x530)) return true;
    // What is not drawn as a glyph of its own: breaks and spaces (the declarations' line
    // separator among them), joiners and the variation selectors of an emoji, combining marks.
    switch (QChar::category(C)) {
      case QChar::Separator_Space:
      case QChar::Separator_Line:
      case QChar::Separator_Paragraph:
      case QChar::Other_Format:
      case QChar::Mark_NonSpacing:
      case QChar::Mark_Enclosing:
        return true;
      default:
        break;
    }
    auto Found = Drawable.find(C);
    if (Found == Drawable.end()) {
      if (Drawable.empty()) OpenFonts();
      bool Any = false;
      for (const QFontMetricsF& M : Fonts) Any = Any || M.inFontUcs4(C);
      Found = Drawable.emplace(C, Any).first;
    }
    return Found->second;
  };
  std::vector<std::string> Warnings;
  ForEachPrintedValue(AForm, [&](std::string& AValue, const char* AField, const std::string* ARow) {
    bool Plain = true;
    for (const char C : AValue) Plain = Plain && static_cast<unsigned char>(C) < 0xD5;
    if (Plain) return;  // ASCII, Latin and Cyrillic only: the page font has them all
    QStringList Missing;
    for (const char32_t C : QString::fromStdString(AValue).toUcs4())
      if (!CanDraw(C)) {
        const QString Name =
            QStringLiteral("U+") + QStringLiteral("%1").arg(static_cast<uint>(C), 4, 16, QLatin1Char('0')).toUpper();
        if (!Missing.contains(Name)) Missing += Name;
      }
    if (Missing.isEmpty()) return;
    Warnings.push_back("Печатная форма, " + PrintedPlace(AField, ARow) + ": символов " +
                       Missing.join(QStringLiteral(", ")).toStdString() +
                       " нет ни в одном шрифте печатной формы, на бумаге на их месте будут пустые квадраты");
  });
  AForm.Warnings.insert(AForm.Warnings.end(), Warnings.begin(), Warnings.end());
}

void PreparePageDevice(QPagedPaintDevice& ADevice) {
  ADevice.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
}

// The device the pages are measured on: the fonts are sized in the page's own units, so any
// device measures them alike.
struct TPrintedPages::TImpl {
  QImage Device{1, 1, QImage::Format_RGB32};
  TPageDrawer Drawer;
  std::vector<TPagePlan> Plan;
  explicit TImpl(const TPrintedForm& AForm) : Drawer(AForm, Device) { Plan = Drawer.Plan(); }
};

TPrintedPages::TPrintedPages(const TPrintedForm& AForm) : FImpl(std::make_unique<TImpl>(AForm)) {}
TPrintedPages::~TPrintedPages() = default;

int TPrintedPages::Count() const { return static_cast<int>(FImpl->Plan.size()); }

void TPrintedPages::Paint(QPainter& APainter, int AIndex) {
  if (AIndex < 0 || AIndex >= Count()) return;
  FImpl->Drawer.SetPainter(&APainter);
  FImpl->Drawer.PaintPage(FImpl->Plan[static_cast<size_t>(AIndex)], AIndex + 1, Count());
  FImpl->Drawer.SetPainter(nullptr);
}

QSizeF TPrintedPages::PaperSize() { return {kPageWidth, kPageHeight}; }

int PaintPrintedForm(const TPrintedForm& AForm, QPagedPaintDevice& ADevice) {
  TPrintedPages Pages(AForm);
  return PaintPrintedPages(Pages, ADevice);
}

int PaintPrintedPages(TPrintedPages& APages, QPagedPaintDevice& ADevice) {
  QPainter Painter;
  if (!Painter.begin(&ADevice)) return 0;
  // Tenths of a millimetre to the device's pixels, from the paper's corner.
  const QRectF Paper = ADevice.pageLayout().fullRectPixels(ADevice.logicalDpiX());
  const QRectF Paintable = ADevice.pageLayout().paintRectPixels(ADevice.logicalDpiX());
  Painter.translate(Paper.topLeft() - Paintable.topLeft());
  Painter.scale(ADevice.logicalDpiX() / 254.0, ADevice.logicalDpiY() / 254.0);
  const int Count = APages.Count();
  for (int N = 0; N < Count; ++N) {
    if (N > 0) ADevice.newPage();
    APages.Paint(Painter, N);
  }
  Painter.end();
  return Count;
}

QByteArray PrintedFormPdf(const TPrintedForm& AForm) {
  EnsurePaintingApplication();
  QByteArray Bytes;
  {
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    QPdfWriter Writer(&Buffer);
    Writer.setResolution(254);
    Writer.setCreator(QStringLiteral("upd-converter"));
    Writer.setTitle(QStringLiteral("УПД № %1 от %2").arg(Q(AForm.Number), Q(AForm.Date)));
    PreparePageDevice(Writer);
    PaintPrintedForm(AForm, Writer);
  }
  return Bytes;
}

std::string PdfPathFor(const std::string& AXmlPath) {
  const size_t Slash = AXmlPath.rfind('/');
  const size_t Dot = AXmlPath.rfind('.');
  if (Dot != std::string::npos && (Slash == std::string::npos || Dot > Slash)) return AXmlPath.substr(0, Dot) + ".pdf";
  return AXmlPath + ".pdf";
}

std::string SavePrintedFormPdf(const std::string& AXmlPath, bool ARejected, std::string& APdfPath,
                               std::vector<std::string>* AWarnings) {
  APdfPath = PdfPathFor(AXmlPath);
  return SavePrintedFormPdfAs(AXmlPath, ARejected, APdfPath, AWarnings);
}

std::string SavePrintedFormPdfAs(const std::string& AXmlPath, bool ARejected, const std::string& APdfPath,
                                 std::vector<std::string>* AWarnings) {
  TPrintedForm Form;
  try {
    Form = ReadPrintedForm(AXmlPath);
  } catch (const EPrintedFormError& E) {
    return E.what();
  }
  Form.Rejected = ARejected;
  AddUndrawableWarnings(Form);
  if (AWarnings) *AWarnings = Form.Warnings;
  const QByteArray Pdf = PrintedFormPdf(Form);
  if (Pdf.isEmpty()) return "Печатная форма не построена: не удалось нарисовать страницы PDF";
  if (const int Error = SaveFileAtomically(APdfPath, std::string_view(Pdf.constData(), Pdf.size()), ".pdf.tmp"))
    return "Не удалось записать печатную форму «" + APdfPath + "»: " + std::strerror(Error);
  return {};
}

void EnsurePaintingApplication() {
  if (QCoreApplication::instance()) return;
  // Lives as long as the program: Qt keeps the arguments it was given.
  static int Argc = 3;
  static char Arg0[] = "upd-convert", Arg1[] = "-platform", Arg2[] = "offscreen";
  static char* Argv[] = {Arg0, Arg1, Arg2, nullptr};
  // Qt's notes about the environment (no runtime folder, no session) are nothing a user of the
  // command line can act on; real failures still come through.
  qInstallMessageHandler([](QtMsgType AType, const QMessageLogContext&, const QString& AText) {
    if (AType == QtCriticalMsg || AType == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(AText));
  });
  static QGuiApplication App(Argc, Argv);
}

}  // namespace upd
